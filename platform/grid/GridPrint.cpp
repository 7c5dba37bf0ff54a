#include "GridPrint.h"

#include "CellText.h"
#include "GridError.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRawFont>

#include <algorithm>
#include <numeric>
#include <vector>

namespace morvane::grid {

namespace {

// Numbers, dates and the like print on one line; only text wraps.
bool unbreakable(const QVariant &v)
{
    return !v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray;
}

bool rightAligned(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return v.typeId() >= QMetaType::User; // amounts
    }
}

QString printedText(const QVariant &v)
{
    QString text = cellText(v);
    if (text.contains(u'\r'))
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return text;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Text widths and glyphs from a cache per character: shaping and laying out every cell is what
// made printing slow. Text in the scripts where one character is one glyph (Latin, Greek,
// Cyrillic) takes the cache; any other text is measured and drawn whole by the font engine.
class Metrics
{
public:
    Metrics(const QFont &font, QPaintDevice *device)
        : m_fm(font, device), m_raw(QRawFont::fromFont(font)), m_glyph(kCached, kUnknown),
          m_advance(kCached, 0)
    {
        m_raw.setPixelSize(font.pointSizeF() * device->logicalDpiY() / 72.0);
    }

    const QFontMetricsF &fm() const { return m_fm; }
    const QRawFont &rawFont() const { return m_raw; }
    qreal height() const { return m_fm.height(); }
    qreal ascent() const { return m_fm.ascent(); }

    // False when the text needs the font engine.
    bool cached(QStringView text) const
    {
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u >= kCached || (u >= 0x0300 && u < 0x0370) || glyphOf(u) == 0)
                return false;
        }
        return true;
    }

    qreal width(QStringView text) const
    {
        if (!cached(text))
            return m_fm.horizontalAdvance(text.toString());
        qreal sum = 0;
        for (QChar c : text)
            sum += m_advance[c.unicode()];
        return sum;
    }

    // Appends the glyphs of a cached text drawn from the pen position.
    void appendGlyphs(QStringView text, QPointF pen, QList<quint32> &glyphs, QList<QPointF> &positions) const
    {
        for (QChar c : text) {
            glyphs.append(m_glyph[c.unicode()]);
            positions.append(pen);
            pen.rx() += m_advance[c.unicode()];
        }
    }

    qreal widestLine(const QString &text) const
    {
        if (!text.contains(u'\n'))
            return width(text);
        qreal widest = 0;
        for (const auto &line : QStringView(text).split(u'\n'))
            widest = std::max(widest, width(line));
        return widest;
    }

private:
    static constexpr char16_t kCached = 0x0590;
    static constexpr quint32 kUnknown = 0xFFFFFFFF;

    quint32 glyphOf(char16_t u) const
    {
        quint32 &g = m_glyph[u];
        if (g == kUnknown) {
            const QChar c(u);
            const QList<quint32> found = m_raw.glyphIndexesForString(QString(c));
            g = found.size() == 1 ? found.first() : 0;
            if (g != 0)
                m_advance[u] = m_raw.advancesForGlyphIndexes(found).value(0).x();
        }
        return g;
    }

    QFontMetricsF m_fm;
    QRawFont m_raw;
    mutable std::vector<quint32> m_glyph;
    mutable std::vector<qreal> m_advance;
};

// Widest line of a text and widest word (what wrapping cannot split).
struct Extent
{
    qreal natural = 0;
    qreal word = 0;
};

// Raises the column's extent by a cell; words are measured only when the whole text is wider
// than the widest word so far, as no word of a narrower text can be wider.
void extend(Extent &extent, const Metrics &metrics, const QString &text, bool whole)
{
    const qreal natural = metrics.widestLine(text);
    extent.natural = std::max(extent.natural, natural);
    if (whole) {
        extent.word = std::max(extent.word, natural);
        return;
    }
    if (natural <= extent.word)
        return;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || isBlank(text.at(i));
        if (!blank && start < 0)
            start = i;
        if (blank && start >= 0) {
            extent.word = std::max(extent.word, metrics.width(QStringView(text).mid(start, i - start)));
            start = -1;
        }
    }
}

// Widths that fit the page, which the caller made wide enough for every column's least width:
// natural widths when they fit; else every column gets what it cannot do without (its widest
// value or word) and the text columns share the rest.
std::vector<qreal> fitWidths(const std::vector<qreal> &natural, const std::vector<qreal> &least,
                             qreal available)
{
    const std::size_t n = natural.size();
    const qreal naturalSum = std::accumulate(natural.begin(), natural.end(), 0.0);
    if (naturalSum <= available)
        return natural;
    const qreal leastSum = std::accumulate(least.begin(), least.end(), 0.0);
    // Columns that want less than an equal share of the rest get all they want; the others
    // share what is left equally.
    std::vector<qreal> widths = least;
    std::vector<std::size_t> open;
    for (std::size_t c = 0; c < n; ++c) {
        if (natural[c] > least[c])
            open.push_back(c);
    }
    qreal spare = std::max<qreal>(0, available - leastSum);
    while (!open.empty()) {
        const qreal share = spare / qreal(open.size());
        std::vector<std::size_t> still;
        for (std::size_t c : open) {
            const qreal want = natural[c] - widths[c];
            if (want <= share) {
                widths[c] = natural[c];
                spare -= want;
            } else {
                still.push_back(c);
            }
        }
        if (still.size() == open.size()) {
            for (std::size_t c : still)
                widths[c] += share;
            break;
        }
        open = std::move(still);
    }
    return widths;
}

class PagePrinter
{
public:
    PagePrinter(const PrintRows &rows, QPagedPaintDevice &device)
        : m_rows(rows), m_device(device), m_font(printFont()), m_bold(boldOf(m_font)),
          m_plain(m_font, &device), m_strong(m_bold, &device)
    {
        m_pad = m_plain.height() * 0.3;
    }

    // Portrait, unless the columns as wide as their contents are wider than a portrait page.
    QPageLayout::Orientation fittingOrientation()
    {
        measure();
        QPageLayout layout = m_device.pageLayout();
        layout.setOrientation(QPageLayout::Portrait);
        const qreal portraitWidth = layout.paintRectPixels(m_device.logicalDpiX()).width();
        const qreal natural = std::accumulate(m_natural.begin(), m_natural.end(), 0.0);
        return natural > portraitWidth ? QPageLayout::Landscape : QPageLayout::Portrait;
    }

    void print(const QString &pageFooter)
    {
        measure();
        // Columns too wide for the page even with their text wrapped between words are scaled
        // down together, fonts and all, rather than broken inside words.
        const qreal least = std::accumulate(m_least.begin(), m_least.end(), 0.0);
        m_scale = least > m_device.width() ? m_device.width() / least : 1.0;
        m_page = QRectF(0, 0, m_device.width() / m_scale, m_device.height() / m_scale);
        m_widths = fitWidths(m_natural, m_least, m_page.width());
        QPainter painter;
        if (!painter.begin(&m_device))
            throw GridError(QStringLiteral("The printer cannot be opened"));
        m_painter = &painter;
        painter.scale(m_scale, m_scale);
        painter.setPen(QPen(Qt::black, 0));
        startPage(true);
        std::vector<QVariant> values(static_cast<std::size_t>(columnCount()));
        for (int r = 0; r < m_rows.count; ++r) {
            for (int c = 0; c < columnCount(); ++c)
                values[std::size_t(c)] = m_rows.value(r, c);
            drawRow(values, false);
        }
        if (!m_rows.footer.isEmpty()) {
            for (int c = 0; c < columnCount(); ++c)
                values[std::size_t(c)] = m_rows.footer.value(c);
            drawRow(values, true);
        }
        closeTable();
        if (!pageFooter.isEmpty()) {
            const QRectF box(m_page.left(), 0, m_page.width(), 1e9);
            const qreal h = m_plain.fm().boundingRect(box, Qt::TextWordWrap, pageFooter).height() + m_pad;
            if (m_y + h > m_page.bottom())
                startPage(false);
            useFont(false);
            painter.drawText(QRectF(m_page.left(), m_y + m_pad, m_page.width(), h), Qt::TextWordWrap,
                             pageFooter);
        }
        painter.end();
    }

private:
    struct Cell
    {
        QString text;
        int flags = 0;
        bool oneLine = true;
        qreal width = 0; // of a one-line text
    };

    static QFont printFont()
    {
        QFont font;
        font.setPointSizeF(8);
        return font;
    }

    static QFont boldOf(QFont font)
    {
        font.setBold(true);
        return font;
    }

    int columnCount() const { return int(m_rows.headers.size()); }

    // The natural and the least width of every column, measured once.
    void measure()
    {
        if (m_measured)
            return;
        m_measured = true;
        std::vector<Extent> extents(static_cast<std::size_t>(columnCount()));
        for (int c = 0; c < columnCount(); ++c)
            extend(extents[std::size_t(c)], m_strong, m_rows.headers.at(c), false);
        for (int r = 0; r < m_rows.count; ++r) {
            for (int c = 0; c < columnCount(); ++c) {
                const QVariant v = m_rows.value(r, c);
                if (!v.isNull())
                    extend(extents[std::size_t(c)], m_plain, printedText(v), unbreakable(v));
            }
        }
        for (int c = 0; c < int(m_rows.footer.size()) && c < columnCount(); ++c)
            extend(extents[std::size_t(c)], m_strong, m_rows.footer.at(c), false);
        // A little slack, so that text measured to fit is not wrapped when drawn.
        const qreal padding = 2 * m_pad + m_plain.fm().averageCharWidth() / 2;
        m_natural.clear();
        m_least.clear();
        for (const Extent &e : extents) {
            m_natural.push_back(e.natural + padding);
            m_least.push_back(e.word + padding);
        }
    }

    void useFont(bool bold)
    {
        if (m_fontBold != int(bold)) {
            m_painter->setFont(bold ? m_bold : m_font);
            m_fontBold = int(bold);
        }
    }

    // Lays out a row's cells and returns its height.
    qreal layOut(const std::vector<QVariant> &values, bool bold, std::vector<Cell> &cells) const
    {
        const Metrics &metrics = bold ? m_strong : m_plain;
        cells.resize(values.size());
        qreal height = metrics.height();
        for (std::size_t c = 0; c < values.size(); ++c) {
            Cell &cell = cells[c];
            const QVariant &v = values[c];
            cell.text = bold ? v.toString() : printedText(v);
            const int align = (rightAligned(v) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
            const qreal inner = m_widths[c] - 2 * m_pad;
            cell.width = cell.text.contains(u'\n') ? inner + 1 : metrics.width(cell.text);
            cell.oneLine = cell.width <= inner || (unbreakable(v) && !bold);
            if (cell.oneLine) {
                cell.flags = align | Qt::TextSingleLine;
                continue;
            }
            cell.flags = align | Qt::TextWordWrap;
            height = std::max(
                height, metrics.fm().boundingRect(QRectF(0, 0, inner, 1e9), cell.flags, cell.text).height());
        }
        return height + 2 * m_pad;
    }

    void drawRow(const std::vector<QVariant> &values, bool bold)
    {
        const qreal height = layOut(values, bold, m_cells);
        if (m_y + height > m_page.bottom() && m_y > m_firstRowY)
            startPage(false);
        drawCells(m_cells, height, bold);
    }

    void drawCells(const std::vector<Cell> &cells, qreal height, bool bold)
    {
        useFont(bold);
        const Metrics &metrics = bold ? m_strong : m_plain;
        qreal x = m_page.left();
        m_glyphs.clear();
        m_positions.clear();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Cell &cell = cells[c];
            const QRectF box(x, m_y, m_widths[c], height);
            if (bold)
                m_painter->fillRect(box, QColor(0xE0, 0xE0, 0xE0));
            if (cell.oneLine) {
                // One line: its glyphs join the row's run, placed without the layout engine.
                const qreal left =
                    (cell.flags & Qt::AlignRight) ? box.right() - m_pad - cell.width : x + m_pad;
                const QPointF pen(left, m_y + m_pad + metrics.ascent());
                if (metrics.cached(cell.text))
                    metrics.appendGlyphs(cell.text, pen, m_glyphs, m_positions);
                else
                    m_painter->drawText(pen, cell.text);
            } else {
                m_painter->drawText(box.adjusted(m_pad, m_pad, -m_pad, -m_pad), cell.flags, cell.text);
            }
            x += m_widths[c];
        }
        if (!m_glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(metrics.rawFont());
            run.setGlyphIndexes(m_glyphs);
            run.setPositions(m_positions);
            m_painter->drawGlyphRun(QPointF(0, 0), run);
        }
        m_y += height;
        m_painter->drawLine(QLineF(m_page.left(), m_y, m_page.left() + m_total, m_y));
    }

    // The column rules of the page's table, drawn once per page rather than per cell.
    void closeTable()
    {
        QList<QLineF> rules;
        qreal x = m_page.left();
        rules.append(QLineF(x, m_tableTop, x, m_y));
        for (qreal w : m_widths) {
            x += w;
            rules.append(QLineF(x, m_tableTop, x, m_y));
        }
        m_painter->drawLines(rules);
    }

    // The title and the column headers on top of every page.
    void startPage(bool first)
    {
        if (!first) {
            closeTable();
            if (!m_device.newPage())
                throw GridError(QStringLiteral("The printer cannot start a new page"));
        }
        m_total = std::accumulate(m_widths.begin(), m_widths.end(), 0.0);
        m_y = m_page.top();
        if (!m_rows.title.isEmpty()) {
            QFont title = m_bold;
            title.setPointSizeF(m_font.pointSizeF() * 1.5);
            m_painter->setFont(title);
            m_fontBold = -1;
            const QFontMetricsF fm(title, &m_device);
            m_painter->drawText(QRectF(m_page.left(), m_y, m_page.width(), fm.height()), Qt::TextSingleLine,
                                fm.elidedText(m_rows.title, Qt::ElideRight, m_page.width()));
            m_y += fm.height() + m_pad;
        }
        m_tableTop = m_y;
        m_painter->drawLine(QLineF(m_page.left(), m_y, m_page.left() + m_total, m_y));
        const std::vector<QVariant> headers(m_rows.headers.begin(), m_rows.headers.end());
        std::vector<Cell> cells;
        drawCells(cells, layOut(headers, true, cells), true);
        m_firstRowY = m_y;
    }

    const PrintRows &m_rows;
    QPagedPaintDevice &m_device;
    QFont m_font, m_bold;
    Metrics m_plain, m_strong;
    qreal m_pad = 0;
    bool m_measured = false;
    std::vector<qreal> m_natural, m_least;
    qreal m_scale = 1;
    QRectF m_page; // in the painter's units, which the scale makes larger than the device's
    std::vector<qreal> m_widths;
    qreal m_total = 0;
    QPainter *m_painter = nullptr;
    int m_fontBold = -1; // font set on the painter: -1 none of ours
    qreal m_y = 0, m_firstRowY = 0, m_tableTop = 0;
    std::vector<Cell> m_cells;
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
};

} // namespace

PrintRows printRowsOf(const GridTable &table)
{
    PrintRows rows;
    rows.title = table.title;
    rows.headers = table.headers;
    rows.footer = table.footer;
    rows.count = int(table.rows.size());
    rows.value = [&table](int row, int column) {
        const auto &values = table.rows[std::size_t(row)];
        return std::size_t(column) < values.size() ? values[std::size_t(column)] : QVariant();
    };
    return rows;
}

QPageLayout::Orientation fittingOrientation(const PrintRows &rows, QPagedPaintDevice &device)
{
    return PagePrinter(rows, device).fittingOrientation();
}

void printRows(const PrintRows &rows, const QString &pageFooter, QPagedPaintDevice &device)
{
    PagePrinter(rows, device).print(pageFooter);
}

void printTable(const GridTable &table, const QString &pageFooter, QPrinter &printer)
{
    printRows(printRowsOf(table), pageFooter, printer);
}

void showPrintPreview(const PrintRows &rows, const QString &pageFooter, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Chosen before the dialog, which shows the printer's orientation and lets the user turn it.
    printer.setPageOrientation(fittingOrientation(rows, printer));
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(rows.title);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter *p) { printRows(rows, pageFooter, *p); });
    preview.exec();
}

} // namespace morvane::grid
