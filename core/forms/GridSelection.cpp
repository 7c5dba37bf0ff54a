#include "GridSelection.h"

#include "DataGrid.h"

#include <set>

QList<int> SelectedOrFocusedSourceRows(const morvane::grid::DataGrid &grid)
{
    QModelIndexList nodes = grid.selectedNodes();
    if (nodes.size() < 2)
        nodes = {grid.focusedNode()};
    QList<int> rows;
    std::set<int> seen;
    for (const QModelIndex &node : std::as_const(nodes))
        for (int row : grid.sourceRowsUnder(node))
            if (seen.insert(row).second)
                rows << row;
    return rows;
}
