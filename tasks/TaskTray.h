#pragma once

// The task-timer tray menu: today's tasks of the user, and the start or stop of a task's work
// timer from it. The icon and the clock are passed in so the menu runs without a desktop.

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class TdmTask;
class TTrayIcon;

struct TTrayTaskItem
{
    QString caption;
    bool running = false; // shown with the running picture
    qint64 id = 0;
};

class ITaskTrayIcon
{
public:
    virtual ~ITaskTrayIcon() = default;
    virtual void ShowBalloon(const QString &title, const QString &text, int seconds) = 0;
    virtual void PopUp(const std::vector<TTrayTaskItem> &items) = 0;
    virtual void SetTimerRunning(bool running) = 0;
};

class TTaskTray
{
public:
    using Clock = std::function<QDateTime()>;
    // Shows the tasks section at a task of a user between two moments (it opens cdTask).
    using ShowTaskSection = std::function<void(qint64 taskId, const QVariant &userId, const QDateTime &from,
                                               const QDateTime &to)>;

    TTaskTray(TdmTask &tasks, ITaskTrayIcon &icon, Clock clock, ShowTaskSection showSection);
    ~TTaskTray();
    TTaskTray(const TTaskTray &) = delete;
    TTaskTray &operator=(const TTaskTray &) = delete;

    // Fills and pops up the menu; answers its items.
    std::vector<TTrayTaskItem> ShowTaskTrayMenu();
    // Starts a stopped task or stops a running one (the post refreshes the tray). A failure cancels
    // the edit and propagates.
    void ToggleTask(const TTrayTaskItem &item);
    // Reloads the tray's task list and sets the picture.
    void Refresh();

private:
    TdmTask &m_tasks;
    ITaskTrayIcon &m_icon;
    Clock m_clock;
    ShowTaskSection m_showSection;
};

// The tray interface over the desktop's tray icon: a click on an item of the menu runs chosen.
class TTaskTrayMenu : public ITaskTrayIcon
{
public:
    TTaskTrayMenu(TTrayIcon &icon, std::function<void(const TTrayTaskItem &)> chosen);
    ~TTaskTrayMenu() override;

    void ShowBalloon(const QString &title, const QString &text, int seconds) override;
    void PopUp(const std::vector<TTrayTaskItem> &items) override;
    void SetTimerRunning(bool running) override;

private:
    TTrayIcon &m_icon;
    std::function<void(const TTrayTaskItem &)> m_chosen;
    std::unique_ptr<QMenu> m_menu;
};
