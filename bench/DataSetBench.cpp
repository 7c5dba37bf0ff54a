// Opening 10,000 and 100,000 contact-like rows into a DataSet, against a raw sqlite3 scan that
// reads every column of the same query on a connection opened the same way. Prints the median
// of paired runs (an open, then a scan, back to back) at each size, and the memory the first
// open of each database takes beside a raw connection that reads and keeps the same rows.
#include "Connection.h"

#include "DataSet.h"
#include <QFile>
#include <QFileInfo>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <vector>

using namespace morvane::db;

namespace {

constexpr int kSizes[] = {10000, 100000};
const char *const selectAll =
    "SELECT id, Name, FullPositionName, Phone1, Phone2, Phone3, EMailAddress1, Address, PostCode, "
    "Company_id, City_id, Country_id, isWorker, CreateDate, EditDate FROM xr_Contact";

QString databasePaths[2];

const QString &pathOf(int rows)
{
    return databasePaths[rows == kSizes[0] ? 0 : 1];
}

void createDatabase(const QString &path, int rowCount)
{
    // An empty file is opened as it is, so the benchmark lays out its own table.
    QFile(path).open(QIODevice::WriteOnly);
    Connection c(QStringLiteral("Data Source=") + path);
    c.execScript(QStringLiteral(
        "CREATE TABLE xr_Contact (id INTEGER PRIMARY KEY AUTOINCREMENT, Name CITEXT, "
        "FullPositionName TEXT, Phone1 TEXT, Phone2 TEXT, Phone3 TEXT, EMailAddress1 TEXT, Address TEXT, "
        "PostCode TEXT, Company_id INTEGER, City_id INTEGER, Country_id INTEGER, isWorker INTEGER, "
        "CreateDate DATETIME TEXT, EditDate DATETIME TEXT)"));
    Transaction t(c);
    const QString insert = QStringLiteral("INSERT INTO xr_Contact (Name, FullPositionName, Phone1, Phone2, "
                                          "Phone3, EMailAddress1, Address, PostCode, "
                                          "Company_id, City_id, Country_id, isWorker, CreateDate, EditDate) "
                                          "VALUES (:n, :p, :ph1, :ph2, :ph3, :e, :a, "
                                          ":pc, :co, :ci, :cn, :w, :cd, :ed)");
    const QDateTime base(QDate(2005, 3, 5), QTime(9, 0));
    for (int i = 0; i < rowCount; ++i) {
        const QString n = QString::number(i);
        c.exec(insert, {{QStringLiteral("n"), QStringLiteral("Иванов Иван Иванович ") + n},
                        {QStringLiteral("p"),
                         i % 3 ? QStringLiteral("Менеджер по продажам") : QStringLiteral("Директор")},
                        {QStringLiteral("ph1"),
                         QStringLiteral("+7 495 123-") + QString::number(10000 + i * 7 % 90000)},
                        {QStringLiteral("ph2"), i % 4 ? QStringLiteral("+7 495 765-43-21") : QString()},
                        {QStringLiteral("ph3"), QVariant()},
                        {QStringLiteral("e"), QStringLiteral("ivanov") + n + QStringLiteral("@example.com")},
                        {QStringLiteral("a"), QStringLiteral("ул. Тверская, д. ") + n},
                        {QStringLiteral("pc"), QString::number(125000 + i % 300)},
                        {QStringLiteral("co"), i % 500},
                        {QStringLiteral("ci"), i % 40},
                        {QStringLiteral("cn"), 1},
                        {QStringLiteral("w"), i % 50 == 0 ? 1 : 0},
                        {QStringLiteral("cd"), base.addSecs(i * 60)},
                        {QStringLiteral("ed"), base.addSecs(i * 90)}});
    }
    t.commit();
}

// The raw scan: every column of every row read through the C API, nothing kept. Like the
// dataset's reader it makes one statement call per cell and reads the value through it.
int rawScan(sqlite3 *db)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, selectAll, -1, &st, nullptr);
    const int columns = sqlite3_column_count(st);
    std::size_t bytes = 0;
    long long sum = 0;
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int col = 0; col < columns; ++col) {
            sqlite3_value *v = sqlite3_column_value(st, col);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                sum += sqlite3_value_int64(v);
                break;
            case SQLITE_FLOAT:
                sum += static_cast<long long>(sqlite3_value_double(v));
                break;
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_value_text(v));
                bytes += std::size_t(sqlite3_value_bytes(v));
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(sum);
    return rows;
}

// Opened the way Qt's SQLite driver opens the dataset's connection: read-write, private cache,
// without the connection mutex.
sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(
        path.toUtf8().constData(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX, nullptr);
    return db;
}

// Freeing the previous rows is the close's cost, not the next open's: glibc defers part of
// it to the next large allocation unless the heap is consolidated here.
void closeAndSettle(DataSet &ds)
{
    ds.close();
    malloc_trim(0);
}

void BM_DataSetOpen(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Connection c(QStringLiteral("Data Source=") + pathOf(rows));
    DataSet ds;
    ds.setConnection(&c);
    ds.setSql(QString::fromLatin1(selectAll));
    for (auto _ : state) {
        state.PauseTiming();
        closeAndSettle(ds);
        state.ResumeTiming();
        ds.open();
        benchmark::DoNotOptimize(ds.recordCount());
    }
    if (ds.recordCount() != rows)
        state.SkipWithError("wrong row count");
}

void BM_RawSqliteScan(benchmark::State &state)
{
    const int rows = int(state.range(0));
    sqlite3 *db = openRaw(pathOf(rows));
    int read = 0;
    for (auto _ : state)
        read = rawScan(db);
    sqlite3_close(db);
    if (read != rows)
        state.SkipWithError("wrong row count");
}

BENCHMARK(BM_DataSetOpen)->Unit(benchmark::kMillisecond)->Arg(kSizes[0])->Arg(kSizes[1]);
BENCHMARK(BM_RawSqliteScan)->Unit(benchmark::kMillisecond)->Arg(kSizes[0])->Arg(kSizes[1]);

// Resident memory of the process, and its peak since the last reset, in bytes.
struct Resident
{
    qint64 now = 0, peak = 0;
};

Resident resident()
{
    Resident r;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray &line : status.readAll().split('\n')) {
        const auto kib = [&] { return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024; };
        if (line.startsWith("VmRSS:"))
            r.now = kib();
        else if (line.startsWith("VmHWM:"))
            r.peak = kib();
    }
    return r;
}

void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The rows kept the plainest way that still keeps them all, about as tightly as the file:
// every cell's type and bytes appended to blocks of 64 KiB, an integer in the fewest of 1, 2,
// 4 or 8 bytes, a real in 8, a text or blob as its length (7 bits a byte) and its bytes.
class Keeper
{
public:
    void append(const void *data, std::size_t size)
    {
        if (m_blocks.empty() || m_used + size > m_blocks.back().size()) {
            m_blocks.emplace_back(std::max<std::size_t>(size, 64 * 1024));
            m_used = 0;
        }
        std::memcpy(m_blocks.back().data() + m_used, data, size);
        m_used += size;
    }
    void appendByte(unsigned char byte) { append(&byte, 1); }
    std::size_t blocks() const { return m_blocks.size(); }

private:
    std::vector<std::vector<char>> m_blocks;
    std::size_t m_used = 0;
};

Keeper keepAll(sqlite3 *db)
{
    Keeper kept;
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, selectAll, -1, &st, nullptr);
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int col = 0; col < columns; ++col) {
            sqlite3_value *v = sqlite3_column_value(st, col);
            const int type = sqlite3_value_type(v);
            if (type == SQLITE_INTEGER) {
                const sqlite3_int64 i = sqlite3_value_int64(v);
                const std::size_t width = i == qint8(i) ? 1 : i == qint16(i) ? 2 : i == qint32(i) ? 4 : 8;
                kept.appendByte(static_cast<unsigned char>(16 + width));
                kept.append(&i, width); // little-endian: the low bytes come first
            } else if (type == SQLITE_FLOAT) {
                const double d = sqlite3_value_double(v);
                kept.appendByte(SQLITE_FLOAT);
                kept.append(&d, sizeof d);
            } else if (type == SQLITE_NULL) {
                kept.appendByte(SQLITE_NULL);
            } else {
                const void *data = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(v))
                                                       : sqlite3_value_blob(v);
                std::size_t size = std::size_t(sqlite3_value_bytes(v));
                kept.appendByte(static_cast<unsigned char>(type));
                for (std::size_t rest = size;; rest >>= 7) {
                    kept.appendByte(static_cast<unsigned char>((rest & 0x7f) | (rest > 0x7f ? 0x80 : 0)));
                    if (rest <= 0x7f)
                        break;
                }
                kept.append(data, size);
            }
        }
    }
    sqlite3_finalize(st);
    return kept;
}

struct Growth
{
    qint64 resident = 0, peak = 0, pageCache = 0;
};

// What one piece of work adds to the process while what it made is still held.
template <typename Work> Growth measure(Work &&work)
{
    malloc_trim(0);
    resetPeak();
    const Resident before = resident();
    sqlite3 *db = work();
    const Resident after = resident();
    int cache = 0, unused = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &cache, &unused, 0);
    return {after.now - before.now, after.peak - before.now, cache};
}

// The first open of a dataset on a connection of its own, in pairs with a raw connection
// opened the same way that reads the same rows and keeps them in one buffer. Both readers go
// through SQLite's page cache, which the connection keeps filled after the read (SQLite's
// default of 2,000 KiB, as Qt's driver opens it); the floor holds it as the dataset's
// connection does, so the ratio is what the dataset adds over the plainest keeper. The rows'
// size beside the file's is printed too. Each pair runs on fresh connections, which half the
// pairs start with the floor.
void printFirstOpenMemory(int rows)
{
    const double mib = 1024.0 * 1024.0;
    const qint64 file = QFileInfo(pathOf(rows)).size();
    std::vector<double> ratio;
    Growth dataset, floor;
    for (int pair = 0; pair < 6; ++pair) {
        const auto openDataSet = [&] {
            Connection c(QStringLiteral("Data Source=") + pathOf(rows));
            DataSet ds;
            ds.setConnection(&c);
            ds.setSql(QString::fromLatin1(selectAll));
            dataset = measure([&] {
                ds.open();
                return c.sqliteHandle();
            });
            if (ds.recordCount() != rows)
                std::printf("The dataset holds %d rows instead of %d\n", ds.recordCount(), rows);
        };
        const auto keepRaw = [&] {
            sqlite3 *db = openRaw(pathOf(rows));
            Keeper kept;
            // The dataset's connection read its schema when it opened, before its open was
            // measured; so does this one.
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
            floor = measure([&] {
                kept = keepAll(db);
                return db;
            });
            benchmark::DoNotOptimize(kept.blocks());
            sqlite3_close(db);
        };
        if (pair % 2) {
            keepRaw();
            openDataSet();
        } else {
            openDataSet();
            keepRaw();
        }
        ratio.push_back(double(dataset.resident) / double(floor.resident));
    }
    std::sort(ratio.begin(), ratio.end());
    std::printf("%7d rows, first open: resident +%.1f MiB (peak +%.1f MiB, SQLite's page cache %.1f MiB), "
                "floor keeping the same rows +%.1f MiB (page cache %.1f MiB); median ratio of %zu pairs "
                "%.2f (%.2f-%.2f, goal: at most 1.3)\n",
                rows, double(dataset.resident) / mib, double(dataset.peak) / mib,
                double(dataset.pageCache) / mib, double(floor.resident) / mib, double(floor.pageCache) / mib,
                ratio.size(), ratio[ratio.size() / 2], ratio.front(), ratio.back());
    std::printf(
        "%7d rows, the dataset's rows without the page cache beside the file of %.1f MiB: ratio %.2f\n", rows,
        double(file) / mib, double(dataset.resident - dataset.pageCache) / double(file));
}

// The machine is shared and its load changes from second to second, so the ratio comes from
// pairs timed back to back; the median of the pairs' ratios is reported.
void printRatio(int rows)
{
    using clock = std::chrono::steady_clock;
    Connection c(QStringLiteral("Data Source=") + pathOf(rows));
    DataSet ds;
    ds.setConnection(&c);
    ds.setSql(QString::fromLatin1(selectAll));
    sqlite3 *db = openRaw(pathOf(rows));
    if ((sqlite3_db_mutex(db) == nullptr) != (sqlite3_db_mutex(c.sqliteHandle()) == nullptr))
        std::printf("The raw scan and the dataset open their connections in different threading modes\n");
    ds.open(); // both warm
    rawScan(db);
    std::vector<double> open, raw, ratio;
    for (int i = 0; i < (rows > 50000 ? 15 : 41); ++i) {
        closeAndSettle(ds);
        const auto t0 = clock::now();
        ds.open();
        const auto t1 = clock::now();
        rawScan(db);
        const auto t2 = clock::now();
        open.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        raw.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        ratio.push_back(open.back() / raw.back());
    }
    sqlite3_close(db);
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("%7d rows: DataSet open %.2f ms, raw scan %.2f ms, median ratio of %zu pairs %.2f "
                "(goal: at most 1.3)\n",
                rows, median(open), median(raw), ratio.size(), median(ratio));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    for (int i = 0; i < 2; ++i) {
        databasePaths[i] = QDir(dir.path()).filePath(QStringLiteral("bench-%1.db").arg(kSizes[i]));
        createDatabase(databasePaths[i], kSizes[i]);
    }
    // Before anything else has opened a dataset.
    for (int rows : kSizes)
        printFirstOpenMemory(rows);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int rows : kSizes)
        printRatio(rows);
    return 0;
}
