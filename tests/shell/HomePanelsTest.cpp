// The home page's grid panels as the user sees them: rows in their state's colour, overdue ones
// highlighted, and the grid at its first column after a refresh.
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "HomePanelFrames.h"
#include "ServiceRoutinesRowColors.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A fixed noon, so that what counts as overdue does not depend on the day the tests run. The
// fixture's dates are laid around it: a task that ended at 09:00 is three hours past, one that
// ends at 18:00 has six hours left.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0));

// Gives the tests a database with three tasks and three sales, and replaces the process-wide
// colour settings and home settings provider with fixed ones, so that each row's expected style
// follows from the rows inserted here.
class HomePanels : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // The whole settings object is copied before its hooks are replaced; TearDown writes it
        // back, or the fixed clock would stay in force for later tests.
        savedColors = RowColorSettings();
        RowColorSettings().now = [] { return kNow; };
        RowColorSettings().overdueHighlight = [] { return true; };
        previousProvider = SetHomeSettingsProvider([] {
            THomeSettings s;
            s.UserId = 1;
            s.IsAdmin = true;
            // The three sales all start on 1 June, inside this period, which is why the sales
            // panel is expected to load all of them.
            s.SaleDateBegin = u"01.06.2026"_s;
            s.SaleDateEnd = u"30.06.2026"_s;
            s.Now = [] { return kNow; };
            return s;
        });
        // Navy (BGR 0x800000) for work in progress, green for done.
        db().execScript(uR"(
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskState (ID, Name, Color, isFinish, isStart) VALUES (1, 'Open', 8388608, 0, 1), (2, 'Done', 32768, 1, 0);
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, EndDateTime,
                     StartCounter, isTask, isAppointment, RecordCreator_id) VALUES
  (1, 'ended this morning', 1, 1, 1, 1, '2026-06-15 08:00:00', '2026-06-15 09:00:00', NULL, 1, 0, 1),
  (2, 'done this morning', 1, 2, 1, 1, '2026-06-15 08:30:00', '2026-06-15 09:30:00', NULL, 1, 0, 1),
  (3, 'timer running', 1, 1, 1, 1, '2026-06-15 10:00:00', '2026-06-15 18:00:00', '2026-06-15 10:05:00', 1, 0, 1);
INSERT INTO xr_SaleState (id, Name, Color, IsStart, IsFinish) VALUES (1, 'Open', 255, 1, 0), (2, 'Won', 32768, 0, 1);
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Retail');
INSERT INTO xr_Sale (id, Name, StartDate, CloseByDate, SaleState_id, SaleType_id, CurrencyRate) VALUES
  (1, 'late', '2026-06-01 00:00:00', '2026-06-10 00:00:00', 1, 1, 1),
  (2, 'won late', '2026-06-01 00:00:00', '2026-06-10 00:00:00', 2, 1, 1),
  (3, 'in time', '2026-06-01 00:00:00', '2026-06-20 00:00:00', 1, 1, 1);
)"_s);
    }
    void TearDown() override
    {
        SetHomeSettingsProvider(previousProvider);
        RowColorSettings() = savedColors;
        DataModuleDatabaseTest::TearDown();
    }

    // The style the panel's grid gives the cell of the row named name in the column field,
    // unselected.
    static morvane::grid::CellStyle styleOf(TfmHPGridTemplate &panel, const QString &field,
                                            const QString &name)
    {
        morvane::grid::DataGrid &grid = *panel.grdData;
        morvane::db::DataSet &ds = *panel.qrMain;
        int row = -1;
        // The search ends at the first match, so the names in the field must be unique among the
        // inserted rows.
        for (int i = 0; i < ds.rowCount() && row < 0; ++i)
            if (ds.valueAt(i, ds.field(field).index()) == name)
                row = i;
        EXPECT_GE(row, 0) << name.toStdString();
        morvane::grid::CellDrawInfo info;
        info.grid = &grid;
        // A row of the data set and a row of the grid are numbered separately; the grid translates
        // the one into the index its hook expects.
        info.node = grid.indexOfSourceRow(row, grid.columnOfField(field));
        info.indexInParent = 1; // an odd row: no stripe
        info.sourceRow = row;
        morvane::grid::CellStyle style;
        style.background = Qt::white;
        style.textColor = Qt::black;
        // The hook is called directly, without painting. It starts from black on white, so a white
        // background in the result means that no highlight was applied.
        grid.cellStyleHook()(info, style);
        return style;
    }

    TRowColorSettings savedColors;
    THomeSettingsProvider previousProvider;
};

TEST_F(HomePanels, TaskRowsTakeTheirStateColourAndOverdueOnesAreHighlighted)
{
    TfmHPTask panel(nullptr, db());
    panel.resize(500, 300);
    panel.show();
    // A second refresh rebuilds the rows under the same columns.
    for (int refresh = 0; refresh < 2; ++refresh) {
        panel.RefreshData();
        ASSERT_EQ(panel.qrMain->rowCount(), 3);
        // The first task ended before noon in an unfinished state, so it is highlighted. The
        // second ended too, but its state has isFinish 1. The third still has time and a
        // StartCounter, which makes it bold. Text colours come from the state: 8388608 is
        // 0x800000, blue byte 128, hence QColor(0, 0, 128).
        const struct
        {
            const char16_t *task;
            QColor background, text;
            bool bold;
        } cases[] = {
            {u"ended this morning", QColor(255, 223, 223), QColor(0, 0, 128), false},
            {u"done this morning", Qt::white, QColor(0, 128, 0), false},
            {u"timer running", Qt::white, QColor(0, 0, 128), true},
        };
        for (const auto &c : cases) {
            const morvane::grid::CellStyle style = styleOf(panel, u"TaskName"_s, QString::fromUtf16(c.task));
            EXPECT_EQ(style.background, c.background) << QString::fromUtf16(c.task).toStdString();
            EXPECT_EQ(style.textColor, c.text) << QString::fromUtf16(c.task).toStdString();
            EXPECT_EQ(style.font.bold(), c.bold) << QString::fromUtf16(c.task).toStdString();
        }
        // The fields the colours read are no columns the user sees.
        for (const QString &field : {u"color"_s, u"isFinish"_s})
            EXPECT_FALSE(panel.grdData->columnVisible(field)) << field.toStdString();
        EXPECT_TRUE(panel.grdData->columnVisible(u"TaskName"_s));
    }
}

TEST_F(HomePanels, SaleRowsLateByMoreThanADayAreHighlightedUnlessFinished)
{
    TfmHPSales panel(nullptr, db());
    panel.RefreshData();
    ASSERT_EQ(panel.qrMain->rowCount(), 3);
    // This sale was to close on 10 June, five and a half days before kNow, and its state is not a
    // finishing one. The state's colour 255 is 0x0000FF in BGR order, so the text is pure red.
    EXPECT_EQ(styleOf(panel, u"SaleName"_s, u"late"_s).background, QColor(255, 223, 223));
    EXPECT_EQ(styleOf(panel, u"SaleName"_s, u"late"_s).textColor, QColor(255, 0, 0));
    EXPECT_EQ(styleOf(panel, u"SaleName"_s, u"won late"_s).background, Qt::white);
    EXPECT_EQ(styleOf(panel, u"SaleName"_s, u"in time"_s).background, Qt::white);
}

TEST_F(HomePanels, ARefreshLeavesTheGridAtItsFirstColumn)
{
    TfmHPTask panel(nullptr, db());
    panel.resize(300, 250);
    panel.show();
    panel.RefreshData();
    // Posted events are delivered first, so that work the refresh left for the event loop is done
    // before the header and scroll bar are read.
    QCoreApplication::processEvents();
    QTreeView *view = panel.grdData->view();
    // The focus is on the first column shown, so that taking a row never scrolls sideways.
    EXPECT_EQ(view->header()->visualIndex(view->currentIndex().column()), 0);
    // Each round moves to a record by its key and refreshes. The same id must be current
    // afterwards, with the view on the matching row and not scrolled sideways.
    for (const int task : {2, 3}) {
        panel.grdData->locate(task);
        panel.RefreshData();
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.qrMain->field(u"id"_s).value().toInt(), task);
        EXPECT_EQ(view->currentIndex().row(),
                  panel.grdData->indexOfSourceRow(panel.qrMain->currentRow()).row());
        EXPECT_EQ(view->horizontalScrollBar()->value(), 0) << task;
    }
}

} // namespace
