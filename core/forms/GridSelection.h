#pragma once

// Which rows of a list a command acts on.

#include <QList>
#include <QString>
#include <QVariant>

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
}

// The source rows under the selected nodes (a group row stands for its rows), each once and in the
// order met; those under the focused node where fewer than two nodes are selected.
QList<int> SelectedOrFocusedSourceRows(const morvane::grid::DataGrid &grid);

// The positive values of the column in those rows of the list, each once, in the order met.
QVariantList SelectedOrFocusedIds(const morvane::grid::DataGrid &grid, const morvane::db::DataSet &list,
                                  const QString &column);
