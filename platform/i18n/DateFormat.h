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

// The locale's short date form with every part in digits and of fixed width ("dd.MM.yyyy",
// "MM/dd/yyyy"), as dates are typed; a locale whose short form names the month or the weekday gets
// "dd.MM.yyyy".
QString numericDateFormat(const QLocale &locale = QLocale());

// The locale's short date form, as lists and messages show dates; a form that names the month or
// the weekday (the C locale's "d MMM yyyy", in English whatever the interface language) gives way
// to numericDateFormat.
QString shortDateFormat(const QLocale &locale = QLocale());

} // namespace morvane::i18n
