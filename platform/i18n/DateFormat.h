#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

namespace morvane::i18n {

// Formats a date with the masks the forms store ("dddd d mmmm yyyy", "ddd d mmm yy", "dd/mm/yy",
// "mmmm yyyy"): d, dd day; ddd, dddd day name; m, mm month; mmm, mmmm month name; yy, yyyy year;
// "/" the locale's date separator; text in single or double quotes as written; anything else as is.
// A month name after a day number takes the form that follows a day ("26 декабря"), standing alone
// the nominative ("декабрь 2026").
QString formatDate(const QString &mask, QDate date, const QLocale &locale = QLocale());

} // namespace morvane::i18n
