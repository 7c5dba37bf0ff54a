/*
 * Checks the button by what it paints and what it answers to the mouse and keyboard. A test brings
 * the button into a state with real or synthetic events, grabs it as an image and compares single
 * pixels or searches for a colour. Colours and caption font come into force with loaded(), so
 * tests that depend on them set them first and call loaded() afterwards. Colour constants are in
 * BGR order and go through colorFromBgr before a comparison.
 */
#include "WebButton.h"
#include "Colors.h"
#include "WidgetEvents.h"

#include <QDialog>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane::controls;
using namespace Qt::StringLiterals;

namespace {

// Unsmoothed glyphs, so the caption's pixels are exactly its colour.
void setSharpCaption(TWebStyleButton &b, const QString &caption, const QColor &color)
{
    QFont f;
    f.setStyleStrategy(QFont::NoAntialias);
    b.setFont(f);
    b.setFontColor(color);
    b.setText(caption);
}

// Samples one pixel in from the bottom right corner: inside the one-pixel frame and away from the
// caption. On a default button, whose frame is two pixels wide, this spot would be frame.
QColor faceAt(TWebStyleButton &b)
{
    const QImage img = grabImage(&b);
    return img.pixelColor(img.width() - 2, img.height() - 2);
}

struct FaceCase
{
    // Serves both as the printed parameter in failure messages and as the suffix of the test name,
    // so it has to be unique and made of letters, digits or underscores.
    const char *name;
    bool enabled;
    bool hot;
    bool pressed;
    int face;
    friend void PrintTo(const FaceCase &c, std::ostream *os) { *os << c.name; }
};

class WebButtonFace : public testing::TestWithParam<FaceCase>
{
};

TEST_P(WebButtonFace, PaintsTheFaceOfItsState)
{
    const FaceCase c = GetParam();
    QWidget form;
    // Declared after its parent so that it is destroyed first; the other way round, form would
    // delete a button that lives on the stack.
    TWebStyleButton b(&form);
    b.setText(u"Save"_s);
    b.setEnabled(c.enabled);
    form.show();
    if (c.hot)
        sendEnter(&b);
    if (c.pressed)
        QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));

    const QImage img = grabImage(&b);
    EXPECT_EQ(img.pixelColor(img.width() - 2, img.height() - 2), colorFromBgr(c.face));
    EXPECT_EQ(img.pixelColor(0, 0), colorFromBgr(clBlack)) << "1-px black frame";
    EXPECT_EQ(img.pixelColor(1, 1), colorFromBgr(c.face)) << "not a default button";
}

INSTANTIATE_TEST_SUITE_P(States, WebButtonFace,
                         testing::Values(FaceCase{"resting", true, false, false, clWebButtonFace},
                                         FaceCase{"hot", true, true, false, clWebButtonHot},
                                         FaceCase{"pressed", true, true, true, clWebButtonDown},
                                         FaceCase{"disabledHot", false, true, false, clWebButtonFace}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WebButton, PressedFaceLastsUntilTheButtonComesUpAndClicks)
{
    TWebStyleButton b;
    b.show();
    sendEnter(&b);
    int clicks = 0;
    QObject::connect(&b, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b.isPressed());
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(b.isPressed());
    EXPECT_EQ(clicks, 1);
    // The pointer is still over the button after the release, so the face goes back to hot and not
    // to resting; that takes the leave event below.
    EXPECT_EQ(faceAt(b), colorFromBgr(clWebButtonHot));
    sendLeave(&b);
    EXPECT_EQ(faceAt(b), colorFromBgr(clWebButtonFace));
}

TEST(WebButton, DefaultButtonHasTwoPixelFrameAndFocusAnInnerFrame)
{
    QDialog dialog;
    TWebStyleButton ok(&dialog);
    TWebStyleButton other(&dialog);
    other.move(0, 40);
    ok.setDefault(true);
    dialog.show();
    dialog.activateWindow();
    // Focus takes effect in an active window, so the focus checks below would mean nothing without
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    other.setFocus();

    // From the edge inwards a focused default button has black at 0 and 1, face at 2, the focus
    // frame at 3 and face again at 4. Without focus, pixel 3 shows the face.
    QImage img = grabImage(&ok);
    EXPECT_EQ(img.pixelColor(1, 1), colorFromBgr(clBlack));
    EXPECT_EQ(img.pixelColor(2, 2), colorFromBgr(clWebButtonFace));
    EXPECT_EQ(img.pixelColor(3, img.height() / 2), colorFromBgr(clWebButtonFace)) << "no focus";

    ok.setFocus();
    EXPECT_TRUE(ok.isDefault()) << "focus does not move the default";
    img = grabImage(&ok);
    EXPECT_EQ(img.pixelColor(3, img.height() / 2), colorFromBgr(clWebFocusFrame));
    EXPECT_EQ(img.pixelColor(img.width() - 4, 3), colorFromBgr(clWebFocusFrame));
    EXPECT_EQ(img.pixelColor(4, 4), colorFromBgr(clWebButtonFace));

    ok.setDrawBorder(false);
    img = grabImage(&ok);
    EXPECT_EQ(img.pixelColor(0, 0), colorFromBgr(clWebButtonFace));
    EXPECT_EQ(img.pixelColor(3, img.height() / 2), colorFromBgr(clWebButtonFace));
}

TEST(WebButton, DisabledCaptionIsDrawnInTheFrameColour)
{
    TWebStyleButton b;
    setSharpCaption(b, u"Disabled"_s, Qt::red);
    b.loaded();
    b.setEnabled(false);
    const QImage img = grabImage(&b);
    // The button has no focus, so a pixel in this colour comes from the caption and not from a
    // focus frame.
    EXPECT_TRUE(containsColor(img, colorFromBgr(clWebFocusFrame)));
    EXPECT_FALSE(containsColor(img, QColor(Qt::red)));

    b.setEnabled(true);
    EXPECT_TRUE(containsColor(grabImage(&b), QColor(Qt::red)));
}

TEST(WebButton, LooksAreFixedWhenLoaded)
{
    // Colours set before loaded() stay without effect until it is called, and loaded() takes them
    // over once: green appears after the call, while the later blue is ignored.
    TWebStyleButton inCode;
    inCode.setColor(Qt::green);
    setSharpCaption(inCode, u"Text"_s, Qt::red);
    EXPECT_EQ(faceAt(inCode), colorFromBgr(clWebButtonFace)) << "never loaded";
    EXPECT_FALSE(containsColor(grabImage(&inCode), QColor(Qt::red))) << "default font colour";

    inCode.loaded();
    EXPECT_EQ(faceAt(inCode), QColor(Qt::green));
    EXPECT_TRUE(containsColor(grabImage(&inCode), QColor(Qt::red)));
    inCode.setColor(Qt::blue);
    EXPECT_EQ(faceAt(inCode), QColor(Qt::green));
}

TEST(WebButton, HotCaptionTakesTheActiveFontColour)
{
    TWebStyleButton b;
    setSharpCaption(b, u"Hover"_s, Qt::red);
    b.setActiveFontColor(Qt::blue);
    b.loaded();
    b.show();
    EXPECT_FALSE(containsColor(grabImage(&b), QColor(Qt::blue)));
    sendEnter(&b);
    EXPECT_TRUE(containsColor(grabImage(&b), QColor(Qt::blue)));
    EXPECT_FALSE(containsColor(grabImage(&b), QColor(Qt::red)));
    // The button is still hot here; emptying the active style is enough to bring the normal
    // caption colour back.
    b.setActiveStyle({});
    EXPECT_TRUE(containsColor(grabImage(&b), QColor(Qt::red)));
}

TEST(WebButton, EnterSpaceAndEscapeInADialog)
{
    QDialog dialog;
    TWebStyleButton ok(&dialog);
    ok.setModalResult(1);
    TWebStyleButton cancel(&dialog);
    cancel.setModalResult(2);
    cancel.setCancel(true);
    dialog.show();

    // Each key closes the dialog, so it is shown again before the next one. The expected results
    // go 2, 1, 2, so a result left over from the step before would be noticed.
    QTest::keyClick(&cancel, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), 2) << "the focused button answers Enter";
    dialog.show();
    QTest::keyClick(&ok, Qt::Key_Space);
    EXPECT_EQ(dialog.result(), 1);
    dialog.show();
    QTest::keyClick(&ok, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), 2) << "Escape presses the cancel button";
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace

TEST(WebButtonSize, StandardSizeWiderForALongCaption)
{
    TWebStyleButton button;
    button.setText(QStringLiteral("OK"));
    button.loaded();
    EXPECT_EQ(button.sizeHint(), QSize(75, 25));
    // A long caption widens the hint beyond the bare text width, while the height stays at 25.
    button.setText(QStringLiteral("Копировать... Копировать..."));
    EXPECT_GT(button.sizeHint().width(), QFontMetrics(button.font()).horizontalAdvance(button.text()));
    EXPECT_EQ(button.sizeHint().height(), 25);
}
