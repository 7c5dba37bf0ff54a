#pragma once

#include "Error.h"

// Files and links attached to records: the rows of xr_File and their link tables, local copies,
// opening in the desktop's programs and the watch that notices a changed copy.

#include "ChangedFiles.h"
#include "Connection.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// A file on disk that cannot be read; nothing was stored.
class FileReadError : public morvane::Error
{
public:
    using Error::Error;
};

// The link tables a files tab can be given; any other name is refused.
bool IsFileLinkTable(const QString &table);

// Starts a program detached; tests replace it. Returns false when it cannot be started.
using FileOpener = std::function<bool(const QString &program, const QStringList &arguments)>;
FileOpener setFileOpener(FileOpener opener);
// Opens a file (a stored copy or a link's target) with xdg-open, its file: URL the one argument.
bool OpenInDesktop(const QString &path);

class TFileStore
{
public:
    explicit TFileStore(morvane::db::Connection &db, morvane::db::Clock clock = {});

    // Adds a stored file (its bare name, its bytes) or a link (the full path) to the record, in one
    // transaction. History mode first archives the record's files of the same name. storedName,
    // when given, names the row in place of fileName's last component. Throws FileReadError
    // (file unreadable) or DbError; then nothing is stored. Returns the new file id.
    qint64 AddFile(const QString &fileName, bool isLink, bool historyMode, const QString &linkTable,
                   qint64 subjectId, bool notArchived, const QString &storedName = {});

    // Stores a changed copy back into file fileId. With history a new current row under the stored
    // name takes the content and the older ones are archived; without, the row itself is updated.
    // False when the row no longer exists. Throws as AddFile; then nothing is changed.
    bool StoreFileFromDisk(const QString &tempFileName, qint64 fileId, const QString &linkTable,
                           qint64 subjectId, bool saveHistory);

    // Deletes the file and its link rows.
    void DeleteFile(qint64 fileId);

    // Writes the stored bytes of fileId to a fresh file in folder (the default temporary folder
    // when empty) named after the stored name; its path. Throws when there is no such stored file
    // or the copy cannot be written.
    QString SaveCopy(qint64 fileId, const QString &folder = {});

    // Writes the stored bytes of fileId to target a chunk at a time. Throws when there is no
    // such stored file or target refuses them.
    void WriteStoredFile(qint64 fileId, QIODevice &target);

private:
    QDateTime now() const;

    morvane::db::Connection &m_db;
    morvane::db::Clock m_clock;
};

// Watches a local copy and its folder (a program may save by writing a new file and renaming it
// over the copy). The first last-write time that differs from the one at the start is reported
// once to the changed-files list; the watch then ends.
class TFileOpenWatch : public QObject
{
    Q_OBJECT
public:
    TFileOpenWatch(TChangedFile file, QObject *parent = nullptr);
    bool reported() const { return m_reported; }

private:
    void check();

    TChangedFile m_file;
    QDateTime m_lastWrite;
    QFileSystemWatcher m_watcher;
    bool m_reported = false;
};
