#pragma once

// The arithmetic of the sale and product-line dialogs, without widgets. Every amount is worked out
// from the inputs exactly and rounded once, to four decimals with halves to even; the inputs are
// the row's values (null as none).

#include "Money.h"

#include <QString>
#include <QVariant>

#include <optional>

using morvane::db::Money;

struct TTaxRate
{
    Money Percent;
    Money Fixed;
};

struct TSaleAmountInputs
{
    std::optional<Money> AmountInCurrency, CurrencyRate, DiscountPercent, DiscountAmount;
    bool DiscountByPercent = false; // the percent is the input, else the amount
    std::optional<TTaxRate> Tax;    // none: no tax
};

struct TSaleAmounts
{
    Money Amount, TaxAmount, AmountWithTax;
    Money DiscountAmount;  // written in percent mode
    Money DiscountPercent; // written in amount mode
};

// Message: the first missing or invalid input, or a failure of the arithmetic (then no amounts).
struct TSaleAmountsResult
{
    QString Message;
    std::optional<TSaleAmounts> Amounts;
};

TSaleAmountsResult CalcSaleAmounts(const TSaleAmountInputs &in);

struct TProductLineInputs
{
    std::optional<Money> Units, PriceInCurrency, CurrencyRate, DiscountPercent, DiscountAmount;
    bool HasCurrency = false;
    bool DiscountByPercent = false;
    std::optional<TTaxRate> Tax;
    Money Step; // net unit prices are raised to a multiple of it; 0: off
};

struct TProductLineAmounts
{
    Money AmountInCurrency, Price, Amount, TaxAmount, AmountWithTax;
    Money DiscountAmount, DiscountPercent;
    bool PriceRaised = false; // the step changed the price
};

struct TProductLineResult
{
    QString Message;
    std::optional<TProductLineAmounts> Amounts;
};

TProductLineResult CalcProductLine(const TProductLineInputs &in);

// A base price that includes the tax of percent, without it: price / (1 + percent / 100); 0 for
// a percent of -100.
Money PriceWithoutTax(Money price, Money percent);

// The rate of a tax of dmSales.cdTax; none for a null id or one the open list lacks.
std::optional<TTaxRate> SaleTaxRate(const QVariant &taxId);

// The texts the dialogs' message strips show.
namespace sale_texts {
inline const QString RateMissing = QStringLiteral("Необходимо ввести значение поля \"Курс\".");
inline const QString RateNotPositive = QStringLiteral("Значение поля \"Курс\" дожно быть больше 0.");
inline const QString AmountInCurrencyMissing =
    QStringLiteral("Необходимо ввести значение поля \"Сумма в валюте\".");
inline const QString CalculationFailed = QStringLiteral("Возникла ошибка при проведении вычислений.");
inline const QString UnitsMissing = QStringLiteral("Необходимо ввести значение поля \"Количество\".");
inline const QString CurrencyMissing = QStringLiteral("Необходимо ввести значение поля \"Валюта\".");
inline const QString PriceInCurrencyMissing =
    QStringLiteral("Необходимо ввести значение поля \"Цена в валюте\".");
inline const QString UnitsNotPositive = QStringLiteral("Значение поля \"Количество\" должно быть больше 0.");
inline const QString PriceRounded = QStringLiteral("Выполнено округление цены");
} // namespace sale_texts
