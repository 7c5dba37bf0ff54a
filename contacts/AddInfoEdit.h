#pragma once

// The dialog of one additional-information value of a record: its type, the one editor that
// fits the type's data type, and whether the record's edit dialog shows it.

#include "EditTemplate.h"

class QComboBox;
class QLabel;
class QToolButton;
class TDBCheckBox;
class TDBDateEdit;
class TDBLookupComboBox;
class TDBSpinEdit;
class TDBTextEdit;
class TfmAddInfo;

namespace morvane::db {
class Connection;
class DataSet;
class Field;
} // namespace morvane::db

class TfrmAddInfoEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    TfrmAddInfoEdit(morvane::db::Connection &connection, TfmAddInfo &tab, QWidget *parent = nullptr);

    // The types of every section; the dialog shows those of the tab's section.
    morvane::db::DataSet *cdTypes = nullptr;

    TDBLookupComboBox *edtType = nullptr;
    QToolButton *btnType = nullptr;
    TDBTextEdit *edtString = nullptr;
    TDBSpinEdit *edtInt = nullptr;
    TDBSpinEdit *edtFloat = nullptr;
    TDBDateEdit *edtDate = nullptr;
    QComboBox *edtDict = nullptr; // user- and system-dictionary values
    QToolButton *btnDict = nullptr;
    TDBCheckBox *cbShowInEdit = nullptr;

    // Shows the editor of the row's data type (and fills the dictionary list).
    void ChooseValueEditor();

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;

private:
    morvane::db::DataSet *row() const;
    void typeChanged();
    void dictionaryChosen(int index);
    void pickType();
    void pickDictionaryValue();

    morvane::db::Connection &m_connection;
    TfmAddInfo &m_tab;
    QLabel *lblType = nullptr;
    QLabel *lblValue = nullptr;
    bool m_filling = false;
};
