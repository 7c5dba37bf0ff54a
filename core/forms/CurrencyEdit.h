#pragma once

// The currency dialog and the dialog of one exchange rate into the base currency.

#include "EditTemplate.h"

class QLabel;
class TDBCheckBox;
class TDBDateEdit;
class TDBSpinEdit;
class TDBTextEdit;

class TfrmCurrencyEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmCurrencyEdit(QWidget *parent = nullptr);

    TDBTextEdit *edtName = nullptr, *edtCode = nullptr, *edtShortName = nullptr, *edtCoinsName = nullptr,
                *edtShortCoinsName = nullptr;
    TDBCheckBox *chBaseCurrency = nullptr;

protected:
    void Retranslate() override;

private:
    QLabel *m_labels[5] = {};
};

// Reads as: Rate base units for CurCount units of the currency.
class TfrmCurrencyRateEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmCurrencyRateEdit(QWidget *parent = nullptr);

    TDBDateEdit *edtDateBegin = nullptr, *edtDateEnd = nullptr;
    TDBSpinEdit *edtRate = nullptr, *edtCurCount = nullptr;

    // The checks of OK, then the base OK.
    void btnOKClick() override;

protected:
    void Retranslate() override;

private:
    QLabel *m_labels[5] = {};
};
