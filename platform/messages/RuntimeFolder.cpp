#include "RuntimeFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace morvane::messages {

namespace {

bool privateFolder(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = u"cannot create %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st = {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        if (error)
            *error = u"%1 is not a private folder of this user; refusing to use it"_s.arg(path);
        return false;
    }
    return true;
}

} // namespace

QString windowSocketFolder(QString *error)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path = !runtime.isEmpty() ? runtime + u"/morvane-windows"_s
                                            : QDir::tempPath() + u"/morvane-windows-%1"_s.arg(::geteuid());
    return privateFolder(path, error) ? path : QString();
}

QString windowSocketPath(const QString &folder, const QString &className, const QString &caption)
{
    // Captions may hold any text; a hash keeps the file name short and safe.
    const QByteArray name = className.toUtf8() + '\0' + caption.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex();
    return folder + u'/' + QString::fromLatin1(hash) + u".sock"_s;
}

bool peerUserMatches(int socketFd, uid_t uid)
{
    struct ucred cred = {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == uid;
}

} // namespace morvane::messages
