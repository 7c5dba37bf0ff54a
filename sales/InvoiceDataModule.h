#pragma once

// The invoice data module: the invoices, their states and payment types and the product lines of
// an invoice, written through the generic writer.

#include "DataSet.h"
#include "DataSource.h"

#include <QObject>

#include <functional>

class TdmAdmin;
class TdmConnection;
class TdmModify;

class TdmInvoice : public QObject
{
    Q_OBJECT
public:
    // admin grants the rights of a new invoice and answers the delete check; the program's
    // dmAdmin when null.
    TdmInvoice(TdmConnection &connection, TdmModify &modify, QObject *parent = nullptr,
               TdmAdmin *admin = nullptr);

    // Opens (or reopens) a list of this module on the program's connection.
    void Open(morvane::db::DataSet &list);

    // The invoices section's list: every invoice with the names of its records. It has no WHERE
    // clause of its own; the section appends one to InvoiceListBaseSql.
    morvane::db::DataSet *cdInvoiceInSale;
    QString InvoiceListBaseSql;
    // Further writes of an invoice's save (its additional values, a copy's lines), run inside the
    // save's transaction with the invoice id; set by the caller around the post.
    std::function<void(qint64 id, bool inserted)> InvoiceFollowUp;

    morvane::db::DataSet *cdInvoiceState;
    morvane::db::DataSet *cdInvoicePaymentType;
    // The lines of the invoice in the parameter Invoice_id; a new line belongs to that invoice and
    // counts 1 unit.
    morvane::db::DataSet *cdProductInInvoice;
    morvane::db::DataSource *dsInvoiceInSale;
    morvane::db::DataSource *dsInvoiceState;
    morvane::db::DataSource *dsInvoicePaymentType;
    morvane::db::DataSource *dsProductInInvoice;

private:
    void invoiceBeforePost(morvane::db::DataSet &ds);
    void invoiceBeforeDelete(morvane::db::DataSet &ds);
    TdmAdmin &admin() const;

    TdmConnection &m_connection;
    TdmModify &m_modify;
    TdmAdmin *m_admin;
};

extern TdmInvoice *dmInvoice;
