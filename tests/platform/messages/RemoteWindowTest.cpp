/*
 * Tests messages between programs over Unix sockets, with a second process started by Peer at the
 * far end and hand-made connections for senders that break the protocol. The usual path is to
 * start a peer, check that it is ready, look its window up by class and caption, then send or post
 * and compare the reply. Other tests redirect the socket folder through environment variables or
 * take hold of the lock and socket files themselves. The tests share names on disk, so a name can
 * be published again only after its earlier holder has died or withdrawn it.
 */
#include "RemoteWindow.h"
#include "MessageWindow.h"
#include "PeerProtocol.h"
#include "RuntimeFolder.h"
#include "TestSupport.h"
#include "WireFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>

#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace morvane::messages;
using namespace std::chrono_literals;

namespace {

// How many descriptors of this process have the file open.
int descriptorsOf(const QByteArray &file)
{
    // Linux lists the open descriptors of a process here as symbolic links to their files. The
    // targets are compared byte for byte, so the caller must pass an absolute path with its links
    // already resolved.
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return 0;
    int count = 0;
    while (const dirent *entry = ::readdir(folder)) {
        char target[PATH_MAX];
        const QByteArray link = QByteArray("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        // readlink adds no terminating zero, so the length it returned bounds the text. Entries
        // that are not links, such as "." and "..", give -1 and are skipped.
        if (n > 0 && QByteArray(target, int(n)) == file)
            ++count;
    }
    ::closedir(folder);
    return count;
}

const QString kPeerClass = u"TfrmOptions"_s;
const QString kPeerCaption = u"Заметки"_s;

// The second program: started, waited for until its window is up, killed at the end.
class Peer
{
public:
    // Returns once the peer has printed a whole line, has ended, or has stayed silent for 10
    // seconds. A failed start is not reported here, so callers check ready() before they use the
    // window.
    explicit Peer(QStringList extra = {}, const QString &caption = kPeerCaption)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QString::fromLocal8Bit(MORVANE_MESSAGES_PEER),
                        QStringList{kPeerClass, caption} + extra);
        // One read may bring just a part of the line, so the pieces are collected until a newline
        // is seen.
        while (m_process.waitForReadyRead(10000)) {
            m_output += m_process.readAll();
            if (m_output.contains('\n'))
                break;
        }
    }
    ~Peer()
    {
        // A killed process cannot clean up, so its socket file may stay behind. Waiting for its
        // end keeps it from still holding the name when the next test claims it.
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

// A connection of the test's own making to a window's socket, for what a well-behaved sender never does.
int rawConnect(const QString &path)
{
    // The caller owns the returned descriptor and has to close it; -1 means that nobody accepted
    // the connection.
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits for the receiver to act on the connection: true when it closed it, false when it answered.
bool closedByPeer(int fd)
{
    // poll also wakes up when the other side hangs up. recv then gives 0 for an orderly close or
    // -1 for a reset, and both count as closed. Thirty seconds of silence give false, just as an
    // answer does.
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

QByteArray sendFrame(quint32 sequence, quint32 message, WParam wParam, LParam lParam)
{
    // A frame that carries a message has to state Handled, since decode refuses any other status
    // on a send.
    return wire::encode({wire::Kind::Send, wire::Status::Handled, sequence, message, wParam, lParam});
}

TEST(RemoteWindow, SendToAnotherProgramGetsItsReplyAndPostsKeepTheirOrder)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << peer.output().constData();
    const auto window = FindWindow(kPeerClass, kPeerCaption);
    ASSERT_TRUE(window);

    // Only this user may open the socket.
    const QFileInfo socketFile(window->socketPath());
    // The mask leaves the owner's bits out, so only access for the group and for others makes this
    // fail.
    EXPECT_EQ(socketFile.permissions() &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              0);

    // The peer answers wParam * 1000 + lParam, so 3 and 4 come back as 3004, and swapped
    // parameters would give 4003.
    const SendResult combined = SendMessage(*window, peer::Combine, 3, 4);
    EXPECT_EQ(combined.status, SendStatus::Ok) << combined.errorText().toStdString();
    EXPECT_EQ(combined.result, 3004);

    constexpr int count = 300;
    // Posts bring back no result from the handler. The send that follows therefore checks them
    // all: it must be handled after the 300 posts, and answers 300 only if they came as 0, 1, 2
    // and so on.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(PostMessage(*window, peer::Record, i, 0));
    const SendResult inOrder = SendMessage(*window, peer::RecordedInOrder, 0, 0);
    EXPECT_EQ(inOrder.status, SendStatus::Ok);
    EXPECT_EQ(inOrder.result, count);

    // Between programs messages go from the main thread only.
    SendStatus offMain = SendStatus::Ok;
    // The refusal needs no help from this thread, so it can block in join. The status starts as
    // Ok, which makes the check fail if the send did not set another one.
    std::thread([&] { offMain = SendMessage(*window, peer::Combine, 1, 2).status; }).join();
    EXPECT_EQ(offMain, SendStatus::WrongThread);

    // A handle found again reaches the same window.
    EXPECT_EQ(SendMessage(*FindWindow(kPeerClass, kPeerCaption), peer::Combine, 0, 9).result, 9);
}

TEST(RemoteWindow, ReceiverMaySendBackWhileTheSenderWaitsButPostedMessagesWait)
{
    bool postedRan = false;
    // Starts as true so that the test also fails if the callback never runs.
    bool postedRanDuringCallback = true;
    MessageWindow own([&](quint32 m, WParam w, LParam) -> LResult {
        if (m == peer::Callback) {
            postedRanDuringCallback = postedRan;
            return w * 10;
        }
        postedRan = true;
        return 0;
    });
    // The peer looks this window up by name while it handles AskBack, so it has to be published
    // before that message is sent.
    ASSERT_TRUE(own.publish(u"TfrmMain"_s, u"Morvane CRM"_s));
    Peer peer({u"1000"_s, u"TfrmMain"_s, u"Morvane CRM"_s});
    ASSERT_TRUE(peer.ready()) << peer.output().constData();

    // Already pending when the send below begins. The callback from the peer must be served ahead
    // of it, although it was queued first.
    PostMessage(&own, WM_USER + 50, 0, 0);
    // The 5 goes to the peer and returns here as the callback's wParam. The handler answers 50,
    // the peer adds 1, and the send yields 51.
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
    // The kernel completes connections to a listening socket even when nobody calls accept. The
    // lookup therefore finds a window, and only the wait for an answer fails.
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
    // The exception is reported to the sender as a status and does not end the peer, which the
    // next message proves by getting its normal answer.
    EXPECT_EQ(SendMessage(*window, peer::Throw, 0, 0).status, SendStatus::HandlerFailed);
    EXPECT_EQ(SendMessage(*window, peer::Combine, 1, 1).result, 1001);
    // The peer exits in the middle of the handler, so the connection breaks while the reply is
    // still awaited. Once the process is gone, the same handle gives NoWindow, because there is
    // nothing left to connect to.
    EXPECT_EQ(SendMessage(*window, peer::Crash, 0, 0).status, SendStatus::Disconnected);
    ASSERT_TRUE(peer.process().waitForFinished(30000));
    EXPECT_EQ(SendMessage(*window, peer::Combine, 1, 1).status, SendStatus::NoWindow);
    EXPECT_FALSE(PostMessage(*window, peer::Record, 0, 0));
}

TEST(RemoteWindow, BusyReceiverKeepsTheSenderWaitingPastItsTimeout)
{
    // The argument sets the peer's busy notice interval to 20 ms, far below the 150 ms time-out
    // used here, so several notices fit in before the sender would give up.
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
        // The second peer prints its error and exits, so ready() is false and the output holds the
        // reason.
        EXPECT_FALSE(second.ready());
        EXPECT_TRUE(second.output().contains("already")) << second.output().constData();
        // A window in this process is refused the name in the same way as one in another program.
        MessageWindow clash;
        QString error;
        EXPECT_FALSE(clash.publish(kPeerClass, kPeerCaption, &error));

        first.process().kill(); // no chance to remove its socket file
        ASSERT_TRUE(first.process().waitForFinished(30000));
    }
    const QString path = windowSocketPath(windowSocketFolder(), kPeerClass, kPeerCaption);
    // The socket file outlives the killed program, yet the lookup must fail: the file alone does
    // not make a window.
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_FALSE(FindWindow(kPeerClass, kPeerCaption));

    int handled = 0;
    MessageWindow fresh([&](quint32, WParam, LParam) { return LResult(++handled); });
    QString error;
    // Publishing has to replace the leftover file, since binding a socket to a path that already
    // exists fails.
    ASSERT_TRUE(fresh.publish(kPeerClass, kPeerCaption, &error)) << error.toStdString();
    const auto found = FindWindow(kPeerClass, kPeerCaption);
    ASSERT_TRUE(found);
    EXPECT_EQ(SendMessage(*found, WM_USER, 0, 0).result, 1);

    fresh.unpublish();
    EXPECT_FALSE(FindWindow(kPeerClass, kPeerCaption));
    // The object fresh still exists here, so this shows that unpublish alone gives the name back.
    Peer again;
    EXPECT_TRUE(again.ready()) << again.output().constData();
}

TEST(RemoteWindow, APublisherWaitsWhileAnotherTakesTheNameOverAndGivesUpAfterTwoSeconds)
{
    const QString lockPath = windowSocketPath(windowSocketFolder(), kPeerClass, kPeerCaption) + u".lock"_s;
    // A flock lock belongs to the open file description. Another open of the same file conflicts
    // with it even inside one process, which lets this test play both publishers.
    const int held = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
        // The lock stays held during the whole attempt, so this publisher runs out of patience and
        // reports the lock as the cause.
        MessageWindow window;
        QString error;
        EXPECT_FALSE(window.publish(kPeerClass, kPeerCaption, &error));
        EXPECT_TRUE(error.startsWith(u"cannot lock "_s)) << error.toStdString();
    }
    // The other publisher finishes once this one has the lock file open and tries to lock it.
    std::thread other([held, lockPath] {
        // The links under /proc/self/fd show resolved paths, so the lock path is resolved in the
        // same way before they are compared.
        const QByteArray target = QFileInfo(lockPath).canonicalFilePath().toLocal8Bit();
        // One descriptor is held itself and a second one means that the publisher has opened the
        // file. The 20 second limit lets the thread release the lock and end even if that is never
        // seen, so join cannot hang.
        for (auto until = std::chrono::steady_clock::now() + 20s;
             descriptorsOf(target) < 2 && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(1ms);
        ::close(held);
    });
    MessageWindow window;
    QString error;
    // Succeeds only if the publisher keeps trying while the lock is taken, because the thread
    // closes held, and so frees the lock, after this call has opened the file.
    EXPECT_TRUE(window.publish(kPeerClass, kPeerCaption, &error)) << error.toStdString();
    other.join();
    EXPECT_TRUE(FindWindow(kPeerClass, kPeerCaption));
}

TEST(RemoteWindow, SendersThatMisbehaveAreDroppedAndTheWindowServesTheOthers)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << peer.output().constData();
    const QString path = windowSocketPath(windowSocketFolder(), kPeerClass, kPeerCaption);

    wire::Frame reply;
    reply.kind = wire::Kind::Reply;
    // Byte 4 holds the protocol version. The rest of the frame stays valid, so the refusal can
    // only come from this byte.
    QByteArray otherVersion = sendFrame(1, peer::Combine, 1, 2);
    otherVersion[4] = 2;
    const struct
    {
        const char *name;
        QByteArray bytes;
    } invalid[] = {
        {"bytes that are not a frame", QByteArray(32, 'x')},
        {"an answer where a message belongs", wire::encode(reply)},
        {"another protocol version", otherVersion},
        {"a valid frame followed by garbage", sendFrame(1, peer::Combine, 1, 2) + QByteArray(32, '\xff')},
    };
    for (const auto &c : invalid) {
        const int fd = rawConnect(path);
        ASSERT_GE(fd, 0) << c.name;
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it the
        // SIGPIPE signal would end the test program.
        ASSERT_EQ(::send(fd, c.bytes.constData(), size_t(c.bytes.size()), MSG_NOSIGNAL), c.bytes.size());
        char answer[wire::kFrameSize];
        // Only the last case is longer than one frame. Its first answer has to be read away here,
        // because closedByPeer takes any byte it receives for an answer.
        if (c.bytes.size() > wire::kFrameSize) { // the valid frame is answered first
            EXPECT_EQ(::recv(fd, answer, sizeof(answer), MSG_WAITALL), wire::kFrameSize) << c.name;
        }
        EXPECT_TRUE(closedByPeer(fd)) << c.name;
        ::close(fd);
    }

    // A sender that keeps sending and never reads its answers is cut off, not buffered for.
    {
        const int fd = rawConnect(path);
        ASSERT_GE(fd, 0);
        QByteArray burst;
        // The frames are joined into one block so that each round asks for 256 answers, none of
        // which is ever read.
        for (int i = 0; i < 256; ++i)
            burst += sendFrame(quint32(i), peer::Combine, i, 0);
        bool cutOff = false;
        for (int round = 0; round < 4000 && !cutOff; ++round) { // at most 32 MB
            pollfd p = {fd, POLLOUT, 0};
            // Three signs count as being cut off: no room to write for 10 seconds, an error or
            // hang-up on the socket, and a failed send.
            cutOff = ::poll(&p, 1, 10000) <= 0 || (p.revents & (POLLERR | POLLHUP)) ||
                     ::send(fd, burst.constData(), size_t(burst.size()), MSG_NOSIGNAL) < 0;
        }
        EXPECT_TRUE(cutOff);
        ::close(fd);
    }

    // Senders past the limit are turned away; those let in are served.
    std::vector<int> fds;
    // All descriptors stay open, so the last eight connections arrive while the first 32 are still
    // in use.
    for (int i = 0; i < 40; ++i)
        fds.push_back(rawConnect(path));
    const QByteArray ask = sendFrame(7, peer::Combine, 4, 2);
    // Asking on the first connection after all 40 were made shows that the surplus ones did not
    // push out an earlier one.
    ASSERT_EQ(::send(fds.front(), ask.constData(), size_t(ask.size()), MSG_NOSIGNAL), ask.size());
    QByteArray answer(wire::kFrameSize, '\0');
    ASSERT_EQ(::recv(fds.front(), answer.data(), size_t(answer.size()), MSG_WAITALL), wire::kFrameSize);
    const auto answered = wire::decode(answer.constData());
    ASSERT_TRUE(answered);
    // A reply carries the handler's result in wParam; here 4 * 1000 + 2 gives 4002.
    EXPECT_EQ(answered->wParam, 4002);
    for (size_t i = 32; i < fds.size(); ++i)
        EXPECT_TRUE(closedByPeer(fds[i])) << "connection " << i;
    for (int fd : fds)
        ::close(fd);

    // With the test's own connections closed, an ordinary send must get a place again and its
    // usual answer.
    const SendResult after = SendMessage(*FindWindow(kPeerClass, kPeerCaption), peer::Combine, 1, 1);
    EXPECT_EQ(after.status, SendStatus::Ok) << after.errorText().toStdString();
    EXPECT_EQ(after.result, 1001);
}

TEST(RemoteWindow, AConnectionFromAnotherUserIsDroppedUnheard)
{
    // Only root may switch to another user id, so the test is skipped for everyone else.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    int handled = 0;
    MessageWindow window([&](quint32, WParam, LParam) { return LResult(++handled); });
    ASSERT_TRUE(window.publish(u"TfrmMain"_s, u"Morvane CRM"_s));
    const QString path = windowSocketPath(windowSocketFolder(), u"TfrmMain"_s, u"Morvane CRM"_s);
    const QByteArray ask = sendFrame(1, WM_USER, 0, 0);

    struct Case
    {
        uid_t uid;
        int exitCode; // 0: dropped, 1: answered
    };
    // The second case makes the same attempt as the window's own user. Without it, a window that
    // answered nobody would pass as well.
    for (const Case c : {Case{65534, 0}, Case{0, 1}}) {
        const int code = morvane::test::exitCodeAsUser(c.uid, [&] {
            const int fd = morvane::test::connectLocalSocket(path);
            // The codes 11 to 13 mark a step that failed before there was a verdict, so they
            // cannot be taken for 0 or 1.
            if (fd < 0)
                return 11;
            if (::send(fd, ask.constData(), size_t(ask.size()), MSG_NOSIGNAL) != ask.size())
                return 12;
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                return 13;
            char answer[wire::kFrameSize];
            // A full frame means that the message was answered. A dropped connection ends earlier
            // with fewer bytes or an error, and gives 0.
            return ::recv(fd, answer, sizeof(answer), MSG_WAITALL) == wire::kFrameSize ? 1 : 0;
        });
        EXPECT_EQ(code, c.exitCode) << "uid " << c.uid;
    }
    // Of the two messages only the one from the window's own user may reach the handler.
    EXPECT_EQ(handled, 1);
}

// Sets environment variables for one scope; a null value unsets one.
class ScopedEnv
{
public:
    // Each old value is saved before the variable changes, and the destructor puts it back. A null
    // array in m_saved marks a variable that was not set and has to be unset again.
    ScopedEnv(std::initializer_list<std::pair<const char *, QString>> values)
    {
        for (const auto &[name, value] : values) {
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, QFile::encodeName(value));
        }
    }
    ~ScopedEnv()
    {
        for (const auto &[name, value] : m_saved)
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
    }

private:
    // The names are kept as bare pointers and must outlive the object, as string literals do.
    std::vector<std::pair<const char *, QByteArray>> m_saved;
};

TEST(RemoteWindow, WithoutARuntimeFolderTheSocketsLiveInTheUsersOwnCache)
{
    const QString scratch = morvane::test::scratchDir() + u"/folders"_s;
    QDir().mkpath(scratch + u"/run"_s);
    QFile::setPermissions(scratch + u"/run"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // What another user may leave in the shared temporary folder.
    const QString squatted = QDir::tempPath() + u"/morvane-windows-%1"_s.arg(::geteuid());
    QDir().mkpath(squatted);
    QFile::setPermissions(squatted, QFileDevice::Permissions(0x7777));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(squatted).constData(), 65534, 65534), 0);
    }

    const QString null;
    // The 64 extra characters use up so much of the 108 bytes that Linux allows for a socket path
    // that the rest of the name no longer fits.
    const QString tooLong = scratch + u'/' + QString(64, u'x');
    const struct
    {
        const char *name;
        QString runtime, cache, home;
        QString folder; // a prefix of the folder; empty: refused
        QString error;  // part of the error when refused
    } cases[] = {
        {"runtime folder", scratch + u"/run"_s, null, null, scratch + u"/run/morvane-windows"_s, {}},
        {"no runtime folder: the cache folder",
         null,
         scratch + u"/cache"_s,
         null,
         scratch + u"/cache/morvane-windows-"_s,
         {}},
        {"no runtime or cache folder: the home's cache",
         null,
         null,
         scratch + u"/home"_s,
         scratch + u"/home/.cache/morvane-windows-"_s,
         {}},
        {"a relative runtime folder is ignored",
         u"run"_s,
         scratch + u"/cache"_s,
         null,
         scratch + u"/cache/morvane-windows-"_s,
         {}},
        {"too long for a socket name", tooLong, null, null, {}, u"too long"_s},
    };
    for (const auto &c : cases) {
        // The folder has to exist, so that its length and not its absence is the reason for the
        // refusal.
        if (c.runtime == tooLong)
            QDir().mkpath(tooLong);
        // Lives until the end of this round and restores the variables also when the round ends
        // early through continue or a failed ASSERT.
        const ScopedEnv env{{"XDG_RUNTIME_DIR", c.runtime}, {"XDG_CACHE_HOME", c.cache}, {"HOME", c.home}};
        QString error;
        const QString folder = windowSocketFolder(&error);
        // Declared after env and so destroyed before it, while the variables still point to the
        // folder in which it was published.
        MessageWindow window([](quint32, WParam w, LParam) { return LResult(w + 1); });
        QString publishError;
        const bool published = window.publish(u"TfrmMain"_s, u"Morvane CRM"_s, &publishError);
        if (c.folder.isEmpty()) {
            EXPECT_TRUE(folder.isEmpty()) << c.name;
            EXPECT_TRUE(error.contains(c.error)) << c.name << ": " << error.toStdString();
            EXPECT_FALSE(published) << c.name;
            EXPECT_TRUE(publishError.contains(c.error)) << c.name << ": " << publishError.toStdString();
            continue;
        }
        EXPECT_TRUE(folder.startsWith(c.folder))
            << c.name << ": " << folder.toStdString() << error.toStdString();
        // lstat does not follow a symbolic link, so a link in place of the folder would fail the
        // directory check.
        struct stat st = {};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.name;
        // The mask takes in the set-user, set-group and sticky bits too, so the mode must be
        // exactly 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << c.name;
        ASSERT_TRUE(published) << c.name << ": " << publishError.toStdString();
        const auto found = FindWindow(u"TfrmMain"_s, u"Morvane CRM"_s);
        ASSERT_TRUE(found) << c.name;
        EXPECT_TRUE(found->socketPath().startsWith(folder + u'/')) << c.name;
        EXPECT_EQ(SendMessage(*found, WM_USER, 41, 0).result, 42) << c.name;
    }
}

TEST(RemoteWindow, OnlyAPrivateFolderOfThisUserHoldsTheSockets)
{
    const QString runtime = morvane::test::scratchDir() + u"/open-run"_s;
    QDir().mkpath(runtime + u"/morvane-windows"_s);
    // Others may read and enter this folder but not write to it, and that alone must be enough for
    // a refusal.
    QFile::setPermissions(runtime + u"/morvane-windows"_s, QFile::ReadOwner | QFile::WriteOwner |
                                                               QFile::ExeOwner | QFile::ReadOther |
                                                               QFile::ExeOther);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    MessageWindow window;
    QString error;
    // The checks before the variable is set back are of the EXPECT kind, which goes on after a
    // failure, so the later qputenv is reached in any case.
    EXPECT_FALSE(window.publish(u"TfrmMain"_s, u"Morvane CRM"_s, &error));
    EXPECT_TRUE(error.contains(u"private"_s)) << error.toStdString();
    EXPECT_FALSE(FindWindow(u"TfrmMain"_s, u"Morvane CRM"_s));
    qputenv("XDG_RUNTIME_DIR", saved);

    int pair[2];
    // Both ends of the pair belong to this process, so its own user id must match and the next
    // higher one must not.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(peerUserMatches(pair[0], ::geteuid()));
    EXPECT_FALSE(peerUserMatches(pair[0], ::geteuid() + 1));
    ::close(pair[0]);
    ::close(pair[1]);
}

} // namespace
