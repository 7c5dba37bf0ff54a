/*
 * Checks exact decimal arithmetic on Money, an amount held as a signed 64-bit count of
 * ten-thousandths, so 12 is 120000 units. Expected amounts are mostly written as decimal text and
 * parsed by m(), which keeps binary fractions out of the comparison. Two ways of settling a half
 * are pinned: steps and rounded() go away from zero, while column scales, products and quotients
 * go to the even neighbour. The reading tables drive the throwing reader and the
 * optional-returning one with the same rows, so the two have to agree.
 */
#include "Money.h"

#include <QDate>

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;
using morvane::db::Money;

namespace {

// Goes through fromString, which throws on malformed text, so a mistyped table entry stops the
// test instead of being compared as some other amount.
Money m(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

} // namespace

// The nearest step takes a half away from zero, so -2.25 gives -2.3, while the ceiling moves
// towards positive infinity and gives -2.2. An amount already on a step stays put under both, and
// a step of zero means no rounding at all.
TEST(MoneyTest, RoundsExactlyToDecimalSteps)
{
    struct Case
    {
        const char *value, *step, *nearest, *up;
    } cases[] = {
        {"2.25", "0.1", "2.3", "2.3"}, // a double gives 22.4999... tenths
        {"-2.25", "0.1", "-2.3", "-2.2"}, {"0.15", "0.1", "0.2", "0.2"},
        {"2.21", "0.1", "2.2", "2.3"},    {"1.005", "0.01", "1.01", "1.01"},
        {"7", "0.5", "7", "7"},           {"12.3456", "0", "12.3456", "12.3456"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(m(c.value).roundedToStep(m(c.step)), m(c.nearest));
        EXPECT_EQ(m(c.value).ceiledToStep(m(c.step)), m(c.up));
    }
    // Each double is snapped to whole units first, 1000 + 2000 = 3000, so the sum has none of the
    // error that 0.1 + 0.2 has in binary.
    EXPECT_EQ(Money::fromDouble(0.1) + Money::fromDouble(0.2), m("0.3"));
    // The double nearest to 1.005 lies slightly below it. Conversion restores 10050 units, and
    // only then does the half round up to 1.01.
    EXPECT_EQ(Money::fromDouble(1.005).rounded(2), m("1.01"));
    // An explicit number of decimals pads with zeros; without one, trailing zeros are dropped.
    EXPECT_EQ((m("2500") / 100).toString(2), u"25.00"_s);
    EXPECT_EQ((m("1") / 3).toString(), u"0.3333"_s);
    // A comma is read as the decimal separator, but output uses a point.
    EXPECT_EQ(m("-0,5").toString(1), u"-0.5"_s);
    EXPECT_EQ((m("150") * Money::fromInt(33) / 100), m("49.5"));
    // A default-constructed Money is zero, so this is the division by zero case.
    EXPECT_THROW(m("1") / Money(), std::domain_error);
    // A fifth decimal that would be lost is refused, not rounded away.
    EXPECT_THROW(m("1.23456"), std::invalid_argument);
    EXPECT_THROW(m("12a"), std::invalid_argument);
    EXPECT_THROW(Money::fromDouble(1e300), std::range_error);
}

// Here halves go to the even digit: 1.005 is 100.5 hundredths and becomes 100, while 1.015 is
// 101.5 and becomes 102. Compare roundedToStep above, which takes 1.005 to 1.01. Values off the
// half, such as 1.0762, go to the nearest as usual.
TEST(MoneyTest, RoundsToAColumnsScaleWithHalvesToEven)
{
    const struct
    {
        const char *value;
        int decimals;
        const char *expected;
    } cases[] = {
        {"1.005", 2, "1.00"},   {"1.015", 2, "1.02"},    {"1.0762", 2, "1.08"},
        {"-2.125", 2, "-2.12"}, {"-2.135", 2, "-2.14"},  {"2.5", 0, "2"},
        {"3.5", 0, "4"},        {"1.0001", 4, "1.0001"}, {"12.34", 2, "12.34"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(m(c.value).roundedToEven(c.decimals), m(c.expected));
    }
    // Units hold four decimals, so a scale of five is rejected.
    EXPECT_THROW(m("1").roundedToEven(5), std::invalid_argument);
}

// Multiplying two unit counts gives a result 10000 times too large, and the rounding happens when
// that is scaled back. For 1.05 x 1.025, 10500 * 10250 = 107625000, or 10762.5 units, which goes
// to the even 10762. The last row, 1.4997 units, is just under a half and goes down to 1.
TEST(MoneyTest, ProductsAndQuotientsRoundHalvesToEvenAtFourDecimals)
{
    struct Case
    {
        const char *a, *b, *product;
    } products[] = {
        {"1.05", "1.025", "1.0762"},    // 1.07625
        {"1.05", "1.035", "1.0868"},    // 1.08675
        {"-1.05", "1.025", "-1.0762"},  // -1.07625
        {"0.0001", "0.5", "0"},         // 0.00005
        {"0.0003", "0.5", "0.0002"},    // 0.00015
        {"0.0003", "0.4999", "0.0001"}, // 0.00014997
    };
    for (const Case &c : products) {
        SCOPED_TRACE(c.a + std::string(" x ") + c.b);
        EXPECT_EQ(m(c.a) * m(c.b), m(c.product));
    }
    // One unit halved is 0.5 and goes to 0; three units halved are 1.5 and go to 2.
    EXPECT_EQ(m("0.0001") / 2, m("0"));      // 0.00005
    EXPECT_EQ(m("0.0003") / 2, m("0.0002")); // 0.00015
    EXPECT_EQ(m("2") / 3, m("0.6667"));
}

TEST(MoneyTest, TextAndVariants)
{
    struct Case
    {
        const char *value, *shortest;
    } cases[] = {{"12.5", "12.5"}, {"-0.0001", "-0.0001"}, {"3", "3"}, {"1234.05", "1234.05"}, {"0", "0"}};
    for (const Case &c : cases)
        EXPECT_EQ(m(c.value).toString(), QString::fromLatin1(c.shortest)) << c.value;

    // The variant keeps Money as a type of its own, so isMoney tells it from a plain double of the
    // same value, yet the usual QVariant conversions still work on it. Equality sees a difference
    // of a single unit.
    const QVariant v = m("1.0762").toVariant();
    EXPECT_TRUE(morvane::db::isMoney(v));
    EXPECT_DOUBLE_EQ(v.toDouble(), 1.0762);
    EXPECT_EQ(v.toString(), u"1.0762"_s);
    EXPECT_EQ(v.toLongLong(), 1);
    EXPECT_EQ(Money::fromVariant(v), m("1.0762"));
    EXPECT_EQ(v, m("1.0762").toVariant());
    EXPECT_NE(v, m("1.0763").toVariant());
    EXPECT_FALSE(morvane::db::isMoney(QVariant(1.0762)));
}

// tryParse gives none exactly where fromString throws, whatever the reason.
TEST(MoneyTest, TryParseReadsWhatFromStringReads)
{
    struct Case
    {
        const char16_t *text;
        // Expected count of ten-thousandths, or none when the text must be refused. The smallest
        // amount is written as a subtraction because 9223372036854775808 does not fit a signed
        // 64-bit literal.
        std::optional<std::int64_t> units;
    } cases[] = {
        {u"12", 120000},
        {u"-3.5", -35000},
        {u"0,25", 2500},
        {u"  +7  ", 70000},
        {u".5", 5000},
        {u"5.", 50000},
        {u"-0.0001", -1},
        {u"922337203685477.5807", 9223372036854775807},       // the largest amount
        {u"-922337203685477.5808", -9223372036854775807 - 1}, // and the smallest
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u"-", std::nullopt},
        {u",", std::nullopt},
        {u"abc", std::nullopt},
        {u"12abc", std::nullopt},
        {u"1.2.3", std::nullopt},
        {u"1 000", std::nullopt}, // group separators are the caller's to remove
        {u"1e3", std::nullopt},
        {u"١٢", std::nullopt},                   // digits of another script
        {u"1.23456", std::nullopt},              // five decimals
        {u"922337203685477.5808", std::nullopt}, // one ten-thousandth beyond the range
        {u"999999999999999", std::nullopt},      // fifteen digits, beyond the range
        {u"1234567890123456", std::nullopt},     // sixteen digits
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const std::optional<Money> parsed = Money::tryParse(text);
        // An ASSERT, because the lines below dereferencing parsed need both sides to agree.
        ASSERT_EQ(parsed.has_value(), c.units.has_value());
        if (c.units) {
            EXPECT_EQ(parsed->units(), *c.units);
            EXPECT_EQ(Money::fromString(text).units(), *c.units);
        } else {
            EXPECT_THROW(Money::fromString(text), std::exception);
        }
    }
}

// A null variant and blank text count as zero here, although tryParse refuses blank text.
// Fractions and Money values keep their exact units, so fromUnits(3) comes back as 3 and not as
// 30000.
TEST(MoneyTest, TryFromVariantReadsWhatFromVariantReads)
{
    struct Case
    {
        const char *what;
        QVariant value;
        std::optional<std::int64_t> units;
    } cases[] = {
        {"null", QVariant(), 0},
        {"empty text", u"  "_s, 0},
        {"text", u"1,5"_s, 15000},
        {"integer", 7, 70000},
        {"double", 2.25, 22500},
        {"money", Money::fromUnits(3).toVariant(), 3},
        {"bytes", QByteArray("1.5"), 15000},
        {"garbage", u"x"_s, std::nullopt},
        {"too large", 1e300, std::nullopt},
        {"infinity", std::numeric_limits<double>::infinity(), std::nullopt},
        {"date", QDate(2026, 12, 27), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Money> read = Money::tryFromVariant(c.value);
        ASSERT_EQ(read.has_value(), c.units.has_value());
        if (c.units) {
            EXPECT_EQ(read->units(), *c.units);
            EXPECT_EQ(Money::fromVariant(c.value).units(), *c.units);
        } else {
            EXPECT_THROW(Money::fromVariant(c.value), std::exception);
        }
    }
    // The loop accepts any std::exception; these lines fix the types: invalid_argument for
    // unreadable text or an unsuitable type, range_error for a number too large.
    EXPECT_THROW(Money::fromVariant(u"x"_s), std::invalid_argument);
    EXPECT_THROW(Money::fromVariant(1e300), std::range_error);
    EXPECT_THROW(Money::fromVariant(QDate(2026, 12, 27)), std::invalid_argument);
}
