#pragma once

// The sales data module: sales with their contacts, product lines, invoices and stage schedule,
// and the reference lists a sale points to (types, stages, states, roles, the catalogue,
// currencies with their rates, price types, prices, taxes, invoice types). Rows are written by
// the datasets' before-post and before-delete handlers through the generic writer.

#include "DataSet.h"
#include "DataSource.h"
#include "Money.h"
#include "Types.h"

#include <QDate>
#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

using morvane::db::Money;

class TdmAdmin;
class TdmConnection;
class TdmModify;

// What GetCurrencyRate answers when no rate period of the currency contains the day.
inline constexpr Money NoCurrencyRate = Money::fromInt(-12345);

// Weekend days met while counting workingDays working days from the day of start on.
int CountWeekendDays(int workingDays, const QDate &start);

class TdmSales : public QObject
{
    Q_OBJECT
public:
    TdmSales(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin, QObject *parent = nullptr);
    ~TdmSales() override;

    // Opens (or reopens) a list of this module on the program's connection.
    void Open(morvane::db::DataSet &list);

    // Reopens the sale and product pickers when a sale or product was written since they were
    // loaded (keeping their current rows).
    void RefreshLookups();

    // "#m/d/yyyy#" without leading zeros, the date form of the sections' SQL conditions.
    static QString DateToSqlLiteral(const QDate &date);

    // Fills the stage schedule of a sale from the stages of its type, starting on a date the
    // user confirms (proposed, or today when invalid). Stages the sale already has are replaced
    // only when the user agrees. All rows are written in one transaction. True when written.
    bool GenerateSaleStages(qint64 saleId, qint64 saleTypeId, const QDate &proposedDate);

    // The sale state and the stage dates a business-process step sets, when both ids are non-zero.
    void ApplyProcessItemToSale(qint64 saleId, qint64 processItemId);

    // Base-currency units for one unit of the currency on the day: 1 for the base currency,
    // NoCurrencyRate when no rate covers the day. Reads the database only, so no list moves.
    // A stored unit count of 0 or less throws std::runtime_error.
    Money GetCurrencyRate(qint64 currencyId, const QDateTime &date);

    // The sale writer's parameter hook: creator and creation time while cdSale inserts or when
    // they are null; modifier and edit time always.
    void StampSaleRecordParams(morvane::db::Params &params) const;

    qint64 SaleChangeTick() const { return m_saleChangeTick; }
    qint64 ProductChangeTick() const { return m_productChangeTick; }
    // The unit count proposed for a new currency rate.
    int LastRateUnitCount = 1;
    // Run by a sale's post inside its transaction, after its row and rights (its additional
    // values); the sales section sets it around its dialogs.
    std::function<void(qint64 id, bool inserted)> SaleFollowUp;

    // Sale side.
    morvane::db::DataSet *cdSale;
    morvane::db::DataSet *cdSaleLookup;
    morvane::db::DataSet *cdContactInSale;
    morvane::db::DataSet *cdProductInSale;
    morvane::db::DataSet *cdInvoiceInSale;
    morvane::db::DataSet *cdSaleStageInSale;
    // Reference lists.
    morvane::db::DataSet *cdSaleType;
    morvane::db::DataSet *cdSaleStage;
    morvane::db::DataSet *cdSaleState;
    morvane::db::DataSet *cdSaleRole;
    morvane::db::DataSet *cdInvoiceType;
    morvane::db::DataSet *cdProductGroup;
    morvane::db::DataSet *cdUnit;
    morvane::db::DataSet *cdProduct;
    morvane::db::DataSet *cdProductLookup;
    morvane::db::DataSet *cdCurrency;
    morvane::db::DataSet *cdCurrencyRate;
    morvane::db::DataSet *cdPriceType;
    morvane::db::DataSet *cdProductPrice;
    morvane::db::DataSet *cdTax;

    morvane::db::DataSource *dsSale, *dsSaleLookup, *dsContactInSale, *dsProductInSale, *dsInvoiceInSale,
        *dsSaleStageInSale, *dsSaleType, *dsSaleStage, *dsSaleState, *dsSaleRole, *dsInvoiceType,
        *dsProductGroup, *dsUnit, *dsProduct, *dsProductLookup, *dsCurrency, *dsCurrencyRate, *dsPriceType,
        *dsProductPrice, *dsTax;

    // The design-time text of the sale list, which the sales section extends.
    static const QString SaleListSql;

private:
    void createSaleLists();
    void createReferenceLists();
    void createMoneyLists();
    morvane::db::DataSource *sourceFor(morvane::db::DataSet *list);
    QDateTime now() const;

    void saleBeforePost(morvane::db::DataSet &ds);
    void saleBeforeDelete(morvane::db::DataSet &ds);
    void contactInSaleBeforePost(morvane::db::DataSet &ds);
    void productBeforePost(morvane::db::DataSet &ds);
    void currencyRateBeforePost(morvane::db::DataSet &ds);
    // Writes a row whose flag column may be set on one row only (within the scope column when
    // given); a second one shows messageKey (with the holder's name when nameArgument) and aborts.
    void saveSingleDefault(morvane::db::DataSet &ds, const QString &table, const QString &flag,
                           const QString &scopeColumn, const QString &messageKey, bool nameArgument);

    TdmConnection &m_connection;
    TdmModify &m_modify;
    TdmAdmin &m_admin;
    qint64 m_saleChangeTick = 0;
    qint64 m_productChangeTick = 0;
};

extern TdmSales *dmSales;
