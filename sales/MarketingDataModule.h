#pragma once

// The campaign data module: campaign states, types, stage templates and team roles, written
// through the generic writer, and the read-only campaign picker list.

#include "DataSet.h"
#include "DataSource.h"

#include <QObject>

class TdmConnection;
class TdmModify;

class TdmMarketing : public QObject
{
    Q_OBJECT
public:
    TdmMarketing(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr);

    // Opens (or reopens) a list of this module on the program's connection.
    void Open(morvane::db::DataSet &list);

    // Opens the campaign picker, or reopens it on the same campaign when a campaign was written
    // since it was loaded.
    void OpenEventLookup();

    // GetTickCount after the last write of a campaign; the campaign writer sets it.
    qint64 EventChangeTick = 0;

    morvane::db::DataSet *cdEventState;
    morvane::db::DataSet *cdEventType;
    morvane::db::DataSet *cdEventStage; // with EventTypeName
    morvane::db::DataSet *cdEventRole;
    morvane::db::DataSet *cdEventLookup;
    morvane::db::DataSource *dsEventType; // the type list of the campaign-stage dialog
    morvane::db::DataSource *dsEventLookup;

private:
    TdmConnection &m_connection;
};

extern TdmMarketing *dmMarketing;
