#pragma once

// The generic record writer: every table the program edits through a dataset is written here,
// one INSERT, UPDATE or DELETE built from the dataset's fields marked for saving (Tag bit 2).

#include "DataSet.h"
#include "Types.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class TdmConnection;

// Field Tag bits.
inline constexpr int ftNoCopy = 1; // skipped when a record is copied or compared
inline constexpr int ftSave = 2;   // written by the generic writer

// Receives the statement's parameters after the field values, before the statement runs.
using ParamsHook = std::function<void(morvane::db::Params &params)>;
// Further writes that belong to the same save (the rights rows): run inside the writer's
// transaction with the row's id; `inserted` is false when the row already existed.
using SaveFollowUp = std::function<void(qint64 id, bool inserted)>;

class TdmModify : public QObject
{
    Q_OBJECT
public:
    explicit TdmModify(TdmConnection &connection, QObject *parent = nullptr);

    // Writes the dataset's current row into table (INSERT in insert state, UPDATE in edit state)
    // and runs followUp, all in one transaction. Only after the commit is the new key stored in the
    // dataset's field `id` and are plug-ins notified, so a failure leaves neither the row nor its
    // rights, and a retry inserts once. A row whose insert was committed but whose local post then
    // failed is updated on the next try instead of inserted again. Returns the row's id.
    // An UPDATE that changes no row (the row was deleted meanwhile) fails with
    // "msgRecordDeletedMeanwhile"; a user who is not an administrator needs a write right on a
    // main record to change it ("msgNoRightToChangeRecord").
    // Throws on any failure; the dataset keeps its state and values. Inside a caller's transaction
    // the writer's level is a savepoint: keep further writes of the save in followUp instead.
    qint64 SaveRecordSql(const QString &table, morvane::db::DataSet &dataSet, const ParamsHook &hook = {},
                         const SaveFollowUp &followUp = {});

    // Deletes the row whose key is the dataset's current `id`. A main record needs the
    // administrator flag or the shared setting UserCanDeleteRecords. A refusal or a failed statement
    // shows a warning (failureMessage for a failure; nothing when it is empty) and throws
    // morvane::db::Abort so that the row stays; a failure's text goes to the error log first.
    void DeleteRecordSql(const QString &table, morvane::db::DataSet &dataSet, const QString &failureMessage);

    // Replaces the error log's content with text and a line break (temp file, then rename).
    // Throws std::runtime_error when the file cannot be written.
    void LogLastError(const QString &text);
    QString ErrorLogFileName() const;

    // Record stamps: on a new row RecordCreator_id and CreateDate, on every post RecordModifier_id
    // and EditDate, with the current user and the clock's time. Fields the dataset lacks are skipped.
    void StampRecord(morvane::db::DataSet &dataSet) const;

    // Folder of ErrorLog.txt; by default "Logs" in the program folder.
    QString LogFolder;
    // Time of the stamps; by default the wall clock.
    morvane::db::Clock Clock;

private:
    // The failure message followed by the kinds of records that still refer to the row.
    QString withReferences(const QString &failureMessage, const QString &table, qint64 id);
    struct CommittedInsert
    {
        QPointer<morvane::db::DataSet> dataSet;
        morvane::db::DataSet::Bookmark bookmark = 0;
        qint64 id = 0;
    };
    qint64 committedInsertOf(const morvane::db::DataSet &dataSet) const;
    void rememberInsert(morvane::db::DataSet &dataSet, qint64 id);
    void checkWorkerFlags(const QString &table, const morvane::db::Params &params, bool inserting, qint64 id);
    // A user who is not an administrator changes a main record only with a write right on it.
    void checkWriteRight(const QString &table, qint64 id);

    TdmConnection &m_connection;
    std::vector<CommittedInsert> m_committedInserts;
};

extern TdmModify *dmModify;
