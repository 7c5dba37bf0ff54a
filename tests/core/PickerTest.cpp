/*
 * Checks picking a record from a dictionary window: which id the call returns, what it writes into
 * the caller's data set, and how it sets up the window. Each test registers a window over a small
 * table, arranges for a callback to run once that window is modal, and then makes the blocking
 * pick call. The callback plays the user and its result closes the window. Registrations are
 * global and refer to data sets owned by the fixture, so they are cleared before the fixture goes.
 */
#include "CoreDatabaseFixture.h"
#include "CoreDictionaries.h"
#include "DataGrid.h"
#include "DictionaryTemplate.h"
#include "RightsFrame.h"
#include "ServiceDictionaryRoutines.h"
#include "WebButton.h"

#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;

namespace {

// Runs act on the dictionary window once it is shown modally, then closes it with the result.
void whenShown(std::function<int(TdictTemplate &)> act)
{
    // Must be called before the blocking pick. The timer repeats because the window is not there
    // yet at the first timeouts; it keeps polling until a modal TdictTemplate is active.
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *window = qobject_cast<TdictTemplate *>(QApplication::activeModalWidget());
        if (!window)
            return;
        // Stopped before act runs, so that an event loop entered inside act cannot start act a
        // second time. Deletion is deferred because this code runs in the timer's own signal.
        timer->stop();
        timer->deleteLater();
        act(*window) == QDialog::Accepted ? window->accept() : window->reject();
    });
    timer->start();
}

class PickerTest : public CoreDatabaseTest
{
protected:
    void SetUp() override
    {
        CoreDatabaseTest::SetUp();
        // Each list table lacks something different: xr_Numbered has no id column, xr_Coded no
        // Name, xr_Empty no rows. The target row starts with 7 and 'old', values no list contains,
        // so an untouched field is recognizable.
        db().execScript(u"CREATE TABLE xr_Named (id INTEGER PRIMARY KEY, Name TEXT);"
                        u"INSERT INTO xr_Named VALUES (1, 'one'), (2, 'two'), (3, 'three');"
                        u"CREATE TABLE xr_Numbered (RecId INTEGER PRIMARY KEY, Name TEXT);"
                        u"INSERT INTO xr_Numbered VALUES (11, 'eleven'), (12, 'twelve');"
                        u"CREATE TABLE xr_Coded (id INTEGER PRIMARY KEY, Code TEXT);"
                        u"INSERT INTO xr_Coded VALUES (21, 'A'), (22, 'B');"
                        u"CREATE TABLE xr_Empty (id INTEGER PRIMARY KEY, Name TEXT);"
                        u"CREATE TABLE xr_Target (id INTEGER PRIMARY KEY, Item_id INTEGER, ItemName TEXT);"
                        u"INSERT INTO xr_Target VALUES (1, 7, 'old');"_s);
        target.setConnection(&db());
        target.setSql(u"SELECT * FROM xr_Target"_s);
        target.open();
        // A second data set over the same row, handed to the nested call so that a write to the
        // wrong target would show.
        other.setConnection(&db());
        other.setSql(u"SELECT * FROM xr_Target"_s);
        other.open();
    }
    void TearDown() override
    {
        ClearDictionaryRegistrations();
        CoreDatabaseTest::TearDown();
    }

    // Registers number as a plain window over the table's rows.
    DataSet &registerList(int number, const QString &table, bool modeless = false)
    {
        // Owned by lists, not by the registration, so the data set outlives
        // ClearDictionaryRegistrations and the lambdas that point to it.
        auto *list = new DataSet(&lists);
        list->setConnection(&db());
        list->setSql(u"SELECT * FROM "_s + table);
        list->open();
        TDictionaryRegistration registration;
        registration.createWindow = [list, number](QWidget *owner) {
            auto *window = new TdictTemplate(u"dictTest"_s + QString::number(number), owner);
            window->dsMain->setDataSet(list);
            return window;
        };
        registration.list = [list] { return list; };
        registration.modeless = modeless;
        RegisterDictionary(number, std::move(registration));
        return *list;
    }

    QObject lists;
    DataSet target, other;
};

TEST_F(PickerTest, OkWritesTheRowIntoTheTarget)
{
    struct Case
    {
        QString table;
        int locate;
        int result; // what the window is closed with
        int expected;
        QVariant id, name; // the target's fields afterwards
    };
    // Accepting an empty list returns 0 and leaves the target alone, while a rejected window
    // returns -1; callers can tell the two apart.
    const Case cases[] = {
        {u"xr_Named"_s, 2, QDialog::Accepted, 2, 2, u"two"_s},
        {u"xr_Empty"_s, 0, QDialog::Accepted, 0, 7, u"old"_s},
        {u"xr_Numbered"_s, 12, QDialog::Accepted, 11, 11, u"eleven"_s}, // no id: no locate, RecId
        {u"xr_Coded"_s, 22, QDialog::Accepted, 22, 22, u"old"_s},       // no name: the id only
        {u"xr_Named"_s, 3, QDialog::Rejected, -1, 7, u"old"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        registerList(5, c.table);
        // A pick leaves its values in the target unposted. Cancelling drops those of the previous
        // case, so every case starts from 7 and 'old' again.
        target.cancel();
        whenShown([&](TdictTemplate &) { return c.result; });
        EXPECT_EQ(PickDictionaryRecord(5, &target, u"Item_id"_s, u"ItemName"_s, true, false, true, c.locate),
                  c.expected);
        EXPECT_EQ(target.field(u"Item_id"_s).value().toInt(), c.id.toInt());
        EXPECT_EQ(target.field(u"ItemName"_s).asString(), c.name.toString());
        // Number 5 is registered anew over another table in the next round, so the old window must
        // not be found again.
        ClearDictionaryRegistrations();
    }
}

TEST_F(PickerTest, CallSetsTheWindowUp)
{
    registerList(7, u"xr_Named"_s);
    struct Case
    {
        bool pickMode, multiSelect, disableAfter;
        QAbstractItemView::SelectionMode mode;
    };
    for (const Case &c : {Case{true, false, true, QAbstractItemView::SingleSelection},
                          Case{false, true, false, QAbstractItemView::ExtendedSelection}}) {
        // Both variables start with a value the case does not expect, so the checks fail if the
        // callback never ran.
        bool okEnabled = !c.pickMode;
        QAbstractItemView::SelectionMode mode = QAbstractItemView::NoSelection;
        whenShown([&](TdictTemplate &w) {
            okEnabled = w.btnOK->isEnabled();
            mode = w.grdData->view()->selectionMode();
            return QDialog::Rejected;
        });
        EXPECT_EQ(PickDictionaryRecord(7, nullptr, {}, {}, c.pickMode, c.multiSelect, c.disableAfter, 0), -1);
        EXPECT_EQ(okEnabled, c.pickMode);
        EXPECT_EQ(mode, c.mode);
        // The window can still be looked up after it closed; disableAfter shows in its data source
        // being switched off by then.
        EXPECT_EQ(DictionaryWindow(7)->dsMain->isEnabled(), !c.disableAfter);
        EXPECT_EQ(LastDictionaryGrid.data(), DictionaryWindow(7)->grdData);
    }
}

TEST_F(PickerTest, NestedCallLeavesTheOuterPickAlone)
{
    DataSet &list = registerList(8, u"xr_Named"_s);
    int nested = 0;
    whenShown([&](TdictTemplate &w) {
        // Moves away from row 2, which the outer call located, so the outer result 3 can only come
        // from the row current at OK.
        list.locate(u"id"_s, 3);
        // Its arguments differ from the outer ones in target, mode, selection and row. Had the
        // refused call applied any, the checks below would see a disabled OK button, extended
        // selection, the wrong target or row 1.
        nested = PickDictionaryRecord(8, &other, u"Item_id"_s, u"ItemName"_s, false, true, true, 1);
        EXPECT_TRUE(w.btnOK->isEnabled());
        EXPECT_EQ(w.grdData->view()->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(w.TargetDataSet.data(), &target);
        EXPECT_EQ(w.IdFieldName, u"Item_id"_s);
        EXPECT_TRUE(w.dsMain->isEnabled());
        return QDialog::Accepted;
    });
    EXPECT_EQ(PickDictionaryRecord(8, &target, u"Item_id"_s, u"ItemName"_s, true, false, true, 2), 3);
    EXPECT_EQ(nested, -1);
    EXPECT_EQ(boxes, QStringList{u"Can't show nested lookups."_s});
    EXPECT_EQ(target.field(u"ItemName"_s).asString(), u"three"_s);
    // Still browsing means the refused call never even began an edit on its own target.
    EXPECT_EQ(other.state(), DataSetState::Browse);
    EXPECT_EQ(other.field(u"Item_id"_s).asInteger(), 7);
}

TEST_F(PickerTest, ModelessAndUnknownNumbersAnswerAtOnce)
{
    registerList(44, u"xr_Named"_s, true);
    // No whenShown here: a modeless window does not block, so there is no result to wait for and
    // the call answers -1 with the window left open.
    EXPECT_EQ(PickDictionaryRecord(44, &target, u"Item_id"_s, {}, true, false, false, 0), -1);
    ASSERT_NE(DictionaryWindow(44), nullptr);
    EXPECT_TRUE(DictionaryWindow(44)->isVisible());
    EXPECT_FALSE(DictionaryWindow(44)->isModal());
    EXPECT_EQ(target.state(), DataSetState::Browse);
    // None of these numbers is registered. They answer -1 silently, without a message box.
    for (int number : {0, 20, 21, 22, 39, 40, 57, -3})
        EXPECT_EQ(PickDictionaryRecord(number, &target, u"Item_id"_s, {}, true, false, false, 0), -1)
            << number;
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace

TEST_F(PickerTest, TheRegisteredGranteePickerShowsAPictureAndTheNameOfEachGrantee)
{
    // Public group 2, Ann's private group 3 and the two workers; the administrator (1) is not
    // offered Ann's private group.
    const qint64 ann = addWorker(u"Ann"_s);
    db().exec(u"INSERT INTO xr_Group (id, Name, parent_id, IsRoot, IsPrivate, Owner_id, IsFiltered) VALUES "
              u"(2, 'Sales', 1, 0, 0, NULL, 0), (3, 'Mine', 1, 0, 1, :ann, 0)"_s,
              {{u"ann"_s, ann}});
    dmAdmin = &admin;
    RegisterCoreDictionaries();
    ASSERT_NE(GranteePicker(), nullptr);
    QStringList headings, rows;
    bool pictures = true;
    whenShown([&](TdictTemplate &window) {
        const morvane::grid::DataGrid &grid = *window.grdData;
        const QAbstractItemModel *model = grid.view()->model();
        // Walks the header in visual order and maps each position to its logical column, so the
        // headings come out as the user reads them from left to right.
        for (int visual = 0; visual < model->columnCount(); ++visual)
            headings
                << model->headerData(grid.view()->header()->logicalIndex(visual), Qt::Horizontal).toString();
        const DataSet &list = *grid.dataSet();
        for (int r = 0; r < list.rowCount(); ++r) {
            // Rows are counted in the data set, and the grid translates each to its own index, so
            // the result does not depend on how the view arranges them.
            rows << grid.indexOfSourceRow(r, grid.columnOfField(u"Name"_s)).data().toString();
            pictures = pictures && !grid.columnImage(u"ImageIndex"_s, r).isNull();
        }
        EXPECT_TRUE(grid.dataSet()->locate(u"Name"_s, u"Sales"_s));
        return int(QDialog::Accepted);
    });
    DataSet grantees;
    EXPECT_TRUE(GranteePicker()->PickGrantee(grantees));
    EXPECT_EQ(headings, (QStringList{QString(), u"Contact/Group"_s})) << "no id, isUser or ImageIndex";
    EXPECT_EQ(rows, (QStringList{u"Sales"_s, u"Administrator"_s, u"Ann"_s}));
    EXPECT_TRUE(pictures);
    // admin belongs to the fixture, so the global pointer must not outlast this test.
    dmAdmin = nullptr;
}
