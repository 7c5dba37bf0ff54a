#include "GridDrag.h"
#include "DataGrid.h"
#include "DataTreeList.h"
#include "DbError.h"
#include "GridFixture.h"
#include "GroupingModel.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::grid;

namespace {

// 1 root; 2 and 3 under it; 4 under 2 (the parent is kept in Qty).
const QString kTree = QStringLiteral("(1, 'root', NULL, 0), (2, 'a', 1, 0), (3, 'b', 1, 0), (4, 'c', 2, 0)");

QVariant parentOf(const DataTreeList &tree, int id)
{
    const QModelIndex node = tree.nodeOfKey(id);
    return tree.keyOfNode(node.parent());
}

// Drops the data onto the node as the window system would deliver it.
bool dropOn(DataTreeList &tree, const QModelIndex &node, QMimeData &data)
{
    tree.resize(300, 300);
    tree.show();
    tree.view()->expandAll();
    const QPoint pos = tree.view()->visualRect(node).center();
    QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.view()->viewport(), &enter);
    QDragMoveEvent move(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.view()->viewport(), &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.view()->viewport(), &drop);
    return drop.isAccepted();
}

} // namespace

TEST(GridDragTest, GroupRowStandsForItsRowsWhenDroppedOntoANode)
{
    fixture::ItemTable items(
        QStringLiteral("(5, 'x', 1, 1), (6, 'y', 2, 2), (7, 'x', 3, 3), (8, 'y', 4, 4), (9, 'x', 5, 5)"));
    DataGrid grid;
    grid.setDataSet(&items.ds);
    grid.setGroupFields({QStringLiteral("Name")});
    const QModelIndex groupX = grid.viewModel()->index(0, 0);
    const QModelIndex row8 = grid.indexOfSourceRow(3);
    EXPECT_EQ(grid.keysOfNodes({groupX}), (QVariantList{5, 7, 9}));
    // A row under a selected group counts once.
    EXPECT_EQ(grid.keysOfNodes({row8, groupX, grid.indexOfSourceRow(2)}), (QVariantList{8, 5, 7, 9}));

    fixture::ItemTable groups(kTree);
    DataTreeList tree;
    tree.setParentField(QStringLiteral("Qty"));
    tree.setDataSet(&groups.ds);
    QVariantList seenKeys;
    QVariant seenTarget;
    QObject::connect(&tree, &DataTreeList::rowsDropped,
                     [&](const QVariantList &keys, const QVariant &target, GridControl *) {
                         seenKeys = keys;
                         seenTarget = target;
                     });
    std::unique_ptr<QMimeData> data(keysMimeData(kGridRowsMimeType, grid.keysOfNodes({groupX})));
    EXPECT_FALSE(dropOn(tree, tree.nodeOfKey(3), *data)) << "no check set: no rows are taken";
    EXPECT_TRUE(seenKeys.isEmpty());

    tree.setRowsDropCheck([](const QVariantList &, const QVariant &target) { return target != QVariant(1); });
    EXPECT_FALSE(dropOn(tree, tree.nodeOfKey(1), *data));
    EXPECT_TRUE(dropOn(tree, tree.nodeOfKey(3), *data));
    EXPECT_EQ(seenKeys, (QVariantList{5, 7, 9}));
    EXPECT_EQ(seenTarget, QVariant(3));

    // A tree node's drag is not rows.
    std::unique_ptr<QMimeData> node(keysMimeData(kTreeNodeMimeType, {4}));
    seenKeys.clear();
    EXPECT_FALSE(dropOn(tree, tree.nodeOfKey(3), *node));
    EXPECT_TRUE(seenKeys.isEmpty());
}

TEST(GridDragTest, NodeMovesOnlyOntoANodeOutsideItsOwnBranch)
{
    struct Case
    {
        int node, target;
        bool moves;
    };
    const Case cases[] = {
        {4, 3, true},  // under a sibling of its parent
        {2, 3, true},  // with its child
        {4, 4, false}, // onto itself
        {2, 4, false}, // onto its own child
        {4, 2, false}, // where it is already
        {1, 4, false}, // the root under its descendant
    };
    for (const Case &c : cases) {
        fixture::ItemTable t(kTree);
        DataTreeList tree;
        tree.setParentField(QStringLiteral("Qty"));
        tree.setDataSet(&t.ds);
        tree.setNodeMoveEnabled(true);
        std::unique_ptr<QMimeData> data(keysMimeData(kTreeNodeMimeType, {c.node}));
        const QVariant before = parentOf(tree, c.node);
        EXPECT_EQ(tree.handleDrop(*data, tree.view(), tree.nodeOfKey(c.target), true), c.moves)
            << c.node << " onto " << c.target;
        EXPECT_EQ(parentOf(tree, c.node), c.moves ? QVariant(c.target) : before) << c.node;
        EXPECT_EQ(t.ds.state(), db::DataSetState::Browse);
    }
}

TEST(GridDragTest, NodeMoveIsRefusedFromElsewhereByTheCheckAndOnAFailedPost)
{
    fixture::ItemTable t(kTree);
    DataTreeList tree;
    tree.setParentField(QStringLiteral("Qty"));
    tree.setDataSet(&t.ds);
    std::unique_ptr<QMimeData> data(keysMimeData(kTreeNodeMimeType, {4}));
    EXPECT_FALSE(tree.handleDrop(*data, tree.view(), tree.nodeOfKey(3), true)) << "moves are off";
    tree.setNodeMoveEnabled(true);
    DataTreeList other;
    EXPECT_FALSE(tree.handleDrop(*data, other.view(), tree.nodeOfKey(3), true)) << "a node of another tree";

    tree.setNodeMoveCheck([](const QVariant &, const QVariant &target) { return target != QVariant(3); });
    EXPECT_FALSE(tree.handleDrop(*data, tree.view(), tree.nodeOfKey(3), false));
    EXPECT_TRUE(tree.handleDrop(*data, tree.view(), tree.nodeOfKey(1), false)) << "asking moves nothing";
    EXPECT_EQ(parentOf(tree, 4), QVariant(2));

    QStringList errors;
    tree.setMoveErrorHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const db::DbError &error) {
            errors << error.message();
        }
    });
    t.ds.beforePost = [](db::DataSet &) { throw db::DbError(QStringLiteral("locked")); };
    QVariant moved;
    QObject::connect(&tree, &DataTreeList::nodeMoved,
                     [&](const QVariant &key, const QVariant &) { moved = key; });
    EXPECT_TRUE(tree.handleDrop(*data, tree.view(), tree.nodeOfKey(1), true));
    EXPECT_EQ(errors, QStringList{QStringLiteral("locked")});
    EXPECT_EQ(parentOf(tree, 4), QVariant(2));
    EXPECT_EQ(t.ds.state(), db::DataSetState::Browse);
    EXPECT_FALSE(moved.isValid());

    t.ds.beforePost = {};
    EXPECT_TRUE(tree.handleDrop(*data, tree.view(), tree.nodeOfKey(1), true));
    EXPECT_EQ(moved, QVariant(4));
    EXPECT_EQ(parentOf(tree, 4), QVariant(1));
}
