// The reminders of the task data module: the due-reminder query, its two update statements and
// the periodic check.
#include "TaskDataModule.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "Error.h"
#include "OptionValues.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "UserQuestions.h"

#include <QTimer>

#include <algorithm>

#include <utility>

using namespace Qt::StringLiterals;
using namespace list_types;
using morvane::db::DataSet;
using morvane::i18n::msg;

// Neither engine takes a table name before a column of SET.
const QString TdmTask::qrAlarmUpdate = u"UPDATE xr_Task Set AlarmDateTime = :Alarm where "
                                       u"xr_task.ID = :id and xr_Task.Manager_id = :CurrentUser"_s;
// The creator's counterpart of qrAlarmUpdate. The user check in each WHERE lets a caller run both
// for one task: if the user made it but another is responsible, only this one matches; if he is
// both, both times are set.
const QString TdmTask::qrAlarmUpdate1 = u"UPDATE xr_Task Set AlarmAuthorDateTime = :Alarm where "
                                        u"xr_task.ID = :id and xr_Task.RecordCreator_id = :CurrentUser"_s;

namespace {

// Ends in an open WHERE, so a condition has to be appended before it can run. The outer joins keep
// a task whose sale, result or other joined row is missing.
const QString alarmSelect =
    u"SELECT DISTINCT xr_Task.Name, xr_Task.Type_id, xr_Task.Result_id, xr_Task.Sale_id, "
    u"xr_Task.StartDateTime, xr_Task.EndDateTime, xr_Task.CompletedDateTime, xr_Task.AlarmDateTime, "
    u"xr_Task.AlarmAuthorDateTime, xr_Task.Priority_id, xr_Task.TaskState_ID, xr_Task.DonePercent, "
    u"xr_Task.RecordCreator_id, xr_Task.CreateDate, xr_Task.RecordModifier_id, xr_Task.EditDate, "
    u"xr_Task.Manager_ID, xr_Task.isTask, xr_TaskState.Name AS StateName, xr_TaskState.isFinish, "
    u"xr_TaskState.isStart, xr_TaskState.Color, xr_TaskResult.Name AS ResultName, "
    u"xr_TaskType.Name AS TypeName, xr_Sale.Name AS SaleName, Responsible.Name AS ResponsibleName, "
    u"xr_Task.ID, xr_Department.Name AS DepartmentName, xr_Task.isAppointment, "
    u"xr_TaskPriority.Name AS PriorityName "
    u"FROM xr_Task LEFT OUTER JOIN xr_Sale ON xr_Task.Sale_id = xr_Sale.id "
    u"LEFT OUTER JOIN xr_Contact Responsible ON xr_Task.Manager_ID = Responsible.id "
    u"LEFT OUTER JOIN xr_Department ON Responsible.Department_id = xr_Department.id "
    u"LEFT OUTER JOIN xr_TaskPriority ON xr_Task.Priority_id = xr_TaskPriority.id "
    u"LEFT OUTER JOIN xr_TaskResult ON xr_Task.Result_id = xr_TaskResult.ID "
    u"LEFT OUTER JOIN xr_TaskState ON xr_Task.TaskState_ID = xr_TaskState.ID "
    u"LEFT OUTER JOIN xr_TaskType ON xr_Task.Type_id = xr_TaskType.ID "
    u"WHERE "_s;

// Due for the user: his own tasks by the responsible's time, the tasks he made by the creator's.
const QString alarmDue = u"(((xr_Task.Manager_ID = :Contact_id) AND (xr_Task.AlarmDateTime <= :Now)) OR "
                         u"((xr_Task.RecordCreator_id = :Contact_id) AND "
                         u"(xr_Task.AlarmAuthorDateTime <= :Now)))"_s;

// A joined or read-only column of the window's grid, headed by the translated key.
ListField Labelled(const char *name, morvane::db::FieldType type, int size, const char *label)
{
    return {name, type, size, false, {}, label, false};
}

// The minutes between checks, held within 1 to 3600, and 1 without options. A setting of 0 becomes
// 1, so the timer does not fire without pause; the upper bound gives 3600 * 60000 = 216,000,000
// ms, which still fits an int.
int alarmIntervalMinutes()
{
    const morvane::core::OptionValues *options = morvane::core::CurrentOptions();
    return options ? std::clamp(options->alarmCheckInterval, 1, 3600) : 1;
}

// Sets a flag for as long as it lives, so that a tick inside a nested loop knows.
class TFlagScope
{
public:
    // Remembers the earlier value instead of just clearing the flag, so scopes can nest: with the
    // flag already true, the inner scope restores true and only the outer one restores false.
    explicit TFlagScope(bool &flag) : m_flag(flag), m_was(std::exchange(flag, true)) {}
    ~TFlagScope() { m_flag = m_was; }
    TFlagScope(const TFlagScope &) = delete;
    TFlagScope &operator=(const TFlagScope &) = delete;

private:
    bool &m_flag;
    bool m_was;
};

} // namespace

// The timer is made here but not started; RestartAlarmTimer does that. This has to run before the
// methods that refresh, dismiss or restart, as they use qrAlarm and tmrAlarm unchecked.
void TdmTask::CreateAlarms()
{
    qrAlarm = CreateList(this, "qrAlarm", alarmSelect + alarmDue,
                         {{"Name", Str, 400, false, {}, "TaskName", false},
                          ShownField("Type_id", Int),
                          ShownField("Result_id", Int),
                          ShownField("Sale_id", Int),
                          Labelled("StartDateTime", Date, 0, "Start time"),
                          Labelled("EndDateTime", Date, 0, "End time"),
                          Labelled("CompletedDateTime", Date, 0, "Actual end time"),
                          ShownField("AlarmDateTime", Date),
                          ShownField("AlarmAuthorDateTime", Date),
                          ShownField("Priority_id", Int),
                          ShownField("TaskState_ID", Int),
                          Labelled("DonePercent", Int, 0, "Complete"),
                          ShownField("RecordCreator_id", Int),
                          ShownField("CreateDate", Date),
                          ShownField("RecordModifier_id", Int),
                          ShownField("EditDate", Date),
                          ShownField("Manager_ID", Int),
                          ShownField("isTask", Int),
                          Labelled("StateName", Str, 40, "State"),
                          ShownField("isFinish", Int),
                          ShownField("isStart", Int),
                          ShownField("Color", Int),
                          Labelled("ResultName", Str, 40, "Result"),
                          Labelled("TypeName", Str, 40, "Type"),
                          Labelled("SaleName", Str, 0, "SaleName"),
                          Labelled("ResponsibleName", Str, 152, "Responsible person"),
                          ShownField("DepartmentName", Str),
                          ShownField("isAppointment", Int),
                          Labelled("PriorityName", Str, 50, "Priority")});
    // The rows are for showing only; snoozing and dismissing write through SetTaskAlarms.
    qrAlarm->setReadOnly(true);
    tmrAlarm = new QTimer(this);
    tmrAlarm->setObjectName(u"tmrAlarm"_s);
    connect(tmrAlarm, &QTimer::timeout, this, &TdmTask::tmrAlarmTimer);
}

// AlarmClock, when set, replaces the system time as the moment the reminder times are compared
// with.
QDateTime TdmTask::AlarmNow() const
{
    return AlarmClock ? AlarmClock() : QDateTime::currentDateTime();
}

// Takes over the current interval setting. The wait starts anew with this call: at 5 minutes the
// next tick comes 5 minutes from now, not at once.
void TdmTask::RestartAlarmTimer()
{
    tmrAlarm->stop();
    tmrAlarm->setInterval(alarmIntervalMinutes() * 60000);
    tmrAlarm->start();
}

void TdmTask::tmrAlarmTimer()
{
    // A tick that comes while a box of the reminders waits for the user leaves it alone, and one
    // inside another window's write waits for the next: no box may open there.
    if (!m_connection.Connected() || m_alarmBoxOpen || m_alarmTicking ||
        morvane::db::OpenTransactionCount() > 0)
        return;
    // Holds through the whole refresh and any box it opens, so a nested tick returns at once and
    // RefreshAlarms can tell a tick from a direct call.
    const TFlagScope ticking(m_alarmTicking);
    try {
        RefreshAlarms();
    } catch (const morvane::Abort &) {
        // RefreshAlarms has already logged the failure; the window is neither shown nor hidden on
        // a list that was not read.
        return;
    } catch (const std::exception &e) {
        // Nothing may leave a timer's handler; the next tick tries again.
        qWarning("The reminder check failed: %s", qUtf8Printable(morvane::errorText(e)));
        return;
    }
    // A good read ends the run of failures, so the next failing tick opens a box again.
    m_alarmErrorShown = false;
    if (!ReminderWindow)
        return;
    // RefreshAlarms has already passed the count on; showing or hiding the window is left to the
    // tick, so a direct refresh does neither.
    if (qrAlarm->isEmpty())
        ReminderWindow->HideReminders();
    else
        ReminderWindow->ShowReminders(qrAlarm->recordCount());
}

// Reads the reminders due now for the current user and passes their count to the window. A failure
// leaves as Abort, after it was logged here, so that a caller does not go on with an unread list.
void TdmTask::RefreshAlarms()
{
    qrAlarm->disableControls();
    try {
        qrAlarm->close();
        qrAlarm->clearParams();
        QString sql = alarmSelect;
        if (!CurrentUserIsAdmin)
            sql += TdmAdmin::RightsClause(u"xr_Task"_s, u"xr_admTaskRight"_s) + u" AND "_s;
        // The parentheses around alarmDue make the rights clause limit both halves of its OR.
        qrAlarm->setSql(sql + alarmDue);
        qrAlarm->setParam(u"Contact_id"_s, CurrentUserId);
        qrAlarm->setParam(u"Now"_s, AlarmNow());
        qrAlarm->setConnection(&m_connection.ADOConnection());
        qrAlarm->open();
    } catch (const std::exception &e) {
        // Undone before the box opens, so the bound controls are not left frozen while the user
        // reads it.
        qrAlarm->enableControls();
        qWarning("The due reminders cannot be read: %s", qUtf8Printable(morvane::errorText(e)));
        // A tick failing again says nothing new: the first box of the run has said it.
        if (!(m_alarmTicking && m_alarmErrorShown)) {
            // On the first failing tick the flag is false, so the box opens and the flag turns
            // true; the second finds both flags true and only logs. A direct refresh outside a
            // tick opens its box each time and leaves the flag as it was.
            m_alarmErrorShown = m_alarmErrorShown || m_alarmTicking;
            ShowAlarmMessage(msg(u"msgUpdateAlarmError"_s) + morvane::errorText(e), mtError);
        }
        throw morvane::Abort();
    }
    qrAlarm->enableControls();
    if (ReminderWindow)
        ReminderWindow->RemindersCounted(qrAlarm->recordCount());
}

// Sets the reminder time of the tasks, or clears it with a null alarm: in SQL a null is not <=
// Now, so alarmDue no longer picks the task. The commit follows the last id, and the loaded
// qrAlarm is not reread here.
void TdmTask::SetTaskAlarms(const QVariantList &taskIds, const QVariant &alarm)
{
    morvane::db::Connection &db = m_connection.ADOConnection();
    morvane::db::Transaction transaction(db);
    for (const QVariant &id : taskIds) {
        const morvane::db::Params params{
            {u"Alarm"_s, alarm}, {u"id"_s, id}, {u"CurrentUser"_s, CurrentUserId}};
        db.exec(qrAlarmUpdate, params);
        db.exec(qrAlarmUpdate1, params);
    }
    transaction.commit();
}

// Works on the rows of the last refresh; a reminder that fell due since then stays. The null alarm
// passed on is what dismisses them.
void TdmTask::DismissAllAlarms()
{
    QVariantList ids;
    qrAlarm->disableControls();
    for (qrAlarm->first(); !qrAlarm->eof(); qrAlarm->next())
        ids << qrAlarm->field(u"ID"_s).value();
    qrAlarm->enableControls();
    SetTaskAlarms(ids, QVariant());
}

void TdmTask::PlayReminderSound()
{
    const morvane::core::OptionValues *options = morvane::core::CurrentOptions();
    const QString file = options ? options->alarmFileName : QString();
    if (file.isEmpty() || !ReminderSound)
        return;
    // The failure may be reported after this method has returned, so the lambda keeps its own copy
    // of the file name.
    ReminderSound->Play(file, [this, file](const QString &reason) {
        // The menu captions as the user reads them, without their accelerator marks.
        const auto caption = [](const QString &key) { return msg(key).remove(u'&'); };
        ShowAlarmMessage(morvane::i18n::msgFormat(u"msgCantPlayReminder"_s, file, caption(u"Tools"_s),
                                                  caption(u"General settings"_s), reason),
                         mtWarning);
    });
}

void TdmTask::ShowAlarmMessage(const QString &text, TMsgDlgType type)
{
    // Timers still fire while the box waits for its answer; the flag makes tmrAlarmTimer return
    // until it is closed.
    const TFlagScope open(m_alarmBoxOpen);
    AskUser(text, type, {mbOK}, 0, mbOK);
}
