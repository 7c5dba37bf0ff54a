/*
 * Checks the report functions and the bracketed expressions of report texts, mostly from tables of
 * input and expected text. The first test calls functions by name through callReportFunction, then
 * calls amountInWords and monthByNumber directly. The second evaluates whole template texts
 * against FixedScope, which supplies a title and three fixed amounts and steps through them for
 * the aggregates.
 */
#include "ReportFunctions.h"
#include "ReportError.h"
#include "ReportExpression.h"

#include <gtest/gtest.h>

using namespace morvane::report;

namespace {

// One call by name and the text its result must convert to. The expected text is decoded as UTF-8,
// the name as Latin-1.
struct Call
{
    const char *name;
    QVariantList args;
    const char *expected;
};

TEST(ReportFunctions, GiveTheirTexts)
{
    // The amounts pin down rounding and zero parts: 1.995 becomes 2.00 and reads "две р 0", 0.125
    // gives 13, and 0.05 gives just "5" because there is no whole part to name. Names match in any
    // letter case, but STRINGREPLACE compares case, so the "A" in "a-b-A" stays.
    const Call calls[] = {
        {"SUMBYSTRING",
         {1234.5, QStringLiteral("руб. "), QStringLiteral(" коп.")},
         "одна тысяча двести тридцать четыре руб. 50 коп."},
        {"SUMBYSTRINGENG",
         {2021, QStringLiteral("dollars "), QString()},
         "two thousand twenty one dollars 0"},
        {"sumbystring", {21, QStringLiteral("руб. "), QString()}, "двадцать одна руб. 0"},
        {"SUMBYSTRING", {1000000, QStringLiteral("руб. "), QString()}, "один миллион 0"},
        {"SUMBYSTRING", {5000, QStringLiteral("руб. "), QString()}, "пять тысяч 0"},
        {"SUMBYSTRING", {0, QStringLiteral("руб. "), QString()}, "0"},
        {"SUMBYSTRING", {2000000, QStringLiteral("руб. "), QString()}, "два миллиона 0"},
        {"SUMBYSTRING", {11000, QStringLiteral("р "), QString()}, "одиннадцать тысяч 0"},
        {"SUMBYSTRING", {0.05, QStringLiteral("р "), QString()}, "5"},
        {"SUMBYSTRING", {0.125, QStringLiteral("р "), QString()}, "13"},
        {"SUMBYSTRING", {1.995, QStringLiteral("р "), QString()}, "две р 0"},
        {"SUMBYSTRINGUKR", {18, QStringLiteral("грн. "), QString()}, "вісімнадцять грн. 0"},
        {"SUMBYSTRINGUKR", {1000000, QString(), QString()}, "один мільйон 0"},
        {"SUMBYSTRINGUKR", {3000000, QString(), QString()}, "три мільйони 0"},
        {"SUMBYSTRINGUKR", {5000000, QString(), QString()}, "п'ять мільйонів 0"},
        {"SUMBYSTRINGUKR", {2000000000, QString(), QString()}, "два мільярди 0"},
        {"SUMBYSTRINGUKR", {2002, QStringLiteral("грн. "), QString()}, "дві тисячі дві грн. 0"},
        {"SUMBYSTRINGENG",
         {2147483647, QStringLiteral("$ "), QString()},
         "two billion one hundred forty seven million four hundred eighty three thousand six hundred forty "
         "seven "
         "$ 0"},
        {"SECTOHOUR", {90000}, "25:00:00"},
        {"SecToHour", {59}, "00:00:59"},
        {"STRINGREPLACE", {QStringLiteral("a-b-A"), QStringLiteral("a"), QStringLiteral("x")}, "x-b-A"},
        {"MONTHBYNUMBER", {0}, ""},
    };
    for (const Call &c : calls) {
        QVariant result;
        // An unknown name would leave result unset, so the test stops here instead of comparing
        // it.
        ASSERT_TRUE(callReportFunction(QLatin1String(c.name), c.args, &result)) << c.name;
        EXPECT_EQ(result.toString(), QString::fromUtf8(c.expected))
            << c.name << " " << c.args.value(0).toString().toStdString();
    }
    QVariant result;
    // An unknown name is reported by the return value, a negative amount by an exception, and a
    // month past 12 by an empty text.
    EXPECT_FALSE(callReportFunction(QStringLiteral("SHELL"), {}, &result));
    EXPECT_THROW(amountInWords(-1, {}, {}, WordsLanguage::Russian), ReportError);
    EXPECT_EQ(monthByNumber(3, QLocale(QLocale::English)), QStringLiteral("March"));
    EXPECT_EQ(monthByNumber(13, QLocale(QLocale::English)), QString());
}

// Scope with three rows of Amount and a ReportTitle. value reads the row that m_row points at, and
// forEachRow moves m_row before each callback, so an aggregate that evaluates its argument in the
// callback sees 1.5, 2 and 4.25 in turn.
class FixedScope : public ExpressionScope
{
public:
    bool value(const QString &name, QVariant *result) const override
    {
        // Amount is found in any letter case, which [MIN(amount)] depends on, while ReportTitle
        // must match exactly.
        if (name.compare(QLatin1String("Amount"), Qt::CaseInsensitive) == 0) {
            *result = m_amounts[m_row];
            return true;
        }
        if (name == QLatin1String("ReportTitle")) {
            *result = QStringLiteral("Sales");
            return true;
        }
        // False marks the name as unknown, which the [Unknown] case expects to end in a
        // ReportError.
        return false;
    }
    void forEachRow(const std::function<void()> &each) const override
    {
        for (m_row = 0; m_row < 3; ++m_row)
            each();
        // The loop ends with m_row at 3, past the last amount. Going back to 0 lets a later plain
        // [Amount] read 1.5 again.
        m_row = 0;
    }

private:
    double m_amounts[3] = {1.5, 2, 4.25};
    // Mutable because forEachRow is const but has to move the row.
    mutable int m_row = 0;
};

TEST(ReportExpressions, Evaluate)
{
    // The sum is 1.5 + 2 + 4.25 = 7.75, division keeps its fraction (7 / 2 is 3.5), and a doubled
    // quote inside a string stands for one. Outside an aggregate, Amount is that of the first row,
    // hence -1.5.
    const struct
    {
        const char *text;
        const char *expected;
    } cases[] = {
        {"Total: [SUM(Amount)]", "Total: 7.75"},
        {"[COUNT()] rows, max [MAX(Amount)], min [MIN(amount)]", "3 rows, max 4.25, min 1.5"},
        {"[ReportTitle + ' ' + 'x''y']", "Sales x'y"},
        {"[2 + 3 * 4] [(2 + 3) * 4] [7 / 2] [-Amount]", "14 20 3.5 -1.5"},
        {"[IIF(Amount > 1 and not (Amount = 2), 'big', 'small')]", "big"},
        // Every comparison on equal values.
        {"[IIF(2 <= 2, 1, 0)][IIF(2 >= 2, 1, 0)][IIF(2 < 2, 1, 0)][IIF(2 > 2, 1, 0)][IIF(2 <> 2, 1, 0)]"
         "[IIF(2 = 2, 1, 0)]",
         "110001"},
        {"[SUMBYSTRINGENG(21, 'dollars ', '')]", "twenty one dollars 0"},
        {"plain", "plain"},
    };
    FixedScope scope;
    for (const auto &c : cases)
        EXPECT_EQ(TemplateText(QString::fromUtf8(c.text)).evaluate(scope), QString::fromUtf8(c.expected))
            << c.text;

    // Parsing and evaluation both happen inside the check, so the error may come from either. The
    // texts cover a missing operand, an unknown name, an unknown function, division by zero and an
    // unclosed bracket.
    for (const char *bad : {"[1 +]", "[Unknown]", "[NOSUCH(1)]", "[1/0]", "[open"})
        EXPECT_THROW(TemplateText(QLatin1String(bad)).evaluate(scope), ReportError) << bad;
}

} // namespace
