// The invoices section as the main window knows it: made on first use with the invoice and
// product-line dialogs, shown at an invoice in a period that holds it, and "Create Invoice".
#include "InvoiceSection.h"

#include "AddInfoInnerFrame.h"
#include "CompanyFilter.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "InvoiceDataModule.h"
#include "InvoiceEdit.h"
#include "InvoiceFrame.h"
#include "MainForm.h"
#include "ProductLineEdit.h"
#include "ReportDataModule.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "ServiceDictionaryRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"

#include <QDebug>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Asks the main window for the frame, so "Create Invoice" also works before the section was ever
// shown. The result can be null and has to be tested.
TfmInvoice *ensureInvoiceFrame(TfrmMain &main)
{
    return static_cast<TfmInvoice *>(main.EnsureSectionFrame(SectionId::Invoices));
}

// Opens the lookup lists that are still closed, makes the frame, gives it its dialogs and
// callbacks, and loads the invoices last, when everything the frame may call is in place.
TfmInvoice *createInvoiceFrame(TfrmMain &main, QWidget *host)
{
    for (morvane::db::DataSet *list : {dmInvoice->cdInvoiceState, dmInvoice->cdInvoicePaymentType})
        if (!list->isActive())
            dmInvoice->Open(*list);
    for (morvane::db::DataSet *list : {dmSales->cdInvoiceType, dmSales->cdCurrency})
        if (!list->isActive())
            dmSales->Open(*list);
    auto *frame = new TfmInvoice(host);
    TfrmInvoiceEdit *dialog = InvoiceDialog(main);
    frame->EditDialog = dialog;
    // Both callbacks keep the plain dialog pointer. The dialog is a child of the main window, so
    // it does not depend on the life of this frame.
    frame->SetAddInfoSubject = [dialog](qint64 id) { dialog->AddInfo->SubjectId = int(id); };
    frame->SaveAddInfoValues = [dialog] { dialog->AddInfo->SaveValues(); };
    frame->ProductDialog = [&main] {
        // Made at the first call and then reused. The main window owns the dialog while the static
        // pointer lives until the program ends, so the pointer is a guarded one: it turns null if
        // the dialog is deleted, and the next call makes another.
        static QPointer<TfrmProductInInvoiceEdit> lines;
        if (!lines) {
            lines = new TfrmProductInInvoiceEdit(&main);
            lines->dsMainEdit->setDataSet(dmInvoice->cdProductInInvoice);
        }
        return static_cast<TfrmEditTemplate *>(lines.data());
    };
    frame->Host.ShowRecord = [&main](int section, qint64 id) { main.ShowSection(section, id); };
    frame->Host.ShowProduct = [](qint64 productId) {
        PickDictionaryRecord(16, nullptr, QString(), QString(), false, false, false, productId);
    };
    // The report module may be absent; this callback and the next then do nothing.
    frame->Host.ClearReportParameters = [] {
        if (dmReport)
            dmReport->ClearReportParameters();
    };
    frame->Host.SetReportParameter = [](const QString &name, const QVariant &value) {
        if (dmReport)
            dmReport->SetReportParameter(name, value);
    };
    frame->ReloadInvoices();
    return frame;
}

} // namespace

// Hands every caller the same dialog. The data set is attached only when the dialog is made, so a
// later call returns it with whatever set it has by then.
TfrmInvoiceEdit *InvoiceDialog(TfrmMain &main)
{
    static QPointer<TfrmInvoiceEdit> dialog;
    if (!dialog) {
        dialog = new TfrmInvoiceEdit(&main);
        dialog->dsMainEdit->setDataSet(dmInvoice->cdInvoiceInSale);
    }
    return dialog;
}

void RegisterInvoiceSection(TfrmMain &main)
{
    TSectionDef def;
    def.Id = SectionId::Invoices;
    def.History = THistoryRule::WhenNotCurrent;
    def.WhenCurrent = TCurrentRule::GoOn;
    def.CreateFrame = [&main](QWidget *host) -> QWidget * { return createInvoiceFrame(main, host); };
    def.EnableData = [](QWidget *frame, bool enabled) {
        static_cast<TfmInvoice *>(frame)->dsMain->setEnabled(enabled);
    };
    def.ShowAtRecord = [](QWidget *frame, const QVariant &record) {
        // The record may be a map or a bare id. A bare id converts to an empty map, so both dates
        // come out invalid and ShowInvoice has only the id to go by.
        const TRecordRequest request = record.toMap();
        return static_cast<TfmInvoice *>(frame)->ShowInvoice(RecordIdOf(record),
                                                             request.value(u"DateFrom"_s).toDateTime(),
                                                             request.value(u"DateTo"_s).toDateTime());
    };
    def.OptionsChanged = [](QWidget *frame, bool) { static_cast<TfmInvoice *>(frame)->ReloadInvoices(); };
    TNewRecordCommand create;
    create.Name = u"Create Invoice"_s;
    create.Create = [&main]() -> QVariant {
        TfmInvoice *frame = ensureInvoiceFrame(main);
        // No frame or no added record gives an empty value. Otherwise the new invoice is read from
        // the list's current row, so nothing may move that row in between.
        if (!frame || !frame->AddRecord())
            return {};
        morvane::db::DataSet &list = *dmInvoice->cdInvoiceInSale;
        const QDateTime invoiceDate = list.field(u"InvoiceDate"_s).value().toDateTime();
        QDateTime paymentDate = list.field(u"PaymentDate"_s).value().toDateTime();
        // Without a payment date the period shrinks to the invoice date alone.
        if (!paymentDate.isValid())
            paymentDate = invoiceDate;
        // The period covers both dates, whichever comes first. Invoiced on 10 May and paid on 2
        // May gives 2 to 10 May; invoiced on 10 May with no payment date gives 10 May to 10 May.
        return TRecordRequest{{u"id"_s, list.field(u"id"_s).value()},
                              {u"DateFrom"_s, std::min(invoiceDate, paymentDate)},
                              {u"DateTo"_s, std::max(invoiceDate, paymentDate)}};
    };
    def.NewRecords << create;
    Sections().Register(std::move(def));
    main.UpdateSectionCommands();
    // Invoices are edited in the section's list and in a sale's.
    main.RequiredFieldHooks.push_back([] {
        // The setting is read at each call and not copied at registration, so the marks follow its
        // current value. The sale's invoice list is a separate data set and needs its own marking.
        MarkObligatoryFields(*dmInvoice->cdInvoiceInSale, SharedSettings.ObligatoryOrderFields);
        if (dmSales)
            MarkObligatoryFields(*dmSales->cdInvoiceInSale, SharedSettings.ObligatoryOrderFields);
    });

    // The company filter's order fields choose from these; the filter reads them when it needs them.
    QMap<QString, morvane::db::DataSet *> &lists = TfmCompanyFilter::OtherLists();
    // The pointers are taken now, so the invoice module must exist before the section is
    // registered. The keys are the names the filter looks up, and inserting an existing key
    // replaces its entry.
    lists.insert(u"cdInvoiceState"_s, dmInvoice->cdInvoiceState);
    lists.insert(u"cdInvoicePaymentType"_s, dmInvoice->cdInvoicePaymentType);
}
