#include "RowArena.h"

#include <cstring>

namespace morvane::db {

namespace {

// Cell layout: one kind byte; integers and reals 8 bytes; texts and blobs a 32-bit length
// and the bytes.
constexpr std::size_t blockSize = 1 << 20;

const char* skip(const char* p)
{
    switch (RowReader::Kind(*p)) {
    case RowReader::Kind::Integer:
    case RowReader::Kind::Real:
        return p + 1 + 8;
    case RowReader::Kind::Text:
    case RowReader::Kind::Blob: {
        quint32 length;
        std::memcpy(&length, p + 1, sizeof length);
        return p + 1 + sizeof length + length;
    }
    default:
        return p + 1;
    }
}

const char* find(const char* row, int column)
{
    for (int c = 0; c < column; ++c)
        row = skip(row);
    return row;
}

} // namespace

const char* RowArena::add(const RowReader::Cell* cells, int columns)
{
    std::size_t size = 0;
    for (int c = 0; c < columns; ++c) {
        switch (cells[c].kind) {
        case RowReader::Kind::Integer:
        case RowReader::Kind::Real:
            size += 9;
            break;
        case RowReader::Kind::Text:
        case RowReader::Kind::Blob:
            size += 1 + sizeof(quint32) + std::size_t(cells[c].bytes.size());
            break;
        default:
            size += 1;
        }
    }
    if (m_blocks.empty() || m_used + size > m_capacity) {
        m_capacity = std::max(blockSize, size);
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(m_capacity));
        m_used = 0;
    }
    char* start = m_blocks.back().get() + m_used;
    char* p = start;
    for (int c = 0; c < columns; ++c) {
        const RowReader::Cell& cell = cells[c];
        *p++ = char(cell.kind);
        switch (cell.kind) {
        case RowReader::Kind::Integer:
            std::memcpy(p, &cell.integer, 8);
            p += 8;
            break;
        case RowReader::Kind::Real:
            std::memcpy(p, &cell.real, 8);
            p += 8;
            break;
        case RowReader::Kind::Text:
        case RowReader::Kind::Blob: {
            const quint32 length = quint32(cell.bytes.size());
            std::memcpy(p, &length, sizeof length);
            p += sizeof length;
            if (length)
                std::memcpy(p, cell.bytes.data(), length);
            p += length;
            break;
        }
        default:
            break;
        }
    }
    m_used += size;
    return start;
}

void RowArena::clear()
{
    m_blocks.clear();
    m_used = m_capacity = 0;
}

RowReader::Kind RowArena::kind(const char* row, int column) { return RowReader::Kind(*find(row, column)); }

QVariant RowArena::cell(const char* row, int column)
{
    const char* p = find(row, column);
    switch (RowReader::Kind(*p)) {
    case RowReader::Kind::Integer: {
        qint64 v;
        std::memcpy(&v, p + 1, 8);
        return QVariant(qlonglong(v));
    }
    case RowReader::Kind::Real: {
        double v;
        std::memcpy(&v, p + 1, 8);
        return QVariant(v);
    }
    case RowReader::Kind::Text:
    case RowReader::Kind::Blob: {
        quint32 length;
        std::memcpy(&length, p + 1, sizeof length);
        const char* data = p + 1 + sizeof length;
        if (RowReader::Kind(*p) == RowReader::Kind::Text)
            return QVariant(QString::fromUtf8(data, qsizetype(length)));
        return QVariant(QByteArray(data, qsizetype(length)));
    }
    default:
        return {};
    }
}

} // namespace morvane::db
