#pragma once

// The task data module: the task list and its handlers (stamps, rights, the sale move of a
// process step, the tray, the status-change notification), the contacts of a task, the task
// dictionaries, and the business processes with their steps and links.

#include "DataSet.h"
#include "DataSource.h"
#include "MessageDlgKinds.h"
#include "TaskReminders.h"
#include "Types.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class TdmAdmin;
class QTimer;

class TdmConnection;
class TdmModify;
class TdmSales;

class TdmTask : public QObject
{
    Q_OBJECT
public:
    TdmTask(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin, TdmSales &sales,
            QObject *parent = nullptr);

    // Opens (or reopens) a list of this module on the program's connection.
    void Open(morvane::db::DataSet &list);

    morvane::db::DataSet *cdTaskType;
    morvane::db::DataSet *cdTaskResult; // with TaskTypeName
    morvane::db::DataSet *cdTaskState;
    morvane::db::DataSet *cdTaskRole;
    morvane::db::DataSet *cdTaskPriority;
    morvane::db::DataSource *dsTaskType;
    morvane::db::DataSource *dsTaskResult;
    morvane::db::DataSource *dsTaskState;
    morvane::db::DataSource *dsTaskRole;
    morvane::db::DataSource *dsTaskPriority;

    // The section's task list; its SQL is TaskListSelect() followed by the section's conditions.
    morvane::db::DataSet *cdTask;
    // Contact rows of one task (parameter task_id).
    morvane::db::DataSet *cdContactInTask;
    morvane::db::DataSource *dsContactInTask;
    morvane::db::DataSet *cdProcess;
    morvane::db::DataSource *dsProcess;
    // Steps and links of one process (parameter Process_id).
    morvane::db::DataSet *cdProcessItem;
    morvane::db::DataSource *dsProcessItem;
    morvane::db::DataSet *cdProcessItemLink;
    morvane::db::DataSource *dsProcessItemLink;
    // Contact rows of the task a follow-up task comes from (parameter oldTask_id), read directly.
    morvane::db::DataSet *qrContactsInOldTask;
    // Today's tasks of the current user for the tray menu, built by RefreshTrayTasks.
    morvane::db::DataSet *qrTrayTask;

    // The list's SELECT DISTINCT of every field of cdTask with its joins, ending in " WHERE ";
    // restricted, a responsible's department needs the user's read right on him (:Contact_id,
    // :NoAccess).
    static QString TaskListSelect(bool restricted = false);
    // Whether the planned or the actual interval of a task meets [:S, :E].
    static QString PeriodClause();
    // The contacts of one task (:task_id); restricted, the ones the user may not read show only
    // their name (:Contact_id, :NoAccess).
    static QString ContactInTaskSql(bool restricted);

    // Rebuilds and reopens qrTrayTask for now and sets the tray picture; answers whether one of its
    // tasks has its timer running. Nothing while the tray icon is hidden (answers false).
    bool RefreshTrayTasks(const QDateTime &now);

    // The task writer's parameter callback: the stamps, on the row and on the statement.
    void StampTaskParams(morvane::db::DataSet &task, morvane::db::Params &params);

    // Working state of the task list: 1 once cdTask entered insert state, 2 once it entered edit;
    // the state, responsible and name of the task when its edit began.
    int TaskEditMode = 0;
    QVariant OldStateId;
    QVariant OldManagerId;
    QString OldName;

    // What the data side needs of the tasks section; the section sets these when it is created.
    // Unset members count as "no section".
    struct TSectionHooks
    {
        std::function<bool()> SectionExists;
        std::function<void(qint64 taskId)> SendTaskByEmail;
        // Refills the schedule when the section is shown with its schedule visible.
        std::function<void()> RefillScheduleIfShown;
    };
    TSectionHooks SectionHooks;
    // More rows of the same save (the section's description, contacts and additional values):
    // written inside the task's own transaction, after its row and rights.
    std::function<void(qint64 id, bool inserted)> TaskFollowUp;

    // The main window's task-timer tray icon, set by the tray. Without isVisible the icon counts
    // as visible.
    struct TTrayIconHooks
    {
        std::function<bool()> isVisible;
        std::function<void(int image)> setImage; // 1: no timer runs, 2: a timer runs
    };
    TTrayIconHooks TrayIcon;

private:
    void taskBeforePost(morvane::db::DataSet &ds);
    void taskBeforeDelete(morvane::db::DataSet &ds);
    void taskAfterPost(morvane::db::DataSet &ds);
    void contactInTaskBeforePost(morvane::db::DataSet &ds);
    void processItemLinkBeforePost(morvane::db::DataSet &ds);
    void refillSchedule();

    TdmModify &m_modify;
    TdmAdmin &m_admin;
    TdmSales &m_sales;

signals:
    // A task state was saved or deleted: the tasks section rebuilds its status links.
    void TaskStatesChanged();

private:
    TdmConnection &m_connection;

    // ---- Reminders (TaskAlarms.cpp) ----
public:
    // The due reminders of the current user, read again by RefreshAlarms.
    morvane::db::DataSet *qrAlarm = nullptr;
    // Set the responsible's and the creator's reminder time of a task of the current user
    // (:Alarm, :id, :CurrentUser).
    static const QString qrAlarmUpdate;
    static const QString qrAlarmUpdate1;
    // Periodic; each tick reads the clock and asks the database what is due.
    QTimer *tmrAlarm = nullptr;
    // Sets the timer to the general settings' reminder interval and (re)starts it.
    void RestartAlarmTimer();
    // Shows or hides the reminder window by what is due now. Nothing while the connection is
    // closed or while a box of the reminders is open.
    void tmrAlarmTimer();
    // Reopens qrAlarm. A failure shows "msgUpdateAlarmError" and throws Abort; when it comes from a
    // tick, only the first of a run of failures is shown.
    void RefreshAlarms();
    // Both reminder times of the tasks that belong to the current user become alarm (null
    // dismisses), in one transaction.
    void SetTaskAlarms(const QVariantList &taskIds, const QVariant &alarm);
    // The same for every task in qrAlarm.
    void DismissAllAlarms();
    // Plays the general settings' reminder sound, when one is set; a failure is shown later.
    void PlayReminderSound();
    // A box of the reminders; ticks do nothing while it is open.
    void ShowAlarmMessage(const QString &text, TMsgDlgType type);
    QDateTime AlarmNow() const;
    // The clock the reminders read; the computer's when empty.
    std::function<QDateTime()> AlarmClock;
    IReminderWindow *ReminderWindow = nullptr; // not owned
    IReminderSound *ReminderSound = nullptr;   // not owned

private:
    void CreateAlarms();
    bool m_alarmBoxOpen = false;
    bool m_alarmTicking = false;
    bool m_alarmErrorShown = false;
};

extern TdmTask *dmTask;
