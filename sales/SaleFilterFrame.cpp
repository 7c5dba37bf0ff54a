/*
 * Builds the sales filter: a fixed table of fields and two user-dependent lookups go into the
 * filter box, and SQL templates turn the placeholder fields into conditions on xr_Sale. A field
 * whose column starts with # has no table of its own; its condition comes from the template stored
 * under the same key, so the field list and the templates must keep matching names. Lookup values
 * are read through callbacks when they are asked for, not when the frame is built. A mouse press
 * on the box refreshes the data modules' lookups before the box handles the press.
 */
#include "SaleFilterFrame.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "Field.h"
#include "FilterBox.h"
#include "InvoiceDataModule.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "ServiceRoutines.h"

#include <QEvent>

using namespace Qt::StringLiterals;
namespace flt = morvane::filter;
using morvane::db::DataSet;

namespace {

using flt::Category;

// A list's rows ("id", "Name") as lookup values, the list opened on first use.
std::function<std::vector<flt::LookupItem>()> listReader(std::function<DataSet *()> list)
{
    // The callback runs list() on each call, so a data module created or reopened after the filter
    // was built is still picked up.
    return [list] {
        std::vector<flt::LookupItem> items;
        DataSet *ds = list();
        // A null list, as the invoice entries give while dmInvoice is null, yields no items.
        if (!ds)
            return items;
        // Opened only when closed; an active list is read as it stands, and its freshness is left
        // to PSCFltBoxMouseDown.
        if (!ds->isActive() && dmConnection)
            OpenList(*dmConnection, *ds);
        const morvane::db::Field *id = ds->findField(u"id"_s);
        const morvane::db::Field *name = ds->findField(u"Name"_s);
        // A list lacking either column gives an empty lookup instead of a failed read.
        if (!id || !name)
            return items;
        // Rows are read by index through valueAt, so the dataset's current record does not move.
        for (int r = 0; r < ds->rowCount(); ++r)
            items.push_back(
                {ds->valueAt(r, id->index()).toLongLong(), ds->valueAt(r, name->index()).toString()});
        return items;
    };
}

// One row of the field table. list stays empty for text, number and date fields; addFields sets a
// lookup only when it is present.
struct TFieldDef
{
    const char16_t *caption;
    const char16_t *column; // a column of xr_Sale, or a placeholder key ("#orderamount#")
    Category category;
    std::function<DataSet *()> list = {};
};

// The order of the rows sets the tags given in addFields, so a row inserted in the middle shifts
// the tags after it. A new # column also needs an entry in Templates().
const std::vector<TFieldDef> &fieldDefs()
{
    // Built once, yet the lambdas read the global module pointers only when called. dmMain and
    // dmSales must exist by then; dmInvoice may be null.
    static const std::vector<TFieldDef> defs = {
        {u"Opportunity: Name", u"Name", Category::Text},
        {u"Opportunity: CompanyName", u"Company_id", Category::Lookup,
         [] { return dmMain->cdCompanyLookup; }},
        {u"Opportunity: Probability", u"Probability", Category::Number},
        {u"Opportunity: Amount with tax", u"AmountWithTax", Category::Number},
        {u"Opportunity: Status", u"SaleState_id", Category::Lookup, [] { return dmSales->cdSaleState; }},
        {u"Opportunity: Type", u"SaleType_id", Category::Lookup, [] { return dmSales->cdSaleType; }},
        {u"Opportunity: Product", u"#productinsale#", Category::Lookup,
         [] { return dmSales->cdProductLookup; }},
        {u"Order: Amount", u"#orderamount#", Category::Number},
        {u"Order: Payment amount", u"#orderpaymentamount#", Category::Number},
        {u"Order: Order date", u"#orderdatebegin#", Category::Date},
        {u"Order: Payment date", u"#orderdateend#", Category::Date},
        {u"Order: Payment type", u"#orderpaymentype#", Category::Lookup,
         [] { return dmInvoice ? dmInvoice->cdInvoicePaymentType : nullptr; }},
        {u"Order: Status", u"#orderstate#", Category::Lookup,
         [] { return dmInvoice ? dmInvoice->cdInvoiceState : nullptr; }},
        {u"Company: #activitytype#", u"#activitytype#", Category::Lookup,
         [] { return dmMain->cdActivityType; }},
        {u"Contact: Company as text", u"#companycontain#", Category::Text},
        {u"Company: CompanyType_id", u"#companytype_id#", Category::Lookup,
         [] { return dmMain->cdCompanyType; }},
        {u"Company: CompanyIndustry_id", u"#industry_id#", Category::Lookup,
         [] { return dmMain->cdIndustry; }},
    };
    return defs;
}

} // namespace

// The keys have the form [table].[column] with an empty table, as addFields leaves it for #
// columns. With > for #SIGN# and 1000 for #VALUE#, the order amount becomes "((select Sum(Amount)
// ...) > 1000)". A sale without invoices has a NULL sum, so an ordinary comparison leaves it out.
// Each template holds its own subquery, so two invoice conditions may be met by two different
// invoices of one sale.
const QList<std::pair<QString, QString>> &TfmSaleFilter::Templates()
{
    // The invoice sums add their amounts exactly (the money sum of the database layer).
    static const QList<std::pair<QString, QString>> templates = {
        {u"[].[#productinsale#]"_s,
         u"xr_Sale.id in (Select Sale_id From xr_ProductInSale where xr_ProductInSale.Product_id #SIGN# #VALUE#)"_s},
        {u"[].[#orderamount#]"_s,
         u"((select Sum(Amount) from xr_InvoiceInSale where xr_InvoiceInSale.sale_id = xr_sale.id) "
         u"#SIGN# #VALUE#)"_s},
        {u"[].[#orderdatebegin#]"_s,
         u"(Exists (select id from xr_InvoiceInSale where xr_InvoiceInSale.sale_id = xr_sale.id and "
         u"InvoiceDate #SIGN# #VALUE#))"_s},
        {u"[].[#orderdateend#]"_s,
         u"(Exists (select id from xr_InvoiceInSale where xr_InvoiceInSale.Sale_id = xr_Sale.id and "
         u"PaymentDate #SIGN# #VALUE#))"_s},
        {u"[].[#orderpaymentamount#]"_s,
         u"((select Sum(PaymentAmount) from xr_InvoiceInSale where xr_InvoiceInSale.Sale_id = xr_Sale.id) "
         u"#SIGN# #VALUE#)"_s},
        {u"[].[#orderpaymentype#]"_s,
         u"(xr_Sale.id in (SELECT xr_InvoiceInSale.Sale_id FROM xr_InvoiceInSale WHERE "
         u"xr_InvoiceInSale.InvoicePaymentType_id #SIGN# #VALUE#))"_s},
        {u"[].[#orderstate#]"_s,
         u"(xr_Sale.id in (SELECT xr_InvoiceInSale.Sale_id FROM xr_InvoiceInSale WHERE "
         u"xr_InvoiceInSale.InvoiceState_id #SIGN# #VALUE#))"_s},
        {u"[].[#companygroup_id#]"_s,
         u"xr_Sale.Company_id in (Select Company_id From xr_CompanyInGroup where CompanyGroup_id #SIGN# #VALUE#)"_s},
        {u"[].[#activitytype#]"_s,
         u"xr_Sale.Company_id in (Select Company_id From xr_CompanyActivity where ActivityType_id #SIGN# "
         u"#VALUE#)"_s},
        {u"[].[#companytype_id#]"_s,
         u"xr_Sale.Company_id in (Select id From xr_company where CompanyType_id #SIGN# #VALUE#)"_s},
        {u"[].[#industry_id#]"_s,
         u"xr_Sale.company_id in (Select Company_id From xr_CompanyActivity where industry_id #SIGN# #VALUE#)"_s},
        {u"[].[#companycontain#]"_s,
         u"xr_Sale.company_id in (Select id From xr_Company where xr_Company.Name #SIGN# #VALUE#)"_s},
    };
    return templates;
}

// The rights clause is added only for a non-administrator, and AddLookupFields passes Contact_id
// in just that case; the two tests must stay in step.
QString TfmSaleFilter::ResponsibleListSql(bool admin)
{
    QString sql = u"select id, Name from xr_contact where (isWorker=1) "_s;
    if (!admin)
        sql += u" AND "_s + TdmAdmin::RightsClause(u"xr_Contact"_s, u"xr_admContactRight"_s);
    return sql + u" order by name"_s;
}

// A group whose IsFiltered is NULL needs its own test, because NULL <> 1 is not true in SQL and
// would drop the row.
QString TfmSaleFilter::CompanyGroupListSql()
{
    // The user's id is bound, not written into the text.
    return u"SELECT id, name FROM xr_CompanyGroup WHERE ((xr_CompanyGroup.IsPrivate = 0) or "
           u"(xr_CompanyGroup.Owner_id = :Contact_id)) and ((IsFiltered IS NULL) or (IsFiltered <> 1)) "
           u"order by name"_s;
}

// The fields are added here, in the derived constructor, because a virtual call made while the
// base is being built would reach only the base's own versions. The templates are applied after
// both groups of fields are in place.
TfmSaleFilter::TfmSaleFilter(QWidget *owner, morvane::db::Connection *connection)
    : TfmFilterTemplate(owner, connection)
{
    setObjectName(u"fmSaleFilter"_s);
    SetSection(3, u"xr_Sale.id"_s, u"xr_SaleInfo"_s);
    addFields();
    AddLookupFields();
    ApplyFilterTemplates();
    pnlSaveForGroup->hide();
    PSCFltBox->installEventFilter(this);
}

// Tags count up from 101 in table order: the first field gets 101, the seventeenth 117.
void TfmSaleFilter::addFields()
{
    int tag = 100;
    for (const TFieldDef &def : fieldDefs()) {
        ++tag;
        flt::Field f;
        f.category = def.category;
        f.tag = tag;
        const QString column = QString::fromUtf16(def.column);
        // Only real columns get the table. "Name" becomes "xr_Sale.Name", while "#orderamount#"
        // keeps an empty table and is named by its key alone.
        if (!column.startsWith(u'#'))
            f.table = u"xr_Sale"_s;
        f.column = column;
        f.name = f.table.isEmpty() ? column : f.table + u'.' + column;
        if (def.list)
            f.lookup = listReader(def.list);
        AddField(std::move(f), QString::fromUtf16(def.caption));
    }
    PSCFltBox->rebuild();
}

// The base's templates go in first, then the sales ones are set over them by key.
void TfmSaleFilter::ApplyFilterTemplates()
{
    TfmFilterTemplate::ApplyFilterTemplates();
    for (const auto &[key, sql] : Templates())
        ReplaceFilterTemplate(key, sql, u" "_s, u" "_s);
}

// The company groups bind Contact_id for an administrator too, since their statement contains it
// in both cases; the responsible list binds it only with the rights clause.
void TfmSaleFilter::AddLookupFields()
{
    TfmFilterTemplate::AddLookupFields();
    const morvane::db::Params user{{u"Contact_id"_s, CurrentUserId}};
    AddLookupField(ResponsibleListSql(CurrentUserIsAdmin), u"Responsible_id"_s, u"xr_Sale"_s, 1,
                   u"Opportunity: AccountManager_id"_s, CurrentUserIsAdmin ? morvane::db::Params{} : user);
    AddLookupField(CompanyGroupListSql(), u"#companygroup_id#"_s, {}, 2, u"Company: group_id"_s, user);
}

// The lookups are refreshed before the box sees the press, so a list opened by that press shows
// the new rows. The event is then passed on with the base's answer and not swallowed.
bool TfmSaleFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PSCFltBox && event->type() == QEvent::MouseButtonPress)
        PSCFltBoxMouseDown();
    return TfmFilterTemplate::eventFilter(watched, event);
}

// Each module is tested by itself, so one that is not there does not keep the others from
// refreshing.
void TfmSaleFilter::PSCFltBoxMouseDown()
{
    if (dmSales)
        dmSales->RefreshLookups();
    if (dmMain)
        dmMain->RefreshLookups();
    if (dmMarketing)
        dmMarketing->OpenEventLookup();
}
