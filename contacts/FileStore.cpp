/*
 * Keeps attached files as rows of xr_File, tied to a record by a row in a link table, and writes
 * their stored bytes back out to disk. Adding and storing back check the table name and open the
 * source file first, then write inside a transaction, so a failure before the commit leaves the
 * database as it was. A copy made by SaveCopy can be opened through OpenInDesktop and followed by
 * TFileOpenWatch, which hands a changed copy to the changed-files list.
 */
#include "FileStore.h"

#include "BlobStream.h"
#include "DbError.h"
#include "ServiceRoutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <memory>
#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;
using morvane::db::Params;

namespace {

// These names are spliced into SQL text, since a table name cannot be bound as a parameter, so
// this list limits which tables the statements can reach. Matching is exact and case-sensitive:
// xr_fileintask is refused.
const QStringList &linkTables()
{
    static const QStringList tables = {u"xr_FileInCompany"_s, u"xr_FileInContact"_s,
                                       u"xr_FileInTask"_s,    u"xr_FileInSale"_s,
                                       u"xr_FileInInvoice"_s, u"xr_FileInMarketingEvent"_s};
    return tables;
}

QString checkedLinkTable(const QString &table)
{
    if (!IsFileLinkTable(table))
        throw std::invalid_argument("unknown file link table");
    return table;
}

// Holds the one opener of the process; returning a reference lets setFileOpener swap it in place.
FileOpener &opener()
{
    static FileOpener current = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return current;
}

// Opened before anything is written: an unreadable file leaves no row and archives nothing.
std::unique_ptr<QFile> openForReading(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw FileReadError(file->errorString().toStdString());
    return file;
}

// The bytes of an open file into FileImage of row id, a chunk at a time.
void storeContent(morvane::db::Connection &db, qint64 id, QFile &file)
{
    try {
        morvane::db::writeBlob(db, u"xr_File"_s, u"FileImage"_s, id, file, file.size());
    } catch (const morvane::db::BlobSourceError &) {
        // A source that runs short without a device error has shrunk since file.size() was taken,
        // hence the second message.
        throw FileReadError((file.error() != QFileDevice::NoError
                                 ? file.errorString()
                                 : u"the file got shorter while it was read"_s)
                                .toStdString());
    }
}

} // namespace

bool IsFileLinkTable(const QString &table)
{
    return linkTables().contains(table);
}

// Returns the opener it replaces, so a caller can put that one back afterwards.
FileOpener setFileOpener(FileOpener next)
{
    return std::exchange(opener(), std::move(next));
}

bool OpenInDesktop(const QString &path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    return opener()(u"xdg-open"_s, {QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded)});
}

TFileStore::TFileStore(morvane::db::Connection &db, morvane::db::Clock clock)
    : m_db(db), m_clock(std::move(clock))
{}

QDateTime TFileStore::now() const
{
    return morvane::db::wallClock(m_clock ? m_clock() : QDateTime::currentDateTime());
}

qint64 TFileStore::AddFile(const QString &fileName, bool isLink, bool historyMode, const QString &linkTable,
                           qint64 subjectId, bool notArchived, const QString &storedName)
{
    const QString table = checkedLinkTable(linkTable);
    const std::unique_ptr<QFile> content = isLink ? nullptr : openForReading(fileName);
    const QString name =
        isLink ? fileName : SafeFileNameComponent(storedName.isEmpty() ? fileName : storedName);

    morvane::db::Transaction transaction(m_db);
    // Runs before the insert: once the new row is linked to the record, this UPDATE would match it
    // too and archive it.
    if (historyMode && !isLink) {
        m_db.exec(u"UPDATE xr_File SET IsArchive = 1 WHERE Name = :FileName AND id IN "
                  u"(SELECT File_id FROM "_s +
                      table + u" WHERE Subj_id = :Subj_id)"_s,
                  {{u"FileName"_s, name}, {u"Subj_id"_s, subjectId}});
    }
    const QDateTime stamp = now();
    // FileImage starts as null and storeContent fills it once the id is known; a link keeps the
    // null. IsArchive is 0 when either flag is set: historyMode false with notArchived true gives
    // 0, both false gives 1.
    m_db.exec(
        u"INSERT INTO xr_File (Name, FileImage, DateCreate, DateModify, IsLink, Creator_id, Modifier_id, "
        u"IsArchive) VALUES (:Name, :FileImage, :DateCreate, :DateModify, :IsLink, :Creator_id, "
        u":Modifier_id, :IsArchive)"_s,
        {{u"Name"_s, name},
         {u"FileImage"_s, QVariant()},
         {u"DateCreate"_s, stamp},
         {u"DateModify"_s, stamp},
         {u"IsLink"_s, isLink ? 1 : 0},
         {u"Creator_id"_s, GetCurrentUserId()},
         {u"Modifier_id"_s, GetCurrentUserId()},
         {u"IsArchive"_s, historyMode || notArchived ? 0 : 1}});
    // Read before the link row is inserted, as that insert could change the connection's last
    // identity.
    const qint64 id = m_db.identity();
    if (content)
        storeContent(m_db, id, *content);
    m_db.exec(u"INSERT INTO "_s + table + u" (Subj_id, File_id) VALUES (:Subj_id, :File_id)"_s,
              {{u"Subj_id"_s, subjectId}, {u"File_id"_s, id}});
    transaction.commit();
    return id;
}

bool TFileStore::StoreFileFromDisk(const QString &tempFileName, qint64 fileId, const QString &linkTable,
                                   qint64 subjectId, bool saveHistory)
{
    const QString table = checkedLinkTable(linkTable);
    const QVariant storedName =
        m_db.scalar(u"SELECT Name FROM xr_File WHERE id = :ID"_s, {{u"ID"_s, fileId}});
    if (storedName.isNull())
        return false;
    const std::unique_ptr<QFile> content = openForReading(tempFileName);
    morvane::db::Transaction transaction(m_db);
    if (saveHistory) {
        // The temporary copy may be named differently from the stored file, so the stored name is
        // passed on; AddFile archives the older rows by that name.
        AddFile(tempFileName, false, true, table, subjectId, false, storedName.toString());
    } else {
        // Overwrites the content within the same row, so its id, links, DateCreate and Creator_id
        // stay as they were.
        storeContent(m_db, fileId, *content);
        m_db.exec(u"UPDATE xr_File SET DateModify = :DateModify, Modifier_id = :Modifier_id WHERE id = :ID"_s,
                  {{u"DateModify"_s, now()}, {u"Modifier_id"_s, GetCurrentUserId()}, {u"ID"_s, fileId}});
    }
    transaction.commit();
    return true;
}

void TFileStore::DeleteFile(qint64 fileId)
{
    // The link rows go with the file (their foreign key cascades).
    m_db.exec(u"DELETE FROM xr_File WHERE id = :ID"_s, {{u"ID"_s, fileId}});
}

QString TFileStore::SaveCopy(qint64 fileId, const QString &folder)
{
    // A link has no stored bytes to copy, so IsLink = 0 makes it count as missing.
    const QVariant name =
        m_db.scalar(u"SELECT Name FROM xr_File WHERE id = :ID AND IsLink = 0"_s, {{u"ID"_s, fileId}});
    if (name.isNull())
        throw std::runtime_error("no stored file");
    const QString path = MakeTempFileName(folder, name.toString());
    QFile file(path);
    try {
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(file.errorString().toStdString());
        WriteStoredFile(fileId, file);
        // QFile buffers writes, so a full disk may show up first at the flush; the handler below
        // then deletes the partial copy and passes the error on.
        if (!file.flush())
            throw std::runtime_error(file.errorString().toStdString());
    } catch (...) {
        file.remove();
        throw;
    }
    return path;
}

void TFileStore::WriteStoredFile(qint64 fileId, QIODevice &target)
{
    if (!morvane::db::readBlob(m_db, u"xr_File"_s, u"FileImage"_s, fileId, target))
        throw std::runtime_error("no stored file");
}

// m_lastWrite is read from m_file because the parameter has been moved from by then; this relies
// on m_file being declared before it.
TFileOpenWatch::TFileOpenWatch(TChangedFile file, QObject *parent)
    : QObject(parent), m_file(std::move(file)), m_lastWrite(QFileInfo(m_file.TempFileName).lastModified())
{
    m_watcher.addPath(m_file.TempFileName);
    m_watcher.addPath(QFileInfo(m_file.TempFileName).absolutePath());
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &TFileOpenWatch::check);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &TFileOpenWatch::check);
}

void TFileOpenWatch::check()
{
    if (m_reported)
        return;
    const QFileInfo info(m_file.TempFileName);
    if (!info.exists()) // between the two steps of a save by rename
        return;
    // A copy replaced by rename is a new file: watch it again.
    if (!m_watcher.files().contains(m_file.TempFileName))
        m_watcher.addPath(m_file.TempFileName);
    // The folder's signal also fires for other files, which leave this copy's time unchanged.
    if (info.lastModified() == m_lastWrite)
        return;
    // Set before the list is called, so a signal arriving meanwhile returns at the top and the
    // copy is listed once.
    m_reported = true;
    m_watcher.removePaths(m_watcher.files() + m_watcher.directories());
    if (IChangedFilesList *list = ChangedFilesList())
        list->AddChangedFile(m_file);
}
