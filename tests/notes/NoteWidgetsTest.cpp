/*
 * Drives the tray animation and the note editor by hand: Cycle() is called in a loop instead of by
 * a timer, and typing and pasting go through simulated keys and the clipboard.
 */
#include "FakeTray.h"
#include "NoteMemo.h"
#include "TrayAnimation.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(TrayAnimation, PlaysOnceAndIgnoresAStartWhileRunning)
{
    FakeTray tray;
    TTrayAnimation animation(&tray);
    // Counting starts here, so an icon set during construction does not matter.
    const int resting = tray.iconChanges;
    animation.StartAnimation(TTrayAnimation::Save);
    EXPECT_TRUE(animation.running());
    animation.StartAnimation(TTrayAnimation::NewNote); // ignored
    // The first frame is shown by the start itself; Cycle() adds the others, so the total equals
    // the number of frames.
    EXPECT_EQ(tray.iconChanges, resting + 1);
    for (int i = 0; i < 10 && animation.running(); ++i)
        animation.Cycle();
    EXPECT_FALSE(animation.running());
    EXPECT_EQ(animation.frame(), int(TTrayAnimation::frames(TTrayAnimation::Save).size()) - 1);
    EXPECT_EQ(tray.iconChanges, resting + int(TTrayAnimation::frames(TTrayAnimation::Save).size()));
}

TEST(NoteMemo, LimitStopsTypingAndPastingButNotAGivenText)
{
    TNoteMemo memo;
    memo.show();
    const QString longText(TNoteMemo::kMaxTyped + 500, u'x');
    // A text set by the program may exceed the limit by 500 characters and stays whole, but
    // nothing can be typed after it.
    memo.setNoteText(longText);
    EXPECT_EQ(memo.toPlainText(), longText);
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, u"abc"_s);
    EXPECT_EQ(memo.toPlainText().size(), longText.size());

    memo.setNoteText(u"line 1\r\nline 2"_s);
    EXPECT_EQ(memo.noteText(), u"line 1\r\nline 2"_s);
    // Room for two characters is left, so pasting "12345" adds only "12".
    memo.setNoteText(QString(TNoteMemo::kMaxTyped - 2, u'y'));
    memo.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(u"12345"_s);
    memo.paste();
    EXPECT_EQ(memo.toPlainText().size(), TNoteMemo::kMaxTyped);
    EXPECT_TRUE(memo.toPlainText().endsWith(u"y12"_s));
    QTest::keyClicks(&memo, u"z"_s);
    EXPECT_EQ(memo.toPlainText().size(), TNoteMemo::kMaxTyped);
}
