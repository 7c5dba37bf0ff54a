/*
 * Turns a cell's value into the text the grid shows for it. Money is recognised first, and other
 * values are told apart by their type id. Dates, times and amounts go to helpers that format by
 * the locale, and types without a case of their own take Qt's plain string form. Null gives an
 * empty string.
 */
#include "CellText.h"

#include "DateFormat.h"
#include "Money.h"

#include <QDateTime>
#include <QRegularExpression>

namespace morvane::grid {

namespace {

// The locale's short date with a four-digit year: 1899 and 9999 must not both read "99".
QString dateFormat(const QLocale &locale)
{
    // The lookarounds match a run of exactly two y: "dd.MM.yy" becomes "dd.MM.yyyy", while "yyyy"
    // is left alone.
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    return morvane::i18n::shortDateFormat(locale).replace(twoDigitYear, QStringLiteral("yyyy"));
}

// The locale's short time with the seconds, after the minutes with the same separator.
QString timeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (format.contains(u's'))
        return format;
    const qsizetype minutes = format.indexOf(QStringLiteral("mm"));
    if (minutes < 0)
        return format;
    // The character before "mm" is reused: "HH:mm" becomes "HH:mm:ss" and "h:mm AP" becomes
    // "h:mm:ss AP".
    const QChar separator = minutes > 0 ? format.at(minutes - 1) : QChar(u':');
    format.insert(minutes + 2, QString(separator) + QStringLiteral("ss"));
    return format;
}

} // namespace

QString dateText(const QDate &date, const QLocale &locale)
{
    return locale.toString(date, dateFormat(locale));
}

QString dateTimeText(const QDateTime &dateTime, const QLocale &locale)
{
    if (dateTime.time() == QTime(0, 0))
        return dateText(dateTime.date(), locale);
    return dateText(dateTime.date(), locale) + u' ' + locale.toString(dateTime.time(), timeFormat(locale));
}

QString moneyText(db::Money value, const QLocale &locale)
{
    const QString plain = value.toString(); // "-1234.5"
    const bool negative = plain.startsWith(u'-');
    const qsizetype point = plain.indexOf(u'.');
    // Only the digits before the point: for "-1234.5" the point is at 5, so mid(1, 4) gives
    // "1234". The sign is put back at the end, because "-0.5" has the whole part 0, which cannot
    // carry a minus.
    const QStringView whole =
        QStringView(plain).mid(negative ? 1 : 0, point < 0 ? -1 : point - (negative ? 1 : 0));
    QString out = locale.toString(whole.toLongLong());
    if (point >= 0)
        out += locale.decimalPoint() + plain.mid(point + 1);
    return negative ? locale.negativeSign() + out : out;
}

QString cellText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    const QLocale locale;
    if (db::isMoney(value))
        return moneyText(value.value<db::Money>(), locale);
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime(), locale);
    case QMetaType::QDate:
        return dateText(value.toDate(), locale);
    case QMetaType::Double:
    case QMetaType::Float:
        // Plain notation with the digits that tell the value apart, never an exponent.
        return locale.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    default:
        return value.toString();
    }
}

} // namespace morvane::grid
