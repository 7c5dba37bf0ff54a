#include "SocketIo.h"

#include "RuntimeFolder.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane::messages::io {

ConnectResult connectTo(const QString &path, int *fd)
{
    *fd = -1;
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof(addr.sun_path)))
        return ConnectResult::NoListener;
    std::memcpy(addr.sun_path, native.constData(), native.size());

    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return ConnectResult::NoListener;
    if (::connect(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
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

bool writeAll(int fd, const QByteArray &data, int timeoutMs)
{
    qsizetype done = 0;
    while (done < data.size()) {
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

bool readAvailable(int fd, QByteArray &buffer)
{
    char chunk[512];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n > 0) {
            buffer.append(chunk, n);
            continue;
        }
        if (n == 0)
            return false;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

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
