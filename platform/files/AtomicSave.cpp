#include "AtomicSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace morvane::files {

namespace {

std::atomic<unsigned> copyCounter{0};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool processIsGone(qint64 pid)
{
    // A process of another user answers EPERM: it is alive.
    return pid > 0 && pid != qint64(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

QString resolvedTarget(const QString &fileName)
{
    const QFileInfo info(fileName);
    return info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

void removeStaleCopies(const QString &fileName)
{
    const QFileInfo target(resolvedTarget(fileName));
    const QDir folder = target.absoluteDir();
    const QRegularExpression ours(u"^"_s + QRegularExpression::escape(target.fileName()) +
                                  u"\\.tmp-(\\d{1,10})-\\d{1,10}$"_s);
    const QStringList names =
        folder.entryList({target.fileName() + u".tmp-*"_s}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        if (match.hasMatch() && processIsGone(match.captured(1).toLongLong()))
            QFile::remove(folder.filePath(name));
    }
}

bool saveAtomically(const QString &fileName, QByteArrayView bytes, QString *error, std::optional<mode_t> mode)
{
    const QString target = resolvedTarget(fileName);
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    removeStaleCopies(target);

    struct stat existing
    {
    };
    const QByteArray targetPath = QFile::encodeName(target);
    const bool exists = ::stat(targetPath.constData(), &existing) == 0;
    const QString copy =
        target +
        u".tmp-%1-%2"_s.arg(qint64(::getpid())).arg(copyCounter.fetch_add(1, std::memory_order_relaxed));
    const QByteArray copyPath = QFile::encodeName(copy);

    int fd = ::open(copyPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
    if (fd < 0 && errno == EEXIST) { // left by an earlier process that had our pid
        ::unlink(copyPath.constData());
        fd = ::open(copyPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
    }
    if (fd < 0)
        return fail(systemError(errno));

    bool ok = writeAll(fd, bytes);
    int savedErrno = errno;
    if (ok && (mode || exists)) {
        ok = ::fchmod(fd, mode ? *mode : (existing.st_mode & 07777)) == 0;
        savedErrno = errno;
    }
    if (ok) {
        ok = ::fdatasync(fd) == 0;
        savedErrno = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && ::rename(copyPath.constData(), targetPath.constData()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    if (!ok) {
        ::unlink(copyPath.constData());
        return fail(systemError(savedErrno));
    }
    return true;
}

} // namespace morvane::files
