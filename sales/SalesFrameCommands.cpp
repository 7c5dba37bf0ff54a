// The commands of the sales section's service panel: the sale's sums from its product lines or
// its orders, an order made from the plan, a task, a note, the agreement number, a notification
// mail, and what the section's reports are given.
#include "SalesFrame.h"

#include "AdminDataModule.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DbError.h"
#include "EditTemplate.h"
#include "Field.h"
#include "FilterFrameTemplate.h"
#include "ListRoutines.h"
#include "LocalizedDialogs.h"
#include "MailComposer.h"
#include "Money.h"
#include "RecordTables.h"
#include "ReportDataModule.h"
#include "SalesDataModule.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebPageControl.h"

#include <QLocale>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Money;
using morvane::i18n::msg;

namespace {

// The sums of a sale's lines by currency, tax and rate, added by the database's exact money sum;
// the inner join leaves out a line without a currency, which the count of all lines shows.
const QString kSumColumns =
    u"SELECT Sum(l.Amount) AS Amount, Sum(l.AmountInCurrency) AS AmountInCurrency, "
    u"Sum(l.AmountWithTax) AS AmountWithTax, Sum(l.TaxAmount) AS TaxAmount, Sum(l.DiscountAmount) AS "
    u"DiscountAmount, Count(*) AS Lines, l.Currency_id, l.Tax_id, l.CurrencyRate, xr_Currency.Name AS CurrencyName "_s;
// The tax and the rate split the groups as well as the currency, so a second result row means the
// lines disagree on one of them and calcSums refuses. xr_Currency.Name is here because the query
// selects it without an aggregate.
const QString kSumGroups = u" GROUP BY l.Currency_id, l.Tax_id, l.CurrencyRate, xr_Currency.Name"_s;
const QString kPlanSums = kSumColumns +
                          u"FROM xr_ProductInSale l INNER JOIN xr_Currency ON l.Currency_id = xr_Currency.id "
                          u"WHERE l.Sale_id = :sale_id"_s +
                          kSumGroups;
// Counted without the join to xr_Currency, so a line that has no currency is still counted. With
// three lines, one lacking a currency, kPlanSums reports Lines = 2 while this gives 3, and the
// mismatch stops the calculation.
const QString kPlanLineCount = u"SELECT Count(*) FROM xr_ProductInSale WHERE Sale_id = :sale_id"_s;
// The lines of every invoice linked to the sale are pooled: two orders with the same currency, tax
// and rate give a single row holding their joint sums.
const QString kOrderSums =
    kSumColumns +
    u"FROM (xr_ProductInInvoice l INNER JOIN xr_Currency ON l.Currency_id = xr_Currency.id) "
    u"INNER JOIN xr_InvoiceInSale ON l.Invoice_id = xr_InvoiceInSale.id "
    u"WHERE xr_InvoiceInSale.Sale_id = :sale_id"_s +
    kSumGroups;
// Must select the same lines as kOrderSums apart from the currency join; a further condition in
// only one of the two would make the counts differ and refuse good sums.
const QString kOrderLineCount =
    u"SELECT Count(*) FROM xr_ProductInInvoice l INNER JOIN xr_InvoiceInSale ON l.Invoice_id = "
    u"xr_InvoiceInSale.id WHERE xr_InvoiceInSale.Sale_id = :sale_id"_s;

// Every line of the sale copied onto the invoice, as it stands.
const QString kMoveToOrder =
    u"INSERT INTO xr_ProductInInvoice (Invoice_id, Product_id, Units, Price, Amount, Description, Unit_id, "
    u"AmountInCurrency, Currency_id, CurrencyRate, AmountWithTax, TaxAmount, Tax_id, DiscountAmount, "
    u"DiscountPercent, SerialNumber, Loaded, LoadedDate, PriceInCurrency) "
    u"SELECT :Invoice_id, Product_id, Units, Price, Amount, Description, Unit_id, AmountInCurrency, "
    u"Currency_id, "
    u"CurrencyRate, AmountWithTax, TaxAmount, Tax_id, DiscountAmount, DiscountPercent, SerialNumber, Loaded, "
    u"LoadedDate, PriceInCurrency FROM xr_ProductInSale WHERE Sale_id = :Sale_id"_s;

// Filled completely before the sale goes into edit, so a value that fails to convert cannot leave
// the record half changed.
struct TSums
{
    Money amount, inCurrency, withTax, tax, discount;
};

// "#,##0.00" of the interface's locale, from the exact amount.
QString formatAmount(Money value)
{
    // A default-constructed QLocale follows the application's default locale, which supplies both
    // separators used below.
    const QLocale locale;
    QString digits = value.toString(2);
    const bool negative = digits.startsWith(u'-');
    // The sign is taken off before grouping, otherwise it would count as a digit: "-123" has four
    // characters and would come out as "-,123".
    if (negative)
        digits.remove(0, 1);
    // The exact text is split at its '.', so the amount never passes through a double; the
    // locale's own decimal point is put in when the parts are joined.
    const qsizetype point = digits.indexOf(u'.');
    QString whole = digits.left(point);
    // Works from right to left so that an inserted separator does not shift the positions still to
    // come. "1234567" gets one at 4, then at 1, giving "1,234,567" with a comma as separator;
    // "123" starts at 0 and gets none.
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, locale.groupSeparator());
    return (negative ? u"-"_s : QString()) + whole + locale.decimalPoint() + digits.mid(point + 1);
}

// Runs a question-free command after its edit: the list's controls stay off meanwhile.
struct TControlsOff
{
    // Held by reference, so the dataset must outlive the guard. The destructor turns the controls
    // back on during an exception too.
    DataSet &list;
    explicit TControlsOff(DataSet &ds) : list(ds) { list.disableControls(); }
    ~TControlsOff() { list.enableControls(); }
};

} // namespace

bool TfmSales::CalcSaleSum()
{
    return calcSums(false);
}

// Writes the same fields of the sale as CalcSaleSum, so whichever of the two ran last determines
// the stored sums.
bool TfmSales::CalcOrderSum()
{
    return calcSums(true);
}

// Sums the lines in the database, checks that they form one group, then writes the totals to the
// current sale and shows them. Returns false, with the sale untouched, when there is no sale or
// the lines cannot be added up; a failing write is thrown on to the caller.
bool TfmSales::calcSums(bool fromOrders)
{
    if (!HasSales())
        return false;
    DataSet &list = *dmSales->cdSale;
    const QVariant saleId = CurrentId();
    morvane::db::Connection &db = dmConnection->ADOConnection();
    const morvane::db::Params sale{{u"sale_id"_s, saleId}};
    // A sale without lines gives no row at all, since the query is grouped. The size test then
    // fails first, so row 0 is not read and the count query is not run.
    const morvane::db::ResultSet groups = db.query(fromOrders ? kOrderSums : kPlanSums, sale);
    // A line without a known currency refuses the sums as a second currency would.
    const bool oneGroup = groups.rows.size() == 1 &&
                          groups.value(0, u"Lines"_s).toLongLong() ==
                              db.scalar(fromOrders ? kOrderLineCount : kPlanLineCount, sale).toLongLong();
    if (!oneGroup) {
        MessageDlgEx(
            msg(fromOrders ? u"msgCantCalculateProjectSumsByOrder"_s : u"msgCantCalculateProjectSums"_s),
            mtWarning, {mbOK}, 0, mbOK);
        return false;
    }
    // Reads row 0 only, which is valid because the single group was confirmed above.
    const auto money = [&groups](const char16_t *column) {
        return Money::fromVariant(groups.value(0, QString::fromUtf16(column)));
    };
    const TSums sums{money(u"Amount"), money(u"AmountInCurrency"), money(u"AmountWithTax"),
                     money(u"TaxAmount"), money(u"DiscountAmount")};
    const QVariant currencyId = groups.value(0, u"Currency_id"_s);
    const QVariant currencyName = groups.value(0, u"CurrencyName"_s);
    // The rate is a grouping column, so this one value holds for every line that was summed.
    const QVariant rate = money(u"CurrencyRate").toVariant();
    // Amount is already net of the discount, so adding the discount back gives the price before
    // it. With an amount of 900 and a discount of 100 the base is 1000 and the percent 100 * 100 /
    // 1000 = 10. A zero base gives 0 percent instead of a division by zero.
    const Money base = sums.amount + sums.discount;
    const Money percent = base == Money() ? Money() : sums.discount * 100 / base;
    {
        // The block ends before the message box opens, so the list's controls are live again while
        // the user reads the result.
        const TControlsOff off(list);
        list.edit();
        try {
            list.field(u"Amount"_s).setValue(sums.amount.toVariant());
            list.field(u"AmountInCurrency"_s).setValue(sums.inCurrency.toVariant());
            list.field(u"AmountWithTax"_s).setValue(sums.withTax.toVariant());
            list.field(u"TaxAmount"_s).setValue(sums.tax.toVariant());
            list.field(u"DiscountAmount"_s).setValue(sums.discount.toVariant());
            list.field(u"DiscountPercent"_s).setValue(percent.toVariant());
            list.field(u"CurrencyRate"_s).setValue(rate);
            list.field(u"Currency_id"_s).setValue(currencyId);
            list.field(u"CurrencyName"_s).setValue(currencyName);
            list.post();
        } catch (...) {
            // A failed setValue or post can leave the row in edit; cancelling drops the partial
            // values. The state is tested because the failure may have come after the row had left
            // edit.
            if (list.state() == DataSetState::Edit)
                list.cancel();
            throw;
        }
    }
    const QStringList text{msg(u"Project"_s) + u" \""_s + list.field(u"Name"_s).asString() + u'"',
                           msg(u"AmountInCurrency"_s) + u": "_s + formatAmount(sums.inCurrency) + u" ("_s +
                               currencyName.toString() + u')',
                           msg(u"Discount"_s) + u": "_s + formatAmount(sums.discount),
                           msg(u"Amount"_s) + u": "_s + formatAmount(sums.amount),
                           msg(u"Tax amount"_s) + u": "_s + formatAmount(sums.tax),
                           msg(u"Amount with tax"_s) + u": "_s + formatAmount(sums.withTax)};
    MessageDlgEx(text.join(u'\n'), mtInformation, {mbOK}, 0, mbOK);
    UpdateButtons();
    return true;
}

// Appends an invoice prefilled from the sale to the invoices list, lets the user finish it in the
// dialog, and copies the sale's lines onto it while it is posted. Returns false when a needed hook
// is missing or the user cancels.
bool TfmSales::CreateOrder()
{
    if (!HasSales() || !InvoiceDialog || !OrderList)
        return false;
    TfrmEditTemplate *dialog = InvoiceDialog();
    DataSet *orders = OrderList();
    if (!dialog || !orders)
        return false;
    DataSet &sale = *dmSales->cdSale;
    const QVariant saleId = CurrentId();
    DataSet &invoices = *orders;
    dialog->dsMainEdit->setDataSet(&invoices);
    invoices.append();
    invoices.field(u"Sale_id"_s).setValue(saleId);
    // Named too, so the invoices list shows the sale without a reload.
    if (morvane::db::Field *name = invoices.findField(u"SaleName"_s))
        name->setValue(sale.field(u"Name"_s).value());
    // An empty company or currency is not copied, so whatever the appended row already holds in
    // those fields stays.
    if (!sale.field(u"Company_id"_s).isNull()) {
        invoices.field(u"Company_id"_s).setValue(sale.field(u"Company_id"_s).value());
        if (morvane::db::Field *name = invoices.findField(u"CompanyName"_s))
            name->setValue(sale.field(u"CompanyName"_s).value());
    }
    if (!sale.field(u"Currency_id"_s).isNull()) {
        invoices.field(u"Currency_id"_s).setValue(sale.field(u"Currency_id"_s).value());
        invoices.field(u"CurrencyName"_s).setValue(sale.field(u"CurrencyName"_s).value());
    }
    // Taken from the sale's stored total with tax, not summed from its lines, so it is only as
    // current as the sale record.
    invoices.field(u"Amount"_s).setValue(sale.field(u"AmountWithTax"_s).value());

    // The invoice, its rights and the copied lines are one write: a failure leaves none of them.
    const DataSet::Handler writer = invoices.beforePost;
    // Runs inside post(). The lines are copied in the callback because they need the new invoice's
    // id, and only for an insert, so saving an existing invoice would not copy them twice. saleId
    // is captured by reference, which holds because restore is destroyed before it.
    invoices.beforePost = [&saleId](DataSet &ds) {
        dmAdmin->SaveRecordWithRights(rsInvoice, ds, {}, [&saleId](qint64 id, bool inserted) {
            if (inserted)
                dmConnection->ADOConnection().exec(kMoveToOrder,
                                                   {{u"Invoice_id"_s, id}, {u"Sale_id"_s, saleId}});
        });
    };
    // Covers every way out: cancel in the dialog, an exception from post(), and success. An
    // appended row that was not posted is cancelled, so no unfinished invoice stays in the list;
    // after a successful post the state is neither Insert nor Edit and only the handler is put
    // back.
    struct Restore
    {
        DataSet &ds;
        DataSet::Handler writer;
        ~Restore()
        {
            if (ds.state() == DataSetState::Insert || ds.state() == DataSetState::Edit)
                ds.cancel();
            ds.beforePost = writer;
        }
    } restore{invoices, writer};
    bool posted = false;
    // A missing required field opens the dialog again on the same unposted row, so the user's
    // entries are kept. Any result other than Accepted leaves the loop.
    while (!posted) {
        dialog->setWindowTitle(msg(u"msgAddInvoice"_s));
        dialog->dsMainEdit->setEnabled(true);
        const int result = dialog->exec();
        if (result != QDialog::Accepted)
            break;
        if (!CheckRequiredFields(invoices))
            continue;
        invoices.post();
        posted = true;
    }
    if (!posted)
        return false;
    const qint64 invoiceId = invoices.field(u"id"_s).value().toLongLong();
    const QDateTime invoiceDate = invoices.field(u"InvoiceDate"_s).value().toDateTime();
    QDateTime paymentDate = invoices.field(u"PaymentDate"_s).value().toDateTime();
    // Without a payment date both ends of the period passed to ShowInvoice are the invoice date.
    if (!paymentDate.isValid())
        paymentDate = invoiceDate;
    RefreshDetails();
    // Asked only now that the write is over.
    if (Host.ShowInvoice && Host.GoToCreatedRecord && Host.GoToCreatedRecord() &&
        MessageDlgEx(msg(u"msgGotoCreatedRecord"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) == mrYes)
        Host.ShowInvoice(invoiceId, std::min(invoiceDate, paymentDate), std::max(invoiceDate, paymentDate));
    return true;
}

// The id returned by the dialog is not needed here; the details are refreshed even after a cancel.
void TfmSales::CreateTask()
{
    if (!HasSales() || !Host.NewTask)
        return;
    Host.NewTask(CurrentId().toLongLong(), dmSales->cdSale->field(u"Company_id"_s).value());
    RefreshDetails();
}

// Works without a sale too: the note then starts with no text.
void TfmSales::CreateNoteFromSale()
{
    if (Host.CreateNote)
        Host.CreateNote(HasSales() ? dmSales->cdSale->field(u"Name"_s).asString() : QString());
}

void TfmSales::SetAgreementNumber()
{
    MessageDlgEx(msg(u"msgCantUseThisFunctionInMSAccess"_s), mtInformation, {mbOK}, 0, mbOK);
}

// Collects the addresses of the responsible person, the record's creator and the sale's contacts,
// opens the composer with them, and links the resulting message to the sale. It leaves the
// contacts tab as the active one.
void TfmSales::SendNotification()
{
    if (!HasSales())
        return;
    morvane::core::MailComposer *composer = morvane::core::CurrentMailComposer();
    if (!composer)
        return;
    morvane::db::Connection &db = dmConnection->ADOConnection();
    // Gives an empty list for a null id or a contact that is not marked as a worker, otherwise one
    // entry, in which two addresses are already joined by ';'.
    const auto addresses = [&db](const QVariant &contactId) {
        QStringList found;
        if (contactId.isNull())
            return found;
        const morvane::db::ResultSet rows =
            db.query(u"SELECT EmailAddress1, EmailAddress2 FROM xr_contact WHERE id = :id AND isworker = 1"_s,
                     {{u"id"_s, contactId}});
        if (rows.rows.empty())
            return found;
        const QString first = rows.value(0, u"EmailAddress1"_s).toString();
        const QString second = rows.value(0, u"EmailAddress2"_s).toString();
        found << (second.isEmpty() ? first : first + u';' + second);
        return found;
    };
    const DataSet &sale = *dmSales->cdSale;
    const QVariant saleId = CurrentId();
    const QString subject = sale.field(u"Name"_s).asString();
    QStringList parts = addresses(sale.field(u"Responsible_id"_s).value());
    parts << addresses(sale.field(u"RecordCreator_id"_s).value());
    // The loop below reads the dataset behind the contacts tab, so that tab is made active and
    // refreshed first to have the rows belong to this sale.
    pcDetail->SetActivePage(tsPersonInSale);
    RefreshDetails();
    DataSet &contacts = *dmSales->cdContactInSale;
    if (contacts.isActive()) {
        const int contactIndex = contacts.field(u"Contact_id"_s).index();
        for (int row = 0; row < contacts.recordCount(); ++row)
            parts << addresses(contacts.valueAt(row, contactIndex));
    }
    // A worker without any address yields an empty entry. Left in, it would put stray separators
    // into the recipients and keep the check below from noticing that there is nobody to write to.
    parts.removeIf([](const QString &part) { return part.isEmpty(); });
    if (parts.isEmpty()) {
        MessageDlgEx(msg(u"msgCantSendMsgWithoutRecpt"_s), mtInformation, {mbOK}, 0, mbOK);
        return;
    }
    const qint64 messageId = composer->ComposeMessage(parts.join(u';'), subject, {}, {}, {}, {}, true, true);
    // -1 means there is no message to link. The sale's id was taken before the composer opened, so
    // the link goes to the sale the command began with.
    if (messageId != -1 && Host.LinkMessage)
        Host.LinkMessage(messageId, saleId.toLongLong());
}

// Clears the previous parameters first, so none from an earlier report remain. Filter and
// FilterText describe the selected rows, while Sale_id and SaleID name the current sale alone.
void TfmSales::SetReportParameters()
{
    if (!dmReport)
        return;
    dmReport->ClearReportParameters();
    const DataSet &list = *dmSales->cdSale;
    QStringList ids, names;
    if (HasSales()) {
        const int idIndex = list.field(u"id"_s).index();
        const int nameIndex = list.field(u"Name"_s).index();
        // With sales 4 and 9 selected, named Alpha and Beta, Filter becomes "xr_Sale.id in (4,9)"
        // and the names in FilterText read 'Alpha' or 'Beta', with the joining word translated.
        for (int row : SelectedSourceRows()) {
            ids << list.valueAt(row, idIndex).toString();
            names << u'\'' + list.valueAt(row, nameIndex).toString() + u'\'';
        }
    }
    const QVariant id = CurrentId();
    dmReport->SetReportParameter(u"Sale_id"_s, id);
    dmReport->SetReportParameter(u"Filter"_s, u"xr_Sale.id in ("_s + ids.join(u',') + u')');
    dmReport->SetReportParameter(u"FilterText"_s,
                                 msg(u"Sale"_s) + u": "_s + names.join(u' ' + msg(u"or"_s) + u' '));
    dmReport->SetReportParameter(u"Filter2"_s, QString());
    dmReport->SetReportParameter(u"FilterText2"_s, QString());
    // The same id as Sale_id but as text, with "0" standing for no current sale, where Sale_id is
    // passed as null.
    dmReport->SetReportParameter(u"SaleID"_s, id.isNull() ? u"0"_s : id.toString());
}
