#include "GridView.h"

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

} // namespace morvane::grid
