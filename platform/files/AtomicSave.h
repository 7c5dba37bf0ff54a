#pragma once

#include <QByteArrayView>
#include <QString>

#include <QFile>

#include <optional>

#include <sys/types.h>

namespace morvane::files {

// Replaces a file's content as one step: the bytes go to a temporary copy beside it, are
// flushed to disk and renamed over the file, so a reader sees the old or the new content and
// never a part. The copy is named "<name>.tmp-<pid>-<n>"; copies that a process which is gone
// left behind (killed mid-save) are removed first. `mode`, when given, is the file's
// permission bits; otherwise an existing file keeps its own and a new one gets 0666 less the
// umask. A symbolic link is followed. False with `error` set when it fails; the file is then
// as it was.
bool saveAtomically(const QString &fileName, QByteArrayView bytes, QString *error,
                    std::optional<mode_t> mode = std::nullopt);

// The same for content written in parts: it goes to the temporary copy as it comes and replaces
// the file at commit(). A writer that is not committed removes its copy and leaves the file as
// it was.
class AtomicWriter
{
public:
    explicit AtomicWriter(const QString &fileName, std::optional<mode_t> mode = std::nullopt);
    ~AtomicWriter();
    AtomicWriter(const AtomicWriter &) = delete;
    AtomicWriter &operator=(const AtomicWriter &) = delete;

    // Where the content goes; null when the copy could not be made (commit() says why).
    QIODevice *device() { return m_file.isOpen() ? &m_file : nullptr; }
    bool commit(QString *error);

private:
    void discard();

    QString m_target, m_copy, m_error;
    std::optional<mode_t> m_mode;
    bool m_exists = false;
    mode_t m_existingMode = 0;
    QFile m_file;
};

// The temporary copies of fileName whose process is gone, removed. Called by saveAtomically.
void removeStaleCopies(const QString &fileName);

} // namespace morvane::files
