#pragma once

// The dialog of one plan of a company or contact: its period, the supplier, what and why.

#include "EditTemplate.h"

class QLabel;
class QToolButton;
class TDBDateEdit;
class TDBLookupComboBox;
class TDBMemo;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db

class TfrmPlanEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmPlanEdit(morvane::db::Connection &connection, QWidget *parent = nullptr);

    TDBDateEdit *edtDateBegin = nullptr;
    TDBDateEdit *edtDateEnd = nullptr;
    TDBLookupComboBox *edtSupplier = nullptr;
    QToolButton *btnSupplier = nullptr;
    TDBMemo *edtDescription = nullptr;
    TDBMemo *edtReason = nullptr;
    morvane::db::DataSet *cdCompanies = nullptr;

protected:
    void FormShow() override;
    void btnOKClick() override;
    void Retranslate() override;

private:
    QLabel *m_labels[5] = {};
};
