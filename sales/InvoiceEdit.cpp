/*
 * Edits one invoice row through data-bound editors and accepts it only after the payer and the
 * number have been checked. The constructor builds and connects the editors. Each showing then
 * opens the lookup lists, fills the defaults of an inserted row and decides which editors are
 * enabled. A choice in a lookup brings the display name into the row beside the id, because the
 * lists show names kept in the row itself. The shared contact lookup is filtered to workers from
 * FormShow until FormClose, so the payer's contact has a list of its own.
 */
#include "InvoiceEdit.h"

#include "AddInfoInnerFrame.h"
#include "ConnectionDataModule.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "InvoiceDataModule.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

// An active list is left alone, so showing the dialog again costs no new query here and keeps the
// list's position. A null list is skipped.
void openList(DataSet *list, const std::function<void(DataSet &)> &open)
{
    if (list && !list->isActive())
        open(*list);
}

void openSales(DataSet *list)
{
    openList(list, [](DataSet &l) { dmSales->Open(l); });
}

void openInvoices(DataSet *list)
{
    openList(list, [](DataSet &l) { dmInvoice->Open(l); });
}

// The sales section's list of a sale's invoices carries fewer names than the invoices section's.
void setIfPresent(DataSet &ds, const QString &name, const QVariant &value)
{
    // A value whose column the row lacks is dropped. Columns this dialog relies on in either list
    // are written through field() instead.
    if (morvane::db::Field *field = ds.findField(name))
        field->setValue(value);
}

} // namespace

// The connection is kept as a plain pointer and must outlive the dialog. The invoice, sales and
// main data modules must exist before this runs, while the marketing module may be null.
TfrmInvoiceEdit::TfrmInvoiceEdit(QWidget *parent, morvane::db::Connection *connection)
    : TfrmEditTemplate(parent), m_connection(connection)
{
    setObjectName(u"frmInvoiceEdit"_s);
    // The invoice date, the payment date and the Today button all ask this function, so replacing
    // it moves them together.
    Today = [] { return QDate::currentDate(); };
    // This is only the first binding. A caller may point the source at another list later, which
    // is why row() asks the source at every call.
    dsMainEdit->setDataSet(dmInvoice->cdInvoiceInSale);

    // It has neither SQL nor connection yet; FormShow copies both from the main contact lookup at
    // each showing.
    cdContactInInvoiceLookup = new DataSet(this);
    cdContactInInvoiceLookup->setObjectName(u"cdContactInInvoiceLookup"_s);

    auto *grid = new QGridLayout(pnlControls);
    const auto label = [this](const char *key) {
        auto *l = new QLabel(pnlControls);
        // The label stays blank until Retranslate looks up its key. Only the pointer is stored, so
        // a key must be a string literal.
        m_labels.append({l, key});
        return l;
    };
    const auto lookup = [this](const char *name, const char *field, DataSet *list, QToolButton *&button) {
        auto *combo = BoundEditor<TDBLookupComboBox>(name, field);
        combo->SetListSource(list, u"id"_s, u"Name"_s);
        // The filter and m_lookups belong together: eventFilter clears a lookup on Delete only
        // when it finds it in that list.
        combo->installEventFilter(this);
        m_lookups.append(combo);
        // The button's name comes from the editor's by dropping the first three letters:
        // "edtCurrency" gives "Currency" and then "btnCurrency".
        button = PickerButton(pnlControls, u"btn"_s + QString::fromLatin1(name).mid(3));
        return combo;
    };
    edtInvoiceDate = BoundEditor<TDBDateEdit>("edtInvoiceDate", "InvoiceDate");
    edtAgreementNumber = BoundEditor<TDBTextEdit>("edtAgreementNumber", "InvoiceNumber");
    edtamount = BoundEditor<TDBCalcEdit>("edtamount", "Amount");
    edtCurrency = lookup("edtCurrency", "Currency_id", dmSales->cdCurrency, btnCurrency);
    edtPaymentDate = BoundEditor<TDBDateEdit>("edtPaymentDate", "PaymentDate");
    btnPaymentToday = new QToolButton(pnlControls);
    btnPaymentToday->setObjectName(u"btnPaymentToday"_s);
    edtPaymentAmount = BoundEditor<TDBCalcEdit>("edtPaymentAmount", "PaymentAmount");
    edtInvoiceState =
        lookup("edtInvoiceState", "InvoiceState_id", dmInvoice->cdInvoiceState, btnInvoiceState);
    edtSale = lookup("edtSale", "Sale_id", dmSales->cdSaleLookup, btnSale);
    edtCompany = lookup("edtCompany", "Company_id", dmMain->cdCompanyLookup, btnCompany);
    edtContact = lookup("edtContact", "Contact_id", cdContactInInvoiceLookup, btnContact);
    edtAcountManager =
        lookup("edtAcountManager", "Responsible_id", dmMain->cdContactLookup, btnAcountManager);
    edtSuplier = lookup("edtSuplier", "SupplierCompany_id", dmMain->cdCompanyLookup, btnSuplier);
    edtPaymentTypeName = lookup("edtPaymentTypeName", "InvoicePaymentType_id",
                                dmInvoice->cdInvoicePaymentType, btnPaymentTypeName);
    // Without the marketing module the editor still exists but has no list to choose from.
    edtMarketingEvent = lookup("edtMarketingEvent", "MarketingEvent_id",
                               dmMarketing ? dmMarketing->cdEventLookup : nullptr, btnMarketingEvent);
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    edtDescription->setMaximumHeight(60);

    // One logical column takes two grid columns, the label and then the editor. Column 1 puts the
    // label in grid column 2 and the editor in 3.
    const auto pair = [&](int row, int column, const char *key, QWidget *editor, QWidget *button = nullptr) {
        grid->addWidget(label(key), row, column * 2);
        grid->addWidget(button ? EditorRow(pnlControls, {editor, button}) : editor, row, column * 2 + 1);
    };
    pair(0, 0, "eInvoiceDate:", edtInvoiceDate);
    pair(0, 1, "eInvoiceNum:", edtAgreementNumber);
    pair(1, 0, "eAmount:", edtamount);
    pair(1, 1, "eCurrency:", edtCurrency, btnCurrency);
    pair(2, 0, "ePaymentDate:", edtPaymentDate, btnPaymentToday);
    pair(2, 1, "ePaymentSum:", edtPaymentAmount);
    pair(3, 0, "eInvoiceState:", edtInvoiceState, btnInvoiceState);
    pair(3, 1, "eProject:", edtSale, btnSale);
    pair(4, 0, "ePayerCompany:", edtCompany, btnCompany);
    pair(4, 1, "ePayerContact:", edtContact, btnContact);
    pair(5, 0, "eResponsible:", edtAcountManager, btnAcountManager);
    pair(5, 1, "eSupplier:", edtSuplier, btnSuplier);
    pair(6, 0, "ePaymentForm:", edtPaymentTypeName, btnPaymentTypeName);
    pair(6, 1, "eMarketingEvent:", edtMarketingEvent, btnMarketingEvent);
    grid->addWidget(label("ePaymentPurpose:"), 7, 0);
    grid->addWidget(edtDescription, 7, 1, 1, 3);

    AddInfo = new TfmAddInfoInner(connection ? *connection : dmConnection->ADOConnection(), pnlControls);
    AddInfo->setObjectName(u"fmAddInfoInner"_s);
    AddInfo->DataType = 6;
    AddInfo->SubjInfoTable = u"xr_InvoiceInfo"_s;
    AddInfo->SubjInfoTypeTable = u"xr_AddInfoInvoiceType"_s;
    AddInfo->FrameWidth = 654;
    AddInfo->TypeDictionary = 29;
    AddInfo->TypeField = u"InvoiceType_id"_s;
    AddInfo->TypeNameField = u"InvoiceTypeName"_s;
    AddInfo->SubjectSource = dsMainEdit;
    AddInfo->TypeListSource = new morvane::db::DataSource(dmSales->cdInvoiceType, this);
    // This comes after the type fields, the subject source and the type list have been set, so the
    // frame has them all when it binds.
    AddInfo->BindSubjectType();
    grid->addWidget(AddInfo, 8, 0, 1, 4);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    // Each lookup is paired with the column that holds its display name in the invoice row.
    const std::pair<TDBLookupComboBox *, const char *> names[] = {{edtCurrency, "CurrencyName"},
                                                                  {edtInvoiceState, "StateName"},
                                                                  {edtSale, "SaleName"},
                                                                  {edtCompany, "CompanyName"},
                                                                  {edtAcountManager, "ManagerName"},
                                                                  {edtSuplier, "SupplierName"},
                                                                  {edtPaymentTypeName, "PaymentTypeName"},
                                                                  {edtMarketingEvent, "MarketingEventName"},
                                                                  {edtContact, "ContactName"}};
    // The activated signal comes from a user's choice and not from a row being loaded into the
    // editor, so opening an invoice rewrites nothing. Qt runs slots in the order they were
    // connected, so the name is stored before applyState or FillFromSale below runs.
    for (const auto &[combo, field] : names)
        connect(combo, &QComboBox::activated, this,
                [this, combo = combo, field = QString::fromLatin1(field)] { lookupChanged(combo, field); });
    connect(edtInvoiceState, &QComboBox::activated, this, [this] { applyState(); });
    connect(edtSale, &QComboBox::activated, this, [this] { FillFromSale(); });
    connect(btnPaymentToday, &QToolButton::clicked, this, [this] {
        // The button itself is not tied to the right to edit, so the state of the row and of the
        // date editor is tested at the click.
        if (editing() && edtPaymentDate->isEnabled())
            row()->field(u"PaymentDate"_s).setValue(QDateTime(Today(), QTime(0, 0)));
    });

    const auto pick = [this](QToolButton *button, int number, const char *id, const char *name,
                             std::function<void()> then = {}) {
        // The handler outlives the constructor, so the strings, the number and the follow-up are
        // captured by value. The follow-up runs only when the picker returns more than zero and
        // one was given.
        connect(button, &QToolButton::clicked, this, [=, this] {
            if (PickDictionaryRecord(number, row(), QString::fromLatin1(id), QString::fromLatin1(name), true,
                                     false, true, 0) > 0 &&
                then)
                then();
        });
    };
    pick(btnCurrency, 35, "Currency_id", "CurrencyName");
    pick(btnInvoiceState, 43, "InvoiceState_id", "StateName", [this] { applyState(); });
    pick(btnSale, 24, "Sale_id", "SaleName", [this] { FillFromSale(); });
    pick(btnCompany, 1, "Company_id", "CompanyName");
    pick(btnAcountManager, 14, "Responsible_id", "ManagerName");
    pick(btnSuplier, 1, "SupplierCompany_id", "SupplierName");
    pick(btnPaymentTypeName, 49, "InvoicePaymentType_id", "PaymentTypeName");
    pick(btnMarketingEvent, 55, "MarketingEvent_id", "MarketingEventName");
    // Any contact may pay: the worker filter is off while the picker is open.
    connect(btnContact, &QToolButton::clicked, this, [this] {
        DataSet &contacts = *dmMain->cdContactLookup;
        contacts.setFiltered(false);
        try {
            PickDictionaryRecord(14, row(), u"Contact_id"_s, u"ContactName"_s, true, false, true, 0);
        } catch (...) {
            // The filter is switched back on before the exception travels on; otherwise the
            // responsible person's list would go on showing every contact. The filter text itself
            // stays as FormShow set it.
            contacts.setFiltered(true);
            throw;
        }
        contacts.setFiltered(true);
    });

    TfrmInvoiceEdit::Retranslate();
    // The event filter is installed while the editors are still being built; until this flag is
    // set it passes events straight to the base class.
    m_built = true;
    // The height is 520 or what the layout needs, whichever is larger: a minimum of 600 gives 600,
    // one of 450 gives 520.
    resize(700, std::max(520, minimumSizeHint().height()));
}

void TfrmInvoiceEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    for (const auto &[l, key] : std::as_const(m_labels))
        l->setText(msg(QString::fromLatin1(key)));
    btnPaymentToday->setText(msg(u"Today"_s));
}

// The result is null while the source has no data set. Code behind editing() may use it unchecked,
// since editing() is false in that case.
DataSet *TfrmInvoiceEdit::row() const
{
    return dsMainEdit->dataSet();
}

bool TfrmInvoiceEdit::editing() const
{
    const DataSet *ds = row();
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

morvane::db::Connection &TfrmInvoiceEdit::db() const
{
    return m_connection ? *m_connection : dmConnection->ADOConnection();
}

// The order matters: the lists are opened first, the base class then shows the row, the old number
// is remembered, the defaults are filled, and the rights are applied last.
void TfrmInvoiceEdit::FormShow()
{
    if (dmMarketing)
        dmMarketing->OpenEventLookup();
    dmMain->RefreshLookups();
    openSales(dmSales->cdCurrency);
    openSales(dmSales->cdInvoiceType);
    openSales(dmSales->cdSaleLookup);
    // A sale made since the list was read would show no name in its picker.
    dmSales->RefreshLookups();
    openInvoices(dmInvoice->cdInvoiceState);
    openInvoices(dmInvoice->cdInvoicePaymentType);

    DataSet &contacts = *dmMain->cdContactLookup;
    contacts.setFiltered(false);
    cdContactInInvoiceLookup->close();
    // The payer's list runs the same statement with the same parameters as the main lookup but
    // does not take over its filter, so it also holds contacts who are not workers.
    cdContactInInvoiceLookup->setConnection(contacts.connection());
    cdContactInInvoiceLookup->setSql(contacts.sql());
    // Parameters left from an earlier showing are removed before the current ones are copied.
    cdContactInInvoiceLookup->clearParams();
    for (auto it = contacts.params().cbegin(); it != contacts.params().cend(); ++it)
        cdContactInInvoiceLookup->setParam(it.key(), it.value());
    if (contacts.connection())
        cdContactInInvoiceLookup->open();
    // The filter stays on the shared lookup until FormClose takes it off, so other users of that
    // list see only workers meanwhile.
    contacts.setFilter(u"IsWorker=1"_s);
    contacts.setFiltered(true);

    TfrmEditTemplate::FormShow();
    DataSet *ds = row();
    // btnOKClick compares with this value to tell a changed number from one the invoice already
    // had.
    m_numberBefore = ds ? ds->field(u"InvoiceNumber"_s).value() : QVariant();
    if (ds && ds->state() == DataSetState::Insert) {
        DataSet &types = *dmInvoice->cdInvoicePaymentType;
        if (types.isActive() && !types.isEmpty()) {
            setIfPresent(*ds, u"InvoicePaymentType_id"_s, types.field(u"id"_s).value());
            setIfPresent(*ds, u"PaymentTypeName"_s, types.field(u"Name"_s).value());
        }
        // A user without a company may carry null or 0; both leave the supplier as it is.
        if (!CurrentUserCompanyId.isNull() && CurrentUserCompanyId.toLongLong() != 0) {
            setIfPresent(*ds, u"SupplierCompany_id"_s, CurrentUserCompanyId);
            setIfPresent(*ds, u"SupplierName"_s,
                         dmMain->cdCompanyLookup->lookup(u"id"_s, {CurrentUserCompanyId}, u"Name"_s));
        }
        // Locating also moves the currency list to its default row, from which the next two lines
        // read. A currency already in the row is kept, and the search is then not made.
        if (ds->field(u"Currency_id"_s).isNull() && dmSales->cdCurrency->locate(u"IsDefault"_s, 1)) {
            setIfPresent(*ds, u"Currency_id"_s, dmSales->cdCurrency->field(u"id"_s).value());
            setIfPresent(*ds, u"CurrencyName"_s, dmSales->cdCurrency->field(u"Name"_s).value());
        }
        // An empty amount becomes zero, which applyState still treats as nothing paid.
        for (const QString &amount : {u"Amount"_s, u"PaymentAmount"_s})
            if (ds->field(amount).isNull())
                ds->field(amount).setValue(0.0);
        if (ds->field(u"InvoiceDate"_s).isNull())
            ds->field(u"InvoiceDate"_s).setValue(QDateTime(Today(), QTime(0, 0)));
        DataSet &states = *dmInvoice->cdInvoiceState;
        // The column is looked for first because the row may come from a list without a state.
        // Only an empty state is replaced, by the one marked as the start.
        if (ds->findField(u"InvoiceState_id"_s) && ds->field(u"InvoiceState_id"_s).isNull() &&
            states.isActive() && states.locate(u"IsStart"_s, 1)) {
            setIfPresent(*ds, u"InvoiceState_id"_s, states.field(u"id"_s).value());
            setIfPresent(*ds, u"StateName"_s, states.field(u"Name"_s).value());
        }
        DataSet &invoiceTypes = *dmSales->cdInvoiceType;
        if (invoiceTypes.isActive() && !invoiceTypes.isEmpty()) {
            setIfPresent(*ds, u"InvoiceType_id"_s, invoiceTypes.field(u"id"_s).value());
            setIfPresent(*ds, u"InvoiceTypeName"_s, invoiceTypes.field(u"Name"_s).value());
        }
    }
    // The number editor's state is read here as the sign that the invoice may be edited. It must
    // be read before the loop below, which can disable that editor for a user who may change
    // everything else. The defaults are in place by now, so the type is known.
    AddInfo->LoadFieldsOfDialog(edtAgreementNumber->isEnabled());
    SetEditControlsEnabled(AddInfo, edtAgreementNumber->isEnabled());
    const bool mayChange = SharedSettings.UserCanEditOrdersDateAndNumber || CurrentUserIsAdmin;
    // The right can only take away: an editor the base class has disabled stays disabled, even for
    // an administrator.
    for (QWidget *editor :
         {static_cast<QWidget *>(edtAgreementNumber), static_cast<QWidget *>(edtInvoiceDate)})
        editor->setEnabled(editor->isEnabled() && mayChange);
}

// The shared contact lookup goes back without a filter, so that other lists and dialogs find every
// contact in it again.
void TfrmInvoiceEdit::FormClose()
{
    TfrmEditTemplate::FormClose();
    dmMain->cdContactLookup->setFiltered(false);
    dmMain->cdContactLookup->setFilter(QString());
}

void TfrmInvoiceEdit::lookupChanged(TDBLookupComboBox *editor, const QString &nameField)
{
    if (!editing())
        return;
    // A lookup without a key clears the name too, so that no old name stays beside an empty id.
    setIfPresent(*row(), nameField, editor->KeyValue().isNull() ? QVariant() : editor->currentText());
}

// A final state marks the invoice paid today with its whole amount, unless a payment is there.
void TfrmInvoiceEdit::applyState()
{
    if (!editing())
        return;
    DataSet &ds = *row();
    DataSet &states = *dmInvoice->cdInvoiceState;
    const morvane::db::Field *stateField = ds.findField(u"InvoiceState_id"_s);
    const QVariant state = stateField ? stateField->value() : QVariant();
    // On success the state list stands on the chosen state, and its flags and colour are read from
    // there below. An empty or unknown state changes nothing.
    if (state.isNull() || !states.isActive() || !states.locate(u"id"_s, state))
        return;
    if (states.field(u"IsFinish"_s).asString() == u"1"_s) {
        if (ds.field(u"PaymentDate"_s).isNull())
            ds.field(u"PaymentDate"_s).setValue(QDateTime(Today(), QTime(0, 0)));
        const morvane::db::Field &paid = ds.field(u"PaymentAmount"_s);
        // The comparison is made as money, so a zero counts as unpaid whatever its numeric type.
        // With an amount of 500, a payment of 0 becomes 500 and a payment of 200 stays 200.
        if (paid.isNull() || morvane::db::Money::fromVariant(paid.value()) == morvane::db::Money())
            ds.field(u"PaymentAmount"_s).setValue(ds.field(u"Amount"_s).value());
    }
    // The row carries copies of the state's colour and final flag; they are renewed here so that
    // they match the new state before the list is read again.
    setIfPresent(ds, u"Color"_s, states.field(u"Color"_s).value());
    setIfPresent(ds, u"IsFinish"_s, states.field(u"IsFinish"_s).value());
}

void TfrmInvoiceEdit::FillFromSale()
{
    if (!editing())
        return;
    DataSet &ds = *row();
    // The editor's key comes first; the row's own value serves when the editor has none.
    const QVariant sale = edtSale->KeyValue().isNull() ? ds.field(u"Sale_id"_s).value() : edtSale->KeyValue();
    if (sale.isNull())
        return;
    // The sale is stored before the question, so answering No keeps the link and leaves the other
    // values alone.
    ds.field(u"Sale_id"_s).setValue(sale);
    if (MessageDlgEx(msg(u"msgDoYouWantToFillInvoiceWithProject"_s), mtConfirmation, {mbYes, mbNo}, 0,
                     mbNo) != mrYes)
        return;
    // The outer joins keep a sale that has no company or currency; its columns then come back
    // null.
    const auto found = db().query(
        u"SELECT xr_Sale.ID, xr_Sale.Name, xr_Sale.Company_id, xr_Company.Name AS CompanyName, "
        u"xr_Sale.Currency_id, xr_Currency.Name AS CurrencyName, xr_Sale.AmountWithTax "
        u"FROM (xr_Sale LEFT OUTER JOIN xr_Company ON xr_Sale.Company_id = xr_Company.id) "
        u"LEFT OUTER JOIN xr_Currency ON xr_Sale.Currency_id = xr_Currency.id WHERE xr_Sale.id = :Sale_id"_s,
        {{u"Sale_id"_s, sale}});
    // A sale that is no longer in the database leaves the invoice's values as they were.
    if (found.rows.empty())
        return;
    const auto value = [&](const QString &column) { return found.value(0, column); };
    setIfPresent(ds, u"Currency_id"_s, value(u"Currency_id"_s));
    setIfPresent(ds, u"CurrencyName"_s, value(u"CurrencyName"_s));
    // The sale's amount with tax replaces whatever amount was there. The company and currency are
    // replaced in the same way, even by null.
    ds.field(u"Amount"_s).setValue(value(u"AmountWithTax"_s));
    setIfPresent(ds, u"Company_id"_s, value(u"Company_id"_s));
    setIfPresent(ds, u"CompanyName"_s, value(u"CompanyName"_s));
    setIfPresent(ds, u"SaleName"_s, value(u"Name"_s));
}

bool TfrmInvoiceEdit::IsInvoiceNumberUnique(const QString &number)
{
    // A blank number counts as not unique, so with the setting on it is refused like a duplicate.
    // The trimming serves this test alone; the query compares the number as given.
    if (number.trimmed().isEmpty())
        return false;
    return db().scalar(u"select count(*) from xr_InvoiceInSale where InvoiceNumber = :InvoiceNumber"_s,
                       {{u"InvoiceNumber"_s, number}})
               .toLongLong() == 0;
}

void TfrmInvoiceEdit::btnOKClick()
{
    // Moving the focus makes the editor in use lose it, so a value still being typed can reach the
    // row before the checks read it.
    if (isVisible() && btnOK->isEnabled())
        btnOK->setFocus(Qt::OtherFocusReason);
    DataSet *ds = row();
    if (!ds)
        return;
    // Either a company or a contact is enough as the payer; only when both are missing is the
    // invoice refused.
    if (ds->field(u"Company_id"_s).isNull() && ds->field(u"Contact_id"_s).isNull()) {
        MessageDlgEx(msg(u"msgNeedCompanyorContact"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    const QVariant number = ds->field(u"InvoiceNumber"_s).value();
    // An existing invoice is checked only when its number changed. Saving number 17 unchanged
    // would otherwise find the invoice itself, count 1 and be refused.
    if (SharedSettings.InvoiceNumberUnique &&
        (ds->state() == DataSetState::Insert || number.toString() != m_numberBefore.toString()) &&
        !IsInvoiceNumberUnique(number.toString())) {
        MessageDlgEx(msgFormat(u"msgInvoiceNumberAlreadyExists"_s, number.toString()), mtWarning, {mbOK}, 0,
                     mbOK);
        return;
    }
    TfrmEditTemplate::btnOKClick();
}

bool TfrmInvoiceEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (m_built && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        for (TDBLookupComboBox *combo : std::as_const(m_lookups)) {
            if (watched != combo || !editing() || !combo->isEnabled())
                continue;
            // The field is cleared through the row, and returning true keeps the key from the
            // editor. A disabled lookup or a row not being edited lets the key through to the base
            // class.
            row()->field(combo->DataField()).clear();
            return true;
        }
    }
    return TfrmEditTemplate::eventFilter(watched, event);
}
