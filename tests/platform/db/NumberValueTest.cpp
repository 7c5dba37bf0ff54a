/*
 * Runs isNumber over one table of QVariants, each row holding the answer expected under three sets
 * of NumberOptions. The default set is tried both passed explicitly and left out, so the two calls
 * must give the same answer.
 */
#include "NumberValue.h"
#include "Money.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <limits>

using namespace morvane::db;

// The three rules the program uses: filters count booleans and every double, reports anything
// that converts to double, exports only what a spreadsheet can hold as a number.
TEST(NumberValueTest, EachRuleCountsItsOwnValuesAsNumbers)
{
    // The defaults go by the stored type: int, unsigned long long, float, double, Money and bool
    // count, but short does not.
    const NumberOptions filter;
    // This adds short and bytes. Text stays out even when it reads "12", and so do dates.
    const NumberOptions report{.anyConvertible = true};
    // Both infinities and NaN drop out here, for float as well as double.
    const NumberOptions exported{.boolIsNumber = false, .nonFiniteIsNumber = false};
    const struct
    {
        const char *what;
        QVariant value;
        // A null short is false in all three columns: having a numeric type is not enough without
        // a value.
        bool filter, report, exported;
    } cases[] = {
        {"int", 5, true, true, true},
        {"unsigned long long", QVariant::fromValue(18446744073709551615ULL), true, true, true},
        {"double", 1.5, true, true, true},
        {"float", 2.5F, true, true, true},
        {"money", Money::fromInt(3).toVariant(), true, true, true},
        {"bool", true, true, true, false},
        {"infinity", std::numeric_limits<double>::infinity(), true, true, false},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), true, true, false},
        {"float infinity", std::numeric_limits<float>::infinity(), true, true, false},
        {"short", QVariant::fromValue(short(4)), false, true, false},
        {"bytes", QByteArray("12"), false, true, false},
        {"null short", QVariant(QMetaType::fromType<short>()), false, false, false},
        {"text", QStringLiteral("12"), false, false, false},
        {"date", QDate(2026, 12, 27), false, false, false},
        {"date-time", QDateTime(QDate(2026, 12, 27), QTime(10, 0)), false, false, false},
        {"nothing", QVariant(), false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isNumber(c.value), c.filter);
        EXPECT_EQ(isNumber(c.value, filter), c.filter);
        EXPECT_EQ(isNumber(c.value, report), c.report);
        EXPECT_EQ(isNumber(c.value, exported), c.exported);
    }
}
