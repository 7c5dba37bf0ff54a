/*
 * Wraps the Unix stream-socket calls that a message sender and a published window need, and folds
 * errno into the few outcomes a caller can act on. A descriptor begins in connectTo, listenOn or
 * acceptOne and then belongs to the caller, who ends it with closeFd. Bytes move through
 * readAvailable, writeSome and writeAll; only writeAll may wait, inside poll. Full or empty socket
 * buffers are normal results here, kept apart from a peer that is gone.
 */
#include "SocketIo.h"

#include "RuntimeFolder.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace morvane::messages::io {

namespace {

// Refuses an empty path or one that would leave no room for the terminating zero: with the
// 108-byte sun_path of Linux, 107 bytes still fit and 108 do not.
bool addressOf(const QString &path, sockaddr_un *addr)
{
    const QByteArray native = QFile::encodeName(path);
    *addr = {};
    addr->sun_family = AF_UNIX;
    if (native.isEmpty() || native.size() > maxSocketPathLength())
        return false;
    // No zero is copied; the one that ends the path comes from clearing the struct above, and
    // chmod in listenOn relies on it.
    std::memcpy(addr->sun_path, native.constData(), size_t(native.size()));
    return true;
}

// Reads errno, so call it before close or anything else that may overwrite the value.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

qsizetype maxSocketPathLength()
{
    return qsizetype(sizeof(sockaddr_un::sun_path)) - 1;
}

ConnectResult connectTo(const QString &path, int *fd)
{
    *fd = -1;
    sockaddr_un addr;
    if (!addressOf(path, &addr))
        return ConnectResult::NoListener;

    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return ConnectResult::NoListener;
    // On Linux a non-blocking Unix stream connect finishes or fails at once, so there is no
    // pending state to wait for. A missing file (ENOENT) and a file nobody listens on
    // (ECONNREFUSED) both end as NoListener.
    if (::connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        // Saved first, since close may change errno.
        const int err = errno;
        ::close(s);
        // A full backlog means a live listener that is slow to accept.
        return err == EAGAIN ? ConnectResult::Busy : ConnectResult::NoListener;
    }
    if (!peerUserMatches(s, ::geteuid())) {
        ::close(s);
        return ConnectResult::Refused;
    }
    *fd = s;
    return ConnectResult::Connected;
}

// The order matters: bind creates the file, chmod narrows it, and only then does listen let anyone
// connect. An existing file makes bind fail, which is why WindowServer::create removes a stale one
// beforehand.
int listenOn(const QString &path, QString *error)
{
    sockaddr_un addr;
    if (!addressOf(path, &addr)) {
        *error = u"the socket path %1 is longer than the %2 bytes a socket name may have"_s.arg(path).arg(
            maxSocketPathLength());
        return -1;
    }
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) {
        *error = u"cannot create a socket: %1"_s.arg(systemError());
        return -1;
    }
    // The folder is private already; the mode keeps the file so should it ever move.
    if (::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        ::chmod(addr.sun_path, 0600) != 0 || ::listen(s, 16) != 0) {
        *error = u"cannot listen on %1: %2"_s.arg(path, systemError());
        ::close(s);
        return -1;
    }
    return s;
}

AcceptResult acceptOne(int listenFd, int *fd)
{
    for (;;) {
        *fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (*fd >= 0)
            return AcceptResult::Accepted;
        switch (errno) {
        // An interrupted call, or a connection that died in the queue, says nothing about the next
        // one, so try again.
        case EINTR:
        case ECONNABORTED:
            continue;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        // Where both names have one value, a second case label with it would not compile.
        case EWOULDBLOCK:
#endif
            return AcceptResult::NoneWaiting;
        default:
            // errno is left as accept4 set it, for the caller's warning.
            return AcceptResult::Failed;
        }
    }
}

// The timeout starts anew at each wait for room, so a peer that drains slowly can hold the call
// longer than timeoutMs in total. After false, part of the data may already have been sent.
bool writeAll(int fd, const QByteArray &data, int timeoutMs)
{
    qsizetype done = 0;
    while (done < data.size()) {
        // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which ends the
        // process by default.
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p = {fd, POLLOUT, 0};
            if (::poll(&p, 1, timeoutMs) <= 0 || (p.revents & (POLLERR | POLLHUP)))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

qsizetype writeSome(int fd, const char *data, qsizetype size)
{
    for (;;) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

// Stops at maxBytes with true and leaves the rest in the socket, so a notifier fires again for it.
// With a limit of 1024 that is two full chunks of 512. Bytes read before a close stay in the
// buffer even when the result is false.
bool readAvailable(int fd, QByteArray &buffer, qsizetype maxBytes)
{
    char chunk[512];
    qsizetype taken = 0;
    while (taken < maxBytes) {
        const ssize_t n = ::recv(fd, chunk, size_t(qMin<qsizetype>(sizeof(chunk), maxBytes - taken)), 0);
        if (n > 0) {
            buffer.append(chunk, n);
            taken += n;
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

// A hang-up alone is not taken as closed, since unread data may still be waiting. The peek
// decides: a byte means open, 0 means end of stream, and the byte stays in place for
// readAvailable.
bool stillOpen(int fd)
{
    pollfd p = {fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return true;
    if (p.revents & (POLLERR | POLLNVAL))
        return false;
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

void closeFd(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

} // namespace morvane::messages::io
