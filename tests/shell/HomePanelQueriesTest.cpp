/*
 * Checks the home page's queries and the panels built on them, at a fixed time around 15 June
 * 2026. The first tests run the SQL and parameters from HomeQueries directly and compare one
 * column; the later ones refresh real panels, click rows and menu items and record what reaches
 * the navigator. The settings field feeds both: the queries get it as an argument, the panels
 * through a provider that reads it on each call. The time lives in the settings and in the
 * database clock, so it is changed through at(), which sets both. TearDown clears the navigator,
 * whose callbacks refer to local variables of the tests.
 */
#include "HomePanelQueries.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"
#include "HomeFrame.h"
#include "HomePanelFrames.h"
#include "MainForm.h"
#include "RBTimeView.h"
#include "RBTimeViewItems.h"

#include "DataModuleTestSupport.h"
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// User 101 (in group 5) and another user 102; tasks around 15 June 2026.
const char *const kFixture = R"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (101, 'Ivanov', 1), (102, 'Petrov', 1), (103, 'Client', 0);
INSERT INTO xr_Group (id, Name) VALUES (5, 'Team');
INSERT INTO xr_ContactInGroup (Contact_id, Group_id) VALUES (101, 5);
INSERT INTO xr_TaskType (ID, Name) VALUES (501, 'Call');
INSERT INTO xr_TaskState (ID, Name, isFinish) VALUES (501, 'Open', 0), (502, 'Done', 1);
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (501, 'Normal', 1);
INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, EndDateTime,
                     CompletedDateTime, isTask, isAppointment, RecordCreator_id) VALUES
  (1, 'span', 501, 501, 501, 101, '2026-06-14 09:00:00', '2026-06-16 18:00:00', NULL, 1, 0, 101),
  (2, 'done yesterday', 501, 502, 501, 101, '2026-06-14 08:00:00', '2026-06-15 12:00:00', '2026-06-14 17:00:00', 1, 0, 101),
  (3, 'last week', 501, 501, 501, 101, '2026-06-08 09:00:00', '2026-06-08 10:00:00', NULL, 1, 0, 101),
  (4, 'not mine', 501, 501, 501, 102, '2026-06-15 09:00:00', '2026-06-15 10:00:00', NULL, 1, 0, 101),
  (5, 'participant', 501, 501, 501, 102, '2026-06-15 11:00:00', '2026-06-15 12:00:00', NULL, 1, 0, 102),
  (6, 'no creator', 501, 501, 501, 101, '2026-06-15 13:00:00', '2026-06-15 14:00:00', NULL, 1, 0, NULL),
  (7, 'meeting', 501, 501, 501, 101, '2026-06-15 15:00:00', '2026-06-15 16:00:00', NULL, 0, 1, 101),
  (8, 'tomorrow', 501, 501, 501, 101, '2026-06-16 09:00:00', '2026-06-16 10:00:00', NULL, 1, 0, 101),
  (9, 'finished last week', 501, 502, 501, 101, '2026-06-08 09:00:00', '2026-06-08 10:00:00', NULL, 1, 0, 101),
  (10, 'deleted creator', 501, 501, 501, 101, '2026-06-15 17:00:00', '2026-06-15 18:00:00', NULL, 1, 0, 999),
  (11, 'ends at midnight', 501, 501, 501, 101, '2026-06-14 22:00:00', '2026-06-15 00:00:00', NULL, 1, 0, 101);
INSERT INTO xr_ContactInTask (Contact_id, Task_id) VALUES (101, 5), (103, 1);
INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead) VALUES (1, 101, 1), (3, 101, 1), (6, 101, 0), (7, 101, 1);
INSERT INTO xr_admTaskRight (Subj_id, Group_id, CanRead) VALUES (5, 5, 1), (4, 5, 1);
)";

// Runs the query and returns one column in the order of the rows, so a comparison checks sorting
// too. A null value becomes an empty string; a test that has to tell the two apart reads the
// result set itself.
QStringList column(morvane::db::Connection &db, const THomeQuery &query, const QString &name)
{
    const morvane::db::ResultSet result = db.query(query.Sql, query.Params);
    QStringList values;
    for (std::size_t i = 0; i < result.rows.size(); ++i)
        values << result.value(i, name).toString();
    return values;
}

// User 101 starts as an administrator, who sees rows without needing rights. The tests change
// settings between calls to see the effect of rights, overdue rows and periods.
class HomePanelQueries : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // Foreign keys off for the row whose creator was deleted long ago.
        db().exec(u"PRAGMA foreign_keys = OFF"_s);
        db().execScript(QString::fromUtf8(kFixture));
        db().exec(u"PRAGMA foreign_keys = ON"_s);
        at(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
        settings.UserId = 101;
        settings.IsAdmin = true;
        // Returns a copy of the current settings on each call. A panel that already exists
        // therefore sees later changes at its next RefreshData.
        previousProvider = SetHomeSettingsProvider([this] { return settings; });
    }
    void TearDown() override
    {
        SetHomeSettingsProvider(previousProvider);
        // Callbacks set by a test capture its local variables by reference, and these are gone by
        // now.
        HomeNavigator() = {};
        DataModuleDatabaseTest::TearDown();
    }
    // Sets the time for the code that builds the queries and for the database that runs them. With
    // only one of them changed, the two could disagree about which day is today.
    void at(const QDateTime &now)
    {
        settings.Now = [now] { return now; };
        db().setClock([now] { return now; });
    }
    THomeSettings settings;
    THomeSettingsProvider previousProvider;
};

// A task counts as the user's own if he manages it or takes part in it, as in task 5. It is listed
// if its period touches 15 June, both ends included: task 11 ends at 00:00 of that day and is in.
// A finished state does not remove such a task, but it keeps task 9 out of the overdue ones. The
// rows are ordered by start.
TEST_F(HomePanelQueries, TodaysTasksAreTheUsersOwnThatMeetToday)
{
    const struct
    {
        bool admin, due;
        QStringList names;
    } cases[] = {
        {true,
         false,
         {u"done yesterday"_s, u"span"_s, u"ends at midnight"_s, u"participant"_s, u"no creator"_s,
          u"deleted creator"_s}},
        {true,
         true,
         {u"last week"_s, u"done yesterday"_s, u"span"_s, u"ends at midnight"_s, u"participant"_s,
          u"no creator"_s, u"deleted creator"_s}},
        // Rights: own grants on 1 and 3, a group grant on 5; no grant or CanRead 0 on the rest.
        {false, false, {u"span"_s, u"participant"_s}},
        {false, true, {u"last week"_s, u"span"_s, u"participant"_s}},
    };
    // Rights narrow the list and never widen it: the group of user 101 may read task 4, yet that
    // task is not his and stays out, while task 6 is his but has CanRead 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "admin " << c.admin << " due " << c.due);
        settings.IsAdmin = c.admin;
        settings.DueTasks = c.due;
        const THomeQuery query = HomeQueries::Tasks(settings, false);
        EXPECT_EQ(column(db(), query, u"TaskName"_s), c.names);
    }
    // A task of a process shows the process's name.
    db().execScript(u"INSERT INTO xr_Process (id, Name) VALUES (7, 'Sale cycle');"
                    u"UPDATE xr_Task SET Process_id = 7 WHERE ID = 1;"_s);
    settings.IsAdmin = false;
    settings.DueTasks = false;
    // The two rows are tasks 1 and 5. Task 5 has no process, so its name is null and shows as an
    // empty string, and the row is kept.
    EXPECT_EQ(column(db(), HomeQueries::Tasks(settings, false), u"ProcessName"_s),
              (QStringList{u"Sale cycle"_s, QString()}));
}

// With true as second argument the query returns appointments instead of tasks, and the setting
// for overdue tasks has no effect on it.
TEST_F(HomePanelQueries, TheScheduleHoldsTodaysAppointmentsNeverTheOverdue)
{
    settings.DueTasks = true;
    EXPECT_EQ(column(db(), HomeQueries::Tasks(settings, true), u"TaskName"_s), QStringList{u"meeting"_s});
    EXPECT_EQ(column(db(), HomeQueries::Tasks(settings, true), u"CreatorName"_s), QStringList{u"Ivanov"_s});
    // A day later the meeting of 15 June is over and unfinished. Although DueTasks is on, it does
    // not come back as overdue.
    at(QDateTime(QDate(2026, 6, 16), QTime(8, 0)));
    EXPECT_TRUE(column(db(), HomeQueries::Tasks(settings, true), u"TaskName"_s).isEmpty());
    // A missing creator keeps the task, with no creator's name.
    at(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
    // Keeps 'last week' out of the list, which would otherwise move each row down by one and put
    // another task at index 4.
    settings.DueTasks = false;
    const THomeQuery tasks = HomeQueries::Tasks(settings, false);
    const morvane::db::ResultSet rows = db().query(tasks.Sql, tasks.Params);
    // Read from the result set and not through column(), because a null has to be told apart from
    // an empty name here.
    EXPECT_TRUE(rows.value(4, u"CreatorName"_s).isNull());
    EXPECT_EQ(rows.value(4, u"TaskName"_s).toString(), u"no creator"_s);
}

// The year of a stored date is ignored and its next occurrence decides. The range counts today as
// its first day: 7 days from 30 December reach 5 January, so 3 and 5 January are in and 6 January
// is out, while 29 December has passed. A range of 1 means today alone, and 0 gives nothing. The
// order follows the next occurrence, so December comes before January.
TEST_F(HomePanelQueries, ContactDatesUseTheNextOccurrenceOverTheYearEndAndOn29February)
{
    // The last date has a time part and the others have none; both forms must be understood. User
    // 101 may read contact 101 by his own right and contact 103 through his group, but not contact
    // 102.
    db().execScript(uR"(
INSERT INTO xr_ContactDateType (id, Name) VALUES (1, 'Birthday');
INSERT INTO xr_ContactDate (Contact_id, ContactDateType_id, ContactDate) VALUES
  (101, 1, '1990-01-03'), (102, 1, '1985-12-30'), (103, 1, '1980-12-29'), (101, 1, '2000-01-06'),
  (102, 1, '2000-01-05'), (103, 1, '1972-02-29 00:00:00');
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (101, 101, 1);
INSERT INTO xr_admContactRight (Subj_id, Group_id, CanRead) VALUES (103, 5, 1);
)"_s);
    const struct
    {
        QDate today;
        int range;
        bool admin;
        QStringList dates;
    } cases[] = {
        {{2026, 12, 30}, 7, true, {u"1985-12-30"_s, u"1990-01-03"_s, u"2000-01-05"_s}},
        {{2026, 12, 30}, 7, false, {u"1990-01-03"_s}},
        {{2026, 12, 29}, 1, true, {u"1980-12-29"_s}},
        {{2026, 12, 30}, 0, true, {}},
        // 29 February falls on 28 February in a common year.
        {{2026, 2, 28}, 1, true, {u"1972-02-29 00:00:00"_s}},
        {{2026, 2, 28}, 1, false, {u"1972-02-29 00:00:00"_s}},
        {{2028, 2, 28}, 1, true, {}},
        {{2028, 2, 28}, 2, true, {u"1972-02-29 00:00:00"_s}},
        {{2026, 3, 1}, 1, true, {}},
    };
    // In 2028, a leap year, 29 February keeps its own day: from 28 February a range of 1 misses it
    // and a range of 2 finds it. In 2026 the date has moved to 28 February and is over on 1 March.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.today.toString(Qt::ISODate).toStdString() << " N " << c.range);
        at(QDateTime(c.today, QTime(9, 30)));
        settings.DateRange = c.range;
        settings.IsAdmin = c.admin;
        EXPECT_EQ(column(db(), HomeQueries::ContactDates(settings), u"ContactDate"_s), c.dates);
    }
}

// Invoices are not limited to those the user is responsible for. A-2 is left out since its state
// is final, while A-3, which has no state, counts as open.
TEST_F(HomePanelQueries, InvoicesOfEveryUserUntilTheirStateIsFinal)
{
    db().execScript(uR"(
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_Currency (id, Name, Code) VALUES (901, 'Rouble', 'RUB');
INSERT INTO xr_InvoiceState (id, Name, IsFinish) VALUES (1, 'Sent', 0), (2, 'Paid', 1);
INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, Amount, PaymentAmount, Currency_id, InvoiceState_id,
                              Responsible_id, InvoiceNumber) VALUES
  (1, 1, '2026-06-01', 100, 40, 901, 1, 102, 'A-1'), (2, 1, '2026-06-02', 70, 70, 901, 2, 101, 'A-2'),
  (3, 1, '2026-06-03', 50, NULL, 901, NULL, 101, 'A-3');
INSERT INTO xr_admInvoiceInSaleRight (Subj_id, Contact_id, CanRead) VALUES (1, 101, 1), (2, 101, 1);
)"_s);
    EXPECT_EQ(column(db(), HomeQueries::Invoices(settings), u"InvoiceNumber"_s),
              (QStringList{u"A-1"_s, u"A-3"_s}));
    EXPECT_EQ(column(db(), HomeQueries::Invoices(settings), u"ManagerName"_s),
              (QStringList{u"Petrov"_s, u"Ivanov"_s}));
    settings.IsAdmin = false;
    // Without administrator rights only A-1 remains: A-2 may be read but is paid, and A-3 has no
    // grant.
    EXPECT_EQ(column(db(), HomeQueries::Invoices(settings), u"InvoiceNumber"_s), QStringList{u"A-1"_s});
}

// A sale is listed if the span from its start to its closing date overlaps the period, even
// partly. With DueSales on, unfinished sales that should have closed before yesterday are added
// whatever the period; 'won long ago' is finished and stays out. A sale that meets both
// conditions, such as 'covers start', appears once.
TEST_F(HomePanelQueries, SalesMeetTheSettingsPeriodOrAreOverdue)
{
    db().execScript(uR"(
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Deal');
INSERT INTO xr_SaleState (id, Name, IsFinish) VALUES (1, 'Open', 0), (2, 'Won', 1);
INSERT INTO xr_Sale (id, Name, StartDate, CloseByDate, CurrencyRate, SaleType_id, SaleState_id) VALUES
  (1, 'covers start', '2026-05-01 00:00:00', '2026-06-10 00:00:00', 1, 1, 1), (2, 'covers end', '2026-06-20 00:00:00', '2026-07-20 00:00:00', 1, 1, 1),
  (3, 'later', '2026-07-01 00:00:00', '2026-07-30 00:00:00', 1, 1, 1), (4, 'overdue', '2026-01-01 00:00:00', '2026-03-01 00:00:00', 1, 1, 1),
  (5, 'won long ago', '2026-01-01 00:00:00', '2026-03-01 00:00:00', 1, 1, 2), (6, 'this month', '2026-06-01 00:00:00', '2026-06-30 00:00:00', 1, 1, 1),
  (7, 'closes yesterday', '2026-05-01 00:00:00', '2026-06-14 00:00:00', 1, 1, 1);
INSERT INTO xr_admSaleRight (Subj_id, Contact_id, CanRead) VALUES (2, 101, 1), (4, 101, 1);
)"_s);
    const struct
    {
        QString begin, end;
        bool due, admin;
        QStringList names;
    } cases[] = {
        {u"01.06.2026"_s,
         u"30.06.2026"_s,
         false,
         true,
         {u"covers start"_s, u"closes yesterday"_s, u"this month"_s, u"covers end"_s}},
        {u"01.06.2026"_s,
         u"30.06.2026"_s,
         true,
         true,
         {u"overdue"_s, u"covers start"_s, u"closes yesterday"_s, u"this month"_s, u"covers end"_s}},
        {u"01.06.2026"_s, u"30.06.2026"_s, true, false, {u"overdue"_s, u"covers end"_s}},
        // Empty or unreadable dates count as today.
        {u""_s, u"not a date"_s, false, true, {u"this month"_s}},
        // Overdue means closing before yesterday.
        {u"01.01.2025"_s, u"02.01.2025"_s, true, true, {u"overdue"_s, u"covers start"_s}},
    };
    // The unreadable dates narrow the period to 15 June, which only 'this month' covers. In the
    // last case the period of 2025 matches nothing, so just the overdue sales show: 'covers start'
    // closed on 10 June and counts, 'closes yesterday' closed on the 14th and does not.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.begin.toStdString() << " due " << c.due << " admin " << c.admin);
        settings.SaleDateBegin = c.begin;
        settings.SaleDateEnd = c.end;
        settings.DueSales = c.due;
        settings.IsAdmin = c.admin;
        EXPECT_EQ(column(db(), HomeQueries::Sales(settings), u"SaleName"_s), c.names);
    }
}

// Shared by two panel tests. A-1 has no contact, which the menu test needs, and A-3 has neither
// payment nor state, which the debt and the filter for open invoices need. The amounts have cents
// so that rounding would show.
const char *const kInvoices = R"(
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Bill');
INSERT INTO xr_Currency (id, Name, Code) VALUES (901, 'Rouble', 'RUB');
INSERT INTO xr_InvoiceState (id, Name, IsFinish) VALUES (1, 'Sent', 0), (2, 'Paid', 1);
INSERT INTO xr_InvoiceInSale (id, InvoiceType_id, InvoiceDate, Amount, PaymentAmount, Currency_id, InvoiceState_id,
                              Responsible_id, Contact_id, InvoiceNumber) VALUES
  (1, 1, '2026-06-01 00:00:00', 100.10, 40.05, 901, 1, 102, NULL, 'A-1'),
  (2, 1, '2026-06-02 00:00:00', 70, 70, 901, 2, 101, 103, 'A-2'),
  (3, 1, '2026-06-03 00:00:00', 50.20, NULL, 901, NULL, 101, 103, 'A-3');
)";

// The debt is the amount less the payment, and a missing payment counts as 0: 100.10 - 40.05 =
// 60.05 and 50.20 - 0 = 50.2. The footer adds the amounts of the two open invoices, 150.30,
// without the paid A-2.
TEST_F(HomePanelQueries, TheInvoicePanelShowsTheDebtAndSumsTheAmounts)
{
    db().execScript(QString::fromUtf8(kInvoices));
    TfmHPInvoice panel(nullptr, db());
    panel.RefreshData();
    ASSERT_EQ(panel.qrMain->recordCount(), 2);
    QStringList debts;
    for (panel.qrMain->first(); !panel.qrMain->eof(); panel.qrMain->next())
        debts << panel.qrMain->field(u"Debt"_s).value().value<morvane::db::Money>().toString();
    EXPECT_EQ(debts, (QStringList{u"60.05"_s, u"50.2"_s}));
    EXPECT_EQ(panel.grdData->footerText(u"Amount"_s), u"150.30"_s);
    // The new row has no state and therefore counts as open. It takes the sum past a thousand,
    // which shows the digit grouping.
    db().exec(u"INSERT INTO xr_InvoiceInSale (InvoiceType_id, InvoiceDate, Amount, Currency_id) "
              "VALUES (1, '2026-06-04 00:00:00', 1000, 901)"_s);
    panel.RefreshData();
    EXPECT_EQ(panel.grdData->footerText(u"Amount"_s), u"1,150.30"_s);
    // Grouped by currency, the group row sums in brackets.
    panel.grdData->groupBy(u"CurrencyName"_s);
    QAbstractItemModel *model = panel.grdData->view()->model();
    // The first row at the top level is the group of the only currency. Its sum is read from the
    // same row in the Amount column, so the parent is passed on unchanged.
    const QModelIndex group = model->index(0, 0);
    EXPECT_EQ(
        model->data(model->index(0, panel.grdData->columnOfField(u"Amount"_s), group.parent())).toString(),
        u"(1,150.30)"_s);
    // The first 25 characters end just before the date, which the test leaves out.
    EXPECT_EQ(panel.lblDataCaption->text().left(25), u" Outstanding invoices on "_s);
    EXPECT_TRUE(panel.qrMain->field(u"Debt"_s).visible());
    // Columns in the designed order, not the query's.
    const QHeaderView *header = panel.grdData->view()->header();
    // logicalIndex turns a position on the screen into the index of the column, so these lines
    // check the order the user sees.
    EXPECT_EQ(panel.grdData->fieldNameOfColumn(header->logicalIndex(0)), u"InvoiceTypeName"_s);
    EXPECT_EQ(panel.grdData->fieldNameOfColumn(header->logicalIndex(12)), u"Debt"_s);
    EXPECT_FALSE(panel.qrMain->field(u"Responsible_id"_s).visible());
}

// Clicks rows and menu items of three panels and checks the recorded calls in one list at the end.
// A call that should not happen would show there as an extra entry.
TEST_F(HomePanelQueries, RowsLeadToTheirSectionsWithTheirArguments)
{
    db().execScript(QString::fromUtf8(kInvoices));
    QStringList calls;
    THomeNavigator &go = HomeNavigator();
    go.ShowTaskSection = [&](qint64 id, qint64 responsible, const QDateTime &start, const QDateTime &end) {
        calls << u"task %1 %2 %3 %4"_s.arg(id)
                     .arg(responsible)
                     .arg(start.toString(u"yyyy-MM-dd hh:mm"_s), end.toString(u"yyyy-MM-dd hh:mm"_s));
    };
    go.ShowContactSection = [&](qint64 id, int tab) { calls << u"contact %1 tab %2"_s.arg(id).arg(tab); };
    go.ShowInvoiceSection = [&](qint64 id, const QDate &from, const QDate &to) {
        calls << u"invoice %1 %2 %3"_s.arg(id).arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    };
    go.ShowSaleSection = [&](qint64 id) { calls << u"sale %1"_s.arg(id); };

    TfmHPTask tasks(nullptr, db());
    tasks.RefreshData();
    // Moves the panel's data set to task 1, the row that the click and the menu then act on.
    ASSERT_TRUE(tasks.qrMain->locate(u"id"_s, 1));
    tasks.RowClicked();
    // The entries follow the data of the current row: task 1 has no company, so entry 3 is off,
    // and running it regardless must do nothing.
    EXPECT_EQ(tasks.MenuItemsEnabled(), (QList<bool>{true, true, true, false, false, false, false}));
    tasks.RunMenuItem(2);
    tasks.RunMenuItem(3); // no company: does nothing

    TfmHPInvoice invoices(nullptr, db());
    invoices.RefreshData();
    invoices.qrMain->first();
    invoices.RowClicked();
    // A-1 has no contact: "Go to contact..." is disabled.
    EXPECT_EQ(invoices.MenuItemsEnabled().mid(0, 3), (QList<bool>{true, false, true}));
    // The entry is disabled for A-1, and running it adds nothing to calls. The click before it
    // passed the invoice date as both ends of the period.
    invoices.RunMenuItem(1);

    db().execScript(uR"(
INSERT INTO xr_ContactDateType (id, Name) VALUES (1, 'Birthday');
INSERT INTO xr_ContactDate (Contact_id, ContactDateType_id, ContactDate) VALUES (102, 1, '1985-06-16 00:00:00');
)"_s);
    // The birthday falls on 16 June, one day after the fixed today. The test leaves DateRange at
    // its default, which has to reach tomorrow.
    TfmHPContactDate dates(nullptr, db());
    dates.RefreshData();
    ASSERT_EQ(dates.qrMain->recordCount(), 1);
    EXPECT_EQ(dates.qrMain->field(u"IsWorkerText"_s).value().toString(), u"Yes"_s);
    dates.RowClicked();

    // A date's row opens the contact's dates page (3), not the information sources (4).
    EXPECT_EQ(calls, (QStringList{u"task 1 101 2026-06-14 09:00 2026-06-16 18:00"_s, u"contact 101 tab 0"_s,
                                  u"invoice 1 2026-06-01 2026-06-01"_s, u"contact 102 tab 3"_s}));
    // An empty panel offers nothing.
    settings.UserId = 102;
    settings.IsAdmin = false;
    tasks.RefreshData();
    EXPECT_EQ(tasks.qrMain->recordCount(), 0);
    EXPECT_EQ(tasks.MenuItemsEnabled(), QList<bool>(7, false));
}

// The navigator as the program registers it: a row or "Go to" item of a section the program does
// not have says that section cannot be opened; a section it has is shown.
TEST_F(HomePanelQueries, RowsOfSectionsTheProgramLacksSaySoThroughTheMainWindow)
{
    QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
    TfrmMain window(nullptr, folder);
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
    frmMain = &window;
    TSectionDef contacts;
    contacts.Id = SectionId::Contacts;
    contacts.CreateFrame = [](QWidget *host) { return new QWidget(host); };
    Sections().Register(contacts);
    // Runs even if an ASSERT leaves the test early. It is declared after window and so acts before
    // the window is destroyed, which keeps frmMain from pointing to a dead object.
    const auto restore = qScopeGuard([] {
        frmMain = nullptr;
        Sections().Unregister(SectionId::Contacts);
        Sections().Unregister(SectionId::Home);
    });
    RegisterHomeSection(connection);

    TfmHPTask tasks(nullptr, db());
    tasks.RefreshData();
    ASSERT_TRUE(tasks.qrMain->locate(u"id"_s, 1));
    // Drops earlier messages, so that the check sees only what the click causes.
    boxes.clear();
    tasks.RowClicked();
    EXPECT_EQ(boxes, QStringList{u"The tasks section could not be opened."_s});

    const THomeNavigator &go = HomeNavigator();
    const struct
    {
        std::function<void()> click;
        QString said; // empty: shown without a word
    } cases[] = {
        {[&] { go.ShowSaleSection(7); }, u"The sales section could not be opened."_s},
        {[&] { go.ShowInvoiceSection(7, QDate(2026, 6, 1), QDate(2026, 6, 1)); },
         u"The invoices section could not be opened."_s},
        {[&] { go.ShowCampaignSection(7); }, u"The campaigns section could not be opened."_s},
        {[&] { go.ShowProcessSection(7); }, u"The processes section could not be opened."_s},
        {[&] { go.ShowCompanySection(7); }, u"The companies section could not be opened."_s},
        {[&] { go.ShowContactSection(101, 0); }, QString()},
    };
    // The contacts case comes last, so the section it shows is still the current one when the loop
    // is over.
    for (const auto &c : cases) {
        boxes.clear();
        c.click();
        EXPECT_EQ(boxes, c.said.isEmpty() ? QStringList{} : QStringList{c.said});
    }
    EXPECT_EQ(window.CurrentSection(), SectionId::Contacts);
}

// Checks the schedule from the database to the screen: which appointment it shows, the colour of
// its text, the stored time scale and the call made by a click.
TEST_F(HomePanelQueries, TheScheduleShowsTodaysAppointmentsAndOpensTheirTask)
{
    QStringList calls;
    HomeNavigator().ShowTaskSection = [&](qint64 id, qint64 responsible, const QDateTime &start,
                                          const QDateTime &end) {
        calls << u"task %1 %2 %3 %4"_s.arg(id)
                     .arg(responsible)
                     .arg(start.toString(u"hh:mm"_s), end.toString(u"hh:mm"_s));
    };
    // The lowest byte holds red in this order, so 255 is pure red; read as RGB it would be blue.
    db().exec(u"UPDATE xr_TaskState SET Color = 255 WHERE ID = 501"_s); // red, stored as BGR
    TfmHPSced panel(nullptr, db());
    panel.resize(600, 900);
    panel.show();
    panel.RefreshData();
    ASSERT_EQ(panel.twTask->Items().Count(), 1);
    EXPECT_EQ(panel.twTask->Items().Items(0)->Text(), u"meeting"_s);
    // Its text in its state's colour: whole pixels of it inside the item's frame, none black.
    QFont font = panel.twTask->font();
    // Smoothed glyph edges mix text and background colours. Without smoothing, text pixels have
    // exactly the colour that is searched for.
    font.setStyleStrategy(QFont::NoAntialias);
    panel.twTask->setFont(font);
    QImage image(panel.twTask->size(), QImage::Format_RGB32);
    panel.twTask->render(&image);
    // Leaves out two pixels on each side, so that the frame of the item is not counted as text.
    const QRect inside = panel.twTask->ItemRect(panel.twTask->Days(0), panel.twTask->Items().Items(0))
                             .toQRect()
                             .adjusted(2, 2, -2, -2);
    // An empty rectangle would make the loops count nothing, and the check for black would pass
    // without having looked at a pixel.
    ASSERT_GT(inside.height(), 10);
    int red = 0, black = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // A comparison adds 1 or 0, so the sums are numbers of pixels. Black pixels would mean
            // text in the default colour.
            red += image.pixelColor(x, y) == QColor(255, 0, 0);
            black += image.pixelColor(x, y) == QColor(Qt::black);
        }
    EXPECT_GT(red, 0);
    EXPECT_EQ(black, 0);
    EXPECT_EQ(panel.cbScale->currentIndex(), 4);
    panel.cbScale->setCurrentIndex(1);
    // The choice is stored as soon as it is made, without closing the panel.
    EXPECT_EQ(TfmHPSced::StoredScale(), 1);
    // Calls the handler directly, so the test does not depend on where the item is drawn.
    panel.twTask->OnItemClick(panel.twTask, panel.twTask->Items().Items(0));
    EXPECT_EQ(calls, QStringList{u"task 7 101 15:00 16:00"_s});
}

// Made in Russian, the period box still shows each of its choices whole after a switch to English
// and back: it is at least as wide as a box made in that language with the same choices.
TEST_F(HomePanelQueries, ThePeriodBoxFitsItsChoicesInBothLanguages)
{
    using morvane::i18n::Language;
    morvane::i18n::translator().setLanguage(Language::Russian);
    // An ASSERT in the loop leaves the function at once; the guard then still sets English for the
    // tests that follow.
    const auto restore = qScopeGuard([] { morvane::i18n::translator().setLanguage(Language::English); });
    TfmHPSced panel(nullptr, db());
    panel.resize(600, 400);
    panel.show();
    struct Case
    {
        Language language;
        const char *tenMinutes;
    };
    for (const Case &c : {Case{Language::English, "10 minutes"}, Case{Language::Russian, "10 минут"}}) {
        morvane::i18n::translator().setLanguage(c.language);
        // Shows that the switch has reached the existing box; otherwise its width would be
        // compared for the texts of the wrong language.
        ASSERT_EQ(panel.cbScale->itemText(2), QString::fromUtf8(c.tenMinutes));
        // A new box has not adapted to any earlier texts, so its size hint is the width these
        // choices need in this language.
        QComboBox fresh;
        for (int i = 0; i < panel.cbScale->count(); ++i)
            fresh.addItem(panel.cbScale->itemText(i));
        EXPECT_GE(panel.cbScale->width(), fresh.sizeHint().width()) << c.tenMinutes;
    }
}

} // namespace
