/*
 * Shows a dataset as a tree by key and parent field, and takes drops onto its nodes. The view
 * hands a drag to handleDrop, which tells a node of this tree from rows of a grid by the MIME
 * type, asks canMoveNode or canDropRows, and acts only when the drop is final. A moved node is
 * written to the dataset, while dropped rows are only announced by a signal. Key values, not
 * indexes, carry nodes across a model reset: the open nodes are remembered by key and looked up
 * again with nodeOfKey.
 */
#include "DataTreeList.h"

#include "DataSet.h"
#include "DbError.h"
#include "GridDrag.h"
#include "GridView.h"
#include "TreeListModel.h"

#include <QDebug>
#include <QMimeData>
#include <QTreeView>

namespace morvane::grid {

DataTreeList::DataTreeList(QWidget *parent) : GridControl(parent)
{
    view()->setSelectionMode(QAbstractItemView::SingleSelection);
}

QAbstractItemModel *DataTreeList::createViewModel(db::DataSetModel *source)
{
    m_model = new TreeListModel(source, keyField(), m_parentField, this);
    return m_model;
}

void DataTreeList::viewModelChanged()
{
    // A reload (after a drop, say) would otherwise fold the tree down to the current node. A
    // closed dataset shows no nodes: what was open stays remembered until it reopens. Bound to
    // the view: a model outliving it (while the grid is destroyed) must not reach it.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, view(), [this] {
        // Closing a dataset first saves the open keys, then leaves no rows and m_closed set, so
        // the reset on reopening keeps the keys. With no rows in an open dataset they are dropped.
        if (m_model->rowCount() == 0) {
            if (!m_closed)
                m_expanded.clear(); // emptied by a filter: nothing left open
            return;
        }
        m_expanded.clear();
        collectExpanded({}, m_expanded);
    });
    connect(m_model, &QAbstractItemModel::modelReset, view(), [this] {
        // Noted after the rebuild, for the next modelAboutToBeReset to read.
        m_closed = !dataSet() || !dataSet()->isActive();
        // The view was connected to the model first, in setDataSet, so it has already dropped its
        // old nodes. A key that is gone gives an invalid index, which expand ignores.
        for (const QVariant &key : std::as_const(m_expanded))
            view()->expand(nodeOfKey(key));
    });
}

// Goes down only into open nodes, so a node left open inside a folded one is not remembered.
void DataTreeList::collectExpanded(const QModelIndex &parent, QVariantList &keys) const
{
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex node = m_model->index(row, 0, parent);
        if (view()->isExpanded(node)) {
            keys << m_model->builtKey(node);
            collectExpanded(node, keys);
        }
    }
}

int DataTreeList::sourceRowOf(const QModelIndex &index) const
{
    return m_model ? m_model->sourceRow(index) : -1;
}

QModelIndex DataTreeList::indexOfSourceRow(int row, int column) const
{
    return m_model ? m_model->indexOfSourceRow(row, column) : QModelIndex();
}

QVariant DataTreeList::keyOfNode(const QModelIndex &node) const
{
    const db::DataSet *ds = dataSet();
    const db::Field *key = ds ? ds->findField(keyField()) : nullptr;
    const int row = sourceRowOf(node);
    return key && row >= 0 ? ds->valueAt(row, key->index()) : QVariant();
}

// Scans the rows from the top, so a lookup costs up to a full pass and the first of duplicate keys
// wins. Null keys are refused on both sides, or a row without a key could match.
QModelIndex DataTreeList::nodeOfKey(const QVariant &key) const
{
    const db::DataSet *ds = dataSet();
    const db::Field *field = ds ? ds->findField(keyField()) : nullptr;
    if (!field || key.isNull())
        return {};
    for (int row = 0; row < ds->rowCount(); ++row) {
        const QVariant value = ds->valueAt(row, field->index());
        if (!value.isNull() && value == key)
            return indexOfSourceRow(row);
    }
    return {};
}

void DataTreeList::setRowsDropCheck(RowsDropCheck check)
{
    m_rowsDropCheck = std::move(check);
    updateDropHandler();
}

void DataTreeList::setNodeMoveEnabled(bool on)
{
    m_nodeMoveEnabled = on;
    updateDropHandler();
}

// Either feature needs the drop handler, so both setters come through here. Dragging out depends
// on node moves alone, since dropped rows come from elsewhere.
void DataTreeList::updateDropHandler()
{
    if (m_rowsDropCheck || m_nodeMoveEnabled)
        gridView()->setDropHandler([this](const QMimeData &data, QObject *source, const QModelIndex &node,
                                          bool drop) { return handleDrop(data, source, node, drop); });
    else
        gridView()->setDropHandler({});
    if (m_nodeMoveEnabled)
        gridView()->setDragData([this]() -> QMimeData * {
            const QVariant key = keyOfNode(focusedNode());
            // A node without a key could not be found again at the drop, so it gives no drag data.
            return key.isNull() ? nullptr : keysMimeData(kTreeNodeMimeType, {key});
        });
    else
        gridView()->setDragData({});
}

bool DataTreeList::canDropRows(const QVariantList &keys, const QModelIndex &target) const
{
    // The check is tested before it is called, because calling an empty std::function throws.
    return m_rowsDropCheck && !keys.isEmpty() && sourceRowOf(target) >= 0 &&
           m_rowsDropCheck(keys, keyOfNode(target));
}

bool DataTreeList::dropRows(const QVariantList &keys, const QModelIndex &target, GridControl *source)
{
    // Asked again although handleDrop has just done so, since this method can also be called
    // directly.
    if (!canDropRows(keys, target))
        return false;
    emit rowsDropped(keys, keyOfNode(target), source);
    return true;
}

bool DataTreeList::canMoveNode(const QModelIndex &node, const QModelIndex &target) const
{
    if (!m_nodeMoveEnabled || sourceRowOf(node) < 0 || sourceRowOf(target) < 0)
        return false;
    // Index comparison includes the column and parent nodes sit in column 0, so both sides are
    // brought there first.
    const QModelIndex moving = node.siblingAtColumn(0);
    if (moving.parent() == target.siblingAtColumn(0))
        return false;
    // Climbs from the target itself to its root. With A over B over C, dropping A on C visits C, B
    // and A and is refused, as A would become its own ancestor.
    for (QModelIndex n = target.siblingAtColumn(0); n.isValid(); n = n.parent()) {
        if (n == moving)
            return false;
    }
    return !m_nodeMoveCheck || m_nodeMoveCheck(keyOfNode(node), keyOfNode(target));
}

void DataTreeList::moveNode(const QModelIndex &node, const QModelIndex &target)
{
    db::DataSet *ds = dataSet();
    // Both keys are read before the edit, since posting may rebuild the model and leave the
    // indexes stale. The move rules are not checked here: handleDrop asks canMoveNode first.
    const QVariant key = keyOfNode(node);
    const QVariant parentKey = keyOfNode(target);
    if (!ds || key.isNull() || parentKey.isNull())
        return;
    // Record numbers start at 1 and rows at 0. A failure here or in edit has no new value to
    // cancel, so the try begins after them.
    ds->setRecNo(sourceRowOf(node) + 1);
    ds->edit();
    try {
        ds->field(m_parentField).setValue(parentKey);
        ds->post();
    } catch (...) {
        ds->cancel();
        throw;
    }
    locate(key);
    emit nodeMoved(key, parentKey);
}

// Called with drop false to ask whether the data would be taken, and with true to take it. The
// result means accepted, so a move that fails after the checks still returns true.
bool DataTreeList::handleDrop(const QMimeData &data, QObject *source, const QModelIndex &node, bool drop)
{
    if (data.hasFormat(kTreeNodeMimeType)) {
        if (source != view()) // only nodes of this tree move here
            return false;
        // Data without a key gives a null value here, and so an invalid node.
        const QModelIndex moving = nodeOfKey(keysFromMimeData(data, kTreeNodeMimeType).value(0));
        if (!canMoveNode(moving, node))
            return false;
        if (drop) {
            // This runs in an event handler, and Qt does not support exceptions passing through
            // its event loop.
            try {
                moveNode(moving, node);
            } catch (const std::exception &e) {
                // A silent abort has told the user already: reportError passes it over.
                if (m_moveErrorHandler && !dynamic_cast<const db::Abort *>(&e))
                    m_moveErrorHandler(std::current_exception());
                else
                    reportError(e);
            }
        }
        return true;
    }
    const QVariantList keys = keysFromMimeData(data, kGridRowsMimeType);
    if (!canDropRows(keys, node))
        return false;
    if (drop) {
        GridControl *from = nullptr;
        // The drag may start from a widget inside the grid, so its parents are climbed to the
        // first GridControl. Without one, the signal carries null.
        for (QObject *o = source; o && !from; o = o->parent())
            from = qobject_cast<GridControl *>(o);
        dropRows(keys, node, from);
    }
    return true;
}

} // namespace morvane::grid
