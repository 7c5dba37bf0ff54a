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

// What a reader does with a stream that ends inside a row.
enum class CutShort {
    Refuse,           // throws as for any other damage
    KeepCompleteRows, // keeps the rows before it and drops the incomplete one
};

// The data size a descriptor of this field carries (a string's maximum length + 1, memo 0...).
int memFieldDataSize(const MemField &field);

// One value of a row as the codec hands it over, typed by its field: integers (Booleans as 0 or
// 1) in `integer`, floats in `real`; strings and memos are `text` when written (or their ANSI
// bytes, from a source that keeps them so) and their ANSI bytes when read, blobs `bytes` both
// ways. A string read with a count below 2 is not present; a memo or blob always is.
struct MemStreamCell
{
    bool present = false;
    qint64 integer = 0;
    double real = 0;
    QStringView text;
    QByteArrayView bytes;
};

// Where the rows of a table come from when it is written: each row's cells in field order.
class MemStreamSource
{
public:
    virtual std::size_t rowCount() const = 0;
    // The cells stay valid until the next call.
    virtual void row(std::size_t index, MemStreamCell *cells) = 0;
    // Whether strings and memos come as their bytes in the code page, in `bytes`, not as `text`.
    virtual bool textsInCodePage() const { return false; }

protected:
    ~MemStreamSource() = default;
};

// Where the rows go when a stream is read: each complete row's cells in the reader's field
// order, valid during the call only; their bytes are views of the data being read.
class MemStreamSink
{
public:
    virtual void row(const MemStreamCell *cells) = 0;
    // Told before the first row: about how many rows there are (the bytes at the first row's
    // size, at most 65,536), and the data that the cells' bytes lie in, which the sink may keep
    // (a shared copy) to refer to them after the calls.
    virtual void expectRows(std::size_t count, const QByteArray &data)
    {
        Q_UNUSED(count);
        Q_UNUSED(data);
    }

protected:
    ~MemStreamSink() = default;
};

// The codec itself, for tables kept in other forms than MemTable: the layout and the rules are
// those of writeMemTable and readMemTable below, which use it. A reader that throws may have
// handed rows to the sink already; the sink keeps them only once it returns.
QByteArray writeMemStream(const std::vector<MemField> &fields, MemStreamSource &source);
bool readMemStream(const QByteArray &data, const std::vector<MemField> &fields, MemStreamSink &sink,
                   CutShort cutShort = CutShort::Refuse);

// The same to and from a file, as saveMemTableToFile and loadMemTableFromFile below do.
void saveMemStreamToFile(const std::vector<MemField> &fields, MemStreamSource &source,
                         const QString &fileName);
bool loadMemStreamFromFile(const QString &fileName, const std::vector<MemField> &fields, MemStreamSink &sink,
                           CutShort cutShort = CutShort::Refuse);

// Writes the fields and all rows. Strings end at their first zero character and are cut to the
// field's maximum length.
QByteArray writeMemTable(const MemTable &table);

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
