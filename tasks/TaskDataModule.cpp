#include "TaskDataModule.h"

#include "DataModuleLists.h"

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
}

void TdmTask::Open(DataSet &list)
{
    OpenList(m_connection, list);
}
