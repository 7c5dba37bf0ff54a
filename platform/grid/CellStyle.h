#pragma once

#include <QColor>
#include <QFont>
#include <QModelIndex>
#include <QString>

#include <functional>

namespace morvane::grid {

class GridControl;

// What a cell-drawing hook is told about the cell being painted.
struct CellDrawInfo
{
    const GridControl *grid = nullptr;
    QModelIndex node; // the cell in the grid's view model
    bool selected = false;
    bool focused = false; // the cell's row is the grid's current row
    bool gridFocused = false;
    bool groupRow = false;
    int indexInParent = 0; // the row's position among its siblings
    int level = 0;         // how many rows stand above it (group rows of a grid, parents in a tree)
    int sourceRow = -1;    // dataset row; -1 for group rows
};

// How the cell will be painted; a hook changes it in place. The background starts as the
// selection colour for selected or focused cells and the base colour otherwise.
struct CellStyle
{
    QColor background;
    QColor textColor;
    QFont font;
    QString text;
};

using CellStyleHook = std::function<void(const CellDrawInfo &, CellStyle &)>;

} // namespace morvane::grid
