// Opening the contacts and companies lists of the main data module (all their joins) over
// 100,000 contacts and 20,000 companies, and the contact lookup of a user who is not an
// administrator (the rights union).
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

#include <malloc.h>

using namespace Qt::StringLiterals;
using morvane::db::Connection;
using morvane::db::DataSet;

namespace {

// Fills one SQLite file with generated rows, lays out a second one as new, and times how the data
// modules open their lists from them. Each benchmark builds its own Modules, which opens the file
// that connectionString names at that moment, so main sets the strings and creates the data first.
// The row counts are then compared with what the data should give, and a mismatch is reported as
// an error. The current user and emptyStartUpSeconds are shared between benchmarks, so their order
// matters.
constexpr int contactCount = 100000;
constexpr int companyCount = 20000;
constexpr int dictionarySize = 50;

QString connectionString;
QString emptyConnectionString;

void fillDictionary(Connection &c, const QString &table, const QString &word)
{
    for (int i = 1; i <= dictionarySize; ++i)
        c.exec(u"INSERT INTO "_s + table + u" (Name) VALUES (:n)"_s,
               {{u"n"_s, word + u' ' + QString::number(i)}});
}

void openQuietly(TdmConnection &connection)
{
    // Set before Open, so that an error reported while opening ends the run with its text instead
    // of waiting at a dialog.
    connection.ShowErrorBox = [](const QString &text) { qFatal("%s", qPrintable(text)); };
    connection.Open(connectionString);
}

void createDatabase()
{
    TdmConnection connection;
    openQuietly(connection);
    Connection &c = connection.ADOConnection();
    // One transaction holds about 130,000 inserts, which SQLite would otherwise commit one by one.
    morvane::db::Transaction t(c);
    for (const auto &[table, word] : {std::pair{u"xr_ContactType"_s, u"Тип"_s},
                                      {u"xr_PhoneType"_s, u"Телефон"_s},
                                      {u"xr_Department"_s, u"Отдел"_s},
                                      {u"xr_Country"_s, u"Страна"_s},
                                      {u"xr_Position"_s, u"Должность"_s},
                                      {u"xr_Region"_s, u"Регион"_s},
                                      {u"xr_CompanyType"_s, u"Вид"_s}})
        fillDictionary(c, table, word);
    for (int i = 1; i <= dictionarySize; ++i)
        c.exec(u"INSERT INTO xr_City (Name, Country_id) VALUES (:n, 1)"_s,
               {{u"n"_s, u"Город "_s + QString::number(i)}});
    for (int i = 1; i <= dictionarySize; ++i)
        c.exec(u"INSERT INTO xr_Bank (Name, Code) VALUES (:n, :c)"_s,
               {{u"n"_s, u"Банк "_s + QString::number(i)}, {u"c"_s, QString::number(44525000 + i)}});
    const QDateTime base(QDate(2005, 3, 5), QTime(9, 0));
    // Wraps into 1 to 50: i = 49 gives 50 and i = 50 gives 1 again, matching the 50 rows put into
    // each dictionary.
    const auto id = [](int i) { return 1 + i % dictionarySize; };
    for (int i = 0; i < companyCount; ++i)
        c.exec(u"INSERT INTO xr_Company (Name, FullName, Code, Phone1, Phone2, PhoneType1_id, PhoneType2_id, "
               u"Address, PostCode, EMailAddress, City_id, Country_id, Region_id, CompanyType_id, "
               u"AccountNumber, "
               u"Bank_id, AccountManager_id, CreateDate, EditDate, RecordCreator_id) VALUES (:n, :fn, :code, "
               u":p1, :p2, :t, :t, :a, :pc, :e, :d, :d, :d, :d, :acc, :d, 1, :cd, :cd, 1)"_s,
               {{u"n"_s, u"ООО Компания "_s + QString::number(i)},
                {u"fn"_s, u"Общество с ограниченной ответственностью Компания "_s + QString::number(i)},
                {u"code"_s, QString::number(i)},
                {u"p1"_s, u"+7 495 100-"_s + QString::number(10000 + i)},
                {u"p2"_s, i % 3 ? u"+7 495 200-00-00"_s : QString()},
                {u"t"_s, id(i)},
                {u"a"_s, u"ул. Ленина, д. "_s + QString::number(i)},
                {u"pc"_s, QString::number(125000 + i % 300)},
                {u"e"_s, u"info"_s + QString::number(i) + u"@example.com"_s},
                {u"d"_s, id(i)},
                {u"acc"_s, u"40702810"_s + QString::number(100000000000LL + i)},
                {u"cd"_s, base.addSecs(i * 60)}});
    // Company 1 + i % 20000 gives each company five contacts. The product i * 7 is taken before
    // the remainder, so the phone ending keeps five digits: i = 12857 gives 99999 and i = 12858
    // gives 10006. Every 1,000th row is a worker, 100 in all, which the start-up benchmark checks.
    for (int i = 0; i < contactCount; ++i)
        c.exec(u"INSERT INTO xr_Contact (Name, Dear, Sex, FullPositionName, Company_id, Department_id, "
               u"Position_id, "
               u"ContactType_id, Country_id, Region_id, City_id, AccountManager_id, Phone1, Phone2, "
               u"PhoneType1_id, "
               u"PhoneType2_id, EMailAddress1, Address, PostCode, IsWorker, IsAdmin, CreateDate, EditDate, "
               u"RecordCreator_id) VALUES (:n, :dear, 'Male', :pos, :co, :d, :d, :d, :d, :d, :d, 1, :p1, "
               u":p2, :d, :d, "
               u":e, :a, :pc, :w, 0, :cd, :cd, 1)"_s,
               {{u"n"_s, u"Иванов Иван Иванович "_s + QString::number(i)},
                {u"dear"_s, u"Иван"_s},
                {u"pos"_s, i % 3 ? u"Менеджер по продажам"_s : u"Директор"_s},
                {u"co"_s, 1 + i % companyCount},
                {u"d"_s, id(i)},
                {u"p1"_s, u"+7 495 123-"_s + QString::number(10000 + i * 7 % 90000)},
                {u"p2"_s, i % 4 ? u"+7 495 765-43-21"_s : QString()},
                {u"e"_s, u"ivanov"_s + QString::number(i) + u"@example.com"_s},
                {u"a"_s, u"ул. Тверская, д. "_s + QString::number(i)},
                {u"pc"_s, QString::number(125000 + i % 300)},
                {u"w"_s, i % 1000 == 0 ? 1 : 0},
                {u"cd"_s, base.addSecs(i * 60)}});
    // The user of the lookup benchmark reads every tenth contact, half of them through a group.
    const qint64 user = 2;
    c.exec(u"INSERT INTO xr_Group (Name, IsPrivate) VALUES ('Отдел продаж', 0)"_s);
    // Read before the next insert, which would replace the last identity.
    const qint64 group = c.identity();
    c.exec(u"INSERT INTO xr_ContactInGroup (Group_ID, Contact_id) VALUES (:g, :u)"_s,
           {{u"g"_s, group}, {u"u"_s, user}});
    // Writes 10,000 rights, each with exactly one holder and the other column null: contacts 1, 21
    // and 41 go to the group, 11, 31 and 51 straight to the user.
    for (int i = 1; i <= contactCount; i += 10)
        c.exec(u"INSERT INTO xr_admContactRight (Subj_id, Group_id, Contact_id, CanRead, CanWrite) "
               u"VALUES (:s, :g, :u, 1, 1)"_s,
               {{u"s"_s, i},
                {u"g"_s, i % 20 == 1 ? QVariant(group) : QVariant()},
                {u"u"_s, i % 20 == 1 ? QVariant() : QVariant(user)}});
    t.commit();
}

// Members are built in order of declaration, so connection must stay first: the modules below it
// are handed a reference to it. The constructor body runs after them all, so the database opens
// once every module exists.
struct Modules
{
    Modules() { openQuietly(connection); }
    TdmConnection connection;
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
};

void openRepeatedly(benchmark::State &state, DataSet &list, TdmMain &main, int expected)
{
    for (auto _ : state) {
        // Closing and trimming stay outside the measured time. Trimming returns free memory to the
        // system, so an Open does not profit from the memory its predecessor left behind.
        state.PauseTiming();
        list.close();
        malloc_trim(0); // freeing the old rows is the close's cost
        state.ResumeTiming();
        main.Open(list);
        benchmark::DoNotOptimize(list.recordCount());
    }
    if (list.recordCount() != expected)
        state.SkipWithError("wrong row count");
}

// The extra row is the administrator's contact, which a new database already holds.
void BM_OpenContacts(benchmark::State &state)
{
    Modules m;
    openRepeatedly(state, *m.main.cdContact, m.main, contactCount + 1);
}

void BM_OpenCompanies(benchmark::State &state)
{
    Modules m;
    openRepeatedly(state, *m.main.cdCompany, m.main, companyCount);
}

// The user globals keep these values afterwards; being registered last, this benchmark does not
// change the user for the others. The check expects all 100,001 contacts, not just the 10,000 that
// have a right.
void BM_OpenContactLookupWithRights(benchmark::State &state)
{
    CurrentUserId = 2;
    CurrentUserIsAdmin = false;
    Modules m;
    openRepeatedly(state, *m.main.cdContactLookup, m.main, contactCount + 1);
}

// The start-up's worker lists (the login's users and the grantees), on 100,000 contacts and, as
// the floor, on a new database holding only its administrator.
double emptyStartUpSeconds = 0;

// Returns the mean seconds of one refresh by its own clock, which starts after both lists are
// closed; the benchmark's reported time includes the closing as well. Without iterations it
// returns 0 instead of dividing by zero.
double openWorkerLists(benchmark::State &state, Modules &m)
{
    double seconds = 0;
    for (auto _ : state) {
        m.admin.qrAdmUser->close();
        m.admin.qrAdmUserAndGroup->close();
        const auto start = std::chrono::steady_clock::now();
        m.admin.RefreshUserLists(0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(m.admin.qrAdmUser->recordCount());
    }
    return state.iterations() ? seconds / double(state.iterations()) : 0;
}

void BM_StartUpWorkersOnEmptyDatabase(benchmark::State &state)
{
    const QString full = connectionString;
    // Swapped only while Modules opens its connection, then put back so that later benchmarks open
    // the filled database.
    connectionString = emptyConnectionString;
    Modules m;
    connectionString = full;
    // The library may call this function several times with growing iteration counts; the last
    // call's mean is the one kept.
    emptyStartUpSeconds = openWorkerLists(state, m);
    if (m.admin.qrAdmUser->recordCount() != 1)
        state.SkipWithError("wrong worker count");
}

void BM_StartUpWorkersOn100000Contacts(benchmark::State &state)
{
    Modules m;
    const double seconds = openWorkerLists(state, m);
    if (m.admin.qrAdmUser->recordCount() != contactCount / 1000 + 1)
        state.SkipWithError("wrong worker count");
    // When the benchmark on the empty database was filtered out, the divisor is still 0 and the
    // counter is left out.
    if (emptyStartUpSeconds > 0)
        state.counters["vs_empty"] = seconds / emptyStartUpSeconds;
}

BENCHMARK(BM_StartUpWorkersOnEmptyDatabase)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_StartUpWorkersOn100000Contacts)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_OpenContacts)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenCompanies)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenContactLookupWithRights)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // The core library's dialogs need a widget application; nothing is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BuildVersionCaption(u"for"_s); // the version the database is checked against
    // Lives until main returns, so the files outlast the benchmarks; its destructor then removes
    // the directory.
    QTemporaryDir dir;
    connectionString = u"Provider=SQLite;Data Source="_s + QDir(dir.path()).filePath(u"bench.db"_s);
    createDatabase();
    emptyConnectionString = u"Provider=SQLite;Data Source="_s + QDir(dir.path()).filePath(u"empty.db"_s);
    TdmConnection().Open(emptyConnectionString); // lays the new database out

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
