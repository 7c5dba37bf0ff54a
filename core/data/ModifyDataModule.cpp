/*
 * Turns the current row of a dataset into one INSERT, UPDATE or DELETE and runs it on the
 * program's connection. A save collects the fields tagged for saving, then inside one transaction
 * lets the hook adjust the parameters, tests the worker flags, runs the statement, tests the write
 * right of a changed row and runs the follow-up. After the commit the new key goes into the
 * dataset, and the sink that the module shares is told. Committed inserts are remembered by
 * dataset and bookmark, so that a repeated save of the same row becomes an UPDATE.
 */
#include "ModifyDataModule.h"

#include "AtomicSave.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "DbError.h"
#include "Field.h"
#include "RecordReferences.h"
#include "RecordTables.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "UpdateRecordEvents.h"
#include "UserQuestions.h"

#include <QDebug>
#include <QDir>

#include <stdexcept>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::Field;
using morvane::db::FieldType;
using morvane::db::Params;
using morvane::i18n::msg;

TdmModify *dmModify = nullptr;

namespace {

// Not owned. While it is null, writes go through unannounced.
IUpdateRecordSink *g_sink = nullptr;

void notify(const QString &table, int action, qint64 id)
{
    if (g_sink)
        g_sink->OnUpdateRecord(table, action, id);
}

// The key is not counted: 100 marked columns pass, 101 are refused.
constexpr int kMaxSavedFields = 100;

// The null test comes first, so a null memo or blob is bound as null and never reaches the typed
// getters.
QVariant parameterValue(const Field &field)
{
    if (field.isNull())
        return {};
    if (field.dataType() == FieldType::Memo)
        return field.asString();
    if (field.dataType() == FieldType::Blob)
        return field.asBytes();
    return field.value();
}

// Names match without regard to case. A missing name gives the same invalid value as a null one,
// so callers that must tell them apart ask hasParam first.
QVariant paramValue(const Params &params, const QString &name)
{
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

bool hasParam(const Params &params, const QString &name)
{
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Null counts as 0, so a flag going from null to 0 is no change.
int flagOf(const QVariant &v)
{
    return v.isNull() ? 0 : v.toInt();
}

} // namespace

// Hands back the previous sink so that the caller can restore it.
IUpdateRecordSink *SetUpdateRecordSink(IUpdateRecordSink *sink)
{
    IUpdateRecordSink *previous = g_sink;
    g_sink = sink;
    return previous;
}

TdmModify::TdmModify(TdmConnection &connection, QObject *parent)
    : QObject(parent), LogFolder(ProgramFolder() + u"Logs"_s),
      Clock([] { return QDateTime::currentDateTime(); }), m_connection(connection)
{
    setObjectName(u"dmModify"_s);
}

qint64 TdmModify::SaveRecordSql(const QString &table, DataSet &dataSet, const ParamsHook &hook,
                                const SaveFollowUp &followUp)
{
    // Table and column names are joined into the statement as text, so they are checked before
    // use; the values are bound as parameters.
    CheckWritableTable(table);
    const bool inserting = dataSet.state() == DataSetState::Insert;
    if (!inserting && dataSet.state() != DataSetState::Edit)
        throw morvane::Error(QStringLiteral("The dataset is not being edited"));
    Field &key = dataSet.field(u"id"_s); // every written table is keyed by id

    // Fields Name and Phone give "(Name, Phone) VALUES (:Name, :Phone)" for an insert and "Name =
    // :Name, Phone = :Phone" for an update. The key is left out of the lists because only the
    // WHERE clause of an update needs it.
    QStringList columns, values, assignments;
    Params params;
    for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const Field &field = dataSet.fieldAt(i);
        if (!(field.tag() & ftSave) || field.fieldName().compare(u"id"_s, Qt::CaseInsensitive) == 0)
            continue;
        const QString &name = CheckColumnName(field.fieldName());
        columns << name;
        values << u':' + name;
        assignments << name + u" = :"_s + name;
        params.insert(name, parameterValue(field));
    }
    if (columns.isEmpty())
        throw morvane::Error((u"Обновление \""_s + table +
                              u"\" СИСТЕМНАЯ ОШИБКА: Не найдено ни одного поля для обновления. "
                              u"(Проверяется второй бит - должен быть равен 1)."_s));
    if (columns.size() > kMaxSavedFields)
        throw morvane::Error(morvane::i18n::msgFormat(u"msgTooManySavedFields"_s, table, kMaxSavedFields));

    // A committed insert whose local post failed afterwards is updated, not inserted again.
    const qint64 committedId = inserting ? committedInsertOf(dataSet) : 0;
    // False for an edit and for the retry of a committed insert. The follow-up and the sink get
    // this value, so both see a retry as a change to an existing row.
    const bool insertRow = inserting && committedId == 0;
    qint64 id = 0;
    if (!insertRow)
        id = committedId ? committedId : key.asLargeInt();

    morvane::db::Connection &db = m_connection.ADOConnection();
    // An exception before the commit leaves through this object, which takes back the row and the
    // follow-up's writes together.
    morvane::db::Transaction transaction(db);
    if (insertRow) {
        // The hook runs before the flag test, so flags it adds or alters are tested too.
        if (hook)
            hook(params);
        checkWorkerFlags(table, params, true, 0);
        db.exec(u"INSERT INTO "_s + table + u" ("_s + columns.join(u", "_s) + u") VALUES ("_s +
                    values.join(u", "_s) + u')',
                params);
        // Read directly after the INSERT, before the follow-up can insert rows of its own and move
        // the identity on.
        id = m_connection.GetIdentity();
    } else {
        // Bound before the hook, which therefore finds the id among the parameters on an update
        // but not on an insert.
        params.insert(u"id"_s, id);
        if (hook)
            hook(params);
        checkWorkerFlags(table, params, false, id);
        // No row changed: someone deleted it since the list was read, and the edit would be lost.
        if (db.exec(u"UPDATE "_s + table + u" SET "_s + assignments.join(u", "_s) + u" WHERE id = :id"_s,
                    params) == 0)
            throw morvane::Error(msg(u"msgRecordDeletedMeanwhile"_s));
        // Tested once the row is known to exist; a refusal rolls the change back.
        if (committedId == 0)
            checkWriteRight(table, id);
    }
    if (followUp)
        followUp(id, insertRow);
    transaction.commit();

    // Tests the dataset's state and not insertRow, because a retried row still lacks its key. The
    // insert is remembered before the field is touched, so a failure while setting the key still
    // leads to an UPDATE next time.
    if (inserting) {
        rememberInsert(dataSet, id);
        // The key field may be read-only for the user; the lock is lifted for this one assignment
        // and then put back as it was.
        const bool readOnly = key.readOnly();
        key.setReadOnly(false);
        key.setValue(id);
        key.setReadOnly(readOnly);
    }
    notify(table, insertRow ? uraInsert : uraUpdate, id);
    return id;
}

// Lets a user who is not an administrator post a contact only with both flags unchanged. A new
// contact is compared with 0: IsWorker = 0 or null passes, 1 throws. Flags absent from the
// parameters are not tested.
void TdmModify::checkWorkerFlags(const QString &table, const Params &params, bool inserting, qint64 id)
{
    if (CurrentUserIsAdmin || table.compare(u"xr_Contact"_s, Qt::CaseInsensitive) != 0)
        return;
    const QString flags[] = {u"IsAdmin"_s, u"IsWorker"_s};
    morvane::db::ResultSet stored;
    // Must be read before the UPDATE runs; afterwards the row would hold the new flags and the
    // comparison would find no change.
    if (!inserting)
        stored = m_connection.ADOConnection().query(
            u"SELECT IsAdmin, IsWorker FROM xr_Contact WHERE id = :id"_s, {{u"id"_s, id}});
    for (const QString &flag : flags) {
        if (!hasParam(params, flag))
            continue;
        const int now = flagOf(paramValue(params, flag));
        const int before = stored.rows.empty() ? 0 : flagOf(stored.value(0, flag));
        if (now != before)
            throw morvane::Error(msg(u"msgOnlyAdminCanChangeWorkerFlags"_s));
    }
}

// Finds the rights table through the section whose table this is, then looks for a grant there. It
// runs in the save's transaction, so throwing undoes the UPDATE already made.
void TdmModify::checkWriteRight(const QString &table, qint64 id)
{
    if (CurrentUserIsAdmin || !IsMainRecordTable(table))
        return;
    QString rightsTable;
    for (int section = rsCompany; section <= rsMailMessage; ++section) {
        const auto info = FindRecordSection(section);
        if (info && info->table.compare(table, Qt::CaseInsensitive) == 0)
            rightsTable = info->rightsTable;
    }
    // Reports are written without grants, so there is no right to test.
    if (rightsTable.isEmpty())
        return;
    // The highest value among the user's own grant and those of the user's groups decides: own 0
    // and a group's 1 give 1 and pass. With no grant at all Max yields null, which is refused.
    const QVariant canWrite = m_connection.ADOConnection().scalar(
        u"SELECT Max(r.CanWrite) FROM "_s + CheckRightsTable(rightsTable) +
            u" r WHERE r.Subj_id = :id AND (r.Contact_id = :user OR r.Group_id IN "
            u"(SELECT g.Group_ID FROM xr_ContactInGroup g WHERE g.Contact_id = :user))"_s,
        {{u"id"_s, id}, {u"user"_s, CurrentUserId}});
    if (canWrite.isNull() || canWrite.toInt() < 1)
        throw morvane::Error(msg(u"msgNoRightToChangeRecord"_s));
}

// Both dataset and bookmark must match, so another new row in the same dataset is still inserted.
// 0 means no such insert.
qint64 TdmModify::committedInsertOf(const DataSet &dataSet) const
{
    for (const CommittedInsert &c : m_committedInserts) {
        if (c.dataSet == &dataSet && c.bookmark == dataSet.bookmark())
            return c.id;
    }
    return 0;
}

// Keeps one entry per dataset, the latest, and drops entries whose dataset has been destroyed,
// which keeps the list short.
void TdmModify::rememberInsert(DataSet &dataSet, qint64 id)
{
    std::erase_if(m_committedInserts,
                  [&](const CommittedInsert &c) { return !c.dataSet || c.dataSet == &dataSet; });
    m_committedInserts.push_back({&dataSet, dataSet.bookmark(), id});
}

void TdmModify::DeleteRecordSql(const QString &table, DataSet &dataSet, const QString &failureMessage)
{
    CheckWritableTable(table);
    const bool allowed =
        !IsMainRecordTable(table) || SharedSettings.UserCanDeleteRecords || CurrentUserIsAdmin;
    if (!allowed) {
        AskUser(msg(u"msgUserCantDeleteRecords"_s), mtWarning, {mbOK}, 0, mbOK);
        throw morvane::db::Abort();
    }
    // Declared outside the try so that the handler can name the row; it stays 0 when reading the
    // key itself failed.
    qint64 id = 0;
    try {
        id = dataSet.field(u"id"_s).asLargeInt();
        m_connection.ADOConnection().exec(u"delete from "_s + table + u" where id = :id"_s, {{u"id"_s, id}});
    } catch (const std::exception &e) {
        // Logged before the question, so the text is on disk while the warning waits for an
        // answer.
        LogLastError(QString::fromUtf8(e.what()));
        if (!failureMessage.isEmpty())
            AskUser(withReferences(failureMessage, table, id), mtWarning, {mbOK}, 0, mbOK);
        throw morvane::db::Abort();
    }
    notify(table, uraDelete, id);
}

// Failing to read the references costs only the extra lines: the user still gets the plain failure
// message.
QString TdmModify::withReferences(const QString &failureMessage, const QString &table, qint64 id)
{
    // The records that hold the row say why the database refused it.
    QString references;
    try {
        references = RecordReferencesText(m_connection.ADOConnection(), table, id);
    } catch (const std::exception &e) {
        qWarning() << "references of" << table << id << "not read:" << e.what();
    }
    return references.isEmpty() ? failureMessage : failureMessage + u'\n' + references;
}

QString TdmModify::ErrorLogFileName() const
{
    return QDir(LogFolder).filePath(u"ErrorLog.txt"_s);
}

void TdmModify::LogLastError(const QString &text)
{
    // The result is not tested here, since a folder that could not be made lets the save below
    // fail and report it.
    QDir().mkpath(LogFolder);
    // The text may quote record data, so only the user reads it.
    QString error;
    if (!morvane::files::saveAtomically(ErrorLogFileName(), (text + u'\n').toUtf8(), &error, 0600))
        throw morvane::Error(ErrorLogFileName() + u": "_s + error);
}

// The time is taken once, so a new row gets equal CreateDate and EditDate. The dataset must
// already be in insert state for the creator fields to be set.
void TdmModify::StampRecord(DataSet &dataSet) const
{
    const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
    const auto stamp = [&](const QString &name, const QVariant &value) {
        if (Field *f = dataSet.findField(name))
            f->setValue(value);
    };
    if (dataSet.state() == DataSetState::Insert) {
        stamp(u"RecordCreator_id"_s, CurrentUserId);
        stamp(u"CreateDate"_s, now);
    }
    stamp(u"RecordModifier_id"_s, CurrentUserId);
    stamp(u"EditDate"_s, now);
}
