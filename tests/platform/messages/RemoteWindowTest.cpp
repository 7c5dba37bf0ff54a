#include "RemoteWindow.h"
#include "MessageWindow.h"
#include "PeerProtocol.h"
#include "RuntimeFolder.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace morvane::messages;
using namespace std::chrono_literals;

namespace {

const QString kPeerClass = u"TfrmOptions"_s;
const QString kPeerCaption = u"Заметки"_s;

// The second program: started, waited for until its window is up, killed at the end.
class Peer
{
public:
    explicit Peer(QStringList extra = {}, const QString &caption = kPeerCaption)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QString::fromLocal8Bit(MORVANE_MESSAGES_PEER),
                        QStringList{kPeerClass, caption} + extra);
        while (m_process.waitForReadyRead(10000)) {
            m_output += m_process.readAll();
            if (m_output.contains('\n'))
                break;
        }
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool ready() const { return m_output.startsWith("ready"); }
    QByteArray output() const { return m_output; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

TEST(RemoteWindow, SendToAnotherProgramGetsItsReplyAndPostsKeepTheirOrder)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << peer.output().constData();
    const auto window = FindWindow(kPeerClass, kPeerCaption);
    ASSERT_TRUE(window);

    // Only this user may open the socket.
    const QFileInfo socketFile(window->socketPath());
    EXPECT_EQ(socketFile.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0);

    const SendResult combined = SendMessage(*window, peer::Combine, 3, 4);
    EXPECT_EQ(combined.status, SendStatus::Ok) << combined.errorText().toStdString();
    EXPECT_EQ(combined.result, 3004);

    constexpr int count = 300;
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(PostMessage(*window, peer::Record, i, 0));
    const SendResult inOrder = SendMessage(*window, peer::RecordedInOrder, 0, 0);
    EXPECT_EQ(inOrder.status, SendStatus::Ok);
    EXPECT_EQ(inOrder.result, count);

    // Between programs messages go from the main thread only.
    SendStatus offMain = SendStatus::Ok;
    std::thread([&] { offMain = SendMessage(*window, peer::Combine, 1, 2).status; }).join();
    EXPECT_EQ(offMain, SendStatus::WrongThread);

    // A handle found again reaches the same window.
    EXPECT_EQ(SendMessage(*FindWindow(kPeerClass, kPeerCaption), peer::Combine, 0, 9).result, 9);
}

TEST(RemoteWindow, ReceiverMaySendBackWhileTheSenderWaitsButPostedMessagesWait)
{
    bool postedRan = false;
    bool postedRanDuringCallback = true;
    MessageWindow own([&](quint32 m, WParam w, LParam) -> LResult {
        if (m == peer::Callback) {
            postedRanDuringCallback = postedRan;
            return w * 10;
        }
        postedRan = true;
        return 0;
    });
    ASSERT_TRUE(own.publish(u"TfrmMain"_s, u"Morvane CRM"_s));
    Peer peer({u"1000"_s, u"TfrmMain"_s, u"Morvane CRM"_s});
    ASSERT_TRUE(peer.ready()) << peer.output().constData();

    PostMessage(&own, WM_USER + 50, 0, 0);
    const SendResult r = SendMessage(*FindWindow(kPeerClass, kPeerCaption), peer::AskBack, 5, 0);
    EXPECT_EQ(r.status, SendStatus::Ok) << r.errorText().toStdString();
    EXPECT_EQ(r.result, 51);
    EXPECT_FALSE(postedRanDuringCallback);
    QCoreApplication::sendPostedEvents(&own);
    EXPECT_TRUE(postedRan);
}

TEST(RemoteWindow, MissingSilentDeadOrFailingWindowsGiveAClearResult)
{
    EXPECT_FALSE(FindWindow(u"TfrmOptions"_s, u"Нет такого окна"_s));

    // A listener that never answers: a socket bound at the window's path that nobody serves.
    const QString silentPath = windowSocketPath(windowSocketFolder(), u"TfrmSilent"_s, u"1"_s);
    const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(silentPath);
    std::memcpy(addr.sun_path, native.constData(), native.size());
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    const auto silentWindow = FindWindow(u"TfrmSilent"_s, u"1"_s);
    ASSERT_TRUE(silentWindow);
    const SendResult timedOut = SendMessage(*silentWindow, WM_USER, 0, 0, 150ms);
    EXPECT_EQ(timedOut.status, SendStatus::Timeout);
    EXPECT_FALSE(timedOut.errorText().isEmpty());
    ::close(silent);

    Peer peer;
    ASSERT_TRUE(peer.ready()) << peer.output().constData();
    const auto window = FindWindow(kPeerClass, kPeerCaption);
    ASSERT_TRUE(window);
    EXPECT_EQ(SendMessage(*window, peer::Throw, 0, 0).status, SendStatus::HandlerFailed);
    EXPECT_EQ(SendMessage(*window, peer::Combine, 1, 1).result, 1001);
    EXPECT_EQ(SendMessage(*window, peer::Crash, 0, 0).status, SendStatus::Disconnected);
    ASSERT_TRUE(peer.process().waitForFinished(5000));
    EXPECT_EQ(SendMessage(*window, peer::Combine, 1, 1).status, SendStatus::NoWindow);
    EXPECT_FALSE(PostMessage(*window, peer::Record, 0, 0));
}

TEST(RemoteWindow, BusyReceiverKeepsTheSenderWaitingPastItsTimeout)
{
    Peer peer({u"20"_s});
    ASSERT_TRUE(peer.ready()) << peer.output().constData();
    // The handler holds a nested loop for 600 ms, four times the sender's time-out.
    const SendResult r =
        SendMessage(*FindWindow(kPeerClass, kPeerCaption), peer::HoldInDialog, 600, 0, 150ms);
    EXPECT_EQ(r.status, SendStatus::Ok) << r.errorText().toStdString();
    EXPECT_EQ(r.result, 7);
}

TEST(RemoteWindow, StaleSocketOfADeadProgramDoesNotBlockANewWindow)
{
    {
        Peer first;
        ASSERT_TRUE(first.ready()) << first.output().constData();
        // While it lives, no second window of the same name can be published.
        Peer second;
        EXPECT_FALSE(second.ready());
        EXPECT_TRUE(second.output().contains("already")) << second.output().constData();
        MessageWindow clash;
        QString error;
        EXPECT_FALSE(clash.publish(kPeerClass, kPeerCaption, &error));

        first.process().kill(); // no chance to remove its socket file
        ASSERT_TRUE(first.process().waitForFinished(5000));
    }
    const QString path = windowSocketPath(windowSocketFolder(), kPeerClass, kPeerCaption);
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(FindWindow(kPeerClass, kPeerCaption));

    int handled = 0;
    MessageWindow fresh([&](quint32, WParam, LParam) { return LResult(++handled); });
    QString error;
    ASSERT_TRUE(fresh.publish(kPeerClass, kPeerCaption, &error)) << error.toStdString();
    const auto found = FindWindow(kPeerClass, kPeerCaption);
    ASSERT_TRUE(found);
    EXPECT_EQ(SendMessage(*found, WM_USER, 0, 0).result, 1);

    fresh.unpublish();
    EXPECT_FALSE(FindWindow(kPeerClass, kPeerCaption));
    Peer again;
    EXPECT_TRUE(again.ready()) << again.output().constData();
}

TEST(RemoteWindow, OnlyAPrivateFolderOfThisUserHoldsTheSockets)
{
    const QString runtime = morvane::test::scratchDir() + u"/open-run"_s;
    QDir().mkpath(runtime + u"/morvane-windows"_s);
    QFile::setPermissions(runtime + u"/morvane-windows"_s, QFile::ReadOwner | QFile::WriteOwner |
                                                               QFile::ExeOwner | QFile::ReadOther |
                                                               QFile::ExeOther);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    MessageWindow window;
    QString error;
    EXPECT_FALSE(window.publish(u"TfrmMain"_s, u"Morvane CRM"_s, &error));
    EXPECT_TRUE(error.contains(u"private"_s)) << error.toStdString();
    EXPECT_FALSE(FindWindow(u"TfrmMain"_s, u"Morvane CRM"_s));
    qputenv("XDG_RUNTIME_DIR", saved);

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(peerUserMatches(pair[0], ::geteuid()));
    EXPECT_FALSE(peerUserMatches(pair[0], ::geteuid() + 1));
    ::close(pair[0]);
    ::close(pair[1]);
}

} // namespace
