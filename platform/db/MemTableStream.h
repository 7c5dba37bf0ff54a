#pragma once

#include "MemTable.h"

#include <QByteArray>
#include <QString>

namespace morvane::db {

// The stream of an in-memory table: the notes file, stored filter sets and report files.
// Integers are little-endian and texts are in the ANSI code page (AnsiCodePage.h).
//
//   "Ver", version 1.8 (double), descriptor count (int32), descriptors, rows back to back.
//   descriptor: data size (int32), type code (int16), name length + 1 (int16), name, 0.
//   value: strings as count (int32, length + 1; 1 for null) and the text with a 0;
//          blobs and memos as byte count (int32) and the bytes;
//          other types as a flag byte (1 present, 0 null) and the data size in bytes.

// The data size a descriptor of this field carries (a string's maximum length + 1, memo 0...).
int memFieldDataSize(const MemField &field);

// Writes the fields and all rows. Strings end at their first zero character and are cut to the
// field's maximum length.
QByteArray writeMemTable(const MemTable &table);

// What a reader does with a stream that ends inside a row.
enum class CutShort {
    Refuse,           // throws as for any other damage
    KeepCompleteRows, // keeps the rows before it and drops the incomplete one
};

// Reads a stream into a table with its own fields: descriptors are matched to them by name
// without regard to letter case, values of fields the table lacks are skipped, and fields the
// stream lacks stay null. Every count and length is checked against the data, so a damaged
// stream throws DbError and leaves table.rows as they were; so does one cut short, unless the
// complete rows are asked for. Returns false when the stream ended inside a row.
bool readMemTable(const QByteArray &data, MemTable &table, CutShort cutShort = CutShort::Refuse);

// Replaces the file through a temporary file and a rename; throws DbError when it cannot.
void saveMemTableToFile(const MemTable &table, const QString &fileName);
// Throws DbError when the file cannot be read or is damaged; table.rows are then unchanged.
bool loadMemTableFromFile(const QString &fileName, MemTable &table, CutShort cutShort = CutShort::Refuse);

} // namespace morvane::db
