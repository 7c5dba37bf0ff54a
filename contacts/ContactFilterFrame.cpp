/*
 * Lets contacts be filtered by their own columns and by related data such as companies, groups,
 * campaigns and invoices. The constructor first registers the fields and then the SQL templates
 * behind them. A field on a real xr_Contact column names that column, while a field with a key
 * such as #email# has no table and relies on the template under the same key. Fields and templates
 * that need an optional table are left out when the database lacks it, so the checks on both sides
 * have to agree. Lists of companies and managers are narrowed by rights for users who aren't
 * administrators.
 */
#include "ContactFilterFrame.h"

#include "AdminDataModule.h"
#include "Connection.h"
#include "ServiceRoutines.h"
#include "Translator.h"

using namespace Qt::StringLiterals;
namespace flt = morvane::filter;
using morvane::i18n::msg;

namespace {

// Tags of the fields the frame offers; the four lookup fields keep 1-4.
constexpr int FieldTagBase = 100;

// One template: key has the form [table].[column], and its table part is empty because keyed
// fields have no table. So the field #email# is found as [].[#email#]. The two null texts serve
// the "is empty" and "is not empty" conditions; a single blank means the row supplies no condition
// of its own.
struct TemplateRow
{
    const char *key;
    const char *sql;
    const char *isNull = " ";
    const char *isNotNull = " ";
    const char *table = nullptr; // the template is set only when this table exists
};

// Builds a condition that holds when at least one row of the table belongs to the contact and
// matches. For xr_ContactPlan and Supplier_id it asks for a row whose subj_id is the contact's id
// and whose Supplier_id meets the sign and value. The names are joined into the SQL unquoted, so
// pass only fixed identifiers.
QString existsIn(const QString &table, const QString &column)
{
    return u"(Exists (select id from "_s + table + u" where "_s + table + u".subj_id = xr_contact.id and "_s +
           column + u" #SIGN# #VALUE#))"_s;
}

} // namespace

TfmContactFilter::TfmContactFilter(QWidget *owner, morvane::db::Connection *connection)
    : TfmFilterTemplate(owner, connection)
{
    setObjectName(u"fmContactFilter"_s);
    addFields();
    SetSection(2, u"xr_Contact.id"_s, u"xr_ContactInfo"_s);
    AddLookupFields();
    ApplyFilterTemplates();
}

// Asks the database for its tables at every call. That suits the few checks made while fields are
// added; ApplyFilterTemplates works from the kept list instead.
bool TfmContactFilter::tableExists(const QString &table) const
{
    return connection().database().tables().contains(table, Qt::CaseInsensitive);
}

// SQLite counts every change of the schema, by any connection, in its schema version: while that
// stays, the tables listed last time are still the tables.
const QStringList &TfmContactFilter::databaseTables()
{
    morvane::db::Connection &db = connection();
    // Stays empty for engines other than SQLite, which makes the test below list the tables at
    // every call.
    std::optional<qint64> version;
    if (db.engine() == morvane::db::Engine::SQLite)
        version = db.scalar(u"PRAGMA schema_version"_s).toLongLong();
    // With 12 remembered, a version of 12 reuses the list and 13 reads it again. The version is
    // read before the tables, so a change that slips in between is stored under the old number and
    // noticed at the next call.
    if (!version || version != m_tablesVersion) {
        m_tables = db.database().tables();
        m_tablesVersion = version;
    }
    // The reference points at the member, so a later call that lists the tables again changes what
    // the caller sees.
    return m_tables;
}

// The index given to each field is fixed and becomes its tag: index 4 gives 104 even when field 3
// was left out. Don't renumber to close gaps, or a tag would depend on which tables exist.
void TfmContactFilter::addFields()
{
    // For a real column of xr_Contact: "Name" gives the field name xr_Contact.Name.
    const auto column = [this](int index, const char *caption, const char *name, flt::Category category) {
        flt::Field f;
        f.table = u"xr_Contact"_s;
        f.column = QString::fromLatin1(name);
        f.name = f.table + u'.' + f.column;
        f.category = category;
        f.tag = FieldTagBase + index;
        AddField(std::move(f), QString::fromLatin1(caption));
    };
    // Leaves the table empty, so the field's condition has to come from a template with the
    // matching key.
    const auto keyed = [this](int index, const char *caption, const char *key, flt::Category category) {
        flt::Field f;
        f.column = QString::fromLatin1(key);
        f.name = f.column;
        f.category = category;
        f.tag = FieldTagBase + index;
        AddField(std::move(f), QString::fromLatin1(caption));
    };
    // A lookup over a fixed list query; the table is empty for a placeholder key.
    const auto lookup = [this](int index, const char *caption, const char *name, const QString &table,
                               const QString &sql, const morvane::db::Params &params = {}) {
        // With a # key the table is empty and a template is needed, as for keyed fields; with a
        // real column the table is xr_Contact. Params are bound to the list query, not to the
        // filter condition.
        AddLookupField(sql, QString::fromLatin1(name), table, FieldTagBase + index,
                       QString::fromLatin1(caption), params);
    };
    // Works for tables that have both an id and a Name column.
    const auto dictionary = [](const char *table) {
        return u"SELECT id, Name FROM "_s + QString::fromLatin1(table) + u" ORDER BY Name"_s;
    };
    using C = flt::Category;
    const QString contact = u"xr_Contact"_s;
    column(0, "Contact: ContactName", "Name", C::Text);
    column(1, "Contact: Dear", "Dear", C::Text);
    column(2, "Contact: Gender", "Sex", C::Text);
    // The check is on the link table, which the template searches, while the choices come from
    // xr_Source.
    if (tableExists(u"xr_ContactSource"_s))
        lookup(3, "Contact: Source_id", "#source_id#", {}, dictionary("xr_Source"));
    lookup(4, "Company: CompanyIndustry_id", "#industry_id#", {}, dictionary("xr_Industry"));
    lookup(5, "Company: CompanyType_id", "#companytype_id#", {}, dictionary("xr_CompanyType"));
    if (tableExists(u"xr_ContactLoyalty"_s))
        lookup(6, "Contact: loyalty_id", "#loyalty_id#", {}, dictionary("xr_LoyaltyType"));
    column(7, "Contact: WEBAddress", "WEBAddress", C::Text);
    column(8, "Contact: PostCode", "PostCode", C::Text);
    column(9, "Contact: Address", "Address", C::Text);
    column(10, "Contact: CreateDate", "CreateDate", C::DateTime);
    column(11, "Contact: EditDate", "EditDate", C::DateTime);
    column(12, "Contact: isWorker", "isWorker", C::Boolean);
    column(13, "Contact: IsAdmin", "IsAdmin", C::Boolean);
    column(14, "Contact: FullPositionName", "FullPositionName", C::Text);
    column(15, "Contact: Code", "Code", C::Text);
    keyed(16, "Contact: EMail", "#email#", C::Text);
    keyed(17, "Contact: Phone", "#phone#", C::Text);
    // From here to City_id the fields hold ids kept in xr_Contact itself, so this class sets no
    // template for them.
    lookup(18, "Contact: Department_id", "Department_id", contact, dictionary("xr_Department"));
    lookup(19, "Contact: Position_id", "Position_id", contact, dictionary("xr_Position"));
    lookup(20, "Contact: Contacttype_id", "Contacttype_id", contact, dictionary("xr_ContactType"));
    lookup(21, "Contact: Region_id", "Region_id", contact, dictionary("xr_Region"));
    lookup(22, "Contact: Country_id", "Country_id", contact, dictionary("xr_Country"));
    lookup(23, "Contact: City_id", "City_id", contact, dictionary("xr_City"));
    keyed(24, "Opportunity: Project amount", "#amountwithtax#", C::Number);
    // Companies the user may read.
    QString companies = u"SELECT id, Name FROM xr_Company"_s;
    morvane::db::Params companyParams;
    // Administrators get the full list with no parameters. For others the rights clause needs
    // Contact_id, which here is the current user, not a contact being filtered.
    if (!CurrentUserIsAdmin) {
        companies += u" WHERE "_s + TdmAdmin::RightsClause(u"xr_Company"_s, u"xr_admCompanyRight"_s);
        companyParams.insert(u"Contact_id"_s, CurrentUserId);
    }
    companies += u" ORDER BY Name"_s;
    lookup(25, "Contact: Company_id", "Company_id", contact, companies, companyParams);
    lookup(26, "Company: #activitytype#", "#activitytype#", {}, dictionary("xr_ActivityType"));
    keyed(27, "Contact: Company as text", "#companycontain#", C::Text);
    // Invoices come with the sales schema.
    if (tableExists(u"xr_InvoiceInSale"_s) && tableExists(u"xr_InvoicePaymentType"_s) &&
        tableExists(u"xr_InvoiceState"_s)) {
        keyed(28, "Order: Amount", "#orderamount#", C::Number);
        keyed(29, "Order: Payment amount", "#orderpaymentamount#", C::Number);
        // The two keys aren't the ends of one range: #orderdatebegin# is compared with InvoiceDate
        // and #orderdateend# with PaymentDate.
        keyed(30, "Order: Order date", "#orderdatebegin#", C::Date);
        keyed(31, "Order: Payment date", "#orderdateend#", C::Date);
        // This list and the next read their own dictionary tables, which is why the block asks for
        // three tables although the templates only search xr_InvoiceInSale.
        lookup(32, "Order: Payment type", "#orderpaymentype#", {}, dictionary("xr_InvoicePaymentType"));
        lookup(33, "Order: Status", "#orderstate#", {}, dictionary("xr_InvoiceState"));
    }
    if (tableExists(u"xr_EventMember"_s)) {
        // Both fields offer the same campaigns; their templates differ in asking for HasResponse =
        // 1 or HasResponse = 0.
        lookup(34, "Campaign with responce: Name", "#eventwithresponse#", {},
               dictionary("xr_MarketingEvent"));
        lookup(35, "Campaign without responce: Name", "#eventwithoutresponse#", {},
               dictionary("xr_MarketingEvent"));
    }
    if (tableExists(u"xr_ContactProductInterest"_s)) {
        keyed(36, "Products interest: Start date", "#interestdatebegin#", C::Date);
        keyed(37, "Products interest: Closed by", "#interestdateend#", C::Date);
    }
    if (tableExists(u"xr_ContactPlan"_s))
        lookup(38, "Competitors activity: Company name", "#Competitor#", {}, companies, companyParams);
}

// Adds the base class's lookups first, then the four whose tags are 1 to 4, below the range that
// starts at FieldTagBase.
void TfmContactFilter::AddLookupFields()
{
    TfmFilterTemplate::AddLookupFields();
    // Values are bound: the user's id is no part of the texts.
    const morvane::db::Params user{{u"user"_s, CurrentUserId}};
    // The where is already there, so the rights clause can be appended with AND.
    QString managers = u"select id, Name from xr_contact where (isWorker=1) "_s;
    morvane::db::Params managerParams;
    if (!CurrentUserIsAdmin) {
        managers += u" AND "_s + TdmAdmin::RightsClause(u"xr_Contact"_s, u"xr_admContactRight"_s);
        managerParams.insert(u"Contact_id"_s, CurrentUserId);
    }
    managers += u" order by name"_s;
    AddLookupField(managers, u"AccountManager_id"_s, u"xr_Contact"_s, 1, u"Contact: AccountManager_id"_s,
                   managerParams);
    // Private groups appear only to their owner, with no exception for administrators. The null
    // test is needed because in SQL null <> 1 is not true, so groups with IsFiltered unset would
    // otherwise drop out.
    AddLookupField(
        u"SELECT id, name FROM xr_group WHERE ((xr_group.IsPrivate = 0) or (xr_group.Owner_id = :user)) "
        u"and ((IsFiltered <> 1) or (IsFiltered is null)) order by name"_s,
        u"#group_id#"_s, {}, 2, u"Contact: group_id"_s, user);
    AddLookupField(
        u"SELECT id, name FROM xr_CompanyGroup WHERE ((xr_CompanyGroup.IsPrivate = 0) or "
        u"(xr_CompanyGroup.Owner_id = :user)) and ((IsFiltered <> 1) or (IsFiltered is null)) order by name"_s,
        u"#companygroup_id#"_s, {}, 3, u"Company: group_id"_s, user);
    // Here too the check is on the table the template searches, not on xr_ProductGroup, which
    // fills the list.
    if (tableExists(u"xr_ContactProductInterest"_s))
        AddLookupField(u"SELECT id, name FROM xr_ProductGroup order by name"_s,
                       u"#interestproductgroup_id#"_s, {}, 4, u"Products interest: Group_id"_s);
}

// The base templates are set first and this class's own after them.
void TfmContactFilter::ApplyFilterTemplates()
{
    TfmFilterTemplate::ApplyFilterTemplates();
    // Runs before every refresh of the list: the tables are listed once, not once per template.
    const QStringList &tables = databaseTables();
    // Hides the member function of the same name within this method, so the checks below read the
    // kept list and don't query the database again.
    const auto tableExists = [&tables](const QString &table) {
        return tables.contains(table, Qt::CaseInsensitive);
    };
    // Conditions over several columns swap "and" and "or": an address matches if either one does,
    // counts as empty only if both are, and as filled if either is. Sums are compared as a whole:
    // invoices of 60 and 50 meet "> 100" together. A contact with no invoices has a null sum, so
    // it doesn't meet "< 100" either. Date conditions each look for their own invoice, so an
    // invoice date and a payment date may be met by different ones.
    static const TemplateRow rows[] = {
        {"[].[#activitytype#]", "xr_Contact.Company_id in (Select Company_id From xr_CompanyActivity where "
                                "ActivityType_id #SIGN# #VALUE#)"},
        {"[].[#companytype_id#]",
         "xr_Contact.Company_id in (Select id From xr_company where CompanyType_id #SIGN# #VALUE#)"},
        {"[].[#industry_id#]", "xr_contact.company_id in (Select Company_id From xr_CompanyActivity where "
                               "industry_id #SIGN# #VALUE#)"},
        {"[].[#companycontain#]",
         "xr_contact.company_id in (Select id From xr_Company where xr_Company.Name #SIGN# #VALUE#)"},
        {"[].[#companygroup_id#]", "xr_Contact.Company_id in (Select Company_id From xr_CompanyInGroup where "
                                   "CompanyGroup_id #SIGN# #VALUE#)"},
        {"[].[#group_id#]",
         "xr_Contact.id in (Select Contact_id From xr_ContactInGroup where Group_id #SIGN# #VALUE#)"},
        {"[].[#amountwithtax#]", "((select Sum(AmountWithTax) from xr_sale where xr_sale.company_id = "
                                 "xr_contact.company_id) #SIGN# #VALUE#)"},
        {"[].[#loyalty_id#]",
         "xr_Contact.id in (Select Subj_id From xr_ContactLoyalty where Loyalty_id #SIGN# #VALUE#)", " ", " ",
         "xr_ContactLoyalty"},
        {"[].[#source_id#]",
         "xr_contact.id in (select subj_id from xr_ContactSource where Source_id #SIGN# #VALUE#)",
         " not Exists (select subj_id from xr_ContactSource where subj_id = xr_contact.id )",
         " Exists (select subj_id from xr_ContactSource where subj_id = xr_contact.id )", "xr_ContactSource"},
        {"[].[#email#]",
         "(xr_Contact.EMailAddress1 #SIGN# #VALUE#) or (xr_Contact.EMailAddress2 #SIGN# #VALUE#)",
         "((xr_Contact.EMailAddress1 = '') or (xr_Contact.EMailAddress1 is null)) and  "
         "((xr_Contact.EMailAddress2 = '') "
         "or (xr_Contact.EMailAddress2 is null))",
         "(xr_Contact.EMailAddress1 <> '') or (xr_Contact.EMailAddress2 <> '')"},
        {"[].[#phone#]",
         "(xr_Contact.Phone1 #SIGN# #VALUE#) or (xr_Contact.Phone2 #SIGN# #VALUE#) or (xr_Contact.Phone3 "
         "#SIGN# #VALUE#) "
         "or (xr_Contact.Phone4 #SIGN# #VALUE#)",
         "((xr_Contact.Phone1 = '') or (xr_Contact.Phone1 is null)) and ((xr_Contact.Phone2 = '') or "
         "(xr_Contact.Phone2 "
         "is null)) and ((xr_Contact.Phone3 = '') or (xr_Contact.Phone3 is null)) and ((xr_Contact.Phone4 = "
         "'') or "
         "(xr_Contact.Phone4 is null)) ",
         "(xr_Contact.Phone1 <> '') or (xr_Contact.Phone2 <> '') or (xr_Contact.Phone3 <> '') or "
         "(xr_Contact.Phone4 <> "
         "'')"},
        {"[].[#eventwithresponse#]",
         "(xr_Contact.id in (SELECT Contact_id FROM xr_EventMember WHERE (HasResponse = 1) and "
         "(xr_EventMember.MarketingEvent_id #SIGN# #VALUE#)))",
         " ", " ", "xr_EventMember"},
        {"[].[#eventwithoutresponse#]",
         "(xr_Contact.id in (SELECT Contact_id FROM xr_EventMember WHERE (HasResponse = 0) and "
         "(xr_EventMember.MarketingEvent_id #SIGN# #VALUE#)))",
         " ", " ", "xr_EventMember"},
        {"[].[#orderamount#]",
         "((select Sum(Amount) from xr_InvoiceInSale where xr_InvoiceInSale.contact_id "
         "= xr_contact.id) #SIGN# #VALUE#)",
         " ", " ", "xr_InvoiceInSale"},
        {"[].[#orderdatebegin#]",
         "(Exists (select id from xr_InvoiceInSale where xr_InvoiceInSale.contact_id = "
         "xr_contact.id and InvoiceDate #SIGN# #VALUE#))",
         " ", " ", "xr_InvoiceInSale"},
        {"[].[#orderdateend#]",
         "(Exists (select id from xr_InvoiceInSale where xr_InvoiceInSale.contact_id = "
         "xr_contact.id and PaymentDate #SIGN# #VALUE#))",
         " ", " ", "xr_InvoiceInSale"},
        {"[].[#orderpaymentamount#]",
         "((select Sum(PaymentAmount) from xr_InvoiceInSale where "
         "xr_InvoiceInSale.contact_id = xr_contact.id) #SIGN# #VALUE#)",
         " ", " ", "xr_InvoiceInSale"},
        {"[].[#orderpaymentype#]",
         "(xr_Contact.id in (SELECT xr_InvoiceInSale.contact_id FROM xr_InvoiceInSale WHERE "
         "xr_InvoiceInSale.InvoicePaymentType_id #SIGN# #VALUE#))",
         " ", " ", "xr_InvoiceInSale"},
        {"[].[#orderstate#]",
         "(xr_Contact.id in (SELECT xr_InvoiceInSale.contact_id FROM xr_InvoiceInSale WHERE "
         "xr_InvoiceInSale.InvoiceState_id #SIGN# #VALUE#))",
         " ", " ", "xr_InvoiceInSale"},
    };
    for (const TemplateRow &row : rows) {
        // A row without a table name is always set. The others are skipped when their table is
        // absent, since a condition naming it would fail in the database.
        if (row.table && !tableExists(QString::fromLatin1(row.table)))
            continue;
        ReplaceFilterTemplate(QString::fromLatin1(row.key), QString::fromLatin1(row.sql),
                              QString::fromLatin1(row.isNull), QString::fromLatin1(row.isNotNull));
    }
    // These templates are put together by existsIn at run time, so they stand outside the constant
    // rows and carry their own table check. As with invoices, start date, end date and product
    // group are each tested separately and may be met by different rows.
    if (tableExists(u"xr_ContactProductInterest"_s)) {
        ReplaceFilterTemplate(u"[].[#interestdatebegin#]"_s,
                              existsIn(u"xr_ContactProductInterest"_s, u"DateBegin"_s), u" "_s, u" "_s);
        ReplaceFilterTemplate(u"[].[#interestdateend#]"_s,
                              existsIn(u"xr_ContactProductInterest"_s, u"DateEnd"_s), u" "_s, u" "_s);
        ReplaceFilterTemplate(u"[].[#interestproductgroup_id#]"_s,
                              existsIn(u"xr_ContactProductInterest"_s, u"ProductGroup_id"_s), u" "_s, u" "_s);
    }
    // The chosen company is looked for in Supplier_id of the contact's xr_ContactPlan rows. The
    // check mirrors the one in addFields.
    if (tableExists(u"xr_ContactPlan"_s))
        ReplaceFilterTemplate(u"[].[#Competitor#]"_s, existsIn(u"xr_ContactPlan"_s, u"Supplier_id"_s), u" "_s,
                              u" "_s);
}
