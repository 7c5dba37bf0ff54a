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
        if (m_size + n > m_out.size())
            m_out.resize(std::max(m_size + n, m_out.size() * 2 + 4096));
        return m_out.data() + m_size;
    }
    void commit(qsizetype n) { m_size += n; }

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
        const qsizetype zero = text.indexOf(QChar(0));
        if (zero >= 0)
            text = text.first(zero);
        char *at = room(4 + text.size() + 1);
        const qsizetype n = std::min<qsizetype>(toAnsi(text, at + 4), std::max(maxLength, 0));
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
        m_out.truncate(m_size);
        m_size = 0;
        return std::move(m_out);
    }

private:
    QByteArray m_out;
    qsizetype m_size = 0;
};

// The text of a value, without a copy when it holds one.
QStringView textOf(const QVariant &value, QString &converted)
{
    if (value.typeId() == QMetaType::QString)
        return *static_cast<const QString *>(value.constData());
    converted = value.toString();
    return converted;
}

void writeFixed(Writer &w, const MemField &field, const QVariant &value)
{
    const bool present = value.isValid() && !value.isNull();
    w.put<quint8>(present ? 1 : 0);
    if (!present) {
        w.putZeros(memFieldDataSize(field));
        return;
    }
    switch (field.type) {
    case MemFieldType::SmallInt:
        w.put<qint16>(qint16(value.toInt()));
        break;
    case MemFieldType::Word:
        w.put<quint16>(quint16(value.toUInt()));
        break;
    case MemFieldType::Boolean:
        w.put<quint16>(value.toBool() ? 1 : 0);
        break;
    case MemFieldType::Float:
        w.put<double>(value.toDouble());
        break;
    case MemFieldType::LargeInt:
        w.put<qint64>(value.toLongLong());
        break;
    default:
        w.put<qint32>(qint32(value.toInt()));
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
    int field = -1; // index in the reader's table, -1 when unmatched
};

QByteArrayView untilZero(QByteArrayView bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero >= 0 ? bytes.first(zero) : bytes;
}

QVariant fixedValue(MemFieldType type, QByteArrayView b)
{
    const char *p = b.data();
    switch (type) {
    case MemFieldType::SmallInt:
        return int(qFromLittleEndian<qint16>(p));
    case MemFieldType::Word:
        return int(qFromLittleEndian<quint16>(p));
    case MemFieldType::Boolean:
        return qFromLittleEndian<quint16>(p) != 0;
    case MemFieldType::Float:
        return qFromLittleEndian<double>(p);
    case MemFieldType::LargeInt:
        return qFromLittleEndian<qint64>(p);
    default:
        return int(qFromLittleEndian<qint32>(p));
    }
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
        }
        out.push_back(d);
    }
    return out;
}

Row readRow(Reader &r, const MemTable &table, const std::vector<Descriptor> &descriptors, bool flags)
{
    Row row = table.emptyRow();
    for (const Descriptor &d : descriptors) {
        const ValueClass cls = valueClass(d.code);
        if (d.field < 0) {
            if (cls == ValueClass::Fixed)
                r.skip(qint64(flags ? 1 : 0) + d.size);
            else
                r.skip(r.count());
            continue;
        }
        const MemField &field = table.fields[d.field];
        switch (cls) {
        case ValueClass::Fixed: {
            const bool present = flags ? r.get<quint8>() != 0 : true;
            const QByteArrayView value = r.bytes(d.size);
            if (present)
                row[d.field] = fixedValue(field.type, value);
            break;
        }
        case ValueClass::String: {
            const qint32 n = r.count();
            const QByteArrayView all = r.bytes(n);
            const qint32 buffer = qMax(d.size, memFieldDataSize(field));
            if (n >= 2)
                row[d.field].setValue(fromAnsi(untilZero(all.first(qMin(n, buffer)))));
            break;
        }
        case ValueClass::Counted: {
            const QByteArrayView all = r.bytes(r.count());
            if (field.type == MemFieldType::Memo)
                row[d.field].setValue(fromAnsi(all));
            else
                row[d.field] = all.toByteArray();
            break;
        }
        }
    }
    return row;
}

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
    for (const Row &row : table.rows) {
        for (std::size_t i = 0; i < table.fields.size(); ++i) {
            const MemField &field = table.fields[i];
            const QVariant &value = i < row.size() ? row[i] : null;
            const bool present = value.isValid() && !value.isNull();
            QString converted;
            switch (valueClass(qint16(field.type))) {
            case ValueClass::String:
                w.putString(present ? textOf(value, converted) : QStringView(), field.size);
                break;
            case ValueClass::Counted:
                if (field.type == MemFieldType::Memo) {
                    w.putMemo(present ? textOf(value, converted) : QStringView());
                } else {
                    const QByteArray bytes = present ? value.toByteArray() : QByteArray();
                    w.put<qint32>(qint32(bytes.size()));
                    w.putBytes(bytes);
                }
                break;
            case ValueClass::Fixed:
                writeFixed(w, field, value);
                break;
            }
        }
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
    const std::vector<Descriptor> descriptors = readDescriptors(r, table);

    std::vector<Row> rows;
    bool complete = true;
    const bool anyMatched =
        std::any_of(descriptors.begin(), descriptors.end(), [](const Descriptor &d) { return d.field >= 0; });
    if (anyMatched) {
        while (!r.atEnd()) {
            const qsizetype start = r.pos();
            try {
                rows.push_back(readRow(r, table, descriptors, flags));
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
