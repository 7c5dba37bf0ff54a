#pragma once

// The filter kinds of stored reports and what a filter page makes of the user's choice: a
// condition whose values are all bound placeholders, and a readable description.

#include "ReportEngine.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One filter kind; the index string is its identity in a stored filter row.
struct TFilterRec
{
    QString caption;
    QString conditionTemplate;
    QString lookupList; // the data module list the pick-list page offers; empty for dates
    int kind = 0;       // 1 date range, 2 pick list, 3 pick list of employees
    QString index;
};

// The 22 kinds with translated captions, sorted by caption in byte order.
std::vector<TFilterRec> FillFilterRecs();
// The kind of that index string; nothing when this version has none.
std::optional<TFilterRec> FindFilterRec(const std::vector<TFilterRec> &recs, const QString &index);

// Whether the text is one condition (or one expression): no statement separator, no comment, no
// parameter of its own and balanced parentheses.
bool IsOneCondition(const QString &text);

// A pick-list page: ids chosen out of the ones offered. No condition when none or all are chosen.
struct TListChoice
{
    QList<qint64> selectedIds;
    QStringList selectedNames;
    int availableCount = 0; // items left in "Available"
    bool isSet() const { return !selectedIds.isEmpty() && availableCount > 0; }
};
// prefix makes the placeholder names of one page unique.
morvane::report::SqlCondition ListCondition(const QString &conditionTemplate, const TListChoice &choice,
                                            const QString &prefix);
QString ListDescription(const QString &caption, const TListChoice &choice);

// A date page: from and to days, either may be missing.
struct TDateChoice
{
    std::optional<QDate> from;
    std::optional<QDate> to;
    bool isSet() const { return from.has_value() || to.has_value(); }
};
morvane::report::SqlCondition DateCondition(const QString &expression, const TDateChoice &choice,
                                            const QString &prefix);
// The dates are written as the date edits show them.
QString DateDescription(const QString &caption, const TDateChoice &choice);

enum class TPresetPeriod {
    Past,
    Today,
    Future,
    TodayAndFuture,
    LastWeek,
    LastMonth,
    LastQuarter,
    LastYear,
    CurrentWeek,
    CurrentMonth,
    CurrentQuarter,
    CurrentYear,
    NextWeek,
    NextMonth,
    NextQuarter,
    NextYear
};
// The message keys of the presets in list order.
QStringList PresetPeriodKeys();
TDateChoice ApplyPresetPeriod(TPresetPeriod preset, const QDate &today);

// What one filter page with its in-use mark set gives.
struct TPageFilter
{
    int group = 1; // 1 to 10
    morvane::report::SqlCondition condition;
    QString description;
};
// The marker names "Filter", "Filter2".. "Filter10" of the groups, FilterText likewise.
QString FilterName(int group);
QString FilterTextName(int group);
// Joins the pages of each group: conditions with " and ", descriptions with " и ". Every group
// gets an entry, empty when it has no page.
QMap<QString, morvane::report::SqlCondition> JoinFilterConditions(const std::vector<TPageFilter> &pages);
QMap<QString, QString> JoinFilterDescriptions(const std::vector<TPageFilter> &pages);
