#pragma once

// The invoice data module: the invoice states and payment types, written through the generic
// writer.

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
    morvane::db::DataSource *dsInvoiceState;
    morvane::db::DataSource *dsInvoicePaymentType;

private:
    TdmConnection &m_connection;
};

extern TdmInvoice *dmInvoice;
