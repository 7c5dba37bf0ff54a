#pragma once

// The task data module: the reference lists of tasks (types, results, states, roles, priorities),
// written through the generic writer.

#include "DataSet.h"
#include "DataSource.h"

#include <QDateTime>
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
};

extern TdmTask *dmTask;
