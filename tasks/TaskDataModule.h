#pragma once

// The task data module: the reference lists of tasks (types, results, states, roles, priorities),
// written through the generic writer.

#include "DataSet.h"
#include "DataSource.h"

#include <QObject>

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

signals:
    // A task state was saved or deleted: the tasks section reloads its state colours.
    void TaskStatesChanged();

private:
    TdmConnection &m_connection;
};

extern TdmTask *dmTask;
