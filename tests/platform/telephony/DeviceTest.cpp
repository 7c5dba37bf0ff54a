/*
 * Checks how simulated telephone devices are enumerated, named and opened, how a device file is
 * read, and how the text control channel answers, both called directly and through its local
 * socket. The first three tests share one list of seven devices, and a device's position in that
 * list is the number the expectations use. The command test runs its table against a single
 * provider with one open line, so a row can depend on the calls that earlier rows left behind. The
 * socket tests start a real server and look at its file mode, its name rules and which user gets
 * an answer.
 */
#include "ControlSocket.h"
#include "SimulatedProvider.h"
#include "TapiLine.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace morvane::telephony::test {

namespace {

using Fault = SimulatedDevice::Fault;

// The index in this list is the device number that the tests below expect. Inserting an entry
// shifts those numbers, and even one added at the end changes the expected count of 7 and makes
// device 7 exist, which the opening test needs to be missing.
QList<SimulatedDevice> awkwardDevices()
{
    // An empty address list and a list with one empty string are different cases: the nameless
    // entry 5 has one address whose text is empty, and the opening test expects exactly that back.
    return {{u"Reception"_s, {u"101"_s}, Fault::None},
            {u"Hidden"_s, {u"102"_s}, Fault::NoCaps},
            {u"Gone"_s, {}, Fault::Removed},
            {u"Old"_s, {}, Fault::Incompatible},
            {u"Busy"_s, {}, Fault::Refused},
            {QString(), {QString()}, Fault::None},
            {u"Broken"_s, {u"107"_s}, Fault::OpenFails}};
}

// Replaces a file of the same name in the scratch directory. The QFile is closed when it goes out
// of scope, so the content can be read by its path as soon as the function has returned.
QString writeFile(const QString &name, const QByteArray &content)
{
    const QString path = morvane::test::scratchDir() + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

} // namespace

TEST(TelephonyDevices, NamesFallBackBySeverity)
{
    SimulatedProvider provider(awkwardDevices());
    const DeviceList list = enumerateLineDevices(provider);
    EXPECT_EQ(list.error, 0u);
    // Device 1 loses its configured name "Hidden" and gets the numbered form without a reason, as
    // does device 5 with its empty name. Devices 2 to 4 add the reason in brackets. Device 6 keeps
    // its name because its fault shows only when it is opened.
    const QList<LineDevice> expected = {{0, u"Reception"_s},
                                        {1, u"Line Device #1"_s},
                                        {2, u"Line Device #2 (removed)"_s},
                                        {3, u"Line Device #3 (incompatible)"_s},
                                        {4, u"Line Device #4 (The device is not available)"_s},
                                        {5, u"Line Device #5"_s},
                                        {6, u"Broken"_s}};
    EXPECT_EQ(list.devices, expected);
}

TEST(TelephonyDevices, EnumerationTriesFiveTimes)
{
    // Four failures leave the fifth attempt to succeed with all 7 devices and no error. Five
    // failures use up the attempts, so the error is returned with an empty list.
    const struct
    {
        int failures;
        quint32 error;
        qsizetype devices;
    } cases[] = {{4, 0, 7}, {5, 0x80000047, 0}};
    for (const auto &c : cases) {
        SimulatedProvider provider(awkwardDevices());
        provider.failInitializations(c.failures);
        const DeviceList list = enumerateLineDevices(provider);
        EXPECT_EQ(list.error, c.error) << c.failures;
        EXPECT_EQ(list.devices.size(), c.devices) << c.failures;
    }
}

TEST(TelephonyDevices, OpeningAndAddresses)
{
    SimulatedProvider provider(awkwardDevices());
    TelephonySession session(&provider);
    // The line is given the session and the session the provider, so this order of declaration
    // lets the line be destroyed first.
    TTapiLine line(&session);
    line.setRegistered(true);
    // Opening and addresses are checked apart: device 1 opens but has no address, while device 6
    // still reports 107 although opening it fails.
    const struct
    {
        int device;
        quint32 openError;
        QStringList addresses;
    } cases[] = {{0, 0, {u"101"_s}},  {1, 0, {}},          {2, 0x80000040, {}},
                 {3, 0x8000000C, {}}, {5, 0, {QString()}}, {6, 0x80000047, {u"107"_s}}};
    for (const auto &c : cases) {
        // The same line object goes through all rows, so a new device is also selected after one
        // that was open and after one that failed to open.
        line.setDeviceId(c.device);
        // Stays 0 when nothing is thrown, which lets successful and failed openings share the
        // comparisons below.
        quint32 code = 0;
        try {
            line.setActive(true);
        } catch (const ETapiError &e) {
            code = e.code();
        }
        EXPECT_EQ(code, c.openError) << c.device;
        EXPECT_EQ(line.active(), c.openError == 0) << c.device;
        EXPECT_EQ(line.addresses(), c.addresses) << c.device;
    }
    try {
        // The list holds devices 0 to 6, so 7 is the first number past its end. The failed
        // selection must not leave the line on device 6 from the last row: the device number falls
        // back to -1.
        line.setDeviceId(7);
        ADD_FAILURE() << "a device that does not exist was selected";
    } catch (const ETapiError &e) {
        EXPECT_EQ(e.code(), 0x80000002u);
    }
    EXPECT_EQ(line.deviceId(), -1);
    EXPECT_FALSE(line.active());
}

TEST(TelephonyDevices, DeviceFile)
{
    // Device1 has no Number key and gets no addresses; Device2 has the key with nothing after it
    // and gets one empty address.
    const QString path = writeFile(u"devices.ini"_s, "[Device0]\nName=Reception\nNumber=101\n"
                                                     "[Device1]\nName=Old\nFault=Incompatible\n"
                                                     "[Device2]\nNumber=\n");
    QString error;
    const QList<SimulatedDevice> devices = SimulatedProvider::loadDevices(path, &error);
    // Stops the test on a wrong count, because the checks below index the list up to 2.
    ASSERT_EQ(devices.size(), 3) << error.toStdString();
    EXPECT_EQ(devices[0].name, u"Reception"_s);
    EXPECT_EQ(devices[0].addresses, QStringList{u"101"_s});
    EXPECT_EQ(devices[0].fault, Fault::None);
    EXPECT_EQ(devices[1].addresses, QStringList{});
    EXPECT_EQ(devices[1].fault, Fault::Incompatible);
    EXPECT_EQ(devices[2].name, QString());
    EXPECT_EQ(devices[2].addresses, QStringList{QString()});

    const struct
    {
        QString path;
        QString error;
    } bad[] = {
        {writeFile(u"bad.ini"_s, "[Device0]\nName=X\nFault=melted\n"),
         u"unknown fault \"melted\" in [Device0] of "_s + morvane::test::scratchDir() + u"/bad.ini"_s},
        {writeFile(u"empty.ini"_s, "[Lines]\n"),
         morvane::test::scratchDir() + u"/empty.ini has no [Device0] section"_s},
        {u"/nonexistent/devices.ini"_s, u"the device file /nonexistent/devices.ini does not exist"_s},
    };
    for (const auto &b : bad) {
        // Cleared so that each comparison sees only the message of its own row.
        error.clear();
        EXPECT_TRUE(SimulatedProvider::loadDevices(b.path, &error).isEmpty());
        EXPECT_EQ(error, b.error);
    }
}

TEST(TelephonyControl, Commands)
{
    SimulatedProvider provider({{u"Reception"_s, {u"101"_s}}});
    TelephonySession session(&provider);
    TTapiLine line(&session);
    line.setRegistered(true);
    line.setDeviceId(0);
    // The list command prints "open" for device 0 because of this line.
    line.setActive(true);
    // The rows must stay in this order. The first ring creates call 65537, which the next rows
    // list and try to use. "answer" is refused because that call came in and is offering, not
    // ringing out. The first hangup ends it, so the second one finds it no longer in progress.
    const struct
    {
        const char *command;
        QStringList reply;
    } cases[] = {
        {"ring 0 5551234", {u"call 65537"_s, u"ok"_s}},
        {"list",
         {u"device 0: Reception [101] open"_s, u"call 65537 on device 0: offering, from 5551234 to 101"_s,
          u"ok"_s}},
        {"answer 65537", {u"error: call 65537 is not ringing out"_s}},
        {"digits 65537 12", {u"error: call 65537 is not connected"_s}},
        {"hangup 65537", {u"ok"_s}},
        {"hangup 65537", {u"error: call 65537 is not in progress"_s}},
        {"busy x", {u"error: not a call handle: x"_s}},
        {"ring 3 555", {u"error: there is no device 3"_s}},
        {"transfer 0 noreply", {u"ok"_s}},
        {"transfer 0 maybe", {u"error: a transfer succeeds, fails or gets no reply (noreply)"_s}},
        {"ring 0", {u"error: unknown command or wrong arguments: ring 0"_s}},
        {"   ", {u"error: empty command"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(runControlCommand(provider, QString::fromLatin1(c.command)), c.reply) << c.command;
}

TEST(TelephonyControl, SocketIsUserOnly)
{
    SimulatedProvider provider;
    QString error;
    const auto server = ControlServer::start(&provider, u"modes"_s, &error);
    ASSERT_TRUE(server) << error.toStdString();
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(server->path()).constData(), &st), 0);
    // st_mode also holds the file type, which the mask removes; what remains must be read and
    // write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The first server is still alive here, so its name is taken.
    EXPECT_FALSE(ControlServer::start(&provider, u"modes"_s, &error));
    EXPECT_EQ(error, u"another process already serves the control name modes"_s);
    // Each name breaks the rule in its own way: forbidden characters, a length of zero, and a
    // blank inside.
    for (const QString &name : {u"../x"_s, QString(), u"a b"_s}) {
        EXPECT_FALSE(ControlServer::start(&provider, name, &error));
        EXPECT_EQ(error, u"a control name is 1 to 40 letters, digits, '-' or '_'"_s);
    }
}

TEST(TelephonyControl, AConnectionFromAnotherUserIsClosedUnheard)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    SimulatedProvider provider;
    QString error;
    // The process id in the name keeps test processes that run at the same time from claiming the
    // same one.
    const auto server = ControlServer::start(&provider, u"strangers-%1"_s.arg(::getpid()), &error);
    ASSERT_TRUE(server) << error.toStdString();
    const QString path = server->path();

    struct Case
    {
        uid_t uid;
        int exitCode; // 0: closed without a reply, 1: answered
    };
    // The server runs as root here, so uid 65534 is a stranger and must get nothing. Uid 0 goes
    // through the same steps and must get a reply, which shows that the silence is not simply a
    // server that answers nobody.
    for (const Case c : {Case{65534, 0}, Case{0, 1}}) {
        // The lambda reports only through its return value: 0 and 1 are the two outcomes, 11 to 14
        // name the step that failed. MSG_NOSIGNAL turns a write to a closed socket into EPIPE; the
        // SIGPIPE sent otherwise would by default end the process before it could return a code.
        const int code = morvane::test::exitCodeAsUser(c.uid, [&] {
            const int fd = morvane::test::connectLocalSocket(path);
            if (fd < 0)
                return 11;
            // The server may close before the command is even sent: that is closed unheard too.
            if (::send(fd, "list\n", 5, MSG_NOSIGNAL) != 5)
                return errno == EPIPE || errno == ECONNRESET ? 0 : 12;
            QByteArray reply;
            // A stream socket may deliver the reply in pieces, so they are gathered until the text
            // ends with the closing "ok" line.
            for (;;) {
                pollfd p = {fd, POLLIN, 0};
                // Ten seconds of silence or a poll error gives 13, so a connection that is merely
                // left open does not pass for a closed one.
                if (::poll(&p, 1, 10000) <= 0)
                    return 13;
                char buffer[256];
                const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
                // An end or read error before the first byte counts as closed unheard; one in the
                // middle of a reply gives 14.
                if (n <= 0)
                    return reply.isEmpty() ? 0 : 14;
                reply.append(buffer, n);
                if (reply.endsWith("ok\n"))
                    return 1;
            }
        });
        EXPECT_EQ(code, c.exitCode) << "uid " << c.uid;
    }
}

} // namespace morvane::telephony::test
