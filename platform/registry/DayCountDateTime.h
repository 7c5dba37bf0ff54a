#pragma once

#include <QDateTime>

namespace morvane::registry {

// A date-time as a number of days since 1899-12-30 00:00, the fraction being the time of day
// (also for negative numbers: -1.25 is 1899-12-29 06:00). Local time, to the millisecond.
// The years 1 to 9999 can be stored; fromDayCount gives an invalid QDateTime for a number
// outside them (or not a number), which only a damaged value holds.
double toDayCount(const QDateTime &dateTime);
QDateTime fromDayCount(double days);
bool inDayCountRange(const QDateTime &dateTime);

} // namespace morvane::registry
