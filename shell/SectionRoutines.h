#pragma once

// What the sections' show operations share: finding a record that the filters may hide and
// widening a period so that a record's dates fall in it.

#include <QDateTime>
#include <QVariant>

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
}

// Brings the row with "id" = id into view: in the list as it is, then (with a group list) in the
// whole list of the root group. True only when the grid's focused row then has that key.
bool LocateRecord(morvane::db::DataSet *dataSet, morvane::db::DataSet *groups, morvane::grid::DataGrid *grid,
                  const QVariant &id);

// On a tie the first.
QDateTime EarlierOf(const QDateTime &a, const QDateTime &b);
QDateTime LaterOf(const QDateTime &a, const QDateTime &b);

// Widens From..To so that DateFrom..DateTo shows in it: an empty field takes the record's
// dates; a period that holds either date, or one that ends before it begins, stays. True when
// the fields changed.
bool WidenPeriod(QDateTime &from, QDateTime &to, const QDateTime &dateFrom, const QDateTime &dateTo);
