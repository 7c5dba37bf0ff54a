#pragma once

// The data modules of the sale dialogs on a fresh database, with reference rows: currencies
// (the base one, one with a rate for today, one without), a 20 % tax, three states, a sale type
// and two companies. Today is fixed.

#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "InvoiceDataModule.h"
#include "MainDataModule.h"
#include "SalesDataModule.h"
#include "SharedSettings.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace sale_test {

inline const QDate today(2026, 12, 21);

// Runs act on the next modal window of type W once it is on screen.
template <class W> void whenShown(std::function<void(W &)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto *window = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!window)
            return;
        timer->stop();
        timer->deleteLater();
        act(*window);
    });
    timer->start();
}

class SaleDialogTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        modify.Clock = [] { return QDateTime(today, QTime(9, 0)); };
        CurrentUserIsAdmin = true;
        CurrentUserName = QStringLiteral("Admin");
        dmConnection = &connection;
        dmAdmin = &admin;
        dmMain = &main;
        dmAddInfo = &addInfo;
        dmSales = &sales;
        dmInvoice = &invoices;
        SharedSettings = TSharedSettings();
        db().execScript(QStringLiteral(R"(
INSERT INTO xr_Currency (id, Name, Code, isDefault) VALUES (1, 'RUB', 'RUB', 1), (2, 'USD', 'USD', 0), (3, 'EUR', 'EUR', 0);
INSERT INTO xr_CurrencyRate (DateBegin, DateEnd, Rate, Currency_id, CurCount)
  VALUES ('2026-12-01 00:00:00', '2026-12-31 00:00:00', 2, 2, 1);
INSERT INTO xr_Tax (id, Name, PercentAmount, FixedAmount, IsDefault) VALUES (1, 'VAT', 20, 0, 1), (2, 'Zero', 0, 0, 0);
INSERT INTO xr_SaleState (id, Name, IsStart, IsFinish, Color) VALUES (1, 'Open', 1, 0, 255), (2, 'Won', 0, 1, 65280),
  (3, 'Lost', 0, 1, 16711680);
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Retail');
INSERT INTO xr_Company (id, Name) VALUES (1, 'Acme'), (2, 'Globex');
)"));
        for (morvane::db::DataSet *list :
             {sales.cdCurrency, sales.cdTax, sales.cdSaleState, sales.cdSaleType})
            sales.Open(*list);
    }
    void TearDown() override
    {
        SharedSettings = TSharedSettings();
        dmInvoice = nullptr;
        dmSales = nullptr;
        dmAddInfo = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmSales sales{connection, modify, admin};
    TdmAddInfo addInfo{connection, modify};
    TdmInvoice invoices{connection, modify, nullptr, &admin};
};

} // namespace sale_test
