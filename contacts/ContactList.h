#pragma once

// The contact list of the contacts section: which rows a group, a filter and the user's read
// rights select, and the group membership rows the section writes. Widget-free.

#include "FilterBuilder.h"
#include "Types.h"

#include <QList>
#include <QString>

#include <functional>

namespace morvane::db {
class Connection;
}

// The group the list is built for.
struct TContactListGroup
{
    qint64 id = 0;        // 0 for the root
    bool dynamic = false; // its members come from its stored filter
};

struct TContactListQuery
{
    QString sql;                // the list's full text, ordered by name
    QString whereText;          // the contact set's condition without WHERE; empty for every contact
    morvane::db::Params params; // every value of both texts
};

// The filter condition always stands in brackets, so that its OR cannot reach past the group
// or the rights clause; userId is bound as :Contact_id when restricted.
TContactListQuery BuildContactListQuery(const TContactListGroup &group,
                                        const morvane::filter::SqlCondition &filter, bool restricted,
                                        qint64 userId);

// The membership insert the section and the mail section run.
extern const QString ContactInGroupInsertSql;

// A group contacts are dropped on.
struct TMembershipTarget
{
    qint64 id = 0;
    bool isRoot = false;
    bool dynamic = false;
    bool isPrivate = false;
};

// A dragged contact: id, name and whether it is a worker.
struct TMembershipContact
{
    qint64 id = 0;
    bool isWorker = false;
};

struct TMembershipOutcome
{
    QList<qint64> added;
    QList<qint64> alreadyMember;
    QList<qint64> workersRefused; // a shared group takes workers from an administrator only
    QList<qint64> notWritable;    // a shared group takes only contacts the user may write
};

// Whether contacts may be dropped on the group at all.
bool GroupTakesContacts(const TMembershipTarget &target);

// Adds each contact to the group unless it is there already or the rules keep it out; each
// refusal is reported through refused (key "msgOnlyAdminCanMoveWorkers" or
// "msgNoRightToChangeRecord" with the contact's id) as it happens. canWrite tells whether the
// user may change a contact.
TMembershipOutcome
AddContactsToGroup(morvane::db::Connection &db, const TMembershipTarget &target,
                   const QList<TMembershipContact> &contacts, bool userIsAdmin,
                   const std::function<bool(qint64 contactId)> &canWrite,
                   const std::function<void(const QString &key, qint64 contactId)> &refused);

// The refusal of removing the contact from the groups (each given by whether it is shared), or
// empty: a worker leaves a shared group by an administrator only, any contact only when the user
// may write it.
QString GroupRemovalRefusal(bool isWorker, const QList<bool> &groupShared, bool userIsAdmin,
                            bool userMayWrite);
// Removes the contact's memberships of the groups, in one transaction.
void RemoveContactFromGroups(morvane::db::Connection &db, qint64 contactId, const QList<qint64> &groupIds);
