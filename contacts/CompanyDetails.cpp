/*
 * Shows what belongs to the company focused in the section's list, one tab at a time, and carries
 * out the commands on those tabs. The constructor builds pages, grids, queries and menus. Refresh
 * then stores the current id in CompanyId and lets a plug-in or fill load the active page; a
 * change of page asks the section to refresh the details. Grids are reopened for CompanyId, while
 * frames are created on the first visit and then pointed at the new company. UpdateButtons derives
 * the enabled states from the loaded lists, and most commands test their button before acting.
 */
#include "CompanyDetails.h"

#include "AddInfoFrame.h"
#include "CallCenterDm.h"
#include "CompanyEdit.h"
#include "CompanyFrame.h"
#include "CompanyTabQueries.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "EventMembers.h"
#include "Field.h"
#include "FileFrame.h"
#include "GridSelection.h"
#include "InterestFrame.h"
#include "LinkedMessageTab.h"
#include "ListColumns.h"
#include "ListLayouts.h"
#include "LocalizedDialogs.h"
#include "LoyaltyFrame.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "PhonesFrame.h"
#include "PlanFrame.h"
#include "PluginDataModule.h"
#include "PluginInterface.h"
#include "RichFrame.h"
#include "RightsFrame.h"
#include "SectionRegistry.h"
#include "ServiceDictionaryRoutines.h"
#include "ServicePageControlRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "SharedSettings.h"
#include "SourceFrame.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSqlDatabase>
#include <QTreeView>
#include <QVBoxLayout>

#include <initializer_list>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::grid::DataGrid;
using morvane::i18n::msg;

namespace {

TWebStyleButton *tabButton(QWidget *parent, QHBoxLayout *layout, const QString &name)
{
    auto *button = new TWebStyleButton(parent);
    button->setObjectName(name);
    layout->addWidget(button);
    return button;
}

// A tab: its grid over the list with the grid's layout key, and a row of buttons below.
DataGrid *tabGrid(TWebTabSheet *sheet, const QString &name, const QString &layoutKey, QHBoxLayout **buttons)
{
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new DataGrid(sheet);
    grid->setObjectName(name);
    grid->setRegistryPath(layoutKey);
    // The default colouring; several tabs set a hook of their own afterwards, and those that still
    // want the stripe call GetGridStripeColor themselves.
    grid->setCellStyleHook(GetGridStripeColor);
    layout->addWidget(grid, 1);
    if (buttons) {
        // The stretch goes in first and tabButton appends after it, so the buttons gather at the
        // right edge in the order they are created. A null buttons argument gives a tab without
        // this row.
        auto *row = new QWidget(sheet);
        *buttons = new QHBoxLayout(row);
        (*buttons)->setContentsMargins(4, 2, 4, 2);
        (*buttons)->addStretch(1);
        layout->addWidget(row);
    }
    return grid;
}

// A null, closed or empty data set counts as having no rows. The order of the tests matters:
// isEmpty is asked only of a data set that exists and is open.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

} // namespace

// Builds everything once, in an order that later steps rely on: the grids before the menus
// attached to them, the six queries before PrepareQueries, and the pages, plug-in pages included,
// before the saved tab settings are applied.
TCompanyDetails::TCompanyDetails(TfmCompany &section, QWidget *parent) : QWidget(parent), m_section(section)
{
    setObjectName(u"pnlDetails"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lblCaption = new QLabel(this);
    lblCaption->setObjectName(u"lblDetailCaption"_s);
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    layout->addWidget(lblCaption);
    pcDetail = new TWebPageControl(this);
    pcDetail->setObjectName(u"pcDetail"_s);
    layout->addWidget(pcDetail, 1);

    const QString key = section.RegistryKey();
    const auto sheet = [this](const char *name) {
        auto *page = new TWebTabSheet(pcDetail);
        page->setObjectName(QString::fromLatin1(name));
        return page;
    };
    // Queries made here are read-only and owned by this widget. They have no SQL until
    // PrepareQueries and no company until reopen.
    const auto query = [this](const char *name) {
        auto *ds = new DataSet(this);
        ds->setObjectName(QString::fromLatin1(name));
        ds->setReadOnly(true);
        return ds;
    };
    tsContactInCompany = sheet("tsContactInCompany");
    grdContactInCompany =
        tabGrid(tsContactInCompany, u"grdContactInCompany"_s, key + u"\\grdContactInCompany"_s, nullptr);
    // Workers in navy.
    grdContactInCompany->setCellStyleHook(
        [](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            GetGridStripeColor(cell, style);
            // The field is looked up at drawing time because the grid has no data set until its
            // tab is first filled. The row test also keeps group rows, which have no source row,
            // from being read.
            const DataSet *ds = cell.grid->dataSet();
            const morvane::db::Field *worker = ds ? ds->findField(u"isWorker"_s) : nullptr;
            if (worker && cell.sourceRow >= 0 && ds->valueAt(cell.sourceRow, worker->index()).toInt() == 1)
                style.textColor = QColor(0, 0, 128);
        });
    tsTask = sheet("tsTask");
    // A fixed path instead of one built from the section's key, so this grid's layout does not
    // depend on which key the section returns. The products and groups grids do the same.
    grdTask = tabGrid(tsTask, u"grdTask"_s, u"\\Software\\Morvane\\CRM\\fmSales\\grdTask"_s, nullptr);
    grdTask->setCellStyleHook(GetTaskRowColor);
    grdTask->setColumnTag(u"EndDateTime"_s, 1);
    tsActivity = sheet("tsActivity");
    QHBoxLayout *activityButtons = nullptr;
    grdIndustry = tabGrid(tsActivity, u"grdIndustry"_s, key + u"\\grdIndustry"_s, &activityButtons);
    btnAddActivity = tabButton(tsActivity, activityButtons, u"btnAddActivity"_s);
    btnEditActivity = tabButton(tsActivity, activityButtons, u"btnEditActivity"_s);
    btnDeleteActivity = tabButton(tsActivity, activityButtons, u"btnDeleteActivity"_s);
    btnCopyActivity = tabButton(tsActivity, activityButtons, u"btnCopyActivity"_s);
    connect(btnAddActivity, &QPushButton::clicked, this, [this] { AddActivity(); });
    connect(btnEditActivity, &QPushButton::clicked, this, [this] { EditActivity(); });
    connect(btnCopyActivity, &QPushButton::clicked, this, [this] { CopyActivity(); });
    connect(btnDeleteActivity, &QPushButton::clicked, this, [this] { DeleteActivity(); });
    // A double click obeys the same condition as the Edit button.
    connect(grdIndustry, &DataGrid::nodeDoubleClicked, this, [this] {
        if (btnEditActivity->isEnabled())
            EditActivity();
    });
    tsSaleInCompany = sheet("tsSaleInCompany");
    grdSales = tabGrid(tsSaleInCompany, u"grdSales"_s, key + u"\\grdSales"_s, nullptr);
    grdSales->setCellStyleHook(GetSaleRowColor);
    tsInvoice = sheet("tsInvoice");
    grdInvoice = tabGrid(tsInvoice, u"grdInvoice"_s, key + u"\\grdInvoice"_s, nullptr);
    grdInvoice->setCellStyleHook(GetInvoiceRowColor);
    grdInvoice->setSummaries({{u"Amount"_s, morvane::grid::SummaryKind::Sum, QString()}});
    tsProduct = sheet("tsProduct");
    grdProducts =
        tabGrid(tsProduct, u"grdProducts"_s, u"\\Software\\Morvane\\CRM\\fmSales\\grdProducts"_s, nullptr);
    grdProducts->setCellStyleHook(GetInvoiceRowColor);
    tsMarketingEvent = sheet("tsMarketingEvent");
    QHBoxLayout *eventButtons = nullptr;
    grdMarketingEvent =
        tabGrid(tsMarketingEvent, u"grdMarketingEvent"_s, key + u"\\grdMarketingEvent"_s, &eventButtons);
    btnAddEvent = tabButton(tsMarketingEvent, eventButtons, u"btnAddEvent"_s);
    btnDeleteEvent = tabButton(tsMarketingEvent, eventButtons, u"btnDeleteEvent"_s);
    connect(btnAddEvent, &QPushButton::clicked, this, [this] { AddToEvent(); });
    connect(btnDeleteEvent, &QPushButton::clicked, this, [this] { DeleteFromEvent(); });
    // The response mark toggles on a click.
    connect(grdMarketingEvent->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // The column is recognised by its field name, not its position, so the mark still works
        // after the user has moved columns.
        if (grdMarketingEvent->fieldNameOfColumn(index.column()) == u"HasResponse"_s)
            ToggleResponse();
    });
    // Held as a replaceable function; AddToEvent calls it and takes a result of zero or less as
    // nothing picked.
    PickEvent = [] { return qint64(PickDictionaryRecord(55, nullptr, {}, {}, true, false, true, 0)); };
    tsGroup = sheet("tsGroup");
    QHBoxLayout *groupButtons = nullptr;
    grdGroup =
        tabGrid(tsGroup, u"grdGroup"_s, u"\\Software\\Morvane\\CRM\\fmContact\\grdGroup"_s, &groupButtons);
    btnDeleteFromGroup = tabButton(tsGroup, groupButtons, u"btnDeleteFromGroup"_s);
    // A private group reads "Yes", in the interface language.
    grdGroup->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        // Other columns keep their own text. The row test comes first and protects the data set
        // access below, as group rows have no source row.
        if (cell.sourceRow < 0 || cell.grid->fieldNameOfColumn(cell.node.column()) != u"IsPrivate"_s)
            return;
        const DataSet *ds = cell.grid->dataSet();
        const bool yes = ds->valueAt(cell.sourceRow, ds->field(u"IsPrivate"_s).index()).toInt() == 1;
        // Changes just the drawn text; the field keeps its number. Anything but 1, a null included
        // if it converts to 0, reads "No".
        style.text = msg(yes ? u"Yes"_s : u"No"_s);
    });
    connect(btnDeleteFromGroup, &QPushButton::clicked, this, [this] { DeleteFromGroups(); });
    tsDescription = sheet("tsDescription");
    tsProductInterest = sheet("tsProductInterest");
    tsSource = sheet("tsSource");
    tsLoyalty = sheet("tsLoyalty");
    tsPlan = sheet("tsPlan");
    tsAddInfo = sheet("tsAddInfo");
    tsFile = sheet("tsFile");
    tsRights = sheet("tsRights");
    tsPhones = sheet("tsPhones");
    // These pages get an empty layout here and their contents in fill, when the user first opens
    // them.
    for (TWebTabSheet *page : {tsDescription, tsProductInterest, tsSource, tsLoyalty, tsPlan, tsAddInfo,
                               tsFile, tsRights, tsPhones}) {
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
    }
    // The e-mail page exists only when a maker for its contents is registered at this moment.
    // Otherwise tsEmail stays null, so other uses of it must test for that.
    if (LinkedMessageTabMaker()) {
        tsEmail = sheet("tsEmail");
        auto *l = new QVBoxLayout(tsEmail);
        l->setContentsMargins(0, 0, 0, 0);
    }
    qrContactInCompany = query("qrContactInCompany");
    qrTaskInCompany = query("qrTaskInCompany");
    qrSaleInCompany = query("qrSaleInCompany");
    qrInvoiceInCompany = query("qrInvoiceInCompany");
    qrProductInCompany = query("qrProductInCompany");
    qrEventMember = query("qrEventMember");
    // Dates are stored as text: typed, the tabs show them as every other list does.
    const auto dates = [](DataSet *ds, std::initializer_list<QString> names) {
        for (const QString &name : names)
            ds->addField(name, morvane::db::FieldType::DateTime);
    };
    dates(qrTaskInCompany, {u"StartDateTime"_s, u"EndDateTime"_s, u"CompletedDateTime"_s});
    dates(qrSaleInCompany, {u"StartDate"_s, u"CloseByDate"_s});
    dates(qrInvoiceInCompany, {u"InvoiceDate"_s, u"PaymentDate"_s});
    dates(qrProductInCompany, {u"PaymentDate"_s, u"LoadedDate"_s});
    // Needs the six queries above to exist, since it gives each its SQL and parameters.
    PrepareQueries();
    // The detail pages of the company plug-ins follow the section's own.
    if (dmPlugin)
        dmPlugin->CreatePluginPages(psbCompany, pcDetail);
    // The user's order and visibility of the tabs; tabs over tables not laid out stay hidden.
    UsePageControlSettings(pcDetail, key + u"\\Pages"_s);
    // Must follow the saved settings, which could otherwise show a tab again although its table is
    // absent.
    offerLaidOutTabs();
    buildGoToMenus();

    // Connected after the pages are built and the settings applied, so that page changes during
    // construction do not ask the section for a refresh.
    connect(pcDetail, &TCustomWebPageControl::OnChange, this, [this] { m_section.RefreshDetails(); });
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            &TCompanyDetails::retranslate);
    // Called once by hand: the pages and buttons made above have no texts yet.
    retranslate();
}

// Sets the texts again from message keys, at construction and on each language change. A new page
// needs a row in this table, or its tab stays without a caption. The column headings are handled
// separately by RetitleColumns.
void TCompanyDetails::retranslate()
{
    const std::pair<TWebTabSheet *, const char16_t *> captions[] = {{tsContactInCompany, u"dContacts"},
                                                                    {tsTask, u"dTasks"},
                                                                    {tsActivity, u"dBranches"},
                                                                    {tsSaleInCompany, u"dProjects"},
                                                                    {tsInvoice, u"dInvoices"},
                                                                    {tsProduct, u"dProducts"},
                                                                    {tsMarketingEvent, u"dMarketingEvent"},
                                                                    {tsGroup, u"dGroups"},
                                                                    {tsDescription, u"dDescription"},
                                                                    {tsProductInterest, u"dInterest"},
                                                                    {tsSource, u"dSource"},
                                                                    {tsLoyalty, u"dLoyalty"},
                                                                    {tsPlan, u"dPlan"},
                                                                    {tsAddInfo, u"dProfile"},
                                                                    {tsFile, u"dFiles"},
                                                                    {tsRights, u"dAccess"},
                                                                    {tsPhones, u"dPhones"}};
    for (const auto &[page, caption] : captions)
        page->SetCaption(msg(QString::fromUtf16(caption)));
    // Kept out of the table above because this page may be null, while the loop uses its pages
    // untested.
    if (tsEmail)
        tsEmail->SetCaption(msg(u"dEmail"_s));
    for (TWebStyleButton *b : {btnAddActivity, btnEditActivity, btnDeleteActivity, btnCopyActivity})
        b->setText(msg(b == btnAddActivity      ? u"Add..."_s
                       : b == btnEditActivity   ? u"Edit..."_s
                       : b == btnDeleteActivity ? u"Delete..."_s
                                                : u"Copy..."_s));
    btnDeleteFromGroup->setText(msg(u"Delete..."_s));
    btnAddEvent->setText(msg(u"Add..."_s));
    btnDeleteEvent->setText(msg(u"Delete..."_s));
    // The menus keep their keys for this purpose: the actions are relabelled in place, so their
    // connections and enabled states survive a language change.
    for (const auto &[grid, items] : GoToMenus)
        for (const TGoTo &item : items)
            item.action->setText(msg(QString::fromLatin1(item.key)));
    showCaption();
}

// Writes the heading and the current company's name. It tolerates a missing dmMain and a closed or
// empty list, in which case the heading stands without a name.
void TCompanyDetails::showCaption()
{
    const DataSet *list = dmMain ? dmMain->cdCompany : nullptr;
    const bool rows = list && list->isActive() && !list->isEmpty();
    lblCaption->setText(u' ' + msg(u"History:"_s) + u' ' +
                        (rows ? list->field(u"Name"_s).asString() : QString()));
}

// Renews the headings of the grids that m_tabColumns reports as headed. The layout is found by the
// grid's object name, as it is in reopen and fill, so renaming a grid means changing
// CompanyTabLayout too.
void TCompanyDetails::RetitleColumns()
{
    for (DataGrid *grid : m_tabColumns.Headed())
        HeadListColumns(*grid, CompanyTabLayout(grid->objectName()));
}

// Takes over the list's current company and loads the active page for it. Other pages keep what
// they held until they are opened, because a page change leads to a new refresh.
void TCompanyDetails::Refresh()
{
    DataSet *list = dmMain->cdCompany;
    // While the list is closed or a record is being inserted or edited, the details stay as they
    // are.
    if (list->state() != DataSetState::Browse)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on each way out: the plug-in's early return, the normal
    // end and an exception from a query.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    const bool rows = !list->isEmpty();
    showCaption();
    // Zero stands for no company. The queries are then left closed and the frames are given 0 or
    // are skipped, so the last company's rows do not linger in the grids.
    CompanyId = rows ? list->field(u"id"_s).value().toLongLong() : 0;
    JoinSelectedFieldValues(m_section.grdData, u"id"_s, u","_s, QString(), false, SelectedIds);
    // A plug-in's page is filled by its plug-in.
    if (dmPlugin && dmPlugin->RefreshPluginPage(psbCompany, int(CompanyId), SelectedIds, pcDetail))
        return;
    fill(pcDetail->ActivePage());
}

// Sets the SQL of the six tab queries for the current user's rights. It has to run again when the
// user, the rights or the setting for showing sales changes, because the texts are composed here
// and not when a tab opens.
void TCompanyDetails::PrepareQueries()
{
    const bool restricted = !CurrentUserIsAdmin;
    qrContactInCompany->setSql(company_tabs::ContactsSql(restricted));
    qrTaskInCompany->setSql(company_tabs::TasksSql(restricted));
    qrSaleInCompany->setSql(company_tabs::SalesSql(restricted, SharedSettings.ShowAllSalesInDetail));
    qrInvoiceInCompany->setSql(company_tabs::InvoicesSql(restricted));
    qrProductInCompany->setSql(company_tabs::ProductsSql(restricted));
    qrEventMember->setSql(company_tabs::EventMembersSql(restricted));
    for (DataSet *ds : {qrContactInCompany, qrTaskInCompany, qrSaleInCompany, qrInvoiceInCompany,
                        qrProductInCompany, qrEventMember}) {
        // Old parameters go first, and a value is then bound only if the new text mentions its
        // name. An administrator's query, for instance, gets no Contact_id. The company's id is
        // not set here but in reopen.
        ds->clearParams();
        if (restricted && ds->sql().contains(u":Contact_id"_s))
            ds->setParam(u"Contact_id"_s, CurrentUserId);
        if (ds->sql().contains(u":NoAccess"_s))
            ds->setParam(u"NoAccess"_s, msg(u"no access"_s));
    }
}

// Defines the context menus in a table: for each grid, the text key, the section to open and the
// field that holds the record's id. The order matters, because the first item is also what a
// double click opens, except in the marketing event grid, and UpdateButtons enables it under a
// looser rule than the rest.
void TCompanyDetails::buildGoToMenus()
{
    using namespace SectionId;
    GoToMenus = {
        {grdContactInCompany,
         {{"Go to contact...", Contacts, "id"}, {"Go to responsible...", Contacts, "AccountManager_id"}}},
        {grdTask,
         {{"Go to task...", Tasks, "Task_id"},
          {"Go to creator ...", Contacts, "RecordCreator_id"},
          {"Go to responsible...", Contacts, "Manager_ID"},
          {"Go to project...", Sales, "Sale_id"},
          {"Go to marketing event...", Campaigns, "MarketingEvent_id"},
          {"Go to process...", Processes, "Process_ID"}}},
        {grdSales, {{"Go to project...", Sales, "id"}, {"Go to responsible...", Contacts, "Responsible_id"}}},
        {grdInvoice,
         {{"Go to invoice...", Invoices, "id"},
          {"Go to company...", Companies, "Company_id"},
          {"Go to supplier company...", Companies, "SupplierCompany_id"},
          {"Go to responsible...", Contacts, "Responsible_id"},
          {"Go to contact...", Contacts, "Contact_id"},
          {"Go to marketing event...", Campaigns, "MarketingEvent_id"},
          {"Go to project...", Sales, "Sale_id"}}},
        {grdProducts,
         {{"Go to invoice...", Invoices, "Invoice_id"},
          {"Go to company...", Companies, "Company_id"},
          {"Go to supplier company...", Companies, "SupplierCompany_id"},
          {"Go to responsible...", Contacts, "Responsible_id"},
          {"Go to contact...", Contacts, "Contact_id"},
          {"Go to marketing event...", Campaigns, "MarketingEvent_id"},
          {"Go to project...", Sales, "Sale_id"}}},
        {grdMarketingEvent,
         {{"Go to marketing event...", Campaigns, "MarketingEvent_id"},
          {"Go to responsible...", Contacts, "Responsible_id"}}},
    };
    for (auto &[grid, items] : GoToMenus) {
        auto *menu = new QMenu(grid);
        for (TGoTo &item : items) {
            // The action is stored in the item before the item is copied into the handler;
            // UpdateButtons and retranslate later reach it through GoToMenus.
            item.action = menu->addAction(msg(QString::fromLatin1(item.key)));
            connect(item.action, &QAction::triggered, this, [this, grid = grid, item] { GoTo(grid, item); });
        }
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid->view(), &QWidget::customContextMenuRequested, this,
                [this, grid = grid, menu](const QPoint &pos) {
                    // The enabled states depend on the current row, so they are renewed just
                    // before the menu appears.
                    UpdateButtons();
                    menu->popup(grid->view()->viewport()->mapToGlobal(pos));
                });
        // A double click opens the first item's record.
        if (grid != grdMarketingEvent)
            connect(grid, &DataGrid::nodeDoubleClicked, this, [this, grid = grid] {
                // The item is looked up at the time of the click, so its current enabled state
                // decides.
                for (const auto &[g, entries] : GoToMenus)
                    if (g == grid && entries.front().action->isEnabled())
                        GoTo(grid, entries.front());
            });
    }
}

// Opens the record that the item's field refers to in the current row. A project item on a task
// with Sale_id 12, for example, asks the host to show record 12 of the Sales section. With no data
// set, no rows, no such field or an id of zero or less, nothing happens.
void TCompanyDetails::GoTo(DataGrid *grid, const TGoTo &item)
{
    const DataSet *ds = grid->dataSet();
    const morvane::db::Field *field =
        ds && hasRows(ds) ? ds->findField(QString::fromLatin1(item.field)) : nullptr;
    const qint64 id = field ? field->value().toLongLong() : 0;
    // A task is shown with its manager and its dates when the host offers ShowTask; without that
    // function it goes through ShowRecord like other records.
    if (id > 0 && item.section == SectionId::Tasks && m_section.Host.ShowTask) {
        // A field absent from the query yields an empty value, which becomes 0 for the manager and
        // an invalid date for the times.
        const auto value = [ds](const QString &name) {
            const morvane::db::Field *f = ds->findField(name);
            return f ? f->value() : QVariant();
        };
        m_section.Host.ShowTask(id, value(u"Manager_ID"_s).toLongLong(),
                                value(u"StartDateTime"_s).toDateTime(), value(u"EndDateTime"_s).toDateTime());
    } else if (id > 0 && m_section.Host.ShowRecord) {
        m_section.Host.ShowRecord(item.section, id);
    }
}

// Shows the product and marketing event tabs according to whether their tables are in the
// database. Without a connection module there is nothing to ask, and both tabs are left as they
// are.
void TCompanyDetails::offerLaidOutTabs()
{
    if (!dmConnection)
        return;
    const QStringList tables = dmConnection->ADOConnection().database().tables();
    // Letter case is ignored, since databases differ in the case in which they report table names.
    tsProduct->SetTabVisible(tables.contains(u"xr_ProductInInvoice"_s, Qt::CaseInsensitive));
    tsMarketingEvent->SetTabVisible(tables.contains(u"xr_EventMember"_s, Qt::CaseInsensitive));
}

// Loads a tab's data set for CompanyId and makes sure that the grid shows it. The query is closed
// before its parameter changes; with CompanyId 0 it stays closed and the grid is empty.
void TCompanyDetails::reopen(DataSet *ds, DataGrid *grid)
{
    ds->disableControls();
    try {
        ds->close();
        ds->setParam(u"company_id"_s, CompanyId);
        if (CompanyId > 0)
            OpenList(*dmConnection, *ds);
    } catch (...) {
        // disableControls and enableControls must stay paired: without this call a failed query
        // would leave the grid cut off from its data set. The error still goes on to the caller.
        ds->enableControls();
        throw;
    }
    ds->enableControls();
    // Attached on the first visit only, after the query has been opened; later visits find the
    // same data set in place.
    if (grid->dataSet() != ds)
        grid->setDataSet(ds);
    // Follows the attachment, because the columns are laid out on a grid that already has its data
    // set.
    m_tabColumns.Show(*grid, CompanyTabLayout(grid->objectName()));
}

// Loads one page for CompanyId. Pages with a frame create it on the first visit, name its table
// once, and afterwards just pass the permission and the id. A page that matches no branch is left
// untouched.
void TCompanyDetails::fill(TWebTabSheet *page)
{
    // Writing needs a company as well as the section's permission, so the frames that take this
    // value are read-only when the list is empty.
    const bool canWrite = CompanyId > 0 && m_section.CanWrite;
    if (page == tsContactInCompany)
        reopen(qrContactInCompany, grdContactInCompany);
    else if (page == tsTask)
        reopen(qrTaskInCompany, grdTask);
    else if (page == tsSaleInCompany)
        reopen(qrSaleInCompany, grdSales);
    else if (page == tsInvoice)
        reopen(qrInvoiceInCompany, grdInvoice);
    else if (page == tsProduct)
        reopen(qrProductInCompany, grdProducts);
    else if (page == tsMarketingEvent) {
        // Unlike the other tabs, this one shows a list that can be written to. It is made on the
        // first visit, so cdEventMember is null until then and its users have to test for that.
        if (!cdEventMember) {
            using namespace list_types;
            cdEventMember = MakeWrittenList(this, *dmModify, "cdEventMember", "xr_EventMember",
                                            "cmdMarketingCantDeleteEventMember", qrEventMember->sql(),
                                            {{"Company_id", Int, 0, true},
                                             {"MarketingEvent_id", Int, 0, true},
                                             {"HasResponse", Int},
                                             {"EventName", Str, 0, false, nullptr, Joined},
                                             {"Responsible_id", Int, 0, false, nullptr, Joined}});
            // The list takes its SQL and the user's parameters from qrEventMember, which serves as
            // the pattern. PrepareQueries must therefore have run before this point; reopen adds
            // the company.
            for (const auto &[name, value] : qrEventMember->params().asKeyValueRange())
                cdEventMember->setParam(name, value);
        }
        reopen(cdEventMember, grdMarketingEvent);
    } else if (page == tsActivity || page == tsGroup) {
        // These two lists belong to dmMain, not to this widget, and are opened through it. They
        // follow the same steps as reopen: close, set the company, open unless the id is 0, then
        // attach and lay out the grid.
        DataSet *ds = page == tsActivity ? dmMain->cdCompanyActivity : dmMain->cdCompanyInGroup;
        DataGrid *grid = page == tsActivity ? grdIndustry : grdGroup;
        ds->disableControls();
        ds->close();
        ds->setParam(u"Company_id"_s, CompanyId);
        if (CompanyId > 0)
            dmMain->Open(*ds);
        ds->enableControls();
        if (grid->dataSet() != ds)
            grid->setDataSet(ds);
        m_tabColumns.Show(*grid, CompanyTabLayout(grid->objectName()));
    } else if (page == tsDescription) {
        if (CompanyId > 0)
            ShowDescriptionTab(tsDescription, u"xr_company"_s, CompanyId);
        // The text can be edited under the same condition as deleting the company, which is read
        // from the section's button.
        if (frmRich())
            frmRich()->setEnabled(m_section.btnDelete->isEnabled());
    } else if (page == tsProductInterest || page == tsSource || page == tsLoyalty || page == tsPlan) {
        // A reference to the member pointer, so that the frame created below is kept in the right
        // member and found again on the next visit. The four frames share this base type, which
        // lets the rest of the branch treat them alike.
        TfmDetailListTab *&tab = page == tsProductInterest ? fmInterest
                                 : page == tsSource        ? fmSource
                                 : page == tsLoyalty       ? fmLoyalty
                                                           : fmPlan;
        if (!tab) {
            morvane::db::Connection &db = dmConnection->ADOConnection();
            if (page == tsProductInterest)
                tab = new TfmInterest(db, *dmModify, page);
            else if (page == tsSource)
                tab = new TfmSource(db, *dmModify, page);
            else if (page == tsLoyalty)
                tab = new TfmLoyalty(db, *dmModify, page);
            else
                tab = new TfmPlan(db, *dmModify, page);
            page->layout()->addWidget(tab);
            // The table is named once, right after creation and before the first ShowSubject,
            // which needs to know where to read.
            tab->SetSubjectTable(page == tsProductInterest ? u"xr_CompanyProductInterest"_s
                                 : page == tsSource        ? u"xr_CompanySource"_s
                                 : page == tsLoyalty       ? u"xr_CompanyLoyalty"_s
                                                           : u"xr_CompanyPlan"_s);
        }
        // Set at each visit and before the subject, as the permission can differ from one company
        // to the next.
        tab->CanEdit = canWrite;
        tab->ShowSubject(CompanyId);
    } else if (page == tsAddInfo) {
        if (!fmAddInfo) {
            fmAddInfo = new TfmAddInfo(dmConnection->ADOConnection(), *dmModify, tsAddInfo);
            tsAddInfo->layout()->addWidget(fmAddInfo);
            fmAddInfo->SetSubjectTable(u"xr_CompanyInfo"_s, 1);
        }
        fmAddInfo->CanEdit = canWrite;
        fmAddInfo->ShowSubject(int(CompanyId));
    } else if (page == tsFile) {
        if (!fmFile) {
            fmFile = new TfmFile(dmConnection->ADOConnection(), *dmModify, tsFile);
            tsFile->layout()->addWidget(fmFile);
            fmFile->SetSubjectTable(u"xr_FileInCompany"_s);
        }
        fmFile->CanEdit = canWrite;
        fmFile->ShowSubject(CompanyId);
    } else if (page == tsRights) {
        if (!fmRights) {
            fmRights = new TfmSubjectRights(tsRights);
            tsRights->layout()->addWidget(fmRights);
            fmRights->SetRightsTable(u"xr_admCompanyRight"_s);
            fmRights->HostGrid = m_section.grdData;
        }
        fmRights->CanEdit = canWrite;
        fmRights->SetSubject(CompanyId);
    } else if (tsEmail && page == tsEmail) {
        if (!fmLinkedMessage) {
            // The maker can be called without a test, because tsEmail exists only if one was
            // registered at construction.
            fmLinkedMessage = LinkedMessageTabMaker()(tsEmail);
            tsEmail->layout()->addWidget(fmLinkedMessage->Widget());
            fmLinkedMessage->SetLinkTable(u"xr_CompanyInMessage"_s);
        }
        fmLinkedMessage->LoadMessages(CompanyId);
    } else if (page == tsPhones && dmCallCenter) {
        // Reached only when the call centre module exists; without it the page stays empty.
        if (!fmPhones) {
            fmPhones = new TfmPhones(dmConnection->ADOConnection(), *dmModify, *dmCallCenter, tsPhones);
            tsPhones->layout()->addWidget(fmPhones);
        }
        fmPhones->ShowPhones(1, CompanyId, m_section.CanWrite, false);
    }
}

// Works out the enabled states from the section's Delete button and the rows now loaded. The
// command methods trust these states as their own preconditions, so this has to run after anything
// that changes the lists or the rights.
void TCompanyDetails::UpdateButtons()
{
    const DataSet *activities = dmMain->cdCompanyActivity;
    const bool canChange = m_section.btnDelete->isEnabled();
    btnAddActivity->setEnabled(canChange && activities->isActive());
    // Builds on the Add button just set, and Copy below builds on Delete, so the order of these
    // lines matters.
    btnDeleteActivity->setEnabled(btnAddActivity->isEnabled() && hasRows(activities));
    // Needs a row but no permission to change, so a branch can still be opened for viewing;
    // EditActivity tells the dialog which case applies.
    btnEditActivity->setEnabled(hasRows(activities));
    btnCopyActivity->setEnabled(btnDeleteActivity->isEnabled());
    btnDeleteFromGroup->setEnabled(canChange && hasRows(dmMain->cdCompanyInGroup));
    // Stays off until the tab has been loaded for a company, since AddToEvent writes through this
    // list.
    btnAddEvent->setEnabled(cdEventMember && cdEventMember->isActive());
    // The first item needs rows only; the others a record to go to.
    for (auto &[grid, items] : GoToMenus) {
        // A grid whose tab has not been opened has no data set yet, which counts as no rows and
        // turns its whole menu off.
        const DataSet *ds = grid->dataSet();
        const bool rows = hasRows(ds);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const morvane::db::Field *f = rows ? ds->findField(QString::fromLatin1(items[i].field)) : nullptr;
            // For a task whose Sale_id is 0 or null, "Go to task..." is enabled by its position
            // while "Go to project..." is off. A field missing from the query turns off a later
            // item in the same way.
            items[i].action->setEnabled(rows && (i == 0 || (f && f->value().toLongLong() > 0)));
        }
    }
    btnDeleteEvent->setEnabled(hasRows(cdEventMember));
}

void TCompanyDetails::SaveDescription()
{
    SaveDescriptionTab();
}

// Created on first use and then shared by adding, editing and copying. Its parent is the top-level
// window, not this panel.
TfrmCompanyActivityEdit *TCompanyDetails::activityDialog()
{
    if (!m_activityDialog)
        m_activityDialog = new TfrmCompanyActivityEdit(window());
    return m_activityDialog;
}

// Inserts a branch for the current company and lets the user fill it in. Returns true only if the
// record was posted.
bool TCompanyDetails::AddActivity()
{
    if (!btnAddActivity->isEnabled())
        return false;
    DataSet *activities = dmMain->cdCompanyActivity;
    TfrmCompanyActivityEdit *dialog = activityDialog();
    // The new row is opened and tied to the company before the dialog appears, so the dialog works
    // on a record that already has its Company_id.
    activities->append();
    activities->field(u"Company_id"_s).setValue(CompanyId);
    const bool posted = EditGridRecord(
        dialog, msg(u"msgAddIndustry"_s), grdIndustry, [this] { UpdateButtons(); }, false);
    // Drops the unfinished row when the user gives up. The state is tested because the dialog's
    // own handling may already have ended the insertion, leaving nothing to cancel.
    if (!posted && activities->state() == DataSetState::Insert)
        activities->cancel();
    UpdateButtons();
    return posted;
}

bool TCompanyDetails::EditActivity()
{
    if (!btnEditActivity->isEnabled())
        return false;
    // The last argument is true when adding is not allowed: the Edit button needs just a row, so
    // this is also reached by users who may not change the record.
    const bool posted = EditGridRecord(
        activityDialog(), msg(u"msgEditIndustry"_s), grdIndustry, [this] { UpdateButtons(); },
        !btnAddActivity->isEnabled());
    UpdateButtons();
    return posted;
}

bool TCompanyDetails::CopyActivity()
{
    if (!btnCopyActivity->isEnabled())
        return false;
    const bool posted = CopyGridRecord(
        activityDialog(), msg(u"msgCopyIndustry"_s), grdIndustry, [this] { UpdateButtons(); }, false, true);
    UpdateButtons();
    return posted;
}

bool TCompanyDetails::DeleteActivity()
{
    if (!btnDeleteActivity->isEnabled())
        return false;
    const bool deleted = DeleteGridRecords(grdIndustry, msg(u"msgDelIndustry"_s));
    UpdateButtons();
    return deleted;
}

// Takes the company out of the selected groups after a confirmation. Besides the tab itself, the
// section's company list, buttons and groups are renewed, as they can depend on the membership
// just removed.
bool TCompanyDetails::DeleteFromGroups()
{
    if (!btnDeleteFromGroup->isEnabled())
        return false;
    // Chooses the wording of the question alone: two or more selected rows ask about groups, while
    // one, or none with just a focused row, asks about a group.
    const bool several = grdGroup->selectedCount() >= 2;
    const bool deleted = DeleteGridRecords(grdGroup, msg(several ? u"msgDoYouWantToDeleteCompFromGroups"_s
                                                                 : u"msgDoYouWantToDeleteCompFromGroup"_s));
    if (deleted) {
        m_section.RefreshCompanyList();
        m_section.UpdateButtons();
        m_section.RefreshGroups();
    }
    return deleted;
}

// Adds companies to a chosen campaign: pick the campaign, ask about the response mark, collect the
// ids, write them. Giving up at either question leaves the data unchanged and returns false.
bool TCompanyDetails::AddToEvent()
{
    if (!btnAddEvent->isEnabled() || !PickEvent)
        return false;
    const qint64 eventId = PickEvent();
    if (eventId <= 0)
        return false;
    const int answer =
        MessageDlgEx(msg(u"msgSetResponceMark"_s), mtConfirmation, {mbYes, mbNo, mbCancel}, 0, mbYes);
    // No is a real answer and adds the companies without the mark. Cancel, or closing the
    // question, adds none.
    if (answer != mrYes && answer != mrNo) {
        UpdateButtons();
        return false;
    }
    // The companies: the selected rows (a group row stands for its rows), the focused one otherwise.
    DataGrid *list = m_section.grdData;
    DataSet *companies = dmMain->cdCompany;
    const QVariantList ids = SelectedOrFocusedIds(*list, *companies, u"id"_s);
    // One command, one transaction: a refused row leaves none of the others in the campaign.
    try {
        AddEventMembers(dmConnection->ADOConnection(), *cdEventMember, u"Company_id"_s, ids, eventId,
                        answer == mrYes);
    } catch (...) {
        // The tab is reloaded before the error goes on, so that it shows what the database holds
        // after the failure.
        m_section.RefreshDetails();
        UpdateButtons();
        throw;
    }
    // An optional hook, told which campaign has changed. It runs only after the members have been
    // written.
    if (RecountEvent)
        RecountEvent(eventId);
    m_section.RefreshDetails();
    UpdateButtons();
    // With no company selected or focused the list of ids is empty, and the result is false
    // although no error occurred.
    return !ids.isEmpty();
}

bool TCompanyDetails::DeleteFromEvent()
{
    if (!btnDeleteEvent->isEnabled())
        return false;
    // Read before the deletion, because afterwards the current row is a different one or there is
    // none.
    const qint64 eventId = cdEventMember->field(u"MarketingEvent_id"_s).value().toLongLong();
    const bool deleted = DeleteGridRecords(grdMarketingEvent, msg(u"msgDoYouWantToDeleteCompanyFromEvent"_s));
    if (deleted && RecountEvent)
        RecountEvent(eventId);
    UpdateButtons();
    return deleted;
}

// Flips the response mark of the current row and saves it at once. A mark of 1 becomes 0 and any
// other value becomes 1.
void TCompanyDetails::ToggleResponse()
{
    // The click may come from a list that is not made, closed or empty; edit would have no row to
    // work on.
    if (!hasRows(cdEventMember))
        return;
    morvane::db::Field &mark = cdEventMember->field(u"HasResponse"_s);
    cdEventMember->edit();
    mark.setValue(mark.asInteger() == 1 ? 0 : 1);
    cdEventMember->post();
    // Told after the post, so that a recount reads the saved mark.
    if (RecountEvent)
        RecountEvent(cdEventMember->field(u"MarketingEvent_id"_s).value().toLongLong());
}
