#include "CellText.h"

#include "Money.h"

#include <QDateTime>
#include <QLocale>

namespace morvane::grid {

QString moneyText(db::Money value, const QLocale &locale)
{
    const QString plain = value.toString(); // "-1234.5"
    const bool negative = plain.startsWith(u'-');
    const qsizetype point = plain.indexOf(u'.');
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
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return locale.toString(dt.date(), QLocale::ShortFormat);
        return locale.toString(dt, QLocale::ShortFormat);
    }
    case QMetaType::QDate:
        return locale.toString(value.toDate(), QLocale::ShortFormat);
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
