/*
 * Exercises the template for dictionary windows that pair an item grid with a group tree. A small
 * subclass stands in for a real dictionary and records what the template asks of it, while a
 * scripted dialog answers at once instead of waiting for a user. The fixture owns the item and
 * group data sets and binds them to each window it makes, so row changes made by a window can be
 * read from the data sets. Rights come from a stored setting and the administrator flag, and they
 * have to be set before the window is made.
 */
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"
#include "DataGrid.h"
#include "DataTreeList.h"
#include "EditTemplate.h"
#include "InnerFrameTemplate.h"
#include "ServiceRoutinesGrid.h"
#include "TreeDictionaryTemplate.h"
#include "WebButton.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;

namespace {

// An edit dialog that answers each showing with the next scripted result.
class ScriptedDialog : public TfrmEditTemplate
{
public:
    // Returns at once, so no modal loop blocks the test. When the script has run out the answer is
    // cancel, which means a dialog opened unexpectedly changes as little as possible.
    int exec() override
    {
        ++shown;
        return results.isEmpty() ? int(mrCancel) : results.takeFirst();
    }
    QList<int> results;
    int shown = 0;
};

// A product-like window: items with a group, the group tree, moves written into the item rows.
class TdictSample : public TdictTreeTemplate
{
public:
    TdictSample() : TdictTreeTemplate(u"dictSample"_s) {}

    // Only notes the group. The item list is not narrowed to it, so the tests see all items
    // whichever group has the focus.
    void ShowGroupItems(const QVariant &groupId, const QVariant &) override
    {
        shownGroups << groupId.toInt();
    }
    // Moves the current row of the grid's data set to the item, since edit() and post() work on
    // the current row.
    void MoveItemToGroup(const QVariant &itemId, const QVariant &groupId) override
    {
        DataSet *items = grdData->dataSet();
        items->locate(u"id"_s, itemId);
        items->edit();
        items->field(u"Group_id"_s).setValue(groupId);
        items->post();
    }
    // Counts the call and reports that nothing was added; EditRecord does the same for edits. The
    // tests can thus tell that a key reached its command without any row changing.
    bool AddRecord() override
    {
        ++adds;
        return false;
    }
    bool EditRecord() override
    {
        ++edits;
        return false;
    }

    QList<int> shownGroups;
    int adds = 0;
    int edits = 0;
};

// Holds the sample tables, the data sets on them and the dialogs that windows made by window()
// point to. They are members so that they outlive a window created inside a test.
class DictionaryTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        dmAddInfo = &addInfo;
        // Root 1 with groups 2 (child 4 below it, 5 below that) and 3.
        db().execScript(
            u"CREATE TABLE xr_SampleGroup (ID INTEGER PRIMARY KEY, Name TEXT, parent_id INTEGER, "
            u"Description TEXT, isRoot INTEGER, StateIndex INTEGER);"
            u"INSERT INTO xr_SampleGroup VALUES (1, 'All', NULL, NULL, 1, 0), (2, 'Paper', 1, NULL, 0, 0), "
            u"(3, 'Ink', 1, NULL, 0, 0), (4, 'A4', 2, NULL, 0, 0), "
            u"(5, 'A4 white', 4, NULL, 0, 0);"
            u"CREATE TABLE xr_SampleItem (id INTEGER PRIMARY KEY, Name TEXT, Kind TEXT, Group_id INTEGER);"
            u"INSERT INTO xr_SampleItem VALUES (5, 'five', 'a', 2), (7, 'seven', 'b', 2), (9, 'nine', 'a', 3);"_s);
        groups.setConnection(&db());
        groups.setSql(u"SELECT * FROM xr_SampleGroup ORDER BY ID"_s);
        groups.setKeyField(u"ID"_s);
        // New groups get their key here, from 101 upwards, clear of the seeded 1 to 5. The state
        // check keeps the key of a group that is merely edited.
        groups.beforePost = [this](DataSet &d) {
            if (d.state() == DataSetState::Insert)
                d.field(u"ID"_s).setValue(++lastId);
        };
        items.setConnection(&db());
        items.setSql(u"SELECT * FROM xr_SampleItem ORDER BY id"_s);
        // Runs while the row is still there, so its id can be noted; the tests read from this list
        // which item a delete was aimed at.
        items.beforeDelete = [this](DataSet &d) { deleted << d.field(u"id"_s).asInteger(); };
        answer = mrYes;
    }
    void TearDown() override
    {
        dmAddInfo = nullptr;
        CoreDatabaseTest::TearDown();
    }

    // The old row is removed first so that just one value is stored. In the tests 1 lets ordinary
    // users change dictionaries, while 0 and 2 do not.
    void allowUsersToChange(int value)
    {
        db().exec(u"DELETE FROM xr_SysInfo WHERE Code = 'UserCanChangeDictionary'"_s);
        db().exec(
            u"INSERT INTO xr_SysInfo (Code, FieldDataType, IntValue) VALUES ('UserCanChangeDictionary', 2, :v)"_s,
            {{u"v"_s, value}});
    }
    // A window as the picker leaves it: lists bound, dialogs given, tree opened.
    std::unique_ptr<TdictSample> window(bool allowItems = true)
    {
        auto w = std::make_unique<TdictSample>();
        w->EditDialog = &itemDialog;
        w->GroupEditDialog = &groupDialog;
        w->dsMain->setDataSet(&items);
        w->dsTree->setDataSet(&groups);
        // This clears AllowItems and the two group drop flags, so the flag is set only afterwards.
        // Setting it does not refresh the buttons by itself, hence the explicit update.
        w->OpenGroupTree();
        w->AllowItems = allowItems;
        w->UpdateButtons();
        return w;
    }
    // Finds the tree node by group id through the row it has now. Take it afresh after adding or
    // deleting groups, because row numbers may have shifted.
    QModelIndex node(TdictSample &w, int id) { return w.tlGroup->indexOfSourceRow(rowOf(groups, id)); }
    // Column 0 is the key in both sample tables, so this serves groups and items alike. Returns -1
    // when no row has the id.
    static int rowOf(DataSet &ds, int id)
    {
        for (int row = 0; row < ds.rowCount(); ++row) {
            if (ds.valueAt(row, 0).toInt() == id)
                return row;
        }
        return -1;
    }

    DataSet groups, items;
    ScriptedDialog itemDialog, groupDialog;
    QList<qint64> deleted;
    int lastId = 100;
};

// Gathers the enabled states so that a single comparison covers all commands. Expected values are
// written in this field order, with item commands first and group commands last.
struct Commands
{
    bool add, edit, copy, remove, addGroup, editGroup, deleteGroup;
    bool operator==(const Commands &) const = default;
};

Commands commandsOf(TdictSample &w)
{
    return {w.btnNew->isEnabled(),       w.btnEdit->isEnabled(),    w.btnCopy->isEnabled(),
            w.btnDelete->isEnabled(),    w.miNewGroup->isEnabled(), w.miEditGroup->isEnabled(),
            w.miDeleteGroup->isEnabled()};
}

} // namespace

TEST_F(DictionaryTest, ReadOnlyUserHasNoCommandAndNoDropButStillPicks)
{
    // An administrator may change the dictionary whatever is stored, and so may an ordinary user
    // when nothing is stored. A setting that cannot be read counts as a refusal, unlike one that
    // is missing.
    const struct
    {
        bool admin;
        int setting; // -1: not stored, -2: cannot be read
        bool readOnly;
    } cases[] = {{false, 0, true},   {false, 2, true}, {false, 1, false},
                 {false, -1, false}, {true, 0, false}, {false, -2, true}};
    for (const auto &c : cases) {
        db().exec(u"DELETE FROM xr_SysInfo WHERE Code = 'UserCanChangeDictionary'"_s);
        if (c.setting >= 0)
            allowUsersToChange(c.setting);
        // Renaming the table makes the read fail. It gets its name back once the window exists,
        // and the window must still be read-only: the right is settled while the window is made,
        // not on each question.
        if (c.setting == -2)
            db().exec(u"ALTER TABLE xr_SysInfo RENAME TO xr_SysInfoAway"_s);
        CurrentUserIsAdmin = c.admin;
        auto w = window();
        if (c.setting == -2)
            db().exec(u"ALTER TABLE xr_SysInfoAway RENAME TO xr_SysInfo"_s);
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(w->ReadOnly(), c.readOnly);
        // Group 2 is not the root, so its edit and delete commands depend on the right alone.
        w->tlGroup->setFocusedNode(node(*w, 2));
        w->UpdateButtons();
        const bool on = !c.readOnly;
        EXPECT_EQ(commandsOf(*w), (Commands{on, on, on, on, on, on, on}));
        EXPECT_EQ(w->CanDropItems(node(*w, 3)), on);
        EXPECT_EQ(w->CanDropItems(node(*w, 1)), on);
        EXPECT_EQ(w->CanDropGroup(node(*w, 4), node(*w, 3)), on);
        // Insert and Delete do nothing without their buttons.
        w->show();
        QTest::keyClick(w->grdData->view(), Qt::Key_Insert);
        QTest::keyClick(w->grdData->view(), Qt::Key_Delete);
        EXPECT_EQ(w->adds, on ? 1 : 0);
        EXPECT_EQ(deleted.size(), on ? 1 : 0);
        // Emptied for the next case, which again expects one delete or none.
        deleted.clear();
        // OK picks the focused row whatever the rights.
        w->btnOK->click();
        EXPECT_EQ(w->result(), int(QDialog::Accepted));
        EXPECT_FALSE(w->isVisible());
    }
}

TEST_F(DictionaryTest, ButtonsFollowTheListTheRootAndTheItemFlag)
{
    allowUsersToChange(1);
    // The window starts with the root focused and without the item flag.
    auto w = window(false);
    // On the root: no group edit or delete; without the item flag no add or copy of items.
    EXPECT_EQ(commandsOf(*w), (Commands{false, true, false, true, true, false, false}));
    w->AllowItems = true;
    w->UpdateButtons();
    EXPECT_EQ(commandsOf(*w), (Commands{true, true, true, true, true, false, false}));
    // No item has id 0, so the list becomes empty. Adding needs no current row and stays on, while
    // edit, copy and delete go off.
    items.setFilter(u"id = 0"_s);
    items.setFiltered(true);
    w->UpdateButtons();
    EXPECT_EQ(commandsOf(*w), (Commands{true, false, false, false, true, false, false}));
    items.setFiltered(false);
    // While a row is being edited all four item commands are off; adding a group touches the other
    // data set and stays allowed.
    items.edit();
    w->UpdateButtons();
    EXPECT_EQ(commandsOf(*w), (Commands{false, false, false, false, true, false, false}));
    items.cancel();
    // Another group shows its items and allows its own commands.
    w->shownGroups.clear();
    // Moving the focus is enough: it shows the group's items once and updates the buttons without
    // a call from here.
    w->tlGroup->setFocusedNode(node(*w, 3));
    EXPECT_EQ(w->shownGroups, QList<int>{3});
    EXPECT_EQ(commandsOf(*w), (Commands{true, true, true, true, true, true, true}));
}

TEST_F(DictionaryTest, GridLayoutIsStoredOnCloseAndBackInTheNextWindow)
{
    {
        auto w = window();
        w->show();
        QHeaderView *header = w->grdData->view()->header();
        header->resizeSection(w->grdData->columnOfField(u"Name"_s), 217);
        w->grdData->setColumnVisible(u"Kind"_s, false);
        // Closing by reject() stores the layout too, so it is kept even when nothing was picked.
        w->reject();
    }
    // The data set outlives the first window. Closing it lets the second window begin with a
    // closed list, so the width and the hidden column have to come from the stored layout.
    items.close();
    auto again = window();
    QHeaderView *header = again->grdData->view()->header();
    EXPECT_EQ(header->sectionSize(again->grdData->columnOfField(u"Name"_s)), 217);
    EXPECT_FALSE(again->grdData->columnVisible(u"Kind"_s));
}

TEST_F(DictionaryTest, KeysRunTheirCommands)
{
    allowUsersToChange(1);
    auto w = window();
    w->show();
    // F2 and Alt+Enter both run the edit command, which is why two edits are counted below.
    QTest::keyClick(w->grdData->view(), Qt::Key_F2);
    QTest::keyClick(w->grdData->view(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(w->edits, 2);
    QTest::keyClick(w->grdData->view(), Qt::Key_Insert);
    EXPECT_EQ(w->adds, 1);
    QTest::keyClick(w->grdData->view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w->grdData->selectedCount(), 3);
}

TEST_F(DictionaryTest, DeletingTheCallersValueClearsItAndItsName)
{
    allowUsersToChange(1);
    DataSet caller;
    caller.setConnection(&db());
    // One literal row stands in for the record the dictionary was opened from: it refers to item 7
    // and carries its name.
    caller.setSql(u"SELECT 1 AS id, 7 AS Item_id, 'seven' AS ItemName"_s);
    caller.open();
    // The reference is cleared only if the deleted item is the one referred to and the caller is
    // being edited. Deleting item 9 leaves it alone, and so does deleting 7 while the caller is
    // only browsing.
    const struct
    {
        int deletedId;
        DataSetState callerState;
        bool cleared;
    } cases[] = {
        {7, DataSetState::Edit, true}, {9, DataSetState::Edit, false}, {7, DataSetState::Browse, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deletedId);
        // The third case deletes item 7 again, so the list is closed here and read anew for each
        // window.
        items.close();
        auto w = window();
        w->TargetDataSet = &caller;
        w->IdFieldName = u"Item_id"_s;
        w->NameFieldName = u"ItemName"_s;
        if (c.callerState == DataSetState::Edit)
            caller.edit();
        items.locate(u"id"_s, c.deletedId);
        EXPECT_TRUE(w->DeleteRecord());
        // value(0) gives 0 when nothing was deleted, so the comparison fails instead of reading
        // past the end.
        EXPECT_EQ(deleted.value(0), c.deletedId);
        deleted.clear();
        EXPECT_EQ(caller.field(u"Item_id"_s).isNull(), c.cleared);
        EXPECT_EQ(caller.field(u"ItemName"_s).isNull(), c.cleared);
        // Cancelling brings back item 7 and its name, so the next case starts from the same caller
        // row.
        if (caller.state() == DataSetState::Edit)
            caller.cancel();
    }
}

TEST_F(DictionaryTest, DroppingAGroupRowMovesEveryItemUnderIt)
{
    allowUsersToChange(1);
    auto w = window();
    w->show();
    w->grdData->groupBy(u"Kind"_s);
    w->grdData->expandAll();
    // The group row of kind "a" stands for items 5 and 9.
    const QModelIndex kindA = w->grdData->view()->model()->index(0, 0);
    ASSERT_TRUE(w->grdData->isGroupRow(kindA));
    w->grdData->view()->selectionModel()->select(kindA, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    EXPECT_EQ(w->SelectedItemIds(), (QVariantList{5, 9}));
    // Group 3 is focused and the record emptied, so the one entry expected later can only come
    // from the refresh after the drop.
    w->tlGroup->setFocusedNode(node(*w, 3));
    w->shownGroups.clear();
    // Items 5 and 9 come from the different groups 2 and 3, and both end in group 4. Item 7 is of
    // kind "b", so it stays in group 2.
    w->DropItemsOnGroup(w->SelectedItemIds(), 4);
    std::map<int, int> groupOf;
    // Columns 0 and 3 are id and Group_id, in the order of the table's definition.
    for (int row = 0; row < items.rowCount(); ++row)
        groupOf[items.valueAt(row, 0).toInt()] = items.valueAt(row, 3).toInt();
    EXPECT_EQ(groupOf, (std::map<int, int>{{5, 4}, {7, 2}, {9, 4}}));
    // The current group's items are shown again.
    EXPECT_EQ(w->shownGroups, QList<int>{3});
    // Redrawing must be switched on again after the move, or the bound grid would no longer follow
    // the data.
    EXPECT_FALSE(items.controlsDisabled());
}

TEST_F(DictionaryTest, DropRulesOfTheTree)
{
    allowUsersToChange(1);
    auto w = window(false);
    // Items onto the root only with the item flag; onto another group while Delete is enabled.
    EXPECT_FALSE(w->CanDropItems(node(*w, 1)));
    EXPECT_TRUE(w->CanDropItems(node(*w, 3)));
    EXPECT_FALSE(w->CanDropItems(QModelIndex()));
    w->AllowItems = true;
    EXPECT_TRUE(w->CanDropItems(node(*w, 1)));

    // The tree is 1 over 2 and 3, with 4 below 2 and 5 below 4. A group may not go onto itself or
    // anything below it, so 2 onto 4 is refused while 3 onto 4 is fine. An empty spot is accepted
    // only when drops outside are allowed.
    const struct
    {
        int dragged, target; // 0: an empty spot
        bool outside, rootDrag, accepted;
    } groupsCases[] = {
        {4, 3, false, false, true},  {2, 4, false, false, false}, // not below itself
        {2, 2, false, false, false}, {4, 0, false, false, false}, {4, 0, true, false, true},
        {1, 3, false, false, false}, {1, 3, false, true, false}, // the root's child is below it
        {3, 4, false, false, true},
    };
    for (const auto &c : groupsCases) {
        // Both ids in one number: 43 means group 4 dragged onto group 3.
        SCOPED_TRACE(c.dragged * 10 + c.target);
        w->AllowGroupDropOutside = c.outside;
        w->AllowRootGroupDrag = c.rootDrag;
        EXPECT_EQ(w->CanDropGroup(node(*w, c.dragged), c.target ? node(*w, c.target) : QModelIndex()),
                  c.accepted);
    }
    // The tree asks these rules when rows are dropped on it; a read-only window takes none.
    EXPECT_TRUE(w->tlGroup->canDropRows({7}, node(*w, 1)));
    // The drop goes through MoveItemToGroup of the sample class, so the new group can be looked up
    // in the item list at once.
    EXPECT_TRUE(w->tlGroup->dropRows({7}, node(*w, 3)));
    EXPECT_EQ(items.lookup(u"id"_s, {7}, u"Group_id"_s).toInt(), 3);
    EXPECT_TRUE(w->tlGroup->canMoveNode(node(*w, 4), node(*w, 3)));
    // Group 5 lies two levels below 2, so the rule has to look beyond direct children.
    EXPECT_FALSE(w->tlGroup->canMoveNode(node(*w, 2), node(*w, 5)));
    // The setting affects windows made from now on, so a second window is needed to see the
    // refusals.
    allowUsersToChange(0);
    auto readOnly = window(true);
    EXPECT_FALSE(readOnly->tlGroup->canDropRows({7}, node(*readOnly, 3)));
    EXPECT_FALSE(readOnly->tlGroup->canMoveNode(node(*readOnly, 4), node(*readOnly, 3)));

    // OpenGroupTree resets the three flags.
    w->OpenGroupTree();
    EXPECT_FALSE(w->AllowItems || w->AllowGroupDropOutside || w->AllowRootGroupDrag);
}

TEST_F(DictionaryTest, AddGroupUnderTheCurrentOneAndDeleteItWhenCancelled)
{
    allowUsersToChange(1);
    auto w = window();
    w->tlGroup->setFocusedNode(node(*w, 3));
    // The group is inserted before the dialog is shown and deleted again on cancel. Key 101 is
    // used up by this, so the group kept in the second round has key 102.
    groupDialog.results = {mrCancel};
    w->AddGroup();
    EXPECT_EQ(groups.rowCount(), 5);
    EXPECT_EQ(rowOf(groups, 101), -1);

    groupDialog.results = {mrOk};
    // Focused again so that the parent does not depend on where the cancelled add left the focus.
    w->tlGroup->setFocusedNode(node(*w, 3));
    w->AddGroup();
    // Stops the test here if the group is missing, since row -1 could not be read below.
    ASSERT_NE(rowOf(groups, 102), -1);
    EXPECT_EQ(groups.valueAt(rowOf(groups, 102), 1).toString(), u"Новая группа"_s);
    EXPECT_EQ(groups.valueAt(rowOf(groups, 102), 2).toInt(), 3);
    EXPECT_EQ(groupDialog.shown, 2);
}

TEST_F(DictionaryTest, TreeExpandsToTheSecondLevelOnTheFirstShowOnly)
{
    auto w = window();
    w->resize(700, 300);
    w->tlGroup->setMinimumHeight(0);
    // The limit matters because a tree whose rows all fit is expanded completely, and group 4
    // would then be open as well.
    w->tlGroup->setMaximumHeight(40); // not every row fits
    w->show();
    QTreeView *view = w->tlGroup->view();
    EXPECT_TRUE(view->isExpanded(node(*w, 1)));
    EXPECT_TRUE(view->isExpanded(node(*w, 2)));
    EXPECT_FALSE(view->isExpanded(node(*w, 4)));
    // Collapsing, hiding and showing again imitates a user coming back to the window: the tree
    // must stay as it was left.
    view->collapseAll();
    w->hide();
    w->show();
    EXPECT_FALSE(view->isExpanded(node(*w, 1)));
    EXPECT_FALSE(w->ExpandPending);
}

TEST_F(DictionaryTest, ExpandTreeToLevel)
{
    groups.open();
    morvane::grid::DataTreeList tree;
    tree.setKeyField(u"ID"_s);
    tree.setParentField(u"parent_id"_s);
    tree.setDataSet(&groups);
    tree.show();
    // Lists the expanded groups by id. Groups without children count too: 3 and 5 have none, yet
    // they appear in the expected lists once expansion reaches them.
    auto expanded = [&] {
        QList<int> ids;
        for (int id : {1, 2, 3, 4, 5}) {
            if (tree.view()->isExpanded(tree.indexOfSourceRow(rowOf(groups, id))))
                ids << id;
        }
        return ids;
    };
    // Level 1 opens the root, level 2 also its children 2 and 3, and level 0 opens nothing. At
    // height 600 all five rows fit, so the level no longer matters.
    const struct
    {
        int height, level;
        QList<int> expanded;
    } cases[] = {
        {40, 1, {1}}, {40, 2, {1, 2, 3}}, {40, 0, {}}, {600, 1, {1, 2, 3, 4, 5}}, // every row fits: all
    };
    for (const auto &c : cases) {
        tree.view()->collapseAll();
        tree.resize(200, c.height);
        ExpandTreeToLevel(&tree, c.level);
        EXPECT_EQ(expanded(), c.expanded) << c.height << " " << c.level;
    }
    // Nothing for an empty list.
    groups.setFilter(u"ID = 0"_s);
    groups.setFiltered(true);
    tree.view()->collapseAll();
    ExpandTreeToLevel(&tree, 2);
    // The filter goes off before the check, because expanded() finds the groups through their
    // rows.
    groups.setFiltered(false);
    EXPECT_EQ(expanded(), QList<int>{});
}

TEST_F(DictionaryTest, RootGroupIsNavyAndBoldAndPrintNeedsTheRight)
{
    auto w = window();
    morvane::grid::CellDrawInfo cell;
    cell.grid = w->tlGroup;
    // A default QColor is invalid, so the second case says that the hook leaves the text colour of
    // an ordinary group unset.
    const struct
    {
        int id;
        QColor color;
        bool bold;
    } cases[] = {{1, QColor(0, 0, 128), true}, {3, QColor(), false}};
    for (const auto &c : cases) {
        cell.node = node(*w, c.id);
        cell.sourceRow = rowOf(groups, c.id);
        morvane::grid::CellStyle style;
        // The style hook is called directly with a hand-made cell, so the result does not depend
        // on anything being painted.
        w->tlGroup->cellStyleHook()(cell, style);
        EXPECT_EQ(style.textColor, c.color);
        EXPECT_EQ(style.font.bold(), c.bold);
    }

    morvane::test::useEnglishDictionary();
    // The spaces are deliberate: the title handed to the preview is expected without them.
    w->lblTitle->setText(u" Products "_s);
    QStringList previews;
    // The previewer is shared by all such frames. This one notes the grid's title in place of
    // opening a preview, and the former one is kept for the end.
    auto previous = TfmInnerTemplate::setPrintPreviewer(
        [&](morvane::grid::DataGrid *grid) { previews << grid->printTitle(); });
    // An ordinary user needs the print right, an administrator prints without it. A refused print
    // shows one message and opens no preview.
    const struct
    {
        bool admin, userCanPrint, previewed;
    } printCases[] = {{false, false, false}, {false, true, true}, {true, false, true}};
    for (const auto &c : printCases) {
        CurrentUserIsAdmin = c.admin;
        SharedSettings.UserCanPrintData = c.userCanPrint;
        previews.clear();
        boxes.clear();
        w->btnPrint->click();
        EXPECT_EQ(previews, c.previewed ? QStringList{u"Products"_s} : QStringList());
        EXPECT_EQ(boxes,
                  c.previewed ? QStringList() : QStringList{u"Only the administrator can print lists."_s});
    }
    // The lambda refers to the local list of previews, so it must not stay installed after this
    // test returns.
    TfmInnerTemplate::setPrintPreviewer(previous);
}
