/*
 * Tests the task timer's tray icon from two sides. In the first test a recording icon, supplied
 * through the main window's factory, shows when the window refreshes, shows and hides it and that
 * a press is passed on. The second uses the system icon class itself and checks that it creates
 * its QSystemTrayIcon late and creates it once.
 */
#include "MainForm.h"
#include "TestSupport.h"
#include "TrayIcon.h"

#include <QDir>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

// Records what the main window does with its tray icon.
class RecordingTray : public TTrayIcon
{
public:
    using TTrayIcon::TTrayIcon;
    QString hint;
    bool visible = false;
    bool iconSet = false;
    bool shownWithoutIcon = false;
    void setHint(const QString &h) override { hint = h; }
    void setIcon(const QIcon &) override { iconSet = true; }
    void setMenu(QMenu *) override {}
    void show() override
    {
        // Once set, the flag stays set, so a single show before the first icon is still seen at
        // the end.
        shownWithoutIcon = shownWithoutIcon || !iconSet;
        visible = true;
    }
    void hide() override { visible = false; }
    bool isVisible() const override { return visible; }
    void popUp(QMenu *) override {}
    void showBalloon(const QString &, const QString &, BalloonIcon, int) override {}
    void press() { emit pressed(); }
};

} // namespace

TEST(TaskTrayIcon, ShownOnlyWhenAskedAndAPressOpensTheMenu)
{
    const QString folder = morvane::test::scratchDir() + QStringLiteral("/tasktray/");
    QDir().mkpath(folder);
    RecordingTray *tray = nullptr;
    TfrmMain::TrayIconFactory = [&](QObject *owner) { return tray = new RecordingTray(owner); };
    TfrmMain form(nullptr, folder);
    // The factory is static and its lambda refers to a local variable, so it is cleared as soon as
    // the window has called it in its constructor.
    TfrmMain::TrayIconFactory = nullptr;
    ASSERT_EQ(form.TaskTray, tray);
    EXPECT_EQ(tray->hint, QStringLiteral("MV CRM Task timer"));
    EXPECT_FALSE(tray->visible);

    int refreshes = 0, presses = 0;
    // As the task timer does: a refresh sets the icon for the tasks' state.
    form.OnTaskTrayRefresh = [&] {
        ++refreshes;
        tray->setIcon(QIcon());
    };
    form.OnTaskTrayPressed = [&] { ++presses; };
    // Refreshes are counted on showing, not on hiding: show gives 1, hide leaves 1, the next show
    // gives 2.
    const struct
    {
        bool visible;
        int refreshes;
    } steps[] = {{true, 1}, {false, 1}, {true, 2}};
    for (const auto &step : steps) {
        form.SetTaskTrayVisible(step.visible);
        EXPECT_EQ(tray->visible, step.visible);
        EXPECT_EQ(refreshes, step.refreshes);
    }
    // The refresh handler sets the icon, so this holds when the window refreshes before it shows.
    EXPECT_FALSE(tray->shownWithoutIcon);
    tray->press();
    EXPECT_EQ(presses, 1);
}

// The system's icon exists only once shown, and then carries the hint, picture and menu set on it
// before; hiding it keeps it for the next show.
TEST(TaskTrayIcon, TheSystemIconIsMadeWhenFirstShownWithWhatWasSetBefore)
{
    TSystemTrayIcon tray;
    QMenu menu;
    QPixmap picture(16, 16);
    // A filled picture makes the icon non-null, which the check after show() relies on.
    picture.fill(Qt::red);
    tray.setHint(QStringLiteral("MV CRM Task timer"));
    tray.setIcon(QIcon(picture));
    tray.setMenu(&menu);
    // Hiding before the first show must not create the system icon.
    tray.hide();
    EXPECT_FALSE(tray.isVisible());
    EXPECT_EQ(tray.findChild<QSystemTrayIcon *>(), nullptr);

    tray.show();
    const QSystemTrayIcon *icon = tray.findChild<QSystemTrayIcon *>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("MV CRM Task timer"));
    EXPECT_EQ(icon->contextMenu(), &menu);
    EXPECT_FALSE(icon->icon().isNull());
    // From now on a setter has to reach the live icon as well as being remembered.
    tray.setHint(QStringLiteral("changed"));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("changed"));
    tray.hide();
    tray.show();
    // Showing again reuses the icon that was hidden, so there is still one child.
    EXPECT_EQ(tray.findChildren<QSystemTrayIcon *>().size(), 1);
}
