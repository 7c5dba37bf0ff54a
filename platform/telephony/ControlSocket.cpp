/*
 * Lets another process of the same user drive a SimulatedProvider with lines of text over a local
 * socket. ControlServer::start claims the socket path and starts a thread on which a
 * ControlListener accepts clients; each becomes a ControlConnection that cuts its input into
 * lines, hands them to runControlCommand and writes back the reply. sendControlCommand is the
 * client end and reads until a line is "ok" or begins with "error: ". The control thread uses the
 * provider pointer directly, so the provider must outlive the server.
 */
#include "ControlSocket.h"

#include "RuntimeFolder.h"
#include "SimulatedProvider.h"
#include "SocketIo.h"

#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QThread>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

using namespace Qt::StringLiterals;
namespace io = morvane::messages::io;

namespace morvane::telephony {

namespace {

constexpr qsizetype kMaxLine = 1024;
constexpr int kMaxNameLength = 40;
constexpr int kWriteTimeoutMs = 1000;

QStringList failure(const QString &text)
{
    return {u"error: "_s + text};
}

// A failed conversion leaves 0 in value, which is also a valid device index, so callers must look
// at the result.
bool number(const QString &text, quint32 *value)
{
    bool ok = false;
    *value = text.toUInt(&ok);
    return ok;
}

// One client of the control socket; commands are answered in order, one line each way.
class ControlConnection : public QObject
{
public:
    ControlConnection(int fd, SimulatedProvider *provider, QObject *parent)
        : QObject(parent), m_fd(fd), m_provider(provider),
          m_reader(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        connect(m_reader, &QSocketNotifier::activated, this, &ControlConnection::readNow);
    }
    ~ControlConnection() override { io::closeFd(m_fd); }

private:
    // Input may arrive in pieces or as several lines at once: complete lines are answered in turn
    // and the rest waits in m_buffer for the next activation.
    void readNow()
    {
        const bool open = io::readAvailable(m_fd, m_buffer, kMaxLine + 1);
        for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
            const QString line = QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            const QStringList reply = runControlCommand(*m_provider, line);
            if (!io::writeAll(m_fd, (reply.join(u'\n') + u'\n').toUtf8(), kWriteTimeoutMs))
                return finish();
        }
        // Tested after the loop, so that commands sent just before the client closed are still
        // carried out. What is left in the buffer is an unfinished line, and one longer than
        // kMaxLine ends the connection.
        if (!open || m_buffer.size() > kMaxLine)
            finish();
    }

    void finish()
    {
        // This runs inside the notifier's own signal, so the object cannot be deleted on the spot.
        // Switching the notifier off keeps it from firing again before the deferred deletion.
        m_reader->setEnabled(false);
        deleteLater();
    }

    int m_fd;
    SimulatedProvider *m_provider;
    QSocketNotifier *m_reader;
    QByteArray m_buffer;
};

} // namespace

QStringList runControlCommand(SimulatedProvider &provider, const QString &line)
{
    const QStringList words = line.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return failure(u"empty command"_s);
    const QString command = words[0].toLower();
    // The branches test the argument count together with the command word, so "ring 0" matches
    // none of them and is reported by the last line.
    const qsizetype args = words.size() - 1;
    QString error;
    quint32 value = 0;
    if (command == u"list" && args == 0)
        return provider.list() << u"ok"_s;
    if (command == u"ring" && (args == 2 || args == 3)) {
        if (!number(words[1], &value))
            return failure(u"not a device index: "_s + words[1]);
        // An index too large for int turns negative, 4294967295 into -1, and the provider rejects
        // it as a device that does not exist. A returned handle of 0 means failure.
        const quint32 call = provider.ring(int(value), words[2], &error, args == 3 ? words[3] : QString());
        return call ? QStringList{u"call %1"_s.arg(call), u"ok"_s} : failure(error);
    }
    if ((command == u"answer" || command == u"busy" || command == u"hangup") && args == 1) {
        if (!number(words[1], &value))
            return failure(u"not a call handle: "_s + words[1]);
        const bool done = command == u"answer" ? provider.remoteAnswer(value, &error)
                          : command == u"busy" ? provider.remoteBusy(value, &error)
                                               : provider.remoteHangUp(value, &error);
        return done ? QStringList{u"ok"_s} : failure(error);
    }
    if (command == u"digits" && args == 2) {
        if (!number(words[1], &value))
            return failure(u"not a call handle: "_s + words[1]);
        return provider.sendDigits(value, words[2], &error) ? QStringList{u"ok"_s} : failure(error);
    }
    if (command == u"transfer" && args == 2) {
        if (!number(words[1], &value))
            return failure(u"not a device index: "_s + words[1]);
        const QString how = words[2].toLower();
        TransferOutcome outcome;
        if (how == u"succeeds")
            outcome = TransferOutcome::Succeeds;
        else if (how == u"fails")
            outcome = TransferOutcome::Fails;
        else if (how == u"noreply")
            outcome = TransferOutcome::NoReply;
        else
            return failure(u"a transfer succeeds, fails or gets no reply (noreply)"_s);
        return provider.setTransferOutcome(int(value), outcome, &error) ? QStringList{u"ok"_s}
                                                                        : failure(error);
    }
    return failure(u"unknown command or wrong arguments: "_s + line.trimmed().left(80));
}

QString controlSocketPath(const QString &name, QString *error)
{
    // A name can hold neither a slash nor a dot, so the path stays inside the runtime folder.
    static const QRegularExpression valid(u"^[A-Za-z0-9_-]{1,%1}$"_s.arg(kMaxNameLength));
    if (!valid.match(name).hasMatch()) {
        *error = u"a control name is 1 to %1 letters, digits, '-' or '_'"_s.arg(kMaxNameLength);
        return {};
    }
    // The longest file name used in the folder carries both suffixes: 40 + 5 + 5 = 50 characters.
    const QString folder = messages::privateRuntimeFolder(u"morvane-telephony"_s, kMaxNameLength + 5 + 5,
                                                          error); // ".sock", ".lock"
    return folder.isEmpty() ? QString() : folder + u'/' + name + u".sock"_s;
}

std::unique_ptr<ControlServer> ControlServer::start(SimulatedProvider *provider, const QString &name,
                                                    QString *error)
{
    const QString path = controlSocketPath(name, error);
    if (path.isEmpty())
        return nullptr;
    // Covers the probe, the removal of a stale file and the new listen. Without the lock, two
    // processes starting together could both find no listener, and the second would remove the
    // socket of the first. It is released when start returns; from then on the listening socket
    // shows that the name is taken.
    QLockFile lock(path + u".lock"_s);
    if (!lock.tryLock(2000)) {
        *error = u"cannot lock %1.lock"_s.arg(path);
        return nullptr;
    }
    int probe = -1;
    switch (io::connectTo(path, &probe)) {
    case io::ConnectResult::Connected:
        io::closeFd(probe);
        [[fallthrough]];
    case io::ConnectResult::Busy:
        *error = u"another process already serves the control name %1"_s.arg(name);
        return nullptr;
    case io::ConnectResult::Refused:
        *error = u"%1 belongs to another user"_s.arg(path);
        return nullptr;
    case io::ConnectResult::NoListener:
        break;
    }
    // Nobody listens: only a socket file left by a process that died is taken away.
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    // lstat looks at the entry itself, so a symbolic link or an ordinary file at this path is left
    // alone.
    if (::lstat(native.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(native.constData());
    const int fd = io::listenOn(path, error);
    if (fd < 0)
        return nullptr;
    // make_unique cannot reach the private constructor. The descriptor passes to the server, whose
    // listener closes it.
    return std::unique_ptr<ControlServer>(new ControlServer(provider, path, fd));
}

namespace {

// Accepts the connections of the control socket, on the control thread.
class ControlListener : public QObject
{
public:
    ControlListener(SimulatedProvider *provider, int fd, QObject *parent)
        : QObject(parent), m_provider(provider), m_fd(fd),
          m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        connect(m_notifier, &QSocketNotifier::activated, this, &ControlListener::acceptPending);
    }
    ~ControlListener() override
    {
        // Stops the watching before the descriptor is closed, since its number may soon belong to
        // another file.
        m_notifier->setEnabled(false);
        io::closeFd(m_fd);
    }

private:
    void acceptPending()
    {
        // One activation can stand for several waiting clients, so the loop goes on until none is
        // left.
        for (;;) {
            int fd = -1;
            switch (io::acceptOne(m_fd, &fd)) {
            case io::AcceptResult::NoneWaiting:
                return;
            case io::AcceptResult::Failed:
                qWarning("morvane::telephony: cannot accept a control connection");
                return;
            case io::AcceptResult::Accepted:
                break;
            }
            // Checked before a ControlConnection exists, so no command from another user is read.
            if (!messages::peerUserMatches(fd, ::geteuid())) {
                qWarning("morvane::telephony: refused a control connection from another user");
                io::closeFd(fd);
                continue;
            }
            // The listener is the parent, so a connection that has not finished by itself is
            // deleted with it.
            new ControlConnection(fd, m_provider, this);
        }
    }

    SimulatedProvider *m_provider;
    int m_fd;
    QSocketNotifier *m_notifier;
};

} // namespace

ControlServer::ControlServer(SimulatedProvider *provider, const QString &path, int fd)
    : m_path(path), m_thread(std::make_unique<QThread>()), m_home(std::make_unique<QObject>())
{
    m_thread->setObjectName(u"telephony control"_s);
    m_home->moveToThread(m_thread.get());
    // The thread must run before the blocking call below, which would otherwise wait forever.
    m_thread->start();
    QObject *home = m_home.get();
    // The listener is created on the control thread because its notifier works on the thread it
    // belongs to.
    QMetaObject::invokeMethod(
        home, [=] { new ControlListener(provider, fd, home); }, Qt::BlockingQueuedConnection);
}

ControlServer::~ControlServer()
{
    // The listener and its connections close their sockets on their own thread.
    QObject *home = m_home.get();
    // Waits for a command that is still running. The server must therefore not be destroyed on the
    // control thread, where this call would wait for itself.
    QMetaObject::invokeMethod(
        home, [home] { qDeleteAll(home->children()); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    ::unlink(QFile::encodeName(m_path).constData());
}

bool sendControlCommand(const QString &name, const QString &line, QStringList *reply, QString *error,
                        int timeoutMs)
{
    // The server would take a line break inside the text for the end of one command and the start
    // of another.
    if (line.contains(u'\n') || line.size() > kMaxLine) {
        *error = u"a command is one line of at most %1 characters"_s.arg(kMaxLine);
        return false;
    }
    const QString path = controlSocketPath(name, error);
    if (path.isEmpty())
        return false;
    int fd = -1;
    switch (io::connectTo(path, &fd)) {
    case io::ConnectResult::Connected:
        break;
    case io::ConnectResult::Refused:
        *error = u"%1 belongs to another user"_s.arg(path);
        return false;
    default:
        *error = u"no process serves the control name %1"_s.arg(name);
        return false;
    }
    // Set before the write, so the time spent writing is taken off the time left for the reply.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool done = false;
    bool ok = false;
    if (io::writeAll(fd, (line + u'\n').toUtf8(), timeoutMs)) {
        QByteArray buffer;
        while (!done) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p = {fd, POLLIN, 0};
            // After a timeout or an interrupting signal the loop returns to the deadline check,
            // which decides whether to go on.
            if (::poll(&p, 1, int(left.count())) <= 0)
                continue;
            const bool open = io::readAvailable(fd, buffer, 64 * 1024);
            for (qsizetype end = buffer.indexOf('\n'); end >= 0 && !done; end = buffer.indexOf('\n')) {
                const QString text = QString::fromUtf8(buffer.left(end));
                buffer.remove(0, end + 1);
                if (text == u"ok") {
                    done = ok = true;
                } else if (text.startsWith(u"error: ")) {
                    *error = text.mid(7);
                    done = true;
                } else {
                    // Lines collected so far stay in reply even if the command then fails or the
                    // time runs out.
                    reply->append(text);
                }
            }
            // A server that closes without a final line leaves done false, which is reported below
            // as no answer.
            if (!open)
                break;
        }
    }
    io::closeFd(fd);
    if (!done)
        *error = u"the process serving %1 did not answer"_s.arg(name);
    return ok;
}

} // namespace morvane::telephony
