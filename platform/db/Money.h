#pragma once

// Exact decimal amounts: a 64-bit count of ten-thousandths. Amounts, prices and rates are held in
// this type so that sums and roundings to 0.01 or 0.1 come out exact. In the database they are
// REAL (SQLite) / numeric (PostgreSQL) columns with at most four decimals; fromDouble reads such
// a value back to the nearest ten-thousandth, which is the value that was written.

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <compare>
#include <cstdint>
#include <optional>

namespace morvane::db {

class Money
{
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(std::int64_t units) { return Money(units); }
    static constexpr Money fromInt(std::int64_t whole) { return Money(whole * Scale); }
    // Nearest ten-thousandth, halves to even. Throws std::range_error for NaN, infinity or a
    // value beyond the range.
    static Money fromDouble(double value);
    // "12", "-3.5", "0,25" (point or comma, at most four decimals). Throws std::invalid_argument,
    // or std::range_error for an amount beyond the range.
    static Money fromString(QStringView text);
    // The same, or none where fromString throws.
    static std::optional<Money> tryParse(QStringView text);
    // Null or empty gives zero; a Money as it is, numbers through fromDouble, text through
    // fromString.
    static Money fromVariant(const QVariant &value);
    // The same, or none where fromVariant throws.
    static std::optional<Money> tryFromVariant(const QVariant &value);

    constexpr std::int64_t units() const { return m_units; }
    double toDouble() const { return double(m_units) / double(Scale); }
    // A variant holding this Money; it converts to double, qlonglong and QString.
    QVariant toVariant() const;
    // Fixed decimals (0 to 4), rounded halves away from zero; '.' as the point.
    QString toString(int decimals) const;
    // Every significant decimal and no more ("12.5", "-0.0001", "3"); '.' as the point.
    QString toString() const;

    // To the given number of decimals (0 to 4), halves away from zero.
    Money rounded(int decimals) const;
    // To the given number of decimals (0 to 4), halves to even: an amount at its column's scale.
    Money roundedToEven(int decimals) const;
    // To the nearest multiple of step, halves away from zero; a step of 0 or less changes nothing.
    Money roundedToStep(Money step) const;
    // Up to the next multiple of step (towards plus infinity); a step of 0 or less changes nothing.
    Money ceiledToStep(Money step) const;

    // Products and quotients are rounded to four decimals, halves to even. Division by zero and
    // results beyond the range throw std::domain_error / std::range_error.
    friend Money operator+(Money a, Money b);
    friend Money operator-(Money a, Money b);
    friend Money operator-(Money a) { return Money(0) - a; }
    friend Money operator*(Money a, Money b);
    friend Money operator*(Money a, std::int64_t n) { return a * fromInt(n); }
    friend Money operator/(Money a, Money b);
    friend Money operator/(Money a, std::int64_t n) { return a / fromInt(n); }
    Money &operator+=(Money b) { return *this = *this + b; }
    Money &operator-=(Money b) { return *this = *this - b; }

    friend constexpr bool operator==(Money, Money) = default;
    friend constexpr auto operator<=>(Money, Money) = default;

private:
    constexpr explicit Money(std::int64_t units) : m_units(units) {}
    std::int64_t m_units = 0;
};

// True when the variant holds a Money.
bool isMoney(const QVariant &value);

} // namespace morvane::db

Q_DECLARE_METATYPE(morvane::db::Money)
