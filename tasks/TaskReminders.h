#pragma once

// What the task data module's reminders reach outside the data side: the reminder window and the
// reminder sound. The forms register both; tests hand in doubles.

#include <QString>

#include <functional>

// The reminder window as the timer sees it.
class IReminderWindow
{
public:
    virtual ~IReminderWindow() = default;
    // Hides the window when it exists.
    virtual void HideReminders() = 0;
    // Makes the window when it does not exist yet, captions it with the count, brings the main
    // window back from the taskbar and shows the window in front. Never waits for the user.
    virtual void ShowReminders(int count) = 0;
    // The due reminders were read again: a visible window renews its caption.
    virtual void RemindersCounted(int count) = 0;
};

// Plays a sound file without waiting for it.
class IReminderSound
{
public:
    virtual ~IReminderSound() = default;
    // Starts playing the file and returns at once. When the file cannot be played, failed runs
    // later on the main thread with the reason.
    virtual void Play(const QString &fileName, std::function<void(const QString &reason)> failed) = 0;
};
