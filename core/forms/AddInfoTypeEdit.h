#pragma once

// The dialog of one additional-information property: its code, name, section, value type, the
// user dictionary (lookups) or reference dictionary (system lookups) its values come from, and
// its place on the profile tab.

#include "EditTemplate.h"

#include <QVariant>

#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QSpinBox;
class QToolButton;
class TDBCheckBox;
class TDBImageComboBox;
class TDBLookupComboBox;
class TDBSpinEdit;
class TDBTextEdit;

// Sections by DataType and value types by FieldDataType, with their translated descriptions.
std::vector<std::pair<QVariant, QString>> AddInfoSectionChoices();
std::vector<std::pair<QVariant, QString>> AddInfoValueTypeChoices();
// The reference dictionaries of the system lookup table, by caption; empty before it is built.
std::vector<std::pair<QVariant, QString>> SystemLookupChoices();

class TfrmAddInfoTypeEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmAddInfoTypeEdit(QWidget *parent = nullptr);

    TDBTextEdit *edtCode = nullptr, *edtName = nullptr;
    TDBImageComboBox *edtSection = nullptr, *edtDataType = nullptr, *edtSystemLookup = nullptr;
    TDBLookupComboBox *edtUserDict = nullptr;
    QToolButton *btnUserDict = nullptr;
    TDBSpinEdit *edtColumn = nullptr, *edtRow = nullptr;
    TDBCheckBox *chUseForAllTypes = nullptr;
    QLabel *lblUserDict = nullptr, *lblSystemLookup = nullptr;

    // Enables the user-dictionary and system-lookup editors by the value type.
    void UpdateControls();
    void btnOKClick() override;

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    void pickUserDictionary();
    QLabel *m_labels[6] = {};
};
