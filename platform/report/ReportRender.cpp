#include "ReportRender.h"

#include "ReportError.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>

namespace morvane::report {

namespace {

QFont fontOf(const ReportFont &f)
{
    QFont font(f.family);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    return font;
}

QPageSize pageSizeOf(const PreparedPage &page)
{
    return QPageSize(page.size, QPageSize::Millimeter);
}

} // namespace

void drawPage(QPainter &painter, const PreparedPage &page, double dotsPerMm)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const auto px = [&](const QRectF &r) {
        return QRectF(r.x() * dotsPerMm, r.y() * dotsPerMm, r.width() * dotsPerMm, r.height() * dotsPerMm);
    };
    for (const PreparedItem &item : page.items) {
        const QRectF r = px(item.rect);
        QPen pen(Qt::black, std::max(1.0, item.frameWidth * dotsPerMm));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        switch (item.kind) {
        case ObjectKind::Text: {
            painter.setFont(fontOf(item.font));
            int flags = Qt::AlignVCenter | Qt::TextWordWrap;
            flags |= item.align == TextAlign::Center  ? Qt::AlignHCenter
                     : item.align == TextAlign::Right ? Qt::AlignRight
                                                      : Qt::AlignLeft;
            const double inset = 0.5 * dotsPerMm;
            painter.drawText(r.adjusted(inset, 0, -inset, 0), flags, item.text);
            if (item.frame)
                painter.drawRect(r);
            break;
        }
        case ObjectKind::Line:
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ObjectKind::Rectangle:
            painter.drawRect(r);
            break;
        case ObjectKind::RoundRectangle:
            painter.drawRoundedRect(r, item.radius * dotsPerMm, item.radius * dotsPerMm);
            break;
        case ObjectKind::Picture: {
            QImage image;
            if (image.loadFromData(item.picture))
                painter.drawImage(r, image);
            if (item.frame)
                painter.drawRect(r);
            break;
        }
        case ObjectKind::CheckBox: {
            const double side = std::min(r.width(), r.height());
            const QRectF box(r.x(), r.y() + (r.height() - side) / 2, side, side);
            painter.drawRect(box);
            if (item.checked) {
                painter.drawLine(box.topLeft(), box.bottomRight());
                painter.drawLine(box.topRight(), box.bottomLeft());
            }
            break;
        }
        }
    }
    painter.restore();
}

QImage renderPage(const PreparedPage &page, int zoomPercent)
{
    const double dotsPerMm = 96.0 / 25.4 * zoomPercent / 100.0;
    QImage image(qMax(1, qRound(page.size.width() * dotsPerMm)),
                 qMax(1, qRound(page.size.height() * dotsPerMm)), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    image.fill(Qt::white);
    QPainter painter(&image);
    drawPage(painter, page, dotsPerMm);
    return image;
}

void printReport(QPrinter &printer, const PreparedReport &report, int from, int to)
{
    if (report.pages.empty())
        return;
    const int first = from > 0 ? from : 1;
    const int last = to > 0 ? std::min<int>(to, int(report.pages.size())) : int(report.pages.size());
    printer.setFullPage(true);
    printer.setPageSize(pageSizeOf(report.pages[first - 1]));
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("The printer cannot be opened."));
    const double dotsPerMm = printer.resolution() / 25.4;
    for (int p = first; p <= last; ++p) {
        if (p > first) {
            printer.setPageSize(pageSizeOf(report.pages[p - 1]));
            printer.newPage();
        }
        drawPage(painter, report.pages[p - 1], dotsPerMm);
    }
    painter.end();
}

QByteArray reportToPdf(const PreparedReport &report)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setTitle(report.name);
        writer.setCreator(QStringLiteral("MorvaneCRM"));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!report.pages.empty())
            writer.setPageSize(pageSizeOf(report.pages.front()));
        QPainter painter(&writer);
        const double dotsPerMm = writer.resolution() / 25.4;
        for (std::size_t p = 0; p < report.pages.size(); ++p) {
            if (p > 0) {
                writer.setPageSize(pageSizeOf(report.pages[p]));
                writer.newPage();
            }
            drawPage(painter, report.pages[p], dotsPerMm);
        }
    }
    return bytes;
}

} // namespace morvane::report
