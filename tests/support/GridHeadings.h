#pragma once

#include "DataGrid.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QStringList>
#include <QTreeView>

namespace morvane::test {

// The headings a grid shows, in their order, hidden columns left out; the first `count` of them
// when it is given.
inline QStringList ShownHeadings(const morvane::grid::DataGrid &grid, qsizetype count = -1)
{
    QStringList shown;
    const QHeaderView *header = grid.view()->header();
    for (int visual = 0; visual < header->count() && (count < 0 || shown.size() < count); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            shown << grid.view()->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return shown;
}

} // namespace morvane::test
