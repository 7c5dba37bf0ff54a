#pragma once

// What plug-ins are told after the generic writer changed a row: OnUpdateRecord(table, action, id).
// The action numbers are these, whatever other enumerations plug-ins may know.

#include <QString>

enum TUpdateRecordAction : int {
    uraInsert = 1,
    uraUpdate = 2,
    uraDelete = 3,
};

// Receives the writer's notifications; the automation object installs one when a plug-in subscribes.
class IUpdateRecordSink
{
public:
    virtual ~IUpdateRecordSink() = default;
    // table exactly as the writer's caller passed it.
    virtual void OnUpdateRecord(const QString &table, int action, qint64 id) = 0;
};

// Installs the sink (not owned; null: nobody subscribed) and returns the previous one.
IUpdateRecordSink *SetUpdateRecordSink(IUpdateRecordSink *sink);
