/*
 * Builds and runs the dialog that edits one product line of a sale or an invoice. Editors are
 * bound by field name to dsMainEdit, which gets its data set in FormShow, so handlers read and
 * write the fields of the current line rather than the widgets. A choice of product flows through
 * applyDefaultUnit, LoadPriceTypes, ApplyPriceType and ApplyCurrencyRate into RecalcLine, which
 * hands the inputs to CalcProductLine and stores the amounts. DialogActive holds back pricing and
 * recalculation until the line is loaded, and DiscountByPercent tells which discount field leads.
 * OK checks the rate and the loaded quantity, then closes the dialog without posting.
 */
#include "ProductLineEdit.h"

#include "ConnectionDataModule.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "FieldView.h"
#include "InvoiceDataModule.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "ProductDict.h"
#include "SaleAmounts.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "WebButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

// Caption of the first item of edtPrices; it is put in as it stands and does not go through msg.
const QString BasePrice = u"Базовая цена"_s;

// An empty field and a value that Money cannot read both give no amount. CalcProductLine can so
// tell a missing price from a price of zero.
std::optional<Money> amountOf(const DataSet &ds, const QString &name)
{
    const morvane::db::Field &f = ds.field(name);
    if (f.isNull())
        return std::nullopt;
    return Money::tryFromVariant(f.value());
}

// Accepts a null list and leaves an open one alone, so it can be called again at every FormShow.
void openList(DataSet *list)
{
    if (list && !list->isActive())
        dmSales->Open(*list);
}

// The row of the list whose flag column is 1, by its id; null when none.
QVariant flaggedId(DataSet &list, const QString &flag)
{
    // A closed list gives the same null as a list without a flagged row, so callers need only one
    // test.
    return list.isActive() ? list.lookup(flag, {1}, u"id"_s) : QVariant();
}

} // namespace

// Creates the widgets and connects them, but attaches no line yet; that waits for FormShow. The
// filters installed here can receive events while the constructor still runs, which is why m_built
// is set only near its end.
TfrmProductLineEdit::TfrmProductLineEdit(TProductLineKind kind, QWidget *parent)
    : TfrmEditTemplate(parent), m_kind(kind)
{
    setObjectName(kind == TProductLineKind::Sale ? u"frmProductInSaleEdit"_s : u"frmProductInInvoiceEdit"_s);
    // ApplyCurrencyRate calls this each time it needs the day of the rate. Being a public function
    // object, it can be replaced to price a line as of another day.
    Today = [] { return QDate::currentDate(); };
    for (DataSet *list : {dmSales->cdCurrency, dmSales->cdProduct, dmSales->cdTax, dmSales->cdUnit})
        openList(list);
    // Owned by the dialog as its child. Connection and Product_id are supplied in LoadPriceTypes
    // before each opening. The outer joins keep a price row even if its price type or currency has
    // no matching record; the joined name is then null.
    qrProductPrice = new DataSet(this);
    qrProductPrice->setObjectName(u"qrProductPrice"_s);
    qrProductPrice->setSql(
        u"SELECT xr_ProductPrice.id, xr_ProductPrice.Product_id, xr_ProductPrice.PriceType_id, "
        u"xr_ProductPrice.Currency_id, xr_ProductPrice.isDefault, xr_ProductPrice.Coeficient, "
        u"xr_ProductPrice.Price, xr_PriceType.Name AS PriceTypeName, xr_Currency.Name AS "
        u"CurrencyName FROM (xr_ProductPrice LEFT OUTER JOIN xr_PriceType ON "
        u"xr_ProductPrice.PriceType_id = xr_PriceType.id) LEFT OUTER JOIN xr_Currency ON "
        u"xr_ProductPrice.Currency_id = xr_Currency.id WHERE xr_ProductPrice.Product_id = "
        u":Product_id ORDER BY xr_PriceType.Name"_s);

    auto *outer = new QVBoxLayout(pnlControls);
    PageControl = new QTabWidget(pnlControls);
    PageControl->setObjectName(u"PageControl"_s);
    outer->addWidget(PageControl);
    tsCommon = new QWidget(PageControl);
    tsCommon->setObjectName(u"tsCommon"_s);
    tsFinance = new QWidget(PageControl);
    tsFinance->setObjectName(u"tsFinance"_s);
    PageControl->addTab(tsCommon, QString());
    PageControl->addTab(tsFinance, QString());

    // The label starts without text. It is recorded with its message key so that Retranslate can
    // fill it now and again after a change of language.
    const auto label = [this](QWidget *page, const char *key) {
        auto *l = new QLabel(page);
        m_labels.append({l, key});
        return l;
    };
    // Takes any of the data-bound editor types and returns the same pointer with its type kept, so
    // the result can go straight into the typed member.
    const auto bound = [this](auto *editor, QWidget *page, const char *name, const char *field) {
        editor->setParent(page);
        editor->setObjectName(QString::fromLatin1(name));
        editor->SetDataField(QString::fromLatin1(field));
        editor->SetDataSource(dsMainEdit);
        return editor;
    };
    // The combo shows Name and keeps id as its key. The name column of the line is a separate
    // field, which the change handlers fill through lookupChanged.
    const auto lookup = [&](QWidget *page, const char *name, const char *field, DataSet *list) {
        auto *combo = bound(new TDBLookupComboBox, page, name, field);
        combo->SetListSource(list, u"id"_s, u"Name"_s);
        combo->installEventFilter(this);
        return combo;
    };
    // Used for the amounts that are not typed in. They display a field of the line, so RecalcLine
    // only has to write the fields.
    const auto view = [this](QWidget *page, const char *name, const char *field) {
        auto *v = new TFieldView(dsMainEdit, QString::fromLatin1(field), page);
        v->setObjectName(QString::fromLatin1(name));
        return v;
    };

    auto *common = new QGridLayout(tsCommon);
    // The two kinds fill this combo from different lists, yet applyDefaultUnit and ApplyPriceType
    // look the chosen id up in cdProduct for both.
    edtProduct = lookup(tsCommon, "edtProduct", "Product_id",
                        kind == TProductLineKind::Sale ? dmSales->cdProductLookup : dmSales->cdProduct);
    btnProduct = PickerButton(tsCommon, u"btnProduct"_s);
    edtSerialNumber = bound(new TDBTextEdit, tsCommon, "edtSerialNumber", "SerialNumber");
    edtunits = bound(new TDBCalcEdit, tsCommon, "edtunits", "Units");
    edtUnit = lookup(tsCommon, "edtUnit", "Unit_id", dmSales->cdUnit);
    btnUnit = PickerButton(tsCommon, u"btnUnit"_s);
    edtLoaded = bound(new TDBCalcEdit, tsCommon, "edtLoaded", "Loaded");
    edtLoadedDate = bound(new TDBDateEdit, tsCommon, "edtLoadedDate", "LoadedDate");
    edtDescription = bound(new TDBMemo, tsCommon, "edtDescription", "Description");
    common->addWidget(label(tsCommon, "eProduct:"), 0, 0);
    common->addWidget(EditorRow(tsCommon, {edtProduct, btnProduct}), 0, 1, 1, 3);
    common->addWidget(label(tsCommon, "eSerialNum:"), 1, 0);
    common->addWidget(edtSerialNumber, 1, 1, 1, 3);
    common->addWidget(label(tsCommon, "eCount:"), 2, 0);
    common->addWidget(edtunits, 2, 1);
    common->addWidget(label(tsCommon, "eUnit:"), 2, 2);
    common->addWidget(EditorRow(tsCommon, {edtUnit, btnUnit}), 2, 3);
    common->addWidget(label(tsCommon, "eLoaded:"), 3, 0);
    common->addWidget(edtLoaded, 3, 1);
    common->addWidget(label(tsCommon, "eLoadedDate:"), 3, 2);
    common->addWidget(edtLoadedDate, 3, 3);
    common->addWidget(label(tsCommon, "eDescription:"), 4, 0, Qt::AlignTop);
    common->addWidget(edtDescription, 4, 1, 1, 3);
    common->setRowStretch(4, 1);
    common->setColumnStretch(1, 1);
    common->setColumnStretch(3, 1);

    auto *finance = new QGridLayout(tsFinance);
    edtPrices = new QComboBox(tsFinance);
    edtPrices->setObjectName(u"edtPrices"_s);
    btnSetPrice = new TWebStyleButton(tsFinance);
    btnSetPrice->setObjectName(u"btnSetPrice"_s);
    btnSetPrice->loaded();
    edtCurrency = lookup(tsFinance, "edtCurrency", "Currency_id", dmSales->cdCurrency);
    btnSetCurrency = PickerButton(tsFinance, u"btnSetCurrency"_s);
    edtCurrencyRate = bound(new TDBCalcEdit, tsFinance, "edtCurrencyRate", "CurrencyRate");
    edtPriceInCurrency = bound(new TDBCalcEdit, tsFinance, "edtPriceInCurrency", "PriceInCurrency");
    edtAmountInCurrency = view(tsFinance, "edtAmountInCurrency", "AmountInCurrency");
    edtDiscountPercent = bound(new TDBCalcEdit, tsFinance, "edtDiscountPercent", "DiscountPercent");
    edtDiscountAmount = bound(new TDBCalcEdit, tsFinance, "edtDiscountAmount", "DiscountAmount");
    edtPrice = view(tsFinance, "edtPrice", "Price");
    edtAmount = view(tsFinance, "edtAmount", "Amount");
    edtTax = lookup(tsFinance, "edtTax", "Tax_id", dmSales->cdTax);
    btnTax = PickerButton(tsFinance, u"btnTax"_s);
    edtTaxAmount = view(tsFinance, "edtTaxAmount", "TaxAmount");
    edtPriceWithTax = view(tsFinance, "edtPriceWithTax", "PriceWithTax");
    edtAmountWithTax = view(tsFinance, "edtAmountWithTax", "AmountWithTax");
    // Current grid row. The last widget of each row advances it with r++, so a widget added to a
    // row must come before that one.
    int r = 0;
    finance->addWidget(label(tsFinance, "ePriceForm:"), r, 0);
    finance->addWidget(EditorRow(tsFinance, {edtPrices, btnSetPrice}), r++, 1, 1, 3);
    finance->addWidget(label(tsFinance, "eCurrency:"), r, 0);
    finance->addWidget(EditorRow(tsFinance, {edtCurrency, btnSetCurrency}), r, 1);
    finance->addWidget(label(tsFinance, "eRate:"), r, 2);
    finance->addWidget(edtCurrencyRate, r++, 3);
    finance->addWidget(label(tsFinance, "ePriceInCurrency:"), r, 0);
    finance->addWidget(edtPriceInCurrency, r, 1);
    finance->addWidget(label(tsFinance, "eSumInCurrency:"), r, 2);
    finance->addWidget(edtAmountInCurrency, r++, 3);
    finance->addWidget(label(tsFinance, "eDiscountPercent:"), r, 0);
    finance->addWidget(EditorRow(tsFinance, {edtDiscountPercent, new QLabel(u"%"_s, tsFinance)}), r, 1);
    finance->addWidget(label(tsFinance, "eDiscountSum:"), r, 2);
    finance->addWidget(edtDiscountAmount, r++, 3);
    finance->addWidget(label(tsFinance, "ePrice:"), r, 0);
    finance->addWidget(edtPrice, r, 1);
    finance->addWidget(label(tsFinance, "eSum:"), r, 2);
    finance->addWidget(edtAmount, r++, 3);
    finance->addWidget(label(tsFinance, "eTax:"), r, 0);
    finance->addWidget(EditorRow(tsFinance, {edtTax, btnTax}), r, 1);
    finance->addWidget(label(tsFinance, "eTaxSum:"), r, 2);
    finance->addWidget(edtTaxAmount, r++, 3);
    finance->addWidget(label(tsFinance, "ePriceWithTax:"), r, 0);
    finance->addWidget(edtPriceWithTax, r, 1);
    // One of the few differences between the two kinds: the caption key of the total with tax.
    m_amountWithTaxLabel = label(tsFinance, kind == TProductLineKind::Sale ? "eSumWithTx:" : "eSumWithTax:");
    finance->addWidget(m_amountWithTaxLabel, r, 2);
    finance->addWidget(edtAmountWithTax, r++, 3);
    finance->setRowStretch(r, 1);
    finance->setColumnStretch(1, 1);
    finance->setColumnStretch(3, 1);

    pnlMessage = new QWidget(Panel1);
    pnlMessage->setObjectName(u"pnlMessage"_s);
    // The selector names the panel, because a rule without it would also put the border and
    // background on the label inside.
    pnlMessage->setStyleSheet(u"#pnlMessage { background-color: #FFFFE1; border: 1px solid #C0C0A0; }"_s);
    lblMessage = new QLabel(pnlMessage);
    lblMessage->setObjectName(u"lblMessage"_s);
    lblMessage->setWordWrap(true);
    (new QHBoxLayout(pnlMessage))->addWidget(lblMessage);
    pnlMessage->hide();
    btnRecalc = new TWebStyleButton(Panel1);
    btnRecalc->setObjectName(u"btnRecalc"_s);
    btnRecalc->loaded();
    // The cast is unchecked and relies on the base class having given Panel1 a horizontal layout.
    // Inserting at 0 and 1 puts the message and the button ahead of what the panel already holds,
    // and the stretch gives the message the spare width.
    auto *buttons = static_cast<QHBoxLayout *>(Panel1->layout());
    buttons->insertWidget(0, pnlMessage, 1);
    buttons->insertWidget(1, btnRecalc);

    // The activated signal comes only from a choice by the user, not from a change made in code,
    // so writing the fields below does not call these handlers again.
    connect(edtProduct, &QComboBox::activated, this, &TfrmProductLineEdit::edtProductChange);
    connect(edtUnit, &QComboBox::activated, this, &TfrmProductLineEdit::edtUnitChange);
    connect(edtCurrency, &QComboBox::activated, this, &TfrmProductLineEdit::edtCurrencyChange);
    connect(edtTax, &QComboBox::activated, this, &TfrmProductLineEdit::edtTaxChange);
    connect(btnProduct, &QToolButton::clicked, this, &TfrmProductLineEdit::btnProductClick);
    connect(btnUnit, &QToolButton::clicked, this, &TfrmProductLineEdit::btnUnitClick);
    connect(btnSetCurrency, &QToolButton::clicked, this, &TfrmProductLineEdit::btnSetCurrencyClick);
    connect(btnTax, &QToolButton::clicked, this, &TfrmProductLineEdit::btnTaxClick);
    connect(btnSetPrice, &QAbstractButton::clicked, this, &TfrmProductLineEdit::ApplyPriceType);
    connect(btnRecalc, &QAbstractButton::clicked, this, &TfrmProductLineEdit::RecalcLine);
    // Exit of the quantities, the price and the rate, change of all of them and of the discounts.
    for (TDBCalcEdit *e :
         {edtunits, edtLoaded, edtPriceInCurrency, edtCurrencyRate, edtDiscountPercent, edtDiscountAmount}) {
        // textEdited is not sent for setText, so the correction made by validateNumber does not
        // recalculate by itself. The handler below therefore calls RecalcLine after the check.
        connect(e, &QLineEdit::textEdited, this, &TfrmProductLineEdit::RecalcLine);
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            validateNumber(e);
            RecalcLine();
        });
    }
    for (TDBCalcEdit *e : {edtDiscountPercent, edtDiscountAmount}) {
        // eventFilter watches both discount editors and their popups to learn which of the two the
        // user is working in.
        e->installEventFilter(this);
        e->Popup()->installEventFilter(this);
    }
    TfrmProductLineEdit::Retranslate();
    // Must follow the creation of the discount editors, since eventFilter dereferences them as
    // soon as this is set.
    m_built = true;
    resize(600, std::max(400, minimumSizeHint().height()));
}

// Null for an invoice line while dmInvoice does not exist; code that uses the data set has to
// allow for that.
DataSet *TfrmProductLineEdit::Lines() const
{
    return m_kind == TProductLineKind::Sale ? dmSales->cdProductInSale
                                            : (dmInvoice ? dmInvoice->cdProductInInvoice : nullptr);
}

void TfrmProductLineEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(
        msg(m_kind == TProductLineKind::Sale ? u"frmProductInSale"_s : u"frmProductInInvoiceEdit"_s));
    // The indexes follow the order of the addTab calls in the constructor.
    PageControl->setTabText(0, msg(u"eCommon"_s));
    PageControl->setTabText(1, msg(u"eFinance"_s));
    for (const auto &[l, key] : std::as_const(m_labels))
        l->setText(msg(QString::fromLatin1(key)));
    btnRecalc->setText(msg(u"eCalcSums"_s));
    btnSetPrice->setText(msg(u"eSet..."_s));
}

// Guard for writes to the line: true only with a data set attached and in Edit or Insert state. In
// browse state the handlers leave the fields as they are.
bool TfrmProductLineEdit::editing() const
{
    const DataSet *ds = dsMainEdit->dataSet();
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

void TfrmProductLineEdit::FormShow()
{
    // The lists may have been closed since the constructor ran, and cdProductLookup is not opened
    // there at all. Lists that are still open are skipped.
    for (DataSet *list : {dmSales->cdCurrency, dmSales->cdProduct, dmSales->cdTax, dmSales->cdUnit,
                          m_kind == TProductLineKind::Sale ? dmSales->cdProductLookup : dmSales->cdProduct})
        openList(list);
    dsMainEdit->setDataSet(Lines());
    TfrmEditTemplate::FormShow();
    // Taken after the base FormShow, so that the button follows the state btnOK has once the base
    // is done.
    btnRecalc->setEnabled(btnOK->isEnabled());
    PageControl->setEnabled(true);
    // The stored discount amount leads until the user touches the percent: a first recalculation
    // keeps the amount and derives the percent from it.
    DiscountByPercent = false;
    ShowCalcMessage(QString());
    // DialogActive is still false here, as it starts so and is cleared on closing and hiding. The
    // price types are listed, but ApplyPriceType returns at once and the price stored in the line
    // survives the opening.
    LoadPriceTypes();
    DataSet *ds = dsMainEdit->dataSet();
    if (ds && ds->state() == DataSetState::Insert) {
        // A currency already given to the new line is respected; only an empty one is replaced by
        // the default. The name is written before ApplyCurrencyRate, which quotes it when there is
        // no rate.
        if (ds->field(u"Currency_id"_s).isNull()) {
            const QVariant base = flaggedId(*dmSales->cdCurrency, u"IsDefault"_s);
            if (!base.isNull()) {
                ds->field(u"Currency_id"_s).setValue(base);
                ds->field(u"CurrencyName"_s)
                    .setValue(dmSales->cdCurrency->lookup(u"id"_s, {base}, u"Name"_s));
                ApplyCurrencyRate();
            }
        }
        // The flagged tax is set on a new line whatever Tax_id held before. Without a flagged tax
        // the field stays as it is.
        const QVariant tax = flaggedId(*dmSales->cdTax, u"isDefault"_s);
        if (!tax.isNull()) {
            ds->field(u"Tax_id"_s).setValue(tax);
            ds->field(u"TaxName"_s).setValue(dmSales->cdTax->lookup(u"id"_s, {tax}, u"Name"_s));
        }
    }
    // From here on edits recalculate the line. Setting this earlier would let LoadPriceTypes
    // overwrite the stored price.
    DialogActive = true;
    for (TFieldView *v :
         {edtAmountInCurrency, edtPrice, edtAmount, edtTaxAmount, edtPriceWithTax, edtAmountWithTax})
        v->Refresh();
}

void TfrmProductLineEdit::FormClose()
{
    TfrmEditTemplate::FormClose();
    DialogActive = false;
}

void TfrmProductLineEdit::hideEvent(QHideEvent *event)
{
    // The window can be hidden by another way than FormClose, and signals arriving after that must
    // not change the line.
    DialogActive = false;
    TfrmEditTemplate::hideEvent(event);
}

void TfrmProductLineEdit::ShowCalcMessage(const QString &text)
{
    // The two leading spaces are only for display; CalcMessage cuts them off again, so both places
    // must agree on their number.
    lblMessage->setText(text.isEmpty() ? QString() : u"  "_s + text);
    pnlMessage->setVisible(!text.isEmpty());
}

QString TfrmProductLineEdit::CalcMessage() const
{
    // isVisibleTo tells whether the panel would show within the dialog, so the message can be read
    // even while the dialog itself is hidden.
    return pnlMessage->isVisibleTo(const_cast<TfrmProductLineEdit *>(this)) ? lblMessage->text().mid(2)
                                                                            : QString();
}

// Reads the inputs from the fields and writes the results back. For example, 3 units at 10 with
// rate 2 and a discount amount of 6 give 30 in currency, 54 as the amount, 18 as the price and 10
// as the percent, when no price step is set. A 20 percent tax without a fixed part adds 10.80,
// making 64.80.
void TfrmProductLineEdit::RecalcLine()
{
    if (!DialogActive || !editing())
        return;
    DataSet &ds = *dsMainEdit->dataSet();
    TProductLineInputs in;
    in.Units = amountOf(ds, u"Units"_s);
    in.PriceInCurrency = amountOf(ds, u"PriceInCurrency"_s);
    in.CurrencyRate = amountOf(ds, u"CurrencyRate"_s);
    in.DiscountPercent = amountOf(ds, u"DiscountPercent"_s);
    in.DiscountAmount = amountOf(ds, u"DiscountAmount"_s);
    in.HasCurrency = !ds.field(u"Currency_id"_s).isNull();
    in.DiscountByPercent = DiscountByPercent;
    in.Tax = SaleTaxRate(ds.field(u"Tax_id"_s).value());
    in.Step = SharedSettings.AmountDivisibleBy;
    const TProductLineResult result = CalcProductLine(in);
    // A message does not always mean failure: a price raised to the step brings both a text and
    // amounts. An empty text hides the panel left from an earlier run.
    ShowCalcMessage(result.Message);
    // On failure the fields keep their last calculated values.
    if (!result.Amounts)
        return;
    const TProductLineAmounts &a = *result.Amounts;
    ds.field(u"AmountInCurrency"_s).setValue(a.AmountInCurrency.toVariant());
    ds.field(u"Price"_s).setValue(a.Price.toVariant());
    ds.field(u"Amount"_s).setValue(a.Amount.toVariant());
    ds.field(u"TaxAmount"_s).setValue(a.TaxAmount.toVariant());
    ds.field(u"AmountWithTax"_s).setValue(a.AmountWithTax.toVariant());
    // Only the discount field that does not lead is written. Writing the leading one would
    // overwrite what the user is typing with a rounded value.
    if (DiscountByPercent)
        ds.field(u"DiscountAmount"_s).setValue(a.DiscountAmount.toVariant());
    else
        ds.field(u"DiscountPercent"_s).setValue(a.DiscountPercent.toVariant());
}

// Refills the price types for the line's product and then applies the chosen one. Without a
// product the combo stays empty, and ApplyPriceType stops at the index of -1.
void TfrmProductLineEdit::LoadPriceTypes()
{
    edtPrices->clear();
    edtPrices->setCurrentIndex(-1);
    if (qrProductPrice->isActive())
        qrProductPrice->close();
    DataSet *ds = dsMainEdit->dataSet();
    if (ds && ds->isActive() && !ds->field(u"Product_id"_s).isNull()) {
        qrProductPrice->setConnection(&dmConnection->ADOConnection());
        qrProductPrice->setParam(u"Product_id"_s, ds->field(u"Product_id"_s).value());
        qrProductPrice->open();
        edtPrices->addItem(BasePrice, qlonglong(-1));
        // Index 0 is the base price, used when no row is flagged. If several rows are flagged, the
        // last one in order of type name wins.
        int chosen = 0;
        for (qrProductPrice->first(); !qrProductPrice->eof(); qrProductPrice->next()) {
            edtPrices->addItem(qrProductPrice->field(u"PriceTypeName"_s).asString(),
                               qrProductPrice->field(u"id"_s).asLargeInt());
            if (qrProductPrice->field(u"isDefault"_s).asInteger() == 1)
                chosen = edtPrices->count() - 1;
        }
        edtPrices->setCurrentIndex(chosen);
    }
    ApplyPriceType();
}

// Puts the currency, price and rate of the selected price type into the line and recalculates. It
// runs after a change of product and from btnSetPrice; picking another entry in edtPrices alone
// changes nothing.
void TfrmProductLineEdit::ApplyPriceType()
{
    if (!DialogActive)
        return;
    DataSet *ds = dsMainEdit->dataSet();
    if (edtPrices->currentIndex() < 0 || !ds)
        return;
    const qint64 priceId = edtPrices->currentData().toLongLong();
    if (priceId != -1) {
        ApplyPriceTypeRow(priceId);
    } else {
        DataSet &products = *dmSales->cdProduct;
        const QVariant product = ds->field(u"Product_id"_s).value();
        // locate also moves cdProduct to the product, and the reads below depend on that row being
        // current.
        if (!products.locate(u"id"_s, product)) {
            ResetToBaseCurrency();
        } else {
            // A product without a currency is priced in the default one. The reset also zeroes the
            // price, but the product's own price is written further down.
            if (products.field(u"Currency_id"_s).isNull()) {
                ResetToBaseCurrency();
            } else if (editing()) {
                ds->field(u"Currency_id"_s).setValue(products.field(u"Currency_id"_s).value());
                ds->field(u"CurrencyName"_s).setValue(products.field(u"CurrencyName"_s).value());
            }
            Money price = Money::tryFromVariant(products.field(u"Price"_s).value()).value_or(Money());
            // The line keeps its price before tax, so a price that includes tax is reduced by the
            // percent of the default tax, not of the tax chosen in the line. With 20 percent, 120
            // becomes 100.
            if (SharedSettings.ProductPriceIncludeTax) {
                const QVariant tax = flaggedId(*dmSales->cdTax, u"isDefault"_s);
                if (!tax.isNull())
                    price = PriceWithoutTax(
                        price,
                        Money::tryFromVariant(dmSales->cdTax->lookup(u"id"_s, {tax}, u"PercentAmount"_s))
                            .value_or(Money()));
            }
            if (editing())
                ds->field(u"PriceInCurrency"_s).setValue(price.toVariant());
            // Has to follow the change of currency, because the rate is looked up by the line's
            // Currency_id.
            ApplyCurrencyRate();
        }
    }
    RecalcLine();
}

// Copies currency and price from the row of qrProductPrice with this id; an unknown id falls back
// to the default currency and a zero price. Recalculation is left to ApplyPriceType.
void TfrmProductLineEdit::ApplyPriceTypeRow(qint64 priceId)
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!qrProductPrice->isActive() || !qrProductPrice->locate(u"id"_s, priceId)) {
        ResetToBaseCurrency();
        return;
    }
    if (editing()) {
        ds->field(u"Currency_id"_s).setValue(qrProductPrice->field(u"Currency_id"_s).value());
        ds->field(u"CurrencyName"_s).setValue(qrProductPrice->field(u"CurrencyName"_s).value());
        ds->field(u"PriceInCurrency"_s).setValue(qrProductPrice->field(u"Price"_s).value());
    }
    ApplyCurrencyRate();
}

void TfrmProductLineEdit::ResetToBaseCurrency()
{
    if (!DialogActive || !editing())
        return;
    DataSet &ds = *dsMainEdit->dataSet();
    const QVariant base = flaggedId(*dmSales->cdCurrency, u"IsDefault"_s);
    // With no default currency this clears the field, and the next RecalcLine reports the missing
    // currency instead of calculating.
    ds.field(u"Currency_id"_s).setValue(base);
    ds.field(u"CurrencyName"_s)
        .setValue(base.isNull() ? QVariant() : dmSales->cdCurrency->lookup(u"id"_s, {base}, u"Name"_s));
    ds.field(u"PriceInCurrency"_s).setValue(Money().toVariant());
}

// Looks up the rate of the line's currency for the day given by Today. It does not check
// DialogActive, so FormShow can use it while preparing a new line.
void TfrmProductLineEdit::ApplyCurrencyRate()
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!ds || ds->field(u"Currency_id"_s).isNull())
        return;
    const Money rate =
        dmSales->GetCurrencyRate(ds->field(u"Currency_id"_s).asLargeInt(), QDateTime(Today(), QTime(0, 0)));
    // NoCurrencyRate is a marker for a missing rate and must not reach the field.
    if (rate != NoCurrencyRate) {
        if (editing())
            ds->field(u"CurrencyRate"_s).setValue(rate.toVariant());
        return;
    }
    MessageDlgEx(msgFormat(u"msgThereIsNoCurrencyRateForToday"_s, ds->field(u"CurrencyName"_s).asString()),
                 mtWarning, {mbOK}, 0, mbOK);
    // After the warning the line goes on with a rate of 1, which the user can correct. An empty or
    // zero rate would be refused in btnOKClick.
    if (editing())
        ds->field(u"CurrencyRate"_s).setValue(Money::fromInt(1).toVariant());
}

// Copies the text shown in the combo into the name field that goes with the id. An empty key
// clears the name as well, so no old name stays beside an empty id.
void TfrmProductLineEdit::lookupChanged(TDBLookupComboBox *editor, const QString &nameField)
{
    if (!editing())
        return;
    dsMainEdit->dataSet()->field(nameField).setValue(editor->KeyValue().isNull() ? QVariant()
                                                                                 : editor->currentText());
}

// The product's default unit, or no unit when it has none.
void TfrmProductLineEdit::applyDefaultUnit()
{
    if (!editing())
        return;
    DataSet &ds = *dsMainEdit->dataSet();
    DataSet &products = *dmSales->cdProduct;
    // Moves cdProduct to the line's product; DefaultUnit_id and UnitName are then read from that
    // row. An unknown product clears the unit just like one without a default.
    const bool found = products.locate(u"id"_s, ds.field(u"Product_id"_s).value());
    const QVariant unit = found ? products.field(u"DefaultUnit_id"_s).value() : QVariant();
    ds.field(u"Unit_id"_s).setValue(unit);
    ds.field(u"UnitName"_s).setValue(unit.isNull() ? QVariant() : products.field(u"UnitName"_s).value());
}

void TfrmProductLineEdit::edtProductChange()
{
    if (!editing())
        return;
    lookupChanged(edtProduct, u"ProductName"_s);
    applyDefaultUnit();
    // Ends in RecalcLine by way of ApplyPriceType, so no separate call is needed here.
    LoadPriceTypes();
}

void TfrmProductLineEdit::edtUnitChange()
{
    // The unit takes no part in the calculation, hence no RecalcLine.
    lookupChanged(edtUnit, u"UnitName"_s);
}

void TfrmProductLineEdit::edtCurrencyChange()
{
    lookupChanged(edtCurrency, u"CurrencyName"_s);
    // The price keeps its number and only the rate changes: 10 at a rate of 1 turns into 10 at a
    // rate of 2, which doubles the amount before discount. The rate must be set before the
    // recalculation.
    ApplyCurrencyRate();
    RecalcLine();
}

void TfrmProductLineEdit::edtTaxChange()
{
    lookupChanged(edtTax, u"TaxName"_s);
    RecalcLine();
}

void TfrmProductLineEdit::btnProductClick()
{
    DataSet *ds = dsMainEdit->dataSet();
    if (!ds)
        return;
    // The catalogue opens at the line's product, in the root group when its own group is not shown.
    const qint64 current = ds->field(u"Product_id"_s).isNull() ? 0 : ds->field(u"Product_id"_s).asLargeInt();
    // The cast gives null when there is no such window or it is of another type; positioning is
    // then skipped.
    if (auto *catalogue = qobject_cast<TdictProduct *>(DictionaryWindow(16)); catalogue && current > 0)
        catalogue->LocateProduct(current);
    if (PickDictionaryRecord(16, ds, u"Product_id"_s, u"ProductName"_s, true, false, true, current) <= 0)
        return;
    // Comes first because the unit and the base price of the picked product are looked up in the
    // lists of dmSales.
    dmSales->RefreshLookups();
    applyDefaultUnit();
    LoadPriceTypes();
}

void TfrmProductLineEdit::btnUnitClick()
{
    PickDictionaryRecord(34, dsMainEdit->dataSet(), u"Unit_id"_s, u"UnitName"_s, true, false, true, 0);
}

void TfrmProductLineEdit::btnSetCurrencyClick()
{
    // Only a negative result stops here; unlike in btnProductClick, 0 goes on to the rate and the
    // recalculation.
    if (PickDictionaryRecord(35, dsMainEdit->dataSet(), u"Currency_id"_s, u"CurrencyName"_s, true, false,
                             true, 0) < 0)
        return;
    ApplyCurrencyRate();
    RecalcLine();
}

void TfrmProductLineEdit::btnTaxClick()
{
    if (PickDictionaryRecord(37, dsMainEdit->dataSet(), u"Tax_id"_s, u"TaxName"_s, true, false, true, 0) >= 0)
        RecalcLine();
}

void TfrmProductLineEdit::validateNumber(TDBCalcEdit *editor)
{
    // The two quantities are not checked here; the check covers price, rate and both discounts.
    if (editor == edtunits || editor == edtLoaded)
        return;
    // Ordinary and no-break spaces may group the digits, so "1 250" is tested as 1250. An empty
    // text passes and counts as no value.
    const QString text = editor->text().trimmed().remove(u' ').remove(QChar(0x00A0));
    if (text.isEmpty() || Money::tryParse(text))
        return;
    MessageDlgEx(msgFormat(u"msgInvalidNumber"_s, editor->text()), mtWarning, {mbOK}, 0, mbOK);
    editor->setText(u"0"_s);
    // The field is written directly as well as the text, so that the RecalcLine that follows reads
    // zero and not an older value.
    if (editing())
        dsMainEdit->dataSet()->field(editor->DataField()).setValue(Money().toVariant());
}

bool TfrmProductLineEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_built)
        return TfrmEditTemplate::eventFilter(watched, event);
    const bool percentEditor = watched == edtDiscountPercent, amountEditor = watched == edtDiscountAmount;
    // The filter sees the key before the editor does, so the flag is right by the time textEdited
    // starts RecalcLine. Typing in the percent makes the amount follow, and the other way round;
    // keys in other editors leave the choice alone.
    if ((percentEditor || amountEditor) && event->type() == QEvent::KeyPress)
        DiscountByPercent = percentEditor;
    // Opening an editor's popup counts as working in that editor, even if no key was pressed in
    // it.
    if ((watched == edtDiscountPercent->Popup() || watched == edtDiscountAmount->Popup()) &&
        event->type() == QEvent::Show)
        DiscountByPercent = watched == edtDiscountPercent->Popup();
    return TfrmEditTemplate::eventFilter(watched, event);
}

void TfrmProductLineEdit::btnOKClick()
{
    // Moving the focus makes the editor being typed in send editingFinished, so its number is
    // validated and the line recalculated before the checks below.
    if (isVisible() && btnOK->isEnabled())
        btnOK->setFocus(Qt::OtherFocusReason);
    DataSet *ds = dsMainEdit->dataSet();
    if (!ds)
        return;
    const std::optional<Money> rate = amountOf(*ds, u"CurrencyRate"_s);
    // A missing rate is refused like a zero one, and the dialog stays open.
    if (!rate || *rate == Money()) {
        MessageDlgEx(msg(u"msgRateFieldCantBeZero"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    // Empty quantities count as 0, so a loaded quantity of 1 with no units asks for confirmation.
    // Any answer but Yes returns to the dialog.
    const Money loaded = amountOf(*ds, u"Loaded"_s).value_or(Money());
    const Money units = amountOf(*ds, u"Units"_s).value_or(Money());
    if (loaded > units &&
        MessageDlgEx(msg(u"msgLoadedMoreThanBought"_s), mtConfirmation, {mbYes, mbNo}, 0, mbNo) != mrYes)
        return;
    // A hidden dialog goes through the same checks but is not closed with a result.
    if (isVisible())
        done(mrOk);
}
