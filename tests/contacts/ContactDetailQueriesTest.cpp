/*
 * Runs the SQL built for a contact's sales, tasks and invoices against a seeded database and
 * compares the rows that come back. Each query is asked for contact 10, once as administrator
 * (true, user 1) and once as an ordinary user (false, user 2). The sales query takes one more
 * flag, which decides whether unreadable sales are listed with their amount masked.
 */
#include "ContactDetailQueries.h"
#include "ContactSectionFixture.h"

using namespace Qt::StringLiterals;
using Ids = std::set<qint64>;

class ContactDetailQueriesTest : public ContactSectionTest
{
protected:
    // The third sale, task and invoice have no link to contact 10, so finding one of them in a
    // result means the filter on the contact is broken. Task 1 has contact 10 both as manager and
    // as participant, which a join without deduplication can return twice.
    void SetUp() override
    {
        ContactSectionTest::SetUp();
        // Anna (10) is responsible for sale 1 and takes part twice in sale 2 and in task 2; Uma may
        // read sale 1, task 1 and invoice 1 only.
        db().execScript(
            u"INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Retail');"
            u"INSERT INTO xr_Currency (id, Name, Code) VALUES (1, 'RUB', 'RUB');"
            u"INSERT INTO xr_Sale (id, Name, StartDate, Responsible_id, SaleType_id, CurrencyRate, Amount) "
            u"VALUES "
            u"(1, 'First', '2026-01-01', 10, 1, 1, 100), (2, 'Second', '2026-01-02', 13, 1, 1, 200), "
            u"(3, 'Other', '2026-01-03', 13, 1, 1, 300);"
            u"INSERT INTO xr_ContactInSale (Contact_id, Sale_id) VALUES (10, 2), (10, 2), (11, 3);"
            u"INSERT INTO xr_admSaleRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (1, 2, 1, 0);"
            u"INSERT INTO xr_admSaleRight (Subj_id, Group_id, CanRead, CanWrite) VALUES (1, 4, 1, 0);"
            u"INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');"
            u"INSERT INTO xr_TaskState (ID, Name) VALUES (1, 'Open');"
            u"INSERT INTO xr_TaskPriority (ID, Name, OrderNumber) VALUES (1, 'Normal', 1);"
            u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
            u"EndDateTime) VALUES (1, 'Call Anna', 1, 1, 1, 10, '2026-01-01', '2026-01-01'), "
            u"(2, 'Meeting', 1, 1, 1, 13, '2026-01-02', '2026-01-02'), (3, 'Else', 1, 1, 1, 13, "
            u"'2026-01-02', "
            u"'2026-01-02');"
            u"INSERT INTO xr_ContactInTask (Contact_id, Task_id) VALUES (10, 2), (12, 2), (10, 1);"
            u"INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead) VALUES (1, 2, 1);"
            u"INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');"
            u"INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, Amount, Currency_id, "
            u"Contact_id, "
            u"Responsible_id) VALUES (1, 1, '2026-01-05', 10, 1, 10, 13), (2, 1, '2026-01-06', 20, 1, 13, "
            u"10), "
            u"(3, 1, '2026-01-07', 30, 1, 13, 13);"
            u"INSERT INTO xr_admInvoiceInSaleRight (Subj_id, Contact_id, CanRead) VALUES (1, 2, 1);"_s);
    }

    // "id:CanRead" per listed row, in id order, repeats kept.
    QStringList rows(const TDetailQuery &q, const QString &canRead = {})
    {
        QStringList out;
        // Column 11 is read only when canRead is not empty; its text is not used otherwise. A flag
        // without a value becomes an empty string, so an unreadable sale 2 shows as "2:".
        for (const auto &row : db().query(q.sql, q.params).rows)
            out << row[0].toString() + (canRead.isEmpty() ? QString() : u':' + row[11].toString());
        // Sorts as text, which equals id order only while ids have one digit, as here: "10" would
        // come before "2".
        out.sort();
        return out;
    }
};

TEST_F(ContactDetailQueriesTest, SalesPerRoleAndSetting)
{
    EXPECT_EQ(rows(ContactSalesQuery(10, true, 1, false), u"c"_s), (QStringList{u"1:1"_s, u"2:1"_s}));
    EXPECT_EQ(rows(ContactSalesQuery(10, false, 2, false), u"c"_s), (QStringList{u"1:1"_s}));
    // Shown all: the unreadable sale once, without read right; the readable one once although
    // two grants give it.
    EXPECT_EQ(rows(ContactSalesQuery(10, false, 2, true), u"c"_s), (QStringList{u"1:1"_s, u"2:"_s}));
    // For an administrator the show-all flag changes nothing, since both sales are readable
    // anyway.
    EXPECT_EQ(rows(ContactSalesQuery(10, true, 1, true), u"c"_s), (QStringList{u"1:1"_s, u"2:1"_s}));
}

TEST_F(ContactDetailQueriesTest, SalesAmountHiddenWhereUnreadable)
{
    const auto amounts = [this](const TDetailQuery &q) {
        QStringList out;
        // The sort is appended to the finished SQL, so the query may not end in an ORDER BY of its
        // own and must leave xr_Sale visible under that name.
        for (const auto &row : db().query(q.sql + u" ORDER BY xr_Sale.id"_s, q.params).rows)
            out << row[12].toString();
        return out;
    };
    EXPECT_EQ(amounts(ContactSalesQuery(10, false, 2, true)), (QStringList{u"100.0"_s, u"no access"_s}));
    EXPECT_EQ(amounts(ContactSalesQuery(10, true, 1, true)), (QStringList{u"100.0"_s, u"200.0"_s}));
    EXPECT_EQ(amounts(ContactSalesQuery(10, false, 2, false)), (QStringList{u"100.0"_s}));
}

TEST_F(ContactDetailQueriesTest, TasksOncePerTaskAndInvoicesByRights)
{
    EXPECT_EQ(rows(ContactTasksQuery(10, true, 1)), (QStringList{u"1"_s, u"2"_s}));
    EXPECT_EQ(rows(ContactTasksQuery(10, false, 2)), (QStringList{u"1"_s}));
    // Contact 10 is the contact of invoice 1 and the responsible of invoice 2; either link is
    // enough.
    EXPECT_EQ(rows(ContactInvoicesQuery(10, true, 1)), (QStringList{u"1"_s, u"2"_s}));
    // As contact (1) or as responsible (2): only the readable one.
    EXPECT_EQ(rows(ContactInvoicesQuery(10, false, 2)), (QStringList{u"1"_s}));
}
