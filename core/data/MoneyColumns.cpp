/*
 * Names the amount columns with their decimals and rounds those of a dataset's current row in
 * place. The same function serves both lists, skipping columns the dataset lacks.
 */
#include "MoneyColumns.h"

#include "DataSet.h"
#include "Field.h"
#include "Money.h"

using morvane::db::Money;

// Built on the first call and kept for the run, so the returned reference stays valid.
const std::vector<TMoneyColumn> &SaleMoneyColumns()
{
    static const std::vector<TMoneyColumn> columns = {
        {"Amount", 2},        {"AmountInCurrency", 2}, {"CurrencyRate", 4},    {"TaxAmount", 2},
        {"AmountWithTax", 2}, {"DiscountAmount", 2},   {"DiscountPercent", 2},
    };
    return columns;
}

const std::vector<TMoneyColumn> &ProductLineMoneyColumns()
{
    static const std::vector<TMoneyColumn> columns = {
        {"Units", 2},           {"PriceInCurrency", 2}, {"CurrencyRate", 4}, {"AmountInCurrency", 2},
        {"DiscountPercent", 2}, {"DiscountAmount", 2},  {"Price", 2},        {"Amount", 2},
        {"TaxAmount", 2},       {"AmountWithTax", 2},   {"Loaded", 2},
    };
    return columns;
}

void RoundMoneyColumns(morvane::db::DataSet &ds, const std::vector<TMoneyColumn> &columns)
{
    for (const TMoneyColumn &column : columns) {
        morvane::db::Field *field = ds.findField(QString::fromLatin1(column.name));
        if (!field || field->isNull())
            continue;
        const std::optional<Money> value = Money::tryFromVariant(field->value());
        if (!value)
            continue;
        // At two decimals 2.345 becomes 2.34 and 2.355 becomes 2.36. A value already at its scale
        // is not set again.
        const Money rounded = value->roundedToEven(column.decimals);
        if (rounded == *value)
            continue;
        // Currency fields take the exact decimal value; other types get a double.
        if (field->dataType() == morvane::db::FieldType::Currency)
            field->setValue(rounded.toVariant());
        else
            field->setValue(rounded.toDouble());
    }
}
