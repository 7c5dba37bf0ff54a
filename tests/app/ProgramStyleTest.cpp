// The application's style draws the toolbars' overflow arrows as the style it wraps does, and
// password fields' asterisks.
#include "ProgramStyle.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

TEST(ProgramStyle, OverflowArrowsAreTheBaseStylesInEachDirection)
{
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    TProgramStyle style(QStyleFactory::create(QStringLiteral("Fusion")));
    const struct
    {
        QStyle::StandardPixmap arrow;
        Qt::LayoutDirection direction;
    } cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::RightToLeft},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.arrow << " " << c.direction);
        QStyleOption option;
        option.direction = c.direction;
        const QIcon expected = plain->standardIcon(c.arrow, &option);
        ASSERT_FALSE(expected.isNull());
        // The direction counts as it was when the icon was asked for, and copies draw the same.
        const QIcon icon = style.standardIcon(c.arrow, &option);
        const QIcon copy = icon;
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.actualSize(QSize(16, 16)), expected.actualSize(QSize(16, 16)));
        EXPECT_EQ(icon.pixmap(16, 16).toImage(), expected.pixmap(16, 16).toImage());
        EXPECT_EQ(copy.pixmap(16, 16, QIcon::Disabled).toImage(),
                  expected.pixmap(16, 16, QIcon::Disabled).toImage());
    }
    // The horizontal arrows of the two directions differ, so the comparison above can tell them apart.
    QStyleOption rtl;
    rtl.direction = Qt::RightToLeft;
    EXPECT_NE(
        plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16, 16).toImage(),
        plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &rtl).pixmap(16, 16).toImage());
    // Every other icon is the base style's own.
    EXPECT_EQ(style.standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage(),
              plain->standardIcon(QStyle::SP_DialogOkButton).pixmap(16, 16).toImage());
}

// A toolbar made under the application's style shows the arrow once it overflows.
TEST(ProgramStyle, AnOverflowingToolbarShowsTheArrow)
{
    QApplication::setStyle(new TProgramStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    const auto restore =
        qScopeGuard([] { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); });
    QToolBar bar;
    for (int i = 0; i < 20; ++i)
        bar.addAction(QStringLiteral("Command %1").arg(i));
    bar.resize(120, 40);
    bar.show();
    auto *extension = bar.findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_NE(extension, nullptr);
    EXPECT_TRUE(extension->isVisible());
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_EQ(extension->icon().pixmap(16, 16).toImage(),
              plain->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).pixmap(16, 16).toImage());
}

// Password fields made under the application's style, and those made before it was set, show
// asterisks; the base style's own character is another.
TEST(ProgramStyle, PasswordFieldsShowAsterisks)
{
    QLineEdit before;
    before.setEchoMode(QLineEdit::Password);
    before.setText(QStringLiteral("pw1"));
    QApplication::setStyle(new TProgramStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    const auto restore =
        qScopeGuard([] { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); });
    QLineEdit after;
    after.setEchoMode(QLineEdit::Password);
    after.setText(QStringLiteral("secret"));
    EXPECT_EQ(after.displayText(), QStringLiteral("******"));
    EXPECT_EQ(before.displayText(), QStringLiteral("***"));
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_NE(plain->styleHint(QStyle::SH_LineEdit_PasswordCharacter), '*');
}
