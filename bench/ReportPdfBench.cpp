// A report of 100,000 rows written to PDF page by page, against the list print of the same rows
// to PDF. The two run in pairs, alternately first, each pair from the same rows in memory; the
// counters are the medians of the times and of the pairs' ratios, and the resident memory each
// added at its peak. Two more lines: the report with its query read, and the report prepared
// whole before it is written (as the preview holds it), to show what the streaming saves.
#include "BenchRows.h"
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "GridPrint.h"
#include "ReportEngine.h"
#include "ReportRender.h"

#include <QApplication>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <malloc.h>

using namespace morvane;
using namespace morvane::report;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;
const QString kSql = u"SELECT id, Name, City, Qty FROM xr_Bench ORDER BY id"_s;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

long statusKb(const char *key)
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Resets the peak (VmHWM) to the present resident size.
void resetPeak()
{
    QFile f(u"/proc/self/clear_refs"_s);
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

ReportObject text(double x, double width, const QString &content, TextAlign align = TextAlign::Left)
{
    ReportObject o;
    o.rect = QRectF(x, 0, width, 4);
    o.text = content;
    o.font.size = 8;
    o.align = align;
    return o;
}

// The list's columns as a report: headers on every page, one band a row, the page number below.
ReportTemplate listTemplate()
{
    ReportTemplate t;
    t.datasets.push_back({u"Rows"_s, kSql});
    ReportBand title{BandKind::Title, 8, {}, {}, {text(0, 190, u"Bench"_s)}};
    title.objects[0].font.size = 12;
    title.objects[0].font.bold = true;
    ReportBand header{BandKind::PageHeader,
                      5,
                      {},
                      {},
                      {text(0, 20, u"id"_s), text(20, 60, u"Name"_s), text(80, 60, u"City"_s),
                       text(140, 20, u"Qty"_s, TextAlign::Right)}};
    for (ReportObject &o : header.objects)
        o.font.bold = true;
    ReportBand data{BandKind::MasterData,
                    4,
                    u"Rows"_s,
                    {},
                    {text(0, 20, u"[id]"_s), text(20, 60, u"[Name]"_s), text(80, 60, u"[City]"_s),
                     text(140, 20, u"[Qty]"_s, TextAlign::Right)}};
    ReportBand footer{BandKind::PageFooter, 5, {}, {}, {text(140, 50, u"Page [PAGE#] of [TOTALPAGES]"_s)}};
    t.bands = {title, header, data, footer};
    return t;
}

// The rows once, as the grid's dataset and as the report's dataset.
struct Data
{
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> db;
    db::DataSet ds;
    ReportTemplate report = listTemplate();
    ReportInput input;
    std::vector<db::ResultSet> rows;

    Data()
    {
        db =
            std::make_unique<db::Connection>(u"Provider=SQLite;Data Source="_s + dir.filePath(u"bench.db"_s));
        bench::fillBenchRows(*db, kRows);
        ds.setConnection(db.get());
        ds.setSql(kSql);
        ds.open();
        input.name = u"Bench"_s;
        rows = readDatasets(*db, report, input);
    }
};

Data &data()
{
    static Data d;
    return d;
}

struct Run
{
    double seconds = 0;
    long peakKb = 0;
};

template <class Work> Run measured(Work &&work)
{
    // What the run before freed goes back first, so that the peak counts this run's own needs.
    malloc_trim(0);
    const long before = statusKb("VmRSS:");
    resetPeak();
    const auto start = Clock::now();
    work();
    Run run{secondsSince(start), 0};
    run.peakKb = statusKb("VmHWM:") - before;
    return run;
}

void BM_ReportPdfVsListPrint(benchmark::State &state)
{
    Data &d = data();
    grid::DataGrid grid;
    grid.setDataSet(&d.ds);
    grid.setPrintTitle(u"Bench"_s);
    const QString gridPdf = d.dir.filePath(u"list.pdf"_s), reportPdf = d.dir.filePath(u"report.pdf"_s);
    const auto printList = [&] {
        QPdfWriter pdf(gridPdf);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        grid::printRows(grid.printRows(), u"Footer"_s, pdf);
    };
    int pages = 0;
    const auto printReport = [&] {
        PdfFileWriter pdf(reportPdf, d.input.name);
        pages = layOutReport(d.report, d.rows, d.input, [&](PreparedPage &&page) { pdf.addPage(page); });
        pdf.commit();
    };
    std::vector<double> listTimes, reportTimes, ratios;
    long listPeak = 0, reportPeak = 0;
    bool listFirst = true;
    for (auto _ : state) {
        Run list, report;
        if (listFirst) {
            list = measured(printList);
            report = measured(printReport);
        } else {
            report = measured(printReport);
            list = measured(printList);
        }
        listFirst = !listFirst;
        listTimes.push_back(list.seconds);
        reportTimes.push_back(report.seconds);
        ratios.push_back(report.seconds / list.seconds);
        listPeak = std::max(listPeak, list.peakKb);
        reportPeak = std::max(reportPeak, report.peakKb);
        state.SetIterationTime(report.seconds);
    }
    state.counters["list_ms"] = median(listTimes) * 1000;
    state.counters["report_ms"] = median(reportTimes) * 1000;
    state.counters["ratio"] = median(ratios);
    state.counters["list_peak_MB"] = double(listPeak) / 1024.0;
    state.counters["report_peak_MB"] = double(reportPeak) / 1024.0;
    state.counters["pages"] = pages;
    state.counters["report_pdf_MB"] = double(QFile(reportPdf).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReportPdfVsListPrint)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// The program's path: the query read, then laid out into the file.
void BM_ReportPdfWithItsQuery(benchmark::State &state)
{
    Data &d = data();
    const QString path = d.dir.filePath(u"query.pdf"_s);
    long peak = 0;
    for (auto _ : state) {
        const Run run = measured([&] { reportToPdfFile(*d.db, d.report, d.input, path); });
        peak = std::max(peak, run.peakKb);
        state.SetIterationTime(run.seconds);
    }
    state.counters["peak_MB"] = double(peak) / 1024.0;
}
BENCHMARK(BM_ReportPdfWithItsQuery)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Every page prepared first, then written: what the file costs on top of a report held whole.
void BM_ReportPdfPreparedWhole(benchmark::State &state)
{
    Data &d = data();
    const QString path = d.dir.filePath(u"whole.pdf"_s);
    long peak = 0;
    for (auto _ : state) {
        const Run run = measured([&] { writePdf(prepareReport(d.report, d.rows, d.input), path); });
        peak = std::max(peak, run.peakKb);
        state.SetIterationTime(run.seconds);
    }
    state.counters["peak_MB"] = double(peak) / 1024.0;
}
BENCHMARK(BM_ReportPdfPreparedWhole)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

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
