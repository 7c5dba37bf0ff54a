#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

namespace morvane::report {

enum class WordsLanguage { Russian, English, Ukrainian };

// An amount in words: the whole part, then unitName, then the minor units rounded to cents,
// then tail ("одна тысяча двести тридцать четыре руб. 50 коп."). Amounts from 0 to
// 2147483647.9999; others throw ReportError.
QString amountInWords(const QVariant &amount, const QString &unitName, const QVariant &tail,
                      WordsLanguage language);

// Seconds as hours:minutes:seconds, hours not wrapped at a day (90000 gives "25:00:00").
QString secondsToHours(qint64 seconds, QChar separator = QLatin1Char(':'));

// The month's full name in the locale's language; 0 and numbers outside 1..12 give empty text.
QString monthByNumber(int month, const QLocale &locale = QLocale());

// The report functions a template may call, matched without regard to letter case
// (SECTOHOUR, STRINGREPLACE, MONTHBYNUMBER, SUMBYSTRING, SUMBYSTRINGENG, SUMBYSTRINGUKR).
// False when name is none of them.
bool callReportFunction(const QString &name, const QVariantList &args, QVariant *result);

} // namespace morvane::report
