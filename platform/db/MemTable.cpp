/*
 * Resolves a field name to its position by a linear scan.
 */
#include "MemTable.h"

namespace morvane::db {

int MemTable::indexOf(QStringView name) const
{
    // Of names equal but for case, the first wins.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace morvane::db
