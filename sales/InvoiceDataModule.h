#pragma once

// The invoice data module: the invoice states and payment types and the product lines of an
// invoice, written through the generic writer.

#include "DataSet.h"
#include "DataSource.h"

#include <QObject>

class TdmConnection;
class TdmModify;

class TdmInvoice : public QObject
{
    Q_OBJECT
public:
    TdmInvoice(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr);

    // Opens (or reopens) a list of this module on the program's connection.
    void Open(morvane::db::DataSet &list);

    morvane::db::DataSet *cdInvoiceState;
    morvane::db::DataSet *cdInvoicePaymentType;
    // The lines of the invoice in the parameter Invoice_id; a new line belongs to that invoice and
    // counts 1 unit.
    morvane::db::DataSet *cdProductInInvoice;
    morvane::db::DataSource *dsInvoiceState;
    morvane::db::DataSource *dsInvoicePaymentType;
    morvane::db::DataSource *dsProductInInvoice;

private:
    TdmConnection &m_connection;
};

extern TdmInvoice *dmInvoice;
