/*
 * Keeps a registry tree in memory in step with its file on disk. Reads compare a stamp of the file
 * with the one kept from the last load and parse the file again only when they differ. A change
 * takes the lock, reloads, edits a copy of the tree and saves it, and only then puts that copy and
 * its new stamp in memory.
 */
#include "RegistryFile.h"

#include "AtomicSave.h"
#include "FileLock.h"
#include "RegistryError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace morvane::registry {

namespace {
RegistryError fileError(const QString &what, const QString &fileName, const QString &why)
{
    return RegistryError((what + u' ' + fileName + u": "_s + why).toStdString());
}
} // namespace

RegistryFile::RegistryFile(QString fileName, int lockWaitMs)
    : m_fileName(std::move(fileName)), m_lockWaitMs(lockWaitMs)
{}

RegistryFile::Stamp RegistryFile::stampOf(const QString &fileName)
{
    struct stat st
    {
    };
    // When stat fails the default stamp comes back with exists false, which reload treats as an
    // empty registry.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return {};
    // The rename of every write gives a new inode; size and time catch the rest.
    return {true, qint64(st.st_size), qint64(st.st_ino),
            qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

void RegistryFile::reload()
{
    // The stamp is taken before the read: a write in between only causes one more read later.
    const Stamp stamp = stampOf(m_fileName);
    // The tree is built in a local and moved into the member last, so a read or parse that throws
    // leaves the previous tree and stamp in place.
    RegistryKey root;
    if (stamp.exists) {
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw fileError(u"Cannot read the registry file"_s, m_fileName, file.errorString());
        const QByteArray bytes = file.readAll();
        // An empty or blank file counts as an empty registry; fromJson would refuse it as damaged.
        if (!bytes.trimmed().isEmpty()) {
            try {
                root = fromJson(bytes);
            } catch (const RegistryError &e) {
                throw fileError(u"The registry file"_s, m_fileName,
                                u"is damaged (%1); it is left as it is: repair or remove it"_s.arg(
                                    QString::fromStdString(e.what())));
            }
        }
    }
    m_root = std::move(root);
    m_stamp = stamp;
    m_loaded = true;
}

const RegistryKey &RegistryFile::root()
{
    if (!m_loaded || stampOf(m_fileName) != m_stamp)
        reload();
    // The reference is to the member, so its contents are replaced by the next reload or change.
    return m_root;
}

void RegistryFile::change(const std::function<bool(RegistryKey &root)> &edit)
{
    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            throw fileError(u"Cannot create the folder of the registry file"_s, m_fileName,
                            u"permission denied or no such parent"_s);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The lock is a file of its own because each save renames a new file over the registry, and a
    // lock on the replaced one would no longer keep others out.
    files::FileLock lock(m_fileName + u".lock"_s);
    QString why;
    switch (lock.lock(m_lockWaitMs, &why)) {
    case files::FileLock::Result::Locked:
        break;
    case files::FileLock::Result::Busy:
        throw fileError(u"Cannot lock the registry file"_s, m_fileName, u"another program holds it"_s);
    case files::FileLock::Result::Failed:
        throw fileError(u"Cannot lock the registry file"_s, m_fileName,
                        u"the lock file cannot be made ("_s + why + u')');
    }
    reload(); // always from disk: another program may have written since our last read
    // The edit works on a copy: if it or the save throws, memory still holds what was read from
    // disk.
    RegistryKey root = m_root;
    if (!edit(root))
        return;
    save(root);
    m_root = std::move(root);
    // Taken while the lock is held, so the next root() recognises this write and does not read it
    // back.
    m_stamp = stampOf(m_fileName);
}

void RegistryFile::save(const RegistryKey &root)
{
    QString why;
    // Per-user settings: readable by their owner only.
    if (!files::saveAtomically(m_fileName, toJson(root), &why, S_IRUSR | S_IWUSR))
        throw fileError(u"Cannot write the registry file"_s, m_fileName, why);
}

} // namespace morvane::registry
