// Preparing a report of 10,000 rows in two passes (a group per region, a summary, "page N of M",
// about 200 pages), against the plain read of its query through the same connection. Prints both
// times and their ratio.
#include "ReportEngine.h"

#include "Connection.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace morvane;
using namespace morvane::report;

namespace {

// Fills a sales table, times the bare query and then the whole preparation of a report over the
// same rows, taking the best of five rounds for each. The template built by benchTemplate uses the
// same kSql as the bare read, so the ratio shows what the report adds to the query. Only the
// preparation time decides the exit code: it must stay below 2,000 ms, whatever the ratio is.
constexpr int kRows = 10000;
constexpr int kRounds = 5;
// Sorting by Region first keeps the rows of a region together, which a group per region needs; id
// fixes the order within it.
const QString kSql = QStringLiteral(
    "SELECT Region, Client, Amount FROM xr_BenchSale WHERE Amount >= :MinAmount ORDER BY Region, id");

ReportObject text(double x, double width, const QString &content)
{
    ReportObject o;
    o.rect = QRectF(x, 0, width, 5);
    o.text = content;
    return o;
}

ReportTemplate benchTemplate()
{
    ReportTemplate t;
    t.datasets.push_back({QStringLiteral("Sales"), kSql});
    // The bands are filled by position: kind, height, dataset, group expression and objects. Empty
    // braces leave a field unset, so only the data band names a dataset and only the group header
    // an expression.
    ReportBand header{BandKind::PageHeader,
                      6,
                      {},
                      {},
                      {text(0, 60, QStringLiteral("Client")), text(100, 40, QStringLiteral("Amount"))}};
    ReportBand group{BandKind::GroupHeader,
                     6,
                     {},
                     QStringLiteral("Region"),
                     {text(0, 100, QStringLiteral("Region [Region]"))}};
    ReportBand data{
        BandKind::MasterData,
        5,
        QStringLiteral("Sales"),
        {},
        {text(0, 90, QStringLiteral("[LINE#]. [Client]")), text(100, 40, QStringLiteral("[Amount]"))}};
    // Index 1 is the amount, the second object in the list above; reordering the objects would
    // move the setting to another one.
    data.objects[1].decimals = 2;
    ReportBand groupFooter{
        BandKind::GroupFooter,
        6,
        {},
        {},
        {text(0, 90, QStringLiteral("Total [Region]")), text(100, 40, QStringLiteral("[SUM(Amount)]"))}};
    ReportBand summary{BandKind::Summary,
                       8,
                       {},
                       {},
                       {text(0, 90, QStringLiteral("Grand total ([COUNT()])")),
                        text(100, 40, QStringLiteral("[SUM(Amount)]"))}};
    // The total is known only once all pages are laid out, which is why the report needs a second
    // pass.
    ReportBand footer{
        BandKind::PageFooter, 6, {}, {}, {text(140, 50, QStringLiteral("Page [PAGE#] of [TOTALPAGES]"))}};
    t.bands = {header, group, data, groupFooter, summary, footer};
    return t;
}

double msOf(const std::function<void()> &work)
{
    double best = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform when built; a platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    db::Connection connection(QStringLiteral("Provider=SQLite;Data Source=") +
                              dir.filePath(QStringLiteral("bench.db")));
    {
        db::Transaction transaction(connection);
        // Every 500 rows form a region, giving 20 groups from Region 00 to Region 19; the leading
        // zero keeps text order equal to number order. Amounts run from 0 to 1248.75, so a
        // MinAmount of 0 keeps all 10,000 rows.
        for (int i = 0; i < kRows; ++i)
            connection.exec(
                QStringLiteral("INSERT INTO xr_BenchSale (Region, Client, Amount) VALUES (:r, :c, :a)"),
                {{QStringLiteral("r"), QStringLiteral("Region %1").arg(i / 500, 2, 10, QLatin1Char('0'))},
                 {QStringLiteral("c"), QStringLiteral("Client number %1").arg(i)},
                 {QStringLiteral("a"), (i % 1000) * 1.25}});
        transaction.commit();
    }
    ReportInput input;
    input.name = QStringLiteral("Bench");
    input.parameters = {{QStringLiteral("MinAmount"), 0}};
    const ReportTemplate report = benchTemplate();

    std::size_t pages = 0, rows = 0;
    const double plain = msOf([&] {
        rows = connection.query(kSql, {{QStringLiteral("minamount"), 0}}).rows.size();
    });
    const double prepared = msOf([&] { pages = prepareReport(connection, report, input).pages.size(); });
    std::printf("plain query of %zu rows: %.1f ms\n", rows, plain);
    std::printf("report prepared in two passes (%zu pages): %.1f ms\n", pages, prepared);
    std::printf("ratio: %.1f\n", prepared / plain);
    return prepared < 2000 ? 0 : 1;
}
