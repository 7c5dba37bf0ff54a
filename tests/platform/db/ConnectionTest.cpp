/*
 * Checks how a connection string becomes settings and how a connection opens, fills and uses a
 * database, mostly against real SQLite files. The parsing tests need no database. The others take
 * a new path or a ready connection from the fixture helpers, run SQL through the connection and
 * read the result back with scalar or query. Several tests open the same path twice, in sequence
 * or from threads, because what they check is the state left in the file or the locks on it. A new
 * database holds one seed row in xr_Fixture, and the counts below start from that.
 */
#include "Connection.h"
#include "ConnectionString.h"
#include "DbError.h"
#include "Fixture.h"
#include "Schema.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/stat.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace morvane::db;
using morvane::db::test::freshDatabasePath;
using morvane::db::test::openFresh;

TEST(ConnectionString, ParsesKeysWithoutRegardToCaseAndQuotedValues)
{
    // Spaces around keys, "=" and unquoted values are dropped. Inside single quotes a ";" is plain
    // text and a doubled quote stands for one, so 'p;a''ss' gives p;a'ss.
    const auto s = ConnectionSettings::parse(QStringLiteral(
        " provider = PostgreSQL ; HOST=db.local;port=5433;Database=crm;user id=ivan;PASSWORD='p;a''ss' "));
    EXPECT_EQ(s.engine, Engine::PostgreSQL);
    EXPECT_EQ(s.host, QStringLiteral("db.local"));
    EXPECT_EQ(s.port, 5433);
    EXPECT_EQ(s.database, QStringLiteral("crm"));
    EXPECT_EQ(s.user, QStringLiteral("ivan"));
    EXPECT_EQ(s.password, QStringLiteral("p;a'ss"));
    // The description must leave the password out, whatever else it shows.
    EXPECT_FALSE(s.describe().contains(QStringLiteral("p;a'ss")));

    // Without a Provider key the engine is SQLite. Double quotes protect the space and the ";" in
    // the path just as single quotes do.
    const auto lite = ConnectionSettings::parse(QStringLiteral("Data Source=\"/tmp/a b;c.db\""));
    EXPECT_EQ(lite.engine, Engine::SQLite);
    EXPECT_EQ(lite.dataSource, QStringLiteral("/tmp/a b;c.db"));
}

TEST(ConnectionString, RejectsMalformedText)
{
    // In turn: no data source, no "=", an unclosed quote, text after the closing quote, an unknown
    // provider, a port that is no number, no database name, and a bare word.
    for (const char *text : {"Provider=SQLite", "Data Source", "Data Source='x", "Data Source='x' y",
                             "Provider=Jet;Data Source=x", "Provider=PostgreSQL;Database=d;Port=abc",
                             "Provider=PostgreSQL;Host=h", "ERROR"}) {
        EXPECT_THROW(ConnectionSettings::parse(QString::fromLatin1(text)), DbError) << text;
    }
    // A password that holds an unquoted ";" leaves its tail as an entry without "=": the message
    // names where it stands, never a part of the value.
    const struct
    {
        const char *text;
        // Only the end of the message is compared, so the text before it may change freely.
        const char *message;
    } leaks[] = {
        {"Provider=PostgreSQL;Database=d;Password=se;cret", "the entry after \"password\" has no \"=\""},
        {"cret;Provider=PostgreSQL;Database=d", "the first entry has no \"=\""},
        {"Provider=PostgreSQL;Database=d;Port=se;cret", "the entry after \"port\" has no \"=\""},
        {"Provider=PostgreSQL;Database=d;Port=secret", "Connection string has an invalid Port"},
    };
    // Each text contains "cret" as part of a value, so one search for it covers all the cases.
    for (const auto &c : leaks) {
        try {
            ConnectionSettings::parse(QString::fromLatin1(c.text));
            // Reached only if parse did not throw. It records a failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << c.text;
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().endsWith(QString::fromLatin1(c.message))) << e.what();
            EXPECT_FALSE(e.message().contains(u"cret")) << e.what();
        }
    }
}

TEST(Connection, NewFileGetsEverySchemaScriptInOrder)
{
    // The helper hands out a path with no file behind it. The assertion makes sure of that, since
    // an existing file would take the other branch of opening.
    const QString path = freshDatabasePath();
    ASSERT_FALSE(QFile::exists(path));
    Connection c(QStringLiteral("Provider=SQLite;Data Source=") + path);
    EXPECT_TRUE(c.createdNew());
    EXPECT_TRUE(QFile::exists(path));
    // The order matters: the second script reads rows that the first one inserts.
    const QStringList scripts = schemaScripts(Engine::SQLite);
    // Stops the test here if the count is wrong, because the next lines index the list.
    ASSERT_EQ(scripts.size(), 2);
    EXPECT_TRUE(scripts[0].endsWith(QStringLiteral("90-morvane_db_fixture.sql")));
    EXPECT_TRUE(scripts[1].endsWith(QStringLiteral("91-morvane_db_fixture_second.sql")));
    // The second script saw the seed row of the first; the trigger body ran whole.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM xr_Second")).toInt(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Text FROM xr_FixtureLog")).toString(),
              QStringLiteral("added; Seed"));
}

// Schema scripts belong to new files only. The seed row is deleted first, so a second run of the
// scripts would show up as a count other than 0.
TEST(Connection, ExistingFileIsOpenedAsItIs)
{
    const QString path = freshDatabasePath();
    {
        // The block closes this connection before the file is opened again.
        Connection c(QStringLiteral("Data Source=") + path);
        c.exec(QStringLiteral("DELETE FROM xr_Fixture"));
    }
    Connection again(QStringLiteral("Data Source=") + path);
    EXPECT_FALSE(again.createdNew());
    EXPECT_EQ(again.scalar(QStringLiteral("SELECT count(*) FROM xr_Fixture")).toInt(), 0);
}

// A file that exists but was not made by this code keeps its bytes, whether opening it fails or
// succeeds.
TEST(Connection, ForeignOrEmptyFileIsNeverTurnedIntoADatabase)
{
    const QString foreign = freshDatabasePath();
    {
        // The block closes the file, which flushes the text to disk before the connection looks at
        // it.
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("This is a letter, not a database.\n");
    }
    EXPECT_THROW(Connection(QStringLiteral("Data Source=") + foreign), DbError);
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("This is a letter, not a database.\n"));

    const QString empty = freshDatabasePath();
    // The temporary object creates a file of zero length and closes it at the end of the
    // statement.
    QFile(empty).open(QIODevice::WriteOnly);
    {
        Connection c(QStringLiteral("Data Source=") + empty);
        EXPECT_FALSE(c.createdNew());
        // SQLite accepts a zero-length file as a database without tables. Opening therefore works,
        // but no schema script ran and the table is missing.
        EXPECT_THROW(c.query(QStringLiteral("SELECT * FROM xr_Fixture")), DbError);
    }
    // Still zero bytes after the connection closed, so opening wrote nothing to it.
    EXPECT_EQ(QFileInfo(empty).size(), 0);

    // A missing folder is an error; it is not created on the way.
    EXPECT_THROW(
        Connection(QStringLiteral("Data Source=") +
                   QDir(morvane::test::scratchDir()).filePath(QStringLiteral("no/such/folder/x.db"))),
        DbError);
}

// Threads stand in for programs: each opens its own connection to a path that does not exist yet,
// and each must end up with the same complete database.
TEST(Connection, ProgramsStartingAtOnceShareOneNewDatabaseReadableByTheUserOnly)
{
    constexpr int programs = 4;
    // The outcome of a race depends on timing, so it is run eight times, each in its own folder,
    // where the file is new again.
    for (int round = 0; round < 8; ++round) {
        const QString folder =
            QDir(morvane::test::scratchDir()).filePath(QStringLiteral("race%1").arg(round));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("MorvaneCRM.db"));
        // Holds every thread until the fourth has arrived, so that they reach the missing file at
        // nearly the same moment.
        std::latch start(programs);
        std::vector<QString> failures(programs);
        // -1 marks a thread that never got as far as reading a count, which 0 could not tell apart
        // from an empty table.
        std::vector<int> seeds(programs, -1);
        std::vector<std::thread> threads;
        for (int i = 0; i < programs; ++i) {
            // The index is captured by value because the loop goes on changing it. Each thread
            // writes only its own element of the two vectors, so they need no lock.
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                try {
                    // Opened inside the thread because Qt allows a database connection to be used
                    // only in the thread that created it.
                    Connection c(QStringLiteral("Data Source=") + path);
                    seeds[std::size_t(i)] =
                        c.scalar(QStringLiteral("SELECT count(*) FROM xr_Fixture")).toInt();
                } catch (const DbError &e) {
                    // An exception that left the thread function would end the whole process, so
                    // the message is kept and checked after the join.
                    failures[std::size_t(i)] = e.message();
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        for (int i = 0; i < programs; ++i) {
            EXPECT_EQ(failures[std::size_t(i)], QString()) << "round " << round;
            // One row means the scripts ran once and to the end before this thread read the table.
            // None or two would mean a half-built or a twice-filled database.
            EXPECT_EQ(seeds[std::size_t(i)], 1) << "round " << round;
        }
        // Nothing else may remain in the folder, hidden files included: no temporary, lock or
        // journal file.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("MorvaneCRM.db")});
        struct stat st
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        // The mask keeps the nine permission bits. 0600 is read and write for the owner and
        // nothing for group and others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// SQLite keeps the switch for foreign keys per connection, not in the file. The tables are made on
// one connection and the checks run on another to show that each one turns it on.
TEST(Connection, ReferencesAreEnforcedOnEveryConnection)
{
    const QString path = freshDatabasePath();
    {
        Connection c(QStringLiteral("Data Source=") + path);
        // execScript takes several statements in one text, which exec refuses.
        c.execScript(
            QStringLiteral("CREATE TABLE xr_Parent (id INTEGER PRIMARY KEY);"
                           "CREATE TABLE xr_Child (id INTEGER PRIMARY KEY, Parent_id INTEGER "
                           "REFERENCES xr_Parent (id));"
                           "INSERT INTO xr_Parent (id) VALUES (1); INSERT INTO xr_Parent (id) VALUES (2);"
                           "INSERT INTO xr_Child (Parent_id) VALUES (1);"));
    }
    Connection again(QStringLiteral("Data Source=") + path);
    // Parent 1 still has a child row, and parent 3 in the next line does not exist, so both
    // statements break the reference.
    EXPECT_THROW(again.exec(QStringLiteral("DELETE FROM xr_Parent WHERE id = 1")), DbError);
    EXPECT_THROW(again.exec(QStringLiteral("INSERT INTO xr_Child (Parent_id) VALUES (3)")), DbError);
    // Parent 2 has no children and may go. The return value is the number of rows changed.
    EXPECT_EQ(again.exec(QStringLiteral("DELETE FROM xr_Parent WHERE id = 2")), 1);
    EXPECT_EQ(again.scalar(QStringLiteral("SELECT count(*) FROM xr_Parent")).toInt(), 1);
}

TEST(Connection, EachConnectionHasItsOwnQtConnection)
{
    auto a = openFresh();
    auto b = openFresh();
    EXPECT_NE(a->database().connectionName(), b->database().connectionName());
    EXPECT_TRUE(a->database().isOpen());
    // The name is copied out first, as the connection object is gone after the reset.
    const QString name = a->database().connectionName();
    a.reset();
    // Destroying the connection must also take its name out of Qt's global registry.
    EXPECT_FALSE(QSqlDatabase::contains(name));
}

// Qt keeps connections in one registry for the process, and adding a name that is already there
// replaces the old entry. New connections must therefore avoid names that are taken.
TEST(Connection, LeavesTheConnectionsOfAnotherCopyOfThisCodeAlone)
{
    // Another copy of this library in the process (the call-centre server's) numbers its
    // connections from 0 as well, and keeps them open.
    const QString otherFile = freshDatabasePath();
    std::vector<QSqlDatabase> others;
    for (int n = 0; n < 50; ++n) {
        // Takes the names morvane_db_0 to morvane_db_49 before the code under test opens anything.
        others.push_back(
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("morvane_db_%1").arg(n)));
        others.back().setDatabaseName(otherFile);
        ASSERT_TRUE(others.back().open());
    }
    const auto a = openFresh();
    const auto b = openFresh();
    EXPECT_EQ(a->scalar(QStringLiteral("SELECT 7")).toInt(), 7);
    for (QSqlDatabase &other : others) {
        // The handle must still work after the two connections were opened.
        QSqlQuery query(QStringLiteral("SELECT 5"), other);
        ASSERT_TRUE(query.next()) << other.connectionName().toStdString();
        EXPECT_EQ(query.value(0).toInt(), 5);
        // Looks the name up in the registry, with false so that it is not opened. Another file
        // name here would mean the entry was replaced.
        EXPECT_EQ(QSqlDatabase::database(other.connectionName(), false).databaseName(), otherFile);
    }
    QStringList names;
    for (QSqlDatabase &other : others) {
        // The name is read before the handle is emptied. Qt wants no live handles left when a
        // connection is removed, so the removal waits for its own loop.
        names << other.connectionName();
        other = QSqlDatabase();
    }
    for (const QString &name : std::as_const(names))
        QSqlDatabase::removeDatabase(name);
}

// A value reaches the statement as data, so quotes and SQL inside it have no effect.
TEST(Connection, ValuesAreBoundNeverSpliced)
{
    auto c = openFresh();
    // Pasted into the statement, this text would close the string and delete the rows.
    const QString hostile = QStringLiteral("O'Brien'); DELETE FROM xr_Fixture; --");
    c->exec(QStringLiteral("INSERT INTO xr_Fixture (Name, Code) VALUES (:Name, :Code)"),
            {{QStringLiteral("Name"), hostile}, {QStringLiteral("code"), QStringLiteral("C1")}});
    // The seed row and the new one: the DELETE inside the value did not run.
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT count(*) FROM xr_Fixture")).toInt(), 2);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT Name FROM xr_Fixture WHERE Code = :c"),
                        {{QStringLiteral("c"), QStringLiteral("C1")}})
                  .toString(),
              hostile);
}

TEST(Connection, ParameterNamesMatchWithoutCaseAndMustAllBeBound)
{
    auto c = openFresh();
    // One name bound in other letter case, used twice.
    EXPECT_EQ(
        c->scalar(QStringLiteral("SELECT :GroupID + :groupid"), {{QStringLiteral("GroupId"), 20}}).toInt(),
        40);
    // A parameter in the statement without a value is an error, not a silent NULL.
    EXPECT_THROW(c->query(QStringLiteral("SELECT * FROM xr_Fixture WHERE id = :SYSTODAY")), DbError);
    // The reverse is refused as well: b has a value but does not occur in the statement.
    EXPECT_THROW(c->query(QStringLiteral("SELECT * FROM xr_Fixture WHERE id = :a"),
                          {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}),
                 DbError);
    // a and A are the same name, so this gives one parameter two values.
    EXPECT_THROW(c->query(QStringLiteral("SELECT :a"), {{QStringLiteral("a"), 1}, {QStringLiteral("A"), 2}}),
                 DbError);
}

TEST(Connection, DatesAreBoundAsCanonicalText)
{
    auto c = openFresh();
    // The 987 milliseconds are cut off, not rounded: the stored text ends in 59 and does not move
    // on to 10:01:00.
    const QDateTime when(QDate(2005, 3, 2), QTime(10, 0, 59, 987));
    const struct
    {
        QVariant value;
        const char *stored;
    } cases[] = {
        {when, "2005-03-02 10:00:59"},
        {QDate(2005, 3, 5), "2005-03-05 00:00:00"},
        {true, "1"},
    };
    // The cast to TEXT shows the form in which the value was bound.
    for (const auto &k : cases) {
        EXPECT_EQ(
            c->scalar(QStringLiteral("SELECT CAST(:v AS TEXT)"), {{QStringLiteral("v"), k.value}}).toString(),
            QString::fromLatin1(k.stored));
    }
    // A canonical lookup finds the row a QDateTime wrote.
    c->exec(QStringLiteral("UPDATE xr_Fixture SET StartDate = :d"), {{QStringLiteral("d"), when}});
    // Compares as text, so it matches only if the update wrote exactly this form.
    EXPECT_EQ(
        c->scalar(QStringLiteral("SELECT count(*) FROM xr_Fixture WHERE StartDate = '2005-03-02 10:00:59'"))
            .toInt(),
        1);
}

TEST(Connection, ErrorsCarryTheDriverMessageAndUniqueIndexName)
{
    auto c = openFresh();
    try {
        c->query(QStringLiteral("SELECT * FROM nosuch"));
        // Reached only if nothing was thrown; it fails the test and returns.
        FAIL();
    } catch (const DbError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("no such table: nosuch")));
        EXPECT_FALSE(e.isUniqueViolation());
    }
    try {
        // The seed row already has the code S0, so the unique index rejects this row.
        c->exec(QStringLiteral("INSERT INTO xr_Fixture (Code) VALUES ('S0')"));
        FAIL();
    } catch (const DbError &e) {
        // The message is compared without regard to letter case, while the extracted name in the
        // next check must match exactly.
        EXPECT_TRUE(e.message().toUpper().contains(QStringLiteral("IX_XR_FIXTURECODE"))) << e.what();
        EXPECT_EQ(e.constraintName(), QStringLiteral("IX_XR_FIXTURECODE"));
    }
    // Two statements in one exec are refused before the first of them runs, so the seed row is
    // still there.
    EXPECT_THROW(c->exec(QStringLiteral("DELETE FROM xr_Fixture; DELETE FROM xr_Second")), DbError);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT count(*) FROM xr_Fixture")).toInt(), 1);
}

TEST(Connection, IdentityIsTheLastInsertedKey)
{
    auto c = openFresh();
    c->exec(QStringLiteral("INSERT INTO xr_Fixture (Name) VALUES ('a')"));
    const qint64 id = c->identity();
    EXPECT_EQ(id, c->scalar(QStringLiteral("SELECT max(id) FROM xr_Fixture")).toLongLong());
    // Neither the SELECT in between nor the first call changes the answer.
    EXPECT_EQ(c->identity(), id);
}

TEST(Connection, TransactionsRollBackUnlessCommittedAndNest)
{
    auto c = openFresh();
    auto count = [&] { return c->scalar(QStringLiteral("SELECT count(*) FROM xr_Fixture")).toInt(); };
    {
        // Leaves its scope without a commit, and the destructor rolls the insert back.
        Transaction t(*c);
        c->exec(QStringLiteral("INSERT INTO xr_Fixture (Name) VALUES ('lost')"));
    }
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(c->transactionDepth(), 0);
    {
        Transaction outer(*c);
        c->exec(QStringLiteral("INSERT INTO xr_Fixture (Name) VALUES ('kept')"));
        {
            // Ends without a commit, so only its own insert is undone; the row of the outer
            // transaction stays.
            Transaction inner(*c);
            c->exec(QStringLiteral("INSERT INTO xr_Fixture (Name) VALUES ('inner')"));
        }
        {
            Transaction inner(*c);
            c->exec(QStringLiteral("INSERT INTO xr_Fixture (Name) VALUES ('inner kept')"));
            inner.commit();
        }
        // The commit of the inner transaction becomes final only with this one.
        outer.commit();
    }
    // The seed row, "kept" and "inner kept".
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT count(*) FROM xr_Fixture WHERE Name = 'inner'")).toInt(), 0);
    // No transaction is open any more, so there is nothing to commit.
    EXPECT_THROW(c->commit(), DbError);
}

// Two programs saving at once: a save that reads before it writes must wait for the other
// program's commit instead of failing on the lock the other one holds.
TEST(Connection, ASaveThatReadsFirstWaitsForAnotherProgramsCommit)
{
    const QString path = freshDatabasePath();
    Connection first(QStringLiteral("Data Source=") + path);
    // Atomic because both threads touch it while they run. otherFailure can be a plain string, as
    // it is read only after the join.
    std::atomic<bool> otherWrote{false};
    QString otherFailure;
    // Declared outside the block so that it can be joined after the transaction has ended. Joining
    // earlier would wait for a thread that is itself waiting for this lock.
    std::thread other;
    {
        Transaction save(first);
        // The read that comes before the write. If the transaction held only a read lock from
        // here, the other program could write first and the insert below would fail.
        EXPECT_EQ(first.scalar(QStringLiteral("SELECT count(*) FROM xr_Fixture")).toInt(), 1);
        other = std::thread([&] {
            try {
                Connection second(QStringLiteral("Data Source=") + path);
                Transaction t(second);
                second.exec(QStringLiteral("INSERT INTO xr_Fixture (Name) VALUES ('other')"));
                // Set before the commit, at the point where the other program holds the write
                // lock.
                otherWrote = true;
                t.commit();
            } catch (const DbError &e) {
                otherFailure = e.message();
            }
        });
        // The other program writes at once unless this save already holds the file for writing.
        for (QDeadlineTimer wait(1000); !otherWrote && !wait.hasExpired();)
            std::this_thread::yield();
        // When the other program waits as it should, otherWrote stays false and the loop above
        // runs for its full 1000 ms before this insert.
        EXPECT_NO_THROW(first.exec(QStringLiteral("INSERT INTO xr_Fixture (Name) VALUES ('mine')")));
        EXPECT_NO_THROW(save.commit());
    }
    other.join();
    EXPECT_EQ(otherFailure, QString());
    // The inner query sorts the names so that the joined text does not depend on which row came
    // first.
    EXPECT_EQ(first
                  .scalar(QStringLiteral("SELECT group_concat(Name, ',') FROM (SELECT Name FROM xr_Fixture "
                                         "WHERE Name IN ('mine', 'other') ORDER BY Name)"))
                  .toString(),
              QStringLiteral("mine,other"));
}

TEST(Connection, ColumnsHaveTypesFromTheirDeclaration)
{
    auto c = openFresh();
    // The last column is an expression without a declared type; its type comes from the value.
    const ResultSet r =
        c->query(QStringLiteral("SELECT id, Name, Amount, StartDate, Notes, 1 + 1 AS two FROM xr_Fixture"));
    // Stops here on a wrong count, since the lines below index the columns.
    ASSERT_EQ(r.columns.size(), 6u);
    EXPECT_EQ(r.columns[0].type, FieldType::Integer);
    EXPECT_EQ(r.columns[1].type, FieldType::String);
    EXPECT_EQ(r.columns[2].type, FieldType::Float);
    EXPECT_EQ(r.columns[3].type, FieldType::DateTime);
    EXPECT_EQ(r.columns[4].type, FieldType::Memo);
    EXPECT_EQ(r.columns[5].type, FieldType::Integer);
    EXPECT_EQ(r.value(0, QStringLiteral("NAME")).toString(), QStringLiteral("Seed"));
}
