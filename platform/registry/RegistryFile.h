#pragma once

#include "RegistryTree.h"

#include <QString>

#include <functional>

namespace morvane::registry {

// The registry file shared by the programs of the suite. Reads take the tree from memory while
// the file is unchanged since it was last read; a change runs under a lock file, on the tree
// freshly read from disk, and is written through a temporary file and a rename, so programs
// that change it in turn never lose each other's values. A damaged file is never written over.
class RegistryFile
{
public:
    explicit RegistryFile(QString fileName, int lockWaitMs = 10'000);

    QString fileName() const { return m_fileName; }

    const RegistryKey &root(); // rereads the file when it changed
    // edit answers whether it changed the tree; the file is written only then.
    void change(const std::function<bool(RegistryKey &root)> &edit);

private:
    struct Stamp
    {
        bool exists = false;
        qint64 size = 0, inode = 0, mtimeNs = 0;
        bool operator==(const Stamp &) const = default;
    };
    static Stamp stampOf(const QString &fileName);
    void reload();
    void save(const RegistryKey &root);

    QString m_fileName;
    int m_lockWaitMs;
    RegistryKey m_root;
    Stamp m_stamp;
    bool m_loaded = false;
};

} // namespace morvane::registry
