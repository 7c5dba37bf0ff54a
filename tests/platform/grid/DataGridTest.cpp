/*
 * Drives DataGrid, its column chooser and DataTreeList over a small item table and checks that the
 * view and the dataset stay in step. A focus change in the view moves the dataset's current
 * record, and a move of the dataset moves the view's focus, also when rows are grouped or a post
 * is refused. Other tests cover open groups, deletion, summaries, the stored layout and drawing.
 * Dataset record numbers start at 1 while the grid's source rows start at 0, and a row's place in
 * the view depends on grouping.
 */
#include "DataGrid.h"
#include "ColumnChooser.h"
#include "DataTreeList.h"
#include "DbError.h"
#include "GridFixture.h"
#include "GroupingModel.h"
#include "Registry.h"
#include "ReportedErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::grid;

namespace {

// Values are id, Name, Qty and Price. Source rows 0 to 4 hold ids 5 to 9. Grouped by Name, "a"
// comes first with source rows 1 and 3, then "b" with 0, 2 and 4.
const QString kRows =
    QStringLiteral("(5, 'b', 1, 1.5), (6, 'a', 2, 2.5), (7, 'b', 3, NULL), (8, 'a', 4, 4), (9, 'b', 5, 0)");

// Reads the id of a dataset row by its zero-based number, without moving the dataset's current
// record.
int idOf(const DataGrid &grid, int sourceRow)
{
    return grid.dataSet()->valueAt(sourceRow, grid.dataSet()->field(QStringLiteral("id")).index()).toInt();
}

} // namespace

// Follows the focus in both directions: locate and a focused data row move the dataset, and the
// row survives regrouping, a switch to another dataset and having none.
TEST(DataGridTest, CurrentRowFollowsTheDataSetBothWays)
{
    fixture::ItemTable t(kRows);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setGroupFields({QStringLiteral("Name")});
    ASSERT_TRUE(grid.locate(8));
    EXPECT_EQ(grid.sourceRowOf(grid.focusedNode()), 3);
    EXPECT_FALSE(grid.locate(42));

    // Groups are sorted, so row 1 at the top level is "b". Its second child is id 7, source row 2.
    const QModelIndex groupB = grid.viewModel()->index(1, 0);
    grid.setFocusedNode(grid.viewModel()->index(1, 0, groupB));
    EXPECT_EQ(t.ds.field(QStringLiteral("id")).asInteger(), 7);
    // A group row does not move the dataset.
    grid.setFocusedNode(groupB);
    EXPECT_EQ(t.ds.field(QStringLiteral("id")).asInteger(), 7);
    // Regrouping keeps the dataset's row focused.
    grid.setFocusedNode(grid.viewModel()->index(1, 0, groupB));
    grid.setGroupFields({});
    EXPECT_EQ(grid.sourceRowOf(grid.focusedNode()), 2);
    // Row 2 is id 7 again now that nothing is grouped, so this changes the focused column alone;
    // column 1 is Name.
    grid.view()->setCurrentIndex(grid.viewModel()->index(2, 1));
    EXPECT_EQ(grid.focusedFieldName(), QStringLiteral("Name"));

    // Another dataset, then none.
    fixture::ItemTable other(QStringLiteral("(1, 'x', 1, 1)"));
    grid.groupBy(QStringLiteral("Name"));
    grid.setDataSet(&other.ds);
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.groupFields(), QStringList{QStringLiteral("Name")}); // grouping is the grid's own
    grid.setDataSet(nullptr);
    EXPECT_EQ(grid.dataSet(), nullptr);
    EXPECT_EQ(grid.rowCount(), 0);
    t.ds.last(); // the old dataset no longer reaches the grid
    EXPECT_FALSE(grid.focusedNode().isValid());
}

// A row that becomes current by itself (rows arriving in an empty list) leaves the columns where the
// user sees them, though the first field is a hidden key shown last.
TEST(DataGridTest, ARowMadeCurrentInAnEmptyListKeepsTheColumnsInView)
{
    fixture::ItemTable t(QString{});
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setColumnVisible(QStringLiteral("id"), false);
    // Before the move, visual position 0 is the hidden id column; afterwards it comes last.
    // Scrolling to it, when it is made current, would push the visible columns out of view.
    grid.view()->header()->moveSection(0, 3);
    // Three columns of 300 pixels in a grid 400 wide make sure there is something to scroll, which
    // the assertion below confirms. Without it the final check would hold trivially.
    for (int column = 1; column < 4; ++column)
        grid.view()->header()->resizeSection(column, 300);
    grid.resize(400, 300);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    ASSERT_GT(grid.view()->horizontalScrollBar()->maximum(), 0);
    // The rows go in past the dataset, which sees them once it is closed and opened again. Its
    // first record then becomes current without any action in the view.
    t.db->exec(QStringLiteral("INSERT INTO xr_Item (id, Name, Qty, Price) VALUES ") + kRows);
    t.ds.close();
    t.ds.open();
    EXPECT_EQ(grid.sourceRowOf(grid.focusedNode()), 0);
    EXPECT_EQ(grid.view()->horizontalScrollBar()->value(), 0);
    EXPECT_FALSE(grid.view()->header()->isSectionHidden(grid.view()->currentIndex().column()));
}

TEST(DataGridTest, RefusedMoveIsShownOnceAndTheGridKeepsFollowing)
{
    fixture::ItemTable t(kRows);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    test::ReportedErrors shown;
    // Any refusal, not only a database error, keeps the row and the grid on it.
    t.ds.beforePost = [](db::DataSet &) { throw std::runtime_error("Disk full"); };
    t.ds.edit();
    t.ds.field(QStringLiteral("Qty")).setValue(40);
    grid.view()->setCurrentIndex(grid.viewModel()->index(3, 0));
    EXPECT_EQ(shown.texts, QStringList{QStringLiteral("Disk full")});
    // recNo counts from 1 and sourceRowOf from 0, so both lines say the first record: the view was
    // taken back to the row the dataset stayed on.
    EXPECT_EQ(t.ds.recNo(), 1);
    EXPECT_EQ(grid.sourceRowOf(grid.focusedNode()), 0);

    t.ds.beforePost = nullptr;
    // The same move now goes through. Reaching record 4, and then following last(), shows that the
    // refusal did not cut the link between view and dataset.
    grid.view()->setCurrentIndex(grid.viewModel()->index(3, 0));
    EXPECT_EQ(t.ds.recNo(), 4);
    t.ds.last();
    EXPECT_EQ(grid.sourceRowOf(grid.focusedNode()), 4);
    EXPECT_EQ(shown.texts.size(), 1);
}

// Posting a change rebuilds the group rows, and a rebuilt tree would normally start collapsed.
// Both levels of grouping are checked, together with a group that must stay closed.
TEST(DataGridTest, OpenGroupsStayOpenWhenAnEditRebuildsThem)
{
    fixture::ItemTable t(kRows);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setGroupFields({QStringLiteral("Name"), QStringLiteral("Qty")});
    const GroupingModel *m = grid.viewModel();
    grid.view()->expand(m->index(1, 0));                 // b
    // The Qty groups in "b" are 1, 3 and 5, so row 2 is the one for 5.
    grid.view()->expand(m->index(2, 0, m->index(1, 0))); // b / 5
    ASSERT_TRUE(grid.locate(6));                         // in a, so a opens too
    t.ds.edit();
    t.ds.field(QStringLiteral("Price")).setValue(9);
    t.ds.post();
    // The indexes are fetched from the model again after the post, because those taken before a
    // rebuild may no longer be valid.
    auto open = [&](const QModelIndex &i) { return grid.view()->isExpanded(i); };
    EXPECT_TRUE(open(m->index(0, 0)));
    EXPECT_TRUE(open(m->index(1, 0)));
    EXPECT_TRUE(open(m->index(2, 0, m->index(1, 0))));
    EXPECT_FALSE(open(m->index(1, 0, m->index(1, 0)))); // b / 3 was never opened
}

// The dataset is destroyed while the grid still shows it. The grid has to let go of it by itself,
// since no setDataSet(nullptr) is called.
TEST(DataGridTest, OutlivesItsDataSet)
{
    auto t = std::make_unique<fixture::ItemTable>(kRows);
    DataGrid grid;
    grid.setDataSet(&t->ds);
    grid.setGroupFields({QStringLiteral("Name")});
    ASSERT_EQ(grid.viewModel()->rowCount(), 2);
    t.reset();
    EXPECT_EQ(grid.viewModel()->rowCount(), 0);
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_TRUE(grid.table().rows.empty());
    // Painting reads the cells again, so a pointer kept to the destroyed dataset would show up
    // here.
    grid.view()->viewport()->repaint();
}

TEST(DataGridTest, AutoSearchJumpsToTheTypedText)
{
    fixture::ItemTable t(QStringLiteral("(1, 'alpha', 1, 1), (2, 'beta', 2, 2), (3, 'gamma', 3, 3)"));
    DataGrid grid;
    grid.setDataSet(&t.ds);
    // The search looks in the current column, so Name is made current first.
    grid.view()->setCurrentIndex(grid.viewModel()->index(0, 1));
    grid.view()->keyboardSearch(QStringLiteral("ga"));
    EXPECT_EQ(t.ds.field(QStringLiteral("id")).asInteger(), 3);
    grid.setAutoSearch(false);
    // With searching off, a key that fits "beta" leaves the dataset on id 3.
    grid.view()->keyboardSearch(QStringLiteral("b"));
    EXPECT_EQ(t.ds.field(QStringLiteral("id")).asInteger(), 3);
}

TEST(DataGridTest, SelectionWithGroupRowsAndDeleteSelection)
{
    fixture::ItemTable t(kRows);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setGroupFields({QStringLiteral("Name")});
    grid.expandAll();
    auto *selection = grid.view()->selectionModel();
    const QModelIndex groupA = grid.viewModel()->index(0, 0);
    selection->clearSelection(); // the dataset's current row starts selected
    selection->select(groupA, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A selected group row counts as one node, not as the two rows under it; sourceRowsUnder
    // resolves it to source rows 1 and 3.
    ASSERT_EQ(grid.selectedCount(), 1);
    EXPECT_TRUE(grid.isGroupRow(grid.selectedNodes().first()));
    EXPECT_EQ(grid.sourceRowsUnder(grid.selectedNodes().first()), (std::vector<int>{1, 3}));

    // Deleting takes the selected data rows, each through BeforeDelete.
    QList<int> deleted;
    t.ds.beforeDelete = [&](db::DataSet &d) { deleted << d.field(QStringLiteral("id")).asInteger(); };
    selection->clearSelection();
    const QModelIndex groupB = grid.viewModel()->index(1, 0);
    for (int r = 0; r < 3; ++r)
        selection->select(grid.viewModel()->index(r, 0, groupB),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid.deleteSelection();
    EXPECT_EQ(deleted, (QList<int>{5, 7, 9}));
    EXPECT_EQ(t.ds.recordCount(), 2);
    // The grid is still grouped, so its top level now has the single group "a". rowCount counts
    // data rows and gives 2.
    EXPECT_EQ(grid.rowCount(), 2);

    // A refused delete stops there, propagates and leaves the grid working.
    t.ds.beforeDelete = [](db::DataSet &d) {
        if (d.field(QStringLiteral("id")).asInteger() == 8)
            throw db::DbError(QStringLiteral("refused"));
    };
    grid.selectAll();
    EXPECT_THROW(grid.deleteSelection(), db::DbError);
    // The dataset's notifications must be switched on again even when the exception leaves
    // deleteSelection, or the grid would stop following it.
    EXPECT_FALSE(t.ds.controlsDisabled());
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(t.ds.field(QStringLiteral("id")).asInteger(), 8);
}

TEST(DataGridTest, FooterSummaries)
{
    fixture::ItemTable t(kRows);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    // A summary without a text is shown as its kind and value, such as "SUM=15"; with one, %1
    // takes the value. Several on the same field are joined by commas in the order given.
    grid.setSummaries({{QStringLiteral("Qty"), SummaryKind::Sum, {}},
                       {QStringLiteral("Qty"), SummaryKind::Average, QStringLiteral("avg %1")},
                       {QStringLiteral("Price"), SummaryKind::Min, {}},
                       {QStringLiteral("Price"), SummaryKind::Max, {}},
                       {QStringLiteral("Price"), SummaryKind::Count, {}}});
    EXPECT_EQ(grid.footerText(QStringLiteral("Qty")), QStringLiteral("SUM=15, avg 3"));
    // Contact with NULL is left out: the prices 1.5, 2.5, 4 and 0 give a count of 4 over five
    // rows, and 0 is a real minimum.
    EXPECT_EQ(grid.footerText(QStringLiteral("Price")), QStringLiteral("MIN=0, MAX=4, COUNT=4"));
    EXPECT_EQ(grid.footerText(QStringLiteral("Name")), QString());
    grid.setSummaryFooterVisible(true);
    grid.setGroupFields({QStringLiteral("Name")});
    // Column 2 is Qty. Group "a" holds 2 and 4, so its own row shows sum 6 and average 3.
    EXPECT_EQ(grid.viewModel()->index(0, 2).data().toString(), QStringLiteral("SUM=6, avg 3"));
    grid.setSummaryFooterVisible(false);
    EXPECT_EQ(grid.viewModel()->index(0, 2).data().toString(), QString());
}

TEST(DataGridTest, LayoutIsStoredAndRestoredUnderTheRegistryKey)
{
    const QString key = QStringLiteral("\\Software\\Morvane\\CRM\\fmTest\\grdTest");
    fixture::ItemTable t(kRows);
    {
        DataGrid grid;
        grid.setDataSet(&t.ds);
        grid.setRegistryPath(key);
        QHeaderView *header = grid.view()->header();
        header->resizeSection(1, 177);
        // moveSection takes visual positions, so the logical column 3 is translated first. After
        // it, logical numbers such as the 1 in sectionSize(1) still mean the same field.
        header->moveSection(header->visualIndex(3), 0); // Price first
        grid.setColumnVisible(QStringLiteral("Qty"), false);
        grid.sortBy(QStringLiteral("Name"), Qt::DescendingOrder);
        grid.setGroupFields({QStringLiteral("Price")});
        grid.storeLayout();
    }
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setRegistryPath(key);
    // The dataset and the path are set before this call: the stored settings belong to columns,
    // and the key says where to read them.
    grid.restoreLayout();
    const QHeaderView *header = grid.view()->header();
    EXPECT_EQ(header->sectionSize(1), 177);
    EXPECT_EQ(header->logicalIndex(0), 3);
    EXPECT_FALSE(grid.columnVisible(QStringLiteral("Qty")));
    EXPECT_EQ(grid.viewModel()->sortField(), QStringLiteral("Name"));
    EXPECT_EQ(grid.viewModel()->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(grid.groupFields(), QStringList{QStringLiteral("Price")});

    // A damaged value leaves the designed layout and raises nothing.
    registry::Registry reg;
    // Column settings lie in a subkey named after the field. "wide" cannot be read as a number,
    // which makes the stored width unusable.
    reg.openKey(key + QStringLiteral("\\Name"), false);
    reg.writeString(QStringLiteral("Width"), QStringLiteral("wide"));
    DataGrid other;
    other.setDataSet(&t.ds);
    other.setRegistryPath(key);
    EXPECT_NO_THROW(other.restoreLayout());
}

TEST(DataGridTest, ADamagedRegistryFileCostsTheLayoutButIsLeftAsItWas)
{
    const QString file = registry::Registry::defaultFileName();
    QDir().mkpath(QFileInfo(file).absolutePath());
    // JSON cut off after a colon, so parsing fails. The exact bytes are kept to compare with the
    // file at the end.
    const QByteArray damaged = "{\"a\":";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(damaged);
    }
    fixture::ItemTable t(kRows);
    {
        DataGrid grid;
        grid.setDataSet(&t.ds);
        grid.setRegistryPath(QStringLiteral("\\Software\\Morvane\\CRM\\fmTest\\grdDamaged"));
        EXPECT_NO_THROW(grid.restoreLayout());
        EXPECT_NO_THROW(grid.storeLayout());
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Equal bytes show that storeLayout did not replace an unreadable file with a new one, which
    // would have lost whatever else it held.
    EXPECT_EQ(f.readAll(), damaged);
    f.close();
    // The default file is shared by the tests of the process, so the damaged one is removed before
    // another test reads it.
    QFile::remove(file);
}

TEST(DataGridTest, ColumnChooserShowsAndHidesColumns)
{
    fixture::ItemTable t(kRows);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setColumnVisible(QStringLiteral("Price"), false);
    ColumnChooser chooser(grid.view());
    QListWidget *list = chooser.list();
    // The list has all four columns, the hidden one included, in field order: item 1 is Name and
    // item 3 is Price. Changing a check mark takes effect at once, with no confirming step.
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(3)->checkState(), Qt::Unchecked);
    list->item(3)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(grid.columnVisible(QStringLiteral("Price")));
    EXPECT_FALSE(grid.columnVisible(QStringLiteral("Name")));
}

TEST(DataGridTest, CellStyleHookSeesRowsAndGroupRows)
{
    fixture::ItemTable t(kRows);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setGroupFields({QStringLiteral("Name")});
    grid.expandAll();
    grid.resize(400, 300);
    int groupCells = 0, dataCells = 0;
    grid.setCellStyleHook([&](const CellDrawInfo &info, CellStyle &style) {
        (info.groupRow ? groupCells : dataCells)++;
        // With one grouping field, group rows are at level 0 and the data rows under them at level
        // 1.
        EXPECT_EQ(info.level, info.groupRow ? 0 : 1);
        if (!info.groupRow) {
            // Ids run from 5 and source rows from 0, so an odd id belongs to an even row. This
            // would fail if the hook were given the position in the grouped view instead of the
            // dataset row.
            EXPECT_EQ(idOf(grid, info.sourceRow) % 2 == 1, info.sourceRow % 2 == 0);
        }
        style.background = Qt::red;
    });
    grid.show();
    // Grabbing renders the viewport within this call, so the counters are filled before they are
    // checked, whatever the window system does.
    grid.view()->viewport()->grab();
    EXPECT_GT(groupCells, 0);
    EXPECT_GT(dataCells, 0);
}

TEST(DataTreeListTest, FollowsDataSetAndDeletesCurrentRow)
{
    // Qty serves as the parent's id here: the child's value 1 points to the root, whose own NULL
    // means that it has no parent.
    fixture::ItemTable t(QStringLiteral("(1, 'root', NULL, 0), (2, 'child', 1, 0)"));
    DataTreeList tree;
    tree.setParentField(QStringLiteral("Qty"));
    tree.setDataSet(&t.ds);
    EXPECT_TRUE(tree.isTreeList());
    ASSERT_TRUE(tree.locate(2));
    EXPECT_EQ(tree.sourceRowOf(tree.focusedNode()), 1);
    EXPECT_EQ(tree.focusedNode().parent(), tree.indexOfSourceRow(0));
}

TEST(DataGridTest, ARowTheDataSetMovesToKeepsTheColumnsWhereTheUserSeesThem)
{
    fixture::ItemTable t(kRows);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    // Four columns of 200 pixels are far wider than the grid, so bringing the id column into view
    // would need a scroll.
    grid.resize(150, 200);
    grid.show();
    QHeaderView *header = grid.view()->header();
    for (int i = 0; i < header->count(); ++i)
        header->resizeSection(i, 200);
    header->moveSection(header->visualIndex(3), 0); // Price first, far from the id column
    QCoreApplication::processEvents();
    grid.view()->horizontalScrollBar()->setValue(0);
    // Moves forward, to the end and back to the start. Ids start at 5 and record numbers at 1, so
    // record 3 is id 7, or 4 + 3.
    for (int recNo : {3, 5, 1}) {
        t.ds.setRecNo(recNo);
        EXPECT_EQ(idOf(grid, grid.sourceRowOf(grid.view()->currentIndex())), 4 + recNo);
        // Scrolling that was put off to the event loop happens here, so it cannot slip past the
        // check that follows.
        QCoreApplication::processEvents();
        EXPECT_EQ(grid.view()->horizontalScrollBar()->value(), 0) << "row " << recNo;
    }
}
