#include "TrayIcon.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

TSystemTrayIcon::TSystemTrayIcon(QObject *parent) : TTrayIcon(parent), m_icon(new QSystemTrayIcon(this))
{
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit clicked();
        emit pressed();
    });
}

void TSystemTrayIcon::setHint(const QString &hint)
{
    m_icon->setToolTip(hint);
}
void TSystemTrayIcon::setIcon(const QIcon &icon)
{
    m_icon->setIcon(icon);
}
void TSystemTrayIcon::setMenu(QMenu *menu)
{
    m_icon->setContextMenu(menu);
}
void TSystemTrayIcon::show()
{
    m_icon->show();
}
void TSystemTrayIcon::hide()
{
    m_icon->hide();
}
bool TSystemTrayIcon::isVisible() const
{
    return m_icon->isVisible();
}
void TSystemTrayIcon::popUp(QMenu *menu)
{
    menu->popup(QCursor::pos());
}

void TSystemTrayIcon::showBalloon(const QString &title, const QString &text, BalloonIcon icon, int msecs)
{
    m_icon->showMessage(
        title, text, icon == BalloonIcon::Warning ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information,
        msecs);
}
