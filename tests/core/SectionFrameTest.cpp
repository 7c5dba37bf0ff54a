/*
 * Drives section frames against the test database and checks what the user gets: which rows are
 * listed, which buttons and keys act, and what is kept in the registry. The fixture seeds one
 * worker and four companies with different grants, then frame() builds a TfmSample over the shared
 * companies data set; the tests press keys, click buttons or change rows and read the result from
 * the list, the dialog double and the recorded print titles. CurrentUserId, CurrentUserIsAdmin and
 * SharedSettings are globals, so a test sets them before it creates the frame that depends on
 * them. Frames in a test use the same data set in turn, one after the other. The last test runs
 * the base template by itself over the contact list.
 */
#include "ColumnChooser.h"
#include "CoreDatabaseFixture.h"
#include "CoreFixtures.h"
#include "DataGrid.h"
#include "EditTemplate.h"
#include "InnerFrameTemplate.h"
#include "MainDataModule.h"
#include "ModalResult.h"
#include "Registry.h"
#include "RegistryRoutines.h"
#include "WebButton.h"
#include "WebPanel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>

#include <memory>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

// Records how it was shown instead of showing.
class DialogDouble : public TfrmEditTemplate
{
public:
    // Replaces the modal loop, so a test does not block. Title and OK state are noted at the
    // moment of the call, which is when the frame has prepared the dialog for this record.
    int exec() override
    {
        titles << windowTitle();
        okEnabled << btnOK->isEnabled();
        return result;
    }
    QStringList titles;
    QList<bool> okEnabled;
    // Cancel is the default answer, so an add or edit opened by a test is abandoned and the rows
    // stay as they were.
    int result = mrCancel;
};

// A small company section: its list (kept, as a data module's, by the fixture), the write right
// from the record rights, prompts and dialog.
class TfmSample : public TfmInnerTemplate
{
public:
    TfmSample(QWidget *owner, TdmAdmin &admin, db::DataSet &dataSet)
        : TfmInnerTemplate(owner, u"fmSample"_s), list(dataSet)
    {
        SetMainDataSet(&list);
        SetGridLayoutKey(u"\\Software\\Morvane\\CRM\\fmSample\\grdSample"_s);
        pnlActions->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmSample\\Actions"_s);
        pnlActions->setStoreToRegistry(true);
        // The last two entries name the record table and the table of its grants, from which the
        // list is limited to what the user may read.
        SetListQuery({u"SELECT xr_Company.id, xr_Company.Name FROM xr_Company"_s, QString(),
                      u"xr_Company.id"_s, u"xr_Company"_s, u"xr_admCompanyRight"_s});
        EditDialog = &dialog;
        AddPrompt = u"add"_s;
        EditPrompt = u"edit"_s;
        CopyPrompt = u"copy"_s;
        DeletePrompt = u"delete?"_s;
        // The write right belongs to the focused record, so it is worked out again on each focus
        // change. An administrator needs no lookup, and the isEmpty() check comes before the id is
        // read, since an empty list has no record to ask about. A right above 1 counts as write.
        // CanWrite must be set before UpdateButtons(), which takes the Delete button's state from
        // it.
        connect(grdData, &grid::DataGrid::focusedRowChanged, this, [this, &admin] {
            CanWrite =
                CurrentUserIsAdmin ||
                (!list.isEmpty() && admin.GetRecordRight(u"xr_admCompanyRight"_s, list.field(u"id"_s).value(),
                                                         CurrentUserId) > 1);
            UpdateButtons();
        });
        // Opened last: the query must be set by now, and the focus handler connected, so that the
        // first focused row already gets its rights.
        list.open();
    }
    db::DataSet &list;
    DialogDouble dialog;
};

// Owns what the frames only refer to: the data set, the owner widget and the list of printed
// titles. Ann is the current user and is not made an administrator here; tests that need one set
// the flag themselves.
class SectionFrameTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        // The message and window texts expected below are the English ones.
        morvane::test::useEnglishDictionary();
        registry::Registry().deleteKey(
            u"\\Software\\Morvane\\CRM\\fmSample"_s); // what an earlier case stored
        ann = addWorker(u"Ann"_s);
        CurrentUserId = int(ann);
        db().exec(
            u"INSERT INTO xr_Company (id, Name) VALUES (1, 'Writable'), (2, 'Readable'), (3, 'Hidden'), "
            u"(4, 'WriteOnly')"_s);
        db().exec(u"INSERT INTO xr_Group (id, Name) VALUES (7, 'Sales')"_s);
        db().exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (7, :c)"_s, {{u"c"_s, ann}});
        // Company 1 is granted to Ann herself for reading and writing, company 2 to her group 7
        // for reading, and company 4 to her for writing without reading. Company 3 gets no grant,
        // so it stays hidden until a test adds one.
        db().exec(u"INSERT INTO xr_admCompanyRight (Subj_id, Group_id, Contact_id, CanRead, CanWrite) VALUES "
                  u"(1, NULL, :c, 1, 1), (2, 7, NULL, 1, 0), (4, NULL, :c, 0, 1)"_s,
                  {{u"c"_s, ann}});
        // The call hands back the previewer installed before, which is kept for TearDown(). The
        // replacement notes the grid's title instead of opening a preview.
        previewer =
            TfmInnerTemplate::setPrintPreviewer([this](grid::DataGrid *g) { printed << g->printTitle(); });
        owner.resize(800, 600);
        companies.setConnection(&db());
        companies.addField(u"id"_s, db::FieldType::Integer);
        companies.addField(u"Name"_s, db::FieldType::String);
    }
    void TearDown() override
    {
        // The installed lambda holds a pointer to this fixture, so it must be gone before the
        // fixture is.
        TfmInnerTemplate::setPrintPreviewer(previewer);
        CoreDatabaseTest::TearDown();
    }

    // Closes the data set first, because the constructor of the new frame gives it a query and
    // opens it again with the current user's rights. The owner is shown before the frame, as a
    // child becomes visible only with its parent. The caller owns the result; deleting it also
    // takes it out of the owner's children, so it is not deleted twice.
    std::unique_ptr<TfmSample> frame()
    {
        companies.close();
        auto f = std::make_unique<TfmSample>(&owner, admin, companies);
        owner.show();
        f->show();
        QApplication::processEvents(); // the layouts settle, as after a show
        return f;
    }

    // The event goes straight to the grid's view and is handled before the call returns, so no
    // keyboard focus or event loop is needed.
    void key(TfmSample &f, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(f.grdData->view(), &press);
    }

    // Column 0 is the id, the first field both in the fixture's data set and in the list query.
    static QList<qint64> listed(const TfmSample &f)
    {
        QList<qint64> out;
        for (int r = 0; r < f.list.rowCount(); ++r)
            out << f.list.valueAt(r, 0).toLongLong();
        return out;
    }

    // Compares four buttons in one expectation. The order is add, edit, remove, copy, so {true,
    // true, false, true} means that Delete alone is disabled.
    struct Buttons
    {
        bool add, edit, remove, copy;
        bool operator==(const Buttons &) const = default;
    };
    static Buttons buttons(const TfmSample &f)
    {
        return {f.btnNew->isEnabled(), f.btnEdit->isEnabled(), f.btnDelete->isEnabled(),
                f.btnCopy->isEnabled()};
    }

    qint64 ann = 0;
    db::DataSet companies; // declared first among the widgets' data, so it outlives the frames
    QWidget owner;
    QStringList printed;
    TfmInnerTemplate::PrintPreviewer previewer;
};

} // namespace

TEST_F(SectionFrameTest, ListHoldsOnlyWhatTheUserMayRead)
{
    struct Case
    {
        bool admin;
        QList<qint64> ids;
    };
    // A write grant without read does not show the record.
    for (const Case &c : {Case{false, {1, 2}}, Case{true, {1, 2, 3, 4}}}) {
        // Must precede frame(), since the list is read while the frame is constructed.
        CurrentUserIsAdmin = c.admin;
        auto f = frame();
        EXPECT_EQ(listed(*f), c.ids) << c.admin;
    }
}

// Takes one frame through the things that decide its buttons: the focused record's right, the data
// set's state and whether there is a record at all.
TEST_F(SectionFrameTest, ButtonsFollowRecordsRightsAndState)
{
    auto f = frame();
    ASSERT_TRUE(f->grdData->locate(1));
    EXPECT_EQ(buttons(*f), (Buttons{true, true, true, true})) << "own read and write grant";
    // Edit stays enabled without a write right, because the record can still be opened for
    // reading; the dialog then comes up with OK disabled.
    ASSERT_TRUE(f->grdData->locate(2));
    EXPECT_EQ(buttons(*f), (Buttons{true, true, false, true})) << "read through the group only";
    key(*f, Qt::Key_Delete);
    EXPECT_TRUE(boxes.isEmpty()) << "Delete acts only through its enabled button";
    key(*f, Qt::Key_F2);
    EXPECT_EQ(f->dialog.titles, QStringList{u"edit"_s});
    EXPECT_EQ(f->dialog.okEnabled, QList<bool>{false}) << "edited read-only";

    // Changing the state moves no focus, so the handler that refreshes the buttons does not run
    // and the test calls UpdateButtons() itself.
    f->list.edit();
    f->UpdateButtons();
    EXPECT_EQ(buttons(*f), (Buttons{false, false, false, false})) << "edit state";
    f->list.cancel();
    f->list.append();
    f->UpdateButtons();
    EXPECT_EQ(buttons(*f), (Buttons{false, false, false, false})) << "insert state";
    f->list.cancel();

    // With no grants left the reload gives an empty list. Add needs no current record and stays
    // enabled, while the other three have nothing to act on.
    db().exec(u"DELETE FROM xr_admCompanyRight"_s);
    f->RefreshKeepPosition();
    EXPECT_TRUE(f->list.isEmpty());
    EXPECT_EQ(buttons(*f), (Buttons{true, false, false, false})) << "empty list with a dialog";
    f->EditDialog = nullptr;
    f->UpdateButtons();
    EXPECT_EQ(buttons(*f), (Buttons{true, false, false, false}))
        << "empty list: the grid's columns are enough";
}

TEST_F(SectionFrameTest, KeysAndDoubleClick)
{
    auto f = frame();
    ASSERT_TRUE(f->grdData->locate(1));
    key(*f, Qt::Key_Return);
    key(*f, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(f->dialog.titles.isEmpty()) << "Enter alone edits nothing";
    // Five ways to open the dialog follow: F2, Alt with Return, Alt with the keypad's Enter and a
    // double click each edit, and Insert adds. That makes four "edit" titles and one "add".
    key(*f, Qt::Key_F2);
    key(*f, Qt::Key_Return, Qt::AltModifier);
    key(*f, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    emit f->grdData->nodeDoubleClicked(f->grdData->focusedNode());
    key(*f, Qt::Key_Insert);
    EXPECT_EQ(f->dialog.titles, (QStringList{u"edit"_s, u"edit"_s, u"edit"_s, u"edit"_s, u"add"_s}));
    EXPECT_EQ(f->dialog.okEnabled, (QList<bool>{true, true, true, true, true}));
    EXPECT_EQ(f->list.state(), db::DataSetState::Browse) << "the cancelled add leaves no row";
    EXPECT_EQ(listed(*f), (QList<qint64>{1, 2}));

    // Answers the confirmation with No: the question is asked once and the record stays.
    answer = mrNo;
    ASSERT_TRUE(f->grdData->locate(1));
    key(*f, Qt::Key_Delete);
    EXPECT_EQ(boxes, QStringList{u"delete?"_s});
    EXPECT_EQ(listed(*f), (QList<qint64>{1, 2}));

    // F5 reloads and stays on the record; a grant given meanwhile shows its record.
    ASSERT_TRUE(f->grdData->locate(2));
    // Gives Ann company 3 while the list is open; it appears after the next reload.
    db().exec(
        u"INSERT INTO xr_admCompanyRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (3, :c, 1, 0)"_s,
        {{u"c"_s, ann}});
    key(*f, Qt::Key_F5);
    EXPECT_EQ(listed(*f), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(f->list.field(u"id"_s).asInteger(), 2);

    // Select all takes in the three rows now listed.
    key(*f, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f->grdData->selectedCount(), 3);
}

// Either condition is enough: being an administrator or the shared setting. When both are missing,
// the click gives a message and no preview.
TEST_F(SectionFrameTest, PrintIsForAdministratorsOrWhenTheSystemAllowsIt)
{
    struct Case
    {
        bool admin, canPrint, previewed;
    };
    for (const Case &c : {Case{false, false, false}, Case{false, true, true}, Case{true, false, true}}) {
        CurrentUserIsAdmin = c.admin;
        SharedSettings.UserCanPrintData = c.canPrint;
        // The three cases run in one fixture, so the records of the previous round must go first.
        boxes.clear();
        printed.clear();
        auto f = frame();
        // The preview title is taken from the caption at the time of the click, so a text set
        // after creation counts.
        f->lblFrameCaption->setText(u"Companies"_s);
        f->btnPrint->click();
        EXPECT_EQ(printed, c.previewed ? QStringList{u"Companies"_s} : QStringList())
            << c.admin << c.canPrint;
        EXPECT_EQ(boxes,
                  c.previewed ? QStringList() : QStringList{u"Only the administrator can print lists."_s});
    }
}

// The scopes matter: the width is written when a frame is destroyed, so the registry is read after
// the closing brace.
TEST_F(SectionFrameTest, ActionsAreaWidthIsKeptUnderTheFrameNameAndClampedToTheFrame)
{
    {
        auto f = frame();
        EXPECT_EQ(f->pnlActionsArea->width(), TfmBaseTemplate::DesignedActionsAreaWidth);
        EXPECT_EQ(f->RegistryKey(), u"\\Software\\Morvane\\CRM\\fmSample"_s);
        // 150 and 650 add up to the owner's width of 800.
        f->spCommandManager->setSizes({150, 650});
    }
    EXPECT_EQ(ReadRegistryInteger(u"fmSample"_s, u"pnlActionsAreaWidth"_s, 0), 150);
    {
        auto second = frame(); // another frame of the class: same key
        EXPECT_EQ(second->pnlActionsArea->width(), 150);
    }
    // Far wider than the 800 of the owner, as if stored on a larger screen. The next frame must
    // cut it down, and what it stores on leaving must be within the limit too.
    WriteRegistryInteger(u"fmSample"_s, u"pnlActionsAreaWidth"_s, 5000);
    {
        auto f = frame();
        EXPECT_LE(f->pnlActionsArea->width(), 800);
        EXPECT_GT(f->pnlMainArea->width(), 0) << "the list stays on screen";
    }
    EXPECT_LE(ReadRegistryInteger(u"fmSample"_s, u"pnlActionsAreaWidth"_s, 0), 800);
}

// The first frame hides a column and groups by another, then stores this as its scope ends; the
// second, built afterwards, must start with the same layout.
TEST_F(SectionFrameTest, GridLayoutIsRestoredAtCreationAndStoredWhenTheFrameGoes)
{
    {
        auto f = frame();
        f->grdData->setColumnVisible(u"id"_s, false);
        f->grdData->groupBy(u"Name"_s);
        f->RefreshKeepPosition();
        EXPECT_FALSE(f->grdData->columnVisible(u"id"_s)) << "a reload keeps the columns";
    }
    auto f = frame();
    EXPECT_FALSE(f->grdData->columnVisible(u"id"_s));
    EXPECT_EQ(f->grdData->groupFields(), QStringList{u"Name"_s});
}

TEST_F(SectionFrameTest, ActionPanelComesBackAsItWasLeft)
{
    {
        auto f = frame();
        EXPECT_TRUE(f->pnlActions->opened());
        f->pnlActions->setOpened(false);
    }
    {
        auto f = frame();
        EXPECT_FALSE(f->pnlActions->opened()) << "restored when the section is first shown";
    }
    {
        // A frame that is never shown leaves the stored state alone.
        companies.close();
        // Its panel has not read the stored state and is still in its initial one. If it stored
        // that on destruction, the closed state saved above would be lost and the last frame would
        // come up opened.
        TfmSample hidden(nullptr, admin, companies);
    }
    auto f = frame();
    EXPECT_FALSE(f->pnlActions->opened());
}

TEST_F(SectionFrameTest, RowsAreStripedAndGroupLevelsGrey)
{
    // An administrator sees the four companies, which gives enough rows to compare a plain one
    // with a striped one.
    CurrentUserIsAdmin = true;
    auto f = frame();
    QTreeView *view = f->grdData->view();
    // Renders the viewport and reads one pixel at the middle height of a row. A negative x means
    // the centre of the cell in column 1; otherwise x counts from the viewport's left edge, which
    // reaches the indentation bands.
    auto pixel = [&](int row, int x, const QModelIndex &parent = {}) {
        const QRect r = view->visualRect(view->model()->index(row, 1, parent));
        return view->viewport()->grab().toImage().pixelColor(x < 0 ? r.center().x() : x, r.center().y());
    };
    // Row 0 is the current one; rows with an even index are striped.
    EXPECT_EQ(pixel(1, -1), QColor(Qt::white));
    EXPECT_EQ(pixel(2, -1), QColor(0xF2, 0xF2, 0xF2));

    // The four names differ, so each group holds one row, and row 0 under a group is its company.
    f->grdData->setGroupFields({u"Name"_s});
    f->grdData->expandAll();
    const int indent = view->indentation();
    const QModelIndex group = view->model()->index(1, 0);
    EXPECT_EQ(pixel(1, 2), QColor(235, 235, 235)) << "band of level 0 beside a group row, left of its arrow";
    EXPECT_EQ(pixel(0, 2, group), QColor(235, 235, 235));
    // One indentation step further right lies the band of the next level, 10 darker in each
    // channel: 225 after 235.
    EXPECT_EQ(pixel(0, indent + 2, group), QColor(225, 225, 225)) << "level 1";
}

TEST_F(SectionFrameTest, RowMenuAndColumnWindow)
{
    auto f = frame();
    QTreeView *view = f->grdData->view();
    // The signal carries a position in the viewport, so a point inside the first row is needed for
    // the menu to concern a row.
    const QPoint onRow = view->visualRect(view->model()->index(0, 1)).center();
    emit view->customContextMenuRequested(onRow);
    EXPECT_FALSE(f->pmGrid->isVisible()) << "an empty menu is not shown";
    f->pmGrid->addAction(u"Send mail"_s);
    emit view->customContextMenuRequested(onRow);
    EXPECT_TRUE(f->pmGrid->isVisible());
    f->pmGrid->hide();

    f->btnChooseSalesColumn->click();
    // The window is created as a child of the grid, which is how the test finds it. Its two
    // entries are the columns id and Name.
    auto *chooser = f->grdData->findChild<grid::ColumnChooser *>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->windowTitle(), u"Column customizing"_s);
    EXPECT_EQ(chooser->list()->count(), 2);
}

namespace {

// A frame on the base alone, over the real contact list; its editor reports what it was given.
class TfmBaseSample : public TfmBaseTemplate
{
public:
    using TfmBaseTemplate::TfmBaseTemplate;
    bool DeleteRecord() override { return false; }
    // Reached from CopyRecord() while the new row is still being inserted. The row is compared
    // with the copied values twice, before and after a rename, so both outcomes of the comparison
    // are seen.
    void ShowEditor(const QString &prompt) override
    {
        db::DataSet &ds = *dsMain->dataSet();
        prompts << prompt;
        names << ds.field(u"Name"_s).asString();
        identicalAtFirst = RecordEqualsValues(ds, CopiedValues());
        ds.field(u"Name"_s).setValue(u"Anna Ivanova"_s);
        identicalAfterRename = RecordEqualsValues(ds, CopiedValues());
    }
    QStringList prompts, names;
    // Both start at the opposite of what the test expects, so it fails if the editor is not
    // called.
    bool identicalAtFirst = false, identicalAfterRename = true;
};

} // namespace

// The base's copy appends a row with the current contact's values, leaving out the fields tagged
// not to be copied (stamps, worker flags), and hands the editor what the copy started from.
TEST_F(SectionFrameTest, BaseCopyGivesTheEditorANewRowWithTheCopyableValues)
{
    // The stamp and both worker flags are filled in, so their absence from the copy proves that
    // they were left out and not merely empty in the source.
    db().exec(u"INSERT INTO xr_Contact (id, Name, Address, IsWorker, IsAdmin, CreateDate) "
              u"VALUES (50, 'Anna', 'Main st. 1', 1, 1, '2026-01-02 00:00:00')"_s);
    CurrentUserIsAdmin = true;
    TdmMain main{connection, modify, admin};
    db::DataSet &contacts = *main.cdContact;
    main.Open(contacts);
    ASSERT_TRUE(contacts.locate(u"id"_s, 50));
    TfmBaseSample f(&owner, u"fmBaseSample"_s);
    f.dsMain->setDataSet(&contacts);
    f.CopyPrompt = u"copy"_s;
    EXPECT_FALSE(f.CopyRecord()); // the base posts nothing itself
    EXPECT_EQ(f.prompts, QStringList{u"copy"_s});
    EXPECT_EQ(f.names, QStringList{u"Anna"_s});
    EXPECT_TRUE(f.identicalAtFirst);
    EXPECT_FALSE(f.identicalAfterRename);
    // The editor neither posted nor cancelled, so the row is still pending and its fields can be
    // checked.
    ASSERT_EQ(contacts.state(), db::DataSetState::Insert);
    EXPECT_EQ(contacts.field(u"Address"_s).asString(), u"Main st. 1"_s);
    // The others are as a new contact starts.
    EXPECT_TRUE(contacts.field(u"id"_s).isNull());
    EXPECT_TRUE(contacts.field(u"CreateDate"_s).isNull());
    EXPECT_EQ(contacts.field(u"isWorker"_s).asInteger(), 0);
    EXPECT_EQ(contacts.field(u"IsAdmin"_s).asInteger(), 0);
    // Dropping the pending row brings back the contact that the copy started from.
    contacts.cancel();
    EXPECT_EQ(contacts.field(u"id"_s).asInteger(), 50);
}
