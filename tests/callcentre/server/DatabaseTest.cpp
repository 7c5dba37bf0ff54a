/*
 * Checks the database object against a small SQLite file: connecting, queries, statements,
 * parallel callers and the storage of the connection string, plain or encrypted. SetUp builds the
 * file with a connection of its own and closes it before a test connects through CORBA. Small
 * helpers fold an answer and its text into one string such as "true:two", so one comparison covers
 * both. Failures of a connection attempt come back in its out parameter, while those of queries
 * and statements are read with GetLastError.
 */
#include "ServerObjectsFixture.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <thread>

namespace {

QByteArray contents(const std::string &name)
{
    QFile file(QString::fromStdString(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The file is flushed and closed on return, so the object under test sees the whole text.
void write(const std::string &name, const QByteArray &text)
{
    QFile file(QString::fromStdString(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class DatabaseObject : public ServerObjects
{
protected:
    void SetUp() override
    {
        ServerObjects::SetUp();
        database = object<Database>("Database");
        ASSERT_FALSE(CORBA::is_nil(database));
        listener = new RecordingBaseEvents;
        CORBA::Object_var activated = orb.activate(listener);
        BaseEvents_var reference = listener->This();
        database->SetBaseEventsListener(reference);

        file = path(QStringLiteral("crm.db"));
        {
            // The block ends the life of db and query before removeDatabase is called; Qt requires
            // that no object still uses a connection when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(QString::fromStdString(file));
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            // Row 1 has a NULL note, which a later test reads as an empty string.
            for (const char *sql :
                 {"CREATE TABLE t (id INTEGER, name TEXT, note TEXT)",
                  "INSERT INTO t VALUES (1, 'one', NULL)", "INSERT INTO t VALUES (2, 'two', 'x')"})
                ASSERT_TRUE(query.exec(QString::fromLatin1(sql)));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        connectionString = "Provider=SQLite;Data Source=" + file;
    }
    void TearDown() override
    {
        database = Database::_nil();
        listener->_remove_ref();
        ServerObjects::TearDown();
    }

    // SetConnected's answer and error text as "true:" or "false:<text>".
    std::string setConnected(bool connected)
    {
        // The old text shows that the call sets the parameter even on success: the tests expect
        // "true:" with nothing after it. out() frees the old string before the call.
        CORBA::String_var error = CORBA::string_dup("stale");
        const bool done = database->SetConnected(connected, error.out());
        return (done ? "true:" : "false:") + std::string(error.in());
    }
    std::string testConnection(const std::string &text)
    {
        CORBA::String_var error = CORBA::string_dup("stale");
        const bool done = database->TestConnection(text.c_str(), error.out());
        return (done ? "true:" : "false:") + std::string(error.in());
    }
    std::string fieldValue(const char *sql, const char *field)
    {
        CORBA::String_var value = CORBA::string_dup("mine");
        // Unlike the error text, this value goes in as well as out. When nothing is found the
        // caller's own "mine" must come back untouched.
        const bool found = database->GetFieldValue(sql, field, value.inout());
        return (found ? "true:" : "false:") + std::string(value.in());
    }

    Database_var database;
    RecordingBaseEvents *listener = nullptr;
    std::string file;
    std::string connectionString;
};

TEST_F(DatabaseObject, AMissingFileFailsTheConnectionAndIsNeverCreated)
{
    const std::string missing = path(QStringLiteral("missing.db"));
    const std::string text = "Provider=SQLite;Data Source=" + missing + ";Password=hunter2";
    // The message names the file but not the password from the same connection string.
    const std::string expected = "false:The database file " + missing + " does not exist";
    database->SetConnectionString(text.c_str());
    EXPECT_EQ(setConnected(true), expected);
    EXPECT_EQ(testConnection(text), expected);
    EXPECT_FALSE(database->GetConnected());
    // SQLite creates a missing file when it opens one for writing, so the object has to look for
    // the file first.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
    EXPECT_EQ(testConnection("Provider=Nope"), "false:Unsupported database provider \"Nope\"");
    // Testing another string does not replace the one that was set.
    EXPECT_EQ(take(database->GetConnectionString()), text);
    EXPECT_EQ(take(database->GetLastError()), ""); // reported in the out parameter only
}

TEST_F(DatabaseObject, ConnectsQueriesAndRunsStatements)
{
    database->SetConnectionString(connectionString.c_str());
    // Without a connection the query fails, keeps the caller's value and records the reason.
    EXPECT_EQ(fieldValue("SELECT name FROM t", "name"), "false:mine"); // not connected
    EXPECT_EQ(take(database->GetLastError()), "The database is not connected");
    // Closing a connection that is not open counts as success.
    EXPECT_EQ(setConnected(false), "true:");
    EXPECT_EQ(testConnection(connectionString), "true:");
    // A successful test of the string does not leave the object connected.
    EXPECT_FALSE(database->GetConnected());
    EXPECT_EQ(setConnected(true), "true:");
    EXPECT_TRUE(database->GetConnected());

    // Connected once, a new string waits for the next connection.
    database->SetConnectionString("Provider=SQLite;Data Source=/nowhere/else.db");
    // Connecting again succeeds without a new attempt: the new string names a file that is not
    // there, and the queries below still reach the first one.
    EXPECT_EQ(setConnected(true), "true:");
    EXPECT_EQ(fieldValue("SELECT name FROM t WHERE id = 2", "name"), "true:two");
    // No such row: the answer is false, and the value passed in is kept.
    EXPECT_EQ(fieldValue("SELECT name FROM t WHERE id = 3", "name"), "false:mine");

    StringSeq names;
    names.length(2);
    // The sequence takes ownership of the strings put into it and frees them, so each must come
    // from string_dup.
    names[0] = CORBA::string_dup("note");
    names[1] = CORBA::string_dup("NAME");
    StringSeq values;
    // The values follow the order of the names asked for, not that of the SELECT: first note, then
    // name. "NAME" finds the column name, so case does not matter. The NULL note arrives as an
    // empty string.
    ASSERT_TRUE(database->GetFieldValues("SELECT name, note FROM t WHERE id = 1", names, values));
    ASSERT_EQ(values.length(), 2u);
    EXPECT_EQ(std::string(values[0]), "");
    EXPECT_EQ(std::string(values[1]), "one");
    StringSeq none;
    // Asking for no fields is a success with an empty result.
    EXPECT_TRUE(database->GetFieldValues("SELECT name FROM t", StringSeq(), none));
    EXPECT_EQ(none.length(), 0u);

    EXPECT_TRUE(database->ExecuteSQL("INSERT INTO t VALUES (3, 'three', NULL)"));
    // SQLite has no TOP clause, so the statement has to be rewritten before it can run there.
    EXPECT_EQ(fieldValue("SELECT TOP 1 name FROM t ORDER BY id DESC", "name"), "true:three");
    listener->take();
    EXPECT_FALSE(database->ExecuteSQL("INSERT INTO nowhere VALUES (1)"));
    const std::string error = take(database->GetLastError());
    // The wording belongs to the driver, so the test looks for the table name alone.
    EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
    EXPECT_EQ(listener->take(), std::vector<std::string>{"error:" + error});
    // The row exists but the column does not, which gives the same answer as a missing row.
    EXPECT_EQ(fieldValue("SELECT name FROM t WHERE id = 1", "missing"), "false:mine");

    Base_var other = object<Base>("OtherDatabase");
    // A refused assignment must leave the connection string as it was.
    EXPECT_FALSE(database->AssignFrom(other));
    EXPECT_EQ(take(database->GetConnectionString()), "Provider=SQLite;Data Source=/nowhere/else.db");

    EXPECT_EQ(setConnected(false), "true:");
    EXPECT_FALSE(database->GetConnected());
}

TEST_F(DatabaseObject, ConcurrentQueriesEachGetTheirOwnRow)
{
    database->SetConnectionString(connectionString.c_str());
    ASSERT_EQ(setConnected(true), "true:");
    std::atomic<int> wrong = 0;
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t)
        callers.emplace_back([&, t] {
            // Threads with an even number ask for row 1, the others for row 2, so a result that
            // reached the wrong caller shows as the other name. That makes 6 times 20, or 120
            // queries.
            const int id = 1 + t % 2;
            const std::string sql = "SELECT name FROM t WHERE id = " + std::to_string(id);
            for (int i = 0; i < 20; ++i)
                if (fieldValue(sql.c_str(), "name") != (id == 1 ? "true:one" : "true:two"))
                    ++wrong;
        });
    for (auto &caller : callers)
        caller.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(DatabaseObject, AnEncryptedStringRoundTripsThroughSecuredConnection)
{
    const std::string settings = path(QStringLiteral("Settings.ini"));
    const std::string secured = path(QStringLiteral("SecuredConnection.rsa"));
    const char *text = "Provider=PostgreSQL;Host=127.0.0.1;Database=crm;User ID=crm;Password=p4ss";
    database->SetConnectionString(text);
    database->SetCryptConnectionString(true);
    ASSERT_TRUE(database->SaveToIniFile(settings.c_str(), "Connection"));
    // The ini file carries the marker SECURED in place of the text, which goes encrypted into a
    // second file in the same folder.
    EXPECT_EQ(contents(settings), "[Connection]\nCryptConnectionString=1\nConnectionString=SECURED\n");
    EXPECT_EQ(contents(secured).indexOf("p4ss"), -1);

    // A second object reads the settings back, so the text must come from the two files and not
    // from the memory of the first.
    Database_var other = object<Database>("OtherDatabase");
    ASSERT_TRUE(other->LoadFromIniFile(settings.c_str(), "Connection"));
    EXPECT_TRUE(other->GetCryptConnectionString());
    EXPECT_EQ(take(other->GetConnectionString()), text);

    // Stored plainly again: the ini file holds the string, the encrypted file stays.
    const QByteArray encrypted = contents(secured);
    database->SetCryptConnectionString(false);
    ASSERT_TRUE(database->SaveToIniFile(settings.c_str(), "Connection"));
    EXPECT_EQ(contents(settings),
              QByteArray("[Connection]\nCryptConnectionString=0\nConnectionString=") + text + "\n");
    // The mask keeps the bits for owner, group and others and leaves out 0x0700, which Qt uses for
    // the current user. 0x6000 is read and write for the owner alone, needed because the password
    // now stands in this file as plain text.
    EXPECT_EQ(int(QFile::permissions(QString::fromStdString(settings))) & 0x7077, 0x6000);
    EXPECT_EQ(contents(secured), encrypted);
}

TEST_F(DatabaseObject, ASecretThatCannotBeWrittenLeavesTheSettingsAsTheyWere)
{
    const std::string settings = path(QStringLiteral("Settings.ini"));
    const QByteArray before = "[Connection]\nCryptConnectionString=0\nConnectionString=Old\n";
    write(settings, before);
    // A folder with the name of the encrypted file makes writing that file impossible.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("SecuredConnection.rsa")));
    database->SetConnectionString("Provider=SQLite;Data Source=new.db");
    database->SetCryptConnectionString(true);
    // Notices from the two setters above are dropped, so the error is the one entry left to
    // compare.
    listener->take();

    // The secret has to be stored before the ini file is touched. Otherwise the ini file would say
    // SECURED with no text behind it, and the old string would be lost.
    EXPECT_FALSE(database->SaveToIniFile(settings.c_str(), "Connection"));
    const std::string error = take(database->GetLastError());
    EXPECT_EQ(error.rfind("Cannot write " + path(QStringLiteral("SecuredConnection.rsa")), 0), 0u) << error;
    EXPECT_EQ(listener->take(), std::vector<std::string>{"error:" + error});
    EXPECT_EQ(contents(settings), before);
}

TEST_F(DatabaseObject, AMissingSettingsFileLoadsNothing)
{
    database->SetConnectionString("kept");
    // A missing file is no error, and the string already set stays in place.
    EXPECT_TRUE(database->LoadFromIniFile(path(QStringLiteral("Settings.ini")).c_str(), "Connection"));
    EXPECT_EQ(take(database->GetConnectionString()), "kept");
    // The value contains "=" and ";" itself, so the key ends at the first "=" and a semicolon does
    // not start a comment.
    write(path(QStringLiteral("Settings.ini")),
          "[Connection]\nConnectionString=Provider=SQLite;Data Source=a.db\n");
    EXPECT_TRUE(database->LoadFromIniFile(path(QStringLiteral("Settings.ini")).c_str(), "Connection"));
    EXPECT_EQ(take(database->GetConnectionString()), "Provider=SQLite;Data Source=a.db");
    // The file has no CryptConnectionString key, and the flag is false after the load.
    EXPECT_FALSE(database->GetCryptConnectionString());
}

} // namespace
