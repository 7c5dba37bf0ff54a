#pragma once

#include "CellStyle.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractItemModel;
class QTreeView;

namespace morvane::db {
class DataSet;
class DataSetModel;
} // namespace morvane::db

namespace morvane::grid {

class GridView;

// What a data grid and a tree list share: a view over a dataset, its key field, the current
// row kept in step with the dataset's cursor, multi-select and the cell-drawing hook.
class GridControl : public QWidget
{
    Q_OBJECT
public:
    explicit GridControl(QWidget *parent = nullptr);
    ~GridControl() override;

    void setDataSet(db::DataSet *dataSet);
    db::DataSet *dataSet() const;
    db::DataSetModel *dataModel() const;
    QTreeView *view() const;
    virtual bool isTreeList() const = 0;

    void setKeyField(const QString &name) { m_keyField = name; }
    QString keyField() const { return m_keyField; }
    // Moves the dataset (and so the grid) to the row whose key field has the value.
    bool locate(const QVariant &keyValue);

    // Dataset row of a view index; -1 for group rows.
    virtual int sourceRowOf(const QModelIndex &index) const = 0;
    virtual QModelIndex indexOfSourceRow(int row, int column = 0) const = 0;
    bool isGroupRow(const QModelIndex &index) const;

    QModelIndex focusedNode() const; // column 0 of the current row
    void setFocusedNode(const QModelIndex &node);
    QString focusedFieldName() const; // field of the focused column; empty when none
    QString fieldNameOfColumn(int column) const;
    int columnOfField(const QString &name) const;

    // Selected view rows (group rows count as one).
    QModelIndexList selectedNodes() const;
    int selectedCount() const { return int(selectedNodes().size()); }
    void selectAll();
    // Deletes the selected data rows through the dataset, each with its BeforeDelete handler;
    // a failure stops there and propagates.
    void deleteSelection();

    // A number the owner attaches to a column (e.g. to mark the one holding a date-time).
    void setColumnTag(const QString &field, int tag) { m_columnTags[field.toLower()] = tag; }
    int columnTag(const QString &field) const { return m_columnTags.value(field.toLower()); }
    // The alignment of a column's cells; none set keeps the view's own.
    void setColumnAlignment(const QString &field, Qt::Alignment alignment);
    Qt::Alignment columnAlignment(const QString &field) const { return m_alignments.value(field.toLower()); }
    QString fieldOfColumnTag(int tag) const; // first field with the tag; empty when none

    // A column that shows a picture of each data row in place of its text (its text stays for
    // prints and exports); image gives the row's picture, null for none.
    using ColumnImage = std::function<QPixmap(int sourceRow)>;
    void setColumnImage(const QString &field, ColumnImage image);
    QPixmap columnImage(const QString &field, int sourceRow) const;

    void setCellStyleHook(CellStyleHook hook);
    // The colour of the indent band of each grouping or tree level (0 the outermost).
    void setLevelColorHook(std::function<QColor(int level)> hook);
    const CellStyleHook &cellStyleHook() const { return m_hook; }
    // Selection colours of the hook's starting style (focused grid / grid without focus).
    void setSelectionColors(const QColor &focused, const QColor &unfocused, const QColor &text);
    QColor highlightColor() const { return m_highlight; }
    QColor hideSelectionColor() const { return m_hideSelection; }
    QColor selectionTextColor() const { return m_selectionText; }

signals:
    void focusedRowChanged();
    void nodeDoubleClicked(const QModelIndex &node);

protected:
    // The model the view shows, built over the dataset's item model.
    virtual QAbstractItemModel *createViewModel(db::DataSetModel *source) = 0;
    virtual void viewModelChanged() {}
    GridView *gridView() const { return m_view; }
    void syncCurrentFromDataSet();

private:
    void onViewCurrentChanged(const QModelIndex &current);
    int focusColumn() const;

    GridView *m_view;
    QPointer<db::DataSetModel> m_dataModel;
    QPointer<QAbstractItemModel> m_viewModel;
    QString m_keyField = QStringLiteral("id");
    CellStyleHook m_hook;
    QHash<QString, int> m_columnTags;
    QHash<QString, Qt::Alignment> m_alignments;
    QHash<QString, ColumnImage> m_images;
    QColor m_highlight, m_hideSelection, m_selectionText;
    bool m_syncing = false;
};

} // namespace morvane::grid
