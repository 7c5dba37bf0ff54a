#pragma once

#include "Money.h"

#include <QLocale>
#include <QString>
#include <QVariant>

namespace morvane::grid {

// The text a grid cell shows for a value; exports, print, auto search and the helpers that
// join cell texts use the same text, so what the user sees is what they get.
QString cellText(const QVariant &value);

// An exact amount as the locale writes numbers, with every significant decimal.
QString moneyText(db::Money value, const QLocale &locale);

} // namespace morvane::grid
