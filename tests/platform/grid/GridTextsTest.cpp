/*
 * Checks the header menu that a grid fills and the program-wide texts it is built from. Two
 * helpers read a menu recursively, one as a single line of text for comparing its whole layout,
 * the other to find an item and trigger it. The fixture gives each test a new grid over a two-row
 * table; the texts are shared by all grids, so they are put back after each test.
 */
#include "GridTexts.h"

#include "ColumnChooser.h"
#include "DataGrid.h"
#include "GridFixture.h"
#include "GroupPanel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

// The menu's items, sub menus in brackets, separators as "|", ticked items with "*".
QString layout(const QMenu &menu)
{
    QStringList items;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator())
            items << u"|"_s;
        else if (action->menu())
            items << action->text() + u'[' + layout(*action->menu()) + u']';
        else
            items << action->text() + (action->isChecked() ? u"*"_s : QString());
    }
    return items.join(u',');
}

QAction *item(const QMenu &menu, const QString &text)
{
    // Searches depth first and returns the first match. An item that opens a sub menu is itself
    // compared before the search goes into that menu.
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
        if (action->menu())
            if (QAction *inner = item(*action->menu(), text))
                return inner;
    }
    return nullptr;
}

struct HeaderMenu : testing::Test
{
    // Declared before the grid, so the dataset outlives the grid that shows it.
    grid::fixture::ItemTable items{u"(1, 'a', 2, 1.5), (2, 'b', 3, 2.5)"_s};
    grid::DataGrid grid;
    void SetUp() override { grid.setDataSet(&items.ds); }
    // A default GridTexts restores the built-in English texts, which the other tests compare with
    // literally.
    void TearDown() override { grid::setGridTexts({}); }
    int column(const QString &field) const { return grid.columnOfField(field); }
};

TEST_F(HeaderMenu, OffersTheColumnsCommandsAndTheFooterSummaryWhileTheFooterShows)
{
    QMenu menu;
    grid.fillHeaderMenu(menu, column(u"Price"_s));
    EXPECT_EQ(layout(menu),
              u"Sort Ascending,Sort Descending,|,Group by this column,|,Hide this column,"
              u"Select columns...,Alignment[Left,Right,Center],|,Best fit,Best fit (All columns),|,"
              u"Auto width"_s);
    grid.setSummaryFooterVisible(true);
    grid.setSummaries({{u"Price"_s, grid::SummaryKind::Max, {}}});
    grid.setGroupFields({u"Name"_s});
    QMenu withFooter;
    grid.fillHeaderMenu(withFooter, column(u"Price"_s));
    EXPECT_EQ(layout(withFooter),
              u"Sort Ascending,Sort Descending,|,Group by this column,Remove grouping,|,Hide this column,"
              u"Select columns...,Alignment[Left,Right,Center],|,Best fit,Best fit (All columns),|,"
              u"None,SUM,MIN,MAX*,Count,AVG,|,Auto width"_s);
    // No column under the mouse: only what concerns all columns.
    QMenu none;
    grid.fillHeaderMenu(none, -1);
    EXPECT_EQ(layout(none), u"Remove grouping,|,Select columns...,Best fit (All columns),|,Auto width"_s);
}

TEST_F(HeaderMenu, CommandsChangeTheGrid)
{
    // The summary kinds are in the menu only while the footer shows; without this the SUM and None
    // commands below would not be found.
    grid.setSummaryFooterVisible(true);
    // Each command gets a newly filled menu, because the items depend on the grid's state at that
    // moment. A failed ASSERT leaves only this lambda, which skips the trigger on a null action,
    // and the test goes on.
    const auto run = [this](const QString &field, const QString &text) {
        QMenu menu;
        grid.fillHeaderMenu(menu, column(field));
        QAction *action = item(menu, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        action->trigger();
    };
    run(u"Qty"_s, u"Sort Descending"_s);
    ASSERT_EQ(grid.sortFields().size(), 1);
    EXPECT_EQ(grid.sortFields().first().field, u"Qty"_s);
    EXPECT_EQ(grid.sortFields().first().order, Qt::DescendingOrder);
    run(u"Price"_s, u"Right"_s);
    // The lower-case name finds the Price column too: the lookup ignores case.
    EXPECT_EQ(grid.columnAlignment(u"price"_s), Qt::AlignRight);
    run(u"Price"_s, u"SUM"_s);
    // The two prices 1.5 and 2.5 add up to 4, shown without decimals.
    EXPECT_EQ(grid.footerText(u"Price"_s), u"SUM=4"_s);
    run(u"Price"_s, u"None"_s);
    EXPECT_TRUE(grid.summaries().isEmpty());
    run(u"Name"_s, u"Group by this column"_s);
    EXPECT_EQ(grid.groupFields(), QStringList{u"Name"_s});
    run(u"Qty"_s, u"Hide this column"_s);
    EXPECT_FALSE(grid.columnVisible(u"Qty"_s));
    run(u"Name"_s, u"Auto width"_s);
    EXPECT_EQ(grid.view()->header()->sectionResizeMode(0), QHeaderView::Stretch);
}

// The language changes while the column chooser is open: its caption and columns follow.
TEST_F(HeaderMenu, AnOpenColumnChooserTakesTheNewLanguage)
{
    QString caption = u"Column customizing"_s;
    // The caption is passed as a function that reads the local variable by reference, so the
    // chooser can ask again later and get the changed value.
    grid.showColumnCustomization([&caption] { return caption; });
    auto *chooser = grid.findChild<grid::ColumnChooser *>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->windowTitle(), u"Column customizing"_s);
    ASSERT_EQ(chooser->list()->count(), 4);
    EXPECT_EQ(chooser->list()->item(1)->text(), u"Name"_s);
    caption = u"Настройка колонок"_s;
    items.ds.field(u"Name"_s).setDisplayLabel(u"Название"_s);
    // The texts themselves stay at their defaults; the call serves to announce a change, after
    // which the chooser reads its caption and the field labels anew.
    grid::setGridTexts({});
    QDeadlineTimer deadline(5000);
    // The chooser may update through the event loop and not within the call, so events are run
    // until the title changes, for five seconds at most.
    while (chooser->windowTitle() != caption && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(chooser->windowTitle(), u"Настройка колонок"_s);
    EXPECT_EQ(chooser->list()->item(1)->text(), u"Название"_s);
    chooser->hide();
}

TEST_F(HeaderMenu, ProgramWideTextsReachGridsThatExist)
{
    grid::GridTexts texts;
    texts.groupPanelHint = u"Перетащите сюда заголовок колонки"_s;
    texts.sortAscending = u"По возрастанию"_s;
    grid::setGridTexts(texts);
    const auto *hint = grid.findChild<grid::GroupPanel *>()->findChild<QLabel *>();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), u"Перетащите сюда заголовок колонки"_s);
    QMenu menu;
    grid.fillHeaderMenu(menu, column(u"Name"_s));
    EXPECT_EQ(menu.actions().first()->text(), u"По возрастанию"_s);
    // A grid created after the call must start with the new texts as well, without being told of a
    // change.
    grid::DataGrid later;
    EXPECT_EQ(later.findChild<grid::GroupPanel *>()->findChild<QLabel *>()->text(),
              u"Перетащите сюда заголовок колонки"_s);
}

} // namespace
