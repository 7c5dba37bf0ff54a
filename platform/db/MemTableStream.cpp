#include "MemTableStream.h"

#include "AnsiCodePage.h"
#include "AtomicSave.h"
#include "DbError.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace morvane::db {

namespace {

constexpr char kSignature[] = "Ver";
constexpr double kVersion = 1.8;
constexpr int kMaxNameLength = 255;

enum class ValueClass { String, Counted, Fixed };

ValueClass valueClass(qint16 code)
{
    if (code == qint16(MemFieldType::String))
        return ValueClass::String;
    // Blobs, memos and the other binary types, and wide strings, carry a byte count.
    if (code >= 13 && code <= 20)
        return ValueClass::Counted;
    return ValueClass::Fixed;
}

QByteArrayView untilZero(QByteArrayView bytes)
{
    // Eight bytes at a time: names and captions are short, and a call costs more than they do.
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        if ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL)
            break;
    }
    for (; i < n; ++i)
        if (p[i] == 0)
            return bytes.first(i);
    return bytes;
}

// ---- writing ---------------------------------------------------------------------------------

class Writer
{
public:
    // Room for n more bytes at the end; commit() says how many of them were used.
    char *room(qsizetype n)
    {
        if (m_end - m_at < n)
            grow(n);
        return m_at;
    }
    void commit(qsizetype n) { m_at += n; }

    template <typename T> void put(T value)
    {
        qToLittleEndian(value, room(sizeof(T)));
        commit(sizeof(T));
    }
    void putBytes(QByteArrayView bytes)
    {
        if (!bytes.isEmpty())
            std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
        commit(bytes.size());
    }
    void putZeros(qsizetype n)
    {
        std::memset(room(n), 0, n);
        commit(n);
    }
    // A string value: count (length + 1), the text up to its first zero character, cut to
    // maxLength bytes, and a zero byte.
    void putString(QStringView text, int maxLength)
    {
        char *at = room(4 + text.size() + 1);
        // Only U+0000 becomes a zero byte.
        qsizetype n = untilZero(QByteArrayView(at + 4, toAnsi(text, at + 4))).size();
        n = std::min<qsizetype>(n, std::max(maxLength, 0));
        qToLittleEndian(qint32(n + 1), at);
        at[4 + n] = '\0';
        commit(4 + n + 1);
    }
    // A memo value: byte count and the text.
    void putMemo(QStringView text)
    {
        char *at = room(4 + text.size());
        const qsizetype n = toAnsi(text, at + 4);
        qToLittleEndian(qint32(n), at);
        commit(4 + n);
    }
    QByteArray take()
    {
        m_out.truncate(m_at - m_out.data());
        m_at = m_end = nullptr;
        return std::move(m_out);
    }

private:
    void grow(qsizetype n)
    {
        const qsizetype used = m_at ? m_at - m_out.data() : 0;
        m_out.resize(std::max(used + n, m_out.size() * 2 + 4096));
        m_at = m_out.data() + used;
        m_end = m_out.data() + m_out.size();
    }

    QByteArray m_out;
    char *m_at = nullptr;
    char *m_end = nullptr;
};

// A fixed-size value: the flag byte and the value, or a zero flag and zeros for a null.
template <typename Stored> void putFixed(Writer &w, bool present, Stored value)
{
    char *at = w.room(1 + sizeof(Stored));
    at[0] = present ? 1 : 0;
    qToLittleEndian(present ? value : Stored{}, at + 1);
    w.commit(1 + sizeof(Stored));
}

void writeCell(Writer &w, const MemField &field, const MemStreamCell &cell)
{
    switch (field.type) {
    case MemFieldType::String:
        w.putString(cell.present ? cell.text : QStringView(), field.size);
        break;
    case MemFieldType::Memo:
        w.putMemo(cell.present ? cell.text : QStringView());
        break;
    case MemFieldType::Blob: {
        const QByteArrayView bytes = cell.present ? cell.bytes : QByteArrayView();
        w.put<qint32>(qint32(bytes.size()));
        w.putBytes(bytes);
        break;
    }
    case MemFieldType::SmallInt:
        putFixed(w, cell.present, qint16(cell.integer));
        break;
    case MemFieldType::Word:
        putFixed(w, cell.present, quint16(cell.integer));
        break;
    case MemFieldType::Boolean:
        putFixed(w, cell.present, quint16(cell.integer != 0 ? 1 : 0));
        break;
    case MemFieldType::Float:
        putFixed(w, cell.present, cell.real);
        break;
    case MemFieldType::LargeInt:
        putFixed(w, cell.present, qint64(cell.integer));
        break;
    case MemFieldType::Integer:
    case MemFieldType::AutoInc:
        putFixed(w, cell.present, qint32(cell.integer));
        break;
    }
}

bool present(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// The rows of a MemTable as cells. Cells that hold their field's own type are read in place
// (heldValue); any other converts as QVariant converts it.
class TableSource final : public MemStreamSource
{
public:
    explicit TableSource(const MemTable &table) : m_table(table), m_converted(table.fields.size()) {}

    std::size_t rowCount() const override { return m_table.rows.size(); }
    // Each cell is filled in place: a cell built aside and copied stalls on its stores.
    void row(std::size_t index, MemStreamCell *cells) override
    {
        const Row &row = m_table.rows[index];
        const std::size_t count = std::min(row.size(), m_table.fields.size());
        for (std::size_t i = 0; i < count; ++i)
            fill(m_table.fields[i].type, row[i], m_converted[i], cells[i]);
        for (std::size_t i = count; i < m_table.fields.size(); ++i)
            cells[i].present = false;
    }

private:
    template <typename Held, typename Convert>
    static void number(const QVariant &value, MemStreamCell &cell, Convert convert)
    {
        if (const Held *held = heldValue<Held>(value)) {
            cell.present = true;
            if constexpr (std::is_floating_point_v<Held>)
                cell.real = *held;
            else
                cell.integer = qint64(*held);
        } else {
            cell.present = present(value);
            if (cell.present)
                convert(value, cell);
        }
    }

    static void fill(MemFieldType type, const QVariant &value, QVariant &converted, MemStreamCell &cell)
    {
        switch (type) {
        case MemFieldType::String:
        case MemFieldType::Memo:
            if (const QString *text = heldValue<QString>(value)) {
                cell.present = true;
                cell.text = *text;
            } else {
                cell.present = present(value);
                if (cell.present) {
                    converted = value.toString();
                    cell.text = *static_cast<const QString *>(converted.constData());
                }
            }
            return;
        case MemFieldType::Blob:
            if (const QByteArray *bytes = heldValue<QByteArray>(value)) {
                cell.present = true;
                cell.bytes = *bytes;
            } else {
                cell.present = present(value);
                if (cell.present) {
                    converted = value.toByteArray();
                    cell.bytes = *static_cast<const QByteArray *>(converted.constData());
                }
            }
            return;
        case MemFieldType::SmallInt:
        case MemFieldType::Integer:
        case MemFieldType::AutoInc:
            return number<int>(value, cell,
                               [](const QVariant &v, MemStreamCell &c) { c.integer = v.toInt(); });
        case MemFieldType::Word:
            return number<int>(value, cell,
                               [](const QVariant &v, MemStreamCell &c) { c.integer = v.toUInt(); });
        case MemFieldType::Boolean:
            return number<bool>(value, cell,
                                [](const QVariant &v, MemStreamCell &c) { c.integer = v.toBool(); });
        case MemFieldType::Float:
            return number<double>(value, cell,
                                  [](const QVariant &v, MemStreamCell &c) { c.real = v.toDouble(); });
        case MemFieldType::LargeInt:
            return number<qlonglong>(value, cell,
                                     [](const QVariant &v, MemStreamCell &c) { c.integer = v.toLongLong(); });
        }
    }

    const MemTable &m_table;
    std::vector<QVariant> m_converted; // texts and bytes made for the current row
};

// ---- reading ---------------------------------------------------------------------------------

QString incorrect(const QString &detail)
{
    return detail.isEmpty() ? u"The data is incorrect"_s : u"The data is incorrect: "_s + detail;
}

[[noreturn]] void fail(const QString &detail = {})
{
    throw DbError(incorrect(detail));
}

// The data ends before what it announces: a file cut short.
class ShortRead : public DbError
{
public:
    explicit ShortRead(const QString &detail) : DbError(incorrect(detail)) {}
};

class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}

    qsizetype pos() const { return m_pos; }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return remaining() == 0; }
    void seek(qsizetype pos) { m_pos = pos; }

    Q_ALWAYS_INLINE void need(qint64 n) const
    {
        if (n < 0)
            fail(u"a negative length at offset %1"_s.arg(m_pos));
        if (n > remaining())
            throw ShortRead(
                u"the data ends at offset %1, inside a value of %2 bytes"_s.arg(m_data.size()).arg(n));
    }
    template <typename T> Q_ALWAYS_INLINE T get()
    {
        need(sizeof(T));
        const T value = qFromLittleEndian<T>(m_data.constData() + m_pos);
        m_pos += sizeof(T);
        return value;
    }
    Q_ALWAYS_INLINE QByteArrayView bytes(qint64 n)
    {
        need(n);
        QByteArrayView view(m_data.constData() + m_pos, n);
        m_pos += n;
        return view;
    }
    void skip(qint64 n) { bytes(n); }
    // A 32-bit count of the bytes that follow, checked against what is left.
    Q_ALWAYS_INLINE qint32 count()
    {
        const qsizetype at = m_pos;
        const qint32 n = get<qint32>();
        if (n < 0)
            fail(u"the count %1 at offset %2 is negative"_s.arg(n).arg(at));
        if (n > remaining())
            throw ShortRead(u"the count %1 at offset %2 exceeds the data"_s.arg(n).arg(at));
        return n;
    }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

struct Descriptor
{
    qint32 size = 0;
    qint16 code = 0;
    int field = -1;      // index in the reader's table, -1 when unmatched
    qint32 buffer = 0;   // a matched string's buffer: the larger of the stored and the field's size
    MemFieldType type{}; // a matched field's type
};

int indexOf(const std::vector<MemField> &fields, QStringView name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

std::vector<Descriptor> readDescriptors(Reader &r, const std::vector<MemField> &fields)
{
    const qint32 count = r.get<qint32>();
    // The smallest descriptor is 9 bytes: size, code, name length and a one-byte name.
    if (count < 0 || qint64(count) * 9 > r.remaining())
        fail(u"the field count %1 exceeds the data"_s.arg(count));
    std::vector<Descriptor> out;
    out.reserve(count);
    for (qint32 i = 0; i < count; ++i) {
        Descriptor d;
        d.size = r.get<qint32>();
        d.code = r.get<qint16>();
        const qint16 nameLength = r.get<qint16>();
        if (nameLength > kMaxNameLength || nameLength < 1)
            fail();
        const QString name = fromAnsi(untilZero(r.bytes(nameLength)));
        if (name.isEmpty())
            fail(u"field %1 has no name"_s.arg(i + 1));
        if (d.size < 0)
            fail(u"field \"%1\" has the size %2"_s.arg(name).arg(d.size));
        d.field = indexOf(fields, name);
        if (d.field >= 0) {
            const MemField &field = fields[d.field];
            if (qint16(field.type) != d.code)
                fail(u"field \"%1\" has the type %2, %3 expected"_s.arg(name).arg(d.code).arg(
                    qint16(field.type)));
            if (valueClass(d.code) == ValueClass::Fixed && d.size != memFieldDataSize(field))
                fail(u"field \"%1\" has the size %2"_s.arg(name).arg(d.size));
            d.type = field.type;
            d.buffer = qMax(d.size, memFieldDataSize(field));
        }
        out.push_back(d);
    }
    return out;
}

// Reads one row at a time into cells of the reader's fields.
class RowReader
{
public:
    RowReader(Reader &r, std::vector<Descriptor> descriptors, bool flags, std::size_t fields)
        : m_r(r), m_descriptors(std::move(descriptors)), m_flags(flags), m_cells(fields)
    {}

    const MemStreamCell *read()
    {
        // A cell's other members are set with its presence.
        for (MemStreamCell &cell : m_cells)
            cell.present = false;
        for (const Descriptor &d : m_descriptors) {
            if (d.field < 0)
                skip(d);
            else
                readValue(d, m_cells[std::size_t(d.field)]);
        }
        return m_cells.data();
    }

private:
    void skip(const Descriptor &d)
    {
        if (valueClass(d.code) == ValueClass::Fixed)
            m_r.skip(qint64(m_flags ? 1 : 0) + d.size);
        else
            m_r.skip(m_r.count());
    }

    template <typename T> static T le(QByteArrayView b) { return qFromLittleEndian<T>(b.data()); }

    void readValue(const Descriptor &d, MemStreamCell &cell)
    {
        // A field the stream names twice keeps the last value present.
        switch (d.type) {
        case MemFieldType::String: {
            const qint32 n = m_r.count();
            const QByteArrayView all = m_r.bytes(n);
            if (n >= 2) {
                cell.present = true;
                cell.bytes = untilZero(all.first(qMin(n, d.buffer)));
            }
            return;
        }
        case MemFieldType::Memo:
        case MemFieldType::Blob:
            cell.present = true;
            cell.bytes = m_r.bytes(m_r.count());
            return;
        default:
            break;
        }
        const bool present = m_flags ? m_r.get<quint8>() != 0 : true;
        const QByteArrayView b = m_r.bytes(d.size);
        if (!present)
            return;
        cell.present = true;
        switch (d.type) {
        case MemFieldType::SmallInt:
            cell.integer = le<qint16>(b);
            break;
        case MemFieldType::Word:
            cell.integer = le<quint16>(b);
            break;
        case MemFieldType::Boolean:
            cell.integer = le<quint16>(b) != 0 ? 1 : 0;
            break;
        case MemFieldType::Float:
            cell.real = le<double>(b);
            break;
        case MemFieldType::LargeInt:
            cell.integer = le<qint64>(b);
            break;
        default:
            cell.integer = le<qint32>(b);
            break;
        }
    }

    Reader &m_r;
    std::vector<Descriptor> m_descriptors;
    bool m_flags;
    std::vector<MemStreamCell> m_cells;
};

// Puts a value into a fresh cell of a row read from the stream, which holds nothing to release:
// the value is built in the variant's own storage as QVariant's constructors build it, without
// a temporary.
template <typename T> void setCell(QVariant &cell, T &&value)
{
    using V = std::decay_t<T>;
    static_assert(QVariant::Private::CanUseInternalSpace<V>);
    QVariant::Private &d = cell.data_ptr();
    // Field by field: a whole Private built aside and copied in stalls on the store of its bits.
    d.is_shared = false;
    d.is_null = false;
    d.packedType = quintptr(QMetaType::fromType<V>().iface()) >> 2;
    new (&d.data.data) V(std::forward<T>(value));
}

// Rows of QVariants, kept aside until the whole stream has been read. The last text of each
// string field is kept: a value repeated from the row before (a font name, say) shares that
// text instead of converting it again.
class TableSink final : public MemStreamSink
{
public:
    explicit TableSink(const MemTable &table) : m_table(table), m_last(table.fields.size()) {}

    void expectRows(std::size_t count, qsizetype) override { rows.reserve(count); }

    void row(const MemStreamCell *cells) override
    {
        Row row = m_table.emptyRow();
        for (std::size_t i = 0; i < m_table.fields.size(); ++i) {
            const MemStreamCell &cell = cells[i];
            if (!cell.present)
                continue;
            QVariant &value = row[i];
            switch (m_table.fields[i].type) {
            case MemFieldType::String:
                setCell(value, textOf(cell.bytes, m_last[i]));
                break;
            case MemFieldType::Memo:
                setCell(value, fromAnsi(cell.bytes));
                break;
            case MemFieldType::Blob:
                setCell(value, cell.bytes.toByteArray());
                break;
            case MemFieldType::Boolean:
                setCell(value, cell.integer != 0);
                break;
            case MemFieldType::Float:
                setCell(value, cell.real);
                break;
            case MemFieldType::LargeInt:
                setCell(value, qlonglong(cell.integer));
                break;
            case MemFieldType::SmallInt:
            case MemFieldType::Word:
            case MemFieldType::Integer:
            case MemFieldType::AutoInc:
                setCell(value, int(cell.integer));
                break;
            }
        }
        rows.push_back(std::move(row));
    }

    std::vector<Row> rows;

private:
    struct Last
    {
        QString text;
        QByteArray bytes;
    };

    static const QString &textOf(QByteArrayView bytes, Last &last)
    {
        if (last.text.isNull() || QByteArrayView(last.bytes) != bytes) {
            last.text = fromAnsi(bytes);
            last.bytes = bytes.toByteArray();
        }
        return last.text;
    }

    const MemTable &m_table;
    std::vector<Last> m_last;
};

} // namespace

int memFieldDataSize(const MemField &field)
{
    switch (field.type) {
    case MemFieldType::String:
        return qMax(field.size, 0) + 1;
    case MemFieldType::SmallInt:
    case MemFieldType::Word:
    case MemFieldType::Boolean:
        return 2;
    case MemFieldType::Integer:
    case MemFieldType::AutoInc:
        return 4;
    case MemFieldType::Float:
    case MemFieldType::LargeInt:
        return 8;
    case MemFieldType::Blob:
    case MemFieldType::Memo:
        return 0;
    }
    return 0;
}

QByteArray writeMemStream(const std::vector<MemField> &fields, MemStreamSource &source)
{
    Writer w;
    const std::size_t rows = source.rowCount();
    w.room(4096 + qsizetype(rows) * qsizetype(fields.size()) * 16);
    w.putBytes(QByteArray(kSignature, 3));
    w.put<double>(kVersion);
    w.put<qint32>(qint32(fields.size()));
    for (const MemField &field : fields) {
        const QByteArray name = toAnsi(field.name).left(kMaxNameLength - 1);
        w.put<qint32>(memFieldDataSize(field));
        w.put<qint16>(qint16(field.type));
        w.put<qint16>(qint16(name.size() + 1));
        w.putBytes(name);
        w.putZeros(1);
    }
    std::vector<MemStreamCell> cells(fields.size());
    for (std::size_t r = 0; r < rows; ++r) {
        source.row(r, cells.data());
        for (std::size_t i = 0; i < fields.size(); ++i)
            writeCell(w, fields[i], cells[i]);
    }
    return w.take();
}

QByteArray writeMemTable(const MemTable &table)
{
    TableSource source(table);
    return writeMemStream(table.fields, source);
}

bool readMemStream(const QByteArray &data, const std::vector<MemField> &fields, MemStreamSink &sink,
                   CutShort cutShort)
{
    Reader r(data);
    bool flags = false;
    if (data.startsWith(kSignature)) {
        r.skip(3);
        const double version = r.get<double>();
        if (!std::isfinite(version))
            fail(u"the version is not a number"_s);
        flags = true; // every version from 1.0 on, and a lower one counts as 1.0
    }
    std::vector<Descriptor> descriptors = readDescriptors(r, fields);
    const bool anyMatched =
        std::any_of(descriptors.begin(), descriptors.end(), [](const Descriptor &d) { return d.field >= 0; });
    if (!anyMatched)
        return true;
    RowReader reader(r, std::move(descriptors), flags, fields.size());
    const qsizetype first = r.pos();
    while (!r.atEnd()) {
        const qsizetype start = r.pos();
        const MemStreamCell *cells = nullptr;
        try {
            cells = reader.read();
        } catch (const ShortRead &) {
            if (cutShort == CutShort::Refuse)
                throw;
            return false;
        }
        if (r.pos() == start) // a row of nothing cannot end the data
            fail(u"rows of no bytes"_s);
        // A guess from the first row, kept small enough that a first row shorter than the rest
        // cannot make the sink reserve much more than the data.
        if (start == first) {
            const qsizetype bytes = r.remaining() + (r.pos() - start);
            sink.expectRows(std::min<std::size_t>(std::size_t(bytes / (r.pos() - start)), 1 << 16), bytes);
        }
        sink.row(cells);
    }
    return true;
}

bool readMemTable(const QByteArray &data, MemTable &table, CutShort cutShort)
{
    TableSink sink(table);
    const bool complete = readMemStream(data, table.fields, sink, cutShort);
    table.rows = std::move(sink.rows);
    return complete;
}

void saveMemStreamToFile(const std::vector<MemField> &fields, MemStreamSource &source,
                         const QString &fileName)
{
    QString why;
    if (!files::saveAtomically(fileName, writeMemStream(fields, source), &why))
        throw DbError(u"Cannot write \"%1\": %2"_s.arg(fileName, why));
}

bool loadMemStreamFromFile(const QString &fileName, const std::vector<MemField> &fields, MemStreamSink &sink,
                           CutShort cutShort)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(u"Cannot read \"%1\": %2"_s.arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DbError(u"Cannot read \"%1\": %2"_s.arg(fileName, file.errorString()));
    try {
        return readMemStream(data, fields, sink, cutShort);
    } catch (const DbError &e) {
        throw DbError(u"\"%1\": %2"_s.arg(fileName, e.message()));
    }
}

void saveMemTableToFile(const MemTable &table, const QString &fileName)
{
    TableSource source(table);
    saveMemStreamToFile(table.fields, source, fileName);
}

bool loadMemTableFromFile(const QString &fileName, MemTable &table, CutShort cutShort)
{
    TableSink sink(table);
    const bool complete = loadMemStreamFromFile(fileName, table.fields, sink, cutShort);
    table.rows = std::move(sink.rows);
    return complete;
}

} // namespace morvane::db
