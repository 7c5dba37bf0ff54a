#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

namespace morvane::db {
class DataSet;
}

namespace morvane::grid {

enum class SummaryKind { Sum, Min, Max, Count, Average };

// One summary of a column's values, shown in the footer and in the group rows.
struct SummaryItem
{
    QString fieldName;
    SummaryKind kind = SummaryKind::Count;
    // "%1" stands for the value; empty gives "SUM=%1", "MIN=%1"...
    QString format;
    // Fixed decimals with the locale's group separators; -1 writes the value as its cell does.
    int decimals = -1;
    // The form in group rows; empty: format.
    QString groupFormat = QString();
};

// The value of a summary over the given dataset rows: Count counts non-null values; Sum and
// Average work on numbers (null values skipped); Min and Max compare numbers, dates or text.
// Null when there is nothing to summarise (Count gives 0).
QVariant computeSummary(const db::DataSet &dataSet, const SummaryItem &item, const std::vector<int> &rows);

// The texts of the items for one field, joined by the separator.
QString summaryText(const db::DataSet &dataSet, const QList<SummaryItem> &items, const QString &fieldName,
                    const std::vector<int> &rows, const QString &separator);

// The value of the field's only summary item; null when it has none or several.
QVariant summaryValue(const db::DataSet &dataSet, const QList<SummaryItem> &items, const QString &fieldName,
                      const std::vector<int> &rows);

} // namespace morvane::grid
