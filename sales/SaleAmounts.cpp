/*
 * Calculates the amounts of a sale and of a product line, and supplies the tax data they use.
 * Inputs become exact fractions, all steps run on those, and amount rounds only the finished
 * results, so rounding errors do not add up. Bad input is answered with a message and no amounts
 * rather than an exception. Apart from SaleTaxRate, which reads dmSales, the functions depend on
 * their arguments alone.
 */
#include "SaleAmounts.h"

#include "DataSet.h"
#include "SalesDataModule.h"

#include <gmpxx.h>

#include <stdexcept>

namespace {

mpq_class exact(Money m)
{
    mpq_class q(mpz_class(static_cast<long>(m.units())), mpz_class(Money::Scale));
    // GMP expects fractions in lowest terms with a positive denominator; comparisons and
    // arithmetic rely on it.
    q.canonicalize();
    return q;
}

mpq_class exact(const std::optional<Money> &m)
{
    return exact(m.value_or(Money()));
}

// To ten-thousandths, halves to even. Throws std::range_error beyond the range of an amount.
Money amount(const mpq_class &value)
{
    const mpq_class scaled = value * Money::Scale;
    mpz_class whole, rest;
    // Division rounds down, so the rest is never negative and one test serves both signs. 0.00025
    // scales to 2.5 and stays at 2, while -0.00025 gives -3 with a half left and goes up to the
    // even -2.
    mpz_fdiv_qr(whole.get_mpz_t(), rest.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
    const int half = cmp(mpz_class(2 * rest), scaled.get_den());
    if (half > 0 || (half == 0 && mpz_odd_p(whole.get_mpz_t())))
        ++whole;
    if (!whole.fits_slong_p())
        throw std::range_error("Amount out of range");
    return Money::fromUnits(whole.get_si());
}

mpq_class tax(const mpq_class &net, const std::optional<TTaxRate> &rate)
{
    if (!rate)
        return 0;
    // The percent applies to the net amount and the fixed part is added once: 54 at 20 percent
    // plus 1 gives 11.80.
    return net * exact(rate->Percent) / 100 + exact(rate->Fixed);
}

} // namespace

TSaleAmountsResult CalcSaleAmounts(const TSaleAmountInputs &in)
{
    using namespace sale_texts;
    if (!in.CurrencyRate)
        return {RateMissing, {}};
    if (*in.CurrencyRate <= Money())
        return {RateNotPositive, {}};
    if (!in.AmountInCurrency)
        return {AmountInCurrencyMissing, {}};
    try {
        const mpq_class gross = exact(in.AmountInCurrency) * exact(in.CurrencyRate);
        TSaleAmounts out;
        mpq_class discount;
        if (in.DiscountByPercent) {
            discount = gross * exact(in.DiscountPercent) / 100;
            out.DiscountAmount = amount(discount);
        } else {
            discount = exact(in.DiscountAmount);
            // A zero gross has no meaningful percent and would divide by zero.
            out.DiscountPercent = gross == 0 ? Money() : amount(discount / gross * 100);
        }
        const mpq_class net = gross - discount;
        const mpq_class taxAmount = tax(net, in.Tax);
        out.Amount = amount(net);
        out.TaxAmount = amount(taxAmount);
        out.AmountWithTax = amount(net + taxAmount);
        return {QString(), out};
    } catch (const std::exception &) {
        return {CalculationFailed, {}};
    }
}

TProductLineResult CalcProductLine(const TProductLineInputs &in)
{
    using namespace sale_texts;
    if (!in.Units)
        return {UnitsMissing, {}};
    if (!in.HasCurrency)
        return {CurrencyMissing, {}};
    if (!in.CurrencyRate)
        return {RateMissing, {}};
    if (!in.PriceInCurrency)
        return {PriceInCurrencyMissing, {}};
    if (*in.Units <= Money())
        return {UnitsNotPositive, {}};
    try {
        const mpq_class units = exact(in.Units);
        const mpq_class priceInCurrency = exact(in.PriceInCurrency);
        const mpq_class gross = units * priceInCurrency * exact(in.CurrencyRate);
        TProductLineAmounts out;
        out.AmountInCurrency = amount(units * priceInCurrency);
        mpq_class discount;
        if (in.DiscountByPercent) {
            discount = gross * exact(in.DiscountPercent) / 100;
            out.DiscountAmount = amount(discount);
        } else {
            discount = exact(in.DiscountAmount);
            out.DiscountPercent = gross == 0 ? Money() : amount(discount / gross * 100);
        }
        mpq_class net = gross - discount;
        mpq_class price = net / units;
        // The price goes up to the next multiple of the step, and one already on a multiple stays.
        // With a step of 0.50, 18.30 is 36.6 steps; adding 1 and cutting the fraction gives 37, so
        // 18.50. Net follows the new price before tax is taken, but the discount is not worked out
        // again.
        if (in.Step != Money()) {
            const mpq_class step = exact(in.Step);
            const mpq_class steps = price / step;
            if (steps.get_den() != 1) {
                const mpq_class raised = steps + 1;
                mpz_class whole;
                mpz_tdiv_q(whole.get_mpz_t(), raised.get_num_mpz_t(), raised.get_den_mpz_t());
                price = step * mpq_class(whole);
                net = units * price;
                out.PriceRaised = true;
            }
        }
        const mpq_class taxAmount = tax(net, in.Tax);
        out.Price = amount(price);
        out.Amount = amount(net);
        out.TaxAmount = amount(taxAmount);
        out.AmountWithTax = amount(net + taxAmount);
        return {out.PriceRaised ? PriceRounded : QString(), out};
    } catch (const std::exception &) {
        return {CalculationFailed, {}};
    }
}

Money PriceWithoutTax(Money price, Money percent)
{
    const mpq_class divisor = 1 + exact(percent) / 100;
    // A percent of -100 would make the divisor zero.
    if (divisor == 0)
        return Money();
    return amount(exact(price) / divisor);
}

std::optional<TTaxRate> SaleTaxRate(const QVariant &taxId)
{
    morvane::db::DataSet *taxes = dmSales->cdTax;
    // No tax, a closed list and an unknown id all mean no rate, which tax counts as zero.
    if (taxId.isNull() || !taxes->isActive() ||
        taxes->lookup(QStringLiteral("id"), {taxId}, QStringLiteral("id")).isNull())
        return std::nullopt;
    return TTaxRate{
        Money::tryFromVariant(taxes->lookup(QStringLiteral("id"), {taxId}, QStringLiteral("PercentAmount")))
            .value_or(Money()),
        Money::tryFromVariant(taxes->lookup(QStringLiteral("id"), {taxId}, QStringLiteral("FixedAmount")))
            .value_or(Money())};
}
