#pragma once

// Large binary values moved between a file and the database a chunk at a time (SQLite's
// incremental blob I/O), so memory stays at one chunk whatever the size. PostgreSQL has no such
// access to bytea: there the value moves whole.

#include "Connection.h"
#include "Error.h"

#include <QIODevice>
#include <QString>

namespace morvane::db {

// Replaces the value of `column` in row `id` of `table` with the next `size` bytes of `source`.
// Table and column are the program's own plain identifiers. Throws DbError when the row is missing
// or the database refuses; BlobSourceError when `source` gives fewer bytes. Run it inside the
// caller's transaction so a failure leaves the old value.
void writeBlob(Connection &connection, const QString &table, const QString &column, qint64 id,
               QIODevice &source, qint64 size);

// Writes the value of `column` in row `id` of `table` to `target`; false when there is no such row
// or the value is null. Throws DbError, or BlobTargetError when `target` refuses the bytes.
bool readBlob(Connection &connection, const QString &table, const QString &column, qint64 id,
              QIODevice &target);

class BlobSourceError : public Error
{
public:
    using Error::Error;
};

class BlobTargetError : public Error
{
public:
    using Error::Error;
};

} // namespace morvane::db
