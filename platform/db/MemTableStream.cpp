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
        qsizetype n = toAnsi(text, at + 4);
        // Only U+0000 becomes a zero byte.
        if (const void *zero = n > 0 ? std::memchr(at + 4, 0, std::size_t(n)) : nullptr)
            n = static_cast<const char *>(zero) - (at + 4);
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

bool present(const QVariant &value)
{
    return value.isValid() && !value.isNull();
}

// Cells that hold their field's own type are read in place (heldValue); any other converts as
// QVariant converts it.

// The text of a value, without a copy when it holds one; null when the value is.
QStringView textOf(const QVariant &value, QString &converted)
{
    if (const QString *text = heldValue<QString>(value))
        return *text;
    if (!present(value))
        return {};
    converted = value.toString();
    return converted;
}

// A fixed-size value: the flag byte and the value, or a zero flag and zeros for a null.
template <typename Stored, typename Held, typename Convert>
void putFixed(Writer &w, const QVariant &value, Convert convert)
{
    Stored stored{};
    bool isPresent = true;
    if (const Held *h = heldValue<Held>(value)) {
        stored = Stored(*h);
    } else {
        isPresent = present(value);
        if (isPresent)
            stored = convert(value);
    }
    char *at = w.room(1 + sizeof(Stored));
    at[0] = isPresent ? 1 : 0;
    qToLittleEndian(stored, at + 1);
    w.commit(1 + sizeof(Stored));
}

void writeValue(Writer &w, const MemField &field, const QVariant &value)
{
    QString converted;
    switch (field.type) {
    case MemFieldType::String:
        w.putString(textOf(value, converted), field.size);
        break;
    case MemFieldType::Memo:
        w.putMemo(textOf(value, converted));
        break;
    case MemFieldType::Blob: {
        QByteArray bytes;
        if (const QByteArray *h = heldValue<QByteArray>(value)) {
            bytes = *h;
        } else if (present(value)) {
            bytes = value.toByteArray();
        }
        w.put<qint32>(qint32(bytes.size()));
        w.putBytes(bytes);
        break;
    }
    case MemFieldType::SmallInt:
        putFixed<qint16, int>(w, value, [](const QVariant &v) { return qint16(v.toInt()); });
        break;
    case MemFieldType::Word:
        putFixed<quint16, int>(w, value, [](const QVariant &v) { return quint16(v.toUInt()); });
        break;
    case MemFieldType::Boolean:
        putFixed<quint16, bool>(w, value, [](const QVariant &v) { return quint16(v.toBool() ? 1 : 0); });
        break;
    case MemFieldType::Float:
        putFixed<double, double>(w, value, [](const QVariant &v) { return v.toDouble(); });
        break;
    case MemFieldType::LargeInt:
        putFixed<qint64, qlonglong>(w, value, [](const QVariant &v) { return qint64(v.toLongLong()); });
        break;
    case MemFieldType::Integer:
    case MemFieldType::AutoInc:
        putFixed<qint32, int>(w, value, [](const QVariant &v) { return qint32(v.toInt()); });
        break;
    }
}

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

    void need(qint64 n) const
    {
        if (n < 0)
            fail(u"a negative length at offset %1"_s.arg(m_pos));
        if (n > remaining())
            throw ShortRead(
                u"the data ends at offset %1, inside a value of %2 bytes"_s.arg(m_data.size()).arg(n));
    }
    template <typename T> T get()
    {
        need(sizeof(T));
        const T value = qFromLittleEndian<T>(m_data.constData() + m_pos);
        m_pos += sizeof(T);
        return value;
    }
    QByteArrayView bytes(qint64 n)
    {
        need(n);
        QByteArrayView view(m_data.constData() + m_pos, n);
        m_pos += n;
        return view;
    }
    void skip(qint64 n) { bytes(n); }
    // A 32-bit count of the bytes that follow, checked against what is left.
    qint32 count()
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

QByteArrayView untilZero(QByteArrayView bytes)
{
    const void *zero = bytes.isEmpty() ? nullptr : std::memchr(bytes.data(), 0, std::size_t(bytes.size()));
    return zero ? bytes.first(static_cast<const char *>(zero) - bytes.data()) : bytes;
}

std::vector<Descriptor> readDescriptors(Reader &r, const MemTable &table)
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
        d.field = table.indexOf(name);
        if (d.field >= 0) {
            const MemField &field = table.fields[d.field];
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

// Puts a value into a cell read from the stream. A fresh cell holds nothing to release, so the value
// is built in the variant's own storage as QVariant's constructors build it, without a temporary.
template <typename T> void setCell(QVariant &cell, T &&value)
{
    using V = std::decay_t<T>;
    static_assert(QVariant::Private::CanUseInternalSpace<V>);
    QVariant::Private &d = cell.data_ptr();
    if (d.typeInterface() != nullptr) { // a field the stream names twice
        cell = QVariant(std::forward<T>(value));
        return;
    }
    // Field by field: a whole Private built aside and copied in stalls on the store of its bits.
    d.is_shared = false;
    d.is_null = false;
    d.packedType = quintptr(QMetaType::fromType<V>().iface()) >> 2;
    new (&d.data.data) V(std::forward<T>(value));
}

struct Last
{
    QString text;
    QByteArrayView bytes;
};

// Reads rows into fresh cells, keeping the last text of each string field: a value repeated from
// the row before (a font name, say) shares that text instead of converting it again.
class RowReader
{
public:
    RowReader(Reader &r, std::vector<Descriptor> descriptors, bool flags)
        : m_r(r), m_descriptors(std::move(descriptors)), m_flags(flags), m_last(m_descriptors.size())
    {}

    void read(Row &row)
    {
        for (std::size_t i = 0; i < m_descriptors.size(); ++i) {
            const Descriptor &d = m_descriptors[i];
            if (d.field < 0)
                skip(d);
            else
                readValue(d, m_last[i], row[d.field]);
        }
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

    void readValue(const Descriptor &d, Last &last, QVariant &cell)
    {
        switch (d.type) {
        case MemFieldType::String: {
            const qint32 n = m_r.count();
            const QByteArrayView all = m_r.bytes(n);
            if (n < 2)
                return;
            const QByteArrayView text = untilZero(all.first(qMin(n, d.buffer)));
            if (!last.text.isNull() && text.size() == last.bytes.size() &&
                std::memcmp(text.data(), last.bytes.data(), std::size_t(text.size())) == 0) {
                setCell(cell, last.text);
                return;
            }
            last.text = fromAnsi(text);
            last.bytes = text;
            setCell(cell, last.text);
            return;
        }
        case MemFieldType::Memo:
            setCell(cell, fromAnsi(m_r.bytes(m_r.count())));
            return;
        case MemFieldType::Blob:
            setCell(cell, m_r.bytes(m_r.count()).toByteArray());
            return;
        default:
            break;
        }
        const bool present = m_flags ? m_r.get<quint8>() != 0 : true;
        const QByteArrayView b = m_r.bytes(d.size);
        if (!present)
            return;
        switch (d.type) {
        case MemFieldType::SmallInt:
            setCell(cell, int(le<qint16>(b)));
            break;
        case MemFieldType::Word:
            setCell(cell, int(le<quint16>(b)));
            break;
        case MemFieldType::Boolean:
            setCell(cell, le<quint16>(b) != 0);
            break;
        case MemFieldType::Float:
            setCell(cell, le<double>(b));
            break;
        case MemFieldType::LargeInt:
            setCell(cell, qlonglong(le<qint64>(b)));
            break;
        default:
            setCell(cell, int(le<qint32>(b)));
            break;
        }
    }

    Reader &m_r;
    std::vector<Descriptor> m_descriptors;
    bool m_flags;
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

QByteArray writeMemTable(const MemTable &table)
{
    Writer w;
    w.room(4096 + qsizetype(table.rows.size()) * qsizetype(table.fields.size()) * 16);
    w.putBytes(QByteArray(kSignature, 3));
    w.put<double>(kVersion);
    w.put<qint32>(qint32(table.fields.size()));
    for (const MemField &field : table.fields) {
        const QByteArray name = toAnsi(field.name).left(kMaxNameLength - 1);
        w.put<qint32>(memFieldDataSize(field));
        w.put<qint16>(qint16(field.type));
        w.put<qint16>(qint16(name.size() + 1));
        w.putBytes(name);
        w.putZeros(1);
    }
    const QVariant null;
    const std::size_t fieldCount = table.fields.size();
    for (const Row &row : table.rows) {
        const std::size_t cells = std::min(row.size(), fieldCount);
        for (std::size_t i = 0; i < cells; ++i)
            writeValue(w, table.fields[i], row[i]);
        for (std::size_t i = cells; i < fieldCount; ++i)
            writeValue(w, table.fields[i], null);
    }
    return w.take();
}

bool readMemTable(const QByteArray &data, MemTable &table, CutShort cutShort)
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
    std::vector<Descriptor> descriptors = readDescriptors(r, table);

    std::vector<Row> rows;
    bool complete = true;
    const bool anyMatched =
        std::any_of(descriptors.begin(), descriptors.end(), [](const Descriptor &d) { return d.field >= 0; });
    if (anyMatched) {
        RowReader reader(r, std::move(descriptors), flags);
        while (!r.atEnd()) {
            const qsizetype start = r.pos();
            try {
                Row row = table.emptyRow();
                reader.read(row);
                rows.push_back(std::move(row));
            } catch (const ShortRead &) {
                if (cutShort == CutShort::Refuse)
                    throw;
                complete = false;
                break;
            }
            if (r.pos() == start) // a row of nothing cannot end the data
                fail(u"rows of no bytes"_s);
        }
    }
    table.rows = std::move(rows);
    return complete;
}

void saveMemTableToFile(const MemTable &table, const QString &fileName)
{
    QString why;
    if (!files::saveAtomically(fileName, writeMemTable(table), &why))
        throw DbError(u"Cannot write \"%1\": %2"_s.arg(fileName, why));
}

bool loadMemTableFromFile(const QString &fileName, MemTable &table, CutShort cutShort)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(u"Cannot read \"%1\": %2"_s.arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DbError(u"Cannot read \"%1\": %2"_s.arg(fileName, file.errorString()));
    try {
        return readMemTable(data, table, cutShort);
    } catch (const DbError &e) {
        throw DbError(u"\"%1\": %2"_s.arg(fileName, e.message()));
    }
}

} // namespace morvane::db
