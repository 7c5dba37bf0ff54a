// The reminders as the program wires them into the main window: the start-up checks once at
// once, the settings only restart the timer, and the window's commands reach the tasks section
// through the main window's section registry.
#include "ReminderWiring.h"

#include "AdminDataModule.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "MainForm.h"
#include "OptionValues.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "TaskDataModule.h"
#include "WebButton.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;

// Runs the reminder wiring with a fixed clock and a recording section in place of the real tasks
// list. The database holds one task whose reminder is a minute overdue, so a check has exactly one
// thing to report. The wiring hooks itself into the form and the task module; commands clicked in
// its window travel through the form to the registered section, which notes the request in shown
// or counts a reload. The wiring is created last and destroyed first, since it is built on the
// form and the task module.
class ReminderWiring : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        CurrentUserIsAdmin = true;
        db().execScript(uR"(
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskState (ID, Name) VALUES (1, 'Open');
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, RecordCreator_id, StartDateTime,
  EndDateTime, AlarmDateTime) VALUES (40, 'Call the bank', 1, 1, 1, 1, 1, '2026-03-02 09:00:00',
  '2026-03-02 18:00:00', '2026-03-02 09:59:00');
)"_s);
        // Counted in minutes: 5 here gives the 300000 ms the first test expects. Only a pointer to
        // options is handed over, so TearDown clears it before the member dies.
        options.alarmCheckInterval = 5;
        morvane::core::SetCurrentOptions(&options);
        // Freezes the time at 10:00, one minute after the reminder at 09:59, so the result does
        // not depend on the day of the run.
        tasks.AlarmClock = [] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); };
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        // A stand-in for the tasks section: what the main window hands it is noted.
        TSectionDef section;
        section.Id = SectionId::Tasks;
        section.CreateFrame = [](QWidget *host) { return new QWidget(host); };
        section.ShowAtRecord = [this](QWidget *, const QVariant &record) {
            const TRecordRequest request = record.value<TRecordRequest>();
            // Flattens the request to id, contact, start and end, for example 40|1|2026-03-02
            // 09:00|2026-03-02 18:00, so one string comparison covers all four. A missing key
            // would show as 0 or an empty part.
            shown << u"%1|%2|%3|%4"_s.arg(request.value(u"id"_s).toInt())
                         .arg(request.value(u"ContactId"_s).toInt())
                         .arg(request.value(u"DateFrom"_s).toDateTime().toString(u"yyyy-MM-dd HH:mm"_s),
                              request.value(u"DateTo"_s).toDateTime().toString(u"yyyy-MM-dd HH:mm"_s));
            return true;
        };
        section.Reload = [this](QWidget *) { ++reloads; };
        Sections().Register(section);
        wiring = std::make_unique<TReminderWiring>(*form, tasks, morvane::test::binDir());
    }
    void TearDown() override
    {
        // Must precede the form's reset: the wiring was given a reference to the form and on its
        // way out clears the form's RestartTaskReminder.
        wiring.reset();
        form.reset();
        Sections().Unregister(SectionId::Tasks);
        morvane::core::SetCurrentOptions(nullptr);
        DataModuleDatabaseTest::TearDown();
    }

    // Asked for afresh at each use. The tests assert it is not null after RestartTaskReminder
    // before they touch it.
    TfrmReminder *window() { return wiring->Window().Form(); }

    TdmAdmin admin{connection, modify};

    TdmSales sales{connection, modify, admin};

    TdmTask tasks{connection, modify, admin, sales};
    morvane::core::OptionValues options;
    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<TReminderWiring> wiring;
    QStringList shown;
    int reloads = 0;
};

TEST_F(ReminderWiring, TheStartUpChecksOnceAndTheSettingsOnlyRestartTheTimer)
{
    ASSERT_TRUE(form->RestartTaskReminder);
    EXPECT_NE(tasks.ReminderSound, nullptr);
    form->RestartTaskReminder();
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->windowTitle(), u"Напоминаний: 1"_s); // the main window reads its language: Russian
    EXPECT_TRUE(tasks.tmrAlarm->isActive());
    EXPECT_EQ(tasks.tmrAlarm->interval(), 300000);

    // Hiding the window makes a second check visible: the task is still due, so another check
    // would bring the window back. It stays hidden while the interval moves to 2 minutes, 120000
    // ms.
    window()->hide();
    options.alarmCheckInterval = 2;
    form->RestartTaskReminder();
    EXPECT_FALSE(window()->isVisible());
    EXPECT_EQ(tasks.tmrAlarm->interval(), 120000);

    // Destroys the wiring while the form and the task module live on, to show that it takes back
    // its callback, timer and window pointer.
    wiring.reset();
    EXPECT_FALSE(form->RestartTaskReminder);
    EXPECT_FALSE(tasks.tmrAlarm->isActive());
    EXPECT_EQ(tasks.ReminderWindow, nullptr);
}

TEST_F(ReminderWiring, GoToTaskAndDismissReachTheTasksSection)
{
    form->RestartTaskReminder();
    ASSERT_NE(window(), nullptr);
    window()->btnShowTask->click();
    EXPECT_EQ(shown, QStringList{u"40|1|2026-03-02 09:00|2026-03-02 18:00"_s});
    EXPECT_EQ(form->CurrentSection(), SectionId::Tasks);

    // Shown, the tasks section lists the changed reminder times again.
    window()->btnCancel->click();
    // Dismissing stores NULL as the reminder time and leaves the task itself in place. The section
    // is current from the step before, and it is reloaded exactly once.
    EXPECT_TRUE(db().scalar(u"SELECT AlarmDateTime FROM xr_Task WHERE ID = 40"_s).isNull());
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(window()->isVisible());
}
