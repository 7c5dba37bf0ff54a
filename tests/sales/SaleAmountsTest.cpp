/*
 * Checks the arithmetic behind a sale, a product line and a price with included tax. The tables
 * hold decimal strings, which become optional Money inputs, and the returned struct is compared
 * value by value. A sale result carries either amounts or a message, while a product line whose
 * price was raised carries both. The tests call the functions directly, so no database or dialog
 * takes part.
 */
#include "SaleAmounts.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Amounts are written as text, so the tables hold no floating-point literals and expected values
// are compared exactly.
Money m(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// A null pointer becomes an empty optional, which is not the same input as "0": a missing rate and
// a zero rate give different messages.
std::optional<Money> om(const char *text)
{
    return text ? std::optional<Money>(m(text)) : std::nullopt;
}

} // namespace

TEST(SaleAmounts, AmountsFromCurrencyRateDiscountAndTax)
{
    // First row: 1000 x 30 = 30000, less 10 % (3000) is 27000; 20 % tax on that is 5400, together
    // 32400.
    const struct
    {
        const char *what;
        const char *amountInCurrency, *rate, *percent, *discount;
        // Chooses which of the two discounts is the input; the other one is then derived from it.
        bool byPercent;
        const char *taxPercent, *taxFixed;
        // A null discountOut or percentOut means that value is not compared. In these rows it is
        // the side that was typed.
        const char *amount, *tax, *withTax, *discountOut, *percentOut;
    } cases[] = {
        {"percent typed", "1000", "30", "10", nullptr, true, "20", "0", "27000", "5400", "32400", "3000",
         nullptr},
        {"amount typed", "1000", "30", nullptr, "3000", false, "20", "0", "27000", "5400", "32400", nullptr,
         "10"},
        {"rounded once, halves to even", "1.05", "1.025", "0", nullptr, true, nullptr, nullptr, "1.0762", "0",
         "1.0762", "0", nullptr},
        {"fixed tax added", "100", "1", nullptr, "0", false, "10", "5", "100", "15", "115", nullptr, "0"},
        {"no gross: percent 0", "0", "2", nullptr, "5", false, nullptr, nullptr, "-5", "0", "-5", nullptr,
         "0"},
        {"a third of a percent", "300", "1", nullptr, "1", false, nullptr, nullptr, "299", "0", "299",
         nullptr, "0.3333"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        TSaleAmountInputs in;
        in.AmountInCurrency = om(k.amountInCurrency);
        in.CurrencyRate = om(k.rate);
        in.DiscountPercent = om(k.percent);
        in.DiscountAmount = om(k.discount);
        in.DiscountByPercent = k.byPercent;
        // Without a tax percent the Tax input stays unset and the expected tax is 0. With one, the
        // fixed part is added on top: 100 x 10 % + 5 = 15.
        if (k.taxPercent)
            in.Tax = TTaxRate{m(k.taxPercent), m(k.taxFixed)};
        const TSaleAmountsResult r = CalcSaleAmounts(in);
        // Has to be an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(r.Amounts) << r.Message.toStdString();
        EXPECT_TRUE(r.Message.isEmpty());
        // 1.05 x 1.025 = 1.07625 lies midway between 1.0762 and 1.0763; the even last digit wins,
        // so 1.0762 is expected.
        EXPECT_EQ(r.Amounts->Amount, m(k.amount));
        EXPECT_EQ(r.Amounts->TaxAmount, m(k.tax));
        EXPECT_EQ(r.Amounts->AmountWithTax, m(k.withTax));
        if (k.discountOut) {
            EXPECT_EQ(r.Amounts->DiscountAmount, m(k.discountOut));
        }
        if (k.percentOut) {
            // 1 of 300 is 0.3333 at four decimals. With a gross amount of 0 there is nothing to
            // divide by, and the percent is 0.
            EXPECT_EQ(r.Amounts->DiscountPercent, m(k.percentOut));
        }
    }
}

TEST(SaleAmounts, MissingOrInvalidInputsComputeNothing)
{
    // Every row spoils one input only. A negative rate gets the same message as a zero one.
    const struct
    {
        const char *amountInCurrency, *rate;
        QString message;
    } cases[] = {
        {"10", nullptr, u"Необходимо ввести значение поля \"Курс\"."_s},
        {"10", "0", u"Значение поля \"Курс\" дожно быть больше 0."_s},
        {"10", "-1", u"Значение поля \"Курс\" дожно быть больше 0."_s},
        {nullptr, "1", u"Необходимо ввести значение поля \"Сумма в валюте\"."_s},
    };
    for (const auto &k : cases) {
        TSaleAmountInputs in;
        in.AmountInCurrency = om(k.amountInCurrency);
        in.CurrencyRate = om(k.rate);
        const TSaleAmountsResult r = CalcSaleAmounts(in);
        EXPECT_EQ(r.Message, k.message);
        EXPECT_FALSE(r.Amounts);
    }
    // The largest 64-bit count of units times 1000 cannot be represented, so an error message must
    // come back instead of a wrapped number.
    TSaleAmountInputs huge;
    huge.AmountInCurrency = Money::fromUnits(std::numeric_limits<std::int64_t>::max());
    huge.CurrencyRate = m("1000");
    EXPECT_EQ(CalcSaleAmounts(huge).Message, u"Возникла ошибка при проведении вычислений."_s);
}

TEST(SaleAmounts, ProductLines)
{
    // First row: 10 x 2 less 10 % is a net price of 18, times 3 units is 54. The amount in
    // currency, 30, is taken before the discount.
    const struct
    {
        const char *what;
        const char *units, *price, *rate, *percent, *discount;
        bool byPercent;
        // The net price goes up to the next multiple of the step, and 0 leaves it alone. Step 5
        // turns 18 into 20, so the amount is 60, but the discount stays at 6. Step 0.07 turns 1
        // into 15 x 0.07 = 1.05.
        const char *step;
        const char *inCurrency, *net, *amount, *tax, *withTax, *discountOut, *percentOut;
        bool raised;
    } cases[] = {
        {"percent typed", "3", "10", "2", "10", nullptr, true, "0", "30", "18", "54", "10.8", "64.8", "6",
         nullptr, false},
        {"raised to the step", "3", "10", "2", "10", nullptr, true, "5", "30", "20", "60", "12", "72", "6",
         nullptr, true},
        {"already a multiple", "3", "10", "2", "10", nullptr, true, "6", "30", "18", "54", "10.8", "64.8",
         "6", nullptr, false},
        {"amount typed", "3", "10", "2", nullptr, "6", false, "0", "30", "18", "54", "10.8", "64.8", nullptr,
         "10", false},
        {"a tenth step, exactly", "1", "0.3", "1", "0", nullptr, true, "0.1", "0.3", "0.3", "0.3", "0.06",
         "0.36", "0", nullptr, false},
        {"quotient not whole", "3", "1", "1", "0", nullptr, true, "0.07", "3", "1.05", "3.15", "0.63", "3.78",
         "0", nullptr, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        TProductLineInputs in;
        in.Units = om(k.units);
        in.PriceInCurrency = om(k.price);
        in.CurrencyRate = om(k.rate);
        in.DiscountPercent = om(k.percent);
        in.DiscountAmount = om(k.discount);
        in.DiscountByPercent = k.byPercent;
        // The currency is passed as a flag of its own; without it the calculation stops with a
        // message, as the next test shows.
        in.HasCurrency = true;
        in.Tax = TTaxRate{m("20"), m("0")};
        in.Step = m(k.step);
        const TProductLineResult r = CalcProductLine(in);
        ASSERT_TRUE(r.Amounts) << r.Message.toStdString();
        EXPECT_EQ(r.Amounts->AmountInCurrency, m(k.inCurrency));
        EXPECT_EQ(r.Amounts->Price, m(k.net));
        EXPECT_EQ(r.Amounts->Amount, m(k.amount));
        EXPECT_EQ(r.Amounts->TaxAmount, m(k.tax));
        EXPECT_EQ(r.Amounts->AmountWithTax, m(k.withTax));
        if (k.discountOut) {
            EXPECT_EQ(r.Amounts->DiscountAmount, m(k.discountOut));
        }
        if (k.percentOut) {
            EXPECT_EQ(r.Amounts->DiscountPercent, m(k.percentOut));
        }
        EXPECT_EQ(r.Amounts->PriceRaised, k.raised);
        // Here a message does not mean failure: it comes together with the amounts to tell that
        // the price was raised.
        EXPECT_EQ(r.Message, k.raised ? u"Выполнено округление цены"_s : QString());
    }
}

TEST(SaleAmounts, ProductLineInputsAreCheckedInOrder)
{
    // The rows fix the order of the checks: quantity present, currency, rate, price, and only then
    // quantity above 0. That is why a quantity of "0" with no currency is answered with the
    // currency message.
    const struct
    {
        const char *units, *price, *rate;
        bool currency;
        QString message;
    } cases[] = {
        {nullptr, nullptr, nullptr, false, u"Необходимо ввести значение поля \"Количество\"."_s},
        {"0", nullptr, nullptr, false, u"Необходимо ввести значение поля \"Валюта\"."_s},
        {"0", nullptr, nullptr, true, u"Необходимо ввести значение поля \"Курс\"."_s},
        {"0", nullptr, "1", true, u"Необходимо ввести значение поля \"Цена в валюте\"."_s},
        {"0", "1", "1", true, u"Значение поля \"Количество\" должно быть больше 0."_s},
        {"-2", "1", "1", true, u"Значение поля \"Количество\" должно быть больше 0."_s},
    };
    for (const auto &k : cases) {
        TProductLineInputs in;
        in.Units = om(k.units);
        in.PriceInCurrency = om(k.price);
        in.CurrencyRate = om(k.rate);
        in.HasCurrency = k.currency;
        const TProductLineResult r = CalcProductLine(in);
        EXPECT_EQ(r.Message, k.message);
        EXPECT_FALSE(r.Amounts);
    }
}

TEST(SaleAmounts, PriceWithoutTheIncludedTax)
{
    EXPECT_EQ(PriceWithoutTax(m("120"), m("20")), m("100"));
    // 100 / 1.18 = 84.74576..., rounded to four decimals.
    EXPECT_EQ(PriceWithoutTax(m("100"), m("18")), m("84.7458"));
    // A tax of -100 % makes the divisor zero; the answer is then zero money.
    EXPECT_EQ(PriceWithoutTax(m("100"), m("-100")), Money());
    EXPECT_EQ(PriceWithoutTax(m("100"), m("0")), m("100"));
}
