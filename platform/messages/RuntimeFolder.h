#pragma once

#include <QString>

#include <sys/types.h>

namespace morvane::messages {

// The folder that holds the sockets of published windows: "morvane-windows" in XDG_RUNTIME_DIR,
// or, without one, "morvane-windows-<host>" in the user's own cache folder (XDG_CACHE_HOME or
// ~/.cache), where no other user can create it first. It is created with mode 0700 and refused
// (empty result, `error` set) unless it is a real folder of this user that no one else may enter,
// or when its socket paths would be too long for a socket name.
QString windowSocketFolder(QString *error = nullptr);

// The same for another kind of socket: `baseName` in XDG_RUNTIME_DIR, or "<baseName>-<host>" in the
// cache folder, with room for socket file names of up to `longestFileName` bytes.
QString privateRuntimeFolder(const QString &baseName, qsizetype longestFileName, QString *error = nullptr);

// The socket path of the window with this class name and caption in `folder`.
QString windowSocketPath(const QString &folder, const QString &className, const QString &caption);

// True when the process at the other end of the connected Unix socket runs as `uid`.
bool peerUserMatches(int socketFd, uid_t uid);

} // namespace morvane::messages
