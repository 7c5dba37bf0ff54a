#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

// A program's icon beside the clock, behind an interface so tests can watch it.
class TTrayIcon : public QObject
{
    Q_OBJECT
public:
    enum class BalloonIcon { Information, Warning };

    using QObject::QObject;

    virtual void setHint(const QString &hint) = 0;
    virtual void setIcon(const QIcon &icon) = 0;
    virtual void setMenu(QMenu *menu) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // Pops menu up at the mouse cursor.
    virtual void popUp(QMenu *menu) = 0;
    virtual void showBalloon(const QString &title, const QString &text, BalloonIcon icon, int msecs) = 0;

signals:
    void clicked(); // a left click
    void pressed(); // any mouse button
};

class TSystemTrayIcon : public TTrayIcon
{
    Q_OBJECT
public:
    explicit TSystemTrayIcon(QObject *parent = nullptr);

    void setHint(const QString &hint) override;
    void setIcon(const QIcon &icon) override;
    void setMenu(QMenu *menu) override;
    void show() override;
    void hide() override;
    bool isVisible() const override;
    void popUp(QMenu *menu) override;
    void showBalloon(const QString &title, const QString &text, BalloonIcon icon, int msecs) override;

private:
    // The system's icon is made when first shown: making it asks the desktop's session bus for a
    // tray, which a program that keeps its icon hidden need not wait for.
    QSystemTrayIcon *systemIcon();

    QSystemTrayIcon *m_icon = nullptr;
    QString m_hint;
    QIcon m_image;
    QMenu *m_menu = nullptr;
};
