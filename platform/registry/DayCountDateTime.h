#pragma once

#include <QDateTime>

namespace morvane::registry {

// A date-time as a number of days since 1899-12-30 00:00, the fraction being the time of day
// (also for negative numbers: -1.25 is 1899-12-29 06:00). Local time, to the millisecond.
double toDayCount(const QDateTime &dateTime);
QDateTime fromDayCount(double days);

} // namespace morvane::registry
