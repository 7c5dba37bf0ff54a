/*
 * Ties a tree view to a dataset and keeps the view's current row and the dataset's record in step.
 * setDataSet stacks a DataSetModel and the subclass's view model between them; sourceRowOf and
 * indexOfSourceRow translate between view indexes and dataset rows. A move in the view reaches the
 * dataset through onViewCurrentChanged, and a move in the dataset comes back through
 * syncCurrentFromDataSet. Both set m_syncing while they act, so that neither answers the other.
 * Images and alignments are kept by lower-case field name, so the case of a name does not matter.
 */
#include "GridControl.h"

#include "DataSetModel.h"
#include "DbError.h"
#include "GridItemDelegate.h"
#include "GridTexts.h"
#include "GridView.h"

#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace morvane::grid {

GridControl::GridControl(QWidget *parent) : QWidget(parent), m_view(new GridView(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    m_view->setItemDelegate(new GridItemDelegate(this));
    const QPalette palette = m_view->palette();
    // Starting colours from the view's palette, active for a focused grid and inactive for an
    // unfocused one, until setSelectionColors replaces them.
    m_highlight = palette.color(QPalette::Active, QPalette::Highlight);
    m_hideSelection = palette.color(QPalette::Inactive, QPalette::Highlight);
    m_selectionText = palette.color(QPalette::Active, QPalette::HighlightedText);
    // Receivers get the node in column 0, whichever cell was clicked.
    connect(m_view, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { emit nodeDoubleClicked(index.siblingAtColumn(0)); });
    connect(m_view, &GridView::focusChanged, m_view->viewport(), qOverload<>(&QWidget::update));
    // The texts change with the interface language, and so may the columns' labels.
    connect(&GridTextsNotifier::instance(), &GridTextsNotifier::changed, this, [this] {
        // Without columns the last section would be -1, which is no valid range for the signal.
        if (m_dataModel && m_dataModel->columnCount() > 0)
            emit m_dataModel->headerDataChanged(Qt::Horizontal, 0, m_dataModel->columnCount() - 1);
        // Cells whose text a style hook gives (Yes, No) are painted again in the new words.
        m_view->viewport()->update();
    });
}

GridControl::~GridControl()
{
    // The models are children, freed by QWidget's destructor once this object's own parts and a
    // subclass's are gone: what they signal on their way out must reach neither.
    for (QObject *sender :
         {static_cast<QObject *>(m_viewModel.data()), static_cast<QObject *>(m_dataModel.data()),
          static_cast<QObject *>(m_view->selectionModel())})
        if (sender)
            sender->disconnect(this);
}

QTreeView *GridControl::view() const
{
    return m_view;
}

db::DataSetModel *GridControl::dataModel() const
{
    return m_dataModel;
}

db::DataSet *GridControl::dataSet() const
{
    return m_dataModel ? m_dataModel->dataSet() : nullptr;
}

void GridControl::setDataSet(db::DataSet *dataSet)
{
    // The view lets go of the view model before it is deleted, and the view model goes before the
    // data model it was built on.
    m_view->setModel(nullptr);
    delete m_viewModel;
    delete m_dataModel;
    if (!dataSet)
        return;
    m_dataModel = new db::DataSetModel(dataSet, this);
    m_viewModel = createViewModel(m_dataModel);
    m_view->setModel(m_viewModel);
    // setModel gives the view a new selection model, so this connection must come after it and be
    // made again for each dataset.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onViewCurrentChanged(current); });
    connect(m_dataModel, &db::DataSetModel::currentRowChanged, this, [this] { syncCurrentFromDataSet(); });
    // A reset clears the view's current index though the dataset has not moved, so the row is set
    // again.
    connect(m_viewModel, &QAbstractItemModel::modelReset, this, [this] { syncCurrentFromDataSet(); });
    // The subclass connects to the new model before the first row is made current.
    viewModelChanged();
    syncCurrentFromDataSet();
}

void GridControl::setColumnImage(const QString &field, ColumnImage image)
{
    // An empty function takes the field's image away, so columnImage can call whatever it finds.
    if (image)
        m_images.insert(field.toLower(), std::move(image));
    else
        m_images.remove(field.toLower());
    m_view->viewport()->update();
}

QPixmap GridControl::columnImage(const QString &field, int sourceRow) const
{
    const auto it = m_images.constFind(field.toLower());
    // A row without a source row, such as a group row, has no image.
    return it == m_images.cend() || sourceRow < 0 ? QPixmap() : (*it)(sourceRow);
}

int GridControl::focusColumn() const
{
    // The view scrolls to the column of its current cell: one the user cannot see would carry the
    // columns he reads out of view.
    const QHeaderView *header = m_view->header();
    const int current = m_view->currentIndex().column();
    if (current >= 0 && !header->isSectionHidden(current))
        return current;
    // Visual order matters once columns have been moved: if logical column 2 is shown first, the
    // answer is 2. With all columns hidden it is 0.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            return logical;
    }
    return 0;
}

void GridControl::syncCurrentFromDataSet()
{
    db::DataSet *ds = dataSet();
    if (m_syncing || !ds || !m_view->selectionModel())
        return;
    // The target may be invalid when the view has no index for the record; the view then stays
    // where it is.
    const QModelIndex target = indexOfSourceRow(ds->currentRow(), focusColumn());
    if (!target.isValid() || target == m_view->currentIndex())
        return;
    {
        // setCurrentIndex signals at once, and onViewCurrentChanged would otherwise take it for a
        // move by the user.
        const QScopedValueRollback guard(m_syncing, true);
        // Only the rows scroll: the target's column may lie far from the columns shown, since
        // the user (or the layout) moves them.
        QScrollBar *sideways = m_view->horizontalScrollBar();
        const int shown = sideways->value();
        // Each folded parent is opened, or the row would have no place on the screen.
        for (QModelIndex p = target.parent(); p.isValid(); p = p.parent())
            m_view->expand(p);
        m_view->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
        m_view->scrollTo(target);
        sideways->setValue(shown);
    }
    // Sent after the guard is gone, so a receiver that moves the dataset is still followed by the
    // view.
    emit focusedRowChanged();
}

void GridControl::onViewCurrentChanged(const QModelIndex &current)
{
    if (m_syncing)
        return;
    db::DataSet *ds = dataSet();
    const int row = sourceRowOf(current);
    // Group rows have no record to go to. A change to the record already current is left out, so
    // it does not disturb a pending edit.
    if (ds && ds->isActive() && row >= 0 && row != ds->currentRow()) {
        try {
            // The guard lives inside the try so that it is released before the catch block runs;
            // otherwise syncCurrentFromDataSet would return at once and leave the view on the
            // refused row.
            const QScopedValueRollback guard(m_syncing, true);
            ds->setRecNo(row + 1);
        } catch (const std::exception &e) {
            // The move was refused (the pending edit could not be posted): back to the
            // dataset's row, then tell the user.
            syncCurrentFromDataSet();
            reportError(e);
            return;
        }
        // The dataset may also end on another row without throwing. The view goes back to it, and
        // syncCurrentFromDataSet does the signalling.
        if (ds->currentRow() != row) {
            syncCurrentFromDataSet();
            return;
        }
    }
    emit focusedRowChanged();
}

bool GridControl::locate(const QVariant &keyValue)
{
    db::DataSet *ds = dataSet();
    if (!ds || !ds->isActive() || keyValue.isNull())
        return false;
    // Only the dataset is moved here; the view follows through the data model's currentRowChanged.
    return ds->locate(m_keyField, keyValue);
}

bool GridControl::isGroupRow(const QModelIndex &index) const
{
    return index.isValid() && sourceRowOf(index) < 0;
}

void GridControl::setColumnAlignment(const QString &field, Qt::Alignment alignment)
{
    m_alignments[field.toLower()] = alignment;
    m_view->viewport()->update();
}

QModelIndex GridControl::focusedNode() const
{
    const QModelIndex current = m_view->currentIndex();
    // Brought to column 0, so the same node compares equal whichever of its cells has the focus.
    return current.isValid() ? current.siblingAtColumn(0) : QModelIndex();
}

void GridControl::setFocusedNode(const QModelIndex &node)
{
    if (!node.isValid())
        return;
    // Keeps the focus in its column. A row with no cell there is focused by the given index
    // instead. As m_syncing is not set, the dataset moves along.
    const QModelIndex cell = node.siblingAtColumn(focusColumn());
    m_view->selectionModel()->setCurrentIndex(
        cell.isValid() ? cell : node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QString GridControl::fieldNameOfColumn(int column) const
{
    const db::Field *f = m_dataModel ? m_dataModel->fieldOfColumn(column) : nullptr;
    return f ? f->fieldName() : QString();
}

int GridControl::columnOfField(const QString &name) const
{
    return m_dataModel ? m_dataModel->columnOfField(name) : -1;
}

QString GridControl::focusedFieldName() const
{
    // Without a focused cell (an empty list, a row just appended) or on a hidden column the focused
    // column is the first one shown, so an edit dialog still knows which editor to focus.
    return fieldNameOfColumn(focusColumn());
}

QModelIndexList GridControl::selectedNodes() const
{
    if (!m_view->selectionModel())
        return {};
    QModelIndexList rows = m_view->selectionModel()->selectedRows(0);
    // View order, so joined texts and deletes follow what the user sees.
    auto path = [](QModelIndex index) {
        std::vector<int> rows;
        for (; index.isValid(); index = index.parent())
            rows.insert(rows.begin(), index.row());
        return rows;
    };
    // Each path is worked out once and kept beside its index, not rebuilt in every comparison.
    std::vector<std::pair<std::vector<int>, QModelIndex>> keyed;
    keyed.reserve(std::size_t(rows.size()));
    for (const QModelIndex &r : rows)
        keyed.emplace_back(path(r), r);
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QModelIndexList ordered;
    ordered.reserve(rows.size());
    for (const auto &k : keyed)
        ordered << k.second;
    return ordered;
}

void GridControl::selectAll()
{
    m_view->selectAll();
}

void GridControl::deleteSelection()
{
    db::DataSet *ds = dataSet();
    if (!ds || !ds->isActive())
        return;
    const QModelIndexList nodes = selectedNodes();
    ds->disableControls();
    try {
        // Bookmarks are collected before anything is removed, because row numbers shift: once row
        // 2 is gone, row 5 has become row 4.
        std::vector<db::DataSet::Bookmark> marks;
        for (const QModelIndex &node : nodes) {
            const int row = sourceRowOf(node);
            // A selected group row stands for no record and does not bring its members into the
            // delete.
            if (row < 0)
                continue;
            ds->setRecNo(row + 1);
            marks.push_back(ds->bookmark());
        }
        for (db::DataSet::Bookmark mark : marks) {
            // A bookmark that can no longer be reached is passed over, and the rest are still
            // removed.
            if (ds->gotoBookmark(mark))
                ds->remove();
        }
    } catch (...) {
        // An error must not leave the controls disabled, so they are enabled again before it goes
        // on to the caller.
        ds->enableControls();
        throw;
    }
    ds->enableControls();
}

QString GridControl::fieldOfColumnTag(int tag) const
{
    // The first column with the tag wins if several share it. Without a model the loop does not
    // run, and the result is an empty name.
    for (int c = 0; m_dataModel && c < m_dataModel->columnCount(); ++c) {
        const QString field = fieldNameOfColumn(c);
        if (columnTag(field) == tag)
            return field;
    }
    return {};
}

void GridControl::setCellStyleHook(CellStyleHook hook)
{
    m_hook = std::move(hook);
    m_view->viewport()->update();
}

void GridControl::setLevelColorHook(std::function<QColor(int level)> hook)
{
    m_view->setLevelColor(std::move(hook));
}

void GridControl::setSelectionColors(const QColor &focused, const QColor &unfocused, const QColor &text)
{
    // Just stored, so the repaint below is what makes the new colours show.
    m_highlight = focused;
    m_hideSelection = unfocused;
    m_selectionText = text;
    m_view->viewport()->update();
}

} // namespace morvane::grid
