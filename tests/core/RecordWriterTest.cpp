/*
 * Runs inserts, edits and deletes through the record writer against the fixture's database, then
 * checks the stored rows, the dataset state and the messages shown. The companies dataset reaches
 * the writer through its hooks: post() saves the record with its rights and remove() runs the
 * delete SQL, both before the local change, so an exception from a hook leaves the local row as it
 * was. Several tests call SaveRecordSql or DeleteRecordSql directly on datasets of their own. The
 * current user, the administrator flag, the shared settings and the clock are common state, so a
 * test sets them before the call it checks.
 */
#include "CoreDatabaseFixture.h"

#include "DbError.h"
#include "Field.h"
#include "Translator.h"
#include "UpdateRecordEvents.h"

#include <QFile>

#include <memory>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::db::FieldType;

namespace {

// Keeps the reported events in call order, so that one comparison of the vector catches a missing,
// doubled or misplaced event as well as a wrong id.
struct RecordingSink : IUpdateRecordSink
{
    void OnUpdateRecord(const QString &table, int action, qint64 id) override
    {
        events.push_back({table, action, id});
    }
    struct Event
    {
        QString table;
        int action;
        qint64 id;
        // EXPECT_EQ on two vectors of events needs this; the defaulted form compares table, action
        // and id.
        bool operator==(const Event &) const = default;
    };
    std::vector<Event> events;
};

class RecordWriterTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because the dataset below connects to db().
        CoreDatabaseTest::SetUp();
        companies = std::make_unique<DataSet>();
        companies->setConnection(&db());
        companies->setSql(
            u"SELECT id, Name, Code, AccountManager_id, FullName, RecordCreator_id, CreateDate, "
            u"RecordModifier_id, EditDate FROM xr_Company ORDER BY id"_s);
        // The key has no ftSave, so it is not a column to write. After a successful post() the
        // tests still read the new key from it, so the save fills it in although the field is
        // read-only for users of the dataset.
        companies->addField(u"id"_s, FieldType::Integer).setReadOnly(true);
        for (const char *name : {"Name", "Code", "FullName"})
            companies->addField(QString::fromLatin1(name), FieldType::String).setTag(ftSave);
        // The creator and modifier need ftSave although the tests never set them: the save stamps
        // them, and the tag is what lets a field into the statement.
        for (const char *name : {"AccountManager_id", "RecordCreator_id", "RecordModifier_id"})
            companies->addField(QString::fromLatin1(name), FieldType::Integer).setTag(ftSave);
        for (const char *name : {"CreateDate", "EditDate"})
            companies->addField(QString::fromLatin1(name), FieldType::DateTime).setTag(ftSave | ftNoCopy);
        // The save happens before the dataset accepts the row. When it throws, post() ends early
        // and the dataset stays in Insert or Edit with the entered values, which the retry tests
        // depend on.
        companies->beforePost = [this](DataSet &ds) { admin.SaveRecordWithRights(rsCompany, ds); };
        // deleteTable is read when the hook fires, not when it is set up, so a test can change the
        // name between two deletes. The last argument is the key of the message for a delete that
        // the database refuses.
        companies->beforeDelete = [this](DataSet &ds) {
            modify.DeleteRecordSql(deleteTable, ds, u"msgDeleteCompany"_s);
        };
        companies->open();
    }

    void TearDown() override
    {
        // The registration is global and outlasts a test. Without this reset the next test would
        // report its writes to a sink that no longer exists.
        SetUpdateRecordSink(nullptr);
        CoreDatabaseTest::TearDown();
    }

    // On return the row is in the database and companies stands on it, so callers go straight on
    // to read its id, edit it or remove it.
    void appendCompany(const QString &name)
    {
        companies->append();
        companies->field(u"Name"_s).setValue(name);
        companies->post();
    }

    // Loyalty types with a saved name and a description saved only when asked.
    void openLoyalty(DataSet &loyalty, int nameTag, int descriptionTag)
    {
        loyalty.setConnection(&db());
        loyalty.setSql(u"SELECT id, Name, Description FROM xr_LoyaltyType"_s);
        loyalty.addField(u"Name"_s, FieldType::String).setTag(nameTag);
        loyalty.addField(u"Description"_s, FieldType::Memo).setTag(descriptionTag);
        loyalty.open();
        // Leaves the dataset on a new row in Insert state. No beforePost hook is set here, so the
        // caller fills the fields and calls SaveRecordSql itself.
        loyalty.append();
    }

    std::unique_ptr<DataSet> companies;
    // Name handed to DeleteRecordSql by the beforeDelete hook. Each test has a fixture object of
    // its own, so a changed value does not carry over.
    QString deleteTable = u"xr_Company"_s;
};

// Posts one row twice, as two users a day apart. The insert stamps both the creator pair and the
// modifier pair; the update may touch the modifier pair only.
TEST_F(RecordWriterTest, InsertThenUpdateStampsTheRowAndStoresTheNewKey)
{
    const int creator = int(addWorker(u"Анна"_s)), modifier = int(addWorker(u"Борис"_s));
    CurrentUserId = creator;
    appendCompany(u"Ромашка"_s);
    const qint64 id = companies->field(u"id"_s).asLargeInt();
    EXPECT_GT(id, 0);
    // The table held no companies before, so the highest id is the key of this row.
    EXPECT_EQ(id, count(u"SELECT max(id) FROM xr_Company"_s));
    auto row = db().query(u"SELECT Name, RecordCreator_id, CreateDate, RecordModifier_id, EditDate "
                          u"FROM xr_Company WHERE id = :id"_s,
                          {{u"id"_s, id}});
    ASSERT_EQ(row.rows.size(), 1u);
    EXPECT_EQ(row.value(0, u"Name"_s).toString(), u"Ромашка"_s);
    EXPECT_EQ(row.value(0, u"RecordCreator_id"_s).toInt(), creator);
    EXPECT_EQ(row.value(0, u"CreateDate"_s).toString(), u"2026-03-05 10:15:30"_s);
    EXPECT_EQ(row.value(0, u"RecordModifier_id"_s).toInt(), creator);
    EXPECT_EQ(row.value(0, u"EditDate"_s).toString(), u"2026-03-05 10:15:30"_s);

    // Another user who may write it changes it a day later and clears the code: creator stamps stay.
    admin.InsertRight(u"xr_admCompanyRight"_s, id, QVariant(), modifier, 1, 1);
    // From here on the writer sees the second user. The right granted just above is needed:
    // without write access the post would be refused.
    CurrentUserId = modifier;
    // The writer takes its time from this clock, so EditDate moves from 2026-03-05 to 2026-03-06
    // while CreateDate keeps the first day.
    now = now.addDays(1);
    companies->edit();
    companies->field(u"Code"_s).clear();
    companies->field(u"Name"_s).setValue(u"Ромашка-2"_s);
    companies->post();
    row = db().query(u"SELECT Name, Code, RecordCreator_id, CreateDate, RecordModifier_id, EditDate "
                     u"FROM xr_Company WHERE id = :id"_s,
                     {{u"id"_s, id}});
    EXPECT_EQ(row.value(0, u"Name"_s).toString(), u"Ромашка-2"_s);
    EXPECT_TRUE(row.value(0, u"Code"_s).isNull());
    EXPECT_EQ(row.value(0, u"RecordCreator_id"_s).toInt(), creator);
    EXPECT_EQ(row.value(0, u"CreateDate"_s).toString(), u"2026-03-05 10:15:30"_s);
    EXPECT_EQ(row.value(0, u"RecordModifier_id"_s).toInt(), modifier);
    EXPECT_EQ(row.value(0, u"EditDate"_s).toString(), u"2026-03-06 10:15:30"_s);
    // Still one row, so the second post updated the first row instead of inserting another.
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Company"_s), 1);
}

// The ftSave tag decides which columns go into the statement. Description holds a value but has
// tag 0, so it stays NULL; with no tagged field left the save throws instead of building an empty
// statement.
TEST_F(RecordWriterTest, OnlyTaggedFieldsAreWrittenAndAnUntaggedDatasetIsRefused)
{
    DataSet loyalty;
    openLoyalty(loyalty, ftSave | ftNoCopy, 0);
    loyalty.field(u"Name"_s).setValue(u"Постоянный"_s);
    loyalty.field(u"Description"_s).setValue(u"not saved"_s);
    modify.SaveRecordSql(u"xr_LoyaltyType"_s, loyalty);
    // The literal is in lower case while the saved name starts with a capital, so this also shows
    // that Name is compared without regard to case for Cyrillic letters.
    EXPECT_EQ(
        count(u"SELECT count(*) FROM xr_LoyaltyType WHERE Name = 'постоянный' AND Description IS NULL"_s), 1);

    // Name was the one tagged field, so clearing its tag leaves the writer nothing to save.
    loyalty.field(u"Name"_s).setTag(0);
    // SaveRecordSql wrote the row to the database but did not post the dataset, so the pending
    // local row is dropped before a new one is appended.
    loyalty.cancel();
    loyalty.append();
    try {
        modify.SaveRecordSql(u"xr_LoyaltyType"_s, loyalty);
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        // The start of the text is enough: it names the table, and what follows it is left open
        // here.
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).startsWith(u"Обновление \"xr_LoyaltyType\" СИСТЕМНАЯ ОШИБКА"_s));
    }
}

TEST_F(RecordWriterTest, MemoIsStoredAsTextSoThatItCanBeSearched)
{
    DataSet loyalty;
    openLoyalty(loyalty, ftSave, ftSave);
    loyalty.field(u"Name"_s).setValue(u"a"_s);
    loyalty.field(u"Description"_s).setValue(u"Иван Петрович"_s);
    modify.SaveRecordSql(u"xr_LoyaltyType"_s, loyalty);
    // The pattern '%петр%' must find "Иван Петрович": it sits in the middle of the text and
    // differs from it in case.
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_LoyaltyType WHERE Description LIKE '%петр%'"_s), 1);
}

TEST_F(RecordWriterTest, FailingGrantRollsTheInsertBackAndTheRetryInsertsOnce)
{
    // With the default rights table renamed, the save fails while rights are being granted, which
    // puts the failure after the insert of the company itself.
    db().execScript(u"ALTER TABLE xr_admDefaultRight RENAME TO xr_admDefaultRight_away;"_s);
    companies->append();
    companies->field(u"Name"_s).setValue(u"Alpha"_s);
    EXPECT_THROW(companies->post(), morvane::db::DbError);
    EXPECT_EQ(companies->state(), DataSetState::Insert);
    // The id must be null again. A key left over from the rolled back insert would make the retry
    // look for a row that is not in the database.
    EXPECT_TRUE(companies->field(u"id"_s).isNull());
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Company"_s), 0);
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_admCompanyRight"_s), 0);

    db().execScript(u"ALTER TABLE xr_admDefaultRight_away RENAME TO xr_admDefaultRight;"_s);
    // The same pending row is posted again without a new append(), now with the rights table back,
    // and yields one company and one right.
    companies->post();
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Company"_s), 1);
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_admCompanyRight WHERE Subj_id = :id"_s,
                    {{u"id"_s, companies->field(u"id"_s).value()}}),
              1);
}

// The counterpart of a rolled back insert: here the save has succeeded and a later step of the
// same hook throws. The database has the row while the dataset is still in Insert, so the state
// alone does not tell the writer whether to insert or update.
TEST_F(RecordWriterTest, CommittedInsertWhoseLocalPostFailedIsUpdatedOnRetry)
{
    bool failAfterSave = true;
    // Replaces the hook from SetUp for the rest of this test, including the last append.
    companies->beforePost = [&](DataSet &ds) {
        admin.SaveRecordWithRights(rsCompany, ds);
        if (failAfterSave)
            throw std::runtime_error("phones could not be saved");
    };
    companies->append();
    companies->field(u"Name"_s).setValue(u"Beta"_s);
    EXPECT_THROW(companies->post(), std::runtime_error);
    EXPECT_EQ(companies->state(), DataSetState::Insert);
    failAfterSave = false;
    // The changed name makes the second write visible. One row called "Beta 2" means an update; a
    // repeated insert would leave "Beta" beside it.
    companies->field(u"Name"_s).setValue(u"Beta 2"_s);
    companies->post();
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Company"_s), 1);
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Company WHERE Name = 'Beta 2'"_s), 1);
    // One right row: the retry did not grant the rights of the new record a second time.
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_admCompanyRight"_s), 1);

    // The next new row is a row of its own.
    appendCompany(u"Gamma"_s);
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Company"_s), 2);
}

// Deleting a company takes either the administrator flag or the setting. The spelling of the table
// name varies between the cases, so the check has to recognise it whatever its case.
TEST_F(RecordWriterTest, DeleteOfMainRecordsNeedsAdministratorOrSetting)
{
    struct Case
    {
        const char *table;
        bool admin;
        bool settingOn;
        bool deleted;
    };
    const Case cases[] = {
        {"xr_Company", false, false, false},
        {"XR_COMPANY", false, false, false},
        {"xr_company", false, true, true},
        {"Xr_Company", true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        appendCompany(u"Delta"_s);
        // Refused rows stay and add up: the value is 1, 2, 3 and 3 in the four passes, because the
        // third pass deletes its row again. Each check is therefore relative to this count.
        const qint64 before = count(u"SELECT count(*) FROM xr_Company"_s);
        deleteTable = QString::fromLatin1(c.table);
        CurrentUserIsAdmin = c.admin;
        SharedSettings.UserCanDeleteRecords = c.settingOn;
        boxes.clear();
        if (c.deleted) {
            companies->remove();
            EXPECT_TRUE(boxes.isEmpty());
        } else {
            // Abort ends the delete after the user has been told through the message box, so the
            // box is checked along with it.
            EXPECT_THROW(companies->remove(), morvane::db::Abort);
            EXPECT_EQ(boxes, QStringList{u"msgUserCantDeleteRecords"_s});
        }
        EXPECT_EQ(count(u"SELECT count(*) FROM xr_Company"_s), before - (c.deleted ? 1 : 0));
        // The local list must agree with the table: a refused delete keeps the row in both, an
        // allowed one removes it from both.
        EXPECT_EQ(companies->recordCount(), before - (c.deleted ? 1 : 0));
    }

    // Dictionary rows need no permission.
    CurrentUserIsAdmin = false;
    SharedSettings.UserCanDeleteRecords = false;
    postNewRow(*addInfo.cdInterest, u"Name"_s, u"Рыбалка"_s);
    addInfo.cdInterest->remove();
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Interest"_s), 0);
}

// Makes two deletes fail for different reasons, first a foreign key and then a trigger, and checks
// that the log file is replaced each time rather than extended.
TEST_F(RecordWriterTest, FailedDeleteKeepsTheRowShowsTheMessageAndLogsOnlyTheLastError)
{
    auto &translator = morvane::i18n::translator();
    // The dictionary is loaded because the full text of the message is compared below, not its
    // key.
    ASSERT_TRUE(translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s));
    translator.setLanguage(morvane::i18n::Language::English);
    CurrentUserIsAdmin = true;
    const QVariant colours = postNewRow(*addInfo.cdCustomDictionary, u"Name"_s, u"Цвета"_s);
    // This row refers to the new dictionary, and its foreign key is what blocks the delete.
    db().exec(u"INSERT INTO xr_AddInfoType (Code, Name, FieldDataType, CustomDictionary_id) "
              u"VALUES ('c', 'Цвет', 5, :d)"_s,
              {{u"d"_s, colours}});

    EXPECT_THROW(addInfo.cdCustomDictionary->remove(), morvane::db::Abort);
    // The message names what holds the row.
    EXPECT_EQ(boxes.join(u'|').toStdString(),
              "Cannot delete the dictionary: it is in use.\n"
              "It is still referred to by: additional information properties (1).");
    EXPECT_EQ(addInfo.cdCustomDictionary->recordCount(), 1);
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_CustomDictionary"_s), 1);
    QFile log(modify.ErrorLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(u"FOREIGN KEY constraint failed"_s));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(log.fileName()).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u); // the text may quote record data
    log.close();

    // A second failure (a row a trigger keeps) replaces the first one.
    db().execScript(u"INSERT INTO xr_Bank (id, Name, Code) VALUES (1, 'Банк', '1');"
                    u"CREATE TRIGGER TR_test_KeepBank BEFORE DELETE ON xr_Bank "
                    u"BEGIN SELECT RAISE(ABORT, 'xr_Bank rows stay'); END;"_s);
    // One column is enough here, since the table is passed by name and the dataset supplies the id
    // of the row, 1.
    DataSet banks;
    banks.setConnection(&db());
    banks.setSql(u"SELECT 1 AS id"_s);
    banks.open();
    EXPECT_THROW(modify.DeleteRecordSql(u"xr_Bank"_s, banks, QString()), morvane::db::Abort);
    // The box counted here is the one from the first failure; boxes was not cleared in between.
    EXPECT_EQ(boxes.size(), 1); // an empty failure message shows nothing
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(u"xr_Bank"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"FOREIGN KEY"_s));
    // A single line break means one entry, so the earlier foreign key error was overwritten.
    EXPECT_EQ(text.count(u'\n'), 1);
    // The translator is shared by the whole program, and other tests here compare bare message
    // keys such as msgTableNotWritable, so the loaded texts are removed again.
    translator.setTable({});
}

TEST_F(RecordWriterTest, SubscribedSinkHearsInsertUpdateAndDeleteWithTheSameId)
{
    // Needed for the remove() below, which is refused to a user without the flag while the setting
    // is off.
    CurrentUserIsAdmin = true;
    RecordingSink sink;
    appendCompany(u"Before anyone listens"_s);
    SetUpdateRecordSink(&sink);
    appendCompany(u"Epsilon"_s);
    // Read before remove(), which takes the row and its id away from the dataset.
    const qint64 id = companies->field(u"id"_s).asLargeInt();
    companies->edit();
    companies->field(u"Name"_s).setValue(u"Epsilon 2"_s);
    companies->post();
    companies->remove();
    // The row appended before registration is absent: a sink hears what happens after it
    // subscribes, with no replay.
    const std::vector<RecordingSink::Event> expected = {
        {u"xr_Company"_s, uraInsert, id}, {u"xr_Company"_s, uraUpdate, id}, {u"xr_Company"_s, uraDelete, id}};
    EXPECT_EQ(sink.events, expected);
    // The action reaches a sink as a plain int, so the numbers themselves are part of the
    // interface and must not shift.
    EXPECT_EQ(int(uraInsert), 1);
    EXPECT_EQ(int(uraUpdate), 2);
    EXPECT_EQ(int(uraDelete), 3);
}

TEST_F(RecordWriterTest, OnlyAnAdministratorChangesWorkerAndAdministratorFlags)
{
    const qint64 me = addWorker(u"Я"_s);
    CurrentUserId = int(me);
    // Gives the user write access to their own contact, so that a refusal below comes from the
    // flag check and not from a missing right.
    admin.InsertRight(u"xr_admContactRight"_s, me, QVariant(), me, 1, 1);
    DataSet contacts;
    contacts.setConnection(&db());
    contacts.setSql(u"SELECT id, Name, IsWorker, IsAdmin FROM xr_Contact WHERE id = :id"_s);
    contacts.setParam(u"id"_s, me);
    contacts.addField(u"Name"_s, FieldType::String).setTag(ftSave);
    contacts.addField(u"IsWorker"_s, FieldType::Integer).setTag(ftSave | ftNoCopy);
    contacts.addField(u"IsAdmin"_s, FieldType::Integer).setTag(ftSave | ftNoCopy);
    contacts.open();

    struct Case
    {
        const char *field;
        int value;
        bool admin;
        bool allowed;
    };
    const Case cases[] = {{"Name", 0, false, true},
                          {"IsAdmin", 1, false, false},
                          {"IsWorker", 0, false, false},
                          {"IsAdmin", 1, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        CurrentUserIsAdmin = c.admin;
        contacts.edit();
        // The Name case writes text, so the number in its row plays no part.
        if (QLatin1String(c.field) == "Name"_L1)
            contacts.field(u"Name"_s).setValue(u"Я сам"_s);
        else
            contacts.field(QString::fromLatin1(c.field)).setValue(c.value);
        if (c.allowed) {
            // This dataset has no beforePost hook: the save is called by hand, and post() then
            // settles the local row.
            modify.SaveRecordSql(u"xr_Contact"_s, contacts);
            contacts.post();
        } else {
            try {
                modify.SaveRecordSql(u"xr_Contact"_s, contacts);
                ADD_FAILURE() << "the change went through";
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), "msgOnlyAdminCanChangeWorkerFlags");
            }
            // Drops the refused flag value. Otherwise it would still be in the row and be sent
            // along with the next case.
            contacts.cancel();
        }
    }
    // Selects the flag itself, not a number of rows: 1 is the value written by the last case.
    EXPECT_EQ(count(u"SELECT IsAdmin FROM xr_Contact WHERE id = :id"_s, {{u"id"_s, me}}), 1);

    // A hook cannot slip a flag in either.
    CurrentUserIsAdmin = false;
    DataSet fresh;
    fresh.setConnection(&db());
    // The condition is never true, so this opens an empty list that serves for appending.
    fresh.setSql(u"SELECT id, Name FROM xr_Contact WHERE 0 = 1"_s);
    fresh.addField(u"Name"_s, FieldType::String).setTag(ftSave);
    fresh.open();
    fresh.append();
    fresh.field(u"Name"_s).setValue(u"Новый"_s);
    // The callback adds a parameter that no field of the dataset carries, in lower case. The check
    // must therefore look at the parameters after the callback has run and ignore the case of
    // their names.
    EXPECT_THROW(modify.SaveRecordSql(u"xr_Contact"_s, fresh,
                                      [](morvane::db::Params &p) { p.insert(u"isworker"_s, 1); }),
                 std::runtime_error);
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Contact WHERE Name = 'Новый'"_s), 0);
}

// Walks through combinations of administrator flag, grant and a row deleted in the meantime. Read
// access is not enough, a write grant to a group of the user is, and a missing row has its own
// message even for users who could have written it.
TEST_F(RecordWriterTest, AnEditIsRefusedWithoutWriteRightOrWhenTheRowIsGone)
{
    const qint64 user = addWorker(u"Вера"_s);
    db().exec(u"INSERT INTO xr_Group (Name) VALUES ('Продажи')"_s);
    // The key is fetched right after its insert, before the next insert replaces it.
    const qint64 group = db().identity();
    db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (:g, :u)"_s,
              {{u"g"_s, group}, {u"u"_s, user}});
    enum Grant { NoGrant, OwnRead, OwnWrite, GroupWrite };
    struct Case
    {
        bool admin;
        Grant grant;
        bool deleted; // by someone else after the list was read
        const char *refusal;
    };
    const Case cases[] = {
        {false, NoGrant, false, "msgNoRightToChangeRecord"},
        {false, OwnRead, false, "msgNoRightToChangeRecord"},
        {false, OwnWrite, false, nullptr},
        {false, GroupWrite, false, nullptr},
        {true, NoGrant, false, nullptr},
        {true, NoGrant, true, "msgRecordDeletedMeanwhile"},
        {false, OwnWrite, true, "msgRecordDeletedMeanwhile"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "admin " << k.admin << " grant " << k.grant << " deleted " << k.deleted);
        // Plain SQL bypasses the writer, so no rights are granted on insert and the case's own
        // grant decides.
        db().exec(u"INSERT INTO xr_Company (Name) VALUES ('Ромашка')"_s);
        const qint64 id = db().identity();
        if (k.grant != NoGrant)
            admin.InsertRight(
                u"xr_admCompanyRight"_s, id, k.grant == GroupWrite ? QVariant(group) : QVariant(),
                k.grant == GroupWrite ? QVariant() : QVariant(user), 1, k.grant == OwnRead ? 0 : 1);
        CurrentUserId = int(user);
        CurrentUserIsAdmin = k.admin;
        // The list is read before the row is deleted, so the dataset still shows a record that the
        // database no longer has.
        companies->refresh();
        ASSERT_TRUE(companies->locate(u"id"_s, id));
        if (k.deleted)
            db().exec(u"DELETE FROM xr_Company WHERE id = :id"_s, {{u"id"_s, id}});
        companies->edit();
        companies->field(u"Name"_s).setValue(u"Лютик"_s);
        if (k.refusal) {
            try {
                companies->post();
                ADD_FAILURE() << "the edit was saved";
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), k.refusal);
            }
            // The user's values stay for another try.
            EXPECT_EQ(companies->state(), morvane::db::DataSetState::Edit);
            EXPECT_EQ(companies->field(u"Name"_s).asString(), u"Лютик"_s);
            // Ends the refused edit, so that the refresh in the next pass starts without pending
            // changes.
            companies->cancel();
        } else {
            companies->post();
        }
        // Zero covers both refusals: the row is gone, or it is there under its old name.
        EXPECT_EQ(
            count(u"SELECT count(*) FROM xr_Company WHERE id = :id AND Name = 'Лютик'"_s, {{u"id"_s, id}}),
            k.refusal ? 0 : 1);
    }
}

TEST_F(RecordWriterTest, TableNamesOutsideTheListAreRefused)
{
    companies->append();
    companies->field(u"Name"_s).setValue(u"x"_s);
    // The names cover a second statement attached to a valid name, an unknown name with the usual
    // prefix, and SQLite's own schema table, which does exist. Existence is thus no ground for
    // writing to a table.
    for (const QString &table :
         {u"xr_Company; DROP TABLE xr_Contact"_s, u"xr_Nothing"_s, u"sqlite_master"_s}) {
        try {
            modify.SaveRecordSql(table, *companies);
            ADD_FAILURE() << table.toStdString();
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "msgTableNotWritable");
        }
        EXPECT_THROW(modify.DeleteRecordSql(table, *companies, u"m"_s), std::runtime_error);
    }
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_Company"_s), 0);
    // The contact table is still there and has rows, so the attached DROP did not run.
    EXPECT_GT(count(u"SELECT count(*) FROM xr_Contact"_s), 0);
}

} // namespace
