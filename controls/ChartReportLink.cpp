/*
 * Captures a chart as a recorded picture or a bitmap and lays it out on a page under a centred
 * title. ConstructReport measures the chart with the virtual PictureBounds, paints it and stores
 * the picture and its size; Render works from those stored results and draws just the title when
 * no picture was built. PrintToPdf prints what was last built, while Preview builds first. The
 * subclasses choose the page size.
 */
#include "ChartReportLink.h"

#include "WebFlowChart.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

namespace {

constexpr double marginMm = 12.7;
constexpr double headerMm = 6.35;

// Both corners of a QRect lie inside it, so a level line from (0, 5) to (10, 5) is still one pixel
// high and passes the isEmpty test in PictureBounds.
QRect pointsBounds(const std::vector<QPoint> &points)
{
    if (points.size() < 2)
        return {};
    if (points.size() == 2)
        return QRect(points[0], points[1]).normalized();
    return QPolygon(QList<QPoint>(points.begin(), points.end())).boundingRect();
}

} // namespace

TChartReportLink::TChartReportLink(TWebStyleCustomFlowChart *chart, const QPageSize &page)
    : FPageLayout(page, QPageLayout::Portrait, QMarginsF(marginMm, marginMm, marginMm, marginMm),
                  QPageLayout::Millimeter)
{
    SetComponent(chart);
}

// The chart is not owned. Its colour is read once, here, so a later change of the chart's
// background needs another call or a direct change of TransparentColor.
void TChartReportLink::SetComponent(TWebStyleCustomFlowChart *chart)
{
    FComponent = chart;
    if (chart)
        TransparentColor = chart->Color();
}

QRect TChartReportLink::PictureBounds() const
{
    QRect bounds;
    if (!FComponent)
        return bounds;
    const QPoint scroll(FComponent->LeftEdge(), FComponent->TopEdge());
    const auto connectionBounds = [&](const TWebStyleFcConnection *c) {
        std::vector<QPoint> points = FComponent->DisplayPoints(c);
        for (QPoint &p : points)
            p -= scroll;
        return pointsBounds(points);
    };
    // An empty rectangle that is not null would still stretch the union, so such rectangles are
    // left out.
    const auto add = [&](const QRect &r) {
        if (!r.isEmpty())
            bounds |= r;
    };
    for (int i = 0; i < FComponent->GetObjectCount(); ++i) {
        const TWebStyleFcObject *object = FComponent->GetObjectValue(i);
        // A hidden object takes its own links out of the bounds too; the chart-wide connections
        // below are counted regardless.
        if (!object->Visible())
            continue;
        add(FComponent->DisplayRect(object).translated(-scroll));
        for (int k = 0; k < object->GetLinkCount(); ++k)
            add(connectionBounds(object->GetLink(k)));
    }
    for (int i = 0; i < FComponent->GetConnectionCount(); ++i)
        add(connectionBounds(FComponent->GetConnectionValue(i)));
    return bounds.isEmpty() ? QRect(0, 0, 0, 0) : bounds;
}

bool TChartReportLink::ConstructReport()
{
    // Old results are dropped first, so a build that stops early leaves no stale picture behind.
    FHasPicture = false;
    FPicture = QPicture();
    FImage = QImage();
    if (!FComponent || FComponent->GetObjectCount() == 0)
        return false;

    TWebStyleFcObject *selected = FComponent->GetSelectedObject();
    const int topEdge = FComponent->TopEdge();
    // Selection marks must not get into the picture, and PictureBounds subtracts the top edge, so
    // both are reset before measuring and put back after painting.
    FComponent->ClearSelection();
    FComponent->SetTopEdge(0);

    const QRect r = PictureBounds().adjusted(-10, -10, 10, 10);
    FPictureSize = r.size();
    // Moves the painted area to the picture's corner. With LeftEdge 30 and the leftmost object at
    // chart x 100, the bounds start at 70, r.left() is 60 and the shift is -90, so the object
    // lands at 10, just inside the margin.
    const QPoint origin(-std::max(r.left(), -10) - FComponent->LeftEdge(),
                        -std::max(r.top(), -10) - FComponent->TopEdge());
    const auto paint = [&](QPainter &p) {
        p.translate(origin);
        FComponent->PaintChart(p, QRectF(r), true);
    };
    if (UseMetafile) {
        QPainter p(&FPicture);
        p.setClipRect(QRect(QPoint(0, 0), r.size()));
        paint(p);
    } else {
        FImage = QImage(r.size(), QImage::Format_ARGB32);
        FImage.fill(Transparent ? TransparentColor : Color);
        {
            // The inner block ends the painter before scanLine() edits the pixels directly.
            QPainter p(&FImage);
            paint(p);
        }
        if (Transparent) {
            // rgb() is fully opaque and the match is exact: blended edge pixels keep their colour,
            // while shapes filled with the key colour become see-through as well.
            const QRgb key = TransparentColor.rgb();
            for (int y = 0; y < FImage.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(FImage.scanLine(y));
                for (int x = 0; x < FImage.width(); ++x)
                    if (line[x] == key)
                        line[x] = qRgba(0, 0, 0, 0);
            }
        }
    }

    if (selected)
        FComponent->Select(selected, true);
    FComponent->SetTopEdge(topEdge);
    FHasPicture = true;
    return true;
}

bool TChartReportLink::Render(QPagedPaintDevice &device, QString &error)
{
    device.setPageLayout(FPageLayout);
    QPainter p;
    if (!p.begin(&device)) {
        error = QStringLiteral("The page device could not be opened for writing.");
        return false;
    }
    const QRect page = FPageLayout.paintRectPixels(device.logicalDpiX());
    const QRect body(0, 0, page.width(), page.height());
    // 25.4 mm make an inch, so the header is a quarter inch, 300 pixels at 1200 dpi. The same
    // height is kept free at the bottom.
    const int header = int(headerMm / 25.4 * device.logicalDpiX());
    p.setFont(QFont(p.font().family(), 10));
    p.drawText(QRect(body.left(), body.top(), body.width(), header), Qt::AlignCenter, ReportTitleText);
    const QRect content = body.adjusted(0, header, 0, -header);
    if (FHasPicture && !FPictureSize.isEmpty()) {
        // Screen pixels to device pixels, shrunk further when the picture is wider than the page.
        const double screen = device.logicalDpiX() / 96.0;
        // On the 215.9 mm page at 1200 dpi the content is 9000 pixels wide, so a picture 1000
        // pixels wide gets at most 9 instead of 12.5.
        const double scale = std::min({screen, double(content.width()) / FPictureSize.width(),
                                       double(content.height()) / FPictureSize.height()});
        const QRect cell(content.topLeft(),
                         QSize(int(FPictureSize.width() * scale), int(FPictureSize.height() * scale)));
        if (!Transparent)
            p.fillRect(cell, Color);
        p.save();
        p.translate(cell.topLeft());
        // UseMetafile must be as it was in ConstructReport, because just one of FPicture and
        // FImage was filled.
        if (UseMetafile) {
            // A recorded picture already grows by the device's resolution over its own.
            p.scale(scale * FPicture.logicalDpiX() / device.logicalDpiX(),
                    scale * FPicture.logicalDpiY() / device.logicalDpiY());
            p.drawPicture(0, 0, FPicture);
        } else {
            p.scale(scale, scale);
            p.drawImage(0, 0, FImage);
        }
        p.restore();
        if (DrawBorder) {
            p.setPen(BorderColor);
            // An outline reaches one pixel past the given width and height, hence the shrink by
            // one.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
    return p.end();
}

bool TChartReportLink::PrintToPdf(const QString &fileName, QString &error)
{
    const QFileInfo info(fileName);
    if (!info.absoluteDir().exists() || (info.exists() && !info.isWritable())) {
        error = QStringLiteral("The file \"%1\" cannot be written.").arg(fileName);
        return false;
    }
    QPdfWriter writer(fileName);
    writer.setTitle(ReportTitleText);
    // Render's general message is replaced by one that names the file.
    if (!Render(writer, error)) {
        error = QStringLiteral("The file \"%1\" cannot be written.").arg(fileName);
        return false;
    }
    return true;
}

void TChartReportLink::Preview(QWidget *parent)
{
    // Built anew each time: the chart may have changed since the last preview.
    ConstructReport();
    QPrinter printer;
    printer.setPageLayout(FPageLayout);
    QPrintPreviewDialog dialog(&printer, parent);
    // The dialog can ask for pages repeatedly; each request draws the picture built above without
    // painting the chart again.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [this](QPrinter *target) {
        QString error;
        Render(*target, error);
    });
    dialog.exec();
}

TWebStyleFlowChartReportLink::TWebStyleFlowChartReportLink(TWebStyleCustomFlowChart *chart)
    : TChartReportLink(chart, QPageSize(QSizeF(215.9, 279.4), QPageSize::Millimeter))
{}

TGanttChartReportLink::TGanttChartReportLink(TWebStyleCustomFlowChart *chart)
    : TChartReportLink(chart, QPageSize(QPageSize::A4))
{}

QRect TGanttChartReportLink::PictureBounds() const
{
    QRect bounds = TChartReportLink::PictureBounds();
    // setLeft and setTop move just those edges: bounds from (80, 40) to (500, 300) become (0, 0)
    // to (500, 300).
    bounds.setLeft(0);
    bounds.setTop(0);
    return bounds;
}
