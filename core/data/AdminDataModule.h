#pragma once

// Per-record access rights: effective rights, grants, a new record's initial grants and the
// responsible person's grant after a change; the grantee and user lists.

#include "DataSet.h"
#include "RecordTables.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class TdmConnection;
class TdmModify;

class TdmAdmin : public QObject
{
    Q_OBJECT
public:
    TdmAdmin(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr);

    // Largest CanRead plus twice the largest CanWrite over the user's own rows and his groups' rows
    // of the record (0 to 3); 3 at once for the logged-in administrator asking about himself.
    int GetRecordRight(const QString &rightsTable, const QVariant &recordId, const QVariant &userId);
    // The same over the user's own rows only.
    int GetContactRight(const QString &rightsTable, const QVariant &recordId, const QVariant &userId);

    // Adds a grant; nothing when group and user are both null, or the user is 0. DataType 0 leaves
    // the column out.
    void InsertRight(const QString &rightsTable, const QVariant &recordId, const QVariant &groupId,
                     const QVariant &userId, int canRead, int canWrite, int dataType = 0);
    // Changes every row of the group (when the group id is above 0) or else of the user, of that
    // DataType unless it is 0; returns the number of rows changed.
    int UpdateRight(const QString &rightsTable, const QVariant &recordId, const QVariant &groupId,
                    const QVariant &userId, int canRead, int canWrite, int dataType = 0);
    // A row with exactly these values exists (the group's when the user is null, else the user's).
    bool GrantExists(const QString &rightsTable, const QVariant &recordId, const QVariant &groupId,
                     const QVariant &userId, int canRead, int canWrite, int dataType = 0);
    // Copies the current user's default grants of the section (all sections for 0) onto the record.
    void CopyDefaultRights(const QString &rightsTable, const QVariant &recordId, int dataType);

    // The grants after a post: a new record gets read and write for the creator and the responsible
    // person plus the creator's default grants; a changed one adjusts the responsible person's grant
    // by the shared setting SetRightsToResponsible. Mode 3 takes askedAnswer, the answer that
    // AskResponsibleRight got before the save's transaction began; left at kNotAsked it asks
    // "msgSetResponsibleAcessRight" itself, but never while a transaction is open (then nothing).
    static constexpr int kNotAsked = -1;
    void GrantRecordRights(bool isNew, const QString &rightsTable, const QVariant &recordId,
                           const QVariant &responsibleId, int dataType, int askedAnswer = kNotAsked);
    // Asks mode 3's question for an edited (not inserted) row of dataSet whose responsible person
    // has a right below 3; call it before the write begins. Returns the answer, or mrNone when no
    // question was due.
    int AskResponsibleRight(const QString &rightsTable, const morvane::db::DataSet &dataSet,
                            const QVariant &responsibleId);

    // Stamps and writes a main record of the section and grants its rights, in one transaction.
    // The responsible person is read from the section's responsible field. followUp writes what
    // else belongs to the save (its phone rows, its additional values) in the same transaction.
    qint64 SaveRecordWithRights(TRecordSection section, morvane::db::DataSet &dataSet,
                                const std::function<void(morvane::db::Params &)> &hook = {},
                                const std::function<void(qint64 id, bool inserted)> &followUp = {});

    // The list condition that shows a non-administrator only the rows he may read; bind
    // :Contact_id to the current user. negated gives the rows he may not read.
    static QString RightsClause(const QString &table, const QString &rightsTable, bool negated = false);
    // conditions joined with the rights clause by " AND " (or the clause alone).
    static QString AddRightsClause(const QString &conditions, const QString &table,
                                   const QString &rightsTable);

    // The stored password value of one user (for the login check only; lists never hold it).
    QString ReadUserPassword(const QVariant &userId);

    // Opens the grantee and user lists when they are closed or older than the contacts' last change.
    void RefreshUserLists(qint64 contactsChangeTick);

    morvane::db::DataSet *qrAdmUserAndGroup;
    morvane::db::DataSet *qrAdmUser;

private:
    int sumOfMaxima(const QString &sql, const QString &rightsTable, const QVariant &recordId,
                    const QVariant &userId);
    void refreshList(morvane::db::DataSet &list, qint64 changeTick);

    TdmConnection &m_connection;
    TdmModify &m_modify;
};

extern TdmAdmin *dmAdmin;
