#pragma once

// The dialog of one invoice: its dates, number, amounts, state, payer, supplier, sale and
// campaign, with the additional information of its type. It never posts: the caller posts the
// row after OK and saves the additional information.

#include "EditTemplate.h"

#include <QDate>

#include <functional>

class QLabel;
class QToolButton;
class TDBCalcEdit;
class TDBDateEdit;
class TDBLookupComboBox;
class TDBMemo;
class TDBTextEdit;
class TfmAddInfoInner;

namespace morvane::db {
class Connection;
class DataSet;
} // namespace morvane::db

class TfrmInvoiceEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    // connection: where the additional fields and the number check are read; the program's when null.
    explicit TfrmInvoiceEdit(QWidget *parent = nullptr, morvane::db::Connection *connection = nullptr);

    TDBDateEdit *edtInvoiceDate, *edtPaymentDate;
    QToolButton *btnPaymentToday;
    TDBTextEdit *edtAgreementNumber;
    TDBCalcEdit *edtamount, *edtPaymentAmount;
    TDBLookupComboBox *edtCurrency, *edtInvoiceState, *edtSale, *edtCompany, *edtContact, *edtAcountManager,
        *edtSuplier, *edtPaymentTypeName, *edtMarketingEvent;
    QToolButton *btnCurrency, *btnInvoiceState, *btnSale, *btnCompany, *btnContact, *btnAcountManager,
        *btnSuplier, *btnPaymentTypeName, *btnMarketingEvent;
    TDBMemo *edtDescription;
    TfmAddInfoInner *AddInfo;
    // Every contact, for the payer: the main lookup lists only workers while the dialog is open.
    morvane::db::DataSet *cdContactInInvoiceLookup;

    // Today, for the dates; tests set it.
    std::function<QDate()> Today;

    // A number that is not blank and that no invoice carries yet.
    bool IsInvoiceNumberUnique(const QString &number);
    // Takes the sale's currency, amount and company into the invoice when the user agrees.
    void FillFromSale();

    void btnOKClick() override;

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    morvane::db::DataSet *row() const;
    bool editing() const;
    void lookupChanged(TDBLookupComboBox *editor, const QString &nameField);
    void applyState();
    morvane::db::Connection &db() const;

    morvane::db::Connection *m_connection;
    QList<std::pair<QLabel *, const char *>> m_labels;
    QList<TDBLookupComboBox *> m_lookups;
    QVariant m_numberBefore;
    bool m_built = false;
};
