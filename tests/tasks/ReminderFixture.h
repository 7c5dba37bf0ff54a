/*
 * Gives the reminder tests a database with one task type, state and priority, two more contacts,
 * and a task module wired to recording fakes. SetUp publishes the options and hands the module a
 * clock, a window and a sound; a test then adds tasks, moves the time or runs a tick, and reads
 * the outcome from the fakes or from the table. Options, clock and fakes are shared by address, so
 * a test can change them after SetUp.
 */
#pragma once

// Tasks with reminder times for the user 1, his colleague 7 and a stranger 8, a clock the test
// moves, and a window and a sound that only note what they were asked.

#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "OptionValues.h"
#include "SalesDataModule.h"
#include "TaskDataModule.h"

#include <QTimer>

using namespace Qt::StringLiterals;

struct FakeReminderWindow : IReminderWindow
{
    QStringList calls; // "show 2", "hide", "count 2"
    void HideReminders() override { calls << u"hide"_s; }
    void ShowReminders(int count) override { calls << u"show "_s + QString::number(count); }
    void RemindersCounted(int count) override { calls << u"count "_s + QString::number(count); }
};

struct FakeReminderSound : IReminderSound
{
    QStringList played;
    // Only the latest callback is kept and Play never runs it, so a test calls failed itself to
    // act out a sound that could not be played.
    std::function<void(const QString &)> failed;
    void Play(const QString &fileName, std::function<void(const QString &)> onFailure) override
    {
        played << fileName;
        failed = std::move(onFailure);
    }
};

inline QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_s);
}

class ReminderTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        db().exec(u"INSERT INTO xr_TaskType (Name) VALUES ('Call')"_s);
        db().exec(u"INSERT INTO xr_TaskState (ID, Name, isFinish, Color) VALUES (1, 'Open', 0, 255)"_s);
        db().exec(u"INSERT INTO xr_TaskPriority (Name, OrderNumber) VALUES ('Normal', 1)"_s);
        db().exec(
            u"INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (7, 'Colleague', 1), (8, 'Stranger', 1)"_s);
        options.alarmCheckInterval = 5;
        options.alarmFileName.clear();
        morvane::core::SetCurrentOptions(&options);
        // Reads the member at each call, so assigning now is all a test needs to move the time.
        tasks.AlarmClock = [this] { return now; };
        tasks.ReminderWindow = &window;
        tasks.ReminderSound = &sound;
    }
    void TearDown() override
    {
        // The global pointer leads into this fixture, so it is cleared before the options go.
        morvane::core::SetCurrentOptions(nullptr);
        DataModuleDatabaseTest::TearDown();
    }

    // A task of manager made by creator with its two reminder times; the user 1 may read it
    // unless told otherwise.
    qint64 addTask(const QString &name, int manager, int creator, const QVariant &alarm,
                   const QVariant &authorAlarm, bool readable = true)
    {
        db().exec(
            u"INSERT INTO xr_Task (Name, Type_id, TaskState_ID, Priority_id, Manager_ID, RecordCreator_id, "
            u"StartDateTime, EndDateTime, AlarmDateTime, AlarmAuthorDateTime) "
            u"VALUES (:n, 1, 1, 1, :m, :c, '2026-03-02 09:00:00', '2026-03-02 18:00:00', :a, :aa)"_s,
            {{u"n"_s, name}, {u"m"_s, manager}, {u"c"_s, creator}, {u"a"_s, alarm}, {u"aa"_s, authorAlarm}});
        const qint64 id = db().identity();
        if (readable)
            db().exec(
                u"INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (:t, 1, 1, 0)"_s,
                {{u"t"_s, id}});
        return id;
    }

    QVariant column(qint64 id, const QString &name)
    {
        // A column name cannot be a bound parameter, so it is joined into the text; only the id is
        // bound.
        return db().scalar(u"SELECT "_s + name + u" FROM xr_Task WHERE ID = :id"_s, {{u"id"_s, id}});
    }

    // The names of the due reminders, in the query's order by name.
    QStringList dueNames()
    {
        QStringList names;
        for (tasks.qrAlarm->first(); !tasks.qrAlarm->eof(); tasks.qrAlarm->next())
            names << tasks.qrAlarm->field(u"Name"_s).asString();
        names.sort();
        return names;
    }

    morvane::core::OptionValues options;
    QDateTime now = at("2026-03-02 10:00:00");
    FakeReminderWindow window;
    FakeReminderSound sound;
    // Keep this order: each module is built from the ones above it, and the window and sound
    // outlive tasks, which was given their addresses.
    TdmAdmin admin{connection, modify};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
};
