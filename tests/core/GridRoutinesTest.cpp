/*
 * Tests the routines that edit, copy, delete, refresh and join the records of a grid, on a table
 * of four rows. The fixture links connection, data set and grid, gives new rows their ids and
 * records deletes in data set events. DialogDouble takes the place of a modal edit dialog: each
 * exec runs one scripted step that can inspect the row, change it and choose the result. Message
 * boxes are answered from a fixture member, which a step may change between two questions.
 */
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DialogQuestions.h"
#include "EditTemplate.h"
#include "GroupingModel.h"
#include "LocalizedDialogs.h"
#include "ServiceRoutinesGrid.h"
#include "TestSupport.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

// Rows of a list with a required name, a code and a stamp that copies leave out (Tag 1).
struct GridRoutines : ::testing::Test
{
    TDialogAnswerer answerer;
    void SetUp() override
    {
        // Each test gets its own file, routines1.db, routines2.db and so on, because CREATE TABLE
        // would fail on a file that already has the table.
        static int counter = 0;
        db = std::make_unique<db::Connection>(
            u"Provider=SQLite;Data Source="_s +
            QDir(morvane::test::scratchDir()).filePath(u"routines%1.db"_s.arg(++counter)));
        db->exec(u"CREATE TABLE xr_GridItem (id INTEGER PRIMARY KEY, Name VARCHAR(50), Code VARCHAR(10), "
                 u"Stamp VARCHAR(20))"_s);
        // The ids differ from the row positions, so mixing them up shows: id 9 is source row 2.
        // Code 'a' occurs twice, which gives the grouping test a group with two members, 5 and 9.
        db->exec(u"INSERT INTO xr_GridItem VALUES (5, 'five', 'a', 's5'), (7, 'seven', 'b', 's7'), "
                 u"(9, 'nine', 'a', 's9'), (11, 'eleven', 'c', 's11')"_s);
        ds.setConnection(db.get());
        ds.setSql(u"SELECT id, Name, Code, Stamp FROM xr_GridItem ORDER BY id"_s);
        // The fields with a tag, id with 1 and Stamp with 3, are expected to be null in a copied
        // row. The untagged Name and Code are carried over.
        ds.addField(u"id"_s, db::FieldType::Integer).setTag(1);
        ds.addField(u"Name"_s, db::FieldType::String).setRequired(true);
        ds.addField(u"Code"_s, db::FieldType::String);
        ds.addField(u"Stamp"_s, db::FieldType::String).setTag(3);
        // The writer's stand-in: posted rows get the next id, deletes are recorded.
        ds.beforePost = [this](db::DataSet &d) {
            // Only an inserted row gets an id, counted up before use, so the first one in a test
            // is 101. An edited row keeps its id, but both kinds count in posts.
            if (d.state() == db::DataSetState::Insert)
                d.field(u"id"_s).setValue(++lastId);
            ++posts;
        };
        // Runs before the row is removed, while its id can still be read from the current record.
        ds.beforeDelete = [this](db::DataSet &d) { deleted << d.field(u"id"_s).asInteger(); };
        ds.open();
        grid.setDataSet(&ds);
        // The answer is read when the question comes, not when the callback is installed, so
        // changing the member takes effect on the next box.
        previousAnswerer = controls::setMessageBoxAnswerer([this](const controls::MessageBoxRequest &r) {
            questions << r.text;
            return answer;
        });
    }
    void TearDown() override { controls::setMessageBoxAnswerer(previousAnswerer); }

    std::unique_ptr<db::Connection> db;
    db::DataSet ds;
    grid::DataGrid grid;
    controls::MessageBoxAnswerer previousAnswerer;
    QStringList questions;
    int answer = mrYes;
    int lastId = 100;
    int posts = 0;
    QList<int> deleted;
};

// An edit dialog: each showing runs the next scripted step, which returns the result.
class DialogDouble : public TfrmEditTemplate
{
public:
    using Step = std::function<int(DialogDouble &)>;
    // Puts editors at different depths: directly on the panel, in a plain widget, on a tab page,
    // on a sheet and inside a scroll area. The read-only test needs this to see that the search
    // goes down through containers without disabling them.
    DialogDouble()
    {
        name = new QLineEdit(pnlControls);
        label = new QLabel(pnlControls);
        inner = new QWidget(pnlControls);
        check = new QCheckBox(inner);
        tabs = new QTabWidget(pnlControls);
        tabEdit = new QLineEdit;
        // The edit is created without a parent; addTab places it in the tab widget, which then
        // owns it.
        tabs->addTab(tabEdit, u"page"_s);
        pages = new TWebPageControl(pnlControls);
        sheet = new TWebTabSheet(pages);
        sheetEdit = new QLineEdit(sheet);
        box = new QScrollArea(pnlControls);
        auto *content = new QWidget;
        // Larger than the 200 by 200 box in both directions, so some content can be reached only
        // by scrolling.
        content->setMinimumSize(800, 1200);
        boxEdit = new QLineEdit(content);
        box->setWidget(content);
        box->resize(200, 200);
    }
    // Records the requested field instead of moving the focus, so tests can check which column the
    // routine picked.
    void FocusField(const QString &fieldName) override { focused = fieldName; }
    // Returns at once instead of running an event loop. When the script is used up it answers
    // Cancel, so a routine that keeps showing the dialog comes to an end and the count in shown
    // reveals the extra showing.
    int exec() override
    {
        ++shown;
        if (steps.empty())
            return mrCancel;
        // The step is copied and removed before it runs, so the next showing gets the next step,
        // and the step itself could assign a new script.
        Step step = steps.front();
        steps.erase(steps.begin());
        return step(*this);
    }

    QLineEdit *name;
    QLabel *label;
    QWidget *inner;
    QCheckBox *check;
    QTabWidget *tabs;
    QLineEdit *tabEdit;
    TWebPageControl *pages;
    TWebTabSheet *sheet;
    QLineEdit *sheetEdit;
    QScrollArea *box;
    QLineEdit *boxEdit;
    QString focused;
    int shown = 0;
    std::vector<Step> steps;
};

} // namespace

TEST_F(GridRoutines, EditPostsOnOkAndShowsAgainWhileARequiredFieldIsEmpty)
{
    DialogDouble dialog;
    int updates = 0;
    grid.locate(7);
    // Source row 1 is id 7 and column 2 is Code, the field the dialog is expected to focus.
    grid.view()->setCurrentIndex(grid.viewModel()->indexOfSourceRow(1, 2));
    // The first OK leaves the required Name empty, so the routine must warn and show the dialog
    // again with the row still in edit. The second step fills the name and the post goes through.
    dialog.steps = {[&](DialogDouble &) {
                        EXPECT_EQ(ds.state(), db::DataSetState::Edit);
                        ds.field(u"Name"_s).setValue(QString());
                        return int(mrOk);
                    },
                    [&](DialogDouble &) {
                        ds.field(u"Name"_s).setValue(u"seven!"_s);
                        return int(mrOk);
                    }};
    EXPECT_TRUE(EditGridRecord(
        &dialog, u"Edit"_s, &grid, [&] { ++updates; }, false));
    EXPECT_EQ(dialog.shown, 2);
    EXPECT_EQ(questions, QStringList{u"msgNeedToSetDataForField"_s});
    EXPECT_EQ(dialog.windowTitle(), u"Edit"_s);
    EXPECT_EQ(dialog.focused, u"Code"_s);
    EXPECT_EQ(ds.field(u"Name"_s).asString(), u"seven!"_s);
    EXPECT_EQ(ds.state(), db::DataSetState::Browse);
    // The callback runs once for the whole edit, not once for each showing.
    EXPECT_EQ(updates, 1);

    // Cancel leaves the row as it was.
    dialog.steps = {[&](DialogDouble &) {
        ds.field(u"Name"_s).setValue(u"changed"_s);
        return int(mrCancel);
    }};
    // An empty function is accepted as the update callback.
    EXPECT_FALSE(EditGridRecord(&dialog, u"Edit"_s, &grid, {}, false));
    EXPECT_EQ(ds.field(u"Name"_s).asString(), u"seven!"_s);
}

// A row added to an empty list has no focused cell: the dialog focuses the first column shown.
TEST_F(GridRoutines, AddingToAnEmptyListFocusesTheFirstColumnShown)
{
    ds.close();
    db->exec(u"DELETE FROM xr_GridItem"_s);
    ds.open();
    // With id hidden, Name is the first visible column and so the expected focus.
    grid.setColumnVisible(u"id"_s, false);
    DialogDouble dialog;
    // The caller starts the new row before the call. No step is scripted, so the dialog answers
    // Cancel.
    ds.append();
    EXPECT_FALSE(EditGridRecord(&dialog, u"Add"_s, &grid, {}, false));
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.focused, u"Name"_s);
}

TEST_F(GridRoutines, ReadOnlyEditDisablesEveryEditorButContainersAndLabels)
{
    DialogDouble dialog;
    // The checks sit inside the step because the editors are disabled only for this use of the
    // dialog; the second call below expects them enabled again.
    dialog.steps = {[&](DialogDouble &d) {
        EXPECT_FALSE(d.name->isEnabled());
        EXPECT_FALSE(d.check->isEnabled());
        EXPECT_FALSE(d.tabEdit->isEnabled());
        EXPECT_FALSE(d.btnOK->isEnabled());
        EXPECT_TRUE(d.label->isEnabled());
        EXPECT_TRUE(d.inner->isEnabled());
        EXPECT_TRUE(d.tabs->isEnabled());
        EXPECT_TRUE(d.pages->isEnabled());
        EXPECT_TRUE(d.sheet->isEnabled());
        EXPECT_FALSE(d.sheetEdit->isEnabled());
        EXPECT_FALSE(d.boxEdit->isEnabled());
        // Content below the fold and other pages can still be reached.
        EXPECT_TRUE(d.box->verticalScrollBar()->isEnabled());
        EXPECT_TRUE(d.box->horizontalScrollBar()->isEnabled());
        EXPECT_TRUE(d.box->viewport()->isEnabled());
        EXPECT_TRUE(d.tabs->tabBar()->isEnabled());
        return int(mrCancel);
    }};
    EXPECT_FALSE(EditGridRecord(&dialog, u"View"_s, &grid, {}, true));
    EXPECT_EQ(dialog.shown, 1);
    // Editable again on the next use.
    dialog.steps = {[&](DialogDouble &d) {
        EXPECT_TRUE(d.name->isEnabled() && d.check->isEnabled() && d.tabEdit->isEnabled() &&
                    d.boxEdit->isEnabled() && d.btnOK->isEnabled());
        return int(mrCancel);
    }};
    EditGridRecord(&dialog, u"Edit"_s, &grid, {}, false);
}

TEST_F(GridRoutines, EditWithoutDialogOrNestedWarns)
{
    int updates = 0;
    // Without a dialog the pending row cannot be completed, so the routine has to cancel it: the
    // count returns to 4 and the state to Browse. The update callback still runs.
    ds.append(); // a row being added
    EXPECT_FALSE(EditGridRecord(
        nullptr, u"Add"_s, &grid, [&] { ++updates; }, false));
    EXPECT_EQ(questions, QStringList{u"msgThereIsNoEditForm"_s});
    EXPECT_EQ(ds.state(), db::DataSetState::Browse);
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(updates, 1);

    DialogDouble dialog;
    // A dialog that is already visible counts as nested. Unlike the case without a dialog, the
    // edit in progress must not be cancelled, because it belongs to the visible dialog, and exec
    // is never reached.
    dialog.show(); // opened from inside itself
    ds.edit();     // the showing dialog's own edit survives
    EXPECT_FALSE(EditGridRecord(&dialog, u"Edit"_s, &grid, {}, false));
    EXPECT_EQ(questions.last(), u"Can't show nested lookups."_s);
    EXPECT_EQ(ds.state(), db::DataSetState::Edit);
    EXPECT_EQ(dialog.shown, 0);
}

TEST_F(GridRoutines, CopyLeavesTaggedFieldsAndAsksWhenIdentical)
{
    DialogDouble dialog;
    grid.locate(9);
    // No to the question about identical records leads back to the dialog. The second step
    // switches the answer to Yes, so the same question then lets the unchanged copy be posted.
    answer = mrNo;
    dialog.steps = {[&](DialogDouble &) {
                        EXPECT_EQ(ds.state(), db::DataSetState::Insert);
                        EXPECT_EQ(ds.field(u"Name"_s).asString(), u"nine"_s);
                        EXPECT_EQ(ds.field(u"Code"_s).asString(), u"a"_s);
                        EXPECT_TRUE(ds.field(u"Stamp"_s).isNull());
                        EXPECT_TRUE(ds.field(u"id"_s).isNull());
                        ds.field(u"Name"_s).setValue(u" nine "_s); // trimmed: still the same
                        return int(mrOk);
                    },
                    [&](DialogDouble &) {
                        answer = mrYes;
                        return int(mrOk);
                    }};
    EXPECT_TRUE(CopyGridRecord(&dialog, u"Copy"_s, &grid, {}, false, false));
    EXPECT_EQ(dialog.shown, 2); // No went back to the dialog
    EXPECT_EQ(questions, (QStringList{u"msgRecordsAreIdentical"_s, u"msgRecordsAreIdentical"_s}));
    EXPECT_EQ(ds.recordCount(), 5);
    // The id was null while the dialog was shown; beforePost gave 101 when the row was posted.
    EXPECT_EQ(ds.field(u"id"_s).asInteger(), 101);
}

TEST_F(GridRoutines, CancelledCopyReturnsToTheSourceRow)
{
    DialogDouble dialog;
    grid.locate(7);
    // Both values of the last argument must end the same way: the copied row is gone, the source
    // row with id 7 is current again and nothing was posted.
    for (bool discard : {false, true}) {
        dialog.steps = {[](DialogDouble &) { return int(mrCancel); }};
        EXPECT_FALSE(CopyGridRecord(&dialog, u"Copy"_s, &grid, {}, false, discard));
        EXPECT_EQ(ds.recordCount(), 4);
        EXPECT_EQ(ds.field(u"id"_s).asInteger(), 7);
        EXPECT_EQ(ds.state(), db::DataSetState::Browse);
    }
    EXPECT_EQ(posts, 0);
}

TEST_F(GridRoutines, DeleteAsksOnceForTheWholeSelection)
{
    auto *selection = grid.view()->selectionModel();
    // Starts from no selection, then adds source rows 0, 1 and 3, which are ids 5, 7 and 11. Row 2
    // stays out, so a routine that deleted a whole range would be noticed.
    selection->clearSelection();
    for (int row : {0, 1, 3})
        selection->select(grid.viewModel()->indexOfSourceRow(row),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(DeleteGridRecords(&grid, u"Delete?"_s));
    EXPECT_EQ(questions, QStringList{u"Delete?"_s});
    EXPECT_EQ(deleted, (QList<int>{5, 7, 11}));

    // One selected row: the current row only; No deletes nothing.
    grid.locate(9);
    // Only id 9 is left by now. The No must keep it, or the Yes that follows would have nothing to
    // delete.
    answer = mrNo;
    EXPECT_FALSE(DeleteGridRecords(&grid, u"Delete?"_s));
    answer = mrYes;
    EXPECT_TRUE(DeleteGridRecords(&grid, u"Delete?"_s));
    EXPECT_EQ(deleted.last(), 9);
    EXPECT_EQ(ds.recordCount(), 0);
    // An empty grid does not ask.
    questions.clear();
    EXPECT_FALSE(DeleteGridRecords(&grid, u"Delete?"_s));
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(GridRoutines, RefreshKeepsTheRowOrFallsBackToTheFirst)
{
    grid.locate(9);
    // Written through the connection, past the open data set, so the new name can appear only if
    // the refresh really reads the rows again.
    db->exec(u"UPDATE xr_GridItem SET Name = 'NINE' WHERE id = 9"_s);
    RefreshGridKeepPosition(&grid);
    EXPECT_EQ(ds.field(u"id"_s).asInteger(), 9);
    EXPECT_EQ(ds.field(u"Name"_s).asString(), u"NINE"_s);
    EXPECT_EQ(grid.sourceRowOf(grid.focusedNode()), 2);
    // A refresh that left the controls disabled would keep the grid from following the data set.
    EXPECT_FALSE(ds.controlsDisabled());

    // The remembered id no longer exists after this, so the refresh has to settle on the first
    // row, id 5.
    db->exec(u"DELETE FROM xr_GridItem WHERE id = 9"_s);
    RefreshGridKeepPosition(&grid);
    EXPECT_EQ(ds.field(u"id"_s).asInteger(), 5);

    // A failing reopen still enables the controls again.
    ds.setSql(u"SELECT nothing FROM nowhere"_s);
    // The error must reach the caller, yet the controls have to be enabled on that path too.
    EXPECT_ANY_THROW(RefreshGridKeepPosition(&grid));
    EXPECT_FALSE(ds.controlsDisabled());
}

TEST_F(GridRoutines, JoinSelectedValuesOfAGroupRowAndNodeKey)
{
    grid.setGroupFields({u"Code"_s});
    // A top-level index is a group row here; the first one is Code 'a' with ids 5 and 9.
    const QModelIndex groupA = grid.viewModel()->index(0, 0);
    grid.setFocusedNode(groupA);
    // With nothing selected, the focused group row decides, and it stands for all its member rows.
    grid.view()->selectionModel()->clearSelection();
    // The earlier content shows that the result replaces the text instead of being appended to it.
    QString text = u"old"_s;
    JoinSelectedFieldValues(&grid, u"id"_s, u","_s, QString(), false, text);
    EXPECT_EQ(text, u"5,9"_s);

    // Moves id 7 into group 'a', which now holds 5, 7 and 9, and takes the name from 9 to test
    // null values.
    db->exec(u"UPDATE xr_GridItem SET Code = 'a' WHERE id = 7"_s);
    db->exec(u"UPDATE xr_GridItem SET Name = NULL WHERE id = 9"_s);
    RefreshGridKeepPosition(&grid);
    // Fetched anew because the refresh reloads the rows, and a model index must not be kept across
    // that.
    grid.setFocusedNode(grid.viewModel()->index(0, 0));
    grid.view()->selectionModel()->clearSelection();
    JoinSelectedFieldValues(&grid, u"id"_s, u","_s, QString(), false, text);
    EXPECT_EQ(text, u"5,7,9"_s);
    // With false, the null name of id 9 is left out together with its separator. With true, as in
    // the next call, it becomes an empty quoted value: 'five','seven',''.
    JoinSelectedFieldValues(&grid, u"Name"_s, u", "_s, u"'"_s, false, text);
    EXPECT_EQ(text, u"'five', 'seven'"_s);
    JoinSelectedFieldValues(&grid, u"Name"_s, u","_s, u"'"_s, true, text);
    EXPECT_EQ(text, u"'five','seven',''"_s);

    QVariant key;
    // A group row has no record of its own, so its key is that of its first member, 5.
    GetNodeKeyValue(&grid, grid.viewModel()->index(0, 0), key);
    EXPECT_EQ(key.toInt(), 5);
    // An invalid index must clear the key; otherwise the 5 from the call before would remain.
    GetNodeKeyValue(&grid, QModelIndex(), key);
    EXPECT_TRUE(key.isNull());
}
