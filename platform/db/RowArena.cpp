#include "RowArena.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace morvane::db {

namespace {

// Blocks grow from small to huge-page size, so that a short list stays small while a long one
// takes few page faults: faulting memory in 4 KiB at a time costs as much as filling it.
constexpr std::size_t firstBlockSize = 64 << 10;
constexpr std::size_t hugePage = 2 << 20;

// Cell layout: one kind byte; integers and reals 8 bytes; texts and blobs a 32-bit length
// and the bytes.

const char *skip(const char *p)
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

const char *find(const char *row, int column)
{
    for (int c = 0; c < column; ++c)
        row = skip(row);
    return row;
}

} // namespace

const char *RowArena::add(const RowReader::Cell *cells, int columns)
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
        const std::size_t next =
            m_blocks.empty() ? firstBlockSize : std::min(m_blocks.back().size * 2, hugePage);
        m_blocks.reserve(m_blocks.size() + 1); // the new block is never left unowned
        m_blocks.push_back(allocate(std::max(next, size)));
        m_capacity = m_blocks.back().size;
        m_used = 0;
    }
    char *start = m_blocks.back().data + m_used;
    char *p = start;
    for (int c = 0; c < columns; ++c) {
        const RowReader::Cell &cell = cells[c];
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

RowArena::Block RowArena::allocate(std::size_t size)
{
    if (size < hugePage) {
        char *data = static_cast<char *>(std::malloc(size));
        if (!data)
            throw std::bad_alloc();
        return {data, size, false};
    }
    // Aligned to the huge page, so that the kernel can back it with huge pages.
    size = (size + hugePage - 1) / hugePage * hugePage;
    const std::size_t mapped = size + hugePage;
    void *raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (begin + hugePage - 1) / hugePage * hugePage;
    if (aligned > begin)
        munmap(raw, aligned - begin);
    if (const std::size_t tail = begin + mapped - (aligned + size))
        munmap(reinterpret_cast<void *>(aligned + size), tail);
    char *data = reinterpret_cast<char *>(aligned);
    madvise(data, size, MADV_HUGEPAGE); // a hint: without huge pages the block works as well
    return {data, size, true};
}

void RowArena::release(const Block &block)
{
    if (block.mapped)
        munmap(block.data, block.size);
    else
        std::free(block.data);
}

void RowArena::clear()
{
    for (const Block &block : m_blocks)
        release(block);
    m_blocks.clear();
    m_used = m_capacity = 0;
}

RowReader::Kind RowArena::kind(const char *row, int column)
{
    return RowReader::Kind(*find(row, column));
}

QVariant RowArena::cell(const char *row, int column)
{
    const char *p = find(row, column);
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
        const char *data = p + 1 + sizeof length;
        if (RowReader::Kind(*p) == RowReader::Kind::Text)
            return QVariant(QString::fromUtf8(data, qsizetype(length)));
        return QVariant(QByteArray(data, qsizetype(length)));
    }
    default:
        return {};
    }
}

} // namespace morvane::db
