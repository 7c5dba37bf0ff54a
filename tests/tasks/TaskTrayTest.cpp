/*
 * Runs the tray's task menu against a test database and a recording icon, checking what the user
 * is shown and what starting or stopping a task saves. ShowTaskTrayMenu fills the tray query and
 * then pops up its items or shows a balloon. ToggleTask looks for the chosen task in cdTask, opens
 * the list through a callback when it has to, and posts the timer fields. The fixture's clock,
 * icon records and log of openings are shared by both paths. The last test needs no database: it
 * checks the real menu on a stub icon.
 */
#include "TaskTray.h"

#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "SalesDataModule.h"
#include "TaskDataModule.h"
#include "TaskListOpen.h"
#include "TrayIcon.h"

#include <QMenu>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Keeps what the tray would have shown. SetTimerRunning is reached both by filling the menu and by
// a post that changes a timer, so pictures holds one entry for each such refresh.
struct FakeTrayIcon : ITaskTrayIcon
{
    QStringList balloons; // "title|text"
    std::vector<TTrayTaskItem> shown;
    int popUps = 0;
    std::vector<bool> pictures;
    void ShowBalloon(const QString &title, const QString &text, int seconds) override
    {
        // The entry ends with the seconds as a third part, for example "Operation impossible|There
        // are no tasks|10".
        balloons << title + u'|' + text + u'|' + QString::number(seconds);
    }
    void PopUp(const std::vector<TTrayTaskItem> &items) override
    {
        shown = items;
        ++popUps;
    }
    void SetTimerRunning(bool running) override { pictures.push_back(running); }
};

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_s);
}

} // namespace

class TaskTrayTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since the inserts below need its open database.
        DataModuleDatabaseTest::SetUp();
        modify.Clock = [this] { return now; };
        // No id is given here or for the priority, while addTask refers to both as 1. They
        // therefore have to be the first rows of their tables.
        db().exec(u"INSERT INTO xr_TaskType (Name) VALUES ('Call')"_s);
        db().exec(u"INSERT INTO xr_TaskState (ID, Name, isFinish) VALUES (1, 'Open', 0), (2, 'Done', 1)"_s);
        db().exec(u"INSERT INTO xr_TaskPriority (Name, OrderNumber) VALUES ('Normal', 1)"_s);
        db().exec(u"INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (7, 'Other', 1)"_s);
    }

    // A task of today for manager, readable by the user through a grant row when granted.
    qint64 addTask(const QString &name, int manager = 1, int state = 1, const QVariant &startCounter = {},
                   const QString &day = u"2026-03-02"_s, bool granted = true)
    {
        // Written by SQL and not through cdTask, so no grant and no tray refresh comes from it.
        // RealWork starts at 5, so an addition can be told from an overwrite.
        db().exec(
            u"INSERT INTO xr_Task (Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
            u"EndDateTime, isTask, StartCounter, RealWork, RecordCreator_id) "
            u"VALUES (:n, 1, :s, 1, :m, :b, :e, 1, :c, 5, :m)"_s,
            {{u"n"_s, name},
             {u"s"_s, state},
             {u"m"_s, manager},
             {u"b"_s, day + u" 09:00:00"_s},
             {u"e"_s, day + u" 18:00:00"_s},
             {u"c"_s, startCounter}});
        // Read before the grant is inserted, because that insert would change the last identity.
        const qint64 id = db().identity();
        if (granted)
            db().exec(
                u"INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (:t, 1, 1, 1)"_s,
                {{u"t"_s, id}});
        return id;
    }

    // The name is put into the statement's text, not bound as a value, so it must be a column name
    // written in the test.
    QVariant column(qint64 id, const QString &name)
    {
        return db().scalar(u"SELECT "_s + name + u" FROM xr_Task WHERE ID = :id"_s, {{u"id"_s, id}});
    }

    TdmAdmin admin{connection, modify};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    FakeTrayIcon icon;
    QDateTime now = at("2026-03-02 10:00:50");
    QStringList sections; // "task|from|to"
    // The callback notes which range was asked for and then really opens the list, so ToggleTask
    // can go on to find the task in it. The tray comes last because it is built from the members
    // above.
    TTaskTray tray{tasks, icon, [this] { return now; },
                   [this](qint64 id, const QVariant &user, const QDateTime &from, const QDateTime &to) {
                       sections << QString::number(id) + u'|' + from.toString(u"HH:mm"_s) + u'|' +
                                       to.toString(u"HH:mm"_s);
                       openTaskList(tasks, user, from, to);
                   }};
};

TEST_F(TaskTrayTest, MenuListsTodaysOpenReadableTasks)
{
    db().exec(u"INSERT INTO xr_SaleType (Name) VALUES ('Standard')"_s);
    db().exec(
        u"INSERT INTO xr_Sale (Name, StartDate, CurrencyRate, SaleType_id) VALUES ('Deal', '2026-03-01', 1, "
        u"(SELECT MAX(id) FROM xr_SaleType))"_s);
    // The sale's name joins the caption, so this task is expected as "Call back - Deal".
    const qint64 withSale = addTask(u"Call back"_s);
    db().exec(u"UPDATE xr_Task SET Sale_id = (SELECT MAX(id) FROM xr_Sale) WHERE ID = :id"_s,
              {{u"id"_s, withSale}});
    const qint64 running = addTask(u"Write offer"_s, 1, 1, u"2026-03-02 09:30:00"_s);
    addTask(u"Finished"_s, 1, 2);
    // User 1 has a grant for this task but is not responsible for it, so the right to read alone
    // does not bring a task into the menu.
    addTask(u"Not mine"_s, 7);
    addTask(u"Tomorrow"_s, 1, 1, {}, u"2026-03-03"_s);
    addTask(u"Not granted"_s, 1, 1, {}, u"2026-03-02"_s, false);
    const qint64 overdue = addTask(u"Overdue"_s, 1, 1, {}, u"2026-02-20"_s);

    const auto items = tray.ShowTaskTrayMenu();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(icon.popUps, 1);
    EXPECT_TRUE(icon.balloons.isEmpty());
    EXPECT_EQ(icon.pictures, std::vector<bool>{true});
    QStringList got;
    for (const auto &item : icon.shown)
        got << item.caption + (item.running ? u" *"_s : u""_s) + u'#' + QString::number(item.id);
    // Sorted because the order of the items is not what is checked here.
    got.sort();
    EXPECT_EQ(got, (QStringList{u"Call back - Deal#"_s + QString::number(withSale),
                                u"Overdue#"_s + QString::number(overdue),
                                u"Write offer *#"_s + QString::number(running)}));
}

TEST_F(TaskTrayTest, AdministratorSeesTasksWithoutGrants)
{
    CurrentUserIsAdmin = true;
    addTask(u"Not granted"_s, 1, 1, {}, u"2026-03-02"_s, false);
    // The task has no grant row, so it is listed through the administrator flag alone. No timer
    // runs, hence the picture false.
    EXPECT_EQ(tray.ShowTaskTrayMenu().size(), 1u);
    EXPECT_EQ(icon.pictures, std::vector<bool>{false});
}

// In the interface language: the Russian texts are the fixed ones the tray always showed.
TEST_F(TaskTrayTest, BalloonsWhenNothingCanRun)
{
    struct Case
    {
        const char *name;
        int state; // 0: no task at all
        morvane::i18n::Language language;
        QString balloon;
    };
    using morvane::i18n::Language;
    const std::vector<Case> cases = {
        {"none", 0, Language::Russian, u"Операция невозможна|Нет ни одной задачи|10"_s},
        {"all finished", 2, Language::Russian,
         u"Операция невозможна|Нет ни одной задачи, которую можно было бы запустить или остановить|10"_s},
        {"none", 0, Language::English, u"Operation impossible|There are no tasks|10"_s},
        {"all finished", 2, Language::English,
         u"Operation impossible|There are no tasks that could be started or stopped|10"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        morvane::i18n::translator().setLanguage(c.language);
        db().exec(u"DELETE FROM xr_admTaskRight"_s);
        db().exec(u"DELETE FROM xr_Task"_s);
        // State 0 leaves the table empty. A finished task gives the other text, so the tray must
        // tell "no tasks" from "none that can run".
        if (c.state != 0)
            addTask(u"Done one"_s, 1, c.state);
        icon.balloons.clear();
        icon.popUps = 0;
        // Closed so that the rows of the round before cannot be used again.
        tasks.qrTrayTask->close();
        EXPECT_TRUE(tray.ShowTaskTrayMenu().empty());
        EXPECT_EQ(icon.balloons, QStringList{c.balloon});
        EXPECT_EQ(icon.popUps, 0);
    }
}

TEST_F(TaskTrayTest, StopAddsTheWholeMinutesWorked)
{
    struct Case
    {
        const char *start;
        const char *stop;
        int realWork; // 5 before
    };
    // Only full minutes count. From 10:00:50 to 10:02:10 is 80 seconds, so 5 becomes 6 although
    // the clock's minute moved by two, and 59 seconds add nothing.
    const std::vector<Case> cases = {
        {"2026-03-02 10:00:50", "2026-03-02 10:02:10", 6},
        {"2026-03-02 10:00:00", "2026-03-02 10:00:59", 5},
        {"2026-03-02 10:00:00", "2026-03-02 11:30:00", 95},
        {"2026-03-02 10:00:00", "2026-03-02 09:58:00", 5}, // clock set back: nothing taken away
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stop);
        const qint64 id = addTask(u"Timed"_s);
        tasks.cdTask->close(); // the section opens again, with the new task
        now = at(c.start);
        // The item stands for the menu entry as it was shown: not running before a start, running
        // before a stop.
        tray.ToggleTask({u"Timed"_s, false, id});
        EXPECT_EQ(column(id, u"StartCounter"_s).toString(), QString::fromLatin1(c.start));
        now = at(c.stop);
        tray.ToggleTask({u"Timed"_s, true, id});
        EXPECT_EQ(column(id, u"RealWork"_s).toInt(), c.realWork);
        EXPECT_TRUE(column(id, u"StartCounter"_s).isNull());
    }
    // Each start opened the closed section at the moment of the start.
    EXPECT_EQ(sections.size(), 4);
    EXPECT_EQ(sections.first().section(u'|', 1), u"10:00|10:00"_s);
}

TEST_F(TaskTrayTest, FilteredOutTaskStartsAndTheListStaysAsItWas)
{
    const qint64 shown = addTask(u"Shown"_s);
    const qint64 hidden = addTask(u"Hidden"_s);
    openTaskList(tasks, 1, at("2026-03-02 00:00:00"), at("2026-03-02 23:59:59"));
    // The filter hides the task to be started, while the open list does contain it.
    tasks.cdTask->setFilter(u"id = "_s + QString::number(shown));
    tasks.cdTask->setFiltered(true);
    ASSERT_TRUE(tasks.cdTask->locate(u"id"_s, shown));

    tray.ToggleTask({u"Hidden"_s, false, hidden});
    EXPECT_EQ(column(hidden, u"StartCounter"_s).toString(), u"2026-03-02 10:00:50"_s);
    // The post that started the timer set the running picture through the tray's registration.
    EXPECT_EQ(icon.pictures, std::vector<bool>{true});
    // Nothing was opened again, so the task was found behind the filter. Filter, controls and
    // current row must then be as before, or the user's list would jump.
    EXPECT_TRUE(sections.isEmpty());
    EXPECT_TRUE(tasks.cdTask->filtered());
    EXPECT_FALSE(tasks.cdTask->controlsDisabled());
    EXPECT_EQ(tasks.cdTask->field(u"id"_s).asInteger(), shown);
}

TEST_F(TaskTrayTest, TaskOutsideTheOpenListIsFoundThroughItsDays)
{
    const qint64 id = addTask(u"Yesterday's"_s, 1, 1, {}, u"2026-02-20"_s); // overdue: in the tray list
    // Opened for a single moment on 2 March, so the task of 20 February is not in the list.
    openTaskList(tasks, 1, now, now);
    // Fills the tray query with the overdue task. The callback then gets that task's own start and
    // end, 09:00 and 18:00.
    tray.ShowTaskTrayMenu();
    tray.ToggleTask({u"Yesterday's"_s, false, id});
    EXPECT_EQ(sections, QStringList{QString::number(id) + u"|09:00|18:00"_s});
    EXPECT_FALSE(column(id, u"StartCounter"_s).isNull());
}

TEST_F(TaskTrayTest, MissingTaskShowsABalloon)
{
    openTaskList(tasks, 1, now, now);
    // Id 999 exists nowhere, so even opening the list cannot help. The user gets a balloon and no
    // exception.
    tray.ToggleTask({u"Gone"_s, false, 999});
    EXPECT_EQ(icon.balloons,
              QStringList{u"Task not found|The task was not found: it may have been deleted.|10"_s});
}

TEST_F(TaskTrayTest, FailedSaveLeavesNothingChanged)
{
    const qint64 id = addTask(u"Locked"_s, 1, 1, u"2026-03-02 09:00:00"_s);
    openTaskList(tasks, 1, at("2026-03-02 00:00:00"), at("2026-03-02 23:59:59"));
    // Lets the task be read but makes its update fail, so the error comes only when the stop is
    // saved.
    db().exec(
        u"CREATE TRIGGER no_task_update BEFORE UPDATE ON xr_Task BEGIN SELECT RAISE(ABORT, 'locked'); END"_s);

    EXPECT_ANY_THROW(tray.ToggleTask({u"Locked"_s, true, id}));
    EXPECT_EQ(tasks.cdTask->state(), morvane::db::DataSetState::Browse);
    ASSERT_TRUE(tasks.cdTask->locate(u"id"_s, id));
    // A successful stop would have added the 60 whole minutes since 09:00 and given 65. The list's
    // row must be back at 5, like the database row.
    EXPECT_EQ(tasks.cdTask->field(u"RealWork"_s).asInteger(), 5);
    EXPECT_EQ(tasks.cdTask->field(u"StartCounter"_s).asString(), u"2026-03-02 09:00:00"_s);
    EXPECT_EQ(column(id, u"RealWork"_s).toInt(), 5);
    EXPECT_EQ(column(id, u"StartCounter"_s).toString(), u"2026-03-02 09:00:00"_s);
    // The controls have to be switched on again on the way out of the exception too, or the list
    // would stay frozen.
    EXPECT_FALSE(tasks.cdTask->controlsDisabled());
}

namespace {

// Stands in for the platform's tray icon. It keeps the menu's address instead of showing it, so
// the pointer is good only while the menu's owner lives.
class MenuTray : public TTrayIcon
{
public:
    using TTrayIcon::TTrayIcon;
    QStringList balloons;
    QMenu *menu = nullptr;
    int iconChanges = 0;
    void setHint(const QString &) override {}
    void setIcon(const QIcon &) override { ++iconChanges; }
    void setMenu(QMenu *) override {}
    void show() override {}
    void hide() override {}
    bool isVisible() const override { return true; }
    void popUp(QMenu *m) override { menu = m; }
    void showBalloon(const QString &title, const QString &text, BalloonIcon icon, int msecs) override
    {
        balloons << title + u'|' + text + u'|' + (icon == BalloonIcon::Warning ? u"warning"_s : u"info"_s) +
                        u'|' + QString::number(msecs);
    }
};

} // namespace

TEST(TaskTrayMenu, ItemsRunTheirTaskAndBalloonsWarn)
{
    MenuTray tray;
    std::vector<qint64> chosen;
    TTaskTrayMenu menu(tray, [&](const TTrayTaskItem &item) { chosen.push_back(item.id); });
    // One item is idle and one running; only the running one may carry an icon.
    menu.PopUp({{u"Call back - Deal"_s, false, 4}, {u"Write offer"_s, true, 9}});
    ASSERT_NE(tray.menu, nullptr);
    const auto actions = tray.menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), u"Call back - Deal"_s);
    EXPECT_TRUE(actions[0]->icon().isNull());
    EXPECT_FALSE(actions[1]->icon().isNull());
    // Does what a click would do. The callback must receive item 9 itself, not the first or the
    // last one.
    actions[1]->trigger();
    EXPECT_EQ(chosen, std::vector<qint64>{9});

    // A second menu replaces the first one's items.
    menu.PopUp({{u"Only"_s, false, 1}});
    EXPECT_EQ(tray.menu->actions().size(), 1);

    // The menu takes seconds and the tray icon milliseconds, so 10 arrives as 10000.
    menu.ShowBalloon(u"T"_s, u"x"_s, 10);
    EXPECT_EQ(tray.balloons, QStringList{u"T|x|warning|10000"_s});
}
