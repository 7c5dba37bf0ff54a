#pragma once

#include "Money.h"

#include <QLocale>
#include <QString>
#include <QVariant>

namespace morvane::grid {

// The text a grid cell shows for a value; exports, print, auto search and the helpers that
// join cell texts use the same text, so what the user sees is what they get.
QString cellText(const QVariant &value);

// Dates with a four-digit year in the locale's order; date-times add the time with its
// seconds (a date-time at midnight shows the date only).
QString dateText(const QDate &date, const QLocale &locale = {});
QString dateTimeText(const QDateTime &dateTime, const QLocale &locale = {});

// An exact amount as the locale writes numbers, with every significant decimal.
QString moneyText(db::Money value, const QLocale &locale);

} // namespace morvane::grid
