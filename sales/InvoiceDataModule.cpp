/*
 * Sets up the data sets for invoices, their product lines, invoice states and payment forms, each
 * with its data source, and attaches the rules that run while rows are edited. Calculated fields
 * and defaults for new rows are lambdas on the data sets. Invoices are saved and deleted through
 * this class's own handlers, which bring in the user's rights, while the other three lists use the
 * common writer. Money columns of invoices and lines are rounded before they are written.
 */
#include "InvoiceDataModule.h"

#include "AdminDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "Field.h"
#include "ModifyDataModule.h"
#include "MoneyColumns.h"
#include "RecordTables.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "UserQuestions.h"

using namespace Qt::StringLiterals;

// The constructor does not set this pointer, so it stays null until it is assigned from outside.
TdmInvoice *dmInvoice = nullptr;

using namespace list_types;
using morvane::db::DataSet;
using morvane::db::Money;

namespace {

const QVariant zeroAmount = 0.0;

// The columns invoiceBeforePost rounds. The list is built on first use and shared by later posts.
const std::vector<TMoneyColumn> &InvoiceMoneyColumns()
{
    static const std::vector<TMoneyColumn> columns{{"Amount", 2}, {"PaymentAmount", 4}};
    return columns;
}

} // namespace

// Outer joins keep an invoice in the list when a reference is empty. Two tables are joined twice:
// xr_Contact_1 is the payer's contact and xr_Contact the responsible person, xr_Company_1 the
// supplier and xr_Company the payer. The text ends without a WHERE so that InvoiceListStatement
// can add its conditions.
const QString InvoiceListSql =
    u"SELECT xr_InvoiceInSale.*, xr_Contact_1.Name AS ContactName, xr_Company_1.Name AS SupplierName, "
    u"xr_Company.Name AS CompanyName, xr_Sale.Name AS SaleName, xr_Contact.Name AS ManagerName, "
    u"xr_MarketingEvent.Name AS MarketingEventName, xr_InvoicePaymentType.Name AS PaymentTypeName, "
    u"xr_InvoiceType.Name AS InvoiceTypeName, xr_InvoiceState.Name AS StateName, xr_InvoiceState.IsStart, "
    u"xr_InvoiceState.IsFinish, xr_InvoiceState.Color, xr_Currency.Name AS CurrencyName "
    u"FROM (((((((((xr_InvoiceInSale "
    u"LEFT OUTER JOIN xr_Contact AS xr_Contact_1 ON xr_InvoiceInSale.Contact_id = xr_Contact_1.id) "
    u"LEFT OUTER JOIN xr_Company AS xr_Company_1 ON xr_InvoiceInSale.SupplierCompany_id = xr_Company_1.id) "
    u"LEFT OUTER JOIN xr_Company ON xr_InvoiceInSale.Company_id = xr_Company.id) "
    u"LEFT OUTER JOIN xr_Sale ON xr_InvoiceInSale.Sale_id = xr_Sale.id) "
    u"LEFT OUTER JOIN xr_Contact ON xr_InvoiceInSale.Responsible_id = xr_Contact.id) "
    u"LEFT OUTER JOIN xr_MarketingEvent ON xr_InvoiceInSale.MarketingEvent_id = xr_MarketingEvent.id) "
    u"LEFT OUTER JOIN xr_InvoicePaymentType ON xr_InvoiceInSale.InvoicePaymentType_id = "
    u"xr_InvoicePaymentType.id) "
    u"LEFT OUTER JOIN xr_InvoiceType ON xr_InvoiceInSale.InvoiceType_id = xr_InvoiceType.id) "
    u"LEFT OUTER JOIN xr_InvoiceState ON xr_InvoiceInSale.InvoiceState_id = xr_InvoiceState.id) "
    u"LEFT OUTER JOIN xr_Currency ON xr_InvoiceInSale.Currency_id = xr_Currency.id"_s;

TdmInvoice::TdmInvoice(TdmConnection &connection, TdmModify &modify, QObject *parent, TdmAdmin *admin)
    : QObject(parent), m_connection(connection), m_modify(modify), m_admin(admin)
{
    setObjectName(u"dmInvoice"_s);
    InvoiceListBaseSql = InvoiceListSql;
    // The names after EditDate are not columns of the invoice table but come from the joins of
    // InvoiceListSql, so a change to its aliases has to be repeated here.
    cdInvoiceInSale = CreateList(this, "cdInvoiceInSale", InvoiceListBaseSql,
                                 {{"InvoiceNumber", Str, 50},
                                  {"InvoiceDate", Date, 0, true, {}, "InvoiceDate"},
                                  {"InvoiceType_id", Int, 0, true, {}, "Type"},
                                  {"InvoiceState_id", Int},
                                  {"Amount", Cur, 0, true, {}, "Amount"},
                                  {"Currency_id", Int, 0, true, {}, "Currency"},
                                  {"PaymentDate", Date},
                                  {"PaymentAmount", Cur},
                                  {"Description", Memo, 0, false, {}, "PaymentPurpose"},
                                  {"Sale_id", Int},
                                  {"Company_id", Int, 0, false, {}, "PayerCompany"},
                                  {"Contact_id", Int, 0, false, {}, "PayerContact"},
                                  {"SupplierCompany_id", Int, 0, true, {}, "Supplier"},
                                  {"Responsible_id", Int, 0, true, {}, "Responsible person"},
                                  {"InvoicePaymentType_id", Int, 0, true, {}, "PaymentForm"},
                                  {"MarketingEvent_id", Int, 0, false, {}, "MarketingEvent"},
                                  {"RecordCreator_id", Int},
                                  {"CreateDate", Date},
                                  {"RecordModifier_id", Int},
                                  {"EditDate", Date},
                                  ShownField("SaleName", Str, 100),
                                  {"CompanyName", Str, 80, false, {}, "PayerCompany", false},
                                  {"SupplierName", Str, 80, false, {}, "Supplier", false},
                                  ShownField("StateName", Str, 40),
                                  ShownField("ManagerName", Str, 152),
                                  ShownField("PaymentTypeName", Str, 100),
                                  ShownField("MarketingEventName", Str, 100),
                                  {"CurrencyName", Str, 100, true, {}, "Currency", false},
                                  ShownField("InvoiceTypeName", Str, 50),
                                  {"ContactName", Str, 250, false, {}, "PayerContact", false},
                                  ShownField("IsStart", Int),
                                  ShownField("IsFinish", Int),
                                  ShownField("Color", Int)});
    // A copy gets a number of its own.
    morvane::db::Field &number = cdInvoiceInSale->field(u"InvoiceNumber"_s);
    // The flag is added with OR, so whatever the tag already holds is kept.
    number.setTag(number.tag() | ftNoCopy);
    cdInvoiceInSale->addField(u"Debt"_s, Cur, morvane::db::FieldKind::Calculated);
    // Debt is Amount less PaymentAmount: 100 with 30.50 paid gives 69.50. If Amount cannot be read
    // as money, Debt is left unset.
    cdInvoiceInSale->onCalcFields = [](DataSet &ds) {
        const auto amount = Money::tryFromVariant(ds.field(u"Amount"_s).value());
        if (!amount)
            return;
        const morvane::db::Field &paid = ds.field(u"PaymentAmount"_s);
        // No payment counts as zero, so the whole amount is owed. A payment that is present but
        // unreadable gives no Debt at all, rather than showing the full amount as open.
        const auto payment =
            paid.isNull() ? std::optional<Money>(Money()) : Money::tryFromVariant(paid.value());
        if (payment)
            ds.field(u"Debt"_s).setValue((*amount - *payment).toVariant());
    };
    // The responsible person starts as the current user. The name is set along with the id because
    // it otherwise comes from a join, which a row not yet read from the database has not been
    // through.
    AddAfterInsert(*cdInvoiceInSale, [](DataSet &ds) {
        ds.field(u"Responsible_id"_s).setValue(CurrentUserId);
        ds.field(u"ManagerName"_s).setValue(CurrentUserName);
    });
    // Both handlers capture this, so the data set must not be posted or deleted from after the
    // module is gone.
    cdInvoiceInSale->beforePost = [this](DataSet &ds) { invoiceBeforePost(ds); };
    cdInvoiceInSale->beforeDelete = [this](DataSet &ds) { invoiceBeforeDelete(ds); };
    dsInvoiceInSale = new morvane::db::DataSource(cdInvoiceInSale, this);
    dsInvoiceInSale->setObjectName(u"dsInvoiceInSale"_s);

    // IsFinish should hold a number in every state: InvoiceListStatement tests IsFinish <> 1,
    // which a null does not satisfy, and invoices in such a state would be missing from the open
    // ones.
    cdInvoiceState = CreateList(this, "cdInvoiceState", u"SELECT * FROM xr_InvoiceState"_s,
                                {{"Name", Str, 40, true},
                                 {"Description", Memo},
                                 {"IsStart", Int, 0, false, 0},
                                 {"IsFinish", Int, 0, false, 0},
                                 {"Color", Int}});
    // The text gives the user the likely reason for a refused delete, an invoice still in this
    // state; the payment forms below do the same for invoices paid that way.
    WireWriterWithText(
        *cdInvoiceState, modify, u"xr_InvoiceState"_s,
        u"Невозможно удалить состояние счёта.\nВозможные причины:\n - есть счёт в таком состоянии."_s);
    cdInvoicePaymentType =
        CreateList(this, "cdInvoicePaymentType", u"SELECT * FROM xr_InvoicePaymentType ORDER BY Name"_s,
                   {{"Name", Str, 100, true}, {"Description", Memo}});
    WireWriterWithText(
        *cdInvoicePaymentType, modify, u"xr_InvoicePaymentType"_s,
        u"Невозможно удалить форму оплаты.\nВозможные причины:\n - есть счёт с такой формой оплаты."_s);
    // Holds the lines of one invoice at a time. The parameter :Invoice_id has to be set before
    // opening, and new lines rely on it too.
    cdProductInInvoice = CreateList(
        this, "cdProductInInvoice",
        u"SELECT xr_ProductInInvoice.*, xr_Product.Name AS ProductName, xr_Unit.Name AS UnitName, "
        u"xr_Currency.Name AS CurrencyName, xr_Tax.Name AS TaxName "
        u"FROM (((xr_ProductInInvoice LEFT OUTER JOIN xr_Product ON xr_ProductInInvoice.Product_id = "
        u"xr_Product.id) "
        u"LEFT OUTER JOIN xr_Unit ON xr_ProductInInvoice.Unit_id = xr_Unit.id) "
        u"LEFT OUTER JOIN xr_Currency ON xr_ProductInInvoice.Currency_id = xr_Currency.id) "
        u"LEFT OUTER JOIN xr_Tax ON xr_ProductInInvoice.Tax_id = xr_Tax.id "
        u"WHERE xr_ProductInInvoice.Invoice_id = :Invoice_id"_s,
        {{"Invoice_id", Int, 0, true},
         {"Product_id", Int, 0, true},
         {"Units", Float, 0, true},
         {"Price", Cur, 0, true},
         {"Amount", Cur, 0, false, 0.0},
         {"Description", Memo},
         {"Unit_id", Int},
         {"AmountInCurrency", Cur, 0, true},
         {"Currency_id", Int},
         {"CurrencyRate", Cur, 0, true},
         {"AmountWithTax", Cur},
         {"TaxAmount", Cur},
         {"DiscountAmount", Cur},
         {"Tax_id", Int},
         {"DiscountPercent", Cur, 0, false, 0.0},
         {"SerialNumber", Str, 50},
         {"Loaded", Float, 0, false, 0.0},
         {"LoadedDate", Date},
         {"PriceInCurrency", Cur},
         ShownField("ProductName", Str, 100),
         ShownField("UnitName", Str, 100),
         ShownField("CurrencyName", Str, 100),
         ShownField("TaxName", Str, 100)});
    cdProductInInvoice->addField(u"PriceWithTax"_s, Cur, morvane::db::FieldKind::Calculated);
    // A new line takes its invoice from the statement's parameter, so it belongs to the invoice
    // whose lines are loaded, and starts with one unit.
    AddAfterInsert(*cdProductInInvoice, [](DataSet &ds) {
        ds.field(u"Invoice_id"_s).setValue(ds.param(u"Invoice_id"_s));
        ds.field(u"Units"_s).setValue(1.0);
    });
    cdProductInInvoice->onCalcFields = [](DataSet &ds) {
        const morvane::db::Field &withTax = ds.field(u"AmountWithTax"_s);
        const morvane::db::Field &units = ds.field(u"Units"_s);
        // While either value is missing PriceWithTax stays unset; this happens in a new line
        // before its amount is worked out.
        if (withTax.isNull() || units.isNull())
            return;
        const Money count = Money::fromVariant(units.value());
        // AmountWithTax divided by Units: 118 for 4 units gives 29.50. Zero units give a price of
        // 0, which avoids a division by zero.
        ds.field(u"PriceWithTax"_s)
            .setValue(count == Money() ? Money().toVariant()
                                       : (Money::fromVariant(withTax.value()) / count).toVariant());
    };
    // Has to come before the next assignment, which wraps the beforePost handler found at that
    // moment; in the reverse order the rounding would be lost or the writer not called.
    WireWriter(*cdProductInInvoice, modify, u"xr_ProductInInvoice"_s, u"cmdSaleCantDeleteProductinSale"_s);
    // The capture is evaluated before the assignment, so write holds the former handler and not
    // this lambda, which would otherwise call itself.
    cdProductInInvoice->beforePost = [write = cdProductInInvoice->beforePost](DataSet &ds) {
        // Rounded first, so the writer sees the same amounts that the row then shows.
        RoundMoneyColumns(ds, ProductLineMoneyColumns());
        write(ds);
    };
    dsProductInInvoice = new morvane::db::DataSource(cdProductInInvoice, this);
    dsProductInInvoice->setObjectName(u"dsProductInInvoice"_s);
    dsInvoiceState = new morvane::db::DataSource(cdInvoiceState, this);
    dsInvoiceState->setObjectName(u"dsInvoiceState"_s);
    dsInvoicePaymentType = new morvane::db::DataSource(cdInvoicePaymentType, this);
    dsInvoicePaymentType->setObjectName(u"dsInvoicePaymentType"_s);
}

TdmAdmin &TdmInvoice::admin() const
{
    // The module given to the constructor goes first, then the global one. dmAdmin is read at each
    // call, so it may be created after this object but must exist before the first invoice is
    // saved or, by a non-administrator, deleted.
    return m_admin ? *m_admin : *dmAdmin;
}

// Rounds the money columns in the row itself, then leaves the saving and the rights to
// SaveRecordWithRights, so the amounts saved are the rounded ones.
void TdmInvoice::invoiceBeforePost(DataSet &ds)
{
    RoundMoneyColumns(ds, InvoiceMoneyColumns());
    // Hands the invoice's id on, with whether it was inserted. InvoiceFollowUp is tested when the
    // callback runs, so it can be set or cleared at any time after construction.
    admin().SaveRecordWithRights(rsInvoice, ds, {}, [this](qint64 id, bool inserted) {
        if (InvoiceFollowUp)
            InvoiceFollowUp(id, inserted);
    });
}

void TdmInvoice::invoiceBeforeDelete(DataSet &ds)
{
    // Deleting is a change: a reader of the invoice may not delete it.
    if (!CurrentUserIsAdmin && admin().GetRecordRight(u"xr_admInvoiceInSaleRight"_s,
                                                      ds.field(u"id"_s).value(), CurrentUserId) <= 1) {
        AskUser(morvane::i18n::msg(u"msgNoRightToChangeRecord"_s), mtWarning, {mbOK}, 0, mbOK);
        // The exception leaves the handler before DeleteRecordSql is reached. Returning instead
        // would give the caller no sign that the delete was refused.
        throw morvane::db::Abort();
    }
    m_modify.DeleteRecordSql(u"xr_InvoiceInSale"_s, ds,
                             u"Невозможно удалить счёт.\nВозможные причины:\n - неизвестны."_s);
}

// A list with parameters, such as cdProductInInvoice with :Invoice_id, needs their values set
// before it is passed in.
void TdmInvoice::Open(morvane::db::DataSet &list)
{
    OpenList(m_connection, list);
}
