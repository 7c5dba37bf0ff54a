// Opening the sales section's list as a user who is not an administrator over 50,000 sales (a
// month with "Show all open" and a filter, the grid filled on the offscreen platform), beside
// opening the sale dataset bare with the same text and values. Each pair times the section and
// then the bare open; the ratio is the median of the pairs'.
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "FilterBuilder.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "SaleFilterFrame.h"
#include "SalesDataModule.h"
#include "SalesFrame.h"
#include "SectionPairs.h"
#include "ServiceRoutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSales = 50000;
constexpr int kUser = 2;

// Sales over four years, a third of them finished; the user reads two in three.
void fill(morvane::db::Connection &c)
{
    c.execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, IsAdmin) VALUES (2, 'Пользователь', 1, 0), (3, 'Коллега', 1, 0);
INSERT INTO xr_Company (id, Name) VALUES (1, 'Клиент'), (2, 'Партнёр');
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Проект');
INSERT INTO xr_SaleState (id, Name, IsStart, IsFinish, Color) VALUES (1, 'Открыта', 1, 0, 255), (2, 'Выиграна', 0, 1, 0);
INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'Рубль', 'RUB', 1);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO xr_Sale (Name, Company_id, Probability, StartDate, CloseByDate, SaleState_id, Amount, AmountInCurrency,
                     Currency_id, CurrencyRate, AmountWithTax, Responsible_id, RecordCreator_id, SaleType_id)
  SELECT 'Сделка ' || i, 1 + i % 2, i % 100, datetime('2023-01-01 00:00:00', '+' || (i * 37 % 1460) || ' days'),
         datetime('2023-01-01 00:00:00', '+' || (i * 37 % 1460 + i % 60) || ' days'), 1 + (i % 3 = 0),
         i * 10.5, i * 10.5, 1, 1, i * 12.6, 2 + i % 2, 2, 1 FROM n;
INSERT INTO xr_admSaleRight (Subj_id, Contact_id, CanRead, CanWrite) SELECT id, 2, 1, 1 FROM xr_Sale WHERE id % 3 <> 1;
)"_s.arg(kSales));
}

int run()
{
    QTemporaryDir folder;
    TdmConnection connection;
    connection.ShowErrorBox = [](const QString &text) { qFatal("%s", qPrintable(text)); };
    connection.Open(u"Provider=SQLite;Data Source="_s + folder.filePath(u"bench.db"_s));
    morvane::db::Connection &db = connection.ADOConnection();
    {
        morvane::db::Transaction t(db);
        fill(db);
        t.commit();
    }
    db.exec(u"ANALYZE"_s);
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    dmConnection = &connection;
    dmModify = &modify;
    dmAdmin = &admin;
    dmMain = &main;
    dmSales = &sales;
    CurrentUserId = kUser;
    CurrentUserIsAdmin = false;

    const QDateTime now(QDate(2026, 3, 4), QTime(12, 0));
    auto *filter = new TfmSaleFilter(nullptr, &db);
    TfmSales frame(nullptr, filter, [now] { return now; });
    frame.LastFilterPath = folder.filePath(u"LastOpportunityFilter.flt"_s);
    frame.resize(1200, 800);
    frame.show();
    frame.SuspendReload = false;
    frame.dxShowAllNonComplete->setChecked(true);
    frame.SetPeriod(QDate(2025, 3, 1), QDate(2025, 3, 31));
    filter->PSCFltBld.conditions = {{u"xr_Sale.Probability"_s, morvane::filter::Operator::More, {20}}};

    constexpr int pairs = 9;
    int rows = 0, bareRows = 0;
    const morvane::bench::SectionPairs medians = morvane::bench::timePairs(pairs, [&] {
        const double s = morvane::bench::seconds([&] {
            frame.FilterApplied();
            QApplication::processEvents(); // the grid lays out and paints its rows
        });
        rows = sales.cdSale->recordCount();
        const morvane::bench::BareOpen b = morvane::bench::reopenBare(
            *frame.grdData, *sales.cdSale, [&](morvane::db::DataSet &d) { sales.Open(d); });
        bareRows = b.rows;
        return morvane::bench::SectionPair{s, b.seconds};
    });
    std::printf("sales section, %d sales, user, a month, all open and a filter, %d pairs\n", kSales, pairs);
    morvane::bench::printPairs("cdSale opened bare:", medians, rows, bareRows);
    frame.grdData->setDataSet(nullptr);
    dmSales = nullptr;
    dmMain = nullptr;
    dmAdmin = nullptr;
    dmModify = nullptr;
    dmConnection = nullptr;
    return rows != bareRows || rows == 0 ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BuildVersionCaption(u"for"_s);
    return run();
}
