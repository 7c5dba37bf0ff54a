#pragma once

// The plug-in registrations: which plug-in files the program accepts, by file name, CRC-32 and
// SHA-256 of the file. The loader checks files against them.

#include "DataSet.h"
#include "DataSource.h"

#include <QObject>

class TdmConnection;
class TdmModify;

class TdmPlugin : public QObject
{
    Q_OBJECT
public:
    TdmPlugin(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr);

    // Opens (or reopens) a list of this module on the program's connection.
    void Open(morvane::db::DataSet &list);

    morvane::db::DataSet *cdPlugin; // xr_Plugin: CRC (unsigned decimal), FileName, Hash (hex)
    morvane::db::DataSource *dsPlugin;

private:
    TdmConnection &m_connection;
};

extern TdmPlugin *dmPlugin;
