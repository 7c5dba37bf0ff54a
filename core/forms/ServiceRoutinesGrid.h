#pragma once

// Grid routines of the service unit: edit, copy and delete the current row of a list in its
// edit dialog, reload a list keeping the row, and selection helpers.

#include <QModelIndex>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class TfrmEditTemplate;
class QWidget;

namespace morvane::db {
class DataSet;
}
namespace morvane::grid {
class DataGrid;
class DataTreeList;
class GridControl;
} // namespace morvane::grid

// The owner's UpdateButtons, called so its buttons follow the dataset's state.
using TUpdateMethod = std::function<void()>;

bool EditGridRecord(TfrmEditTemplate *dialog, const QString &caption, morvane::grid::GridControl *grid,
                    const TUpdateMethod &update, bool readOnly);
// Appends a row to the grid's dataset and edits it; Cancel drops the row again.
bool AddGridRecord(TfrmEditTemplate *dialog, const QString &caption, morvane::grid::GridControl *grid,
                   const TUpdateMethod &update);
bool CopyGridRecord(TfrmEditTemplate *dialog, const QString &caption, morvane::grid::GridControl *grid,
                    const TUpdateMethod &update, bool readOnly, bool discardOnCancel);
bool DeleteGridRecords(morvane::grid::GridControl *grid, const QString &question);
void RefreshGridKeepPosition(morvane::grid::GridControl *grid);

// Page controls, tab sheets, panels, scroll boxes and labels stay enabled (containers are
// descended into); every other control gets the state.
void SetEditControlsEnabled(QWidget *container, bool enabled);

// Values of the copyable fields by field position (not read-only, Tag without bit 1, data
// fields); nullopt for the others. Each keeps the field's text for the identity test.
struct TSavedFieldValue
{
    QVariant value;
    QString text;
};
using TRecordValues = std::vector<std::optional<TSavedFieldValue>>;

// Stores the current row's copyable values, appends a row and gives it those values.
void SaveRecordValues(morvane::db::DataSet &dataSet, TRecordValues &values);
// The trimmed texts of the stored fields all equal the current row's.
bool RecordEqualsValues(morvane::db::DataSet &dataSet, const TRecordValues &values);

// Joins the texts of the field in the selected rows (a group row stands for its rows), or in
// the focused row when nothing is selected; quoted, separated, empty texts skipped unless asked.
void JoinSelectedFieldValues(morvane::grid::DataGrid *grid, const QString &fieldName,
                             const QString &separator, const QString &quote, bool includeEmpty,
                             QString &text);
// The key field's value in the first data row at or below the node; null when none.
void GetNodeKeyValue(morvane::grid::DataGrid *grid, const QModelIndex &node, QVariant &value);

// Expands the whole tree when all its rows fit into the control's height; otherwise every node
// above the level (level 1: the top-level nodes). Nothing for a closed or empty list.
void ExpandTreeToLevel(morvane::grid::DataTreeList *tree, int level);
