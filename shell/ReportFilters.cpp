/*
 * Turns what a user picks on a report's filter pages into SQL conditions with bound parameters,
 * together with texts that describe the same choice. A table row supplies the condition template
 * of a pick list, and the two condition builders complete the template or a date expression with
 * parameter names that start with the caller's prefix. The results of the pages are then joined
 * per group under marker names that the report refers to. The functions keep no state between
 * calls, so it is the caller who must give different prefixes to pages that end up in one group.
 */
#include "ReportFilters.h"

#include "DbError.h"
#include "SqlTokenizer.h"
#include "Translator.h"
#include "Types.h"

#include <QLocale>

using namespace Qt::StringLiterals;
using morvane::db::TokenKind;
using morvane::report::SqlCondition;

namespace {

// Untranslated source data of a filter kind. The key is a message key that gets translated when
// the records are built, so the table itself does not depend on the language.
struct KindRow
{
    const char *key;
    // ListCondition replaces #SIGN# and #VALUE# in this text. The Date row has neither of them.
    const char *condition;
    const char *list;
    int kind;
};

// The position in this array becomes the index string that stored filters refer to: Contact is "0"
// and Date is "7". Append new kinds at the end, because inserting or reordering rows would make
// stored filters point to another kind.
const KindRow kKinds[] = {
    {"Contact", "xr_contact.id #SIGN# #VALUE#", "cdContactLookup", 2},
    {"Country", "xr_contact.country_id #SIGN# #VALUE#", "cdCountry", 2},
    {"Contact type", "xr_contact.ContactType_id #SIGN# #VALUE#", "cdContactType", 2},
    {"Industry",
     "xr_Company.id in (Select Company_id From xr_CompanyActivity where industry_id #SIGN# #VALUE#)",
     "cdIndustry", 2},
    {"Sale state", "xr_sale.SaleState_id #SIGN# #VALUE#", "cdSaleState", 2},
    {"Sale stage", "xr_sale.SaleStage_id #SIGN# #VALUE#", "cdSaleStage", 2},
    {"Product", "xr_ProductInSale.Product_id #SIGN# #VALUE#", "cdProduct", 2},
    {"Date", "TableName.FieldName", "", 1},
    {"City", "xr_contact.City_id #SIGN# #VALUE#", "cdCity", 2},
    {"Position", "xr_contact.position_id #SIGN# #VALUE#", "cdPosition", 2},
    {"Department", "xr_contact.Department_id #SIGN# #VALUE#", "cdDepartment", 2},
    {"Task type", "xr_Task.Type_id #SIGN# #VALUE#", "cdTaskType", 2},
    {"Task status", "xr_Task.TaskState_ID #SIGN# #VALUE#", "cdTaskState", 2},
    {"Company", "xr_Company.ID #SIGN# #VALUE#", "cdCompanyLookup", 2},
    {"Group of companies", "xr_CompanyGroup.ID #SIGN# #VALUE#", "cdCompanyGroup", 2},
    {"Group of contacts", "xr_Group.ID #SIGN# #VALUE#", "cdGroup", 2},
    {"Group of products", "xr_ProductGroup.ID #SIGN# #VALUE#", "cdProductGroup", 2},
    {"Employee", "xr_Contact.ID #SIGN# #VALUE#", "cdContactLookup", 3},
    {"Order type", "xr_InvoiceInSale.InvoiceType_id #SIGN# #VALUE#", "cdInvoiceType", 2},
    {"Order status", "xr_InvoiceInSale.InvoiceState_id #SIGN# #VALUE#", "cdInvoiceState", 2},
    {"Payment type", "xr_InvoiceInSale.InvoicePaymentType_id #SIGN# #VALUE#", "cdInvoicePaymentType", 2},
    {"SaleType_id", "xr_Sale.SaleType_id #SIGN# #VALUE#", "cdSaleType", 2},
};

// The format is fixed and does not follow the locale: 5 March 2024 gives 05.03.2024.
QString shown(const QDate &date)
{
    return date.toString(u"dd.MM.yyyy"_s);
}

// Qt counts Monday as 1 and Sunday as 7, so a Monday stays where it is and a Sunday goes back six
// days.
QDate mondayOf(const QDate &day)
{
    return day.addDays(1 - day.dayOfWeek());
}

// Quarter 0 starts in month 1 and quarter 3 in month 10.
QDate quarterStart(int year, int quarter) // quarter 0..3
{
    return QDate(year, quarter * 3 + 1, 1);
}

// Expects the first day of a quarter. Going three months on and one day back finds the last day
// without knowing month lengths: 1 January leads to 1 April and then 31 March.
TDateChoice quarter(const QDate &first)
{
    return {first, first.addMonths(3).addDays(-1)};
}

} // namespace

std::vector<TFilterRec> FillFilterRecs()
{
    std::vector<TFilterRec> recs;
    // Numbered in table order before the sort, so the index is the same in each language while the
    // position in the result is not.
    int index = 0;
    for (const KindRow &k : kKinds)
        recs.push_back({morvane::i18n::msg(QString::fromLatin1(k.key)), QString::fromLatin1(k.condition),
                        QString::fromLatin1(k.list), k.kind, QString::number(index++)});
    // Exchange sort by the captions' bytes; the index strings travel with their kinds.
    for (std::size_t i = 0; i < recs.size(); ++i)
        for (std::size_t j = i + 1; j < recs.size(); ++j)
            if (recs[j].caption.toUtf8() < recs[i].caption.toUtf8())
                std::swap(recs[i], recs[j]);
    return recs;
}

// Returns a copy, which stays valid after the list is gone.
std::optional<TFilterRec> FindFilterRec(const std::vector<TFilterRec> &recs, const QString &index)
{
    for (const TFilterRec &r : recs)
        if (r.index == index)
            return r;
    return std::nullopt;
}

bool IsOneCondition(const QString &text)
{
    return morvane::report::isOneCondition(text, false);
}

// With prefix p and the ids 5 and 9 the template ends in IN (:p1,:p2), with p1 bound to 5 and p2
// to 9. With 5 alone it ends in = :p1. The ids themselves do not enter the SQL text.
SqlCondition ListCondition(const QString &conditionTemplate, const TListChoice &choice, const QString &prefix)
{
    // The empty SQL text is what makes JoinFilterConditions skip this page.
    if (!choice.isSet())
        return {};
    SqlCondition c;
    QString value;
    if (choice.selectedIds.size() == 1) {
        value = u':' + prefix + u'1';
        c.params.insert(prefix + u'1', choice.selectedIds.front());
    } else {
        QStringList names;
        for (qsizetype i = 0; i < choice.selectedIds.size(); ++i) {
            const QString name = prefix + QString::number(i + 1);
            names << u':' + name;
            c.params.insert(name, choice.selectedIds[i]);
        }
        value = u'(' + names.join(u',') + u')';
    }
    QString sql = conditionTemplate;
    sql.replace(u"#VALUE#"_s, value);
    sql.replace(u"#SIGN#"_s, choice.selectedIds.size() == 1 ? u" = "_s : u" IN "_s);
    // A template without the value placeholder binds nothing.
    if (!conditionTemplate.contains(u"#VALUE#"_s))
        c.params.clear();
    // The outer parentheses keep the template together when it is joined to others with "and".
    c.sql = u'(' + sql + u')';
    return c;
}

// Uses the same isSet test as ListCondition, so the text and the condition appear or vanish
// together.
QString ListDescription(const QString &caption, const TListChoice &choice)
{
    if (!choice.isSet())
        return {};
    QStringList quoted;
    for (const QString &n : choice.selectedNames)
        quoted << u'\'' + n + u'\'';
    return u'(' + caption + u": "_s + quoted.join(u',') + u')';
}

SqlCondition DateCondition(const QString &expression, const TDateChoice &choice, const QString &prefix)
{
    SqlCondition c;
    if (!choice.isSet())
        return c;
    // A single day is compared by day difference, so the time of day stored in the column does not
    // matter.
    if (choice.from && choice.to && *choice.from == *choice.to) {
        c.sql = u"(DateDiff (\"d\", "_s + expression + u", :"_s + prefix + u"day)=0)"_s;
        c.params.insert(prefix + u"day"_s, morvane::db::canonicalDate(*choice.from));
        return c;
    }
    // With prefix p, 1 March to 31 March gives ((:pfrom<=x) and (x<:pto)), where x is the
    // expression and pto is bound to 1 April. A missing end leaves out its part and its parameter.
    QStringList parts;
    if (choice.from) {
        parts << u"(:"_s + prefix + u"from<="_s + expression + u')';
        c.params.insert(prefix + u"from"_s, morvane::db::canonicalDate(*choice.from));
    }
    // Before the day after, so that rows later on the last day stay in.
    if (choice.to) {
        parts << u'(' + expression + u"<:"_s + prefix + u"to)"_s;
        c.params.insert(prefix + u"to"_s, morvane::db::canonicalDate(choice.to->addDays(1)));
    }
    c.sql = u'(' + parts.join(u" and "_s) + u')';
    return c;
}

// Shows the last day as the user chose it, not the day after that DateCondition binds.
QString DateDescription(const QString &caption, const TDateChoice &choice)
{
    using morvane::i18n::msg;
    if (choice.from && choice.to) {
        if (*choice.from == *choice.to)
            return u'(' + caption + u": "_s + shown(*choice.from) + u')';
        return u'(' + caption + u' ' + msg(u"between"_s) + u' ' + shown(*choice.from) + u' ' + msg(u"and"_s) +
               u' ' + shown(*choice.to) + u')';
    }
    if (choice.from)
        return u'(' + caption + u' ' + msg(u"more or equal"_s) + u' ' + shown(*choice.from) + u')';
    if (choice.to)
        return u'(' + caption + u' ' + msg(u"less or equal"_s) + u' ' + shown(*choice.to) + u')';
    return {};
}

// The keys stand in the order of the TPresetPeriod enumerators, so a new preset needs the same
// place in both. They are returned untranslated.
QStringList PresetPeriodKeys()
{
    return {u"Past"_s,         u"Today"_s,         u"Future"_s,          u"Today and future"_s,
            u"Last week"_s,    u"Last month"_s,    u"Last quarter"_s,    u"Last year"_s,
            u"Current week"_s, u"Current month"_s, u"Current quarter"_s, u"Current year"_s,
            u"Next week"_s,    u"Next month"_s,    u"Next quarter"_s,    u"Next year"_s};
}

TDateChoice ApplyPresetPeriod(TPresetPeriod preset, const QDate &today)
{
    const QDate month(today.year(), today.month(), 1);
    // Whole-number division gives 0 for January to March and 3 for October to December.
    const int q = (today.month() - 1) / 3;
    const QDate currentQuarter = quarterStart(today.year(), q);
    switch (preset) {
    case TPresetPeriod::Past:
        // Open at the start and ending yesterday, so today is not part of the past.
        return {std::nullopt, today.addDays(-1)};
    case TPresetPeriod::Today:
        return {today, today};
    case TPresetPeriod::Future:
        return {today.addDays(1), std::nullopt};
    case TPresetPeriod::TodayAndFuture:
        return {today, std::nullopt};
    case TPresetPeriod::LastWeek:
        // For Wednesday 15 May 2024 the Monday is 13 May, which gives 6 May to 12 May.
        return {mondayOf(today).addDays(-7), mondayOf(today).addDays(-1)};
    case TPresetPeriod::LastMonth:
        // The day before the first of this month is the last day of the previous one, in leap
        // years too: in March 2024 this gives 1 to 29 February.
        return {month.addMonths(-1), month.addDays(-1)};
    case TPresetPeriod::LastQuarter:
        // Crosses the year by itself: from 1 January 2024 it goes to 1 October 2023 and ends on 31
        // December.
        return quarter(currentQuarter.addMonths(-3));
    case TPresetPeriod::LastYear:
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    case TPresetPeriod::CurrentWeek:
        return {mondayOf(today), mondayOf(today).addDays(6)};
    case TPresetPeriod::CurrentMonth:
        return {month, month.addMonths(1).addDays(-1)};
    case TPresetPeriod::CurrentQuarter:
        return quarter(currentQuarter);
    case TPresetPeriod::CurrentYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case TPresetPeriod::NextWeek:
        return {mondayOf(today).addDays(7), mondayOf(today).addDays(13)};
    case TPresetPeriod::NextMonth:
        return {month.addMonths(1), month.addMonths(2).addDays(-1)};
    case TPresetPeriod::NextQuarter:
        return quarter(currentQuarter.addMonths(3));
    case TPresetPeriod::NextYear:
        return {QDate(today.year() + 1, 1, 1), QDate(today.year() + 1, 12, 31)};
    }
    // Reached by a value outside the enumerators; the unset choice then gives no condition.
    return {};
}

QString FilterName(int group)
{
    return group == 1 ? u"Filter"_s : u"Filter"_s + QString::number(group);
}

QString FilterTextName(int group)
{
    return group == 1 ? u"FilterText"_s : u"FilterText"_s + QString::number(group);
}

QMap<QString, SqlCondition> JoinFilterConditions(const std::vector<TPageFilter> &pages)
{
    QMap<QString, SqlCondition> out;
    // Pages with a group number outside 1 to 10 are left out.
    for (int g = 1; g <= 10; ++g) {
        SqlCondition joined;
        QStringList parts;
        for (const TPageFilter &p : pages)
            if (p.group == g && !p.condition.sql.isEmpty()) {
                parts << p.condition.sql;
                // An equal parameter name replaces the earlier value, so two pages of a group with
                // the same prefix would both be filtered by the later one.
                joined.params.insert(p.condition.params);
            }
        joined.sql = parts.join(u" and "_s);
        out.insert(FilterName(g), joined);
    }
    return out;
}

// Goes by the description alone, so a page that has a text but no condition still appears here.
QMap<QString, QString> JoinFilterDescriptions(const std::vector<TPageFilter> &pages)
{
    QMap<QString, QString> out;
    for (int g = 1; g <= 10; ++g) {
        QStringList parts;
        for (const TPageFilter &p : pages)
            if (p.group == g && !p.description.isEmpty())
                parts << p.description;
        out.insert(FilterTextName(g), parts.join(u" и "_s));
    }
    return out;
}
