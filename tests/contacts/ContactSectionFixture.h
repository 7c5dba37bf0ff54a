/*
 * Fills a fresh database with a small set of contacts, groups and rights, and points the program's
 * global data modules and current user at it for one test. SetUp runs the base setup first,
 * inserts the rows, publishes the modules and ends as the ordinary user; a test that needs the
 * administrator switches afterwards. TearDown clears the globals before the base class takes the
 * database down.
 */
#pragma once

// The contacts section's data on a fresh database: an administrator (1) and the user Uma (2),
// contacts she may read and write (10, 13 a worker), only read (11, through her group 4), not
// read (12, 14 a worker), groups root 1, shared static 2 (10, 12), dynamic 3, Uma's private 4.

#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "DataModuleTestSupport.h"
#include "MainDataModule.h"
#include "ServiceRoutines.h"

#include <set>

class ContactSectionTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        using namespace Qt::StringLiterals;
        DataModuleDatabaseTest::SetUp();
        // Contact 11 has no right of its own for the user: its row names group 4, whose member is
        // contact 2, with CanRead 1 and CanWrite 0. Contacts 12 and 14 have no right row at all.
        db().execScript(
            u"INSERT INTO xr_Contact (id, Name, IsWorker, IsAdmin) VALUES (2, 'Uma', 1, 0);"
            u"INSERT INTO xr_Contact (id, Name, EMailAddress1, EMailAddress2, IsWorker) VALUES "
            u"(10, 'Anna', 'anna@x.ru', NULL, 0), (11, 'Boris', NULL, NULL, 0), "
            u"(12, 'Clara', NULL, 'clara@x.ru', 0), (13, 'Denis', NULL, NULL, 1), (14, 'Egor', NULL, NULL, "
            u"1);"
            u"UPDATE xr_Group SET Name = 'All' WHERE id = 1;"
            u"INSERT INTO xr_Group (id, Name, parent_id, IsRoot, IsPrivate, Owner_id, IsFiltered) VALUES (2, "
            u"'Shared', 1, 0, 0, NULL, 0), (3, 'Dynamic', 1, 0, 0, "
            u"NULL, 1), "
            u"(4, 'Mine', 1, 0, 1, 2, 0);"
            u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (2, 10), (2, 12), (4, 2);"
            u"INSERT INTO xr_admContactRight (Subj_id, Contact_id, Group_id, CanRead, CanWrite) VALUES "
            u"(2, 2, NULL, 1, 1), (10, 2, NULL, 1, 1), (13, 2, NULL, 1, 1), (11, NULL, 4, 1, 0);"_s);
        dmConnection = &connection;
        dmAdmin = &admin;
        dmMain = &main;
        dmCallCenter = &callCenter;
        beUser();
    }

    void TearDown() override
    {
        // The modules are members of the fixture, so the globals must not keep pointing at them
        // after the test.
        dmCallCenter = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    void beUser()
    {
        CurrentUserId = 2;
        CurrentUserIsAdmin = false;
        CurrentUserName = QStringLiteral("Uma");
    }
    // Changes the id and the flag but leaves CurrentUserName as beUser set it.
    void beAdministrator()
    {
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
    }

    // Collects the first column of the result. The set drops order and duplicates, so comparisons
    // do not depend on ORDER BY.
    std::set<qint64> ids(const QString &sql, const morvane::db::Params &params = {})
    {
        std::set<qint64> out;
        for (const auto &row : db().query(sql, params).rows)
            out.insert(row[0].toLongLong());
        return out;
    }

    // Declaration order matters: main is built from admin, so admin has to come first.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmCallCenter callCenter{connection, modify};
};
