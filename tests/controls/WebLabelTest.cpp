/*
 * Checks a label that acts as a link button: hovering changes its font, mouse and keyboard both
 * click it, and it can fit its size to its caption. Hover is driven by sendEnter and sendLeave
 * around a read of the font. Expected sizes are computed from the metrics of the same font, since
 * text measures differ between platforms, and the disabled look is judged from the pixels of a
 * grabbed image.
 */
#include "WebLabel.h"
#include "Colors.h"
#include "WidgetEvents.h"

#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

using namespace morvane::controls;
using namespace Qt::StringLiterals;

namespace {

TEST(WebLabel, HoverSwitchesToTheLinkColourAndClicks)
{
    QWidget form;
    TWebStyleLabel label(&form);
    label.setText(u"Открыть"_s);
    label.setFontColor(Qt::black);
    form.show();
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);

    sendEnter(&label);
    EXPECT_EQ(label.fontColor(), colorFromBgr(clWebLinkHover));
    sendLeave(&label);
    EXPECT_EQ(label.fontColor(), QColor(Qt::black));

    int clicks = 0;
    QObject::connect(&label, &QAbstractButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&label, Qt::LeftButton);
    QTest::keyClick(&label, Qt::Key_Return);
    EXPECT_EQ(clicks, 2);
}

TEST(WebLabel, HoverKeepsTheFontOfTheLoadedForm)
{
    TWebStyleLabel label;
    QFont bold;
    bold.setBold(true);
    label.setFont(bold);
    // The bold font is set before loaded() and the active font after it, so bold is what leaving
    // must bring back.
    label.loaded();
    QFont big = bold;
    big.setPointSize(30);
    big.setBold(false);
    label.setActiveFont(big);
    // Hovering takes colour and size from the active font. The style flag is left out, so the
    // active font's bold=false must not reach the label.
    label.setActiveStyle(asFontColor | asFontSize);

    sendEnter(&label);
    EXPECT_EQ(label.font().pointSize(), 30);
    EXPECT_TRUE(label.font().bold()) << "style is not among the active members";
    sendLeave(&label);
    EXPECT_EQ(label.font(), bold);
}

struct SizeCase
{
    const char *name;
    QString caption;
    bool showAccelChar;
    // Text whose width the label must have. It differs from the caption for an empty caption,
    // measured as one space, and for a lone accelerator mark, measured with a space after it.
    QString measuredAs;
    friend void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name; }
};

class WebLabelAutoSize : public testing::TestWithParam<SizeCase>
{
};

TEST_P(WebLabelAutoSize, FitsItsCaption)
{
    const SizeCase c = GetParam();
    TWebStyleLabel label;
    QFont f;
    f.setPointSize(8);
    label.setFont(f);
    label.setShowAccelChar(c.showAccelChar);
    label.setText(c.caption);
    label.move(7, 9);
    label.setAutoSize(true);

    const QFontMetrics fm(f);
    const int flags = c.showAccelChar ? Qt::TextShowMnemonic : 0;
    EXPECT_EQ(label.height(), fm.height() + 5);
    EXPECT_EQ(label.width(), fm.boundingRect(QRect(), flags, c.measuredAs).width() + 2);
    EXPECT_EQ(label.pos(), QPoint(7, 9));

    label.show();
    // The label is visible and still in auto size here, so the 100 px height must give way to the
    // fitted one.
    label.resize(300, 100);
    EXPECT_EQ(label.height(), fm.height() + 5) << "a resize fits again";
}

INSTANTIATE_TEST_SUITE_P(Captions, WebLabelAutoSize,
                         testing::Values(SizeCase{"text", u"Отчёты"_s, false, u"Отчёты"_s},
                                         SizeCase{"empty", QString(), false, u" "_s},
                                         SizeCase{"accelAlone", u"&"_s, true, u"& "_s},
                                         SizeCase{"literalAmpersand", u"&"_s, false, u"&"_s}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WebLabel, WithoutAutoSizeKeepsItsSizeAndDisabledIsEmbossed)
{
    QWidget form;
    form.setAutoFillBackground(true);
    TWebStyleLabel label(&form);
    label.setColor(colorFromBgr(clWebLightPanel));
    QFont f;
    // Without antialiasing the glyphs are drawn in unblended colours, so the exact palette colours
    // can be found in the image below.
    f.setStyleStrategy(QFont::NoAntialias);
    f.setPointSize(14);
    label.setFont(f);
    label.setText(u"Link"_s);
    EXPECT_EQ(label.size(), QSize(75, 25));

    label.setEnabled(false);
    const QImage img = grabImage(&label);
    EXPECT_EQ(img.pixelColor(0, 0), colorFromBgr(clWebLightPanel));
    EXPECT_TRUE(containsColor(img, label.palette().color(QPalette::Light)));
    EXPECT_TRUE(containsColor(img, label.palette().color(QPalette::Dark)));
}

} // namespace
