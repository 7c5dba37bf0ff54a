#include "DayCountDateTime.h"

#include <cmath>

namespace morvane::registry {

namespace {
constexpr qint64 MsPerDay = 86'400'000;
const QDate Epoch(1899, 12, 30);
// Whole days of 0001-01-01 and of 9999-12-31.
constexpr double FirstDay = -693'593, LastDay = 2'958'465;
} // namespace

double toDayCount(const QDateTime &dateTime)
{
    const qint64 days = Epoch.daysTo(dateTime.date());
    const double time = double(dateTime.time().msecsSinceStartOfDay()) / MsPerDay;
    return days >= 0 ? double(days) + time : double(days) - time;
}

QDateTime fromDayCount(double days)
{
    // Also false for NaN; beyond these bounds the conversions below would overflow.
    if (!(days > FirstDay - 1 && days < LastDay + 1))
        return {};
    const double whole = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - whole) * MsPerDay);
    QDate date = Epoch.addDays(qint64(whole));
    if (ms >= MsPerDay) { // rounded up to the next midnight
        date = date.addDays(1);
        ms = 0;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

bool inDayCountRange(const QDateTime &dateTime)
{
    return dateTime.isValid() && dateTime.date().year() >= 1 && dateTime.date().year() <= 9999;
}

} // namespace morvane::registry
