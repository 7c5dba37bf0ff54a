#include "TaskDataModule.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "ServiceRoutines.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

TdmTask *dmTask = nullptr;

using namespace list_types;

TdmTask::TdmTask(TdmConnection &connection, TdmModify &modify, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    setObjectName(u"dmTask"_s);
    cdTaskType = CreateList(this, "cdTaskType", u"SELECT * FROM xr_TaskType ORDER BY Name"_s,
                            {{"Name", Str, 40, true}, {"description", Memo}});
    WireWriter(*cdTaskType, modify, u"xr_TaskType"_s, u"msgDeleteTaskType"_s);
    dsTaskType = new morvane::db::DataSource(cdTaskType, this);
    dsTaskType->setObjectName(u"dsTaskType"_s);

    cdTaskResult = CreateList(
        this, "cdTaskResult",
        u"SELECT xr_TaskResult.*, xr_TaskType.Name AS TaskTypeName FROM xr_TaskResult "
        u"INNER JOIN xr_TaskType ON xr_TaskResult.TaskType_id = xr_TaskType.ID "
        u"ORDER BY xr_TaskResult.Name"_s,
        {{"Name", Str, 40, true}, {"TaskType_id", Int, 0, true}, ShownField("TaskTypeName", Str, 40)});
    WireWriter(*cdTaskResult, modify, u"xr_TaskResult"_s, u"msgDeleteTaskResult"_s);

    cdTaskState = CreateList(this, "cdTaskState", u"SELECT * FROM xr_TaskState ORDER BY Name"_s,
                             {{"Name", Str, 40, true},
                              {"Color", Int},
                              {"description", Memo},
                              {"isFinish", Int, 0, false, 0},
                              {"isStart", Int, 0, false, 0}});
    WireWriter(*cdTaskState, modify, u"xr_TaskState"_s, u"msgDeleteTaskState"_s);
    cdTaskState->afterPost = [this](DataSet &) { emit TaskStatesChanged(); };
    cdTaskState->afterDelete = [this](DataSet &) { emit TaskStatesChanged(); };

    cdTaskRole = CreateList(this, "cdTaskRole", u"SELECT * FROM xr_TaskRole ORDER BY Name"_s,
                            {{"Name", Str, 40, true}, {"Description", Memo}});
    WireWriter(*cdTaskRole, modify, u"xr_TaskRole"_s, u"msgDeleteTaskRole"_s);

    cdTaskPriority =
        CreateList(this, "cdTaskPriority", u"SELECT * FROM xr_TaskPriority ORDER BY OrderNumber"_s,
                   {{"Name", Str, 50, true}, {"OrderNumber", Int, 0, true}});
    WireWriter(*cdTaskPriority, modify, u"xr_TaskPriority"_s, u"msgDeleteTaskPriority"_s);

    cdTask = CreateList(this, "cdTask",
                        u"SELECT ID AS id, StartCounter, RealWork, StartDateTime, EndDateTime, Manager_ID "
                        u"FROM xr_Task"_s,
                        {{"StartCounter", Date},
                         {"RealWork", Int},
                         {"StartDateTime", Date},
                         {"EndDateTime", Date},
                         {"Manager_ID", Int}});
    WireWriter(*cdTask, modify, u"xr_Task"_s, u"cmdCantDeleteTask"_s);

    qrTrayTask = new DataSet(this);
    qrTrayTask->setObjectName(u"qrTrayTask"_s);

    CreateAlarms();
}

void TdmTask::OpenTasks(const QVariant &managerId, const QDateTime &from, const QDateTime &to)
{
    cdTask->close();
    cdTask->clearParams();
    cdTask->setSql(u"SELECT ID AS id, StartCounter, RealWork, StartDateTime, EndDateTime, Manager_ID "
                   u"FROM xr_Task WHERE Manager_ID = :Manager AND StartDateTime <= :ToDate "
                   u"AND EndDateTime >= :FromDate"_s);
    cdTask->setParam(u"Manager"_s, managerId);
    cdTask->setParam(u"ToDate"_s, to);
    cdTask->setParam(u"FromDate"_s, from);
    OpenList(m_connection, *cdTask);
}

bool TdmTask::RefreshTrayTasks(const QDateTime &now)
{
    qrTrayTask->close();
    qrTrayTask->clearParams();
    QString sql =
        u"SELECT DISTINCT xr_Task.ID AS ID, xr_Task.Name, xr_Task.StartCounter, xr_Task.RealWork, "
        u"xr_Task.StartDateTime, xr_Task.EndDateTime, xr_Task.CompletedDateTime, xr_Task.Manager_ID, "
        u"xr_TaskState.isFinish, xr_Sale.Name AS SaleName "
        u"FROM xr_Task LEFT OUTER JOIN xr_Sale ON xr_Task.Sale_id = xr_Sale.id "
        u"LEFT OUTER JOIN xr_TaskState ON xr_Task.TaskState_ID = xr_TaskState.ID "
        u"LEFT OUTER JOIN xr_ContactInTask ON xr_ContactInTask.Task_id = xr_Task.ID "
        u"WHERE (xr_Task.isTask = 1) AND ((xr_ContactInTask.contact_id = :Contact_id) OR "
        u"(xr_Task.manager_id = :Contact_id))"_s;
    if (!CurrentUserIsAdmin)
        sql += u" AND "_s + TdmAdmin::RightsClause(u"xr_Task"_s, u"xr_admTaskRight"_s);
    // Planned or actual interval meets today, or the task is overdue.
    sql += u" AND (((xr_Task.StartDateTime <= :DayEnd) AND (xr_Task.EndDateTime >= :DayStart)) OR "
           u"((xr_Task.StartDateTime <= :DayEnd) AND (xr_Task.CompletedDateTime >= :DayStart)) OR "
           u"((xr_TaskState.isFinish <> 1) AND (xr_Task.EndDateTime <= :Now)))"_s;
    qrTrayTask->setSql(sql);
    const QDate today = now.date();
    qrTrayTask->setParam(u"Contact_id"_s, CurrentUserId);
    qrTrayTask->setParam(u"DayStart"_s, QDateTime(today, QTime(0, 0)));
    qrTrayTask->setParam(u"DayEnd"_s, QDateTime(today, QTime(23, 59, 59)));
    qrTrayTask->setParam(u"Now"_s, now);
    qrTrayTask->setConnection(&m_connection.ADOConnection());
    qrTrayTask->open();
    for (qrTrayTask->first(); !qrTrayTask->eof(); qrTrayTask->next())
        if (!qrTrayTask->field(u"StartCounter"_s).isNull())
            return true;
    return false;
}

void TdmTask::Open(DataSet &list)
{
    OpenList(m_connection, list);
}
