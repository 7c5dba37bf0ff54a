/*
 * Drives the company duplicate window, and briefly the contact one, over a database seeded with
 * both real duplicates and near misses. SetUp writes the rows and points the global dmDuplicate at
 * the fixture's data module. The windows are built without arguments, so that global, the current
 * user and the rights must all be set first. The company tests compare whole sets of ids from the
 * module's data set, so a row too many fails just as a missing one does.
 */
#include "DuplicateDict.h"
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"
#include "DataGrid.h"
#include "DbError.h"
#include "DuplicateCompanyDict.h"
#include "DuplicateDataModule.h"
#include "WebButton.h"

#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

class DuplicateTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        morvane::test::useEnglishDictionary();
        dmDuplicate = &duplicates;
        answer = mrYes;
        db().execScript(
            u"INSERT INTO xr_Country (id, Name) VALUES (1, 'North'), (2, 'South');"
            u"INSERT INTO xr_City (id, Name, Country_id) VALUES (1, 'Oldtown', 1), (2, 'Newtown', 2);"
            // Empty phones are equal; nulls never are.
            u"INSERT INTO xr_Company (id, Name, Phone2) VALUES (1, 'Alpha', ''), (2, 'Beta', '');"
            // A Phone1 that is another company's Phone2 only.
            u"INSERT INTO xr_Company (id, Name, Phone1) VALUES (3, 'Gamma', '555');"
            u"INSERT INTO xr_Company (id, Name, Phone2) VALUES (4, 'Delta', '555');"
            // Each part of 5's address is some other company's, never all of one company's. The four
            // fields are tested against one and the same company, not each alone: that would list
            // every company of a city as a duplicate.
            u"INSERT INTO xr_Company (id, Name, City_id, Country_id, PostCode, Address) VALUES "
            u"(5, 'Eps', 1, 1, '100', 'Main 1'), (6, 'Zeta', 1, 2, '200', 'Side 2'), "
            u"(7, 'Eta', 2, 1, '100', 'Main 1');"
            u"INSERT INTO xr_Company (id, Name) VALUES (8, 'Theta'), (9, 'Theta');"
            u"INSERT INTO xr_Company (id, Name, City_id, Country_id, PostCode, Address, Phone3) VALUES "
            u"(10, 'Iota', 2, 2, '300', 'Hill 3', '7'), (11, 'Kappa', 2, 2, '300', 'Hill 3', NULL);"_s);
    }
    void TearDown() override
    {
        // Both globals outlive the test. The handler may capture a test's local variables by
        // reference, so it is dropped along with the pointer to the module.
        dmDuplicate = nullptr;
        DuplicateNavigation() = {};
        CoreDatabaseTest::TearDown();
    }
    // Reads by row number, without stepping through the data set. A set drops order and repeats,
    // so a company listed twice looks the same as one listed once.
    std::set<qint64> listed()
    {
        std::set<qint64> out;
        auto *list = duplicates.cdDuplicateCompany;
        for (int row = 0; row < list->rowCount(); ++row)
            out.insert(list->valueAt(row, list->field(u"id"_s).index()).toLongLong());
        return out;
    }

    // Built from members of the base fixture, which exist before it, and destroyed before they
    // are.
    TdmDuplicate duplicates{connection, modify, admin};
};

} // namespace

// The whole address of one other company, not its four parts anywhere (kept: see the fixture).
TEST_F(DuplicateTest, ListsCompaniesSharingANamePhoneOrWholeAddress)
{
    CurrentUserIsAdmin = true;
    TdictDuplicateCompany w;
    // 1 and 2 share the empty Phone2, 8 and 9 the name, 10 and 11 the address although their
    // Phone3 differs. 6 has only the city of 5, and 7 has everything but the city.
    EXPECT_EQ(listed(), (std::set<qint64>{1, 2, 8, 9, 10, 11}));
    EXPECT_EQ(duplicates.cdDuplicateCompany->field(u"DblName"_s).asString(), u"Alpha"_s);
}

TEST_F(DuplicateTest, DeleteRemovesOneRowAndKeepsTheOther)
{
    CurrentUserIsAdmin = true;
    TdictDuplicateCompany w;
    w.show();
    ASSERT_TRUE(w.btnDelete->isEnabled());
    ASSERT_TRUE(duplicates.cdDuplicateCompany->locate(u"id"_s, 8));
    EXPECT_TRUE(w.DeleteRecord());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Company WHERE id IN (8, 9)"_s), 1);
    // 9 stays listed although its partner 8 is gone: the delete takes out one row and leaves the
    // rest of the list as it was.
    EXPECT_EQ(listed(), (std::set<qint64>{1, 2, 9, 10, 11}));
}

TEST_F(DuplicateTest, UserSeesWhatHeMayReadAndDeletesWhatHeMayWrite)
{
    const qint64 user = addWorker(u"Clerk"_s);
    CurrentUserId = int(user);
    // 8 may only be read and 9 may also be written. 1 may be written but not read, so it must not
    // be listed, and its partner 2 has no right at all.
    db().exec(u"INSERT INTO xr_admCompanyRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES "
              u"(8, :u, 1, 0), (9, :u, 1, 1), (1, :u, 0, 1)"_s,
              {{u"u"_s, user}});
    TdictDuplicateCompany w;
    w.show();
    EXPECT_EQ(listed(), (std::set<qint64>{8, 9}));

    const struct
    {
        qint64 id;
        bool deleted;
    } cases[] = {{8, false}, {9, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Without this the refusal for 8 would still be recorded when 9 is checked.
        boxes.clear();
        ASSERT_TRUE(duplicates.cdDuplicateCompany->locate(u"id"_s, c.id));
        w.grdData->view()->clearSelection();
        // A refusal cancels the delete silently after its message.
        bool aborted = false;
        try {
            w.DeleteRecord();
        } catch (const morvane::db::Abort &) {
            aborted = true;
        }
        // A refusal may arrive as an Abort or as a plain return. Only an Abort on a permitted
        // delete is an error.
        EXPECT_FALSE(aborted && c.deleted);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_Company WHERE id = :id"_s, {{u"id"_s, c.id}}),
                  c.deleted ? 0 : 1);
        EXPECT_EQ(boxes.contains(u"You are not allowed to change this record."_s), !c.deleted);
    }
    EXPECT_EQ(listed(), (std::set<qint64>{8}));
}

TEST_F(DuplicateTest, ContactWindowStaysEmptyAndGoesToTheSectionWithoutAContact)
{
    CurrentUserIsAdmin = true;
    QList<qint64> shown;
    // Each call adds two numbers, so the expected {0, 0} is a single call with id 0 and page 0.
    DuplicateNavigation().ShowContactSection = [&](qint64 id, int page) { shown << id << page; };
    TdictDuplicate w;
    w.show();
    EXPECT_FALSE(w.btnContact->isEnabled());
    EXPECT_FALSE(w.btnDelete->isEnabled());
    EXPECT_FALSE(duplicates.cdDuplicate->isActive());
    emit w.grdData->nodeDoubleClicked({});
    EXPECT_EQ(shown, (QList<qint64>{0, 0}));
}
