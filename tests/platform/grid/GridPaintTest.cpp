/*
 * Paints one grid with its own delegate and again with a delegate that leaves each cell to the
 * style, and requires both pictures to be equal pixel for pixel. The cases run in order on the
 * same grid and each adds to what the earlier ones left, so narrowed columns, the focus and the
 * style hook stay in force for the cases after them. At the end the hook is replaced by one that
 * clears the texts, and the picture must change, so two equally blank pictures can't pass.
 */
#include "DataGrid.h"
#include "GridFixture.h"
#include "GridItemDelegate.h"

#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::grid;

namespace {

// The cells as the style paints them from the same options: what the grid's own text drawing
// must look like, pixel for pixel.
class StylePaintedDelegate : public GridItemDelegate
{
public:
    using GridItemDelegate::GridItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    }
};

// The rows gather texts that are easy to lay out differently: Cyrillic, a trailing space, a line
// break made with char(10), names longer than their column, an empty string, a NULL and a negative
// number.
const QString kRows =
    QStringLiteral("(1, 'Иванов Иван Иванович, отдел снабжения', 12, 1.5), (2, 'short', 3456789, 22.25), "
                   "(3, 'trailing space ', 7, NULL), (4, 'two' || char(10) || 'lines', 8, 4), "
                   "(5, 'Petrov Petr, a name that is far too long for its column', -5, 0), (6, '', 0, 1e9)");

QImage paintedBy(DataGrid &grid, QAbstractItemDelegate *delegate)
{
    // The view doesn't own its delegate, so the grid's own one survives the swap and can be put
    // back before returning. A null argument paints with the own delegate.
    QAbstractItemDelegate *own = grid.view()->itemDelegate();
    if (delegate)
        grid.view()->setItemDelegate(delegate);
    const QImage image = grid.view()->viewport()->grab().toImage();
    grid.view()->setItemDelegate(own);
    return image;
}

} // namespace

TEST(GridPaintTest, CellTextsLookAsTheStylePaintsThem)
{
    fixture::ItemTable t(kRows);
    DataGrid grid;
    grid.setDataSet(&t.ds);
    grid.setColumnAlignment(QStringLiteral("Qty"), Qt::AlignRight);
    grid.setColumnAlignment(QStringLiteral("Price"), Qt::AlignHCenter);
    grid.resize(700, 300);
    grid.show();
    // Declared after its parent grid, so it is destroyed first and takes itself off the grid's
    // children. In the opposite order the grid would delete an object that lives on the stack.
    StylePaintedDelegate reference(&grid);
    QTreeView *view = grid.view();
    view->setCurrentIndex(view->model()->index(1, 1));
    view->selectionModel()->select(view->model()->index(4, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);

    struct Case
    {
        const char *what;
        std::function<void()> setUp;
    };
    const Case cases[] = {
        {"wide columns", [] {}},
        {"names and amounts elided",
         [&] {
             view->setColumnWidth(1, 90);
             view->setColumnWidth(2, 40);
             view->setColumnWidth(3, 30);
         }},
        {"a column narrowed again", [&] { view->setColumnWidth(1, 60); }},
        {"the grid focused", [&] { view->setFocus(); }},
        {"a hook's bold font, colours and text",
         [&] {
             grid.setCellStyleHook([](const CellDrawInfo &info, CellStyle &style) {
                 if (info.sourceRow % 2 == 0) {
                     style.font.setBold(true);
                     style.textColor = Qt::darkRed;
                     style.background = QColor(0xe0, 0xf0, 0xff);
                 }
                 if (info.sourceRow == 1)
                     style.text += QStringLiteral(" (изменён)");
             });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        const QImage own = paintedBy(grid, nullptr);
        EXPECT_EQ(own, paintedBy(grid, &reference));
        // Twice: the second paint comes from the laid-out texts kept by the first.
        EXPECT_EQ(own, paintedBy(grid, nullptr));
    }

    // The texts were drawn at all: without them the picture differs.
    const QImage withTexts = paintedBy(grid, nullptr);
    grid.setCellStyleHook([](const CellDrawInfo &, CellStyle &style) { style.text.clear(); });
    EXPECT_NE(withTexts, paintedBy(grid, nullptr));
}
