/*
 * Turns the sales section's settings into one SQL statement with bound values, and translates
 * between period numbers and date ranges. The statement's condition grows from left to right,
 * period, open sales, rights and filter, and is also handed out alone so that a chart can use the
 * same one. The period functions take today as an argument and are each other's inverse for
 * periods 1 to 12.
 */
#include "SaleListQuery.h"

#include "AdminDataModule.h"
#include "SalesDataModule.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

// A sale belongs to the period when it runs at its first day (planned or actually closed later)
// or starts within it.
const QString kPeriod = u"((xr_Sale.StartDate <= :DateBegin AND :DateBegin <= xr_Sale.CloseByDate) OR "
                        u"(xr_Sale.StartDate <= :DateBegin AND :DateBegin <= xr_Sale.ActualCloseDate AND "
                        u"xr_Sale.ActualCloseDate IS NOT NULL) OR "
                        u"(:DateBegin <= xr_Sale.StartDate AND xr_Sale.StartDate <= :DateEnd))"_s;

// Written on xr_Sale alone, so that the charts' own joins take the same condition.
const QString kOpen =
    u"(xr_Sale.SaleState_id IN (SELECT xr_SaleState.id FROM xr_SaleState WHERE xr_SaleState.IsFinish <> 1))"_s;

} // namespace

// With all parts present the result reads WHERE (period OR open) AND rights AND (filter).
TSaleListStatement BuildSaleListStatement(const TSaleListRequest &request)
{
    TSaleListStatement statement;
    QString condition = kPeriod;
    // The outer brackets keep the OR together; without them the rights and the filter would bind
    // only to the open sales, since AND is stronger than OR.
    if (request.showAllOpen)
        condition = u"("_s + condition + u" OR "_s + kOpen + u")"_s;
    statement.params.insert(u"DateBegin"_s, QDateTime(request.from, QTime(0, 0)));
    statement.params.insert(u"DateEnd"_s, QDateTime(request.to, QTime(0, 0)));
    if (!request.admin) {
        condition += u" AND "_s + TdmAdmin::RightsClause(u"xr_Sale"_s, u"xr_admSaleRight"_s);
        statement.params.insert(u"Contact_id"_s, request.userId);
    }
    // A filter of blanks counts as none, and its parameters are then left out too.
    if (!request.filterText.trimmed().isEmpty()) {
        // In its own brackets: an OR of the filter must not reach past the rights.
        condition += u" AND ("_s + request.filterText + u")"_s;
        // The filter's values share one set of names with DateBegin, DateEnd and Contact_id, so
        // its parameter names must differ from these.
        for (auto it = request.filterParams.cbegin(); it != request.filterParams.cend(); ++it)
            statement.params.insert(it.key(), it.value());
    }
    statement.where = u"WHERE "_s + condition;
    statement.sql = TdmSales::SaleListSql + u" "_s + statement.where;
    return statement;
}

// Period 0 and numbers outside 1 to 12 give no dates.
std::optional<std::pair<QDate, QDate>> SalePeriodDates(int period, const QDate &today)
{
    // Qt counts Monday as 1 and Sunday as 7: on a Wednesday 1 - 3 goes back two days, on a Sunday
    // 1 - 7 goes back six.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    // Shifting starts from the first of the month, and the end is the day before the next first.
    // From 31 March a shift of -1 gives 1 February to the last day of February, whatever its
    // length.
    const auto month = [&](int shift) {
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(shift);
        return std::pair{first, first.addMonths(1).addDays(-1)};
    };
    const auto year = [&](int shift) {
        const int y = today.year() + shift;
        return std::pair{QDate(y, 1, 1), QDate(y, 12, 31)};
    };
    switch (period) {
    case 1:
        return std::pair{today, today};
    case 2:
        return std::pair{today.addDays(-1), today.addDays(-1)};
    case 3:
        return std::pair{today.addDays(1), today.addDays(1)};
    case 4:
        return std::pair{monday.addDays(-7), monday.addDays(-1)};
    case 5:
        return std::pair{monday, monday.addDays(6)};
    case 6:
        return std::pair{monday.addDays(7), monday.addDays(13)};
    case 7:
        return month(-1);
    case 8:
        return month(0);
    case 9:
        return month(1);
    case 10:
        return year(-1);
    case 11:
        return year(0);
    case 12:
        return year(1);
    default:
        return std::nullopt;
    }
}

// The twelve ranges differ in length or position, so at most one can match. The answer depends on
// today: a range that is "today" now is "yesterday" one day later.
int SalePeriodOfDates(const QDate &from, const QDate &to, const QDate &today)
{
    for (int period = 1; period <= 12; ++period) {
        const auto dates = SalePeriodDates(period, today);
        if (dates && dates->first == from && dates->second == to)
            return period;
    }
    return 0;
}
