// The companies' "Order: Amount" condition compares the sum of a company's invoices with the value
// the user gave: amounts that a binary sum misses by a little still match.
#include "SaleDialogFixture.h"

#include "CompanyFilter.h"
#include "Connection.h"
#include "DbError.h"

using namespace Qt::StringLiterals;

using OrderSumFilterTest = sale_test::SaleDialogTest;

TEST_F(OrderSumFilterTest, OrderAmountConditionSumsInvoicesExactly)
{
    // Only company 3 is added here; companies 1 and 2 and currency 1 must exist already. The sums
    // are 0.3 for company 1, 1000.3 for company 2 and 1000 for company 3.
    db().execScript(uR"(
INSERT INTO xr_Company (id, Name) VALUES (3, 'Initech');
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoiceInSale (InvoiceType_id, InvoiceDate, Amount, Currency_id, Company_id) VALUES
  (1, '2026-01-01 00:00:00', 0.1, 1, 1), (1, '2026-01-01 00:00:00', 0.2, 1, 1),
  (1, '2026-01-01 00:00:00', 1000.1, 1, 2), (1, '2026-01-01 00:00:00', 0.15, 1, 2),
  (1, '2026-01-01 00:00:00', 0.05, 1, 2),
  (1, '2026-01-01 00:00:00', 999.99, 1, 3), (1, '2026-01-01 00:00:00', 0.01, 1, 3);
)"_s);
    QString condition;
    for (const auto &[key, sql] : TfmCompanyFilter::Templates())
        if (key == u"[].[#orderamount#]"_s)
            condition = sql;
    // An empty condition would leave WHERE with nothing after it and fail as a syntax error, so a
    // template that is not found stops the test here.
    ASSERT_FALSE(condition.isEmpty());
    // In doubles 0.1 + 0.2 gives 0.30000000000000004, so a plain sum would miss the first case.
    // The ">" case needs company 3 not to come out above 1000, the ">=" case not below it.
    const struct
    {
        const char *sign;
        double value;
        const char *companies;
    } cases[] = {
        {"=", 0.3, "1"}, {"=", 1000.3, "2"}, {"=", 1000, "3"}, {">", 1000, "2"}, {">=", 1000, "2,3"},
    };
    for (const auto &k : cases) {
        // A fresh copy for each case, because replace changes the string in place. The sign goes
        // in as text, since SQL cannot bind an operator; the value is bound.
        QString where = condition;
        where.replace(u"#SIGN#"_s, QString::fromLatin1(k.sign)).replace(u"#VALUE#"_s, u":v"_s);
        // The inner query sorts the ids, so that the joined text can be compared with "2,3".
        const QString found =
            db().scalar(u"SELECT group_concat(id) FROM (SELECT id FROM xr_Company WHERE "_s + where +
                            u" ORDER BY id)"_s,
                        {{u"v"_s, k.value}})
                .toString();
        EXPECT_EQ(found, QString::fromLatin1(k.companies)) << k.sign << " " << k.value;
    }
}

// A file made before invoices had product lines gets the table, with its references, when it is
// opened.
TEST_F(OrderSumFilterTest, OlderFileGetsTheInvoiceLinesTable)
{
    db().exec(u"DROP TABLE xr_ProductInInvoice"_s);
    // Opening the same file a second time, now without the table, has to bring the table back with
    // no further call.
    morvane::db::Connection reopened(u"Provider=SQLite;Data Source="_s + folder + u"/crm.db"_s);
    EXPECT_EQ(
        reopened.scalar(u"SELECT count(*) FROM sqlite_master WHERE name = 'xr_ProductInInvoice'"_s).toInt(),
        1);
    const morvane::db::ResultSet keys =
        reopened.query(u"SELECT * FROM pragma_foreign_key_list('xr_ProductInInvoice')"_s);
    QStringList referenced;
    for (const morvane::db::Row &row : keys.rows)
        referenced << row[std::size_t(keys.indexOf(u"table"_s))].toString();
    // The order of the references does not matter here, but a missing, extra or doubled one still
    // fails the comparison.
    referenced.sort();
    EXPECT_EQ(referenced, (QStringList{u"xr_Currency"_s, u"xr_InvoiceInSale"_s, u"xr_Product"_s, u"xr_Tax"_s,
                                       u"xr_Unit"_s}));
    // A line of no invoice is refused.
    EXPECT_THROW(reopened.exec(u"INSERT INTO xr_ProductInInvoice (Invoice_id, Product_id, Units, Price, "
                               u"AmountInCurrency, CurrencyRate) VALUES (99, 99, 1, 1, 1, 1)"_s),
                 morvane::db::DbError);
}
