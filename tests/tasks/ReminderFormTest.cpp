/*
 * Runs the real reminder window against the task module and a test database, and then the real
 * sound player against files that cannot be played. The fixture puts a TReminderWindow in place of
 * the fake one and records what its hooks are told. The form tests add tasks, run a tick by hand
 * to make the form appear, and check both the table and the form after a click or a further tick.
 * The snooze test needs no window, only a fixed time. The sound tests pump the event loop
 * themselves, because failures arrive there and not from inside Play.
 */
#include "ReminderForm.h"
#include "ReminderSound.h"

#include "DataGrid.h"
#include "ReminderFixture.h"
#include "WebButton.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QTreeView>

namespace {

// One minute before the fixture's clock of 10:00:00, so due at once; later lies almost three days
// after it.
const QString past = u"2026-03-02 09:59:00"_s;
const QString later = u"2026-03-05 08:00:00"_s;

} // namespace

class ReminderFormTest : public ReminderTest
{
protected:
    void SetUp() override
    {
        ReminderTest::SetUp();
        hooks.ShowTaskSection = [this](int id, int manager, const QDateTime &start, const QDateTime &end) {
            shownTasks << u"%1|%2|%3|%4"_s.arg(id).arg(manager).arg(start.toString(u"yyyy-MM-dd HH:mm"_s),
                                                                    end.toString(u"yyyy-MM-dd HH:mm"_s));
        };
        hooks.RestoreMainWindow = [this] { ++restored; };
        hooks.RemindersHandled = [this] { ++handled; };
        host = std::make_unique<TReminderWindow>(tasks, hooks);
        tasks.ReminderWindow = host.get();
    }
    void TearDown() override
    {
        // Detached before host is destroyed, so tasks is not left with a dangling pointer; the
        // base teardown comes last because host was built on tasks.
        tasks.ReminderWindow = nullptr;
        host.reset();
        ReminderTest::TearDown();
    }

    // Call only after a tick has shown a reminder: EXPECT_NE reports a missing form but does not
    // stop the dereference below it.
    TfrmReminder &form()
    {
        EXPECT_NE(host->Form(), nullptr);
        return *host->Form();
    }
    // The grid's row of a task, focused and nothing selected.
    void focusOnly(qint64 id)
    {
        ASSERT_TRUE(form().grdData->locate(id));
        // Clearing the selection leaves the current row as it is, so the buttons find a focused
        // row but no selected one.
        form().grdData->view()->selectionModel()->clearSelection();
    }

    TReminderHooks hooks;
    std::unique_ptr<TReminderWindow> host;
    QStringList shownTasks;
    int restored = 0;
    int handled = 0;
};

// The window comes with the first due reminder, stays on top without holding the program up, and
// rings once each time it appears; a tick with nothing due hides it.
TEST_F(ReminderFormTest, TheWindowShowsTheDueRemindersAndRingsWhenItAppears)
{
    options.alarmFileName = u"/sounds/Reminder.wav"_s;
    addTask(u"Call the bank"_s, 1, 7, past, {});
    const qint64 made = addTask(u"Check the offer"_s, 7, 1, {}, past);
    tasks.tmrAlarmTimer();
    ASSERT_NE(host->Form(), nullptr);
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(form().windowTitle(), u"Reminders: 2"_s);
    EXPECT_FALSE(form().isModal());
    EXPECT_TRUE(form().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form().grdData->rowCount(), 2);
    EXPECT_EQ(form().dxSnooze->currentText(), u"5 minutes"_s);
    EXPECT_EQ(form().dxSnooze->itemText(11), u"1 week"_s);
    EXPECT_EQ(sound.played, QStringList{u"/sounds/Reminder.wav"_s});
    EXPECT_EQ(restored, 1);

    tasks.tmrAlarmTimer();
    EXPECT_EQ(sound.played.size(), 1);
    EXPECT_EQ(restored, 2);

    // Moves the author's time of this task to 5 March, so only the first task is still due and the
    // count drops from 2 to 1.
    tasks.SetTaskAlarms({made}, later);
    tasks.RefreshAlarms();
    EXPECT_EQ(form().windowTitle(), u"Reminders: 1"_s);

    db().exec(u"UPDATE xr_Task SET AlarmDateTime = NULL, AlarmAuthorDateTime = NULL"_s);
    tasks.tmrAlarmTimer();
    EXPECT_FALSE(form().isVisible());
    // The tick before hid the window, so this reminder makes it appear anew and the sound count
    // goes from 1 to 2.
    tasks.SetTaskAlarms({made}, past);
    tasks.tmrAlarmTimer();
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(sound.played.size(), 2);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// "1 week" moves each of the user's own times of the chosen tasks to a week from now; the other
// person's time stays, and with nothing left the window goes.
TEST_F(ReminderFormTest, SnoozingAWeekMovesTheUsersOwnTimes)
{
    // The first task is due through AlarmDateTime, the second through AlarmAuthorDateTime and the
    // third through both; the two later values belong to user 7 and must survive.
    const qint64 mine = addTask(u"mine"_s, 1, 7, past, later);
    const qint64 made = addTask(u"made by me"_s, 7, 1, later, past);
    const qint64 both = addTask(u"mine and made by me"_s, 1, 1, past, past);
    tasks.tmrAlarmTimer();
    form().grdData->selectAll();
    // Entry 11 is 1 week: 2 March 10:00 on the fixture's clock becomes 9 March 10:00.
    form().dxSnooze->setCurrentIndex(11);
    form().btnOK->click();
    const QString week = u"2026-03-09 10:00:00"_s;
    EXPECT_EQ(column(mine, u"AlarmDateTime"_s).toString(), week);
    EXPECT_EQ(column(mine, u"AlarmAuthorDateTime"_s).toString(), later);
    EXPECT_EQ(column(made, u"AlarmDateTime"_s).toString(), later);
    EXPECT_EQ(column(made, u"AlarmAuthorDateTime"_s).toString(), week);
    EXPECT_EQ(column(both, u"AlarmDateTime"_s).toString(), week);
    EXPECT_EQ(column(both, u"AlarmAuthorDateTime"_s).toString(), week);
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(handled, 1);
}

TEST_F(ReminderFormTest, DismissWithoutSelectionTakesTheFocusedRowOnly)
{
    const qint64 first = addTask(u"first"_s, 1, 7, past, {});
    const qint64 second = addTask(u"second"_s, 1, 1, past, past);
    tasks.tmrAlarmTimer();
    focusOnly(second);
    form().btnCancel->click();
    // User 1 is both responsible and creator here, so one dismissal clears both columns.
    EXPECT_TRUE(column(second, u"AlarmDateTime"_s).isNull());
    EXPECT_TRUE(column(second, u"AlarmAuthorDateTime"_s).isNull());
    EXPECT_EQ(column(first, u"AlarmDateTime"_s).toString(), past);
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(form().windowTitle(), u"Reminders: 1"_s);
    EXPECT_EQ(form().grdData->rowCount(), 1);

    // Snoozing without a selection does the same.
    focusOnly(first);
    // Entry 0 is 5 minutes: 10:00 becomes 10:05, which is still to come, so nothing is due and the
    // window hides.
    form().dxSnooze->setCurrentIndex(0);
    form().btnOK->click();
    EXPECT_EQ(column(first, u"AlarmDateTime"_s).toString(), u"2026-03-02 10:05:00"_s);
    EXPECT_FALSE(form().isVisible());
}

TEST_F(ReminderFormTest, DismissAllEmptiesTheListAndClosesTheWindow)
{
    const qint64 first = addTask(u"first"_s, 1, 7, past, {});
    const qint64 second = addTask(u"second"_s, 7, 1, later, past);
    tasks.tmrAlarmTimer();
    focusOnly(first);
    form().btnDismissAll->click();
    EXPECT_TRUE(column(first, u"AlarmDateTime"_s).isNull());
    EXPECT_TRUE(column(second, u"AlarmAuthorDateTime"_s).isNull());
    // This time belongs to the responsible user 7, so dismissing the reminders of user 1 leaves
    // it.
    EXPECT_EQ(column(second, u"AlarmDateTime"_s).toString(), later);
    EXPECT_TRUE(tasks.qrAlarm->isEmpty());
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(handled, 1);
}

TEST_F(ReminderFormTest, GoToTaskShowsItInTheTasksSection)
{
    addTask(u"first"_s, 1, 7, past, {});
    const qint64 second = addTask(u"second"_s, 7, 1, {}, past);
    tasks.tmrAlarmTimer();
    focusOnly(second);
    // The tick has already raised the count by showing the window; from zero, the check below sees
    // the button's call alone.
    restored = 0;
    form().btnShowTask->click();
    EXPECT_EQ(shownTasks, QStringList{u"%1|7|2026-03-02 09:00|2026-03-02 18:00"_s.arg(second)});
    EXPECT_EQ(restored, 1);
    // The window stays: nothing was handled.
    EXPECT_TRUE(form().isVisible());
}

TEST(ReminderSnooze, EachChoiceRemindsAgainAtItsTime)
{
    // Ten minutes before midnight near a month's end, so the choices cross both borders: choice 1
    // (10 minutes) lands on 31 March 00:00 and choice 9 (two days) on 1 April 23:50.
    const QDateTime now = at("2026-03-30 23:50:00");
    // One time per choice, in index order; a choice added without a time here would leave a null
    // pointer at the end.
    const char *const expected[TfrmReminder::SnoozeChoices] = {
        "2026-03-30 23:55:00", "2026-03-31 00:00:00", "2026-03-31 00:05:00", "2026-03-31 00:20:00",
        "2026-03-31 00:50:00", "2026-03-31 01:50:00", "2026-03-31 03:50:00", "2026-03-31 07:50:00",
        "2026-03-31 23:50:00", "2026-04-01 23:50:00", "2026-04-02 23:50:00", "2026-04-06 23:50:00",
        "2026-04-13 23:50:00",
    };
    for (int choice = 0; choice < TfrmReminder::SnoozeChoices; ++choice)
        EXPECT_EQ(TfrmReminder::SnoozeUntil(choice, now).toString(u"yyyy-MM-dd HH:mm:ss"_s),
                  QString::fromLatin1(expected[choice]))
            << choice;
}

// The program's sound: its library in the program folder, loaded at the first sound; what cannot
// be played is told afterwards, from the event loop.
TEST(ReminderSoundLibrary, TellsWhyAFileCannotBePlayed)
{
    const QString junk = morvane::test::scratchDir() + u"/junk.wav"_s;
    {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a sound at all");
    }
    struct Case
    {
        QString folder;
        QString file;
        QString reason; // a part of it
    } const cases[] = {
        {morvane::test::binDir(), u"/nowhere/Reminder.wav"_s, u"No such file"_s},
        {morvane::test::binDir(), junk, u"not a WAV sound file"_s},
        {morvane::test::scratchDir(), morvane::test::binDir() + u"/Reminder.wav"_s, u"libMorvaneSound.so"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Each case gets its own player, because the folder given here is where the library is
        // looked for; the third case names the scratch folder, so the reason is about the library
        // and not the sound file.
        TReminderSound sound(c.folder);
        QStringList reasons;
        sound.Play(c.file, [&](const QString &reason) { reasons << reason; });
        EXPECT_TRUE(reasons.isEmpty()); // never from inside the call
        // Events are handled in slices of up to 50 ms until a reason arrives; the ten second limit
        // turns a lost callback into a failed check instead of a hang.
        const QDeadlineTimer deadline(10000);
        while (reasons.isEmpty() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_EQ(reasons.size(), 1);
        EXPECT_TRUE(reasons.front().contains(c.reason)) << reasons.front().toStdString();
    }
}

// A file that looks like a WAV sound but is none is told each time it is played.
TEST(ReminderSoundLibrary, ABrokenSoundIsToldAgainAtEveryPlay)
{
    const QString broken = morvane::test::scratchDir() + u"/broken.wav"_s;
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The length is given because the header contains zero bytes, at which a plain C string
        // would end: 4 + 4 + 4 = 12 bytes, then 64 bytes of filler.
        file.write(QByteArray("RIFF\x24\0\0\0WAVE", 12) + QByteArray(64, 'x'));
    }
    // One player serves both plays, so the second shows that an earlier failure does not silence a
    // later one.
    TReminderSound sound(morvane::test::binDir());
    QStringList reasons;
    for (int play = 1; play <= 2; ++play) {
        sound.Play(broken, [&](const QString &reason) { reasons << reason; });
        const QDeadlineTimer deadline(10000);
        // Waits for the total to reach the play's number: one reason after the first play, two
        // after the second.
        while (reasons.size() < play && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(reasons, (QStringList{u"the sound cannot be decoded"_s, u"the sound cannot be decoded"_s}));
}
