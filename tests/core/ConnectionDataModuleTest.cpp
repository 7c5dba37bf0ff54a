/*
 * These tests follow a connection from Settings.ini in the program folder to an open database
 * whose version and kind have been checked. ConnectFromSettings starts from the folder, while Open
 * takes a connection string directly. Failures show up either as an exception, whose text
 * connectError returns, or as texts passed to ShowErrorBox, and the tests check which of the two
 * was used. The later tests add TConnectionAhead, which opens the database in advance and hands it
 * over to the connect. Expected messages are keys, as no dictionary is loaded here.
 */
#include "ConnectionDataModule.h"
#include "CryptRoutines.h"
#include "DbError.h"
#include "IniFile.h"
#include "ServiceRoutines.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A program folder of its own for each test, with a Settings.ini naming the connection.
class ConnectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = morvane::test::scratchDir() + QLatin1Char('/') +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(folder);
        BuildVersionCaption(QStringLiteral("for"));
        // Error boxes end up in a list, so a refused database does not stop the run at a window.
        connection.ShowErrorBox = [this](const QString &text) { boxes << text; };
    }

    void writeConnectionString(const QString &value)
    {
        morvane::ini::writeProfileString(folder + QStringLiteral("/Settings.ini"),
                                         QStringLiteral("Connection"), QStringLiteral("ConnectionString"),
                                         value);
    }

    // The path is absolute, so Open can use it as it is. Relative names such as crm.db are tried
    // through ConnectFromSettings, which places them in the folder.
    QString databaseString() const
    {
        return QStringLiteral("Provider=SQLite;Data Source=") + folder + QStringLiteral("/crm.db");
    }

    // Creates the database and sets its version row.
    void makeDatabase(const QString &version, int type)
    {
        // Opening a missing file creates the schema together with its version row, so the UPDATE
        // has a row to change. The version is passed as text, which keeps 3.10 distinct from 3.1
        // in the table.
        morvane::db::Connection c(databaseString());
        c.exec(QStringLiteral("UPDATE xr_Version SET version = :v, type = :t"),
               {{QStringLiteral("v"), version}, {QStringLiteral("t"), type}});
    }

    // An empty result means that the connect succeeded.
    std::string connectError()
    {
        try {
            connection.ConnectFromSettings(folder);
        } catch (const std::exception &e) {
            return e.what();
        }
        return {};
    }

    QString folder;
    // Declared before the connection, so the list that its error callback writes to outlives it.
    QStringList boxes;
    TdmConnection connection;
};

TEST_F(ConnectionTest, NewDatabaseIsCreatedBesideTheProgramWithItsAdministrator)
{
    writeConnectionString(QStringLiteral("Provider=SQLite;Data Source=MorvaneCRM.db"));
    ASSERT_EQ(connectError(), "");
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/MorvaneCRM.db")));
    EXPECT_TRUE(boxes.isEmpty());
    const auto admin = connection.ADOConnection().query(
        QStringLiteral("SELECT Name, IsAdmin, Passwd FROM xr_Contact WHERE IsWorker = 1"));
    // ASSERT guards the reads of row 0 below.
    ASSERT_EQ(admin.rows.size(), 1u);
    EXPECT_GT(admin.value(0, QStringLiteral("IsAdmin")).toInt(), 0);
    EXPECT_TRUE(admin.value(0, QStringLiteral("Passwd")).toString().isEmpty());
}

TEST_F(ConnectionTest, MissingSettingsNamesTheFileAndLowerCaseErrorReachesTheProvider)
{
    // No Settings.ini has been written in this test yet, so the first connect finds no connection
    // string.
    const std::string missing = connectError();
    EXPECT_NE(missing.find("msgfrmMainCantreadConnectionstring"), std::string::npos) << missing;
    EXPECT_FALSE(connection.Connected());

    // The word is an ordinary, if useless, connection string: it must fail in the provider and not
    // be taken for a missing setting.
    writeConnectionString(QStringLiteral("error"));
    const std::string provider = connectError();
    EXPECT_FALSE(provider.empty());
    EXPECT_EQ(provider.find("msgfrmMainCantreadConnectionstring"), std::string::npos) << provider;
}

TEST_F(ConnectionTest, SecuredInAnyCaseReadsTheEncryptedFile)
{
    makeDatabase(QStringLiteral("3.1"), 1);
    // The real string goes into the encrypted file, and Settings.ini then holds just the marker
    // that points to it.
    WriteSecuredConnectionFile(folder, databaseString());
    writeConnectionString(QStringLiteral("secured"));
    EXPECT_EQ(connectError(), "");
    EXPECT_TRUE(connection.Connected());
}

TEST_F(ConnectionTest, SecuredWithoutTheFileFailsToOpen)
{
    writeConnectionString(QStringLiteral("SECURED"));
    EXPECT_FALSE(connectError().empty());
    EXPECT_FALSE(connection.Connected());
}

TEST_F(ConnectionTest, VersionAndKindChecks)
{
    // Versions compare as numbers, so 3.10 equals 3.1 and passes while 3.11 is refused. The two
    // checks are independent: version 2.5 with type 2 fails both and gives two boxes, the one
    // about the type first.
    const struct
    {
        const char *version;
        int type;
        int boxes;
        const char *firstKey;
    } cases[] = {
        {"3.1", 1, 0, nullptr},          {"3.10", 1, 0, nullptr},         {"3.11", 1, 1, "msgErrorDBVersion"},
        {"3.1", 0, 1, "msgErrorDBType"}, {"2.5", 2, 2, "msgErrorDBType"},
    };
    // The table is written for program version 3.1, so a change of ProgramVersion stops the test
    // here and calls for new rows.
    ASSERT_NEAR(ProgramVersion, 3.1, 1e-9);
    for (const auto &c : cases) {
        // Without the old file makeDatabase creates a new one, so no row inherits the state of
        // another. The Close at the end of the pass releases the file for this.
        QFile::remove(folder + QStringLiteral("/crm.db"));
        makeDatabase(QString::fromLatin1(c.version), c.type);
        boxes.clear();
        if (c.boxes == 0) {
            EXPECT_NO_THROW(connection.Open(databaseString())) << c.version;
            EXPECT_TRUE(connection.Connected());
        } else {
            // Abort is thrown after the boxes have told the user the reason, and the connection
            // must not stay open.
            EXPECT_THROW(connection.Open(databaseString()), morvane::db::Abort) << c.version;
            EXPECT_FALSE(connection.Connected());
        }
        ASSERT_EQ(boxes.size(), c.boxes) << c.version << " " << c.type;
        if (c.firstKey) {
            EXPECT_TRUE(boxes[0].startsWith(QString::fromLatin1(c.firstKey)));
        }
        connection.Close();
    }
}

TEST_F(ConnectionTest, DatabaseWithoutVersionRowIsRefusedAndForeignFileIsNotRebuilt)
{
    {
        morvane::db::Connection c(databaseString());
        c.exec(QStringLiteral("DELETE FROM xr_Version"));
    }
    // An empty file is an existing database without tables: refused, and left without tables.
    QFile empty(folder + QStringLiteral("/empty.db"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    for (const QString &database :
         {databaseString(), QStringLiteral("Provider=SQLite;Data Source=") + empty.fileName()}) {
        try {
            connection.Open(database);
            // Reached when Open does not throw, which would mean the database was accepted.
            ADD_FAILURE() << "connected to " << database.toStdString();
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("msgNoDatabaseVersion")) << e.what();
        }
        EXPECT_FALSE(connection.Connected());
    }
    // Size 0 proves that no schema was written into the existing file.
    EXPECT_EQ(QFileInfo(empty.fileName()).size(), 0);
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ConnectionTest, TheConnectTakesTheEmbeddedDatabaseOpenedAhead)
{
    writeConnectionString(QStringLiteral("Provider=SQLite;Data Source=crm.db"));
    EXPECT_TRUE(connection.ConnectMayWait());
    // The opening starts from Settings.ini in the folder, so the setting is written before this
    // object is made.
    TConnectionAhead ahead(folder);
    connection.SetConnectionAhead(&ahead);
    // Once open, the connect is known not to wait on it.
    QDeadlineTimer deadline(30000);
    // The opening runs on its own, so the test polls for up to 30 seconds; if time runs out, the
    // next check fails instead of the test hanging.
    while (connection.ConnectMayWait() && !deadline.hasExpired())
        QThread::msleep(2);
    EXPECT_FALSE(connection.ConnectMayWait());
    ASSERT_EQ(connectError(), "");
    EXPECT_TRUE(connection.Connected());
    EXPECT_TRUE(boxes.isEmpty());
    // The prepared connection has been used up, so a further connect might wait again.
    EXPECT_TRUE(connection.ConnectMayWait());
    // Taken: nothing is left to take, and the connection is this thread's.
    EXPECT_EQ(
        ahead.Take(ResolveConnectionString(QStringLiteral("Provider=SQLite;Data Source=crm.db"), folder)),
        nullptr);
    // Qt allows a database connection to be used just from the thread it belongs to, so the
    // handover has to move the driver as well.
    EXPECT_EQ(connection.ADOConnection().database().driver()->thread(), QThread::currentThread());
    EXPECT_EQ(connection.ADOConnection()
                  .query(QStringLiteral("SELECT count(*) AS n FROM xr_Contact WHERE IsWorker = 1"))
                  .value(0, QStringLiteral("n"))
                  .toInt(),
              1);
}

TEST_F(ConnectionTest, WhatIsNotOpenedAheadIsOpenedAndReportedByTheConnectAsBefore)
{
    QFile foreign(folder + QStringLiteral("/foreign.db"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a database at all, just some text");
    foreign.close();
    // Take must return null in all of these rows: no settings, the encrypted marker, a server, an
    // in-memory database, a file that is no database, and a string that differs from the one
    // opened. In the last row crm.db was opened but other.db is asked for.
    const struct
    {
        const char *setting; // empty: none
        const char *takenFor;
    } cases[] = {
        {"", "Provider=SQLite;Data Source=crm.db"},
        {"SECURED", "Provider=SQLite;Data Source=crm.db"},
        {"Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=crm;User ID=crm",
         "Provider=PostgreSQL;Host=127.0.0.1;Port=1;Database=crm;User ID=crm"},
        {"Provider=SQLite;Data Source=:memory:", "Provider=SQLite;Data Source=:memory:"},
        {"Provider=SQLite;Data Source=foreign.db", "Provider=SQLite;Data Source=foreign.db"},
        // The settings named another file by the time of the connect.
        {"Provider=SQLite;Data Source=crm.db", "Provider=SQLite;Data Source=other.db"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        // Removed in each pass, so the row with an empty setting really has no file.
        QFile::remove(folder + QStringLiteral("/Settings.ini"));
        if (*c.setting)
            writeConnectionString(QString::fromLatin1(c.setting));
        TConnectionAhead ahead(folder);
        EXPECT_EQ(ahead.Take(ResolveConnectionString(QString::fromLatin1(c.takenFor), folder)), nullptr);
    }

    // A file that is no database fails alike with and without the open ahead.
    writeConnectionString(QStringLiteral("Provider=SQLite;Data Source=foreign.db"));
    // The error without the open ahead is recorded first and serves as the expected text for the
    // second connect.
    const std::string without = connectError();
    EXPECT_FALSE(without.empty());
    TConnectionAhead ahead(folder);
    connection.SetConnectionAhead(&ahead);
    EXPECT_EQ(connectError(), without);
    EXPECT_FALSE(connection.Connected());
}

// The database is opened once per run: a failed open ahead is reported as it failed, not tried
// again (a file another program holds locked would keep the start waiting twice as long).
TEST_F(ConnectionTest, TheConnectReportsWhatFailedAheadWithoutOpeningAgain)
{
    const QString file = folder + QStringLiteral("/crm.db");
    QFile foreign(file);
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("not a database at all, just some text");
    foreign.close();
    writeConnectionString(QStringLiteral("Provider=SQLite;Data Source=crm.db"));
    TConnectionAhead ahead(folder);
    connection.SetConnectionAhead(&ahead);
    QDeadlineTimer deadline(30000);
    // The failure must be complete before the file is replaced, otherwise the open ahead might
    // find the good database.
    while (!ahead.Finished() && !deadline.hasExpired())
        QThread::msleep(2);
    ASSERT_TRUE(ahead.Finished());
    // A usable database in its place by now is not opened behind the user's back.
    ASSERT_TRUE(QFile::remove(file));
    makeDatabase(QStringLiteral("3.1"), 1);
    // The good database is in place by now, so this text can come only from the earlier attempt.
    EXPECT_EQ(connectError(), QDir::toNativeSeparators(file).toStdString() + " is not a database file");
    EXPECT_FALSE(connection.Connected());
}

TEST_F(ConnectionTest, IdentityIsStableWithoutAnInsert)
{
    connection.Open(databaseString());
    auto &db = connection.ADOConnection();
    db.exec(QStringLiteral("INSERT INTO xr_Contact (Name) VALUES (:n)"),
            {{QStringLiteral("n"), QStringLiteral("Ann")}});
    const qint64 first = connection.GetIdentity();
    // The new database already holds its administrator in the same table, so Ann gets an id above
    // 1.
    EXPECT_GT(first, 1);
    EXPECT_EQ(connection.GetIdentity(), first);
}

} // namespace
