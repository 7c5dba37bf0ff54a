#pragma once

#include <QStyledItemDelegate>

namespace morvane::grid {

class GridControl;

// Paints cells with the grid's texts and lets the grid's cell-drawing hook choose the
// background, text colour, font and text of each cell.
class GridItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GridItemDelegate(GridControl *grid);

    QString displayText(const QVariant &value, const QLocale &locale) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    GridControl *m_grid;
};

} // namespace morvane::grid
