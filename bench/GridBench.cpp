// Filling, sorting, grouping, exporting and printing a grid of 100,000 rows. The text sort is
// set against its floor (std::sort with QCollator::compare over the same names) and the print
// to PDF against the .xls export of the same rows; both ratios are printed as counters.
#include "BenchRows.h"
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "GridPrint.h"
#include "GroupingModel.h"

#include <QApplication>
#include <QCollator>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Mean seconds per iteration of the floors, read by the benchmarks that follow them.
double g_sortFloor = 0;
double g_xlsExport = 0;

// Peak resident memory in kB since the last reset (VmHWM), and the reset.
long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// One dataset of kRows rows, read once for all benchmarks.
struct Data
{
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> db;
    db::DataSet ds;

    Data()
    {
        db =
            std::make_unique<db::Connection>(u"Provider=SQLite;Data Source="_s + dir.filePath(u"bench.db"_s));
        bench::fillBenchRows(*db, kRows);
        ds.setConnection(db.get());
        ds.setSql(u"SELECT id, Name, City, Qty FROM xr_Bench ORDER BY id"_s);
        ds.open();
    }
};

Data &data()
{
    static Data d;
    return d;
}

void BM_GridFill(benchmark::State &state)
{
    Data &d = data();
    for (auto _ : state) {
        grid::DataGrid grid;
        grid.setDataSet(&d.ds);
        benchmark::DoNotOptimize(grid.rowCount());
    }
}
BENCHMARK(BM_GridFill)->Unit(benchmark::kMillisecond);

// The floor: the same names, read once, sorted with the grid's collation.
void BM_SortTextFloor(benchmark::State &state)
{
    Data &d = data();
    const int name = d.ds.field(u"Name"_s).index();
    std::vector<QString> names;
    names.reserve(kRows);
    for (int r = 0; r < d.ds.rowCount(); ++r)
        names.push_back(d.ds.valueAt(r, name).toString());
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    double total = 0;
    for (auto _ : state) {
        std::vector<QString> copy = names;
        const auto start = Clock::now();
        std::sort(copy.begin(), copy.end(),
                  [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
        total += secondsSince(start);
        state.SetIterationTime(secondsSince(start));
        benchmark::DoNotOptimize(copy.data());
    }
    g_sortFloor = total / double(state.iterations());
}
BENCHMARK(BM_SortTextFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GridSortText(benchmark::State &state)
{
    Data &d = data();
    grid::DataGrid grid;
    grid.setDataSet(&d.ds);
    bool descending = false;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        grid.sortBy(u"Name"_s, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        total += secondsSince(start);
        descending = !descending;
    }
    if (g_sortFloor > 0)
        state.counters["vs_floor"] = total / double(state.iterations()) / g_sortFloor;
}
BENCHMARK(BM_GridSortText)->Unit(benchmark::kMillisecond);

// Groups by a column of 300 distinct texts, then by two levels.
void BM_GridGroup(benchmark::State &state)
{
    Data &d = data();
    grid::DataGrid grid;
    grid.setDataSet(&d.ds);
    const QStringList levels[] = {{u"City"_s}, {u"City"_s, u"Qty"_s}};
    const QStringList &fields = levels[state.range(0) - 1];
    for (auto _ : state) {
        grid.setGroupFields(fields);
        benchmark::DoNotOptimize(grid.viewModel()->rowCount());
        state.PauseTiming();
        grid.setGroupFields({});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridGroup)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The .xls export of every row: the yardstick of the print below.
void BM_ExportXls(benchmark::State &state)
{
    Data &d = data();
    grid::DataGrid grid;
    grid.setDataSet(&d.ds);
    const QString path = d.dir.filePath(u"rows.xls"_s);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        grid.exportToExcel(path);
        total += secondsSince(start);
    }
    g_xlsExport = total / double(state.iterations());
}
BENCHMARK(BM_ExportXls)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rows printed to PDF, A4; peak_MB is the resident memory the print added.
void BM_PrintPdf(benchmark::State &state)
{
    Data &d = data();
    grid::DataGrid grid;
    grid.setDataSet(&d.ds);
    grid.setPrintTitle(u"Bench"_s);
    const QString path = d.dir.filePath(u"rows.pdf"_s);
    double total = 0;
    long peak = 0;
    for (auto _ : state) {
        const long before = residentKb();
        resetPeak();
        const auto start = Clock::now();
        {
            QPdfWriter pdf(path);
            pdf.setPageSize(QPageSize(QPageSize::A4));
            grid::printRows(grid.printRows(), u"Footer"_s, pdf);
        }
        total += secondsSince(start);
        peak = std::max(peak, peakKb() - before);
    }
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["pdf_MB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
    if (g_xlsExport > 0)
        state.counters["vs_xls"] = total / double(state.iterations()) / g_xlsExport;
}
BENCHMARK(BM_PrintPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
