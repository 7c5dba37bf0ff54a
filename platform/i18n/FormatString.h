#pragma once

#include <QString>
#include <QVariantList>

namespace morvane::i18n {

// Fills a pattern the way the program's message texts expect: %s takes an argument as text,
// %d as an integer, %% is a percent sign. A conversion without a fitting argument (too few arguments,
// or text where an integer is wanted) stays in the result as written, so a faulty text or call
// shows what went wrong instead of failing.
QString formatString(const QString &pattern, const QVariantList &args);

} // namespace morvane::i18n
