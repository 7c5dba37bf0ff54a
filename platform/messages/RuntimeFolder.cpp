/*
 * Chooses the per-user folder for socket files, makes sure it is private and names the sockets in
 * it. privateRuntimeFolder takes the runtime folder from the environment or falls back to the
 * cache folder, checks the path length before it creates anything, and verifies the result. Its
 * failures give an empty path and fill the optional error text. peerUserMatches stands apart and
 * checks who is at the other end of a connected socket.
 */
#include "RuntimeFolder.h"

#include "SocketIo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace morvane::messages {

namespace {

// Socket file names: 24 hex digits and ".sock", short enough to leave room for a deep home folder.
constexpr qsizetype kHashDigits = 24;
// 24 digits and the 5 characters of ".sock" make 29.
constexpr qsizetype kSocketNameLength = kHashDigits + 5;

// Always false, so that a failing check can report and return in one statement.
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Anything that already exists under the name counts as success, even a file or a link;
// privateFolder inspects what is really there.
bool makeFolder(const QByteArray &native, const QString &path, QString *error)
{
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return setError(error,
                        u"cannot create %1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

bool privateFolder(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    if (!makeFolder(native, path, error))
        return false;
    struct stat st = {};
    // lstat does not follow links, so a symbolic link fails the folder test even when it points to
    // a good folder. No group or other permission bit may be set: 0700 passes, 0750 leaves 050 and
    // is refused.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        return setError(error, u"%1 is not a private folder of this user; refusing to use it"_s.arg(path));
    return true;
}

// The folders above the socket folder, created for this user only where they are missing.
bool makeParents(const QString &path, QString *error)
{
    // The search starts after the root slash and stops before the last name. For /home/u/.cache/x
    // it makes /home, /home/u and /home/u/.cache, and leaves x to privateFolder.
    for (qsizetype slash = path.indexOf(u'/', 1); slash > 0; slash = path.indexOf(u'/', slash + 1))
        if (!makeFolder(QFile::encodeName(path.left(slash)), path.left(slash), error))
            return false;
    return true;
}

QString absoluteEnv(const char *name)
{
    // A relative value counts as unset, since its meaning would change with the working directory.
    const QString value = qEnvironmentVariable(name);
    return value.startsWith(u'/') ? value : QString();
}

QString homeFolder()
{
    const QString home = absoluteEnv("HOME");
    if (!home.isEmpty())
        return home;
    // The effective user is also the one privateFolder demands as owner.
    const passwd *pw = ::getpwuid(::geteuid());
    return pw && pw->pw_dir ? QFile::decodeName(pw->pw_dir) : QString();
}

// A home shared between machines holds the sockets of each apart.
QString hostTag()
{
    QString tag;
    // The name is cut to 16 characters first and then filtered to ASCII, so "büro-pc" becomes
    // "bro-pc".
    for (const QChar c : QSysInfo::machineHostName().left(16))
        if (c.isLetterOrNumber() && c.unicode() < 128)
            tag += c;
        else if (c == u'-' || c == u'.' || c == u'_')
            tag += c;
    return tag.isEmpty() ? u"localhost"_s : tag;
}

} // namespace

QString windowSocketFolder(QString *error)
{
    return privateRuntimeFolder(u"morvane-windows"_s, kSocketNameLength, error);
}

QString privateRuntimeFolder(const QString &baseName, qsizetype longestFileName, QString *error)
{
    QString path;
    const QString runtime = absoluteEnv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        path = runtime + u'/' + baseName;
    } else {
        // Not the shared temporary folder: another user could take the name there first.
        QString cache = absoluteEnv("XDG_CACHE_HOME");
        if (cache.isEmpty()) {
            const QString home = homeFolder();
            if (home.isEmpty()) {
                setError(error, u"neither XDG_RUNTIME_DIR nor a home folder is known"_s);
                return {};
            }
            cache = home + u"/.cache"_s;
        }
        path = cache + u'/' + baseName + u'-' + hostTag();
    }
    // Counted in encoded bytes, since a non-ASCII character can take several; the 1 is the slash.
    // /run/user/1000/morvane-windows has 30 bytes, so its sockets need 30 + 1 + 29 = 60.
    const qsizetype longest = QFile::encodeName(path).size() + 1 + longestFileName;
    if (longest > io::maxSocketPathLength()) {
        setError(error, u"the runtime folder %1 is too long for socket names: they would take %2 bytes, "
                        u"at most %3 are possible; set XDG_RUNTIME_DIR to a shorter folder"_s.arg(path)
                            .arg(longest)
                            .arg(io::maxSocketPathLength()));
        return {};
    }
    // Parents are made only for the cache folder; a runtime folder named by the environment must
    // already exist, or privateFolder fails.
    if (runtime.isEmpty() && !makeParents(path, error))
        return {};
    return privateFolder(path, error) ? path : QString();
}

// The zero byte marks where the class name ends: without it "ab" with "c" and "a" with "bc" would
// share a socket. Finder and publisher must pass exactly the same strings to arrive at the same
// file.
QString windowSocketPath(const QString &folder, const QString &className, const QString &caption)
{
    // Captions may hold any text; a hash keeps the file name short and safe.
    const QByteArray name = className.toUtf8() + '\0' + caption.toUtf8();
    const QByteArray hash =
        QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(kHashDigits);
    return folder + u'/' + QString::fromLatin1(hash) + u".sock"_s;
}

// The kernel supplies the peer's user id, so the peer cannot simply claim one. A failed query
// counts as no match.
bool peerUserMatches(int socketFd, uid_t uid)
{
    struct ucred cred = {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    return cred.uid == uid;
}

} // namespace morvane::messages
