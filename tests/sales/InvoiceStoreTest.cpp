/*
 * Tests the invoice storage behind the dialogs: which invoices a list shows to whom, the computed
 * debt and unit price, line sums and copies, and what posting or deleting a row does in the
 * database. The fixture fills in six invoices with dates, states and rights that separate the list
 * conditions from each other. Its listed() helper builds and opens the list, and several tests
 * call it just to have that dataset open before they append, locate or remove rows. Results are
 * then read both from the dataset and straight from the tables. The period presets are pure date
 * functions and are tested without the fixture.
 */
#include "SaleDialogFixture.h"

#include "InvoiceCommands.h"

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::Money;

namespace {

// Invoices 1..5 dated in December 2026 (invoice date / payment date):
// 1 in the period by both dates; 2 in it by invoice date only; 3 by payment date only;
// 4 outside, open state; 5 outside, no state (an open-list row only by its dates).
// The user (worker 2) may read 1, 3 and 4, the last through his group.
class InvoiceStoreTest : public sale_test::SaleDialogTest
{
protected:
    void SetUp() override
    {
        SaleDialogTest::SetUp();
        // Invoice 5 has a state whose IsFinish is NULL and invoice 6 has no state; neither counts
        // as open, so both are absent from the expected lists. Invoice 2 has a write grant without
        // a read grant, which must not make it visible to the worker. Invoice 3 is paid on 31
        // December, the last day of the period, so the end date has to be inclusive.
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (2, 'Worker', 1);
INSERT INTO xr_Group (id, Name) VALUES (7, 'Sales');
INSERT INTO xr_ContactInGroup (Group_id, Contact_id) VALUES (7, 2);
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_InvoicePaymentType (id, Name) VALUES (1, 'Cash');
INSERT INTO xr_InvoiceState (id, Name, IsStart, IsFinish) VALUES (1, 'New', 1, 0), (2, 'Paid', 0, 1), (3, 'Vague', 0, NULL);
INSERT INTO xr_InvoiceInSale (id, InvoiceNumber, InvoiceType_id, InvoiceDate, PaymentDate, Amount, Currency_id, InvoiceState_id, Company_id) VALUES
  (1, 'A-1', 1, '2026-12-05 00:00:00', '2026-12-10 00:00:00', 100, 1, 2, 1),
  (2, 'A-2', 1, '2026-12-06 00:00:00', '2027-01-10 00:00:00', 200, 1, 2, 1),
  (3, 'A-3', 1, '2026-11-20 00:00:00', '2026-12-31 00:00:00', 300, 1, 2, 1),
  (4, 'A-4', 1, '2026-01-01 00:00:00', '2026-01-02 00:00:00', 400, 1, 1, 1),
  (5, 'A-5', 1, '2026-01-01 00:00:00', '2026-01-02 00:00:00', 500, 1, 3, 1),
  (6, 'A-6', 1, '2026-01-01 00:00:00', '2026-01-02 00:00:00', 600, 1, NULL, 1);
INSERT INTO xr_admInvoiceInSaleRight (Subj_id, Contact_id, Group_id, CanRead, CanWrite) VALUES
  (1, 2, NULL, 1, 0), (3, 2, NULL, 1, 1), (4, NULL, 7, 1, 0), (2, 2, NULL, 0, 1);
)"_s);
    }
    // Reopens the shared list with the given conditions and returns its ids as a set, so row order
    // does not matter. The list stays open afterwards for the caller to use.
    std::set<qint64> listed(bool byPayment, bool allOpen, bool administrator)
    {
        DataSet &list = *invoices.cdInvoiceInSale;
        // The statement text depends on the flags, so the list is closed and its old parameters
        // dropped before the new ones are set. Contact_id is given only when rights are to be
        // checked.
        list.close();
        list.setSql(InvoiceListStatement(invoices.InvoiceListBaseSql, byPayment, allOpen, administrator));
        list.clearParams();
        list.setParam(u"StartDate"_s, QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        list.setParam(u"EndDate"_s, QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
        if (!administrator)
            list.setParam(u"Contact_id"_s, 2);
        invoices.Open(list);
        std::set<qint64> ids;
        for (list.first(); !list.eof(); list.next())
            ids.insert(list.field(u"id"_s).value().toLongLong());
        return ids;
    }
};

TEST_F(InvoiceStoreTest, ListsThePeriodByDateKindOpenInvoicesAndReadGrants)
{
    struct Case
    {
        bool byPayment, allOpen, administrator;
        std::set<qint64> ids;
    };
    // Open invoices are added to the period, and read grants then narrow the result. By invoice
    // date with open ones the administrator gets 1, 2 and 4; the worker may not read 2, so he gets
    // 1 and 4.
    const Case cases[] = {
        {true, false, true, {1, 3}},    {false, false, true, {1, 2}}, {true, true, true, {1, 3, 4}},
        {false, true, true, {1, 2, 4}}, {true, false, false, {1, 3}}, {false, false, false, {1}},
        {true, true, false, {1, 3, 4}}, {false, true, false, {1, 4}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listed(c.byPayment, c.allOpen, c.administrator), c.ids)
            << c.byPayment << c.allOpen << c.administrator;
}

// The debt is the amount less what was paid: 100 - 30.25 = 69.75. A NULL payment counts as nothing
// paid, so invoice 3 owes its full 300 instead of an empty value.
TEST_F(InvoiceStoreTest, ListRowsCarryNamesAndDebt)
{
    db().exec(u"UPDATE xr_InvoiceInSale SET PaymentAmount = 30.25 WHERE id = 1"_s);
    db().exec(u"UPDATE xr_InvoiceInSale SET PaymentAmount = NULL WHERE id = 3"_s);
    // Opened after the updates so that the rows carry the new payments. By payment date the list
    // holds both invoices needed here, 1 and 3.
    listed(true, false, true);
    DataSet &list = *invoices.cdInvoiceInSale;
    ASSERT_TRUE(list.locate(u"id"_s, 1));
    EXPECT_EQ(list.field(u"CompanyName"_s).asString(), u"Acme"_s);
    EXPECT_EQ(list.field(u"StateName"_s).asString(), u"Paid"_s);
    EXPECT_EQ(list.field(u"CurrencyName"_s).asString(), u"RUB"_s);
    EXPECT_EQ(Money::fromVariant(list.field(u"Debt"_s).value()), Money::fromString(u"69.75"));
    ASSERT_TRUE(list.locate(u"id"_s, 3));
    EXPECT_EQ(Money::fromVariant(list.field(u"Debt"_s).value()), Money::fromInt(300));
}

TEST(InvoicePeriod, PresetsAndTheirMatch)
{
    const QDate lastOfMarch(2027, 3, 31);
    // The previous and the next month are whole calendar months. Starting from the 31st must still
    // land in February and end on the 28th, not spill over into March.
    EXPECT_EQ(InvoicePeriodRange(7, lastOfMarch), std::pair(QDate(2027, 2, 1), QDate(2027, 2, 28)));
    EXPECT_EQ(InvoicePeriodRange(9, QDate(2027, 1, 31)), std::pair(QDate(2027, 2, 1), QDate(2027, 2, 28)));
    // 2026-12-27 is a Sunday: its week began on Monday the 21st.
    const QDate sunday(2026, 12, 27);
    EXPECT_EQ(InvoicePeriodRange(4, sunday), std::pair(QDate(2026, 12, 14), QDate(2026, 12, 20)));
    EXPECT_EQ(InvoicePeriodRange(5, sunday), std::pair(QDate(2026, 12, 21), QDate(2026, 12, 27)));
    // Index 0 has no range of its own, and it is also the answer below when the dates match no
    // preset.
    EXPECT_EQ(InvoicePeriodRange(0, sunday), std::nullopt);
    EXPECT_EQ(InvoicePeriodIndex(QDate(2026, 12, 1), QDate(2026, 12, 31), sunday), 8);
    // Today is also the end of the current week: the earlier preset wins.
    EXPECT_EQ(InvoicePeriodIndex(sunday, sunday, sunday), 1);
    // One day short of the whole month is no match: a preset has to fit at both ends.
    EXPECT_EQ(InvoicePeriodIndex(QDate(2026, 12, 2), QDate(2026, 12, 31), sunday), 0);
}

// An invoice without lines sums to zero, while one with a line lacking a currency has no sum at
// all. Callers must keep these two results apart.
TEST_F(InvoiceStoreTest, LinesSumExactlyAndACurrencylessLineRefuses)
{
    db().execScript(u"INSERT INTO xr_Product (id, Name) VALUES (1, 'Bolt');"_s);
    EXPECT_EQ(InvoiceLinesSum(db(), 1), Money());
    {
        // One transaction holds the thousand inserts, and they are committed before the sum is
        // read.
        morvane::db::Transaction t(db());
        for (int i = 0; i < 1000; ++i)
            db().exec(
                u"INSERT INTO xr_ProductInInvoice (Invoice_id, Product_id, Units, Price, AmountInCurrency, "
                u"CurrencyRate, AmountWithTax, Currency_id) VALUES (1, 1, 1, 0.01, 0.01, 1, 0.01, 1)"_s);
        t.commit();
    }
    // 1000 lines of 0.01 must give exactly 10. Adding binary floating-point values would drift,
    // since 0.01 has no exact binary form.
    EXPECT_EQ(InvoiceLinesSum(db(), 1), Money::fromInt(10));
    db().exec(u"INSERT INTO xr_ProductInInvoice (Invoice_id, Product_id, Units, Price, AmountInCurrency, "
              u"CurrencyRate, AmountWithTax) VALUES (1, 1, 1, 5, 5, 1, 5)"_s);
    EXPECT_EQ(InvoiceLinesSum(db(), 1), std::nullopt);

    // Copying does not refuse the line without a currency: 1000 + 1 lines are copied and counted.
    // The query below then finds the 1000 ordinary ones with product, amount and currency intact.
    EXPECT_EQ(CopyInvoiceLines(db(), 1, 2), 1001);
    EXPECT_EQ(db().scalar(u"SELECT Count(*) FROM xr_ProductInInvoice WHERE Invoice_id = 2 AND Product_id = 1 "
                          u"AND AmountWithTax = 0.01 AND Currency_id = 1"_s)
                  .toInt(),
              1000);
}

// Posting one row does more than insert it: the new id is passed to the follow-up and the user
// gets a write grant, without which he could not change his own invoice later.
TEST_F(InvoiceStoreTest, ANewInvoiceIsWrittenWithItsRightsAndItsFollowUp)
{
    CurrentUserId = 2;
    CurrentUserName = u"Worker"_s;
    DataSet &list = *invoices.cdInvoiceInSale;
    listed(true, false, true);
    qint64 seen = 0;
    // The depth check shows that the follow-up runs inside a still open transaction, before the
    // insert is finally committed. An update instead of an insert would leave -1 in seen and fail
    // the comparison with the id.
    invoices.InvoiceFollowUp = [&](qint64 id, bool inserted) {
        seen = inserted ? id : -1;
        EXPECT_GT(db().transactionDepth(), 0);
    };
    list.append();
    // The responsible person is set by the append itself, from the current user, before any field
    // is filled in.
    EXPECT_EQ(list.field(u"Responsible_id"_s).value().toInt(), 2);
    for (const auto &[name, value] : std::initializer_list<std::pair<QString, QVariant>>{
             {u"InvoiceType_id"_s, 1},
             {u"InvoiceDate"_s, QDateTime(sale_test::today, {})},
             {u"Amount"_s, 12.34567},
             {u"Currency_id"_s, 1},
             {u"CurrencyName"_s, u"RUB"_s},
             {u"SupplierCompany_id"_s, 2},
             {u"InvoicePaymentType_id"_s, 1},
             {u"Company_id"_s, 1}})
        list.field(name).setValue(value);
    list.post();
    // The callback holds references to local variables of this test, so it must not stay in the
    // store after they are gone.
    invoices.InvoiceFollowUp = {};
    const qint64 id = list.field(u"id"_s).value().toLongLong();
    EXPECT_EQ(seen, id);
    // The amount is rounded to two decimals on its way to the table: 12.34567 is stored as 12.35.
    EXPECT_EQ(
        db().scalar(u"SELECT Amount FROM xr_InvoiceInSale WHERE id = :id"_s, {{u"id"_s, id}}).toDouble(),
        12.35);
    EXPECT_EQ(
        db().scalar(u"SELECT Count(*) FROM xr_admInvoiceInSaleRight WHERE Subj_id = :id AND Contact_id = 2 "
                    u"AND CanWrite = 1"_s,
                    {{u"id"_s, id}})
            .toInt(),
        1);
}

// Seeing a row is not enough to delete it. The refusal shows a message and throws Abort, and the
// row must still be in the table.
TEST_F(InvoiceStoreTest, DeleteNeedsAWriteGrant)
{
    // Deleting is allowed in general, so the refusal below can come only from the rights on the
    // record.
    SharedSettings.UserCanDeleteRecords = true;
    // Listed as an administrator, so the list itself holds back no row for lack of a grant; the
    // user then becomes worker 2, and the delete has to check the rights by itself.
    listed(true, true, true);
    CurrentUserIsAdmin = false;
    CurrentUserId = 2;
    DataSet &list = *invoices.cdInvoiceInSale;
    ASSERT_TRUE(list.locate(u"id"_s, 1)); // read only
    boxes.clear();
    EXPECT_THROW(list.remove(), morvane::db::Abort);
    EXPECT_EQ(boxes, QStringList{u"You are not allowed to change this record."_s});
    EXPECT_EQ(db().scalar(u"SELECT Count(*) FROM xr_InvoiceInSale WHERE id = 1"_s).toInt(), 1);
    ASSERT_TRUE(list.locate(u"id"_s, 3)); // write grant
    list.remove();
    EXPECT_EQ(db().scalar(u"SELECT Count(*) FROM xr_InvoiceInSale WHERE id = 3"_s).toInt(), 0);
}

// The unit price is the amount with tax divided by the units. Zero units give 0 instead of a
// division by zero, and a missing amount leaves the price empty.
TEST_F(InvoiceStoreTest, PriceWithTaxIsEmptyOrZeroWithoutUnits)
{
    db().execScript(
        u"INSERT INTO xr_Product (id, Name) VALUES (1, 'Bolt');"
        u"INSERT INTO xr_ProductInInvoice (id, Invoice_id, Product_id, Units, Price, AmountInCurrency, "
        u"CurrencyRate, AmountWithTax) VALUES (1, 1, 1, 3, 1, 1, 1, 10), (2, 1, 1, 0, 1, 1, 1, 10), "
        u"(3, 1, 1, 2, 1, 1, 1, NULL);"_s);
    DataSet &lines = *invoices.cdProductInInvoice;
    // The lines are read for one invoice, so its id must be set before the dataset is opened.
    lines.setParam(u"Invoice_id"_s, 1);
    invoices.Open(lines);
    const std::pair<int, QVariant> cases[] = {
        {1, Money::fromString(u"3.3333").toVariant()}, {2, 0.0}, {3, {}}};
    for (const auto &[id, expected] : cases) {
        ASSERT_TRUE(lines.locate(u"id"_s, id));
        const QVariant value = lines.field(u"PriceWithTax"_s).value();
        EXPECT_EQ(value.isNull(), expected.isNull()) << id;
        // NULL and zero are different results here, so emptiness is compared first and only real
        // values are converted to money.
        if (!expected.isNull()) {
            EXPECT_EQ(Money::fromVariant(value), Money::fromVariant(expected)) << id;
        }
    }
}

} // namespace
