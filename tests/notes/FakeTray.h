/*
 * Takes the place of the real tray icon in the widget and form tests: what would appear on the
 * screen is kept in public members that a test reads or clears.
 */
#pragma once

#include "TrayIcon.h"

#include <QStringList>

// Records what the notes program shows in the tray.
class FakeTray : public TTrayIcon
{
    Q_OBJECT
public:
    using TTrayIcon::TTrayIcon;

    struct Balloon
    {
        QString title, text;
        BalloonIcon icon;
    };
    QList<Balloon> balloons;
    QString hint;
    int iconChanges = 0;

    void setHint(const QString &h) override { hint = h; }
    // Counts calls and drops the icon, so a test sees how often it changed, not to what.
    void setIcon(const QIcon &) override { ++iconChanges; }
    void setMenu(QMenu *) override {}
    void show() override {}
    void hide() override {}
    bool isVisible() const override { return true; }
    void popUp(QMenu *) override {}
    void showBalloon(const QString &title, const QString &text, BalloonIcon icon, int) override
    {
        balloons.append({title, text, icon});
    }
};
