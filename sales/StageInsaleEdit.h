#pragma once

#include "EditTemplate.h"

class QLabel;
class QToolButton;
class TDBDateEdit;
class TDBLookupComboBox;

// One stage of a sale: the stage of the sale's type with its planned and actual dates; edits
// dmSales.cdSaleStageInSale.
class TfrmStageInsaleEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmStageInsaleEdit(QWidget *parent = nullptr);

    TDBLookupComboBox *edtSaleStage;
    QToolButton *btnSaleStage;
    TDBDateEdit *edtDateBegin, *edtDateEnd, *edtActualDateBegin, *edtActualDateEnd;

    void edtSaleStageChange();
    // OK only for a range that does not end before it begins, planned and actual.
    void btnOKClick() override;

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;

private:
    QLabel *m_stage, *m_begin, *m_end, *m_actualBegin, *m_actualEnd;
};
