#pragma once

#include <QString>

namespace morvane::files {

// A lock between processes on a lock file ("<file>.lock"), held through flock(2): the system
// lets it go when its holder ends in any way, so a killed holder never blocks the next one,
// and the file itself is removed by the next holder that lets it go.
class FileLock
{
public:
    enum class Result { Locked, Busy, Failed };

    explicit FileLock(QString lockFileName);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Waits up to waitMs for another holder; Failed when the lock file cannot be made (error says why).
    Result lock(int waitMs, QString *error = nullptr);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

private:
    QString m_fileName;
    int m_fd = -1;
};

} // namespace morvane::files
