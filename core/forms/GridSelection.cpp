/*
 * Turns the grid's selection into distinct source rows, and those rows into distinct record ids.
 */
#include "GridSelection.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"

#include <set>

QList<int> SelectedOrFocusedSourceRows(const morvane::grid::DataGrid &grid)
{
    QModelIndexList nodes = grid.selectedNodes();
    if (nodes.size() < 2)
        nodes = {grid.focusedNode()};
    QList<int> rows;
    // The set answers "seen before" while the list keeps the order; a row selected both itself and
    // through its group is added once.
    std::set<int> seen;
    for (const QModelIndex &node : std::as_const(nodes))
        for (int row : grid.sourceRowsUnder(node))
            if (seen.insert(row).second)
                rows << row;
    return rows;
}

QVariantList SelectedOrFocusedIds(const morvane::grid::DataGrid &grid, const morvane::db::DataSet &list,
                                  const QString &column)
{
    QVariantList ids;
    const int index = list.field(column).index();
    for (int row : SelectedOrFocusedSourceRows(grid)) {
        const QVariant id = list.valueAt(row, index);
        // A null or non-numeric value converts to 0 and is dropped here.
        if (id.toLongLong() > 0 && !ids.contains(id))
            ids << id;
    }
    return ids;
}
