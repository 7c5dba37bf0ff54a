/*
 * Amounts are whole counts of ten-thousandths, and the inexact steps (products, quotients,
 * rounding to a step) widen to 128 bits, go through divideRounded and come back through narrow,
 * which throws instead of wrapping. Text and doubles enter through parseUnits and unitsOfDouble,
 * which report failure without throwing, so the throwing and the optional-returning readers share
 * one set of rules. Formatting rounds first and then splits the count into whole and fraction.
 */
#include "Money.h"

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace morvane::db {

namespace {

using Wide = __int128;

constexpr std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

enum class Halves { AwayFromZero, ToEven };

// num / den rounded to the nearest whole number.
Wide divideRounded(Wide num, Wide den, Halves halves)
{
    // Works on magnitudes and restores the sign last, so halves are treated alike on both sides of
    // zero. 25 / 10 leaves q = 2 and twice = 10 = d: AwayFromZero gives 3, ToEven keeps the even
    // 2; -25 / 10 gives -3 or -2.
    if (den == 0)
        throw std::domain_error("Division of an amount by zero");
    const bool negative = (num < 0) != (den < 0);
    const Wide n = num < 0 ? -num : num;
    const Wide d = den < 0 ? -den : den;
    Wide q = n / d;
    const Wide twice = 2 * (n % d);
    if (twice > d || (twice == d && (halves == Halves::AwayFromZero || q % 2 != 0)))
        ++q;
    return negative ? -q : q;
}

bool fits(Wide value)
{
    return value <= std::numeric_limits<std::int64_t>::max() &&
           value >= std::numeric_limits<std::int64_t>::min();
}

std::int64_t narrow(Wide value)
{
    if (!fits(value))
        throw std::range_error("Amount out of range");
    return std::int64_t(value);
}

int checkedDecimals(int decimals)
{
    if (decimals < 0 || decimals > 4)
        throw std::invalid_argument("An amount has 0 to 4 decimals");
    return decimals;
}

// The ten-thousandths of a double, or none for NaN, infinity or a value beyond the range.
std::optional<std::int64_t> unitsOfDouble(double value)
{
    // The bound lies just below the 64-bit maximum of about 9.223e18, so the cast below is always
    // defined. Rounding instead of truncating matters because the product can land a hair under
    // the whole number meant.
    const double scaled = value * double(Money::Scale);
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        return std::nullopt;
    return std::int64_t(std::nearbyint(scaled)); // the default mode rounds halves to even
}

enum class TextFault { None, TooManyDigits, TooManyDecimals, NotAnAmount, OutOfRange };

// Reads trimmed text into ten-thousandths, or says why it is no amount.
TextFault parseUnits(QStringView t, std::int64_t &units)
{
    // Writes units only on success. Digits must be ASCII because isDigit also accepts those of
    // other scripts, for which subtracting '0' gives no digit value.
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    Wide whole = 0;
    int wholeDigits = 0;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        whole = whole * 10 + (t[i++].unicode() - u'0');
        // Leading zeros count too. The cap keeps the 128-bit sum small, but 15 nines times Scale
        // still exceeds 64 bits, so the range check below is needed as well.
        if (++wholeDigits > 15)
            return TextFault::TooManyDigits;
    }
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    if (i < t.size() && (t[i] == u'.' || t[i] == u',')) {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            if (++fractionDigits > 4)
                return TextFault::TooManyDecimals;
            fraction = fraction * 10 + (t[i++].unicode() - u'0');
        }
    }
    // "5." and ".5" pass; a lone sign or point, an empty text and trailing characters do not.
    if (i != t.size() || wholeDigits + fractionDigits == 0)
        return TextFault::NotAnAmount;
    // Scales the fraction by the digits it lacks: "0,25" reads 25 with two digits, so 25 * 100 =
    // 2500 units.
    const Wide wide = whole * Money::Scale + fraction * pow10(4 - fractionDigits);
    const Wide value = negative ? -wide : wide;
    if (!fits(value))
        return TextFault::OutOfRange;
    units = std::int64_t(value);
    return TextFault::None;
}

} // namespace

Money Money::fromDouble(double value)
{
    const std::optional<std::int64_t> units = unitsOfDouble(value);
    if (!units)
        throw std::range_error("Amount out of range");
    return Money(*units);
}

Money Money::fromString(QStringView text)
{
    const QStringView t = text.trimmed();
    std::int64_t units = 0;
    switch (parseUnits(t, units)) {
    case TextFault::None:
        break;
    case TextFault::TooManyDigits:
        throw std::invalid_argument("Amount out of range");
    case TextFault::TooManyDecimals:
        throw std::invalid_argument("An amount has at most four decimals");
    case TextFault::NotAnAmount:
        throw std::invalid_argument((QStringLiteral("Not an amount: ") + t.toString()).toStdString());
    case TextFault::OutOfRange:
        throw std::range_error("Amount out of range");
    }
    return Money(units);
}

std::optional<Money> Money::tryParse(QStringView text)
{
    std::int64_t units = 0;
    if (parseUnits(text.trimmed(), units) != TextFault::None)
        return std::nullopt;
    return Money(units);
}

std::optional<Money> Money::tryFromVariant(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return Money();
    // Comes before the switch, as the default branch would take a Money through double.
    if (isMoney(value))
        return value.value<Money>();
    switch (value.typeId()) {
    case QMetaType::QString:
        // Blank text is zero here, although tryParse alone refuses it.
        return value.toString().trimmed().isEmpty() ? Money() : tryParse(value.toString());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Whole numbers bypass double, which cannot hold every count of units above 2^53.
        return fromInt(value.toLongLong());
    default:
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        const std::optional<std::int64_t> units = unitsOfDouble(d);
        if (!units)
            return std::nullopt;
        return Money(*units);
    }
}

Money Money::fromVariant(const QVariant &value)
{
    if (const std::optional<Money> money = tryFromVariant(value))
        return *money;
    // No amount: the readers say why.
    if (value.typeId() == QMetaType::QString)
        return fromString(value.toString());
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok)
        throw std::invalid_argument("Not an amount");
    return fromDouble(d);
}

QVariant Money::toVariant() const
{
    // The static makes registration happen once, on the first call; until then a Money put in a
    // variant by other means has none of these conversions. The integer one rounds halves away
    // from zero: 2.5 becomes 3.
    static const bool registered = [] {
        QMetaType::registerConverter<Money, double>(&Money::toDouble);
        QMetaType::registerConverter<Money, qlonglong>(
            [](Money m) { return qlonglong(m.rounded(0).units() / Scale); });
        QMetaType::registerConverter<Money, QString>([](Money m) { return m.toString(); });
        return true;
    }();
    Q_UNUSED(registered);
    return QVariant::fromValue(*this);
}

bool isMoney(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<Money>();
}

QString Money::toString() const
{
    // Four decimals are always present here, so a whole amount loses the five characters ".0000",
    // and trimming zeros from any other stops at a nonzero decimal: "12.5000" becomes "12.5".
    QString out = toString(4);
    if (m_units % Scale == 0)
        return out.left(out.size() - 5);
    while (out.endsWith(u'0'))
        out.chop(1);
    return out;
}

QString Money::toString(int decimals) const
{
    // Rounding first also rejects decimals outside 0 to 4 before pow10 sees them, and the sign is
    // taken from the result, so -0.001 at two decimals prints "0.00".
    const Money r = rounded(decimals);
    const std::int64_t magnitude = r.m_units < 0 ? -r.m_units : r.m_units;
    QString out = r.m_units < 0 ? QStringLiteral("-") : QString();
    out += QString::number(magnitude / Scale);
    if (decimals > 0) {
        const std::int64_t fraction = (magnitude % Scale) / pow10(4 - decimals);
        // Padding keeps the fraction's leading zeros: 12.05 has fraction 5, printed as "05".
        out += u'.' + QString::number(fraction).rightJustified(decimals, u'0');
    }
    return out;
}

Money Money::rounded(int decimals) const
{
    return roundedToStep(Money(pow10(4 - checkedDecimals(decimals))));
}

Money Money::roundedToEven(int decimals) const
{
    // Two decimals mean a step of 100 units: 0.125 is 1250 units, a tie between 12 and 13 steps,
    // and gives 0.12 where rounded gives 0.13.
    const std::int64_t step = pow10(4 - checkedDecimals(decimals));
    return Money(narrow(divideRounded(m_units, step, Halves::ToEven) * step));
}

Money Money::roundedToStep(Money step) const
{
    if (step.m_units <= 0)
        return *this;
    return Money(narrow(divideRounded(m_units, step.m_units, Halves::AwayFromZero) * step.m_units));
}

Money Money::ceiledToStep(Money step) const
{
    if (step.m_units <= 0)
        return *this;
    // Division truncates towards zero, which is already upwards for negative amounts, so only a
    // positive remainder adds a step. With step 0.05, 1.02 becomes 1.05 and -1.02 becomes -1.00.
    Wide q = Wide(m_units) / step.m_units;
    if (Wide(m_units) % step.m_units > 0)
        ++q;
    return Money(narrow(q * step.m_units));
}

Money operator+(Money a, Money b)
{
    // Widened before adding, since signed 64-bit overflow is undefined and could not be detected
    // afterwards.
    return Money(narrow(Wide(a.m_units) + b.m_units));
}

Money operator-(Money a, Money b)
{
    return Money(narrow(Wide(a.m_units) - b.m_units));
}

Money operator*(Money a, Money b)
{
    // The raw product carries Scale twice, so one is divided out: 1.5 * 0.25 is 15000 * 2500 /
    // 10000 = 3750 units, or 0.375.
    return Money(narrow(divideRounded(Wide(a.m_units) * b.m_units, Money::Scale, Halves::ToEven)));
}

Money operator/(Money a, Money b)
{
    // Scaling the dividend first keeps four decimals: 1 / 3 is 100000000 / 30000, rounded to 3333
    // units. A zero divisor throws in divideRounded.
    return Money(narrow(divideRounded(Wide(a.m_units) * Money::Scale, b.m_units, Halves::ToEven)));
}

} // namespace morvane::db
