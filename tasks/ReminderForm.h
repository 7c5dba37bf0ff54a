#pragma once

// The reminder window: the due reminders of the user in a stay-on-top window that never waits
// for him. He snoozes the chosen ones, dismisses them or all, or goes to a task.

#include "TaskReminders.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class TdmTask;
class TWebStyleButton;

namespace morvane::grid {
class DataGrid;
}

// What the window asks of the main window.
struct TReminderHooks
{
    // Shows the tasks section at a task: its id, its responsible as the participant, its dates.
    std::function<void(int id, int managerId, const QDateTime &start, const QDateTime &end)> ShowTaskSection;
    // Brings the main window back from the taskbar and in front.
    std::function<void()> RestoreMainWindow;
    // Reminders were snoozed or dismissed: the tasks section, when current, reloads its list.
    std::function<void()> RemindersHandled;
};

class TfrmReminder : public QWidget
{
    Q_OBJECT
public:
    TfrmReminder(TdmTask &tasks, TReminderHooks hooks);
    ~TfrmReminder() override;

    // The snooze choices in their order: the moment each one reminds again.
    static QDateTime SnoozeUntil(int choice, const QDateTime &now);
    static constexpr int SnoozeChoices = 13;

    void SetCount(int count);
    void FormShow();
    void btnOKClick();
    void btnCancelClick();
    void btnDismissAllClick();
    void btnShowTaskClick();
    void AfterReminderAction();
    void ShowReminderTask();

    morvane::grid::DataGrid *grdData = nullptr;
    QLabel *lblRemindAfter = nullptr;
    QComboBox *dxSnooze = nullptr;
    TWebStyleButton *btnOK = nullptr;
    TWebStyleButton *btnCancel = nullptr;
    TWebStyleButton *btnDismissAll = nullptr;
    TWebStyleButton *btnShowTask = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void Retranslate();
    // The ids of the selected rows, or of the focused row when none is selected.
    QVariantList ChosenTasks() const;
    // Runs an update; a failure is told and nothing changed.
    bool Update(const std::function<void()> &update);

    TdmTask &m_tasks;
    TReminderHooks m_hooks;
    int m_count = 0;
    bool m_bound = false;
};

// The reminder window as the task data module reaches it, made on the first due reminder.
class TReminderWindow final : public IReminderWindow
{
public:
    TReminderWindow(TdmTask &tasks, TReminderHooks hooks);
    ~TReminderWindow() override;
    TReminderWindow(const TReminderWindow &) = delete;
    TReminderWindow &operator=(const TReminderWindow &) = delete;

    void HideReminders() override;
    void ShowReminders(int count) override;
    void RemindersCounted(int count) override;

    // Null until the first due reminder.
    TfrmReminder *Form() const { return m_form; }

private:
    TdmTask &m_tasks;
    TReminderHooks m_hooks;
    QPointer<TfrmReminder> m_form;
};
