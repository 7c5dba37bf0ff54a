/*
 * Turns the non-null values of one column, over a given list of rows, into a summary value and
 * then into display text. computeSummary makes a single pass, keeping a count, a running total in
 * one of three number types and the best value so far; the item's kind and the field's type decide
 * what is returned. summaryText runs it for every item of a field and joins the formatted results,
 * while summaryValue hands back the raw value when the field has exactly one item. Nothing is
 * cached between calls.
 */
#include "GridSummary.h"

#include "CellText.h"
#include "DataSet.h"
#include "Money.h"

#include <QDateTime>
#include <QLocale>

#include <limits>
#include <stdexcept>

namespace morvane::grid {

namespace {

QString defaultFormat(SummaryKind kind)
{
    switch (kind) {
    case SummaryKind::Sum:
        return QStringLiteral("SUM=%1");
    case SummaryKind::Min:
        return QStringLiteral("MIN=%1");
    case SummaryKind::Max:
        return QStringLiteral("MAX=%1");
    case SummaryKind::Count:
        return QStringLiteral("COUNT=%1");
    case SummaryKind::Average:
        return QStringLiteral("AVG=%1");
    }
    return QStringLiteral("%1");
}

// Orders values of one column: numbers and dates by value, the rest as text.
bool less(const QVariant &a, const QVariant &b)
{
    // A pair that can't be ordered counts as not less, so Min and Max then keep the value they
    // have.
    return QVariant::compare(a, b) == QPartialOrdering::Less;
}

} // namespace

QVariant computeSummary(const db::DataSet &dataSet, const SummaryItem &item, const std::vector<int> &rows)
{
    // An unknown field gives null even for Count, which otherwise gives 0 for no rows.
    const db::Field *field = dataSet.findField(item.fieldName);
    if (!field)
        return {};
    const int column = field->index();
    const db::FieldType type = field->dataType();
    qint64 count = 0;
    double sum = 0;
    db::Money money;    // currency fields add exactly
    __int128 whole = 0; // and so do integers, beyond the 53 bits of a double
    QVariant best;
    for (int row : rows) {
        const QVariant v = dataSet.valueAt(row, column);
        // Skipped before the count, so an average divides by the values present: 10, null and 20
        // give 30 / 2 = 15.
        if (v.isNull())
            continue;
        ++count;
        switch (item.kind) {
        case SummaryKind::Sum:
        case SummaryKind::Average:
            if (type == db::FieldType::Currency) {
                const std::optional<db::Money> amount = db::Money::tryFromVariant(v);
                if (!amount)
                    return {}; // text that is no amount: no sum to show
                try {
                    money += *amount;
                } catch (const std::range_error &) {
                    return {}; // nor for a sum beyond the range
                }
            } else if (type == db::FieldType::Integer)
                whole += v.toLongLong();
            else
                sum += v.toDouble();
            break;
        case SummaryKind::Min:
            // The first non-null value starts the search; of equal values the earlier one stays.
            if (best.isNull() || less(v, best))
                best = v;
            break;
        case SummaryKind::Max:
            if (best.isNull() || less(best, v))
                best = v;
            break;
        case SummaryKind::Count:
            break;
        }
    }
    switch (item.kind) {
    case SummaryKind::Count:
        return count;
    case SummaryKind::Sum:
        if (count == 0)
            return {};
        if (type == db::FieldType::Currency)
            return money.toVariant();
        // The total goes back as an integer while it fits 64 bits. Two values of
        // 9223372036854775807 add to 18446744073709551614, which doesn't fit, so a double near it
        // is returned.
        if (type == db::FieldType::Integer)
            return whole >= std::numeric_limits<qint64>::min() && whole <= std::numeric_limits<qint64>::max()
                       ? QVariant(qint64(whole))
                       : QVariant(double(whole));
        return sum;
    case SummaryKind::Average:
        if (count == 0)
            return {};
        if (type == db::FieldType::Currency)
            return (money / count).toVariant();
        // Divides as doubles to keep the fraction: 1 and 2 average 1.5.
        if (type == db::FieldType::Integer)
            return double(whole) / double(count);
        return sum / double(count);
    case SummaryKind::Min:
    case SummaryKind::Max:
        return best;
    }
    return {};
}

QString summaryText(const db::DataSet &dataSet, const QList<SummaryItem> &items, const QString &fieldName,
                    const std::vector<int> &rows, const QString &separator)
{
    QStringList parts;
    for (const SummaryItem &item : items) {
        if (item.fieldName.compare(fieldName, Qt::CaseInsensitive) != 0)
            continue;
        const QString format = item.format.isEmpty() ? defaultFormat(item.kind) : item.format;
        const QVariant value = computeSummary(dataSet, item, rows);
        if (item.decimals >= 0 && !value.isNull()) {
            const double number = value.userType() == qMetaTypeId<db::Money>()
                                      ? value.value<db::Money>().toDouble()
                                      : value.toDouble();
            QLocale locale;
            // The default locale may be set to leave out group separators; clearing that option
            // shows 1234.5 with two decimals as 1,234.50 in US English.
            locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
            parts << format.arg(locale.toString(number, 'f', item.decimals));
        } else {
            parts << format.arg(cellText(value));
        }
    }
    return parts.join(separator);
}

QVariant summaryValue(const db::DataSet &dataSet, const QList<SummaryItem> &items, const QString &fieldName,
                      const std::vector<int> &rows)
{
    const SummaryItem *only = nullptr;
    for (const SummaryItem &item : items) {
        if (item.fieldName.compare(fieldName, Qt::CaseInsensitive) != 0)
            continue;
        // A second match ends the search: with Sum and Max on one field, no single value stands
        // for it.
        if (only)
            return {};
        only = &item;
    }
    return only ? computeSummary(dataSet, *only, rows) : QVariant();
}

} // namespace morvane::grid
