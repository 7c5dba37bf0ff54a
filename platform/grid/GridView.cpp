/*
 * Tree view that paints level bands beside nested rows and takes both ends of drag and drop as
 * functions from its user. Setting a function turns that side on, an empty one turns it off. While
 * a drag moves, offerDrop asks the handler about the node under the cursor and keeps an accepted
 * one as the drop mark, which paintEvent frames; on a drop the same call tells the handler so and
 * clears the mark.
 */
#include "GridView.h"

#include "GridDrag.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>

namespace morvane::grid {

GridView::GridView(QWidget *parent) : QTreeView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The tree measures one row and uses its height for all, so every row must be equally high.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void GridView::keyboardSearch(const QString &search)
{
    if (m_autoSearch)
        QTreeView::keyboardSearch(search);
}

void GridView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    emit focusChanged();
}

void GridView::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    emit focusChanged();
}

void GridView::setDragData(DragData data)
{
    m_dragData = std::move(data);
    setDragEnabled(bool(m_dragData));
}

void GridView::setDropHandler(DropHandler handler)
{
    m_dropHandler = std::move(handler);
    setAcceptDrops(bool(m_dropHandler));
    // Drag events arrive at the viewport, so it has to accept drops as well as the view.
    viewport()->setAcceptDrops(bool(m_dropHandler));
}

void GridView::setLevelColor(LevelColor color)
{
    m_levelColor = std::move(color);
    viewport()->update();
}

void GridView::drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const
{
    // A flat row has no band; a row under groups or parents has one per level above it and its own.
    const bool nested = index.parent().isValid() || model()->hasChildren(index);
    // With an indentation of 0 the loop below would never end. An indentation of 20 in a rect 60
    // wide gives levels 0, 1 and 2 at offsets 0, 20 and 40.
    if (m_levelColor && indentation() > 0 && nested) {
        for (int level = 0; level * indentation() < rect.width(); ++level)
            painter->fillRect(
                QRect(rect.left() + level * indentation(), rect.top(), indentation(), rect.height()),
                m_levelColor(level));
    }
    // Drawn after the bands, which would otherwise cover the branch lines and arrows.
    QTreeView::drawBranches(painter, rect, index);
}

void GridView::startDrag(Qt::DropActions)
{
    std::unique_ptr<QMimeData> data(m_dragData ? m_dragData() : nullptr);
    if (!data)
        return;
    // Our own drag: the base class would remove the rows from the model after a move.
    GridDragSession session(this, std::move(data));
    session.exec();
}

bool GridView::offerDrop(const QMimeData &data, QObject *source, const QPoint &pos, bool drop)
{
    const QModelIndex node = indexAt(pos);
    const bool taken = m_dropHandler && node.isValid() && m_dropHandler(data, source, node, drop);
    // Column 0 stands for the whole row, so moving across its columns leaves the mark equal and
    // repaints nothing. A drop or a refusal gives an invalid index, which removes the frame.
    const QModelIndex mark = taken && !drop ? node.siblingAtColumn(0) : QModelIndex();
    if (mark != m_dropMark) {
        m_dropMark = mark;
        viewport()->update();
    }
    return taken;
}

void GridView::clearDropMark()
{
    if (m_dropMark.isValid()) {
        m_dropMark = QModelIndex();
        viewport()->update();
    }
}

void GridView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    if (!m_dropMark.isValid())
        return;
    // The row that would take the dragged data is framed (its first column may be hidden).
    QRect row;
    for (int visual = 0; visual < header()->count() && row.isEmpty(); ++visual)
        if (!header()->isSectionHidden(header()->logicalIndex(visual)))
            row = visualRect(m_dropMark.sibling(m_dropMark.row(), header()->logicalIndex(visual)));
    if (row.isEmpty())
        return;
    row.setLeft(0);
    row.setRight(viewport()->width() - 1);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // Moved in by 1 so that the 2-pixel pen stays inside the row.
    painter.drawRect(row.adjusted(1, 1, -1, -1));
}

void GridView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_dropHandler && event->mimeData())
        event->accept(); // whether a node takes it is asked while moving
    else
        event->ignore();
}

void GridView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_dropHandler)
        QTreeView::dragMoveEvent(event); // scrolls near the edges; whether to take it is ours
    // Comes after the base class, which sets its own acceptance from the model; this answer has to
    // be the last.
    if (event->mimeData() &&
        offerDrop(*event->mimeData(), event->source(), event->position().toPoint(), false)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void GridView::dragLeaveEvent(QDragLeaveEvent *event)
{
    clearDropMark();
    QTreeView::dragLeaveEvent(event);
}

void GridView::dropEvent(QDropEvent *event)
{
    // The base dropEvent, which would end the scrolling that dragMoveEvent may have started, isn't
    // called here.
    stopAutoScroll();
    if (event->mimeData() &&
        offerDrop(*event->mimeData(), event->source(), event->position().toPoint(), true)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace morvane::grid
