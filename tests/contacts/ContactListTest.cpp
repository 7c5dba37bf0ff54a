/*
 * Checks the query text built for the contact list by running it against the fixture's rows, and
 * checks how contacts enter and leave groups. The list tests run both the full SQL and its bare
 * where text with one set of parameters, so the list and a chart built from that text must agree
 * on the contacts. The membership tests call the routines directly, with the write check and the
 * refusal report passed in as callbacks, and then read the group table back. Expected ids depend
 * on the contacts, groups and rights that the fixture inserts before each test.
 */
#include "ContactList.h"
#include "ContactSectionFixture.h"

using namespace Qt::StringLiterals;
using Ids = std::set<qint64>;

namespace {

// Mail conditions joined by OR: without brackets the OR would escape the group and the rights.
morvane::filter::SqlCondition mailFilter()
{
    // Each branch finds one fixture contact: 10 has the address in the first field, 12 in the
    // second. A filtered list for the administrator therefore holds {10, 12}, and the user, who
    // may not read 12, gets {10}.
    return {u"xr_Contact.EMailAddress1 LIKE :flt1 OR xr_Contact.EMailAddress2 LIKE :flt2"_s,
            {{u"flt1"_s, u"%@x.ru"_s}, {u"flt2"_s, u"%@x.ru"_s}}};
}

struct ListCase
{
    const char *name;
    bool admin;
    TContactListGroup group;
    bool filtered;
    Ids expected;
};

} // namespace

TEST_F(ContactSectionTest, ListByRoleGroupAndFilter)
{
    // Expected sets are intersections. Static group 2 holds 10 and 12, and the user reads 2, 10,
    // 11 and 13, so "user static" leaves {10}. Dynamic group 3 has no membership rows, so without
    // a filter it lists the same contacts as the root.
    const ListCase cases[] = {
        {"admin root", true, {0, false}, false, {1, 2, 10, 11, 12, 13, 14}},
        {"admin root filter", true, {0, false}, true, {10, 12}},
        {"admin static", true, {2, false}, false, {10, 12}},
        {"admin static filter", true, {2, false}, true, {10, 12}},
        {"admin dynamic empty", true, {3, true}, false, {1, 2, 10, 11, 12, 13, 14}},
        {"admin dynamic filter", true, {3, true}, true, {10, 12}},
        {"user root", false, {0, false}, false, {2, 10, 11, 13}},
        {"user root filter", false, {0, false}, true, {10}},
        {"user static", false, {2, false}, false, {10}},
        {"user static filter", false, {2, false}, true, {10}},
        {"user dynamic empty", false, {3, true}, false, {2, 10, 11, 13}},
        {"user dynamic filter", false, {3, true}, true, {10}},
    };
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The restriction to readable contacts follows the fourth argument alone: user id 2 is
        // passed in the administrator cases too and must not narrow them.
        const auto query = BuildContactListQuery(
            c.group, c.filtered ? mailFilter() : morvane::filter::SqlCondition{}, !c.admin, 2);
        EXPECT_EQ(ids(query.sql, query.params), c.expected);
        // The where text names the same set for the charts, with the same values.
        const QString where = query.whereText.isEmpty() ? QString() : u" WHERE "_s + query.whereText;
        EXPECT_EQ(ids(u"SELECT xr_Contact.id FROM xr_Contact"_s + where, query.params), c.expected);
        // The mail pattern has to travel as a bound parameter and not be written into the SQL as a
        // literal.
        EXPECT_FALSE(query.sql.contains(u"'%@x.ru'"_s));
    }
}

TEST_F(ContactSectionTest, ListTextsForRootAndStaticGroup)
{
    const auto root = BuildContactListQuery({0, false}, {}, false, 2);
    EXPECT_EQ(root.sql, TdmMain::tmpContactAll() + u" ORDER BY xr_Contact.Name"_s);
    EXPECT_EQ(root.whereText, QString());
    EXPECT_TRUE(root.params.isEmpty());

    // Group 7 does not exist in the fixture. That is no obstacle, because only the text and
    // parameters are compared and nothing is run.
    const auto group = BuildContactListQuery({7, false}, mailFilter(), false, 2);
    EXPECT_EQ(group.whereText,
              u"(xr_Contact.EMailAddress1 LIKE :flt1 OR xr_Contact.EMailAddress2 LIKE :flt2) AND "
              u"(xr_Contact.id in (Select Contact_id FROM xr_ContactInGroup WHERE Group_id = :GroupID))"_s);
    EXPECT_EQ(group.params.value(u"GroupID"_s).toLongLong(), 7);
    EXPECT_FALSE(group.params.contains(u"Contact_id"_s));
}

namespace {

struct DropCase
{
    const char *name;
    bool admin;
    TMembershipTarget target;
    QList<TMembershipContact> contacts;
    QList<qint64> added;
    QStringList refusals; // "key id" as reported
};

} // namespace

TEST_F(ContactSectionTest, MembershipOfDroppedContacts)
{
    // Uma may write 10 and 13 (a worker); 11 she may only read; 14 is a worker she may not write.
    const TMembershipTarget root{1, true, false, false}, shared{2, false, false, false},
        dynamic{3, false, true, false}, mine{4, false, false, true};
    // In "existing row skipped" contact 10 is already in group 2, so just 11 counts as added. For
    // the user, a worker is refused with the worker message even when writable (13), and 14 gets
    // that one message without a second one about rights. The root and dynamic targets refuse
    // silently, with no report.
    const DropCase cases[] = {
        {"root refused", true, root, {{10, false}}, {}, {}},
        {"dynamic refused", true, dynamic, {{10, false}}, {}, {}},
        {"existing row skipped", true, shared, {{10, false}, {11, false}}, {11}, {}},
        {"workers warned once each",
         false,
         shared,
         {{13, true}, {14, true}, {11, false}},
         {},
         {u"msgOnlyAdminCanMoveWorkers 13"_s, u"msgOnlyAdminCanMoveWorkers 14"_s,
          u"msgNoRightToChangeRecord 11"_s}},
        {"administrator moves workers", true, shared, {{13, true}, {14, true}}, {13, 14}, {}},
        {"private group takes any contact", false, mine, {{11, false}, {14, true}}, {11, 14}, {}},
    };
    for (const DropCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the memberships back to the fixture's three rows, so contacts added by one case do
        // not count as existing in the next.
        db().exec(u"DELETE FROM xr_ContactInGroup WHERE NOT ((Group_ID = 2 AND Contact_id IN (10, 12)) OR "
                  u"(Group_ID = 4 AND Contact_id = 2))"_s);
        QStringList refusals;
        // The write callback asks for user 2's right in every case, the administrator's included.
        // A right above 1 counts as write access.
        const auto outcome = AddContactsToGroup(
            db(), c.target, c.contacts, c.admin,
            [this](qint64 id) { return admin.GetRecordRight(u"xr_admContactRight"_s, id, 2) > 1; },
            [&](const QString &key, qint64 id) { refusals << key + u' ' + QString::number(id); });
        EXPECT_EQ(outcome.added, c.added);
        EXPECT_EQ(refusals, c.refusals);
        for (const qint64 id : c.added)
            EXPECT_EQ(count(u"SELECT count(*) FROM xr_ContactInGroup WHERE Group_ID = "_s +
                            QString::number(c.target.id) + u" AND Contact_id = "_s + QString::number(id)),
                      1);
    }
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_ContactInGroup WHERE Group_ID IN (1, 3)"_s), 0);
}

TEST_F(ContactSectionTest, RemovalFromGroups)
{
    // Contact 10 is now in groups 2, 3 and 4. Removing it from 2 and 4 must keep its row in 3 and
    // leave contact 12 in group 2.
    db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (3, 10), (4, 10)"_s);
    RemoveContactFromGroups(db(), 10, {2, 4});
    EXPECT_EQ(ids(u"SELECT Group_ID FROM xr_ContactInGroup WHERE Contact_id = 10"_s), (Ids{3}));
    EXPECT_EQ(ids(u"SELECT Contact_id FROM xr_ContactInGroup WHERE Group_ID = 2"_s), (Ids{12}));

    struct
    {
        bool worker, shared, admin, mayWrite;
        const char *refusal;
    } const rules[] = {
        {true, true, false, true, "msgOnlyAdminCanRemoveWorkersFromSharedGroups"},
        {true, false, false, true, ""},
        {true, true, true, false, ""},
        {false, true, false, false, "msgNoRightToChangeRecord"},
        {false, false, false, false, ""},
        {false, true, false, true, ""},
    };
    // An empty text means the removal is allowed. The worker rule comes before the write right:
    // the first row is refused although mayWrite is true, and a group that is not shared needs no
    // write right.
    for (const auto &r : rules)
        EXPECT_EQ(GroupRemovalRefusal(r.worker, {false, r.shared}, r.admin, r.mayWrite),
                  QString::fromLatin1(r.refusal))
            << r.worker << r.shared << r.admin << r.mayWrite;
}
