#pragma once

#include <QString>
#include <QVariant>

namespace morvane::grid {

// The text a grid cell shows for a value; exports, print, auto search and the helpers that
// join cell texts use the same text, so what the user sees is what they get.
QString cellText(const QVariant &value);

} // namespace morvane::grid
