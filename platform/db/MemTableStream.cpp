#include "MemTableStream.h"

#include "AnsiCodePage.h"
#include "AtomicSave.h"
#include "DbError.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <bit>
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
    // A string value from its bytes in the code page, as putString writes it.
    void putStringBytes(QByteArrayView bytes, int maxLength)
    {
        const qsizetype n = std::min<qsizetype>(untilZero(bytes).size(), std::max(maxLength, 0));
        char *at = room(4 + n + 1);
        qToLittleEndian(qint32(n + 1), at);
        if (n != 0)
            std::memcpy(at + 4, bytes.data(), std::size_t(n));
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

// How a value of a fixed size sits in its bytes: little-endian, `size` bytes of a 64-bit
// integer or of a double's bits. Worked out once per field, so that a row goes field by field
// without a switch on each one's type.
struct FixedLayout
{
    quint8 size = 0;
    bool isSigned = false;  // sign-extended when read
    bool isBoolean = false; // 1 for any value other than 0
    bool isReal = false;    // the bits of `real`
};

FixedLayout fixedLayout(MemFieldType type)
{
    switch (type) {
    case MemFieldType::SmallInt:
        return {2, true, false, false};
    case MemFieldType::Word:
        return {2, false, false, false};
    case MemFieldType::Boolean:
        return {2, false, true, false};
    case MemFieldType::Float:
        return {8, false, false, true};
    case MemFieldType::LargeInt:
        return {8, true, false, false};
    case MemFieldType::Integer:
    case MemFieldType::AutoInc:
        return {4, true, false, false};
    case MemFieldType::String:
    case MemFieldType::Memo:
    case MemFieldType::Blob:
        break;
    }
    return {};
}

// The flag byte and the value, or a zero flag and zeros for a null. Writes eight bytes after
// the flag whatever the size, so `at` needs room for them.
Q_ALWAYS_INLINE char *putFixed(char *at, FixedLayout layout, const MemStreamCell &cell)
{
    const quint64 bits = layout.isReal      ? std::bit_cast<quint64>(cell.real)
                         : layout.isBoolean ? quint64(cell.integer != 0)
                                            : quint64(cell.integer);
    at[0] = cell.present ? 1 : 0;
    qToLittleEndian<quint64>(cell.present ? bits : 0, at + 1);
    return at + 1 + layout.size;
}

// The fields of a row as the writer goes through them: texts and blobs one by one, and each run
// of fixed-size fields in one go.
class RowWriter
{
public:
    RowWriter(const std::vector<MemField> &fields, bool textsInCodePage) : m_layouts(fields.size())
    {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int index = int(i);
            Step::Kind kind = kindOf(fields[i].type);
            // A memo's bytes go as a blob's.
            if (textsInCodePage && kind == Step::String)
                kind = Step::StringBytes;
            if (textsInCodePage && kind == Step::Memo)
                kind = Step::Blob;
            if (kind != Step::Fixed) {
                m_steps.push_back({kind, index, index + 1, qMax(fields[i].size, 0), 0});
                continue;
            }
            m_layouts[i] = fixedLayout(fields[i].type);
            if (m_steps.empty() || m_steps.back().kind != Step::Fixed)
                m_steps.push_back({Step::Fixed, index, index, 0, 0});
            m_steps.back().end = index + 1;
            m_steps.back().width += 1 + m_layouts[i].size;
        }
    }

    void write(Writer &w, const MemStreamCell *cells) const
    {
        for (const Step &step : m_steps) {
            const MemStreamCell &cell = cells[step.begin];
            switch (step.kind) {
            case Step::String:
                w.putString(cell.present ? cell.text : QStringView(), step.maxLength);
                break;
            case Step::StringBytes:
                w.putStringBytes(cell.present ? cell.bytes : QByteArrayView(), step.maxLength);
                break;
            case Step::Memo:
                w.putMemo(cell.present ? cell.text : QStringView());
                break;
            case Step::Blob: {
                const QByteArrayView bytes = cell.present ? cell.bytes : QByteArrayView();
                w.put<qint32>(qint32(bytes.size()));
                w.putBytes(bytes);
                break;
            }
            case Step::Fixed: {
                char *at = w.room(step.width + 8);
                for (int i = step.begin; i < step.end; ++i)
                    at = putFixed(at, m_layouts[std::size_t(i)], cells[i]);
                w.commit(step.width);
                break;
            }
            }
        }
    }

private:
    struct Step
    {
        enum Kind { Fixed, String, StringBytes, Memo, Blob } kind;
        int begin, end;  // the fields [begin, end): one, or a run of fixed-size ones
        int maxLength;   // a string's
        qsizetype width; // the bytes of a run
    };

    static Step::Kind kindOf(MemFieldType type)
    {
        switch (type) {
        case MemFieldType::String:
            return Step::String;
        case MemFieldType::Memo:
            return Step::Memo;
        case MemFieldType::Blob:
            return Step::Blob;
        default:
            return Step::Fixed;
        }
    }

    std::vector<Step> m_steps;
    std::vector<FixedLayout> m_layouts;
};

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
    const char *here() const { return m_data.constData() + m_pos; }
    void advance(qsizetype n) { m_pos += n; } // over bytes already checked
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

// How the reader takes one fixed-size value of a matched field into its cell.
struct FixedRead
{
    FixedLayout layout;
    quint8 unused = 0;  // the high bits of a 64-bit word that the value leaves out
    bool again = false; // the field was named by an earlier descriptor too
    MemStreamCell *cell = nullptr;
};

// A fixed-size value, from its flag byte (when the stream has flags) on. With `padded`, eight
// bytes after the flag may be read whatever the size.
template <bool padded> Q_ALWAYS_INLINE const char *getFixed(const char *p, bool flags, const FixedRead &f)
{
    const bool present = !flags || p[0] != 0;
    p += flags ? 1 : 0;
    quint64 raw = 0;
    if constexpr (padded) {
        raw = qFromLittleEndian<quint64>(p);
    } else {
        uchar bytes[8] = {};
        std::memcpy(bytes, p, f.layout.size);
        raw = qFromLittleEndian<quint64>(bytes);
    }
    const quint64 low = raw << f.unused;
    const qint64 value = f.layout.isSigned ? qint64(low) >> f.unused : qint64(low >> f.unused);
    // By masks, not branches: the fields of a row alternate between Booleans and integers.
    const qint64 boolean = -qint64(f.layout.isBoolean);
    // A field the stream names twice keeps the last value present.
    if (!f.again || present) {
        f.cell->present = present;
        f.cell->integer = (value & ~boolean) | (qint64(value != 0) & boolean);
        f.cell->real = std::bit_cast<double>(raw);
    }
    return p + f.layout.size;
}

// Reads one row at a time into cells of the reader's fields, by steps worked out once from the
// descriptors: texts and blobs one by one, and each run of matched fixed-size fields in one go.
// Each row sets every cell of a matched field; the others stay null.
class RowReader
{
public:
    RowReader(const RowReader &) = delete;
    RowReader &operator=(const RowReader &) = delete;
    RowReader(Reader &r, const std::vector<Descriptor> &descriptors, bool flags, std::size_t fields)
        : m_r(r), m_flags(flags), m_cells(fields)
    {
        std::vector<bool> named(fields);
        for (const Descriptor &d : descriptors) {
            if (d.field < 0) {
                if (valueClass(d.code) == ValueClass::Fixed)
                    m_steps.push_back({Step::Skip, 0, 0, qint64(flags ? 1 : 0) + d.size, 0, false});
                else
                    m_steps.push_back({Step::SkipCounted, 0, 0, 0, 0, false});
                continue;
            }
            const bool again = named[std::size_t(d.field)];
            named[std::size_t(d.field)] = true;
            switch (d.type) {
            case MemFieldType::String:
                m_steps.push_back({Step::String, d.field, 0, 0, d.buffer, again});
                continue;
            case MemFieldType::Memo:
            case MemFieldType::Blob:
                m_steps.push_back({Step::Counted, d.field, 0, 0, 0, again});
                continue;
            default:
                break;
            }
            if (m_steps.empty() || m_steps.back().kind != Step::Fixed)
                m_steps.push_back({Step::Fixed, int(m_fixed.size()), int(m_fixed.size()), 0, 0, false});
            const FixedLayout layout = fixedLayout(d.type);
            m_fixed.push_back({layout, quint8(64 - 8 * layout.size), again, &m_cells[std::size_t(d.field)]});
            m_steps.back().end = int(m_fixed.size());
            m_steps.back().width += (flags ? 1 : 0) + layout.size;
        }
    }

    // The row goes through a cursor of its own, which stays in a register: the reader's
    // position, like any integer in memory, would be reloaded after each store into a cell.
    const MemStreamCell *read()
    {
        MemStreamCell *const cells = m_cells.data();
        const char *const start = m_r.here();
        const char *const end = start + m_r.remaining();
        const char *p = start;
        for (const Step &step : m_steps) {
            switch (step.kind) {
            case Step::Fixed:
                p = readFixed(step, p, end);
                break;
            case Step::String: {
                const qint32 n = count(p, end);
                MemStreamCell &cell = cells[step.begin];
                if (n >= 2) {
                    cell.present = true;
                    cell.bytes = untilZero(QByteArrayView(p, qMin(n, step.buffer)));
                } else if (!step.again) {
                    cell.present = false;
                }
                p += n;
                break;
            }
            case Step::Counted: {
                const qint32 n = count(p, end);
                MemStreamCell &cell = cells[step.begin];
                cell.present = true;
                cell.bytes = QByteArrayView(p, n);
                p += n;
                break;
            }
            case Step::Skip:
                if (end - p < step.width)
                    cutShort(p, step.width);
                p += step.width;
                break;
            case Step::SkipCounted:
                p += count(p, end);
                break;
            }
        }
        m_r.advance(p - start);
        return cells;
    }

private:
    struct Step
    {
        enum Kind { Fixed, String, Counted, Skip, SkipCounted } kind;
        int begin, end; // String and Counted: the field; Fixed: m_fixed[begin, end)
        qint64 width;   // Fixed and Skip: the bytes
        qint32 buffer;  // String
        bool again;     // String and Counted: the field was named by an earlier descriptor too
    };

    qsizetype offset(const char *p) const { return m_r.pos() + (p - m_r.here()); }

    [[noreturn]] Q_DECL_COLD_FUNCTION void cutShort(const char *p, qint64 n) const
    {
        throw ShortRead(u"the data ends at offset %1, inside a value of %2 bytes"_s.arg(offset(p)).arg(n));
    }

    // A 32-bit count of the bytes that follow, checked against what is left; p moves past it.
    Q_ALWAYS_INLINE qint32 count(const char *&p, const char *end) const
    {
        if (end - p < 4)
            cutShort(p, 4);
        const qint32 n = qFromLittleEndian<qint32>(p);
        if (n < 0 || n > end - p - 4)
            badCount(p, n);
        p += 4;
        return n;
    }

    [[noreturn]] Q_DECL_COLD_FUNCTION void badCount(const char *p, qint32 n) const
    {
        if (n < 0)
            fail(u"the count %1 at offset %2 is negative"_s.arg(n).arg(offset(p)));
        throw ShortRead(u"the count %1 at offset %2 exceeds the data"_s.arg(n).arg(offset(p)));
    }

    const char *readFixed(const Step &step, const char *p, const char *end) const
    {
        const FixedRead *const fixed = m_fixed.data();
        if (end - p >= step.width + 8) {
            for (int i = step.begin; i < step.end; ++i)
                p = getFixed<true>(p, m_flags, fixed[i]);
            return p;
        }
        // Near the end of the data, where a run may also be cut short.
        for (int i = step.begin; i < step.end; ++i) {
            const qint64 width = (m_flags ? 1 : 0) + fixed[i].layout.size;
            if (end - p < width)
                cutShort(p, width);
            p = getFixed<false>(p, m_flags, fixed[i]);
        }
        return p;
    }

    Reader &m_r;
    bool m_flags;
    std::vector<Step> m_steps;
    std::vector<FixedRead> m_fixed;
    std::vector<MemStreamCell> m_cells; // never resized: m_fixed points into it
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

    void expectRows(std::size_t count, const QByteArray &) override { rows.reserve(count); }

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
    const RowWriter writer(fields, source.textsInCodePage());
    std::vector<MemStreamCell> cells(fields.size());
    for (std::size_t r = 0; r < rows; ++r) {
        source.row(r, cells.data());
        writer.write(w, cells.data());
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
    RowReader reader(r, descriptors, flags, fields.size());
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
        if (start == first)
            sink.expectRows(
                std::min<std::size_t>(std::size_t(r.remaining() / (r.pos() - start)) + 1, 1 << 16), data);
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
