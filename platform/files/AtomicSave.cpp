/*
 * Writes new content to a temporary copy in the target's folder and renames it into place. The
 * constructor resolves a link, sweeps stale copies, notes the target's permissions and opens the
 * copy; commit() then flushes, sets the mode, syncs and renames, in that order. m_copy is
 * non-empty while there may be a copy to remove, which is how discard() knows whether to unlink. A
 * failure to open stays in m_error until commit() reports it.
 */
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

// Tells apart the copies one process makes, so two writers for the same target get different
// names.
std::atomic<unsigned> copyCounter{0};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Signal 0 delivers nothing and just tests whether the process exists. Our own pid never counts as
// gone, since its copies may belong to a writer still at work.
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

} // namespace

void removeStaleCopies(const QString &fileName)
{
    const QFileInfo target(resolvedTarget(fileName));
    const QDir folder = target.absoluteDir();
    // The digit limit keeps the captured pid within the range of toLongLong(), and the anchors
    // spare names that merely start alike.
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

AtomicWriter::AtomicWriter(const QString &fileName, std::optional<mode_t> mode)
    : m_target(resolvedTarget(fileName)), m_mode(mode)
{
    removeStaleCopies(m_target);
    struct stat existing
    {
    };
    m_exists = ::stat(QFile::encodeName(m_target).constData(), &existing) == 0;
    m_existingMode = existing.st_mode & 07777;
    m_copy = m_target +
             u".tmp-%1-%2"_s.arg(qint64(::getpid())).arg(copyCounter.fetch_add(1, std::memory_order_relaxed));
    const QByteArray copyPath = QFile::encodeName(m_copy);
    int fd = ::open(copyPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
    if (fd < 0 && errno == EEXIST) { // left by an earlier process that had our pid
        ::unlink(copyPath.constData());
        fd = ::open(copyPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.value_or(0666));
    }
    if (fd < 0) {
        m_error = systemError(errno);
        m_copy.clear();
        return;
    }
    if (!m_file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        m_error = m_file.errorString();
        // m_error survives discard(), so commit() can still report it.
        discard();
    }
}

AtomicWriter::~AtomicWriter()
{
    discard();
}

void AtomicWriter::discard()
{
    m_file.close();
    if (!m_copy.isEmpty())
        ::unlink(QFile::encodeName(m_copy).constData());
    m_copy.clear();
}

bool AtomicWriter::commit(QString *error)
{
    const auto fail = [&](const QString &why) {
        discard();
        if (error)
            *error = why;
        return false;
    };
    if (m_copy.isEmpty() || !m_file.isOpen())
        return fail(m_error.isEmpty() ? u"The file is already written."_s : m_error);
    // flush() hands QFile's buffer to the system; fdatasync() below can sync only what has arrived
    // there.
    if (!m_file.flush() || m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    const int fd = m_file.handle();
    // open() reduces the requested mode by the umask, so the exact bits are set here, before the
    // copy takes the final name.
    if ((m_mode || m_exists) && ::fchmod(fd, m_mode ? *m_mode : m_existingMode) != 0)
        return fail(systemError(errno));
    if (::fdatasync(fd) != 0)
        return fail(systemError(errno));
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return fail(m_file.errorString());
    if (::rename(QFile::encodeName(m_copy).constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(systemError(errno));
    // The copy has become the target, so the destructor must find no name to unlink.
    m_copy.clear();
    return true;
}

bool saveAtomically(const QString &fileName, QByteArrayView bytes, QString *error, std::optional<mode_t> mode)
{
    AtomicWriter writer(fileName, mode);
    if (QIODevice *device = writer.device()) {
        // After a short write the writer is left uncommitted, and its destructor removes the copy.
        if (device->write(bytes.data(), bytes.size()) != bytes.size()) {
            if (error)
                *error = device->errorString();
            return false;
        }
    }
    return writer.commit(error);
}

} // namespace morvane::files
