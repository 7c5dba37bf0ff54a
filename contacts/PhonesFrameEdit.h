#pragma once

// The dialog of one phone of a contact or company: the number and its phone type.

#include "EditTemplate.h"

class QLabel;
class TDBLookupComboBox;
class TDBTextEdit;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db

class TfrmPhonesEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmPhonesEdit(morvane::db::Connection &connection, QWidget *parent = nullptr);

    TDBTextEdit *edtPhone = nullptr;
    TDBLookupComboBox *edtPhoneType = nullptr;
    morvane::db::DataSet *cdPhoneType = nullptr;

protected:
    void FormShow() override;
    void btnOKClick() override;
    void Retranslate() override;

private:
    QLabel *lblPhone = nullptr;
    QLabel *lblPhoneType = nullptr;
};
