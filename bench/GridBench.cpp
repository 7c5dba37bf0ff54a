// Filling, sorting and grouping a grid of 100,000 rows.
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "GroupingModel.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRows = 100000;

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
        db::Transaction t(*db);
        const QStringList cities = {u"Москва"_s, u"Самара"_s, u"Тверь"_s, u"Omsk"_s, u"Курск"_s, u"Пермь"_s};
        for (int i = 1; i <= kRows; ++i) {
            db->exec(u"INSERT INTO xr_Bench (id, Name, City, Qty) VALUES (:id, :name, :city, :qty)"_s,
                     {{u"id"_s, i},
                      {u"name"_s, u"Контакт %1"_s.arg((i * 7919) % kRows)},
                      {u"city"_s, cities[i % cities.size()] + QString::number(i % 50)},
                      {u"qty"_s, (i * 31) % 1000}});
        }
        t.commit();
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

void BM_GridSortText(benchmark::State &state)
{
    Data &d = data();
    grid::DataGrid grid;
    grid.setDataSet(&d.ds);
    bool descending = false;
    for (auto _ : state) {
        grid.sortBy(u"Name"_s, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        descending = !descending;
    }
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
