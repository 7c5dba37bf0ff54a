#pragma once

#include <QByteArray>
#include <QString>

// Plain Unix-socket calls for both ends. Every descriptor is non-blocking: the main thread serves
// the sockets and must never wait on one, whatever a peer does or leaves undone.
namespace morvane::messages::io {

enum class ConnectResult { Connected, NoListener, Busy, Refused };

// The longest socket path the system accepts (the size of sun_path less its terminating zero).
qsizetype maxSocketPathLength();

// Connects to the socket file; the descriptor is non-blocking and close-on-exec.
// Refused: the listener runs as another user.
ConnectResult connectTo(const QString &path, int *fd);

// A non-blocking, close-on-exec listening socket at `path`, readable and writable by its owner only.
// -1 with `error` set on failure.
int listenOn(const QString &path, QString *error);

enum class AcceptResult { Accepted, NoneWaiting, Failed };

// Takes one waiting connection, non-blocking and close-on-exec, without ever waiting for one.
AcceptResult acceptOne(int listenFd, int *fd);

// Writes all of `data`, waiting at most `timeoutMs` for room; false when the peer is gone or too slow.
bool writeAll(int fd, const QByteArray &data, int timeoutMs);

// Writes what fits now; the number of bytes taken (0 when there is no room), -1 when the peer is gone.
qsizetype writeSome(int fd, const char *data, qsizetype size);

// Appends at most `maxBytes` of what can be read now; false when the peer has closed or the
// socket failed.
bool readAvailable(int fd, QByteArray &buffer, qsizetype maxBytes);

// False when the peer has closed the connection (pending data does not count as closed).
bool stillOpen(int fd);

void closeFd(int fd);

} // namespace morvane::messages::io
