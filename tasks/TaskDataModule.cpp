/*
 * Builds the lists behind the task section (dictionaries, tasks with their participants, processes
 * with their steps and links) and carries out their saves and deletes. The constructor ties the
 * SQL of the lists to handlers, so posting a row runs code here that writes through TdmModify and
 * settles rights through TdmAdmin. Saving a task keeps a fixed order: the rights question, the
 * write with its stamps, grants and follow-up rows, the tray if the timer changed, then the mail
 * question and the schedule. The values remembered when an edit begins are shared state: the
 * after-post step compares them with the saved row. The participant and tray queries are composed
 * anew each time they run, because they depend on who is logged in.
 */
#include "TaskDataModule.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DbError.h"
#include "Field.h"
#include "MailComposer.h"
#include "ModifyDataModule.h"
#include "OptionValues.h"
#include "RecordTables.h"
#include "SalesDataModule.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "UserQuestions.h"

#include <QDebug>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Params;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

// Stays null until other code assigns it; the constructor does not register the new module here.
TdmTask *dmTask = nullptr;

using namespace list_types;

namespace {

// The one name of the task rights table for this file: granting, checking and the tray's rights
// condition must all look at the same table, or a granted task would still be filtered out.
const QString taskRights = u"xr_admTaskRight"_s;

// Wraps a list in a data source that belongs to owner, so nobody here deletes it by hand. The name
// is read as Latin-1 and becomes the object name.
morvane::db::DataSource *sourceOf(DataSet *list, const char *name, QObject *owner)
{
    auto *source = new morvane::db::DataSource(list, owner);
    source->setObjectName(QString::fromLatin1(name));
    return source;
}

// Null and 0 are both "no id".
qint64 idOf(const QVariant &value)
{
    return value.isNull() ? 0 : value.toLongLong();
}

// Equality in which null is a value of its own: two nulls are equal, and null differs from 0 or
// from an empty text. The change checks rely on this, for example to see a timer go from null to a
// start time.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Nulls are settled before the QVariant comparison, so the answer does not depend on the types
    // the two variants carry.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

} // namespace

// Composes the SELECT up to and including its WHERE, so a caller must append at least one
// condition; the constructor appends "1 = 0" to get the columns without rows. With restricted set,
// the text holds :Contact_id and :NoAccess, and both must be given a value before opening.
QString TdmTask::TaskListSelect(bool restricted)
{
    // The department of a responsible the user may not read is not shown, as in the contact
    // pickers; the rights sub-query is read once, not per row.
    const QString department =
        restricted
            ? u"CASE WHEN Responsible.id IN (SELECT Subj_id FROM xr_admContactRight WHERE "
              u"(xr_admContactRight.CanRead = 1) AND ((xr_admContactRight.Contact_id = :Contact_id) OR "
              u"(xr_admContactRight.Group_id in (SELECT xr_ContactInGroup.Group_ID FROM xr_ContactInGroup "
              u"WHERE xr_ContactInGroup.Contact_id = :Contact_id)))) THEN xr_Department.Name "
              u"ELSE :NoAccess END AS DepartmentName"_s
            : u"xr_Department.Name AS DepartmentName"_s;
    // The join to xr_ContactInTask selects no column; it lets the appended conditions test the
    // participants. It also yields one row per participant, so a task with three contacts would
    // come three times without DISTINCT.
    return u"SELECT DISTINCT xr_Task.ID AS id, xr_Task.Name, xr_Task.Type_id, xr_Task.Result_id, "
           u"xr_Task.Sale_id, xr_Task.StartDateTime, xr_Task.EndDateTime, xr_Task.CompletedDateTime, "
           u"xr_Task.AlarmDateTime, xr_Task.TaskState_ID, xr_Task.DonePercent, xr_Task.RecordCreator_id, "
           u"xr_Task.CreateDate, xr_Task.RecordModifier_id, xr_Task.EditDate, xr_Task.Manager_ID, "
           u"xr_TaskState.Name AS StateName, xr_TaskState.isFinish, xr_TaskState.isStart, "
           u"xr_TaskState.Color, "
           u"xr_TaskResult.Name AS ResultName, xr_TaskType.Name AS TypeName, xr_Sale.Name AS SaleName, "
           u"xr_Task.isTask, Responsible.Name AS ResponsibleName, xr_Task.isAppointment, "
           u""_s +
           department +
           u", xr_Task.Priority_id, xr_TaskPriority.Name AS "
           u"PriorityName, "
           u"xr_Task.ProcessItem_id, xr_Task.Process_id, xr_Process.Name AS ProcessName, "
           u"xr_ProcessItem.Name AS ProcessItemName, Creator.Name AS CreatorName, xr_Task.StartCounter, "
           u"xr_Task.RealWork, xr_Task.Company_id, xr_Company.Name AS CompanyName, "
           u"xr_MarketingEvent.Name AS MarketingEventName, xr_Task.MarketingEvent_id, "
           u"xr_Task.AlarmAuthorDateTime, xr_Task.StatusChangedAt, xr_Task.ResultDetails, "
           u"xr_Task.StatusChangedBy_id, StatusChanger.Name AS StatusChangedName "
           u"FROM xr_Task "
           u"LEFT OUTER JOIN xr_Sale ON xr_Task.Sale_id = xr_Sale.id "
           u"LEFT OUTER JOIN xr_Contact Creator ON xr_Task.RecordCreator_id = Creator.id "
           u"LEFT OUTER JOIN xr_Company ON xr_Task.Company_id = xr_Company.id "
           u"LEFT OUTER JOIN xr_MarketingEvent ON xr_Task.MarketingEvent_id = xr_MarketingEvent.id "
           u"LEFT OUTER JOIN xr_Contact Responsible ON xr_Task.Manager_ID = Responsible.id "
           u"LEFT OUTER JOIN xr_Department ON Responsible.Department_id = xr_Department.id "
           u"LEFT OUTER JOIN xr_Process ON xr_Task.Process_id = xr_Process.id "
           u"LEFT OUTER JOIN xr_ProcessItem ON xr_Task.ProcessItem_id = xr_ProcessItem.id "
           u"LEFT OUTER JOIN xr_ContactInTask ON xr_ContactInTask.Task_id = xr_Task.ID "
           u"LEFT OUTER JOIN xr_TaskPriority ON xr_Task.Priority_id = xr_TaskPriority.id "
           u"LEFT OUTER JOIN xr_TaskResult ON xr_Task.Result_id = xr_TaskResult.ID "
           u"LEFT OUTER JOIN xr_TaskState ON xr_Task.TaskState_ID = xr_TaskState.ID "
           u"LEFT OUTER JOIN xr_TaskType ON xr_Task.Type_id = xr_TaskType.ID "
           u"LEFT OUTER JOIN xr_Contact StatusChanger ON xr_Task.StatusChangedBy_id = StatusChanger.id "
           u"WHERE "_s;
}

// The restricted form hides single columns instead of filtering rows, so the number of
// participants is the same for every user. Besides :task_id it needs :Contact_id and :NoAccess,
// which the beforeOpen handler of cdContactInTask supplies.
QString TdmTask::ContactInTaskSql(bool restricted)
{
    // Every participant is listed; of a contact the user may not read, as in the contact
    // pickers, only the name shows.
    const QString readable = TdmAdmin::RightsClause(u"xr_Contact"_s, u"xr_admContactRight"_s);
    // Gives a column its alias in both forms. The alias must stay the same, because the fields of
    // cdContactInTask are bound by these names whichever form is opened.
    const auto shown = [&](const QString &column, const QString &name) {
        return restricted
                   ? u"CASE WHEN "_s + readable + u" THEN "_s + column + u" ELSE :NoAccess END AS "_s + name
                   : column + u" AS "_s + name;
    };
    // The CASE has no ELSE, so an unreadable contact gets a null Company_id. The :NoAccess text
    // used for the other columns would not fit a numeric id.
    const QString company =
        restricted ? u"CASE WHEN "_s + readable + u" THEN xr_Contact.Company_id END AS Company_id"_s
                   : u"xr_Contact.Company_id"_s;
    return u"SELECT xr_ContactInTask.ID AS id, xr_ContactInTask.Contact_id, xr_ContactInTask.Task_id, "_s +
           shown(u"xr_Contact.Phone1"_s, u"Phone1"_s) + u", "_s +
           shown(u"xr_Contact.EMailAddress1"_s, u"EMailAddress1"_s) +
           u", xr_Contact.Name AS ContactName, "
           u"xr_ContactInTask.Description, xr_Contact.IsWorker, xr_TaskRole.Name AS RoleName, "
           u"xr_ContactInTask.TaskRole_id, "_s +
           shown(u"xr_Company.Name"_s, u"CompanyName"_s) + u", "_s + company +
           u" FROM ((xr_ContactInTask INNER JOIN xr_Contact ON xr_ContactInTask.Contact_id = xr_Contact.id) "
           u"LEFT OUTER JOIN xr_Company ON xr_Contact.Company_id = xr_Company.id) "
           u"LEFT OUTER JOIN xr_TaskRole ON xr_ContactInTask.TaskRole_id = xr_TaskRole.ID "
           u"WHERE xr_ContactInTask.task_id=:task_id"_s;
}

// Tests the overlap twice, once with the planned end and once with the completion time, both from
// the same StartDateTime. A task not yet completed has a null CompletedDateTime, whose comparisons
// are never true in SQL, so only its planned interval counts.
QString TdmTask::PeriodClause()
{
    // Three cases cover every overlap: the interval contains :S, it contains :E, or it lies wholly
    // inside the window. With Tuesday as the window, a task from Monday to Wednesday meets the
    // first two, one from Tuesday 22:00 to Wednesday meets the second, and one from 10:00 to 11:00
    // on Tuesday only the third.
    const auto meets = [](const QString &end) {
        return u"((xr_Task.StartDateTime <= :S) AND (:S <= "_s + end +
               u")) OR ((xr_Task.StartDateTime <= :E) AND (:E <= "_s + end +
               u")) OR ((:S <= xr_Task.StartDateTime) AND ("_s + end + u" <= :E))"_s;
    };
    // The outer parentheses are needed because the clause is a chain of ORs; joined to other
    // conditions with AND, it would otherwise break apart and let through rows that those
    // conditions exclude.
    return u"("_s + meets(u"xr_Task.EndDateTime"_s) + u" OR "_s + meets(u"xr_Task.CompletedDateTime"_s) +
           u')';
}

// Keeps references to the four collaborators, and the handlers set below use them long after
// construction, so all four must outlive this module. The lists are created here but not opened;
// Open does that later.
TdmTask::TdmTask(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin, TdmSales &sales,
                 QObject *parent)
    : QObject(parent), m_modify(modify), m_admin(admin), m_sales(sales), m_connection(connection)
{
    setObjectName(u"dmTask"_s);
    cdTaskType = CreateList(this, "cdTaskType", u"SELECT * FROM xr_TaskType ORDER BY Name"_s,
                            {{"Name", Str, 40, true}, {"description", Memo}});
    // Plain tables leave their saving to WireWriter with a table name and the key of the delete
    // question. Lists that need rights, grants or their own error handling get handlers written
    // out below instead.
    WireWriter(*cdTaskType, modify, u"xr_TaskType"_s, u"msgDeleteTaskType"_s);
    dsTaskType = sourceOf(cdTaskType, "dsTaskType", this);

    // The inner join leaves out a result whose type does not exist, which agrees with TaskType_id
    // being marked as required in the field list.
    cdTaskResult = CreateList(
        this, "cdTaskResult",
        u"SELECT xr_TaskResult.*, xr_TaskType.Name AS TaskTypeName FROM xr_TaskResult "
        u"INNER JOIN xr_TaskType ON xr_TaskResult.TaskType_id = xr_TaskType.ID "
        u"ORDER BY xr_TaskResult.Name"_s,
        {{"Name", Str, 40, true}, {"TaskType_id", Int, 0, true}, ShownField("TaskTypeName", Str, 40)});
    WireWriter(*cdTaskResult, modify, u"xr_TaskResult"_s, u"msgDeleteTaskResult"_s);
    dsTaskResult = sourceOf(cdTaskResult, "dsTaskResult", this);

    cdTaskState = CreateList(this, "cdTaskState", u"SELECT * FROM xr_TaskState ORDER BY Name"_s,
                             {{"Name", Str, 40, true},
                              {"Color", Int},
                              {"description", Memo},
                              {"isFinish", Int, 0, false, 0},
                              {"isStart", Int, 0, false, 0}});
    WireWriter(*cdTaskState, modify, u"xr_TaskState"_s, u"msgDeleteTaskState"_s);
    // Both a save and a delete change the set of states, so both must emit the signal; otherwise
    // the status links built from this list would go stale.
    cdTaskState->afterPost = [this](DataSet &) { emit TaskStatesChanged(); };
    cdTaskState->afterDelete = [this](DataSet &) { emit TaskStatesChanged(); };
    dsTaskState = sourceOf(cdTaskState, "dsTaskState", this);

    cdTaskRole =
        CreateList(this, "cdTaskRole", u"SELECT xr_TaskRole.* FROM xr_TaskRole ORDER BY xr_TaskRole.Name"_s,
                   {{"Name", Str, 40, true}, {"Description", Memo}});
    WireWriter(*cdTaskRole, modify, u"xr_TaskRole"_s, u"msgDeleteTaskRole"_s);
    dsTaskRole = sourceOf(cdTaskRole, "dsTaskRole", this);

    // Sorted by OrderNumber and not by name, so that priorities appear by rank.
    cdTaskPriority =
        CreateList(this, "cdTaskPriority", u"SELECT * FROM xr_TaskPriority ORDER BY OrderNumber"_s,
                   {{"Name", Str, 50, true}, {"OrderNumber", Int, 0, true}});
    WireWriter(*cdTaskPriority, modify, u"xr_TaskPriority"_s, u"msgDeleteTaskPriority"_s);
    dsTaskPriority = sourceOf(cdTaskPriority, "dsTaskPriority", this);

    // The columns of xr_Task are written; the joined names are not.
    cdTask = CreateList(this, "cdTask", TaskListSelect() + u"1 = 0"_s,
                        {{"Name", Str, 400, false, {}, "TaskName"},
                         {"Type_id", Int},
                         {"Result_id", Int},
                         {"Sale_id", Int},
                         {"StartDateTime", Date},
                         {"EndDateTime", Date},
                         {"CompletedDateTime", Date},
                         {"AlarmDateTime", Date},
                         {"TaskState_ID", Int},
                         {"DonePercent", Int},
                         {"RecordCreator_id", Int},
                         {"CreateDate", Date},
                         {"RecordModifier_id", Int},
                         {"EditDate", Date},
                         {"Manager_ID", Int},
                         ShownField("StateName", Str, 40),
                         ShownField("isFinish", Int),
                         ShownField("isStart", Int),
                         ShownField("Color", Int),
                         ShownField("ResultName", Str, 40),
                         {"TypeName", Str, 40, true, {}, nullptr, false},
                         ShownField("SaleName", Str),
                         {"isTask", Int},
                         {"ResponsibleName", Str, 152, true, {}, nullptr, false},
                         {"isAppointment", Int},
                         ShownField("DepartmentName", Str),
                         {"Priority_id", Int},
                         ShownField("PriorityName", Str, 50),
                         {"ProcessItem_id", Int},
                         {"Process_id", Int},
                         {"ProcessName", Str, 50, false, {}, "Process", false},
                         ShownField("ProcessItemName", Str, 120),
                         ShownField("CreatorName", Str),
                         {"StartCounter", Date},
                         {"RealWork", Int},
                         {"Company_id", Int},
                         {"CompanyName", Str, 80, false, {}, "Company", false},
                         ShownField("MarketingEventName", Str),
                         {"MarketingEvent_id", Int},
                         {"AlarmAuthorDateTime", Date},
                         {"StatusChangedAt", Date},
                         {"ResultDetails", Str, 200},
                         {"StatusChangedBy_id", Int},
                         ShownField("StatusChangedName", Str)});
    // Only the display changes: the field still holds minutes. A null stays blank, so that "no
    // work recorded" can be told from zero minutes.
    cdTask->field(u"RealWork"_s).displayText = [](const QVariant &minutes) {
        return minutes.isNull() ? QString() : MinutesToHoursText(minutes.toInt()).text;
    };
    // Runs before the user can change anything, so these are the stored values. taskAfterPost
    // needs them to decide whether the responsible, name or state really changed.
    cdTask->beforeEdit = [this](DataSet &ds) {
        OldStateId = ds.field(u"TaskState_ID"_s).value();
        OldManagerId = ds.field(u"Manager_ID"_s).value();
        OldName = ds.field(u"Name"_s).asString();
    };
    // The mode is remembered because the notification is decided in afterPost, where the handler
    // uses it to tell a new task from an edited one.
    cdTask->afterInsert = [this](DataSet &) { TaskEditMode = 1; };
    cdTask->afterEdit = [this](DataSet &) { TaskEditMode = 2; };
    // The database write is done in beforePost; afterPost only deals with what follows a stored
    // row. An exception from the write therefore keeps the notification from being offered for a
    // task that was not saved.
    cdTask->beforePost = [this](DataSet &ds) { taskBeforePost(ds); };
    cdTask->afterPost = [this](DataSet &ds) { taskAfterPost(ds); };
    cdTask->beforeDelete = [this](DataSet &ds) { taskBeforeDelete(ds); };
    cdTask->afterDelete = [this](DataSet &) { refillSchedule(); };

    cdContactInTask = CreateList(this, "cdContactInTask", ContactInTaskSql(false),
                                 {{"Contact_id", Int, 0, true},
                                  {"Task_id", Int},
                                  ShownField("Phone1", Str, 30),
                                  ShownField("EMailAddress1", Str),
                                  ShownField("ContactName", Str),
                                  {"Description", Memo},
                                  ShownField("IsWorker", Int),
                                  ShownField("RoleName", Str, 40),
                                  {"TaskRole_id", Int},
                                  ShownField("CompanyName", Str, 80),
                                  ShownField("Company_id", Int)});
    // Built at each opening: the administrator flag is known only after the login.
    cdContactInTask->beforeOpen = [](DataSet &ds) {
        // The task id is read first because clearParams below would drop it, and the query would
        // then open without its :task_id.
        const QVariant task = ds.param(u"task_id"_s);
        ds.setSql(ContactInTaskSql(!CurrentUserIsAdmin));
        ds.clearParams();
        ds.setParam(u"task_id"_s, task);
        // The administrator's SQL has no :Contact_id or :NoAccess, so these are set only for the
        // restricted form.
        if (!CurrentUserIsAdmin) {
            ds.setParam(u"Contact_id"_s, CurrentUserId);
            ds.setParam(u"NoAccess"_s, msg(u"no access"_s));
        }
    };
    // A new participant row is tied to the current task at once. With cdTask closed or empty,
    // Task_id stays as it is, and the caller has to fill it.
    cdContactInTask->afterInsert = [this](DataSet &ds) {
        if (cdTask->isActive() && !cdTask->isEmpty())
            ds.field(u"Task_id"_s).setValue(cdTask->field(u"id"_s).value());
    };
    cdContactInTask->beforePost = [this](DataSet &ds) { contactInTaskBeforePost(ds); };
    // Captures the TdmModify object itself by reference, which remains valid after the constructor
    // returns as long as that object lives.
    cdContactInTask->beforeDelete = [&modify](DataSet &ds) {
        modify.DeleteRecordSql(u"xr_ContactInTask"_s, ds, msg(u"msgDeleteContactInTask"_s));
    };
    dsContactInTask = sourceOf(cdContactInTask, "dsContactInTask", this);

    cdProcess = CreateList(this, "cdProcess", u"SELECT id, Name, Description FROM xr_Process ORDER BY name"_s,
                           {{"Name", Str, 50, true}, {"Description", Memo}});
    WireWriter(*cdProcess, modify, u"xr_Process"_s, u"msgDeleteProcess"_s);
    dsProcess = sourceOf(cdProcess, "dsProcess", this);

    // xr_SaleStage is joined twice, as StartStage for SaleStage_id and StopStage for StopStage_id,
    // because a step refers to two stages. The outer joins keep a step in the list when its type,
    // responsible, state or stages are unset.
    cdProcessItem = CreateList(
        this, "cdProcessItem",
        u"SELECT xr_ProcessItem.*, xr_TaskType.Name AS TaskTypeName, xr_Contact.Name AS ResponsibleName, "
        u"xr_SaleState.Name AS SaleStateName, StartStage.Name AS SaleStageName, "
        u"StopStage.Name AS StopStageName "
        u"FROM xr_ProcessItem LEFT OUTER JOIN xr_TaskType ON xr_ProcessItem.TaskType_id = xr_TaskType.ID "
        u"LEFT OUTER JOIN xr_Contact ON xr_ProcessItem.responsible_id = xr_Contact.id "
        u"LEFT OUTER JOIN xr_SaleState ON xr_ProcessItem.SaleState_id = xr_SaleState.id "
        u"LEFT OUTER JOIN xr_SaleStage StartStage ON xr_ProcessItem.SaleStage_id = StartStage.id "
        u"LEFT OUTER JOIN xr_SaleStage StopStage ON xr_ProcessItem.StopStage_id = StopStage.id "
        u"WHERE  xr_ProcessItem.Process_id = :Process_id ORDER BY xr_ProcessItem.Name"_s,
        {{"Name", Str, 120, true},
         {"TaskType_id", Int, 0, true},
         {"duration", Int, 0, false, 0},
         {"TaskDelay", Int, 0, false, 0},
         {"responsible_id", Int},
         {"Process_id", Int},
         {"X", Int},
         {"Y", Int},
         {"W", Int},
         {"H", Int},
         {"isNew", Int},
         {"SaleState_id", Int},
         {"SaleStage_id", Int},
         {"StopStage_id", Int},
         ShownField("TaskTypeName", Str, 40),
         ShownField("ResponsibleName", Str),
         ShownField("SaleStateName", Str),
         ShownField("SaleStageName", Str),
         ShownField("StopStageName", Str)});
    WireWriter(*cdProcessItem, modify, u"xr_ProcessItem"_s, u"msgDeleteProcessItem"_s);
    dsProcessItem = sourceOf(cdProcessItem, "dsProcessItem", this);

    // A link has no process column of its own; it belongs to the process of its start step, hence
    // the join on StartItem_id. Process_id is therefore shown but not written.
    cdProcessItemLink = CreateList(
        this, "cdProcessItemLink",
        u"SELECT xr_ProcessItemLink.id, xr_ProcessItemLink.StartItem_id, xr_ProcessItemLink.FinishItem_id, "
        u"xr_ProcessItemLink.TaskResult_id, xr_ProcessItem.Process_id, xr_TaskResult.Name AS TaskResultName, "
        u"xr_ProcessItemLink.StartPoint, xr_ProcessItemLink.EndPoint "
        u"FROM (xr_ProcessItemLink INNER JOIN xr_ProcessItem ON xr_ProcessItemLink.StartItem_id = "
        u"xr_ProcessItem.id) INNER JOIN xr_TaskResult ON xr_ProcessItemLink.TaskResult_id = xr_TaskResult.ID "
        u"WHERE     (xr_ProcessItem.Process_id = :Process_id)"_s,
        {{"StartItem_id", Int},
         {"FinishItem_id", Int},
         {"TaskResult_id", Int, 0, true},
         ShownField("Process_id", Int),
         ShownField("TaskResultName", Str, 40),
         {"StartPoint", Int},
         {"EndPoint", Int}});
    // Not wired through WireWriter, because the save has to recognise one particular index error
    // and turn it into a message.
    cdProcessItemLink->beforePost = [this](DataSet &ds) { processItemLinkBeforePost(ds); };
    cdProcessItemLink->beforeDelete = [&modify](DataSet &ds) {
        modify.DeleteRecordSql(u"xr_ProcessItemLink"_s, ds, msg(u"msgDeleteProcessItemLink"_s));
    };
    dsProcessItemLink = sourceOf(cdProcessItemLink, "dsProcessItemLink", this);

    // A plain data set without write handlers. The outer join to xr_Contact keeps a participant
    // row even when no contact matches it; the name is then null.
    qrContactsInOldTask = new DataSet(this);
    qrContactsInOldTask->setObjectName(u"qrContactsInOldTask"_s);
    qrContactsInOldTask->setSql(
        u"SELECT xr_ContactInTask.Contact_id, xr_ContactInTask.TaskRole_id, xr_ContactInTask.Description, "
        u"xr_ContactInTask.ID, xr_ContactInTask.Task_id, xr_Contact.Name AS ContactName, "
        u"xr_Contact.IsWorker, "
        u"xr_TaskRole.Name AS RoleName "
        u"FROM (xr_ContactInTask LEFT OUTER JOIN xr_Contact ON xr_ContactInTask.Contact_id = xr_Contact.id) "
        u"LEFT OUTER JOIN xr_TaskRole ON xr_ContactInTask.TaskRole_id = xr_TaskRole.ID "
        u"WHERE xr_ContactInTask.task_id= :oldTask_id"_s);

    // Gets no SQL here: RefreshTrayTasks composes it at every refresh, when the user is known.
    qrTrayTask = new DataSet(this);
    qrTrayTask->setObjectName(u"qrTrayTask"_s);

    CreateAlarms();
}

// Writes each stamp to the statement's parameters and to the row alike, so the list shows what was
// stored without being reopened. On an edit, a task created by user 7 and saved by user 9 keeps 7
// as its creator and gets 9 as its modifier.
void TdmTask::StampTaskParams(DataSet &task, Params &params)
{
    const bool inserting = task.state() == DataSetState::Insert;
    // Read once, so that a new task gets exactly the same CreateDate and EditDate.
    const QDateTime now = m_modify.Clock();
    const auto stamp = [&](const QString &name, const QVariant &value, bool always) {
        // Creation stamps survive an edit only if they hold a value; a missing creator or date is
        // filled in. On insert they are always set, even over values already in the row, as when a
        // task was prepared by copying.
        if (!always && !inserting && !params.value(name).isNull())
            return;
        params[name] = value;
        task.field(name).setValue(value);
    };
    stamp(u"RecordCreator_id"_s, CurrentUserId, false);
    stamp(u"CreateDate"_s, now, false);
    stamp(u"RecordModifier_id"_s, CurrentUserId, true);
    stamp(u"EditDate"_s, now, true);
}

// Takes what it needs from the row before the write, then stores the task and everything that
// depends on it in one save. Values from the row are held in local variables, so the callbacks
// work with what was posted even if the write touches the row.
void TdmTask::taskBeforePost(DataSet &ds)
{
    const bool inserting = ds.state() == DataSetState::Insert;
    morvane::db::Field &counter = ds.field(u"StartCounter"_s);
    // Starting the timer (null to a time) and stopping it (a time to null) both count, and so does
    // every insert. Other edits skip the tray query.
    const bool timerChanged = inserting || !sameValue(counter.oldValue(), counter.value());
    const QVariant responsible = ds.field(u"Manager_ID"_s).value();
    const qint64 sale = idOf(ds.field(u"Sale_id"_s).value());
    const qint64 step = idOf(ds.field(u"ProcessItem_id"_s).value());
    // Asked before the write: no question while its transaction is open.
    const int answer = m_admin.AskResponsibleRight(taskRights, ds, responsible);
    m_modify.SaveRecordSql(
        u"xr_Task"_s, ds, [&](Params &params) { StampTaskParams(ds, params); },
        [&](qint64 id, bool inserted) {
            // Uses the id handed over by the writer, not the row's field, and the answer obtained
            // before the transaction began.
            m_admin.GrantRecordRights(inserted, taskRights, id, responsible, rsTask, answer);
            // Only a new task moves its sale; saving it again must not apply the process step a
            // second time. Either id is 0 when the task has no sale or no step.
            if (inserted)
                m_sales.ApplyProcessItemToSale(sale, step);
            if (TaskFollowUp)
                TaskFollowUp(id, inserted);
        });
    if (!timerChanged)
        return;
    // The task is stored; a tray that cannot be refreshed now catches up at its next refresh.
    try {
        // Reads the same clock as the stamps, so the tray's idea of today agrees with the stored
        // times.
        RefreshTrayTasks(m_modify.Clock());
    } catch (const std::exception &e) {
        qWarning().noquote() << "The tray's tasks were not refreshed:" << e.what();
    }
}

void TdmTask::taskBeforeDelete(DataSet &ds)
{
    // Deleting needs a right above 1, since 1 stands for reading only. Administrators skip the
    // lookup.
    if (!CurrentUserIsAdmin &&
        m_admin.GetRecordRight(taskRights, ds.field(u"id"_s).value(), CurrentUserId) <= 1) {
        AskUser(msgFormat(u"cmdCantDeleteTask"_s, ds.field(u"Name"_s).asString()), mtWarning, {mbOK}, 0,
                mbOK);
        // Abort stops the delete without another message, because the user has just seen the
        // warning.
        throw morvane::db::Abort();
    }
    m_modify.DeleteRecordSql(u"xr_Task"_s, ds, msg(u"msgDeleteTask"_s));
}

// Offers to mail the task when it is new or when its responsible, name or state changed, then
// refreshes the schedule whatever the answer was. Changing only the dates asks nothing.
void TdmTask::taskAfterPost(DataSet &ds)
{
    const morvane::core::OptionValues *options = morvane::core::CurrentOptions();
    // Without a mail composer there is nothing to send, so nothing to ask.
    const bool notify = options && options->checkTaskStatus && SectionHooks.SectionExists &&
                        SectionHooks.SectionExists() && morvane::core::CurrentMailComposer();
    if (notify) {
        // The stamps are already on the row, so RecordModifier_id is the user who just saved. A
        // task is his own only if responsible, creator and modifier are one person: 5, 5, 5 asks
        // nothing, while responsible 8 with creator and modifier 5 does.
        const QVariant responsible = ds.field(u"Manager_ID"_s).value();
        const bool ownTask = sameValue(responsible, ds.field(u"RecordCreator_id"_s).value()) &&
                             sameValue(responsible, ds.field(u"RecordModifier_id"_s).value());
        const QString name = ds.field(u"Name"_s).asString();
        QString question;
        if (!ownTask && TaskEditMode == 1)
            question = u"msgConfirmation%sNewTaskStatusChanged"_s;
        else if (!ownTask && TaskEditMode == 2 &&
                 !(sameValue(responsible, OldManagerId) && name == OldName &&
                   sameValue(ds.field(u"TaskState_ID"_s).value(), OldStateId)))
            question = u"msgConfirmation%sTaskStatusChanged"_s;
        if (!question.isEmpty() &&
            AskUser(msgFormat(question, name), mtConfirmation, {mbYes, mbNo}, 0, mbYes) == mrYes &&
            SectionHooks.SendTaskByEmail)
            SectionHooks.SendTaskByEmail(ds.field(u"id"_s).value().toLongLong());
    }
    // Outside the notify block on purpose: the schedule must follow the save even when
    // notifications are switched off.
    refillSchedule();
}

void TdmTask::refillSchedule()
{
    if (SectionHooks.RefillScheduleIfShown)
        SectionHooks.RefillScheduleIfShown();
}

// Saves a participant row and, for a new one, grants the contact access to the task as the shared
// settings say. The grant is made in the writer's callback, so it follows the row's own write.
void TdmTask::contactInTaskBeforePost(DataSet &ds)
{
    const bool inserting = ds.state() == DataSetState::Insert;
    const bool readFlag = SharedSettings.SetReadAccessAfterInsert;
    const bool writeFlag = SharedSettings.SetWriteAccessAfterInsert;
    const QVariant task = ds.field(u"Task_id"_s).value();
    const QVariant contact = ds.field(u"Contact_id"_s).value();
    // A worker added to a task gets his grant with the row.
    m_modify.SaveRecordSql(u"xr_ContactInTask"_s, ds, {}, [&](qint64, bool) {
        // Edited rows never change rights. Without a flag, a contact or a task id there is nothing
        // to grant.
        if (!inserting || (!readFlag && !writeFlag) || contact.isNull() || idOf(task) == 0)
            return;
        // Only contacts marked IsWorker get a right; an outside contact can take part in a task
        // without one.
        const bool isUser = m_connection.ADOConnection()
                                .scalar(u"SELECT COUNT(*) FROM xr_Contact WHERE id = :id AND IsWorker = 1"_s,
                                        {{u"id"_s, contact}})
                                .toLongLong() > 0;
        if (!isUser)
            return;
        // With no right yet, one is inserted according to the flags. A reader is raised only when
        // the write flag is set, and a contact with more than 1 is left alone, so adding a
        // participant never lowers a right.
        const int right = m_admin.GetRecordRight(taskRights, task, contact);
        if (right == 0) {
            m_admin.InsertRight(taskRights, task, QVariant(), contact, readFlag ? 1 : 0, writeFlag ? 1 : 0);
        } else if (right == 1 && writeFlag) {
            // GetRecordRight may report reading although GetContactRight finds no right for this
            // contact; there is then no entry to update, so one is inserted.
            if (m_admin.GetContactRight(taskRights, task, contact) < 1)
                m_admin.InsertRight(taskRights, task, QVariant(), contact, 1, 1);
            else
                m_admin.UpdateRight(taskRights, task, QVariant(), contact, 1, 1);
        }
    });
}

void TdmTask::processItemLinkBeforePost(DataSet &ds)
{
    // Lets the database detect a duplicate link and recognises it by the index name in the error
    // text. Any other error goes on to the caller unchanged.
    try {
        m_modify.SaveRecordSql(u"xr_ProcessItemLink"_s, ds);
    } catch (const morvane::db::Abort &) {
        // Caught first, so that a cancelled save is passed on as it is and never examined as a
        // database error.
        throw;
    } catch (const std::exception &e) {
        // Upper-cased before the search, since the index name may come back in another case.
        if (!QString::fromUtf8(e.what()).toUpper().contains(u"IX_XR_PROCESSITEMLINK"_s))
            throw;
        // The writer's transaction is rolled back by now, so the warning may wait for the user.
        AskUser(msg(u"msgProcessSameResultIsNotAllowed"_s), mtWarning, {mbOK}, 0, mbOK);
        // Drops the rejected row before Abort ends the post, so the list does not stay in edit
        // with a link that cannot be saved.
        ds.cancel();
        throw morvane::db::Abort();
    }
}

bool TdmTask::RefreshTrayTasks(const QDateTime &now)
{
    // Leaves before touching qrTrayTask, so a hidden icon costs no query and the previous rows
    // stay as they were.
    if (TrayIcon.isVisible && !TrayIcon.isVisible())
        return false;
    qrTrayTask->close();
    qrTrayTask->clearParams();
    // Selects tasks in which the user is responsible or takes part. The participant join can
    // repeat a task, so a responsible user's task with three contacts needs DISTINCT to appear
    // once. The inner join to Creator leaves out tasks without a creator contact.
    QString sql =
        u"SELECT DISTINCT xr_Task.StartCounter, xr_Task.RealWork, xr_Task.Name, xr_Task.Type_id, "
        u"xr_Task.Result_id, xr_Task.Sale_id, xr_Task.StartDateTime, xr_Task.EndDateTime, "
        u"xr_Task.CompletedDateTime, xr_Task.AlarmDateTime, xr_Task.Priority_id, xr_Task.TaskState_ID, "
        u"xr_Task.DonePercent, xr_Task.RecordCreator_id, xr_Task.CreateDate, xr_Task.RecordModifier_id, "
        u"xr_Task.EditDate, xr_Task.Manager_ID, xr_Task.isTask, xr_TaskState.Name AS StateName, "
        u"xr_TaskState.isFinish, xr_TaskState.isStart, xr_TaskState.Color, xr_TaskResult.Name AS ResultName, "
        u"xr_TaskType.Name AS TypeName, xr_Sale.Name AS SaleName, Responsible.Name AS ResponsibleName, "
        u"xr_Task.ID, xr_Department.Name AS DepartmentName, xr_Task.isAppointment, "
        u"xr_TaskPriority.Name AS PriorityName, xr_Task.ProcessItem_id, xr_Task.Process_id, "
        u"xr_Process.Name AS ProcessName, xr_ProcessItem.Name AS ProcessItemName, Creator.Name AS "
        u"CreatorName, "
        u"xr_Task.MarketingEvent_id, xr_Task.Company_id "
        u"FROM xr_Task "
        u"LEFT OUTER JOIN xr_Sale ON xr_Task.Sale_id = xr_Sale.id "
        u"LEFT OUTER JOIN xr_Contact Responsible ON xr_Task.Manager_ID = Responsible.id "
        u"LEFT OUTER JOIN xr_Department ON Responsible.Department_id = xr_Department.id "
        u"LEFT OUTER JOIN xr_Process ON xr_Task.Process_id = xr_Process.id "
        u"LEFT OUTER JOIN xr_ProcessItem ON xr_Task.ProcessItem_id = xr_ProcessItem.id "
        u"LEFT OUTER JOIN xr_ContactInTask ON xr_ContactInTask.Task_id = xr_Task.ID "
        u"LEFT OUTER JOIN xr_TaskPriority ON xr_Task.Priority_id = xr_TaskPriority.id "
        u"LEFT OUTER JOIN xr_TaskResult ON xr_Task.Result_id = xr_TaskResult.ID "
        u"LEFT OUTER JOIN xr_TaskState ON xr_Task.TaskState_ID = xr_TaskState.ID "
        u"LEFT OUTER JOIN xr_TaskType ON xr_Task.Type_id = xr_TaskType.ID "
        u"INNER JOIN xr_Contact Creator ON xr_Task.RecordCreator_id = Creator.id "
        u"WHERE  (xr_task.isTask = 1) AND ((xr_ContactInTask.contact_id = :Contact_id) or "
        u"(xr_Task.manager_id = :Contact_id)) "_s;
    // Rights narrow the whole condition, so an unreadable overdue task stays out too.
    if (!CurrentUserIsAdmin)
        sql += u" AND "_s + TdmAdmin::RightsClause(u"xr_Task"_s, taskRights);
    // Adds the unfinished tasks whose planned end has passed to those that touch today. The
    // parentheses around both keep the OR from escaping the user and rights conditions before it.
    sql += u" AND ("_s + PeriodClause() +
           u" OR ((xr_TaskState.isFinish<>1) and (xr_Task.EndDateTime <= :Now)))"_s;
    qrTrayTask->setSql(sql);
    // The window runs from 00:00:00 to 23:59:59 of the day of now, whereas overdue is measured
    // against now itself: at 15:00, an open task due yesterday is included through :Now.
    const QDate today = now.date();
    qrTrayTask->setParam(u"Contact_id"_s, CurrentUserId);
    qrTrayTask->setParam(u"S"_s, QDateTime(today, QTime(0, 0)));
    qrTrayTask->setParam(u"E"_s, QDateTime(today, QTime(23, 59, 59)));
    qrTrayTask->setParam(u"Now"_s, now);
    qrTrayTask->setConnection(&m_connection.ADOConnection());
    qrTrayTask->open();
    bool running = false;
    // One running timer is enough, so the scan stops at the first StartCounter that is not null.
    for (qrTrayTask->first(); !qrTrayTask->eof() && !running; qrTrayTask->next())
        running = !qrTrayTask->field(u"StartCounter"_s).isNull();
    // Puts the cursor back at the start, since the scan leaves it wherever it stopped and the menu
    // reads the rows afterwards.
    qrTrayTask->first();
    if (TrayIcon.setImage)
        TrayIcon.setImage(running ? 2 : 1);
    return running;
}

// Parameters have to be set before the call: task_id for the participants, Process_id for steps
// and links. For the participants, the beforeOpen handler adds the user's own parameters.
void TdmTask::Open(DataSet &list)
{
    OpenList(m_connection, list);
}
