#pragma once

// Opens dmTask's list as the tasks section does: a participant's tasks of the days from..to under
// the current user's rights.

#include "DataSet.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"
#include "TaskListQuery.h"

inline void openTaskList(TdmTask &tasks, const QVariant &participant, const QDateTime &from,
                         const QDateTime &to)
{
    TTaskListRequest request;
    request.participantId = participant;
    request.admin = CurrentUserIsAdmin;
    request.userId = CurrentUserId;
    request.from = from.date();
    request.to = to.date();
    request.now = to;
    const TTaskListStatement statement = BuildTaskListStatement(request);
    morvane::db::DataSet &list = *tasks.cdTask;
    list.close();
    list.clearParams();
    list.setSql(statement.sql);
    for (auto it = statement.params.cbegin(); it != statement.params.cend(); ++it)
        list.setParam(it.key(), it.value());
    tasks.Open(list);
}
