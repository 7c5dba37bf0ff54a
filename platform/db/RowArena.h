#pragma once

#include "Connection.h"

#include <QVariant>

#include <vector>

namespace morvane::db {

// Rows as read from the database, packed into large blocks: a loaded list costs no allocation
// per cell, and a cell becomes a QVariant only when it is read.
class RowArena
{
public:
    RowArena() = default;
    ~RowArena() { clear(); }
    RowArena(const RowArena &) = delete;
    RowArena &operator=(const RowArena &) = delete;

    // Copies a row's cells; the pointer stays valid until clear().
    const char *add(const RowReader::Cell *cells, int columns);
    void clear();
    // Gives the unused end of the last block back, once no row will be added.
    void shrink();

    static QVariant cell(const char *row, int column);
    static RowReader::Kind kind(const char *row, int column);

private:
    struct Block
    {
        char *data;
        std::size_t size;
        bool mapped; // from mmap, not malloc
    };
    static Block allocate(std::size_t size);
    static char *write(char *p, char *end, const RowReader::Cell *cells, int columns);
    static void release(const Block &block);

    std::vector<Block> m_blocks;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
};

} // namespace morvane::db
