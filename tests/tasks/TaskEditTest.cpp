/*
 * Drives the task edit dialog without a user: a test puts cdTask on a new or stored row, fills the
 * editors with LoadEditors, writes fields and calls the matching change handler, then reads the
 * row, the editors or the message boxes. CheckAndStore ends the edit and leaves its verdict in
 * ChecksPassed. The dialog reaches its data through the global module pointers, which the fixture
 * sets before building it and clears after destroying it. The clock is fixed, so expected dates
 * are literal values.
 */
#include "TaskEdit.h"

#include "ContactInTaskEdit.h"

#include "AdminDataModule.h"
#include "DBEditors.h"
#include "DataModuleTestSupport.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "SalesDict.h"
#include "SalesDictionaries.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "SharedSettings.h"
#include "TaskDataModule.h"
#include "WebButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// The task row as the section lists it: the task's columns and the names joined to them.
const QString taskRowSql =
    u"SELECT t.*, s.Name AS StateName, s.isFinish, s.isStart, s.Color, r.Name AS ResultName, "
    u"ty.Name AS TypeName, sa.Name AS SaleName, m.Name AS ResponsibleName, NULL AS DepartmentName, "
    u"pr.Name AS PriorityName, p.Name AS ProcessName, pi.Name AS ProcessItemName, cr.Name AS CreatorName, "
    u"co.Name AS CompanyName, me.Name AS MarketingEventName, sc.Name AS StatusChangedName "
    u"FROM xr_Task t LEFT JOIN xr_TaskState s ON s.id = t.TaskState_ID "
    u"LEFT JOIN xr_TaskResult r ON r.id = t.Result_id LEFT JOIN xr_TaskType ty ON ty.id = t.Type_id "
    u"LEFT JOIN xr_Sale sa ON sa.id = t.Sale_id LEFT JOIN xr_Contact m ON m.id = t.Manager_ID "
    u"LEFT JOIN xr_TaskPriority pr ON pr.id = t.Priority_id LEFT JOIN xr_Process p ON p.id = t.Process_id "
    u"LEFT JOIN xr_ProcessItem pi ON pi.id = t.ProcessItem_id LEFT JOIN xr_Contact cr ON cr.id = "
    u"t.RecordCreator_id LEFT JOIN xr_Company co ON co.id = t.Company_id LEFT JOIN xr_MarketingEvent me ON "
    u"me.id = t.MarketingEvent_id LEFT JOIN xr_Contact sc ON sc.id = t.StatusChangedBy_id WHERE t.ID = :id"_s;

// Holds the data modules, a dialog with a fixed clock, and the ids of the reference rows that the
// tests compare with. The dialog works on the row in tasks.cdTask, so openTask usually comes
// before LoadEditors.
class TaskEditTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // The global pointers and the current user are set before the dialog is built further
        // down, so that code reaching for them finds this fixture's modules.
        dmMain = &main;
        dmSales = &sales;
        dmMarketing = &marketing;
        dmTask = &tasks;
        // A copy is kept because SharedSettings is global: a test may switch a setting, as
        // RefusalsComeInTheirOrder does, and TearDown puts the old values back.
        savedSettings = SharedSettings;
        CurrentUserId =
            int(insert(u"INSERT INTO xr_Contact (Name, IsWorker, IsAdmin) VALUES ('Ivanov', 1, 0)"_s));
        CurrentUserName = u"Ivanov"_s;
        other = insert(u"INSERT INTO xr_Contact (Name, IsWorker) VALUES ('Petrov', 1)"_s);
        // One state is flagged as the start and the other as final. New tasks are expected to take
        // the first, and moving to the second counts as completion.
        open =
            insert(u"INSERT INTO xr_TaskState (Name, isStart, isFinish, Color) VALUES ('Open', 1, 0, 0)"_s);
        done =
            insert(u"INSERT INTO xr_TaskState (Name, isStart, isFinish, Color) VALUES ('Done', 0, 1, 255)"_s);
        call = insert(u"INSERT INTO xr_TaskType (Name) VALUES ('Call')"_s);
        visit = insert(u"INSERT INTO xr_TaskType (Name) VALUES ('Visit')"_s);
        // Low is inserted before High but has the larger OrderNumber, so a default taken by
        // insertion order would differ from the expected one, High.
        insert(u"INSERT INTO xr_TaskPriority (Name, OrderNumber) VALUES ('Low', 2)"_s);
        high = insert(u"INSERT INTO xr_TaskPriority (Name, OrderNumber) VALUES ('High', 1)"_s);
        // Three results belong to Visit and one to Call. Links will use Agreed and Refused alone,
        // so Moved tells filtering by links from filtering by type, and Reached must not turn up
        // for a Visit step.
        agreed = insert(u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('Agreed', "_s +
                        QString::number(visit) + u")"_s);
        refused = insert(u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('Refused', "_s +
                         QString::number(visit) + u")"_s);
        moved = insert(u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('Moved', "_s +
                       QString::number(visit) + u")"_s);
        insert(u"INSERT INTO xr_TaskResult (Name, TaskType_id) VALUES ('Reached', "_s +
               QString::number(call) + u")"_s);
        // The lookups are refreshed after the inserts; loaded earlier, they would lack the users,
        // states, types and priorities just added.
        main.RefreshLookups();
        dialog = std::make_unique<TfrmTaskEdit>(nullptr, &db());
        // The lambda reads the member on each call, so a test can change clock after the dialog
        // exists.
        dialog->Clock = [this] { return clock; };
    }
    void TearDown() override
    {
        // The dialog goes first, while the modules and their pointers are still valid; the
        // pointers are cleared next, and the base fixture is taken down last.
        dialog.reset();
        SharedSettings = savedSettings;
        dmTask = nullptr;
        dmMarketing = nullptr;
        dmSales = nullptr;
        dmMain = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    qint64 insert(const QString &sql)
    {
        db().exec(sql);
        // The identity belongs to the last insert on this connection, so it is read before any
        // other statement runs.
        return db().identity();
    }
    // cdTask on one task (0: none), in insert state for a new one.
    DataSet &openTask(qint64 id)
    {
        DataSet &task = *tasks.cdTask;
        // The dataset is closed before its SQL changes. For id 0 the query finds no row and append
        // starts one; for another id the row found is put into edit state. Either way the dialog
        // gets a row that it can write to.
        task.close();
        task.setSql(taskRowSql);
        task.setParam(u"id"_s, id);
        tasks.Open(task);
        if (id == 0)
            task.append();
        else
            task.edit();
        return task;
    }
    QVariant value(const char *field) const
    {
        // Reads the current row as it stands in memory, including values not yet posted to the
        // database.
        return tasks.cdTask->field(QString::fromLatin1(field)).value();
    }
    // A process with one step of the visit type, two hours long, whose links use two results.
    void processWithStep(bool links)
    {
        process = insert(u"INSERT INTO xr_Process (Name) VALUES ('Sale cycle')"_s);
        // The step lasts 120 minutes, which the length test shows as 2 hours. Its type is Visit
        // while the following step is a Call, so a type taken from the wrong step would be
        // noticed.
        step =
            insert(u"INSERT INTO xr_ProcessItem (Name, TaskType_id, duration, TaskDelay, Process_id) VALUES "
                   u"('Visit the client', "_s +
                   QString::number(visit) + u", 120, 0, "_s + QString::number(process) + u")"_s);
        const qint64 next = insert(u"INSERT INTO xr_ProcessItem (Name, TaskType_id, duration, TaskDelay, "
                                   u"Process_id) VALUES ('Send the offer', "_s +
                                   QString::number(call) + u", 0, 0, "_s + QString::number(process) + u")"_s);
        if (links) {
            // Both links run between the same two steps and differ in their result. Moved is left
            // without a link on purpose.
            for (qint64 result : {agreed, refused})
                db().exec(u"INSERT INTO xr_ProcessItemLink (StartItem_id, FinishItem_id, TaskResult_id, "
                          u"StartPoint, "
                          u"EndPoint) VALUES (:s, :f, :r, 0, 0)"_s,
                          {{u"s"_s, step}, {u"f"_s, next}, {u"r"_s, result}});
        }
        // The list is opened after the inserts so that it contains the new process.
        tasks.Open(*tasks.cdProcess);
    }
    QStringList offeredResults() const
    {
        QStringList out;
        // Texts are collected in the order the box shows them, so comparisons check the sorting as
        // well as the content.
        for (int i = 0; i < dialog->edtResult->count(); ++i)
            out << dialog->edtResult->itemText(i);
        return out;
    }

    // The declaration order matters twice: each module takes references to the ones above it, and
    // members are destroyed in reverse, so the dialog declared below them never outlives a module.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmMarketing marketing{connection, modify};
    TdmTask tasks{connection, modify, admin, sales};
    std::unique_ptr<TfrmTaskEdit> dialog;
    TSharedSettings savedSettings;
    // The late hour makes a default end fall on the next day, and the 40 seconds show which values
    // are cut to whole minutes and which keep the exact moment.
    QDateTime clock{QDate(2026, 3, 5), QTime(21, 30, 40)};
    qint64 other = 0, open = 0, done = 0, call = 0, visit = 0, high = 0, agreed = 0, refused = 0, moved = 0;
    qint64 process = 0, step = 0;
};

// A new row is loaded with no field set, so each value comes from the defaults. The start is the
// clock cut to the minute, 21:30, and the end is five hours later, 02:30 on 6 March, so the date
// has to move along with the time.
TEST_F(TaskEditTest, ANewTaskGetsItsDefaultsAndALateStartEndsTheNextDay)
{
    openTask(0);
    dialog->LoadEditors();
    EXPECT_EQ(value("Manager_ID").toLongLong(), CurrentUserId);
    EXPECT_EQ(value("ResponsibleName").toString(), u"Ivanov"_s);
    EXPECT_EQ(value("Priority_id").toLongLong(), high);
    EXPECT_EQ(value("TaskState_ID").toLongLong(), open);
    EXPECT_TRUE(value("CompletedDateTime").isNull());
    EXPECT_EQ(value("Type_id").toLongLong(), call); // the type list's first row by name
    EXPECT_EQ(value("isTask").toInt(), 1);
    EXPECT_EQ(value("isAppointment").toInt(), 0);
    EXPECT_EQ(value("DonePercent").toInt(), 0);
    EXPECT_EQ(dialog->edtStartDate->date(), QDate(2026, 3, 5));
    EXPECT_EQ(dialog->edtStartTime->time(), QTime(21, 30));
    EXPECT_EQ(dialog->edtEndDate->date(), QDate(2026, 3, 6));
    EXPECT_EQ(dialog->edtEndTime->time(), QTime(2, 30));
    EXPECT_FALSE(dialog->chbRemind->isChecked());
    EXPECT_FALSE(dialog->chbRemindAuthor->isChecked()); // his own task
    dialog->CheckAndStore();
    EXPECT_TRUE(dialog->ChecksPassed);
    // The start goes into the row without the clock's 40 seconds, because the row takes what the
    // editors show.
    EXPECT_EQ(value("StartDateTime").toDateTime(), QDateTime(QDate(2026, 3, 5), QTime(21, 30)));
    EXPECT_EQ(value("EndDateTime").toDateTime(), QDateTime(QDate(2026, 3, 6), QTime(2, 30)));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();

    // For another responsible the author is reminded at the end.
    tasks.cdTask->cancel();
    openTask(0);
    // The responsible is set before LoadEditors, which must keep him and compare him with the
    // current user to decide on the author's reminder.
    tasks.cdTask->field(u"Manager_ID"_s).setValue(other);
    dialog->LoadEditors();
    EXPECT_TRUE(dialog->chbRemindAuthor->isChecked());
    // The reminder takes the default end of the task, which is already past midnight: 6 March,
    // 02:30.
    EXPECT_EQ(dialog->edtRemindAuthorDate->date(), QDate(2026, 3, 6));
    EXPECT_EQ(dialog->edtRemindAuthorTime->time(), QTime(2, 30));
}

// Goes into a final state and back out of it. The state is written to the row first and the
// handler called by hand afterwards, since the handler works from the value already in the row.
TEST_F(TaskEditTest, AFinalStateStampsTheCompletionAndLeavingItClearsTheResult)
{
    openTask(0);
    dialog->LoadEditors();
    EXPECT_FALSE(dialog->edtResult->isEnabled());
    tasks.cdTask->field(u"TaskState_ID"_s).setValue(done);
    dialog->edtTaskStateChange(true);
    // The stamps keep the clock's seconds, 21:30:40, unlike the start time, which is cut to the
    // minute.
    EXPECT_EQ(value("CompletedDateTime").toDateTime(), clock);
    EXPECT_EQ(value("DonePercent").toInt(), 100);
    EXPECT_EQ(value("StatusChangedBy_id").toLongLong(), CurrentUserId);
    EXPECT_EQ(value("StatusChangedName").toString(), u"Ivanov"_s);
    EXPECT_EQ(value("StatusChangedAt").toDateTime(), clock);
    // isFinish is joined from the state table and is no column of the task, so it has to be
    // updated in the open row; the query is not run again here.
    EXPECT_EQ(value("isFinish").toInt(), 1);
    EXPECT_TRUE(dialog->edtResult->isEnabled());
    // The id and its joined name are set together, because leaving the final state must clear
    // both; a name left behind would still show a result.
    tasks.cdTask->field(u"Result_id"_s).setValue(moved);
    tasks.cdTask->field(u"ResultName"_s).setValue(u"Moved"_s);

    tasks.cdTask->field(u"TaskState_ID"_s).setValue(open);
    dialog->edtTaskStateChange(true);
    EXPECT_TRUE(value("Result_id").isNull());
    EXPECT_TRUE(value("ResultName").isNull());
    EXPECT_TRUE(value("CompletedDateTime").isNull());
    EXPECT_FALSE(dialog->edtResult->isEnabled());
}

// Selects the process and then its step, as a user would, calling the handler after each field.
// The step must bring its type with the joined type name, and its own name as the task's name.
TEST_F(TaskEditTest, AStepSetsTheTypeAndNameAndOffersOnlyTheResultsOfItsLinks)
{
    processWithStep(true);
    openTask(0);
    dialog->LoadEditors();
    tasks.cdTask->field(u"Process_id"_s).setValue(process);
    dialog->edtProcessChange();
    tasks.cdTask->field(u"ProcessItem_id"_s).setValue(step);
    dialog->edtProcessItemChange();
    EXPECT_EQ(value("Type_id").toLongLong(), visit);
    EXPECT_EQ(value("TypeName").toString(), u"Visit"_s);
    EXPECT_EQ(value("Name").toString(), u"Visit the client"_s);
    // Agreed and Refused are linked to the step. Moved has the right type but no link, and Reached
    // belongs to Call, so both are absent.
    EXPECT_EQ(offeredResults(), (QStringList{u"Agreed"_s, u"Refused"_s}));
    EXPECT_FALSE(dialog->StepHasNoLinks);
    EXPECT_FALSE(dialog->AddInfoEditor->edtSubjectType->isEnabled());

    // A step without links offers every result of its type.
    db().exec(u"DELETE FROM xr_ProcessItemLink"_s);
    // No field changes when the links are deleted, so the filter is run by hand. It now falls back
    // to the type: Moved joins the other two, while Reached, a Call result, stays out.
    dialog->FilterTaskResults();
    EXPECT_EQ(offeredResults(), (QStringList{u"Agreed"_s, u"Moved"_s, u"Refused"_s}));
    EXPECT_TRUE(dialog->StepHasNoLinks);
}

TEST_F(TaskEditTest, TheTypeOfAStepTaskStaysLockedWhileTheRowChanges)
{
    // Every change of the row makes the bound editors read it again; the step's lock must hold.
    processWithStep(true);
    // The task is stored with its step already set, so the lock has to come from loading the row
    // and not from a change handler.
    db().exec(u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, "
              u"StartDateTime, EndDateTime, Process_id, ProcessItem_id, RecordCreator_id) VALUES (50, "
              u"'Visit the client', :type, :state, :priority, :user, '2026-03-05 10:00:00', "
              u"'2026-03-05 12:00:00', :process, :step, :user)"_s,
              {{u"type"_s, visit},
               {u"state"_s, open},
               {u"priority"_s, high},
               {u"user"_s, CurrentUserId},
               {u"process"_s, process},
               {u"step"_s, step}});
    openTask(50);
    dialog->LoadEditors();
    QWidget *type = dialog->AddInfoEditor->edtSubjectType;
    // An assertion, because the checks that follow would prove nothing if the type had been open
    // from the start.
    ASSERT_FALSE(type->isEnabled());
    tasks.cdTask->field(u"TaskState_ID"_s).setValue(done);
    dialog->edtTaskStateChange(true);
    tasks.cdTask->field(u"Name"_s).setValue(u"Visit the client again"_s);
    // Switching the data source off and on makes the bound editors read the row again, the moment
    // at which an editor could enable itself and lose the step's lock.
    dialog->dsMainEdit->setEnabled(false);
    dialog->dsMainEdit->setEnabled(true);
    EXPECT_FALSE(type->isEnabled());
    EXPECT_FALSE(dialog->AddInfoEditor->btnSubjectType->isEnabled());

    // Without the step the type is the user's again, and stays so through the same reads.
    tasks.cdTask->field(u"ProcessItem_id"_s).setValue(QVariant());
    // The step is null now, and the handler has to lift the lock. The change of name after it
    // causes one more read, which must not bring the lock back.
    dialog->edtProcessItemChange();
    tasks.cdTask->field(u"Name"_s).setValue(u"A visit"_s);
    EXPECT_TRUE(type->isEnabled());
    EXPECT_TRUE(dialog->AddInfoEditor->btnSubjectType->isEnabled());
}

TEST_F(TaskEditTest, ATaskTheUserMayOnlyReadOpensWithEveryEditorLockedThroughItsReads)
{
    db().exec(u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, "
              u"StartDateTime, EndDateTime, AlarmDateTime, RecordCreator_id) VALUES (60, 'Visit', :type, "
              u":state, :priority, :user, '2026-03-05 10:00:00', '2026-03-05 12:00:00', "
              u"'2026-03-05 09:00:00', :user)"_s,
              {{u"type"_s, visit}, {u"state"_s, open}, {u"priority"_s, high}, {u"user"_s, CurrentUserId}});
    // As the grid edit opens it read-only: the controls disabled, the row put into edit, shown.
    dialog->SectionCanWrite = [] { return false; };
    // The order is the point of this test: the controls are locked first, and opening the row,
    // enabling the source and loading come later. Each of those can make an editor set its own
    // enabled state, so the lock must be respected on every read.
    SetEditControlsEnabled(dialog->pnlControls, false);
    openTask(60);
    dialog->dsMainEdit->setEnabled(true);
    dialog->LoadEditors();
    tasks.cdTask->field(u"Name"_s).setValue(u"Visit again"_s); // any change rereads the editors
    // The list mixes lookups, a check box, date and time editors and the type editor of the nested
    // AddInfoEditor, as these may be enabled along different paths.
    const QList<QWidget *> editors{dialog->edtManager,
                                   dialog->edtTaskState,
                                   dialog->edtPriority_id,
                                   dialog->edtSale,
                                   dialog->edtCompany,
                                   dialog->edtProcess_id,
                                   dialog->chbShowInShedule,
                                   dialog->edtStartDate,
                                   dialog->edtEndTime,
                                   dialog->edtRemindDate,
                                   dialog->AddInfoEditor->edtSubjectType};
    for (QWidget *editor : editors)
        EXPECT_FALSE(editor->isEnabled()) << editor->objectName().toStdString();

    // Opened for writing again, the same editors are the user's.
    dialog->SectionCanWrite = [] { return true; };
    // The controls are enabled and the editors loaded again on the same row, which shows that the
    // earlier lock leaves nothing behind in the dialog.
    SetEditControlsEnabled(dialog->pnlControls, true);
    dialog->LoadEditors();
    tasks.cdTask->field(u"Name"_s).setValue(u"Visit"_s);
    for (QWidget *editor : editors)
        EXPECT_TRUE(editor->isEnabled()) << editor->objectName().toStdString();
}

// The task runs from 10:00 to 11:00 while its step asks for 120 minutes, so the dialog offers to
// move the end. Links play no part here and are left out.
TEST_F(TaskEditTest, AStepLongerThanTheTaskOffersTheCorrection)
{
    processWithStep(false);
    openTask(0);
    tasks.cdTask->field(u"StartDateTime"_s).setValue(QDateTime(QDate(2026, 3, 9), QTime(10, 0)));
    tasks.cdTask->field(u"EndDateTime"_s).setValue(QDateTime(QDate(2026, 3, 9), QTime(11, 0)));
    tasks.cdTask->field(u"Process_id"_s).setValue(process);
    tasks.cdTask->field(u"ProcessItem_id"_s).setValue(step);
    // The height is taken before LoadEditors, since loading shows the correction panel and makes
    // the dialog 25 pixels taller.
    const int height = dialog->height();
    dialog->LoadEditors();
    // isHidden is asked instead of isVisible: the dialog is never shown in this test, and a child
    // of a window that is not shown is never visible.
    EXPECT_FALSE(dialog->pnlDateChange->isHidden());
    EXPECT_EQ(dialog->height(), height + 25);
    EXPECT_EQ(dialog->lblDuration->text(), u"Recommended length of the step: 2 ч."_s);
    EXPECT_EQ(dialog->lblWorkedTime->text(), u"1 ч. 0 мин."_s);
    // The new end is the start plus the step's length: 10:00 and 120 minutes give 12:00. It must
    // reach both the editor and the row, and the panel and its 25 pixels go away again.
    dialog->CorrectEndToDuration();
    EXPECT_EQ(dialog->edtEndTime->time(), QTime(12, 0));
    EXPECT_EQ(value("EndDateTime").toDateTime(), QDateTime(QDate(2026, 3, 9), QTime(12, 0)));
    EXPECT_TRUE(dialog->pnlDateChange->isHidden());
    EXPECT_EQ(dialog->height(), height);
}

// Each broken rule refuses the save with its own message, the first one that applies.
TEST_F(TaskEditTest, RefusalsComeInTheirOrder)
{
    // Runs the rules one after another, each on a fresh row. The earlier cases break more than one
    // rule, so the single message recorded also proves which rule is checked first.
    processWithStep(true);
    // Starting in the past has to be forbidden for the last case to be refused; TearDown restores
    // the setting.
    SharedSettings.UserCanCreateTaskInPast = false;
    // The first case lacks a step and is also shown nowhere, since isAppointment is 0 by default.
    // The second is shown nowhere and ends on 1 March, before its start on 5 March. The third
    // breaks the order of the dates, and the fourth starts on 4 March, a day before the clock's.
    struct Case
    {
        const char *name;
        std::function<void(DataSet &, TfrmTaskEdit &)> prepare;
        QString message;
    } cases[] = {
        {"process without a step",
         [&](DataSet &t, TfrmTaskEdit &) {
             t.field(u"Process_id"_s).setValue(process);
             t.field(u"isTask"_s).setValue(0);
         },
         u"Choose a step of the business process."_s},
        {"shown nowhere",
         [](DataSet &t, TfrmTaskEdit &d) {
             t.field(u"isTask"_s).setValue(0);
             t.field(u"isAppointment"_s).setValue(0);
             d.edtEndDate->setDate(QDate(2026, 3, 1));
         },
         u"The task must be shown in the task list or in the schedule."_s},
        {"end before start", [](DataSet &, TfrmTaskEdit &d) { d.edtEndDate->setDate(QDate(2026, 3, 1)); },
         u"The start of the task must be before its end."_s},
        {"started yesterday", [](DataSet &, TfrmTaskEdit &d) { d.edtStartDate->setDate(QDate(2026, 3, 4)); },
         u"The task cannot start before today."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataSet &task = openTask(0);
        dialog->LoadEditors();
        // The rules are broken after LoadEditors, which would otherwise fill in defaults over the
        // values or take the editors' dates from the row again.
        c.prepare(task, *dialog);
        boxes.clear();
        dialog->CheckAndStore();
        EXPECT_FALSE(dialog->ChecksPassed);
        EXPECT_EQ(boxes, QStringList{c.message});
        // The refused row is still being inserted, so it is dropped before the next case opens its
        // own.
        task.cancel();
    }
}

// A finished step task without a result stops its process only when the user says so.
TEST_F(TaskEditTest, AFinishedStepTaskWithoutAResultAsksWhetherToStopTheProcess)
{
    processWithStep(true);
    openTask(0);
    tasks.cdTask->field(u"Process_id"_s).setValue(process);
    tasks.cdTask->field(u"ProcessItem_id"_s).setValue(step);
    tasks.cdTask->field(u"TaskState_ID"_s).setValue(done);
    dialog->LoadEditors();
    dialog->edtTaskStateChange(true);
    // The answerer captures this variable by reference, so changing it later changes the reply
    // without registering a new answerer.
    int answer = mrYes;
    // The function records the text itself, because boxes is what the check below reads.
    morvane::controls::setMessageBoxAnswerer([&](const auto &request) {
        boxes.push_back(request.text);
        return answer;
    });
    // The question is whether to return to the task, so Yes means that the save is refused and No
    // lets it go on with the process stopped.
    dialog->CheckAndStore();
    EXPECT_FALSE(dialog->ChecksPassed);
    EXPECT_EQ(boxes.last(),
              u"No result is chosen: the business process \"Sale cycle\" will stop. Return to the task?"_s);
    answer = mrNo;
    dialog->CheckAndStore();
    EXPECT_TRUE(dialog->ChecksPassed);
}

TEST_F(TaskEditTest, ASaleBringsItsCompanyUntilTheUserChoosesOne)
{
    const qint64 x = insert(u"INSERT INTO xr_Company (Name) VALUES ('Xylo')"_s);
    const qint64 y = insert(u"INSERT INTO xr_Company (Name) VALUES ('Yarrow')"_s);
    const qint64 type = insert(u"INSERT INTO xr_SaleType (Name) VALUES ('Deal')"_s);
    // Inserts a sale of the given company with the other columns fixed. The name is put into the
    // SQL text as it is, so it must not contain a quote.
    const auto sale = [&](const char *name, qint64 company) {
        return insert(
            u"INSERT INTO xr_Sale (Name, StartDate, CurrencyRate, SaleType_id, Company_id, Responsible_id) "
            u"VALUES ('"_s +
            QString::fromLatin1(name) + u"', '2026-03-01 00:00:00', 1, "_s + QString::number(type) + u", "_s +
            QString::number(company) + u", "_s + QString::number(CurrentUserId) + u")"_s);
    };
    // Both sales belong to Xylo. When the second is chosen later, a company of Yarrow can
    // therefore only be the user's own choice kept.
    const qint64 first = sale("Boiler", x);
    const qint64 second = sale("Pump", x);
    CurrentUserIsAdmin = true; // the sale lookup lists what the user may read
    // The lookups are opened once the sales and companies exist, as the handler takes the sale's
    // name and company from them.
    sales.Open(*sales.cdSaleLookup);
    main.Open(*main.cdCompanyLookup);
    openTask(0);
    dialog->LoadEditors();
    tasks.cdTask->field(u"Sale_id"_s).setValue(first);
    dialog->edtSaleChange();
    EXPECT_EQ(value("Company_id").toLongLong(), x);
    EXPECT_EQ(value("SaleName").toString(), u"Boiler"_s);

    // The user chooses a company of his own (the editor writes the row while the dialog is shown).
    tasks.cdTask->field(u"Company_id"_s).setValue(y);
    // The signal stands for the user's choice. Writing the field alone does not count as one, so
    // without it the company would still be treated as brought by the sale.
    emit dialog->edtCompany->activated(dialog->edtCompany->findData(y));
    EXPECT_FALSE(dialog->CompanyFromSale);
    tasks.cdTask->field(u"Sale_id"_s).setValue(second);
    dialog->edtSaleChange();
    // The second sale would bring Xylo; Yarrow stays because CompanyFromSale was cleared.
    EXPECT_EQ(value("Company_id").toLongLong(), y);
}

// The sale "..." opens the sales picker the program registers (dictionary 24): the user picks a
// sale, and the task takes it with its company.
TEST_F(TaskEditTest, SalePickerOfTheProgramFillsTheSaleAndItsCompany)
{
    const qint64 x = insert(u"INSERT INTO xr_Company (Name) VALUES ('Xylo')"_s);
    const qint64 type = insert(u"INSERT INTO xr_SaleType (Name) VALUES ('Deal')"_s);
    // Boiler is stored without a company and Pump with one, so the picker's list must cope with a
    // missing company, shown as "Boiler/" with nothing after the slash.
    insert(
        u"INSERT INTO xr_Sale (Name, StartDate, CurrencyRate, SaleType_id, Responsible_id) VALUES ('Boiler', "
        u"'2026-03-01 00:00:00', 1, "_s +
        QString::number(type) + u", "_s + QString::number(CurrentUserId) + u")"_s);
    const qint64 pump =
        insert(u"INSERT INTO xr_Sale (Name, StartDate, CurrencyRate, SaleType_id, Company_id, "
               u"Responsible_id) VALUES ('Pump', '2026-03-01 00:00:00', 1, "_s +
               QString::number(type) + u", "_s + QString::number(x) + u", "_s +
               QString::number(CurrentUserId) + u")"_s);
    CurrentUserIsAdmin = true;
    RegisterSalesDictionaries();
    // The list the system dictionary's entry 24 reads.
    ASSERT_TRUE(FindDictionary(24));
    // The dictionary must use the very dataset that the task dialog reads, not another list with
    // the same rows.
    EXPECT_EQ(FindDictionary(24)->list(), sales.cdSaleLookup);
    main.Open(*main.cdCompanyLookup);
    openTask(0);
    dialog->LoadEditors();

    QStringList listed;
    bool addOffered = true;
    // Clicking the button runs a modal loop and does not return until the picker closes, so the
    // picker is operated from a timer. With an interval of 0 it fires on each pass of the event
    // loop.
    auto *timer = new QTimer;
    timer->setInterval(0);
    // The pointer is captured by value and the locals by reference; the locals stay alive because
    // the click below returns after the picker is done.
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *picker = qobject_cast<TdictSales *>(QApplication::activeModalWidget());
        if (!picker)
            return;
        // The timer is stopped before the picker is touched, so this part runs once. It is deleted
        // later because its own signal is still being handled.
        timer->stop();
        timer->deleteLater();
        DataSet &list = *picker->dsMain->dataSet();
        for (list.first(); !list.eof(); list.next())
            listed << list.field(u"Name"_s).asString() + u'/' + list.field(u"CompanyName"_s).asString();
        // The buttons are read while the picker is open, since visibility means nothing after it
        // closes.
        addOffered = picker->btnNew->isEnabled() || picker->btnEdit->isVisible();
        list.locate(u"id"_s, pump);
        picker->btnOK->click();
    });
    timer->start();
    dialog->btnSale->click();

    EXPECT_EQ(listed, (QStringList{u"Boiler/"_s, u"Pump/Xylo"_s}));
    EXPECT_FALSE(addOffered); // no sales section to add through, and nothing to edit here
    EXPECT_EQ(value("Sale_id").toLongLong(), pump);
    EXPECT_EQ(value("SaleName").toString(), u"Pump"_s);
    EXPECT_EQ(value("Company_id").toLongLong(), x);
    // The registrations are global and would otherwise reach into the tests that follow.
    ClearDictionaryRegistrations();
}

// Finishing a task while its timer runs counts the timer's whole minutes and stops it.
TEST_F(TaskEditTest, FinishingATaskWithItsTimerRunningKeepsTheMinutes)
{
    // The timer started at 21:00:10 and the clock says 21:30:40, so it ran 30 minutes and 30
    // seconds, of which 30 whole minutes count. The 30 minutes already in RealWork make 60
    // altogether.
    const qint64 id = insert(
        u"INSERT INTO xr_Task (Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime, isTask, isAppointment, RealWork, StartCounter, RecordCreator_id) VALUES ('Report', "_s +
        QString::number(call) + u", "_s + QString::number(open) + u", "_s + QString::number(high) + u", "_s +
        QString::number(CurrentUserId) +
        u", '2026-03-05 09:00:00', '2026-03-05 23:00:00', 1, 0, 30, '2026-03-05 21:00:10', "_s +
        QString::number(CurrentUserId) + u")"_s);
    openTask(id);
    dialog->LoadEditors();
    // RealWork is stored in minutes and split for the editors: 30 gives 0 hours and 30 minutes.
    EXPECT_EQ(dialog->edtRealH->value(), 0);
    EXPECT_EQ(dialog->edtRealM->value(), 30);
    tasks.cdTask->field(u"TaskState_ID"_s).setValue(done);
    dialog->edtTaskStateChange(true);
    dialog->CheckAndStore();
    EXPECT_TRUE(dialog->ChecksPassed);
    EXPECT_TRUE(value("StartCounter").isNull());
    EXPECT_EQ(value("RealWork").toInt(), 60); // 30 before, 30 whole minutes of the timer
}

TEST_F(TaskEditTest, TheContactDialogNamesTheChosenContactAndRole)
{
    const qint64 guest = insert(u"INSERT INTO xr_TaskRole (Name) VALUES ('Guest')"_s);
    // Both lookups are opened after the role is inserted, because the handlers find the names for
    // the chosen ids in them.
    main.Open(*main.cdContactLookup);
    tasks.Open(*tasks.cdTaskRole);
    TfrmContactInTaskEdit contact;
    DataSet &rows = *tasks.cdContactInTask;
    // No task has id 0, so the list opens empty and append provides the row to edit. It is
    // cancelled at the end and nothing is stored.
    rows.setParam(u"task_id"_s, 0);
    tasks.Open(rows);
    rows.append();
    contact.dsMainEdit->setDataSet(&rows);
    rows.field(u"Contact_id"_s).setValue(other);
    contact.edtPersonChange();
    rows.field(u"TaskRole_id"_s).setValue(guest);
    contact.edtRoleChange();
    EXPECT_EQ(rows.field(u"ContactName"_s).asString(), u"Petrov"_s);
    EXPECT_EQ(rows.field(u"RoleName"_s).asString(), u"Guest"_s);
    rows.cancel();
}

} // namespace

// Checks that long names in the step and result boxes do not widen the dialog. The widths are
// measured after showing it, then compared once the step, the final state and the result are in
// place.
TEST_F(TaskEditTest, FinishingWithALongStepAndResultKeepsTheDialogsWidth)
{
    const QString longName = u"MEETING WITH THE WAREHOUSE AND CARRIERS"_s;
    db().exec(u"UPDATE xr_TaskResult SET Name = :n WHERE id = :id"_s,
              {{u"n"_s, longName}, {u"id"_s, agreed}});
    processWithStep(true);
    db().exec(u"UPDATE xr_ProcessItem SET Name = :n WHERE id = :id"_s, {{u"n"_s, longName}, {u"id"_s, step}});
    // processWithStep opened this list before the step received its long name, so it is opened
    // again.
    tasks.Open(*tasks.cdProcess);
    openTask(0);
    dialog->LoadEditors();
    dialog->show();
    QCoreApplication::processEvents();
    const int width = dialog->width();
    // The label's parent is measured as well: its size hint would grow first if the completion
    // stamp had no room reserved, even if the dialog itself kept its width.
    QWidget *completedRow = dialog->lblCompleted->parentWidget();
    const int completedRowWidth = completedRow->sizeHint().width();

    tasks.cdTask->field(u"Process_id"_s).setValue(process);
    dialog->edtProcessChange();
    tasks.cdTask->field(u"ProcessItem_id"_s).setValue(step);
    dialog->edtProcessItemChange();
    tasks.cdTask->field(u"TaskState_ID"_s).setValue(done);
    dialog->edtTaskStateChange(true);
    tasks.cdTask->field(u"Result_id"_s).setValue(agreed);
    dialog->edtResult->activated(dialog->edtResult->currentIndex());
    // Layout changes arrive as posted events that may post further ones, so several passes let the
    // sizes settle before they are compared.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();

    EXPECT_EQ(dialog->edtResult->currentText(), u"MEETING WITH THE WAREHOUSE AND CARRIERS"_s);
    EXPECT_EQ(dialog->edtProcessItem_id->currentText(), u"MEETING WITH THE WAREHOUSE AND CARRIERS"_s);
    // The completion stamp had its room from the start and shows in full.
    EXPECT_EQ(dialog->lblCompleted->text(), u"05.03.2026 21:30"_s);
    // The label must be at least as wide as its text in its own font; otherwise the stamp would be
    // cut off even though its text is right.
    EXPECT_GE(dialog->lblCompleted->width(),
              dialog->lblCompleted->fontMetrics().horizontalAdvance(u"05.03.2026 21:30"_s));
    EXPECT_EQ(completedRow->sizeHint().width(), completedRowWidth);
    EXPECT_EQ(dialog->width(), width);
}
