/*
 * Runs the phone methods of TdmCallCenter against a test database and compares what they leave
 * there or find. SetUp seeds phone types, companies and contacts. The tests then write through
 * SavePhones, WritePhoneRow or OptimizePhoneNumbers and read the tables back as joined text, or
 * query them with FindCallers and FindByName. The first argument of the saving and finding methods
 * picks the table: 0 for contacts, 1 for companies. Lookups also depend on the globals
 * CurrentUserId and CurrentUserIsAdmin, which have to be set before the call.
 */
#include "CallCenterDm.h"
#include "DataModuleTestSupport.h"

#include <ostream>

using namespace Qt::StringLiterals;

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// TdmCallCenter. It makes a failed comparison of match lists show id and name.
void PrintTo(const TdmCallCenter::Match &match, std::ostream *out)
{
    *out << match.id << " " << match.name.toStdString();
}

// Each test starts from the same owners without phone rows, so the expected lists can name every
// row of a table.
class PhoneDataModuleTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base has to run first, because the inserts below already go through its database.
        DataModuleDatabaseTest::SetUp();
        db().exec(u"INSERT INTO xr_PhoneType (id, Name) VALUES (1, 'Work'), (2, 'Mobile')"_s);
        // The percent sign in this name, and the underscore in Bob_1 below, are LIKE wildcards.
        // Bobx1 is the counterpart that a search for "b_1" would also hit if the underscore were
        // not taken literally.
        db().exec(u"INSERT INTO xr_Company (id, Name) VALUES (20, 'Acme'), (21, 'Beta 100%')"_s);
        db().exec(u"INSERT INTO xr_Contact (id, Name, Company_id) VALUES (10, 'Ann', 20), (11, 'Bob_1', 21), "
                  u"(12, 'Bobx1', NULL)"_s);
    }

    // The rows of a phone table as "owner|Phone|type|OptimizedPhone", by id.
    QStringList rows(const QString &table, const QString &owner)
    {
        // Table and column names cannot be bound as values, so they are put into the text; they
        // come from the two wrappers below. Ordering by id gives the expected lists a fixed order.
        const auto result = db().query(
            u"SELECT %1, Phone, PhoneType_id, OptimizedPhone FROM %2 ORDER BY id"_s.arg(owner, table));
        QStringList lines;
        for (size_t i = 0; i < result.rows.size(); ++i) {
            // A missing type is written as "null", so that it cannot be confused with an empty
            // text or a type 0.
            const QVariant type = result.value(i, u"PhoneType_id"_s);
            lines << u"%1|%2|%3|%4"_s.arg(
                result.value(i, owner).toString(), result.value(i, u"Phone"_s).toString(),
                type.isNull() ? u"null"_s : type.toString(), result.value(i, u"OptimizedPhone"_s).toString());
        }
        return lines;
    }
    QStringList contactRows() { return rows(u"xr_ContactPhone"_s, u"Contact_id"_s); }
    QStringList companyRows() { return rows(u"xr_CompanyPhone"_s, u"Company_id"_s); }

    TdmCallCenter phones{connection, modify};
};

TEST(NormalisePhone, KeepsTheDigitsInOrder)
{
    // Separators, letters and a leading plus vanish and the remaining digits are joined, even
    // across words: "ext. 12, room 3" gives 123. Leading zeros stay.
    const std::vector<std::pair<QString, QString>> cases = {
        {u"+7 (495) 111-22-33"_s, u"74951112233"_s},
        {u" 555-12-34 "_s, u"5551234"_s},
        {u"ext. 12, room 3"_s, u"123"_s},
        {u"0044 20 7946 0958"_s, u"00442079460958"_s},
        {u"no digits"_s, u""_s},
        {u""_s, u""_s},
        {u"١٢٣"_s, u""_s}, // other scripts' digits are no phone digits
    };
    for (const auto &[phone, digits] : cases)
        EXPECT_EQ(NormalisePhone(phone), digits) << phone.toStdString();
}

TEST_F(PhoneDataModuleTest, SavePhonesUpdatesTheRowOfTheOldNumber)
{
    // The lists run in parallel: number, type and, in the later calls, the old number at the same
    // position. The empty third number leaves no row.
    phones.SavePhones(1, 20, {u"222-33-44"_s, u"555-12-34"_s, u""_s}, {1, 2, QVariant()});
    EXPECT_EQ(companyRows(), (QStringList{u"20|222-33-44|1|2223344"_s, u"20|555-12-34|2|5551234"_s}));

    // Phone2 changed, Phone1 emptied (its row stays), Phone3 without digits.
    phones.SavePhones(1, 20, {u""_s, u"555-99-88"_s, u"n/a"_s}, {1, 0, 2},
                      {u"222-33-44"_s, u"555-12-34"_s, u""_s});
    // The second row was found by its old text 555-12-34 and rewritten in place, so there are
    // still two rows. Type 0 means no type and is stored as null.
    EXPECT_EQ(companyRows(), (QStringList{u"20|222-33-44|1|2223344"_s, u"20|555-99-88|null|5559988"_s}));

    // An old number that never had a row: the new number's row is found by its text.
    phones.SavePhones(1, 20, {u"555-99-88"_s}, {1}, {u"999"_s});
    // No row holds 999, so the save falls back to the row that already has 555-99-88 and changes
    // its type from null to 1 instead of adding a duplicate.
    EXPECT_EQ(companyRows(), (QStringList{u"20|222-33-44|1|2223344"_s, u"20|555-99-88|1|5559988"_s}));
    EXPECT_TRUE(contactRows().isEmpty());
}

TEST_F(PhoneDataModuleTest, SavePhonesMatchesTheExactTextOnly)
{
    // The cases build on one another, so their order matters: each expected list contains the rows
    // of the earlier ones. The last case repeats the first number and must add nothing.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {u"1234567"_s, {u"10|1234567|null|1234567"_s}},
        // The end of a stored number is another number.
        {u"234567"_s, {u"10|1234567|null|1234567"_s, u"10|234567|null|234567"_s}},
        // The same digits written otherwise are another row as well.
        {u"123-45-67"_s,
         {u"10|1234567|null|1234567"_s, u"10|234567|null|234567"_s, u"10|123-45-67|null|1234567"_s}},
        {u"1234567"_s,
         {u"10|1234567|null|1234567"_s, u"10|234567|null|234567"_s, u"10|123-45-67|null|1234567"_s}},
    };
    for (const auto &[phone, expected] : cases) {
        phones.SavePhones(0, 10, {phone}, {QVariant()});
        EXPECT_EQ(contactRows(), expected) << phone.toStdString();
    }
    // The same text for another owner is that owner's row.
    phones.SavePhones(0, 12, {u"1234567"_s}, {2});
    // Contact 10 already has this text, yet contact 12 gets a row of its own; it is the newest and
    // therefore the last by id.
    EXPECT_EQ(contactRows().last(), u"12|1234567|2|1234567"_s);
}

TEST_F(PhoneDataModuleTest, CallNumberAddsARowOnlyWhenNoDigitsEndWithIt)
{
    phones.SavePhones(0, 10, {u"+7 (495) 111-22-33"_s}, {1});
    // Writes bare digits as both the shown and the optimised number, and returns the row id that
    // WritePhoneRow reports: that of a matching row, that of a new one, or -1.
    const auto addCallNumber = [&](qint64 owner, const QString &digits, const QVariant &type) {
        return phones.WritePhoneRow(0,
                                    {{u"Contact_id"_s, owner},
                                     {u"Phone"_s, digits},
                                     {u"OptimizedPhone"_s, digits},
                                     {u"PhoneType_id"_s, type}},
                                    false, true);
    };
    // The table holds a single row here, so the query needs no condition.
    const qint64 existing = db().scalar(u"SELECT id FROM xr_ContactPhone"_s).toLongLong();
    // 4951112233 is the tail of the stored 74951112233, so the existing row answers. Its type
    // stays 1 although 2 is passed.
    EXPECT_EQ(addCallNumber(10, u"4951112233"_s, 2), existing);
    EXPECT_EQ(addCallNumber(10, u"74951112233"_s, 2), existing);
    EXPECT_EQ(contactRows(), (QStringList{u"10|+7 (495) 111-22-33|1|74951112233"_s}));

    const qint64 added = addCallNumber(10, u"5551234"_s, 2);
    EXPECT_NE(added, existing);
    // Without digits there is nothing to store: the result is -1 and contact 12 stays without a
    // row.
    EXPECT_EQ(addCallNumber(12, u""_s, 2), -1);
    EXPECT_EQ(contactRows(),
              (QStringList{u"10|+7 (495) 111-22-33|1|74951112233"_s, u"10|5551234|2|5551234"_s}));
}

TEST_F(PhoneDataModuleTest, OptimisationTurnsPhoneColumnsIntoRowsOnce)
{
    // The first and fourth columns are filled with a gap between them, and the fourth has no type,
    // which has to arrive as null.
    db().exec(
        u"UPDATE xr_Contact SET Phone1 = '111-11-11', PhoneType1_id = 1, Phone4 = '(444) 44' WHERE id = 10"_s);
    // A text without digits must not become a row.
    db().exec(u"UPDATE xr_Contact SET Phone2 = 'none' WHERE id = 11"_s);
    db().exec(u"UPDATE xr_Company SET Phone3 = '333-33-33', PhoneType3_id = 2 WHERE id = 21"_s);
    std::vector<std::pair<int, int>> progress;
    QStringList status;
    phones.SetStatusText = [&](const QString &text) { status << text; };
    phones.SetStatusProgress = [&](int max, int position) { progress.emplace_back(max, position); };

    // The second pass must succeed as well and leave the same rows, without doubling those of the
    // first.
    for (int run = 0; run < 2; ++run) {
        EXPECT_TRUE(phones.OptimizePhoneNumbers());
        EXPECT_EQ(contactRows(), (QStringList{u"10|111-11-11|1|1111111"_s, u"10|(444) 44|null|44444"_s}));
        EXPECT_EQ(companyRows(), (QStringList{u"21|333-33-33|2|3333333"_s}));
    }
    // Only the first pass is compared; the empty text after each table clears the status line.
    EXPECT_EQ(status.mid(0, 4), (QStringList{u"Optimizing contacts phone numbers"_s, u""_s,
                                             u"Optimizing companies phone numbers"_s, u""_s}));
    using Steps = std::vector<std::pair<int, int>>;
    // Four contacts with the signed-in administrator, two companies.
    ASSERT_GE(progress.size(), 7u);
    // Progress counts records, including those without a phone, and 0, 0 resets it between the
    // tables. The size check above keeps this iterator range valid.
    EXPECT_EQ(Steps(progress.begin(), progress.begin() + 7),
              (Steps{{4, 1}, {4, 2}, {4, 3}, {4, 4}, {0, 0}, {2, 1}, {2, 2}}));
}

TEST_F(PhoneDataModuleTest, CallersAndNamesAreFoundByBoundText)
{
    // The empty type list is allowed and leaves the numbers untyped. The short numbers share
    // endings on purpose: 101 is also the end of 1101 and 5101.
    phones.SavePhones(0, 10, {u"+7 (495) 111-22-33"_s, u"101"_s}, {});
    phones.SavePhones(0, 11, {u"222-33-44"_s, u"1101"_s}, {});
    phones.SavePhones(0, 12, {u"11-22-33"_s}, {});
    phones.SavePhones(1, 20, {u"5101"_s}, {});
    using Matches = std::vector<TdmCallCenter::Match>;
    // Up to four characters must equal the whole number, longer ones match its end. So 12233 finds
    // both 74951112233 and 112233, while 1112233 finds just the first.
    const std::vector<std::tuple<int, QString, Matches>> callers = {
        {0, u"1112233"_s, {{10, u"Ann"_s}}},
        {0, u"12233"_s, {{10, u"Ann"_s}, {12, u"Bobx1"_s}}},
        {0, u"101"_s, {{10, u"Ann"_s}}},      // internal: the whole number
        {0, u" 1101 "_s, {{11, u"Bob_1"_s}}}, // trimmed, still internal
        {0, u"01101"_s, {}},                  // five characters: by the end
        {0, u"%"_s, {}},                      // a wildcard is a character
        {0, u"_2233"_s, {}},
        {0, u""_s, {}},
        {1, u"5101"_s, {{20, u"Acme"_s}}},
        {1, u"101"_s, {}},
    };
    // An administrator sees all owners, so rights cannot hide a match here.
    CurrentUserIsAdmin = true;
    for (const auto &[kind, number, expected] : callers)
        EXPECT_EQ(phones.FindCallers(kind, number), expected) << kind << " " << number.toStdString();

    // Names match on any part, regardless of case. A blank text is trimmed and lists everyone,
    // unlike an empty number, which finds nobody. The text with a quote is compared as plain
    // characters.
    const std::vector<std::tuple<int, QString, Matches>> names = {
        {0, u"bob"_s, {{11, u"Bob_1"_s}, {12, u"Bobx1"_s}}},
        {0, u"b_1"_s, {{11, u"Bob_1"_s}}},
        {0, u"  "_s, {{1, u"Administrator"_s}, {10, u"Ann"_s}, {11, u"Bob_1"_s}, {12, u"Bobx1"_s}}},
        {1, u"100%"_s, {{21, u"Beta 100%"_s}}},
        {1, u"0%"_s, {{21, u"Beta 100%"_s}}},
        {1, u"%a"_s, {}},
        {1, u"' OR 1=1 --"_s, {}},
    };
    CurrentUserIsAdmin = true;
    for (const auto &[kind, text, expected] : names)
        EXPECT_EQ(phones.FindByName(kind, text), expected) << kind << " " << text.toStdString();
}

TEST_F(PhoneDataModuleTest, LookupsShowAUserOnlyWhatHeMayRead)
{
    // All three owners get the same number, so the differences below come from rights alone.
    phones.SavePhones(0, 10, {u"222-33-44"_s}, {});
    phones.SavePhones(0, 11, {u"222-33-44"_s}, {});
    phones.SavePhones(1, 20, {u"222-33-44"_s}, {});
    db().exec(u"INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (5, 'Clerk', 1)"_s);
    // Subj_id is the contact to be read and Contact_id the user: user 5 may read contact 10 but
    // not 11, and has no entry for 12.
    db().exec(
        u"INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (10, 5, 1), (11, 5, 0)"_s);
    CurrentUserId = 5;
    using Matches = std::vector<TdmCallCenter::Match>;
    EXPECT_EQ(phones.FindCallers(0, u"2223344"_s), (Matches{{10, u"Ann"_s}}));
    // Both Bob_1 and Bobx1 contain the letter, but a refused right and a missing one hide a
    // contact alike.
    EXPECT_EQ(phones.FindByName(0, u"b"_s), Matches{});
    EXPECT_EQ(phones.FindCallers(1, u"2223344"_s), Matches{});
    // The flag alone lifts the filter; the user id stays 5.
    CurrentUserIsAdmin = true;
    EXPECT_EQ(phones.FindCallers(0, u"2223344"_s), (Matches{{10, u"Ann"_s}, {11, u"Bob_1"_s}}));
    EXPECT_EQ(phones.FindCallers(1, u"2223344"_s), (Matches{{20, u"Acme"_s}}));
}
