/*
 * Checks the time grid on its own and then the Gantt chart that lays its bars over it. The grid
 * tests turn dates into pixels and read colours from a drawn image; the chart tests compare bar
 * rectangles with positions worked out from the grid's column width and the line height. Both rest
 * on the same vertical layout: 60 pixels of scale bands, then rows of one line height each.
 * Changes to dates, line height or captions have to reach grid and bars alike.
 */
#include "GanttChart.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const double jan1 = DayCountOfDate(QDate(2027, 1, 1)); // a Friday

TEST(TimeGridTest, XOfDate)
{
    const struct
    {
        TcsScaleType scale;
        int colWidth;
        double offset;
        // A day of 20 pixels puts 1.5 days at 30, and an hour of 20 puts half a day at 12 * 20 =
        // 240. On the month scale a width of 60 gives two pixels a day, while a width of 20 still
        // gives one.
        int x;
    } cases[] = {{stDay, 20, 1.5, 30}, {stHour, 20, 0.5, 240}, {stMonth, 20, 45, 45}, {stMonth, 60, 45, 90}};
    for (const auto &c : cases) {
        TCSetka grid;
        grid.SetDateFrom(jan1);
        grid.ScaleType = c.scale;
        grid.ColWidth = c.colWidth;
        EXPECT_EQ(grid.XOfDate(jan1 + c.offset), c.x) << c.scale << ' ' << c.colWidth;
    }
}

TEST(TimeGridTest, RecalculateSwapsAndSizes)
{
    TCSetka grid;
    grid.ScaleType = stMonth;
    grid.SetDateFrom(DayCountOfDate(QDate(2027, 3, 15)));
    // The end lies before the start on purpose: Recalculate has to swap them. The negative row
    // count and line height test its limits too.
    grid.SetDateTo(jan1);
    grid.SetLinesCount(-4);
    grid.SetLineHeight(-2);
    grid.Recalculate();
    EXPECT_EQ(grid.DateFrom(), jan1);
    EXPECT_EQ(grid.DateTo(), DayCountOfDate(QDate(2027, 3, 15)));
    // January, February and March 2027 have 31 + 28 + 31 = 90 days.
    EXPECT_EQ(grid.GridWidth, 90);  // 1 April, one pixel a day
    EXPECT_EQ(grid.GridHeight, 60); // no rows
    EXPECT_EQ(grid.LinesCount(), 0);
    // The unit width is the text of the mask itself, whatever the dates.
    const int dd = QFontMetrics(grid.Scale2Font).horizontalAdvance(QStringLiteral("dd"));
    EXPECT_EQ(grid.ColWidth, dd + 8);
    grid.SetDateTo(jan1 + 400);
    grid.Recalculate();
    EXPECT_EQ(grid.ColWidth, dd + 8);
    grid.SetDateFrom(10.6);
    EXPECT_EQ(grid.DateFrom(), 11);
    // A half goes to 10 here, where qRound would give 11.
    grid.SetDateFrom(10.5);
    EXPECT_EQ(grid.DateFrom(), 10);
}

// Draws the grid into an image and reads the colour in the middle of a unit column.
struct Drawn
{
    TCSetka grid;
    QImage image{2000, 200, QImage::Format_RGB32};
    QStringList captions;
    Drawn(TcsScaleType scale, double from, double to)
    {
        image.fill(Qt::white);
        grid.ScaleType = scale;
        grid.SetDateFrom(from);
        grid.SetDateTo(to);
        grid.SetLineHeight(20);
        grid.SetLinesCount(3);
        // The caption column shifts every date to the right, so At adds the same 50 pixels.
        grid.LeftBorderSize = 50;
        grid.DrawEnabled = true;
        grid.Captions = &captions;
        QPainter p(&image);
        grid.Canvas = &p;
        grid.Draw();
        // The painter ends with this constructor, while the grid lives on and must not keep a
        // pointer to it.
        grid.Canvas = nullptr;
    }
    QColor At(double date, int y) const
    {
        const int x = grid.LeftBorderSize + grid.XOfDate(date) + grid.ColWidth / 2;
        return image.pixelColor(x, y);
    }
};

TEST(TimeGridTest, WeekEndsAreShadedByScale)
{
    // The middle of the third row: 60 pixels of bands, two rows of 20 and half a row.
    const int lastRow = 60 + 2 * 20 + 10;
    Drawn day(stDay, jan1, jan1 + 20);
    EXPECT_EQ(day.At(jan1 + 1, lastRow), QColor(Qt::magenta)); // Saturday
    EXPECT_EQ(day.At(jan1 + 2, lastRow), QColor(Qt::magenta)); // Sunday
    EXPECT_EQ(day.At(jan1 + 3, lastRow), QColor(Qt::white));
    EXPECT_EQ(day.At(jan1 + 1, 10), QColor(0xA6, 0xCA, 0xF0)); // the upper band stays
    Drawn hour(stHour, jan1 + 1, jan1 + 2);
    // The 23:00 column, the last hour of Saturday.
    EXPECT_EQ(hour.At(jan1 + 1 + 23.0 / 24, lastRow), QColor(Qt::magenta));
    Drawn month(stMonth, jan1, jan1 + 400);
    // On the month scale weekends are not shaded, so a sample in each month has to stay white.
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(month.At(DayCountOfDate(QDate(2027, 1 + m, 1)) + 10, lastRow), QColor(Qt::white)) << m;
}

TEST(TimeGridTest, SeparatorsStayInTheirTable)
{
    Drawn days(stDay, jan1, jan1 + 75);
    // On the day scale the separators stand at month starts, and 75 days from 1 January reach into
    // March.
    EXPECT_EQ(days.grid.SeparatorCount, 2); // 1 February and 1 March
    EXPECT_EQ(days.grid.Separators[0], days.grid.XOfDate(jan1 + 31));
    Drawn hours(stHour, jan1, jan1 + 1100);
    // 1100 days hold more day boundaries than the table's 1024 entries, so the count has to stop
    // there.
    EXPECT_EQ(hours.grid.SeparatorCount, 1024);
}

TEST(TimeGridTest, TallCaptionRaisesTheLineHeight)
{
    TCSetka grid;
    QStringList captions{QStringLiteral("a caption long enough to wrap over several lines of the column")};
    grid.Captions = &captions;
    grid.LeftBorderSize = 60;
    // Far too low for the wrapped caption, so Draw itself has to raise it.
    grid.SetLineHeight(4);
    grid.DrawEnabled = true;
    QImage image(600, 300, QImage::Format_RGB32);
    QPainter p(&image);
    grid.Canvas = &p;
    grid.Draw();
    EXPECT_GT(grid.LineHeight(), 3 * QFontMetrics(grid.LeftBorderFont).height() - 1);
}

// ---- chart ------------------------------------------------------------------------------------

class GanttTest : public testing::Test
{
protected:
    TGanttTdxFlowChart chart;
    void SetUp() override
    {
        chart.resize(320, 200);
        chart.SetLineHeight(24);
        chart.SetDateTo(jan1 + 30); // first, or the recalculation would swap them
        chart.SetDateFrom(jan1);
        chart.SetLeftBorderSize(80);
    }
    int X(double date) const { return chart.Grid().XOfDate(date); }
};

TEST_F(GanttTest, BarGeometryAndProgress)
{
    const int w = chart.Grid().ColWidth;
    TGanttTdxFcObject *bar = chart.AddBar(1, 150, jan1 + 2, jan1 + 5, true);
    // 150 percent is cut to 100, so the progress bar is as long as the bar.
    EXPECT_EQ(bar->Progress, 100);
    // With rows of 24 pixels the bar is half a row high and starts a quarter down: row 1 begins at
    // 84, the bar at 90. The progress bar is half as high again and centred, at 93.
    EXPECT_EQ(bar->BoundsRect(), QRect(80 + 2 * w, 60 + 24 + 6, 3 * w, 12));
    EXPECT_EQ(bar->ProgressBar->BoundsRect(), QRect(80 + 2 * w, 93, 3 * w, 6));
    EXPECT_EQ(bar->StartMarker->BoundsRect(), QRect(80 + 2 * w, 101, 24, 12));
    EXPECT_EQ(bar->FinishMarker->ShapeType(), fcsTriangle);
    TGanttTdxFcObject *empty = chart.AddBar(2, 0, jan1 + 2, jan1 + 5, false);
    EXPECT_EQ(empty->ProgressBar->Width(), 0);
    EXPECT_EQ(empty->StartMarker, nullptr);
}

TEST_F(GanttTest, EarlierStartMovesEveryBar)
{
    const int w = chart.Grid().ColWidth;
    TGanttTdxFcObject *first = chart.AddBar(0, 0, jan1 + 1, jan1 + 3, false);
    EXPECT_EQ(first->Left(), 80 + w);
    chart.AddBar(1, 0, jan1 - 2, jan1 + 1, false);
    EXPECT_EQ(chart.DateFrom(), jan1 - 2);
    // The first bar now starts three days after the chart's start instead of one. Its progress bar
    // has to move with it.
    EXPECT_EQ(first->Left(), 80 + 3 * w);
    EXPECT_EQ(first->ProgressBar->Left(), 80 + 3 * w);
}

TEST_F(GanttTest, ActualWorkFillsItsRow)
{
    TGanttTdxFcObject *bar = chart.AddBar(0, 50, jan1 + 1, jan1 + 4, false);
    TGanttTdxFcObject *fact = bar->AddFactBar(jan1 + 2, jan1 + 40);
    // Work ending on day 40 runs past the chart's end at day 30, so the end moves to one day after
    // it.
    EXPECT_EQ(chart.DateTo(), jan1 + 41);
    EXPECT_EQ(bar->Top(), 60);
    // Planned and actual work share the row of 24 pixels, the plan in 60 to 72 and the actual work
    // in 72 to 84. At a height of 40 each gets 20.
    EXPECT_EQ(fact->Top(), 72);
    EXPECT_EQ(fact->Top() + fact->Height(), 84);
    EXPECT_EQ(bar->GetFactBar(), fact);
    chart.SetLineHeight(40);
    EXPECT_EQ(bar->Top(), 60);
    EXPECT_EQ(bar->Height(), 20);
    EXPECT_EQ(fact->Top() + fact->Height(), 100);
}

TEST_F(GanttTest, ClearStopsTheGridUntilTheNextBar)
{
    chart.AddBar(0, 0, jan1 + 1, jan1 + 4, false);
    int deleted = 0;
    chart.OnDeletion = [&](TWebStyleFcItem *) { return ++deleted, true; };
    chart.Clear();
    // The bar and its progress bar; without markers there are no more objects.
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(chart.GetObjectCount(), 0);
    EXPECT_FALSE(chart.Grid().DrawEnabled);
    const QImage blank = chart.grab().toImage();
    // A point in the upper scale band, right of the 80-pixel caption column.
    EXPECT_NE(blank.pixelColor(200, 10), QColor(0xA6, 0xCA, 0xF0));
    chart.AddBar(0, 0, jan1 + 1, jan1 + 4, false);
    EXPECT_TRUE(chart.Grid().DrawEnabled);
    EXPECT_EQ(chart.grab().toImage().pixelColor(200, 10), QColor(0xA6, 0xCA, 0xF0));
}

TEST_F(GanttTest, GridAndBarsScrollTogether)
{
    chart.show();
    chart.SetDateTo(jan1 + 60);
    chart.AddBar(2, 0, jan1 + 50, jan1 + 55, false); // makes the extent wider than the view
    TGanttTdxFcObject *bar = chart.AddBar(0, 0, jan1 + 10, jan1 + 12, false);
    chart.SetLeftEdge(50);
    ASSERT_EQ(chart.LeftEdge(), 50);
    EXPECT_EQ(chart.Grid().OffsetX, -50);
    TGanttTdxFcObject *later = chart.AddBar(1, 0, jan1 + 10, jan1 + 12, false);
    // Bars keep chart coordinates, so one added while scrolled gets the same left edge. Only
    // GetObjectAt below takes a point in the view, hence the 50 subtracted.
    EXPECT_EQ(later->Left(), bar->Left());
    EXPECT_EQ(chart.GetObjectAt(bar->Left() - 50 + 3, bar->Top() + 3), bar);
    chart.SetLeftEdge(0);
    EXPECT_EQ(chart.Grid().OffsetX, 0);
}

TEST_F(GanttTest, SettersRoundAndIgnoreUnchangedValues)
{
    chart.SetDateFrom(10.6);
    EXPECT_EQ(chart.DateFrom(), 11);
    TGanttTdxFcObject *bar = chart.AddBar(0, 0, 20, 22, false);
    bar->SetTop(0); // moved by hand: an unchanged line height lays nothing out again
    chart.SetLineHeight(24);
    EXPECT_EQ(bar->Top(), 0);
    chart.SetLineHeight(28);
    // The new height lays the bar out again: 60 + 28 / 4 = 67.
    EXPECT_EQ(bar->Top(), 67);
}

TEST_F(GanttTest, BarsFollowTheRowsThatATallCaptionRaised)
{
    chart.SetLineHeight(16);
    chart.LineCaptions = {QStringLiteral("short"),
                          QStringLiteral("a caption long enough to wrap over several lines of the column"),
                          QStringLiteral("last")};
    TGanttTdxFcObject *last = chart.AddBar(2, 0, jan1 + 1, jan1 + 4, false);
    chart.RebuildChart();
    // Before any drawing the rows still have the height that was set: 60 + 32 + 4 = 96.
    EXPECT_EQ(last->Top(), 60 + 2 * 16 + 4);
    // Drawing measures the captions and raises the line height. The bars are checked only after
    // the pending events have run.
    chart.grab();
    const int raised = chart.LineHeight();
    // Makes sure the caption really wrapped; otherwise the checks below would prove nothing.
    ASSERT_GT(raised, 2 * QFontMetrics(chart.Grid().LeftBorderFont).height());
    QCoreApplication::processEvents();
    EXPECT_EQ(last->Top(), 60 + 2 * raised + raised / 4);
    EXPECT_EQ(chart.Grid().GridHeight, 60 + chart.LinesCount() * raised);
    // Drawn again, the rows keep their height and nothing moves.
    chart.grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(chart.LineHeight(), raised);
    EXPECT_EQ(last->Top(), 60 + 2 * raised + raised / 4);
}

} // namespace
