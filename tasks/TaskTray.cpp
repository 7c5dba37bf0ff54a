/*
 * Offers the user's unfinished tasks in a tray menu and starts or stops the work timer of the
 * chosen one. The menu is built from qrTrayTask, while the change itself is made in cdTask, the
 * dataset that the tasks section also shows; the two are linked by the task id. Because cdTask is
 * shared, its filter and current row are put back after each toggle. The second class draws the
 * menu and hands the clicked item to a callback.
 */
#include "TaskTray.h"

#include "DataSet.h"
#include "Field.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"
#include "Translator.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {
constexpr int BalloonSeconds = 10;
// The balloons speak the interface language; in Russian they read as they always have.
QString impossible()
{
    return msg(u"trayOperationImpossible"_s);
}
} // namespace

TTaskTray::TTaskTray(TdmTask &tasks, ITaskTrayIcon &icon, Clock clock, ShowTaskSection showSection)
    : m_tasks(tasks), m_icon(icon), m_clock(std::move(clock)), m_showSection(std::move(showSection))
{
    // The task store refreshes the tray itself whenever a post starts or stops a timer.
    m_tasks.TrayIcon.setImage = [this](int image) { m_icon.SetTimerRunning(image == 2); };
}

TTaskTray::~TTaskTray()
{
    // The callback holds this object's address, so it must be gone before the object is.
    m_tasks.TrayIcon.setImage = nullptr;
}

void TTaskTray::Refresh()
{
    m_tasks.RefreshTrayTasks(m_clock());
}

std::vector<TTrayTaskItem> TTaskTray::ShowTaskTrayMenu()
{
    std::vector<TTrayTaskItem> items;
    DataSet &rows = *m_tasks.qrTrayTask;
    // A list that is already open is used as it stands.
    if (!rows.isActive())
        Refresh();
    if (rows.recordCount() == 0) {
        m_icon.ShowBalloon(impossible(), msg(u"trayNoTask"_s), BalloonSeconds);
        return items;
    }
    for (rows.first(); !rows.eof(); rows.next()) {
        if (rows.field(u"isFinish"_s).asInteger() == 1)
            continue;
        TTrayTaskItem item;
        item.caption = rows.field(u"Name"_s).asString();
        const QString sale = rows.field(u"SaleName"_s).asString();
        if (!sale.isEmpty())
            item.caption += u" - "_s + sale;
        item.running = !rows.field(u"StartCounter"_s).isNull();
        item.id = rows.field(u"ID"_s).value().toLongLong();
        items.push_back(item);
    }
    // Rows exist but all of them are finished, which gets another text than an empty list.
    if (items.empty())
        m_icon.ShowBalloon(impossible(), msg(u"trayNoTaskToStartOrStop"_s), BalloonSeconds);
    else
        m_icon.PopUp(items);
    return items;
}

void TTaskTray::ToggleTask(const TTrayTaskItem &item)
{
    DataSet &task = *m_tasks.cdTask;
    const QDateTime now = m_clock();
    if (!task.isActive())
        m_showSection(item.id, CurrentUserId, now, now);

    // The row to return to afterwards. It stays invalid when there is no current row, and restore
    // then leaves the position alone.
    const QVariant rememberedId =
        task.isActive() && !task.eof() && task.recordCount() > 0 ? task.field(u"id"_s).value() : QVariant();
    const bool wasFiltered = task.filtered();
    // The filter could hide the wanted task from locate, so it is off during the search and the
    // edit.
    task.setFiltered(false);
    task.disableControls();
    const auto restore = [&] {
        task.setFiltered(wasFiltered);
        if (task.isActive() && rememberedId.isValid())
            task.locate(u"id"_s, rememberedId);
        task.enableControls();
    };
    try {
        bool found = task.isActive() && task.locate(u"id"_s, item.id);
        DataSet &tray = *m_tasks.qrTrayTask;
        // The task can lie outside what cdTask has loaded. The tray row knows its start and end,
        // so the section is shown for that span and the search runs again.
        if (!found && tray.isActive() && tray.locate(u"ID"_s, item.id)) {
            m_showSection(item.id, CurrentUserId, tray.field(u"StartDateTime"_s).asDateTime(),
                          tray.field(u"EndDateTime"_s).asDateTime());
            task.setFiltered(false);
            found = task.isActive() && task.locate(u"id"_s, item.id);
        }
        if (found) {
            task.edit();
            try {
                if (!item.running) {
                    task.field(u"StartCounter"_s).setValue(now);
                } else {
                    const qint64 seconds = task.field(u"StartCounter"_s).asDateTime().secsTo(now);
                    // Whole minutes are added and the rest is dropped: 150 seconds give 2, 59 give
                    // 0. A start later than now adds 0 rather than a negative amount.
                    const int minutes = seconds > 0 ? int(seconds / 60) : 0;
                    task.field(u"RealWork"_s).setValue(task.field(u"RealWork"_s).asInteger() + minutes);
                    task.field(u"StartCounter"_s).clear();
                }
                task.post();
            } catch (...) {
                // Nothing half-applied stays behind: the row keeps what the database holds.
                task.cancel();
                throw;
            }
        } else {
            m_icon.ShowBalloon(msg(u"Task not found"_s), msg(u"msgTaskNotfound"_s), BalloonSeconds);
        }
    } catch (...) {
        // The edit has been cancelled by now, so moving back to the remembered row cannot post it.
        restore();
        throw;
    }
    restore();
}

// The icon is set by the first refresh, before the tray shows it: looking it up in the icon theme
// is not a cost for every start.
TTaskTrayMenu::TTaskTrayMenu(TTrayIcon &icon, std::function<void(const TTrayTaskItem &)> chosen)
    : m_icon(icon), m_chosen(std::move(chosen)), m_menu(std::make_unique<QMenu>())
{}

TTaskTrayMenu::~TTaskTrayMenu() = default;

void TTaskTrayMenu::ShowBalloon(const QString &title, const QString &text, int seconds)
{
    // The icon takes milliseconds: 10 seconds become 10000.
    m_icon.showBalloon(title, text, TTrayIcon::BalloonIcon::Warning, seconds * 1000);
}

void TTaskTrayMenu::PopUp(const std::vector<TTrayTaskItem> &items)
{
    m_menu->clear();
    const QIcon running = QApplication::style()->standardIcon(QStyle::SP_MediaPlay);
    for (const TTrayTaskItem &item : items) {
        QAction *action = m_menu->addAction(item.caption);
        if (item.running)
            action->setIcon(running);
        // The item is captured by value, because the click may come after the caller's list is
        // gone. Clearing the menu deletes its old actions and their connections with them.
        QObject::connect(action, &QAction::triggered, m_menu.get(), [this, item] { m_chosen(item); });
    }
    QApplication::processEvents();
    m_icon.popUp(m_menu.get());
}

void TTaskTrayMenu::SetTimerRunning(bool running)
{
    m_icon.setIcon(
        QApplication::style()->standardIcon(running ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause));
}
