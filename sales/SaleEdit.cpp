/*
 * Builds and drives the dialog that edits the row of dmSales->cdSale: the editors write their
 * fields through dsMainEdit, and the handlers fill in what follows from them. A change of currency
 * fetches its rate for today, a change of state sets or clears the close date, and a change of
 * rate, amount, discount or tax runs RecalcAmounts, which hands the row's values to
 * CalcSaleAmounts and writes the results back. Recalculation needs both DialogActive, set late in
 * FormShow, and a row in edit or insert state. The event filter decides which of the two discount
 * fields is the input, and OK checks the dates before the base class takes over.
 */
#include "SaleEdit.h"

#include "AddInfoInnerFrame.h"
#include "ConnectionDataModule.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "FieldView.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "SaleAmounts.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"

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

// A null field becomes nullopt and not zero, so CalcSaleAmounts can tell a missing input from an
// entered 0.
std::optional<Money> amountOf(const DataSet &ds, const QString &name)
{
    const morvane::db::Field &f = ds.field(name);
    if (f.isNull())
        return std::nullopt;
    return Money::tryFromVariant(f.value());
}

// Tolerates a null list and leaves an open one as it is, so it can be called at every show without
// reloading.
void openList(DataSet *list)
{
    if (list && !list->isActive())
        dmSales->Open(*list);
}

// The button gets no text here; Retranslate sets it, so that it follows the language.
QToolButton *todayButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// The order matters: dsMainEdit gets its data set first, the editors follow, then the signals and
// event filters, then Retranslate, which needs the labels and tabs, and m_built comes last. A null
// connection stands for dmConnection's, both for AddInfo here and in WarnExistingSales.
TfrmSaleEdit::TfrmSaleEdit(QWidget *parent, morvane::db::Connection *connection)
    : TfrmEditTemplate(parent), m_connection(connection)
{
    setObjectName(u"frmSaleEdit"_s);
    Today = [] { return QDate::currentDate(); };
    dsMainEdit->setDataSet(dmSales->cdSale);
    openList(dmSales->cdCurrency);
    openList(dmSales->cdTax);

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

    // Creates an empty label and remembers it with its message key. Just the pointer to the key is
    // stored, so the key has to be a string literal or something else that outlives the dialog.
    const auto label = [this](QWidget *page, const char *key) {
        auto *l = new QLabel(page);
        m_labels.append({l, key});
        return l;
    };
    // Ties an editor to a field of the row. The object name is set along with it, since both are
    // passed as Latin-1 literals.
    const auto bound = [this](auto *editor, QWidget *page, const char *name, const char *field) {
        editor->setParent(page);
        editor->setObjectName(QString::fromLatin1(name));
        editor->SetDataField(QString::fromLatin1(field));
        editor->SetDataSource(dsMainEdit);
        return editor;
    };
    const auto lookup = [&](QWidget *page, const char *name, const char *field, DataSet *list) {
        auto *combo = bound(new TDBLookupComboBox, page, name, field);
        combo->SetListSource(list, u"id"_s, u"Name"_s);
        // Lets eventFilter see the Delete key, which clears the field behind the combo box. A new
        // lookup must also be added to the list there to get this.
        combo->installEventFilter(this);
        return combo;
    };

    // General page.
    auto *common = new QGridLayout(tsCommon);
    edtName = bound(new TDBTextEdit, tsCommon, "edtName", "Name");
    edtAgreementNumber = bound(new TDBTextEdit, tsCommon, "edtAgreementNumber", "AgreementNumber");
    edtResponsibility = lookup(tsCommon, "edtResponsibility", "Responsible_id", dmMain->cdContactLookup);
    btnResponsibility = PickerButton(tsCommon, u"btnResponsibility"_s);
    edtCompany = lookup(tsCommon, "edtCompany", "Company_id", dmMain->cdCompanyLookup);
    btnCompany = PickerButton(tsCommon, u"btnCompany"_s);
    edtSaleState = lookup(tsCommon, "edtSaleState", "SaleState_id", dmSales->cdSaleState);
    btnSaleState = PickerButton(tsCommon, u"btnSaleState"_s);
    edtStartDate = bound(new TDBDateEdit, tsCommon, "edtStartDate", "StartDate");
    btnStartToday = todayButton(tsCommon, u"btnStartToday"_s);
    edtCloseByDate = bound(new TDBDateEdit, tsCommon, "edtCloseByDate", "CloseByDate");
    btnCloseByToday = todayButton(tsCommon, u"btnCloseByToday"_s);
    edtProbability = bound(new TDBSpinEdit, tsCommon, "edtProbability", "Probability");
    // Probability is a whole percentage from 0 to 100; the arrows move it by 10, but values
    // between the steps can be typed.
    edtProbability->setRange(0, 100);
    edtProbability->setSingleStep(10);
    edtProbability->setDecimals(0);
    edtActualCloseDate = new TFieldView(dsMainEdit, u"ActualCloseDate"_s, tsCommon);
    edtActualCloseDate->setObjectName(u"edtActualCloseDate"_s);
    edtActualCloseDate->setAlignment(Qt::AlignLeft);
    auto *percent = new QLabel(u"%"_s, tsCommon);
    common->addWidget(label(tsCommon, "eProjectName:"), 0, 0);
    common->addWidget(edtName, 0, 1, 1, 3);
    common->addWidget(label(tsCommon, "eAgreement num:"), 1, 0);
    common->addWidget(edtAgreementNumber, 1, 1);
    common->addWidget(label(tsCommon, "eResponsible:"), 1, 2);
    common->addWidget(EditorRow(tsCommon, {edtResponsibility, btnResponsibility}), 1, 3);
    common->addWidget(label(tsCommon, "eCompany:"), 2, 0);
    common->addWidget(EditorRow(tsCommon, {edtCompany, btnCompany}), 2, 1);
    common->addWidget(label(tsCommon, "eSaleState:"), 2, 2);
    common->addWidget(EditorRow(tsCommon, {edtSaleState, btnSaleState}), 2, 3);
    common->addWidget(label(tsCommon, "eStartDate:"), 3, 0);
    common->addWidget(EditorRow(tsCommon, {edtStartDate, btnStartToday}), 3, 1);
    common->addWidget(label(tsCommon, "eCloseByDate:"), 3, 2);
    common->addWidget(EditorRow(tsCommon, {edtCloseByDate, btnCloseByToday}), 3, 3);
    common->addWidget(label(tsCommon, "eProbability:"), 4, 0);
    common->addWidget(EditorRow(tsCommon, {edtProbability, percent}), 4, 1);
    common->addWidget(label(tsCommon, "eActualCloseDate:"), 4, 2);
    common->addWidget(edtActualCloseDate, 4, 3);

    AddInfo = new TfmAddInfoInner(connection ? *connection : dmConnection->ADOConnection(), tsCommon);
    AddInfo->setObjectName(u"fmAddInfoInner"_s);
    AddInfo->DataType = 3;
    AddInfo->SubjInfoTable = u"xr_SaleInfo"_s;
    AddInfo->SubjInfoTypeTable = u"xr_AddInfoSaleType"_s;
    AddInfo->FrameWidth = 600;
    AddInfo->TypeDictionary = 38;
    AddInfo->TypeField = u"SaleType_id"_s;
    AddInfo->TypeNameField = u"SaleTypeName"_s;
    AddInfo->SubjectSource = dsMainEdit;
    // The source belongs to the dialog through its parent and is deleted with it.
    AddInfo->TypeListSource = new morvane::db::DataSource(dmSales->cdSaleType, this);
    AddInfo->BindSubjectType();
    common->addWidget(AddInfo, 5, 0, 1, 4);
    common->setRowStretch(5, 1);
    common->setColumnStretch(1, 1);
    common->setColumnStretch(3, 1);

    // Money page.
    auto *finance = new QGridLayout(tsFinance);
    edtCurrency = lookup(tsFinance, "edtCurrency", "Currency_id", dmSales->cdCurrency);
    btnCurrency = PickerButton(tsFinance, u"btnCurrency"_s);
    edtCurrencyRate = bound(new TDBCalcEdit, tsFinance, "edtCurrencyRate", "CurrencyRate");
    edtAmountInCurrency = bound(new TDBCalcEdit, tsFinance, "edtAmountInCurrency", "AmountInCurrency");
    edtDiscountPercent = bound(new TDBCalcEdit, tsFinance, "edtDiscountPercent", "DiscountPercent");
    edtDiscountAmount = bound(new TDBCalcEdit, tsFinance, "edtDiscountAmount", "DiscountAmount");
    edtAmount = new TFieldView(dsMainEdit, u"Amount"_s, tsFinance);
    edtAmount->setObjectName(u"edtAmount"_s);
    edtTax = lookup(tsFinance, "edtTax", "Tax_id", dmSales->cdTax);
    btnTax = PickerButton(tsFinance, u"btnTax"_s);
    edtTaxAmount = new TFieldView(dsMainEdit, u"TaxAmount"_s, tsFinance);
    edtTaxAmount->setObjectName(u"edtTaxAmount"_s);
    edtAmountWithTax = new TFieldView(dsMainEdit, u"AmountWithTax"_s, tsFinance);
    edtAmountWithTax->setObjectName(u"edtAmountWithTax"_s);
    finance->addWidget(label(tsFinance, "eCurrency:"), 0, 0);
    finance->addWidget(EditorRow(tsFinance, {edtCurrency, btnCurrency}), 0, 1);
    finance->addWidget(label(tsFinance, "eRate:"), 1, 0);
    finance->addWidget(edtCurrencyRate, 1, 1);
    finance->addWidget(label(tsFinance, "eCurrencySum:"), 2, 0);
    finance->addWidget(edtAmountInCurrency, 2, 1);
    finance->addWidget(label(tsFinance, "eDiscountPerc:"), 3, 0);
    finance->addWidget(EditorRow(tsFinance, {edtDiscountPercent, new QLabel(u"%"_s, tsFinance)}), 3, 1);
    finance->addWidget(label(tsFinance, "eDiscountSum:"), 4, 0);
    finance->addWidget(edtDiscountAmount, 4, 1);
    finance->addWidget(label(tsFinance, "eSum:"), 5, 0);
    finance->addWidget(edtAmount, 5, 1);
    finance->addWidget(label(tsFinance, "eTax:"), 6, 0);
    finance->addWidget(EditorRow(tsFinance, {edtTax, btnTax}), 6, 1);
    finance->addWidget(label(tsFinance, "eTaxSum:"), 7, 0);
    finance->addWidget(edtTaxAmount, 7, 1);
    finance->addWidget(label(tsFinance, "eSumWithTax:"), 8, 0);
    finance->addWidget(edtAmountWithTax, 8, 1);
    finance->setRowStretch(9, 1);
    finance->setColumnStretch(1, 1);

    // The button panel: the message strip and the recalculation left of OK.
    pnlMessage = new QWidget(Panel1);
    pnlMessage->setObjectName(u"pnlMessage"_s);
    pnlMessage->setStyleSheet(u"#pnlMessage { background-color: #FFFFE1; border: 1px solid #C0C0A0; }"_s);
    lblMessage = new QLabel(pnlMessage);
    lblMessage->setObjectName(u"lblMessage"_s);
    lblMessage->setWordWrap(true);
    (new QHBoxLayout(pnlMessage))->addWidget(lblMessage);
    pnlMessage->hide();
    btnRecalc = new TWebStyleButton(Panel1);
    btnRecalc->setObjectName(u"btnRecalc"_s);
    btnRecalc->loaded();
    // The cast is unchecked: it relies on the base class giving Panel1 a QHBoxLayout.
    auto *buttons = static_cast<QHBoxLayout *>(Panel1->layout());
    // Index 0 with stretch 1 gives the strip the spare width left of the buttons; the
    // recalculation button then goes in at index 1, between the strip and what the panel already
    // held.
    buttons->insertWidget(0, pnlMessage, 1);
    buttons->insertWidget(1, btnRecalc);

    // QComboBox emits activated when the user chooses an item, not when code sets the current one,
    // so loading a row or writing fields from code does not run these handlers.
    connect(edtCompany, &QComboBox::activated, this, &TfrmSaleEdit::edtCompanyChange);
    connect(edtResponsibility, &QComboBox::activated, this, &TfrmSaleEdit::edtResponsibilityChange);
    connect(edtSaleState, &QComboBox::activated, this, &TfrmSaleEdit::edtSaleStateChange);
    connect(edtCurrency, &QComboBox::activated, this, &TfrmSaleEdit::edtCurrencyChange);
    connect(edtTax, &QComboBox::activated, this, &TfrmSaleEdit::edtTaxChange);
    connect(btnCompany, &QToolButton::clicked, this, &TfrmSaleEdit::btnCompanyClick);
    connect(btnResponsibility, &QToolButton::clicked, this, &TfrmSaleEdit::btnResponsibilityClick);
    connect(btnSaleState, &QToolButton::clicked, this, &TfrmSaleEdit::btnSaleStateClick);
    connect(btnCurrency, &QToolButton::clicked, this, &TfrmSaleEdit::btnCurrencyClick);
    connect(btnTax, &QToolButton::clicked, this, &TfrmSaleEdit::btnTaxClick);
    connect(btnRecalc, &QAbstractButton::clicked, this, &TfrmSaleEdit::RecalcAmounts);
    // Change and exit of the amount in currency, exit of the rate, change and exit of the discounts.
    connect(edtAmountInCurrency, &QLineEdit::textEdited, this, &TfrmSaleEdit::RecalcAmounts);
    // On leaving an editor the text is checked first, so that the recalculation already works with
    // the 0 that validateNumber puts in place of an unreadable number. The rate is recalculated
    // only here and not at each keystroke.
    for (TDBCalcEdit *e : {edtAmountInCurrency, edtCurrencyRate, edtDiscountPercent, edtDiscountAmount})
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            validateNumber(e);
            RecalcAmounts();
        });
    // textEdited is emitted for the user's typing but not for setText, so the discount that
    // RecalcAmounts writes into the other field does not start another round.
    connect(edtDiscountPercent, &QLineEdit::textEdited, this, &TfrmSaleEdit::RecalcAmounts);
    connect(edtDiscountAmount, &QLineEdit::textEdited, this, &TfrmSaleEdit::RecalcAmounts);
    // The discount field touched last is the input.
    for (TDBCalcEdit *e : {edtDiscountPercent, edtDiscountAmount}) {
        // A filter sees a key press before the editor does, so DiscountByPercent is already right
        // when the resulting textEdited runs RecalcAmounts. The popup needs its own filter because
        // its events do not pass through the editor.
        e->installEventFilter(this);
        e->Popup()->installEventFilter(this);
    }
    for (auto [button, date] :
         {std::pair{btnStartToday, edtStartDate}, std::pair{btnCloseByToday, edtCloseByDate}})
        connect(button, &QToolButton::clicked, this, [this, date = date] {
            // The button stays clickable on a read-only row, so the state and the editor are
            // checked here. Dates are stored as midnight of the day.
            if (editing() && date->isEnabled())
                row()->field(date->DataField()).setValue(QDateTime(Today(), QTime(0, 0)));
        });
    // Virtual calls in a constructor do not reach a derived class; the qualified name makes that
    // plain.
    TfrmSaleEdit::Retranslate();
    // From here on eventFilter may dereference the discount editors and their popups.
    m_built = true;
    // At least 480 high, and more when the translated texts and the editors need it.
    resize(640, std::max(480, minimumSizeHint().height()));
}

// Holds the translated texts of the dialog's own widgets, so it can run again after a change of
// language. It touches no data. The base version goes first, and the window title is set after it.
void TfrmSaleEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"Edit project"_s));
    PageControl->setTabText(0, msg(u"eCommon"_s));
    PageControl->setTabText(1, msg(u"eFinance"_s));
    for (const auto &[l, key] : std::as_const(m_labels))
        l->setText(msg(QString::fromLatin1(key)));
    btnRecalc->setText(msg(u"eCalcSums"_s));
    btnStartToday->setText(msg(u"Today"_s));
    btnCloseByToday->setText(msg(u"Today"_s));
}

DataSet *TfrmSaleEdit::row() const
{
    return dsMainEdit->dataSet();
}

// The handlers check this before they write to the row themselves, because the dialog can also
// show a row that is merely being browsed. It is false without a data set, so row() needs no null
// check after it.
bool TfrmSaleEdit::editing() const
{
    const DataSet *ds = row();
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// Prepares the dialog for the current row: opens the lists, fills in defaults, and only then
// allows calculation. The defaults need the lists open, since they are found by locate in them.
void TfrmSaleEdit::FormShow()
{
    openList(dmSales->cdSaleState);
    openList(dmSales->cdCurrency);
    openList(dmSales->cdTax);
    if (!dmMain->cdContactLookup->isActive())
        dmMain->Open(*dmMain->cdContactLookup);
    if (!dmMain->cdCompanyLookup->isActive())
        dmMain->Open(*dmMain->cdCompanyLookup);
    TfrmEditTemplate::FormShow();
    // Follows the OK button, so it has to come after the base handler, which may change that
    // button.
    btnRecalc->setEnabled(btnOK->isEnabled());
    // Each show starts with the discount amount as the input, whatever was touched in the previous
    // one.
    DiscountByPercent = false;
    ShowCalcMessage(QString());
    DataSet *ds = row();
    if (editing()) {
        // An empty responsible person is filled in for existing rows in edit state too, while the
        // state and currency defaults below apply to new rows alone.
        if (ds->field(u"Responsible_id"_s).isNull()) {
            ds->field(u"Responsible_id"_s).setValue(CurrentUserId);
            ds->field(u"ResponsibleName"_s).setValue(CurrentUserName);
        }
        if (ds->state() == DataSetState::Insert && ds->field(u"SaleState_id"_s).isNull()) {
            DataSet &states = *dmSales->cdSaleState;
            // A successful locate moves the list to the found row, and the id and name are then
            // read from there. If no state is marked as the start, the field stays null.
            if (states.locate(u"IsStart"_s, 1)) {
                ds->field(u"SaleState_id"_s).setValue(states.field(u"id"_s).value());
                ds->field(u"SaleStateName"_s).setValue(states.field(u"Name"_s).value());
                // Passes true, as for a state chosen in the combo box, so the colour and close
                // date are set for the default as well.
                applyState(true);
            }
        }
        if (ds->state() == DataSetState::Insert && ds->field(u"Currency_id"_s).isNull()) {
            DataSet &currencies = *dmSales->cdCurrency;
            if (currencies.locate(u"IsDefault"_s, 1)) {
                ds->field(u"Currency_id"_s).setValue(currencies.field(u"id"_s).value());
                ds->field(u"CurrencyName"_s).setValue(currencies.field(u"Name"_s).value());
                // Reads the currency id from the row, and its name for the warning, so both are
                // written before this call.
                ApplyCurrencyRate();
            }
        }
    }
    // Limits the contact list to workers while the dialog is open. The list belongs to dmMain and
    // outlives the dialog, so FormClose removes the filter again.
    dmMain->cdContactLookup->setFilter(u"IsWorker=1"_s);
    dmMain->cdContactLookup->setFiltered(true);
    // Set after the defaults, so filling them in does not calculate amounts. A new sale thus opens
    // without messages about inputs nobody has had a chance to enter.
    DialogActive = true;
    openList(dmSales->cdSaleType);
    // Whether edtName is enabled serves as the sign that the row may be changed, both for loading
    // the additional fields and for enabling their editors.
    AddInfo->LoadFieldsOfDialog(edtName->isEnabled());
    SetEditControlsEnabled(AddInfo, edtName->isEnabled());
    for (TFieldView *view : {edtActualCloseDate, edtAmount, edtTaxAmount, edtAmountWithTax})
        view->Refresh();
}

// Undoes what FormShow set up. With DialogActive false, signals that still arrive from the editors
// no longer change the amounts.
void TfrmSaleEdit::FormClose()
{
    TfrmEditTemplate::FormClose();
    DialogActive = false;
    dmMain->cdContactLookup->setFiltered(false);
    dmMain->cdContactLookup->setFilter(QString());
}

void TfrmSaleEdit::ShowCalcMessage(const QString &text)
{
    // The two blanks set the text off from the border. CalcMessage cuts them off again with
    // mid(2), so the two have to change together.
    lblMessage->setText(text.isEmpty() ? QString() : u"  "_s + text);
    pnlMessage->setVisible(!text.isEmpty());
}

QString TfrmSaleEdit::CalcMessage() const
{
    // isVisibleTo asks whether the strip would show if the dialog did, so the message can be read
    // even while the dialog itself is not on screen.
    return pnlMessage->isVisibleTo(const_cast<TfrmSaleEdit *>(this)) ? lblMessage->text().mid(2) : QString();
}

// Reads the inputs from the row and not from the editors' texts, calculates, and writes the
// results to the row. It is called from signals at any time, hence the check that the dialog is
// active and the row can be written.
void TfrmSaleEdit::RecalcAmounts()
{
    if (!DialogActive || !editing())
        return;
    DataSet &ds = *row();
    TSaleAmountInputs in;
    in.AmountInCurrency = amountOf(ds, u"AmountInCurrency"_s);
    in.CurrencyRate = amountOf(ds, u"CurrencyRate"_s);
    in.DiscountPercent = amountOf(ds, u"DiscountPercent"_s);
    in.DiscountAmount = amountOf(ds, u"DiscountAmount"_s);
    in.DiscountByPercent = DiscountByPercent;
    in.Tax = SaleTaxRate(ds.field(u"Tax_id"_s).value());
    const TSaleAmountsResult result = CalcSaleAmounts(in);
    // Comes before the check for amounts, so that a failure is shown, and an empty message hides
    // the strip of an earlier one.
    ShowCalcMessage(result.Message);
    // Without amounts the row keeps its previous values; nothing is set to zero.
    if (!result.Amounts)
        return;
    const TSaleAmounts &a = *result.Amounts;
    ds.field(u"Amount"_s).setValue(a.Amount.toVariant());
    ds.field(u"TaxAmount"_s).setValue(a.TaxAmount.toVariant());
    ds.field(u"AmountWithTax"_s).setValue(a.AmountWithTax.toVariant());
    // Only the discount that was not entered is written. With the percent as input, DiscountAmount
    // is replaced and DiscountPercent stays as typed, so the rounded result never overwrites its
    // own input.
    if (DiscountByPercent)
        ds.field(u"DiscountAmount"_s).setValue(a.DiscountAmount.toVariant());
    else
        ds.field(u"DiscountPercent"_s).setValue(a.DiscountPercent.toVariant());
}

// Sets the rate of the row's currency for today, or 1 after a warning when there is none. It does
// not recalculate; the callers that need new amounts run RecalcAmounts afterwards. Without a
// currency the old rate is kept.
void TfrmSaleEdit::ApplyCurrencyRate()
{
    DataSet *ds = row();
    if (!ds || ds->field(u"Currency_id"_s).isNull())
        return;
    const Money rate =
        dmSales->GetCurrencyRate(ds->field(u"Currency_id"_s).asLargeInt(), QDateTime(Today(), QTime(0, 0)));
    // NoCurrencyRate is a marker and not a rate, so it is compared before anything is stored.
    if (rate != NoCurrencyRate) {
        if (editing())
            ds->field(u"CurrencyRate"_s).setValue(rate.toVariant());
        return;
    }
    MessageDlgEx(msgFormat(u"msgThereIsNoRateForCurrency"_s, ds->field(u"CurrencyName"_s).asString()),
                 mtWarning, {mbOK}, 0, mbOK);
    if (editing())
        ds->field(u"CurrencyRate"_s).setValue(Money::fromInt(1).toVariant());
}

// Keeps the name column beside the id in step with the choice. Without a key the name becomes
// null, so that text left in the editor is not stored as a name.
void TfrmSaleEdit::lookupChanged(TDBLookupComboBox *editor, const QString &nameField)
{
    if (!editing())
        return;
    row()->field(nameField).setValue(editor->KeyValue().isNull() ? QVariant() : editor->currentText());
}

// A finishing state closes the sale today; any other state opens it again.
void TfrmSaleEdit::applyState(bool typed)
{
    if (!editing())
        return;
    DataSet &ds = *row();
    DataSet &states = *dmSales->cdSaleState;
    const QVariant state = ds.field(u"SaleState_id"_s).value();
    // With no state, a closed list or an id the list lacks, nothing can be said about finishing,
    // so the sale counts as open. Probability and colour are left alone.
    if (state.isNull() || !states.isActive() || states.lookup(u"id"_s, {state}, u"id"_s).isNull()) {
        ds.field(u"ActualCloseDate"_s).clear();
        return;
    }
    // A null flag converts to 0 and so counts as not finishing.
    if (states.lookup(u"id"_s, {state}, u"IsFinish"_s).toInt() == 1) {
        ds.field(u"ActualCloseDate"_s).setValue(QDateTime(Today(), QTime(0, 0)));
        // True for a choice in the combo box and for the default state, false for the picker
        // button. For example, choosing a finishing state at a probability of 40 makes it 100;
        // picking the same state with the button sets the close date but leaves 40. Going back to
        // an open state clears the date and does not touch the probability.
        if (typed)
            ds.field(u"Probability"_s).setValue(100);
    } else {
        ds.field(u"ActualCloseDate"_s).clear();
    }
    ds.field(u"color"_s).setValue(states.lookup(u"id"_s, {state}, u"Color"_s));
}

// The company is already taken when the warning appears; the message informs and does not undo the
// choice.
void TfrmSaleEdit::edtCompanyChange()
{
    lookupChanged(edtCompany, u"CompanyName"_s);
    WarnExistingSales();
}

void TfrmSaleEdit::edtResponsibilityChange()
{
    lookupChanged(edtResponsibility, u"ResponsibleName"_s);
}

void TfrmSaleEdit::edtSaleStateChange()
{
    lookupChanged(edtSaleState, u"SaleStateName"_s);
    applyState(true);
}

// The order is needed: the name is quoted in the warning of ApplyCurrencyRate, and RecalcAmounts
// reads the rate which that call stores.
void TfrmSaleEdit::edtCurrencyChange()
{
    lookupChanged(edtCurrency, u"CurrencyName"_s);
    ApplyCurrencyRate();
    RecalcAmounts();
}

void TfrmSaleEdit::edtTaxChange()
{
    lookupChanged(edtTax, u"TaxName"_s);
    RecalcAmounts();
}

void TfrmSaleEdit::btnCompanyClick()
{
    // Warns for a positive result only, whereas the state, currency and tax buttons also act on 0.
    // A negative result changes nothing in any of them.
    if (PickDictionaryRecord(1, row(), u"company_id"_s, u"CompanyName"_s, true, false, true, 0) > 0)
        WarnExistingSales();
}

void TfrmSaleEdit::btnResponsibilityClick()
{
    PickDictionaryRecord(14, row(), u"responsible_id"_s, u"ResponsibleName"_s, true, false, true, 0);
    // Runs whatever the picker returned, since the lookup lists may be out of date in either case.
    dmMain->RefreshLookups();
}

void TfrmSaleEdit::btnSaleStateClick()
{
    // Passes false, so picking a finishing state here leaves the probability as it is.
    if (PickDictionaryRecord(13, row(), u"SaleState_id"_s, u"SaleStateName"_s, true, false, true, 0) >= 0)
        applyState(false);
}

void TfrmSaleEdit::btnCurrencyClick()
{
    if (PickDictionaryRecord(35, row(), u"Currency_id"_s, u"CurrencyName"_s, true, false, true, 0) < 0)
        return;
    ApplyCurrencyRate();
    RecalcAmounts();
}

void TfrmSaleEdit::btnTaxClick()
{
    if (PickDictionaryRecord(37, row(), u"Tax_id"_s, u"TaxName"_s, true, false, true, 0) >= 0)
        RecalcAmounts();
}

// Tells the user which sales the chosen company already has, one line per state name with the
// count, such as a name, a tab and 3. The inner join leaves out sales without a state, and states
// with the same name share a line. Nothing is shown when there are none.
void TfrmSaleEdit::WarnExistingSales()
{
    const DataSet *ds = row();
    if (!ds || ds->field(u"Company_id"_s).isNull())
        return;
    morvane::db::Connection &db = m_connection ? *m_connection : dmConnection->ADOConnection();
    const morvane::db::ResultSet counts =
        db.query(u"select xr_SaleState.Name as StateName, count(*) as SaleCount from xr_Sale inner join\n"
                 u"xr_SaleState on xr_Sale.SaleState_id = xr_SaleState.id\n"
                 u"where xr_Sale.Company_id = :Company_id\n"
                 u"group by xr_SaleState.Name"_s,
                 {{u"Company_id"_s, ds->field(u"Company_id"_s).value()}});
    if (counts.rows.empty())
        return;
    QString text = msg(u"msgSalesExists"_s);
    for (const morvane::db::Row &r : counts.rows)
        text += u'\n' + r[0].toString() + u" \t"_s + r[1].toString();
    MessageDlgEx(text, mtInformation, {mbOK}, 0, mbOK);
}

void TfrmSaleEdit::validateNumber(TDBCalcEdit *editor)
{
    // Removes ordinary and no-break spaces, which may group the digits: "1 234" is checked as
    // "1234".
    const QString text = editor->text().trimmed().remove(u' ').remove(QChar(0x00A0));
    // Empty text is accepted here, because a missing value is a matter for the calculation and its
    // message strip.
    if (text.isEmpty() || Money::tryParse(text))
        return;
    // Shown before the text is replaced, as it quotes what the user typed.
    MessageDlgEx(msgFormat(u"msgInvalidNumber"_s, editor->text()), mtWarning, {mbOK}, 0, mbOK);
    editor->setText(u"0"_s);
    // setText emits no textEdited, so the zero is also written to the row, where RecalcAmounts
    // reads it.
    if (editing())
        row()->field(editor->DataField()).setValue(Money().toVariant());
}

// Does two jobs: it notes which discount field is the input, and it makes Delete clear a lookup.
// The first only observes and lets the event go on to its target; the second consumes it.
bool TfrmSaleEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Events can arrive during construction, when the editors used below do not exist yet.
    if (!m_built)
        return TfrmEditTemplate::eventFilter(watched, event);
    const bool percent = watched == edtDiscountPercent || watched == edtDiscountPercent->Popup();
    const bool amount = watched == edtDiscountAmount || watched == edtDiscountAmount->Popup();
    if (percent || amount) {
        const bool key = event->type() == QEvent::KeyPress &&
                         (watched == edtDiscountPercent || watched == edtDiscountAmount);
        // Opening an editor's popup counts as touching that field, before any value is chosen in
        // it.
        const bool dropped =
            event->type() == QEvent::Show && watched != edtDiscountPercent && watched != edtDiscountAmount;
        if (key) {
            // The amount editor changes mode only for a character, the percent editor for any key.
            const auto *k = static_cast<QKeyEvent *>(event);
            // An arrow key, which carries no text, therefore makes the percent the input when
            // pressed in its editor, but changes nothing in the amount editor.
            if (percent)
                DiscountByPercent = true;
            else if (!k->text().isEmpty())
                DiscountByPercent = false;
        } else if (dropped) {
            // An event from the popup of the amount editor gives false here, which makes the
            // amount the input.
            DiscountByPercent = percent;
        }
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        for (TDBLookupComboBox *combo : {edtResponsibility, edtCompany, edtSaleState, edtCurrency, edtTax}) {
            // On a row that is not being edited, or for a disabled combo box, the key is left to
            // the base class.
            if (watched != combo || !editing() || !combo->isEnabled())
                continue;
            row()->field(combo->DataField()).clear();
            // Consumes the key, so the combo box does not also handle it.
            return true;
        }
    }
    return TfrmEditTemplate::eventFilter(watched, event);
}

void TfrmSaleEdit::btnOKClick()
{
    // Moving the focus makes the number editor being typed in emit editingFinished, so its text is
    // validated and the amounts recalculated before the row is accepted. Without it, OK by
    // keyboard could skip that step.
    if (isVisible() && btnOK->isEnabled())
        btnOK->setFocus(Qt::OtherFocusReason);
    DataSet *ds = row();
    // Sets the name once more from the combo box, since Responsible_id can change without
    // edtResponsibilityChange, as it does with the Delete key.
    if (editing())
        ds->field(u"ResponsibleName"_s)
            .setValue(edtResponsibility->KeyValue().isNull() ? QVariant()
                                                             : QVariant(edtResponsibility->currentText()));
    // Checked only when both dates are present. Equal dates pass: a start on the 10th allows
    // closing by the 10th but not by the 9th.
    if (ds && !ds->field(u"StartDate"_s).isNull() && !ds->field(u"CloseByDate"_s).isNull() &&
        ds->field(u"CloseByDate"_s).asDateTime() < ds->field(u"StartDate"_s).asDateTime()) {
        MessageDlgEx(msg(u"msgProjectDateValidation"_s), mtWarning, {mbOK}, 0, mbOK);
        FocusIfPossible(edtStartDate);
        // Leaves before the base handler, so the dialog stays open for the correction.
        return;
    }
    TfrmEditTemplate::btnOKClick();
}
