/*
 * Paints a strip of cells that line up with the sections of a tree view's header. It keeps no
 * geometry of its own: each paint reads the header's current order, sizes and scroll position and
 * asks the text callback for every visible column. The connections made in the constructor only
 * schedule that repaint.
 */
#include "SummaryFooter.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTreeView>

namespace morvane::grid {

SummaryFooter::SummaryFooter(QTreeView *view, TextOfColumn text, QWidget *parent)
    : QWidget(parent), m_view(view), m_text(std::move(text))
{
    QHeaderView *header = view->header();
    auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

QSize SummaryFooter::sizeHint() const
{
    return {100, fontMetrics().height() + 6};
}

void SummaryFooter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const QHeaderView *header = m_view->header();
    // The footer is a sibling of the view, not its ancestor: map through the screen.
    const int offset = mapFromGlobal(m_view->viewport()->mapToGlobal(QPoint(0, 0))).x();
    // Walks the sections in screen order, but position, size and text are all looked up by logical
    // index, so a moved column keeps its text.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical))
            continue;
        const QRect cell(offset + header->sectionViewportPosition(logical), 0, header->sectionSize(logical),
                         height());
        painter.setPen(palette().color(QPalette::Mid));
        // drawRect puts the right and bottom lines one pixel outside the rectangle, so a 50 pixel
        // cell is drawn as 49.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignRight,
                         painter.fontMetrics().elidedText(m_text(logical), Qt::ElideRight, cell.width() - 6));
    }
}

} // namespace morvane::grid
