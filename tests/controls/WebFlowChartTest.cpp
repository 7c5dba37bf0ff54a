/*
 * Drives a small flow chart of two rectangles and one connection with synthetic mouse and key
 * events and checks geometry, hit tests, selection, editing and deletion. The fixture rebuilds the
 * same chart for each test, so expected coordinates can be derived from the bounds given in SetUp.
 * Press, Move and Release have to be called in that order to make a drag. The fixture's pointers
 * refer to items of the chart and must not be used once a test has deleted or cleared them.
 */
#include "WebFlowChart.h"
#include "WidgetEvents.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

class FlowChartTest : public testing::Test
{
protected:
    TWebStyleFlowChart chart;
    TWebStyleFcObject *a = nullptr;
    TWebStyleFcObject *b = nullptr;
    TWebStyleFcConnection *link = nullptr;

    void SetUp() override
    {
        // Without a border and scroll bars the viewport is the full 320 by 200, which the fit-zoom
        // figures depend on, and at 100 percent the mouse positions match chart coordinates.
        chart.SetBorderSingle(false);
        chart.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chart.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chart.resize(320, 200);
        chart.show();
        a = chart.CreateObject(10, 10, 100, 50, fcsRectangle);
        b = chart.CreateObject(200, 10, 60, 40, fcsRectangle);
        link = chart.CreateConnection(a, b, 6, 14); // (110, 35) to (200, 30)
        link->ArrowDest.SetArrowType(1);
    }

    void Press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        sendMouse(chart.viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    }
    // A move has no button of its own but reports the left one as held, which makes it part of a
    // drag.
    void Move(QPoint p) { sendMouse(chart.viewport(), QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint p)
    {
        sendMouse(chart.viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&chart, &e);
    }
};

TEST_F(FlowChartTest, LinkPointsRunClockwise)
{
    // Corners are 0, 4, 8 and 12, with three points between them at the quarters of a side: point
    // 1 is at 10 + 100/4 = 35. Halves round up, so 22.5 on the left side becomes 23 and 47.5
    // becomes 48.
    const struct
    {
        int index;
        QPoint point;
    } cases[] = {{0, {10, 10}},  {1, {35, 10}},  {4, {110, 10}}, {6, {110, 35}}, {8, {110, 60}},
                 {10, {60, 60}}, {12, {10, 60}}, {14, {10, 35}}, {13, {10, 48}}, {15, {10, 23}}};
    for (const auto &c : cases)
        EXPECT_EQ(a->LinkPoint(c.index), c.point) << c.index;
    EXPECT_THROW(a->LinkPoint(16), EFlowChartError);
    EXPECT_THROW(chart.CreateConnection(a, b, 0, -1), EFlowChartError);
    // The refused connection must leave nothing behind, so the fixture's link is still the single
    // one.
    EXPECT_EQ(chart.GetConnectionCount(), 1);
}

TEST_F(FlowChartTest, HitTestFlags)
{
    // The line falls from y 35 to 30 over 90 pixels, so at x 150 it is at about 32.8 and (150, 33)
    // hits it. At (201, 30) the point is inside B, yet htOnObject is missing because the line
    // takes precedence.
    const struct
    {
        const char *what;
        TWebStyleFcItem *selected;
        QPoint point;
        int flags;
        TWebStyleFcObject *object;
        TWebStyleFcConnection *connection;
    } cases[] = {
        {"inside an object", nullptr, {50, 30}, htNearObject | htOnObject, a, nullptr},
        {"in the inflated bounds", nullptr, {9, 30}, htNearObject, a, nullptr},
        {"on the line", nullptr, {150, 33}, htOnConnection, nullptr, link},
        {"nowhere", nullptr, {150, 100}, htNowhere, nullptr, nullptr},
        {"line and arrow win over the object",
         nullptr,
         {201, 30},
         htNearObject | htOnConnection | htOnDestArrow,
         b,
         link},
        {"corner of an unselected object", nullptr, {10, 10}, htNearObject | htOnObject, a, nullptr},
        {"handle of the selected object", a, {10, 10}, htNearObject | htOnObject | htOnHandle, a, nullptr},
        {"margin of the selected object", a, {9, 25}, htNearObject, a, nullptr},
        {"end point of the selected connection",
         link,
         {110, 35},
         htNearObject | htOnConnection | htOnHandle,
         a,
         link},
    };
    for (const auto &c : cases) {
        chart.ClearSelection();
        if (c.selected)
            chart.Select(c.selected, true);
        // HitTest leaves what it found in HitObject and HitConnection, so those two are read after
        // it and belong to the latest call.
        EXPECT_EQ(chart.HitTest(c.point.x(), c.point.y()), c.flags) << c.what;
        EXPECT_EQ(chart.HitObject(), c.object) << c.what;
        EXPECT_EQ(chart.HitConnection(), c.connection) << c.what;
    }
    chart.SetZoom(50);
    EXPECT_EQ(chart.HitTest(50, 30), htNearObject); // A is 5..55 x 5..30 at half size
    EXPECT_EQ(chart.GetObjectAt(20, 20), a);
}

TEST_F(FlowChartTest, PressOnTheMarginOfASelectedObjectCreatesNothing)
{
    int created = 0;
    chart.OnCreateItem = [&](TWebStyleFcItem *) { ++created; };
    chart.Select(a, true);
    // This point is in the margin of the selected object but on none of its handles, so the drag
    // must neither move A nor begin a connection.
    Press({9, 25});
    Move({40, 80});
    Release({40, 80});
    EXPECT_EQ(created, 0);
    EXPECT_EQ(chart.GetConnectionCount(), 1);
    EXPECT_EQ(chart.SelectedObjects(), std::vector<TWebStyleFcObject *>{a});
    EXPECT_EQ(a->BoundsRect(), QRect(10, 10, 100, 50));
}

TEST_F(FlowChartTest, ConnectionPointDrags)
{
    TWebStyleFcObject *c = chart.CreateObject(200, 150, 60, 40, fcsRectangle);
    link->SetBendPoints({QPoint(150, 100)});
    chart.Select(link, true);

    Press({150, 100}); // a bend point away from every object
    EXPECT_FALSE(chart.Dragging());
    Move({170, 120});
    Release({170, 120});
    EXPECT_EQ(link->BendPoints(), std::vector<QPoint>{QPoint(150, 100)});

    // Selecting the link afresh gives the second drag a known start, whatever the first press did
    // to the selection.
    chart.ClearSelection();
    chart.Select(link, true);
    Press({200, 30}); // the destination end, over B
    EXPECT_TRUE(chart.Dragging());
    Move({230, 150});
    // The drop point is the middle of C's top side, which is link point 2. The end moves over
    // completely: B loses its link and C gains one.
    Release({230, 150});
    EXPECT_EQ(link->ObjectDest(), c);
    EXPECT_EQ(link->PointDest(), 2);
    EXPECT_EQ(b->GetLinkCount(), 0);
    EXPECT_EQ(c->GetLinkCount(), 1);
}

TEST_F(FlowChartTest, ResizeByAHandle)
{
    chart.Select(a, true);
    Press({110, 60}); // bottom-right handle
    ASSERT_TRUE(chart.Dragging());
    Move({130, 70});
    Release({130, 70});
    EXPECT_EQ(a->BoundsRect(), QRect(10, 10, 120, 60));
}

TEST_F(FlowChartTest, VetoedDeletionKeepsTheItemDeselected)
{
    std::vector<TWebStyleFcItem *> selectedEvents;
    chart.OnSelected = [&](TWebStyleFcItem *item) { selectedEvents.push_back(item); };
    chart.OnDeletion = [&](TWebStyleFcItem *item) { return item != a; };
    chart.Select(a, true);
    // The object is deselected before OnDeletion can refuse, and the refusal does not select it
    // again. OnSelected therefore reports A twice, once for selecting and once for deselecting,
    // while its connection stays.
    EXPECT_FALSE(chart.DeleteObject(a));
    EXPECT_EQ(chart.GetObjectCount(), 2);
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(selectedEvents, (std::vector<TWebStyleFcItem *>{a, a}));
    EXPECT_EQ(a->GetLinkCount(), 1);
    // A deletion that goes ahead takes the object's connections with it.
    EXPECT_TRUE(chart.DeleteObject(b));
    EXPECT_EQ(chart.GetConnectionCount(), 0);
    EXPECT_EQ(a->GetLinkCount(), 0);
}

TEST_F(FlowChartTest, FitZoom)
{
    const struct
    {
        QRect bounds;
        int zoom;
    } cases[] = {
        {{0, 0, 1000, 400}, 30}, // wider than the view: 320 x 95 / 1000
        {{0, 0, 100, 1000}, 19}, // taller: 200 x 95 / 1000
        {{10, 10, 50, 50}, 100},
    };
    for (const auto &c : cases) {
        chart.Clear();
        chart.CreateObject(c.bounds.left(), c.bounds.top(), c.bounds.width(), c.bounds.height(),
                           fcsRectangle);
        // Zoom 0 means fit: the tighter side decides, 5 percent is kept free and fractions are
        // dropped, so 30.4 becomes 30. A small object is not enlarged beyond 100.
        chart.SetZoom(0);
        EXPECT_EQ(chart.RealZoom(), c.zoom) << c.bounds.width();
    }
}

TEST_F(FlowChartTest, AssignKeepsTheConnectionTag)
{
    TWebStyleFcConnection *other = chart.CreateConnection(b, a, 14, 6);
    link->Tag = 5;
    link->SetColor(Qt::gray);
    other->Tag = 9;
    // Assign copies the colour and the ends of a connection but leaves its Tag alone. For objects,
    // as checked below, the Tag is copied too.
    other->Assign(*link);
    EXPECT_EQ(other->Tag, 9);
    EXPECT_EQ(other->Color(), QColor(Qt::gray));
    EXPECT_EQ(other->ObjectSource(), a);
    b->Tag = 3;
    a->Assign(*b);
    EXPECT_EQ(a->Tag, 3);
}

TEST_F(FlowChartTest, Keys)
{
    TWebStyleFcObject *below = chart.CreateObject(20, 120, 30, 30, fcsRectangle);
    chart.Select(a, true);
    // The cases build on each other, so their order matters. Shift with an arrow changes the size
    // and Alt moves the object; at zoom 50 one step widens it by 2, from 101 to 103. Alt with Home
    // moves it one step up and left, from (10, 11) to (9, 10).
    const struct
    {
        int key;
        Qt::KeyboardModifiers mods;
        int zoom;
        QRect bounds;
    } cases[] = {
        {Qt::Key_Right, Qt::ShiftModifier, 100, {10, 10, 101, 50}},
        {Qt::Key_Up, Qt::ShiftModifier, 100, {10, 10, 101, 49}},
        {Qt::Key_Right, Qt::ShiftModifier, 50, {10, 10, 103, 49}}, // a unit is two chart pixels
        {Qt::Key_Down, Qt::AltModifier, 100, {10, 11, 103, 49}},
        {Qt::Key_Home, Qt::AltModifier, 100, {9, 10, 103, 49}},
    };
    for (const auto &c : cases) {
        chart.SetZoom(c.zoom);
        Key(c.key, c.mods);
        EXPECT_EQ(a->BoundsRect(), c.bounds) << c.key;
    }
    a->SetBounds(10, 10, 1, 50);
    Key(Qt::Key_Left, Qt::ShiftModifier); // would not stay above 0
    EXPECT_EQ(a->Width(), 1);

    // A plain arrow key moves the selection to a neighbour in that direction: from A to B, then
    // down to the third object.
    Key(Qt::Key_Right);
    EXPECT_EQ(chart.SelectedObjects(), std::vector<TWebStyleFcObject *>{b});
    Key(Qt::Key_Down);
    EXPECT_EQ(chart.SelectedObjects(), std::vector<TWebStyleFcObject *>{below});

    int deletions = 0;
    chart.OnDeletion = [&](TWebStyleFcItem *) { return ++deletions, true; };
    // Without this option the key is ignored before OnDeletion is asked, which is why the final
    // count of calls is 1 and not 2.
    chart.SetOptions(fcoAllOptions & ~fcoCanDelete);
    Key(Qt::Key_Delete);
    EXPECT_EQ(chart.GetObjectCount(), 3);
    chart.SetOptions(fcoAllOptions);
    Key(Qt::Key_Delete);
    EXPECT_EQ(chart.GetObjectCount(), 2);
    EXPECT_EQ(deletions, 1);
}

} // namespace
