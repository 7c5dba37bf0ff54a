/*
 * Finds a record in a list and stretches a date range to reach a record. LocateRecord searches the
 * list as it stands before it moves the groups to the root, so the chosen group is kept when the
 * record is already in view.
 */
#include "SectionRoutines.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "ServiceRoutinesGrid.h"

#include <QItemSelectionModel>
#include <QTreeView>

namespace {

bool locateInGrid(morvane::db::DataSet &dataSet, morvane::grid::DataGrid *grid, const QVariant &id)
{
    if (!dataSet.locate(QStringLiteral("id"), id))
        return false;
    if (!grid)
        return true;
    // A focused group row stands for the first record under it.
    QVariant key;
    GetNodeKeyValue(grid, grid->focusedNode(), key);
    return !key.isNull() && key.toLongLong() == id.toLongLong();
}

} // namespace

bool LocateRecord(morvane::db::DataSet *dataSet, morvane::db::DataSet *groups, morvane::grid::DataGrid *grid,
                  const QVariant &id)
{
    if (!dataSet || !dataSet->isActive())
        return false;
    if (grid && grid->view()->selectionModel())
        grid->view()->selectionModel()->clearSelection();
    // If the second search fails too, nothing here moves the groups back from the root row.
    if (locateInGrid(*dataSet, grid, id))
        return true;
    // The root group shows the whole list.
    if (groups && groups->isActive() && groups->locate(QStringLiteral("IsRoot"), 1))
        return locateInGrid(*dataSet, grid, id);
    return false;
}

QDateTime EarlierOf(const QDateTime &a, const QDateTime &b)
{
    return b < a ? b : a;
}

QDateTime LaterOf(const QDateTime &a, const QDateTime &b)
{
    return b > a ? b : a;
}

bool WidenPeriod(QDateTime &from, QDateTime &to, const QDateTime &dateFrom, const QDateTime &dateTo)
{
    if (!from.isValid() || !to.isValid()) {
        from = dateFrom;
        to = dateTo;
        return true;
    }
    const auto inPeriod = [&](const QDateTime &d) { return from <= d && d <= to; };
    if (inPeriod(dateFrom) || inPeriod(dateTo))
        return false;
    // Both tests hold only when To is earlier than From, as with From 20, To 10 and a record
    // ending on 15.
    if (!(from < dateTo) && to < dateTo)
        return false;
    // A period of 10 to 20 and a record of 1 to 5 give 1 to 20.
    from = EarlierOf(from, dateFrom);
    to = LaterOf(to, dateTo);
    return true;
}
