/*
 * Runs the sales section: a list of sales chosen by period, filter and rights, a statistics page
 * under the same condition, and tabs with the details of the current sale. Changes to the period,
 * filter or page lead to ReloadSales, which rebuilds the statement only when something differs or
 * a reload is forced. A new current row updates the write right first, then the visible tab, then
 * the buttons. SuspendReload keeps changes made by the code itself from loading data, and
 * m_constructed holds back handlers until the controls exist.
 */
#include "SalesFrame.h"

#include "AddInfoFrame.h"
#include "AdminDataModule.h"
#include "CellStyle.h"
#include "ChapterReportFrame.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DbError.h"
#include "EditTemplate.h"
#include "Error.h"
#include "Field.h"
#include "FileFrame.h"
#include "FilterFrameTemplate.h"
#include "GanttChart.h"
#include "LinkedMessageTab.h"
#include "ListColumns.h"
#include "LocalizedDialogs.h"
#include "MailComposer.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "PeriodPanel.h"
#include "PluginDataModule.h"
#include "RegistryRoutines.h"
#include "RichFrame.h"
#include "RightsFrame.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "SectionWidgets.h"
#include "ServicePageControlRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "StageGantt.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::grid::DataGrid;
using morvane::i18n::msg;

namespace {

// A QPointer turns null by itself when the frame is destroyed, so SalesFrame() does not return a
// dangling pointer.
QPointer<TfmSales> salesFrame;

// Null, closed and empty datasets all count as having no rows; callers test this before they read
// a field of the current record.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

// Add, Delete, Copy and Edit under a tab's grid, in that order.
std::array<TWebStyleButton *, 4> tabButtons(TWebTabSheet *page, const QString &what)
{
    // The suffix completes the object names: "Contact" gives btnAddContact, btnDeleteContact,
    // btnCopyContact and btnEditContact. The constructor's ties and detailButtons rely on this
    // order.
    const auto buttons = AddTabButtons(
        page, {u"btnAdd"_s + what, u"btnDelete"_s + what, u"btnCopy"_s + what, u"btnEdit"_s + what});
    return {buttons[0], buttons[1], buttons[2], buttons[3]};
}

// Dereferences dmSales without a test, so the module must exist before this is called.
DataSet &sales()
{
    return *dmSales->cdSale;
}

// The tasks of one sale the user may read.
QString taskSql(bool restricted)
{
    // The name tables are joined with outer joins, so a task without a type, priority or result is
    // still listed. The id is selected twice because gotoTask reads it as Task_id.
    QString sql =
        u"SELECT DISTINCT xr_Task.ID AS id, xr_Task.ID AS Task_id, Manager.Name AS ResponsibleName, "
        u"xr_TaskPriority.Name AS PriorityName, xr_TaskType.Name AS TypeName, xr_Task.Name, "
        u"xr_Task.EndDateTime, xr_Task.CompletedDateTime, xr_Task.DonePercent, xr_TaskResult.Name AS "
        u"ResultName, "
        u"xr_Sale.Name AS SaleName, xr_TaskState.Name AS StateName, xr_TaskState.isFinish, "
        u"xr_TaskState.isStart, xr_TaskState.Color AS color, xr_Department.Name AS DepartmentName, "
        u"xr_Task.StartDateTime, xr_Task.StartCounter, xr_Task.Manager_ID, xr_Task.Process_id AS Process_ID, "
        u"xr_Task.Company_id AS Company_ID "
        u"FROM xr_Task LEFT OUTER JOIN xr_TaskType ON xr_Task.Type_id = xr_TaskType.ID "
        u"LEFT OUTER JOIN xr_TaskState ON xr_Task.TaskState_ID = xr_TaskState.ID "
        u"LEFT OUTER JOIN xr_TaskResult ON xr_Task.Result_id = xr_TaskResult.ID "
        u"LEFT OUTER JOIN xr_TaskPriority ON xr_Task.Priority_id = xr_TaskPriority.ID "
        u"LEFT OUTER JOIN xr_Sale ON xr_Task.Sale_id = xr_Sale.id "
        u"LEFT OUTER JOIN xr_Contact Manager ON xr_Task.Manager_ID = Manager.id "
        u"LEFT OUTER JOIN xr_Department ON Manager.Department_id = xr_Department.id "
        u"WHERE xr_Task.Sale_id = :Sale_id"_s;
    // For a restricted user the rights clause follows the sale condition; reopenDetail binds
    // Contact_id when it finds that parameter in the text.
    if (restricted)
        sql += u" AND "_s + TdmAdmin::RightsClause(u"xr_Task"_s, u"xr_admTaskRight"_s);
    return sql;
}

// The product lines of the sale's invoices the user may read.
QString purchaseSql(bool restricted)
{
    // Invoice and product are inner joins, so a line needs both to appear, while state, unit,
    // currency and tax may be absent. Here id is the line's own key and Invoice_id the invoice's,
    // a difference that gotoInvoice depends on.
    QString sql =
        u"SELECT xr_ProductInInvoice.ID AS id, xr_ProductInInvoice.Units, xr_ProductInInvoice.Price, "
        u"xr_ProductInInvoice.PriceInCurrency, xr_ProductInInvoice.Amount, "
        u"xr_ProductInInvoice.AmountInCurrency, "
        u"xr_ProductInInvoice.AmountWithTax, xr_ProductInInvoice.TaxAmount, "
        u"xr_ProductInInvoice.DiscountAmount, "
        u"xr_ProductInInvoice.DiscountPercent, xr_ProductInInvoice.SerialNumber, xr_ProductInInvoice.Loaded, "
        u"xr_ProductInInvoice.LoadedDate, xr_ProductInInvoice.Description, xr_ProductInInvoice.CurrencyRate, "
        u"xr_ProductInInvoice.Invoice_id, xr_Product.Name, xr_Unit.Name AS UnitName, "
        u"xr_Currency.Name AS CurrencyName, xr_Tax.Name AS TaxName, xr_InvoiceInSale.InvoiceDate, "
        u"xr_InvoiceInSale.InvoiceNumber, xr_InvoiceInSale.PaymentDate, xr_InvoiceState.Name AS StateName, "
        u"xr_InvoiceState.Color, xr_InvoiceState.IsFinish, xr_InvoiceInSale.Company_id, "
        u"xr_InvoiceInSale.SupplierCompany_id, xr_InvoiceInSale.Responsible_id, xr_InvoiceInSale.Contact_id, "
        u"xr_InvoiceInSale.MarketingEvent_id "
        u"FROM ((((xr_ProductInInvoice INNER JOIN xr_InvoiceInSale ON xr_ProductInInvoice.Invoice_id = "
        u"xr_InvoiceInSale.id) INNER JOIN xr_Product ON xr_ProductInInvoice.Product_id = xr_Product.id) "
        u"LEFT OUTER JOIN xr_InvoiceState ON xr_InvoiceInSale.InvoiceState_id = xr_InvoiceState.id) "
        u"LEFT OUTER JOIN xr_Unit ON xr_ProductInInvoice.Unit_id = xr_Unit.id) "
        u"LEFT OUTER JOIN xr_Currency ON xr_ProductInInvoice.Currency_id = xr_Currency.id "
        u"LEFT OUTER JOIN xr_Tax ON xr_ProductInInvoice.Tax_id = xr_Tax.id "
        u"WHERE xr_InvoiceInSale.Sale_id = :Sale_id"_s;
    // Rights are tested on the invoice, so the lines of one invoice are shown or hidden together.
    if (restricted)
        sql += u" AND "_s + TdmAdmin::RightsClause(u"xr_InvoiceInSale"_s, u"xr_admInvoiceInSaleRight"_s);
    return sql;
}

// The list's columns: type, close date, agreement, name, company, state, amount, potential and
// amount with tax at first.
const TListLayout &saleListLayout()
{
    // Built once and used for the first display and again for the headings when the language
    // changes.
    static const TListLayout layout{
        {{u"SaleTypeName", u"Type"},
         {u"CloseByDate", u"Closed by"},
         {u"AgreementNumber", u"AgreementNumber"},
         {u"StartDate", u"Start date"},
         {u"Name", u"ProjectName"},
         {u"CompanyName", u"CompanyName"},
         {u"SaleStateName", u"Status"},
         {u"ResponsibleName", u"Responsible person"},
         {u"Probability", u"Probability"},
         {u"Amount", u"Amount", TColumnShow::Money},
         {u"ActualCloseDate", u"ActualCloseDate"},
         {u"PrSumm", u"Potential", TColumnShow::Money},
         {u"TaxName", u"Tax"},
         {u"AmountInCurrency", u"AmountInCurrency", TColumnShow::Rate},
         {u"CurrencyRate", u"CurrencyRate", TColumnShow::Rate},
         {u"AmountWithTax", u"Amount with tax", TColumnShow::Money},
         {u"TaxAmount", u"Tax amount", TColumnShow::Money},
         {u"DiscountAmount", u"Discount", TColumnShow::Money},
         {u"DiscountPercent", u"DiscountPercent", TColumnShow::Money},
         {u"CurrencyName", u"Currency"}},
        // The state's colour and flag stay hidden columns: the row colours read them there.
        {u"color", u"IsFinish", u"CreateDate", u"EditDate", u"Description"},
        [](const QString &field) {
            // Columns with a caption but not named here, such as StartDate or Probability, start
            // hidden. Names are compared without regard to case.
            static const QStringList shown{u"SaleTypeName"_s, u"CloseByDate"_s, u"AgreementNumber"_s,
                                           u"Name"_s,         u"CompanyName"_s, u"SaleStateName"_s,
                                           u"Amount"_s,       u"PrSumm"_s,      u"AmountWithTax"_s};
            return shown.contains(field, Qt::CaseInsensitive);
        },
        true};
    return layout;
}

// The listed columns are shown at first, the others of the dataset are hidden columns.
TListLayout tabLayout(std::vector<TListColumn> columns, std::vector<QStringView> inner = {})
{
    // The names are copied out before columns is moved into the layout, and the lambda keeps its
    // own copy. For tasks "EndDateTime" answers true, while the inner column "color" answers
    // false.
    QStringList shown;
    for (const TListColumn &column : columns)
        shown << column.field;
    return {std::move(columns), std::move(inner),
            [shown](const QString &field) { return shown.contains(field, Qt::CaseInsensitive); }, true};
}

// Chooses the layout by the grid's object name, so the names given in the constructor must match
// the ones tested here.
const TListLayout &layoutOf(const DataGrid *grid)
{
    static const TListLayout tasks = tabLayout({{u"ResponsibleName", u"Responsible person"},
                                                {u"PriorityName", u"Priority"},
                                                {u"Name", u"TaskName"},
                                                {u"EndDateTime", u"End time"},
                                                {u"DonePercent", u"Complete"},
                                                {u"StartDateTime", u"Start time"}},
                                               {u"isFinish", u"isStart", u"color", u"StartCounter"});
    static const TListLayout contacts = tabLayout({{u"ContactName", u"Contact"},
                                                   {u"SaleRoleName", u"Role"},
                                                   {u"Phone1", u"Phone"},
                                                   {u"Description", u"Description"},
                                                   {u"IsWorker", u"Employee", TColumnShow::Flag}});
    static const TListLayout products =
        tabLayout({{u"ProductName", u"ProductName"},
                   {u"Units", u"Quantity"},
                   {u"CurrencyName", u"Currency"},
                   {u"PriceInCurrency", u"PriceInCurrency", TColumnShow::Money},
                   {u"AmountInCurrency", u"AmountInCurrency", TColumnShow::Money},
                   {u"Price", u"Price", TColumnShow::Money},
                   {u"PriceWithTax", u"PriceWithTax", TColumnShow::Money},
                   {u"Amount", u"Amount", TColumnShow::Money},
                   {u"AmountWithTax", u"Amount with tax", TColumnShow::Money}});
    static const TListLayout purchases =
        tabLayout({{u"InvoiceDate", u"InvoiceDate"},
                   {u"InvoiceNumber", u"InvoiceNumber"},
                   {u"StateName", u"Status"},
                   {u"Name", u"ProductName"},
                   {u"Units", u"Quantity"},
                   {u"Price", u"Price", TColumnShow::Money},
                   {u"AmountWithTax", u"Amount with tax", TColumnShow::Money},
                   {u"CurrencyName", u"Currency"}},
                  {u"Color", u"IsFinish"});
    static const TListLayout invoices = tabLayout({{u"InvoiceNumber", u"InvoiceNumber"},
                                                   {u"InvoiceTypeName", u"Type"},
                                                   {u"InvoiceDate", u"InvoiceDate"},
                                                   {u"CurrencyName", u"Currency"},
                                                   {u"Amount", u"Amount", TColumnShow::Money},
                                                   {u"PaymentDate", u"PaymentDate"},
                                                   {u"PaymentAmount", u"PaymentAmount", TColumnShow::Money},
                                                   {u"Description", u"Description"}},
                                                  {u"Color", u"IsFinish", u"IsStart"});
    static const TListLayout stages = tabLayout({{u"SaleStageName", u"eProjectStage:"},
                                                 {u"DateBegin", u"eBeginDate:"},
                                                 {u"DateEnd", u"eCloseDate:"},
                                                 {u"ActualDateBegin", u"eActDateBegin:"},
                                                 {u"ActualDateEnd", u"eActDateClose:"}});
    const QString name = grid->objectName();
    if (name == u"grdTask"_s)
        return tasks;
    if (name == u"grdContacts"_s)
        return contacts;
    if (name == u"grdProducts"_s)
        return products;
    if (name == u"grdPurchaise"_s)
        return purchases;
    if (name == u"grdInvoice"_s)
        return invoices;
    // Any other name falls through to the stage columns; a new tab grid needs its own test above.
    return stages;
}

} // namespace

TfmSales *SalesFrame()
{
    return salesFrame;
}

void SetSalesFrame(TfmSales *frame)
{
    salesFrame = frame;
}

TfmFilterTemplate *TfmSales::FilterFrame() const
{
    return m_filter;
}

QString TfmSales::LastFilterFileName()
{
    return TfmFilterTemplate::LastFilterFile(u"LastOpportunityFilter.flt"_s);
}

// Builds the controls first, then the menus, then the connections, and restores the options and
// the period last with loading held back. An empty clock is replaced by the system time; the
// period presets count from whatever Now returns. The data modules must already exist, since
// dmSales is used directly.
TfmSales::TfmSales(QWidget *owner, TfmFilterTemplate *filter, Clock clock)
    : TfmInnerTemplate(owner, u"fmSales"_s),
      Now(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })), m_filter(filter)
{
    SetGridLayoutKey(RegistryKey() + u"\\grdSales_main"_s);

    // The side panels: the commands, the Gantt chart's, the period, the filter, the reports.
    pnlAdditional->hide();
    pnlActions->setRegistryPath(FormKey + u"\\Actions"_s);
    pnlActions->setStoreToRegistry(true);
    // The actions panel also serves as the service panel, and Retranslate sets its caption through
    // this pointer.
    pnlService = pnlActions;
    auto *service = new QVBoxLayout(sbActions->widget());
    service->setContentsMargins(8, 4, 4, 4);
    lblCalcSaleSum = SideActionLabel(sbActions->widget(), service, u"lblCalcSaleSum"_s);
    lblCalcSum2 = SideActionLabel(sbActions->widget(), service, u"lblCalcSum2"_s);
    lblCreateOrder = SideActionLabel(sbActions->widget(), service, u"lblCreateOrder"_s);
    lblCreateTask = SideActionLabel(sbActions->widget(), service, u"lblCreateTask"_s);
    lblCreateNote = SideActionLabel(sbActions->widget(), service, u"lblCreateNote"_s);
    lblSetAgreementNumber = SideActionLabel(sbActions->widget(), service, u"lblSetAgreementNumber"_s);
    lblCreateGantt = SideActionLabel(sbActions->widget(), service, u"lblCreateGantt"_s);
    lblEmailMessage = SideActionLabel(sbActions->widget(), service, u"lblEmailMessage"_s);
    service->addStretch(1);

    pnlGantt = SidePanel(spActions, u"pnlGantt"_s, FormKey + u"\\GanttDiagramm"_s);
    pnlGantt->setOpenHeight(70);
    auto *gantt = new QVBoxLayout(pnlGantt->content());
    gantt->setContentsMargins(8, 4, 4, 4);
    dxShowFact = new QCheckBox(pnlGantt->content());
    dxShowFact->setObjectName(u"dxShowFact"_s);
    gantt->addWidget(dxShowFact);
    lblPrintGantt = SideActionLabel(pnlGantt->content(), gantt, u"WebStyleLabel1"_s);
    pnlGantt->hide();

    pnlData = SidePanel(spActions, u"pnlData"_s, FormKey + u"\\DataFilters"_s);
    pnlData->setOpenHeight(130);
    auto *data = new QFormLayout(pnlData->content());
    data->setContentsMargins(6, 4, 6, 4);
    edtFromDate = AddPeriodDateBox(pnlData->content(), u"edtFromDate"_s);
    edtToDate = AddPeriodDateBox(pnlData->content(), u"edtToDate"_s);
    edtPeriod = new QComboBox(pnlData->content());
    edtPeriod->setObjectName(u"edtPeriod"_s);
    // Thirteen blank entries, so that the index equals the period number 0 to 12. Retranslate only
    // replaces their texts; adding or moving an entry would break the link to SalePeriodDates.
    edtPeriod->addItems(QStringList(13, QString()));
    dxShowAllNonComplete = new QCheckBox(pnlData->content());
    dxShowAllNonComplete->setObjectName(u"dxShowAllNonComplete"_s);
    // The labels are kept only by object name, and Retranslate finds them again by the same names.
    for (const char *name : {"lblFrom", "lblTo", "lblPeriod"}) {
        auto *label = new QLabel(pnlData->content());
        label->setObjectName(QString::fromLatin1(name));
    }
    const auto label = [this](const char *name) {
        return pnlData->content()->findChild<QLabel *>(QString::fromLatin1(name));
    };
    data->addRow(label("lblFrom"), edtFromDate);
    data->addRow(label("lblTo"), edtToDate);
    data->addRow(label("lblPeriod"), edtPeriod);
    data->addRow(nullptr, dxShowAllNonComplete);

    pnlFilters = SidePanel(spActions, u"pnlFilters"_s, FormKey + u"\\Filters"_s);
    pnlFilters->setOpenHeight(220);
    auto *filterLayout = new QVBoxLayout(pnlFilters->content());
    filterLayout->setContentsMargins(0, 0, 0, 0);
    // The section works without a filter frame, so later uses test m_filter as well.
    if (m_filter) {
        // The panel's content becomes the Qt parent and thereby the owner. Changing the parent
        // hides a widget, hence the show() below.
        m_filter->setParent(pnlFilters->content());
        filterLayout->addWidget(m_filter);
        m_filter->pnlSaveForGroup->hide();
        // Applying the filter goes through FilterApplied because ReloadSales does not compare
        // filter texts.
        m_filter->OnApply = [this] { morvane::runGuarded([this] { FilterApplied(); }); };
        m_filter->show();
    }
    pnlReports = SidePanel(spActions, u"pnlReports"_s, FormKey + u"\\Reports"_s);
    pnlReports->setOpenHeight(90);
    spActions->addWidget(pnlGantt);
    spActions->addWidget(pnlData);
    spActions->addWidget(pnlFilters);
    spActions->addWidget(pnlReports);
    // A failure here costs only the report links: it is logged, the section still opens, and
    // UpdateButtons tests fmReports before using it.
    try {
        fmReports = TfmChapterReport::CreateForChapter(
            pnlReports->content(), [this] { SetReportParameters(); }, 3);
    } catch (const std::exception &e) {
        qWarning() << "report links not shown:" << e.what();
    }

    // The statistics page.
    tsAnalytic = new TWebTabSheet(pcMain);
    tsAnalytic->setObjectName(u"tsAnalytic"_s);
    new QVBoxLayout(tsAnalytic);
    tsAnalytic->layout()->setContentsMargins(0, 0, 0, 0);

    // The tabs of the current sale under the list.
    auto *split = new QSplitter(Qt::Vertical, tsMain);
    split->setObjectName(u"spDetail"_s);
    // replaceWidget hands back the old layout item, which the caller has to delete. The list panel
    // itself lives on and moves into the splitter on the next line.
    delete tsMain->layout()->replaceWidget(pnlGridAndButtons, split);
    split->addWidget(pnlGridAndButtons);
    wpDetail = new TWebPanel(split);
    wpDetail->setObjectName(u"wpDetail"_s);
    wpDetail->setRegistryPath(FormKey + u"\\Details"_s);
    wpDetail->setStoreToRegistry(true);
    wpDetail->setAlignClient(true);
    split->addWidget(wpDetail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    wpDetail->setOpenHeight(260);
    split->setSizes({420, 300});
    pcDetail = new TWebPageControl(wpDetail->content());
    pcDetail->setObjectName(u"pcDetail"_s);
    auto *detailLayout = new QVBoxLayout(wpDetail->content());
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(pcDetail);
    // Common start of the registry keys under which the tab grids keep their layouts.
    const QString gridKey = RegistryKey() + u'\\';
    tsTask = AddDetailSheet(pcDetail, u"tsTask"_s);
    grdTask = AddTabGrid(tsTask, u"grdTask"_s, gridKey + u"grdTask"_s);
    grdTask->setColumnTag(u"EndDateTime"_s, 1);
    grdTask->setColumnTag(u"StartDateTime"_s, 1);
    // The stripe is applied first, so the task colouring works on top of it and has the last word.
    grdTask->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        GetTaskRowColor(cell, style);
    });
    // Without a maker for the message tab the page is not created; Retranslate and fillDetailPage
    // therefore test tsEmail.
    if (LinkedMessageTabMaker())
        tsEmail = AddDetailSheet(pcDetail, u"tsEmail"_s);
    tsPersonInSale = AddDetailSheet(pcDetail, u"tsPersonInSale"_s);
    grdContacts = AddTabGrid(tsPersonInSale, u"grdContacts"_s, gridKey + u"grdContacts"_s);
    grdContacts->setCellStyleHook(
        [](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            GetGridStripeColor(cell, style);
            const DataSet *ds = cell.grid->dataSet();
            const morvane::db::Field *worker = ds ? ds->findField(u"IsWorker"_s) : nullptr;
            // The painted row is read by its index, since it is seldom the dataset's current one.
            // A negative index has no row behind it and is left alone; employees get dark blue
            // text.
            if (worker && cell.sourceRow >= 0 && ds->valueAt(cell.sourceRow, worker->index()).toInt() == 1)
                style.textColor = QColor(0, 0, 128);
        });
    // std::tie cannot take an array, so tuple_cat turns the four buttons into a tuple. The order
    // is Add, Delete, Copy, Edit and must match tabButtons.
    std::tie(btnAddContact, btnDeleteContact, btnCopyContact, btnEditContact) =
        std::tuple_cat(tabButtons(tsPersonInSale, u"Contact"_s));
    tsProductInSale = AddDetailSheet(pcDetail, u"tsProductInSale"_s);
    grdProducts = AddTabGrid(tsProductInSale, u"grdProducts"_s, gridKey + u"grdProducts"_s);
    std::tie(btnAddProduct, btnDeleteProduct, btnCopyProduct, btnEditProduct) =
        std::tuple_cat(tabButtons(tsProductInSale, u"Product"_s));
    tsPurchaise = AddDetailSheet(pcDetail, u"tsPurchaise"_s);
    grdPurchaise = AddTabGrid(tsPurchaise, u"grdPurchaise"_s, gridKey + u"grdPurchaise"_s);
    grdPurchaise->setCellStyleHook(GetInvoiceRowColor);
    tsInvoiceInSale = AddDetailSheet(pcDetail, u"tsInvoiceInSale"_s);
    grdInvoice = AddTabGrid(tsInvoiceInSale, u"grdInvoice"_s, gridKey + u"grdInvoice"_s);
    grdInvoice->setCellStyleHook(GetInvoiceRowColor);
    tsStage = AddDetailSheet(pcDetail, u"tsStage"_s);
    grdStage = AddTabGrid(tsStage, u"grdStage"_s, gridKey + u"grdStage"_s);
    std::tie(btnAddStage, btnDeleteStage, btnCopyStage, btnEditStage) =
        std::tuple_cat(tabButtons(tsStage, u"Stage"_s));
    // The chart page comes with its legend shapes; the requested legend entries match the four
    // shape pointers taken over below.
    const TStageGanttPage ganttPage = AddStageGanttPage(
        pcDetail, 200,
        {TGanttLegend::NotStarted, TGanttLegend::InProgress, TGanttLegend::Complete, TGanttLegend::Fact});
    tsGantt = ganttPage.Sheet;
    GanttChart = ganttPage.Chart;
    shNotStarted = ganttPage.NotStarted;
    shInProgress = ganttPage.InProgress;
    shComplete = ganttPage.Complete;
    shFact = ganttPage.Fact;
    tsAddInfo = AddDetailSheet(pcDetail, u"tsAddInfo"_s);
    tsFile = AddDetailSheet(pcDetail, u"tsFile"_s);
    tsDescription = AddDetailSheet(pcDetail, u"tsDescription"_s);
    tsRights = AddDetailSheet(pcDetail, u"tsRights"_s);

    // Both query datasets belong to the frame. They get their SQL on the first visit to their tab,
    // when the user's rights decide the text.
    qrTaskBySale = new DataSet(this);
    qrTaskBySale->setObjectName(u"qrTaskBySale"_s);
    qrTaskBySale->setReadOnly(true);
    qrPurchaiseBySale = new DataSet(this);
    qrPurchaiseBySale->setObjectName(u"qrPurchaiseBySale"_s);
    qrPurchaiseBySale->setReadOnly(true);
    // Dates are stored as text: typed, the tabs show them as every other list does.
    for (const QString &name : {u"StartDateTime"_s, u"EndDateTime"_s, u"CompletedDateTime"_s})
        qrTaskBySale->addField(name, morvane::db::FieldType::DateTime);
    for (const QString &name : {u"InvoiceDate"_s, u"PaymentDate"_s, u"LoadedDate"_s})
        qrPurchaiseBySale->addField(name, morvane::db::FieldType::DateTime);
    // The order lines wait for their table.
    const bool orderLines = dmConnection && dmConnection->ADOConnection().database().tables().contains(
                                                u"xr_ProductInInvoice"_s, Qt::CaseInsensitive);
    // The visibility of this tab serves as the flag elsewhere: fillDetailPage loads the lines, and
    // UpdateButtons enables the order commands, only while it is visible. Without a connection it
    // is hidden.
    tsPurchaise->SetTabVisible(orderLines);

    // The go-to menus.
    miGotoCompany = pmGrid->addAction(
        QString(), this, [this] { gotoFrom(dmSales->cdSale, SectionId::Companies, u"Company_id"_s); });
    miGotoResponsible = pmGrid->addAction(
        QString(), this, [this] { gotoFrom(dmSales->cdSale, SectionId::Contacts, u"Responsible_id"_s); });
    // Menu actions start without text. Retranslate and UpdateButtons find them by object name, so
    // a renamed action would lose both its caption and its enabling.
    pmTask = new QMenu(this);
    pmTask->setObjectName(u"pmTask"_s);
    pmTask->addAction(QString(), this, [this] { gotoTask(); })->setObjectName(u"miGotoTask"_s);
    pmTask
        ->addAction(QString(), this,
                    [this] { gotoFrom(qrTaskBySale, SectionId::Companies, u"Company_ID"_s); })
        ->setObjectName(u"miGotoTaskCompany"_s);
    pmTask
        ->addAction(QString(), this, [this] { gotoFrom(qrTaskBySale, SectionId::Contacts, u"Manager_ID"_s); })
        ->setObjectName(u"miGotoTaskResponsible"_s);
    pmTask
        ->addAction(QString(), this,
                    [this] { gotoFrom(qrTaskBySale, SectionId::Processes, u"Process_ID"_s); })
        ->setObjectName(u"miGotoTaskProcess"_s);
    pmContacts = new QMenu(this);
    pmContacts->setObjectName(u"pmContacts"_s);
    pmContacts
        ->addAction(QString(), this,
                    [this] { gotoFrom(dmSales->cdContactInSale, SectionId::Contacts, u"Contact_id"_s); })
        ->setObjectName(u"miGotoContact"_s);
    pmContacts
        ->addAction(QString(), this,
                    [this] { gotoFrom(dmSales->cdContactInSale, SectionId::Companies, u"Company_id"_s); })
        ->setObjectName(u"miGotoContactCompany"_s);
    pmContacts
        ->addAction(
            QString(), this,
            [this] { gotoFrom(dmSales->cdContactInSale, SectionId::Contacts, u"AccountManager_id"_s); })
        ->setObjectName(u"miGotoContactResponsible"_s);
    // Builds the same menu for two sources. The dataset comes from a callback run at click time,
    // and the item names repeat in both menus, which works because they are looked up within one
    // menu at a time.
    const auto invoiceMenu = [this](const char *name, const std::function<DataSet *()> &list) {
        auto *menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(name));
        menu->addAction(QString(), this, [this, list] { gotoInvoice(list()); })
            ->setObjectName(u"miGotoInvoice"_s);
        // Each entry pairs an item name with the section to open and the field that holds the
        // target's id.
        const std::pair<const char *, std::pair<int, const char16_t *>> items[] = {
            {"miGotoInvoiceCompany", {SectionId::Companies, u"Company_id"}},
            {"miGotoSupplier", {SectionId::Companies, u"SupplierCompany_id"}},
            {"miGotoInvoiceResponsible", {SectionId::Contacts, u"Responsible_id"}},
            {"miGotoInvoiceContact", {SectionId::Contacts, u"Contact_id"}},
            {"miGotoEvent", {SectionId::Campaigns, u"MarketingEvent_id"}}};
        for (const auto &[itemName, target] : items) {
            const auto [section, field] = target;
            // The lambda keeps only a pointer to the field name. It points to a string literal,
            // which outlives the items array.
            menu->addAction(
                    QString(), this,
                    [this, list, section, field] { gotoFrom(list(), section, QString::fromUtf16(field)); })
                ->setObjectName(QString::fromLatin1(itemName));
        }
        return menu;
    };
    pmInvoice = invoiceMenu("pmInvoice", [] { return dmSales->cdInvoiceInSale; });
    // This menu works on product lines, where several rows can lead to the same invoice.
    pmInvoice2 = invoiceMenu("pmInvoice2", [this] { return qrPurchaiseBySale; });
    const std::pair<DataGrid *, QMenu *> menus[] = {
        {grdTask, pmTask}, {grdContacts, pmContacts}, {grdInvoice, pmInvoice}, {grdPurchaise, pmInvoice2}};
    for (const auto &[grid, menu] : menus) {
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid->view(), &QWidget::customContextMenuRequested, this,
                [this, grid = grid, menu = menu](const QPoint &pos) {
                    // With Ctrl, Shift or another modifier held, the menu does not open.
                    if (QApplication::keyboardModifiers() != Qt::NoModifier)
                        return;
                    // The go-to items depend on the current row, so they are set again just before
                    // the menu is shown.
                    UpdateButtons();
                    // A scroll area reports the position in viewport coordinates, so the viewport
                    // does the mapping.
                    menu->popup(grid->view()->viewport()->mapToGlobal(pos));
                });
    }
    // The views' key presses go through eventFilter, which handles select all, refresh and the
    // edit keys.
    for (DataGrid *grid : {grdTask, grdContacts, grdProducts, grdPurchaise, grdInvoice, grdStage})
        grid->view()->installEventFilter(this);
    connect(grdTask, &DataGrid::nodeDoubleClicked, this, [this] { gotoTask(); });
    connect(grdContacts, &DataGrid::nodeDoubleClicked, this,
            [this] { morvane::runGuarded([this] { EditContact(); }); });
    // The double click obeys the edit button's state, so it cannot open a dialog that the button
    // would refuse.
    connect(grdProducts, &DataGrid::nodeDoubleClicked, this, [this] {
        if (btnEditProduct->isEnabled())
            morvane::runGuarded([this] { EditProduct(); });
    });
    connect(grdStage, &DataGrid::nodeDoubleClicked, this, [this] {
        if (btnEditStage->isEnabled())
            morvane::runGuarded([this] { EditStage(); });
    });
    connect(grdInvoice, &DataGrid::nodeDoubleClicked, this,
            [this] { gotoInvoice(dmSales->cdInvoiceInSale); });
    connect(grdPurchaise, &DataGrid::nodeDoubleClicked, this, [this] { gotoInvoice(qrPurchaiseBySale); });

    // The list.
    grdData->setCellStyleHook(GetSaleRowColor);
    SetMainDataSet(dmSales->cdSale);

    // Reactions.
    connect(edtPeriod, &QComboBox::currentIndexChanged, this,
            [this](int index) { morvane::runGuarded([this, index] { SelectPeriod(index); }); });
    // The argument tells DatesChanged which of the two boxes was changed.
    connect(edtFromDate, &QDateEdit::dateChanged, this,
            [this] { morvane::runGuarded([this] { DatesChanged(true); }); });
    connect(edtToDate, &QDateEdit::dateChanged, this,
            [this] { morvane::runGuarded([this] { DatesChanged(false); }); });
    // Saving stands outside the guarded reload as a step of its own, and SaveShowOptions decides
    // whether it may write.
    connect(dxShowAllNonComplete, &QCheckBox::toggled, this, [this] {
        morvane::runGuarded([this] { ReloadSales(); });
        SaveShowOptions();
    });
    connect(dxShowFact, &QCheckBox::toggled, this, [this] {
        SaveShowOptions();
        morvane::runGuarded([this] { BuildGantt(); });
    });
    // ReloadSales remembers the last page, so a change of page alone is enough to make it load the
    // list or the chart.
    connect(pcMain, &TCustomWebPageControl::OnChange, this, [this] {
        morvane::runGuarded([this] {
            ReloadSales();
            UpdateButtons();
        });
    });
    // Only the visible tab is filled, so a tab gets its data when it is selected.
    connect(pcDetail, &TCustomWebPageControl::OnChange, this,
            [this] { morvane::runGuarded([this] { RefreshDetails(); }); });
    connect(grdData, &morvane::grid::GridControl::focusedRowChanged, this, [this] {
        // Row changes are ignored while loading is held back or while the record is being edited
        // or inserted.
        if (SuspendReload || sales().state() != DataSetState::Browse)
            return;
        // The right comes first because RefreshDetails passes CanWrite on to the tab's frame and
        // the buttons.
        UpdateWriteRight();
        morvane::runGuarded([this] { RefreshDetails(); });
    });
    // Connects a link or button to a member function without arguments, run inside runGuarded. The
    // pointer is copied into the connection, so the local lambda may go out of scope.
    const auto command = [this](auto *link, auto fn) {
        connect(link, &QPushButton::clicked, this,
                [this, fn] { morvane::runGuarded([this, fn] { (this->*fn)(); }); });
    };
    command(lblCalcSaleSum, &TfmSales::CalcSaleSum);
    command(lblCalcSum2, &TfmSales::CalcOrderSum);
    command(lblCreateOrder, &TfmSales::CreateOrder);
    command(lblCreateTask, &TfmSales::CreateTask);
    command(lblCreateNote, &TfmSales::CreateNoteFromSale);
    command(lblSetAgreementNumber, &TfmSales::SetAgreementNumber);
    command(lblEmailMessage, &TfmSales::SendNotification);
    command(lblCreateGantt, &TfmSales::GenerateStages);
    command(lblPrintGantt, &TfmSales::PrintGantt);
    command(btnAddContact, &TfmSales::AddContact);
    command(btnEditContact, &TfmSales::EditContact);
    command(btnCopyContact, &TfmSales::CopyContact);
    command(btnDeleteContact, &TfmSales::DeleteContacts);
    command(btnAddProduct, &TfmSales::AddProduct);
    command(btnEditProduct, &TfmSales::EditProduct);
    command(btnCopyProduct, &TfmSales::CopyProduct);
    command(btnDeleteProduct, &TfmSales::DeleteProducts);
    command(btnAddStage, &TfmSales::AddStage);
    command(btnEditStage, &TfmSales::EditStage);
    command(btnCopyStage, &TfmSales::CopyStage);
    command(btnDeleteStage, &TfmSales::DeleteStages);
    // Both are watched because a press in a scroll area is delivered to its viewport; eventFilter
    // brings both cases to viewport coordinates.
    GanttChart->installEventFilter(this);
    GanttChart->viewport()->installEventFilter(this);

    // The plug-in pages of sales follow the section's own; then the user's order of the tabs.
    if (dmPlugin)
        dmPlugin->CreatePluginPages(psbSale, pcDetail);
    UsePageControlSettings(pcDetail, RegistryKey() + u"\\Pages"_s);
    pcDetail->installEventFilter(this);

    readOptions();
    // Set after reading, so that SaveShowOptions cannot write the check boxes' starting values
    // over the stored ones.
    OptionsLoaded = true;
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    // Runs while m_constructed is still false and so sets texts only, without loading details.
    TfmSales::Retranslate();
    // SetPeriod puts the flag back before it adjusts the pick list, so the flag is raised around
    // the whole call. Today is thus set as the period without a reload from here.
    const bool suspended = std::exchange(SuspendReload, true);
    SetPeriod(Now().date(), Now().date());
    SuspendReload = suspended;
    // Must stay last: eventFilter, Retranslate and UpdateButtons take this as a sign that the
    // section's controls exist.
    m_constructed = true;
}

// Child widgets are destroyed only after this body, so the filter and the grids can still be used
// here. Failures are logged, as an exception leaving a destructor would end the program.
TfmSales::~TfmSales()
{
    // Cleared only if it still names this frame; another one may have been registered meanwhile.
    if (salesFrame == this)
        salesFrame = nullptr;
    if (m_filter) {
        QString why;
        if (!m_filter->SaveToFile(LastFilterPath, &why))
            qWarning() << "last sale filter not saved:" << why;
    }
    for (DataGrid *grid : {grdTask, grdContacts, grdProducts, grdPurchaise, grdInvoice, grdStage}) {
        // The try is inside the loop, so one grid that cannot be stored does not stop the rest.
        // Grids not among the opened ones are skipped.
        try {
            if (m_tabColumns.Opened().count(grid))
                grid->storeLayout();
        } catch (const std::exception &e) {
            qWarning() << "tab grid layout not stored:" << e.what();
        }
    }
}

// Sets the texts in the current language, both at construction and on a language change. Parts
// that may not exist yet are tested first, and the detail caption is renewed through
// RefreshDetails.
void TfmSales::Retranslate()
{
    TfmInnerTemplate::Retranslate();
    lblFrameCaption->setText(msg(u"Opportunities"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    tsMain->SetCaption(msg(u"Data"_s));
    AddPrompt = msg(u"msgAddProject"_s);
    EditPrompt = msg(u"msgEditProject"_s);
    CopyPrompt = msg(u"msgCopyProject"_s);
    DeletePrompt = msg(u"msgDelProject"_s);
    tsAnalytic->SetCaption(msg(u"Statistics"_s));
    pnlService->setCaption(msg(u" Service"_s));
    pnlGantt->setCaption(msg(u" Gantt diagram"_s));
    pnlData->setCaption(msg(u" Data"_s));
    pnlFilters->setCaption(msg(u" Filter"_s));
    pnlReports->setCaption(msg(u" Reports"_s));
    const auto label = [this](const char *name) {
        return pnlData->content()->findChild<QLabel *>(QString::fromLatin1(name));
    };
    label("lblFrom")->setText(msg(u"Show data from:"_s));
    label("lblTo")->setText(msg(u"till:"_s));
    label("lblPeriod")->setText(msg(u"Period:"_s));
    const QStringList periods{QString(),
                              msg(u"Today"_s),
                              msg(u"Yesterday"_s),
                              msg(u"Tomorrow"_s),
                              msg(u"Last week"_s),
                              msg(u"Current week"_s),
                              msg(u"Next week"_s),
                              msg(u"Last month"_s),
                              msg(u"Current month"_s),
                              msg(u"Next month"_s),
                              msg(u"Last year"_s),
                              msg(u"Current year"_s),
                              msg(u"Next year"_s)};
    // Only the texts change, so the chosen index, and with it the period, is kept.
    for (int i = 0; i < periods.size(); ++i)
        edtPeriod->setItemText(i, periods[i]);
    dxShowAllNonComplete->setText(msg(u"Show all open"_s));
    dxShowFact->setText(msg(u"Show fact"_s));
    lblPrintGantt->setText(msg(u"Print"_s));
    lblCalcSaleSum->setText(msg(u"Calc sums by product plan"_s));
    lblCalcSum2->setText(msg(u"Calc sums by products in order"_s));
    lblCreateOrder->setText(msg(u"Create order"_s));
    lblCreateTask->setText(msg(u"Create task"_s));
    lblCreateNote->setText(msg(u"Create note"_s));
    lblSetAgreementNumber->setText(msg(u"Generate agreement number"_s));
    lblCreateGantt->setText(msg(u"Set stages for projects"_s));
    lblEmailMessage->setText(msg(u"Send notification by e-mail"_s));
    const std::pair<TWebTabSheet *, const char16_t *> captions[] = {{tsTask, u"dTask"},
                                                                    {tsPersonInSale, u"dContact"},
                                                                    {tsProductInSale, u"dProductPlan"},
                                                                    {tsPurchaise, u"dProductsInOrders"},
                                                                    {tsInvoiceInSale, u"dInvoice"},
                                                                    {tsStage, u"dProjectStage"},
                                                                    {tsGantt, u"dGanttDiagram"},
                                                                    {tsAddInfo, u"dProfile"},
                                                                    {tsFile, u"dFile"},
                                                                    {tsDescription, u"dDescription"},
                                                                    {tsRights, u"dAccess"}};
    for (const auto &[page, caption] : captions)
        page->SetCaption(msg(QString::fromUtf16(caption)));
    if (tsEmail)
        tsEmail->SetCaption(msg(u"dEmail"_s));
    for (TWebStyleButton *b : {btnAddContact, btnAddProduct, btnAddStage})
        b->setText(msg(u"Add..."_s));
    for (TWebStyleButton *b : {btnEditContact, btnEditProduct, btnEditStage})
        b->setText(msg(u"Edit..."_s));
    for (TWebStyleButton *b : {btnCopyContact, btnCopyProduct, btnCopyStage})
        b->setText(msg(u"Copy..."_s));
    for (TWebStyleButton *b : {btnDeleteContact, btnDeleteProduct, btnDeleteStage})
        b->setText(msg(u"Delete..."_s));
    const std::pair<const char *, const char16_t *> legends[] = {{"lblNotStarted", u" ganttNot started:"},
                                                                 {"lblInProgress", u" ganttIn progress:"},
                                                                 {"lblComplete", u" ganttComplete:"},
                                                                 {"lblFact", u" ganttActual work: "}};
    // The legend labels are found by name on the Gantt page; one that is not there is skipped.
    for (const auto &[name, key] : legends)
        if (auto *caption = tsGantt->findChild<QLabel *>(QString::fromLatin1(name)))
            caption->setText(msg(QString::fromUtf16(key)));
    miGotoCompany->setText(msg(u"Go to company..."_s));
    miGotoResponsible->setText(msg(u"Go to responsible..."_s));
    const std::pair<const char *, const char16_t *> items[] = {
        {"miGotoTask", u"Go to task..."},
        {"miGotoTaskCompany", u"Go to company..."},
        {"miGotoTaskResponsible", u"Go to responsible..."},
        {"miGotoTaskProcess", u"Go to process..."},
        {"miGotoContact", u"Go to contact..."},
        {"miGotoContactCompany", u"Go to company..."},
        {"miGotoContactResponsible", u"Go to responsible..."},
        {"miGotoInvoice", u"Go to invoice..."},
        {"miGotoInvoiceCompany", u"Go to company..."},
        {"miGotoSupplier", u"Go to supplier company..."},
        {"miGotoInvoiceResponsible", u"Go to responsible..."},
        {"miGotoInvoiceContact", u"Go to contact..."},
        {"miGotoEvent", u"Go to marketing event..."}};
    // One table serves the four menus. An item name found in both invoice menus gets its text in
    // each.
    for (QMenu *menu : {pmTask, pmContacts, pmInvoice, pmInvoice2})
        for (QAction *action : menu->actions())
            for (const auto &[name, key] : items)
                if (action->objectName() == QString::fromLatin1(name))
                    action->setText(msg(QString::fromUtf16(key)));
    // Before the first load the list has no columns set up, and ReloadSales gives them their
    // headings then.
    if (m_loaded)
        HeadListColumns(*grdData, saleListLayout());
    // Covers the tab grids whose headings are already in place; the others get theirs when first
    // shown.
    for (DataGrid *grid : m_tabColumns.Headed())
        HeadListColumns(*grid, layoutOf(grid));
    // The "History:" caption is composed in RefreshDetails, so a language change has to run it
    // again.
    if (m_constructed)
        morvane::runGuarded([this] { RefreshDetails(); });
}

bool TfmSales::eventFilter(QObject *watched, QEvent *event)
{
    // The base's controls are watched before the section's own exist.
    if (!m_constructed)
        return TfmInnerTemplate::eventFilter(watched, event);
    if ((watched == GanttChart || watched == GanttChart->viewport()) &&
        event->type() == QEvent::MouseButtonPress) {
        // Positions are relative to the watched widget. A press caught on the chart itself is
        // mapped to the viewport, so GanttClicked gets one kind of coordinate.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint point =
            watched == GanttChart ? GanttChart->viewport()->mapFrom(GanttChart, mouse->pos()) : mouse->pos();
        // The chart's own press runs first: the dialog must not open inside it.
        QMetaObject::invokeMethod(
            this, [this, point] { morvane::runGuarded([this, point] { GanttClicked(point); }); },
            Qt::QueuedConnection);
        // The press is not consumed, and the chart still handles it before the queued call runs.
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only products and stages have edit keys: Insert adds, Alt+Return edits, Delete deletes.
        // The array order add, edit, delete matches the key tests below and differs from the order
        // in tabButtons.
        const std::pair<DataGrid *, std::array<TWebStyleButton *, 3>> editable[] = {
            {grdProducts, {btnAddProduct, btnEditProduct, btnDeleteProduct}},
            {grdStage, {btnAddStage, btnEditStage, btnDeleteStage}}};
        for (DataGrid *grid : {grdTask, grdContacts, grdProducts, grdPurchaise, grdInvoice, grdStage}) {
            if (watched != grid->view())
                continue;
            if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
                grid->selectAll();
                return true;
            }
            if (key->key() == Qt::Key_F5) {
                // The refresh keeps the position in the grid; the lambda copies the grid pointer.
                morvane::runGuarded([grid] { RefreshGridKeepPosition(grid); });
                return true;
            }
            for (const auto &[g, buttons] : editable) {
                if (g != grid)
                    continue;
                TWebStyleButton *button = nullptr;
                if (key->key() == Qt::Key_Insert)
                    button = buttons[0];
                else if (key->key() == Qt::Key_Return && key->modifiers() == Qt::AltModifier)
                    button = buttons[1];
                else if (key->key() == Qt::Key_Delete)
                    button = buttons[2];
                if (button) {
                    // The key acts through the button, so the button's state remains the only
                    // rule. It counts as handled even when the button is disabled and does not
                    // reach the view.
                    if (button->isEnabled())
                        button->click();
                    return true;
                }
            }
        }
    }
    if (watched == pcDetail && event->type() == QEvent::ContextMenu) {
        const auto *menu = static_cast<QContextMenuEvent *>(event);
        // Uses the same registry key as UsePageControlSettings in the constructor, so a choice
        // made in this menu is found at the next start.
        ShowPageControlMenu(menu->globalPos().x(), menu->globalPos().y(), pcDetail,
                            RegistryKey() + u"\\Pages"_s);
        return true;
    }
    return TfmInnerTemplate::eventFilter(watched, event);
}

void TfmSales::readOptions()
{
    // A missing value or a failed read leaves an option off.
    bool showAll = false, showFact = false;
    try {
        morvane::registry::Registry &registry = ProgramRegistry();
        TOpenRegistryKey key(registry, OptionsKey);
        showAll = ReadSettingBool(registry, u"ShowAllNonComplete"_s).value_or(false);
        showFact = ReadSettingBool(registry, u"ShowFactOnGantt"_s).value_or(false);
    } catch (const std::exception &e) {
        qWarning() << "sale options not read:" << e.what();
    }
    // setChecked emits toggled. The first flag stops the reload this would cause, the second makes
    // SaveShowOptions return. Both then get their earlier values back instead of plain false, so
    // nested use works.
    const bool suspended = std::exchange(SuspendReload, true);
    const bool gantt = std::exchange(GanttSuspended, true);
    dxShowAllNonComplete->setChecked(showAll);
    dxShowFact->setChecked(showFact);
    GanttSuspended = gantt;
    SuspendReload = suspended;
}

void TfmSales::SaveShowOptions()
{
    // Writes nothing until the options have been read, nor while readOptions sets the boxes.
    if (!OptionsLoaded || GanttSuspended)
        return;
    try {
        morvane::registry::Registry &registry = ProgramRegistry();
        TOpenRegistryKey key(registry, OptionsKey);
        // Both options are written together, whichever box was changed.
        key->writeBool(u"ShowAllNonComplete"_s, dxShowAllNonComplete->isChecked());
        key->writeBool(u"ShowFactOnGantt"_s, dxShowFact->isChecked());
    } catch (const std::exception &e) {
        qWarning() << "sale options not stored:" << e.what();
    }
}

// Sets both dates without loading the list, so a caller that wants the new range shown must call
// ReloadSales afterwards.
void TfmSales::SetPeriod(const QDate &from, const QDate &to)
{
    // Each setDate emits a change. Without the flag, the first one would load a range made of the
    // new start and the old end.
    const bool suspended = std::exchange(SuspendReload, true);
    edtFromDate->setDate(from);
    edtToDate->setDate(to);
    SuspendReload = suspended;
    SyncPeriodWithDates();
}

// On Wednesday the 10th, period 5 sets Monday the 8th to Sunday the 14th and loads the list once.
void TfmSales::SelectPeriod(int period)
{
    // A preset set by the code while loading is held back must not write the dates again.
    if (SuspendReload)
        return;
    const auto dates = SalePeriodDates(period, Now().date());
    // The blank entry has no range and leaves the dates as they are.
    if (!dates)
        return;
    SuspendReload = true;
    edtFromDate->setDate(dates->first);
    edtToDate->setDate(dates->second);
    SuspendReload = false;
    ReloadSales();
}

// Nothing happens when AcceptPeriodDates refuses the pair. Otherwise the preset is adjusted first
// and the list loaded after.
void TfmSales::DatesChanged(bool fromChanged)
{
    if (!AcceptPeriodDates(*edtFromDate, *edtToDate, SuspendReload, fromChanged))
        return;
    SyncPeriodWithDates();
    ReloadSales();
}

// A range that fits no preset gives 0, the blank entry. SuspendReload is handed over because
// changing the combo box would otherwise come back through SelectPeriod.
void TfmSales::SyncPeriodWithDates()
{
    ShowPeriodPreset(*edtPeriod, SalePeriodOfDates(edtFromDate->date(), edtToDate->date(), Now().date()),
                     SuspendReload);
}

bool TfmSales::HasSales() const
{
    return dmSales && hasRows(dmSales->cdSale);
}

// Without a current sale the result is an invalid QVariant, which RefreshDetails turns into id 0.
QVariant TfmSales::CurrentId() const
{
    return HasSales() ? sales().field(u"id"_s).value() : QVariant();
}

// Loads the list or the chart for the current settings. It returns early when page, dates and the
// open option equal those of the last run, unless a reload is forced or the list is closed. List
// and chart share the one statement built here, so they cover the same sales.
void TfmSales::ReloadSales()
{
    if (SuspendReload)
        return;
    const int page = pcMain->GetActivePageIndex();
    const QDate from = edtFromDate->date(), to = edtToDate->date();
    const bool showAll = dxShowAllNonComplete->isChecked();
    // A list closed meanwhile on the data page is read again all the same.
    const bool closed = !sales().isActive() && pcMain->ActivePage() != tsAnalytic;
    // The filter is not compared here; an applied filter gets through only by way of ForceReload.
    if (!ForceReload && !closed && page == m_lastPage && from == m_lastFrom && to == m_lastTo &&
        showAll == m_lastShowAll)
        return;
    // The settings are noted before the load. If opening fails and leaves the list closed, the
    // test for a closed list lets the next call on the data page try again.
    ForceReload = false;
    m_lastFrom = from;
    m_lastTo = to;
    m_lastShowAll = showAll;
    m_lastPage = page;

    TSaleListRequest request;
    request.from = from;
    request.to = to;
    request.showAllOpen = showAll;
    request.admin = CurrentUserIsAdmin;
    request.userId = CurrentUserId;
    if (m_filter) {
        // The filter is about to take effect, so there is nothing left to apply until it changes.
        m_filter->btnApply->setEnabled(false);
        const morvane::filter::SqlCondition filter = m_filter->GetFilterSql();
        request.filterText = filter.text;
        request.filterParams = filter.params;
    }
    const TSaleListStatement statement = BuildSaleListStatement(request);
    // Kept apart from the list's SQL because the chart joins its own tables to the same condition.
    StatisticsWhere = statement.where;
    StatisticsParams = statement.params;

    DataSet &list = sales();
    // Read before the list is closed, since a closed list has no current sale.
    const QVariant remembered = CurrentId();
    if (pcMain->ActivePage() == tsAnalytic) {
        // The chart is made on the first visit, and only if the host supplies a maker.
        if (!m_chart && Host.CreateChart) {
            m_chart = Host.CreateChart(tsAnalytic);
            if (m_chart)
                tsAnalytic->layout()->addWidget(m_chart);
        }
        if (m_chart && Host.RebuildChart) {
            ++ReloadCount;
            Host.RebuildChart(m_chart, StatisticsWhere, StatisticsParams);
        }
        // The list is not touched on this page. Going back changes the page index, and that makes
        // the next call read it.
        return;
    }
    {
        list.disableControls();
        // Enables the controls again at the end of the block, also when opening throws. The block
        // ends before the columns and the row are set, so the grid is live by then.
        struct Enable
        {
            DataSet &list;
            ~Enable() { list.enableControls(); }
        } enable{list};
        list.close();
        // Values from the previous statement, such as those of an older filter, must not stay
        // bound to the new one.
        list.clearParams();
        list.setSql(statement.sql);
        for (auto it = statement.params.cbegin(); it != statement.params.cend(); ++it)
            list.setParam(it.key(), it.value());
        LastListSql = statement.sql;
        ++ReloadCount;
        dmSales->Open(list);
    }
    // Done once, after the first open; later loads keep the columns as the user arranged them.
    if (!m_loaded) {
        m_loaded = true;
        ShowListColumns(*grdData, saleListLayout());
    }
    // The sale may lie outside the new period or filter. The search then fails, which is accepted,
    // and its result is not used.
    if (!remembered.isNull())
        LocateSale(remembered);
    // The current row may be a different sale now, so its right is read before the tabs and
    // buttons use it.
    UpdateWriteRight();
    RefreshDetails();
}

// If loading is held back, ForceReload stays set and takes effect on the next call that gets
// through. The details are refreshed here too because ReloadSales returns before that step on the
// statistics page.
void TfmSales::FilterApplied()
{
    ForceReload = true;
    ReloadSales();
    RefreshDetails();
}

bool TfmSales::LocateSale(const QVariant &id)
{
    if (!HasSales())
        return false;
    // The grid's own search is tried only when the dataset does not find the sale.
    return sales().locate(u"id"_s, id) || grdData->locate(id);
}

// For others than administrators the record's right must be above 1, so 0 and 1 leave writing off.
// An administrator gets true even with an empty list, which is why users of CanWrite also test for
// a current sale.
void TfmSales::UpdateWriteRight()
{
    if (CurrentUserIsAdmin) {
        CanWrite = true;
        return;
    }
    CanWrite = HasSales() && dmAdmin->GetRecordRight(u"xr_admSaleRight"_s, CurrentId(), CurrentUserId) > 1;
}

// Fills only the visible tab for the current sale and then sets the buttons. With no sale the id
// is 0, and the tabs are emptied or locked instead of keeping the previous sale's data.
void TfmSales::RefreshDetails()
{
    if (!dmSales || !sales().isActive())
        return;
    QString name = HasSales() ? sales().field(u"Name"_s).asString() : QString();
    // Characters with codes below 21, among them tab and line breaks, become spaces so that the
    // name fits a one-line caption.
    for (QChar &c : name)
        if (c.unicode() < 21)
            c = u' ';
    wpDetail->setCaption(u' ' + msg(u"History:"_s) + u' ' + name);
    const qint64 id = CurrentId().toLongLong();
    QString selected;
    // Collects the ids of the selected rows, joined by commas such as "3,7", for the plug-in page.
    if (HasSales())
        JoinSelectedFieldValues(grdData, u"id"_s, u","_s, QString(), false, selected);
    // A plug-in page is asked first. If it reports the page as its own, the built-in tabs are not
    // filled.
    if (!(dmPlugin && dmPlugin->RefreshPluginPage(psbSale, int(id), selected, pcDetail)))
        fillDetailPage(id);
    // Comes last because the tab buttons depend on whether the dataset just reopened has rows.
    UpdateButtons();
}

// Reads one tab's dataset for the given sale. With an id of 0 it stays closed after the close, so
// the rows of the sale shown before disappear.
void TfmSales::reopenDetail(DataSet *ds, DataGrid *grid, qint64 id)
{
    ds->disableControls();
    // Enables the controls again on leaving the method, also when opening throws.
    struct Enable
    {
        DataSet *ds;
        ~Enable() { ds->enableControls(); }
    } enable{ds};
    ds->close();
    if (id > 0) {
        ds->setParam(u"Sale_id"_s, id);
        // Contact_id is bound only when the text mentions it; administrators' statements are built
        // without the rights clause.
        if (!CurrentUserIsAdmin && ds->sql().contains(u":Contact_id"_s))
            ds->setParam(u"Contact_id"_s, CurrentUserId);
        OpenList(*dmConnection, *ds);
    }
    // Attached on the first visit only, as setting the same dataset again is not needed.
    if (grid->dataSet() != ds)
        grid->setDataSet(ds);
    m_tabColumns.Show(*grid, layoutOf(grid));
}

// Acts on the active page alone. The embedded frames are created on the first visit to their tab
// and reused afterwards for other sales.
void TfmSales::fillDetailPage(qint64 id)
{
    TWebTabSheet *page = pcDetail->ActivePage();
    // An administrator has CanWrite without a current sale, so the id is tested as well.
    const bool canWrite = id > 0 && CanWrite;
    if (page == tsPersonInSale) {
        // The lookups and the sale roles are made ready before the contacts that go with them are
        // opened.
        dmMain->RefreshLookups();
        if (!dmSales->cdSaleRole->isActive())
            dmSales->Open(*dmSales->cdSaleRole);
        reopenDetail(dmSales->cdContactInSale, grdContacts, id);
    } else if (page == tsProductInSale) {
        reopenDetail(dmSales->cdProductInSale, grdProducts, id);
    } else if (page == tsPurchaise) {
        // The text is set once. Later visits only change the Sale_id parameter.
        if (qrPurchaiseBySale->sql().isEmpty())
            qrPurchaiseBySale->setSql(purchaseSql(!CurrentUserIsAdmin));
        if (tsPurchaise->TabVisible())
            reopenDetail(qrPurchaiseBySale, grdPurchaise, id);
    } else if (page == tsStage) {
        reopenDetail(dmSales->cdSaleStageInSale, grdStage, id);
    } else if (page == tsGantt) {
        BuildGantt();
    } else if (page == tsTask) {
        if (qrTaskBySale->sql().isEmpty())
            qrTaskBySale->setSql(taskSql(!CurrentUserIsAdmin));
        reopenDetail(qrTaskBySale, grdTask, id);
    } else if (page == tsInvoiceInSale) {
        reopenDetail(dmSales->cdInvoiceInSale, grdInvoice, id);
    } else if (page == tsDescription) {
        // Without a sale no description is loaded, and the editor below is disabled because
        // canWrite is false.
        if (id > 0)
            ShowDescriptionTab(tsDescription, u"xr_sale"_s, id);
        if (frmRich())
            frmRich()->setEnabled(canWrite);
    } else if (page == tsAddInfo) {
        if (!fmAddInfo) {
            fmAddInfo = new TfmAddInfo(dmConnection->ADOConnection(), *dmModify, tsAddInfo);
            tsAddInfo->layout()->addWidget(fmAddInfo);
            fmAddInfo->SetSubjectTable(u"xr_SaleInfo"_s, 3);
        }
        // The edit permission is set before the sale is shown, and the file and rights tabs keep
        // the same order.
        fmAddInfo->CanEdit = canWrite;
        fmAddInfo->ShowSubject(int(id));
    } else if (page == tsFile) {
        if (!fmFile) {
            fmFile = new TfmFile(dmConnection->ADOConnection(), *dmModify, tsFile);
            tsFile->layout()->addWidget(fmFile);
            fmFile->SetSubjectTable(u"xr_FileInSale"_s);
        }
        fmFile->CanEdit = canWrite;
        fmFile->ShowSubject(id);
    } else if (tsEmail && page == tsEmail) {
        if (!fmLinkedMessage) {
            // The maker can be called without a test, because tsEmail exists only if there was one
            // at construction.
            fmLinkedMessage = LinkedMessageTabMaker()(tsEmail);
            tsEmail->layout()->addWidget(fmLinkedMessage->Widget());
            fmLinkedMessage->SetLinkTable(u"xr_SaleInMessage"_s);
        }
        fmLinkedMessage->LoadMessages(id);
    } else if (page == tsRights) {
        if (!fmRights) {
            fmRights = new TfmSubjectRights(tsRights);
            tsRights->layout()->addWidget(fmRights);
            fmRights->SetRightsTable(u"xr_admSaleRight"_s);
            fmRights->HostGrid = grdData;
        }
        fmRights->CanEdit = canWrite;
        fmRights->SetSubject(id);
    }
}

// The base sets the common buttons first, and several rules here build on their state. The rest
// follows from the current sale, the write right, the browse state and the rows of each tab.
void TfmSales::UpdateButtons()
{
    TfmInnerTemplate::UpdateButtons();
    // Calls that come before the constructor has finished stop here, since the section's buttons
    // may not exist yet.
    if (!m_constructed || !dmSales)
        return;
    const bool rows = HasSales();
    const bool browsing = sales().state() == DataSetState::Browse;
    // Delete follows New and also needs the write right and a current sale. The note command in
    // turn follows Delete.
    btnDelete->setEnabled(btnNew->isEnabled() && CanWrite && rows);
    lblCreateTask->setEnabled(btnEdit->isEnabled() && bool(Host.NewTask));
    lblCreateNote->setEnabled(btnDelete->isEnabled());
    // These commands change the sale, so they also wait until no edit of the record is in
    // progress.
    const bool writable = rows && CanWrite && browsing;
    tsDescription->setEnabled(true);
    if (frmRich() && pcDetail->ActivePage() == tsDescription)
        frmRich()->setEnabled(writable);
    lblCalcSaleSum->setEnabled(writable);
    // Calculating from order lines needs their table, and the tab's visibility stands for that.
    lblCalcSum2->setEnabled(writable && tsPurchaise->TabVisible());
    lblCreateOrder->setEnabled(writable && bool(InvoiceDialog) && bool(OrderList) &&
                               tsPurchaise->TabVisible());
    lblSetAgreementNumber->setEnabled(writable);
    lblCreateGantt->setEnabled(writable);
    // Mail is off until the program has a composer.
    lblEmailMessage->setEnabled(rows && morvane::core::CurrentMailComposer());
    // Add needs an open tab, a sale and the write right; Delete and Copy also need a row. Edit
    // does not ask for the write right: a user with read access and three contacts has Add, Delete
    // and Copy off but Edit on.
    const auto detailButtons = [&](DataSet *ds, const std::array<TWebStyleButton *, 4> &b) {
        const bool open = ds->isActive();
        const bool detailRows = hasRows(ds);
        b[0]->setEnabled(open && rows && CanWrite);
        b[1]->setEnabled(b[0]->isEnabled() && detailRows);
        b[2]->setEnabled(b[1]->isEnabled());
        b[3]->setEnabled(open && rows && detailRows);
    };
    detailButtons(dmSales->cdContactInSale,
                  {btnAddContact, btnDeleteContact, btnCopyContact, btnEditContact});
    detailButtons(dmSales->cdProductInSale,
                  {btnAddProduct, btnDeleteProduct, btnCopyProduct, btnEditProduct});
    detailButtons(dmSales->cdSaleStageInSale, {btnAddStage, btnDeleteStage, btnCopyStage, btnEditStage});
    // The Gantt commands show only when the chart itself can be seen, on the data page with its
    // tab active.
    pnlGantt->setVisible(pcDetail->ActivePage() == tsGantt && pcMain->ActivePage() == tsMain);
    // A missing field, no rows, NULL and 0 all count as no target. gotoFrom applies the same test
    // before it goes anywhere.
    const auto positive = [](const DataSet *ds, const QString &field) {
        const morvane::db::Field *f = hasRows(ds) ? ds->findField(field) : nullptr;
        return f && f->value().toLongLong() > 0;
    };
    miGotoCompany->setEnabled(positive(dmSales->cdSale, u"Company_id"_s));
    miGotoResponsible->setEnabled(positive(dmSales->cdSale, u"Responsible_id"_s));
    const auto enable = [&](QMenu *menu, const char *name, bool on) {
        for (QAction *action : menu->actions())
            if (action->objectName() == QString::fromLatin1(name))
                action->setEnabled(on);
    };
    enable(pmTask, "miGotoTask", hasRows(qrTaskBySale));
    enable(pmTask, "miGotoTaskCompany", positive(qrTaskBySale, u"Company_ID"_s));
    enable(pmTask, "miGotoTaskResponsible", positive(qrTaskBySale, u"Manager_ID"_s));
    enable(pmTask, "miGotoTaskProcess", positive(qrTaskBySale, u"Process_ID"_s));
    DataSet *contacts = dmSales->cdContactInSale;
    enable(pmContacts, "miGotoContact", positive(contacts, u"Contact_id"_s));
    enable(pmContacts, "miGotoContactCompany", positive(contacts, u"Company_id"_s));
    enable(pmContacts, "miGotoContactResponsible", positive(contacts, u"AccountManager_id"_s));
    for (const auto &[menu, ds] : {std::pair<QMenu *, DataSet *>{pmInvoice, dmSales->cdInvoiceInSale},
                                   std::pair<QMenu *, DataSet *>{pmInvoice2, qrPurchaiseBySale}}) {
        // The item needs the host's callback as well as a row, the same two things gotoInvoice
        // asks for.
        enable(menu, "miGotoInvoice", hasRows(ds) && bool(Host.ShowInvoice));
        enable(menu, "miGotoInvoiceCompany", positive(ds, u"Company_id"_s));
        enable(menu, "miGotoSupplier", positive(ds, u"SupplierCompany_id"_s));
        enable(menu, "miGotoInvoiceResponsible", positive(ds, u"Responsible_id"_s));
        enable(menu, "miGotoInvoiceContact", positive(ds, u"Contact_id"_s));
        enable(menu, "miGotoEvent", positive(ds, u"MarketingEvent_id"_s));
    }
    if (fmReports)
        fmReports->SetLinksEnabled(rows);
}

// Takes the id from the current row and passes it to the host with the section to open. A null or
// zero reference, or a host without ShowRecord, makes it do nothing.
void TfmSales::gotoFrom(DataSet *ds, int section, const QString &field)
{
    const morvane::db::Field *f = hasRows(ds) ? ds->findField(field) : nullptr;
    const qint64 id = f ? f->value().toLongLong() : 0;
    if (id > 0 && Host.ShowRecord)
        Host.ShowRecord(section, id);
}

void TfmSales::gotoTask()
{
    if (!hasRows(qrTaskBySale) || !Host.ShowTask)
        return;
    const auto value = [this](const QString &name) { return qrTaskBySale->field(name).value(); };
    // The times are cut to midnight, so a task from 9:30 to 17:00 is passed with the start of its
    // day for both ends.
    Host.ShowTask(value(u"Task_id"_s).toLongLong(), value(u"Manager_ID"_s).toLongLong(),
                  QDateTime(value(u"StartDateTime"_s).toDateTime().date(), QTime(0, 0)),
                  QDateTime(value(u"EndDateTime"_s).toDateTime().date(), QTime(0, 0)));
}

void TfmSales::gotoInvoice(DataSet *ds)
{
    if (!hasRows(ds) || !Host.ShowInvoice)
        return;
    // In the product lines the id names the line, so the invoice is taken from Invoice_id; in the
    // invoice list the id is the invoice itself.
    const morvane::db::Field *idField = ds->findField(ds == qrPurchaiseBySale ? u"Invoice_id"_s : u"id"_s);
    const QDateTime invoiceDate = ds->field(u"InvoiceDate"_s).value().toDateTime();
    QDateTime paymentDate = ds->field(u"PaymentDate"_s).value().toDateTime();
    // An unpaid invoice has no payment date; the invoice date then stands for both ends of the
    // range.
    if (!paymentDate.isValid())
        paymentDate = invoiceDate;
    // Payment can come before the invoice, so the dates are put in order: an invoice of the 10th
    // paid on the 2nd gives the 2nd to the 10th.
    Host.ShowInvoice(idField ? idField->value().toLongLong() : 0, std::min(invoiceDate, paymentDate),
                     std::max(invoiceDate, paymentDate));
}

void TfmSales::SaveDescription()
{
    // Without the rich text editor there is no description to store.
    if (frmRich())
        SaveDescriptionTab();
}

// An empty factory gives a null dialog, so the caller has to test the result before using it.
TfrmEditTemplate *TfmSales::dialogOf(const std::function<TfrmEditTemplate *()> &make)
{
    return make ? make() : nullptr;
}
