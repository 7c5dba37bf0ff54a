/*
 * Answers three questions about a name before it reaches an SQL text: is it a writable table, a
 * rights table, or a well-formed column name. The lists are function-local statics built on first
 * use, so they do not depend on the start-up order of other source files. Names are lower-cased
 * both when stored and when looked up, while the caller gets its own spelling back. A failed check
 * throws instead of returning a flag, and the writable list is the one list that can grow, through
 * RegisterWritableTables.
 */
#include "RecordTables.h"

#include "Error.h"
#include "Translator.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Names cannot be derived from each other, so each row spells them out: mail messages pair with
// xr_admMessageRight, and the responsible column is AccountManager_id, Responsible_id or
// Manager_ID depending on the table. The element count is part of the type and appears twice, so a
// ninth section means changing both.
const std::array<RecordSectionInfo, 8> &sections()
{
    static const std::array<RecordSectionInfo, 8> list = {{
        {rsCompany, u"xr_Company"_s, u"xr_admCompanyRight"_s, u"AccountManager_id"_s},
        {rsContact, u"xr_Contact"_s, u"xr_admContactRight"_s, u"AccountManager_id"_s},
        {rsSale, u"xr_Sale"_s, u"xr_admSaleRight"_s, u"Responsible_id"_s},
        {rsTask, u"xr_Task"_s, u"xr_admTaskRight"_s, u"Manager_ID"_s},
        {rsProduct, u"xr_Product"_s, u"xr_admProductRight"_s, {}},
        {rsInvoice, u"xr_InvoiceInSale"_s, u"xr_admInvoiceInSaleRight"_s, u"Responsible_id"_s},
        {rsMarketingEvent, u"xr_MarketingEvent"_s, u"xr_admMarketingEventRight"_s, u"Responsible_id"_s},
        {rsMailMessage, u"xr_MailMessage"_s, u"xr_admMessageRight"_s, {}},
    }};
    return list;
}

// Every set here is built through this function; a name entered in mixed case by any other way
// would never match, because lookups use the lower-case form.
QSet<QString> lowerSet(const QStringList &names)
{
    QSet<QString> out;
    for (const QString &n : names)
        out.insert(n.toLower());
    return out;
}

// Covers the eight rights tables of sections() plus the report and default ones, which have no
// section row. The two lists are kept separately, so a new section's rights table must be entered
// in both.
const QSet<QString> &rightsTables()
{
    static const QSet<QString> set = lowerSet({
        u"xr_admCompanyRight"_s,
        u"xr_admContactRight"_s,
        u"xr_admSaleRight"_s,
        u"xr_admTaskRight"_s,
        u"xr_admProductRight"_s,
        u"xr_admInvoiceInSaleRight"_s,
        u"xr_admMarketingEventRight"_s,
        u"xr_admMessageRight"_s,
        u"xr_admReportRight"_s,
        u"xr_admDefaultRight"_s,
    });
    return set;
}

// Returned as a changeable reference because RegisterWritableTables adds to it. The set has no
// lock, so additions belong at start-up, before writers on other threads consult it.
QSet<QString> &writableTables()
{
    static QSet<QString> set = [] {
        QSet<QString> s = lowerSet({
            // main data module
            u"xr_ContactType"_s,
            u"xr_PhoneType"_s,
            u"xr_Department"_s,
            u"xr_Country"_s,
            u"xr_City"_s,
            u"xr_Position"_s,
            u"xr_Region"_s,
            u"xr_Industry"_s,
            u"xr_Source"_s,
            u"xr_ContactDateType"_s,
            u"xr_Group"_s,
            u"xr_Company"_s,
            u"xr_Contact"_s,
            u"xr_ContactDate"_s,
            u"xr_CompanyGroup"_s,
            u"xr_CompanyInGroup"_s,
            u"xr_CompanyType"_s,
            u"xr_Bank"_s,
            u"xr_ActivityType"_s,
            u"xr_CompanyActivity"_s,
            // additional information and shared settings
            u"xr_AddInfoType"_s,
            u"xr_SysInfoGroup"_s,
            u"xr_SysInfo"_s,
            u"xr_Interest"_s,
            u"xr_InterestType"_s,
            u"xr_LoyaltyType"_s,
            u"xr_CustomDictionary"_s,
            u"xr_CustomDictionaryValue"_s,
            u"xr_CompanyInfo"_s,
            u"xr_ContactInfo"_s,
            u"xr_SaleInfo"_s,
            u"xr_TaskInfo"_s,
            u"xr_ProductInfo"_s,
            u"xr_InvoiceInfo"_s,
            u"xr_MarketingEventInfo"_s,
            u"xr_AddInfoCompanyType"_s,
            u"xr_AddInfoContactType"_s,
            u"xr_AddInfoSaleType"_s,
            u"xr_AddInfoTaskType"_s,
            u"xr_AddInfoInvoiceType"_s,
            u"xr_AddInfoEventType"_s,
            // sales
            u"xr_SaleStage"_s,
            u"xr_SaleState"_s,
            u"xr_SaleRole"_s,
            u"xr_Product"_s,
            u"xr_Sale"_s,
            u"xr_ContactInSale"_s,
            u"xr_ProductInSale"_s,
            u"xr_InvoiceType"_s,
            u"xr_InvoiceInSale"_s,
            u"xr_ProductGroup"_s,
            u"xr_Unit"_s,
            u"xr_Currency"_s,
            u"xr_CurrencyRate"_s,
            u"xr_PriceType"_s,
            u"xr_ProductPrice"_s,
            u"xr_Tax"_s,
            u"xr_SaleType"_s,
            u"xr_SaleStageInSale"_s,
            // reports and plug-ins
            u"xr_ReportGroup"_s,
            u"xr_Report"_s,
            u"xr_plugin"_s,
            // tasks and processes
            u"xr_TaskState"_s,
            u"xr_TaskType"_s,
            u"xr_TaskResult"_s,
            u"xr_Task"_s,
            u"xr_ContactInTask"_s,
            u"xr_TaskRole"_s,
            u"xr_TaskPriority"_s,
            u"xr_Process"_s,
            u"xr_ProcessItem"_s,
            u"xr_ProcessItemLink"_s,
            // invoices
            u"xr_InvoiceState"_s,
            u"xr_ProductInInvoice"_s,
            u"xr_InvoicePaymentType"_s,
            // marketing
            u"xr_MarketingEvent"_s,
            u"xr_EventState"_s,
            u"xr_EventType"_s,
            u"xr_MarketingEventGroup"_s,
            u"xr_EventStage"_s,
            u"xr_EventRole"_s,
            u"xr_EventInGroup"_s,
            u"xr_EventStageInEvent"_s,
            u"xr_EventTeam"_s,
            u"xr_ProductInEvent"_s,
            u"xr_EventMember"_s,
            // e-mail
            u"xr_mailgroup"_s,
            u"xr_MailAccount"_s,
            u"xr_MailMessage"_s,
            u"xr_ContactInMessage"_s,
            u"xr_SaleInMessage"_s,
            u"xr_MailMessagePart"_s,
            u"xr_MailMessageRecipient"_s,
            u"xr_MailMessageTemplate"_s,
            u"xr_MailMessageTemplateGroup"_s,
            u"xr_MailMessageTemplatePart"_s,
            u"xr_CompanyInMessage"_s,
            u"xr_MailRule"_s,
            u"xr_MailRuleDetails"_s,
            // call centre and files
            u"xr_ContactPhone"_s,
            u"xr_CompanyPhone"_s,
            u"xr_File"_s,
        });
        // Rights rows may pass through the same writer, so these tables count as writable too;
        // CheckRightsTable remains the narrower test.
        s.unite(rightsTables());
        return s;
    }();
    return set;
}

[[noreturn]] void refuseTable(const QString &table)
{
    throw morvane::Error(morvane::i18n::msgFormat(u"msgTableNotWritable"_s, table));
}

} // namespace

// Linear search that returns a copy. Code 0 (rsNone) has no row, so it gives nothing, just like 9
// or a negative code.
std::optional<RecordSectionInfo> FindRecordSection(int section)
{
    for (const RecordSectionInfo &info : sections()) {
        if (info.section == section)
            return info;
    }
    return std::nullopt;
}

// This is not the same set as sections(): products and mail messages have a section but are absent
// here, while xr_Report is present without one.
bool IsMainRecordTable(const QString &table)
{
    static const QSet<QString> main =
        lowerSet({u"xr_Contact"_s, u"xr_Company"_s, u"xr_Sale"_s, u"xr_InvoiceInSale"_s, u"xr_Report"_s,
                  u"xr_MarketingEvent"_s, u"xr_Task"_s});
    return main.contains(table.toLower());
}

// The result refers to the argument itself, so "XR_SALE" passes and comes back unchanged. When a
// temporary is passed, use the result within the same expression.
const QString &CheckWritableTable(const QString &table)
{
    if (!writableTables().contains(table.toLower()))
        refuseTable(table);
    return table;
}

const QString &CheckRightsTable(const QString &table)
{
    if (!rightsTables().contains(table.toLower()))
        refuseTable(table);
    return table;
}

// Tests the form only, not whether the column exists. "Unit_id" passes; an empty text, "2nd",
// "a.b" or a name with an accented letter throws.
const QString &CheckColumnName(const QString &name)
{
    // The whole text must match: "$" alone would accept a name ending in a line break.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(u"[A-Za-z_][A-Za-z0-9_]*"_s));
    if (!plain.match(name).hasMatch())
        throw morvane::Error(morvane::i18n::msgFormat(u"msgBadColumnName"_s, name));
    return name;
}

// The column-name rule is applied to table names too, which keeps dots, quotes and blanks out of
// the list. Names are added one at a time, so a bad one throws after the earlier ones are already
// registered. Repeating a name has no effect.
void RegisterWritableTables(const QStringList &tables)
{
    for (const QString &t : tables) {
        CheckColumnName(t);
        writableTables().insert(t.toLower());
    }
}
