#pragma once

#include "TestSupport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>

// Waits until a file written now gets a later write time than `path` has: an edit within the same
// instant would keep the write time and look like no edit at all.
inline bool writeTimePassed(const QString &path)
{
    const QString clock = morvane::test::scratchDir() + QStringLiteral("/clock");
    return morvane::test::waitFor([&] {
        QFile file(clock);
        if (!file.open(QIODevice::WriteOnly) || file.write("t") != 1)
            return false;
        file.close();
        return QFileInfo(clock).lastModified() > QFileInfo(path).lastModified();
    });
}

// A second watch over the paths a file watch under test has. The system hands a change to every
// watch of the path as it is made, and this thread takes the notices of all watches in one pass:
// once the probe has seen a change, the watch under test has had its chance to act on it. So a
// test waits for the probe, not for a time, before it says that nothing was reported.
class WatchProbe
{
public:
    explicit WatchProbe(const QStringList &paths)
    {
        m_watcher.addPaths(paths);
        QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, [this] { ++m_seen; });
        QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, [this] { ++m_seen; });
    }

    // Whether a change made since the last call has come (within 10 s); call it after each step.
    bool changeSeen()
    {
        const bool seen = morvane::test::waitFor([this] { return m_seen > m_taken; }, 10000);
        m_taken = m_seen;
        return seen;
    }

private:
    QFileSystemWatcher m_watcher;
    int m_seen = 0;
    int m_taken = 0;
};
