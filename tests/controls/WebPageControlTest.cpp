/*
 * Checks a tabbed page control at two levels: the pure layout functions with plain numbers, then a
 * live control in a shown window. The fixture builds the window, records which pages a change was
 * asked for and how many changes went through, and can refuse them. Tests act through clicks, keys
 * or setters and then compare the active page, the visibility of the pages and the tab rectangles
 * of the strip. Painting is checked by grabbing the control and reading single pixels.
 */
#include "WebPageControl.h"
#include "TabStripButtons.h"
#include "TabStripLayout.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Red is the lowest byte, then green, then blue: 13490653 gives red 221, green 217, blue 205.
QColor bgr(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// A shown window with a page control of the given pages; counts the change events and can refuse.
class PageControlTest : public ::testing::Test
{
protected:
    // May be called again within one test: assigning the new window destroys the old one along
    // with its control and pages. The counters, the asked list and the refuse flag are not reset,
    // so a test that reuses them must clear them itself.
    void build(int pageCount, QSize size = {400, 200})
    {
        window = std::make_unique<QWidget>();
        window->resize(size + QSize(20, 20));
        control = new TWebPageControl(window.get());
        control->setGeometry(QRect(QPoint(10, 10), size));
        for (int i = 0; i < pageCount; ++i) {
            auto *page = new TWebTabSheet(control);
            page->SetCaption(QStringLiteral("Page %1").arg(i));
            page->setObjectName(QStringLiteral("p%1").arg(i));
        }
        // Connected after the pages are added, so signals raised while the first page becomes
        // active are not counted.
        QObject::connect(control, &TCustomWebPageControl::OnChange, [this] { ++changes; });
        QObject::connect(control, &TCustomWebPageControl::OnChanging,
                         [this](TWebTabSheet *page, bool &allow) {
                             // The answer goes back through the reference; the page is recorded
                             // even when the change is refused.
                             asked.push_back(page);
                             allow = !refuse;
                         });
        window->show();
        // Keyboard focus needs an active window; without it setFocus() would not make hasFocus()
        // true.
        QApplication::setActiveWindow(window.get());
    }
    // Looks the page up by its current position. After a move or a removal the same number can
    // mean another sheet, so keep the pointer when identity matters.
    TWebTabSheet *page(int i) const { return control->GetPage(i); }
    TWebPageControlButtons *strip() const { return control->Painter(); }
    // Tab rectangles are used as coordinates of the control, so the result can be passed straight
    // to mouse events sent to it.
    QPoint tabCentre(TWebTabSheet *p) const { return strip()->GetButtonByPage(p)->Rect().center(); }

    std::unique_ptr<QWidget> window;
    // Owned by the window through the Qt parent, so it must not be deleted here.
    TWebPageControl *control = nullptr;
    int changes = 0;
    std::vector<TWebTabSheet *> asked;
    bool refuse = false;
};

} // namespace

// The offsets 1, 2, 3, 4 are left, top, right and bottom as meant for tabs on top. For bottom tabs
// the vertical pair is mirrored: top 20 - 4 = 16 and bottom 70 - 2 = 68. For left tabs the axes
// are swapped: left 10 + 2 = 12, top 20 + 1 = 21. For right tabs they are swapped and mirrored:
// left 10 - 4 = 6, right 110 - 2 = 108.
TEST(TabStripLayout, OffsetsWrittenForTopTabsFollowTheSide)
{
    // QRect built from two points includes both corners, so the exclusive right and bottom edges
    // are one more than the numbers given.
    const QRect source(QPoint(10, 20), QPoint(109, 69)); // edges 10, 20, 110, 70
    const struct
    {
        TWebTabPosition position;
        QRect expected; // by edges: left, top, right (exclusive), bottom (exclusive)
    } cases[] = {{dxtpTop, QRect(11, 22, 113 - 11, 74 - 22)},
                 {dxtpBottom, QRect(11, 16, 113 - 11, 68 - 16)},
                 {dxtpLeft, QRect(12, 21, 114 - 12, 73 - 21)},
                 {dxtpRight, QRect(6, 21, 108 - 6, 73 - 21)}};
    for (const auto &c : cases)
        EXPECT_EQ(dxOffsetRect(source, c.position, 1, 2, 3, 4), c.expected) << c.position;
}

// Rows are filled up to 200 px, then balanced, then stretched unless ragged. For 80, 80, 80, 30
// the third button would reach 240 and starts row 2; row 1 has 40 px spare, 20 per button, and row
// 2 has 90 spare, 45 per button. For 50, 50, 50 the spare 50 px does not divide evenly, so the
// last button gets 16 instead of 17.
TEST(TabStripLayout, MultiLineRowsAreBalancedAndStretched)
{
    const struct
    {
        const char *name;
        std::vector<int> widths;
        // True keeps the buttons at their own widths, except that one wider than the row is still
        // cut to 200.
        bool ragged;
        std::vector<int> rows;
        std::vector<int> stretched;
    } cases[] = {
        {"one row stretched", {50, 50, 50}, false, {1, 1, 1}, {67, 67, 66}},
        {"one row ragged", {50, 50, 50}, true, {1, 1, 1}, {50, 50, 50}},
        {"overflow starts a row", {80, 80, 80, 30}, false, {1, 1, 2, 2}, {100, 100, 125, 75}},
        {"last button moves down", {70, 70, 50, 20}, false, {1, 2, 2, 2}, {200, 90, 70, 40}},
        {"wide button alone, cut", {60, 250, 60}, false, {1, 2, 3}, {200, 200, 200}},
        {"wide button ragged", {60, 250, 60}, true, {1, 2, 3}, {60, 200, 60}},
        {"wide button first", {300, 50, 50}, true, {1, 2, 2}, {200, 50, 50}},
        {"exact fit stays", {100, 100}, false, {1, 1}, {100, 100}},
    };
    for (const auto &c : cases) {
        std::vector<TWebButtonLine> lines;
        for (int w : c.widths)
            lines.push_back({w, 0});
        // Rows and widths are written back into the lines, so each case needs a fresh vector.
        const int rows = CalcMultiLineRows(lines, 200, c.ragged);
        std::vector<int> gotRows, gotWidths;
        for (const auto &l : lines) {
            gotRows.push_back(l.row);
            gotWidths.push_back(l.width);
        }
        EXPECT_EQ(gotRows, c.rows) << c.name;
        EXPECT_EQ(gotWidths, c.stretched) << c.name;
        EXPECT_EQ(rows, c.rows.back()) << c.name;
    }
}

// The arguments are a row, the active row and the row count. The active row takes the last number,
// rows after it move up by one and rows before it keep theirs: with row 1 of 3 active, 1, 2, 3
// become 3, 1, 2.
TEST(TabStripLayout, ActiveRowIsRenumberedLast)
{
    EXPECT_EQ(MoveRowLast(1, 1, 3), 3);
    EXPECT_EQ(MoveRowLast(2, 1, 3), 1);
    EXPECT_EQ(MoveRowLast(3, 1, 3), 2);
    EXPECT_EQ(MoveRowLast(2, 3, 3), 2);
}

TEST_F(PageControlTest, NavigatorsAppearOnlyWhenTheTabsDoNotFit)
{
    build(10, {1200, 150});
    EXPECT_FALSE(strip()->IsButtonNavigatorVisible());
    EXPECT_TRUE(strip()->GetButton(9)->IsVisible());

    control->resize(300, 150);
    ASSERT_TRUE(strip()->IsButtonNavigatorVisible());
    // The layout stops at the first tab that reaches the end; it is partly drawn up to the navigators.
    int lastLaidOut = -1;
    // No early exit is needed: the loop keeps the highest index that was laid out, which is the
    // tab cut off by the navigators.
    for (int i = 0; i < strip()->GetCount(); ++i)
        if (strip()->GetButton(i)->IsVisible())
            lastLaidOut = i;
    ASSERT_GT(lastLaidOut, 0);
    ASSERT_LT(lastLaidOut, 9);
    EXPECT_GT(strip()->GetButton(lastLaidOut)->Rect().right(), strip()->LeftNavigatorRect().left());
    const QRect nav = strip()->RightNavigatorRect();
    EXPECT_EQ(nav.width(), 17);
    EXPECT_EQ(nav.right(), control->width() - 1);
    // QRect::right() is the last pixel inside, so a difference of 5 leaves a gap of 4 px between
    // the two arrows.
    EXPECT_EQ(strip()->LeftNavigatorRect().right(), nav.left() - 5);
}

TEST_F(PageControlTest, HeldNavigatorRepeatsAndPausesOffTheArrow)
{
    build(10, {300, 150});
    const QPoint right = strip()->RightNavigatorRect().center();
    // The press itself scrolls by one and starts the timer; further steps come from the ticks.
    strip()->LeftButtonDown(right);
    EXPECT_EQ(strip()->LeftButton(), 1);
    EXPECT_EQ(strip()->GetNavigatorState(), TWebPageControlButtons::nsRightPressed);
    EXPECT_TRUE(strip()->IsScrollTimerRunning());

    // Ticks are called by hand, so the test does not wait and the number of steps is exact.
    strip()->ScrollTimerTick();
    EXPECT_EQ(strip()->LeftButton(), 2);
    // Leaving the arrow with the button held must not end the press: the tick that follows scrolls
    // nothing, and coming back resumes from 2 to 3.
    strip()->MouseMove(QPoint(5, 5));
    EXPECT_EQ(strip()->GetNavigatorState(), TWebPageControlButtons::nsRightPressedOutside);
    strip()->ScrollTimerTick();
    EXPECT_EQ(strip()->LeftButton(), 2);
    strip()->MouseMove(right);
    strip()->ScrollTimerTick();
    EXPECT_EQ(strip()->LeftButton(), 3);

    strip()->LeftButtonUp();
    EXPECT_EQ(strip()->GetNavigatorState(), TWebPageControlButtons::nsIdle);
    EXPECT_FALSE(strip()->IsScrollTimerRunning());

    // The flat strip lights the navigator under the mouse.
    strip()->HotTrack(strip()->LeftNavigatorRect().center());
    EXPECT_EQ(strip()->GetNavigatorState(), TWebPageControlButtons::nsLeftHot);
    strip()->HotTrack(QPoint(-1, -1));
    EXPECT_EQ(strip()->GetNavigatorState(), TWebPageControlButtons::nsIdle);
    EXPECT_EQ(page(0), control->ActivePage()); // scrolling never switches pages
}

TEST_F(PageControlTest, ScrollingRightStopsOnceTheLastTabEndsBeforeTheNavigators)
{
    build(10, {300, 150});
    // Twenty steps are more than the ten tabs, so the setter has to ignore requests past the
    // stopping point.
    for (int i = 0; i < 20; ++i)
        strip()->SetLeftButton(strip()->LeftButton() + 1);
    TWebPageControlButton *last = strip()->GetButton(9);
    ASSERT_TRUE(last->IsVisible());
    EXPECT_LT(last->Rect().right(), strip()->LeftNavigatorRect().left());
    EXPECT_LT(strip()->LeftButton(), 9);
    // One step back the last tab still reached the navigators.
    const int stop = strip()->LeftButton();
    strip()->SetLeftButton(stop - 1);
    // right() + 1 is the exclusive end of the tab. Together with the check above it proves that
    // the stop is the first position where the last tab is clear of the arrows, not a later one.
    EXPECT_GE(strip()->GetButton(9)->Rect().right() + 1, strip()->LeftNavigatorRect().left());
}

TEST_F(PageControlTest, ActivatingAHiddenTabScrollsItIntoView)
{
    // At this width the strip starts with tab 0 and cannot show tab 9, so activation has to change
    // the first shown tab in both directions.
    build(10, {300, 150});
    control->SetActivePage(page(9));
    EXPECT_GT(strip()->LeftButton(), 0);
    EXPECT_TRUE(strip()->GetButtonByPage(page(9))->IsVisible());
    control->SetActivePage(page(0));
    EXPECT_EQ(strip()->LeftButton(), 0);
}

TEST_F(PageControlTest, MultiLineStripPutsTheActiveRowNextToThePage)
{
    build(10, {300, 200});
    control->SetMultiLine(true);
    const int rows = strip()->RowCount();
    ASSERT_GT(rows, 1);
    EXPECT_FALSE(strip()->IsButtonNavigatorVisible());
    EXPECT_EQ(control->contentsRect().top(), strip()->GetButtonsHeight());
    control->SetActivePage(page(0));
    // Page 0 would belong to the first row by order; being active, its row must be renumbered to
    // the last one, which touches the page area.
    EXPECT_EQ(strip()->GetButtonByPage(page(0))->Row(), rows);
    // Rows are stretched to the full width unless ragged.
    const QRect lastInRow = strip()->GetButtonByPage(page(0))->Rect();
    int rowEnd = 0;
    for (int i = 0; i < strip()->GetCount(); ++i)
        if (strip()->GetButton(i)->Row() == rows)
            rowEnd = std::max(rowEnd, strip()->GetButton(i)->Rect().right() + 1);
    // Stretching ends at the button offset before the control's right edge, not at the edge
    // itself.
    EXPECT_EQ(rowEnd, control->width() - strip()->GetButtonOffSet());
    EXPECT_EQ(lastInRow.bottom() + 1, strip()->GetButtonsHeight());
}

// The next shown tab to the right is preferred, and hidden ones are skipped: with 2 hidden,
// leaving 1 goes to 3. Leaving the last tab falls back to 2 rather than wrapping to 0, and with
// nothing left to show the index is -1.
TEST_F(PageControlTest, HidingTheActiveTabMovesToTheNextShownTab)
{
    const struct
    {
        std::vector<int> hiddenFirst;
        int active;
        int expected; // -1: no active page
    } cases[] = {{{}, 1, 2}, {{2}, 1, 3}, {{}, 3, 2}, {{0, 1, 2}, 3, -1}};
    for (const auto &c : cases) {
        build(4);
        for (int h : c.hiddenFirst)
            page(h)->SetTabVisible(false);
        control->SetActivePage(page(c.active));
        page(c.active)->SetTabVisible(false);
        EXPECT_EQ(control->GetActivePageIndex(), c.expected) << c.active;
        // A page with a hidden tab keeps its place in the page list but has no tab index.
        EXPECT_EQ(page(c.active)->TabIndex(), -1);
        if (c.expected >= 0) {
            EXPECT_TRUE(page(c.expected)->isVisible());
        }
        EXPECT_FALSE(page(c.active)->isVisible());
    }
}

// Arrows step through page positions whether or not the tab is shown, and stop at the ends.
// Ctrl+Tab steps through shown tabs and wraps. Page 1 is hidden so that the two ways give
// different results.
TEST_F(PageControlTest, ArrowsWalkEveryPageAndCtrlTabOnlyShownTabs)
{
    build(4);
    page(1)->SetTabVisible(false);
    control->setFocus();
    ASSERT_TRUE(control->hasFocus());

    QTest::keyClick(control, Qt::Key_Right);
    EXPECT_EQ(control->GetActivePageIndex(), 1); // hidden tab, still reached by the arrow
    QTest::keyClick(control, Qt::Key_Left);
    // The first press goes from 1 to 0; this one has nowhere to go and must not wrap to page 3.
    QTest::keyClick(control, Qt::Key_Left);
    EXPECT_EQ(control->GetActivePageIndex(), 0);

    QTest::keyClick(control, Qt::Key_Tab, Qt::ControlModifier);
    // From 0 the next shown tab is 2, as page 1 is skipped.
    EXPECT_EQ(control->GetActivePageIndex(), 2);
    QTest::keyClick(control, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(control, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(control->GetActivePageIndex(), 0); // wrapped
    QTest::keyClick(control, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(control->GetActivePageIndex(), 3);

    // From a control inside the page: Ctrl+Tab switches, a plain arrow stays with the editor.
    auto *edit = new QLineEdit(page(3));
    // A child added to a parent that is already visible stays hidden until shown, and a hidden
    // widget cannot take the focus.
    edit->show();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(control->GetActivePageIndex(), 3);
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(control->GetActivePageIndex(), 0);
    // The editor's page is hidden by the switch, so the editor cannot keep the focus.
    EXPECT_FALSE(edit->hasFocus());

    // A combo box eats Ctrl+Tab as a key press; the switch still happens, once.
    auto *combo = new QComboBox(page(0));
    combo->show();
    combo->setFocus();
    ASSERT_TRUE(combo->hasFocus());
    QTest::keyClick(combo, Qt::Key_Tab, Qt::ControlModifier);
    // From page 0 one step lands on 2. Handling the key twice would land on 3.
    EXPECT_EQ(control->GetActivePageIndex(), 2);
}

// Mouse, arrow key, Ctrl+Tab and the index setter must all ask OnChanging before they switch. Each
// refused try starts from page 0 again, so the four ways can run on one control.
TEST_F(PageControlTest, RefusedChangeKeepsThePageForEveryWayOfSwitching)
{
    build(3);
    control->setFocus();
    refuse = true;
    const std::function<void()> ways[] = {
        [this] { QTest::mouseClick(control, Qt::LeftButton, {}, tabCentre(page(2))); },
        [this] { QTest::keyClick(control, Qt::Key_Right); },
        [this] { QTest::keyClick(control, Qt::Key_Tab, Qt::ControlModifier); },
        [this] { control->SetActivePageIndex(1); },
    };
    for (std::size_t i = 0; i < std::size(ways); ++i) {
        // Cleared for each way, so the size check below proves that each asks exactly once.
        asked.clear();
        ways[i]();
        EXPECT_EQ(control->ActivePage(), page(0)) << i;
        ASSERT_EQ(asked.size(), 1u) << i;
        EXPECT_NE(asked.front(), page(0)) << i;
    }
    EXPECT_EQ(changes, 0);

    refuse = false;
    asked.clear();
    int shown = 0, hidden = 0;
    // Connected after the refused tries, so the counts cover the one accepted switch.
    QObject::connect(page(2), &TWebTabSheet::OnShow, [&shown] { ++shown; });
    QObject::connect(page(0), &TWebTabSheet::OnHide, [&hidden] { ++hidden; });
    QTest::mouseClick(control, Qt::LeftButton, {}, tabCentre(page(2)));
    EXPECT_EQ(control->ActivePage(), page(2));
    EXPECT_EQ(asked.front(), page(2));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(page(2)->isVisible());
    EXPECT_FALSE(page(0)->isVisible());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
}

// A right click must report its position in screen coordinates and leave the active page alone,
// even though it lands on the tab of another page.
TEST_F(PageControlTest, RightClickOnTheStripOnlyRaisesButtonPopup)
{
    build(3);
    QPoint popupAt;
    QObject::connect(control, &TCustomWebPageControl::OnButtonPopup,
                     [&popupAt](QPoint at, bool &) { popupAt = at; });
    const QPoint local = tabCentre(page(1));
    QTest::mouseClick(control, Qt::RightButton, {}, local);
    EXPECT_EQ(popupAt, control->mapToGlobal(local));
    EXPECT_EQ(control->ActivePage(), page(0));
}

TEST_F(PageControlTest, HiddenButtonsLeaveThePageTheWholeControl)
{
    build(2);
    control->SetHideButtons(true);
    EXPECT_EQ(control->contentsRect(), control->rect());
    EXPECT_EQ(page(0)->geometry(), control->rect());
    bool popup = false;
    QObject::connect(control, &TCustomWebPageControl::OnButtonPopup,
                     [&popup](QPoint, bool &) { popup = true; });
    // The point lies near the top, where the strip would be if it were shown, so a popup here
    // would mean that hidden buttons still react.
    QTest::mouseClick(control, Qt::RightButton, {}, QPoint(100, 5));
    QTest::mouseClick(page(0), Qt::LeftButton, {}, QPoint(100, 5));
    EXPECT_FALSE(popup);
    EXPECT_EQ(control->ActivePage(), page(0));
}

TEST_F(PageControlTest, RemovingPagesKeepsAShownPage)
{
    build(3);
    control->SetActivePage(page(1));
    // Pointers are taken before the removals, because the indexes shift with each one.
    TWebTabSheet *first = page(0);
    TWebTabSheet *last = page(2);
    // Deleting a sheet must also take it out of the control, and the page after it becomes the
    // active one.
    delete page(1);
    EXPECT_EQ(control->ActivePage(), last);
    control->RemovePage(last);
    EXPECT_EQ(control->ActivePage(), first); // the last one removed: wraps to the first
    EXPECT_EQ(control->GetPageCount(), 1);
    EXPECT_EQ(strip()->GetCount(), 1);
    // RemovePage() takes the page out without destroying it, so the test has to delete it.
    delete last;

    auto *extra = new TWebTabSheet(control);
    EXPECT_EQ(control->ActivePage(), first);
    delete extra; // removing a page that is not shown leaves the shown one alone
    EXPECT_EQ(control->ActivePage(), first);
}

// Moving page 2 to position 0 gives the order 2, 0, 1, and the strip must follow the page list.
// The valid positions for three pages are 0 to 2, so both 3 and -1 must throw.
TEST_F(PageControlTest, PageIndexMovesTabsAndRejectsPositionsOutsideTheList)
{
    build(3);
    page(2)->SetPageIndex(0);
    EXPECT_EQ(page(0)->Caption(), QStringLiteral("Page 2"));
    EXPECT_EQ(strip()->GetButton(0)->Page(), page(0));
    EXPECT_LT(tabCentre(page(0)).x(), tabCentre(page(1)).x());
    try {
        page(0)->SetPageIndex(3);
        // Reached only if nothing was thrown; without it a missing error would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EListError &e) {
        EXPECT_STREQ(e.what(), "3 is an invalid PageIndex value.  PageIndex must be between 0 and 2");
    }
    EXPECT_THROW(page(0)->SetPageIndex(-1), EListError);
    // A rejected move must leave the order as it was.
    EXPECT_EQ(page(0)->Caption(), QStringLiteral("Page 2"));
}

// Setters may adjust what they are given: a negative tab height becomes 0, and tabs at the side
// force several lines. While the tabs are at the left, switching multi-line off has no effect; at
// the bottom it works again.
TEST_F(PageControlTest, PropertyRules)
{
    build(2);
    control->SetTabHeight(-5);
    EXPECT_EQ(control->TabHeight(), 0);
    control->SetTabPosition(dxtpLeft);
    EXPECT_TRUE(control->MultiLine());
    control->SetMultiLine(false);
    EXPECT_TRUE(control->MultiLine());
    // The buttons height is measured across the strip, so for tabs at the left it is a width.
    EXPECT_EQ(control->contentsRect().left(), strip()->GetButtonsHeight());
    control->SetTabPosition(dxtpBottom);
    EXPECT_EQ(control->contentsRect().bottom() + 1, control->height() - strip()->GetButtonsHeight());
    control->SetMultiLine(false);
    EXPECT_FALSE(control->MultiLine());
}

TEST_F(PageControlTest, FlatStripIsPaintedInTheSuitePalette)
{
    build(3);
    page(2)->SetHighlighted(true);
    control->SetActivePage(page(1));
    // Widget coordinates are used as pixel positions below, which holds at a device pixel ratio of
    // 1.
    const QImage image = control->grab().toImage();
    const QRect active = strip()->GetButtonByPage(page(1))->Rect();
    const QRect inactive = strip()->GetButtonByPage(page(0))->Rect();
    const int stripHeight = strip()->GetButtonsHeight();

    EXPECT_EQ(image.pixelColor(control->width() - 3, 1), bgr(13490653));             // free strip
    // The samples sit at fixed distances from the tab edges, so a change in outline thickness or
    // tab offset shows up here as a wrong colour.
    EXPECT_EQ(image.pixelColor(active.left() + 2, active.top() + 4), bgr(14280169)); // active tab
    EXPECT_EQ(image.pixelColor(active.left() - 1, active.top() + 8), bgr(9344158));  // its outline
    EXPECT_EQ(image.pixelColor(active.center().x(), active.top() + 2), bgr(9344158));
    EXPECT_EQ(image.pixelColor(inactive.left() + 1, stripHeight - 3), bgr(9344158)); // band edge
    EXPECT_EQ(image.pixelColor(inactive.left() + 1, stripHeight - 1), bgr(14280169));
    const QRect last = strip()->GetButtonByPage(page(2))->Rect();
    EXPECT_EQ(image.pixelColor(last.right(), last.top() + 8), bgr(14280169)); // separator

    // The highlighted tab's caption is blue, the others are not.
    auto hasBlue = [&image](const QRect &r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Limits instead of one exact colour, because antialiasing blends the glyph edges
                // with the background.
                if (c.blue() > 200 && c.red() < 80 && c.green() < 80)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasBlue(strip()->GetButtonByPage(page(2))->Rect()));
    EXPECT_FALSE(hasBlue(inactive));
}

TEST_F(PageControlTest, EveryStyleLaysOutAndSwitchesByClick)
{
    for (TWebTabStyle style : {dxtsTabs, dxtsButtons, dxtsFlatButtons, dxtsFlat}) {
        // Built anew for each style, so page 0 is active again and the click on page 2 has to
        // switch.
        build(3);
        control->SetStyle(style);
        EXPECT_EQ(strip()->GetCount(), 3) << style;
        EXPECT_FALSE(control->grab().isNull());
        QTest::mouseClick(control, Qt::LeftButton, {}, tabCentre(page(2)));
        EXPECT_EQ(control->ActivePage(), page(2)) << style;
        EXPECT_EQ(page(2)->geometry(), control->contentsRect()) << style;
    }
}

TEST_F(PageControlTest, ImagesWidenTabsAndAnIndexOutsideTheListDrawsNothing)
{
    build(2);
    // Taken before the images are set, as the base for the width check.
    const int plainWidth = strip()->GetButton(0)->Width();
    QPixmap red(16, 16);
    red.fill(Qt::red);
    control->SetImages({red});
    page(1)->SetImageIndex(5);
    // The image adds its own 16 px and a gap of 4.
    EXPECT_EQ(strip()->GetButton(0)->Width(), plainWidth + 16 + 4);
    // Index 5 is outside the list of one image, yet the tab still reserves 20 px for an image
    // beside its text and 10 px of padding.
    EXPECT_EQ(strip()->GetButton(1)->Width(), strip()->GetButton(1)->CalcButtonTextWidth() + 10 + 20);

    auto redPixels = [this](TWebTabSheet *p) {
        const QImage image = control->grab().toImage();
        const QRect r = strip()->GetButtonByPage(p)->Rect();
        int count = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                count += image.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
        return count;
    };
    // An exact count: the image must be drawn unscaled, unclipped and on whole pixels.
    EXPECT_EQ(redPixels(page(0)), 16 * 16);
    EXPECT_EQ(redPixels(page(1)), 0);
    // OnGetImageIndex may replace the page's index.
    QObject::connect(control, &TCustomWebPageControl::OnGetImageIndex, [](int pageIndex, int &imageIndex) {
        if (pageIndex == 1)
            imageIndex = 0;
    });
    // Page 1 still has index 5; the handler puts in 0 when the tab is painted, so the image
    // appears without a setter call.
    EXPECT_EQ(redPixels(page(1)), 16 * 16);
}

// Showing a sheet directly counts as a request to activate it. It goes through OnChanging too, so
// a refusal must hide the sheet again and keep the active page.
TEST_F(PageControlTest, ShowingAPageFromOutsideActivatesIt)
{
    build(3);
    page(2)->show();
    EXPECT_EQ(control->ActivePage(), page(2));
    EXPECT_FALSE(page(0)->isVisible());
    refuse = true;
    page(1)->setVisible(true);
    EXPECT_EQ(control->ActivePage(), page(2));
    EXPECT_FALSE(page(1)->isVisible());
}

TEST_F(PageControlTest, OwnerDrawHandsEveryTabToTheHandler)
{
    build(3);
    control->SetActivePage(page(1));
    std::vector<std::pair<int, bool>> drawn;
    QObject::connect(
        control, &TCustomWebPageControl::OnDrawTab,
        [&drawn](QPainter *, int tab, const QRect &, bool active) { drawn.emplace_back(tab, active); });
    control->grab();
    EXPECT_TRUE(drawn.empty()); // a handler alone does not switch painting over
    control->SetOwnerDraw(true);
    control->grab();
    // Inactive tabs come in index order and the active one after them, so that it can paint over
    // its neighbours' edges.
    const std::vector<std::pair<int, bool>> expected = {{0, false}, {2, false}, {1, true}};
    EXPECT_EQ(drawn, expected); // the active tab is drawn last
}
