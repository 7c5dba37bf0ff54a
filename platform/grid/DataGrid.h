#pragma once

#include "GridControl.h"
#include "GridExport.h"
#include "GridPrint.h"
#include "GridSummary.h"
#include "GroupingModel.h"

#include <QSet>
#include <QStringList>

#include <functional>

class QMenu;

namespace morvane::grid {

class ColumnChooser;
class GroupPanel;
class SummaryFooter;

// A data grid over a dataset: sortable columns, a group panel (group rows stand for their
// rows), multi-select, summary footer and group summaries, auto search, a column layout kept
// under a registry key, a cell-drawing hook, print preview and export of all rows.
class DataGrid : public GridControl
{
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    bool isTreeList() const override { return false; }
    GroupingModel *viewModel() const { return m_model; }
    int sourceRowOf(const QModelIndex &index) const override;
    QModelIndex indexOfSourceRow(int row, int column = 0) const override;
    // Number of data rows the grid shows.
    int rowCount() const;
    // The first data row under a node (itself for a data row); -1 when there is none.
    int firstSourceRowUnder(const QModelIndex &node) const;
    std::vector<int> sourceRowsUnder(const QModelIndex &node) const;

    // Grouping, by field name, outermost first.
    void setGroupPanelVisible(bool on);
    bool groupPanelVisible() const;
    void setGroupPanelHint(const QString &text);
    // A header dragged onto the group panel groups by its column at the place it is dropped; a
    // group button dragged off the panel (or clicked) removes that group. -1 appends.
    void groupBy(const QString &field, int position = -1);
    void ungroup(const QString &field);
    void setGroupFields(const QStringList &fields);
    QStringList groupFields() const;
    void expandAll();

    // Key values of the data rows under the nodes (a group row stands for its rows), in the
    // nodes' order, each once; rows without a key value are left out.
    QVariantList keysOfNodes(const QModelIndexList &nodes) const;
    // The selected rows may be dragged (onto a tree list's node); off by default.
    void setRowDragEnabled(bool on);

    void sortBy(const QString &field, Qt::SortOrder order = Qt::AscendingOrder);
    // Sorting by several columns: Shift+click on a header adds its column as the last key, or
    // turns the order of a column already sorted by. The header shows the first key.
    void setSortFields(const QList<GroupingModel::SortField> &fields);
    QList<GroupingModel::SortField> sortFields() const;
    void addSortField(const QString &field);

    // Summaries: the footer shows them for all rows, group rows for their rows.
    void setSummaries(const QList<SummaryItem> &items);
    QList<SummaryItem> summaries() const { return m_summaries; }
    void setSummarySeparator(const QString &separator);
    // The footer and the group rows' summaries together.
    void setSummaryFooterVisible(bool on);
    bool summaryFooterVisible() const { return m_footerVisible; }
    QString footerText(const QString &field) const;

    void setAutoSearch(bool on);
    bool autoSearch() const;
    void setColumnVisible(const QString &field, bool visible);
    bool columnVisible(const QString &field) const;

    // The column customization window (not modal), created on first use. Its caption is read
    // again, and its columns listed again, when the interface language changes while it is open.
    void showColumnCustomization(std::function<QString()> caption);

    // Column order, widths, visibility, sort and grouping under a registry key
    // ("\Software\Morvane\CRM\fmCompany\grdCompany").
    void setRegistryPath(const QString &key) { m_registryPath = key; }
    QString registryPath() const { return m_registryPath; }
    void storeLayout() const;
    void restoreLayout();

    // The header menu's commands for the column (-1: none under the mouse), in the program's
    // grid texts.
    void fillHeaderMenu(QMenu &menu, int column);

    // All rows as exported and printed.
    GridTable table() const;
    void exportToExcel(const QString &fileName) const;
    void exportToHtml(const QString &fileName) const;
    void setPrintTitle(const QString &title) { m_printTitle = title; }
    QString printTitle() const { return m_printTitle; }
    void setPrintFooter(const QString &text) { m_printFooter = text; }
    QString printFooter() const { return m_printFooter; }
    // The same rows for printing, read from the dataset as the pages are laid out.
    PrintRows printRows() const;
    // The print preview, modal.
    void printPreview();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QAbstractItemModel *createViewModel(db::DataSetModel *source) override;
    void viewModelChanged() override;

private:
    void groupsChanged();
    QSet<QString> openGroups() const;
    void reopenGroups();
    std::vector<int> printedColumns() const; // visible columns in view order
    void restoreLayoutFrom(const QString &key);
    void storeLayoutTo(const QString &key) const;
    void showHeaderMenu(const QPoint &pos);
    bool headerMouseEvent(QMouseEvent *event);

    GroupingModel *m_model = nullptr;
    GroupPanel *m_groupPanel;
    SummaryFooter *m_footer;
    ColumnChooser *m_columnChooser = nullptr;
    std::function<QString()> m_chooserCaption;
    QList<SummaryItem> m_summaries;
    QString m_summarySeparator = QStringLiteral(", ");
    bool m_footerVisible = false;
    QStringList m_pendingGroups; // grouping set before the dataset
    QSet<QString> m_openGroups;  // expanded groups while the model rebuilds
    QString m_registryPath;
    QString m_printTitle, m_printFooter;
    int m_pressedSection = -1; // header section under a left press
    QPoint m_pressPos;
    bool m_shiftPress = false;
    bool m_replaying = false; // events the grid sends its own header
};

} // namespace morvane::grid
