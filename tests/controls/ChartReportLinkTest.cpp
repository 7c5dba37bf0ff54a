/*
 * Checks how the report links turn a chart into a picture and put it on paper. The tests build a
 * small chart, let a link draw it with ConstructReport, and then look at the picture's bounds,
 * size and pixels, or write a PDF and read back its page size or a rasterised page. The PDF tests
 * construct the report before they print, while Preview is called without that step and has to
 * draw the chart itself.
 */
#include "ChartReportLink.h"
#include "GanttChart.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

namespace {

// Fixed places let the expected bounds be worked out by hand: a covers x 20 to 59 and y 30 to 49,
// b covers x 100 to 139 and y 60 to 79.
struct Diagram
{
    TWebStyleFlowChart chart;
    TWebStyleFcObject *a;
    TWebStyleFcObject *b;
    Diagram()
    {
        chart.resize(320, 200);
        a = chart.CreateObject(20, 30, 40, 20, fcsRectangle);
        b = chart.CreateObject(100, 60, 40, 20, fcsRectangle);
    }
};

TEST(ChartReportLinkTest, PictureBounds)
{
    Diagram d;
    TWebStyleFlowChartReportLink link(&d.chart);
    EXPECT_EQ(link.PictureBounds(), QRect(QPoint(20, 30), QPoint(139, 79)));
    // Two points: the rectangle between them, corners ordered.
    d.chart.CreateConnection(d.b, d.a, 8, 0); // (140, 80) to (20, 30)
    // The line starts at (140, 80), one past b's last pixel, yet the bounds stay at 139 and 79;
    // the bend below counts with its full coordinates.
    EXPECT_EQ(link.PictureBounds(), QRect(QPoint(20, 30), QPoint(139, 79)));
    // More points: the bounding box of the polygon.
    TWebStyleFcConnection *bent = d.chart.CreateConnection(d.a, d.b, 6, 14);
    bent->SetBendPoints({QPoint(200, 5)});
    EXPECT_EQ(link.PictureBounds(), QRect(QPoint(20, 5), QPoint(200, 79)));
    TGanttChartReportLink gantt(&d.chart);
    EXPECT_EQ(gantt.PictureBounds(), QRect(QPoint(0, 0), QPoint(200, 79)));
}

TEST(ChartReportLinkTest, NoObjectsNoPicture)
{
    TWebStyleFlowChart chart;
    TWebStyleFlowChartReportLink link(&chart);
    EXPECT_FALSE(link.ConstructReport());
    EXPECT_FALSE(link.HasPicture());
    TWebStyleFlowChartReportLink unbound;
    EXPECT_FALSE(unbound.ConstructReport());
}

TEST(ChartReportLinkTest, SelectionAfterPrinting)
{
    Diagram d;
    TWebStyleFlowChartReportLink link(&d.chart);
    d.chart.Select(d.a, true);
    ASSERT_TRUE(link.ConstructReport());
    // The bounds are 120 by 50 pixels; a border of 10 on each side makes 140 by 70.
    EXPECT_EQ(link.PictureSize(), QSize(140, 70));
    EXPECT_EQ(d.chart.SelectedObjects(), std::vector<TWebStyleFcObject *>{d.a});
    // A single selected object was selected again after drawing. With b selected as well, nothing
    // stays selected.
    d.chart.Select(d.b, true);
    link.ConstructReport();
    EXPECT_TRUE(d.chart.SelectedObjects().empty());
}

TEST(ChartReportLinkTest, TransparentBitmap)
{
    Diagram d;
    TWebStyleFlowChartReportLink link(&d.chart);
    link.UseMetafile = false;
    d.a->SetBkColor(Qt::yellow);
    ASSERT_TRUE(link.ConstructReport());
    // A picture pixel is the chart pixel less the bounds' corner plus the border of 10: (30, 25)
    // is chart (40, 45), and (110, 40) is chart (120, 60), on b's top edge.
    EXPECT_EQ(link.Image().pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(link.Image().pixelColor(30, 25), QColor(Qt::yellow)); // inside object a
    EXPECT_EQ(link.Image().pixelColor(110, 40), QColor(Qt::black)); // the outline of b
}

// Page size in points from the first page's media box.
QSize mediaBox(const QByteArray &pdf)
{
    const qsizetype at = pdf.indexOf("/MediaBox [");
    if (at < 0)
        return {};
    // 11 is the length of "/MediaBox [", so the cut starts after the bracket. "0 0 612 792" gives
    // four numbers, the last two being width and height for a box that starts at 0 0.
    const QList<QByteArray> numbers =
        pdf.mid(at + 11, pdf.indexOf(']', at) - at - 11).simplified().split(' ');
    if (numbers.size() != 4)
        return {};
    return QSize(qRound(numbers[2].toDouble()), qRound(numbers[3].toDouble()));
}

// A failed step is reported but does not stop the test; the bytes are then empty and mediaBox
// returns an invalid size.
QByteArray pdfOf(TChartReportLink &link, const QString &path)
{
    QString error;
    EXPECT_TRUE(link.ConstructReport());
    EXPECT_TRUE(link.PrintToPdf(path, error)) << error.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(ChartReportLinkTest, PrintsToPdfOnItsPage)
{
    QTemporaryDir dir;
    Diagram d;
    TWebStyleFlowChartReportLink designer(&d.chart);
    designer.ReportTitleText = QStringLiteral("Process");
    const QByteArray letter = pdfOf(designer, dir.filePath(QStringLiteral("designer.pdf")));
    EXPECT_TRUE(letter.startsWith("%PDF"));
    // Letter paper: 8.5 by 11 inches at 72 points an inch. A4 below is 595.3 by 841.9 points
    // before rounding.
    EXPECT_EQ(mediaBox(letter), QSize(612, 792));

    TGanttTdxFlowChart gantt;
    gantt.AddBar(0, 10, DayCountOfDate(QDate(2027, 1, 3)), DayCountOfDate(QDate(2027, 1, 9)), false);
    TGanttChartReportLink link(&gantt);
    const QByteArray a4 = pdfOf(link, dir.filePath(QStringLiteral("gantt.pdf")));
    EXPECT_EQ(mediaBox(a4), QSize(595, 842));
    EXPECT_EQ(link.PageLayout().margins(QPageLayout::Millimeter), QMarginsF(12.7, 12.7, 12.7, 12.7));

    QString error;
    EXPECT_FALSE(link.PrintToPdf(dir.filePath(QStringLiteral("missing/gantt.pdf")), error));
    EXPECT_FALSE(error.isEmpty());
}

// The page rasterised at screen resolution shows the picture at its screen size, below the
// 12.7 mm margin and the 6.35 mm header.
TEST(ChartReportLinkTest, PictureKeepsItsScreenSizeOnThePage)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    QTemporaryDir dir;
    TGanttTdxFlowChart gantt;
    gantt.SetLeftBorderSize(100);
    gantt.SetLineHeight(24);
    const double from = DayCountOfDate(QDate(2027, 1, 4));
    gantt.SetDateTo(from + 10);
    gantt.SetDateFrom(from);
    gantt.AddBar(0, 0, from + 1, from + 9, false);
    TGanttChartReportLink link(&gantt);
    QString error;
    ASSERT_TRUE(link.ConstructReport());
    ASSERT_TRUE(link.PrintToPdf(dir.filePath(QStringLiteral("page.pdf")), error));
    ASSERT_EQ(
        QProcess::execute(pdftoppm, {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), dir.filePath(QStringLiteral("page.pdf")),
                                     dir.filePath(QStringLiteral("page"))}),
        0);
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    // A4 at 96 dpi: 210 mm are 793.7 pixels and 297 mm are 1122.5. The 12.7 mm margin is 48 pixels
    // and the 6.35 mm header 24, so the picture starts at y 72.
    ASSERT_EQ(page.size(), QSize(794, 1123));
    const QPoint picture(48, 72); // margin and header at 96 dpi
    // The upper scale band starts past the 10-pixel border and the caption column.
    const QColor band = page.pixelColor(picture + QPoint(10 + 100 + 6, 10 + 6));
    EXPECT_NEAR(band.red(), 0xA6, 8);
    EXPECT_NEAR(band.blue(), 0xF0, 8);
    // Nothing beyond the picture's right edge.
    EXPECT_EQ(page.pixelColor(picture + QPoint(link.PictureSize().width() + 20, 16)), QColor(Qt::white));
}

} // namespace

// The preview shows the chart as it is when the preview opens, not an empty page.
TEST(ChartReportLinkTest, ThePreviewPrintsTheChartAsItIsNow)
{
    Diagram d;
    TWebStyleFlowChartReportLink link(&d.chart);
    // Stays empty if no preview was ever found, which is a different failure from a preview
    // without a picture.
    std::optional<bool> pictured;
    QTimer close;
    // Preview holds this thread until its dialog closes, so the timer has to look for the dialog
    // from inside that loop and close it. It keeps running for the second preview.
    QObject::connect(&close, &QTimer::timeout, [&] {
        auto *preview = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!preview)
            return;
        pictured = link.HasPicture();
        preview->reject();
    });
    close.start(5);
    link.Preview(&d.chart);
    ASSERT_TRUE(pictured.has_value());
    EXPECT_TRUE(*pictured);
    EXPECT_EQ(link.PictureSize(), QSize(140, 70));
    // Objects added since are in the next preview.
    d.chart.CreateObject(200, 100, 40, 20, fcsRectangle);
    pictured.reset();
    link.Preview(&d.chart);
    // The new object ends at x 239 and y 119: 220 by 90 pixels plus the border.
    EXPECT_EQ(link.PictureSize(), QSize(240, 110));
}
