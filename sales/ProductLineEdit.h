#pragma once

// The dialog of one product line, of a sale's product plan or of an invoice: product, quantity,
// unit, loading, and the price proposed from the product's price list, converted at today's rate,
// less a discount given as percent or amount, raised to the shared price step, plus the tax. The
// two dialogs differ only in the lines they edit, the product list and two captions. Neither
// posts: the caller posts the line after OK.

#include "EditTemplate.h"

#include <QDate>

#include <functional>

class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;
class TDBCalcEdit;
class TDBDateEdit;
class TDBLookupComboBox;
class TDBMemo;
class TDBTextEdit;
class TFieldView;
class TWebStyleButton;

namespace morvane::db {
class DataSet;
}

enum class TProductLineKind { Sale, Invoice };

class TfrmProductLineEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    TfrmProductLineEdit(TProductLineKind kind, QWidget *parent = nullptr);

    TProductLineKind Kind() const { return m_kind; }
    // dmSales.cdProductInSale or dmInvoice.cdProductInInvoice.
    morvane::db::DataSet *Lines() const;

    QTabWidget *PageControl;
    QWidget *tsCommon, *tsFinance;
    TDBLookupComboBox *edtProduct, *edtUnit, *edtCurrency, *edtTax;
    QToolButton *btnProduct, *btnUnit, *btnSetCurrency, *btnTax;
    TDBTextEdit *edtSerialNumber;
    TDBCalcEdit *edtunits, *edtLoaded, *edtCurrencyRate, *edtPriceInCurrency, *edtDiscountPercent,
        *edtDiscountAmount;
    TDBDateEdit *edtLoadedDate;
    TDBMemo *edtDescription;
    QComboBox *edtPrices; // the price types; each item carries its xr_ProductPrice id, -1 the base price
    TWebStyleButton *btnSetPrice;
    TFieldView *edtAmountInCurrency, *edtPrice, *edtAmount, *edtTaxAmount, *edtPriceWithTax,
        *edtAmountWithTax;
    TWebStyleButton *btnRecalc; // "eCalcSums"
    QWidget *pnlMessage;
    QLabel *lblMessage;

    bool DialogActive = false;
    bool DiscountByPercent = false;
    std::function<QDate()> Today;

    void RecalcLine();
    void LoadPriceTypes();
    void ApplyPriceType();
    void ApplyPriceTypeRow(qint64 priceId);
    void ResetToBaseCurrency();
    void ApplyCurrencyRate();
    void ShowCalcMessage(const QString &text);
    QString CalcMessage() const;

    void edtProductChange();
    void edtUnitChange();
    void edtCurrencyChange();
    void edtTaxChange();
    void btnProductClick();
    void btnUnitClick();
    void btnSetCurrencyClick();
    void btnTaxClick();

    void btnOKClick() override;

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool editing() const;
    void lookupChanged(TDBLookupComboBox *editor, const QString &nameField);
    void applyDefaultUnit();
    void validateNumber(TDBCalcEdit *editor);

    const TProductLineKind m_kind;
    morvane::db::DataSet *qrProductPrice;
    QList<std::pair<QLabel *, const char *>> m_labels;
    bool m_built = false; // the base filters events of its panel before the editors exist
    QLabel *m_amountWithTaxLabel;
};

class TfrmProductInSaleEdit final : public TfrmProductLineEdit
{
    Q_OBJECT
public:
    explicit TfrmProductInSaleEdit(QWidget *parent = nullptr)
        : TfrmProductLineEdit(TProductLineKind::Sale, parent)
    {}
};

class TfrmProductInInvoiceEdit final : public TfrmProductLineEdit
{
    Q_OBJECT
public:
    explicit TfrmProductInInvoiceEdit(QWidget *parent = nullptr)
        : TfrmProductLineEdit(TProductLineKind::Invoice, parent)
    {}
};
