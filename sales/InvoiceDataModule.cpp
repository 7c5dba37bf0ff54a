#include "InvoiceDataModule.h"

#include "DataModuleLists.h"
#include "Field.h"
#include "MoneyColumns.h"

using namespace Qt::StringLiterals;

TdmInvoice *dmInvoice = nullptr;

using namespace list_types;
using morvane::db::DataSet;
using morvane::db::Money;

TdmInvoice::TdmInvoice(TdmConnection &connection, TdmModify &modify, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    setObjectName(u"dmInvoice"_s);
    cdInvoiceState = CreateList(this, "cdInvoiceState", u"SELECT * FROM xr_InvoiceState"_s,
                                {{"Name", Str, 40, true},
                                 {"Description", Memo},
                                 {"IsStart", Int, 0, false, 0},
                                 {"IsFinish", Int, 0, false, 0},
                                 {"Color", Int}});
    WireWriterWithText(
        *cdInvoiceState, modify, u"xr_InvoiceState"_s,
        u"Невозможно удалить состояние счёта.\nВозможные причины:\n - есть счёт в таком состоянии."_s);
    cdInvoicePaymentType =
        CreateList(this, "cdInvoicePaymentType", u"SELECT * FROM xr_InvoicePaymentType ORDER BY Name"_s,
                   {{"Name", Str, 100, true}, {"Description", Memo}});
    WireWriterWithText(
        *cdInvoicePaymentType, modify, u"xr_InvoicePaymentType"_s,
        u"Невозможно удалить форму оплаты.\nВозможные причины:\n - есть счёт с такой формой оплаты."_s);
    cdProductInInvoice = CreateList(
        this, "cdProductInInvoice",
        u"SELECT xr_ProductInInvoice.*, xr_Product.Name AS ProductName, xr_Unit.Name AS UnitName, "
        u"xr_Currency.Name AS CurrencyName, xr_Tax.Name AS TaxName "
        u"FROM (((xr_ProductInInvoice LEFT OUTER JOIN xr_Product ON xr_ProductInInvoice.Product_id = "
        u"xr_Product.id) "
        u"LEFT OUTER JOIN xr_Unit ON xr_ProductInInvoice.Unit_id = xr_Unit.id) "
        u"LEFT OUTER JOIN xr_Currency ON xr_ProductInInvoice.Currency_id = xr_Currency.id) "
        u"LEFT OUTER JOIN xr_Tax ON xr_ProductInInvoice.Tax_id = xr_Tax.id "
        u"WHERE xr_ProductInInvoice.Invoice_id = :Invoice_id"_s,
        {{"Invoice_id", Int, 0, true},
         {"Product_id", Int, 0, true},
         {"Units", Float, 0, true},
         {"Price", Cur, 0, true},
         {"Amount", Cur, 0, false, 0.0},
         {"Description", Memo},
         {"Unit_id", Int},
         {"AmountInCurrency", Cur, 0, true},
         {"Currency_id", Int},
         {"CurrencyRate", Cur, 0, true},
         {"AmountWithTax", Cur},
         {"TaxAmount", Cur},
         {"DiscountAmount", Cur},
         {"Tax_id", Int},
         {"DiscountPercent", Cur, 0, false, 0.0},
         {"SerialNumber", Str, 50},
         {"Loaded", Float, 0, false, 0.0},
         {"LoadedDate", Date},
         {"PriceInCurrency", Cur},
         ShownField("ProductName", Str, 100),
         ShownField("UnitName", Str, 100),
         ShownField("CurrencyName", Str, 100),
         ShownField("TaxName", Str, 100)});
    cdProductInInvoice->addField(u"PriceWithTax"_s, Cur, morvane::db::FieldKind::Calculated);
    AddAfterInsert(*cdProductInInvoice, [](DataSet &ds) {
        ds.field(u"Invoice_id"_s).setValue(ds.param(u"Invoice_id"_s));
        ds.field(u"Units"_s).setValue(1.0);
    });
    cdProductInInvoice->onCalcFields = [](DataSet &ds) {
        const morvane::db::Field &withTax = ds.field(u"AmountWithTax"_s);
        const morvane::db::Field &units = ds.field(u"Units"_s);
        if (withTax.isNull() || units.isNull())
            return;
        const Money count = Money::fromVariant(units.value());
        if (count == Money())
            return;
        ds.field(u"PriceWithTax"_s).setValue((Money::fromVariant(withTax.value()) / count).toVariant());
    };
    WireWriter(*cdProductInInvoice, modify, u"xr_ProductInInvoice"_s, u"cmdSaleCantDeleteProductinSale"_s);
    cdProductInInvoice->beforePost = [write = cdProductInInvoice->beforePost](DataSet &ds) {
        RoundMoneyColumns(ds, ProductLineMoneyColumns());
        write(ds);
    };
    dsProductInInvoice = new morvane::db::DataSource(cdProductInInvoice, this);
    dsProductInInvoice->setObjectName(u"dsProductInInvoice"_s);
    dsInvoiceState = new morvane::db::DataSource(cdInvoiceState, this);
    dsInvoiceState->setObjectName(u"dsInvoiceState"_s);
    dsInvoicePaymentType = new morvane::db::DataSource(cdInvoicePaymentType, this);
    dsInvoicePaymentType->setObjectName(u"dsInvoicePaymentType"_s);
}

void TdmInvoice::Open(morvane::db::DataSet &list)
{
    OpenList(m_connection, list);
}
