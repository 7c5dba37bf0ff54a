/*
 * Turns presets into date ranges and options into SQL text, and runs two statements on invoice
 * lines over the connection it is given. Nothing is kept between calls and the current day is
 * passed in, so the period functions depend on their arguments alone. InvoicePeriodIndex inverts
 * InvoicePeriodRange by trying its presets, which keeps the two in step.
 */
#include "InvoiceCommands.h"

#include "AdminDataModule.h"
#include "Connection.h"

using namespace Qt::StringLiterals;
using morvane::db::Money;

namespace {

QDate weekStart(const QDate &day)
{
    // Weeks start on Monday, day 1: a Wednesday is day 3 and goes back 1 - 3 = -2 days.
    return day.addDays(1 - day.dayOfWeek());
}

QDate monthStart(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

} // namespace

std::optional<std::pair<QDate, QDate>> InvoicePeriodRange(int index, const QDate &today)
{
    const auto week = [](const QDate &start) { return std::pair(start, start.addDays(6)); };
    // The last day is found from the next month's first: 1 February gives 1 March, less a day the
    // 28th or 29th.
    const auto month = [](const QDate &start) { return std::pair(start, start.addMonths(1).addDays(-1)); };
    const auto year = [](int y) { return std::pair(QDate(y, 1, 1), QDate(y, 12, 31)); };
    switch (index) {
    case 1:
        return std::pair(today, today);
    case 2:
        return std::pair(today.addDays(-1), today.addDays(-1));
    case 3:
        return std::pair(today.addDays(1), today.addDays(1));
    case 4:
        return week(weekStart(today).addDays(-7));
    case 5:
        return week(weekStart(today));
    case 6:
        return week(weekStart(today).addDays(7));
    case 7:
        // Shifted from the first of the month, since addMonths shortens a day such as the 31st to
        // fit the target month.
        return month(monthStart(today).addMonths(-1));
    case 8:
        return month(monthStart(today));
    case 9:
        return month(monthStart(today).addMonths(1));
    case 10:
        return year(today.year() - 1);
    case 11:
        return year(today.year());
    case 12:
        return year(today.year() + 1);
    default:
        return std::nullopt;
    }
}

int InvoicePeriodIndex(const QDate &from, const QDate &to, const QDate &today)
{
    // The upper bound has to grow with the cases of InvoicePeriodRange, or a new preset would not
    // be recognised.
    for (int index = 1; index <= 12; ++index)
        if (InvoicePeriodRange(index, today) == std::pair(from, to))
            return index;
    return 0;
}

// base must end before any WHERE and, for allOpen, must join xr_InvoiceState.
QString InvoiceListStatement(const QString &base, bool byPaymentDate, bool allOpen, bool administrator)
{
    const QString dates = byPaymentDate ? u"(xr_InvoiceInSale.PaymentDate between :StartDate and :EndDate)"_s
                                        : u"(xr_InvoiceInSale.InvoiceDate between :StartDate and :EndDate)"_s;
    // The outer brackets keep the OR together; without them the rights clause added below would
    // limit only the open invoices.
    QString sql = allOpen ? base + u" WHERE ("_s + dates + u"\n OR (xr_InvoiceState.IsFinish <> 1))"_s
                          : base + u" WHERE "_s + dates;
    if (!administrator)
        sql += u"\n AND ("_s + TdmAdmin::RightsClause(u"xr_InvoiceInSale"_s, u"xr_admInvoiceInSaleRight"_s) +
               u")"_s;
    return sql;
}

std::optional<Money> InvoiceLinesSum(morvane::db::Connection &connection, qint64 invoiceId)
{
    // Counted apart, a line without a known currency would silently drop out of the sum.
    const auto result = connection.query(
        u"SELECT Sum(xr_ProductInInvoice.AmountWithTax) AS Total, Count(*) AS Lines, "
        u"Count(xr_Currency.id) AS Priced "
        u"FROM xr_ProductInInvoice LEFT OUTER JOIN xr_Currency ON xr_ProductInInvoice.Currency_id = "
        u"xr_Currency.id WHERE xr_ProductInInvoice.Invoice_id = :Invoice_id"_s,
        {{u"Invoice_id"_s, invoiceId}});
    if (result.rows.size() != 1)
        return std::nullopt;
    const auto &row = result.rows.front();
    // With 3 lines of which 2 have a known currency, the sum is refused.
    if (row.at(1).toLongLong() != row.at(2).toLongLong())
        return std::nullopt;
    // SQL sums no rows to null, not to 0.
    if (row.at(0).isNull())
        return Money();
    return Money::tryFromVariant(row.at(0));
}

// One statement copies the amounts as stored, without recalculating. Both column lists must stay
// in the same order, with :Target in the place of Invoice_id.
int CopyInvoiceLines(morvane::db::Connection &connection, qint64 source, qint64 target)
{
    return connection.exec(
        u"INSERT INTO xr_ProductInInvoice (Invoice_id, Product_id, Units, Price, Amount, Description, "
        u"Unit_id, AmountInCurrency, Currency_id, CurrencyRate, AmountWithTax, TaxAmount, Tax_id, "
        u"DiscountAmount, DiscountPercent, SerialNumber, Loaded, LoadedDate, PriceInCurrency) "
        u"SELECT :Target, Product_id, Units, Price, Amount, Description, Unit_id, AmountInCurrency, "
        u"Currency_id, CurrencyRate, AmountWithTax, TaxAmount, Tax_id, DiscountAmount, DiscountPercent, "
        u"SerialNumber, Loaded, LoadedDate, PriceInCurrency FROM xr_ProductInInvoice "
        u"WHERE Invoice_id = :Source"_s,
        {{u"Target"_s, target}, {u"Source"_s, source}});
}
