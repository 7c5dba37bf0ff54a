#pragma once

#include <QByteArray>
#include <QString>

// Plain Unix-socket calls for the sending side, which must wait for replies without running the
// event loop (a nested loop would run posted messages in the middle of their poster's handler).
namespace morvane::messages::io {

enum class ConnectResult { Connected, NoListener, Busy, Refused };

// Connects to the socket file; the descriptor is non-blocking and close-on-exec.
// Refused: the listener runs as another user.
ConnectResult connectTo(const QString &path, int *fd);

// Writes all of `data`, waiting at most `timeoutMs` for room; false when the peer is gone or too slow.
bool writeAll(int fd, const QByteArray &data, int timeoutMs);

// Appends what can be read now; false when the peer has closed or the socket failed.
bool readAvailable(int fd, QByteArray &buffer);

// False when the peer has closed the connection (pending data does not count as closed).
bool stillOpen(int fd);

void closeFd(int fd);

} // namespace morvane::messages::io
