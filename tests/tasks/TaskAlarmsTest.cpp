#include "ReminderFixture.h"

#include "LocalizedDialogs.h"
#include "ModalResult.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

const QString past = u"2026-03-02 09:59:00"_s;
const QString future = u"2026-03-02 10:01:00"_s;

} // namespace

// Whose time counts: the responsible's for his tasks, the creator's for the tasks he made; the
// other person's time, a time still to come and (for a user) an unreadable task never do.
TEST_F(ReminderTest, DueRemindersAreTheUsersOwnTimesThatHavePassed)
{
    addTask(u"mine, due"_s, 1, 7, past, {});
    addTask(u"made by me, due"_s, 7, 1, {}, past);
    addTask(u"mine, due at this second"_s, 1, 1, u"2026-03-02 10:00:00"_s, {});
    addTask(u"mine, later"_s, 1, 7, future, past);
    addTask(u"made by me, later"_s, 7, 1, past, future);
    addTask(u"a colleague's"_s, 7, 8, past, past);
    addTask(u"mine, no reminder"_s, 1, 7, {}, {});
    addTask(u"mine, unreadable"_s, 1, 7, past, {}, false);

    struct Case
    {
        bool admin;
        QStringList due;
    } const cases[] = {
        {false, {u"made by me, due"_s, u"mine, due"_s, u"mine, due at this second"_s}},
        {true, {u"made by me, due"_s, u"mine, due"_s, u"mine, due at this second"_s, u"mine, unreadable"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.admin ? "administrator" : "user");
        CurrentUserIsAdmin = c.admin;
        window.calls.clear();
        tasks.tmrAlarmTimer();
        EXPECT_EQ(dueNames(), c.due);
        // Every tick shows them again until they are handled.
        tasks.tmrAlarmTimer();
        const QString count = QString::number(c.due.size());
        EXPECT_EQ(window.calls, (QStringList{u"count "_s + count, u"show "_s + count, u"count "_s + count,
                                             u"show "_s + count}));
    }
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    // Handled, they are gone; nothing due hides the window.
    CurrentUserIsAdmin = false;
    QVariantList ids;
    for (tasks.qrAlarm->first(); !tasks.qrAlarm->eof(); tasks.qrAlarm->next())
        ids << tasks.qrAlarm->field(u"ID"_s).value();
    tasks.SetTaskAlarms(ids, {});
    window.calls.clear();
    tasks.tmrAlarmTimer();
    EXPECT_EQ(window.calls, (QStringList{u"count 0"_s, u"hide"_s}));
}

// Each reminder time of the user's own becomes the new time; the other person's stays.
TEST_F(ReminderTest, SettingAlarmsChangesOnlyTheUsersOwnTimes)
{
    const qint64 both = addTask(u"mine and made by me"_s, 1, 1, past, past);
    const qint64 responsible = addTask(u"mine"_s, 1, 7, past, u"2026-03-05 08:00:00"_s);
    const qint64 creator = addTask(u"made by me"_s, 7, 1, u"2026-03-05 08:00:00"_s, past);
    const qint64 foreign = addTask(u"a colleague's"_s, 7, 8, past, past);
    tasks.SetTaskAlarms({both, responsible, creator, foreign}, at("2026-03-09 10:00:00"));
    const QString week = u"2026-03-09 10:00:00"_s;
    EXPECT_EQ(column(both, u"AlarmDateTime"_s).toString(), week);
    EXPECT_EQ(column(both, u"AlarmAuthorDateTime"_s).toString(), week);
    EXPECT_EQ(column(responsible, u"AlarmDateTime"_s).toString(), week);
    EXPECT_EQ(column(responsible, u"AlarmAuthorDateTime"_s).toString(), u"2026-03-05 08:00:00"_s);
    EXPECT_EQ(column(creator, u"AlarmDateTime"_s).toString(), u"2026-03-05 08:00:00"_s);
    EXPECT_EQ(column(creator, u"AlarmAuthorDateTime"_s).toString(), week);
    EXPECT_EQ(column(foreign, u"AlarmDateTime"_s).toString(), past);
    EXPECT_EQ(column(foreign, u"AlarmAuthorDateTime"_s).toString(), past);

    tasks.SetTaskAlarms({both}, {});
    EXPECT_TRUE(column(both, u"AlarmDateTime"_s).isNull());
    EXPECT_TRUE(column(both, u"AlarmAuthorDateTime"_s).isNull());
}

TEST_F(ReminderTest, DismissAllClearsEveryDueReminder)
{
    const qint64 first = addTask(u"mine"_s, 1, 7, past, {});
    const qint64 second = addTask(u"made by me"_s, 7, 1, u"2026-03-05 08:00:00"_s, past);
    tasks.RefreshAlarms();
    ASSERT_EQ(tasks.qrAlarm->recordCount(), 2);
    tasks.DismissAllAlarms();
    EXPECT_TRUE(column(first, u"AlarmDateTime"_s).isNull());
    EXPECT_TRUE(column(second, u"AlarmAuthorDateTime"_s).isNull());
    EXPECT_EQ(column(second, u"AlarmDateTime"_s).toString(), u"2026-03-05 08:00:00"_s);
    tasks.RefreshAlarms();
    EXPECT_TRUE(tasks.qrAlarm->isEmpty());
}

TEST_F(ReminderTest, TheIntervalIsTheSettingInMinutes)
{
    struct Case
    {
        int minutes;
        int milliseconds;
    } const cases[] = {{5, 300000}, {1, 60000}, {0, 60000}, {3600, 216000000}, {5000, 216000000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minutes);
        options.alarmCheckInterval = c.minutes;
        tasks.RestartAlarmTimer();
        EXPECT_TRUE(tasks.tmrAlarm->isActive());
        EXPECT_EQ(tasks.tmrAlarm->interval(), c.milliseconds);
    }
    morvane::core::SetCurrentOptions(nullptr);
    tasks.RestartAlarmTimer();
    EXPECT_EQ(tasks.tmrAlarm->interval(), 60000);
}

// The program's timer runs the check: shortened here, it shows the due reminder by itself.
TEST_F(ReminderTest, TheTimerRunsTheCheck)
{
    addTask(u"mine"_s, 1, 7, past, {});
    tasks.RestartAlarmTimer();
    tasks.tmrAlarm->setInterval(1);
    const QDeadlineTimer deadline(10000);
    while (!window.calls.contains(u"show 1"_s) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(window.calls.contains(u"show 1"_s)) << window.calls.join(u',').toStdString();
}

// A failing query is told once, the timer keeps running, and the first good tick shows what is
// due; a later failure is told again.
TEST_F(ReminderTest, AFailedTickIsToldOnceAndTheNextGoodTickShows)
{
    addTask(u"mine"_s, 1, 7, past, {});
    tasks.RestartAlarmTimer();
    db().exec(u"ALTER TABLE xr_Task RENAME TO xr_TaskGone"_s);
    tasks.tmrAlarmTimer();
    tasks.tmrAlarmTimer();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.front().startsWith(u"Cannot read the reminders: "_s)) << boxes.front().toStdString();
    EXPECT_TRUE(boxes.front().contains(u"xr_Task"_s)) << boxes.front().toStdString();
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(tasks.tmrAlarm->isActive());

    db().exec(u"ALTER TABLE xr_TaskGone RENAME TO xr_Task"_s);
    tasks.tmrAlarmTimer();
    EXPECT_EQ(window.calls, (QStringList{u"count 1"_s, u"show 1"_s}));

    db().exec(u"ALTER TABLE xr_Task RENAME TO xr_TaskGone"_s);
    tasks.tmrAlarmTimer();
    EXPECT_EQ(boxes.size(), 2);
    db().exec(u"ALTER TABLE xr_TaskGone RENAME TO xr_Task"_s);

    // A failure after the user's own action is always told, and then ends that action.
    db().exec(u"ALTER TABLE xr_Task RENAME TO xr_TaskGone"_s);
    EXPECT_THROW(tasks.RefreshAlarms(), morvane::db::Abort);
    EXPECT_THROW(tasks.RefreshAlarms(), morvane::db::Abort);
    EXPECT_EQ(boxes.size(), 4);
    db().exec(u"ALTER TABLE xr_TaskGone RENAME TO xr_Task"_s);
}

// While the box of one tick waits for the user, a second tick neither asks nor shows anything.
TEST_F(ReminderTest, ATickDuringAnEarlierTicksBoxDoesNothing)
{
    addTask(u"mine"_s, 1, 7, past, {});
    db().exec(u"ALTER TABLE xr_Task RENAME TO xr_TaskGone"_s);
    int asked = 0;
    const auto previous = morvane::controls::setMessageBoxAnswerer([&](const auto &) {
        ++asked;
        db().exec(u"ALTER TABLE xr_TaskGone RENAME TO xr_Task"_s);
        tasks.tmrAlarmTimer();
        return int(mrOk);
    });
    tasks.tmrAlarmTimer();
    morvane::controls::setMessageBoxAnswerer(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.calls.isEmpty()) << window.calls.join(u',').toStdString();
    // Once the box is closed, ticks work again.
    tasks.tmrAlarmTimer();
    EXPECT_EQ(window.calls, (QStringList{u"count 1"_s, u"show 1"_s}));
}

// Each tick reads the clock: a step back shows nothing that is not due at the new time, and a
// step forward shows what then is, at the very next tick.
TEST_F(ReminderTest, TheClockIsReadAtEveryTick)
{
    addTask(u"in half an hour"_s, 1, 7, u"2026-03-02 10:30:00"_s, {});
    tasks.RestartAlarmTimer();
    struct Step
    {
        const char *clock;
        const char *window;
    } const steps[] = {
        {"2026-03-02 10:00:00", "hide"},   {"2026-03-02 09:00:00", "hide"},   {"2026-03-02 10:00:00", "hide"},
        {"2026-03-02 11:00:00", "show 1"}, {"2026-03-02 11:00:00", "show 1"}, {"2026-03-02 10:00:00", "hide"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.clock);
        now = at(step.clock);
        window.calls.clear();
        tasks.tmrAlarmTimer();
        EXPECT_EQ(window.calls.value(1), QString::fromLatin1(step.window));
        EXPECT_TRUE(tasks.tmrAlarm->isActive());
        EXPECT_EQ(tasks.tmrAlarm->interval(), 300000);
    }
}

// A tick inside another window's write would have to open its box there: it waits for the next.
TEST_F(ReminderTest, ATickSkipsAnOpenWriteAndAClosedConnection)
{
    addTask(u"mine"_s, 1, 7, past, {});
    {
        morvane::db::Transaction write(db());
        tasks.tmrAlarmTimer();
    }
    EXPECT_TRUE(window.calls.isEmpty());
    connection.Close();
    tasks.tmrAlarmTimer();
    EXPECT_TRUE(window.calls.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ReminderTest, TheSoundPlaysTheSettingAndTellsWhyItCannot)
{
    tasks.PlayReminderSound();
    EXPECT_TRUE(sound.played.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());

    options.alarmFileName = u"/nowhere/Reminder.wav"_s;
    tasks.PlayReminderSound();
    ASSERT_EQ(sound.played, QStringList{u"/nowhere/Reminder.wav"_s});
    EXPECT_TRUE(boxes.isEmpty());
    sound.failed(u"No such file"_s);
    EXPECT_EQ(boxes,
              QStringList{u"Cannot play the reminder sound \"/nowhere/Reminder.wav\". Choose another file "
                          u"in \"Tools\" - \"General settings\". Error: No such file"_s});
}
