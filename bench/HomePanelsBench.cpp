// Refreshing the five home page panels (today's tasks and schedule, outstanding invoices, contact
// dates, nearest sales) over 100,000 tasks, 20,000 invoices, 50,000 contact dates and 20,000
// sales, for an administrator and for a user limited by rights; the floor scans the same five
// queries cell by cell and keeps nothing. Each panel is timed in pairs with the scan of its own
// query, back to back, and its ratio is the median of the pairs' ratios.
#include "Connection.h"
#include "HomePanelFrames.h"
#include "HomePanelQueries.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using morvane::db::Connection;

namespace {

constexpr int taskCount = 100000;
constexpr int invoiceCount = 20000;
constexpr int dateCount = 50000;
constexpr int saleCount = 20000;
constexpr int userCount = 10;
// One fixed moment serves the test data, the connection's clock and the panels' settings, so the
// rows shown don't depend on the day of the run.
const QDateTime now(QDate(2026, 6, 15), QTime(10, 0));

void fill(Connection &c)
{
    // One transaction covers all the inserts; committing each row separately would make the fill
    // far slower.
    morvane::db::Transaction t(c);
    // Users get the ids 2 to 11, which is why the rows below pick their owner as 2 + i %
    // userCount. User 2 is the one the panels are opened for.
    for (int u = 2; u <= userCount + 1; ++u)
        c.exec(u"INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (:id, :n, 1)"_s,
               {{u"id"_s, u}, {u"n"_s, u"Сотрудник "_s + QString::number(u)}});
    c.execScript(uR"(
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Звонок'), (2, 'Встреча');
INSERT INTO xr_TaskState (ID, Name, isFinish) VALUES (1, 'В работе', 0), (2, 'Выполнена', 1);
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Обычный', 1);
INSERT INTO xr_Currency (id, Name, Code) VALUES (100, 'Рубль', 'RUB');
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Счёт');
INSERT INTO xr_InvoiceState (id, Name, IsFinish) VALUES (1, 'Выставлен', 0), (2, 'Оплачен', 1);
INSERT INTO xr_ContactDateType (id, Name) VALUES (1, 'День рождения');
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Поставка');
INSERT INTO xr_SaleState (id, Name, IsFinish) VALUES (1, 'Переговоры', 0), (2, 'Закрыта', 1);
)"_s);
    const QDateTime first = now.addDays(-365);
    for (int i = 0; i < taskCount; ++i) {
        // Start times run evenly over two years, beginning one year before now: task 50,000 starts
        // exactly at now. The product reaches about 6.3 trillion, hence the 64-bit cast before
        // multiplying.
        const QDateTime start = first.addSecs(qint64(i) * 2 * 365 * 86400 / taskCount);
        // One task in three is unfinished. The task flag changes every ten rows, not every row:
        // the manager also follows i, so alternating by i % 2 would give a manager tasks only or
        // appointments only.
        c.exec(
            u"INSERT INTO xr_Task (Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
            "EndDateTime, isTask, isAppointment, RecordCreator_id) VALUES (:n, :t, :s, 1, :m, :a, :b, :task, "
            ":app, :m)"_s,
            {{u"n"_s, u"Задача "_s + QString::number(i)},
             {u"t"_s, 1 + i % 2},
             {u"s"_s, i % 3 ? 2 : 1},
             {u"m"_s, 2 + i % userCount},
             {u"a"_s, start},
             {u"b"_s, start.addSecs(3600 * (1 + i % 30))},
             // Every user gets tasks and appointments alike.
             {u"task"_s, i / userCount % 2},
             {u"app"_s, 1 - i / userCount % 2}});
        // Every fourth task also gets a participant, the user after its manager: task 4 has
        // manager 6 and participant 7. The identity is evaluated before this insert runs, so it is
        // still the task's id.
        if (i % 4 == 0)
            c.exec(u"INSERT INTO xr_ContactInTask (Contact_id, Task_id) VALUES (:c, :t)"_s,
                   {{u"c"_s, 2 + (i + 1) % userCount}, {u"t"_s, c.identity()}});
    }
    // Invoice dates cover the year up to now. Every tenth invoice is open, and since i % 10 also
    // picks the responsible user, the open ones all belong to user 2. Even rows have a NULL
    // payment, so the open ones have none recorded.
    for (int i = 0; i < invoiceCount; ++i)
        c.exec(
            u"INSERT INTO xr_InvoiceInSale (InvoiceType_id, InvoiceDate, Amount, PaymentAmount, Currency_id, "
            "InvoiceState_id, Responsible_id) VALUES (1, :d, :a, :p, 100, :s, :r)"_s,
            {{u"d"_s, first.addSecs(qint64(i) * 365 * 86400 / invoiceCount)},
             {u"a"_s, 1000 + i},
             {u"p"_s, i % 2 ? QVariant(500) : QVariant()},
             {u"s"_s, i % 10 ? 2 : 1},
             {u"r"_s, 2 + i % userCount}});
    // Stepping by 7 days modulo 20,000 scatters the dates from 1950 into 2004: row 3,000 wraps to
    // day 1,000. The empty time makes each of them midnight.
    for (int i = 0; i < dateCount; ++i)
        c.exec(
            u"INSERT INTO xr_ContactDate (Contact_id, ContactDateType_id, ContactDate) VALUES (:c, 1, :d)"_s,
            {{u"c"_s, 2 + i % userCount}, {u"d"_s, QDateTime(QDate(1950, 1, 1).addDays(i * 7 % 20000), {})}});
    // Going back 1,460 days beyond the first year makes five years of sales ending at now. The
    // closing date follows the start by 30 to 119 days, so the latest sales close in the future;
    // one in five is open.
    for (int i = 0; i < saleCount; ++i) {
        const QDateTime start = first.addDays(-1460).addSecs(qint64(i) * 5 * 365 * 86400 / saleCount);
        c.exec(u"INSERT INTO xr_Sale (Name, StartDate, CloseByDate, CurrencyRate, SaleType_id, SaleState_id, "
               "Responsible_id, Amount) VALUES (:n, :a, :b, 1, 1, :s, :r, :m)"_s,
               {{u"n"_s, u"Сделка "_s + QString::number(i)},
                {u"a"_s, start},
                {u"b"_s, start.addDays(30 + i % 90)},
                {u"s"_s, i % 5 ? 2 : 1},
                {u"r"_s, 2 + i % userCount},
                {u"m"_s, 10000 + i}});
    }
    // The limited user reads every third task, invoice, contact and sale.
    for (const auto &[table, count] : {std::pair{u"xr_admTaskRight"_s, taskCount},
                                       {u"xr_admInvoiceInSaleRight"_s, invoiceCount},
                                       {u"xr_admSaleRight"_s, saleCount}})
        for (int i = 1; i <= count; i += 3)
            c.exec(u"INSERT INTO "_s + table + u" (Subj_id, Contact_id, CanRead) VALUES (:s, 2, 1)"_s,
                   {{u"s"_s, i}});
    // The contact dates belong to the users, so contact rights go by user id: 2, 5, 8 and 11, four
    // of the ten.
    for (int u = 2; u <= userCount + 1; u += 3)
        c.exec(u"INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (:s, 2, 1)"_s,
               {{u"s"_s, u}});
    t.commit();
}

// Both runs use user 2 with the same ranges and differ only in the administrator flag, so the gap
// between them comes from the rights.
THomeSettings settingsFor(bool admin)
{
    THomeSettings s;
    s.UserId = 2;
    s.IsAdmin = admin;
    s.DueTasks = true;
    s.DueSales = true;
    s.DateRange = 7;
    s.SaleDateBegin = u"01.01.2026"_s;
    s.SaleDateEnd = u"31.12.2026"_s;
    s.Now = [] { return now; };
    return s;
}

// Reads every cell of every row and keeps nothing: the least a panel can do with its query.
class CountingSink : public morvane::db::RowSink
{
public:
    // The cell buffer is sized once from the columns and reused for every row, so the floor
    // doesn't pay for an allocation per row. It relies on columns() being called before row().
    void columns(const std::vector<morvane::db::Column> &columns) override { m_cells.resize(columns.size()); }
    void row(const morvane::db::RowReader &row) override
    {
        row.read(m_cells.data(), int(m_cells.size()));
        ++rows;
    }
    std::size_t rows = 0;

private:
    std::vector<morvane::db::RowReader::Cell> m_cells;
};

double ms(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's pairs in order. The vector must not be empty; with
// 11 values the result is the one at index 5, and an even count would give the upper of the middle
// two.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr int kPairs = 11;

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Connection db(u"Provider=SQLite;Data Source="_s + QDir(dir.path()).filePath(u"home.db"_s),
                  [] { return now; });
    fill(db);

    for (bool admin : {true, false}) {
        const THomeSettings settings = settingsFor(admin);
        // The provider holds its own copy of the settings and is set before the panels are built
        // and refreshed, so they work from the same values as the queries made beside them.
        SetHomeSettingsProvider([settings] { return settings; });
        // Each panel with the query it shows, refreshed once so that both sides start warm.
        const struct
        {
            const char *name;
            std::unique_ptr<TfmHPTemplate> panel;
            THomeQuery query;
        } panels[] = {
            {"tasks", std::make_unique<TfmHPTask>(nullptr, db), HomeQueries::Tasks(settings, false)},
            {"schedule", std::make_unique<TfmHPSced>(nullptr, db), HomeQueries::Tasks(settings, true)},
            {"invoices", std::make_unique<TfmHPInvoice>(nullptr, db), HomeQueries::Invoices(settings)},
            {"contact dates", std::make_unique<TfmHPContactDate>(nullptr, db),
             HomeQueries::ContactDates(settings)},
            {"sales", std::make_unique<TfmHPSales>(nullptr, db), HomeQueries::Sales(settings)},
        };
        std::printf("%s, median of %d pairs (panel refresh, then the plain scan of its query)\n",
                    admin ? "administrator" : "limited user", kPairs);
        // The totals add up the medians, so the last ratio is weighted towards the slow panels and
        // is not an average of the ratios above it.
        double panelsTotal = 0, floorsTotal = 0;
        for (const auto &p : panels) {
            std::size_t rows = 0;
            // The scan goes through the same connection with the panel's text and parameters. The
            // row count printed is that of the last scan.
            const auto scan = [&] {
                CountingSink sink;
                db.scan(p.query.Sql, p.query.Params, sink);
                rows = sink.rows;
            };
            p.panel->RefreshData();
            scan();
            std::vector<double> refresh, floor, ratio;
            for (int i = 0; i < kPairs; ++i) {
                refresh.push_back(ms([&] { p.panel->RefreshData(); }));
                floor.push_back(ms(scan));
                // Dividing within the pair cancels a slowdown that hits both sides. The median of
                // these ratios can therefore differ from the quotient of the two medians printed
                // beside it.
                ratio.push_back(refresh.back() / floor.back());
            }
            panelsTotal += median(refresh);
            floorsTotal += median(floor);
            std::printf("  %-13s rows %6zu  refresh %7.1f ms  plain scan %7.1f ms  ratio %.2f\n", p.name,
                        rows, median(refresh), median(floor), median(ratio));
        }
        std::printf("  %-13s              refresh %7.1f ms  plain scan %7.1f ms  ratio %.2f\n", "all five",
                    panelsTotal, floorsTotal, panelsTotal / floorsTotal);
    }
    return 0;
}
