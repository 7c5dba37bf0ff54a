// The sales section as the main window knows it: made on first use with its filter and dialogs,
// shown at a sale, and the place new sales are made from.
#include "SaleSection.h"

#include "AddInfoInnerFrame.h"
#include "ChartLibrary.h"
#include "CompanyFrame.h"
#include "CompanySection.h"
#include "ConnectionDataModule.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "DataSource.h"
#include "EditTemplate.h"
#include "EmailDataModule.h"
#include "Field.h"
#include "InvoiceDataModule.h"
#include "InvoiceEdit.h"
#include "InvoiceFrame.h"
#include "InvoiceSection.h"
#include "MainForm.h"
#include "NoteRoutines.h"
#include "OptionValues.h"
#include "PersonInSaleEdit.h"
#include "ProductLineEdit.h"
#include "SaleEdit.h"
#include "SaleFilterFrame.h"
#include "SalesDataModule.h"
#include "SalesFrame.h"
#include "SectionRegistry.h"
#include "ServiceRoutines.h"
#include "ServiceTaskRoutines.h"
#include "StageInsaleEdit.h"
#include "Translator.h"

#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Can return null, so callers check it. The cast holds because the Sales section's CreateFrame
// makes a TfmSales.
TfmSales *ensureSalesFrame(TfrmMain &main)
{
    return static_cast<TfmSales *>(main.EnsureSectionFrame(SectionId::Sales));
}

// Loads the list the way the main window's show does.
void startList(TfmSales &frame)
{
    // The source is enabled and SuspendReload cleared before the reload; the buttons and details
    // follow it, because they depend on the rows just loaded.
    frame.dsMain->setEnabled(true);
    frame.SuspendReload = false;
    frame.ReloadSales();
    frame.UpdateButtons();
    frame.RefreshDetails();
}

// The order matters: the reference lists are opened first, then the filter, frame and edit dialog
// are made, then the hooks are set, and only then are the sales loaded. Setting a hook after
// startList would leave it empty during the first load.
TfmSales *createSalesFrame(TfrmMain &main, QWidget *host)
{
    for (morvane::db::DataSet *list : {dmSales->cdSaleStage, dmSales->cdSaleState, dmSales->cdInvoiceType})
        if (!list->isActive())
            dmSales->Open(*list);
    dmSales->RefreshLookups();
    auto *filter = new TfmSaleFilter(nullptr);
    auto *frame = new TfmSales(host, filter);
    // The sale dialog belongs to the main window and lives for the run.
    auto *dialog = new TfrmSaleEdit(&main);
    // The dialog edits the same data set as the list, so it works on the sale the list stands at.
    dialog->dsMainEdit->setDataSet(dmSales->cdSale);
    frame->EditDialog = dialog;
    // The dialog is captured as a plain pointer, which stays good because the main window owns it.
    // The 64-bit id is narrowed to int here.
    frame->SetAddInfoSubject = [dialog](qint64 id) { dialog->AddInfo->SubjectId = int(id); };
    frame->SaveAddInfoValues = [dialog] { dialog->AddInfo->SaveValues(); };
    // The dialogs of the tabs belong to the main window and live for the run.
    frame->ContactDialog = [&main] {
        // The static pointer gives one dialog for the run, made at the first call. QPointer turns
        // null if the dialog is destroyed with its owner, so a later call makes a new one instead
        // of returning a dangling pointer.
        static QPointer<TfrmContactInSaleEdit> dialog;
        if (!dialog) {
            dialog = new TfrmContactInSaleEdit(&main);
            dialog->dsMainEdit->setDataSet(dmSales->cdContactInSale);
        }
        return static_cast<TfrmEditTemplate *>(dialog.data());
    };
    frame->ProductDialog = [&main] {
        static QPointer<TfrmProductInSaleEdit> dialog;
        if (!dialog) {
            dialog = new TfrmProductInSaleEdit(&main);
            dialog->dsMainEdit->setDataSet(dmSales->cdProductInSale);
        }
        return static_cast<TfrmEditTemplate *>(dialog.data());
    };
    frame->StageDialog = [&main] {
        static QPointer<TfrmStageInsaleEdit> dialog;
        if (!dialog) {
            dialog = new TfrmStageInsaleEdit(&main);
            dialog->dsMainEdit->setDataSet(dmSales->cdSaleStageInSale);
        }
        return static_cast<TfrmEditTemplate *>(dialog.data());
    };
    frame->InvoiceDialog = [&main] { return static_cast<TfrmEditTemplate *>(InvoiceDialog(main)); };
    // Asking for the orders makes the invoices section if it does not exist yet, because its frame
    // does the loading. The result is null when that frame cannot be had.
    frame->OrderList = [&main]() -> morvane::db::DataSet * {
        auto *invoices = static_cast<TfmInvoice *>(main.EnsureSectionFrame(SectionId::Invoices));
        if (!invoices)
            return nullptr;
        // An open list is handed over as it stands, with the rows the invoices section last
        // loaded.
        if (!dmInvoice->cdInvoiceInSale->isActive())
            invoices->ReloadInvoices();
        return dmInvoice->cdInvoiceInSale;
    };
    frame->Host.ShowInvoice = [&main](qint64 id, const QDateTime &from, const QDateTime &to) {
        main.ShowInvoiceSection(int(id), from, to);
    };
    frame->Host.ShowRecord = [&main](int section, qint64 id) { main.ShowSection(section, id); };
    frame->Host.ShowTask = [&main](qint64 id, qint64 managerId, const QDateTime &from, const QDateTime &to) {
        main.ShowTaskSection(int(id), int(managerId), from, to);
    };
    frame->Host.CreateNote = [](const QString &text) { CreateNote(ProgramFolder(), text); };
    frame->Host.NewTask = [](qint64 saleId, const QVariant &companyId) {
        TTaskPresets presets;
        presets.SaleId = saleId;
        presets.CompanyId = companyId;
        return NewTask(presets);
    };
    frame->Host.CreateChart = [](QWidget *page) {
        return ChartPageWidget(TChartKind::Sales, dmConnection->ADOConnection(), CurrentUserId, page);
    };
    frame->Host.RebuildChart = RebuildChartPage;
    frame->Host.IsCurrentSection = [&main] { return main.CurrentSection() == SectionId::Sales; };
    // Without loaded options the answer is false, so the new record is not gone to; AutoCalcSum
    // below falls back in the same way.
    frame->Host.GoToCreatedRecord = [] {
        const auto *options = morvane::core::CurrentOptions();
        return options && options->checkGotoRecord;
    };
    frame->Host.AutoCalcSum = [] {
        const auto *options = morvane::core::CurrentOptions();
        return options && options->autoCalcSale;
    };
    // The notification mail is listed on the sale's e-mail tab.
    frame->Host.LinkMessage = [](qint64 messageId, qint64 saleId) {
        if (!dmEmail)
            return;
        morvane::db::DataSet &links = *dmEmail->cdSaleInMessage;
        // The set is closed before its parameter changes, so that opening it again reads the links
        // of this message. For message 12 and sale 7, the list is opened for 12 and a row with
        // Message_id 12 and Subj_id 7 is appended and posted.
        links.close();
        links.setParam(u"Message_id"_s, messageId);
        OpenList(*dmConnection, links);
        links.append();
        links.field(u"Subj_id"_s).setValue(saleId);
        links.field(u"Message_id"_s).setValue(messageId);
        links.post();
    };
    SetSalesFrame(frame);
    // The last filter is read before startList, so the first load already runs with it; without
    // the file the filter keeps its initial state.
    if (QFileInfo::exists(frame->LastFilterPath))
        filter->LoadFromFile(frame->LastFilterPath);
    startList(*frame);
    return frame;
}

// The section's "Create ...": a sale of the company (none for -1).
TNewRecordCommand createCommand(TfrmMain &main, qint64 companyId)
{
    TNewRecordCommand create;
    create.Name = u"Create Opportunity"_s;
    // Tells whether the sales list is loaded; Activate is the step that loads it.
    create.ListOpen = [] { return dmSales->cdSale->isActive(); };
    create.NotActiveKey = u"msgSalePageIsNotActive"_s;
    create.CantActivateKey = u"msgCantActivateSalePage"_s;
    create.Activate = [](QWidget *frame) { startList(*static_cast<TfmSales *>(frame)); };
    // An invalid QVariant means that nothing was created, either because there is no frame or
    // because NewSale returned false. Otherwise the id is read from the current row of cdSale, so
    // nothing may move that data set between NewSale and the read.
    create.Create = [&main, companyId]() -> QVariant {
        TfmSales *frame = ensureSalesFrame(main);
        if (!frame || !frame->NewSale(companyId))
            return {};
        return dmSales->cdSale->field(u"id"_s).value();
    };
    return create;
}

} // namespace

bool NewSaleOfCompany(TfrmMain &main, qint64 companyId)
{
    return main.NewRecord(SectionId::Sales, createCommand(main, companyId));
}

void RegisterSaleSection(TfrmMain &main)
{
    TSectionDef def;
    def.Id = SectionId::Sales;
    def.History = THistoryRule::WhenNotCurrent;
    def.WhenCurrent = TCurrentRule::GoOn;
    def.CreateFrame = [&main](QWidget *host) -> QWidget * { return createSalesFrame(main, host); };
    def.EnableData = [](QWidget *frame, bool enabled) {
        static_cast<TfmSales *>(frame)->dsMain->setEnabled(enabled);
    };
    // The list is loaded before the search, since LocateSale can only find the sale among loaded
    // rows.
    def.ShowAtRecord = [](QWidget *frame, const QVariant &record) {
        auto *sales = static_cast<TfmSales *>(frame);
        startList(*sales);
        return sales->LocateSale(RecordIdOf(record));
    };
    def.Shown = [](QWidget *frame, const QVariant &record) {
        // Only a request without a record, id 0, loads the list here. One for sale 42, say, is
        // left to ShowAtRecord, which does its own loading, so the list is not read twice.
        if (RecordIdOf(record) == 0)
            startList(*static_cast<TfmSales *>(frame));
    };
    def.OptionsChanged = [](QWidget *frame, bool) {
        auto *sales = static_cast<TfmSales *>(frame);
        // Set before the reload so that the list is read again even though its filter has not
        // changed.
        sales->ForceReload = true;
        sales->ReloadSales();
    };
    def.Close = [](QWidget *frame) { static_cast<TfmSales *>(frame)->SaveDescription(); };
    // The command is built with -1, so a sale started from the menu has no company, while
    // NewSaleOfCompany builds the same command with a real id.
    def.NewRecords << createCommand(main, -1);
    Sections().Register(std::move(def));
    // Comes after Register, so that the window's commands can take in the one just entered.
    main.UpdateSectionCommands();
}
