/*
 * Checks how record rights are granted, combined and turned into SQL, with the company rights
 * table as the main example. A grant is a row for one contact or one group; the tests write grants
 * through admin and read them back as a computed right or as raw rows. A computed right is a bit
 * sum, 1 for read and 2 for write, to which group membership contributes. The later tests cover
 * the grants made when a record is saved, including the question about the responsible person, and
 * the cached user lists.
 */
#include "CoreDatabaseFixture.h"

#include "DataSet.h"
#include "Error.h"
#include "Field.h"

using namespace Qt::StringLiterals;

namespace {

const QString rights = u"xr_admCompanyRight"_s;

// Users A, B, C and D; B is in the public group Sales, C in the private group of A.
class RecordRightsTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        a = addWorker(u"Анна"_s);
        b = addWorker(u"Борис"_s);
        c = addWorker(u"Вера"_s);
        d = addWorker(u"Глеб"_s, true);
        sales = addGroup(u"Продажи"_s, 0, QVariant());
        privateOfA = addGroup(u"Мои"_s, 1, a);
        // These three groups exist to be left out: the root, a filtered one and one private to B
        // must not reach the list that A sees.
        addGroup(u"Все"_s, 0, QVariant(), u"IsRoot = 1"_s);
        addGroup(u"Фильтр"_s, 0, QVariant(), u"IsFiltered = 1"_s);
        addGroup(u"Чужая"_s, 1, b);
        member(sales, b);
        member(privateOfA, c);
        // The tests refer to these companies directly by the ids 1 to 5.
        for (int i = 0; i < 5; ++i)
            db().exec(u"INSERT INTO xr_Company (Name) VALUES (:n)"_s, {{u"n"_s, u"Company %1"_s.arg(i)}});
        // A is thereby the creator of new records and the owner whose private groups are listed.
        CurrentUserId = int(a);
    }

    qint64 addGroup(const QString &name, int isPrivate, const QVariant &owner, const QString &extra = {})
    {
        db().exec(u"INSERT INTO xr_Group (Name, IsPrivate, Owner_id) VALUES (:n, :p, :o)"_s,
                  {{u"n"_s, name}, {u"p"_s, isPrivate}, {u"o"_s, owner}});
        const qint64 id = db().identity();
        // extra is pasted in as SQL, so it must be a plain assignment such as IsRoot = 1. The
        // identity was read first, straight after the insert it belongs to.
        if (!extra.isEmpty())
            db().exec(u"UPDATE xr_Group SET "_s + extra + u" WHERE id = :id"_s, {{u"id"_s, id}});
        return id;
    }

    void member(qint64 group, qint64 contact)
    {
        db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (:g, :c)"_s,
                  {{u"g"_s, group}, {u"c"_s, contact}});
    }

    // One of group and user is passed as null, and the other names the grantee.
    void grant(qint64 record, const QVariant &group, const QVariant &user, int read, int write)
    {
        admin.InsertRight(rights, record, group, user, read, write);
    }

    // (user, read, write) of every row of the record, sorted.
    std::vector<std::tuple<qint64, int, int>> rows(qint64 record)
    {
        // A group's grant has a NULL Contact_id, which toLongLong turns into 0, so {0, 1, 0} is a
        // read grant to some group.
        std::vector<std::tuple<qint64, int, int>> out;
        for (const auto &r : db().query(u"SELECT Contact_id, CanRead, CanWrite FROM xr_admCompanyRight "
                                        u"WHERE Subj_id = :s ORDER BY Contact_id, CanRead, CanWrite"_s,
                                        {{u"s"_s, record}})
                                 .rows)
            out.emplace_back(r[0].toLongLong(), r[1].toInt(), r[2].toInt());
        return out;
    }

    qint64 a = 0, b = 0, c = 0, d = 0, sales = 0, privateOfA = 0;
};

TEST_F(RecordRightsTest, EffectiveRightCombinesOwnAndGroupGrants)
{
    grant(1, QVariant(), b, 1, 0);     // B reads record 1 himself
    grant(1, sales, QVariant(), 0, 1); // and his group may write it
    grant(2, sales, QVariant(), 1, 1);
    grant(3, QVariant(), c, 0, 1); // write without read
    // right combines own and group rows, contactRight counts the user's own alone. On record 1,
    // B's own read (1) and the write of Sales (2) make 3, while the own rows give 1.
    struct Case
    {
        qint64 record;
        qint64 user;
        int right;
        int contactRight;
    };
    const Case cases[] = {
        {1, b, 3, 1}, {2, b, 3, 0}, {3, c, 2, 2}, {4, b, 0, 0}, {2, c, 0, 0}, {1, a, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "record " << k.record << " user " << k.user);
        EXPECT_EQ(admin.GetRecordRight(rights, k.record, k.user), k.right);
        EXPECT_EQ(admin.GetContactRight(rights, k.record, k.user), k.contactRight);
    }
    // The administrator is 3 for himself, and sees others' computed rights.
    CurrentUserId = int(d);
    CurrentUserIsAdmin = true;
    // Record 4 has no grants, so the 3 comes from the administrator flag. Asking about C still
    // gives the 2 computed from the rows.
    EXPECT_EQ(admin.GetRecordRight(rights, 4, d), 3);
    EXPECT_EQ(admin.GetRecordRight(rights, 3, c), 2);
}

TEST_F(RecordRightsTest, RightsClauseListsExactlyTheReadableRows)
{
    grant(1, QVariant(), b, 1, 0);
    grant(2, sales, QVariant(), 1, 0);
    grant(3, QVariant(), b, 0, 1); // write only: not visible
    grant(4, QVariant(), c, 1, 1);
    grant(5, privateOfA, QVariant(), 1, 1);
    // The clause contains the parameter :Contact_id, which the caller has to bind to the user in
    // question.
    const auto listFor = [&](qint64 user, bool negated) {
        return ids(u"SELECT id FROM xr_Company WHERE "_s +
                       TdmAdmin::RightsClause(u"xr_Company"_s, rights, negated),
                   {{u"Contact_id"_s, user}});
    };
    EXPECT_EQ(listFor(b, false), (std::set<qint64>{1, 2}));
    // The negated clause is the complement over all five companies, so the write-only record 3
    // falls in here.
    EXPECT_EQ(listFor(b, true), (std::set<qint64>{3, 4, 5}));
    EXPECT_EQ(listFor(c, false), (std::set<qint64>{4, 5}));
    // A owns the private group that may read record 5 but is not a member of it, and ownership
    // alone gives nothing.
    EXPECT_EQ(listFor(a, false), (std::set<qint64>{}));

    // The lower-case name still finds Company 0, which has id 1. Record 2 is readable too but
    // fails the name condition.
    const QString withName = TdmAdmin::AddRightsClause(u"Name = 'company 0'"_s, u"xr_Company"_s, rights);
    EXPECT_EQ(ids(u"SELECT id FROM xr_Company WHERE "_s + withName, {{u"Contact_id"_s, b}}),
              (std::set<qint64>{1}));
    EXPECT_THROW(TdmAdmin::RightsClause(u"xr_Company"_s, u"xr_Contact"_s), std::runtime_error);
}

TEST_F(RecordRightsTest, NewRecordGetsCreatorResponsibleAndDefaultGrants)
{
    // Subj_id is here the user whose defaults these are, and DataType the kind of record. For a
    // company created by A just the first row applies: the second has another type and the third
    // belongs to B.
    db().exec(u"INSERT INTO xr_admDefaultRight (Subj_id, Group_id, Contact_id, CanRead, CanWrite, DataType) "
              u"VALUES (:a, :g, NULL, 1, 0, 1), (:a, NULL, :c, 1, 1, 2), (:b, NULL, :c, 1, 1, 1)"_s,
              {{u"a"_s, a}, {u"b"_s, b}, {u"c"_s, c}, {u"g"_s, sales}});
    admin.GrantRecordRights(true, rights, 1, b, rsCompany);
    EXPECT_EQ(rows(1), (std::vector<std::tuple<qint64, int, int>>{{0, 1, 0}, {a, 1, 1}, {b, 1, 1}}));
    EXPECT_TRUE(admin.GrantExists(rights, 1, sales, QVariant(), 1, 0));

    // Creator and responsible person are the same here, which must not give A two rows.
    admin.GrantRecordRights(true, rights, 2, a, rsCompany);
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_admCompanyRight WHERE Subj_id = 2 AND Contact_id = :a"_s,
                    {{u"a"_s, a}}),
              1);

    admin.GrantRecordRights(true, rights, 0, b, rsCompany);
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_admCompanyRight WHERE Subj_id = 0"_s), 0);
}

TEST_F(RecordRightsTest, ResponsiblePersonsGrantFollowsTheMode)
{
    // What B holds before the call. GroupWrite includes read, whereas OwnWriteOnly does not.
    enum Prior { None, OwnRead, GroupWrite, GroupRead, OwnWriteOnly };
    using Rows = std::vector<std::tuple<qint64, int, int>>;
    struct Case
    {
        int mode;
        Prior prior;
        int answer;
        Rows expected; // B's own rows afterwards
        bool asked;
    };
    // Mode 0 grants nothing, 1 read, 2 read and write, and 3 asks, with Yes meaning write and No
    // read. Where the group already gives both, B gets no own row and no question. In mode 2
    // OwnRead is raised in place, while in mode 3 OwnWriteOnly gets a second row beside it.
    const Case cases[] = {
        {0, None, mrOk, {}, false},
        {1, None, mrOk, {{b, 1, 0}}, false},
        {1, OwnRead, mrOk, {{b, 1, 0}}, false},
        {2, None, mrOk, {{b, 1, 1}}, false},
        {2, OwnRead, mrOk, {{b, 1, 1}}, false},
        {2, GroupWrite, mrOk, {}, false},
        {2, GroupRead, mrOk, {{b, 1, 1}}, false},
        {3, None, mrYes, {{b, 1, 1}}, true},
        {3, None, mrNo, {{b, 1, 0}}, true},
        {3, OwnRead, mrCancel, {{b, 1, 0}}, true},
        {3, GroupWrite, mrYes, {}, false},
        {3, OwnWriteOnly, mrYes, {{b, 0, 1}, {b, 1, 1}}, true},
    };
    qint64 record = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << k.mode << " prior " << k.prior << " answer " << k.answer);
        db().exec(u"INSERT INTO xr_Company (Name) VALUES ('Case')"_s);
        record = db().identity();
        // An empty rights table and a new company leave the prior grant as the only difference
        // between cases.
        db().exec(u"DELETE FROM xr_admCompanyRight"_s);
        if (k.prior == OwnRead)
            grant(record, QVariant(), b, 1, 0);
        if (k.prior == GroupWrite)
            grant(record, sales, QVariant(), 1, 1);
        if (k.prior == GroupRead)
            grant(record, sales, QVariant(), 1, 0);
        if (k.prior == OwnWriteOnly)
            grant(record, QVariant(), b, 0, 1);
        SharedSettings.SetRightsToResponsible = k.mode;
        answer = k.answer;
        boxes.clear();
        admin.GrantRecordRights(false, rights, record, b, rsCompany);
        // Group rows come back as user 0 and drop out here, so GroupWrite expects an empty list.
        Rows own;
        for (const auto &r : rows(record)) {
            if (std::get<0>(r) == b)
                own.push_back(r);
        }
        EXPECT_EQ(own, k.expected);
        EXPECT_EQ(boxes.size(), k.asked ? 1 : 0);
        if (k.asked) {
            EXPECT_EQ(boxes.value(0), u"msgSetResponsibleAcessRight"_s);
        }
    }
}

// Mode 3's question comes before the save's transaction: a box inside it would keep every other
// writer waiting, and the box guard refuses it.
TEST_F(RecordRightsTest, ResponsiblePersonIsAskedBeforeTheSaveBegins)
{
    {
        morvane::db::Transaction open(db());
        EXPECT_THROW(MessageDlgEx(u"?"_s, mtConfirmation, {mbYes, mbNo}, 0, mbYes), morvane::Error);
    }
    // The refused box was not logged either, so the list starts empty for the saves below.
    EXPECT_EQ(boxes, QStringList{});

    SharedSettings.SetRightsToResponsible = 3;
    CurrentUserIsAdmin = true;
    morvane::db::DataSet companies;
    companies.setConnection(&db());
    companies.setSql(u"SELECT id, Name, AccountManager_id FROM xr_Company ORDER BY id"_s);
    companies.addField(u"id"_s, morvane::db::FieldType::Integer).setReadOnly(true);
    companies.addField(u"Name"_s, morvane::db::FieldType::String).setTag(ftSave);
    companies.addField(u"AccountManager_id"_s, morvane::db::FieldType::Integer).setTag(ftSave);
    // post leads into the save with rights. If the question came up inside its transaction, the
    // guard checked above would throw.
    companies.beforePost = [this](morvane::db::DataSet &ds) { admin.SaveRecordWithRights(rsCompany, ds); };
    companies.open();
    const qint64 record = companies.field(u"id"_s).asLargeInt();
    // The second pass sets the same B and asks again, since B can only read so far. No leaves {b,
    // 1, 0}, and Yes then adds {b, 1, 1} beside it.
    for (int reply : {mrNo, mrYes}) {
        answer = reply;
        companies.edit();
        companies.field(u"AccountManager_id"_s).setValue(b);
        companies.post();
    }
    EXPECT_EQ(boxes, (QStringList{u"msgSetResponsibleAcessRight"_s, u"msgSetResponsibleAcessRight"_s}));
    EXPECT_EQ(rows(record), (std::vector<std::tuple<qint64, int, int>>{{b, 1, 0}, {b, 1, 1}}));
}

TEST_F(RecordRightsTest, UpdateRightChangesTheGroupsOrTheUsersRows)
{
    grant(1, sales, QVariant(), 1, 0);
    grant(1, QVariant(), b, 1, 0);
    grant(1, QVariant(), b, 0, 0);
    // Without a group the user's rows are changed, here both of them, and the result is the number
    // of rows hit.
    EXPECT_EQ(admin.UpdateRight(rights, 1, QVariant(), b, 1, 1), 2);
    EXPECT_TRUE(admin.GrantExists(rights, 1, sales, QVariant(), 1, 0));
    // With a group given, the group's row is changed and the user's are left alone: B keeps 1, 1
    // and thus an own right of 3.
    EXPECT_EQ(admin.UpdateRight(rights, 1, sales, b, 0, 1), 1);
    EXPECT_TRUE(admin.GrantExists(rights, 1, sales, QVariant(), 0, 1));
    EXPECT_EQ(admin.GetContactRight(rights, 1, b), 3);

    // Nothing is written without a grantee or for user 0.
    admin.InsertRight(rights, 2, QVariant(), QVariant(), 1, 1);
    // The 0 blocks the write even though a group is named; a group grant needs a null user.
    admin.InsertRight(rights, 2, sales, 0, 1, 1);
    EXPECT_TRUE(rows(2).empty());
    admin.InsertRight(u"xr_admDefaultRight"_s, a, QVariant(), c, 1, 0, rsSale);
    EXPECT_TRUE(admin.GrantExists(u"xr_admDefaultRight"_s, a, QVariant(), c, 1, 0, rsSale));
    // The kind of record is part of the match, so the grant stored for rsSale is not found for
    // rsTask.
    EXPECT_FALSE(admin.GrantExists(u"xr_admDefaultRight"_s, a, QVariant(), c, 1, 0, rsTask));
}

TEST_F(RecordRightsTest, UserListsNeverHoldPasswords)
{
    admin.RefreshUserLists(0);
    EXPECT_EQ(admin.qrAdmUser->findField(u"Passwd"_s), nullptr);
    EXPECT_EQ(admin.qrAdmUser->recordCount(), 5); // the first administrator and the four users
    EXPECT_EQ(admin.ReadUserPassword(b), u"secret"_s);

    // Groups: public and own private ones, not root, filtered or others' private groups; then users.
    QStringList names;
    auto &list = *admin.qrAdmUserAndGroup;
    // The names are compared as a list, which pins the order as well as the content.
    for (list.first(); !list.eof(); list.next())
        names << list.field(u"isUser"_s).asString() + u':' + list.field(u"Name"_s).asString();
    EXPECT_EQ(names, (QStringList{u"0:Продажи"_s, u"0:Мои"_s, u"1:Анна"_s, u"1:Борис"_s, u"1:Вера"_s,
                                  u"1:Глеб"_s, u"1:Administrator"_s}));

    // Reloaded only after contacts changed.
    addWorker(u"Дарья"_s);
    // The argument is weighed against the tag of the loaded list: 0 keeps the 5 old rows although
    // a sixth user now exists, and tag + 1 brings the reload.
    admin.RefreshUserLists(0);
    EXPECT_EQ(admin.qrAdmUser->recordCount(), 5);
    admin.RefreshUserLists(admin.qrAdmUser->tag() + 1);
    EXPECT_EQ(admin.qrAdmUser->recordCount(), 6);
}

} // namespace
