/*
 * Adds a member count to the name cells of a group tree by wrapping the view's delegate. The
 * wrapper lets the previous delegate paint the cell, then asks a callback for the row's values and
 * draws the count to the right of the name. The callback reads the tree's current dataset on each
 * paint, so the counts follow the data.
 */
#include "GroupCountDelegate.h"

#include "DataSet.h"
#include "DataTreeList.h"
#include "Field.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Null counts as not set, and so does any number other than 1.
bool flagSet(const QVariant &value)
{
    return !value.isNull() && value.toInt() == 1;
}

// The tree's cells as the grid paints them, then a group's member count in blue beside its name.
class TGroupCountDelegate : public QStyledItemDelegate
{
public:
    TGroupCountDelegate(QAbstractItemDelegate *base, std::function<QVariantList(const QModelIndex &)> info,
                        QObject *parent)
        : QStyledItemDelegate(parent), m_base(base), m_info(std::move(info))
    {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_base->paint(painter, option, index);
        // info: name, private, root, member count; empty for a cell that shows no count.
        const QVariantList info = m_info(index);
        // The size test comes first, as the indexes after it need all four values. Roots and
        // groups without members get no count.
        if (info.size() != 4 || flagSet(info[2]) || info[3].toInt() <= 0)
            return;
        // A private group's name is measured in bold, so that the count starts after the wider
        // text.
        QFont bold = option.font;
        bold.setBold(flagSet(info[1]));
        QStyleOptionViewItem text(option);
        initStyleOption(&text, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &text, widget);
        // With the text starting at 20 and a name 60 wide, the count starts at 20 + 2 + 60 + 5 =
        // 87.
        const int x = textRect.left() + 2 + QFontMetrics(bold).horizontalAdvance(info[0].toString()) + 5;
        QFont plain = option.font;
        plain.setBold(false);
        painter->save();
        painter->setFont(plain);
        painter->setPen(QColor(0, 0, 255));
        painter->drawText(QRect(x, option.rect.top() + 1, option.rect.right() - x, option.rect.height() - 1),
                          Qt::AlignLeft | Qt::AlignVCenter, u"("_s + info[3].toString() + u")"_s);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return m_base->sizeHint(option, index);
    }

private:
    // Not owned: the wrapped delegate must live as long as this one, which calls it for every
    // paint and size hint.
    QAbstractItemDelegate *m_base;
    std::function<QVariantList(const QModelIndex &)> m_info;
};

} // namespace

void ShowGroupMemberCounts(morvane::grid::DataTreeList *tree)
{
    tree->view()->setItemDelegate(new TGroupCountDelegate(
        tree->view()->itemDelegate(),
        [tree](const QModelIndex &index) -> QVariantList {
            const morvane::db::DataSet *list = tree->dataSet();
            const int row = tree->sourceRowOf(index);
            // An empty list means no count: no dataset, no source row behind the node, no MemCount
            // field, or a column other than Name. The order of the values returned below is the
            // one paint() indexes.
            if (!list || row < 0 || !list->findField(u"MemCount"_s) ||
                tree->fieldNameOfColumn(index.column()).compare(u"Name"_s, Qt::CaseInsensitive))
                return {};
            const auto value = [&](const QString &name) {
                return list->valueAt(row, list->field(name).index());
            };
            return {value(u"Name"_s), value(u"IsPrivate"_s), value(u"IsRoot"_s), value(u"MemCount"_s)};
        },
        tree));
}
