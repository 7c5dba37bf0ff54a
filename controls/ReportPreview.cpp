/*
 * Shows the pages of a prepared report in a scrolling view, in rows of one or two, and draws them
 * at the current zoom. The scroll bar values are pixel offsets into one content area whose page
 * positions come from pageRect(); painting, page navigation and scroll ranges rest on the same
 * geometry. A change of report, zoom or column count must therefore be followed by
 * updateScrollBars() and a repaint. Rendered pages are cached by page number, so the cache is
 * emptied whenever the report or the zoom changes.
 */
#include "ReportPreview.h"

#include "ReportRender.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

namespace {
constexpr int Gap = 10;          // pixels around and between pages
constexpr int CachedPages = 8;   // drawn pages kept for repaints
constexpr double ScreenDpi = 96; // the zoom's 100 % is the page's size at this resolution
} // namespace

ReportPreview::ReportPreview(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Needed for Page Up and Page Down to reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
}

// Starts at the top of the new report; zoom and columns stay as they were.
void ReportPreview::setReport(morvane::report::PreparedReport report)
{
    m_report = std::move(report);
    m_cache.clear();
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// Raises values below 1 to 1 and keeps the current page in view. An unchanged zoom returns early,
// without a signal.
void ReportPreview::setZoom(int percent)
{
    percent = std::max(1, percent);
    if (percent == m_zoom)
        return;
    // Read before the zoom changes, because the scroll value is in pixels of the old page size.
    const int page = currentPage();
    m_zoom = percent;
    m_cache.clear();
    // The ranges come first, as the scroll bar would clamp the new position to the old range.
    updateScrollBars();
    setCurrentPage(page);
    viewport()->update();
    emit zoomChanged(m_zoom);
}

void ReportPreview::decreaseZoom()
{
    // Keeps the result at 5 or more: 15 becomes 5, while 14 stays.
    if (m_zoom >= 15)
        setZoom(m_zoom - 10);
}

void ReportPreview::increaseZoom()
{
    setZoom(m_zoom + 10);
}

namespace {
QSizeF firstPageMm(const morvane::report::PreparedReport &report)
{
    // An empty report is treated as one A4 page, so fitZoom() has a length to divide by.
    return report.pages.empty() ? QSizeF(210, 297) : report.pages.front().size;
}
// Largest whole percentage at which the length fits. 297 mm is 1122.5 px at 100 %, so 900 px allow
// 80.2, cut to 80. A view smaller than its gaps gives 1.
int fitZoom(double availablePx, double lengthMm)
{
    return std::max(1, int(availablePx * 100.0 / (lengthMm * ScreenDpi / 25.4)));
}
} // namespace

void ReportPreview::showOnePage()
{
    m_columns = 1;
    const QSizeF mm = firstPageMm(m_report);
    setZoom(std::min(fitZoom(viewport()->height() - 2 * Gap, mm.height()),
                     fitZoom(viewport()->width() - 2 * Gap, mm.width())));
    // Repeated here because setZoom() does nothing when the zoom stays the same, though the column
    // count may have changed.
    updateScrollBars();
    viewport()->update();
}

void ReportPreview::showTwoPages()
{
    m_columns = 2;
    const QSizeF mm = firstPageMm(m_report);
    // Two pages side by side have three gaps: left, middle and right.
    setZoom(std::min(fitZoom(viewport()->height() - 2 * Gap, mm.height()),
                     fitZoom((viewport()->width() - 3 * Gap) / 2.0, mm.width())));
    updateScrollBars();
    viewport()->update();
}

void ReportPreview::showPageWidth()
{
    m_columns = 1;
    setZoom(fitZoom(viewport()->width() - 2 * Gap, firstPageMm(m_report).width()));
    updateScrollBars();
    viewport()->update();
}

// Page size in pixels at the current zoom: 210 x 297 mm at 50 % gives 397 x 561. The index must be
// valid.
QSize ReportPreview::pageSizePx(int page) const
{
    const QSizeF mm = m_report.pages[std::size_t(page)].size;
    const double dotsPerMm = ScreenDpi / 25.4 * m_zoom / 100.0;
    return QSize(qRound(mm.width() * dotsPerMm), qRound(mm.height() * dotsPerMm));
}

// The first page sets the height of every row, with the gap below it included. It is 0 for an
// empty report, so currentPage() checks for that before dividing.
int ReportPreview::rowHeight() const
{
    return m_report.pages.empty() ? 0 : pageSizePx(0).height() + Gap;
}

// Pages fill the rows from left to right: with two columns, page 3 is in column 1 of row 1, both
// counted from 0.
QRect ReportPreview::pageRect(int page) const
{
    const QSize size = pageSizePx(page);
    const int column = page % m_columns;
    return QRect(Gap + column * (size.width() + Gap), Gap + page / m_columns * rowHeight(), size.width(),
                 size.height());
}

void ReportPreview::updateScrollBars()
{
    if (m_report.pages.empty()) {
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    // Rounds up, so 5 pages in two columns take 3 rows.
    const int rows = (pageCount() + m_columns - 1) / m_columns;
    const int contentHeight = Gap + rows * rowHeight();
    const int contentWidth = Gap + m_columns * (pageSizePx(0).width() + Gap);
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

int ReportPreview::currentPage() const
{
    if (m_report.pages.empty())
        return 0;
    // Half a row is added so that the nearest row counts. With rows of 571 px, offset 285 is still
    // row 0 and 286 is row 1.
    const int row = (verticalScrollBar()->value() + rowHeight() / 2) / rowHeight();
    return std::clamp(row * m_columns, 0, pageCount() - 1);
}

void ReportPreview::setCurrentPage(int page)
{
    if (m_report.pages.empty())
        return;
    page = std::clamp(page, 0, pageCount() - 1);
    // The scroll bar limits the value to its range, so the last pages may not reach the top of the
    // view.
    verticalScrollBar()->setValue(pageRect(page).top() - Gap);
}

// Renders a page on first use. A full cache is emptied as a whole, so the returned reference must
// be used before the next call.
const QImage &ReportPreview::pageImage(int page)
{
    auto it = m_cache.find(page);
    if (it == m_cache.end()) {
        if (int(m_cache.size()) >= CachedPages)
            m_cache.clear();
        it = m_cache.emplace(page, morvane::report::renderPage(m_report.pages[std::size_t(page)], m_zoom))
                 .first;
    }
    return it->second;
}

void ReportPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    if (m_report.pages.empty())
        return;
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect visible(offset, viewport()->size());
    for (int page = 0; page < pageCount(); ++page) {
        const QRect r = pageRect(page);
        // Page tops never decrease with the page number, so the pages after this one are below the
        // view as well.
        if (r.top() > visible.bottom())
            break;
        if (!r.intersects(visible))
            continue;
        const QRect onScreen = r.translated(-offset);
        // The shadow is drawn first, so the page covers all but 3 px of it at the right and
        // bottom.
        painter.fillRect(onScreen.translated(3, 3), QColor(0, 0, 0, 90));
        painter.drawImage(onScreen.topLeft(), pageImage(page));
    }
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The zoom stays the same, even if it was chosen to fit the former size.
    updateScrollBars();
}

void ReportPreview::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageUp:
        // Moves by a whole row; setCurrentPage() clamps the target, so no bounds are checked here.
        setCurrentPage(ctrl ? 0 : currentPage() - m_columns);
        return;
    case Qt::Key_PageDown:
        setCurrentPage(ctrl ? pageCount() - 1 : currentPage() + m_columns);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}
