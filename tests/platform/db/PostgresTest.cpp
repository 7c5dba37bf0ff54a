// The PostgreSQL path against a throwaway server on 127.0.0.1 (skipped when the server
// programs are not installed).
#include "Connection.h"
#include "DataSet.h"
#include "DbError.h"

#include "TestSupport.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace morvane::db;

namespace {

// Binds to port 0 on the loopback address, which makes the kernel pick an unused port, then reads
// the choice back with getsockname. The socket is closed before returning so that the server can
// bind the port itself. Returns 0 if binding or reading back fails.
int freePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Owns a temporary server for the lifetime of the object: the constructor creates a cluster and
// starts it, the destructor stops it. Setup failures are recorded in m_problem instead of thrown,
// so callers check problem() before using connectionString().
class PostgresServer {
public:
    PostgresServer()
    {
        const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // The loop does not stop at the first match, so the last folder in name order that
        // contains initdb is used.
        for (const QString& v : versions) {
            const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
            if (QFile::exists(bin + QStringLiteral("/initdb")))
                m_bin = bin;
        }
        if (m_bin.isEmpty()) {
            m_problem = QStringLiteral("PostgreSQL server programs are not installed");
            return;
        }
        m_dir = QDir(morvane::test::scratchDir()).filePath(QStringLiteral("pg"));
        QDir().mkpath(m_dir);
        // The server refuses to run as root: it then runs as nobody, in a folder nobody can reach.
        if (::geteuid() == 0) {
            // mkdtemp overwrites the X characters in place, so path holds the real folder name
            // afterwards.
            QByteArray path("/tmp/morvane-pg-XXXXXX");
            if (!::mkdtemp(path.data())) {
                m_problem = QStringLiteral("cannot make a folder for the server");
                return;
            }
            m_dir = QFile::decodeName(path);
            // Set before the ownership change, so the destructor removes the folder even when that
            // step fails.
            m_removeDir = true;
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody || ::chown(QFile::encodeName(m_dir).constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
                m_problem = QStringLiteral("cannot hand the data folder to nobody");
                return;
            }
            // Put in front of each command by run(), so initdb and the server both run as nobody,
            // the owner of the folder.
            m_prefix = {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                        QStringLiteral("--clear-groups")};
        }
        m_port = freePort();
        // The start is attempted only if initdb succeeded. With -w, pg_ctl returns once the server
        // is ready, so the test can connect at once. The -k option puts the Unix socket in our own
        // folder, and trust authentication means no password is asked for.
        if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-U"),
                                            QStringLiteral("crm"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
                                            QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")})
            || !run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-w"),
                                               QStringLiteral("-l"), m_dir + QStringLiteral("/log"), QStringLiteral("-o"),
                                               QStringLiteral("-h 127.0.0.1 -p %1 -k %2").arg(m_port).arg(m_dir),
                                               QStringLiteral("start")})) {
            m_problem = QStringLiteral("the server did not start");
            return;
        }
        m_running = true;
    }

    // The server has to stop before its folder is deleted. Immediate mode skips the orderly
    // shutdown, which is fine for data that is thrown away.
    ~PostgresServer()
    {
        if (m_running)
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-w"),
                                           QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
        if (m_removeDir)
            QDir(m_dir).removeRecursively();
    }

    // Empty when the server is up.
    QString problem() const { return m_problem; }
    QString connectionString() const
    {
        return QStringLiteral("Provider=PostgreSQL;Host=127.0.0.1;Port=%1;Database=postgres;User ID=crm;Password='unused'")
            .arg(m_port);
    }

private:
    // The first element of the assembled list is the program to launch: setpriv when there is a
    // prefix, otherwise the PostgreSQL binary itself. A program that cannot start, crashes, exits
    // with a nonzero code or takes longer than 60 seconds gives false.
    bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        QStringList command = m_prefix;
        command << m_bin + u'/' + program << args;
        p.start(command.takeFirst(), command);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString m_bin, m_dir, m_problem;
    QStringList m_prefix;
    int m_port = 0;
    bool m_running = false;
    bool m_removeDir = false;
};

} // namespace

// One continuous scenario: later checks depend on the rows left by earlier ones, so the order of
// the steps matters. The server is declared before the connection and therefore outlives it.
TEST(Postgres, StatementsDialectTransactionsAndDataSets)
{
    PostgresServer server;
    if (!server.problem().isEmpty())
        GTEST_SKIP() << server.problem().toStdString();
    const QDateTime now(QDate(2026, 12, 21), QTime(10, 30, 45));
    // The connection takes its clock as a function, which lets the test fix the current time.
    Connection c(server.connectionString(), [&] { return now; });
    EXPECT_EQ(c.engine(), Engine::PostgreSQL);
    // The password must not show up in the description.
    EXPECT_FALSE(c.description().contains(QStringLiteral("unused")));
    c.execScript(QStringLiteral(
        "CREATE TABLE xr_Fixture (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, Name text, Code text, "
        "Qty integer, StartDate timestamp(0) without time zone);"
        "CREATE UNIQUE INDEX IX_Fixture_Code ON xr_Fixture (Code);"));

    // Parameter names match regardless of case, "name" filling :Name. The boolean goes into an
    // integer column, where it is later read as 1. The time ends in 600 ms because timestamp(0)
    // would round it up to midnight of 6 March if the fraction reached the server.
    c.exec(QStringLiteral("INSERT INTO xr_Fixture (Name, Code, Qty, StartDate) VALUES (:Name, :Code, :Qty, :D)"),
           {{QStringLiteral("name"), QStringLiteral("Иванов O'Brien")},
            {QStringLiteral("code"), QStringLiteral("A")},
            {QStringLiteral("qty"), true},
            {QStringLiteral("d"), QDateTime(QDate(2005, 3, 5), QTime(23, 59, 59, 600))}});
    const qint64 id = c.identity();
    EXPECT_GT(id, 0);
    // Asking again returns the same id; reading it does not use it up.
    EXPECT_EQ(c.identity(), id);

    // Statements in another SQL dialect that must run on PostgreSQL. Date literals put the month
    // first, so #3/5/2005# is 5 March and matches the row. LIKE ignores case, Cyrillic included.
    // In the path row the backslash must count as an ordinary character, whereas PostgreSQL's own
    // LIKE treats it as an escape.
    const struct {
        const char* sql;
        QVariant expected;
    } cases[] = {
        {"SELECT TOP 1 Name FROM xr_Fixture WHERE Name LIKE '%ИВАН%'", QStringLiteral("Иванов O'Brien")},
        {"SELECT count(*) FROM xr_Fixture WHERE StartDate >= #3/5/2005# AND StartDate < #3/6/2005#", 1},
        {"SELECT Code + '-' + Name FROM xr_Fixture", QStringLiteral("A-Иванов O'Brien")},
        {"SELECT IIf(Qty = 1, 'one', 'other') FROM xr_Fixture", QStringLiteral("one")},
        {"SELECT CONVERT(varchar(250), StartDate, 104) FROM xr_Fixture", QStringLiteral("05.03.2005")},
        {"SELECT count(*) FROM xr_Fixture WHERE StartDate < DATE() - 1", 1},
        {"SELECT count(*) FROM xr_Fixture WHERE 'C:\\tmp' LIKE 'C:\\tmp'", 1},
        {"SELECT UCase(Name) FROM xr_Fixture", QStringLiteral("ИВАНОВ O'BRIEN")},
    };
    // Both sides are compared as text, so the integer type a count comes back in does not matter.
    for (const auto& k : cases)
        EXPECT_EQ(c.scalar(QString::fromUtf8(k.sql)).toString(), k.expected.toString()) << k.sql;

    // Seconds are truncated, not rounded into the next day.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT StartDate FROM xr_Fixture")).toDateTime(),
              QDateTime(QDate(2005, 3, 5), QTime(23, 59, 59)));

    {
        // PostgreSQL by itself refuses further statements in a transaction after one has failed.
        // Inserting C after the duplicate A shows that the connection recovers from the error
        // while keeping B.
        Transaction t(c);
        c.exec(QStringLiteral("INSERT INTO xr_Fixture (Code) VALUES ('B')"));
        try {
            c.exec(QStringLiteral("INSERT INTO xr_Fixture (Code) VALUES ('A')"));
            FAIL();
        } catch (const DbError& e) {
            // PostgreSQL folds unquoted names to lower case, so the index created as
            // IX_Fixture_Code is reported as ix_fixture_code.
            EXPECT_TRUE(e.message().toUpper().contains(QStringLiteral("IX_FIXTURE_CODE"))) << e.what();
            EXPECT_EQ(e.constraintName(), QStringLiteral("ix_fixture_code"));
        }
        // The failed statement did not spoil the transaction.
        c.exec(QStringLiteral("INSERT INTO xr_Fixture (Code) VALUES ('C')"));
        t.commit();
    }
    // Rows A, B and C; the rejected duplicate left nothing behind.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM xr_Fixture")).toInt(), 3);
    // A parameter without a value is an error, not a silent NULL.
    EXPECT_THROW(c.query(QStringLiteral("SELECT * FROM xr_Fixture WHERE id = :unbound")), DbError);

    DataSet ds;
    // The data set is given the connection's address; being declared later, it is destroyed first.
    ds.setConnection(&c);
    ds.setSql(QStringLiteral("SELECT id, Name, Code, Qty, StartDate FROM xr_Fixture ORDER BY Code"));
    ds.open();
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.field(QStringLiteral("StartDate")).dataType(), FieldType::DateTime);
    EXPECT_EQ(ds.field(QStringLiteral("StartDate")).asDateTime(), QDateTime(QDate(2005, 3, 5), QTime(23, 59, 59)));
    // After open() the current row is the first by Code, which is A.
    EXPECT_EQ(ds.field(QStringLiteral("Qty")).asInteger(), 1);
    EXPECT_TRUE(ds.locate(QStringLiteral("code"), QStringLiteral("c"), DataSet::CaseInsensitive));
    // Row C was inserted with a Code only. A null Name therefore proves that locate moved the
    // cursor off row A, whose Name is filled.
    EXPECT_TRUE(ds.field(QStringLiteral("Name")).isNull());
}
