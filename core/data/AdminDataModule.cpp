/*
 * Works out, grants and copies access rights that are stored as rows linking a record to a user or
 * a group. A right is a number from 0 to 3, built by sumOfMaxima from all matching rows, so
 * several grants for one person add up and not the last one counts. SaveRecordWithRights ties the
 * parts together: it stamps the record, asks any question about the responsible person, and only
 * then starts the save, whose callback grants the rights. Rights table names pass through
 * CheckRightsTable before they become part of a statement. Two read-only lists offer the possible
 * grantees and the users.
 */
#include "AdminDataModule.h"

#include "Connection.h"
#include "ConnectionDataModule.h"
#include "Error.h"
#include "Field.h"
#include "ListRoutines.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "UserQuestions.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::Params;

TdmAdmin *dmAdmin = nullptr;

namespace {

// Zero does not count as null here; callers for which 0 also means nobody test for it separately.
bool isNullId(const QVariant &id)
{
    return !id.isValid() || id.isNull();
}

// Rights are read as the largest CanRead plus twice the largest CanWrite.
int rightOf(const morvane::db::ResultSet &r)
{
    // Max without GROUP BY returns one row even when no grant matches, with nulls in it; hence the
    // null checks below besides this one.
    if (r.rows.empty())
        return 0;
    const QVariant read = r.value(0, u"CanRead"_s), write = r.value(0, u"CanWrite"_s);
    // Read only gives 1 + 2 * 0 = 1, read and write give 1 + 2 * 1 = 3. The maxima are
    // independent: one row that grants reading and another that grants writing also give 3.
    return (read.isNull() ? 0 : read.toInt()) + 2 * (write.isNull() ? 0 : write.toInt());
}

int askResponsible()
{
    return AskUser(morvane::i18n::msg(u"msgSetResponsibleAcessRight"_s), mtConfirmation,
                   {mbYes, mbNo, mbCancel}, 0, mbYes);
}

} // namespace

TdmAdmin::TdmAdmin(TdmConnection &connection, TdmModify &modify, QObject *parent)
    : QObject(parent), qrAdmUserAndGroup(new DataSet(this)), qrAdmUser(new DataSet(this)),
      m_connection(connection), m_modify(modify)
{
    setObjectName(u"dmAdmin"_s);
    qrAdmUserAndGroup->setObjectName(u"qrAdmUserAndGroup"_s);
    qrAdmUserAndGroup->setReadOnly(true);
    // Group and contact ids come from different tables and may coincide, so isUser tells which
    // table a row's id belongs to. ImageIndex also sets the order: 0 for public groups, 1 for the
    // user's own private groups, 2 for users. :Contact_id decides whose private groups appear and
    // is bound in RefreshUserLists.
    qrAdmUserAndGroup->setSql(
        u"SELECT xr_Group.id, xr_Group.Name, '0' AS isUser, COALESCE(xr_Group.IsPrivate, 0) AS ImageIndex "
        u"FROM xr_Group "
        u"WHERE (xr_Group.IsRoot IS NULL OR xr_Group.IsRoot <> 1) "
        u"AND (xr_Group.IsPrivate IS NULL OR xr_Group.IsPrivate = 0 OR xr_Group.Owner_id = :Contact_id) "
        u"AND (xr_Group.IsFiltered IS NULL OR xr_Group.IsFiltered = 0) "
        // Groups and users never give the same row: UNION ALL lets the users come in the order of
        // the workers' index.
        u"UNION ALL SELECT xr_Contact.id, xr_Contact.Name, '1' AS isUser, 2 AS ImageIndex "
        u"FROM xr_Contact WHERE xr_Contact.IsWorker = 1 "
        u"ORDER BY ImageIndex, Name"_s);
    // The password column stays out of every list: the login reads it for one user only.
    qrAdmUser->setObjectName(u"qrAdmUser"_s);
    qrAdmUser->setReadOnly(true);
    qrAdmUser->setKeyField(u"ID"_s);
    qrAdmUser->setSql(u"SELECT Company_id, isAdmin, EMailAddress1, EMailAddress2, ID, Name "
                      u"FROM xr_Contact WHERE IsWorker = 1 ORDER BY Name"_s);
}

// The condition is SQL text that goes into the statement as it is. It may use :Contact_id, which
// is bound here along with :Subj_id.
int TdmAdmin::sumOfMaxima(const QString &condition, const QString &rightsTable, const QVariant &recordId,
                          const QVariant &userId)
{
    const QString &t = CheckRightsTable(rightsTable);
    // The brackets around the condition are needed because GetRecordRight passes an OR. AND binds
    // tighter, so without them the group half would match rows of other records as well.
    const QString sql = u"SELECT Max("_s + t + u".CanRead) as CanRead, Max("_s + t +
                        u".CanWrite) as CanWrite "_s + u"FROM "_s + t + u" WHERE ("_s + t +
                        u".Subj_id = :Subj_id) AND ("_s + condition + u')';
    return rightOf(
        m_connection.ADOConnection().query(sql, {{u"Subj_id"_s, recordId}, {u"Contact_id"_s, userId}}));
}

int TdmAdmin::GetRecordRight(const QString &rightsTable, const QVariant &recordId, const QVariant &userId)
{
    // The shortcut covers only the logged-in user. For anyone else, administrator or not, the
    // answer comes from the stored rows.
    if (CurrentUserIsAdmin && !isNullId(userId) && userId.toInt() == CurrentUserId)
        return 3;
    const QString &t = CheckRightsTable(rightsTable);
    // Own rows and group rows are taken together: a user with a read row of his own, in a group
    // with a write row, gets 3.
    return sumOfMaxima(u"("_s + t + u".Contact_id = :Contact_id) OR ("_s + t +
                           u".Group_id in (SELECT xr_ContactInGroup.Group_ID FROM xr_ContactInGroup "
                           u"WHERE xr_ContactInGroup.Contact_id = :Contact_id))"_s,
                       rightsTable, recordId, userId);
}

int TdmAdmin::GetContactRight(const QString &rightsTable, const QVariant &recordId, const QVariant &userId)
{
    // There is no administrator shortcut here, so an administrator without a row of his own gets
    // 0.
    return sumOfMaxima(CheckRightsTable(rightsTable) + u".Contact_id = :Contact_id"_s, rightsTable, recordId,
                       userId);
}

void TdmAdmin::InsertRight(const QString &rightsTable, const QVariant &recordId, const QVariant &groupId,
                           const QVariant &userId, int canRead, int canWrite, int dataType)
{
    if (isNullId(groupId) && isNullId(userId))
        return;
    // A user id of 0 stops the insert even when a group is given. To grant to a group, pass a null
    // user.
    if (!isNullId(userId) && userId.toInt() == 0)
        return;
    // The side that is not granted is bound as null and stored so. No search for an existing row
    // is made: a second call adds a second row, which the maxima in sumOfMaxima tolerate.
    Params params{{u"Subj_id"_s, recordId},
                  {u"Group_id"_s, groupId},
                  {u"Contact_id"_s, userId},
                  {u"CanRead"_s, canRead},
                  {u"CanWrite"_s, canWrite}};
    QString columns = u"Subj_id, Group_id, Contact_id, CanRead, CanWrite"_s;
    QString values = u":Subj_id, :Group_id, :Contact_id, :CanRead, :CanWrite"_s;
    // The column is named only when a section is given, because naming it would fail on a rights
    // table that lacks it.
    if (dataType != 0) {
        columns += u", DataType"_s;
        values += u", :DataType"_s;
        params.insert(u"DataType"_s, dataType);
    }
    m_connection.ADOConnection().exec(u"INSERT INTO "_s + CheckRightsTable(rightsTable) + u" ("_s + columns +
                                          u") VALUES ("_s + values + u')',
                                      params);
}

int TdmAdmin::UpdateRight(const QString &rightsTable, const QVariant &recordId, const QVariant &groupId,
                          const QVariant &userId, int canRead, int canWrite, int dataType)
{
    // The group wins when both ids are given; a group id of 0 or below counts as no group.
    const bool byGroup = !isNullId(groupId) && groupId.toInt() > 0;
    Params params{{u"CanRead"_s, canRead}, {u"CanWrite"_s, canWrite}, {u"Subj_id"_s, recordId}};
    // Only the parameter that the statement names is bound.
    if (byGroup)
        params.insert(u"Group_id"_s, groupId);
    else
        params.insert(u"Contact_id"_s, userId);
    QString sql = u"UPDATE "_s + CheckRightsTable(rightsTable) +
                  u" SET CanRead = :CanRead, CanWrite = :CanWrite WHERE Subj_id = :Subj_id AND "_s +
                  (byGroup ? u"Group_id = :Group_id"_s : u"Contact_id = :Contact_id"_s);
    // A default grant holds for one section: the grantee's rows of the other sections stay.
    if (dataType != 0) {
        sql += u" AND DataType = :DataType"_s;
        params.insert(u"DataType"_s, dataType);
    }
    // GrantRecordRights depends on this count: 0 tells it that the person has no row of his own
    // and that one must be inserted.
    return m_connection.ADOConnection().exec(sql, params);
}

bool TdmAdmin::GrantExists(const QString &rightsTable, const QVariant &recordId, const QVariant &groupId,
                           const QVariant &userId, int canRead, int canWrite, int dataType)
{
    // Both flags must match exactly: a row with read and write is not found when read without
    // write is asked for.
    QString sql = u"SELECT count(*) FROM "_s + CheckRightsTable(rightsTable) +
                  u" WHERE Subj_id = :Subj_id AND CanWrite = :CanWrite AND CanRead = :CanRead"_s;
    Params params{{u"Subj_id"_s, recordId}, {u"CanWrite"_s, canWrite}, {u"CanRead"_s, canRead}};
    if (dataType != 0) {
        sql += u" AND DataType = :DataType"_s;
        params.insert(u"DataType"_s, dataType);
    }
    // The user wins here when both ids are given, the reverse of UpdateRight: with group 4 and
    // user 9 this looks for user 9, while UpdateRight changes group 4.
    if (isNullId(userId)) {
        sql += u" AND Group_id = :Group_id"_s;
        params.insert(u"Group_id"_s, groupId);
    } else {
        sql += u" AND Contact_id = :Contact_id"_s;
        params.insert(u"Contact_id"_s, userId);
    }
    return m_connection.ADOConnection().scalar(sql, params).toInt() > 0;
}

void TdmAdmin::CopyDefaultRights(const QString &rightsTable, const QVariant &recordId, int dataType)
{
    // Subj_id has two meanings here: in xr_admDefaultRight it is the user who owns the defaults,
    // in the new rows it is the record. The section is not copied, so with dataType 0 a grantee
    // who has defaults in three sections gets three rows.
    QString sql = u"INSERT INTO "_s + CheckRightsTable(rightsTable) +
                  u" (Subj_id, Group_id, Contact_id, CanRead, CanWrite) "
                  u"SELECT :Subj_id, Group_id, Contact_id, CanRead, CanWrite FROM xr_admDefaultRight "
                  u"WHERE (Subj_id = :User_id)"_s;
    Params params{{u"Subj_id"_s, recordId}, {u"User_id"_s, CurrentUserId}};
    if (dataType != 0) {
        sql += u" AND (DataType = :DataType)"_s;
        params.insert(u"DataType"_s, dataType);
    }
    m_connection.ADOConnection().exec(sql, params);
}

void TdmAdmin::GrantRecordRights(bool isNew, const QString &rightsTable, const QVariant &recordId,
                                 const QVariant &responsibleId, int dataType, int askedAnswer)
{
    CheckRightsTable(rightsTable);
    // Without a record id there is nothing to attach a grant to.
    if (isNullId(recordId) || recordId.toLongLong() == 0)
        return;
    const bool hasResponsible = !isNullId(responsibleId) && responsibleId.toInt() != 0;
    if (isNew) {
        // The creator's row does not depend on his defaults, so he can read and change the record
        // even when he has none.
        InsertRight(rightsTable, recordId, QVariant(), CurrentUserId, 1, 1);
        // A creator who is also the responsible person already has his row from the line above.
        if (hasResponsible && responsibleId.toInt() != CurrentUserId)
            InsertRight(rightsTable, recordId, QVariant(), responsibleId, 1, 1);
        CopyDefaultRights(rightsTable, recordId, dataType);
        return;
    }
    if (!hasResponsible)
        return;
    // The mode sets how far a changed record raises the responsible person's right: 0 or less not
    // at all, 1 to reading, 2 to reading and writing, anything higher as the user answers. No mode
    // lowers a right.
    const int mode = SharedSettings.SetRightsToResponsible;
    if (mode <= 0)
        return;
    // Group grants count too, so a person who already has enough through a group gets no extra
    // row.
    const int right = GetRecordRight(rightsTable, recordId, responsibleId);
    switch (mode) {
    case 1:
        if (right == 0)
            InsertRight(rightsTable, recordId, QVariant(), responsibleId, 1, 0);
        break;
    case 2:
        if (right == 0)
            InsertRight(rightsTable, recordId, QVariant(), responsibleId, 1, 1);
        // A read right that came through a group only has no own row to raise: add one.
        else if (right == 1 && UpdateRight(rightsTable, recordId, QVariant(), responsibleId, 1, 1) == 0)
            InsertRight(rightsTable, recordId, QVariant(), responsibleId, 1, 1);
        break;
    default: {
        if (right >= 3)
            break;
        int answer = askedAnswer;
        // A question inside the save's transaction would hold the database locked for every other
        // writer until the user answers.
        if (answer == kNotAsked)
            answer = morvane::db::OpenTransactionCount() == 0 ? askResponsible() : int(mrNone);
        // Adding a row is enough to raise the right, since the maxima pick up the new flags: an
        // old read row plus this one gives 3. Any answer other than yes or no leaves the grants as
        // they are.
        if (answer == mrYes)
            InsertRight(rightsTable, recordId, QVariant(), responsibleId, 1, 1);
        else if (answer == mrNo)
            InsertRight(rightsTable, recordId, QVariant(), responsibleId, 1, 0);
        break;
    }
    }
}

int TdmAdmin::AskResponsibleRight(const QString &rightsTable, const DataSet &dataSet,
                                  const QVariant &responsibleId)
{
    CheckRightsTable(rightsTable);
    // An inserted row needs no question, because GrantRecordRights gives its responsible person
    // full rights anyway.
    if (dataSet.state() != morvane::db::DataSetState::Edit || SharedSettings.SetRightsToResponsible != 3 ||
        isNullId(responsibleId) || responsibleId.toInt() == 0)
        return mrNone;
    const QVariant recordId = dataSet.field(u"id"_s).value();
    if (isNullId(recordId) || GetRecordRight(rightsTable, recordId, responsibleId) >= 3)
        return mrNone;
    return askResponsible();
}

qint64 TdmAdmin::SaveRecordWithRights(TRecordSection section, DataSet &dataSet,
                                      const std::function<void(Params &)> &hook,
                                      const std::function<void(qint64 id, bool inserted)> &followUp)
{
    const auto info = FindRecordSection(section);
    // E-mail messages grant their own rights.
    if (!info || section == rsMailMessage)
        throw morvane::Error(
            morvane::i18n::msgFormat(u"msgTableNotWritable"_s, QString::number(int(section))));
    // Stamping and the question both come before SaveRecordSql, so no dialog is open while the
    // write is under way.
    m_modify.StampRecord(dataSet);
    // Stays null when the section or the dataset has no such field. A new record then still gets
    // its creator's and default grants, and a changed one keeps its grants untouched.
    QVariant responsible;
    // Some datasets of a section do not carry its responsible field.
    if (const morvane::db::Field *f =
            info->responsibleField.isEmpty() ? nullptr : dataSet.findField(info->responsibleField))
        responsible = f->value();
    const int answer = AskResponsibleRight(info->rightsTable, dataSet, responsible);
    // The callback supplies the id, which an inserted record may not have had before. Rights are
    // granted first, then followUp runs. The section serves as the DataType, so only the creator's
    // defaults for this section are copied.
    return m_modify.SaveRecordSql(info->table, dataSet, hook, [&](qint64 id, bool inserted) {
        GrantRecordRights(inserted, info->rightsTable, id, responsible, section, answer);
        if (followUp)
            followUp(id, inserted);
    });
}

QString TdmAdmin::RightsClause(const QString &table, const QString &rightsTable, bool negated)
{
    const QString &t = CheckWritableTable(table);
    const QString &r = CheckRightsTable(rightsTable);
    // Only rows with CanRead = 1 count, whether the user's own or those of his groups. The text
    // names :Contact_id but cannot bind it, so the caller's query must.
    return u"( "_s + t + (negated ? u".id not in"_s : u".id in"_s) + u" ( SELECT Subj_id FROM "_s + r +
           u" WHERE ("_s + r + u".CanRead = 1) AND (("_s + r + u".Contact_id = :Contact_id) OR ("_s + r +
           u".Group_id in (SELECT xr_ContactInGroup.Group_ID FROM xr_ContactInGroup "
           u"WHERE xr_ContactInGroup.Contact_id = :Contact_id)))) )"_s;
}

QString TdmAdmin::AddRightsClause(const QString &conditions, const QString &table, const QString &rightsTable)
{
    const QString clause = RightsClause(table, rightsTable);
    // The conditions are joined without brackets of their own. Conditions with an OR at the top
    // level must arrive bracketed, or the rights clause would apply only to the last alternative.
    return conditions.trimmed().isEmpty() ? clause : conditions + u" AND "_s + clause;
}

QString TdmAdmin::ReadUserPassword(const QVariant &userId)
{
    return m_connection.ADOConnection()
        .scalar(u"SELECT Passwd FROM xr_Contact WHERE id = :id AND IsWorker = 1"_s, {{u"id"_s, userId}})
        .toString();
}

void TdmAdmin::refreshList(DataSet &list, qint64 changeTick)
{
    // The tag holds the tick count of the last load. A list loaded at 5000 is kept for a change at
    // 4000 and loaded again for one at 6000, so changeTick must come from GetTickCount as well.
    if (list.isActive() && list.tag() >= changeTick)
        return;
    // Assigned on every load because TdmConnection creates a new connection object each time it
    // opens a database.
    list.setConnection(&m_connection.ADOConnection());
    if (list.isActive())
        list.refresh();
    else
        list.open();
    list.setTag(GetTickCount());
}

void TdmAdmin::RefreshUserLists(qint64 contactsChangeTick)
{
    // Bound before the refresh, since the query uses it to choose the private groups.
    qrAdmUserAndGroup->setParam(u"Contact_id"_s, CurrentUserId);
    refreshList(*qrAdmUserAndGroup, contactsChangeTick);
    refreshList(*qrAdmUser, contactsChangeTick);
}
