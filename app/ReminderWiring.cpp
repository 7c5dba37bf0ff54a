#include "ReminderWiring.h"

#include "MainForm.h"
#include "SectionRegistry.h"
#include "TaskDataModule.h"

#include <QTimer>

#include <utility>

namespace {

TReminderHooks mainWindowHooks(TfrmMain &main)
{
    TReminderHooks hooks;
    hooks.ShowTaskSection = [&main](int id, int managerId, const QDateTime &start, const QDateTime &end) {
        main.ShowTaskSection(id, managerId, start, end);
    };
    hooks.RestoreMainWindow = [&main] {
        if (main.isMinimized())
            main.setWindowState(main.windowState() & ~Qt::WindowMinimized);
        main.raise();
        main.activateWindow();
    };
    // The tasks section, when it is the one shown, lists the reminder times it changed.
    hooks.RemindersHandled = [&main] {
        if (main.CurrentSection() != SectionId::Tasks)
            return;
        if (const TSectionDef *def = Sections().Find(SectionId::Tasks); def && def->Reload)
            def->Reload(main.EnsureSectionFrame(SectionId::Tasks));
    };
    return hooks;
}

} // namespace

TReminderWiring::TReminderWiring(TfrmMain &main, TdmTask &tasks, const QString &soundFolder)
    : m_main(main), m_tasks(tasks), m_sound(soundFolder), m_window(tasks, mainWindowHooks(main))
{
    m_tasks.ReminderSound = &m_sound;
    m_tasks.ReminderWindow = &m_window;
    // The first restart is the start-up's, which also checks at once; later ones follow the
    // general settings.
    m_main.RestartTaskReminder = [&tasks, startUp = true]() mutable {
        tasks.RestartAlarmTimer();
        if (std::exchange(startUp, false))
            tasks.tmrAlarmTimer();
    };
}

TReminderWiring::~TReminderWiring()
{
    m_main.RestartTaskReminder = nullptr;
    m_tasks.tmrAlarm->stop();
    m_tasks.ReminderWindow = nullptr;
    m_tasks.ReminderSound = nullptr;
}
