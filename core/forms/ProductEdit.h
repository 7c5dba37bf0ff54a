#pragma once

// The product dialog, the dialog of one of its prices and the product group dialog.

#include "EditTemplate.h"
#include "SysInfoEdit.h"

class QLabel;
class QToolButton;
class TDBCalcEdit;
class TDBCheckBox;
class TDBLookupComboBox;
class TDBSpinEdit;
class TDBTextEdit;

// Watches a price editor: a typed text that is not a number is reported when the editor is
// left and stays shown, and the dialog's OK refuses it until it is corrected.
class TPriceEntryCheck : public QObject
{
    Q_OBJECT
public:
    TPriceEntryCheck(TDBCalcEdit *editor, QObject *parent);

    void Reset();
    // False (after the warning) while the typed text is not a number.
    bool Accept();

private:
    void edited(const QString &text);
    void left();

    TDBCalcEdit *m_editor;
    QString m_invalidText; // empty while the text is a number or empty
};

class TfrmProductEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmProductEdit(QWidget *parent = nullptr);

    TDBTextEdit *edtCode = nullptr, *edtName = nullptr;
    TDBCalcEdit *edtPrice = nullptr;
    TDBLookupComboBox *edtUnit = nullptr, *edtCurrency = nullptr;
    QToolButton *btnUnit = nullptr, *btnCurrency = nullptr;
    TDBSpinEdit *edtStoreUnits = nullptr;
    TPriceEntryCheck *PriceCheck = nullptr;

    void btnOKClick() override;

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    QLabel *m_labels[6] = {};
};

class TfrmProductPriceEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    // Opens the currency and price-type lists.
    explicit TfrmProductPriceEdit(QWidget *parent = nullptr);

    TDBLookupComboBox *edtPriceType = nullptr, *edtCurrency = nullptr;
    QToolButton *btnPriceType = nullptr, *btnCurrency = nullptr;
    TDBCheckBox *chUseByDefault = nullptr;
    TDBCalcEdit *edtPrice = nullptr, *edtCoefficient = nullptr;
    TPriceEntryCheck *PriceCheck = nullptr;

    void btnOKClick() override;

protected:
    void FormShow() override;
    void Retranslate() override;

private:
    QLabel *m_labels[4] = {};
};

class TfrmProductGroupEdit : public TfrmSysInfoGroupEdit
{
    Q_OBJECT
public:
    explicit TfrmProductGroupEdit(QWidget *parent = nullptr);
};

// A new row of the dialog's list without a currency gets the base currency and its name.
void FillBaseCurrency(morvane::db::DataSet &row);
