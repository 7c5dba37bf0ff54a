/*
 * Builds the SQL that lists contacts and maintains the rows of xr_ContactInGroup. The list query
 * combines a base text from TdmMain with the filter, the group and the rights clause, and collects
 * their values alongside. Adding to a group decides contact by contact and sorts each id into one
 * list of the outcome. Removal is split in two: a refusal check that touches no data, and a delete
 * that does not repeat that check.
 */
#include "ContactList.h"

#include "AdminDataModule.h"
#include "Connection.h"
#include "MainDataModule.h"

using namespace Qt::StringLiterals;

const QString ContactInGroupInsertSql =
    u"insert into xr_ContactIngroup (Contact_id, group_id) values(:Contact_id, :group_id)"_s;

TContactListQuery BuildContactListQuery(const TContactListGroup &group,
                                        const morvane::filter::SqlCondition &filter, bool restricted,
                                        qint64 userId)
{
    TContactListQuery out;
    QStringList conditions;
    const QString f = filter.text.trimmed();
    if (!f.isEmpty())
        conditions << u'(' + f + u')';
    // The root (id 0) and a dynamic group bind no :GroupID; a dynamic group's members have to
    // arrive through the filter.
    const bool staticGroup = group.id > 0 && !group.dynamic;
    if (staticGroup)
        out.params.insert(u"GroupID"_s, group.id);
    // From here the two lists differ: where gets the group test, while the SQL below leaves that
    // test to its base text.
    QStringList where = conditions;
    if (staticGroup)
        where << u"(xr_Contact.id in (Select Contact_id FROM xr_ContactInGroup WHERE Group_id = :GroupID))"_s;
    if (restricted) {
        const QString rights = TdmAdmin::RightsClause(u"xr_Contact"_s, u"xr_admContactRight"_s);
        conditions << rights;
        where << rights;
        out.params.insert(u"Contact_id"_s, userId);
    }
    for (auto it = filter.params.begin(); it != filter.params.end(); ++it)
        out.params.insert(it.key(), it.value());
    out.whereText = where.join(u" AND "_s);
    // The group text is continued with AND, so it must already stand inside a WHERE; the general
    // text gets its own. A filter a=1 or b=2 without restriction continues the latter with WHERE
    // (a=1 or b=2).
    if (staticGroup)
        out.sql = TdmMain::tmpContactByGroup() +
                  (conditions.isEmpty() ? QString() : u" AND "_s + conditions.join(u" AND "_s));
    else
        out.sql = TdmMain::tmpContactAll() +
                  (conditions.isEmpty() ? QString() : u" WHERE "_s + conditions.join(u" AND "_s));
    out.sql += u" ORDER BY xr_Contact.Name"_s;
    return out;
}

bool GroupTakesContacts(const TMembershipTarget &target)
{
    return target.id > 0 && !target.isRoot && !target.dynamic;
}

TMembershipOutcome AddContactsToGroup(morvane::db::Connection &db, const TMembershipTarget &target,
                                      const QList<TMembershipContact> &contacts, bool userIsAdmin,
                                      const std::function<bool(qint64)> &canWrite,
                                      const std::function<void(const QString &, qint64)> &refused)
{
    TMembershipOutcome out;
    if (!GroupTakesContacts(target))
        return out;
    for (const TMembershipContact &contact : contacts) {
        // Read afresh for each contact, so an id given twice is added once and then reported as
        // already a member.
        const bool member =
            db.scalar(u"select count(*) from xr_ContactInGroup pg where pg.Contact_id = :Contact_id "
                      u"and pg.group_id = :group_id"_s,
                      {{u"Contact_id"_s, contact.id}, {u"group_id"_s, target.id}})
                .toLongLong() > 0;
        if (member) {
            out.alreadyMember << contact.id;
            continue;
        }
        if (!target.isPrivate && !userIsAdmin) {
            if (contact.isWorker) {
                out.workersRefused << contact.id;
                if (refused)
                    refused(u"msgOnlyAdminCanMoveWorkers"_s, contact.id);
                continue;
            }
            // Without a canWrite function, nobody but an administrator can add to a shared group.
            if (!canWrite || !canWrite(contact.id)) {
                out.notWritable << contact.id;
                if (refused)
                    refused(u"msgNoRightToChangeRecord"_s, contact.id);
                continue;
            }
        }
        db.exec(ContactInGroupInsertSql, {{u"Contact_id"_s, contact.id}, {u"group_id"_s, target.id}});
        out.added << contact.id;
    }
    return out;
}

QString GroupRemovalRefusal(bool isWorker, const QList<bool> &groupShared, bool userIsAdmin,
                            bool userMayWrite)
{
    // One shared group in the list is enough for the rules to apply; private groups alone, or an
    // empty list, need no right.
    if (userIsAdmin || !groupShared.contains(true))
        return {};
    if (isWorker)
        return u"msgOnlyAdminCanRemoveWorkersFromSharedGroups"_s;
    return userMayWrite ? QString() : u"msgNoRightToChangeRecord"_s;
}

void RemoveContactFromGroups(morvane::db::Connection &db, qint64 contactId, const QList<qint64> &groupIds)
{
    // The deletes stand or fall together: the commit comes after the last one.
    morvane::db::Transaction transaction(db);
    for (const qint64 group : groupIds)
        db.exec(u"delete from xr_ContactInGroup where Contact_id = :Contact_id and group_id=:group_id"_s,
                {{u"Contact_id"_s, contactId}, {u"group_id"_s, group}});
    transaction.commit();
}
