/*
 * Builds the datasets for the reference lists, contacts, companies and groups, and checks whether
 * records are in use elsewhere. The constructor makes the simple lists from one table of settings
 * and leaves the larger ones to the build methods, which attach hooks for opening, inserting,
 * posting and deleting. Those hooks write through the modify and admin modules. Writes that affect
 * contacts or companies then move a change tick, and RefreshLookups uses the two ticks to decide
 * whether the lookups are out of date.
 */
#include "MainDataModule.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "Field.h"
#include "ListRoutines.h"
#include "ModifyDataModule.h"
#include "RecordTables.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <array>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::FieldType;
using namespace list_types;

// Starts as null and is not set by the constructor, so whoever creates the module has to assign it
// before others use it.
TdmMain *dmMain = nullptr;

namespace {

// A reference list of Name (size) and Description, ordered by name.
QString namedListSql(const char *table, bool withDescription = true)
{
    return u"SELECT id, Name"_s + (withDescription ? u", Description"_s : QString()) + u" FROM "_s +
           QString::fromLatin1(table) + u" ORDER BY Name"_s;
}

} // namespace

TdmMain::TdmMain(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin, QObject *parent)
    : QObject(parent), m_connection(connection), m_modify(modify), m_admin(admin)
{
    setObjectName(u"dmMain"_s);
    // The first member refers to the module's own pointer. Assigning r.list in the loop therefore
    // sets cdContactType and the others, even though the table itself is const.
    struct Reference
    {
        DataSet *&list;
        const char *name, *table, *deleteMessage;
        int size;
        bool withDescription;
    };
    // The last value says whether the table's Description is read. It is false for xr_PhoneType,
    // and both the query and the field list then leave the column out.
    const std::array<Reference, 11> references = {{
        {cdContactType, "cdContactType", "xr_ContactType", "msgDeleteContactType", 40, true},
        {cdPhoneType, "cdPhoneType", "xr_PhoneType", "msgDeletePhoneType", 40, false},
        {cdDepartment, "cdDepartment", "xr_Department", "msgDeleteDepartment", 80, true},
        {cdCountry, "cdCountry", "xr_Country", "msgDeleteCountry", 40, true},
        {cdPosition, "cdPosition", "xr_Position", "msgDeletePosition", 80, true},
        {cdRegion, "cdRegion", "xr_Region", "msgDeleteRegion", 40, true},
        {cdIndustry, "cdIndustry", "xr_Industry", "msgDeleteIndustry", 40, true},
        {cdSource, "cdSource", "xr_Source", "msgDeleteSource", 40, true},
        {cdContactDateType, "cdContactDateType", "xr_ContactDateType", "msgDeleteContactDateType", 40, true},
        {cdCompanyType, "cdCompanyType", "xr_CompanyType", "msgDeleteCompanyType", 50, true},
        {cdActivityType, "cdActivityType", "xr_ActivityType", "msgDeleteActivityType", 50, true},
    }};
    for (const Reference &r : references) {
        r.list =
            r.withDescription
                ? MakeWrittenList(this, m_modify, r.name, r.table, r.deleteMessage, namedListSql(r.table),
                                  {{"Name", Str, r.size, true}, {"Description", Memo}})
                : MakeWrittenList(this, m_modify, r.name, r.table, r.deleteMessage,
                                  namedListSql(r.table, false), {{"Name", Str, r.size, true}});
    }
    // A city whose country is missing stays in the list with a null CountryName. The country's
    // name is only displayed; Country_id is the value that belongs to the city.
    cdCity = MakeWrittenList(this, m_modify, "cdCity", "xr_City", "msgDeleteCity",
                             u"SELECT xr_City.id, xr_City.Name, xr_City.Description, xr_City.Country_id, "
                             u"xr_Country.Name AS CountryName "
                             u"FROM xr_City LEFT OUTER JOIN xr_Country ON xr_City.Country_id = xr_Country.id "
                             u"ORDER BY xr_City.Name"_s,
                             {{"Name", Str, 40, true},
                              {"Description", Memo},
                              {"Country_id", Int, 0, true},
                              {"CountryName", Str, 40, false, nullptr, 0}});
    cdBank = MakeWrittenList(
        this, m_modify, "cdBank", "xr_Bank", "msgDeleteBank",
        u"SELECT xr_Bank.id, xr_Bank.Name, xr_Bank.Code, xr_Bank.Country_id, xr_Bank.City_id, "
        u"xr_Bank.PostCode, xr_Bank.Address, xr_Country.Name AS CountryName, xr_City.Name AS CityName "
        u"FROM (xr_Bank LEFT OUTER JOIN xr_Country ON xr_Bank.Country_id = xr_Country.id) "
        u"LEFT OUTER JOIN xr_City ON xr_Bank.City_id = xr_City.id ORDER BY xr_Bank.Name"_s,
        {{"Name", Str, 80, true},
         {"Code", Str, 30, true},
         {"Country_id", Int},
         {"City_id", Int},
         {"PostCode", Str, 50},
         {"Address", Str, 100},
         {"CountryName", Str, 40, false, nullptr, 0},
         {"CityName", Str, 40, false, nullptr, 0}});
    // Companies show their bank: a deleted bank makes the company lookups stale.
    cdBank->beforeDelete = [this](DataSet &ds) {
        // The deletion is done here, before the tick, so an exception leaves the company lookup as
        // it was.
        m_modify.DeleteRecordSql(u"xr_Bank"_s, ds, morvane::i18n::msg(u"msgDeleteBank"_s));
        CompanyChangeTick = GetTickCount();
    };

    buildContacts();
    buildCompanies();
    buildGroups();
    buildLookups();
}

void TdmMain::Open(DataSet &list)
{
    OpenList(m_connection, list);
}

void TdmMain::RefreshLookups()
{
    // The connection is handed over before the staleness checks, because a lookup found stale
    // needs it to load again.
    cdContactLookup->setConnection(&m_connection.ADOConnection());
    cdCompanyLookup->setConnection(&m_connection.ADOConnection());
    RefreshLookupIfStale(*cdContactLookup, ContactChangeTick);
    RefreshLookupIfStale(*cdCompanyLookup, CompanyChangeTick);
}

int TdmMain::RecordExists(const QString &table, const QString &field, const QVariant &id)
{
    // Membership rows are written by the sections' own statements, not by the writer.
    if (table.compare(u"xr_ContactInGroup"_s, Qt::CaseInsensitive) != 0)
        CheckWritableTable(table);
    // Table and column names cannot be bound as parameters and become part of the text, which is
    // why they go through the checks first. The id is bound.
    const QVariant count = m_connection.ADOConnection().scalar(
        u"SELECT Count(*) as cnt from "_s + table + u" where "_s + CheckColumnName(field) + u" = :id"_s,
        {{u"id"_s, id}});
    // The result is 1 or -1 and never 0, so callers must compare it: used as a condition, both
    // values count as true.
    return !count.isNull() && count.toLongLong() > 0 ? 1 : -1;
}

// Returns the first use found: 2 for xr_admContactRight, 3 for xr_admCompanyRight and so on up to
// 10 for xr_admTaskRight. The number is the position in the array plus 2, so reordering the names
// or inserting one changes what callers receive.
int TdmMain::GetGroupUsage(const QVariant &groupId)
{
    static const std::array<const char *, 9> rightsTables = {
        "xr_admContactRight",       "xr_admCompanyRight",        "xr_admDefaultRight",
        "xr_admInvoiceInSaleRight", "xr_admMarketingEventRight", "xr_admMessageRight",
        "xr_admProductRight",       "xr_admSaleRight",           "xr_admTaskRight",
    };
    for (std::size_t i = 0; i < rightsTables.size(); ++i) {
        // Stops at the first hit: a group used in both contact and task rights gives 2, and the
        // later tables are not queried.
        if (RecordExists(QString::fromLatin1(rightsTables[i]), u"group_id"_s, groupId) == 1)
            return int(i) + 2;
    }
    // Members count only when no rights table uses the group. The result is then 1 for a group
    // with contacts and -1 for one that is not used in these tables at all.
    return RecordExists(u"xr_ContactInGroup"_s, u"group_id"_s, groupId);
}
