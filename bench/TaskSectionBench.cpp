// Opening the tasks section's list as a user who is not an administrator over 100,000 tasks (a
// week, "All overdued", the grid filled on the offscreen platform), beside opening the task
// dataset bare with the same text and values. Each pair times the section and then the bare
// open; the ratio is the median of the pairs'.
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "EditTemplate.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "SalesDataModule.h"
#include "SectionPairs.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"
#include "TaskFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTasks = 100000;
constexpr int kUser = 2;

// Tasks spread over two years, a third of them the user's; he reads two in three.
void fill(morvane::db::Connection &c)
{
    // The modulo signs have a space before their number, so arg() fills in %1 alone. Row i = 3
    // gets state 2 (finished) and manager 2, the user; rows 1 and 2 get state 1 and manager 3, so
    // the tasks the user manages are the finished ones. Starts step by 631 minutes and wrap at
    // 1051200 minutes, which is 730 days: i = 1 starts at 19:31 on 1 March 2025 and ends an hour
    // later.
    c.execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, IsAdmin) VALUES (2, 'Пользователь', 1, 0), (3, 'Коллега', 1, 0);
INSERT INTO xr_TaskState (ID, Name, Color, isFinish, isStart) VALUES (1, 'Открыта', 255, 0, 1), (2, 'Готово', 0, 1, 0);
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Звонок');
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Обычный', 1);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO xr_Task (Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, EndDateTime,
                     isTask, isAppointment, RecordCreator_id, RealWork)
  SELECT 'Задача ' || i, 1, 1 + (i % 3 = 0), 1, 2 + (i % 3 <> 0),
         datetime('2025-03-01 09:00:00', '+' || (i * 631 % 1051200) || ' minutes'),
         datetime('2025-03-01 10:00:00', '+' || (i * 631 % 1051200) || ' minutes'), 1, 1, 2, 0 FROM n;
INSERT INTO xr_ContactInTask (Contact_id, Task_id) SELECT 2, ID FROM xr_Task WHERE ID % 7 = 0;
INSERT INTO xr_admTaskRight (Subj_id, Contact_id, CanRead, CanWrite) SELECT ID, 2, 1, 1 FROM xr_Task WHERE ID % 3 <> 1;
)"_s.arg(kTasks));
}

int run()
{
    QTemporaryDir folder;
    TdmConnection connection;
    // qFatal ends the process, so a database error stops the run instead of leaving a time
    // measured on broken data.
    connection.ShowErrorBox = [](const QString &text) { qFatal("%s", qPrintable(text)); };
    connection.Open(u"Provider=SQLite;Data Source="_s + folder.filePath(u"bench.db"_s));
    morvane::db::Connection &db = connection.ADOConnection();
    {
        // One transaction covers the whole fill, so its statements share a single commit, and the
        // scope closes it before ANALYZE runs.
        morvane::db::Transaction t(db);
        fill(db);
        t.commit();
    }
    // Run after the fill, so that the query planner has statistics of the filled tables.
    db.exec(u"ANALYZE"_s);
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    // The globals point at objects on this function's stack, so they are set back to null before
    // it returns.
    dmConnection = &connection;
    dmModify = &modify;
    dmAdmin = &admin;
    dmMain = &main;
    dmSales = &sales;
    dmTask = &tasks;
    CurrentUserId = kUser;
    CurrentUserIsAdmin = false;

    TfrmEditTemplate dialog;
    const QDateTime now(QDate(2026, 3, 4), QTime(12, 0));
    // The clock is fixed at Wednesday noon of the week shown below, so what counts as overdue does
    // not depend on the day of the run.
    TfmTask frame(nullptr, &dialog, {}, [now] { return now; });
    frame.SetUsers({{kUser, u"Пользователь"_s}});
    frame.SetParticipant(kUser);
    frame.resize(1200, 800);
    frame.show();
    frame.dxShowAllNonComplete->setChecked(true);
    frame.SetPeriod(QDate(2026, 3, 2), QDate(2026, 3, 8));

    constexpr int pairs = 9;
    int rows = 0, bareRows = 0;
    const morvane::bench::SectionPairs medians = morvane::bench::timePairs(pairs, [&] {
        const double s = morvane::bench::seconds([&] {
            frame.ReloadTasks();
            QApplication::processEvents(); // the grid lays out and paints its rows
        });
        // Counted before the bare open, which is given the same dataset.
        rows = tasks.cdTask->recordCount();
        const morvane::bench::BareOpen b = morvane::bench::reopenBare(
            *frame.grdData, *tasks.cdTask, [&](morvane::db::DataSet &d) { tasks.Open(d); },
            [](morvane::db::DataSet &d) { d.setFiltered(false); });
        bareRows = b.rows;
        return morvane::bench::SectionPair{s, b.seconds};
    });
    std::printf("tasks section, %d tasks, user, a week and all overdue, %d pairs\n", kTasks, pairs);
    morvane::bench::printPairs("cdTask opened bare:", medians, rows, bareRows);
    frame.grdData->setDataSet(nullptr);
    dmTask = nullptr;
    dmSales = nullptr;
    dmMain = nullptr;
    dmAdmin = nullptr;
    dmModify = nullptr;
    dmConnection = nullptr;
    // The run fails when the two opens give different row counts or when there are no rows, since
    // the times would then not compare the same work.
    return rows != bareRows || rows == 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the variable has to be
    // set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BuildVersionCaption(u"for"_s);
    return run();
}
