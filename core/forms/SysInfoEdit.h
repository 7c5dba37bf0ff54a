#pragma once

// The dialog of one shared setting: its type, code, description and its value in the editor of
// its type; the group dialog of the settings tree.

#include "EditTemplate.h"

class QCheckBox;
class QLabel;
class TDBDateEdit;
class TDBImageComboBox;
class TDBMemo;
class TDBSpinEdit;
class TDBTextEdit;

namespace morvane::db {
class DataSet;
class Field;
} // namespace morvane::db

class TfrmSysInfoEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmSysInfoEdit(QWidget *parent = nullptr);

    TDBImageComboBox *edtFieldDataType = nullptr;
    TDBTextEdit *edtCode = nullptr;
    TDBMemo *edtDescription = nullptr;
    TDBTextEdit *edtString = nullptr;
    TDBSpinEdit *edtInt = nullptr;
    TDBSpinEdit *edtFloat = nullptr;
    TDBDateEdit *edtDate = nullptr;
    QCheckBox *edtBoolValue = nullptr; // tri-state: checked 1, unchecked 0, grayed -1

    // The list's text of the row's value: the string, the integer, the number in the general
    // format, the date in the short format, the Boolean as "1", "0" or "-1".
    static QString ValueText(const morvane::db::DataSet &row);

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;

private:
    void showValueEditor();
    void fieldChanged(morvane::db::Field *field);
    void boolClicked();
    void setValueText();
    void bindValueEditors(bool on);

    QLabel *m_labels[4] = {};
};

class TfrmSysInfoGroupEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmSysInfoGroupEdit(QWidget *parent = nullptr);

    TDBTextEdit *edtName = nullptr;
    TDBMemo *edtDescription = nullptr;

protected:
    void Retranslate() override;

private:
    QLabel *m_labels[2] = {};
};
