// The follow-up tasks of a finished process task, made through the task factory and the real task
// dialog, whose showings a script answers: their times, responsible, options, chain and contacts.
#include "TaskFrame.h"

#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "ServiceTaskRoutines.h"
#include "SharedSettings.h"
#include "TaskDataModule.h"
#include "TaskEdit.h"
#include "WebButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Expects text such as "2026-03-04 12:00", without seconds; text of another shape gives an invalid
// QDateTime, not an error.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm"_s);
}

// Answers each showing of a modal dialog in turn: act runs on it and says whether it is
// confirmed with OK (else cancelled).
class TShowings
{
public:
    using Act = std::function<bool(QDialog &, int showing)>;
    // act is kept for the life of the object and runs inside the modal event loop, so what it
    // captures has to outlive the TShowings.
    explicit TShowings(Act act) : m_act(std::move(act))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // act or the OK click may run an event loop of its own, where the timer fires again;
            // m_busy makes such a tick return, so one showing isn't answered twice.
            if (!dialog || !dialog->isVisible() || m_busy)
                return;
            m_busy = true;
            // Taken before act runs, so act sees numbers from 0 while shown already holds the
            // count including this showing.
            const int showing = shown++;
            const bool ok = m_act(*dialog, showing);
            // OK goes through the button's own click, so the dialog's checks and storing run as
            // for a user; cancelling calls reject() directly and doesn't depend on the Cancel
            // button being enabled.
            if (auto *edit = qobject_cast<TfrmEditTemplate *>(dialog)) {
                if (ok)
                    edit->btnOK->click();
                else
                    edit->reject();
            }
            // A dialog that refused its answer would be answered again at each tick and the test
            // would hang. The failure is recorded and the base done() is called by its qualified
            // name, which goes round any override that might refuse to close.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "showing " << showing << " did not close";
                dialog->QDialog::done(ok ? QDialog::Accepted : QDialog::Rejected);
            }
            m_busy = false;
        });
        // The timer fires while an event loop runs, which here is the loop of the modal dialog, so
        // it can be started before the call that opens one.
        m_timer.start(5);
    }
    int shown = 0;

private:
    Act m_act;
    QTimer m_timer;
    bool m_busy = false;
};

} // namespace

class ProcessFollowUpTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // The code under test reaches the data modules through these global pointers, so they
        // point at this fixture's members for the length of one test; TearDown() clears them
        // again.
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmSales = &sales;
        dmMarketing = &marketing;
        dmTask = &tasks;
        // The tests switch options in the global SharedSettings; the copy lets TearDown() put them
        // back for the next test.
        savedSettings = SharedSettings;
        // The lambda reads now at each call, so a test that moves now forward during a dialog
        // moves the time for the data modules, the dialog and the frame together.
        modify.Clock = [this] { return now; };
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
        CurrentUserName = u"Administrator"_s;
        // The ids are fixed because the tests use them as plain numbers: state 2 is the finishing
        // one, results 1 and 2 belong to task type 1, and workers 2 and 3 are the possible
        // responsibles besides user 1.
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, IsAdmin) VALUES (2, 'Anna', 1, 0), (3, 'Boris', 1, 0);
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (5, 'Client Five', 0), (7, 'Client Seven', 0);
INSERT INTO xr_TaskState (ID, Name, Color, isFinish, isStart) VALUES (1, 'Open', 0, 0, 1), (2, 'Done', 0, 1, 0);
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Visit');
INSERT INTO xr_TaskResult (ID, Name, TaskType_id) VALUES (1, 'Agreed', 1), (2, 'Refused', 1);
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_TaskRole (ID, Name) VALUES (1, 'Buyer');
INSERT INTO xr_Process (id, Name) VALUES (1, 'Sale cycle');
)"_s);
        // Comes after the script, so that the lookups and the lists opened below read the rows
        // just inserted.
        main.RefreshLookups();
        for (DataSet *list : {tasks.cdTaskState, tasks.cdTaskType, tasks.cdTaskResult, tasks.cdTaskPriority,
                              tasks.cdTaskRole, tasks.cdProcess})
            tasks.Open(*list);
        // The dialog is made before the frame, which gets a plain pointer to it and hooks that
        // call it; TearDown() therefore destroys the frame first.
        dialog = std::make_unique<TfrmTaskEdit>(nullptr, &db());
        dialog->Clock = [this] { return now; };
        dialog->dsMainEdit->setDataSet(tasks.cdTask);
        TfrmTaskEdit *d = dialog.get();
        TTaskDialogHooks hooks;
        hooks.LoadEditors = [d] { d->LoadEditors(); };
        // CheckAndStore() reports through ChecksPassed, so the hook reads that member straight
        // after the call and hands it on as its result.
        hooks.CheckAndStore = [d] {
            d->CheckAndStore();
            return d->ChecksPassed;
        };
        hooks.FinishEdit = [d] { d->FinishEdit(); };
        hooks.JustFinished = [d] { return d->JustFinished; };
        hooks.SetDataSourceEnabled = [d](bool on) { d->dsMainEdit->setEnabled(on); };
        frame = std::make_unique<TfmTask>(nullptr, dialog.get(), std::move(hooks), [this] { return now; });
        frame->SetUsers({{1, u"Administrator"_s}, {2, u"Anna"_s}, {3, u"Boris"_s}});
        // finishedTask() has to find its row in the frame's list, also when Anna is responsible
        // and the task starts on 30 January; hence all contacts and the whole of 2026.
        frame->dxAllContact->setChecked(true);
        frame->SetPeriod(QDate(2026, 1, 1), QDate(2026, 12, 31));
        SetTaskFrame(frame.get());
    }
    void TearDown() override
    {
        // The global frame pointer is cleared before the frame is destroyed, so it never points to
        // a dead object.
        SetTaskFrame(nullptr);
        frame.reset();
        dialog.reset();
        SharedSettings = savedSettings;
        // Drops the callbacks a test has put into the global host; they capture the fixture and
        // even local variables of the test body.
        TaskRoutinesHost() = {};
        dmTask = nullptr;
        dmMarketing = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    qint64 insert(const QString &sql, const morvane::db::Params &params = {})
    {
        db().exec(sql, params);
        // The identity belongs to the latest insert on the connection, so it is read before any
        // other statement runs.
        return db().identity();
    }
    // A step of process 1; null delay, duration or responsible when not given.
    qint64 step(const QString &name, const QVariant &delay, const QVariant &duration,
                const QVariant &responsible = {}, const QVariant &saleState = {},
                const QVariant &startStage = {}, const QVariant &stopStage = {})
    {
        // Each step has task type 1, the type that the results belong to. An empty QVariant is
        // bound as NULL, which is how a missing delay, duration, responsible or sale stage gets
        // into the row.
        return insert(
            u"INSERT INTO xr_ProcessItem (Name, TaskType_id, TaskDelay, duration, responsible_id, "
            u"Process_id, X, Y, W, H, isNew, SaleState_id, SaleStage_id, StopStage_id) VALUES (:n, 1, "
            u":d, :l, :r, 1, 0, 0, 100, 60, 0, :st, :sb, :se)"_s,
            {{u"n"_s, name},
             {u"d"_s, delay},
             {u"l"_s, duration},
             {u"r"_s, responsible},
             {u"st"_s, saleState},
             {u"sb"_s, startStage},
             {u"se"_s, stopStage}});
    }
    void link(qint64 from, qint64 to, int result)
    {
        // Reads as: when a task of step "from" is finished with this result, a task of step "to"
        // follows.
        insert(u"INSERT INTO xr_ProcessItemLink (StartItem_id, FinishItem_id, TaskResult_id, StartPoint, "
               u"EndPoint) VALUES (:s, :f, :r, 0, 0)"_s,
               {{u"s"_s, from}, {u"f"_s, to}, {u"r"_s, result}});
    }
    // One result that leads to several steps, as a database without the unique link index holds.
    void dropUniqueLinks() { db().exec(u"DROP INDEX IX_XR_PROCESSITEMLINK"_s); }
    // A task of the step, done with the result; the current row of the list.
    qint64 finishedTask(qint64 stepId, const QVariant &result, const QVariant &completed, int manager = 1,
                        const QVariant &sale = {})
    {
        // The planned times are fixed at 09:00 to 10:00 on 30 January, while the completion time
        // comes from the caller, since follow-ups are counted from completion. The state is 2, the
        // finished one.
        const qint64 id = insert(
            u"INSERT INTO xr_Task (Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
            u"EndDateTime, CompletedDateTime, Result_id, isTask, isAppointment, Process_id, ProcessItem_id, "
            u"RecordCreator_id, Company_id, Sale_id) VALUES ('Finished', 1, 2, 1, :m, '2026-01-30 09:00:00', "
            u"'2026-01-30 10:00:00', :c, :r, 1, 1, 1, :s, 1, NULL, :sale)"_s,
            {{u"m"_s, manager}, {u"c"_s, completed}, {u"r"_s, result}, {u"s"_s, stepId}, {u"sale"_s, sale}});
        // The row was written by SQL behind the frame's back, so the list is reloaded before the
        // task is looked up. CreateNextProcessTasks() takes no task id and works from the current
        // row, so locating it is part of the setup.
        frame->ReloadTasks();
        EXPECT_TRUE(frame->LocateTask(id));
        return id;
    }
    // The tasks of a step as "start - end, responsible".
    QStringList tasksOf(qint64 stepId)
    {
        QStringList out;
        // Ordered by ID, so the last entry is the newest task; tests that make several tasks of
        // one step rely on this.
        const auto rows = db().query(u"SELECT StartDateTime, EndDateTime, Manager_ID FROM xr_Task WHERE "
                                     u"ProcessItem_id = :s ORDER BY ID"_s,
                                     {{u"s"_s, stepId}})
                              .rows;
        for (const auto &row : rows)
            out << row[0].toString() + u" - "_s + row[1].toString() + u", "_s + row[2].toString();
        return out;
    }
    QString contactsOf(qint64 stepId)
    {
        // Gives "contact:role:description" for each contact, separated by spaces, with "-" for a
        // null role and nothing for a null description. Contact 5 with role 1 and contact 7 with
        // neither give "5:1:Decides 7:-:".
        return db()
            .scalar(
                u"SELECT group_concat(c, ' ') FROM (SELECT c.Contact_id || ':' || IFNULL(c.TaskRole_id, '-') "
                u"|| ':' || IFNULL(c.Description, '') AS c FROM xr_ContactInTask c JOIN xr_Task t ON t.ID = "
                u"c.Task_id WHERE t.ProcessItem_id = :s ORDER BY c.Task_id, c.Contact_id)"_s,
                {{u"s"_s, stepId}})
            .toString();
    }
    // What the user does to finish the task shown in the dialog with the result.
    void finishInDialog(int result)
    {
        // Works on the current row of cdTask, the data set the dialog edits, so the dialog has to
        // be showing the task. The state's change handler is called by hand, because the field is
        // set from code and not through the editor.
        DataSet &row = *tasks.cdTask;
        row.field(u"TaskState_ID"_s).setValue(2);
        dialog->edtTaskStateChange(true);
        row.field(u"Result_id"_s).setValue(result);
        row.field(u"ResultName"_s).setValue(result == 1 ? u"Agreed"_s : u"Refused"_s);
    }

    // The declaration order matters: admin is passed to main, sales and tasks, and sales to tasks,
    // so each has to be constructed before its users.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmMarketing marketing{connection, modify};
    TdmTask tasks{connection, modify, admin, sales};
    std::unique_ptr<TfrmTaskEdit> dialog;
    std::unique_ptr<TfmTask> frame;
    TSharedSettings savedSettings;
    // The frozen present of the test; follow-ups without a completion time or a delay are measured
    // from it.
    QDateTime now = at("2026-03-04 12:00");
};

// Each follow-up starts after its own step's delay; whole months go by the calendar, a null
// duration is none and a null delay starts now.
TEST_F(ProcessFollowUpTest, EachFollowUpStartsAfterItsOwnDelay)
{
    SharedSettings.ShowStrangeTask = false; // made without the dialog: Anna is responsible
    dropUniqueLinks();
    const qint64 visit = step(u"Visit"_s, 0, 0);
    struct Case
    {
        QVariant delay, duration;
        QString times;
    };
    // 43800 minutes are 365 / 12 days, one average month. Counted as a calendar month, 30 January
    // becomes 28 February; counted in minutes it would end on 1 March at 20:00. Likewise a delay
    // of 87600 is two months and gives 30 March, not 1 April at 06:00.
    const Case cases[] = {
        {0, 43800, u"2026-01-30 10:00:00 - 2026-02-28 10:00:00, 2"_s},
        {1440, 90, u"2026-01-31 10:00:00 - 2026-01-31 11:30:00, 2"_s},
        {87600, 60, u"2026-03-30 10:00:00 - 2026-03-30 11:00:00, 2"_s},
        {30, QVariant(), u"2026-01-30 10:30:00 - 2026-01-30 10:30:00, 2"_s},
        {QVariant(), 120, u"2026-03-04 12:00:00 - 2026-03-04 14:00:00, 2"_s},
    };
    std::vector<qint64> next;
    for (const Case &c : cases) {
        next.push_back(step(u"Next"_s, c.delay, c.duration));
        link(visit, next.back(), 1);
    }
    // Anna (2) is the responsible and the steps name none, so the expected strings end in 2. No
    // TShowings is needed, as these tasks are made without a dialog.
    finishedTask(visit, 1, at("2026-01-30 10:00"), 2);
    frame->CreateNextProcessTasks();
    // Comparing whole lists also proves that each step got exactly one task.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(tasksOf(next[i]), QStringList{cases[i].times}) << "case " << i;

    // A finished task without a completion time counts from now.
    const qint64 second = step(u"Second"_s, 0, 0);
    // A delay of 60 from the frozen 12:00 gives 13:00, and the duration of 30 ends it at 13:30.
    const qint64 after = step(u"After"_s, 60, 30);
    link(second, after, 2);
    finishedTask(second, 2, QVariant(), 2);
    frame->CreateNextProcessTasks();
    EXPECT_EQ(tasksOf(after), QStringList{u"2026-03-04 13:00:00 - 2026-03-04 13:30:00, 2"_s});
}

// The result chooses the link; a step without a responsible gives the task to the finished task's
// responsible, and another user's task is made without the dialog unless ShowStrangeTask is on.
TEST_F(ProcessFollowUpTest, TheResultChoosesTheStepAndTheOptionsTheDialog)
{
    // A third result gives each of the three steps its own link, so the unique link index can stay
    // in place.
    db().exec(u"INSERT INTO xr_TaskResult (ID, Name, TaskType_id) VALUES (3, 'Moved', 1)"_s);
    const qint64 visit = step(u"Visit"_s, 0, 60);
    const qint64 offer = step(u"Offer"_s, 0, 60);        // no responsible: the finished task's
    const qint64 refusal = step(u"Refusal"_s, 0, 60, 3); // Boris's
    const qint64 mine = step(u"Mine"_s, 0, 60, 1);       // the current user's
    link(visit, offer, 1);
    link(visit, refusal, 2);
    link(visit, mine, 3);

    // No result matches no link.
    finishedTask(visit, QVariant(), at("2026-01-30 10:00"), 2);
    frame->CreateNextProcessTasks();
    // The one task counted is the finished one itself.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task"_s), 1);

    struct Case
    {
        bool showStrange;
        int result;
        qint64 step;
        QString made;
        int dialogs;
    };
    // The first two rows differ just in the option, which alone brings up the dialog for Anna's
    // task. In the last row the option is off and the dialog still comes, because the task is the
    // current user's.
    const Case cases[] = {
        {false, 1, offer, u"2026-01-30 10:00:00 - 2026-01-30 11:00:00, 2"_s, 0},
        {true, 1, offer, u"2026-01-30 10:00:00 - 2026-01-30 11:00:00, 2"_s, 1},
        {false, 2, refusal, u"2026-01-30 10:00:00 - 2026-01-30 11:00:00, 3"_s, 0},
        {false, 3, mine, u"2026-01-30 10:00:00 - 2026-01-30 11:00:00, 1"_s, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "ShowStrangeTask " << c.showStrange << " result " << c.result);
        SharedSettings.ShowStrangeTask = c.showStrange;
        finishedTask(visit, c.result, at("2026-01-30 10:00"), 2);
        // Counted after the finished task is inserted, so the difference is the follow-up alone.
        const qint64 before = count(u"SELECT COUNT(*) FROM xr_Task"_s);
        // Made anew for each case, so that shown starts from 0.
        TShowings showings([](QDialog &, int) { return true; });
        frame->CreateNextProcessTasks();
        EXPECT_EQ(showings.shown, c.dialogs);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Task"_s), before + 1);
        // The offer step gets a task in two of the cases, so the newest one is compared.
        EXPECT_EQ(tasksOf(c.step).last(), c.made);
    }
}

// With NextTaskByProcessRequared the follow-up can be left only with OK: Cancel, Esc and the
// window's close button are refused; Cancel works again afterwards.
TEST_F(ProcessFollowUpTest, ARequiredFollowUpIsLeftOnlyWithOk)
{
    SharedSettings.NextTaskByProcessRequared = true;
    const qint64 visit = step(u"Visit"_s, 0, 60);
    // The responsible is the current user, which makes the follow-up come up in the dialog.
    const qint64 offer = step(u"Offer"_s, 0, 60, 1);
    link(visit, offer, 1);
    finishedTask(visit, 1, at("2026-01-30 10:00"));
    // Starts as true, so the later check for false can pass only if the showing really read the
    // button.
    bool cancelEnabled = true;
    TShowings showings([&](QDialog &d, int) {
        auto &edit = static_cast<TfrmTaskEdit &>(d);
        cancelEnabled = edit.btnCancel->isEnabled();
        // Three separate ways out are tried: the button, the key handling of QDialog and the close
        // event. Each is checked at once, so a failure names the way that got through.
        edit.btnCancel->click();
        EXPECT_TRUE(edit.isVisible()) << "Cancel";
        QTest::keyClick(&edit, Qt::Key_Escape);
        EXPECT_TRUE(edit.isVisible()) << "Esc";
        edit.close();
        EXPECT_TRUE(edit.isVisible()) << "close";
        return true;
    });
    frame->CreateNextProcessTasks();
    EXPECT_EQ(showings.shown, 1);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_EQ(tasksOf(offer).size(), 1);
    // The same dialog object serves later edits, so the block on Cancel must not outlast the
    // required follow-up.
    EXPECT_TRUE(dialog->btnCancel->isEnabled());
}

// A chain finished step after step in the dialogs makes each task once, hands the contacts down
// and moves the sale at each insert.
TEST_F(ProcessFollowUpTest, AChainFinishedAtOnceMakesEachTaskOnceWithTheContactsAndMovesTheSale)
{
    // The sale starts without a state and its stages without actual dates, so whatever is found
    // there later was written by the follow-ups.
    db().execScript(uR"(
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Retail');
INSERT INTO xr_SaleState (id, Name) VALUES (1, 'Talks'), (2, 'Won');
INSERT INTO xr_SaleStage (id, Name, OrderNumber, SaleType_id) VALUES (1, 'Meet', 1, 1), (2, 'Offer', 2, 1);
INSERT INTO xr_Sale (id, Name, StartDate, CurrencyRate, SaleType_id)
  VALUES (9, 'Boiler', '2026-01-01 00:00:00', 1, 1);
INSERT INTO xr_SaleStageInSale (Sale_id, SaleStage_id, DateBegin, DateEnd) VALUES
  (9, 1, '2026-01-01 00:00:00', '2026-01-31 00:00:00'), (9, 2, '2026-02-01 00:00:00', '2026-02-28 00:00:00');
)"_s);
    const qint64 a = step(u"A"_s, 0, 60);
    // B sets sale state 1 and begins stage 1; C sets state 2, begins stage 2 and ends stage 1.
    const qint64 b = step(u"B"_s, 0, 60, 1, 1, 1);
    const qint64 c = step(u"C"_s, 1440, 60, 1, 2, 2, 1);
    link(a, b, 1);
    link(b, c, 1);
    const qint64 first = finishedTask(a, 1, at("2026-01-30 10:00"), 1, 9);
    db().exec(
        u"INSERT INTO xr_ContactInTask (Contact_id, Task_id, TaskRole_id, Description) VALUES (5, :t, 1, "
        u"'Decides'), (7, :t, NULL, NULL)"_s,
        {{u"t"_s, first}});
    QStringList stampsAtShowing;
    TShowings showings([&](QDialog &, int showing) {
        // Read before the task on show is stored, so it shows what the earlier steps have done to
        // the sale.
        stampsAtShowing << db().scalar(u"SELECT SaleState_id FROM xr_Sale WHERE id = 9"_s).toString();
        // B is finished at 13:00 and C at 14:00. C has no link onward, so the chain ends there
        // although it too is finished with result 1.
        now = now.addSecs(3600); // each step is finished an hour later
        finishInDialog(1);
        // Both expected showings are confirmed; a surplus third one would be cancelled and not
        // carry the chain on.
        return showing < 2;
    });
    frame->CreateNextProcessTasks();
    EXPECT_EQ(showings.shown, 2);
    // B was stored before C's dialog came up; C starts a day after B was done.
    EXPECT_EQ(stampsAtShowing, (QStringList{u""_s, u"1"_s}));
    EXPECT_EQ(tasksOf(b), QStringList{u"2026-01-30 10:00:00 - 2026-01-30 11:00:00, 1"_s});
    // B was done on 4 March at 13:00; 1440 minutes later is 5 March at 13:00, and the duration
    // adds an hour.
    EXPECT_EQ(tasksOf(c), QStringList{u"2026-03-05 13:00:00 - 2026-03-05 14:00:00, 1"_s});
    EXPECT_EQ(contactsOf(b), u"5:1:Decides 7:-:"_s);
    EXPECT_EQ(contactsOf(c), u"5:1:Decides 7:-:"_s);
    EXPECT_EQ(db().scalar(u"SELECT SaleState_id FROM xr_Sale WHERE id = 9"_s).toInt(), 2);
    const auto stages = db().query(u"SELECT SaleStage_id, ActualDateBegin, ActualDateEnd FROM "
                                   u"xr_SaleStageInSale ORDER BY SaleStage_id"_s)
                            .rows;
    // An assertion that stops the test, since the lines below index into the rows.
    ASSERT_EQ(stages.size(), 2u);
    // B began stage 1 when it was made (13:00), C ended it and began stage 2 an hour later.
    EXPECT_EQ(stages[0][1].toString(), u"2026-03-04 13:00:00"_s);
    EXPECT_EQ(stages[0][2].toString(), u"2026-03-04 14:00:00"_s);
    EXPECT_EQ(stages[1][1].toString(), u"2026-03-04 14:00:00"_s);
    // No step names stage 2 as the one to end, so its end stays null.
    EXPECT_TRUE(stages[1][2].isNull());
}

// A cancelled follow-up makes nothing and copies nothing; the next step is still made.
TEST_F(ProcessFollowUpTest, ACancelledFollowUpStillLetsTheNextBeMade)
{
    dropUniqueLinks();
    const qint64 a = step(u"A"_s, 0, 60);
    const qint64 b = step(u"B"_s, 0, 60, 1);
    const qint64 c = step(u"C"_s, 0, 60, 1);
    link(a, b, 1);
    link(a, c, 1);
    const qint64 first = finishedTask(a, 1, at("2026-01-30 10:00"));
    db().exec(u"INSERT INTO xr_ContactInTask (Contact_id, Task_id) VALUES (5, :t)"_s, {{u"t"_s, first}});
    QStringList names;
    TShowings showings([&](QDialog &, int) {
        // Both follow-ups hang on the same result, so the answer goes by the task's name and the
        // names are sorted before comparing; the test doesn't depend on which comes first.
        names << tasks.cdTask->field(u"Name"_s).asString();
        return names.last() == u"C"_s;
    });
    frame->CreateNextProcessTasks();
    names.sort();
    EXPECT_EQ(names, (QStringList{u"B"_s, u"C"_s}));
    EXPECT_TRUE(tasksOf(b).isEmpty());
    EXPECT_EQ(tasksOf(c).size(), 1);
    EXPECT_EQ(contactsOf(c), u"5:-:"_s);
    // One row is the finished task's own contact and the other is C's copy; the cancelled B adds
    // none.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ContactInTask"_s), 2);
}

// A task made with a contact and finished in its dialog makes its follow-ups once, after the
// contact is stored, so that they carry it.
TEST_F(ProcessFollowUpTest, ANewTaskWithAContactMakesItsFollowUpsOnceWithTheContact)
{
    const qint64 a = step(u"A"_s, 0, 60);
    const qint64 b = step(u"B"_s, 0, 60, 1);
    link(a, b, 1);
    // Local to the test, while the host keeps a lambda that refers to it; TearDown() drops that
    // lambda before another test can call it.
    TfrmEditTemplate contactDialog;
    contactDialog.dsMainEdit->setDataSet(tasks.cdContactInTask);
    TTaskRoutinesHost &host = TaskRoutinesHost();
    host.EnsureTaskFrame = [this] { return frame.get(); };
    host.ContactDialog = [&] { return &contactDialog; };
    // Three showings are expected: the new task in the task dialog, then its contact in
    // contactDialog, then follow-up B in the task dialog again. B coming last shows that the
    // follow-ups wait until the contact is stored.
    TShowings showings([&](QDialog &d, int showing) {
        if (showing == 0) {
            DataSet &row = *tasks.cdTask;
            row.field(u"Process_id"_s).setValue(1);
            // The process is set and its handler run before the step is chosen, in the order a
            // user would fill them in.
            dialog->edtProcessChange();
            row.field(u"ProcessItem_id"_s).setValue(a);
            dialog->edtProcessItemChange();
            finishInDialog(1);
        } else {
            EXPECT_EQ(&d, showing == 1 ? static_cast<QDialog *>(&contactDialog) : dialog.get());
        }
        return true;
    });
    const qint64 id = NewTaskWithContact(7, QVariant());
    // Stops the test if no task was made, as the checks below would then say nothing useful.
    ASSERT_GT(id, 0);
    EXPECT_EQ(showings.shown, 3);
    EXPECT_EQ(tasksOf(b).size(), 1);
    EXPECT_EQ(contactsOf(b), u"7:-:"_s);
}
