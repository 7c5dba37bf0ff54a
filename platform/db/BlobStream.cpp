/*
 * Moves a binary value between a QIODevice and one table cell. With a SQLite handle the bytes pass
 * through a buffer of at most one chunk; without one the whole value travels in an ordinary
 * statement. An incremental blob handle cannot change the length of a value, so writing first sets
 * the cell to zeros of the final size and then fills it. Table and column names are checked before
 * they are joined into the SQL, because identifiers cannot be bound as parameters.
 */
#include "BlobStream.h"

#include "DbError.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace morvane::db {

namespace {

constexpr qint64 Chunk = 1 << 20;

void checkIdentifier(const QString &name)
{
    static const QRegularExpression plain(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    if (!plain.match(name).hasMatch())
        throw DbError(u"Not a plain identifier: "_s + name);
}

struct BlobCloser
{
    void operator()(sqlite3_blob *blob) const { sqlite3_blob_close(blob); }
};
using BlobHandle = std::unique_ptr<sqlite3_blob, BlobCloser>;

BlobHandle openBlob(sqlite3 *db, const QString &table, const QString &column, qint64 id, bool write)
{
    sqlite3_blob *blob = nullptr;
    // SQLite finds the row here by rowid, while the statements below use the id column, so id must
    // be the table's INTEGER PRIMARY KEY for both to mean the same row.
    const int rc = sqlite3_blob_open(db, "main", table.toUtf8().constData(), column.toUtf8().constData(), id,
                                     write ? 1 : 0, &blob);
    // Owned before the result is checked, so the throw closes whatever the call opened.
    BlobHandle handle(blob);
    if (rc != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    return handle;
}

} // namespace

void writeBlob(Connection &connection, const QString &table, const QString &column, qint64 id,
               QIODevice &source, qint64 size)
{
    checkIdentifier(table);
    checkIdentifier(column);
    const QString update = u"UPDATE "_s + table + u" SET "_s + column;
    sqlite3 *db = connection.sqliteHandle();
    if (!db) {
        const QByteArray bytes = source.read(size);
        if (bytes.size() != size)
            throw BlobSourceError(u"The file ended before all of it was read."_s);
        if (connection.exec(update + u" = :Value WHERE id = :ID"_s, {{u"Value"_s, bytes}, {u"ID"_s, id}}) !=
            1)
            throw DbError(u"No row to store the value in."_s);
        return;
    }
    // The count of changed rows doubles as the test that the row exists.
    if (connection.exec(update + u" = zeroblob(:Size) WHERE id = :ID"_s,
                        {{u"Size"_s, size}, {u"ID"_s, id}}) != 1)
        throw DbError(u"No row to store the value in."_s);
    if (size == 0)
        return;
    const BlobHandle blob = openBlob(db, table, column, id, true);
    // A value of 2.5 MiB gets a buffer of 1 MiB and, when the reads come back full, moves as 1, 1
    // and 0.5 MiB.
    std::vector<char> buffer(std::size_t(std::min(size, Chunk)));
    for (qint64 offset = 0; offset < size;) {
        const qint64 want = std::min<qint64>(size - offset, qint64(buffer.size()));
        const qint64 got = source.read(buffer.data(), want);
        // A short read is no error: offset advances by what came, and the next round asks for the
        // rest.
        if (got <= 0)
            throw BlobSourceError(u"The file ended before all of it was read."_s);
        const int rc = sqlite3_blob_write(blob.get(), buffer.data(), int(got), int(offset));
        if (rc != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errstr(rc)));
        offset += got;
    }
}

bool readBlob(Connection &connection, const QString &table, const QString &column, qint64 id,
              QIODevice &target)
{
    checkIdentifier(table);
    checkIdentifier(column);
    const auto write = [&target](const char *data, qint64 n) {
        if (target.write(data, n) != n)
            throw BlobTargetError(target.errorString());
    };
    sqlite3 *db = connection.sqliteHandle();
    if (!db) {
        const QVariant value = connection.scalar(
            u"SELECT "_s + column + u" FROM "_s + table + u" WHERE id = :ID"_s, {{u"ID"_s, id}});
        if (value.isNull())
            return false;
        const QByteArray bytes = value.toByteArray();
        write(bytes.constData(), bytes.size());
        return true;
    }
    const QVariant size = connection.scalar(
        u"SELECT length("_s + column + u") FROM "_s + table + u" WHERE id = :ID"_s, {{u"ID"_s, id}});
    // scalar gives an invalid value for a missing row and a null one for a null cell; isNull holds
    // for both.
    if (size.isNull())
        return false;
    // An empty value exists, so the answer is true although nothing is written.
    if (size.toLongLong() == 0)
        return true;
    const BlobHandle blob = openBlob(db, table, column, id, false);
    const int total = sqlite3_blob_bytes(blob.get());
    std::vector<char> buffer(std::size_t(std::min<qint64>(total, Chunk)));
    for (int offset = 0; offset < total;) {
        const int n = std::min(total - offset, int(buffer.size()));
        const int rc = sqlite3_blob_read(blob.get(), buffer.data(), n, offset);
        if (rc != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errstr(rc)));
        write(buffer.data(), n);
        offset += n;
    }
    return true;
}

} // namespace morvane::db
