/*
 * Checks how the row colour routines style a single grid cell. Each test puts two rows into an
 * SQLite table, loads them through a DataSet into a DataGrid and passes a hand-filled CellDrawInfo
 * to the routine, so nothing is painted. The clock and the overdue switch are replaced through
 * RowColorSettings, which makes the dates repeatable. A test has to call open before styleOf,
 * because the grid exists only from then on.
 */
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "ServiceRoutinesRowColors.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2024, 5, 10), QTime(12, 0));

// The colours as the user sees them (red, green, blue).
const QColor kStripe(242, 242, 242);
const QColor kDisabled(228, 228, 228);
const QColor kOverdue(255, 223, 223);
const QColor kOverdueSelected(245, 229, 239);

struct RowColors : ::testing::Test
{
    void SetUp() override
    {
        // These settings outlive the test and the functions below capture the fixture, so TearDown
        // must put the former value back or later code would call into a destroyed object.
        saved = RowColorSettings();
        RowColorSettings().now = [] { return kNow; };
        RowColorSettings().overdueHighlight = [this] { return overdueOn; };
        db = std::make_unique<db::Connection>(u"Provider=SQLite;Data Source="_s +
                                              QDir(morvane::test::scratchDir()).filePath(u"colors.db"_s));
    }
    void TearDown() override { RowColorSettings() = saved; }

    // One list row with the given date column and state values.
    void open(const QString &dateColumn, const QDateTime &date, const QVariant &isFinish,
              const QVariant &color, const QVariant &counter = {})
    {
        db->exec(u"CREATE TABLE IF NOT EXISTS t (id INTEGER, d VARCHAR(20), isFinish INTEGER, color INTEGER, "
                 u"StartCounter INTEGER)"_s);
        // The table stays in the file between calls, and one test calls open many times, so old
        // rows go first.
        db->exec(u"DELETE FROM t"_s);
        // Row 1 carries the case under test; row 2 has nothing but its id and serves as the plain
        // row.
        db->exec(u"INSERT INTO t VALUES (1, :d, :f, :c, :s), (2, NULL, NULL, NULL, NULL)"_s,
                 {{u"d"_s, date.toString(u"yyyy-MM-dd HH:mm:ss"_s)},
                  {u"f"_s, isFinish},
                  {u"c"_s, color},
                  {u"s"_s, counter}});
        ds = std::make_unique<db::DataSet>();
        ds->setConnection(db.get());
        ds->setSql(u"SELECT id, d AS %1, isFinish, color, StartCounter FROM t ORDER BY id"_s.arg(dateColumn));
        ds->addField(dateColumn, db::FieldType::DateTime);
        ds->open();
        grid = std::make_unique<grid::DataGrid>();
        grid->setDataSet(ds.get());
        grid->setSelectionColors(Qt::blue, Qt::gray, Qt::white);
    }

    grid::CellStyle styleOf(void (*routine)(const grid::CellDrawInfo &, grid::CellStyle &), int row,
                            bool selected = false, bool gridFocused = false, int column = 0)
    {
        grid::CellDrawInfo info;
        info.grid = grid.get();
        info.node = grid->indexOfSourceRow(row, column);
        info.selected = selected;
        info.gridFocused = gridFocused;
        info.indexInParent = row;
        info.sourceRow = row;
        grid::CellStyle style;
        style.background = Qt::white;
        style.textColor = Qt::black;
        routine(info, style);
        return style;
    }

    TRowColorSettings saved;
    bool overdueOn = true;
    // Members are destroyed in reverse order: the grid before its data set, the data set before
    // its connection.
    std::unique_ptr<db::Connection> db;
    std::unique_ptr<db::DataSet> ds;
    std::unique_ptr<grid::DataGrid> grid;
};

} // namespace

TEST_F(RowColors, StripesSelectionAndDisabledGrid)
{
    open(u"EndDateTime"_s, kNow.addDays(1), 0, QVariant());
    EXPECT_EQ(styleOf(GetGridStripeColor, 0).background, kStripe);
    EXPECT_EQ(styleOf(GetGridStripeColor, 1).background, QColor(Qt::white));
    EXPECT_EQ(styleOf(GetGridStripeColor, 0, true, true).background, QColor(Qt::blue));
    EXPECT_EQ(styleOf(GetGridStripeColor, 0, true, false).background, QColor(Qt::gray));
    grid->setEnabled(false);
    // Row 1 is selected and focused here, yet the disabled colour wins over both.
    EXPECT_EQ(styleOf(GetGridStripeColor, 1, true, true).background, kDisabled);
}

TEST_F(RowColors, OverdueRowsByListKind)
{
    using Routine = void (*)(const grid::CellDrawInfo &, grid::CellStyle &);
    struct Case
    {
        const char *name;
        Routine routine;
        QString column;
        QDateTime due;
        QVariant isFinish;
        bool overdue;
    };
    // A minute is enough to make a task late, while a sale has a full day: 86460 seconds, one day
    // and a minute, is overdue, but exactly one day is not.
    const Case cases[] = {
        {"task ended a minute ago", GetTaskRowColor, u"EndDateTime"_s, kNow.addSecs(-60), 0, true},
        {"task ends later", GetTaskRowColor, u"EndDateTime"_s, kNow.addSecs(60), 0, false},
        {"finished task", GetTaskRowColor, u"EndDateTime"_s, kNow.addSecs(-60), 1, false},
        {"sale closing a day before, a minute more", GetSaleRowColor, u"CloseByDate"_s, kNow.addSecs(-86460),
         0, true},
        {"sale closing yesterday at this time", GetSaleRowColor, u"CloseByDate"_s, kNow.addDays(-1),
         QVariant(), false},
        {"sale closing a minute ago", GetSaleRowColor, u"CloseByDate"_s, kNow.addSecs(-60), 0, false},
        {"invoice paid a day and more before", GetInvoiceRowColor, u"PaymentDate"_s, kNow.addDays(-2), 0,
         true},
        {"finished invoice", GetInvoiceRowColor, u"PaymentDate"_s, kNow.addDays(-2), 1, false},
    };
    for (const Case &c : cases) {
        open(c.column, c.due, c.isFinish, QVariant());
        const QColor expected = c.overdue ? kOverdue : kStripe;
        EXPECT_EQ(styleOf(c.routine, 0).background, expected) << c.name;
        if (c.overdue) {
            // The overdue tint survives selection: a focused grid shows a shade of its own, an
            // unfocused one the plain overdue colour instead of grey.
            EXPECT_EQ(styleOf(c.routine, 0, true, true).background, kOverdueSelected) << c.name;
            EXPECT_EQ(styleOf(c.routine, 0, true, false).background, kOverdue) << c.name;
        }
    }
    overdueOn = false;
    // Five days late and still striped, because the switch is now off. The start counter of 1 is
    // what makes the text bold.
    open(u"EndDateTime"_s, kNow.addDays(-5), 0, 0x0000FF, 1);
    const grid::CellStyle off = styleOf(GetTaskRowColor, 0);
    EXPECT_EQ(off.background, kStripe);
    EXPECT_EQ(off.textColor, QColor(Qt::red)); // stored as 0x00BBGGRR
    EXPECT_TRUE(off.font.bold());
}

TEST_F(RowColors, TaskDateColumnTextAndPlainRows)
{
    open(u"EndDateTime"_s, kNow, 0, QVariant());
    grid->setColumnTag(u"EndDateTime"_s, 1);
    const int column = grid->columnOfField(u"EndDateTime"_s);
    // Keeps the current default locale, which is shared by the whole process, so that it can be
    // put back after the one check that needs the Russian date format.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(styleOf(GetTaskRowColor, 0, false, false, column).text, u"10.05.2024 12:00"_s);
    QLocale::setDefault(previous);
    // The second row has no date, colour or counter, so the text stays empty and the style keeps
    // its starting values.
    const grid::CellStyle plain = styleOf(GetTaskRowColor, 1, false, false, column);
    EXPECT_TRUE(plain.text.isEmpty());
    EXPECT_FALSE(plain.font.bold());
    EXPECT_EQ(plain.textColor, QColor(Qt::black));
}
