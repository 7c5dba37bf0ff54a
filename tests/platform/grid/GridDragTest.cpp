#include "GridDrag.h"
#include "DataGrid.h"
#include "DataTreeList.h"
#include "DbError.h"
#include "GridFixture.h"
#include "GridView.h"
#include "GroupPanel.h"
#include "GroupingModel.h"
#include "MouseDrag.h"

#include <QApplication>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QToolButton>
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

const QString kRows =
    QStringLiteral("(5, 'b', 1, 1.5), (6, 'a', 2, 2.5), (7, 'b', 3, NULL), (8, 'a', 4, 4), (9, 'b', 5, 0)");

void mouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::KeyboardModifiers modifiers = {})
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held, modifiers);
    QApplication::sendEvent(widget, &event);
}

// Presses on a header section, moves the pointer to the point of the target widget and lets go.
void dragHeader(DataGrid &grid, int column, QWidget *target, const QPoint &at)
{
    QHeaderView *header = grid.view()->header();
    QWidget *port = header->viewport();
    const QPoint start(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                       header->height() / 2);
    const QPoint end = port->mapFromGlobal(target->mapToGlobal(at));
    mouse(port, QEvent::MouseButtonPress, start);
    mouse(port, QEvent::MouseMove, (start + end) / 2);
    mouse(port, QEvent::MouseMove, end);
    mouse(port, QEvent::MouseButtonRelease, end);
}

void shiftClick(DataGrid &grid, int column, Qt::KeyboardModifiers modifiers = Qt::ShiftModifier)
{
    QHeaderView *header = grid.view()->header();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    mouse(header->viewport(), QEvent::MouseButtonPress, at, modifiers);
    mouse(header->viewport(), QEvent::MouseButtonRelease, at, modifiers);
}

QVariantList idsInViewOrder(const DataGrid &grid)
{
    QVariantList ids;
    for (int row : grid.viewModel()->sourceRowsInOrder())
        ids << grid.dataSet()->valueAt(row, 0);
    return ids;
}

QWidget *groupPanelOf(DataGrid &grid)
{
    return grid.findChild<GroupPanel *>();
}

} // namespace

TEST(GridHeaderTest, HeaderDroppedOnTheGroupPanelGroupsAndAButtonDraggedOffUngroups)
{
    fixture::ItemTable t(kRows);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.resize(500, 300);
    grid.show();
    QWidget *panel = groupPanelOf(grid);
    ASSERT_NE(panel, nullptr);
    const QHeaderView *header = grid.view()->header();

    dragHeader(grid, 1, panel, panel->rect().center());
    EXPECT_EQ(grid.groupFields(), QStringList{QStringLiteral("Name")});
    // Dropped left of the Name button; the id column is the tree's first, which the header never moves.
    dragHeader(grid, 2, panel, QPoint(1, panel->height() / 2));
    dragHeader(grid, 0, panel, QPoint(panel->width() - 2, panel->height() / 2));
    EXPECT_EQ(grid.groupFields(),
              (QStringList{QStringLiteral("Qty"), QStringLiteral("Name"), QStringLiteral("id")}));
    for (int visual = 0; visual < 4; ++visual)
        EXPECT_EQ(header->logicalIndex(visual), visual) << "the header keeps its order";
    EXPECT_EQ(header->sortIndicatorSection(), -1) << "a drop is no click";

    // Let go over the grid's rows: no group, the header moves the section as usual.
    dragHeader(grid, 3, grid.view()->viewport(), QPoint(5, 60));
    EXPECT_EQ(grid.groupFields().size(), 3);

    QApplication::processEvents(); // the old buttons go
    auto *name = panel->findChild<QToolButton *>(QStringLiteral("Name"));
    ASSERT_NE(name, nullptr);
    mouse(name, QEvent::MouseButtonPress, name->rect().center());
    mouse(name, QEvent::MouseButtonRelease, name->mapFrom(panel, QPoint(10, panel->height() + 40)));
    EXPECT_EQ(grid.groupFields(), (QStringList{QStringLiteral("Qty"), QStringLiteral("id")}));
}

TEST(GridHeaderTest, ShiftClickSortsBySeveralColumnsAndBothSurviveTheLayout)
{
    const QString key = QStringLiteral("\\Software\\Morvane\\CRM\\fmTest\\grdSorted");
    fixture::ItemTable t(kRows);
    {
        DataGrid grid;
        grid.setDataSet(&t.ds);
        grid.setRegistryPath(key);
        grid.resize(500, 300);
        grid.show();
        shiftClick(grid, 1);
        shiftClick(grid, 2);
        EXPECT_EQ(idsInViewOrder(grid), (QVariantList{6, 8, 5, 7, 9}));
        shiftClick(grid, 2); // Qty turns descending
        EXPECT_EQ(idsInViewOrder(grid), (QVariantList{8, 6, 9, 7, 5}));
        EXPECT_EQ(grid.view()->header()->sortIndicatorSection(), 1);
        const auto picture = [&](int column) {
            return grid.viewModel()->headerData(column, Qt::Horizontal, Qt::DecorationRole);
        };
        EXPECT_FALSE(picture(1).isValid()) << "the first key has the header's own indicator";
        EXPECT_EQ(picture(2).typeId(), QMetaType::QPixmap) << "a later key is marked";

        shiftClick(grid, 3, Qt::NoModifier); // a plain click sorts by that column alone, nulls first
        EXPECT_EQ(idsInViewOrder(grid), (QVariantList{7, 9, 5, 6, 8}));
        shiftClick(grid, 1, Qt::NoModifier);
        shiftClick(grid, 2);
        shiftClick(grid, 2);
        dragHeader(grid, 3, groupPanelOf(grid), QPoint(5, 5));
        grid.storeLayout();
    }
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setRegistryPath(key);
    grid.restoreLayout();
    EXPECT_EQ(grid.groupFields(), QStringList{QStringLiteral("Price")});
    using F = GroupingModel::SortField;
    EXPECT_EQ(grid.sortFields(), (QList<F>{{QStringLiteral("Name"), Qt::AscendingOrder},
                                           {QStringLiteral("Qty"), Qt::DescendingOrder}}));
    EXPECT_EQ(idsInViewOrder(grid), (QVariantList{7, 9, 5, 6, 8}));
}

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

namespace {

// A list beside a tree, as a section shows them; the tree takes rows on any node but the root.
struct ListBesideTree
{
    fixture::ItemTable items{
        QStringLiteral("(5, 'x', 1, 1), (6, 'y', 2, 2), (7, 'x', 3, 3), (8, 'y', 4, 4), (9, 'x', 5, 5)")};
    fixture::ItemTable groups{kTree};
    QWidget window;
    DataGrid *grid = new DataGrid(&window);
    DataTreeList *tree = new DataTreeList(&window);
    QVariantList dropped;
    QVariant target;

    ListBesideTree()
    {
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(grid);
        layout->addWidget(tree);
        grid->setDataSet(&items.ds);
        grid->setRowDragEnabled(true);
        tree->setParentField(QStringLiteral("Qty"));
        tree->setDataSet(&groups.ds);
        tree->setNodeMoveEnabled(true);
        tree->setRowsDropCheck([](const QVariantList &, const QVariant &key) { return key != QVariant(1); });
        QObject::connect(tree, &DataTreeList::rowsDropped,
                         [this](const QVariantList &keys, const QVariant &key, GridControl *) {
                             dropped = keys;
                             target = key;
                         });
        window.resize(700, 300);
        window.show();
        tree->view()->expandAll();
    }
    QWidget *listPort() const { return grid->view()->viewport(); }
    QWidget *treePort() const { return tree->view()->viewport(); }
    QPoint rowAt(int sourceRow) const
    {
        return grid->view()->visualRect(grid->indexOfSourceRow(sourceRow)).center();
    }
    QPoint nodeAt(int key) const { return tree->view()->visualRect(tree->nodeOfKey(key)).center(); }
};

} // namespace

TEST(GridDragTest, RowsDraggedWithTheMouseDropOntoTheNodeUnderThePointer)
{
    ListBesideTree w;
    // Press on a row that is not selected: that row alone goes.
    test::mouseDrag(w.listPort(), w.rowAt(1), w.treePort(), w.nodeAt(3));
    EXPECT_EQ(w.dropped, QVariantList{6});
    EXPECT_EQ(w.target, QVariant(3));
    EXPECT_EQ(w.grid->selectedCount(), 1) << "a drag does not extend the selection";

    // Several selected rows go together when one of them is pressed.
    QItemSelectionModel *selection = w.grid->view()->selectionModel();
    selection->select(w.grid->indexOfSourceRow(3), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w.dropped.clear();
    test::mouseDrag(w.listPort(), w.rowAt(3), w.treePort(), w.nodeAt(4));
    EXPECT_EQ(w.dropped, (QVariantList{6, 8}));
    EXPECT_EQ(w.target, QVariant(4));

    // A group row stands for its rows.
    w.grid->setGroupFields({QStringLiteral("Name")});
    w.dropped.clear();
    test::mouseDrag(w.listPort(), w.grid->view()->visualRect(w.grid->viewModel()->index(0, 0)).center(),
                    w.treePort(), w.nodeAt(2));
    EXPECT_EQ(w.dropped, (QVariantList{5, 7, 9}));
}

TEST(GridDragTest, AMouseDragOntoARefusingNodeOrCancelledDropsNothing)
{
    ListBesideTree w;
    test::mouseDrag(w.listPort(), w.rowAt(0), w.treePort(), w.nodeAt(1));
    EXPECT_TRUE(w.dropped.isEmpty()) << "the root refuses rows";
    test::mouseDrag(w.listPort(), w.rowAt(0), w.listPort(), w.rowAt(4));
    EXPECT_TRUE(w.dropped.isEmpty()) << "the list itself takes no rows";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the drag's cursor is gone";

    // Escape ends the drag before the release.
    QWidget *from = w.listPort();
    const QPoint start = w.rowAt(0);
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    QTimer inside;
    inside.setSingleShot(true);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        QTest::mouseMove(from, from->mapFromGlobal(w.treePort()->mapToGlobal(w.nodeAt(3))));
        EXPECT_TRUE(static_cast<GridView *>(w.tree->view())->dropMark().isValid()) << "the node is marked";
        QTest::keyClick(w.tree->view(), Qt::Key_Escape);
        QTest::mouseRelease(from, Qt::LeftButton, {},
                            from->mapFromGlobal(w.treePort()->mapToGlobal(w.nodeAt(3))));
    });
    inside.start(0);
    QTest::mouseMove(from, start + QPoint(0, 1));
    QTest::mouseMove(from, start + QPoint(QApplication::startDragDistance() + 4, 1));
    EXPECT_TRUE(w.dropped.isEmpty());
    EXPECT_FALSE(static_cast<GridView *>(w.tree->view())->dropMark().isValid());
}

TEST(GridDragTest, ATreeNodeDraggedWithTheMouseMovesUnderTheNodeDroppedOn)
{
    ListBesideTree w;
    test::mouseDrag(w.treePort(), w.nodeAt(4), w.treePort(), w.nodeAt(3));
    EXPECT_EQ(parentOf(*w.tree, 4), QVariant(3));
    EXPECT_TRUE(w.dropped.isEmpty()) << "a node is no rows";

    // A reload keeps the open nodes open, so the next drag finds its node where it was.
    w.tree->view()->expand(w.tree->nodeOfKey(3));
    w.tree->view()->collapse(w.tree->nodeOfKey(2));
    w.groups.ds.close();
    w.groups.ds.open();
    EXPECT_TRUE(w.tree->view()->isExpanded(w.tree->nodeOfKey(3)));
    EXPECT_FALSE(w.tree->view()->isExpanded(w.tree->nodeOfKey(2)));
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

TEST(GridHeaderTest, AGridWhoseDataSetIsGoneKeepsTheStoredLayout)
{
    const QString key = QStringLiteral("\\Software\\Morvane\\CRM\\fmTest\\grdGone");
    auto t = std::make_unique<fixture::ItemTable>(kRows);
    DataGrid grid;
    grid.setDataSet(&t->ds);
    grid.setRegistryPath(key);
    grid.setColumnVisible(QStringLiteral("Qty"), false);
    grid.storeLayout();
    t.reset();
    grid.storeLayout();

    fixture::ItemTable again(kRows);
    DataGrid restored;
    restored.setDataSet(&again.ds);
    restored.setRegistryPath(key);
    restored.restoreLayout();
    EXPECT_FALSE(restored.columnVisible(QStringLiteral("Qty")));
}
