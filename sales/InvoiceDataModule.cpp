#include "InvoiceDataModule.h"

#include "DataModuleLists.h"

using namespace Qt::StringLiterals;

TdmInvoice *dmInvoice = nullptr;

using namespace list_types;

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
    dsInvoiceState = new morvane::db::DataSource(cdInvoiceState, this);
    dsInvoiceState->setObjectName(u"dsInvoiceState"_s);
    dsInvoicePaymentType = new morvane::db::DataSource(cdInvoicePaymentType, this);
    dsInvoicePaymentType->setObjectName(u"dsInvoicePaymentType"_s);
}

void TdmInvoice::Open(morvane::db::DataSet &list)
{
    OpenList(m_connection, list);
}
