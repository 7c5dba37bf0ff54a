#include "WindowServer.h"

#include "MessageWindow.h"
#include "RemoteWindow.h"
#include "RuntimeFolder.h"
#include "SocketIo.h"
#include "WireFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

using namespace Qt::StringLiterals;

namespace morvane::messages {

namespace {

// Read in bounded bites, so one sender that floods cannot starve the others or fill memory.
constexpr qsizetype kReadChunk = 32 * wire::kFrameSize;
// Replies a sender leaves unread; past this it is not listening and is dropped.
constexpr qsizetype kMaxUnsent = 64 * 1024;

// Taken while a name is taken over. The kernel lets it go with its process, so nothing can go
// stale, and nothing is written: a lock file's content would be synced to disk at every start.
class NameLock
{
public:
    explicit NameLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {}
    ~NameLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NameLock(const NameLock &) = delete;
    NameLock &operator=(const NameLock &) = delete;

    bool tryLock(int timeoutMs)
    {
        if (m_fd < 0)
            return false;
        const QDeadlineTimer deadline(timeoutMs);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                return false;
            QThread::msleep(5);
        }
        return true;
    }

private:
    int m_fd = -1;
};

int &busyInterval()
{
    static int ms = 1000;
    return ms;
}

QList<WindowServer *> &servers()
{
    static QList<WindowServer *> list;
    return list;
}

// Only a socket file is taken for the leftover of a program that died.
void removeStaleSocket(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::lstat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(native.constData());
}

} // namespace

int busyNoticeIntervalMs()
{
    return busyInterval();
}

void setBusyNoticeInterval(std::chrono::milliseconds interval)
{
    busyInterval() = int(std::clamp<qint64>(interval.count(), 10, 60000));
}

// One sender's connection to a published window. While a Send is being handled nothing more is
// read from it: what the sender adds waits in the socket, and the sender's writes slow down.
class IncomingConnection : public QObject
{
    Q_OBJECT
public:
    IncomingConnection(int fd, MessageWindow *window)
        : m_fd(fd), m_window(window), m_reader(new QSocketNotifier(fd, QSocketNotifier::Read, this)),
          m_writer(new QSocketNotifier(fd, QSocketNotifier::Write, this))
    {
        m_writer->setEnabled(false);
        connect(m_reader, &QSocketNotifier::activated, this, &IncomingConnection::readNow);
        connect(m_writer, &QSocketNotifier::activated, this, &IncomingConnection::flush);
        connect(&m_busyTimer, &QTimer::timeout, this, &IncomingConnection::sendBusy);
    }
    ~IncomingConnection() override { shut(); }

    int fd() const { return m_fd; }
    // The sender has gone and nothing it sent is left to handle.
    bool abandoned() const { return idle() && !io::stillOpen(m_fd); }
    bool idle() const { return !m_busy && m_fd >= 0; }
    bool busy() const { return m_busy; }

    void readNow()
    {
        if (!idle())
            return;
        if (!io::readAvailable(m_fd, m_buffer, kReadChunk)) {
            // The frames that came before the close are still handled.
            QPointer<IncomingConnection> alive(this);
            processFrames();
            if (alive)
                close();
            return;
        }
        processFrames();
    }

    // Detaches from the window; the object goes at the next return to the event loop, since it
    // may be in the middle of its own handler.
    void retire()
    {
        m_window = nullptr;
        shut();
        setParent(nullptr);
        deleteLater();
    }

    void sendBusy()
    {
        if (m_busy)
            write({wire::Kind::Busy, wire::Status::Handled, m_busySequence, 0, 0, 0});
    }

signals:
    void closed();

private:
    void processFrames()
    {
        QPointer<IncomingConnection> alive(this);
        while (alive && !m_busy && m_window && m_fd >= 0 && m_buffer.size() >= wire::kFrameSize) {
            const std::optional<wire::Frame> frame = wire::decode(m_buffer.constData());
            m_buffer.remove(0, wire::kFrameSize);
            if (!frame || (frame->kind != wire::Kind::Send && frame->kind != wire::Kind::Post)) {
                qWarning("morvane::messages: invalid frame from a sender; closing its connection");
                close();
                return;
            }
            handle(*frame, alive);
        }
        // Back to reading once the frames read are done with.
        if (alive && m_fd >= 0)
            m_reader->setEnabled(!m_busy);
    }

    void handle(const wire::Frame &frame, const QPointer<IncomingConnection> &alive)
    {
        const bool wantsReply = frame.kind == wire::Kind::Send;
        if (wantsReply) {
            m_busy = true;
            m_reader->setEnabled(false);
            m_busySequence = frame.sequence;
            m_busyTimer.start(busyNoticeIntervalMs());
        }
        wire::Status status = wire::Status::Handled;
        LResult result = 0;
        const QPointer<MessageWindow> window = m_window;
        try {
            result = window->dispatch(frame.message, frame.wParam, frame.lParam);
        } catch (const std::exception &e) {
            qCritical("morvane::messages: handler of message %u failed: %s", frame.message, e.what());
            status = wire::Status::HandlerFailed;
        } catch (...) {
            qCritical("morvane::messages: handler of message %u failed", frame.message);
            status = wire::Status::HandlerFailed;
        }
        if (!alive)
            return;
        m_busyTimer.stop();
        m_busy = false;
        if (wantsReply)
            write({wire::Kind::Reply, status, frame.sequence, frame.message,
                   status == wire::Status::Handled ? result : 0, 0});
    }

    void write(const wire::Frame &frame)
    {
        if (m_fd < 0)
            return;
        m_unsent += wire::encode(frame);
        if (m_unsent.size() > kMaxUnsent) {
            qWarning("morvane::messages: a sender does not read its replies; closing its connection");
            close();
            return;
        }
        flush();
    }

    void flush()
    {
        if (m_fd < 0)
            return;
        const qsizetype n = io::writeSome(m_fd, m_unsent.constData(), m_unsent.size());
        if (n < 0) {
            close();
            return;
        }
        m_unsent.remove(0, n);
        m_writer->setEnabled(!m_unsent.isEmpty());
    }

    void shut()
    {
        m_busyTimer.stop();
        m_reader->setEnabled(false);
        m_writer->setEnabled(false);
        io::closeFd(m_fd);
        m_fd = -1;
        m_buffer.clear();
        m_unsent.clear();
    }

    // Tells the server, which retires this connection.
    void close()
    {
        if (m_fd < 0)
            return;
        shut();
        emit closed();
    }

    int m_fd;
    QPointer<MessageWindow> m_window;
    QSocketNotifier *m_reader;
    QSocketNotifier *m_writer;
    QByteArray m_buffer;
    QByteArray m_unsent;
    QTimer m_busyTimer;
    bool m_busy = false;
    quint32 m_busySequence = 0;
};

std::unique_ptr<WindowServer> WindowServer::create(MessageWindow *window, const QString &className,
                                                   const QString &caption, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return nullptr;
    };
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        return fail(u"windows are published on the main thread only"_s);
    QString folderError;
    const QString folder = windowSocketFolder(&folderError);
    if (folder.isEmpty())
        return fail(folderError);
    const QString path = windowSocketPath(folder, className, caption);

    // Two programs publishing the same name at once must not both take over a stale file.
    NameLock lock(path + u".lock"_s);
    if (!lock.tryLock(2000))
        return fail(u"cannot lock %1.lock"_s.arg(path));

    if (localWindow(path))
        return fail(
            u"a window \"%1\" / \"%2\" is already published by this program"_s.arg(className, caption));
    int probe = -1;
    switch (io::connectTo(path, &probe)) {
    case io::ConnectResult::Connected:
        io::closeFd(probe);
        [[fallthrough]];
    case io::ConnectResult::Busy:
        return fail(u"a running program already has the window \"%1\" / \"%2\""_s.arg(className, caption));
    case io::ConnectResult::Refused:
        return fail(u"%1 belongs to another user"_s.arg(path));
    case io::ConnectResult::NoListener:
        break;
    }
    // Nobody listens: a file left by a program that died is removed.
    removeStaleSocket(path);

    QString listenError;
    const int fd = io::listenOn(path, &listenError);
    if (fd < 0)
        return fail(listenError);
    std::unique_ptr<WindowServer> server(new WindowServer(window, path, fd));
    servers().append(server.get());
    return server;
}

WindowServer::WindowServer(MessageWindow *window, const QString &path, int listenFd)
    : m_window(window), m_path(path), m_listenFd(listenFd),
      m_notifier(new QSocketNotifier(listenFd, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowServer::acceptPending);
}

WindowServer::~WindowServer()
{
    servers().removeAll(this);
    for (const QPointer<IncomingConnection> &c : std::as_const(m_connections))
        if (c)
            c->retire();
    m_notifier->setEnabled(false);
    ::unlink(QFile::encodeName(m_path).constData());
    io::closeFd(m_listenFd);
}

MessageWindow *WindowServer::localWindow(const QString &path)
{
    for (WindowServer *s : std::as_const(servers()))
        if (s->m_path == path && s->m_window)
            return s->m_window;
    return nullptr;
}

void WindowServer::acceptPending()
{
    // A readiness seen earlier may be stale (the connection was taken while a sender waited):
    // accepting never waits, it only takes what is there.
    for (;;) {
        int fd = -1;
        const io::AcceptResult result = io::acceptOne(m_listenFd, &fd);
        if (result == io::AcceptResult::NoneWaiting)
            return;
        if (result == io::AcceptResult::Failed) {
            qWarning("morvane::messages: cannot accept a connection: %s", std::strerror(errno));
            // Out of descriptors, say: the waiting connection stays ready, so pause instead of spinning.
            m_notifier->setEnabled(false);
            QTimer::singleShot(100, this, [this] { m_notifier->setEnabled(true); });
            return;
        }
        if (!peerUserMatches(fd, ::geteuid())) {
            qWarning("morvane::messages: refused a connection from another user");
            io::closeFd(fd);
            continue;
        }
        m_connections.removeAll(nullptr);
        if (m_connections.size() >= kMaxConnections) {
            // Senders that left without being noticed yet make room first.
            const QList<QPointer<IncomingConnection>> open = m_connections;
            for (const QPointer<IncomingConnection> &c : open)
                if (c && c->abandoned())
                    dropConnection(c);
        }
        if (m_connections.size() >= kMaxConnections) {
            qWarning("morvane::messages: too many senders at once; refused one");
            io::closeFd(fd);
            continue;
        }
        auto *connection = new IncomingConnection(fd, m_window);
        connection->setParent(this);
        connect(connection, &IncomingConnection::closed, this,
                [this, connection] { dropConnection(connection); });
        m_connections.append(connection);
    }
}

void WindowServer::dropConnection(IncomingConnection *connection)
{
    m_connections.removeAll(connection);
    connection->retire();
}

std::vector<int> WindowServer::pollDescriptors()
{
    std::vector<int> fds;
    for (WindowServer *s : std::as_const(servers())) {
        fds.push_back(s->m_listenFd);
        for (const QPointer<IncomingConnection> &c : std::as_const(s->m_connections))
            if (c && c->idle())
                fds.push_back(c->fd());
    }
    return fds;
}

void WindowServer::service(int fd)
{
    // Looked up afresh: an earlier handler may have closed windows since the descriptors were taken.
    for (WindowServer *s : std::as_const(servers())) {
        if (s->m_listenFd == fd) {
            s->acceptPending();
            return;
        }
        for (const QPointer<IncomingConnection> &c : std::as_const(s->m_connections)) {
            if (c && c->idle() && c->fd() == fd) {
                c->readNow();
                return;
            }
        }
    }
}

void WindowServer::pulseBusy()
{
    for (WindowServer *s : std::as_const(servers()))
        for (const QPointer<IncomingConnection> &c : std::as_const(s->m_connections))
            if (c && c->busy())
                c->sendBusy();
}

} // namespace morvane::messages

#include "WindowServer.moc"
