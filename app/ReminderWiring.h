#pragma once

// Puts the task reminders into the main window: their window and sound on the task data module,
// the start-up's one direct check and the restarts after the general settings.

#include "ReminderForm.h"
#include "ReminderSound.h"

class TdmTask;
class TfrmMain;

class TReminderWiring
{
public:
    // The sound library is looked for in soundFolder (the program folder when empty).
    TReminderWiring(TfrmMain &main, TdmTask &tasks, const QString &soundFolder = {});
    // Stops the timer and takes the window and the sound off the data module.
    ~TReminderWiring();
    TReminderWiring(const TReminderWiring &) = delete;
    TReminderWiring &operator=(const TReminderWiring &) = delete;

    TReminderWindow &Window() { return m_window; }

private:
    TfrmMain &m_main;
    TdmTask &m_tasks;
    TReminderSound m_sound;
    TReminderWindow m_window;
};
