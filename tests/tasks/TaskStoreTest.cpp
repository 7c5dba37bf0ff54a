// The task store on a core application: what a task post, a delete, a task contact and a process
// link write, what they ask, and the tray's task query.
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "DbError.h"
#include "Field.h"
#include "MailComposer.h"
#include "ModifyDataModule.h"
#include "OptionValues.h"
#include "SalesDataModule.h"
#include "ScriptedAnswerer.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "TaskDataModule.h"
#include "TaskListOpen.h"
#include "TestSupport.h"
#include "Translator.h"
#include "UserQuestions.h"

#include <QDir>

#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;

namespace {

using morvane::test::ScriptedAnswerer;

// A composer that stores nothing: it only has to be there for mail to count as on.
class NoMail : public morvane::core::MailComposer
{
public:
    // Reports a usable account, so a mail check that reaches the composer passes. The notification
    // test observes mail through its SendTaskByEmail hook, not through this class.
    bool CheckDefaultAccount() override { return true; }
    // Both compose methods ignore their arguments and return -1, so no message id can be mistaken
    // for a stored message.
    qint64 ComposeMessage(const QString &, const QString &, const QString &, const QString &,
                          const morvane::core::MacroValues &, const QStringList &, bool, bool) override
    {
        return -1;
    }
    qint64 ComposeTemplateMessage(const QString &, const QString &, qint64,
                                  const morvane::core::MacroValues &, const QStringList &, bool,
                                  bool) override
    {
        return -1;
    }
};

// The text must match the whole pattern, with two-digit parts and seconds. Anything else gives an
// invalid QDateTime without an error, which would show up only as a missing date later.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_s);
}

// Gives each test its own database file and a stack of data modules over it. User, settings,
// options and composer are process-wide, so SetUp and TearDown between them have to put back what
// a test changes.
class TaskStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        auto &translator = morvane::i18n::translator();
        translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s);
        translator.setLanguage(morvane::i18n::Language::English);
        BuildVersionCaption(u"for"_s);
        // The folder carries the test's name, so tests do not share a file. A slash, which gtest
        // puts into the names of parameterized tests, would otherwise make a nested folder.
        const QString folder =
            morvane::test::scratchDir() + u"/TaskStore_"_s +
            QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
                .replace(u'/', u'_');
        // A database left by an earlier run has to go first, or the seed rows below would be
        // inserted into it a second time.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        dbFile = folder + u"/crm.db"_s;
        // The file does not exist yet. Opening it must also create the tables, because the inserts
        // below run with no CREATE statement before them.
        connection.Open(u"Provider=SQLite;Data Source="_s + dbFile);
        modify.LogFolder = folder + u"/Logs"_s;
        // The lambda reads the member on each call, so a test moves the time for the modules just
        // by assigning to now.
        modify.Clock = [this] { return now; };
        CurrentUserId = 1;
        // Set again for each test, since some tests switch it on and TearDown leaves it as it is.
        CurrentUserIsAdmin = false;
        // Copied before the test body can change a setting. TearDown writes the copy back, so a
        // changed access or delete rule does not leak into the next test.
        saved = SharedSettings;
        db().exec(u"INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call')"_s);
        db().exec(u"INSERT INTO xr_TaskState (ID, Name, isStart, isFinish) VALUES (1, 'Open', 1, 0), "
                  u"(2, 'Done', 0, 1)"_s);
        db().exec(u"INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1)"_s);
        // Contacts 7 and 8 are workers and 9 is not, which the grant test relies on. The current
        // user is 1, so a task for 7 has a responsible person other than its creator.
        db().exec(u"INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (7, 'Olga', 1), (8, 'Pavel', 1), "
                  u"(9, 'Client', 0)"_s);
        // The task data set has to be open before addTask can append to it, and the range covers 2
        // March, the day addTask uses.
        openTaskList(tasks, 7, at("2026-03-01 00:00:00"), at("2026-03-31 23:59:59"));
    }
    void TearDown() override
    {
        // The notification test registers addresses of its own local objects. They are gone by
        // now, so the pointers must be cleared before another post can follow them.
        morvane::core::SetCurrentOptions(nullptr);
        morvane::core::SetMailComposer(nullptr);
        SharedSettings = saved;
        CurrentUserId = 0;
    }
    morvane::db::Connection &db() { return connection.ADOConnection(); }

    // Appends and posts a task of manager on 2 March.
    qint64 addTask(const QString &name, int manager, const QVariantMap &more = {})
    {
        DataSet &t = *tasks.cdTask;
        t.append();
        t.field(u"Name"_s).setValue(name);
        t.field(u"Type_id"_s).setValue(1);
        t.field(u"TypeName"_s).setValue(u"Call"_s);
        t.field(u"TaskState_ID"_s).setValue(1);
        t.field(u"Priority_id"_s).setValue(1);
        t.field(u"Manager_ID"_s).setValue(manager);
        t.field(u"ResponsibleName"_s).setValue(u"Someone"_s);
        t.field(u"StartDateTime"_s).setValue(at("2026-03-02 09:00:00"));
        t.field(u"EndDateTime"_s).setValue(at("2026-03-02 18:00:00"));
        t.field(u"isTask"_s).setValue(1);
        // The extra values are set after the defaults, so an entry with the same field name
        // replaces the default, and all of them go into the one insert.
        for (auto it = more.begin(); it != more.end(); ++it)
            t.field(it.key()).setValue(it.value());
        t.post();
        // Read after the post, when the row carries the key the database gave it. The data set
        // stays on this row, and the tests go on to edit or remove it without a search.
        return t.field(u"id"_s).asLargeInt();
    }
    // Puts a task's grants into one string, in order of their ids: holder, colon, then the read
    // and write digits. A row without a contact is shown by its group, so "g50:10 7:11" means
    // group 50 reads and contact 7 reads and writes.
    QString grants(qint64 task)
    {
        QStringList out;
        for (const auto &row :
             db().query(u"SELECT Contact_id, Group_id, CanRead, CanWrite FROM xr_admTaskRight "
                        u"WHERE Subj_id = :t ORDER BY id"_s,
                        {{u"t"_s, task}})
                 .rows)
            out << (row[0].isNull() ? u"g"_s + row[1].toString() : row[0].toString()) + u':' +
                       row[2].toString() + row[3].toString();
        return out.join(u' ');
    }
    // The statement must name its parameter :id and select a single value, which comes straight
    // from the database and not from the data set's row.
    QVariant column(const QString &sql, qint64 id) { return db().scalar(sql, {{u"id"_s, id}}); }

    QDateTime now = at("2026-03-02 10:00:00");
    QString dbFile;
    // Collects the questions and warnings in asked and takes the replies to give from answers, so
    // a test can run a post that would otherwise wait for a user.
    ScriptedAnswerer answers;
    // Each module is built from the ones above it, so the order of these declarations matters:
    // construction follows it and destruction runs backwards.
    TdmConnection connection;
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    TSharedSettings saved;
};

// A new task is stamped with its creator; a later post by another user keeps the creator and the
// creation time and stamps the modifier, on the row as in the database.
TEST_F(TaskStoreTest, PostsStampTheRowAndTheStatement)
{
    // User 1 posts a task for manager 7, so creator and responsible differ and a stamp taken from
    // the wrong one would be noticed.
    const qint64 id = addTask(u"Call back"_s, 7);
    DataSet &t = *tasks.cdTask;
    EXPECT_EQ(t.field(u"RecordCreator_id"_s).asInteger(), 1);
    EXPECT_EQ(t.field(u"CreateDate"_s).asString(), u"2026-03-02 10:00:00"_s);
    EXPECT_EQ(column(u"SELECT RecordModifier_id FROM xr_Task WHERE ID = :id"_s, id).toInt(), 1);

    // User and clock both change before the second post, so each of the four stamps tells which
    // post wrote it.
    CurrentUserId = 7;
    now = at("2026-03-03 08:30:00");
    t.edit();
    t.field(u"Name"_s).setValue(u"Call back twice"_s);
    t.post();
    // Joining with || gives NULL as soon as one part is NULL, so this single comparison also fails
    // when a stamp is missing.
    EXPECT_EQ(column(u"SELECT RecordCreator_id || ' ' || CreateDate || ' ' || RecordModifier_id || ' ' || "
                     u"EditDate FROM xr_Task WHERE ID = :id"_s,
                     id)
                  .toString(),
              u"1 2026-03-02 10:00:00 7 2026-03-03 08:30:00"_s);
    EXPECT_EQ(t.field(u"RecordModifier_id"_s).asInteger(), 7);
    EXPECT_EQ(t.field(u"EditDate"_s).asString(), u"2026-03-03 08:30:00"_s);

    // A row written without stamps gets its creator at the next post.
    db().exec(u"UPDATE xr_Task SET RecordCreator_id = NULL, CreateDate = NULL WHERE ID = :id"_s,
              {{u"id"_s, id}});
    // The UPDATE went past the data set, whose row still holds creator 1. Reopening loads the
    // emptied stamps, so the next post sees them as missing.
    openTaskList(tasks, 7, at("2026-03-01 00:00:00"), at("2026-03-31 23:59:59"));
    // No field is set between edit and post. The stamps have to be written even though the user
    // changed nothing.
    t.edit();
    t.post();
    EXPECT_EQ(
        column(u"SELECT RecordCreator_id || ' ' || CreateDate FROM xr_Task WHERE ID = :id"_s, id).toString(),
        u"7 2026-03-03 08:30:00"_s);
    EXPECT_TRUE(answers.asked.isEmpty());
}

// A new task gives read and write to its creator and its responsible person, in the same save: a
// failure of the sale move leaves neither the task nor a grant.
TEST_F(TaskStoreTest, RightsAndTheStepsSaleMoveAreWrittenWithTheTask)
{
    // Creator and responsible are both user 1 here, and that must give one grant, not two equal
    // ones.
    const qint64 mine = addTask(u"Own"_s, 1);
    EXPECT_EQ(grants(mine), u"1:11"_s);
    const qint64 olgas = addTask(u"For Olga"_s, 7);
    EXPECT_EQ(grants(olgas), u"1:11 7:11"_s);

    db().exec(u"INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Deal')"_s);
    db().exec(u"INSERT INTO xr_SaleState (id, Name) VALUES (1, 'New'), (2, 'Offer')"_s);
    db().exec(u"INSERT INTO xr_SaleStage (id, Name, OrderNumber, SaleType_id) VALUES (1, 'Talk', 1, 1), "
              u"(2, 'Offer', 2, 1)"_s);
    db().exec(u"INSERT INTO xr_Sale (id, Name, StartDate, CurrencyRate, SaleState_id, SaleType_id) "
              u"VALUES (5, 'Boiler', '2026-03-01 00:00:00', 1, 1, 1)"_s);
    // Both stages have planned dates but no actual ones, so any actual date found later was
    // written by the move.
    db().exec(u"INSERT INTO xr_SaleStageInSale (Sale_id, SaleStage_id, DateBegin, DateEnd) VALUES "
              u"(5, 1, '2026-03-01 00:00:00', '2026-03-01 00:00:00'), (5, 2, '2026-03-02 00:00:00', "
              u"'2026-03-02 00:00:00')"_s);
    db().exec(u"INSERT INTO xr_Process (id, Name) VALUES (3, 'Sell')"_s);
    // Step 4 asks for sale state 2, stage 2 to begin and stage 1 to stop. Sale 5 starts in state
    // 1, so every part of the move leaves a visible change.
    db().exec(u"INSERT INTO xr_ProcessItem (id, Name, TaskType_id, Process_id, SaleState_id, SaleStage_id, "
              u"StopStage_id) VALUES (4, 'Offer', 1, 3, 2, 2, 1)"_s);
    const QVariantMap step{{u"Sale_id"_s, 5}, {u"ProcessItem_id"_s, 4}, {u"Process_id"_s, 3}};
    // Gives state, actual end of stage 1 and actual begin of stage 2, separated by bars. A NULL
    // date becomes an empty text, so a sale that was not moved reads "1||".
    const auto sale = [&] {
        return db().scalar(u"SELECT SaleState_id FROM xr_Sale WHERE id = 5"_s).toString() + u'|' +
               db().scalar(u"SELECT ActualDateEnd FROM xr_SaleStageInSale WHERE SaleStage_id = 1"_s)
                   .toString() +
               u'|' +
               db().scalar(u"SELECT ActualDateBegin FROM xr_SaleStageInSale WHERE SaleStage_id = 2"_s)
                   .toString();
    };

    // Makes every update of a sale fail, so the save breaks at the sale move. The task and its
    // grants may already be written by then and must be rolled back with it.
    db().exec(
        u"CREATE TEMP TRIGGER lockSale BEFORE UPDATE ON xr_Sale BEGIN SELECT RAISE(ABORT, 'locked'); END"_s);
    EXPECT_THROW(addTask(u"Send offer"_s, 7, step), morvane::db::DbError);
    // Drops the new row that the failed post left in the data set, so that the next append starts
    // from a settled state.
    tasks.cdTask->cancel();
    EXPECT_EQ(db().scalar(u"SELECT COUNT(*) FROM xr_Task WHERE Name = 'Send offer'"_s).toInt(), 0);
    // One grant from "Own" and two from "For Olga" make three. A fourth would be a remnant of the
    // failed save.
    EXPECT_EQ(db().scalar(u"SELECT COUNT(*) FROM xr_admTaskRight"_s).toInt(), 3);
    db().exec(u"DROP TRIGGER lockSale"_s);

    // The same values are posted again with the trigger gone, which shows that the failure above
    // came from the sale alone.
    const qint64 offer = addTask(u"Send offer"_s, 7, step);
    EXPECT_EQ(sale(), u"2|2026-03-02 10:00:00|2026-03-02 10:00:00"_s);
    // Only the insert moves the sale.
    db().exec(u"UPDATE xr_Sale SET SaleState_id = 1"_s);
    // Emptying the dates and setting the state back makes a repeated move visible. Without this
    // the sale would look the same whether or not the edit moved it again.
    db().exec(u"UPDATE xr_SaleStageInSale SET ActualDateBegin = NULL, ActualDateEnd = NULL"_s);
    ASSERT_TRUE(tasks.cdTask->locate(u"id"_s, offer));
    tasks.cdTask->edit();
    tasks.cdTask->field(u"Name"_s).setValue(u"Send the offer"_s);
    tasks.cdTask->post();
    EXPECT_EQ(sale(), u"1||"_s);
}

// Whether a post asks to mail the responsible person, and what Yes does; the schedule is refilled
// after every post.
TEST_F(TaskStoreTest, NotificationQuestionAfterAPost)
{
    struct Case
    {
        const char *label;
        int manager;        // responsible of the task
        const char *change; // "" for a new task, else the field edited: Name, TaskState_ID, Manager_ID, none
        // These are the three switches for asking: option goes into checkTaskStatus, section is
        // what SectionExists answers, and mail decides whether a composer is registered.
        bool option, section, mail;
        int answer;
        // Holds only the question's text up to its first full stop. An empty text means that
        // nothing may be asked.
        const char *asked;
        bool sent;
    };
    // The question needs all three switches on and a responsible person other than user 1. An edit
    // must also change the name, the state or the responsible person. The rows turn off one
    // condition at a time, and only the answer Yes sends.
    const Case cases[] = {
        {"new, own", 1, "", true, true, true, mrYes, "", false},
        {"new, other's", 7, "", true, true, true, mrYes, "The task \"T\" was created", true},
        {"new, answered No", 7, "", true, true, true, mrNo, "The task \"T\" was created", false},
        {"option off", 7, "", false, true, true, mrYes, "", false},
        {"no section", 7, "", true, false, true, mrYes, "", false},
        {"mail off", 7, "", true, true, false, mrYes, "", false},
        {"edit, nothing noted changed", 7, "none", true, true, true, mrYes, "", false},
        {"edit, name", 7, "Name", true, true, true, mrYes, "The task \"T2\" was changed", true},
        {"edit, state", 7, "TaskState_ID", true, true, true, mrYes, "The task \"T\" was changed", true},
        {"edit, responsible", 7, "Manager_ID", true, true, true, mrYes, "The task \"T\" was changed", true},
        {"edit own, name", 1, "Name", true, true, true, mrYes, "", false},
    };
    // Lives outside the loop because its address is registered as the current composer in every
    // round that has mail on.
    NoMail composer;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        answers.asked.clear();
        // The hooks of the round before refer to that round's local variables, so they must be
        // gone before anything is posted again.
        tasks.SectionHooks = {};
        const bool editing = *c.change != '\0';
        QList<qint64> sent;
        int refills = 0;
        // Made anew in each round, so the registered pointer has to be replaced before the first
        // post. Both branches below do that as their first step.
        morvane::core::OptionValues options;
        options.checkTaskStatus = c.option;
        // Switches on the options, the composer and the hooks just before the post under test, so
        // that sent and refills count that post alone.
        const auto arm = [&] {
            morvane::core::SetCurrentOptions(&options);
            morvane::core::SetMailComposer(c.mail ? &composer : nullptr);
            tasks.SectionHooks.SectionExists = [&] { return c.section; };
            tasks.SectionHooks.SendTaskByEmail = [&](qint64 id) { sent << id; };
            tasks.SectionHooks.RefillScheduleIfShown = [&] { ++refills; };
        };
        if (editing) {
            // The insert only prepares the row to edit. With no current options and empty hooks it
            // asks nothing and counts no refill.
            morvane::core::SetCurrentOptions(nullptr);
            addTask(u"T"_s, c.manager);
            arm();
            DataSet &t = *tasks.cdTask;
            t.edit();
            const QString change = QString::fromLatin1(c.change);
            // "none" ends in the last branch, which changes DonePercent: the post does save
            // something, but nothing that calls for a mail. The name case expects "T2" in the
            // question, so the text uses the new name.
            if (change == u"Name"_s)
                t.field(change).setValue(u"T2"_s);
            else if (change == u"TaskState_ID"_s)
                t.field(change).setValue(2);
            else if (change == u"Manager_ID"_s)
                t.field(change).setValue(8);
            else
                t.field(u"DonePercent"_s).setValue(50);
            // The reply must be ready before the post, because the question is asked while post is
            // still running.
            answers.answers = {c.answer};
            t.post();
        } else {
            arm();
            answers.answers = {c.answer};
            addTask(u"T"_s, c.manager);
        }
        // The mode is still readable after the post: 1 for an insert, 2 for an edit.
        EXPECT_EQ(tasks.TaskEditMode, editing ? 2 : 1);
        // Cuts the question at its first full stop, so the wording after that is not compared
        // here.
        const QString asked = answers.asked.isEmpty() ? QString() : answers.asked.first().section(u'.', 0, 0);
        EXPECT_EQ(asked, QString::fromUtf8(c.asked));
        EXPECT_LE(answers.asked.size(), 1);
        // Compares the whole list, so a second mail for the same task, or one with another id,
        // fails as well.
        EXPECT_EQ(sent, c.sent ? QList<qint64>{tasks.cdTask->field(u"id"_s).asLargeInt()} : QList<qint64>{});
        EXPECT_EQ(refills, 1);
    }
    // A delete refills the schedule too.
    tasks.SectionHooks = {};
    int refills = 0;
    tasks.SectionHooks.RefillScheduleIfShown = [&] { ++refills; };
    // The administrator flag takes the write-right test out of the way, so the removal reaches the
    // refill.
    CurrentUserIsAdmin = true;
    tasks.cdTask->remove();
    EXPECT_EQ(refills, 1);
}

// A user with read right only cannot delete a task; with write right, and an administrator always,
// the delete reaches the writer's rule, and the task's grants go with it.
TEST_F(TaskStoreTest, DeleteNeedsWriteRight)
{
    const qint64 id = addTask(u"Keep me"_s, 7);
    // The creator's write right is taken away by SQL, behind the data set. The refusal below
    // therefore has to come from the grant as it stands in the table when the delete is tried.
    db().exec(u"UPDATE xr_admTaskRight SET CanWrite = 0 WHERE Contact_id = 1"_s);
    EXPECT_THROW(tasks.cdTask->remove(), morvane::db::Abort);
    EXPECT_EQ(answers.asked, QStringList{u"You are not allowed to delete the task \"Keep me\"."_s});
    EXPECT_EQ(column(u"SELECT COUNT(*) FROM xr_Task WHERE ID = :id"_s, id).toInt(), 1);
    // The row must stay in the list as well as in the table. A list that dropped it would show a
    // delete that never happened.
    EXPECT_EQ(tasks.cdTask->recordCount(), 1);

    // The administrator meets the rule that users may not delete records, not the rights test.
    CurrentUserIsAdmin = true;
    // The grant still has CanWrite 0 and deleting is now switched off for users, yet the delete
    // goes through without a message: neither bar applies to an administrator.
    SharedSettings.UserCanDeleteRecords = false;
    answers.asked.clear();
    tasks.cdTask->remove();
    EXPECT_TRUE(answers.asked.isEmpty());
    EXPECT_EQ(column(u"SELECT COUNT(*) FROM xr_Task WHERE ID = :id"_s, id).toInt(), 0);
    EXPECT_EQ(column(u"SELECT COUNT(*) FROM xr_admTaskRight WHERE Subj_id = :id"_s, id).toInt(), 0);

    CurrentUserIsAdmin = false;
    SharedSettings.UserCanDeleteRecords = true;
    // An ordinary user again. This task still has the write grant that its creator got from the
    // post, which is enough when users may delete.
    const qint64 writable = addTask(u"Go"_s, 7);
    tasks.cdTask->remove();
    EXPECT_EQ(column(u"SELECT COUNT(*) FROM xr_Task WHERE ID = :id"_s, writable).toInt(), 0);
}

// A worker added to a task gets a grant by the shared settings, once.
TEST_F(TaskStoreTest, WorkersAddedToATaskGetOneGrant)
{
    struct Case
    {
        const char *label;
        bool read, write;
        const char *before; // SQL run before the contact is added, %1 the task
        int contact;
        // The grants left after those of creator and responsible are taken out, in the form that
        // grants() returns.
        const char *expected;
    };
    const Case cases[] = {
        {"read only, twice", true, false, "", 7, "7:10"},
        {"no right, read and write", true, true, "", 7, "7:11"},
        {"own read raised to write", true, true,
         "INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (%1, 7, 1, 0)", 7,
         "7:11"},
        {"group read gets an own row", true, true,
         "INSERT INTO xr_admTaskRight (Subj_id, Group_id, CanRead, CanWrite) VALUES (%1, 50, 1, 0)", 7,
         "g50:10 7:11"},
        {"already writes", true, true,
         "INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (%1, 7, 1, 1)", 7,
         "7:11"},
        {"not a worker", true, true, "", 9, ""},
        {"settings off", false, false, "", 7, ""},
    };
    // Contact 7 belongs to group 50 in every case, but the group holds a grant only in the case
    // that inserts one. There the group's read right must stay as it is while 7 gets an own row.
    db().exec(u"INSERT INTO xr_Group (id, Name) VALUES (50, 'Team')"_s);
    db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (50, 7)"_s);
    DataSet &people = *tasks.cdContactInTask;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SharedSettings.SetReadAccessAfterInsert = c.read;
        SharedSettings.SetWriteAccessAfterInsert = c.write;
        // Worker 8 is responsible, so contact 7 has no grant from the task's own post and what
        // appears for 7 comes from adding the person.
        const qint64 task = addTask(u"Meet"_s, 8);
        if (*c.before)
            db().exec(QString::fromLatin1(c.before).arg(task));
        // The parameter has to be set before opening. The rows appended afterwards take their
        // Task_id from it, as the first check in the loop shows.
        people.setParam(u"task_id"_s, task);
        tasks.Open(people);
        // The same person is added twice. Both rows are kept, as the count of 2 shows, but the
        // second post must find the right already there and add no grant.
        for (int i = 0; i < 2; ++i) {
            people.append();
            EXPECT_EQ(people.field(u"Task_id"_s).asLargeInt(), task);
            people.field(u"Contact_id"_s).setValue(c.contact);
            people.post();
        }
        QString others = grants(task);
        // For "1:11 8:11 g50:10 7:11" the two removals leave " g50:10 7:11", and trimming takes
        // off the space left in front.
        others.remove(u"1:11 "_s).remove(u"8:11"_s);
        EXPECT_EQ(others.trimmed(), QString::fromLatin1(c.expected));
        EXPECT_EQ(column(u"SELECT COUNT(*) FROM xr_ContactInTask WHERE Task_id = :id"_s, task).toInt(), 2);
    }
    // The parameter still names the last case's task, whose person is contact 7. The loop never
    // set a name, so the one read here was filled in by the query.
    tasks.Open(people);
    ASSERT_EQ(people.recordCount(), 2);
    EXPECT_EQ(people.field(u"ContactName"_s).asString(), u"Olga"_s);
    EXPECT_TRUE(answers.asked.isEmpty());
}

// One link per start step and result: the second is refused with a warning and taken back; the
// same result from another step is fine.
TEST_F(TaskStoreTest, ADuplicateLinkIsRefused)
{
    db().exec(u"INSERT INTO xr_TaskResult (ID, Name, TaskType_id) VALUES (1, 'Reached', 1)"_s);
    db().exec(u"INSERT INTO xr_Process (id, Name) VALUES (1, 'Sell')"_s);
    db().exec(u"INSERT INTO xr_ProcessItem (id, Name, TaskType_id, Process_id) VALUES (1, 'A', 1, 1), "
              u"(2, 'B', 1, 1), (3, 'C', 1, 1)"_s);
    DataSet &links = *tasks.cdProcessItemLink;
    links.setParam(u"Process_id"_s, 1);
    tasks.Open(links);
    // Posts a link with result 1 for every pair, so only the start step decides whether it repeats
    // an existing link.
    const auto link = [&](int start, int finish) {
        links.append();
        links.field(u"StartItem_id"_s).setValue(start);
        links.field(u"FinishItem_id"_s).setValue(finish);
        links.field(u"TaskResult_id"_s).setValue(1);
        links.post();
    };
    link(1, 2);
    // The finish step differs from the first link's, but start step 1 with result 1 is taken
    // already, and that pair alone counts.
    EXPECT_THROW(link(1, 3), morvane::db::Abort);
    EXPECT_EQ(answers.asked, QStringList{u"This step already has a link with the same result."_s});
    // The refused row is already taken back, so the caller needs no cancel and can append the next
    // link at once.
    EXPECT_EQ(links.state(), DataSetState::Browse);
    EXPECT_EQ(links.recordCount(), 1);
    link(2, 3);
    EXPECT_EQ(db().scalar(u"SELECT COUNT(*) FROM xr_ProcessItemLink"_s).toInt(), 2);
    tasks.Open(links);
    // The lambda set only the result's id. The name appears after reopening, when the query reads
    // it from the result's row.
    EXPECT_EQ(links.field(u"TaskResultName"_s).asString(), u"Reached"_s);

    // A step's links go with it.
    db().exec(u"DELETE FROM xr_ProcessItem WHERE id = 2"_s);
    // Step 2 ends the first link and starts the second, so deleting it must clear links at both
    // ends.
    EXPECT_EQ(db().scalar(u"SELECT COUNT(*) FROM xr_ProcessItemLink"_s).toInt(), 0);
}

// The tray lists today's and overdue tasks the user may read and shows image 2 while a timer runs;
// a post that starts or stops a timer refreshes it.
TEST_F(TaskStoreTest, TrayImagesFollowTheTimers)
{
    QList<int> images;
    tasks.TrayIcon.setImage = [&](int image) { images << image; };
    // With no task at all there is no running timer: the call returns false, and image 1 is still
    // set.
    EXPECT_FALSE(tasks.RefreshTrayTasks(now));
    EXPECT_EQ(tasks.qrTrayTask->recordCount(), 0);
    EXPECT_EQ(images, QList<int>{1});

    // Another's overdue task the user cannot read stays out.
    db().exec(u"INSERT INTO xr_Task (Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
              u"EndDateTime, isTask, RecordCreator_id) VALUES ('Hidden', 1, 1, 1, 1, '2026-02-01 09:00:00', "
              u"'2026-02-01 10:00:00', 1, 7)"_s);
    // The row inserted above by SQL names user 1 as manager but has no grant, so it must stay out.
    // This one is posted through the data set and gets its creator's grant.
    const qint64 id = addTask(u"Work"_s, 1);
    // Cleared so that the list shows only what the posts below cause.
    images.clear();
    DataSet &t = *tasks.cdTask;
    t.edit();
    t.field(u"StartCounter"_s).setValue(now);
    t.post();
    // The test did not call the refresh here. The post noticed that StartCounter went from empty
    // to a time and refreshed the tray itself.
    EXPECT_EQ(images, QList<int>{2});
    ASSERT_EQ(tasks.qrTrayTask->recordCount(), 1);
    EXPECT_EQ(tasks.qrTrayTask->field(u"ID"_s).asLargeInt(), id);

    // No change of the timer, no refresh.
    t.edit();
    t.field(u"DonePercent"_s).setValue(10);
    t.post();
    EXPECT_EQ(images, QList<int>{2});

    t.edit();
    t.field(u"StartCounter"_s).clear();
    t.field(u"RealWork"_s).setValue(95);
    t.post();
    // The list was not cleared since the start, so exactly one image was added by the stop and
    // none by the post between them.
    EXPECT_EQ(images, (QList<int>{2, 1}));
    // 95 minutes are shown as 1 hour and 35 minutes. The units are Russian although SetUp chose
    // English, so this text does not follow the interface language.
    EXPECT_EQ(t.field(u"RealWork"_s).displayText(t.field(u"RealWork"_s).value()), u"1 ч. 35 мин."_s);

    // The administrator reads every task: the overdue one is listed.
    CurrentUserIsAdmin = true;
    tasks.RefreshTrayTasks(now);
    EXPECT_EQ(tasks.qrTrayTask->recordCount(), 2);

    // A hidden tray icon is left alone.
    images.clear();
    // Until now isVisible was not set and the images still came, so a missing hook counts as
    // visible. Once it says no, neither a result nor an image may follow.
    tasks.TrayIcon.isVisible = [] { return false; };
    EXPECT_FALSE(tasks.RefreshTrayTasks(now));
    EXPECT_TRUE(images.isEmpty());
}

// The edit bookkeeping notes what the task was when its edit began.
TEST_F(TaskStoreTest, EditNotesTheOldValues)
{
    addTask(u"Before"_s, 7);
    DataSet &t = *tasks.cdTask;
    t.edit();
    t.field(u"Name"_s).setValue(u"After"_s);
    t.field(u"TaskState_ID"_s).setValue(2);
    // Checked before any post: the old values are noted when the edit begins, so changing the
    // fields afterwards must not touch them.
    EXPECT_EQ(tasks.OldName, u"Before"_s);
    EXPECT_EQ(tasks.OldStateId.toInt(), 1);
    EXPECT_EQ(tasks.OldManagerId.toInt(), 7);
    EXPECT_EQ(t.field(u"Name"_s).oldValue().toString(), u"Before"_s);
    // Leaves the edit state without saving, so no save or question follows from this test.
    t.cancel();
}

// A database file made before the process tables existed gets them when it is opened.
TEST_F(TaskStoreTest, AnOlderFileGetsTheProcessTables)
{
    // SQLite drops a table's indexes together with the table, so the check below looks for the
    // index by name as well.
    db().exec(u"DROP TABLE xr_ProcessItemLink"_s);
    db().exec(u"DROP INDEX IX_xr_Task_ManagerAlarm"_s);
    connection.Close();
    // The tables and indexes are completed while the connection opens, so the same file has to be
    // closed and opened again to get them back.
    connection.Open(u"Provider=SQLite;Data Source="_s + dbFile);
    EXPECT_EQ(db().scalar(u"SELECT COUNT(*) FROM sqlite_master WHERE name IN ('xr_ProcessItemLink', "
                          u"'IX_XR_PROCESSITEMLINK', 'IX_xr_Task_ManagerAlarm')"_s)
                  .toInt(),
              3);
    // Opening it again changes nothing.
    connection.Close();
    // The table exists this time. The open must neither fail on it nor create it again.
    connection.Open(u"Provider=SQLite;Data Source="_s + dbFile);
    EXPECT_EQ(db().scalar(u"SELECT COUNT(*) FROM sqlite_master WHERE name = 'xr_ProcessItemLink'"_s).toInt(),
              1);
}

} // namespace
