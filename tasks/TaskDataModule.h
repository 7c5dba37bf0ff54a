#pragma once

// The task data module: the reference lists of tasks (types, results, states, roles, priorities),
// written through the generic writer.

#include "DataSet.h"
#include "DataSource.h"
#include "MessageDlgKinds.h"
#include "TaskReminders.h"

#include <QDateTime>
#include <QObject>

#include <functional>

class QTimer;

class TdmConnection;
class TdmModify;

class TdmTask : public QObject
{
    Q_OBJECT
public:
    TdmTask(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr);

    // Opens (or reopens) a list of this module on the program's connection.
    void Open(morvane::db::DataSet &list);

    morvane::db::DataSet *cdTaskType;
    morvane::db::DataSet *cdTaskResult; // with TaskTypeName
    morvane::db::DataSet *cdTaskState;
    morvane::db::DataSet *cdTaskRole;
    morvane::db::DataSet *cdTaskPriority;
    morvane::db::DataSource *dsTaskType; // the type list of the task-result dialog

    // The task rows the work timer writes (StartCounter, RealWork), saved through the writer.
    morvane::db::DataSet *cdTask;
    // Today's tasks of the current user for the tray menu, built by RefreshTrayTasks.
    morvane::db::DataSet *qrTrayTask;

    // Opens cdTask with the tasks of manager that meet [from, to].
    void OpenTasks(const QVariant &managerId, const QDateTime &from, const QDateTime &to);
    // Rebuilds and reopens qrTrayTask for now; answers whether one of its tasks has its timer
    // running (the tray picture).
    bool RefreshTrayTasks(const QDateTime &now);

signals:
    // A task state was saved or deleted: the tasks section reloads its state colours.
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
