#pragma once

#include "DataSet.h"
#include "DataSource.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>

class QItemSelectionModel;

namespace morvane::db {

// The item model of every grid: one row per dataset row, the visible fields as columns,
// DisplayLabel as header. Editing a cell edits the dataset's row (posting happens when the
// dataset moves on). The dataset's current row and a selection model follow each other.
// A refused cell edit or move is shown once through reportError.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(DataSet *dataSet, QObject *parent = nullptr);

    DataSet *dataSet() const { return m_source.dataSet(); }
    Field *fieldOfColumn(int column) const;
    int columnOfField(const QString &name) const; // -1 when not shown
    // Re-reads which fields are visible.
    void resetColumns();

    // Keeps the selection model's current row and the dataset's current row together.
    void setSelectionModel(QItemSelectionModel *selection);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void currentRowChanged(int row);

private:
    bool valid(const QModelIndex &index) const;
    int dataSetRow(int row) const;
    void reset();
    void onScrolled(int row);
    void onSelectionCurrentChanged(const QModelIndex &current);

    DataSource m_source;
    std::vector<Field *> m_columns;
    int m_rowCount = 0;
    int m_insertingRow = -1; // dataset row not yet announced to views
    int m_removedRow = -1;   // view row whose dataset row is already gone
    QPointer<QItemSelectionModel> m_selection;
    bool m_syncing = false;
    mutable QSet<int> m_unreadable; // columns whose read failure was logged
};

} // namespace morvane::db
