// Opening the invoices section's list as a user who is not an administrator over 50,000
// invoices (a month by payment date and "All open", the grid filled on the offscreen platform),
// beside opening the invoice dataset bare with the same text and values. Each pair times the
// section and then the bare open; the ratio is the median of the pairs'.
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "InvoiceDataModule.h"
#include "InvoiceFrame.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "SalesDataModule.h"
#include "SectionPairs.h"
#include "ServiceRoutines.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kInvoices = 50000;
constexpr int kUser = 2;

// Invoices spread over two years, one in ten still open; the user reads two in three.
void fill(morvane::db::Connection &c)
{
    c.execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, IsAdmin) VALUES (2, 'Пользователь', 1, 0);
INSERT INTO xr_Company (id, Name) VALUES (1, 'Плательщик'), (2, 'Поставщик');
INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'RUB', 'RUB', 1);
INSERT INTO xr_InvoiceType (id, Name) VALUES (1, 'Счёт');
INSERT INTO xr_InvoicePaymentType (id, Name) VALUES (1, 'Безнал');
INSERT INTO xr_InvoiceState (id, Name, IsStart, IsFinish, Color) VALUES (1, 'Выставлен', 1, 0, 255), (2, 'Оплачен', 0, 1, 0);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
INSERT INTO xr_InvoiceInSale (InvoiceNumber, InvoiceType_id, InvoiceDate, PaymentDate, Amount, PaymentAmount, Currency_id,
                              InvoiceState_id, Company_id, SupplierCompany_id, Responsible_id, InvoicePaymentType_id)
  SELECT 'N-' || i, 1, datetime('2025-03-01', '+' || (i * 7 % 730) || ' days'),
         datetime('2025-03-11', '+' || (i * 7 % 730) || ' days'), i % 1000 + 0.25, 0, 1,
         1 + (i % 10 <> 0), 1, 2, 2, 1 FROM n;
INSERT INTO xr_admInvoiceInSaleRight (Subj_id, Contact_id, CanRead, CanWrite)
  SELECT id, 2, 1, 1 FROM xr_InvoiceInSale WHERE id % 3 <> 1;
)"_s.arg(kInvoices));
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
    TdmInvoice invoices{connection, modify, nullptr, &admin};
    dmConnection = &connection;
    dmModify = &modify;
    dmAdmin = &admin;
    dmMain = &main;
    dmSales = &sales;
    dmInvoice = &invoices;
    CurrentUserId = kUser;
    CurrentUserIsAdmin = false;

    TfmInvoice frame(nullptr, [] { return QDate(2026, 3, 4); });
    frame.resize(1200, 800);
    frame.show();
    frame.dxShowAllNonComplete->setChecked(true);
    frame.edtFrom->setDate(QDate(2026, 3, 1));
    frame.edtTo->setDate(QDate(2026, 3, 31));

    constexpr int pairs = 9;
    int rows = 0, bareRows = 0;
    const morvane::bench::SectionPairs medians = morvane::bench::timePairs(pairs, [&] {
        const double s = morvane::bench::seconds([&] {
            frame.ReloadInvoices();
            QApplication::processEvents(); // the grid lays out and paints its rows
        });
        rows = invoices.cdInvoiceInSale->recordCount();
        const morvane::bench::BareOpen b = morvane::bench::reopenBare(
            *frame.grdData, *invoices.cdInvoiceInSale, [&](morvane::db::DataSet &d) { invoices.Open(d); });
        bareRows = b.rows;
        return morvane::bench::SectionPair{s, b.seconds};
    });
    std::printf("invoices section, %d invoices, user, a month and all open, %d pairs\n", kInvoices, pairs);
    morvane::bench::printPairs("cdInvoiceInSale opened bare:", medians, rows, bareRows);
    frame.grdData->setDataSet(nullptr);
    dmInvoice = nullptr;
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
