#include "FileLock.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvane::files {

FileLock::FileLock(QString lockFileName) : m_fileName(std::move(lockFileName)) {}

FileLock::~FileLock()
{
    unlock();
}

FileLock::Result FileLock::lock(int waitMs, QString *error)
{
    if (m_fd >= 0)
        return Result::Locked;
    const QByteArray path = QFile::encodeName(m_fileName);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        // Read access is all flock needs, so a lock file that another user of a shared folder
        // left behind still serves.
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return Result::Failed;
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                if (error)
                    *error = QString::fromLocal8Bit(std::strerror(errno));
                ::close(fd);
                return Result::Failed;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return Result::Busy;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
        // The holder before us removes the file as it lets go: a lock on a file that no longer
        // has this name locks nothing, so open the name afresh.
        struct stat held
        {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            m_fd = fd;
            return Result::Locked;
        }
        ::close(fd);
    }
}

void FileLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so whoever waits on it opens the name afresh.
    ::unlink(QFile::encodeName(m_fileName).constData());
    ::close(m_fd);
    m_fd = -1;
}

} // namespace morvane::files
