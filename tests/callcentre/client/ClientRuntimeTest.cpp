/*
 * Tests how a client connects to the call centre server, with type 0 through the library in its
 * own process and with type 1 through a separate host process, and also the event listeners and
 * some small helpers. A connecting test prepares the server's configuration, sets the port for its
 * type, calls InitCallCenter and finishes with DoneCallCenter. The connection object, the ports
 * and the library folder are shared by all tests of the process, so a test sets the ones it needs
 * and leaves the connection empty.
 */
#include "CallCenterEventsLib.h"
#include "ClientRoutines.h"
#include "Connection.h"
#include "MessageWindow.h"
#include "Registry.h"
#include "TeleveerRoutines.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString binDir = QStringLiteral(TELEVEER_BIN_DIR);

// The QFile destructor closes the file and writes out what is buffered. A failed ASSERT_TRUE
// leaves only this helper, and the calling test goes on.
void writeFile(const QString &name, const QByteArray &text)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A configuration folder named in the registry, with one SQLite file as the database.
class ServerConfiguration
{
public:
    // The final slash of config matters, because the path reported by the server is compared with
    // it as it stands. The folder has to exist before Settings.ini is written. The check uses
    // EXPECT because ASSERT cannot be used in a constructor.
    ServerConfiguration()
    {
        config = QDir(folder.path()).filePath(u"config"_s) + u'/';
        QDir().mkpath(config);
        writeFile(config + u"Settings.ini"_s,
                  "[Connection]\nCryptConnectionString=0\nConnectionString=Provider=SQLite;Data Source=" +
                      QDir(folder.path()).filePath(u"crm.db"_s).toUtf8() + "\n");
        devices = QDir(folder.path()).filePath(u"devices.ini"_s);
        writeFile(devices, "[Device0]\nName=Reception\nNumber=101\n");
        morvane::registry::Registry registry;
        EXPECT_TRUE(registry.openKey(u"\\Software\\Morvane\\CRM\\Options\\Televeer"_s, true));
        registry.writeString(u"IniFilesPath"_s, config);
        // The process id keeps the control name apart from that of another test process running at
        // the same time.
        control = u"client%1"_s.arg(QCoreApplication::applicationPid());
    }

    // Deleted with its files when the object goes, so a test declares the configuration first and
    // lets it outlive the server that reads it.
    QTemporaryDir folder;
    QString config;
    QString devices;
    QString control;
};

// The defaulted comparison lets a test compare a whole list of messages, order included.
struct Posted
{
    quint32 message;
    qint64 wParam;
    qint64 lParam;
    bool operator==(const Posted &) const = default;
};

} // namespace

TEST(ClientRuntime, DistributedModeReachesTheHostOnLoopback)
{
    ServerConfiguration server;
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(binDir + u"/televeer-host"_s, {binDir + u"/libTeleveer.so"_s, u"0"_s, u"--devices"_s,
                                              server.devices, u"--control"_s, server.control});
    QByteArray line;
    for (QDeadlineTimer deadline(15000); !deadline.hasExpired() && !host.canReadLine();)
        host.waitForReadyRead(500);
    line = host.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PORT ")) << line.constData();
    // The host was given port 0 and prints the one it really uses: from "PORT 40123" the text at
    // index 5 onwards is 40123.
    CallCenterPorts[1] = QString::fromLatin1(line.mid(5));

    CallCenterConnection &connection = CallCenter();
    InitCallCenter(1, u"127.0.0.1"_s, connection);
    ASSERT_FALSE(CORBA::is_nil(connection.environment));
    EXPECT_EQ(QString::fromUtf8(CORBA::String_var(connection.environment->GetIniFilesPath()).in()),
              server.config);
    // The value comes from the server, and is Local although this client connected with type 1.
    EXPECT_EQ(connection.environment->GetServerType(), Local);

    // A second connection drops the first ORB and binds again.
    InitCallCenter(1, u"localhost"_s, connection);
    EXPECT_EQ(connection.environment->GetServerType(), Local);

    DoneCallCenter(connection);
    EXPECT_TRUE(CORBA::is_nil(connection.orb));
    EXPECT_TRUE(CORBA::is_nil(connection.environment));
    EXPECT_TRUE(CORBA::is_nil(connection.poa));

    // No server at the port: the ORB's failure, nothing left set.
    host.closeWriteChannel();
    // Closing its input makes the host end by itself. The wait ensures that nothing listens at the
    // port when the next connect is tried.
    ASSERT_TRUE(host.waitForFinished(10000));
    try {
        InitCallCenter(1, u"127.0.0.1"_s, connection);
        FAIL() << "connected without a server";
    } catch (const CallCenterError &error) {
        EXPECT_TRUE(error.text().contains(u"TRANSIENT"_s)) << error.what();
    }
    EXPECT_TRUE(CORBA::is_nil(connection.orb));
    EXPECT_TRUE(CORBA::is_nil(connection.environment));
}

TEST(ClientRuntime, LocalModeStartsTheLibraryInProcess)
{
    ServerConfiguration server;
    // The host process gets the device file and the control name on its command line; the library
    // in this process gets them from the environment, so they are set before the connect.
    qputenv("MORVANE_TELEPHONY_DEVICES", server.devices.toLocal8Bit());
    qputenv("MORVANE_TELEPHONY_CONTROL", server.control.toLocal8Bit());
    SetCallCenterLibraryFolder(binDir);
    CallCenterPorts[0] = u"0"_s;

    CallCenterConnection &connection = CallCenter();
    InitCallCenter(0, u"this"_s, connection);
    ASSERT_FALSE(CORBA::is_nil(connection.environment));
    EXPECT_EQ(QString::fromUtf8(CORBA::String_var(connection.environment->GetIniFilesPath()).in()),
              server.config);

    // Connecting again without DoneCallCenter in between must work while a connection is still
    // open.
    InitCallCenter(0, u"this"_s, connection);
    EXPECT_EQ(connection.environment->GetServerType(), Local);
    DoneCallCenter(connection);
    EXPECT_TRUE(CORBA::is_nil(connection.environment));
}

// Another program on this computer serves the local port: the server cannot start in this one.
TEST(ClientRuntime, LocalModeOnATakenPortSaysTheServerDidNotStart)
{
    ServerConfiguration server;
    qputenv("MORVANE_TELEPHONY_DEVICES", server.devices.toLocal8Bit());
    qputenv("MORVANE_TELEPHONY_CONTROL", server.control.toLocal8Bit());
    SetCallCenterLibraryFolder(binDir);
    // Holds its port until the end of the test, so the connect below meets a port that is
    // certainly taken.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any));
    CallCenterPorts[0] = QString::number(taken.serverPort());
    // Puts the port back even when an assertion returns early, so that later tests do not inherit
    // the taken one.
    const auto restore = qScopeGuard([] { CallCenterPorts[0] = u"0"_s; });

    CallCenterConnection &connection = CallCenter();
    try {
        InitCallCenter(0, u"this"_s, connection);
        FAIL() << "started on a taken port";
    } catch (const CallCenterError &error) {
        EXPECT_EQ(error.text(), u"Call Centre server not started."_s) << error.what();
    }
    EXPECT_TRUE(CORBA::is_nil(connection.environment));
    // With the port free the next connect of the run starts it.
    CallCenterPorts[0] = u"0"_s;
    InitCallCenter(0, u"this"_s, connection);
    ASSERT_FALSE(CORBA::is_nil(connection.environment));
    EXPECT_EQ(connection.environment->GetServerType(), Local);
    DoneCallCenter(connection);
}

TEST(ClientRuntime, LocalModeLeavesTheProgramsOwnDatabaseConnectionWorking)
{
    ServerConfiguration server;
    qputenv("MORVANE_TELEPHONY_DEVICES", server.devices.toLocal8Bit());
    qputenv("MORVANE_TELEPHONY_CONTROL", server.control.toLocal8Bit());
    SetCallCenterLibraryFolder(binDir);
    CallCenterPorts[0] = u"0"_s;
    // The program's own connection is open before the call centre starts in its process.
    morvane::db::Connection program(u"Provider=SQLite;Data Source="_s +
                                    QDir(server.folder.path()).filePath(u"crm.db"_s));

    CallCenterConnection &connection = CallCenter();
    InitCallCenter(0, u"this"_s, connection);
    Database_var database = connection.environment->GetDatabase();
    CORBA::String_var error;
    // Makes the server open the same database file from within this process.
    ASSERT_TRUE(database->SetConnected(true, error.out())) << error.in();
    // Qt replaces a database connection when another is added under the same name. Such a clash
    // would show here as a closed connection, another database name or a failing query.
    EXPECT_TRUE(program.database().isOpen());
    EXPECT_EQ(program.database().databaseName(), QDir(server.folder.path()).filePath(u"crm.db"_s));
    EXPECT_EQ(program.scalar(u"SELECT 7"_s).toInt(), 7);
    DoneCallCenter(connection);
}

TEST(ClientRuntime, ModeSwitchesBothWaysInOneRun)
{
    // The library in this process has the line "Reception", the host's server the line "Sales".
    ServerConfiguration server;
    qputenv("MORVANE_TELEPHONY_DEVICES", server.devices.toLocal8Bit());
    qputenv("MORVANE_TELEPHONY_CONTROL", server.control.toLocal8Bit());
    SetCallCenterLibraryFolder(binDir);
    CallCenterPorts[0] = u"0"_s;
    const QString hostDevices = QDir(server.folder.path()).filePath(u"host-devices.ini"_s);
    writeFile(hostDevices, "[Device0]\nName=Sales\nNumber=102\n");
    QProcess host;
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Both servers run at the same time, so the host gets a control name with a suffix of its own.
    host.start(binDir + u"/televeer-host"_s, {binDir + u"/libTeleveer.so"_s, u"0"_s, u"--devices"_s,
                                              hostDevices, u"--control"_s, server.control + u"-host"_s});
    for (QDeadlineTimer deadline(15000); !deadline.hasExpired() && !host.canReadLine();)
        host.waitForReadyRead(500);
    const QByteArray line = host.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PORT ")) << line.constData();
    CallCenterPorts[1] = QString::fromLatin1(line.mid(5));

    CallCenterConnection &connection = CallCenter();
    // Three rounds of both types make six connects with no DoneCallCenter between them, so the
    // step from type 1 back to type 0 is covered too.
    for (int round = 0; round < 3; ++round) {
        for (const auto &[serverType, lineName] : {std::pair{0, "Reception"}, std::pair{1, "Sales"}}) {
            try {
                InitCallCenter(serverType, serverType == 0 ? u"this"_s : u"127.0.0.1"_s, connection);
            } catch (const CallCenterError &error) {
                FAIL() << "round " << round << " type " << serverType << ": " << error.what();
            }
            Lines_var lines = connection.environment->GetLines();
            ContainerItem_var first = lines->GetItem(0);
            EXPECT_STREQ(CORBA::String_var(first->GetObjectName()).in(), lineName) << round;
        }
    }
    DoneCallCenter(connection);
    EXPECT_TRUE(CORBA::is_nil(connection.environment));
    host.closeWriteChannel();
    EXPECT_TRUE(host.waitForFinished(10000));
}

TEST(ClientRuntime, MissingLibraryOrServerTypeGivesItsText)
{
    QTemporaryDir empty;
    // This setting outlasts the test while the folder does not, so a test of local mode has to set
    // the library folder itself.
    SetCallCenterLibraryFolder(empty.path());
    CallCenterConnection &connection = CallCenter();

    // The library stays loaded for the life of the process once a case of local mode has loaded
    // it, so a missing one is looked for by a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child runs this test again from its start, and so sets the empty
    // folder too. The text starts as "connected" so that a connect without an exception fails the
    // match, and exit code 3 means that a reference was left set. _Exit does not flush the
    // streams, hence the explicit flush before it.
    EXPECT_EXIT(
        {
            std::string said = "connected";
            try {
                InitCallCenter(0, u"this"_s, connection);
            } catch (const CallCenterError &error) {
                said = error.text().toStdString();
            }
            std::fprintf(stderr, "said [%s]\n", said.c_str());
            std::fflush(stderr);
            std::_Exit(CORBA::is_nil(connection.orb) && CORBA::is_nil(connection.environment) ? 0 : 3);
        },
        testing::ExitedWithCode(0), "said \\[Error loading Call Centre library\\.\\]");

    // The expected text is about the type although the folder holds no library, so the type has to
    // be rejected before a library is looked for.
    try {
        InitCallCenter(2, u"this"_s, connection);
        ADD_FAILURE() << "connected";
    } catch (const CallCenterError &error) {
        EXPECT_EQ(error.text(), u"Unknown call-centre server type 2."_s);
    }
    EXPECT_TRUE(CORBA::is_nil(connection.orb));
    EXPECT_TRUE(CORBA::is_nil(connection.environment));
}

TEST(ClientRuntime, ListenersPostToTheirWindow)
{
    std::vector<Posted> posted;
    morvane::messages::MessageWindow window([&](quint32 message, qint64 wParam, qint64 lParam) {
        posted.push_back({message, wParam, lParam});
        return qint64(0);
    });

    // A listener constructed without a message number posts nothing. The first one gives {1529,
    // 35, 7}, with the event in wParam and the call in lParam. The two calls on base give a single
    // message, 1526 with zeros, which does not carry the error text.
    TLineEvents_Impl line(&window, CallCenterCallEventMessage);
    line.DoCallEvent(IncomingCall, 7);
    TLineEvents_Impl silentLine(&window);
    silentLine.DoCallEvent(IncomingCall, 8);
    TBaseEvents_Impl base(&window, CallCenterLineErrorMessage, -1);
    base.DoError("ignored text");
    base.DoChange();
    TBaseEvents_Impl silentBase(&window);
    silentBase.DoError("ignored");
    silentBase.DoChange();

    // The messages are queued, so the list is complete only after the event loop has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(posted, (std::vector<Posted>{{1529, 35, 7}, {1526, 0, 0}}));
}

TEST(ClientRuntime, MakeUniqueFileNameCreatesEachNameOnce)
{
    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(u"Temp/sub"_s);
    // Neither the folder nor its parent exists yet, so the call has to create both. The empty file
    // it leaves reserves the name: the next call finds report[1].txt and gives report[2].txt. The
    // number goes before the last dot, as in a.tar[1].gz, or at the end of a name without one.
    const QString first = MakeUniqueFileName(folder, u"report.txt"_s);
    EXPECT_EQ(first, folder + u"/report[1].txt"_s);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_EQ(QFileInfo(first).size(), 0);
    EXPECT_EQ(MakeUniqueFileName(folder, u"report.txt"_s), folder + u"/report[2].txt"_s);
    EXPECT_EQ(MakeUniqueFileName(folder, u"notes"_s), folder + u"/notes[1]"_s);
    EXPECT_EQ(MakeUniqueFileName(folder, u"a.tar.gz"_s), folder + u"/a.tar[1].gz"_s);
}

TEST(ClientRuntime, IsEditKey)
{
    // Accepted are 48 to 57, 65 to 90 and 96 to 105, and singly 8, 12, 27, 32 and 46. The table
    // has both ends of each range and the values just outside, such as 47 and 58, to catch a bound
    // that is off by one.
    const std::vector<std::pair<quint16, bool>> cases = {
        {8, true},   {12, true},   {27, true},   {32, true},   {46, true},  {48, true},  {57, true},
        {65, true},  {90, true},   {96, true},   {105, true},  {9, false},  {13, false}, {37, false},
        {38, false}, {39, false},  {40, false},  {47, false},  {58, false}, {64, false}, {91, false},
        {95, false}, {106, false}, {112, false}, {123, false}, {0, false},  {16, false},
    };
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(IsEditKey(key), expected) << key;
}

TEST(ClientRuntime, CallEventNamesFollowTheEnumeration)
{
    // The names are indexed by the value of the enumerator, so an entry added on one side only
    // would shift those after it. The samples from 33 to 35 and at 43 would show that.
    const std::vector<std::pair<int, const char *>> cases = {
        {0, "Accepted"}, {33, "Digits"}, {34, "Handset"}, {35, "IncomingCall"}, {43, "CallFinished"}};
    for (const auto &[value, name] : cases)
        EXPECT_STREQ(CallEventNames[static_cast<size_t>(value)], name);
    EXPECT_EQ(static_cast<int>(CallFinished), 43);
}
