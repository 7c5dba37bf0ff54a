/*
 * Presents a dataset's rows and visible fields to Qt views and turns cell edits and row moves back
 * into dataset calls. The DataSource signals drive it: a full change ends in reset, which rebuilds
 * the column list and row count, while single inserts, removals and changes are passed on row by
 * row. m_rowCount is the number of rows the views have been told about, so during a notification
 * it can differ from the dataset's own count. m_syncing stops the selection and the dataset's
 * current row from answering each other's moves.
 */
#include "DataSetModel.h"

#include "DbError.h"

#include <QItemSelectionModel>
#include <QLoggingCategory>
#include <QScopedValueRollback>

namespace morvane::db {

namespace {

Q_LOGGING_CATEGORY(lcModel, "morvane.db.model")

} // namespace

DataSetModel::DataSetModel(DataSet *dataSet, QObject *parent) : QAbstractTableModel(parent)
{
    m_source.setDataSet(dataSet);
    connect(&m_source, &DataSource::dataSetChanged, this, &DataSetModel::reset);
    // A model may outlive its dataset: it then shows nothing instead of reading freed fields.
    if (dataSet)
        connect(dataSet, &QObject::destroyed, this, &DataSetModel::reset);
    connect(&m_source, &DataSource::rowChanged, this, [this](int row) {
        if (row >= 0 && row < m_rowCount && !m_columns.empty())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // The dataset holds the new row by the time this runs, but views may still read old rows while
    // beginInsertRows informs them. m_insertingRow makes dataSetRow skip the new row in that
    // phase; it is cleared before endInsertRows, when views read with the new numbering.
    connect(&m_source, &DataSource::rowInserted, this, [this](int row) {
        m_insertingRow = row;
        beginInsertRows({}, row, row);
        m_insertingRow = -1;
        ++m_rowCount;
        endInsertRows();
    });
    connect(&m_source, &DataSource::rowRemoved, this, [this](int row) {
        m_removedRow = row;
        beginRemoveRows({}, row, row);
        m_removedRow = -1;
        --m_rowCount;
        endRemoveRows();
    });
    connect(&m_source, &DataSource::scrolled, this, &DataSetModel::onScrolled);
    // setDataSet ran before the connects, so its dataSetChanged reached no slot; the first load is
    // done here.
    reset();
}

Field *DataSetModel::fieldOfColumn(int column) const
{
    return column >= 0 && std::size_t(column) < m_columns.size() ? m_columns[std::size_t(column)] : nullptr;
}

int DataSetModel::columnOfField(const QString &name) const
{
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c]->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return -1;
}

void DataSetModel::resetColumns()
{
    reset();
}

void DataSetModel::reset()
{
    beginResetModel();
    m_columns.clear();
    DataSet *ds = dataSet();
    if (ds) {
        for (int i = 0; i < ds->fieldCount(); ++i) {
            if (ds->fieldAt(i).visible())
                m_columns.push_back(&ds->fieldAt(i));
        }
    }
    m_rowCount = ds && ds->isActive() ? ds->rowCount() : 0;
    m_unreadable.clear();
    endResetModel();
    // Comes after endResetModel, because a model reset clears the selection model's current index;
    // this puts it back on the dataset's row.
    onScrolled(ds ? ds->currentRow() : -1);
}

bool DataSetModel::valid(const QModelIndex &index) const
{
    return dataSet() && index.isValid() && index.model() == this && index.row() < m_rowCount &&
           index.column() < columnCount();
}

// Maps a view row to a dataset row while the two are out of step. Row 2 inserted: view rows 0 and
// 1 stay, view row 2 reads dataset row 3. Row 2 removed: view row 3 reads dataset row 2, and view
// row 2 gives -1, which data shows as an empty cell.
int DataSetModel::dataSetRow(int row) const
{
    if (m_insertingRow >= 0 && row >= m_insertingRow)
        return row + 1;
    if (m_removedRow >= 0 && row >= m_removedRow)
        return row == m_removedRow ? -1 : row - 1;
    return row;
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!valid(index) || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const int row = dataSetRow(index.row());
    Field *f = fieldOfColumn(index.column());
    if (row < 0 || !f)
        return {};
    try {
        // f->index() counts hidden fields too and so can be greater than the column: with the
        // second of three fields hidden, column 1 is field 2.
        const QVariant value = dataSet()->valueAt(row, f->index());
        if (role == Qt::DisplayRole && f->displayText)
            return f->displayText(value);
        return value;
    } catch (const DbError &e) {
        // E.g. a lookup field whose list lacks the named fields: the cell stays empty, and the
        // fault is logged once per column rather than on every paint.
        if (!m_unreadable.contains(index.column())) {
            m_unreadable.insert(index.column());
            qCWarning(lcModel).noquote() << f->fieldName() << e.message();
        }
        return {};
    }
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !valid(index) || !(flags(index) & Qt::ItemIsEditable))
        return false;
    DataSet *ds = dataSet();
    try {
        // setRecNo counts from 1, model rows from 0. The move comes before edit() so that the edit
        // opens on the indexed row; a row already in edit or insert state is left in it.
        if (ds->currentRow() != index.row())
            ds->setRecNo(index.row() + 1);
        if (ds->state() == DataSetState::Browse)
            ds->edit();
        fieldOfColumn(index.column())->setValue(value);
        return true;
    } catch (const std::exception &e) {
        reportError(e);
    }
    return false;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    Field *f = fieldOfColumn(section);
    return f ? QVariant(f->displayLabel()) : QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!valid(index))
        return Qt::NoItemFlags;
    // Any row may be dragged; whether a drag starts is the view's setting.
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    Field *f = fieldOfColumn(index.column());
    if (f && f->kind() == FieldKind::Data && !f->readOnly() && !dataSet()->readOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

void DataSetModel::setSelectionModel(QItemSelectionModel *selection)
{
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    if (selection) {
        connect(selection, &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex &current) { onSelectionCurrentChanged(current); });
        onScrolled(dataSet() ? dataSet()->currentRow() : -1);
    }
}

void DataSetModel::onScrolled(int row)
{
    if (m_selection && !m_syncing && row >= 0 && row < m_rowCount && !m_columns.empty()) {
        // setCurrentIndex makes the selection model emit currentRowChanged, which comes back
        // through onSelectionCurrentChanged; the guard makes that call return at once.
        const QScopedValueRollback guard(m_syncing, true);
        const int column = std::max(0, m_selection->currentIndex().column());
        m_selection->setCurrentIndex(index(row, std::min(column, columnCount() - 1)),
                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    emit currentRowChanged(row);
}

void DataSetModel::onSelectionCurrentChanged(const QModelIndex &current)
{
    DataSet *ds = dataSet();
    if (m_syncing || !current.isValid() || !ds || !ds->isActive() || current.row() == ds->currentRow())
        return;
    try {
        // The guard lives inside the try block, so m_syncing is false again when the handler below
        // runs; otherwise onScrolled would leave the selection where it is.
        const QScopedValueRollback guard(m_syncing, true);
        ds->setRecNo(current.row() + 1);
    } catch (const std::exception &e) {
        // The move was refused: put the selection back first, then tell the user.
        onScrolled(ds->currentRow());
        reportError(e);
        return;
    }
    // The call can succeed and still end on another row; the selection then follows the dataset.
    if (ds->currentRow() != current.row())
        onScrolled(ds->currentRow());
}

} // namespace morvane::db
