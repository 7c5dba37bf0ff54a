#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

#include <vector>

namespace morvane::grid {

class GridControl;

// Paints cells with the grid's texts and lets the grid's cell-drawing hook choose the
// background, text colour, font and text of each cell. A plain one-line text is drawn from a
// cache of laid-out texts, the way the style would draw it: the style lays a cell's text out
// several times over for every paint.
class GridItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit GridItemDelegate(GridControl *grid);

    QString displayText(const QVariant &value, const QLocale &locale) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    struct Line
    {
        QStaticText text;
        qreal width = 0; // the advance of the whole text
    };
    // A text, and what it was last elided to (a column's cells share their width).
    struct LaidOut
    {
        Line whole;
        int elidedAt = -1;
        Line elided;
    };
    // The texts laid out in one font.
    struct FontCache
    {
        QFont font;
        QHash<QString, LaidOut> texts;
    };
    LaidOut &laidOut(const QFont &font, const QString &text) const;
    void drawText(QPainter *painter, const QStyleOptionViewItem &option, const QString &text) const;

    GridControl *m_grid;
    mutable std::vector<FontCache> m_cache;
};

} // namespace morvane::grid
