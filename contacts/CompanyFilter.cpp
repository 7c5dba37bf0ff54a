/*
 * Builds the fields a user can filter companies by and the SQL each one turns into. A static table
 * of definitions supplies most fields; worker, group and product group lookups are added by query.
 * A field on a plain column carries the table name xr_Company, while a field with a #placeholder#
 * column carries no table and gets its condition from the template of that key. Tables and value
 * lists are checked while the constructor runs, so they must be in place before the filter is
 * created.
 */
#include "CompanyFilter.h"

#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "Field.h"
#include "FilterBox.h"
#include "MainDataModule.h"
#include "SalesDataModule.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QEvent>
#include <QSqlDatabase>
#include <QStringList>

using namespace Qt::StringLiterals;
namespace flt = morvane::filter;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

using flt::Category;

// A list's rows ("id", "Name") as lookup values, the list opened on first use.
std::function<std::vector<flt::LookupItem>()> listReader(DataSet *list)
{
    // The function returned holds the bare pointer, so the list has to outlive the filter fields
    // that use it. Nothing is read here: the rows are fetched when the filter asks for values, and
    // again on each later call, so a list reopened meanwhile shows its new rows.
    return [list] {
        std::vector<flt::LookupItem> items;
        if (!list)
            return items;
        if (!list->isActive() && dmConnection)
            OpenList(*dmConnection, *list);
        const morvane::db::Field *id = list->findField(u"id"_s);
        const morvane::db::Field *name = list->findField(u"Name"_s);
        if (!id || !name)
            return items;
        for (int r = 0; r < list->rowCount(); ++r)
            items.push_back(
                {list->valueAt(r, id->index()).toLongLong(), list->valueAt(r, name->index()).toString()});
        return items;
    };
}

// One row of the field table, turned into a filter field by addFields. An empty list function
// means the field takes no lookup; a function that returns null means its list is absent, and the
// field is then dropped.
struct TFieldDef
{
    const char16_t *caption;
    const char16_t *column; // a column of xr_Company, or a placeholder key ("#phone#")
    Category category;
    std::function<DataSet *()> list = {};
    // Tables the placeholder's template reads besides xr_Company; the field waits for them.
    QStringList tables = {};
};

// QMap::value gives a null pointer for an unknown name, which addFields reads as a list that is
// not there.
DataSet *other(const char16_t *name)
{
    return TfmCompanyFilter::OtherLists().value(QString::fromUtf16(name));
}

// Built once, on the first call. The lists are functions, not pointers, so each new filter asks
// the data modules afresh. dmSales and dmAddInfo may be null and their fields then drop out;
// dmMain is used unchecked and must exist before a filter is created. The position of a row fixes
// its tag in addFields, so a row put in the middle shifts the tags after it.
const std::vector<TFieldDef> &fieldDefs()
{
    static const std::vector<TFieldDef> defs = {
        {u"Company: CompanyName", u"Name", Category::Text},
        {u"Company: Phone", u"#phone#", Category::Text},
        {u"Company: EMailAddress", u"EMailAddress", Category::Text},
        {u"Company: Address", u"Address", Category::Text},
        {u"Company: PostCode", u"PostCode", Category::Text},
        {u"Company: WEBAddress", u"WEBAddress", Category::Text},
        {u"Company: Industry_id", u"#industry_id#", Category::Lookup, [] { return dmMain->cdIndustry; }},
        {u"Company: City_id", u"City_id", Category::Lookup, [] { return dmMain->cdCity; }},
        {u"Company: Country_id", u"Country_id", Category::Lookup, [] { return dmMain->cdCountry; }},
        {u"Company: Region_id", u"Region_id", Category::Lookup, [] { return dmMain->cdRegion; }},
        {u"Company: CompanyType_id", u"CompanyType_id", Category::Lookup,
         [] { return dmMain->cdCompanyType; }},
        {u"Company: AccountNumber", u"AccountNumber", Category::Text},
        {u"Company: Bank_id", u"Bank_id", Category::Lookup, [] { return dmMain->cdBank; }},
        {u"Company: FullName", u"FullName", Category::Text},
        {u"Company: Code", u"Code", Category::Text},
        {u"Company: CreateDate", u"CreateDate", Category::Date},
        {u"Company: EditDate", u"EditDate", Category::Date},
        {u"Opportunity: Project amount", u"#amountwithtax#", Category::Number},
        {u"Order: product",
         u"#product#",
         Category::Lookup,
         [] { return dmSales ? dmSales->cdProductLookup : nullptr; },
         {u"xr_ProductInInvoice"_s}},
        {u"Company: loyalty_id",
         u"#loyalty_id#",
         Category::Lookup,
         [] { return dmAddInfo ? dmAddInfo->cdLoyaltyType : nullptr; },
         {u"xr_CompanyLoyalty"_s}},
        {u"Company: #activitytype#", u"#activitytype#", Category::Lookup,
         [] { return dmMain->cdActivityType; }},
        {u"Order: Amount", u"#orderamount#", Category::Number},
        {u"Order: Payment amount", u"#orderpaymentamount#", Category::Number},
        {u"Order: Order date", u"#orderdatebegin#", Category::Date},
        {u"Order: Payment date", u"#orderdateend#", Category::Date},
        {u"Order: Payment type", u"#orderpaymentype#", Category::Lookup,
         [] { return other(u"cdInvoicePaymentType"); }},
        {u"Order: Status", u"#orderstate#", Category::Lookup, [] { return other(u"cdInvoiceState"); }},
        {u"Order: Type", u"#ordertype#", Category::Lookup,
         [] { return dmSales ? dmSales->cdInvoiceType : nullptr; }},
        {u"Company: Source",
         u"#source#",
         Category::Lookup,
         [] { return dmMain->cdSource; },
         {u"xr_CompanySource"_s}},
        {u"Campaign with responce: Name",
         u"#eventwithresponse#",
         Category::Lookup,
         [] { return other(u"cdEventLookup"); },
         {u"xr_EventMember"_s}},
        {u"Campaign without responce: Name",
         u"#eventwithoutresponse#",
         Category::Lookup,
         [] { return other(u"cdEventLookup"); },
         {u"xr_EventMember"_s}},
        {u"Opportunity: Start date", u"#saledatebegin#", Category::Date},
        {u"Opportunity: Closed by", u"#saledateend#", Category::Date},
        {u"Opportunity: Product", u"#productinsale#", Category::Lookup,
         [] { return dmSales ? dmSales->cdProductLookup : nullptr; }},
        {u"Opportunity: Probability", u"#saleprobability#", Category::Number},
        {u"Opportunity: Type", u"#saletype#", Category::Lookup,
         [] { return dmSales ? dmSales->cdSaleType : nullptr; }},
        {u"Opportunity: Status", u"#SaleState#", Category::Lookup,
         [] { return dmSales ? dmSales->cdSaleState : nullptr; }},
        {u"Products interest: Start date",
         u"#interestdatebegin#",
         Category::Date,
         {},
         {u"xr_CompanyProductInterest"_s}},
        {u"Products interest: Closed by",
         u"#interestdateend#",
         Category::Date,
         {},
         {u"xr_CompanyProductInterest"_s}},
        {u"Competitors activity: Company name",
         u"#Competitor#",
         Category::Lookup,
         [] { return dmMain->cdCompanyLookup; },
         {u"xr_CompanyPlan"_s}},
        {u"Task: Type", u"#tasktype#", Category::Lookup, [] { return other(u"cdTaskType"); }},
    };
    return defs;
}

// The workers a user may see; the administrator sees them all.
QString workersSql()
{
    // The rights clause is left out for the administrator, and AddLookupFields leaves out the
    // Contact_id parameter on the same test. Change the two together, or the query and its
    // parameters stop matching.
    QString sql = u"select id, Name from xr_contact where (isWorker=1) "_s;
    if (!CurrentUserIsAdmin)
        sql += u" AND "_s + TdmAdmin::RightsClause(u"xr_Contact"_s, u"xr_admContactRight"_s);
    return sql + u" order by Name"_s;
}

// Static groups a user sees: public ones and his own private ones.
QString staticGroupsSql(const QString &table)
{
    // :Contact_id has to be bound for the administrator too, since he also sees just his own
    // private groups. A null IsFiltered counts as static, like 0. The table name is pasted into
    // the text, so pass constants, not input.
    return u"SELECT id, Name FROM "_s + table +
           u" WHERE ((IsPrivate = 0) OR (Owner_id = :Contact_id)) AND ((IsFiltered IS NULL) OR (IsFiltered "
           u"<> 1)) "
           u"ORDER BY Name"_s;
}

} // namespace

// One map for all filters, empty until the program fills it. That has to happen before a filter is
// created, because addFields looks the names up once, in the constructor.
QMap<QString, DataSet *> &TfmCompanyFilter::OtherLists()
{
    static QMap<QString, DataSet *> lists;
    return lists;
}

// Each condition carries the marks #SIGN# and #VALUE# for the comparison and the value. With = and
// 5, #activitytype# reads xr_Company.id in (Select Company_id From xr_CompanyActivity where
// ActivityType_id = 5). The empty brackets in a key are the missing table name, and the rest
// repeats the column from fieldDefs or AddLookupFields letter for letter, as in #SaleState#.
const QList<std::pair<QString, QString>> &TfmCompanyFilter::Templates()
{
    // Amounts compare a sum over the company's rows. In SQL the sum of no rows is null, so a
    // company without sales meets no comparison, not even less than 100. The date conditions hold
    // as soon as one row fits, so two of them may be met by two different orders.
    static const QList<std::pair<QString, QString>> templates = {
        {u"[].[#activitytype#]"_s,
         u"xr_Company.id in (Select Company_id From xr_CompanyActivity where ActivityType_id #SIGN# #VALUE#)"_s},
        {u"[].[#group_id#]"_s,
         u"xr_Company.id in (Select Company_id From xr_CompanyInGroup where CompanyGroup_id #SIGN# #VALUE#)"_s},
        {u"[].[#contactgroup_id#]"_s,
         u"xr_Company.id in (SELECT xr_Contact.Company_id FROM xr_ContactInGroup INNER JOIN xr_Contact ON "
         u"xr_ContactInGroup.Contact_id = xr_Contact.ID WHERE xr_ContactInGroup.Group_id #SIGN# #VALUE#)"_s},
        {u"[].[#industry_id#]"_s,
         u"xr_Company.id in (Select Company_id From xr_CompanyActivity where industry_id #SIGN# #VALUE#)"_s},
        {u"[].[#loyalty_id#]"_s,
         u"xr_Company.id in (Select Subj_id From xr_CompanyLoyalty where Loyalty_id #SIGN# #VALUE#)"_s},
        {u"[].[#product#]"_s,
         u"(xr_Company.id in (SELECT xr_InvoiceInSale.Company_id FROM xr_ProductInInvoice LEFT OUTER JOIN "
         u"xr_InvoiceInSale ON xr_ProductInInvoice.Invoice_id = xr_InvoiceInSale.id WHERE "
         u"xr_ProductInInvoice.Product_id #SIGN# #VALUE#))"_s},
        {u"[].[#amountwithtax#]"_s,
         u"((select Sum(AmountWithTax) from xr_sale where xr_sale.company_id = xr_company.id) #SIGN# #VALUE#)"_s},
        {u"[].[#phone#]"_s, u"(xr_Company.Phone1 #SIGN# #VALUE#) or (xr_Company.Phone2 #SIGN# #VALUE#) or "
                            u"(xr_Company.Phone3 #SIGN# #VALUE#)"_s},
        {u"[].[#saleprobability#]"_s,
         u"(xr_Company.id in (SELECT xr_Sale.Company_id FROM xr_Sale where Probability #SIGN# #VALUE#))"_s},
        {u"[].[#orderamount#]"_s,
         u"((select Sum(Amount) from xr_InvoiceInSale where xr_InvoiceInSale.company_id = "
         u"xr_company.id) #SIGN# #VALUE#)"_s},
        {u"[].[#orderdatebegin#]"_s,
         u"(Exists (select id from xr_InvoiceInSale where xr_InvoiceInSale.company_id = "
         u"xr_company.id and InvoiceDate #SIGN# #VALUE#))"_s},
        {u"[].[#orderdateend#]"_s,
         u"(Exists (select id from xr_InvoiceInSale where xr_InvoiceInSale.company_id = "
         u"xr_company.id and PaymentDate #SIGN# #VALUE#))"_s},
        {u"[].[#orderpaymentamount#]"_s, u"((select Sum(PaymentAmount) from xr_InvoiceInSale where "
                                         u"xr_InvoiceInSale.company_id = xr_company.id) #SIGN# #VALUE#)"_s},
        {u"[].[#orderpaymentype#]"_s,
         u"(xr_Company.id in (SELECT xr_InvoiceInSale.company_id FROM xr_InvoiceInSale WHERE "
         u"xr_InvoiceInSale.InvoicePaymentType_id #SIGN# #VALUE#))"_s},
        {u"[].[#orderstate#]"_s,
         u"(xr_Company.id in (SELECT xr_InvoiceInSale.company_id FROM xr_InvoiceInSale "
         u"WHERE xr_InvoiceInSale.InvoiceState_id #SIGN# #VALUE#))"_s},
        {u"[].[#source#]"_s,
         u"(xr_Company.id in (SELECT xr_CompanySource.Subj_id FROM xr_CompanySource WHERE "
         u"xr_CompanySource.Source_id #SIGN# #VALUE#))"_s},
        {u"[].[#eventwithresponse#]"_s,
         u"(xr_Company.id in (SELECT Company_id FROM xr_EventMember WHERE (HasResponse = 1) and "
         u"(xr_EventMember.MarketingEvent_id #SIGN# #VALUE#)))"_s},
        {u"[].[#eventwithoutresponse#]"_s,
         u"(xr_Company.id in (SELECT Company_id FROM xr_EventMember WHERE (HasResponse = 0) and "
         u"(xr_EventMember.MarketingEvent_id #SIGN# #VALUE#)))"_s},
        {u"[].[#saledatebegin#]"_s,
         u"(Exists (select id from xr_Sale where xr_Sale.company_id = xr_company.id and "
         u"StartDate #SIGN# #VALUE#))"_s},
        {u"[].[#saledateend#]"_s,
         u"(Exists (select id from xr_Sale where xr_Sale.company_id = xr_company.id and "
         u"CloseByDate #SIGN# #VALUE#))"_s},
        {u"[].[#interestdatebegin#]"_s,
         u"(Exists (select id from xr_CompanyProductInterest where xr_CompanyProductInterest.subj_id = "
         u"xr_company.id and DateBegin #SIGN# #VALUE#))"_s},
        {u"[].[#interestdateend#]"_s,
         u"(Exists (select id from xr_CompanyProductInterest where xr_CompanyProductInterest.subj_id = "
         u"xr_company.id and DateEnd #SIGN# #VALUE#))"_s},
        {u"[].[#interestproductgroup_id#]"_s,
         u"(Exists (select id from xr_CompanyProductInterest where xr_CompanyProductInterest.subj_id = "
         u"xr_company.id and ProductGroup_id #SIGN# #VALUE#))"_s},
        {u"[].[#Competitor#]"_s, u"(Exists (select id from xr_CompanyPlan where xr_CompanyPlan.subj_id = "
                                 u"xr_company.id and Supplier_id #SIGN# #VALUE#))"_s},
        {u"[].[#saletype#]"_s,
         u"(xr_Company.id in (SELECT xr_Sale.Company_id FROM xr_Sale where SaleType_id #SIGN# #VALUE#))"_s},
        {u"[].[#SaleState#]"_s,
         u"(xr_Company.id in (SELECT xr_Sale.Company_id FROM xr_Sale where SaleState_id #SIGN# #VALUE#))"_s},
        {u"[].[#ordertype#]"_s,
         u"(xr_Company.id in (SELECT xr_InvoiceInSale.company_id FROM xr_InvoiceInSale "
         u"WHERE xr_InvoiceInSale.InvoiceType_id #SIGN# #VALUE#))"_s},
        {u"[].[#tasktype#]"_s,
         u"(xr_Company.id in (SELECT xr_Task.company_id FROM xr_Task WHERE xr_Task.Type_id #SIGN# #VALUE#))"_s},
        {u"[].[#productinsale#]"_s,
         u"(xr_Company.id in (SELECT xr_Sale.company_id FROM xr_Sale WHERE xr_Sale.id IN (select Sale_id "
         u"from "
         u"xr_productInSale where xr_productInSale.Product_id #SIGN# #VALUE#)))"_s},
    };
    return templates;
}

TfmCompanyFilter::TfmCompanyFilter(QWidget *owner, morvane::db::Connection *connection)
    : TfmFilterTemplate(owner, connection)
{
    // Fields go in first and the templates last. The virtual calls below reach this class's
    // versions, not those of a class derived from it, because they are made in a constructor.
    setObjectName(u"fmCompanyFilter"_s);
    SetSection(1, u"xr_Company.id"_s, u"xr_CompanyInfo"_s);
    addFields();
    AddLookupFields();
    ApplyFilterTemplates();
    PSCFltBox->installEventFilter(this);
}

bool TfmCompanyFilter::tableExists(const QString &table) const
{
    // Servers differ in the letter case they report, so names are compared without it. The
    // database is asked on every call, which suits setup and not a loop over rows.
    return connection().database().tables().contains(table, Qt::CaseInsensitive);
}

void TfmCompanyFilter::addFields()
{
    int tag = 100;
    for (const TFieldDef &def : fieldDefs()) {
        // Counted before any field is skipped, so a tag belongs to a definition whatever the
        // database holds. Order: product is the nineteenth row and gets 119; if its table is
        // missing, the loyalty field after it still gets 120.
        ++tag;
        const bool waiting = std::any_of(def.tables.begin(), def.tables.end(),
                                         [this](const QString &t) { return !tableExists(t); });
        DataSet *list = def.list ? def.list() : nullptr;
        // A field is left out when a table it needs is missing or when its list function returned
        // null. Text, number and date fields have no such function, so a null list does not stop
        // them.
        if (waiting || (def.list && !list))
            continue;
        flt::Field f;
        f.category = def.category;
        f.tag = tag;
        const QString column = QString::fromUtf16(def.column);
        // The leading # tells a placeholder from a real column. Name becomes the field
        // xr_Company.Name, while #phone# keeps an empty table and its bare name, matching the
        // template key [].[#phone#].
        if (!column.startsWith(u'#'))
            f.table = u"xr_Company"_s;
        f.column = column;
        f.name = f.table.isEmpty() ? column : f.table + u'.' + column;
        if (list)
            f.lookup = listReader(list);
        AddField(std::move(f), QString::fromUtf16(def.caption));
    }
    PSCFltBox->rebuild();
}

void TfmCompanyFilter::ApplyFilterTemplates()
{
    // The base class goes first, since the loop then replaces templates by key; in the other order
    // its own could overwrite these.
    TfmFilterTemplate::ApplyFilterTemplates();
    // Is empty and is not empty only where a field has forms of its own.
    for (const auto &[key, sql] : Templates()) {
        // Empty means all three phones are blank, so the tests are joined by and; not empty needs
        // one filled, so they are joined by or. A company with just Phone2 set fails the first and
        // meets the second. Blank can be an empty string or null, hence the double test; <> '' is
        // enough the other way, as null never satisfies it.
        if (key == u"[].[#phone#]"_s)
            ReplaceFilterTemplate(key, sql,
                                  u"((xr_Company.Phone1 = '') or (xr_Company.Phone1 is null)) and "
                                  u"((xr_Company.Phone2 = '') or (xr_Company.Phone2 is null)) and "
                                  u"((xr_Company.Phone3 = '') or (xr_Company.Phone3 is null))"_s,
                                  u"(xr_Company.Phone1 <> '') or (xr_Company.Phone2 <> '') or "
                                  u"(xr_Company.Phone3 <> '')"_s);
        else
            ReplaceFilterTemplate(key, sql, u" "_s, u" "_s);
    }
}

void TfmCompanyFilter::AddLookupFields()
{
    TfmFilterTemplate::AddLookupFields();
    const morvane::db::Params user{{u"Contact_id"_s, CurrentUserId}};
    // The group queries name :Contact_id and get it for everybody. The administrator's worker
    // query has no rights clause, so he gets an empty set there.
    const morvane::db::Params workersParams = CurrentUserIsAdmin ? morvane::db::Params{} : user;
    // Fields on a real column pass xr_Company as the table; the group fields pass an empty one and
    // so get their condition from a template.
    AddLookupField(workersSql(), u"AccountManager_id"_s, u"xr_Company"_s, 1, u"Company: AccountManager_id"_s,
                   workersParams);
    AddLookupField(staticGroupsSql(u"xr_CompanyGroup"_s), u"#group_id#"_s, {}, 2, u"Company: group_id"_s,
                   user);
    AddLookupField(workersSql(), u"RecordCreator_id"_s, u"xr_Company"_s, 3, u"Company: RecordCreator_id"_s,
                   workersParams);
    AddLookupField(workersSql(), u"RecordModifier_id"_s, u"xr_Company"_s, 4, u"Company: RecordModifier_id"_s,
                   workersParams);
    AddLookupField(staticGroupsSql(u"xr_Group"_s), u"#contactgroup_id#"_s, {}, 5, u"Contact: group_id"_s,
                   user);
    if (tableExists(u"xr_CompanyProductInterest"_s))
        AddLookupField(u"SELECT id, name FROM xr_ProductGroup order by name"_s,
                       u"#interestproductgroup_id#"_s, {}, 6, u"Products interest: Group_id"_s);
}

bool TfmCompanyFilter::eventFilter(QObject *watched, QEvent *event)
{
    // An installed event filter runs before the watched object, so the refresh comes ahead of the
    // box's own handling of the click. The event is passed on and not swallowed, or the click
    // would be lost.
    if (watched == PSCFltBox && event->type() == QEvent::MouseButtonPress)
        PSCFltBoxMouseDown();
    return TfmFilterTemplate::eventFilter(watched, event);
}

void TfmCompanyFilter::PSCFltBoxMouseDown()
{
    if (dmMain)
        dmMain->RefreshLookups();
}
