#include "WindowServer.h"

#include "MessageWindow.h"
#include "RemoteWindow.h"
#include "RuntimeFolder.h"
#include "SocketIo.h"
#include "WireFrame.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace morvane::messages {

namespace {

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

} // namespace

int busyNoticeIntervalMs()
{
    return busyInterval();
}

void setBusyNoticeInterval(std::chrono::milliseconds interval)
{
    busyInterval() = int(std::clamp<qint64>(interval.count(), 10, 60000));
}

// One sender's connection to a published window.
class IncomingConnection : public QObject
{
    Q_OBJECT
public:
    IncomingConnection(QLocalSocket *socket, MessageWindow *window) : m_socket(socket), m_window(window)
    {
        m_socket->setParent(this);
        connect(m_socket, &QLocalSocket::readyRead, this, &IncomingConnection::onReadyRead);
        connect(m_socket, &QLocalSocket::disconnected, this, &IncomingConnection::closed);
        connect(&m_busyTimer, &QTimer::timeout, this, &IncomingConnection::sendBusy);
    }

    int fd() const { return int(m_socket->socketDescriptor()); }
    bool idle() const { return !m_busy && m_socket->state() == QLocalSocket::ConnectedState; }
    bool busy() const { return m_busy; }
    void readNow() { m_socket->waitForReadyRead(0); }

    // Detaches from the window; the object goes at the next return to the event loop, since it
    // may be in the middle of its own signal.
    void retire()
    {
        m_window = nullptr;
        m_busyTimer.stop();
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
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
    void onReadyRead()
    {
        m_buffer += m_socket->readAll();
        processFrames();
    }

    void processFrames()
    {
        QPointer<IncomingConnection> alive(this);
        while (alive && !m_busy && m_window && m_buffer.size() >= wire::kFrameSize) {
            const std::optional<wire::Frame> frame = wire::decode(m_buffer.constData());
            m_buffer.remove(0, wire::kFrameSize);
            if (!frame || (frame->kind != wire::Kind::Send && frame->kind != wire::Kind::Post)) {
                qWarning("morvane::messages: invalid frame from a sender; closing its connection");
                m_buffer.clear();
                m_socket->abort();
                return;
            }
            handle(*frame, alive);
        }
    }

    void handle(const wire::Frame &frame, const QPointer<IncomingConnection> &alive)
    {
        const bool wantsReply = frame.kind == wire::Kind::Send;
        if (wantsReply) {
            m_busy = true;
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
        if (m_socket->state() != QLocalSocket::ConnectedState)
            return;
        m_socket->write(wire::encode(frame));
        m_socket->flush();
    }

    QLocalSocket *m_socket;
    QPointer<MessageWindow> m_window;
    QByteArray m_buffer;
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
    QLockFile lock(path + u".lock"_s);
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
    QLocalServer::removeServer(path);

    std::unique_ptr<WindowServer> server(new WindowServer(window, path));
    server->m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->m_server->listen(path))
        return fail(u"cannot listen on %1: %2"_s.arg(path, server->m_server->errorString()));
    servers().append(server.get());
    return server;
}

WindowServer::WindowServer(MessageWindow *window, const QString &path)
    : m_window(window), m_path(path), m_server(new QLocalServer)
{
    connect(m_server, &QLocalServer::newConnection, this, &WindowServer::acceptPending);
}

WindowServer::~WindowServer()
{
    servers().removeAll(this);
    for (const QPointer<IncomingConnection> &c : std::as_const(m_connections))
        if (c)
            c->retire();
    disconnect(m_server, nullptr, this, nullptr);
    m_server->close();
    m_server->deleteLater();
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
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerUserMatches(int(socket->socketDescriptor()), ::geteuid())) {
            qWarning("morvane::messages: refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new IncomingConnection(socket, m_window);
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
        fds.push_back(int(s->m_server->socketDescriptor()));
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
        if (int(s->m_server->socketDescriptor()) == fd) {
            s->m_server->waitForNewConnection(0);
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
