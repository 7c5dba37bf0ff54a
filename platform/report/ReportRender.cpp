/*
 * Draws prepared pages onto any QPainter and, through it, into images, printers and PDF files. The
 * callers work out dots per millimetre for their device, and PageDrawer scales the items, which
 * are in millimetres, by it. Simple one-line texts are collected as glyphs and drawn in batches
 * per font, while everything else is painted at once, so flush must run wherever the order matters
 * and at the end of a page. printReport and PdfFileWriter keep one PageDrawer over all their pages
 * to reuse its glyph tables. A PdfFileWriter takes its pages through addPage and is finished with
 * commit.
 */
#include "ReportRender.h"

#include "ReportError.h"

#include "AtomicSave.h"

#include <QBuffer>
#include <QGlyphRun>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <QRawFont>

#include <map>
#include <tuple>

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

// Prepared pages carry their size in millimetres.
QPageSize pageSizeOf(const PreparedPage &page)
{
    return QPageSize(page.size, QPageSize::Millimeter);
}

// Draws pages, keeping what it learnt of each font's glyphs from page to page.
class PageDrawer
{
public:
    void draw(QPainter &painter, const PreparedPage &page, double dotsPerMm);

private:
    // Glyphs and advances of one font at one size, looked up once per character. Text in the
    // scripts where one character is one glyph (Latin, Greek, Cyrillic) is placed from it
    // without the text layout, which made long reports slow; anything else takes the layout.
    class FontGlyphs
    {
    public:
        // The pixel size is set explicitly so that advances come out in the dots of the device
        // being drawn on, not in those of the size fromFont picked.
        FontGlyphs(const QFont &font, qreal pixelSize) : m_raw(QRawFont::fromFont(font))
        {
            m_raw.setPixelSize(pixelSize);
            m_glyph.assign(kCached, kUnknown);
            m_advance.assign(kCached, 0);
        }

        const QRawFont &rawFont() const { return m_raw; }
        qreal ascent() const { return m_raw.ascent(); }
        qreal lineHeight() const { return m_raw.ascent() + m_raw.descent(); }

        // The width of a text placed glyph by glyph, or a negative value when it needs the layout.
        qreal width(QStringView text)
        {
            if (!m_raw.isValid())
                return -1;
            qreal sum = 0;
            for (QChar c : text) {
                const char16_t u = c.unicode();
                // Turns away what cannot be placed one glyph per character: code units from
                // kCached up (surrogates among them), control characters such as line breaks,
                // combining marks, and characters the font lacks. The range test must come first,
                // as glyphOf indexes the tables with u without checking.
                if (u >= kCached || u < 0x20 || (u >= 0x0300 && u < 0x0370) || glyphOf(u) == 0)
                    return -1;
                // Filled in by the glyphOf call above.
                sum += m_advance[u];
            }
            return sum;
        }

        // Call only after width() accepted the same text: that call bounds the characters and
        // fills both tables, which are read here unchecked.
        void append(QStringView text, QPointF pen, QList<quint32> &glyphs, QList<QPointF> &positions) const
        {
            for (QChar c : text) {
                glyphs.append(m_glyph[c.unicode()]);
                positions.append(pen);
                pen.rx() += m_advance[c.unicode()];
            }
        }

    private:
        static constexpr char16_t kCached = 0x0590;
        // Differs from 0, which records that the font has no usable glyph, so a failed lookup is
        // not repeated.
        static constexpr quint32 kUnknown = 0xFFFFFFFF;

        quint32 glyphOf(char16_t u)
        {
            quint32 &g = m_glyph[u];
            if (g == kUnknown) {
                const QList<quint32> found = m_raw.glyphIndexesForString(QString(QChar(u)));
                // A character that does not map to exactly one glyph counts as missing and sends
                // its text to the layout.
                g = found.size() == 1 ? found.first() : 0;
                if (g != 0)
                    m_advance[u] = m_raw.advancesForGlyphIndexes(found).value(0).x();
            }
            return g;
        }

        QRawFont m_raw;
        std::vector<quint32> m_glyph;
        std::vector<qreal> m_advance;
    };

    FontGlyphs &glyphsOf(const ReportFont &font, qreal pixelSize);
    // The glyphs placed so far and not drawn yet, all of one font.
    void flush(QPainter &painter);

    // The pixel size is part of the key because the advances depend on it. The entries are never
    // removed, so m_pendingFont can point at one of them.
    std::map<std::tuple<QString, double, bool, bool, qreal>, std::unique_ptr<FontGlyphs>> m_fonts;
    FontGlyphs *m_pendingFont = nullptr;
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
};

PageDrawer::FontGlyphs &PageDrawer::glyphsOf(const ReportFont &font, qreal pixelSize)
{
    auto &slot = m_fonts[{font.family, font.size, font.bold, font.italic, pixelSize}];
    if (!slot)
        slot = std::make_unique<FontGlyphs>(fontOf(font), pixelSize);
    return *slot;
}

// Positions are already absolute on the page, hence the zero origin. The pen is set here because
// it gives the glyphs their colour and the items drawn in between change it.
void PageDrawer::flush(QPainter &painter)
{
    // An empty text sets the pending font without adding glyphs, so there may be nothing to draw.
    if (!m_glyphs.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(m_pendingFont->rawFont());
        run.setGlyphIndexes(m_glyphs);
        run.setPositions(m_positions);
        painter.setPen(QPen(Qt::black));
        painter.drawGlyphRun(QPointF(0, 0), run);
        m_glyphs.clear();
        m_positions.clear();
    }
    m_pendingFont = nullptr;
}

// Batched texts reach the page later than shapes that follow them in the item list. That is
// harmless only because shapes are outlines drawn with no brush; a new kind that fills an area has
// to flush first, as pictures do.
void PageDrawer::draw(QPainter &painter, const PreparedPage &page, double dotsPerMm)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A point is 1/72 inch, so at 300 dpi a 10 point font is about 41.7 pixels. This relies on the
    // device's logical resolution agreeing with dotsPerMm.
    const qreal pixelsPerPoint = painter.device()->logicalDpiY() / 72.0;
    const auto px = [&](const QRectF &r) {
        return QRectF(r.x() * dotsPerMm, r.y() * dotsPerMm, r.width() * dotsPerMm, r.height() * dotsPerMm);
    };
    for (const PreparedItem &item : page.items) {
        const QRectF r = px(item.rect);
        // At least one dot wide: a 0.1 mm frame at 3.78 dots per mm would otherwise be 0.38 dots
        // and look faint.
        const QPen pen(Qt::black, std::max(1.0, item.frameWidth * dotsPerMm));
        switch (item.kind) {
        case ObjectKind::Text: {
            const double inset = 0.5 * dotsPerMm;
            const QRectF inner = r.adjusted(inset, 0, -inset, 0);
            FontGlyphs &glyphs = glyphsOf(item.font, item.font.size * pixelsPerPoint);
            // One line that fits its box: placed here and drawn with the page's other such texts.
            const qreal width = item.text.isEmpty() ? 0 : glyphs.width(item.text);
            // The width is -1 when the text needs the layout. Texts too wide or too tall for the
            // box go there too, where they can wrap.
            if (width >= 0 && width <= inner.width() && glyphs.lineHeight() <= r.height()) {
                // A glyph run holds a single font, so the batch ends when the font changes.
                if (m_pendingFont != &glyphs)
                    flush(painter);
                m_pendingFont = &glyphs;
                const qreal x = item.align == TextAlign::Center  ? inner.left() + (inner.width() - width) / 2
                                : item.align == TextAlign::Right ? inner.right() - width
                                                                 : inner.left();
                // Centres the line in the box, then goes down to the baseline: with a box 20 high,
                // a line height of 12 and an ascent of 9 it lies 4 + 9 = 13 below the top.
                const qreal baseline = r.top() + (r.height() - glyphs.lineHeight()) / 2 + glyphs.ascent();
                glyphs.append(item.text, QPointF(x, baseline), m_glyphs, m_positions);
            } else {
                // Earlier texts are drawn first, which keeps the texts in item order.
                flush(painter);
                painter.setPen(pen);
                painter.setFont(fontOf(item.font));
                int flags = Qt::AlignVCenter | Qt::TextWordWrap;
                flags |= item.align == TextAlign::Center  ? Qt::AlignHCenter
                         : item.align == TextAlign::Right ? Qt::AlignRight
                                                          : Qt::AlignLeft;
                painter.drawText(inner, flags, item.text);
            }
            if (item.frame) {
                painter.setPen(pen);
                painter.drawRect(r);
            }
            break;
        }
        case ObjectKind::Line:
            painter.setPen(pen);
            // A line runs along the diagonal of its rectangle, so zero height makes it horizontal
            // and zero width vertical.
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ObjectKind::Rectangle:
            painter.setPen(pen);
            painter.drawRect(r);
            break;
        case ObjectKind::RoundRectangle:
            painter.setPen(pen);
            painter.drawRoundedRect(r, item.radius * dotsPerMm, item.radius * dotsPerMm);
            break;
        case ObjectKind::Picture: {
            // A picture covers what was drawn before it, texts too.
            flush(painter);
            QImage image;
            // Bytes that cannot be decoded as an image draw nothing, but the frame still appears.
            if (image.loadFromData(item.picture))
                painter.drawImage(r, image);
            if (item.frame) {
                painter.setPen(pen);
                painter.drawRect(r);
            }
            break;
        }
        case ObjectKind::CheckBox: {
            painter.setPen(pen);
            // The box is a square on the shorter side, at the left and centred vertically: an area
            // of 4 by 10 gets a 4 by 4 box starting 3 below the top.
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
    // The remaining glyphs belong to this page and have to be drawn before the caller moves the
    // painter to the next one.
    flush(painter);
    painter.restore();
}

} // namespace

// The drawer lives for one call, so the glyph tables are built anew each time; for many pages keep
// a PageDrawer, as printReport does.
void drawPage(QPainter &painter, const PreparedPage &page, double dotsPerMm)
{
    PageDrawer().draw(painter, page, dotsPerMm);
}

QImage renderPage(const PreparedPage &page, int zoomPercent)
{
    // At 100 percent this is 96 dpi, or 3.78 dots per mm, which makes a page 210 mm wide 794
    // pixels.
    const double dotsPerMm = 96.0 / 25.4 * zoomPercent / 100.0;
    QImage image(qMax(1, qRound(page.size.width() * dotsPerMm)),
                 qMax(1, qRound(page.size.height() * dotsPerMm)), QImage::Format_RGB32);
    // Has to be set before drawing, because the draw code sizes fonts from the image's logical
    // resolution. Without it the text would not follow the zoom.
    image.setDotsPerMeterX(qRound(dotsPerMm * 1000));
    image.setDotsPerMeterY(qRound(dotsPerMm * 1000));
    // A new QImage has uninitialised pixels.
    image.fill(Qt::white);
    QPainter painter(&image);
    drawPage(painter, page, dotsPerMm);
    return image;
}

// from and to count pages from 1 and include both ends; 0 or less means the first or the last
// page, and to is cut to the page count.
void printReport(QPrinter &printer, const PreparedReport &report, int from, int to)
{
    if (report.pages.empty())
        return;
    const int first = from > 0 ? from : 1;
    const int last = to > 0 ? std::min<int>(to, int(report.pages.size())) : int(report.pages.size());
    // Puts the origin at the corner of the paper instead of the printable area, matching item
    // coordinates that count from the page's edge.
    printer.setFullPage(true);
    printer.setPageSize(pageSizeOf(report.pages[first - 1]));
    QPainter painter;
    if (!painter.begin(&printer))
        throw ReportError(QStringLiteral("The printer cannot be opened."));
    const double dotsPerMm = printer.resolution() / 25.4;
    PageDrawer drawer;
    for (int p = first; p <= last; ++p) {
        if (p > first) {
            // A page size applies from the next page started, so it is set before newPage, and for
            // the first page before begin.
            printer.setPageSize(pageSizeOf(report.pages[p - 1]));
            printer.newPage();
        }
        drawer.draw(painter, report.pages[p - 1], dotsPerMm);
    }
    painter.end();
}

// The member order matters: writer is constructed on file's device or on nowhere, so both come
// before it, and painter comes after the writer it paints on.
struct PdfFileWriter::Private
{
    Private(const QString &name)
        : fileName(name), file(name), writer(file.device() ? file.device() : &nowhere)
    {}
    // Ends painting while the writer and its device still exist, for a PDF abandoned before
    // commit().
    ~Private()
    {
        if (painter.isActive())
            painter.end();
    }

    ReportError cannotWrite(const QString &why) const
    {
        return ReportError(QStringLiteral("The file \"%1\" cannot be written: %2").arg(fileName, why));
    }

    QString fileName;
    files::AtomicWriter file;
    QBuffer nowhere; // stands in for a file that could not be made; commit() reports it
    QPdfWriter writer;
    QPainter painter;
    QSizeF pageSize;
    double dotsPerMm = 0;
    PageDrawer drawer;
};

PdfFileWriter::PdfFileWriter(const QString &fileName, const QString &title)
    : d(std::make_unique<Private>(fileName))
{
    // Must precede the dotsPerMm calculation below, which reads the resolution back: 300 / 25.4 is
    // about 11.8.
    d->writer.setResolution(300);
    d->writer.setTitle(title);
    d->writer.setCreator(QStringLiteral("MorvaneCRM"));
    d->writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    d->dotsPerMm = d->writer.resolution() / 25.4;
}

PdfFileWriter::~PdfFileWriter() = default;

void PdfFileWriter::addPage(const PreparedPage &page)
{
    if (!d->file.device())
        return; // commit() says why
    // begin() opens the first page itself, so newPage is called only from the second page on. The
    // size is set before either of them.
    if (!d->painter.isActive()) {
        d->writer.setPageSize(pageSizeOf(page));
        if (!d->painter.begin(&d->writer))
            throw d->cannotWrite(QStringLiteral("the PDF cannot be started."));
    } else {
        if (page.size != d->pageSize)
            d->writer.setPageSize(pageSizeOf(page));
        d->writer.newPage();
    }
    d->pageSize = page.size;
    d->drawer.draw(d->painter, page, d->dotsPerMm);
}

void PdfFileWriter::commit()
{
    // With no pages added, painting is started here so that the output is still a complete PDF,
    // with one blank page.
    if (d->file.device() && !d->painter.isActive() && !d->painter.begin(&d->writer))
        throw d->cannotWrite(QStringLiteral("the PDF cannot be started."));
    // Ending the painter writes the closing part of the PDF, so it has to happen before the file
    // is committed.
    if (d->painter.isActive())
        d->painter.end();
    QString error;
    // Also reached when the file could not be made; addPage skipped its pages silently and the
    // failure surfaces here.
    if (!d->file.commit(&error))
        throw d->cannotWrite(error);
}

void writePdf(const PreparedReport &report, const QString &fileName)
{
    PdfFileWriter pdf(fileName, report.name);
    for (const PreparedPage &page : report.pages)
        pdf.addPage(page);
    pdf.commit();
}

} // namespace morvane::report
