#pragma once

// The scale of each amount column of the sale and product-line tables. A row's amounts are
// rounded to it in the program before the row is written, so SQLite (which keeps every digit of
// a REAL) and PostgreSQL (whose numeric rounds on insert) hold the same digits.

#include <vector>

namespace morvane::db {
class DataSet;
}

struct TMoneyColumn
{
    const char *name;
    int decimals;
};

// xr_Sale.
const std::vector<TMoneyColumn> &SaleMoneyColumns();
// xr_ProductInSale and xr_ProductInInvoice.
const std::vector<TMoneyColumn> &ProductLineMoneyColumns();

// Each non-null value of the columns in the current row (edit or insert) to its decimals,
// halves to even. A value that is no number is left for the writer to refuse.
void RoundMoneyColumns(morvane::db::DataSet &ds, const std::vector<TMoneyColumn> &columns);
