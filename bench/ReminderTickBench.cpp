// One reminder tick of a user who is not an administrator over 100,000 tasks of 50 workers, each
// task with both reminder times (most of them still to come) and a read grant, against the same
// query's rows read bare from the connection.
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "ModifyDataModule.h"
#include "SalesDataModule.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using morvane::db::Connection;

namespace {

// Generates tasks around a fixed moment, then times the reminder tick and, as its floor, the same
// statement run directly on the connection. createDatabase returns how many tasks are due for the
// user, and both benchmarks compare their result with that number. main fills the database first
// and then sets the current user to a worker without administrator rights, before a benchmark
// builds its Modules. The modules' alarm clock returns the same fixed moment, so the result does
// not depend on the day of the run.
constexpr int taskCount = 100000;
constexpr int workerCount = 50;
constexpr int user = 2;
const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));

QString connectionString;

struct SilentWindow : IReminderWindow
{
    // Holds the count of the last ShowReminders call and stays 0 if there was none, which the
    // check after the loop reports while tasks are due.
    int shown = 0;
    void HideReminders() override {}
    void ShowReminders(int count) override { shown = count; }
    void RemindersCounted(int) override {}
};

void openQuietly(TdmConnection &connection)
{
    connection.ShowErrorBox = [](const QString &text) { qFatal("%s", qPrintable(text)); };
    connection.Open(connectionString);
}

// Every 1,000th task is due now, for its responsible or its creator.
int createDatabase()
{
    TdmConnection connection;
    openQuietly(connection);
    Connection &c = connection.ADOConnection();
    morvane::db::Transaction t(c);
    c.exec(u"INSERT INTO xr_TaskType (Name) VALUES ('Звонок')"_s);
    c.exec(u"INSERT INTO xr_TaskState (Name, isStart) VALUES ('Открыта', 1)"_s);
    c.exec(u"INSERT INTO xr_TaskPriority (Name, OrderNumber) VALUES ('Обычный', 1)"_s);
    for (int i = 2; i <= workerCount + 1; ++i)
        c.exec(u"INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (:id, :n, 1)"_s,
               {{u"id"_s, i}, {u"n"_s, u"Сотрудник "_s + QString::number(i)}});
    int due = 0;
    for (int i = 0; i < taskCount; ++i) {
        // The manager changes with each task and the creator every 50 tasks, so 2,500 tasks cover
        // all pairs of the workers 2 to 51. Task 51 gets manager 3 and creator 3. For a due task i
        // is a multiple of 1,000, so its manager is always 2, the user, and all 100 due tasks
        // count.
        const int manager = 2 + i % workerCount;
        const int creator = 2 + (i / workerCount) % workerCount;
        const bool isDue = i % 1000 == 0;
        // Due tasks have an alarm one minute before now, at 9:59; the others lie 1 to 30 days
        // ahead, so i = 31 gives two days.
        const QDateTime alarm = isDue ? now.addSecs(-60) : now.addDays(1 + i % 30);
        c.exec(
            u"INSERT INTO xr_Task (Name, Type_id, TaskState_ID, Priority_id, Manager_ID, RecordCreator_id, "
            u"StartDateTime, EndDateTime, AlarmDateTime, AlarmAuthorDateTime) "
            u"VALUES (:n, 1, 1, 1, :m, :c, :s, :e, :a, :a)"_s,
            {{u"n"_s, u"Задача "_s + QString::number(i)},
             {u"m"_s, manager},
             {u"c"_s, creator},
             {u"s"_s, alarm},
             {u"e"_s, alarm.addSecs(3600)},
             {u"a"_s, alarm}});
        // The identity is that of the task just inserted, so this must directly follow its insert.
        // Only the manager gets a right; the creator gets none here.
        c.exec(
            u"INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (:t, :u, 1, 1)"_s,
            {{u"t"_s, c.identity()}, {u"u"_s, manager}});
        if (isDue && (manager == user || creator == user))
            ++due;
    }
    t.commit();
    return due;
}

int expectedDue = 0;

struct Modules
{
    Modules()
    {
        // The connection is opened before the clock and the window are set, and all three are in
        // place before the first tick.
        openQuietly(connection);
        tasks.AlarmClock = [] { return now; };
        tasks.ReminderWindow = &window;
    }
    TdmConnection connection;
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    SilentWindow window;
};

void BM_ReminderTick(benchmark::State &state)
{
    Modules m;
    for (auto _ : state)
        m.tasks.tmrAlarmTimer();
    if (m.window.shown != expectedDue)
        state.SkipWithError("wrong number of due reminders");
}

// The floor: the tick's own statement and parameters, its rows read into a result set.
void BM_ReminderQueryBare(benchmark::State &state)
{
    Modules m;
    // Run once, untimed, so that qrAlarm holds the statement and parameters of a real refresh; the
    // loop then repeats just the query with them.
    m.tasks.RefreshAlarms();
    const QString sql = m.tasks.qrAlarm->sql();
    const morvane::db::Params params = m.tasks.qrAlarm->params();
    Connection &c = m.connection.ADOConnection();
    std::size_t rows = 0;
    for (auto _ : state)
        rows = c.query(sql, params).rows.size();
    if (int(rows) != expectedDue)
        state.SkipWithError("wrong number of due reminders");
}

BENCHMARK(BM_ReminderTick)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ReminderQueryBare)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BuildVersionCaption(u"for"_s); // the version the database is checked against
    QTemporaryDir dir;
    connectionString = u"Provider=SQLite;Data Source="_s + QDir(dir.path()).filePath(u"bench.db"_s);
    expectedDue = createDatabase();
    CurrentUserId = user;
    CurrentUserIsAdmin = false;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
