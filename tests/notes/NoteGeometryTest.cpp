/*
 * Pins the arithmetic that places, sizes and fades notes, without opening a window. Snapping and
 * clamping depend only on their input and the desktop, while TNoteCascade and TNoteFade carry
 * state from call to call, so their tests rely on the order of the calls.
 */
#include "NoteGeometry.h"

#include <QList>

#include <gtest/gtest.h>

TEST(NoteGeometry, SnapRoundsEachEdgeTowardZero)
{
    // Toward zero means -7 becomes -5, not -10, while 22 becomes 20. Width and height are rounded
    // on their own: 203 to 200, 128 to 125.
    EXPECT_EQ(snapToFive(QRect(-7, 22, 203, 128)), QRect(-5, 20, 200, 125));
    EXPECT_EQ(snapToFive(QRect(-5, 0, 100, 70)), QRect(-5, 0, 100, 70));
    EXPECT_EQ(snapToFive(QRect(9, -14, 104, 74)), QRect(5, -10, 100, 70));
}

TEST(NoteGeometry, BoundsKeepANoteOnTheDesktop)
{
    const QRect oneScreen(0, 0, 1920, 1080);
    const QRect twoScreens(-1280, 0, 3200, 1080); // a second screen left of the first
    // At least 20 pixels of a note stay within reach: the left edge ends at 1920 - 20 = 1900 on
    // one side and at 20 - width on the other. The width is bounded first, so 50 becomes 100 and
    // the left edge -80. The top never goes above 0.
    const struct
    {
        QRect desktop;
        int left, top, width, height;
        QRect expected;
    } cases[] = {
        {oneScreen, -5, 20, 200, 125, QRect(-5, 20, 200, 125)},
        {oneScreen, 100000, 100000, 40000, 40000, QRect(1900, 1060, 1920, 1080)},
        {oneScreen, -50000, -50000, 50, 10, QRect(-80, 0, 100, 70)},
        {oneScreen, 2147483647, -2147483647 - 1, 2147483647, -2147483647 - 1, QRect(1900, 0, 1920, 70)},
        {oneScreen, -1000, 500, 300, 200, QRect(-280, 500, 300, 200)},
        {twoScreens, -1000, 500, 300, 200, QRect(-1000, 500, 300, 200)},
        {twoScreens, -2000, 500, 300, 200, QRect(-1560, 500, 300, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.width << "x" << c.height);
        EXPECT_EQ(TNoteBounds(c.desktop).clamp(c.left, c.top, c.width, c.height), c.expected);
    }
    // The largest font size is three quarters of the desktop height, here 810 of 1080.
    const TNoteBounds bounds(oneScreen);
    EXPECT_EQ((QList<int>{bounds.clampFontSize(10), bounds.clampFontSize(0), bounds.clampFontSize(-5),
                          bounds.clampFontSize(810), bounds.clampFontSize(100000)}),
              (QList<int>{10, 1, 1, 810, 810}));
}

TEST(NoteGeometry, CascadeStepsDownUntilTheBottomThenRestartsNearTheTop)
{
    TNoteCascade cascade;
    const QSize screen(1024, 768);
    QList<QPoint> corners;
    for (int i = 0; i < 22; ++i)
        corners << cascade.next(screen);
    // A 200 x 128 note centred on the screen: (1024 - 200) / 2 = 412 and (768 - 128) / 2 = 320.
    EXPECT_EQ(corners[0], QPoint(412, 320));
    EXPECT_EQ(corners[1], QPoint(427, 335));
    EXPECT_EQ(corners[19], QPoint(412 + 19 * 15, 605)); // the last whose bottom stays 30 px above the edge
    EXPECT_EQ(corners[20].y(), 20);
    EXPECT_EQ(corners[21] - corners[20], QPoint(15, 15));
}

TEST(NoteGeometry, FadeRestsAtThePercentOfTheWayOrFullyOpaque)
{
    const struct
    {
        // The fade rests at 2.5 times the percent, slightly below initialBlend: 50 gives 125 here
        // but 127 there.
        int percent, rest;
    } cases[] = {{100, 250}, {50, 125}, {10, 25}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.percent);
        TNoteFade fade;
        fade.start(true);
        int ticks = 0;
        // The limit turns a fade that never ends into a failure. The count runs on into the second
        // loop, hence 200 there.
        while (fade.tick(c.percent))
            ASSERT_LT(++ticks, 100);
        EXPECT_EQ(fade.blend(), c.rest);
        fade.start(false);
        while (fade.tick(c.percent))
            ASSERT_LT(++ticks, 200);
        EXPECT_EQ(fade.blend(), 255);
    }
    EXPECT_EQ(TNoteFade::initialBlend(50), 127);
}
