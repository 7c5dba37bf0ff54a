#pragma once

#include <QByteArrayView>
#include <QString>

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

// The temporary copies of fileName whose process is gone, removed. Called by saveAtomically.
void removeStaleCopies(const QString &fileName);

} // namespace morvane::files
