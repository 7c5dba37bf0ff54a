/*
 * Sends mouse and key events to the time view and checks what they do to selections, items,
 * working hours and the text editor. Timers and drag and drop are replaced by fakes: a timer ticks
 * only when a test fires it, and the tests themselves send the drag messages that would follow a
 * started drag. The fixture gives the view a fixed geometry, so that y can turn a time of day into
 * a pixel and the results can be compared as hours and minutes.
 */
#include "RBTimeView.h"
#include "RBTimeViewEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// The day under test as a day number. Times are this number plus a fraction of a day, so noon is
// 46000.5.
constexpr double D = 46000;

double at(int hours, int minutes = 0)
{
    return D + hours / 24.0 + minutes / 1440.0;
}

// Rounds to the nearest minute, because fractions of a day are seldom exact: 9:30 is 0.3958 of a
// day, times 1440 gives 570 minutes.
QString hm(double t)
{
    const long m = std::lround((t - std::floor(t)) * 1440);
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QChar(u'0')).arg(m % 60, 2, 10, QChar(u'0'));
}

// Keeps the tick functions by id and ignores the interval. Starting an id that is already running
// replaces its tick.
class FakeTimers : public TRBTVTimerSource
{
public:
    void start(int id, int, std::function<void()> tick) override { ticks[id] = std::move(tick); }
    void stop(int id) override { ticks.erase(id); }
    bool running(int id) const override { return ticks.count(id) > 0; }
    void fire(int id)
    {
        if (auto it = ticks.find(id); it != ticks.end()) {
            // Called through a copy, since the tick may stop or restart its own id and so destroy
            // the function stored in the map.
            auto tick = it->second;
            tick();
        }
    }
    std::map<int, std::function<void()>> ticks;
};

// Only notes that a drag has begun and for which object. The test sends DragOver and DragDrop and
// sets running back to false.
class FakeDrag : public TRBTVDragController
{
public:
    void startDrag(TRBTimeView *, TRBTimeViewItemDragObject *object) override
    {
        started = object;
        running = true;
    }
    bool dragging() const override { return running; }
    TRBTimeViewItemDragObject *started = nullptr;
    bool running = false;
};

void mouse(QWidget *w, QEvent::Type type, QPoint pos)
{
    // Follows Qt's rules: a move has no button of its own but reports the left one as held, and a
    // release no longer reports it as held. A move sent before a press therefore also carries the
    // held button.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class TimeViewInput : public testing::Test
{
protected:
    void SetUp() override
    {
        view.setTimerSource(&timers);
        view.setDragController(&drag);
        view.SetDateAndDaysCount(1, D);
        view.resize(100, height);
        // The first resize makes the frame measurable. Its width is then added, so that the client
        // area is exactly 300 wide.
        view.resize(300 + view.width() - view.clientWidth(), height); // one day from x 50 to 300
    }
    // The y of a time of day: the time area starts at y 62 with 2 pixels for 3 minutes.
    int y(int hours, int minutes = 0) const
    {
        // 9:30 is 570 minutes, so 380 pixels below 62, at y 442 when nothing is scrolled. The
        // division rounds down to whole pixels.
        return 62 + (hours * 60 + minutes) * 2 / 3 - view.ScrollOffset();
    }
    void press(int py, int x = 150) { mouse(&view, QEvent::MouseButtonPress, {x, py}); }
    void move(int py, int x = 150) { mouse(&view, QEvent::MouseMove, {x, py}); }
    void release(int py, int x = 150) { mouse(&view, QEvent::MouseButtonRelease, {x, py}); }

    // A whole day takes 960 pixels below y 62, so it fits into this height without scrolling.
    int height = 1200;
    FakeTimers timers;
    FakeDrag drag;
    TRBTimeView view;
};

// A step is half an hour. The step pressed first, 9:30 to 10:00, stays selected whichever way the
// mouse goes, so dragging up to 8:10 gives 8:00 to 10:00.
TEST_F(TimeViewInput, TimeSelectionCoversWholeSteps)
{
    press(y(9, 40));
    EXPECT_EQ(hm(view.selectionStart()) + u'-' + hm(view.selectionEnd()), u"09:30-10:00"_s);
    move(y(11, 10));
    EXPECT_EQ(hm(view.selectionStart()) + u'-' + hm(view.selectionEnd()), u"09:30-11:30"_s);
    move(y(8, 10));
    EXPECT_EQ(hm(view.selectionStart()) + u'-' + hm(view.selectionEnd()), u"08:00-10:00"_s);
    release(y(8, 10));
    EXPECT_EQ(view.selectionStart(), at(8));
}

TEST_F(TimeViewInput, EndEdgeKeepsMinimumLengthAndSnaps)
{
    auto *item = view.Items().Add(u"a"_s, false, at(9), at(10));
    view.Items().Add(u"b"_s, false, at(11), at(12));
    const int bottom = view.ItemRect(view.Days(0), item).bottom;
    // The move comes first, as the mouse has to be over the edge before it is pressed.
    move(bottom);
    press(bottom);
    EXPECT_EQ(view.SelectedItem(), item);
    move(y(9, 10));
    // 9:10 would leave ten minutes; the item keeps at least half an hour.
    EXPECT_EQ(hm(item->EndTime()), u"09:30"_s);
    view.setItemDragResolution(5);
    view.Options |= tvoSnapItemToItem;
    view.setItemsSnap(15);
    move(y(10, 50));
    // 10:50 is within 15 minutes of the start of the other item, so the end jumps to 11:00.
    // Without the option the five minute resolution leaves it at 10:50.
    EXPECT_EQ(hm(item->EndTime()), u"11:00"_s);
    view.Options &= ~tvoSnapItemToItem;
    move(y(10, 50));
    EXPECT_EQ(hm(item->EndTime()), u"10:50"_s);
    release(y(10, 50));
}

// A click on an item does not edit at once: it starts a timer, which leaves room for a second
// click to make it a double click.
TEST_F(TimeViewInput, ClickEditsAfterTheTimerAndDoubleClickDoesNot)
{
    auto *item = view.Items().Add(u"a"_s, false, at(9), at(10));
    int clicks = 0, doubles = 0;
    view.OnItemClick = [&](TRBTimeView *, TRBTimeViewItem *) { ++clicks; };
    view.OnItemDblClick = [&](TRBTimeView *, TRBTimeViewItem *i) { doubles += i == item; };
    move(y(9, 30));
    press(y(9, 30));
    release(y(9, 30));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(view.editor(), nullptr);
    timers.fire(TRBTimeView::EditTimerId);
    ASSERT_NE(view.editor(), nullptr);
    EXPECT_EQ(view.EditingItem(), item);
    EXPECT_EQ(view.editor()->toPlainText(), u"a"_s);
    view.EndEdit(true);

    // The order Qt uses for a double click: the second press arrives as the double click event. It
    // must stop the timer started by the first release.
    press(y(9, 30));
    release(y(9, 30));
    mouse(&view, QEvent::MouseButtonDblClick, {150, y(9, 30)});
    release(y(9, 30));
    EXPECT_EQ(doubles, 1);
    EXPECT_FALSE(timers.running(TRBTimeView::EditTimerId));
    EXPECT_EQ(view.editor(), nullptr);

    // Held down past the timer: the edit waits for the release.
    press(y(9, 30));
    timers.fire(TRBTimeView::EditTimerId);
    EXPECT_EQ(view.editor(), nullptr);
    release(y(9, 30));
    EXPECT_NE(view.editor(), nullptr);
}

TEST_F(TimeViewInput, TypedItemIsDiscardedByEscAndKeptByEnter)
{
    // Escape comes first and leaves no item behind, so the second round again starts from an empty
    // list.
    for (auto [key, kept] : {std::pair{Qt::Key_Escape, false}, {Qt::Key_Return, true}}) {
        press(y(14, 10));
        release(y(14, 10));
        // The key makes an item over the selected half hour, clears the selection and opens the
        // editor with the letter already in it. The next key is added to that letter, which gives
        // "xy".
        QTest::keyClick(&view, Qt::Key_X);
        ASSERT_EQ(view.Items().Count(), 1);
        TRBTimeViewItem *item = view.Items().Items(0);
        EXPECT_TRUE(item->CreatedOnType);
        EXPECT_EQ(hm(item->StartTime()) + u'-' + hm(item->EndTime()), u"14:00-14:30"_s);
        EXPECT_EQ(view.selectionStart(), -1);
        ASSERT_NE(view.editor(), nullptr);
        QTest::keyClick(view.editor(), Qt::Key_Y);
        QTest::keyClick(view.editor(), key);
        // Lets posted events run before the editor and the items are checked.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(view.editor(), nullptr);
        ASSERT_EQ(view.Items().Count(), kept ? 1 : 0);
        if (kept) {
            EXPECT_EQ(view.Items().Items(0)->Text(), u"xy"_s);
            EXPECT_FALSE(view.Items().Items(0)->CreatedOnType);
        }
    }
}

TEST_F(TimeViewInput, DateChangeClearsSelections)
{
    press(y(14, 10));
    release(y(14, 10));
    view.setDate(D + 1);
    EXPECT_EQ(view.selectionStart(), -1);
    // Without a selected time there is nowhere to put an item, so typing adds none.
    QTest::keyClick(&view, Qt::Key_X);
    EXPECT_EQ(view.Items().Count(), 0);
}

TEST_F(TimeViewInput, DragAndDropMovesWithoutClick)
{
    auto *item = view.Items().Add(u"a"_s, false, at(9), at(10));
    int clicks = 0, ends = 0;
    view.OnItemClick = [&](TRBTimeView *, TRBTimeViewItem *) { ++clicks; };
    view.OnDragItem = [&](TRBTimeView *, TRBTimeViewItem *, TRBTVDragMode mode) {
        ends += mode == TRBTVDragMode::dmEnd;
    };
    // The handler reads this variable at each call, so changing it later changes the answer.
    bool allowAllDay = false;
    view.OnDragItemToAllDay = [&](TRBTimeView *, TRBTimeViewItem *, bool &can) { can = allowAllDay; };
    move(y(9, 20));
    press(y(9, 20));
    // One pixel beyond the distance at which Qt treats a press as a drag.
    move(y(9, 20) + QApplication::startDragDistance() + 1);
    ASSERT_NE(drag.started, nullptr);
    EXPECT_EQ(drag.started->Item, item);
    view.DragOver(drag.started, 150, y(9, 20), TRBTVDragState::dsDragEnter);
    view.DragOver(drag.started, 150, y(11, 20), TRBTVDragState::dsDragMove);
    // The item was taken 20 minutes after its start and keeps that offset: the mouse at 11:20 puts
    // the start at 11:00.
    EXPECT_EQ(hm(item->StartTime()) + u'-' + hm(item->EndTime()), u"11:00-12:00"_s);
    // Over the top space the handler refuses the whole-day rows.
    view.DragOver(drag.started, 150, 30, TRBTVDragState::dsDragMove);
    EXPECT_FALSE(item->AllDay());
    allowAllDay = true;
    view.DragOver(drag.started, 150, 30, TRBTVDragState::dsDragMove);
    EXPECT_TRUE(item->AllDay());
    view.DragOver(drag.started, 150, y(13, 20), TRBTVDragState::dsDragMove);
    EXPECT_FALSE(item->AllDay());
    view.DragDrop(drag.started, 150, y(13, 20));
    // The drag has to be over before the mouse release reaches the view. That release must not
    // count as a click.
    drag.running = false;
    release(y(13, 20));
    EXPECT_EQ(hm(item->StartTime()), u"13:00"_s);
    EXPECT_FALSE(item->Dragging);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(clicks, 0);
}

TEST_F(TimeViewInput, LeavingTheViewPutsTheItemBack)
{
    auto *item = view.Items().Add(u"a"_s, false, at(9), at(10));
    move(y(9, 20));
    press(y(9, 20));
    move(y(9, 20) + QApplication::startDragDistance() + 1);
    ASSERT_NE(drag.started, nullptr);
    view.DragOver(drag.started, 150, y(9, 20), TRBTVDragState::dsDragEnter);
    view.DragOver(drag.started, 150, y(15, 20), TRBTVDragState::dsDragMove);
    view.DragOver(drag.started, -20, y(15, 20), TRBTVDragState::dsDragLeave);
    // The item has followed the mouse to 15:00 by then; leaving restores its exact old start.
    EXPECT_EQ(item->StartTime(), at(9));
}

// Makes its own view, only 400 high, because in the fixture's view the whole day fits and nothing
// scrolls.
TEST(TimeViewInputAutoScroll, ReleaseStopsScrolling)
{
    FakeTimers timers;
    TRBTimeView view;
    view.setTimerSource(&timers);
    view.SetDateAndDaysCount(1, D);
    view.resize(400, 400);
    mouse(&view, QEvent::MouseButtonPress, {150, 200});
    mouse(&view, QEvent::MouseMove, {150, 395});
    EXPECT_TRUE(timers.running(TRBTimeView::ScrollTimerId));
    // The move near the lower edge scrolls the first 20 pixels itself; each tick adds 20 more.
    EXPECT_EQ(view.ScrollOffset(), 20);
    timers.fire(TRBTimeView::ScrollTimerId);
    EXPECT_EQ(view.ScrollOffset(), 40);
    mouse(&view, QEvent::MouseButtonRelease, {150, 395});
    EXPECT_FALSE(timers.running(TRBTimeView::ScrollTimerId));
    EXPECT_EQ(view.ScrollOffset(), 40);
}

TEST_F(TimeViewInput, ReadOnlyBlocksEveryChange)
{
    view.ReadOnly = true;
    // Adding from code still works; ReadOnly concerns what the user does.
    auto *item = view.Items().Add(u"a"_s, false, at(9), at(10));
    int clicks = 0;
    view.OnItemClick = [&](TRBTimeView *, TRBTimeViewItem *) { ++clicks; };
    const int bottom = view.ItemRect(view.Days(0), item).bottom;
    move(bottom);
    press(bottom);
    move(y(12));
    release(y(12));
    EXPECT_EQ(item->EndTime(), at(10));
    // Clicks are still reported, even though the edge could not be dragged.
    EXPECT_EQ(clicks, 1);
    move(y(9, 20));
    press(y(9, 20));
    move(y(9, 20) + QApplication::startDragDistance() + 1);
    EXPECT_EQ(drag.started, nullptr);
    release(y(9, 20));
    timers.fire(TRBTimeView::EditTimerId);
    EXPECT_FALSE(view.EditItem(item, view.Days(0)));
    EXPECT_EQ(view.editor(), nullptr);
    press(y(14, 10));
    release(y(14, 10));
    QTest::keyClick(&view, Qt::Key_X);
    EXPECT_EQ(view.Items().Count(), 1);
}

TEST_F(TimeViewInput, WorkingHoursDragKeepsTheirMinimumAndHints)
{
    TRBTimeviewDay *day = view.Days(0);
    day->setWorkDay(true);
    // Working hours are fractions of a day without a date, so 9.0 / 24 is nine o'clock on any day.
    day->setBeginWork(9.0 / 24);
    day->setEndWork(18.0 / 24);
    QList<TRBTVDragMode> modes;
    view.OnDragBeginWork = [&](TRBTimeView *, TRBTimeviewDay *, TRBTVDragMode mode) { modes << mode; };
    view.HintsOptions = hoBeginWorkDrag;
    view.OnBeginWorkDragHint = [](TRBTimeView *, double begin, double end, TRBTimeviewDay *, QString &hint,
                                  int &) { hint = hm(begin) + u'-' + hm(end); };
    const int line = view.TimeToY(1, day->BeginWork());
    move(line);
    press(line);
    move(y(7, 50));
    // 7:50 goes to the nearest half hour.
    EXPECT_EQ(hm(day->BeginWork()), u"08:00"_s);
    ASSERT_NE(view.hintWindow(), nullptr);
    EXPECT_EQ(view.hintWindow()->text(), u"08:00-18:00"_s);
    move(y(17, 55));
    // 17:55 would round to 18:00, the end of work, but half an hour of working time has to remain.
    EXPECT_EQ(hm(day->BeginWork()), u"17:30"_s);
    release(y(17, 55));
    EXPECT_EQ(view.hintWindow(), nullptr);
    // One start, one entry for each of the two moves and one end.
    EXPECT_EQ(modes, (QList<TRBTVDragMode>{TRBTVDragMode::dmStart, TRBTVDragMode::dmDrag,
                                           TRBTVDragMode::dmDrag, TRBTVDragMode::dmEnd}));
}

TEST_F(TimeViewInput, DragIntoAnotherViewMakesACopy)
{
    auto *item = view.Items().Add(u"a"_s, false, at(9), at(10));
    TRBTimeView other;
    other.setTimerSource(&timers);
    other.SetDateAndDaysCount(1, D + 3);
    // With the same size both views share one geometry, so y serves for points in the other view
    // too.
    other.resize(view.size());
    move(y(9, 20));
    press(y(9, 20));
    move(y(9, 20) + QApplication::startDragDistance() + 1);
    ASSERT_NE(drag.started, nullptr);
    other.DragOver(drag.started, 150, y(14), TRBTVDragState::dsDragEnter);
    // The copy exists as soon as the drag enters, before anything is dropped.
    ASSERT_EQ(other.Items().Count(), 1);
    other.DragOver(drag.started, 150, -5, TRBTVDragState::dsDragLeave); // out again: the copy goes
    EXPECT_EQ(other.Items().Count(), 0);
    other.DragOver(drag.started, 150, y(14), TRBTVDragState::dsDragEnter);
    other.DragOver(drag.started, 150, y(14, 10), TRBTVDragState::dsDragMove);
    other.DragDrop(drag.started, 150, y(14, 10));
    drag.running = false;
    release(y(14, 10));
    ASSERT_EQ(other.Items().Count(), 1);
    TRBTimeViewItem *copy = other.Items().Items(0);
    EXPECT_EQ(copy->Text(), u"a"_s);
    EXPECT_EQ(std::floor(copy->StartTime()), D + 3);
    // The mouse at 14:10 less the 20 minutes at which the item was taken is 13:50, which rounds to
    // 14:00. The length of one hour is kept.
    EXPECT_EQ(hm(copy->StartTime()) + u'-' + hm(copy->EndTime()), u"14:00-15:00"_s);
    EXPECT_EQ(item->StartTime(), at(9)); // the source keeps its own
}

} // namespace
