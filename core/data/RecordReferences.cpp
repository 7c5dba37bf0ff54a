/*
 * Explains why a row cannot be deleted by counting the rows that still point at it.
 * RecordReferencesText asks ReferencesTo for the foreign keys that lead to the table, counts the
 * matching rows for each, adds the counts up by kind and puts the translated parts into one
 * sentence. The position of a kind in kKinds serves both as its number and as its place in that
 * sentence.
 */
#include "RecordReferences.h"

#include "Connection.h"
#include "Translator.h"

#include <QRegularExpression>
#include <QStringList>

#include <limits>
#include <map>

using namespace Qt::StringLiterals;

namespace {

// Kinds of records in the order a refusal lists them; each referring table names its kind.
struct TKind
{
    // A message key, translated only when the text is built.
    const char16_t *key;
    std::initializer_list<const char16_t *> tables;
};

// Moving an entry changes the order of the message. A table belongs under one kind only, since
// kindOf stops at the first match; a table missing here is counted under refOther.
const TKind kKinds[] = {
    {u"refContacts", {u"xr_Contact"}},
    {u"refCompanies", {u"xr_Company"}},
    {u"refTasks", {u"xr_Task", u"xr_ContactInTask"}},
    {u"refSales", {u"xr_Sale", u"xr_ContactInSale", u"xr_ProductInSale", u"xr_SaleStageInSale"}},
    {u"refInvoices", {u"xr_InvoiceInSale", u"xr_ProductInInvoice"}},
    {u"refCampaigns", {u"xr_MarketingEvent"}},
    {u"refCampaignMembers", {u"xr_EventMember"}},
    {u"refCampaignDetails", {u"xr_EventStageInEvent", u"xr_EventTeam", u"xr_ProductInEvent"}},
    {u"refGroupMembers", {u"xr_CompanyInGroup", u"xr_ContactInGroup", u"xr_EventInGroup"}},
    {u"refGroups", {u"xr_Group", u"xr_CompanyGroup", u"xr_MarketingEventGroup"}},
    {u"refPhones", {u"xr_CompanyPhone", u"xr_ContactPhone"}},
    {u"refActivities", {u"xr_CompanyActivity"}},
    {u"refContactDates", {u"xr_ContactDate"}},
    {u"refInterests", {u"xr_CompanyProductInterest", u"xr_ContactProductInterest"}},
    {u"refSources", {u"xr_CompanySource", u"xr_ContactSource"}},
    {u"refLoyalty", {u"xr_CompanyLoyalty", u"xr_ContactLoyalty"}},
    {u"refAddInfoValues",
     {u"xr_CompanyInfo", u"xr_ContactInfo", u"xr_SaleInfo", u"xr_ProductInfo", u"xr_InvoiceInfo",
      u"xr_MarketingEventInfo", u"xr_TaskInfo"}},
    {u"refAddInfoProperties",
     {u"xr_AddInfoType", u"xr_AddInfoCompanyType", u"xr_AddInfoContactType", u"xr_AddInfoEventType",
      u"xr_AddInfoInvoiceType", u"xr_AddInfoSaleType", u"xr_AddInfoTaskType"}},
    {u"refDictionaryValues", {u"xr_CustomDictionaryValue"}},
    {u"refRights",
     {u"xr_admCompanyRight", u"xr_admContactRight", u"xr_admDefaultRight", u"xr_admInvoiceInSaleRight",
      u"xr_admMarketingEventRight", u"xr_admMessageRight", u"xr_admProductRight", u"xr_admReportRight",
      u"xr_admSaleRight", u"xr_admTaskRight"}},
    {u"refCities", {u"xr_City"}},
    {u"refBanks", {u"xr_Bank"}},
    {u"refProducts", {u"xr_Product", u"xr_ProductPrice"}},
    {u"refProductGroups", {u"xr_ProductGroup"}},
    {u"refCurrencyRates", {u"xr_CurrencyRate"}},
    {u"refSaleStages", {u"xr_SaleStage", u"xr_EventStage"}},
    {u"refTaskResults", {u"xr_TaskResult"}},
    {u"refProcessSteps", {u"xr_ProcessItem"}},
    {u"refProcessLinks", {u"xr_ProcessItemLink"}},
    {u"refReports", {u"xr_report"}},
    {u"refReportGroups", {u"xr_ReportGroup"}},
    {u"refSettings", {u"xr_SysInfo", u"xr_SysInfoGroup"}},
};

// The index in kKinds, or -1 for a table of no kind. Case is ignored, as SQLite does with table
// names.
int kindOf(const QString &table)
{
    for (int k = 0; k < int(std::size(kKinds)); ++k) {
        for (const char16_t *t : kKinds[k].tables) {
            if (table.compare(QString::fromUtf16(t), Qt::CaseInsensitive) == 0)
                return k;
        }
    }
    return -1;
}

// A name the statements may carry as it is.
bool plainName(const QString &name)
{
    // Table and column names cannot be bound as parameters, so they are joined into the statement
    // without quotes: "xr_Sale" passes, while a name with a space or a leading digit is left out.
    static const QRegularExpression word(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    return word.match(name).hasMatch();
}

} // namespace

std::vector<TRecordReference> ReferencesTo(morvane::db::Connection &db, const QString &table)
{
    std::vector<TRecordReference> references;
    // On another engine the empty list makes RecordReferencesText return an empty text too.
    if (db.engine() != morvane::db::Engine::SQLite)
        return references; // the program lays out its tables on SQLite only
    // The key list's columns by position (id, seq, table, from, to, on_update, on_delete,
    // match): two of the names are keywords.
    const auto result =
        db.query(u"SELECT m.name, p.* FROM sqlite_master m, pragma_foreign_key_list(m.name) p "
                 u"WHERE m.type = 'table' ORDER BY m.name, p.id, p.seq"_s);
    for (const auto &row : result.rows) {
        // m.name comes first and shifts the key list by one: row[0] is the referring table, row[3]
        // the table referred to, row[4] the referring column and row[7] on_delete. SQLite reports
        // NO ACTION there when the key declares nothing. A table with two such keys gives two
        // entries.
        if (row.size() >= 8 && row[3].toString().compare(table, Qt::CaseInsensitive) == 0 &&
            row[7].toString() == u"NO ACTION"_s && plainName(row[0].toString()) &&
            plainName(row[4].toString()))
            references.push_back({row[0].toString(), row[4].toString()});
    }
    return references;
}

QString ReferenceKindKey(const QString &table)
{
    const int kind = kindOf(table);
    return kind < 0 ? QString() : QString::fromUtf16(kKinds[kind].key);
}

QString RecordReferencesText(morvane::db::Connection &db, const QString &table, qint64 id)
{
    // The map sorts by kind number, which gives the order of the sentence; the largest int puts
    // tables of no kind at the end.
    std::map<int, qint64> counts; // by kind, tables of no kind last
    for (const TRecordReference &reference : ReferencesTo(db, table)) {
        // The names come from the database's own schema, never from the user.
        const qint64 n = db.scalar(u"SELECT COUNT(*) FROM "_s + reference.table + u" WHERE "_s +
                                       reference.column + u" = :id"_s,
                                   {{u"id"_s, id}})
                             .toLongLong();
        const int kind = kindOf(reference.table);
        // Tables of one kind share a number: 1 row in xr_Sale and 2 in xr_ContactInSale give 3
        // under refSales. Zero counts make no entry, so the text has no "(0)".
        if (n > 0)
            counts[kind < 0 ? std::numeric_limits<int>::max() : kind] += n;
    }
    QStringList parts;
    for (const auto &[kind, n] : counts) {
        // The bound check also keeps the largest int, used for tables of no kind, from being taken
        // as an index into kKinds.
        const QString noun = morvane::i18n::msg(
            kind < int(std::size(kKinds)) ? QString::fromUtf16(kKinds[kind].key) : u"refOther"_s);
        parts << noun + u" ("_s + QString::number(n) + u')';
    }
    return parts.isEmpty() ? QString()
                           : morvane::i18n::msgFormat(u"msgStillReferredToBy"_s, parts.join(u", "_s));
}
