#pragma once

#include "GridControl.h"

#include <QVariantList>

#include <exception>
#include <functional>

class QMimeData;

namespace morvane::grid {

class TreeListModel;

// A tree list over a dataset whose rows name their parent row (key field and parent field).
// It takes rows of a data grid dropped onto a node, and moves a node dragged onto another by
// writing the new parent into the node's row through the dataset. A reload keeps the open nodes open.
class DataTreeList : public GridControl
{
    Q_OBJECT
public:
    explicit DataTreeList(QWidget *parent = nullptr);

    bool isTreeList() const override { return true; }
    // Set before the dataset.
    void setParentField(const QString &name) { m_parentField = name; }
    QString parentField() const { return m_parentField; }
    TreeListModel *viewModel() const { return m_model; }

    int sourceRowOf(const QModelIndex &index) const override;
    QModelIndex indexOfSourceRow(int row, int column = 0) const override;
    // The key field's value of a node; null for an invalid index.
    QVariant keyOfNode(const QModelIndex &node) const;
    QModelIndex nodeOfKey(const QVariant &key) const;

    // Rows dropped from a data grid: the check is asked with the rows' key values and the key of
    // the node under the pointer; without a check no rows are taken.
    using RowsDropCheck = std::function<bool(const QVariantList &keys, const QVariant &targetKey)>;
    void setRowsDropCheck(RowsDropCheck check);
    bool canDropRows(const QVariantList &keys, const QModelIndex &target) const;
    // Emits rowsDropped when the rows are taken; returns whether they were.
    bool dropRows(const QVariantList &keys, const QModelIndex &target, GridControl *source = nullptr);

    // Node moves: off until enabled; the check, when set, may refuse a move.
    using NodeMoveCheck = std::function<bool(const QVariant &key, const QVariant &newParentKey)>;
    void setNodeMoveEnabled(bool on);
    bool nodeMoveEnabled() const { return m_nodeMoveEnabled; }
    void setNodeMoveCheck(NodeMoveCheck check) { m_nodeMoveCheck = std::move(check); }
    // Not onto itself, one of its own descendants or its present parent.
    bool canMoveNode(const QModelIndex &node, const QModelIndex &target) const;
    // Edits the node's row, sets its parent field to the target's key and posts; a failed post is
    // cancelled and propagates. Emits nodeMoved after the post.
    void moveNode(const QModelIndex &node, const QModelIndex &target);
    // A move dropped with the mouse that failed reaches this handler (the default logs it;
    // a silent abort of the dataset is not reported).
    using ErrorHandler = std::function<void(std::exception_ptr)>;
    void setMoveErrorHandler(ErrorHandler handler) { m_moveErrorHandler = std::move(handler); }

    // The drop of dragged data onto a node, as the view hands it on.
    bool handleDrop(const QMimeData &data, QObject *source, const QModelIndex &node, bool drop);

signals:
    // The receiver catches its own errors: the drop runs inside the drag's event loop.
    void rowsDropped(const QVariantList &keys, const QVariant &targetKey, morvane::grid::GridControl *source);
    void nodeMoved(const QVariant &key, const QVariant &newParentKey);

protected:
    QAbstractItemModel *createViewModel(db::DataSetModel *source) override;
    void viewModelChanged() override;

private:
    void updateDropHandler();
    void collectExpanded(const QModelIndex &parent, QVariantList &keys) const;

    TreeListModel *m_model = nullptr;
    QString m_parentField = QStringLiteral("parent_id");
    RowsDropCheck m_rowsDropCheck;
    NodeMoveCheck m_nodeMoveCheck;
    ErrorHandler m_moveErrorHandler;
    bool m_nodeMoveEnabled = false;
    QVariantList m_expanded; // keys of the open nodes while the model is rebuilt
    bool m_closed = false;   // the dataset was closed at the last rebuild
};

} // namespace morvane::grid
