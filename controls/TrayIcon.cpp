/*
 * Wraps Qt's tray icon and puts off creating it until show or showBalloon needs it. The setters
 * store their values and also pass them to an existing icon, so settings made at any time take
 * effect.
 */
#include "TrayIcon.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

TSystemTrayIcon::TSystemTrayIcon(QObject *parent) : TTrayIcon(parent) {}

QSystemTrayIcon *TSystemTrayIcon::systemIcon()
{
    // The new icon starts with the values stored so far and is owned by this object through its
    // parent.
    if (!m_icon) {
        m_icon = new QSystemTrayIcon(m_image, this);
        m_icon->setToolTip(m_hint);
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A left click emits clicked and then pressed; other activations, a double click among
            // them, emit just pressed.
            if (reason == QSystemTrayIcon::Trigger)
                emit clicked();
            emit pressed();
        });
    }
    return m_icon;
}

void TSystemTrayIcon::setHint(const QString &hint)
{
    m_hint = hint;
    if (m_icon)
        m_icon->setToolTip(hint);
}
void TSystemTrayIcon::setIcon(const QIcon &icon)
{
    m_image = icon;
    if (m_icon)
        m_icon->setIcon(icon);
}
void TSystemTrayIcon::setMenu(QMenu *menu)
{
    m_menu = menu;
    if (m_icon)
        m_icon->setContextMenu(menu);
}
void TSystemTrayIcon::show()
{
    systemIcon()->show();
}
void TSystemTrayIcon::hide()
{
    if (m_icon)
        m_icon->hide();
}
bool TSystemTrayIcon::isVisible() const
{
    return m_icon && m_icon->isVisible();
}
void TSystemTrayIcon::popUp(QMenu *menu)
{
    menu->popup(QCursor::pos());
}

void TSystemTrayIcon::showBalloon(const QString &title, const QString &text, BalloonIcon icon, int msecs)
{
    systemIcon()->showMessage(
        title, text, icon == BalloonIcon::Warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
        msecs);
}
