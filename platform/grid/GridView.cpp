#include "GridView.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

namespace morvane::grid {

GridView::GridView(QWidget *parent) : QTreeView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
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
    if (m_levelColor && indentation() > 0 && nested) {
        for (int level = 0; level * indentation() < rect.width(); ++level)
            painter->fillRect(
                QRect(rect.left() + level * indentation(), rect.top(), indentation(), rect.height()),
                m_levelColor(level));
    }
    QTreeView::drawBranches(painter, rect, index);
}

void GridView::startDrag(Qt::DropActions)
{
    QMimeData *data = m_dragData ? m_dragData() : nullptr;
    if (!data)
        return;
    // Our own drag: the base class would remove the rows from the model after a move.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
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
    const QModelIndex node = indexAt(event->position().toPoint());
    if (m_dropHandler && event->mimeData() &&
        m_dropHandler(*event->mimeData(), event->source(), node, false)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void GridView::dropEvent(QDropEvent *event)
{
    stopAutoScroll();
    const QModelIndex node = indexAt(event->position().toPoint());
    if (m_dropHandler && event->mimeData() &&
        m_dropHandler(*event->mimeData(), event->source(), node, true)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace morvane::grid
