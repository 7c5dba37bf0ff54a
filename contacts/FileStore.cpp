#include "FileStore.h"

#include "DbError.h"
#include "ServiceRoutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <stdexcept>
#include <utility>

using namespace Qt::StringLiterals;
using morvane::db::Params;

namespace {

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

FileOpener &opener()
{
    static FileOpener current = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return current;
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileReadError(file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileReadError(file.errorString().toStdString());
    return bytes;
}

} // namespace

bool IsFileLinkTable(const QString &table)
{
    return linkTables().contains(table);
}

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
    // Read before anything is written: an unreadable file leaves no row and archives nothing.
    const QByteArray content = isLink ? QByteArray() : readWhole(fileName);
    const QString name =
        isLink ? fileName : SafeFileNameComponent(storedName.isEmpty() ? fileName : storedName);

    morvane::db::Transaction transaction(m_db);
    if (historyMode && !isLink) {
        m_db.exec(u"UPDATE xr_File SET IsArchive = 1 WHERE Name = :FileName AND id IN "
                  u"(SELECT File_id FROM "_s +
                      table + u" WHERE Subj_id = :Subj_id)"_s,
                  {{u"FileName"_s, name}, {u"Subj_id"_s, subjectId}});
    }
    const QDateTime stamp = now();
    m_db.exec(
        u"INSERT INTO xr_File (Name, FileImage, DateCreate, DateModify, IsLink, Creator_id, Modifier_id, "
        u"IsArchive) VALUES (:Name, :FileImage, :DateCreate, :DateModify, :IsLink, :Creator_id, "
        u":Modifier_id, :IsArchive)"_s,
        {{u"Name"_s, name},
         {u"FileImage"_s, isLink ? QVariant() : QVariant(content)},
         {u"DateCreate"_s, stamp},
         {u"DateModify"_s, stamp},
         {u"IsLink"_s, isLink ? 1 : 0},
         {u"Creator_id"_s, GetCurrentUserId()},
         {u"Modifier_id"_s, GetCurrentUserId()},
         {u"IsArchive"_s, historyMode || notArchived ? 0 : 1}});
    const qint64 id = m_db.identity();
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
    const QByteArray content = readWhole(tempFileName);
    morvane::db::Transaction transaction(m_db);
    if (saveHistory)
        AddFile(tempFileName, false, true, table, subjectId, false, storedName.toString());
    else
        m_db.exec(u"UPDATE xr_File SET FileImage = :FileImage, DateModify = :DateModify, Modifier_id = "
                  u":Modifier_id "
                  u"WHERE id = :ID"_s,
                  {{u"FileImage"_s, content},
                   {u"DateModify"_s, now()},
                   {u"Modifier_id"_s, GetCurrentUserId()},
                   {u"ID"_s, fileId}});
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
    const auto rows = m_db.query(u"SELECT Name, FileImage FROM xr_File WHERE id = :ID AND IsLink = 0"_s,
                                 {{u"ID"_s, fileId}});
    if (rows.rows.empty())
        throw std::runtime_error("no stored file");
    const QString path = MakeTempFileName(folder, rows.value(0, u"Name"_s).toString());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rows.value(0, u"FileImage"_s).toByteArray()) < 0 ||
        !file.flush())
        throw std::runtime_error(file.errorString().toStdString());
    return path;
}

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
    if (info.lastModified() == m_lastWrite)
        return;
    m_reported = true;
    m_watcher.removePaths(m_watcher.files() + m_watcher.directories());
    if (IChangedFilesList *list = ChangedFilesList())
        list->AddChangedFile(m_file);
}
