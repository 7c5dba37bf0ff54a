/*
 * Runs the data module's datasets against a test database and checks what opening, saving and
 * deleting do around the record itself: defaults, creator and modifier stamps, rights rows, change
 * ticks, session globals and refusals. A typical test prepares rows with plain SQL, opens a
 * dataset of main, edits and posts, then reads the tables back with SQL instead of trusting the
 * dataset's own copy. The logged-in user comes from the CurrentUser globals, which some tests
 * switch midway. Dates come from now and change marks from tick.
 */
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"

#include "DbError.h"
#include "ListRoutines.h"
#include "MainDataModule.h"

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Users: the seeded administrator (1), A and B; the current user is A, not an administrator.
class MainDataModuleTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because addWorker writes to the database. The tick source
        // counts up by one on each reading, so no two readings are equal, and a change tick equal
        // to tick must be the latest one taken.
        CoreDatabaseTest::SetUp();
        morvane::test::useEnglishDictionary();
        previousTicks = SetTickSource([this] { return ++tick; });
        a = addWorker(u"Анна"_s);
        b = addWorker(u"Борис"_s);
        CurrentUserId = int(a);
        CurrentUserName = u"Анна"_s;
    }

    void TearDown() override
    {
        SetTickSource(previousTicks);
        CoreDatabaseTest::TearDown();
    }

    void beAdministrator()
    {
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
    }

    qint64 insert(const QString &sql, const morvane::db::Params &params = {})
    {
        // Writes straight to the connection, past the handlers of the data module, so whatever
        // those add on a save is missing from such a row. A list that is already open has to be
        // opened again to hold it.
        db().exec(sql, params);
        return db().identity();
    }

    // (user, read, write) rows of a record in a rights table.
    std::vector<std::tuple<qint64, int, int>> grants(const QString &table, qint64 record)
    {
        // The table name is joined into the statement and the record id is bound. A grant made to
        // a group has no Contact_id and comes out with user 0, which tells it from a user's own
        // row. The sort lets the rows be compared with a fixed list.
        std::vector<std::tuple<qint64, int, int>> out;
        for (const auto &r : db().query(u"SELECT Contact_id, CanRead, CanWrite FROM "_s + table +
                                            u" WHERE Subj_id = :s ORDER BY Contact_id, CanRead, CanWrite"_s,
                                        {{u"s"_s, record}})
                                 .rows)
            out.emplace_back(r[0].toLongLong(), r[1].toInt(), r[2].toInt());
        return out;
    }

    // Moves the dataset to the record and answers false if the loaded list does not hold it, so
    // tests also use it to see whether a record is gone.
    bool locate(DataSet &ds, qint64 id) { return ds.locate(u"id"_s, id); }

    qint64 tick = 1000;
    TickSource previousTicks;
    TdmMain main{connection, modify, admin};
    qint64 a = 0, b = 0;
};

TEST_F(MainDataModuleTest, NewCompanyGetsDefaultsStampsRightsAndTick)
{
    main.Open(*main.cdCompany);
    DataSet &c = *main.cdCompany;
    c.append();
    // Append fills in the current user as manager, by id and by name. Phone3 starts as an empty
    // string, not as NULL.
    EXPECT_EQ(c.field(u"AccountManager_id"_s).asLargeInt(), a);
    EXPECT_EQ(c.field(u"ManagerName"_s).asString(), u"Анна"_s);
    EXPECT_EQ(c.field(u"Phone3"_s).value(), QVariant(QString()));
    c.field(u"Name"_s).setValue(u"ООО Ромашка"_s);
    c.field(u"AccountManager_id"_s).setValue(b);
    c.post();
    const qint64 id = c.field(u"id"_s).asLargeInt();
    const auto row =
        db().query(u"SELECT Name, RecordCreator_id, CreateDate, RecordModifier_id, EditDate, Phone1 "
                   u"FROM xr_Company WHERE id = :id"_s,
                   {{u"id"_s, id}});
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.rows[0][0].toString(), u"ООО Ромашка"_s);
    EXPECT_EQ(row.rows[0][1].toLongLong(), a);
    EXPECT_EQ(row.rows[0][2].toString(), u"2026-03-05 10:15:30"_s);
    EXPECT_EQ(row.rows[0][3].toLongLong(), a);
    EXPECT_EQ(row.rows[0][5].toString(), QString());
    EXPECT_EQ(grants(u"xr_admCompanyRight"_s, id),
              (std::vector<std::tuple<qint64, int, int>>{{a, 1, 1}, {b, 1, 1}}));
    EXPECT_EQ(main.CompanyChangeTick, tick);

    // A change stamps the modifier, keeps the creator and adds no creator grant.
    CurrentUserId = int(b);
    // A day on the clock separates the edit stamp, 2026-03-06, from the creation stamp,
    // 2026-03-05. The second user already holds a grant as manager, so the number of rows stays at
    // two.
    now = now.addDays(1);
    c.edit();
    c.field(u"Code"_s).setValue(u"R-1"_s);
    c.post();
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Company WHERE id = :id AND RecordCreator_id = :a AND "
                    u"RecordModifier_id = :b AND EditDate = '2026-03-06 10:15:30'"_s,
                    {{u"id"_s, id}, {u"a"_s, a}, {u"b"_s, b}}),
              1);
    EXPECT_EQ(grants(u"xr_admCompanyRight"_s, id).size(), 2u);
}

TEST_F(MainDataModuleTest, ContactWriterStampsCreatorThroughParametersAndSetsBothTicks)
{
    qint64 salesTick = 0;
    main.OnContactsWritten = [&](qint64 t) { salesTick = t; };
    // A stored contact without creation stamps gets them on its next change.
    const qint64 old = insert(u"INSERT INTO xr_Contact (Name) VALUES ('Старый')"_s);
    // The third argument of InsertRight is a group and the fourth a user, with the unused one left
    // NULL. Both users get read and write because each of them will change this contact, and
    // neither is an administrator.
    for (qint64 user : {a, b})
        admin.InsertRight(u"xr_admContactRight"_s, old, QVariant(), user, 1, 1);
    main.Open(*main.cdContact);
    DataSet &c = *main.cdContact;
    ASSERT_TRUE(locate(c, old));
    c.edit();
    c.field(u"Dear"_s).setValue(u"Пётр"_s);
    c.post();
    // The contact had no creator, so the first change fills in the creation stamps along with
    // those of the modifier, all for the same user.
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Contact WHERE id = :id AND RecordCreator_id = :a AND "
                    u"CreateDate = '2026-03-05 10:15:30' AND RecordModifier_id = :a"_s,
                    {{u"id"_s, old}, {u"a"_s, a}}),
              1);
    EXPECT_EQ(main.ContactChangeTick, tick);
    EXPECT_EQ(salesTick, main.ContactChangeTick);

    // Stored stamps stay on a later change by someone else.
    CurrentUserId = int(b);
    // The clock moves on to 2026-03-07 and the user is now b. Only the modifier and the edit date
    // may follow, since the creation stamps are filled by now.
    now = now.addDays(2);
    c.edit();
    c.field(u"Code"_s).setValue(u"7"_s);
    c.post();
    EXPECT_EQ(
        count(
            u"SELECT count(*) FROM xr_Contact WHERE id = :id AND RecordCreator_id = :a AND "
            u"CreateDate = '2026-03-05 10:15:30' AND RecordModifier_id = :b AND EditDate = '2026-03-07 10:15:30'"_s,
            {{u"id"_s, old}, {u"a"_s, a}, {u"b"_s, b}}),
        1);

    // A new contact: defaults, its creator, and read and write for creator and responsible.
    c.append();
    EXPECT_EQ(c.field(u"AccountManager_id"_s).asLargeInt(), b);
    EXPECT_EQ(c.field(u"isWorker"_s).asInteger(), 0);
    EXPECT_EQ(c.field(u"EMailAddress2"_s).value(), QVariant(QString()));
    c.field(u"Name"_s).setValue(u"Новый"_s);
    c.field(u"AccountManager_id"_s).setValue(a);
    c.post();
    const qint64 id = c.field(u"id"_s).asLargeInt();
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Contact WHERE id = :id AND RecordCreator_id = :b AND "
                    u"Passwd = '' AND IsWorker = 0"_s,
                    {{u"id"_s, id}, {u"b"_s, b}}),
              1);
    EXPECT_EQ(grants(u"xr_admContactRight"_s, id),
              (std::vector<std::tuple<qint64, int, int>>{{a, 1, 1}, {b, 1, 1}}));
}

TEST_F(MainDataModuleTest, WorkerKeepsReadAndWriteOnHisOwnCard)
{
    beAdministrator();
    // The three workers start from different rights on their own cards: read through a group, read
    // through a row of their own, and nothing added. One save by the administrator must bring each
    // of them to a single own row with read and write.
    const qint64 readers = insert(u"INSERT INTO xr_Group (Name, IsPrivate) VALUES ('Читатели', 0)"_s);
    const qint64 viaGroup = addWorker(u"Вера"_s);
    const qint64 ownReadOnly = addWorker(u"Глеб"_s);
    const qint64 plain = addWorker(u"Дина"_s);
    db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (:g, :c)"_s,
              {{u"g"_s, readers}, {u"c"_s, viaGroup}});
    admin.InsertRight(u"xr_admContactRight"_s, viaGroup, readers, QVariant(), 1, 0);
    admin.InsertRight(u"xr_admContactRight"_s, ownReadOnly, QVariant(), ownReadOnly, 1, 0);
    main.Open(*main.cdContact);
    DataSet &c = *main.cdContact;
    for (const qint64 worker : {viaGroup, ownReadOnly, plain}) {
        SCOPED_TRACE(worker);
        ASSERT_TRUE(locate(c, worker));
        c.edit();
        c.field(u"Code"_s).setValue(u"x"_s);
        c.post();
        const auto rows = grants(u"xr_admContactRight"_s, worker);
        // This count asks for a row with both flags, and the next one takes the worker's rows
        // whatever their flags, so a read-only row left beside the new one would show. The group's
        // grant comes out with user 0 and is not counted.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), std::make_tuple(worker, 1, 1)), 1);
        EXPECT_EQ(
            std::count_if(rows.begin(), rows.end(), [&](const auto &r) { return std::get<0>(r) == worker; }),
            1); // raised in place, never a second own row
        // The value 3 stands for read and write together.
        EXPECT_EQ(admin.GetRecordRight(u"xr_admContactRight"_s, worker, worker), 3);
    }
    // A contact who is not a user gets no grant of his own.
    const qint64 client = insert(u"INSERT INTO xr_Contact (Name, IsWorker) VALUES ('Клиент', 0)"_s);
    // The list was loaded before the client was inserted and has to be opened again to hold him.
    main.Open(*main.cdContact);
    ASSERT_TRUE(locate(c, client));
    c.edit();
    c.field(u"Code"_s).setValue(u"y"_s);
    c.post();
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_admContactRight WHERE Subj_id = :c AND Contact_id = :c"_s,
                    {{u"c"_s, client}}),
              0);
}

TEST_F(MainDataModuleTest, EditingOwnCardRefreshesTheSession)
{
    const qint64 boss = addWorker(u"Начальник"_s, true);
    CurrentUserId = int(boss);
    CurrentUserIsAdmin = true;
    const qint64 company = insert(u"INSERT INTO xr_Company (Name) VALUES ('Фирма')"_s);
    main.Open(*main.cdContact);
    DataSet &c = *main.cdContact;
    ASSERT_TRUE(locate(c, boss));
    // The four fields changed here each have a session global, and posting the logged-in user's
    // own card carries them over, even the loss of administrator rights.
    c.edit();
    c.field(u"Name"_s).setValue(u"Начальник отдела"_s);
    c.field(u"EMailAddress1"_s).setValue(u"boss@example.com"_s);
    c.field(u"Company_id"_s).setValue(company);
    c.field(u"IsAdmin"_s).setValue(0);
    c.post();
    EXPECT_FALSE(CurrentUserIsAdmin);
    EXPECT_EQ(CurrentUserName, u"Начальник отдела"_s);
    EXPECT_EQ(CurrentUserEmail, u"boss@example.com"_s);
    EXPECT_EQ(CurrentUserCompanyId.toLongLong(), company);

    // Another user's card leaves the session alone; making him an administrator makes him a user.
    CurrentUserIsAdmin = true;
    const qint64 client = insert(u"INSERT INTO xr_Contact (Name, IsWorker) VALUES ('Клиент', 0)"_s);
    main.Open(*main.cdContact);
    ASSERT_TRUE(locate(c, client));
    c.edit();
    c.field(u"IsAdmin"_s).setValue(1);
    // The worker flag follows the administrator flag at once, before post.
    EXPECT_EQ(c.field(u"isWorker"_s).asInteger(), 1);
    c.post();
    EXPECT_EQ(CurrentUserName, u"Начальник отдела"_s);
    // count() returns the single value the query selects, so here it reads the flag itself and not
    // a number of rows.
    EXPECT_EQ(count(u"SELECT IsWorker FROM xr_Contact WHERE id = :c"_s, {{u"c"_s, client}}), 1);
}

TEST_F(MainDataModuleTest, ContactDeleteNeedsWriteRightForNonAdministrator)
{
    const qint64 readable = insert(u"INSERT INTO xr_Contact (Name) VALUES ('Только чтение')"_s);
    const qint64 writable = insert(u"INSERT INTO xr_Contact (Name) VALUES ('Можно')"_s);
    admin.InsertRight(u"xr_admContactRight"_s, readable, QVariant(), a, 1, 0);
    admin.InsertRight(u"xr_admContactRight"_s, writable, QVariant(), a, 1, 1);
    main.Open(*main.cdContact);
    DataSet &c = *main.cdContact;
    ASSERT_TRUE(locate(c, readable));
    // The refusal shows one message and then leaves by Abort. The record must stay both in the
    // table and in the open list, and the change tick stays at 0 because nothing was written.
    EXPECT_THROW(c.remove(), morvane::db::Abort);
    EXPECT_EQ(boxes, QStringList{u"You have no right to delete the contact \"Только чтение\"."_s});
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Contact WHERE id = :c"_s, {{u"c"_s, readable}}), 1);
    EXPECT_TRUE(locate(c, readable));
    EXPECT_EQ(main.ContactChangeTick, 0);

    ASSERT_TRUE(locate(c, writable));
    c.remove();
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Contact WHERE id = :c"_s, {{u"c"_s, writable}}), 0);
    EXPECT_FALSE(locate(c, writable));
    EXPECT_EQ(main.ContactChangeTick, tick);
}

TEST_F(MainDataModuleTest, GroupDefaultsOwnerAndDeleteRefusals)
{
    struct Case
    {
        DataSet *groups;
        QString table;
    };
    for (const Case &g :
         {Case{main.cdGroup, u"xr_Group"_s}, Case{main.cdCompanyGroup, u"xr_CompanyGroup"_s}}) {
        SCOPED_TRACE(g.table.toStdString());
        // Both kinds of group run through the same steps on one module, so the flag, the messages
        // and the contact tick left by the first round have to be reset for the second.
        CurrentUserIsAdmin = false;
        boxes.clear();
        main.ContactChangeTick = 0;
        const qint64 root = count(u"SELECT id FROM "_s + g.table + u" WHERE IsRoot = 1"_s);
        const qint64 shared =
            insert(u"INSERT INTO "_s + g.table + u" (Name, IsPrivate, IsRoot) VALUES ('Общая', 0, 0)"_s);
        // The parent for the next new group is passed as text. Only contact groups take it: below,
        // parent_id equals the root in xr_Group but not in xr_CompanyGroup.
        main.NewGroupParentId = QString::number(root);
        main.Open(*g.groups);
        DataSet &ds = *g.groups;

        ds.append();
        // A new group starts private and belongs to its creator. That lasts until it is made
        // public, when Owner_id goes back to NULL.
        EXPECT_EQ(ds.field(u"IsPrivate"_s).asInteger(), 1);
        EXPECT_EQ(ds.field(u"IsRoot"_s).asInteger(), 0);
        EXPECT_EQ(ds.field(u"IsFiltered"_s).asInteger(), 0);
        ds.field(u"Name"_s).setValue(u"Моя"_s);
        ds.post();
        const qint64 mine = ds.field(u"id"_s).asLargeInt();
        EXPECT_EQ(count(u"SELECT Owner_id FROM "_s + g.table + u" WHERE id = :id"_s, {{u"id"_s, mine}}), a);
        const bool contactGroups = g.groups == main.cdGroup;
        EXPECT_EQ(count(u"SELECT count(*) FROM "_s + g.table + u" WHERE id = :id AND parent_id = :p"_s,
                        {{u"id"_s, mine}, {u"p"_s, root}}),
                  contactGroups ? 1 : 0);

        // Making it public clears the owner.
        ds.edit();
        ds.field(u"IsPrivate"_s).setValue(0);
        ds.post();
        EXPECT_EQ(count(u"SELECT count(*) FROM "_s + g.table + u" WHERE id = :id AND Owner_id IS NULL"_s,
                        {{u"id"_s, mine}}),
                  1);

        // The recorded messages are compared as a list, so the order root, then shared, must match
        // it. Each kind of refusal has its own text.
        for (const qint64 refused : {root, shared}) {
            ASSERT_TRUE(locate(ds, refused));
            EXPECT_THROW(ds.remove(), morvane::db::Abort);
            EXPECT_TRUE(locate(ds, refused));
        }
        EXPECT_EQ(boxes, (QStringList{u"The root group cannot be deleted."_s,
                                      u"Only an administrator can delete a public group."_s}));
        EXPECT_EQ(count(u"SELECT count(*) FROM "_s + g.table + u" WHERE id IN (:r, :s)"_s,
                        {{u"r"_s, root}, {u"s"_s, shared}}),
                  2);

        // An administrator may delete a public group, never the root.
        CurrentUserIsAdmin = true;
        ASSERT_TRUE(locate(ds, shared));
        ds.remove();
        ASSERT_TRUE(locate(ds, root));
        EXPECT_THROW(ds.remove(), morvane::db::Abort);
        EXPECT_EQ(count(u"SELECT count(*) FROM "_s + g.table + u" WHERE id IN (:r, :s)"_s,
                        {{u"r"_s, root}, {u"s"_s, shared}}),
                  1);
        // The contact tick moves for contact groups, while work on company groups leaves it at 0.
        EXPECT_EQ(main.ContactChangeTick != 0, contactGroups);
    }
}

TEST_F(MainDataModuleTest, GroupListsShowPublicAndOwnPrivateGroupsWithMemberCount)
{
    // Three groups meet here: the public one already in the test database, a private one of the
    // current user, and another user's private one, which must not appear. Both workers join the
    // current user's group, so its MemCount is 2.
    const qint64 mine =
        insert(u"INSERT INTO xr_Group (Name, IsPrivate, Owner_id) VALUES ('Моя', 1, :a)"_s, {{u"a"_s, a}});
    insert(u"INSERT INTO xr_Group (Name, IsPrivate, Owner_id) VALUES ('Чужая', 1, :b)"_s, {{u"b"_s, b}});
    db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (:g, :a), (:g, :b)"_s,
              {{u"g"_s, mine}, {u"a"_s, a}, {u"b"_s, b}});
    main.Open(*main.cdGroup);
    QStringList names;
    for (main.cdGroup->first(); !main.cdGroup->eof(); main.cdGroup->next())
        names << main.cdGroup->field(u"Name"_s).asString();
    EXPECT_EQ(names, (QStringList{u"Все"_s, u"Моя"_s}));
    ASSERT_TRUE(locate(*main.cdGroup, mine));
    EXPECT_EQ(main.cdGroup->field(u"MemCount"_s).asInteger(), 2);
}

TEST_F(MainDataModuleTest, LookupsFollowReadRightsForNonAdministrator)
{
    const qint64 company = insert(u"INSERT INTO xr_Company (Name) VALUES ('Видимая')"_s);
    insert(u"INSERT INTO xr_Company (Name) VALUES ('Скрытая')"_s);
    const qint64 seen =
        insert(u"INSERT INTO xr_Contact (Name, Company_id, EMailAddress1) VALUES ('Видимый', :c, 'v@x')"_s,
               {{u"c"_s, company}});
    const qint64 hidden = insert(u"INSERT INTO xr_Contact (Name, Company_id, EMailAddress1, Phone1) "
                                 u"VALUES ('Скрытый', :c, 'h@x', '123')"_s,
                                 {{u"c"_s, company}});
    const qint64 group = insert(u"INSERT INTO xr_Group (Name, IsPrivate) VALUES ('Отдел', 0)"_s);
    db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (:g, :a)"_s,
              {{u"g"_s, group}, {u"a"_s, a}});
    // One contact is readable through a group the user belongs to, the other gives him write
    // without read, and only one of the two companies has a grant. Contacts he cannot read stay in
    // the lookup with their details masked, whereas such companies are left out entirely.
    admin.InsertRight(u"xr_admContactRight"_s, seen, group, QVariant(), 1, 0);
    admin.InsertRight(u"xr_admContactRight"_s, hidden, QVariant(), a, 0, 1); // write without read hides
    admin.InsertRight(u"xr_admCompanyRight"_s, company, QVariant(), a, 1, 0);

    main.RefreshLookups();
    DataSet &contacts = *main.cdContactLookup;
    EXPECT_EQ(contacts.recordCount(), 5); // every contact
    ASSERT_TRUE(locate(contacts, seen));
    EXPECT_EQ(contacts.field(u"AccessRights"_s).asString(), u"1"_s);
    EXPECT_EQ(contacts.field(u"CompanyName"_s).asString(), u"Видимая"_s);
    EXPECT_EQ(contacts.field(u"EMailAddress1"_s).asString(), u"v@x"_s);
    ASSERT_TRUE(locate(contacts, hidden));
    // A 0 in AccessRights marks a contact that cannot be read. The four fields below then hold a
    // fixed text, but the name stays legible.
    EXPECT_EQ(contacts.field(u"AccessRights"_s).asString(), u"0"_s);
    for (const char *masked : {"CompanyName", "DepartmentName", "EMailAddress1", "EMailAddress2"})
        EXPECT_EQ(contacts.field(QString::fromLatin1(masked)).asString(), u"no access"_s) << masked;
    EXPECT_EQ(contacts.field(u"Name"_s).asString(), u"Скрытый"_s);
    // findField answers null for a missing field, and the password must not reach the lookup at
    // all.
    EXPECT_EQ(contacts.findField(u"Passwd"_s), nullptr);
    QStringList names;
    for (contacts.first(); !contacts.eof(); contacts.next())
        names << contacts.field(u"Name"_s).asString();
    // The Cyrillic names stand before the Latin one; a plain comparison of character codes would
    // put Administrator first.
    EXPECT_EQ(names, (QStringList{u"Анна"_s, u"Борис"_s, u"Видимый"_s, u"Скрытый"_s, u"Administrator"_s}));

    DataSet &companies = *main.cdCompanyLookup;
    ASSERT_EQ(companies.recordCount(), 1);
    EXPECT_EQ(companies.field(u"id"_s).asLargeInt(), company);

    // A later write makes the lookups stale; an unchanged table keeps its list.
    main.RefreshLookups(); // the first opening kept no load tick
    const qint64 loaded = companies.tag();
    main.RefreshLookups();
    EXPECT_EQ(companies.tag(), loaded);
    // company + 1 is the id of the second company, inserted right after the first. GetTickCount()
    // then takes a new tick from the counting clock, higher than the tag of the last load, so the
    // next refresh finds the list stale and brings both companies.
    admin.InsertRight(u"xr_admCompanyRight"_s, company + 1, QVariant(), a, 1, 0);
    main.CompanyChangeTick = GetTickCount();
    main.RefreshLookups();
    EXPECT_EQ(companies.recordCount(), 2);
}

TEST_F(MainDataModuleTest, AdministratorLookupShowsEveryRecordReadable)
{
    beAdministrator();
    // No rights row is inserted, so what the administrator sees comes from his role alone.
    insert(u"INSERT INTO xr_Company (Name) VALUES ('Любая')"_s);
    main.RefreshLookups();
    EXPECT_EQ(main.cdCompanyLookup->recordCount(), 1);
    DataSet &contacts = *main.cdContactLookup;
    EXPECT_EQ(contacts.recordCount(), 3);
    for (contacts.first(); !contacts.eof(); contacts.next())
        EXPECT_EQ(contacts.field(u"AccessRights"_s).asString(), u"1"_s);
}

TEST_F(MainDataModuleTest, GroupUsageAndRecordExists)
{
    const qint64 group = insert(u"INSERT INTO xr_Group (Name, IsPrivate) VALUES ('Продажи', 0)"_s);
    // The answers are codes, not counts, and the uses pile up as the test goes on: unused gives
    // -1, a member 1, a company right on top of that 3, and a contact right on top of both 2. The
    // contact right is thus reported ahead of the company right, and either ahead of membership.
    EXPECT_EQ(main.GetGroupUsage(group), -1);
    db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (:g, :a)"_s,
              {{u"g"_s, group}, {u"a"_s, a}});
    EXPECT_EQ(main.GetGroupUsage(group), 1);
    const qint64 company = insert(u"INSERT INTO xr_Company (Name) VALUES ('Ромашка')"_s);
    admin.InsertRight(u"xr_admCompanyRight"_s, company, group, QVariant(), 1, 0);
    EXPECT_EQ(main.GetGroupUsage(group), 3);
    admin.InsertRight(u"xr_admContactRight"_s, a, group, QVariant(), 1, 0);
    EXPECT_EQ(main.GetGroupUsage(group), 2);

    EXPECT_EQ(main.RecordExists(u"xr_Contact"_s, u"Name"_s, u"Анна"_s), 1);
    // The value is compared as a whole, quotes included, so it matches no name.
    EXPECT_EQ(main.RecordExists(u"xr_Contact"_s, u"Name"_s, u"x' OR '1'='1"_s), -1);
    EXPECT_THROW(main.RecordExists(u"sqlite_master"_s, u"name"_s, 1), std::runtime_error);
    // A column must be a bare name: an expression is refused, and so is a line break before or
    // after a name that is otherwise valid.
    for (const QString &column : {u"1=1 OR id"_s, u"Name\n"_s, u"\nName"_s})
        EXPECT_THROW(main.RecordExists(u"xr_Contact"_s, column, 1), std::runtime_error)
            << column.toStdString();
}

TEST_F(MainDataModuleTest, ContactDateTakesCurrentContactAndCalendarDay)
{
    const qint64 type = insert(u"INSERT INTO xr_ContactDateType (Name) VALUES ('День рождения')"_s);
    main.Open(*main.cdContact);
    ASSERT_TRUE(locate(*main.cdContact, b));
    DataSet &dates = *main.cdContactDateByPerson;
    dates.setParam(u"Contact_id"_s, b);
    main.Open(dates);
    dates.append();
    EXPECT_EQ(dates.field(u"Contact_id"_s).asLargeInt(), b);
    // Without a chosen day the date is today's from the test clock, with its time of 10:15:30 cut
    // to midnight.
    EXPECT_EQ(dates.field(u"ContactDate"_s).asDateTime(), QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::UTC));
    // The unfinished row is dropped, so the second append starts fresh and only one date is stored
    // in the end.
    dates.cancel();

    main.SelectedContactDate = [] { return QDate(2026, 7, 1); };
    dates.append();
    EXPECT_EQ(dates.field(u"ContactDate"_s).asDateTime(), QDateTime(QDate(2026, 7, 1), QTime(0, 0), Qt::UTC));
    dates.field(u"ContactDateType_id"_s).setValue(type);
    dates.post();
    // The test enters only the type's id, so the list is opened again before the type's name is
    // checked.
    main.Open(dates);
    ASSERT_EQ(dates.recordCount(), 1);
    EXPECT_EQ(dates.field(u"ContactDateTypeName"_s).asString(), u"День рождения"_s);
    EXPECT_EQ(dates.field(u"ContactDate"_s).asString(), u"2026-07-01 00:00:00"_s);
}

TEST_F(MainDataModuleTest, ReferenceListsWriteThroughTheWriter)
{
    main.Open(*main.cdCountry);
    main.cdCountry->append();
    main.cdCountry->field(u"Name"_s).setValue(u"Россия"_s);
    main.cdCountry->post();
    // After post the new country has its id, which the city needs for Country_id. CountryName was
    // not entered with the city, so it is read only after the list has been opened again.
    const qint64 country = main.cdCountry->field(u"id"_s).asLargeInt();
    main.Open(*main.cdCity);
    main.cdCity->append();
    main.cdCity->field(u"Name"_s).setValue(u"Тверь"_s);
    main.cdCity->field(u"Country_id"_s).setValue(country);
    main.cdCity->post();
    main.Open(*main.cdCity);
    EXPECT_EQ(main.cdCity->field(u"CountryName"_s).asString(), u"Россия"_s);

    main.Open(*main.cdBank);
    main.cdBank->append();
    main.cdBank->field(u"Name"_s).setValue(u"Банк"_s);
    main.cdBank->field(u"Code"_s).setValue(u"044525225"_s);
    main.cdBank->post();
    EXPECT_EQ(main.CompanyChangeTick, 0); // saving a bank changes no company
    // Removing a bank moves the company tick, unlike saving one.
    main.cdBank->remove();
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Bank"_s), 0);
    EXPECT_EQ(main.CompanyChangeTick, tick);
}

} // namespace
