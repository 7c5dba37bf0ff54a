#include "GridItemDelegate.h"

#include "CellText.h"
#include "GridControl.h"

#include <QIcon>
#include <QTreeView>

namespace morvane::grid {

GridItemDelegate::GridItemDelegate(GridControl *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QString GridItemDelegate::displayText(const QVariant &value, const QLocale &) const
{
    return cellText(value);
}

void GridItemDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString field = m_grid->fieldNameOfColumn(index.column());
    if (const Qt::Alignment alignment = m_grid->columnAlignment(field))
        option->displayAlignment = alignment | Qt::AlignVCenter;
    if (const QPixmap image = m_grid->columnImage(field, m_grid->sourceRowOf(index)); !image.isNull()) {
        // The picture stands for the value.
        option->icon = QIcon(image);
        option->decorationSize = image.size();
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->features &= ~QStyleOptionViewItem::HasDisplay;
        option->text.clear();
    }
    const CellStyleHook &hook = m_grid->cellStyleHook();
    if (!hook)
        return;
    const QTreeView *view = m_grid->view();
    CellDrawInfo info;
    info.grid = m_grid;
    info.node = index;
    info.selected = option->state & QStyle::State_Selected;
    const QModelIndex current = view->currentIndex();
    info.focused = current.isValid() && current.row() == index.row() && current.parent() == index.parent();
    info.gridFocused = view->hasFocus();
    info.groupRow = m_grid->isGroupRow(index);
    info.indexInParent = index.row();
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++info.level;
    info.sourceRow = m_grid->sourceRowOf(index);

    CellStyle style;
    if (info.selected || info.focused) {
        style.background = info.gridFocused ? m_grid->highlightColor() : m_grid->hideSelectionColor();
        style.textColor = m_grid->selectionTextColor();
    } else {
        style.background = option->backgroundBrush.style() != Qt::NoBrush
                               ? option->backgroundBrush.color()
                               : option->palette.color(QPalette::Base);
        style.textColor = option->palette.color(QPalette::Text);
    }
    style.font = option->font;
    style.text = option->text;
    hook(info, style);

    // The hook's colours win over the style's selection painting.
    option->state &= ~QStyle::State_Selected;
    option->backgroundBrush = style.background;
    option->palette.setColor(QPalette::Text, style.textColor);
    option->palette.setColor(QPalette::WindowText, style.textColor);
    option->font = style.font;
    option->text = style.text;
}

} // namespace morvane::grid
