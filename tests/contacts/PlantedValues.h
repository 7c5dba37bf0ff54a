#pragma once

// The rights probe of the detail tabs: a page's lists must hold none of the values planted in the
// records the user may not read, in any field of any row (shown or not) or any cell as printed.
#include "DataGrid.h"
#include "DataSet.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace morvane::test {

// The names of the open grids the page holds, each checked.
inline QStringList expectNoPlantedValues(const QWidget &page)
{
    using namespace Qt::StringLiterals;
    QStringList grids;
    for (const morvane::grid::DataGrid *grid : page.findChildren<morvane::grid::DataGrid *>()) {
        const morvane::db::DataSet *list = grid->dataSet();
        if (!list || !list->isActive())
            continue;
        grids << grid->objectName();
        SCOPED_TRACE(grid->objectName().toStdString());
        for (int row = 0; row < list->rowCount(); ++row) {
            for (int i = 0; i < list->fieldCount(); ++i) {
                const QString value = list->valueAt(row, i).toString();
                EXPECT_FALSE(value.contains(u"SECRET"_s) || value.contains(u"7777777"_s))
                    << list->fieldAt(i).fieldName().toStdString() << " = " << value.toStdString();
            }
        }
        for (const auto &cells : grid->table().rows)
            for (const QVariant &cell : cells)
                EXPECT_FALSE(cell.toString().contains(u"7777777"_s));
    }
    return grids;
}

} // namespace morvane::test
