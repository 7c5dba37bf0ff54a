#pragma once

// Column texts of the dictionary grids: numbers with digit grouping and fixed decimals, flag
// columns as "Yes" / "No", over the striped rows of the base list.

#include "CellStyle.h"

#include <QString>

#include <vector>

struct TColumnText
{
    QString field;
    int decimals = -1; // a number shown with this many decimals; -1: not a number column
    bool flag = false; // 1 reads "Yes", anything else "No"
};

// then runs first (the stripes by default), the column texts after it.
morvane::grid::CellStyleHook FormattedColumns(std::vector<TColumnText> columns,
                                              morvane::grid::CellStyleHook then = {});

// The value of a field in the drawn row; null for group rows and fields the list lacks.
QVariant CellRowValue(const morvane::grid::CellDrawInfo &cell, const QString &field);
