// The tasks section over a small database: which tasks a period lists for whom, the period
// presets, the timer, status and schedule commands, and the task factory.
#include "GridHeadings.h"
#include "TaskFrame.h"

#include "AdminDataModule.h"
#include "CellStyle.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "EditTemplate.h"
#include "MailComposer.h"
#include "MainDataModule.h"
#include "RBTimeView.h"
#include "RBTimeViewItems.h"
#include "SalesDataModule.h"
#include "ServiceTaskRoutines.h"
#include "TaskDataModule.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QPdfWriter>
#include <QTimer>
#include <QTreeView>

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// The text must have exactly this pattern, seconds included; anything else gives an invalid date
// rather than an error.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_s);
}

// Answers the modal dialogs as they come up, in order: check runs on each first, then OK or Cancel.
class TDialogAnswers
{
public:
    struct Answer
    {
        // True closes the dialog with accept, false with reject.
        bool accept;
        // May be left empty, in which case the dialog is closed without being looked at.
        std::function<void(QDialog *)> check = {};
    };
    // Must exist before the call that opens the dialog, since that call does not return until the
    // dialog is closed.
    explicit TDialogAnswers(std::vector<Answer> answers) : m_answers(std::move(answers))
    {
        // The lambda uses this object without a context. That holds because the timer is a member:
        // it is destroyed with the object, and its connection goes with it.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Nothing happens while no dialog is up or once the answers are used. A dialog beyond
            // the list would stay open, so a test gives one answer for each dialog it expects.
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog || shown >= int(m_answers.size()))
                return;
            // The counter moves on before the check runs, so a timer tick during the check would
            // take the next answer and not this one again.
            const Answer &answer = m_answers[std::size_t(shown++)];
            if (answer.check)
                answer.check(dialog);
            answer.accept ? dialog->accept() : dialog->reject();
        });
        m_timer.start(5);
    }
    // Counts the dialogs answered so far and is at the same time the index of the next answer.
    // Tests compare it afterwards to prove that the dialogs really appeared.
    int shown = 0;

private:
    std::vector<Answer> m_answers;
    QTimer m_timer;
};

} // namespace

// Sets up the section over a handful of users, states and tasks. A test adds its tasks, makes the
// frame with the hooks it wants to watch, and then checks the dataset, the database, the balloons
// or the boxes.
class TaskSectionTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmSales = &sales;
        dmTask = &tasks;
        // Users 2 and 3; states, a type and a priority.
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, IsAdmin) VALUES (2, 'Anna', 1, 0), (3, 'Boris', 1, 0),
  (5, 'Client Five', 0, 0), (7, 'Client Seven', 0, 0);
INSERT INTO xr_TaskState (ID, Name, Color, isFinish, isStart) VALUES (1, 'Open', 255, 0, 1), (2, 'Done', 0, 1, 0);
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
)"_s);
        // Tests run as an administrator unless they say otherwise; those about rights turn this
        // off and choose a user before making the frame.
        CurrentUserIsAdmin = true;
    }
    void TearDown() override
    {
        // The frame goes before the dialog because it was given a plain pointer to it, and both go
        // while the module pointers are still set.
        frame.reset();
        dialog.reset();
        dmTask = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        // The host's functions are global, and a test may have given it lambdas over its own
        // locals, so they are dropped here.
        TaskRoutinesHost() = {};
        DataModuleDatabaseTest::TearDown();
    }

    void addTask(int id, int manager, const char *start, const char *end, const char *completed = nullptr,
                 int state = 1, const char *counter = nullptr, int realWork = 0)
    {
        // The task is flagged for both the list and the schedule, and its responsible is also its
        // creator. A missing completion or timer start is stored as NULL, which the section tells
        // apart from a date.
        db().exec(
            u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
            u"EndDateTime, CompletedDateTime, StartCounter, RealWork, isTask, isAppointment, "
            u"RecordCreator_id) VALUES (:id, :name, 1, :state, 1, :m, :s, :e, :c, :counter, :work, 1, 1, :m)"_s,
            {{u"id"_s, id},
             {u"name"_s, u"Task "_s + QString::number(id)},
             {u"state"_s, state},
             {u"m"_s, manager},
             {u"s"_s, at(start)},
             {u"e"_s, at(end)},
             {u"c"_s, completed ? QVariant(at(completed)) : QVariant()},
             {u"counter"_s, counter ? QVariant(at(counter)) : QVariant()},
             {u"work"_s, realWork}});
    }
    void grant(int task, int user, int write = 0)
    {
        // Gives one user the right to read one task, and to write it when asked. Without such a
        // row a user who is no administrator does not see the task.
        db().exec(
            u"INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (:t, :u, 1, :w)"_s,
            {{u"t"_s, task}, {u"u"_s, user}, {u"w"_s, write}});
    }

    // Builds the dialog and then the frame that uses it. The participant is the current user, so
    // CurrentUserId must be set before the call. A second call would replace both objects, which
    // is why tests that loop over cases keep the first frame.
    TfmTask &makeFrame(TTaskDialogHooks hooks = {})
    {
        dialog = std::make_unique<TfrmEditTemplate>();
        dialog->dsMainEdit->setDataSet(tasks.cdTask);
        // A test's own hook is kept; otherwise the data source of the fixture's dialog is
        // switched.
        if (!hooks.SetDataSourceEnabled)
            hooks.SetDataSourceEnabled = [this](bool on) { dialog->dsMainEdit->setEnabled(on); };
        // The clock is a lambda over the member now, read on each call, so a test can set the time
        // before or after the frame is made.
        frame = std::make_unique<TfmTask>(nullptr, dialog.get(), std::move(hooks), [this] { return now; });
        // Balloons become lines such as "title | text", with " (warning)" added for a warning, so
        // that one string comparison covers all three.
        frame->Host.ShowBalloon = [this](const QString &title, const QString &text, bool warning, int) {
            balloons << title + u" | "_s + text + (warning ? u" (warning)"_s : QString());
        };
        frame->SetUsers({{1, u"Administrator"_s}, {2, u"Anna"_s}, {3, u"Boris"_s}});
        frame->SetParticipant(CurrentUserId);
        SetTaskFrame(frame.get());
        return *frame;
    }

    std::set<int> listed()
    {
        // A set is returned because the order of the rows does not matter here. The walk leaves
        // the dataset past its last row, so a test needing a certain task has to locate it again.
        std::set<int> ids;
        DataSet &list = *tasks.cdTask;
        for (list.first(); !list.eof(); list.next())
            ids.insert(list.field(u"id"_s).value().toInt());
        return ids;
    }
    qint64 count(const QString &sql) { return db().scalar(sql).toLongLong(); }

    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    std::unique_ptr<TfrmEditTemplate> dialog;
    std::unique_ptr<TfmTask> frame;
    // Noon lets a timer start a little earlier the same day, and the middle of the week leaves
    // room for overdue and future tasks around it.
    QDateTime now = at("2026-03-04 12:00:00"); // a Wednesday
    QStringList balloons;
};

// Lists 4 March for each combination of rights and options and compares the task ids. Each task
// stands for one edge of the period, of the rights or of an option, so a wrong id in the result
// points to the condition that failed.
TEST_F(TaskSectionTest, ListsTheTasksOfThePeriodByUserRightsAndOptions)
{
    addTask(1, 2, "2026-03-03 09:00:00", "2026-03-04 00:00:00");             // ends at From
    // It is in the final state, so it must stay out of the overdue tasks too, although it ended
    // before the period.
    addTask(2, 2, "2026-03-03 09:00:00", "2026-03-03 23:59:59", nullptr, 2); // a second before
    addTask(3, 2, "2026-03-01 09:00:00", "2026-03-02 10:00:00");             // overdue
    addTask(4, 3, "2026-03-04 10:00:00", "2026-03-04 11:00:00");             // Boris's, unreadable
    addTask(5, 3, "2026-03-01 09:00:00", "2026-03-01 10:00:00");             // overdue, unreadable
    addTask(6, 2, "2026-03-10 09:00:00", "2026-03-11 10:00:00");             // future
    addTask(7, 2, "2026-03-01 09:00:00", "2026-03-02 10:00:00", "2026-03-04 09:00:00", 2); // done today
    // Its planned dates lie before the period, and the completion on 4 March is what brings it in.
    addTask(8, 3, "2026-03-04 10:00:00", "2026-03-04 11:00:00");                           // Anna takes part
    db().exec(u"INSERT INTO xr_ContactInTask (Contact_id, Task_id) VALUES (2, 8)"_s);
    // Tasks 4 and 5 get no grant, so a plain user must not see them even when every user's tasks
    // are asked for.
    for (int task : {1, 2, 3, 6, 7, 8})
        grant(task, 2);

    struct Case
    {
        bool admin, allUsers, overdue, future;
        std::set<int> ids;
    };
    // The overdue option adds 3 and the future option adds 6. All users adds 4, and with overdue
    // also 5, but for the administrator alone: the plain user's row with every option on still
    // lacks both.
    const Case cases[] = {
        {false, false, false, false, {1, 7, 8}},       {false, false, true, false, {1, 3, 7, 8}},
        {false, false, false, true, {1, 6, 7, 8}},     {false, false, true, true, {1, 3, 6, 7, 8}},
        {false, true, false, false, {1, 7, 8}},        {false, true, true, true, {1, 3, 6, 7, 8}},
        {true, false, false, false, {1, 7, 8}},        {true, true, false, false, {1, 4, 7, 8}},
        {true, true, true, false, {1, 3, 4, 5, 7, 8}}, {true, true, true, true, {1, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "admin " << c.admin << " all " << c.allUsers << " overdue "
                                        << c.overdue << " future " << c.future);
        // The user is set before the frame is made or the list reloaded, since the statement
        // depends on who asks.
        CurrentUserIsAdmin = c.admin;
        CurrentUserId = c.admin ? 1 : 2;
        TfmTask &f = frame ? *frame : makeFrame();
        // PeriodChanging is raised while the participant and options are set, and the reload is
        // then asked for once, with everything in place.
        f.PeriodChanging = true;
        f.SetParticipant(2);
        f.dxAllContact->setChecked(c.allUsers);
        f.dxShowAllNonComplete->setChecked(c.overdue);
        f.dxShowAllFuture->setChecked(c.future);
        f.PeriodChanging = false;
        f.SetPeriod(QDate(2026, 3, 4), QDate(2026, 3, 4));
        f.ReloadTasks();
        EXPECT_EQ(listed(), c.ids);
        // With every user, an administrator's statement has neither participant nor rights.
        EXPECT_EQ(f.LastListSql.contains(u":Participant_id"_s), !c.allUsers);
        // The rights table appears in the statement for a plain user and is absent for an
        // administrator, whatever the other options are.
        EXPECT_EQ(f.LastListSql.contains(u"xr_admTaskRight"_s), !c.admin);
    }
}

// Reads the same tasks as administrator, as user and as administrator again on one frame. Contact
// details the user has no right to must be replaced in the rows themselves, while the contact's
// name stays.
TEST_F(TaskSectionTest, OfAContactTheUserMayNotReadTheSectionShowsOnlyTheName)
{
    // Anna reads Client Five by her own grant and Boris through her group; Client Seven's grant
    // row gives her no read, and she has none on her own contact.
    db().execScript(uR"(
INSERT INTO xr_Department (id, Name) VALUES (1, 'Sales'), (2, 'Support');
UPDATE xr_Contact SET Department_id = 1 WHERE id = 2;
UPDATE xr_Contact SET Department_id = 2 WHERE id = 3;
INSERT INTO xr_Company (id, Name) VALUES (20, 'Acme');
UPDATE xr_Contact SET Phone1 = '111', EMailAddress1 = 'five@example.com', Company_id = 20 WHERE id = 5;
UPDATE xr_Contact SET Phone1 = '777', EMailAddress1 = 'seven@example.com', Company_id = 20 WHERE id = 7;
UPDATE xr_Contact SET Phone1 = '333', EMailAddress1 = 'boris@example.com', Company_id = 20 WHERE id = 3;
INSERT INTO xr_Group (id, Name) VALUES (9, 'Sales');
INSERT INTO xr_ContactInGroup (Contact_id, Group_id) VALUES (2, 9);
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (5, 2, 1, 0), (7, 2, 0, 1);
INSERT INTO xr_admContactRight (Subj_id, Group_id, CanRead, CanWrite) VALUES (3, 9, 1, 0);
)"_s);
    // Anna and Boris are responsible for one task each, so the department column is tested with a
    // contact she may not read, herself, and one she may read.
    addTask(1, 2, "2026-03-04 09:00:00", "2026-03-04 10:00:00");
    addTask(2, 3, "2026-03-04 11:00:00", "2026-03-04 12:00:00");
    grant(1, 2);
    grant(2, 2);
    db().exec(u"INSERT INTO xr_ContactInTask (Contact_id, Task_id) VALUES (5, 1), (7, 1), (3, 1)"_s);

    const QStringList everything = {u"Boris 333 boris@example.com Acme 20"_s,
                                    u"Client Five 111 five@example.com Acme 20"_s,
                                    u"Client Seven 777 seven@example.com Acme 20"_s};
    struct Case
    {
        bool admin;
        QStringList rows;        // name, phone, e-mail, company, company id
        QStringList departments; // of the tasks' responsibles, by task
    };
    // For the user, Client Seven keeps the name and shows "no access" for phone, e-mail and
    // company, with a null company id written as "-". Its grant allows writing but not reading,
    // and that alone must not open the details.
    const Case cases[] = {
        {true, everything, {u"Sales"_s, u"Support"_s}},
        {false,
         {u"Boris 333 boris@example.com Acme 20"_s, u"Client Five 111 five@example.com Acme 20"_s,
          u"Client Seven no access no access no access -"_s},
         {u"no access"_s, u"Support"_s}},
        {true, everything, {u"Sales"_s, u"Support"_s}}, // and back: the administrator's statement again
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.admin ? "administrator" : "user");
        CurrentUserIsAdmin = c.admin;
        CurrentUserId = c.admin ? 1 : 2;
        TfmTask &f = frame ? *frame : makeFrame();
        f.dxAllContact->setChecked(true);
        f.ReloadTasks();
        QStringList departments;
        for (int id : {1, 2}) {
            ASSERT_TRUE(f.LocateTask(id));
            departments << tasks.cdTask->field(u"DepartmentName"_s).asString();
        }
        EXPECT_EQ(departments, c.departments);
        ASSERT_TRUE(f.LocateTask(1));
        // The details follow the active page and the current task, so both are set before the
        // refresh.
        f.pcDetails->SetActivePage(f.tsContacts);
        f.RefreshDetails();
        DataSet &contacts = *tasks.cdContactInTask;
        ASSERT_EQ(f.grdContactInTask->dataSet(), &contacts);
        QStringList rows;
        for (contacts.first(); !contacts.eof(); contacts.next()) {
            // The id is checked apart from the texts: a hidden company has to be null here, since
            // a number would still identify it.
            const QVariant company = contacts.field(u"Company_id"_s).value();
            rows << QStringList{contacts.field(u"ContactName"_s).asString(),
                                contacts.field(u"Phone1"_s).asString(),
                                contacts.field(u"EMailAddress1"_s).asString(),
                                contacts.field(u"CompanyName"_s).asString(),
                                company.isNull() ? u"-"_s : company.toString()}
                        .join(u' ');
        }
        // Sorted so that the comparison does not depend on the order in which the contacts are
        // listed.
        rows.sort();
        EXPECT_EQ(rows, c.rows);
        // Nor is the company of a contact he may not read one to go to.
        ASSERT_TRUE(contacts.locate(u"Contact_id"_s, 7));
        // Moving to another contact in the dataset is followed by an explicit update, after which
        // the command reflects the row of Client Seven.
        f.UpdateButtons();
        EXPECT_EQ(f.miGotoContactCompany->isEnabled(), c.admin);
    }
}

TEST_F(TaskSectionTest, TheContactsTabIsHeadedBeforeAnyTaskAndAfter)
{
    const QStringList columns{u"Contact"_s,  u"Role"_s,  u"Description"_s, u"Company"_s,
                              u"Employee"_s, u"Phone"_s, u"E-mail"_s};
    TfmTask &f = makeFrame(); // no task in the period
    f.pcDetails->SetActivePage(f.tsContacts);
    f.RefreshDetails();
    // The dataset has not been opened, so the headings cannot come from its fields; the grid must
    // have them by itself.
    EXPECT_FALSE(tasks.cdContactInTask->isActive());
    EXPECT_EQ(morvane::test::ShownHeadings(*f.grdContactInTask), columns);

    addTask(1, 1, "2026-03-04 09:00:00", "2026-03-04 10:00:00");
    db().exec(u"INSERT INTO xr_ContactInTask (Contact_id, Task_id) VALUES (5, 1)"_s);
    f.ReloadTasks();
    ASSERT_TRUE(f.LocateTask(1));
    f.RefreshDetails();
    // With a task present the dataset is open, and binding it must neither add columns nor rename
    // or reorder the existing ones.
    ASSERT_TRUE(tasks.cdContactInTask->isActive());
    EXPECT_EQ(morvane::test::ShownHeadings(*f.grdContactInTask), columns);
}

TEST_F(TaskSectionTest, PeriodPresetsFollowTheClock)
{
    // The time is set before the frame is made. On a Monday the current week begins with the day
    // itself, and the day before belongs to the previous week and month, so mistakes at either
    // border show up.
    now = at("2026-03-02 08:00:00"); // a Monday
    // The C locale's short date names the month; the boxes write it in digits all the same.
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    // The guard restores the locale however the test ends; the default locale is shared by the
    // whole process.
    const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });
    TfmTask &f = makeFrame();
    struct Preset
    {
        int item;
        QDate from, to;
    };
    // Counted from Monday 2 March, items 1 to 3 are single days: the day itself, the one before
    // and the one after. Items 4 to 6 are weeks from Monday to Sunday: the previous, the current
    // and the next.
    const Preset presets[] = {{1, {2026, 3, 2}, {2026, 3, 2}}, {2, {2026, 3, 1}, {2026, 3, 1}},
                              {3, {2026, 3, 3}, {2026, 3, 3}}, {4, {2026, 2, 23}, {2026, 3, 1}},
                              {5, {2026, 3, 2}, {2026, 3, 8}}, {6, {2026, 3, 9}, {2026, 3, 15}}};
    for (const Preset &p : presets) {
        SCOPED_TRACE(p.item);
        f.edtPeriod->setCurrentIndex(p.item);
        EXPECT_EQ(f.edtFrom->date(), p.from);
        EXPECT_EQ(f.edtTo->date(), p.to);
    }
    f.edtPeriod->setCurrentIndex(5);
    EXPECT_EQ(f.edtFrom->text(), u"02.03.2026"_s);
    EXPECT_EQ(f.edtTo->text(), u"08.03.2026"_s);
    EXPECT_TRUE(f.edtFrom->calendarPopup());
    // Typed dates select the item they make.
    f.edtPeriod->setCurrentIndex(0);
    // The range is 2 to 8 March at this point. Ending it on the 2nd makes the single day of item
    // 1, ending it on the 8th makes the week of item 5, and the 9th fits no preset, so the box
    // goes to 0.
    f.edtFrom->setDate(QDate(2026, 3, 2));
    f.edtTo->setDate(QDate(2026, 3, 2));
    EXPECT_EQ(f.edtPeriod->currentIndex(), 1);
    f.edtTo->setDate(QDate(2026, 3, 8));
    EXPECT_EQ(f.edtPeriod->currentIndex(), 5);
    f.edtTo->setDate(QDate(2026, 3, 9));
    EXPECT_EQ(f.edtPeriod->currentIndex(), 0);
    // A reversed range is refused and the other date follows.
    f.edtFrom->setDate(QDate(2026, 3, 12));
    // The end was 9 March when the start moved to the 12th, so the end is pulled to the 12th and a
    // message explains it.
    EXPECT_EQ(f.edtTo->date(), QDate(2026, 3, 12));
    EXPECT_EQ(boxes.back(), u"The start date cannot be later than the end date."_s);
}

// Runs the timer commands over a stopped, a finished and a running task. The pair returned holds
// the number of tasks changed and the number selected, and the balloon repeats both.
TEST_F(TaskSectionTest, TimerCommandsCountSkippedRowsAndAddWholeMinutes)
{
    addTask(1, 1, "2026-03-04 09:00:00", "2026-03-04 10:00:00");                           // stopped
    addTask(2, 1, "2026-03-04 09:00:00", "2026-03-04 10:00:00", "2026-03-04 10:00:00", 2); // final
    addTask(3, 1, "2026-03-04 09:00:00", "2026-03-04 10:00:00", nullptr, 1, "2026-03-04 11:58:30", 10);
    TfmTask &f = makeFrame();
    f.ReloadTasks();
    ASSERT_EQ(listed(), (std::set<int>{1, 2, 3}));
    f.grdData->selectAll();
    // Task 1 alone can start: task 2 is in a final state and task 3 is running already. Together
    // with task 3 that leaves two timers running.
    EXPECT_EQ(f.SwitchTimers(true), qMakePair(1, 3));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task WHERE StartCounter IS NOT NULL"_s), 2);
    EXPECT_EQ(balloons.back(), u"Timer started | Timer started for 1 of 3 tasks."_s);

    // Task 3 ran 90 s, task 1 none: one minute and nothing; both stop.
    f.grdData->selectAll();
    // Task 3 started at 11:58:30, so at 12:00:00 it adds one whole minute to its 10. Task 1 was
    // started at this same moment of the fixed clock and adds nothing.
    EXPECT_EQ(f.SwitchTimers(false), qMakePair(2, 3));
    EXPECT_EQ(count(u"SELECT RealWork FROM xr_Task WHERE ID = 3"_s), 11);
    EXPECT_EQ(count(u"SELECT RealWork FROM xr_Task WHERE ID = 1"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task WHERE StartCounter IS NOT NULL"_s), 0);
    f.grdData->selectAll();
    // No timer is running any more, so no row changes and the balloon becomes a warning.
    f.SwitchTimers(false);
    EXPECT_EQ(balloons.back(), u"Timer stopped | The timer was not changed for any task. (warning)"_s);

    // 59 seconds add nothing but still stop the timer.
    db().exec(u"UPDATE xr_Task SET StartCounter = '2026-03-04 11:59:01' WHERE ID = 1"_s);
    // The start was changed directly in the database, so the list is loaded again before the
    // command reads it.
    f.ReloadTasks();
    ASSERT_TRUE(f.LocateTask(1));
    // With nothing selected the command applies to the current row, task 1, which counts as one
    // task of one.
    f.grdData->view()->clearSelection();
    EXPECT_EQ(f.SwitchTimers(false), qMakePair(1, 1));
    EXPECT_EQ(count(u"SELECT RealWork FROM xr_Task WHERE ID = 1"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task WHERE ID = 1 AND StartCounter IS NULL"_s), 1);
    EXPECT_EQ(balloons.back(), u"Timer stopped | Timer stopped for 1 tasks."_s);
}

// Both tasks are listed for Anna, but she may write just the first. The second is skipped and
// still counted among those selected, so the result is 1 of 2 and its timer stays empty.
TEST_F(TaskSectionTest, TimerLeavesTasksTheUserMayOnlyRead)
{
    CurrentUserIsAdmin = false;
    CurrentUserId = 2;
    addTask(1, 2, "2026-03-04 09:00:00", "2026-03-04 10:00:00");
    addTask(2, 2, "2026-03-04 09:00:00", "2026-03-04 10:00:00");
    grant(1, 2, 1);
    grant(2, 2, 0);
    TfmTask &f = makeFrame();
    f.ReloadTasks();
    f.grdData->selectAll();
    EXPECT_EQ(f.SwitchTimers(true), qMakePair(1, 2));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task WHERE StartCounter IS NOT NULL AND ID = 1"_s), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task WHERE StartCounter IS NOT NULL AND ID = 2"_s), 0);
}

TEST_F(TaskSectionTest, StatusLinkEditsTheTaskInTheDialogWithTheNewState)
{
    addTask(1, 1, "2026-03-04 09:00:00", "2026-03-04 10:00:00");
    bool changedFromSection = false;
    TTaskDialogHooks hooks;
    hooks.SetStateChangedFromSection = [&] { changedFromSection = true; };
    TfmTask &f = makeFrame(hooks);
    f.ReloadTasks();
    // The status links are found by object name, made of "lblState" and the id of the state, so 2
    // is Done and 1 is Open.
    auto *done = f.sbStatus->findChild<TWebStyleLabel *>(u"lblState2"_s);
    auto *open = f.sbStatus->findChild<TWebStyleLabel *>(u"lblState1"_s);
    ASSERT_TRUE(done && open);
    EXPECT_EQ(done->text(), u"Done"_s);
    // The state the task has already is only reported.
    open->click();
    // Clicking the current state gives a message and opens no dialog; an open dialog would block
    // here, as no answers are prepared yet.
    EXPECT_EQ(boxes.back(), u"The task is already in the state \"Open\"."_s);
    {
        // The joined name must already read Done when the dialog appears, because the dialog shows
        // the row and does not run the query again.
        TDialogAnswers answer({{true, [&](QDialog *) {
                                    EXPECT_EQ(tasks.cdTask->field(u"StateName"_s).asString(), u"Done"_s);
                                }}});
        done->click();
        EXPECT_EQ(answer.shown, 1);
    }
    // The hook tells the dialog that the state was changed from the section, and the new state is
    // in the database after the dialog is accepted.
    EXPECT_TRUE(changedFromSection);
    EXPECT_EQ(count(u"SELECT TaskState_ID FROM xr_Task WHERE ID = 1"_s), 2);
}

// Moves an item in the schedule and hands it to the section, first with a dialog check that agrees
// and then with one that refuses. The database and the item must agree after both.
TEST_F(TaskSectionTest, ScheduleDragPostsTheTimesAndARefusedDragChangesNothing)
{
    addTask(1, 1, "2026-03-04 09:00:00", "2026-03-04 10:00:00");
    bool refuse = false;
    TTaskDialogHooks hooks;
    hooks.CheckAndStore = [&] { return !refuse; };
    TfmTask &f = makeFrame(hooks);
    f.pcMain->SetActivePage(f.tsAppointment);
    ASSERT_EQ(f.twTask->Items().Count(), 1);
    TRBTimeViewItem *item = f.twTask->Items().Items(0);
    // Schedule times are counted in days from 30 December 1899 with the time of day as a fraction,
    // so an hour is 1/24.
    const double hour = 1.0 / 24;
    // 09:00 plus two hours gives 11:00, and 10:00 plus three hours gives 13:00; start and end move
    // by different amounts, so mixing them up would show.
    item->SetTimes(item->StartTime() + 2 * hour, item->EndTime() + 3 * hour);
    EXPECT_TRUE(f.ScheduleItemDragged(item));
    EXPECT_EQ(
        db().scalar(u"SELECT StartDateTime || ' ' || EndDateTime FROM xr_Task WHERE ID = 1"_s).toString(),
        u"2026-03-04 11:00:00 2026-03-04 13:00:00"_s);

    refuse = true;
    // The item is fetched again because posting the first drag may have rebuilt the schedule's
    // items, which would leave the old pointer invalid.
    item = f.twTask->Items().Items(0);
    item->SetTimes(item->StartTime() - 5 * hour, item->EndTime());
    EXPECT_FALSE(f.ScheduleItemDragged(item));
    EXPECT_EQ(db().scalar(u"SELECT StartDateTime FROM xr_Task WHERE ID = 1"_s).toString(),
              u"2026-03-04 11:00:00"_s);
    // The item went back to the stored times.
    const double stored = double(QDate(1899, 12, 30).daysTo(QDate(2026, 3, 4))) + 11 * hour;
    ASSERT_EQ(f.twTask->Items().Count(), 1);
    // The times are fractions of a day in floating point, so they are compared with a tolerance of
    // a millionth of a day, less than a tenth of a second.
    EXPECT_NEAR(f.twTask->Items().Items(0)->StartTime(), stored, 1e-6);
}

// Creates tasks through AppendTask with and without the dialog. A successful call returns the new
// id, a refused or cancelled one returns -1, and the number of stored tasks shows that a failure
// leaves nothing behind.
TEST_F(TaskSectionTest, FactoryStoresWhatTheDialogChecks)
{
    bool accept = true;
    int loads = 0;
    TTaskDialogHooks hooks;
    hooks.LoadEditors = [&] { ++loads; };
    // The dialog keeps the joined names in step with the ids.
    hooks.CheckAndStore = [&] {
        // The test's hook writes the joined names that the real dialog would fill in beside the
        // ids, then answers with accept.
        tasks.cdTask->field(u"TypeName"_s).setValue(u"Call"_s);
        tasks.cdTask->field(u"ResponsibleName"_s).setValue(u"Administrator"_s);
        return accept;
    };
    TfmTask &f = makeFrame(hooks);
    TNewTaskValues v;
    v.Name = u"Silent"_s;
    v.Type_id = 1;
    v.Priority_id = 1;
    v.TaskState_ID = 1;
    v.Manager_ID = 1;
    v.StartDateTime = v.EndDateTime = now;
    // The 0 in the middle stands for no contact and must be skipped without stopping the rest, so
    // 5 and 7 are stored.
    v.ContactIds = {5, 0, 7};
    v.Description = u"From the call"_s;
    v.ShowDialog = false;
    const qint64 id = f.AppendTask(v);
    ASSERT_GT(id, 0);
    // The editors are loaded even though the dialog is not shown, since the check works from them.
    EXPECT_EQ(loads, 1);
    // The inner query sorts the ids, because group_concat joins the rows in the order in which it
    // receives them.
    EXPECT_EQ(db().scalar(u"SELECT group_concat(Contact_id) FROM (SELECT Contact_id FROM xr_ContactInTask "
                          u"WHERE Task_id = :id ORDER BY Contact_id)"_s,
                          {{u"id"_s, id}})
                  .toString(),
              u"5,7"_s);
    EXPECT_EQ(db().scalar(u"SELECT Description FROM xr_Task WHERE ID = :id"_s, {{u"id"_s, id}}).toString(),
              u"From the call"_s);
    // Neither flag is set in the values, and the sum of 2 shows that both default to 1, so the
    // task appears in the list and in the schedule.
    EXPECT_EQ(count(u"SELECT isTask + isAppointment FROM xr_Task WHERE ID = "_s + QString::number(id)), 2);

    // The contacts go with the task's own write: one that cannot be stored leaves no task either.
    v.ContactIds = {999};
    // Contact 999 does not exist, so its row is refused by the database and the error comes
    // through. The count stays at the one task created before.
    EXPECT_ANY_THROW(f.AppendTask(v));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task"_s), 1);
    // Back in browse state, the dataset has dropped the row that failed; left in insert state it
    // would carry over into the next call.
    EXPECT_EQ(tasks.cdTask->state(), morvane::db::DataSetState::Browse);
    v.ContactIds = {5, 0, 7};
    // A failed check without the dialog keeps no row.
    accept = false;
    EXPECT_EQ(f.AppendTask(v), -1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task"_s), 1);
    // A type of 0 is no type: the dialog gets it empty, and Cancel stores nothing.
    accept = true;
    v.Type_id = 0;
    v.ShowDialog = true;
    {
        TDialogAnswers answer(
            {{false, [&](QDialog *) { EXPECT_TRUE(tasks.cdTask->field(u"Type_id"_s).isNull()); }}});
        EXPECT_EQ(f.AppendTask(v), -1);
        // The dialog was shown once and cancelled. The count of answers matters, because -1 alone
        // could also come from a check that failed before the dialog opened.
        EXPECT_EQ(answer.shown, 1);
    }
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task"_s), 1);
}

// An edit writes the task and its additional values in one transaction: values that cannot be
// stored leave the task as it was.
TEST_F(TaskSectionTest, AnEditedTaskStaysAsItWasWhenItsAdditionalValuesCannotBeStored)
{
    addTask(1, 1, "2026-03-04 09:00:00", "2026-03-04 10:00:00");
    int saves = 0;
    TTaskDialogHooks hooks;
    // The hook stands for saving the additional values and fails with a database error, after the
    // task's own change has been made in the dialog.
    hooks.SaveAddInfoValues = [&] {
        ++saves;
        throw morvane::db::DbError(u"no such table: xr_TaskInfo"_s);
    };
    TfmTask &f = makeFrame(hooks);
    f.ReloadTasks();
    ASSERT_TRUE(tasks.cdTask->locate(u"id"_s, 1));
    {
        TDialogAnswers answer(
            {{true, [&](QDialog *) { tasks.cdTask->field(u"Name"_s).setValue(u"Renamed"_s); }}});
        // The test accepts either way of reporting the failure: an exception leaving EditRecord
        // must carry the database's message, and a handled one is fine too. What counts is the
        // stored name checked below.
        try {
            f.EditRecord();
        } catch (const std::exception &e) {
            EXPECT_STREQ(e.what(), "no such table: xr_TaskInfo");
        }
        EXPECT_EQ(answer.shown, 1);
    }
    // Proves that the save reached the additional values; otherwise the unchanged name could
    // simply mean that nothing was written.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(db().scalar(u"SELECT Name FROM xr_Task WHERE ID = 1"_s).toString(), u"Task 1"_s);
}

// Calls NewTaskWithContact while no frame exists. The host function has to make one, the first
// dialog stores the task, and the second, for the contact, is cancelled; the task stays and no
// contact row is stored.
TEST_F(TaskSectionTest, NewTaskWithContactMakesTheSectionAndKeepsTheTaskWhenTheContactIsCancelled)
{
    TfrmEditTemplate contactDialog;
    bool made = false;
    TTaskRoutinesHost &host = TaskRoutinesHost();
    // The frame is made on the first request and returned as it is on later ones. The lambdas
    // refer to locals of this test, which is why TearDown clears the host.
    host.EnsureTaskFrame = [&] {
        if (!frame) {
            made = true;
            makeFrame();
            frame->ReloadTasks();
        }
        return frame.get();
    };
    host.ContactDialog = [&] { return &contactDialog; };
    // The task dialog is filled and confirmed, the contact dialog cancelled.
    {
        TDialogAnswers answers({{true,
                                 [&](QDialog *d) {
                                     EXPECT_EQ(d, dialog.get());
                                     DataSet &row = *tasks.cdTask;
                                     // The responsible and the start are already filled in when
                                     // the dialog opens, from the current user and the fixed
                                     // clock.
                                     EXPECT_EQ(row.field(u"Manager_ID"_s).value().toInt(), 1);
                                     EXPECT_EQ(row.field(u"StartDateTime"_s).value().toDateTime(), now);
                                     EXPECT_TRUE(row.field(u"Company_id"_s).isNull());
                                     // The frame was made without hooks, so nobody fills the
                                     // joined names; the test writes the ids and their names as
                                     // the real dialog would.
                                     row.field(u"Name"_s).setValue(u"Call back"_s);
                                     row.field(u"Type_id"_s).setValue(1);
                                     row.field(u"TypeName"_s).setValue(u"Call"_s);
                                     row.field(u"TaskState_ID"_s).setValue(1);
                                     row.field(u"Priority_id"_s).setValue(1);
                                     row.field(u"ResponsibleName"_s).setValue(u"Administrator"_s);
                                 }},
                                {false, [&](QDialog *d) {
                                     EXPECT_EQ(d, &contactDialog);
                                     // The contact's row is prepared with the id passed to the
                                     // call before its dialog appears.
                                     EXPECT_EQ(tasks.cdContactInTask->field(u"Contact_id"_s).value().toInt(),
                                               5);
                                 }}});
        // The null second argument is the company, which the task then stores as NULL. The result
        // is the task's id even though the contact was cancelled.
        EXPECT_GT(NewTaskWithContact(5, QVariant()), 0);
        EXPECT_EQ(answers.shown, 2);
    }
    EXPECT_TRUE(made);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task WHERE Name = 'Call back' AND Company_id IS NULL"_s), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ContactInTask"_s), 0);
}

namespace {

// Takes the place of the program's composer and keeps what it is asked to send. Recipients and
// subject are collected for each message, while the two bodies hold the last one.
class TRecordingComposer : public morvane::core::MailComposer
{
public:
    bool CheckDefaultAccount() override { return true; }
    qint64 ComposeMessage(const QString &recipients, const QString &subject, const QString &htmlText,
                          const QString &plainText, const morvane::core::MacroValues &, const QStringList &,
                          bool, bool) override
    {
        sent << recipients + u" | "_s + subject;
        html = htmlText;
        plain = plainText;
        // A positive result stands for a stored message and -1 for none; the test switches stored
        // to see how the section reports each.
        return stored ? 1 : -1;
    }
    qint64 ComposeTemplateMessage(const QString &, const QString &, qint64,
                                  const morvane::core::MacroValues &, const QStringList &, bool,
                                  bool) override
    {
        return -1;
    }
    QStringList sent;
    QString html, plain;
    bool stored = true;
};

} // namespace

// Sends one task by mail and compares the recipients and both bodies in full, then repeats it with
// a message that is not stored and with nobody to write to.
TEST_F(TaskSectionTest, NotificationMailGoesToTheWorkersOfTheTaskWithItsValuesEscaped)
{
    // The dates in the message follow the default locale, and this one writes them as 04.03.2026;
    // the guard sets the C locale again afterwards.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const auto restoreLocale = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
    db().execScript(uR"(
UPDATE xr_Contact SET EMailAddress1 = 'anna@example.com', EMailAddress2 = 'anna@home.example' WHERE id = 2;
UPDATE xr_Contact SET EMailAddress1 = 'boris@example.com' WHERE id = 3;
UPDATE xr_Contact SET EMailAddress1 = 'client@example.com' WHERE id = 5;
INSERT INTO xr_TaskResult (ID, Name, TaskType_id) VALUES (1, 'Reached', 1);
)"_s);
    // Anna is responsible and has two addresses. Boris is the creator and, through the insert
    // below, also a contact of the task, while Client Five is a contact who is no worker.
    addTask(1, 2, "2026-03-04 09:00:00", "2026-03-04 10:00:00", "2026-03-04 09:30:00", 2);
    db().exec(u"UPDATE xr_Task SET Name = 'Price <b>list</b> & terms', Result_id = 1, ResultDetails = 'ok', "
              u"RecordCreator_id = 3, CreateDate = '2026-03-01 08:00:00', StatusChangedBy_id = 2, "
              u"StatusChangedAt = '2026-03-04 09:30:00' WHERE ID = 1"_s);
    db().exec(u"INSERT INTO xr_ContactInTask (Contact_id, Task_id) VALUES (5, 1), (3, 1)"_s);
    TRecordingComposer composer;
    // The composer lives on this test's stack, so the previous one has to be put back before it
    // goes; the guard does so even when an assertion ends the test early.
    morvane::core::MailComposer *previous = morvane::core::SetMailComposer(&composer);
    const auto restoreComposer = qScopeGuard([previous] { morvane::core::SetMailComposer(previous); });
    TfmTask &f = makeFrame();
    // The current user has no part in this task, so it is listed only when the tasks of every user
    // are shown.
    f.dxAllContact->setChecked(true);
    ASSERT_TRUE(f.LocateTask(1));
    f.SendTaskByEmail();
    // The responsible, the creator, then the task's contacts who are users: the client adds nothing.
    EXPECT_EQ(composer.sent,
              QStringList{u"anna@example.com;anna@home.example;boris@example.com;boris@example.com | "
                          u"Price <b>list</b> & terms"_s});
    // The plain body keeps the markup characters of the name as typed and ends its lines with line
    // feed and carriage return, in that order. Both sides are converted to standard strings so
    // that a failure prints readable text.
    EXPECT_EQ(composer.plain.toStdString(),
              QString(u"Task: Price <b>list</b> & terms\n\r\n\rPriority: Normal\n\rStatus: Done\n\r"
                      u"State changed by: Anna   04.03.2026 09:30:00\n\rResult: Reached\n\r"
                      u"Result details: ok\n\r\n\rStart date: 04.03.2026 09:00:00\n\r"
                      u"Finish date: 04.03.2026 10:00:00\n\r\n\rResponsible: Anna\n\rCreated by: Boris\n\r"
                      u"Created at: 01.03.2026 08:00:00\n\r"_s)
                  .toStdString());
    // In the HTML body the name's angle brackets and ampersand are escaped, so the text shows as
    // written instead of turning bold.
    EXPECT_EQ(
        composer.html.toStdString(),
        QString(
            u"<HTML><BODY><font FACE=\"Tahoma\" SIZE=\"1\"><b>"
            u"<b>Task:</b> &nbsp;&nbsp;&nbsp;Price &lt;b&gt;list&lt;/b&gt; &amp; terms<BR><BR>\n\r"
            u"<b>Priority:</b> &nbsp;&nbsp;&nbsp;Normal<BR>\n\r<b>Status:</b> &nbsp;&nbsp;&nbsp;Done<BR>\n\r"
            u"<b>State changed by:</b> &nbsp;&nbsp;&nbsp;Anna   04.03.2026 09:30:00<BR>\n\r"
            u"<b>Result:</b> &nbsp;&nbsp;&nbsp;Reached<BR>\n\r<b>Result details:</b> "
            u"&nbsp;&nbsp;&nbsp;ok<BR>\n\r"
            u"<b>Start date:</b> &nbsp;&nbsp;&nbsp;04.03.2026 09:00:00<BR>\n\r"
            u"<b>Finish date:</b> &nbsp;&nbsp;&nbsp;04.03.2026 10:00:00<BR><BR>\n\r"
            u"<b>Responsible:</b> &nbsp;&nbsp;&nbsp;Anna<BR>\n\r<b>Created by:</b> "
            u"&nbsp;&nbsp;&nbsp;Boris<BR>\n\r"
            u"<b>Created at:</b> &nbsp;&nbsp;&nbsp;01.03.2026 08:00:00\n\r </FONT></BODY></HTML>"_s)
            .toStdString());
    EXPECT_EQ(boxes.back(), u"The message was sent."_s);

    // A message the composer did not store is not reported as sent.
    composer.stored = false;
    boxes.clear();
    f.SendTaskByEmail();
    // The second message did reach the composer, hence 2, but it returned -1 and so no message box
    // appears.
    EXPECT_EQ(composer.sent.size(), 2);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();

    // Nobody with an address: refused, nothing composed.
    db().exec(u"UPDATE xr_Contact SET EMailAddress1 = NULL, EMailAddress2 = NULL"_s);
    f.SendTaskByEmail();
    // Still 2: with no address left the section stops before it calls the composer.
    EXPECT_EQ(composer.sent.size(), 2);
    EXPECT_EQ(boxes.back(), u"A message cannot be sent without recipients."_s);
}

// Printing lays the schedule out for the page, so the size and scroll position are noted before
// and compared after it.
TEST_F(TaskSectionTest, ThePrintedScheduleLeavesTheViewAsItWas)
{
    addTask(1, 1, "2026-03-04 09:00:00", "2026-03-04 10:00:00");
    TfmTask &f = makeFrame();
    f.resize(1000, 700);
    f.pcMain->SetActivePage(f.tsAppointment);
    // A position other than the top is chosen so that a view which printing resets to the start
    // would be noticed.
    f.twTask->setVScrollPosition(30);
    const QSize size = f.twTask->size();
    const int position = f.twTask->VScrollPosition();
    QPdfWriter pdf(folder + u"/schedule.pdf"_s);
    f.RenderSchedule(pdf);
    EXPECT_EQ(f.twTask->size(), size);
    EXPECT_EQ(f.twTask->VScrollPosition(), position);
    EXPECT_GT(QFileInfo(folder + u"/schedule.pdf"_s).size(), 0);
}

// Draws the schedule into an image and counts pixels by colour. Each state appears twice, with the
// timer stopped and running, so that the colour can be checked for both and the boldness by
// comparing the two.
TEST_F(TaskSectionTest, ScheduleItemsAreWrittenInTheirStatesColourAndBoldWhileTheTimerRuns)
{
    // Colours are stored as BGR: 255 is red, 16711680 blue; a state without one writes in black.
    db().execScript(uR"(
UPDATE xr_TaskState SET Color = 16711680 WHERE ID = 2;
INSERT INTO xr_TaskState (ID, Name, Color, isFinish, isStart) VALUES (3, 'Waiting', 32768, 0, 0),
  (4, 'Held', NULL, 0, 0);
)"_s);
    struct Case
    {
        int state;
        bool running;
        QColor text;
    };
    // In BGR the lowest byte is red: 16711680 is 0xFF0000, so blue, and 32768 is 0x008000, a green
    // of 128. The state without a colour is expected in black.
    const Case cases[] = {
        {1, false, QColor(255, 0, 0)}, {1, true, QColor(255, 0, 0)},  {2, false, QColor(0, 0, 255)},
        {2, true, QColor(0, 0, 255)},  {3, false, QColor(0, 128, 0)}, {3, true, QColor(0, 128, 0)},
        {4, false, QColor(0, 0, 0)},   {4, true, QColor(0, 0, 0)},
    };
    int id = 0;
    for (const Case &c : cases) {
        // One hour each from 08:00 on the day after the clock's, so none is overdue.
        const QByteArray start =
            QStringLiteral("2026-03-05 %1:00:00").arg(8 + id, 2, 10, QChar(u'0')).toLatin1();
        const QByteArray end =
            QStringLiteral("2026-03-05 %1:00:00").arg(9 + id, 2, 10, QChar(u'0')).toLatin1();
        ++id;
        // The ids run from 1 in the order of the cases, so the case of a task is found later at
        // its id less one.
        addTask(id, 1, start.constData(), end.constData(), nullptr, c.state,
                c.running ? "2026-03-04 11:00:00" : nullptr);
    }
    // All items get the same text, since pixel counts of different names could not be compared.
    db().exec(u"UPDATE xr_Task SET Name = 'Call the client'"_s);
    TfmTask &f = makeFrame();
    f.SetPeriod(QDate(2026, 3, 5), QDate(2026, 3, 5));
    f.pcMain->SetActivePage(f.tsAppointment);
    ASSERT_EQ(f.twTask->Items().Count(), int(std::size(cases)));
    // Whole pixels in the pen's colour, whatever the platform's smoothing.
    QFont font = f.twTask->font();
    // Smoothing would blend the letters with the background and leave few pixels of the exact
    // colour that the count looks for.
    font.setStyleStrategy(QFont::NoAntialias);
    f.twTask->setFont(font);
    f.resize(1000, 900);
    f.show();
    f.RefreshSchedule(); // scrolled to the first task, laid out at the shown size
    QImage image(f.twTask->size(), QImage::Format_RGB32);
    f.twTask->render(&image);
    // Counts the pixels of an area that match the colour exactly, with both edges included, as
    // QRect's right and bottom belong to the rectangle.
    const auto pixels = [&](const QRect &area, const QColor &color) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += image.pixelColor(x, y) == color;
        return n;
    };
    QHash<int, int> textPixels; // by state, of the item that is not running
    for (int i = 0; i < f.twTask->Items().Count(); ++i) {
        TRBTimeViewItem *item = f.twTask->Items().Items(i);
        // The tag holds the task's id, which leads back to its case even if the items come in
        // another order.
        const Case &c = cases[item->Tag() - 1];
        SCOPED_TRACE(testing::Message() << "state " << c.state << " running " << c.running);
        EXPECT_EQ(item->Reminder(), c.running);
        // Inside the black frame.
        const QRect inside = f.twTask->ItemRect(f.twTask->Days(0), item).toQRect().adjusted(2, 2, -2, -2);
        // An item squeezed to a few pixels would have no room for its text, and the counts would
        // say nothing.
        ASSERT_GT(inside.height(), 10);
        const int text = pixels(inside, c.text);
        EXPECT_GT(text, 0);
        // No black may appear inside an item of another colour, which rules out text written in
        // the default pen. The state that writes in black is left out of this check.
        if (c.text != QColor(Qt::black)) {
            EXPECT_EQ(pixels(inside, Qt::black), 0);
        }
        if (!c.running)
            textPixels[c.state] = text;
    }
    // The same text, bold while the timer runs.
    for (int i = 0; i < f.twTask->Items().Count(); ++i) {
        TRBTimeViewItem *item = f.twTask->Items().Items(i);
        const Case &c = cases[item->Tag() - 1];
        if (!c.running)
            continue;
        const QRect inside = f.twTask->ItemRect(f.twTask->Days(0), item).toQRect().adjusted(2, 2, -2, -2);
        // Bold letters of the same text cover more pixels, so the running item must have more of
        // its colour than the stopped item of the same state.
        EXPECT_GT(pixels(inside, c.text), textPixels.value(c.state)) << "state " << c.state;
    }
}

// Covers the same rule for the list as for the schedule, but asks the grid's style hook directly
// instead of drawing: task 1 runs in a blue state, and task 2 is finished in a black one.
TEST_F(TaskSectionTest, ListRowsTakeTheirStatesColourAndABoldFontWhileTheTimerRuns)
{
    db().exec(u"UPDATE xr_TaskState SET Color = 16711680 WHERE ID = 1"_s); // blue, stored as BGR
    addTask(1, 1, "2026-03-04 09:00:00", "2026-03-04 10:00:00", nullptr, 1, "2026-03-04 09:05:00");
    addTask(2, 1, "2026-03-04 09:00:00", "2026-03-04 10:00:00", "2026-03-04 10:00:00", 2);
    TfmTask &f = makeFrame();
    f.ReloadTasks();
    // Builds the cell description that the grid would pass while drawing. The row is searched by
    // task id, because the list's order is not fixed here, and the cell is taken from the Name
    // column.
    const auto styleOf = [&](int id) {
        morvane::grid::CellDrawInfo cell;
        cell.grid = f.grdData;
        for (int row = 0; row < tasks.cdTask->rowCount(); ++row)
            if (tasks.cdTask->valueAt(row, tasks.cdTask->field(u"id"_s).index()).toInt() == id)
                cell.sourceRow = row;
        // The hook gets both the source row of the dataset and the matching index in the view, as
        // the two may differ when the grid sorts or groups.
        cell.node = f.grdData->indexOfSourceRow(cell.sourceRow, f.grdData->columnOfField(u"Name"_s));
        morvane::grid::CellStyle style;
        f.grdData->cellStyleHook()(cell, style);
        return style;
    };
    EXPECT_EQ(styleOf(1).textColor, QColor(0, 0, 255));
    EXPECT_TRUE(styleOf(1).font.bold());
    EXPECT_EQ(styleOf(2).textColor, QColor(0, 0, 0));
    EXPECT_FALSE(styleOf(2).font.bold());
}
