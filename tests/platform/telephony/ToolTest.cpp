/*
 * Runs the command line tool as a process of its own against a second process that hosts two
 * simulated devices, and checks exit codes, both output streams and the events the host prints.
 * Each test gets a newly started host, which must print "ready" before the tool is run and is
 * killed afterwards. The host's output is one continuous stream, so a test has to read its events
 * in the order they were raised.
 */
#include "TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct ToolResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A tool that has not ended after ten seconds marks the test as failed, but the result is still
// built from what it wrote so far.
ToolResult runTool(const QStringList &args)
{
    QProcess tool;
    tool.start(morvane::test::binDir() + u"/morvane-telephony"_s, args);
    EXPECT_TRUE(tool.waitForFinished(10000));
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
            QString::fromUtf8(tool.readAllStandardError())};
}

class ToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString devices = morvane::test::scratchDir() + u"/tool-devices.ini"_s;
        QFile file(devices);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Device0]\nName=Reception\nNumber=101\n[Device1]\nName=Sales\nNumber=102\n");
        // Closed before the host starts; otherwise the content could still sit in this process's
        // buffer when the host reads the file.
        file.close();
        host.start(QString::fromUtf8(TELEPHONY_SIMHOST), {devices, u"tooltest"_s});
        // The host prints this after it has opened its lines and started its control server, so
        // the tool can connect from here on.
        ASSERT_EQ(readLines(1), QStringList{u"ready"_s}) << host.readAllStandardError().toStdString();
    }

    void TearDown() override
    {
        // The host stays in its event loop, so it is ended from outside. The wait lets the old
        // process go before the next test starts one under the same control name.
        host.kill();
        host.waitForFinished(5000);
    }

    // The next `count` lines the host prints, waiting for each up to half a minute.
    QStringList readLines(int count)
    {
        QStringList lines;
        while (lines.size() < count) {
            // A complete line that is already buffered is taken without waiting, since no further
            // data might come to end the wait. After a timeout the list is returned short and the
            // caller's comparison fails.
            if (!host.canReadLine() && !host.waitForReadyRead(30000))
                break;
            while (host.canReadLine() && lines.size() < count)
                lines << QString::fromUtf8(host.readLine()).trimmed();
        }
        return lines;
    }

    QProcess host;
};

TEST_F(ToolTest, RingsTheDeviceOfARunningProcess)
{
    const ToolResult ring = runTool({u"--name"_s, u"tooltest"_s, u"ring"_s, u"1"_s, u"5551234"_s});
    EXPECT_EQ(ring.exitCode, 0) << ring.err.toStdString();
    EXPECT_EQ(ring.out, u"call 65537\n"_s);
    // The number in front is the device, the one behind is the call handle, except for Ring, where
    // it is the ring count. All nine lines must be read here so that the read after the hangup
    // starts at the new events.
    EXPECT_EQ(readLines(9),
              (QStringList{u"1 NewCall 65537"_s, u"1 CallState 65537"_s, u"1 Offering 65537"_s,
                           u"1 CallPrivilege 65537"_s, u"1 CallBegin 65537"_s, u"1 CallInfo 65537"_s,
                           u"1 CallerID 65537"_s, u"1 CalledID 65537"_s, u"1 Ring 1"_s}));

    const ToolResult list = runTool({u"--name"_s, u"tooltest"_s, u"list"_s});
    EXPECT_EQ(list.out, u"device 0: Reception [101] open\ndevice 1: Sales [102] open\n"
                        u"call 65537 on device 1: offering, from 5551234 to 102\n"_s);

    const ToolResult hangUp = runTool({u"--name"_s, u"tooltest"_s, u"hangup"_s, u"65537"_s});
    EXPECT_EQ(hangUp.exitCode, 0);
    EXPECT_EQ(readLines(2), (QStringList{u"1 CallState 65537"_s, u"1 Disconnected 65537"_s}));
}

// Exit code 1 stands for a refused command or a name nobody serves, 2 for arguments that are
// rejected. The line break in the last row would otherwise end the command early, because the
// socket takes one command per line.
TEST_F(ToolTest, ReportsFailures)
{
    const struct
    {
        QStringList args;
        int exitCode;
        QString err;
    } cases[] = {
        {{u"--name"_s, u"tooltest"_s, u"answer"_s, u"9"_s},
         1,
         u"morvane-telephony: call 9 is not ringing out\n"_s},
        {{u"--name"_s, u"nobody"_s, u"list"_s},
         1,
         u"morvane-telephony: no process serves the control name nobody\n"_s},
        {{u"--name"_s, u"tooltest"_s, u"ring"_s, u"0"_s, u"1\nlist"_s},
         2,
         u"morvane-telephony: arguments may not be empty or hold blanks\n"_s},
    };
    for (const auto &c : cases) {
        const ToolResult r = runTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, QString());
    }
}

} // namespace
