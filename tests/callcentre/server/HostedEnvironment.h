/*
 * Gives each test a fresh folder with a database and ini files, starts the host on it and connects
 * to the served environment through the port the host prints. The files and the registry value are
 * written before the child starts, so that they are in place when it reads them. Parent and child
 * talk in lines, a command on standard input and one answer on standard output, so an answer must
 * be read before the next command is sent. Derived fixtures can put another database in place by
 * overriding makeDatabase.
 */
#pragma once

// The call-centre library served by televeer-host in a child process on a free loopback port,
// with a configuration folder named in the registry, two simulated lines (numbers 101 and 102)
// and a small CRM database; the listeners live in this process.
#include "ServerObjectsFixture.h"

#include "CallCenterCommonRoutines.h"
#include "ControlSocket.h"
#include "FakeServants.h"
#include "Registry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// The host as a child: started with the library's path and port 0; "restart" on its input.
class HostProcess
{
public:
    HostProcess(const QString &devices, const QString &control)
    {
        // The child's error output goes straight to that of the test, which leaves standard output
        // to the protocol lines that readLine() takes.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QString bin = QStringLiteral(TELEVEER_BIN_DIR);
        m_process.start(bin + QStringLiteral("/televeer-host"),
                        {bin + QStringLiteral("/libTeleveer.so"), QStringLiteral("0"),
                         QStringLiteral("--devices"), devices, QStringLiteral("--control"), control});
        // start() does not wait for the child; reading its first line does. A child that fails to
        // start or prints something else leaves the port at 0, which SetUp checks.
        m_port = readPort();
    }
    ~HostProcess()
    {
        // The end of its input asks the host to leave. After five seconds it is killed, and the
        // second wait collects the killed process.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    unsigned short port() const { return m_port; }
    // Shuts the ORB down as a disconnecting client does and starts the environment again.
    unsigned short restart()
    {
        m_process.write("restart\n");
        m_process.waitForBytesWritten(5000);
        // A failed restart stores 0 as well, so the old port is not used by mistake.
        m_port = readPort();
        return m_port;
    }

    // A line of the host's input, answered by one line.
    QByteArray command(const QByteArray &line)
    {
        // Do not send "restart" this way: its PORT line would be returned as the answer and m_port
        // would keep the old value.
        m_process.write(line + '\n');
        m_process.waitForBytesWritten(5000);
        return readLine();
    }

private:
    unsigned short readPort()
    {
        const QByteArray line = readLine();
        // "PORT 4711" gives 4711: the number starts after the five characters of the prefix.
        // Another line, or the empty one of a timeout, gives 0.
        return line.startsWith("PORT ") ? static_cast<unsigned short>(line.mid(5).toUInt()) : 0;
    }

    QByteArray readLine()
    {
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            // Buffered output is looked at before the process state, so a line written just before
            // the child exited is still returned.
            if (m_process.canReadLine())
                return m_process.readLine().trimmed();
            if (m_process.state() == QProcess::NotRunning && !m_process.waitForStarted(1000))
                return {};
            m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
        // The deadline covers the whole wait of 15 s, however often output arrives in pieces.
        // Callers see an empty array both here and for a child that is not running.
        return {};
    }

    QProcess m_process;
    unsigned short m_port = 0;
};

inline void writeFile(const QString &name, const QByteArray &text)
{
    // Opening for writing empties an existing file, and the destructor flushes and closes it, so
    // the text is complete when the function returns. A failed assertion leaves only this
    // function; the caller goes on.
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class HostedEnvironment : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The trailing slash lets tests append file names directly and equals the form in which
        // the environment reports its folder.
        config = QDir(folder.path()).filePath(QStringLiteral("config")) + u'/';
        QDir().mkpath(config);
        databaseFile = QDir(folder.path()).filePath(QStringLiteral("crm.db"));
        makeDatabase();
        writeFile(config + QStringLiteral("Settings.ini"),
                  "[Connection]\nCryptConnectionString=0\nConnectionString=Provider=SQLite;Data Source=" +
                      databaseFile.toUtf8() + "\n[Routing]\nTransferTimeout=1000\n");
        writeFile(QDir(folder.path()).filePath(QStringLiteral("devices.ini")),
                  "[Device0]\nName=Reception\nNumber=101\n[Device1]\nName=Sales\nNumber=102\n");
        {
            morvane::registry::Registry registry;
            ASSERT_TRUE(
                registry.openKey(QStringLiteral("\\Software\\Morvane\\CRM\\Options\\Televeer"), true));
            registry.writeString(QStringLiteral("IniFilesPath"), config);
        }
        // The process ID keeps test programs running side by side apart. Tests within one program
        // share the name, which works because TearDown ends the child before the next SetUp.
        control = QStringLiteral("env%1").arg(QCoreApplication::applicationPid());
        host = std::make_unique<HostProcess>(QDir(folder.path()).filePath(QStringLiteral("devices.ini")),
                                             control);
        ASSERT_NE(host->port(), 0);
        connect();
    }

    void TearDown() override
    {
        // This also runs after a SetUp that stopped early, when the host may still be null; both
        // resets accept that. The reference is dropped while the ORB is still up.
        environment = Environment::_nil();
        host.reset();
        orb.shutdown();
    }

    void connect()
    {
        CORBA::Object_var object =
            orb.resolve(morvane::testbed::TestOrb::corbaloc(host->port(), "EnvironmentInstance"));
        environment = Environment::_narrow(object);
        ASSERT_FALSE(CORBA::is_nil(environment));
    }

    virtual void makeDatabase()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(databaseFile);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        for (const char *sql :
             {"CREATE TABLE xr_Contact (ID INTEGER PRIMARY KEY, Name TEXT, AccountManager_id INTEGER)",
              "CREATE TABLE xr_Company (ID INTEGER PRIMARY KEY, Name TEXT, AccountManager_id INTEGER)",
              "CREATE TABLE xr_ContactPhone (id INTEGER PRIMARY KEY, Phone TEXT, PhoneType_id INTEGER, "
              "OptimizedPhone TEXT, Contact_id INTEGER)",
              "CREATE TABLE xr_CompanyPhone (id INTEGER PRIMARY KEY, Phone TEXT, PhoneType_id INTEGER, "
              "OptimizedPhone TEXT, Company_id INTEGER)",
              "CREATE TABLE xr_ContactInGroup (ID INTEGER PRIMARY KEY, Contact_id INTEGER, Group_id INTEGER)",
              "CREATE TABLE xr_CallCenterLog (id INTEGER PRIMARY KEY AUTOINCREMENT, CallEventType INTEGER "
              "NOT NULL, "
              "CallHandle TEXT NOT NULL, BeginTime DATETIME TEXT, EndTime DATETIME TEXT, LinePhoneNumber "
              "TEXT, "
              "LineIsOuter INTEGER DEFAULT 0, CallerPhoneNumber TEXT, Operator_id INTEGER DEFAULT 0, "
              "Task_id INTEGER DEFAULT 0, EventOrder INTEGER NOT NULL)",
              // Workers 7 and 8; contact 10 is managed by 7, contact 11 by nobody (its company 20 by
              // 7), contact 12 by 8, whose company 21 has 7.
              "INSERT INTO xr_Contact VALUES (7, 'Worker', NULL), (8, 'Other worker', 0), (10, 'Managed', "
              "7), "
              "(11, 'Unmanaged', NULL), (12, 'Managed by 8', 8)",
              "INSERT INTO xr_Company VALUES (20, 'Managed company', 7), (21, 'Company of 12', 7)",
              "INSERT INTO xr_ContactPhone VALUES (1, '+7 (495) 111-22-33', NULL, '74951112233', 10), "
              "(2, '222-33-44', NULL, '2223344', 11), (3, '333-44-55', NULL, '3334455', 12)",
              "INSERT INTO xr_CompanyPhone VALUES (1, '222-33-44', NULL, '2223344', 20), "
              "(2, '555-66-77', NULL, '5556677', 20), (3, '333-44-55', NULL, '3334455', 21)",
              "INSERT INTO xr_ContactInGroup VALUES (1, 7, 3), (2, 8, 4)"})
            ASSERT_TRUE(query.exec(QString::fromLatin1(sql)))
                << sql << " " << query.lastError().text().toStdString();
        // The handle has to be cleared before removeDatabase, since Qt regards a connection with a
        // live QSqlDatabase copy as still in use.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    }

    template <class T> typename T::_var_type item(Container_ptr container, CORBA::Long index)
    {
        // The var owns the item returned by the container; narrowing gives the caller a reference
        // of its own, nil if the item is of another type.
        ContainerItem_var found = container->GetItem(index);
        return T::_narrow(found);
    }

    // Declared first and so destroyed last, after the host that works in it.
    QTemporaryDir folder;
    QString config;
    QString databaseFile;
    QString control;
    morvane::testbed::TestOrb orb;
    std::unique_ptr<HostProcess> host;
    Environment_var environment;
};
