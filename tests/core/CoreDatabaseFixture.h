/*
 * SetUp gives each test an empty folder and a new database in it, and points the process-wide
 * state at the test: the message box answerer, SharedSettings and the current user. TearDown puts
 * the first two back and clears the user. A derived fixture has to call this SetUp before it
 * touches db() and this TearDown after its own cleanup. Tests steer the modules through now and
 * answer, and read the results from boxes and the query helpers.
 */
#pragma once

// A fresh SQLite database with the core schema, the core data modules on it and every message
// box answered by the test.

#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "DialogQuestions.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <set>

class CoreDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        using namespace Qt::StringLiterals;
        // The replace applies to the test name alone, so a name like Adds/0 becomes Adds_0 and
        // stays a single folder.
        folder = morvane::test::scratchDir() + u'/' +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_suite()->name()) + u'_' +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
                     .replace(u'/', u'_');
        // Files left by an earlier run would otherwise be opened as an existing database.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        BuildVersionCaption(u"for"_s);
        connection.Open(u"Provider=SQLite;Data Source="_s + folder + u"/crm.db"_s);
        modify.LogFolder = folder + u"/Logs"_s;
        // The function reads the member at each call, so a test can move the time by assigning
        // now.
        modify.Clock = [this] { return now; };
        // Main tables belong to later subsystems; the tests need their key, stamps and responsible.
        db().execScript(
            u"CREATE TABLE IF NOT EXISTS xr_Company (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            u"Name CITEXT, Code TEXT, AccountManager_id INTEGER, FullName TEXT, "
            u"RecordCreator_id INTEGER, CreateDate TEXT, RecordModifier_id INTEGER, EditDate TEXT);"_s);
        previousAnswerer = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return answer;
        });
        savedSettings = SharedSettings;
        CurrentUserId = 1;
        CurrentUserIsAdmin = false;
    }

    void TearDown() override
    {
        // The installed lambda captures this fixture, so it must be gone before the object is.
        morvane::controls::setMessageBoxAnswerer(previousAnswerer);
        SharedSettings = savedSettings;
        CurrentUserId = 0;
        CurrentUserIsAdmin = false;
    }

    morvane::db::Connection &db() { return connection.ADOConnection(); }

    qint64 count(const QString &sql, const morvane::db::Params &params = {})
    {
        return db().scalar(sql, params).toLongLong();
    }

    qint64 addWorker(const QString &name, bool admin = false)
    {
        using namespace Qt::StringLiterals;
        db().exec(u"INSERT INTO xr_Contact (Name, IsWorker, IsAdmin, Passwd) VALUES (:n, 1, :a, 'secret')"_s,
                  {{u"n"_s, name}, {u"a"_s, admin ? 1 : 0}});
        // Read straight after the insert, since another insert would change the identity.
        return db().identity();
    }

    // Opens a list of dmAddInfo and posts one new row with the field set; returns its id.
    QVariant postNewRow(morvane::db::DataSet &list, const QString &field, const QVariant &value)
    {
        addInfo.Open(list);
        list.append();
        list.field(field).setValue(value);
        list.post();
        // The id is read after the post, when the row has been written and has its key.
        return list.field(QStringLiteral("id")).value();
    }

    // Takes the first column of each row; duplicates collapse and the order of the query is lost.
    std::set<qint64> ids(const QString &sql, const morvane::db::Params &params = {})
    {
        std::set<qint64> out;
        for (const auto &row : db().query(sql, params).rows)
            out.insert(row[0].toLongLong());
        return out;
    }

    QString folder;
    QDateTime now{QDate(2026, 3, 5), QTime(10, 15, 30)};
    TDialogAnswerer answerer; // the data modules ask through the dialogs, as in the program
    // The modules below take references to this connection, so it is declared, and therefore
    // built, before them and destroyed after them.
    TdmConnection connection;
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmAddInfo addInfo{connection, modify};
    QStringList boxes;
    // Returned for each box from then on, so a test changes it before the step that asks.
    int answer = mrOk;
    morvane::controls::MessageBoxAnswerer previousAnswerer;
    TSharedSettings savedSettings;
};
