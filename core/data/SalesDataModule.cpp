/*
 * Builds the data sets of the sales area with their data sources, and attaches the rules that run
 * when a row is inserted, calculated, saved or deleted. Saving and deleting go through the modify
 * module, which takes callbacks for work that belongs to the same write, such as granting rights
 * or testing for overlaps. Detail rows take their parent id from the current row of the master
 * list. A refused action shows a warning and throws Abort. Saved or deleted sales and products
 * advance a change tick, which RefreshLookups hands on when it refreshes the pickers.
 */
#include "SalesDataModule.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "Field.h"
#include "ListRoutines.h"
#include "ModalResult.h"
#include "ModifyDataModule.h"
#include "MoneyColumns.h"
#include "RecordTables.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "UserQuestions.h"

#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Params;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

TdmSales *dmSales = nullptr;

using namespace list_types;

namespace {

// Two defaults, because a QVariant carries its type: the first is an integer for flags and
// counters, the second a floating-point number for amounts and quantities.
const QVariant zero = 0;
const QVariant zeroAmount = 0.0;

void warn(const QString &text)
{
    AskUser(text, mtWarning, {mbOK}, 0, mbOK);
}

// Shows the reason before throwing, so Abort itself carries no text. Because it never returns,
// handlers can call it as a guard and let the code below assume the check passed.
[[noreturn]] void refuse(const QString &text)
{
    warn(text);
    throw morvane::db::Abort();
}

// The id of the current row of a master list, null when it has none.
QVariant currentId(const DataSet *master)
{
    // The tests run left to right, so the id field is touched only when the list exists, is open
    // and has a row. Insert handlers store the null result as it is, leaving the parent column
    // empty.
    return master && master->isActive() && !master->isEmpty() ? master->field(u"id"_s).value() : QVariant();
}

} // namespace

// Left outer joins keep a sale in the list when its type, currency, company, state, responsible
// person or tax is not set. The aliases must match the ShownField names of cdSale. The text has no
// WHERE or ORDER BY, so a condition can still be appended.
const QString TdmSales::SaleListSql =
    u"SELECT xr_Sale.*, xr_SaleType.Name AS SaleTypeName, xr_Currency.Name AS CurrencyName, "
    u"xr_Company.Name AS CompanyName, xr_SaleState.Name AS SaleStateName, xr_SaleState.Color AS color, "
    u"xr_SaleState.IsFinish, xr_Contact.Name AS ResponsibleName, xr_Tax.Name AS TaxName "
    u"FROM (((((xr_Sale LEFT OUTER JOIN xr_SaleType ON xr_Sale.SaleType_id = xr_SaleType.id) "
    u"LEFT OUTER JOIN xr_Currency ON xr_Sale.Currency_id = xr_Currency.id) "
    u"LEFT OUTER JOIN xr_Company ON xr_Sale.Company_id = xr_Company.id) "
    u"LEFT OUTER JOIN xr_SaleState ON xr_Sale.SaleState_id = xr_SaleState.id) "
    u"LEFT OUTER JOIN xr_Contact ON xr_Sale.Responsible_id = xr_Contact.id) "
    u"LEFT OUTER JOIN xr_Tax ON xr_Sale.Tax_id = xr_Tax.id"_s;

// Counts the Saturdays and Sundays passed while stepping through the given number of working days.
// Three working days from a Friday are Friday, Monday and Tuesday, so the result is 2. One working
// day from a Friday gives 0, because the loop stops before the weekend is reached. A count of zero
// or less gives 0.
int CountWeekendDays(int workingDays, const QDate &start)
{
    QDate day = start;
    int counted = 0;
    int weekend = 0;
    while (counted < workingDays) {
        // Qt numbers the days from Monday as 1 to Sunday as 7, so this one comparison catches both
        // Saturday and Sunday.
        if (day.dayOfWeek() >= Qt::Saturday)
            ++weekend;
        else
            ++counted;
        day = day.addDays(1);
    }
    return weekend;
}

// The handlers capture this and read the list members when they fire, not when they are created.
// That is why a handler may refer to a list built by another of these three methods, as the one of
// cdProductPrice does with cdProduct.
TdmSales::TdmSales(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin, QObject *parent)
    : QObject(parent), m_connection(connection), m_modify(modify), m_admin(admin)
{
    setObjectName(u"dmSales"_s);
    createSaleLists();
    createReferenceLists();
    createMoneyLists();
}

TdmSales::~TdmSales() = default;

// Names the source after its list by dropping the first two characters: "cdSale" becomes "dsSale".
// The list therefore needs its object name before this call. The source has this module as its
// parent, which deletes it.
morvane::db::DataSource *TdmSales::sourceFor(DataSet *list)
{
    auto *source = new morvane::db::DataSource(list, this);
    source->setObjectName(u"ds"_s + list->objectName().mid(2));
    return source;
}

// A clock set in the modify module takes precedence over the system time, so dates and stamps made
// here follow the same source.
QDateTime TdmSales::now() const
{
    return m_modify.Clock ? m_modify.Clock() : QDateTime::currentDateTime();
}

void TdmSales::createSaleLists()
{
    cdSale = CreateList(this, "cdSale", SaleListSql,
                        {{"Name", Str, 100, true},
                         {"Company_id", Int},
                         {"Probability", Int, 0, false, 100},
                         {"StartDate", Date, 0, true},
                         {"CloseByDate", Date},
                         {"ActualCloseDate", Date},
                         {"SaleState_id", Int},
                         {"Amount", Cur, 0, true, zeroAmount},
                         {"RecordCreator_id", Int},
                         {"CreateDate", Date},
                         {"RecordModifier_id", Int},
                         {"EditDate", Date},
                         {"Responsible_id", Int},
                         {"AgreementNumber", Str, 50},
                         {"AmountInCurrency", Cur, 0, true, zeroAmount},
                         {"Currency_id", Int},
                         {"CurrencyRate", Cur, 0, true},
                         {"AmountWithTax", Cur, 0, false, zeroAmount},
                         {"TaxAmount", Cur, 0, false, zeroAmount},
                         {"Tax_id", Int},
                         {"DiscountAmount", Cur, 0, false, zeroAmount},
                         {"DiscountPercent", Cur, 0, false, zeroAmount},
                         {"SaleType_id", Int, 0, true},
                         ShownField("SaleTypeName", Str, 100),
                         ShownField("CurrencyName", Str, 100),
                         ShownField("CompanyName", Str),
                         ShownField("SaleStateName", Str, 40),
                         ShownField("color", Int),
                         ShownField("IsFinish", Int),
                         ShownField("ResponsibleName", Str),
                         ShownField("TaxName", Str, 100)});
    cdSale->addField(u"PrSumm"_s, Cur, morvane::db::FieldKind::Calculated)
        .setTranslatedLabel(morvane::i18n::translation(u"Potential"_s));
    // Both dates are stored at midnight, so they hold a calendar day without a time. They start
    // equal, and the user moves the closing date.
    AddAfterInsert(*cdSale, [this](DataSet &ds) {
        const QDateTime today(now().date(), QTime(0, 0));
        ds.field(u"StartDate"_s).setValue(today);
        ds.field(u"CloseByDate"_s).setValue(today);
    });
    // Potential is the amount weighted by probability: 2000 at 25 percent gives 2000 * 25 / 100 =
    // 500. With either value null the field is left unset, so an unknown potential is not shown as
    // zero.
    cdSale->onCalcFields = [](DataSet &ds) {
        const morvane::db::Field &amount = ds.field(u"Amount"_s);
        const morvane::db::Field &probability = ds.field(u"Probability"_s);
        if (amount.isNull() || probability.isNull())
            return;
        const Money potential =
            Money::fromVariant(amount.value()) * Money::fromInt(probability.asInteger()) / 100;
        ds.field(u"PrSumm"_s).setValue(potential.toVariant());
    };
    // The sale has its own handlers in place of WireWriter, because saving also stamps the row and
    // grants rights, and deleting needs a rights check first.
    cdSale->beforePost = [this](DataSet &ds) { saleBeforePost(ds); };
    cdSale->beforeDelete = [this](DataSet &ds) { saleBeforeDelete(ds); };

    // The inner join to xr_Contact leaves out sales without a responsible person, unlike
    // SaleListSql, which keeps them.
    cdSaleLookup =
        CreateList(this, "cdSaleLookup",
                   u"SELECT xr_Sale.id, xr_Sale.Company_id, xr_Sale.Name, xr_Company.Name AS CompanyName, "
                   u"xr_Contact.Name AS ResponsibleName "
                   u"FROM (xr_Sale INNER JOIN xr_Contact ON xr_Sale.Responsible_id = xr_Contact.id) "
                   u"LEFT OUTER JOIN xr_Company ON xr_Sale.Company_id = xr_Company.id"_s,
                   {ShownField("Company_id", Int), ShownField("Name", Str, 100),
                    ShownField("CompanyName", Str), ShownField("ResponsibleName", Str)});
    cdSaleLookup->setReadOnly(true);
    // The query has no condition yet, so the rights condition is introduced with " WHERE ". The
    // sort order is passed separately because in SQL it must follow that condition.
    AddRightsOnFirstOpen(*cdSaleLookup, u"xr_Sale"_s, u"xr_admSaleRight"_s, u" WHERE "_s,
                         u" ORDER BY xr_Sale.Name"_s);

    // Builds the same query around a replaceable phone expression. Whatever is passed in must
    // produce a column called Phone1, since the field list expects that name; this is why the CASE
    // variant below carries an alias.
    const auto contactInSaleSql = [](const QString &phone) {
        return u"SELECT xr_ContactInSale.id, xr_ContactInSale.Contact_id, xr_ContactInSale.SaleRole_id, "
               u"xr_ContactInSale.Sale_id, xr_ContactInSale.Description, xr_Contact.Name AS ContactName, "_s +
               phone +
               u", xr_Contact.IsWorker, xr_Contact.Company_id, xr_Contact.AccountManager_id, "
               u"xr_SaleRole.Name AS SaleRoleName "
               u"FROM (xr_ContactInSale INNER JOIN xr_Contact ON xr_ContactInSale.Contact_id = "
               u"xr_Contact.id) "
               u"LEFT OUTER JOIN xr_SaleRole ON xr_ContactInSale.SaleRole_id = xr_SaleRole.id "
               u"WHERE xr_ContactInSale.Sale_id = :Sale_id"_s;
    };
    cdContactInSale = CreateList(this, "cdContactInSale", contactInSaleSql(u"xr_Contact.Phone1"_s),
                                 {{"Contact_id", Int, 0, true},
                                  {"SaleRole_id", Int},
                                  {"Sale_id", Int},
                                  {"Description", Memo},
                                  ShownField("ContactName", Str),
                                  ShownField("Phone1", Str),
                                  ShownField("IsWorker", Int),
                                  ShownField("Company_id", Int),
                                  ShownField("AccountManager_id", Int),
                                  ShownField("SaleRoleName", Str, 40)});
    AddAfterInsert(*cdContactInSale,
                   [this](DataSet &ds) { ds.field(u"Sale_id"_s).setValue(currentId(cdSale)); });
    cdContactInSale->beforePost = [this](DataSet &ds) { contactInSaleBeforePost(ds); };
    // A user who is not an administrator sees the phone of a contact he may not read as "no access".
    cdContactInSale->beforeOpen = [contactInSaleSql](DataSet &ds) {
        // The text is chosen at each open, not once at creation, so it follows the user who is
        // logged in at that moment. The contact row itself stays visible either way; only the
        // phone is replaced.
        const QString sql =
            CurrentUserIsAdmin
                ? contactInSaleSql(u"xr_Contact.Phone1"_s)
                : contactInSaleSql(u"CASE WHEN "_s +
                                   TdmAdmin::RightsClause(u"xr_Contact"_s, u"xr_admContactRight"_s) +
                                   u" THEN xr_Contact.Phone1 ELSE :NoAccess END AS Phone1"_s);
        // The text is replaced only when it differs, so reopening for the next sale under the same
        // user leaves the query as it was.
        if (ds.sql() != sql)
            ds.setSql(sql);
        if (!CurrentUserIsAdmin) {
            // Despite its name, this parameter receives the current user's id, not the id of a
            // contact listed in the sale. NoAccess occurs only in the restricted text and is
            // therefore bound only here.
            ds.setParam(u"Contact_id"_s, CurrentUserId);
            ds.setParam(u"NoAccess"_s, msg(u"no access"_s));
        }
    };
    cdContactInSale->beforeDelete = [this](DataSet &ds) {
        m_modify.DeleteRecordSql(u"xr_ContactInSale"_s, ds, msg(u"cmdSaleCantDeleteContactInSale"_s));
    };

    cdProductInSale =
        CreateList(this, "cdProductInSale",
                   u"SELECT xr_ProductInSale.*, xr_Product.Name AS ProductName, xr_Unit.Name AS UnitName, "
                   u"xr_Currency.Name AS CurrencyName, xr_Tax.Name AS TaxName "
                   u"FROM (((xr_ProductInSale LEFT OUTER JOIN xr_Product ON xr_ProductInSale.Product_id = "
                   u"xr_Product.id) "
                   u"LEFT OUTER JOIN xr_Unit ON xr_ProductInSale.Unit_id = xr_Unit.id) "
                   u"LEFT OUTER JOIN xr_Currency ON xr_ProductInSale.Currency_id = xr_Currency.id) "
                   u"LEFT OUTER JOIN xr_Tax ON xr_ProductInSale.Tax_id = xr_Tax.id "
                   u"WHERE xr_ProductInSale.Sale_id = :Sale_id"_s,
                   {{"Sale_id", Int, 0, true},
                    {"Product_id", Int, 0, true},
                    {"Units", Float, 0, true},
                    {"Price", Cur, 0, true},
                    {"Amount", Cur, 0, false, zeroAmount},
                    {"Description", Memo},
                    {"Unit_id", Int},
                    {"AmountInCurrency", Cur, 0, true},
                    {"Currency_id", Int},
                    {"CurrencyRate", Cur, 0, true},
                    {"AmountWithTax", Cur},
                    {"TaxAmount", Cur},
                    {"DiscountAmount", Cur},
                    {"Tax_id", Int},
                    {"DiscountPercent", Cur, 0, false, zeroAmount},
                    {"SerialNumber", Str, 50},
                    {"Loaded", Float, 0, false, zeroAmount},
                    {"LoadedDate", Date},
                    {"PriceInCurrency", Cur},
                    ShownField("ProductName", Str, 100),
                    ShownField("UnitName", Str, 100),
                    ShownField("CurrencyName", Str, 100),
                    ShownField("TaxName", Str, 100)});
    cdProductInSale->addField(u"PriceWithTax"_s, Cur, morvane::db::FieldKind::Calculated);
    // A new line belongs to the current sale and starts with a quantity of one, so PriceWithTax
    // has a usable divisor from the start.
    AddAfterInsert(*cdProductInSale, [this](DataSet &ds) {
        ds.field(u"Sale_id"_s).setValue(currentId(cdSale));
        ds.field(u"Units"_s).setValue(1.0);
    });
    // Derives the unit price from the line total: 236 with tax for 2 units gives 118. A null value
    // leaves the field unset.
    cdProductInSale->onCalcFields = [](DataSet &ds) {
        const morvane::db::Field &withTax = ds.field(u"AmountWithTax"_s);
        const morvane::db::Field &units = ds.field(u"Units"_s);
        if (withTax.isNull() || units.isNull())
            return;
        const Money count = Money::fromVariant(units.value());
        // The test uses the converted number, the same one that serves as divisor below, so a zero
        // quantity never reaches the division.
        if (count == Money())
            return;
        ds.field(u"PriceWithTax"_s).setValue((Money::fromVariant(withTax.value()) / count).toVariant());
    };
    WireWriter(*cdProductInSale, m_modify, u"xr_ProductInSale"_s, u"cmdSaleCantDeleteProductinSale"_s);
    // Wraps the handler that WireWriter has just installed, so this must stay after that call; the
    // other way round the rounding would be lost. The old handler is copied into the lambda before
    // the assignment replaces it. Rounding comes first so that the rounded amounts are the ones
    // written.
    cdProductInSale->beforePost = [write = cdProductInSale->beforePost](DataSet &ds) {
        RoundMoneyColumns(ds, ProductLineMoneyColumns());
        write(ds);
    };

    cdInvoiceInSale = CreateList(
        this, "cdInvoiceInSale",
        u"SELECT xr_InvoiceInSale.*, xr_InvoiceType.Name AS InvoiceTypeName, xr_InvoiceState.IsStart, "
        u"xr_InvoiceState.IsFinish, xr_InvoiceState.Color, xr_Currency.Name AS CurrencyName, "
        u"xr_MarketingEvent.Name AS MarketingEventName, xr_Contact.Name AS ContactName "
        u"FROM ((((xr_InvoiceInSale LEFT OUTER JOIN xr_InvoiceType ON xr_InvoiceInSale.InvoiceType_id = "
        u"xr_InvoiceType.id) "
        u"LEFT OUTER JOIN xr_InvoiceState ON xr_InvoiceInSale.InvoiceState_id = xr_InvoiceState.id) "
        u"LEFT OUTER JOIN xr_Currency ON xr_InvoiceInSale.Currency_id = xr_Currency.id) "
        u"LEFT OUTER JOIN xr_MarketingEvent ON xr_InvoiceInSale.MarketingEvent_id = xr_MarketingEvent.id) "
        u"LEFT OUTER JOIN xr_Contact ON xr_InvoiceInSale.Contact_id = xr_Contact.id "
        u"WHERE xr_InvoiceInSale.Sale_id = :Sale_id"_s,
        {{"InvoiceDate", Date, 0, true},
         {"InvoiceType_id", Int, 0, true},
         {"Amount", Cur, 0, true},
         {"Description", Memo},
         {"Sale_id", Int},
         {"PaymentDate", Date},
         {"InvoiceNumber", Str, 50},
         {"PaymentAmount", Cur, 0, false, zeroAmount},
         {"Currency_id", Int, 0, true},
         {"MarketingEvent_id", Int},
         {"SupplierCompany_id", Int},
         {"Company_id", Int},
         {"Responsible_id", Int},
         {"Contact_id", Int},
         ShownField("InvoiceTypeName", Str, 40),
         ShownField("IsStart", Int),
         ShownField("IsFinish", Int),
         ShownField("Color", Int),
         ShownField("CurrencyName", Str, 100),
         ShownField("MarketingEventName", Str, 100),
         ShownField("ContactName", Str)});
    AddAfterInsert(*cdInvoiceInSale, [this](DataSet &ds) {
        ds.field(u"InvoiceDate"_s).setValue(QDateTime(now().date(), QTime(0, 0)));
        ds.field(u"Sale_id"_s).setValue(currentId(cdSale));
    });
    // This query already ends in a condition on the sale, so the rights condition is joined with "
    // AND ", and there is no sort order to put after it.
    AddRightsOnFirstOpen(*cdInvoiceInSale, u"xr_InvoiceInSale"_s, u"xr_admInvoiceInSaleRight"_s, u" AND "_s,
                         {});
    WireWriter(*cdInvoiceInSale, m_modify, u"xr_InvoiceInSale"_s, u"cmdSaleCantDeleteInvoice"_s);

    // Rows follow the order number of the stage definition, not their dates. SaleType_id comes
    // from the sale, so it is shown here but is not a column of the stage row.
    cdSaleStageInSale =
        CreateList(this, "cdSaleStageInSale",
                   u"SELECT xr_SaleStageInSale.*, xr_SaleStage.Name AS SaleStageName, xr_Sale.SaleType_id "
                   u"FROM (xr_SaleStageInSale LEFT OUTER JOIN xr_SaleStage ON "
                   u"xr_SaleStageInSale.SaleStage_id = xr_SaleStage.id) "
                   u"LEFT OUTER JOIN xr_Sale ON xr_SaleStageInSale.Sale_id = xr_Sale.id "
                   u"WHERE xr_SaleStageInSale.Sale_id = :Sale_id ORDER BY xr_SaleStage.OrderNumber"_s,
                   {{"SaleStage_id", Int, 0, true},
                    {"Sale_id", Int, 0, true},
                    {"DateBegin", Date, 0, true},
                    {"DateEnd", Date, 0, true},
                    {"ActualDateBegin", Date},
                    {"ActualDateEnd", Date},
                    ShownField("SaleStageName", Str, 40),
                    ShownField("SaleType_id", Int)});
    WireWriter(*cdSaleStageInSale, m_modify, u"xr_SaleStageInSale"_s, u"cmdSaleCantDeleteSaleStageInSale"_s);

    dsSale = sourceFor(cdSale);
    dsSaleLookup = sourceFor(cdSaleLookup);
    dsContactInSale = sourceFor(cdContactInSale);
    dsProductInSale = sourceFor(cdProductInSale);
    dsInvoiceInSale = sourceFor(cdInvoiceInSale);
    dsSaleStageInSale = sourceFor(cdSaleStageInSale);
}

void TdmSales::createReferenceLists()
{
    cdSaleType = CreateList(this, "cdSaleType", u"SELECT * FROM xr_SaleType ORDER BY Name"_s,
                            {{"Name", Str, 100, true}, {"Description", Memo}});
    WireWriter(*cdSaleType, m_modify, u"xr_SaleType"_s, u"cmdSaleCantDeleteSaleType"_s);

    // TypeStageName joins both names for places that show stages of several types together: type
    // "Retail" and stage "Offer" read "Retail: Offer".
    cdSaleStage = CreateList(
        this, "cdSaleStage",
        u"SELECT xr_SaleStage.*, xr_SaleType.Name AS SaleTypeName, "
        u"xr_SaleType.Name || ': ' || xr_SaleStage.Name AS TypeStageName "
        u"FROM xr_SaleStage LEFT OUTER JOIN xr_SaleType ON xr_SaleStage.SaleType_id = xr_SaleType.id "
        u"ORDER BY xr_SaleStage.OrderNumber"_s,
        {{"Name", Str, 40, true},
         {"Description", Memo},
         {"OrderNumber", Int, 0, true},
         {"SaleType_id", Int, 0, true},
         {"AverageDuration", Int, 0, true, zero},
         ShownField("SaleTypeName", Str, 100),
         ShownField("TypeStageName", Str)});
    WireWriter(*cdSaleStage, m_modify, u"xr_SaleStage"_s, u"cmdSaleCantDeleteSaleStage"_s);

    cdSaleState = CreateList(this, "cdSaleState", u"SELECT * FROM xr_SaleState ORDER BY Name"_s,
                             {{"Name", Str, 40, true},
                              {"Description", Memo},
                              {"IsStart", Int},
                              {"IsFinish", Int},
                              {"Color", Int, 0, true, zero}});
    WireWriter(*cdSaleState, m_modify, u"xr_SaleState"_s, u"cmdSaleCantDeleteSaleState"_s);

    cdSaleRole = CreateList(this, "cdSaleRole", u"SELECT * FROM xr_SaleRole ORDER BY Name"_s,
                            {{"Name", Str, 40, true}, {"Description", Memo}});
    WireWriter(*cdSaleRole, m_modify, u"xr_SaleRole"_s, u"cmdSaleCantDeleteSaleRole"_s);

    cdInvoiceType = CreateList(this, "cdInvoiceType", u"SELECT * FROM xr_InvoiceType ORDER BY Name"_s,
                               {{"Name", Str, 40, true}, {"Description", Memo}});
    WireWriter(*cdInvoiceType, m_modify, u"xr_InvoiceType"_s, u"cmdSaleCantDeleteInvoiceType"_s);

    cdProductGroup = CreateList(this, "cdProductGroup", u"SELECT * FROM xr_ProductGroup ORDER BY Name"_s,
                                {{"Name", Str, 50, true},
                                 {"IsRoot", Int, 0, false, zero},
                                 {"Parent_id", Int},
                                 {"Description", Memo}});
    WireWriter(*cdProductGroup, m_modify, u"xr_ProductGroup"_s, u"cmdSaleCantDeleteProductGroup"_s);

    cdUnit = CreateList(this, "cdUnit", u"SELECT * FROM xr_Unit ORDER BY Name"_s,
                        {{"Name", Str, 100, true}, {"Code", Str, 40, true}});
    WireWriter(*cdUnit, m_modify, u"xr_Unit"_s, u"cmdSaleCantDeleteUnit"_s);

    cdProduct =
        CreateList(this, "cdProduct",
                   u"SELECT xr_Product.*, xr_ProductGroup.Name AS GroupName, xr_Unit.Name AS UnitName, "
                   u"xr_Currency.Name AS CurrencyName "
                   u"FROM ((xr_Product LEFT OUTER JOIN xr_ProductGroup ON xr_Product.ProductGroup_id = "
                   u"xr_ProductGroup.id) "
                   u"LEFT OUTER JOIN xr_Unit ON xr_Product.DefaultUnit_id = xr_Unit.id) "
                   u"LEFT OUTER JOIN xr_Currency ON xr_Product.Currency_id = xr_Currency.id "
                   u"ORDER BY xr_Product.Name"_s,
                   {{"Name", Str, 100, true},
                    {"Price", Cur, 0, true, zeroAmount},
                    {"Currency_id", Int},
                    {"DefaultUnit_id", Int},
                    {"ProductGroup_id", Int},
                    {"Code", Str, 40},
                    {"StoreUnits", Float, 0, false, zeroAmount},
                    ShownField("GroupName", Str, 50),
                    ShownField("UnitName", Str, 100),
                    ShownField("CurrencyName", Str, 100)});
    // The group of the new product is the one selected in the group list, if there is one.
    // GroupName normally comes from the join, which has not run for a new row, so it is copied by
    // hand to show at once.
    AddAfterInsert(*cdProduct, [this](DataSet &ds) {
        if (currentId(cdProductGroup).isNull())
            return;
        ds.field(u"ProductGroup_id"_s).setValue(cdProductGroup->field(u"id"_s).value());
        ds.field(u"GroupName"_s).setValue(cdProductGroup->field(u"Name"_s).value());
    });
    cdProduct->beforePost = [this](DataSet &ds) { productBeforePost(ds); };
    // A deleted product must leave the pickers too.
    cdProduct->beforeDelete = [this](DataSet &ds) {
        m_modify.DeleteRecordSql(u"xr_Product"_s, ds, msg(u"cmdSaleCantDeleteProduct"_s));
        // Set only after the deletion has gone through; a refusal that throws leaves the tick
        // alone and the pickers are not marked as outdated.
        m_productChangeTick = GetTickCount();
    };

    cdProductLookup =
        CreateList(this, "cdProductLookup",
                   u"SELECT xr_Product.*, xr_Unit.Name AS UnitName, xr_Currency.Name AS CurrencyName "
                   u"FROM (xr_Product LEFT OUTER JOIN xr_Unit ON xr_Product.DefaultUnit_id = xr_Unit.id) "
                   u"LEFT OUTER JOIN xr_Currency ON xr_Product.Currency_id = xr_Currency.id"_s,
                   {ShownField("Name", Str, 100), ShownField("Price", Cur), ShownField("Currency_id", Int),
                    ShownField("DefaultUnit_id", Int), ShownField("UnitName", Str, 100),
                    ShownField("CurrencyName", Str, 100)});
    cdProductLookup->setReadOnly(true);
    AddRightsOnFirstOpen(*cdProductLookup, u"xr_Product"_s, u"xr_admProductRight"_s, u" WHERE "_s,
                         u" ORDER BY xr_Product.Name"_s);

    dsSaleType = sourceFor(cdSaleType);
    dsSaleStage = sourceFor(cdSaleStage);
    dsSaleState = sourceFor(cdSaleState);
    dsSaleRole = sourceFor(cdSaleRole);
    dsInvoiceType = sourceFor(cdInvoiceType);
    dsProductGroup = sourceFor(cdProductGroup);
    dsUnit = sourceFor(cdUnit);
    dsProduct = sourceFor(cdProduct);
    dsProductLookup = sourceFor(cdProductLookup);
}

void TdmSales::createMoneyLists()
{
    cdCurrency = CreateList(this, "cdCurrency", u"SELECT * FROM xr_Currency ORDER BY Name"_s,
                            {{"Name", Str, 100, true},
                             {"Code", Str, 50, true},
                             {"isDefault", Int, 0, false, zero},
                             {"ShortName", Str, 50},
                             {"CoinsName", Str, 50},
                             {"ShortCoinsName", Str, 50}});
    WireWriter(*cdCurrency, m_modify, u"xr_Currency"_s, u"cmdSaleCantDeleteCurrency"_s);
    // Replaces the save handler from WireWriter, so the order of these two statements matters. The
    // empty scope makes the flag unique across the whole table, and the last argument puts the
    // name of the present base currency into the warning.
    cdCurrency->beforePost = [this](DataSet &ds) {
        saveSingleDefault(ds, u"xr_Currency"_s, u"isDefault"_s, {}, u"msgThereIsCanBeOnlyOneBaseCur"_s, true);
    };

    cdCurrencyRate =
        CreateList(this, "cdCurrencyRate",
                   u"SELECT * FROM xr_CurrencyRate WHERE Currency_id = :Currency_id ORDER BY DateBegin"_s,
                   {{"DateBegin", Date, 0, true},
                    {"DateEnd", Date, 0, true},
                    {"Rate", Cur, 0, true},
                    {"Currency_id", Int, 0, true},
                    {"CurCount", Int, 0, true}});
    WireWriter(*cdCurrencyRate, m_modify, u"xr_CurrencyRate"_s, u"cmdSaleCantDeleteCurrencyRate"_s);
    // Takes the place of the plain writer set one line above, adding the unit count and overlap
    // checks to the save.
    cdCurrencyRate->beforePost = [this](DataSet &ds) { currencyRateBeforePost(ds); };
    AddAfterInsert(*cdCurrencyRate, [this](DataSet &ds) {
        const QDateTime today(now().date(), QTime(0, 0));
        ds.field(u"DateBegin"_s).setValue(today);
        ds.field(u"DateEnd"_s).setValue(today);
        ds.field(u"CurCount"_s).setValue(LastRateUnitCount);
        ds.field(u"Currency_id"_s).setValue(currentId(cdCurrency));
    });
    // A currency quoted per 100 units proposes 100 for its next rate.
    cdCurrencyRate->afterOpen = [this](DataSet &ds) {
        // An empty list keeps the count remembered from the previous currency. Otherwise row 0 is
        // used, which is the earliest period because the query sorts by DateBegin.
        if (ds.isEmpty())
            return;
        const QVariant count = ds.valueAt(0, ds.field(u"CurCount"_s).index());
        if (!count.isNull())
            LastRateUnitCount = count.toInt();
    };

    cdPriceType = CreateList(this, "cdPriceType", u"SELECT * FROM xr_PriceType ORDER BY Name"_s,
                             {{"Code", Str, 50}, {"Name", Str, 100, true}});
    WireWriter(*cdPriceType, m_modify, u"xr_PriceType"_s, u"cmdSaleCantDeletePriceType"_s);

    cdProductPrice = CreateList(
        this, "cdProductPrice",
        u"SELECT xr_ProductPrice.*, xr_PriceType.Name AS PriceTypeName, xr_Currency.Name AS CurrencyName "
        u"FROM (xr_ProductPrice INNER JOIN xr_PriceType ON xr_ProductPrice.PriceType_id = xr_PriceType.id) "
        u"INNER JOIN xr_Currency ON xr_ProductPrice.Currency_id = xr_Currency.id "
        u"WHERE xr_ProductPrice.Product_id = :Product_id ORDER BY xr_PriceType.Name"_s,
        {{"Currency_id", Int, 0, true},
         {"Product_id", Int, 0, true},
         {"PriceType_id", Int, 0, true},
         {"isDefault", Int, 0, false, zero},
         {"Coeficient", Cur, 0, false, {}, "Coefficient"},
         {"Price", Cur, 0, true},
         ShownField("PriceTypeName", Str, 100),
         ShownField("CurrencyName", Str, 100)});
    WireWriter(*cdProductPrice, m_modify, u"xr_ProductPrice"_s, u"cmdSaleCantDeleteProductPrice"_s);
    // The scope column limits the rule to one product, so each product can have its own default
    // price. The rows have no name column, hence a message without an argument.
    cdProductPrice->beforePost = [this](DataSet &ds) {
        saveSingleDefault(ds, u"xr_ProductPrice"_s, u"isDefault"_s, u"Product_id"_s,
                          u"cmdSaleProductCanHaveOnlyOnePrice"_s, false);
    };
    AddAfterInsert(*cdProductPrice,
                   [this](DataSet &ds) { ds.field(u"Product_id"_s).setValue(currentId(cdProduct)); });

    cdTax = CreateList(this, "cdTax", u"SELECT * FROM xr_Tax ORDER BY Name"_s,
                       {{"Name", Str, 100, true},
                        {"FixedAmount", Cur, 0, true, zeroAmount},
                        {"PercentAmount", Cur, 0, true, zeroAmount},
                        {"IsDefault", Int, 0, false, zero}});
    WireWriter(*cdTax, m_modify, u"xr_Tax"_s, u"cmdSaleCantDeleteTax"_s);
    // As with currencies, one default is allowed in the whole table, but the message does not name
    // the tax that holds it.
    cdTax->beforePost = [this](DataSet &ds) {
        saveSingleDefault(ds, u"xr_Tax"_s, u"IsDefault"_s, {}, u"cmdSaleOnlyOneTaxByDefault"_s, false);
    };

    dsCurrency = sourceFor(cdCurrency);
    dsCurrencyRate = sourceFor(cdCurrencyRate);
    dsPriceType = sourceFor(cdPriceType);
    dsProductPrice = sourceFor(cdProductPrice);
    dsTax = sourceFor(cdTax);
}

void TdmSales::Open(DataSet &list)
{
    OpenList(m_connection, list);
}

// The pickers receive the current connection before the staleness test, since a refresh has to
// query through it. Each list is compared with its own tick, so a changed sale does not by itself
// mark the product picker as outdated.
void TdmSales::RefreshLookups()
{
    for (DataSet *list : {cdSaleLookup, cdProductLookup})
        list->setConnection(&m_connection.ADOConnection());
    RefreshLookupIfStale(*cdSaleLookup, m_saleChangeTick);
    RefreshLookupIfStale(*cdProductLookup, m_productChangeTick);
}

// Writes month, day and year in that order without padding and independent of the locale: 9 March
// 2024 becomes #3/9/2024#.
QString TdmSales::DateToSqlLiteral(const QDate &date)
{
    return u'#' + QString::number(date.month()) + u'/' + QString::number(date.day()) + u'/' +
           QString::number(date.year()) + u'#';
}

// Looks at the state of cdSale itself, so it fits only a write of that list's current row. An
// insert sets creator and creation date whatever the row held; an edit fills them only when they
// are null, which preserves the original author. One time value is used throughout, so a new sale
// has equal creation and edit dates.
void TdmSales::StampSaleRecordParams(Params &params) const
{
    const bool inserting = cdSale->state() == DataSetState::Insert;
    const QDateTime stamp = now();
    if (inserting || params.value(u"RecordCreator_id"_s).isNull())
        params[u"RecordCreator_id"_s] = CurrentUserId;
    if (inserting || params.value(u"CreateDate"_s).isNull())
        params[u"CreateDate"_s] = stamp;
    params[u"RecordModifier_id"_s] = CurrentUserId;
    params[u"EditDate"_s] = stamp;
}

// Runs in a fixed order: round, settle the question of rights, write the row with its stamps and
// grants, then bring the row on screen up to date. An exception before or during the write skips
// everything after it.
void TdmSales::saleBeforePost(DataSet &ds)
{
    RoundMoneyColumns(ds, SaleMoneyColumns());
    const QVariant responsible = ds.field(u"Responsible_id"_s).value();
    // Asked before the write begins, so the writer is not held up waiting for the user. The answer
    // is used later, once the row has an id to attach rights to.
    const int answer = m_admin.AskResponsibleRight(u"xr_admSaleRight"_s, ds, responsible);
    Params stamped;
    m_modify.SaveRecordSql(
        u"xr_Sale"_s, ds,
        [&](Params &params) {
            StampSaleRecordParams(params);
            // The parameters belong to the writer, so a copy is kept to carry the stamps back into
            // the row after the save.
            stamped = params;
        },
        [&](qint64 id, bool inserted) {
            // Rights are granted here and not after the save because they need the id of the
            // written row and must stand or fall with it. The optional follow-up runs afterwards
            // and so already finds the rights in place.
            m_admin.GrantRecordRights(inserted, u"xr_admSaleRight"_s, id, responsible, rsSale, answer);
            if (SaleFollowUp)
                SaleFollowUp(id, inserted);
        });
    // Reached only when the write succeeded, so a refused sale does not mark the picker as
    // outdated.
    m_saleChangeTick = GetTickCount();
    // The row shows what was written without a reload.
    for (const QString &name :
         {u"RecordCreator_id"_s, u"CreateDate"_s, u"RecordModifier_id"_s, u"EditDate"_s})
        ds.field(name).setValue(stamped.value(name));
    const QVariant state = ds.field(u"SaleState_id"_s).value();
    if (state.isNull())
        return;
    // IsFinish comes from a join and does not follow a changed SaleState_id by itself. The open
    // state list answers without a database call; when it is closed, the value is queried.
    const QVariant finish =
        cdSaleState->isActive()
            ? cdSaleState->lookup(u"id"_s, {state}, u"IsFinish"_s)
            : m_connection.ADOConnection().scalar(u"SELECT IsFinish FROM xr_SaleState WHERE id = :id"_s,
                                                  {{u"id"_s, state}});
    if (!finish.isNull())
        ds.field(u"IsFinish"_s).setValue(finish);
}

void TdmSales::saleBeforeDelete(DataSet &ds)
{
    const QString name = ds.field(u"Name"_s).asString();
    // Administrators skip the lookup altogether. Other users need a level above 1: with 0 or 1 the
    // sale is refused before any SQL for the deletion runs.
    if (!CurrentUserIsAdmin &&
        m_admin.GetRecordRight(u"xr_admSaleRight"_s, ds.field(u"id"_s).value(), CurrentUserId) <= 1)
        refuse(msgFormat(u"msgCantDeleteProject"_s, name));
    // A different message is used here, for a deletion that was permitted but could not be carried
    // out.
    m_modify.DeleteRecordSql(u"xr_Sale"_s, ds, msgFormat(u"msgCantDeleteProjectInHandler"_s, name));
    m_saleChangeTick = GetTickCount();
}

// Besides saving the row, this can give the added contact rights to the sale. State, flags and ids
// are read before the write, so the callback works with the values the save started from.
void TdmSales::contactInSaleBeforePost(DataSet &ds)
{
    const bool inserting = ds.state() == DataSetState::Insert;
    const bool readFlag = SharedSettings.SetReadAccessAfterInsert;
    const bool writeFlag = SharedSettings.SetWriteAccessAfterInsert;
    const QVariant sale = ds.field(u"Sale_id"_s).value();
    const QVariant contact = ds.field(u"Contact_id"_s).value();
    const QString rights = u"xr_admSaleRight"_s;
    // The grant of a worker added to a sale is written with the row.
    m_modify.SaveRecordSql(u"xr_ContactInSale"_s, ds, {}, [&](qint64, bool) {
        // Nothing is granted for an edited row, when both shared settings are off, or when no
        // contact is set. This also spares the query below.
        if (!inserting || (!readFlag && !writeFlag) || contact.isNull())
            return;
        // Only contacts marked as workers can receive rights; an ordinary customer contact is
        // saved without any.
        const bool isUser = m_connection.ADOConnection()
                                .scalar(u"SELECT COUNT(*) FROM xr_Contact WHERE id = :id AND IsWorker = 1"_s,
                                        {{u"id"_s, contact}})
                                .toLongLong() > 0;
        if (!isUser)
            return;
        // Level 0 means no access yet, so a grant is inserted from the two settings: read on and
        // write off gives 1 and 0. Level 1 is raised only if write access is to be given. A higher
        // level is left alone, so adding someone never reduces what they have.
        const int right = m_admin.GetRecordRight(rights, sale, contact);
        if (right == 0) {
            m_admin.InsertRight(rights, sale, QVariant(), contact, readFlag ? 1 : 0, writeFlag ? 1 : 0);
        } else if (right == 1 && writeFlag) {
            // The level found above may not rest on a row of the contact's own. If such a row
            // exists it is updated; if not, one is inserted, so both paths end with read and write
            // set to 1.
            if (m_admin.GetContactRight(rights, sale, contact) > 0)
                m_admin.UpdateRight(rights, sale, QVariant(), contact, 1, 1);
            else
                m_admin.InsertRight(rights, sale, QVariant(), contact, 1, 1);
        }
    });
}

void TdmSales::productBeforePost(DataSet &ds)
{
    m_modify.SaveRecordSql(u"xr_Product"_s, ds, {}, [this](qint64 id, bool inserted) {
        // Passes 0 for the responsible person because the product section has no such column. The
        // grant is made within the save, when the id is known.
        m_admin.GrantRecordRights(inserted, u"xr_admProductRight"_s, id, 0, rsProduct);
    });
    m_productChangeTick = GetTickCount();
}

// Checks for another holder of the flag, saves, and checks again if the save fails. The first
// check gives a clear message in the usual case, while the second explains a failure caused by a
// concurrent change. Table, flag and scope names are joined into the SQL, so they must be fixed
// names from code; values are always bound.
void TdmSales::saveSingleDefault(DataSet &ds, const QString &table, const QString &flag,
                                 const QString &scopeColumn, const QString &messageKey, bool nameArgument)
{
    // The row that already holds the flag, if any.
    const auto holder = [&]() -> std::optional<QString> {
        // A row that does not claim the flag cannot conflict, so no query is made and any number
        // of rows may have it off.
        if (ds.field(flag).isNull() || ds.field(flag).asInteger() != 1)
            return std::nullopt;
        QString sql = u"SELECT * FROM "_s + table + u" WHERE ("_s + flag + u" = 1)"_s;
        Params params;
        // With a scope, only rows sharing the same value compete. Two products may each have a
        // default price, but one product may not have two.
        if (!scopeColumn.isEmpty()) {
            sql += u" AND ("_s + scopeColumn + u" = :scope)"_s;
            params.insert(u"scope"_s, ds.field(scopeColumn).value());
        }
        // An edited row that already holds the flag would otherwise find itself and be refused. A
        // row being inserted is not in the table yet and needs no exclusion.
        if (ds.state() != DataSetState::Insert) {
            sql += u" AND (id <> :id)"_s;
            params.insert(u"id"_s, ds.field(u"id"_s).value());
        }
        const morvane::db::ResultSet rows = m_connection.ADOConnection().query(sql, params);
        if (rows.rows.empty())
            return std::nullopt;
        // A holder without a Name column gives an empty string, which still counts as found.
        // Callers must therefore test whether the optional is set, not whether the text is empty.
        return rows.indexOf(u"Name"_s) >= 0 ? rows.value(0, u"Name"_s).toString() : QString();
    };
    const auto refuseFor = [&](const QString &name) {
        refuse(nameArgument ? msgFormat(messageKey, name) : msg(messageKey));
    };
    if (const auto name = holder())
        refuseFor(*name);
    try {
        m_modify.SaveRecordSql(table, ds);
    } catch (const morvane::db::DbError &) {
        // Another user set the flag in the meantime: the unique index refused this row.
        if (const auto name = holder())
            refuseFor(*name);
        // No other holder was found, so the failure had a different cause and the original error
        // is passed on unchanged.
        throw;
    }
}

void TdmSales::currencyRateBeforePost(DataSet &ds)
{
    const morvane::db::Field &count = ds.field(u"CurCount"_s);
    // GetCurrencyRate divides by this count, so zero, negative and missing values are stopped
    // before they are stored.
    if (count.isNull() || count.asInteger() <= 0)
        refuse(msg(u"msgCurrencyRateUnitCount"_s));
    const QDateTime begin = ds.field(u"DateBegin"_s).asDateTime();
    const QDateTime end = ds.field(u"DateEnd"_s).asDateTime();
    // The test runs after the row is written, inside the writer's transaction, so that two users
    // cannot enter overlapping periods at once; a conflict rolls the row back, and only then is the
    // warning shown.
    struct Overlap
    {
    };
    try {
        // Two periods overlap when one begins inside the other, with both ends included. Against 1
        // to 10 March, a new period of 5 to 20 March meets the first test and 25 February to 3
        // March the second; one that starts on 11 March meets neither. The row is already written
        // at this point, so its own id must be left out or it would conflict with itself.
        m_modify.SaveRecordSql(u"xr_CurrencyRate"_s, ds, {}, [&](qint64 id, bool) {
            const morvane::db::ResultSet hits = m_connection.ADOConnection().query(
                u"SELECT cr.id FROM xr_CurrencyRate cr WHERE cr.Currency_id = :Currency_id AND "
                u"((cr.DateBegin <= :DateBegin AND :DateBegin <= cr.DateEnd) OR "
                u"(:DateBegin <= cr.DateBegin AND cr.DateBegin <= :DateEnd)) AND cr.id <> :id"_s,
                {{u"Currency_id"_s, ds.field(u"Currency_id"_s).value()},
                 {u"DateBegin"_s, begin},
                 {u"DateEnd"_s, end},
                 {u"id"_s, id}});
            // A private type separates this case from database errors, so the handler below
            // catches nothing else.
            if (!hits.rows.empty())
                throw Overlap();
        });
    } catch (const Overlap &) {
        // A period of a single day is reported with one date instead of a range with two equal
        // ends.
        refuse(begin.date() != end.date()
                   ? msgFormat(u"msgRateForDateRangeExists"_s, FormatShortDate(begin), FormatShortDate(end))
                   : msgFormat(u"msgRateForDateExists"_s, FormatShortDate(begin)));
    }
}

// Returns the value of one unit of the currency on the given date. The base currency is 1 by
// definition and needs no rate rows. When no period covers the date the result is NoCurrencyRate,
// which callers must test for before calculating with it.
Money TdmSales::GetCurrencyRate(qint64 currencyId, const QDateTime &date)
{
    morvane::db::Connection &db = m_connection.ADOConnection();
    if (db.scalar(u"SELECT isDefault FROM xr_Currency WHERE id = :id"_s, {{u"id"_s, currencyId}}).toInt() ==
        1)
        return Money::fromInt(1);
    // Both ends of the period count as covered. If several rows match, the sort makes the one with
    // the earliest start win.
    const morvane::db::ResultSet rates =
        db.query(u"SELECT cr.Rate, cr.CurCount FROM xr_CurrencyRate cr WHERE cr.Currency_id = :Currency_id "
                 u"AND cr.DateBegin <= :ADate AND :ADate <= cr.DateEnd ORDER BY cr.DateBegin"_s,
                 {{u"Currency_id"_s, currencyId}, {u"ADate"_s, DateOnly(date)}});
    if (rates.rows.empty())
        return NoCurrencyRate;
    const qint64 units = rates.value(0, u"CurCount"_s).toLongLong();
    // Rows can reach the table by ways other than currencyRateBeforePost, so the divisor is
    // checked again here.
    if (units <= 0)
        throw morvane::Error(msg(u"msgCurrencyRateUnitCount"_s));
    // Rates are stored for CurCount units: a rate of 1250 per 100 units gives 12.5 for one.
    return Money::fromVariant(rates.value(0, u"Rate"_s)) / units;
}

// Plans the stages of a sale one after another from a start date the user confirms. False means
// that nothing was changed: no sale type, no date, or no consent to replace existing stages. All
// questions come before the transaction starts, so it is never kept open while a dialog waits.
bool TdmSales::GenerateSaleStages(qint64 saleId, qint64 saleTypeId, const QDate &proposedDate)
{
    if (saleTypeId == 0) {
        warn(msg(u"cmdSaleProjectTypeMustBeSet"_s));
        return false;
    }
    // An invalid proposal falls back to today, so the dialog opens with a usable date.
    const std::optional<QDate> entered = AskDate(proposedDate.isValid() ? proposedDate : now().date());
    if (!entered)
        return false;
    const QDate start = *entered;

    morvane::db::Connection &db = m_connection.ADOConnection();
    const Params sale{{u"Sale_id"_s, saleId}};
    const bool hasStages =
        db.scalar(u"SELECT COUNT(*) FROM xr_SaleStageInSale WHERE Sale_id = :Sale_id"_s, sale).toLongLong() >
        0;
    // Asked only when stages exist, with No as the preselected answer, because going on deletes
    // the present plan including its actual dates.
    if (hasStages && AskUser(msg(u"msgReplaceSaleStages"_s), mtConfirmation, {mbYes, mbNo}, 0, mbNo) != mrYes)
        return false;
    const morvane::db::ResultSet stages = db.query(
        u"SELECT id, AverageDuration FROM xr_SaleStage WHERE SaleType_id = :SaleType_id ORDER BY OrderNumber"_s,
        {{u"SaleType_id"_s, saleTypeId}});

    // The deletion and the new rows are committed together, so a sale is not left with half a
    // plan. A type without stage definitions clears the old rows, adds none and still returns
    // true.
    morvane::db::Transaction transaction(db);
    if (hasStages)
        db.exec(u"DELETE FROM xr_SaleStageInSale WHERE Sale_id = :Sale_id"_s, sale);
    QDate next = start;
    for (std::size_t i = 0; i < stages.rows.size(); ++i) {
        const QDate begin = next;
        const int duration = stages.value(i, u"AverageDuration"_s).toInt();
        QDate end = next;
        // The end day belongs to the stage, hence the minus one: three days from a Thursday first
        // give Saturday as the end and Sunday as the next start. A stage without a duration begins
        // and ends on the same day and does not move the next start.
        if (duration > 0) {
            end = next.addDays(duration - 1);
            next = next.addDays(duration);
        }
        // The span is passed as a number of working days, and the weekend days met on the way push
        // both dates back. In the Thursday example two are counted, so the end moves from Saturday
        // to Monday and the next start from Sunday to Tuesday.
        const int weekend = CountWeekendDays(int(begin.daysTo(end)) + 1, begin);
        next = next.addDays(weekend);
        end = end.addDays(weekend);
        db.exec(u"INSERT INTO xr_SaleStageInSale (Sale_id, SaleStage_id, DateBegin, DateEnd) "
                u"VALUES (:Sale_id, :SaleStage_id, :DateBegin, :DateEnd)"_s,
                {{u"Sale_id"_s, saleId},
                 {u"SaleStage_id"_s, stages.value(i, u"id"_s)},
                 {u"DateBegin"_s, begin},
                 {u"DateEnd"_s, end}});
    }
    transaction.commit();
    return true;
}

// Carries the effects of a process item over to a sale: a new state, the end of one stage and the
// start of another. A zero id or an unknown item changes nothing. The updates go straight to the
// tables and not through cdSale, so the save handler of that list, with its stamps and rights,
// does not run.
void TdmSales::ApplyProcessItemToSale(qint64 saleId, qint64 processItemId)
{
    if (saleId == 0 || processItemId == 0)
        return;
    morvane::db::Connection &db = m_connection.ADOConnection();
    const morvane::db::ResultSet item =
        db.query(u"SELECT SaleState_id, SaleStage_id, StopStage_id FROM xr_ProcessItem WHERE id = :id"_s,
                 {{u"id"_s, processItemId}});
    if (item.rows.empty())
        return;
    // A null column converts to 0, and 0 is read below as "not set", so each of the three effects
    // is optional.
    const qint64 state = item.value(0, u"SaleState_id"_s).toLongLong();
    const qint64 stage = item.value(0, u"SaleStage_id"_s).toLongLong();
    const qint64 stopStage = item.value(0, u"StopStage_id"_s).toLongLong();
    const QDateTime stamp = now();
    morvane::db::Transaction transaction(db);
    if (state != 0)
        db.exec(u"UPDATE xr_Sale SET SaleState_id = :SaleState_id WHERE xr_Sale.id = :id"_s,
                {{u"SaleState_id"_s, state}, {u"id"_s, saleId}});
    // The column name is joined into the SQL, so only fixed names may be passed, as the two calls
    // below do. If the sale does not have the stage, the update matches no row and nothing is
    // added.
    const auto stampStage = [&](const QString &column, qint64 stageId) {
        db.exec(u"UPDATE xr_SaleStageInSale SET "_s + column +
                    u" = :stamp WHERE Sale_id = :Sale_id AND "
                    u"SaleStage_id = :SaleStage_id"_s,
                {{u"stamp"_s, stamp}, {u"Sale_id"_s, saleId}, {u"SaleStage_id"_s, stageId}});
    };
    // Both calls use the time taken before the transaction, so the stage that stops and the one
    // that starts meet at exactly the same moment.
    if (stopStage != 0)
        stampStage(u"ActualDateEnd"_s, stopStage);
    if (stage != 0)
        stampStage(u"ActualDateBegin"_s, stage);
    transaction.commit();
}
