#include "RowArena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace morvane::db {

namespace {

// Blocks grow from small to huge-page size, so that a short list stays small while a long one
// takes few page faults: faulting memory in 4 KiB at a time costs as much as filling it. Blocks
// from mappedBlockSize on are mapped with their pages filled in at once, which costs one call
// instead of a fault per page.
constexpr std::size_t firstBlockSize = 64 << 10;
constexpr std::size_t mappedBlockSize = 256 << 10;
constexpr std::size_t hugePage = 2 << 20;

// Small blocks double; past them a list is long enough to fill huge pages.
std::size_t nextBlockSize(std::size_t last)
{
    const std::size_t next = last * 2;
    return next < mappedBlockSize ? next : hugePage;
}

// Cell layout: one tag byte, then the value. Integers take the fewest bytes that hold them,
// texts and blobs a length of one byte when it fits, else of four, and their bytes.
enum Tag : char {
    Null = char(RowReader::Kind::Null),
    Int64 = char(RowReader::Kind::Integer),
    Real = char(RowReader::Kind::Real),
    Text32 = char(RowReader::Kind::Text),
    Blob32 = char(RowReader::Kind::Blob),
    Int8,
    Int16,
    Int32,
    Text8,
    Blob8,
};

RowReader::Kind kindOf(char tag)
{
    switch (tag) {
    case Int8:
    case Int16:
    case Int32:
    case Int64:
        return RowReader::Kind::Integer;
    case Real:
        return RowReader::Kind::Real;
    case Text8:
    case Text32:
        return RowReader::Kind::Text;
    case Blob8:
    case Blob32:
        return RowReader::Kind::Blob;
    default:
        return RowReader::Kind::Null;
    }
}

std::size_t valueSize(char tag)
{
    switch (tag) {
    case Int8:
        return 1;
    case Int16:
        return 2;
    case Int32:
        return 4;
    case Int64:
    case Real:
        return 8;
    default:
        return 0;
    }
}

// The bytes of a text or blob cell, or an empty view for another.
QByteArrayView bytesOf(const char *p)
{
    switch (*p) {
    case Text8:
    case Blob8:
        return QByteArrayView(p + 2, qsizetype(static_cast<unsigned char>(p[1])));
    case Text32:
    case Blob32: {
        quint32 length;
        std::memcpy(&length, p + 1, sizeof length);
        return QByteArrayView(p + 1 + sizeof length, qsizetype(length));
    }
    default:
        return {};
    }
}

const char *skip(const char *p)
{
    switch (*p) {
    case Text8:
    case Blob8:
    case Text32:
    case Blob32: {
        const QByteArrayView bytes = bytesOf(p);
        return bytes.data() + bytes.size();
    }
    default:
        return p + 1 + valueSize(*p);
    }
}

const char *find(const char *row, int column)
{
    for (int c = 0; c < column; ++c)
        row = skip(row);
    return row;
}

qint64 integerOf(const char *p)
{
    switch (*p) {
    case Int8: {
        qint8 v;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
    case Int16: {
        qint16 v;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
    case Int32: {
        qint32 v;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
    default: {
        qint64 v;
        std::memcpy(&v, p + 1, sizeof v);
        return v;
    }
    }
}

template <typename T> char *put(char *p, T value)
{
    std::memcpy(p, &value, sizeof value);
    return p + sizeof value;
}

std::size_t pageSize()
{
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

// Writes the row where it fits, from the block's free space on; nullptr when it does not.
char *RowArena::write(char *p, char *end, const RowReader::Cell *cells, int columns)
{
    for (int c = 0; c < columns; ++c) {
        const RowReader::Cell &cell = cells[c];
        switch (cell.kind) {
        case RowReader::Kind::Integer: {
            if (end - p < 9)
                return nullptr;
            const qint64 v = cell.integer;
            if (v == qint8(v)) {
                *p++ = Int8;
                p = put(p, qint8(v));
            } else if (v == qint16(v)) {
                *p++ = Int16;
                p = put(p, qint16(v));
            } else if (v == qint32(v)) {
                *p++ = Int32;
                p = put(p, qint32(v));
            } else {
                *p++ = Int64;
                p = put(p, v);
            }
            break;
        }
        case RowReader::Kind::Real:
            if (end - p < 9)
                return nullptr;
            *p++ = Real;
            p = put(p, cell.real);
            break;
        case RowReader::Kind::Text:
        case RowReader::Kind::Blob: {
            const bool text = cell.kind == RowReader::Kind::Text;
            const std::size_t length = std::size_t(cell.bytes.size());
            if (length <= 0xFF) {
                if (std::size_t(end - p) < 2 + length)
                    return nullptr;
                *p++ = text ? Text8 : Blob8;
                *p++ = char(static_cast<unsigned char>(length));
            } else {
                if (std::size_t(end - p) < 1 + sizeof(quint32) + length)
                    return nullptr;
                *p++ = text ? Text32 : Blob32;
                p = put(p, quint32(length));
            }
            if (length)
                std::memcpy(p, cell.bytes.data(), length);
            p += length;
            break;
        }
        default:
            if (end == p)
                return nullptr;
            *p++ = Null;
        }
    }
    return p;
}

const char *RowArena::add(const RowReader::Cell *cells, int columns)
{
    if (!m_blocks.empty()) {
        char *start = m_blocks.back().data + m_used;
        if (char *end = write(start, m_blocks.back().data + m_capacity, cells, columns)) {
            m_used = std::size_t(end - m_blocks.back().data);
            return start;
        }
    }
    // The row does not fit in what is left (which stays unused): a new block, large enough.
    std::size_t size = 0;
    for (int c = 0; c < columns; ++c)
        size += 1 + std::max<std::size_t>(8, sizeof(quint32) + std::size_t(cells[c].bytes.size()));
    const std::size_t next = m_blocks.empty() ? firstBlockSize : nextBlockSize(m_blocks.back().size);
    m_blocks.reserve(m_blocks.size() + 1); // the new block is never left unowned
    m_blocks.push_back(allocate(std::max(next, size)));
    m_capacity = m_blocks.back().size;
    char *start = m_blocks.back().data;
    m_used = std::size_t(write(start, start + m_capacity, cells, columns) - start);
    return start;
}

RowArena::Block RowArena::allocate(std::size_t size)
{
    if (size < mappedBlockSize) {
        char *data = static_cast<char *>(std::malloc(size));
        if (!data)
            throw std::bad_alloc();
        return {data, size, false};
    }
    if (size < hugePage) {
        size = (size + pageSize() - 1) / pageSize() * pageSize();
        void *raw =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        return {static_cast<char *>(raw), size, true};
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
    // Hints: without huge pages, or pages filled in ahead, the block works as well.
    madvise(data, size, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(data, size, MADV_POPULATE_WRITE);
#endif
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

void RowArena::shrink()
{
    if (m_blocks.empty() || !m_blocks.back().mapped)
        return;
    Block &last = m_blocks.back();
    const std::size_t kept = (m_used + pageSize() - 1) / pageSize() * pageSize();
    if (kept >= last.size)
        return;
    munmap(last.data + kept, last.size - kept);
    last.size = kept;
    m_capacity = kept;
}

RowReader::Kind RowArena::kind(const char *row, int column)
{
    return kindOf(*find(row, column));
}

QVariant RowArena::cell(const char *row, int column)
{
    const char *p = find(row, column);
    switch (kindOf(*p)) {
    case RowReader::Kind::Integer:
        return QVariant(qlonglong(integerOf(p)));
    case RowReader::Kind::Real: {
        double v;
        std::memcpy(&v, p + 1, 8);
        return QVariant(v);
    }
    case RowReader::Kind::Text: {
        const QByteArrayView bytes = bytesOf(p);
        return QVariant(QString::fromUtf8(bytes.data(), bytes.size()));
    }
    case RowReader::Kind::Blob: {
        const QByteArrayView bytes = bytesOf(p);
        return QVariant(QByteArray(bytes.data(), bytes.size()));
    }
    default:
        return {};
    }
}

} // namespace morvane::db
