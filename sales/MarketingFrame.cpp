/*
 * Runs the campaign section: a campaign list, tabs with the details of the focused campaign below
 * it, and side panels for groups, filter, mail and the Gantt chart. The constructor builds and
 * wires the widgets; Start then opens the group tree, restores the last filter, lifts BuildGuard
 * and calls GroupChanged. A new group or filter passes through BuildMarketingEventSql, which
 * reopens the list when its statement, bound values or group differ, and then RefreshDetails,
 * which hands the focused campaign to a plug-in page or to fillDetailPage. The data sets belong to
 * dmMarketing, except the task and invoice queries, which the frame owns. LastListSql and
 * LastGroupId remember what the list was last read with.
 */
#include "MarketingFrame.h"

#include "AdminDataModule.h"
#include "CellStyle.h"
#include "ChapterReportFrame.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DataTreeList.h"
#include "EditTemplate.h"
#include "Error.h"
#include "Field.h"
#include "FilterFrameTemplate.h"
#include "GanttChart.h"
#include "GroupCountDelegate.h"
#include "ListColumns.h"
#include "LocalizedDialogs.h"
#include "MarketingDataModule.h"
#include "PluginDataModule.h"
#include "RegistryRoutines.h"
#include "RichFrame.h"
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
#include <QContextMenuEvent>
#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::grid::DataGrid;
using morvane::i18n::msg;

namespace {

// A QPointer turns null when its object is destroyed, so MarketingFrame() cannot hand out a
// dangling pointer. The constructor fills it, and a second frame would take over the slot.
QPointer<TfmMarketing> marketingFrame;

// Asked before a field of the current row is read. A null, a closed and an empty data set all give
// false, so callers need no separate tests.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

// Exactly 1 counts as set: null, 0 and other numbers such as 2 or -1 all give false.
bool flagSet(const QVariant &value)
{
    return !value.isNull() && value.toInt() == 1;
}

// Dereferences dmMarketing without a test, so the data module must exist; HasEvents checks that
// before it lets a caller read the row.
DataSet &events()
{
    return *dmMarketing->cdMarketingEvent;
}

DataSet &groups()
{
    return *dmMarketing->cdMarketingEventGroup;
}

// The read-rights condition of the campaign list, the user's id bound.
const QString eventRightsClause =
    u"( xr_MarketingEvent.id in   ( SELECT Subj_id     FROM xr_admMarketingEventRight     WHERE "
    u"(xr_admMarketingEventRight.CanRead = 1) AND ((xr_admMarketingEventRight.Contact_id = :Contact_id)      "
    u"     "
    u"OR (xr_admMarketingEventRight.Group_id in (SELECT xr_ContactInGroup.Group_ID                           "
    u"     "
    u"               FROM xr_ContactInGroup                                               WHERE "
    u"xr_ContactInGroup.Contact_id = :Contact_id)))) )"_s;

// Picks the square for a row of the objects tab: green when ImageIndexField is 2, navy for other
// values and when the field is missing.
QPixmap memberImage(const DataSet &list, int row)
{
    const morvane::db::Field *kind = list.findField(u"ImageIndexField"_s);
    const bool company = kind && list.valueAt(row, kind->index()).toInt() == 2;
    // The pixmaps are static locals, painted at the first call and reused for later cells. At
    // namespace scope they would be created before QApplication, which a QPixmap needs.
    static const QPixmap contact = [] {
        QPixmap p(12, 12);
        p.fill(QColor(0, 0, 128));
        return p;
    }();
    static const QPixmap firm = [] {
        QPixmap p(12, 12);
        p.fill(QColor(0, 128, 0));
        return p;
    }();
    return company ? firm : contact;
}

// Gives a dark red square for a private group and a null pixmap for the rest, a missing IsPrivate
// field included.
QPixmap privateImage(const DataSet &list, int row)
{
    const morvane::db::Field *flag = list.findField(u"IsPrivate"_s);
    static const QPixmap mine = [] {
        QPixmap p(12, 12);
        p.fill(QColor(128, 0, 0));
        return p;
    }();
    return flag && flagSet(list.valueAt(row, flag->index())) ? mine : QPixmap();
}

TListLayout tabLayout(std::vector<TListColumn> columns, std::vector<QStringView> inner = {})
{
    // The field names are copied before columns is moved into the result. The lambda holds its own
    // copy, so the test for a shown field still works after this function returns.
    QStringList shown;
    for (const TListColumn &column : columns)
        shown << column.field;
    return {std::move(columns), std::move(inner),
            [shown](const QString &field) { return shown.contains(field, Qt::CaseInsensitive); }, true};
}

// One layout serves two callers: BuildMarketingEventSql lays the columns out with it once, and
// Retranslate renews the headings from it after a language change.
const TListLayout &eventListLayout()
{
    static const TListLayout layout = tabLayout({{u"Name", u"CampaignName"},
                                                 {u"DateEnd", u"eCloseByDate:"},
                                                 {u"ResponsibleName", u"eResponsible:"},
                                                 {u"EventStateName", u"Status"}});
    return layout;
}

// Finds the columns of a tab grid by object name, so the names must match those passed to
// AddTabGrid in the constructor. A name that matches none, grdStage among them, gets the stage
// columns. The layouts are static because callers receive a reference.
const TListLayout &layoutOf(const DataGrid *grid)
{
    static const TListLayout team = tabLayout({{u"ContactName", u"Contact"},
                                               {u"RoleName", u"Role"},
                                               {u"CompanyName", u"CompanyName"},
                                               {u"Description", u"Description"}});
    static const TListLayout products =
        tabLayout({{u"ProductName", u"ProductName"}, {u"Description", u"Description"}});
    // IsWorker is passed as an inner field, not as a column: the style hook of grdObjects reads it
    // to colour the row. The picture column carries a null heading.
    static const TListLayout objects =
        tabLayout({{u"ImageIndexField", nullptr, TColumnShow::Image, memberImage},
                   {u"Subject", u"EventObject"},
                   {u"HasResponse", u"HasResponce", TColumnShow::Flag}},
                  {u"IsWorker"});
    static const TListLayout tasks = tabLayout({{u"ResponsibleName", u"Responsible person"},
                                                {u"PriorityName", u"Priority"},
                                                {u"Name", u"TaskName"},
                                                {u"EndDateTime", u"End time"},
                                                {u"DonePercent", u"Complete"},
                                                {u"StartDateTime", u"Start time"}},
                                               {u"isFinish", u"isStart", u"color"});
    static const TListLayout stages = tabLayout({{u"EventStageName", u"dStage"},
                                                 {u"DateBegin", u"eBeginDate:"},
                                                 {u"DateEnd", u"eCloseDate:"},
                                                 {u"ActualDateBegin", u"eActDateBegin:"},
                                                 {u"ActualDateEnd", u"eActDateClose:"}});
    static const TListLayout invoices = tabLayout({{u"InvoiceTypeName", u"Type"},
                                                   {u"InvoiceNumber", u"InvoiceNumber"},
                                                   {u"InvoiceDate", u"InvoiceDate"},
                                                   {u"CurrencyName", u"Currency"},
                                                   {u"Amount", u"Amount", TColumnShow::Money},
                                                   {u"PaymentDate", u"PaymentDate"},
                                                   {u"PaymentAmount", u"PaymentAmount", TColumnShow::Money},
                                                   {u"Description", u"Description"}},
                                                  {u"Color", u"IsFinish", u"IsStart"});
    static const TListLayout memberships =
        tabLayout({{u"IsPrivate", nullptr, TColumnShow::Image, privateImage}, {u"Name", u"Group"}});
    const QString name = grid->objectName();
    if (name == u"grdTeam"_s)
        return team;
    if (name == u"grdProduct"_s)
        return products;
    if (name == u"grdObjects"_s)
        return objects;
    if (name == u"grdTask"_s)
        return tasks;
    if (name == u"grdInvoice"_s)
        return invoices;
    if (name == u"grdGroup"_s)
        return memberships;
    return stages;
}

} // namespace

// Null before a frame is built and after it is gone, so callers must test the result.
TfmMarketing *MarketingFrame()
{
    return marketingFrame;
}

TfmFilterTemplate *TfmMarketing::FilterFrame() const
{
    return m_filter;
}

QString TfmMarketing::LastFilterFileName()
{
    return TfmFilterTemplate::LastFilterFile(u"LastMarketingFilter.flt"_s);
}

// An empty clock falls back to the current time. The filter may be null, but GroupChanged then
// returns at once, so Start reads no campaign list.
TfmMarketing::TfmMarketing(QWidget *owner, TfmFilterTemplate *filter, Clock clock)
    : TfmInnerTemplate(owner, u"fmMarketing"_s),
      Now(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })), m_filter(filter)
{
    marketingFrame = this;
    SetGridLayoutKey(RegistryKey() + u"\\grdMain"_s);
    // Campaign rows can be dragged onto the group tree, where CanDropOnGroup and DropEventsOnGroup
    // take over.
    grdData->setRowDragEnabled(true);
    const QString key = RegistryKey();

    // The side panels: service, Gantt chart, e-mail, groups, filter, reports.
    pnlAdditional->hide();
    // The service panel is not a new widget: pnlService is a second name for pnlActions, so a
    // change to one shows in the other.
    pnlService = pnlActions;
    auto *service = new QVBoxLayout(sbActions->widget());
    service->setContentsMargins(8, 4, 4, 4);
    lblSetEventStages = SideActionLabel(sbActions->widget(), service, u"lblSetEventStages"_s);
    service->addStretch(1);

    pnlGantt = SidePanel(spActions, u"pnlGantt"_s, key + u"\\GanttDiagramm"_s);
    pnlGantt->setOpenHeight(GanttPanelHeight);
    auto *gantt = new QVBoxLayout(pnlGantt->content());
    gantt->setContentsMargins(8, 4, 4, 4);
    dxShowFact = new QCheckBox(pnlGantt->content());
    dxShowFact->setObjectName(u"dxShowFact"_s);
    gantt->addWidget(dxShowFact);
    lblPrintGantt = SideActionLabel(pnlGantt->content(), gantt, u"lblPrintGantt"_s);
    pnlGantt->hide();

    pnlEmail = SidePanel(spActions, u"pnlEmail"_s, ProgramRegistryKey + u"\\Contacts\\E-mail"_s);
    pnlEmail->setOpenHeight(110);
    auto *mail = new QVBoxLayout(pnlEmail->content());
    mail->setContentsMargins(8, 4, 4, 4);
    lblSendEmail = SideActionLabel(pnlEmail->content(), mail, u"lblSendEmail"_s);
    dxShowEditWindow = new QCheckBox(pnlEmail->content());
    dxShowEditWindow->setObjectName(u"dxShowEditWindow"_s);
    dxShowEditWindow->setChecked(true);
    mail->addWidget(dxShowEditWindow);
    dxUseTemplate = new QCheckBox(pnlEmail->content());
    dxUseTemplate->setObjectName(u"dxUseTemplate"_s);
    dxUseTemplate->setChecked(true);
    mail->addWidget(dxUseTemplate);
    lblSendEmailToAll = SideActionLabel(pnlEmail->content(), mail, u"lblSendEmailToAll"_s);

    pnlGroups = SidePanel(spActions, u"pnlGroups"_s, ProgramRegistryKey + u"\\Marketing\\Groups"_s);
    pnlGroups->setAlignClient(true);
    tlGroup = new morvane::grid::DataTreeList(pnlGroups->content());
    tlGroup->setObjectName(u"tlGroup"_s);
    tlGroup->setKeyField(u"id"_s);
    tlGroup->setParentField(u"parent_id"_s);
    tlGroup->view()->setHeaderHidden(true);
    auto *groupsLayout = new QVBoxLayout(pnlGroups->content());
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->addWidget(tlGroup);

    pnlFilters = SidePanel(spActions, u"pnlFilters"_s, ProgramRegistryKey + u"\\Contacts\\Filters"_s);
    pnlFilters->setOpenHeight(220);
    auto *filterLayout = new QVBoxLayout(pnlFilters->content());
    filterLayout->setContentsMargins(0, 0, 0, 0);
    // The caller's filter is reparented into the panel, so Qt deletes it together with the panel.
    // The destructor can still save it because child widgets go after the destructor body has run.
    if (m_filter) {
        m_filter->setParent(pnlFilters->content());
        filterLayout->addWidget(m_filter);
        // Exceptions must not escape into Qt's event loop, so the handler runs inside runGuarded;
        // guarded does the same for the menu actions below.
        m_filter->OnApply = [this] { morvane::runGuarded([this] { ApplyFilter(); }); };
        m_filter->show();
    }
    pnlReports = SidePanel(spActions, u"pnlReports"_s, key + u"\\Reports"_s);
    pnlReports->setOpenHeight(90);
    spActions->addWidget(pnlGantt);
    spActions->addWidget(pnlEmail);
    spActions->addWidget(pnlGroups);
    spActions->addWidget(pnlFilters);
    spActions->addWidget(pnlReports);
    // The group panel takes the spare height of the side bar, while the other added panels get no
    // stretch factor here.
    spActions->setStretchFactor(spActions->indexOf(pnlGroups), 1);
    // Report links are optional: a failure is logged and the rest of the frame is still built.
    try {
        fmReports = TfmChapterReport::CreateForChapter(pnlReports->content(), {}, 7);
    } catch (const std::exception &e) {
        qWarning() << "report links not shown:" << e.what();
    }

    // The group tree: private groups bold, the root navy and bold.
    tlGroup->setCellStyleHook(
        [this](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            const DataSet *list = tlGroup->dataSet();
            if (!list || cell.sourceRow < 0)
                return;
            // The root test comes first, so a row that is both root and private is drawn navy and
            // bold, not just bold.
            if (flagSet(list->valueAt(cell.sourceRow, list->field(u"IsRoot"_s).index()))) {
                style.textColor = QColor(0, 0, 128);
                style.font.setBold(true);
            } else if (flagSet(list->valueAt(cell.sourceRow, list->field(u"IsPrivate"_s).index()))) {
                style.font.setBold(true);
            }
        });
    ShowGroupMemberCounts(tlGroup);
    pmGroup = new QMenu(this);
    pmGroup->setObjectName(u"pmGroup"_s);
    miAddGroup = pmGroup->addAction(QString(), this, morvane::guarded([this] { AddGroup(); }));
    miAddGroup->setShortcut(QKeySequence(Qt::Key_Insert));
    miEditGroup = pmGroup->addAction(QString(), this, morvane::guarded([this] { EditGroup(); }));
    miEditGroup->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Return));
    miDeleteGroup = pmGroup->addAction(QString(), this, morvane::guarded([this] { DeleteGroup(); }));
    miDeleteGroup->setShortcut(QKeySequence(Qt::Key_Delete));
    pmGroup->addSeparator();
    miRefreshGroups = pmGroup->addAction(QString(), this, morvane::guarded([this] { RefreshGroups(); }));
    miRefreshGroups->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    // The shortcuts work while the tree or a child of it has the focus. Insert and Delete also
    // have a meaning in the tab grids, and a window-wide shortcut would compete with the key
    // handling in eventFilter.
    for (QAction *action : pmGroup->actions())
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Qt fires a shortcut for an action that belongs to a widget in use, so the tree gets the
    // actions too and the keys work while the menu is closed.
    tlGroup->addActions(pmGroup->actions());
    tlGroup->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlGroup->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        UpdateButtons();
        pmGroup->popup(tlGroup->view()->viewport()->mapToGlobal(pos));
    });
    connect(tlGroup, &morvane::grid::GridControl::focusedRowChanged, this,
            morvane::guarded([this] { GroupChanged(); }));
    // Both the drop check and the drop itself look at the target group and ignore the row keys
    // that come with the drag.
    tlGroup->setRowsDropCheck(
        [this](const QVariantList &, const QVariant &targetKey) { return CanDropOnGroup(targetKey); });
    connect(tlGroup, &morvane::grid::DataTreeList::rowsDropped, this,
            morvane::guarded(
                [this](const QVariantList &, const QVariant &targetKey) { DropEventsOnGroup(targetKey); }));
    // A group moves under another (never a copy, whatever key is held): the private ones, or any
    // for an administrator.
    tlGroup->setNodeMoveEnabled(true);
    // The check looks at the group being moved and ignores the new parent. The root is refused
    // even for an administrator, and so is a key without a row in the data set.
    tlGroup->setNodeMoveCheck([this](const QVariant &key, const QVariant &) {
        const DataSet *list = tlGroup->dataSet();
        const int row = tlGroup->sourceRowOf(tlGroup->nodeOfKey(key));
        if (!list || row < 0 || flagSet(list->valueAt(row, list->field(u"IsRoot"_s).index())))
            return false;
        return CurrentUserIsAdmin || flagSet(list->valueAt(row, list->field(u"IsPrivate"_s).index()));
    });
    tlGroup->setMoveErrorHandler([](std::exception_ptr error) { morvane::reportError(std::move(error)); });

    // The tabs of the focused campaign under the list.
    auto *split = new QSplitter(Qt::Vertical, tsMain);
    split->setObjectName(u"spDetail"_s);
    // replaceWidget hands back the old layout item, which the caller must delete; the panel itself
    // lives on and moves into the splitter in the next step. The order matters: once reparented,
    // the panel would have left the layout and there would be nothing to replace.
    delete tsMain->layout()->replaceWidget(pnlGridAndButtons, split);
    split->addWidget(pnlGridAndButtons);
    wpDetail = new TWebPanel(split);
    wpDetail->setObjectName(u"wpDetail"_s);
    wpDetail->setRegistryPath(ProgramRegistryKey + u"\\Marketing\\Details"_s);
    wpDetail->setStoreToRegistry(true);
    wpDetail->setAlignClient(true);
    split->addWidget(wpDetail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // The list starts with 380 of 700 parts, about 54 percent of the height. The stretch factors 3
    // and 2 share out later changes in size.
    split->setSizes({380, 320});
    pcDetail = new TWebPageControl(wpDetail->content());
    pcDetail->setObjectName(u"pcDetail"_s);
    auto *detailLayout = new QVBoxLayout(wpDetail->content());
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(pcDetail);
    const QString gridKey = key + u'\\';
    tsAddInfo = AddDetailSheet(pcDetail, u"tsAddInfo"_s);
    tsTeam = AddDetailSheet(pcDetail, u"tsTeam"_s);
    grdTeam = AddTabGrid(tsTeam, u"grdTeam"_s, gridKey + u"grdTeam"_s);
    auto team =
        AddTabButtons(tsTeam, {u"btnAddTeam"_s, u"btnDeleteTeam"_s, u"btnCopyTeam"_s, u"btnEditTeam"_s});
    // The indexes follow the order of the names in the call above. Reordering those names without
    // this line would swap the buttons' actions.
    btnAddTeam = team[0], btnDeleteTeam = team[1], btnCopyTeam = team[2], btnEditTeam = team[3];
    tsProduct = AddDetailSheet(pcDetail, u"tsProduct"_s);
    grdProduct = AddTabGrid(tsProduct, u"grdProduct"_s, ProgramRegistryKey + u"\\fmMArketing\\grdProduct"_s);
    auto products = AddTabButtons(
        tsProduct, {u"btnAddProduct"_s, u"btnDeleteProduct"_s, u"btnCopyProduct"_s, u"btnEditProduct"_s});
    btnAddProduct = products[0], btnDeleteProduct = products[1], btnCopyProduct = products[2],
    btnEditProduct = products[3];
    tsSubject = AddDetailSheet(pcDetail, u"tsSubject"_s);
    grdObjects = AddTabGrid(tsSubject, u"grdObjects"_s, gridKey + u"grdObjects"_s);
    grdObjects->setCellStyleHook(
        [](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            // The stripe colour goes in first and the worker test afterwards changes the text
            // colour alone, so a worker's row keeps its stripe and turns navy.
            GetGridStripeColor(cell, style);
            const DataSet *ds = cell.grid->dataSet();
            const morvane::db::Field *worker = ds ? ds->findField(u"IsWorker"_s) : nullptr;
            if (worker && cell.sourceRow >= 0 && ds->valueAt(cell.sourceRow, worker->index()).toInt() == 1)
                style.textColor = QColor(0, 0, 128);
        });
    auto objects = AddTabButtons(tsSubject, {u"btnAddObject"_s, u"btnDeleteObject"_s});
    btnAddObject = objects[0], btnDeleteObject = objects[1];
    tsTask = AddDetailSheet(pcDetail, u"tsTask"_s);
    // This layout is kept under the fmSales path, not under the frame's own key, so a grid
    // elsewhere that uses the same path shares the widths and order.
    grdTask = AddTabGrid(tsTask, u"grdTask"_s, ProgramRegistryKey + u"\\fmSales\\grdTask"_s);
    grdTask->setColumnTag(u"EndDateTime"_s, 1);
    grdTask->setColumnTag(u"StartDateTime"_s, 1);
    // The order decides which colour wins: GetTaskRowColor runs last and can override the stripe.
    grdTask->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        GetTaskRowColor(cell, style);
    });
    tsStage = AddDetailSheet(pcDetail, u"tsStage"_s);
    grdStage = AddTabGrid(tsStage, u"grdStage"_s, gridKey + u"grdStage"_s);
    auto stages =
        AddTabButtons(tsStage, {u"btnAddStage"_s, u"btnDeleteStage"_s, u"btnCopyStage"_s, u"btnEditStage"_s});
    btnAddStage = stages[0], btnDeleteStage = stages[1], btnCopyStage = stages[2], btnEditStage = stages[3];
    for (DataGrid *grid : {grdTeam, grdProduct, grdStage})
        grid->setCellStyleHook(GetGridStripeColor);
    const TStageGanttPage ganttPage = AddStageGanttPage(
        pcDetail, 200,
        {TGanttLegend::Complete, TGanttLegend::InProgress, TGanttLegend::NotStarted, TGanttLegend::Fact});
    tsGantt = ganttPage.Sheet;
    GanttChart = ganttPage.Chart;
    shComplete = ganttPage.Complete;
    shInProgress = ganttPage.InProgress;
    shNotStarted = ganttPage.NotStarted;
    shFact = ganttPage.Fact;
    tsInvoice = AddDetailSheet(pcDetail, u"tsInvoice"_s);
    grdInvoice = AddTabGrid(tsInvoice, u"grdInvoice"_s, gridKey + u"grdInvoice"_s);
    grdInvoice->setCellStyleHook(GetInvoiceRowColor);
    tsGroup = AddDetailSheet(pcDetail, u"tsGroup"_s);
    grdGroup = AddTabGrid(tsGroup, u"grdGroup"_s, gridKey + u"grdGroup"_s);
    btnDeleteGroup = AddTabButtons(tsGroup, {u"btnDeleteGroup"_s})[0];
    tsFile = AddDetailSheet(pcDetail, u"tsFile"_s);
    tsDescription = AddDetailSheet(pcDetail, u"tsDescription"_s);
    tsRights = AddDetailSheet(pcDetail, u"tsRights"_s);
    // OnChange is connected further down, so choosing the first page here does not start
    // RefreshDetails before the data is ready.
    pcDetail->SetActivePage(tsSubject);

    // The frame is the parent of this query and of the invoice query. That frees them with the
    // frame and also marks them for reopenDetail, which binds the user's id in data sets whose
    // parent is the frame.
    qrTaskByEvent = new DataSet(this);
    qrTaskByEvent->setObjectName(u"qrTaskByEvent"_s);
    qrTaskByEvent->setReadOnly(true);
    qrInvoiceInEvent = new DataSet(this);
    qrInvoiceInEvent->setObjectName(u"qrInvoiceInEvent"_s);
    qrInvoiceInEvent->setReadOnly(true);
    // Dates are stored as text: typed, the tabs show them as every other list does.
    for (const QString &name : {u"StartDateTime"_s, u"EndDateTime"_s})
        qrTaskByEvent->addField(name, morvane::db::FieldType::DateTime);
    for (const QString &name : {u"InvoiceDate"_s, u"PaymentDate"_s})
        qrInvoiceInEvent->addField(name, morvane::db::FieldType::DateTime);

    // The go-to menus.
    miGotoResponsible = pmGrid->addAction(QString(), this, [this] {
        gotoFrom(dmMarketing->cdMarketingEvent, SectionId::Contacts, u"Responsible_id"_s);
    });
    const auto menu = [this](const char *name) {
        auto *m = new QMenu(this);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    // Items start without text. Retranslate finds them by object name and sets the caption, so a
    // new item also needs a row in its items table or it stays blank.
    const auto item = [this](QMenu *m, const char *name, std::function<void()> fn) {
        m->addAction(QString(), this, morvane::guarded(std::move(fn)))
            ->setObjectName(QString::fromLatin1(name));
    };
    pmTeam = menu("pmTeam");
    item(pmTeam, "miGotoTeamContact",
         [this] { gotoFrom(dmMarketing->cdEventTeam, SectionId::Contacts, u"Contact_id"_s); });
    item(pmTeam, "miGotoTeamCompany",
         [this] { gotoFrom(dmMarketing->cdEventTeam, SectionId::Companies, u"Company_id"_s); });
    pmProduct = menu("pmProduct");
    item(pmProduct, "miGotoProduct", [this] {
        const DataSet *ds = dmMarketing->cdProductInEvent;
        // Without a current product the id is 0 and the jump is skipped; so it is when the host
        // has set no ShowProduct handler.
        const qint64 id = hasRows(ds) ? ds->field(u"Product_id"_s).value().toLongLong() : 0;
        if (id > 0 && Host.ShowProduct)
            Host.ShowProduct(id);
    });
    pmObjects = menu("pmObjects");
    item(pmObjects, "miGotoObjectContact",
         [this] { gotoFrom(dmMarketing->cdEventMember, SectionId::Contacts, u"Contact_id"_s); });
    item(pmObjects, "miGotoObjectCompany",
         [this] { gotoFrom(dmMarketing->cdEventMember, SectionId::Companies, u"Company_id"_s); });
    pmTask = menu("pmTask");
    item(pmTask, "miGotoTask", [this] { gotoTask(); });
    item(pmTask, "miGotoTaskResponsible",
         [this] { gotoFrom(qrTaskByEvent, SectionId::Contacts, u"Manager_ID"_s); });
    item(pmTask, "miGotoTaskCompany",
         [this] { gotoFrom(qrTaskByEvent, SectionId::Companies, u"Company_id"_s); });
    item(pmTask, "miGotoTaskProject", [this] { gotoFrom(qrTaskByEvent, SectionId::Sales, u"Sale_id"_s); });
    item(pmTask, "miGotoTaskProcess",
         [this] { gotoFrom(qrTaskByEvent, SectionId::Processes, u"Process_ID"_s); });
    pmInvoice = menu("pmInvoice");
    item(pmInvoice, "miGotoInvoice", [this] { gotoInvoice(); });
    item(pmInvoice, "miGotoInvoiceCompany",
         [this] { gotoFrom(qrInvoiceInEvent, SectionId::Companies, u"Company_id"_s); });
    item(pmInvoice, "miGotoSupplier",
         [this] { gotoFrom(qrInvoiceInEvent, SectionId::Companies, u"SupplierCompany_id"_s); });
    item(pmInvoice, "miGotoInvoiceResponsible",
         [this] { gotoFrom(qrInvoiceInEvent, SectionId::Contacts, u"Responsible_id"_s); });
    item(pmInvoice, "miGotoInvoiceContact",
         [this] { gotoFrom(qrInvoiceInEvent, SectionId::Contacts, u"Contact_id"_s); });
    item(pmInvoice, "miGotoInvoiceProject",
         [this] { gotoFrom(qrInvoiceInEvent, SectionId::Sales, u"Sale_id"_s); });
    // Stages and groups are left out here, so those two grids get no go-to menu.
    const std::pair<DataGrid *, QMenu *> menus[] = {{grdTeam, pmTeam},
                                                    {grdProduct, pmProduct},
                                                    {grdObjects, pmObjects},
                                                    {grdTask, pmTask},
                                                    {grdInvoice, pmInvoice}};
    for (const auto &[grid, popup] : menus) {
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        // The init captures copy the two pointers, which outlive the loop. Copies are also needed
        // because C++17 does not let a lambda capture a structured binding by name.
        connect(grid->view(), &QWidget::customContextMenuRequested, this,
                [this, grid = grid, popup = popup](const QPoint &pos) {
                    // A right click with Shift, Ctrl or Alt held opens no menu.
                    if (QApplication::keyboardModifiers() != Qt::NoModifier)
                        return;
                    UpdateButtons();
                    popup->popup(grid->view()->viewport()->mapToGlobal(pos));
                });
    }
    // eventFilter recognises a grid by its view, so the filter goes on the view and not on the
    // grid around it. A new tab grid must be added both here and in the list there.
    for (DataGrid *grid : {grdTeam, grdProduct, grdObjects, grdTask, grdStage, grdInvoice, grdGroup})
        grid->view()->installEventFilter(this);
    connect(grdTask, &DataGrid::nodeDoubleClicked, this,
            [this] { morvane::runGuarded([this] { gotoTask(); }); });
    connect(grdInvoice, &DataGrid::nodeDoubleClicked, this,
            [this] { morvane::runGuarded([this] { gotoInvoice(); }); });
    // The table holds the addresses of the button members, so the handler reads the pointer at the
    // moment of the double click. Going through the button means a disabled Edit button also
    // blocks the double click.
    const std::pair<DataGrid *, TWebStyleButton **> editors[] = {
        {grdStage, &btnEditStage}, {grdTeam, &btnEditTeam}, {grdProduct, &btnEditProduct}};
    for (const auto &[grid, button] : editors)
        connect(grid, &DataGrid::nodeDoubleClicked, this, [button = button] {
            if ((*button)->isEnabled())
                (*button)->click();
        });
    // A click on the response column acts as a toggle. The test goes by field name, so it still
    // holds when the columns are reordered.
    connect(grdObjects->view(), &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (grdObjects->fieldNameOfColumn(index.column()).compare(u"HasResponse"_s, Qt::CaseInsensitive) == 0)
            morvane::runGuarded([this] { ToggleResponse(); });
    });

    // The list.
    SetMainDataSet(dmMarketing->cdMarketingEvent);
    // Row changes are ignored while a guard is set or the list is not in Browse state, as when it
    // is closed for a reload. UpdateWriteRight comes first, so CanWrite already belongs to the new
    // row when RefreshDetails ends in UpdateButtons.
    connect(grdData, &morvane::grid::GridControl::focusedRowChanged, this, [this] {
        if (RecountGuard || BuildGuard || events().state() != DataSetState::Browse)
            return;
        UpdateWriteRight();
        morvane::runGuarded([this] { RefreshDetails(); });
    });
    // Turning to another page refreshes too, because RefreshDetails works on the page control's
    // present state and not on all pages in advance.
    connect(pcDetail, &TCustomWebPageControl::OnChange, this,
            [this] { morvane::runGuarded([this] { RefreshDetails(); }); });
    connect(dxShowFact, &QCheckBox::toggled, this, [this] {
        morvane::runGuarded([this] { BuildGantt(); });
        SaveGanttOptions();
    });
    // The mail switches are kept as soon as they change.
    for (QCheckBox *box : {dxShowEditWindow, dxUseTemplate})
        connect(box, &QCheckBox::toggled, this, [this] { SaveGanttOptions(); });
    // Wires a button to a member function. The member pointer is copied into the handler, and the
    // call runs inside runGuarded like the other commands.
    const auto command = [this](QPushButton *button, auto fn) {
        connect(button, &QPushButton::clicked, this,
                [this, fn] { morvane::runGuarded([this, fn] { (this->*fn)(); }); });
    };
    command(lblSetEventStages, &TfmMarketing::SetEventStages);
    command(lblPrintGantt, &TfmMarketing::PrintGantt);
    command(lblSendEmail, &TfmMarketing::SendEmail);
    command(lblSendEmailToAll, &TfmMarketing::SendEmailToAll);
    command(btnAddStage, &TfmMarketing::AddStage);
    command(btnCopyStage, &TfmMarketing::CopyStage);
    command(btnEditStage, &TfmMarketing::EditStage);
    command(btnDeleteStage, &TfmMarketing::DeleteStages);
    command(btnAddTeam, &TfmMarketing::AddTeam);
    command(btnCopyTeam, &TfmMarketing::CopyTeam);
    command(btnEditTeam, &TfmMarketing::EditTeam);
    command(btnDeleteTeam, &TfmMarketing::DeleteTeam);
    command(btnAddProduct, &TfmMarketing::AddProduct);
    command(btnCopyProduct, &TfmMarketing::CopyProduct);
    command(btnEditProduct, &TfmMarketing::EditProduct);
    command(btnDeleteProduct, &TfmMarketing::DeleteProducts);
    command(btnAddObject, &TfmMarketing::AddObjects);
    command(btnDeleteObject, &TfmMarketing::DeleteObjects);
    command(btnDeleteGroup, &TfmMarketing::DeleteFromGroups);
    // In a scroll area mouse presses arrive at the viewport, so both the chart and its viewport
    // are watched; eventFilter turns either position into viewport coordinates.
    GanttChart->installEventFilter(this);
    GanttChart->viewport()->installEventFilter(this);

    // The plug-in pages of campaigns follow the section's own; then the user's order of the tabs.
    if (dmPlugin)
        dmPlugin->CreatePluginPages(psbCampaign, pcDetail);
    UsePageControlSettings(pcDetail, key + u"\\Pages"_s);
    pcDetail->installEventFilter(this);

    // Restoring a box emits toggled, which calls SaveGanttOptions. OptionsReady is set after the
    // reading, so the start-up values are not written back.
    readOptions();
    OptionsReady = true;
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    // Runs after the widgets exist, since it sets captions on nearly everything made above. The
    // class name is spelled out because a virtual call in a constructor would not reach a derived
    // override anyway.
    TfmMarketing::Retranslate();
    // Until now eventFilter passed events straight to the base class, because it compares against
    // grids and a chart that did not exist yet.
    m_constructed = true;
}

// Saves the filter, the group and the tab layouts one by one and logs each failure, so one failed
// write does not stop the next. An exception that left a destructor would end the program.
TfmMarketing::~TfmMarketing()
{
    if (m_filter) {
        QString why;
        if (!m_filter->SaveToFile(LastFilterPath, &why))
            qWarning() << "last campaign filter not saved:" << why;
    }
    try {
        WriteRegistryInteger(u"Marketing\\LastGroup"_s, u"Group_id"_s, int(LastGroupId));
    } catch (const std::exception &e) {
        qWarning() << "last campaign group not stored:" << e.what();
    }
    // Goes through the grids that m_tabColumns counts as opened; the others are not stored, which
    // leaves their saved layout as it was.
    for (DataGrid *grid : m_tabColumns.Opened()) {
        try {
            grid->storeLayout();
        } catch (const std::exception &e) {
            qWarning() << "tab grid layout not stored:" << e.what();
        }
    }
    // The slot is cleared if it still points here, since a newer frame may have taken it. Clearing
    // it now also hides this frame during the rest of its destruction, before QPointer would
    // notice.
    if (marketingFrame == this)
        marketingFrame = nullptr;
}

// Runs at the end of construction and again at each language change, so it may set texts but must
// not create anything.
void TfmMarketing::Retranslate()
{
    TfmInnerTemplate::Retranslate();
    lblFrameCaption->setText(msg(u"Campaigns"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    tsMain->SetCaption(msg(u"Data"_s));
    AddPrompt = msg(u"msgAddMarketingEvent"_s);
    EditPrompt = msg(u"msgEditMarketingEvent"_s);
    CopyPrompt = msg(u"msgCopyMarketingEvent"_s);
    DeletePrompt = msg(u"msgDelMarketingEvent"_s);
    // The leading space is part of the key given to msg here and in several captions below;
    // without it a different key would be looked up.
    pnlService->setCaption(msg(u" Service"_s));
    pnlGantt->setCaption(msg(u" Gantt diagram"_s));
    pnlEmail->setCaption(msg(u"E-mail"_s));
    pnlGroups->setCaption(msg(u"Groups"_s));
    pnlFilters->setCaption(msg(u" Filter"_s));
    pnlReports->setCaption(msg(u" Reports"_s));
    lblSetEventStages->setText(msg(u"Set event stages"_s));
    dxShowFact->setText(msg(u"Show fact data"_s));
    lblPrintGantt->setText(msg(u"Print diagram"_s));
    lblSendEmail->setText(msg(u"Send e-mail"_s));
    dxShowEditWindow->setText(msg(u"Display message edit window"_s));
    dxUseTemplate->setText(msg(u"Use message template"_s));
    lblSendEmailToAll->setText(msg(u"Send e-mail to all objects"_s));
    miAddGroup->setText(msg(u"Add group"_s));
    miEditGroup->setText(msg(u"Edit group"_s));
    miDeleteGroup->setText(msg(u"Delete group"_s));
    miRefreshGroups->setText(msg(u"Refresh"_s));
    miGotoResponsible->setText(msg(u"Go to responsible..."_s));
    const std::pair<TWebTabSheet *, const char16_t *> tabs[] = {{tsAddInfo, u"dProfile"},
                                                                {tsTeam, u"dTeam"},
                                                                {tsProduct, u"dProduct"},
                                                                {tsSubject, u"dInfluenceObject"},
                                                                {tsTask, u"dTasks"},
                                                                {tsStage, u"dStage"},
                                                                {tsGantt, u"dGanttDiagram"},
                                                                {tsInvoice, u"dInvoice"},
                                                                {tsGroup, u"dGroup"},
                                                                {tsFile, u"dFile"},
                                                                {tsDescription, u"dDescription"},
                                                                {tsRights, u"dAccess"}};
    for (const auto &[tab, caption] : tabs)
        tab->SetCaption(msg(QString::fromUtf16(caption)));
    for (TWebStyleButton *button : {btnAddTeam, btnAddProduct, btnAddStage, btnAddObject})
        button->setText(msg(u"Add..."_s));
    for (TWebStyleButton *button :
         {btnDeleteTeam, btnDeleteProduct, btnDeleteStage, btnDeleteObject, btnDeleteGroup})
        button->setText(msg(u"Delete..."_s));
    for (TWebStyleButton *button : {btnCopyTeam, btnCopyProduct, btnCopyStage})
        button->setText(msg(u"Copy..."_s));
    for (TWebStyleButton *button : {btnEditTeam, btnEditProduct, btnEditStage})
        button->setText(msg(u"Edit..."_s));
    const std::pair<const char *, const char16_t *> items[] = {
        {"miGotoTeamContact", u"Go to contact..."},
        {"miGotoTeamCompany", u"Go to company..."},
        {"miGotoProduct", u"Go to product ..."},
        {"miGotoObjectContact", u"Go to contact..."},
        {"miGotoObjectCompany", u"Go to company..."},
        {"miGotoTask", u"Go to task..."},
        {"miGotoTaskResponsible", u"Go to responsible..."},
        {"miGotoTaskCompany", u"Go to company..."},
        {"miGotoTaskProject", u"Go to project..."},
        {"miGotoTaskProcess", u"Go to process..."},
        {"miGotoInvoice", u"Go to invoice..."},
        {"miGotoInvoiceCompany", u"Go to company..."},
        {"miGotoSupplier", u"Go to supplier company..."},
        {"miGotoInvoiceResponsible", u"Go to responsible..."},
        {"miGotoInvoiceContact", u"Go to contact..."},
        {"miGotoInvoiceProject", u"Go to project..."}};
    // Each menu action is matched to its caption by object name. An action with no row in the
    // table keeps its present text.
    for (QMenu *popup : {pmTeam, pmProduct, pmObjects, pmTask, pmInvoice})
        for (QAction *action : popup->actions())
            for (const auto &[name, text] : items)
                if (action->objectName() == QString::fromLatin1(name))
                    action->setText(msg(QString::fromUtf16(text)));
    const std::pair<const char *, const char16_t *> legend[] = {{"lblComplete", u" ganttComplete:"},
                                                                {"lblInProgress", u" ganttIn progress:"},
                                                                {"lblNotStarted", u" ganttNot started:"},
                                                                {"lblFact", u" ganttActual work: "}};
    // The legend labels were made along with the Gantt page and have no members here, so they are
    // looked up by name; one that is not found is skipped.
    for (const auto &[name, text] : legend)
        if (auto *label = tsGantt->findChild<QLabel *>(QString::fromLatin1(name)))
            label->setText(msg(QString::fromUtf16(text)));
    // Headings are renewed where columns have already been laid out. On the call from the
    // constructor the list has none yet, and BuildMarketingEventSql lays them out at its first
    // opening.
    if (m_listLaidOut)
        HeadListColumns(*grdData, eventListLayout());
    for (DataGrid *grid : m_tabColumns.Headed())
        HeadListColumns(*grid, layoutOf(grid));
}

// Restores the three display switches. A missing key or value leaves the box as it stands, and a
// registry error is logged without stopping the frame.
void TfmMarketing::readOptions()
{
    // Setting a box emits toggled, and SaveGanttOptions writes all three boxes at once. Without
    // this flag, ticking dxShowFact could store the default true of dxShowEditWindow over a saved
    // false before that value had been read.
    OptionsLoading = true;
    try {
        morvane::registry::Registry &registry = ProgramRegistry();
        if (registry.keyExists(GanttKey)) {
            TOpenRegistryKey key(registry, GanttKey);
            dxShowFact->setChecked(
                ReadSettingBool(registry, u"ShowFactOnGantt"_s).value_or(dxShowFact->isChecked()));
            dxShowEditWindow->setChecked(
                ReadSettingBool(registry, u"dxShowEditWindow"_s).value_or(dxShowEditWindow->isChecked()));
            dxUseTemplate->setChecked(
                ReadSettingBool(registry, u"dxUseTemplate"_s).value_or(dxUseTemplate->isChecked()));
        }
    } catch (const std::exception &e) {
        qWarning() << "campaign display options not read:" << e.what();
    }
    // Also reached after an error, since the handler above does not rethrow; otherwise later
    // changes by the user would not be stored.
    OptionsLoading = false;
}

// Writes all three switches whichever one changed. It does nothing before the first reading is
// over or while readOptions is setting the boxes.
void TfmMarketing::SaveGanttOptions()
{
    if (!OptionsReady || OptionsLoading)
        return;
    try {
        morvane::registry::Registry &registry = ProgramRegistry();
        TOpenRegistryKey key(registry, GanttKey);
        key->writeBool(u"ShowFactOnGantt"_s, dxShowFact->isChecked());
        key->writeBool(u"dxShowEditWindow"_s, dxShowEditWindow->isChecked());
        key->writeBool(u"dxUseTemplate"_s, dxUseTemplate->isChecked());
    } catch (const std::exception &e) {
        qWarning() << "campaign display options not stored:" << e.what();
    }
}

// Handles the keys of the tab grids, presses on the Gantt chart and the context menu of the page
// tabs. Returning true ends the event here; the rest goes to the base class.
bool TfmMarketing::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_constructed)
        return TfmInnerTemplate::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Gives the tab grid whose view received the key, or null when the key came from another
        // watched object, which then skips the grid shortcuts.
        const auto gridOf = [&]() -> DataGrid * {
            for (DataGrid *grid : {grdTeam, grdProduct, grdObjects, grdTask, grdStage, grdInvoice, grdGroup})
                if (watched == grid->view())
                    return grid;
            return nullptr;
        };
        if (DataGrid *grid = gridOf()) {
            // Clicks the button if it is enabled and reports the key as handled either way, so a
            // key whose command is not allowed does not go on to the grid.
            const auto press = [](TWebStyleButton *button) {
                if (button && button->isEnabled())
                    button->click();
                return true;
            };
            if (key->key() == Qt::Key_A && key->modifiers() == Qt::ControlModifier) {
                grid->selectAll();
                return true;
            }
            if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
                morvane::runGuarded([grid] { RefreshGridKeepPosition(grid); });
                return true;
            }
            const bool altEnter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                                  key->modifiers() == Qt::AltModifier;
            // Alt+Enter and Insert work on the stage and team grids; on the other grids these keys
            // fall through to the base class.
            if (grid == grdStage || grid == grdTeam) {
                if (altEnter)
                    return press(grid == grdStage ? btnEditStage : btnEditTeam);
                if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier)
                    return press(grid == grdStage ? btnAddStage : btnAddTeam);
            }
            // Delete clicks the tab's own button, so the button's enabled state applies to the key
            // as well. Tasks, invoices and groups have no branch here and the key goes on.
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
                if (grid == grdStage)
                    return press(btnDeleteStage);
                if (grid == grdTeam)
                    return press(btnDeleteTeam);
                if (grid == grdProduct)
                    return press(btnDeleteProduct);
                if (grid == grdObjects)
                    return press(btnDeleteObject);
            }
        }
    }
    if ((watched == GanttChart || watched == GanttChart->viewport()) &&
        event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // GanttClicked expects viewport coordinates. If the viewport begins at (1,1) inside
            // the chart, a press at (10,10) on the chart becomes (9,9), while a press on the
            // viewport is already right. The event is not consumed, so the chart still gets it.
            const QPoint point = watched == GanttChart
                                     ? GanttChart->viewport()->mapFrom(GanttChart, mouse->pos())
                                     : mouse->pos();
            morvane::runGuarded([this, point] { GanttClicked(point); });
        }
    }
    if (watched == pcDetail && event->type() == QEvent::ContextMenu) {
        const auto *menu = static_cast<QContextMenuEvent *>(event);
        ShowPageControlMenu(menu->globalPos().x(), menu->globalPos().y(), pcDetail,
                            RegistryKey() + u"\\Pages"_s);
        return true;
    }
    return TfmInnerTemplate::eventFilter(watched, event);
}

// Tests the data module before the list, which makes it the guard for events() in CurrentId and
// LocateEvent.
bool TfmMarketing::HasEvents() const
{
    return dmMarketing && hasRows(dmMarketing->cdMarketingEvent);
}

// An invalid QVariant stands for no campaign. It converts to 0 with toLongLong, and RefreshDetails
// and reopenDetail treat 0 as nothing to show.
QVariant TfmMarketing::CurrentId() const
{
    return HasEvents() ? events().field(u"id"_s).value() : QVariant();
}

// Reads a field of the current group. Without one the result is an invalid QVariant, which flagSet
// takes as not set and toLongLong turns into 0.
QVariant TfmMarketing::groupValue(const QString &field) const
{
    const DataSet &list = groups();
    return hasRows(&list) ? list.field(field).value() : QVariant();
}

// Opens the groups and loads the first campaign list. It can be called again: an open group list
// is neither reopened nor moved, and a tree that is already attached is not set up twice.
void TfmMarketing::Start(qint64 startGroupId)
{
    DataSet &list = groups();
    if (!list.isActive()) {
        list.setParam(u"Contact_id"_s, CurrentUserId);
        dmMarketing->Open(list);
        // Falls back to the root when no start group was asked for or the stored one is no longer
        // in the list.
        if (startGroupId == 0 || !list.locate(u"id"_s, startGroupId))
            list.locate(u"IsRoot"_s, 1);
    }
    if (tlGroup->dataSet() != &list) {
        tlGroup->setDataSet(&list);
        const QAbstractItemModel *model = tlGroup->view()->model();
        const int name = tlGroup->columnOfField(u"Name"_s);
        // Hides every column but Name. If the tree has no model yet, the loop does nothing.
        for (int column = 0; model && column < model->columnCount(); ++column)
            tlGroup->view()->setColumnHidden(column, column != name);
        if (name >= 0)
            tlGroup->view()->setTreePosition(name);
        ExpandTreeToLevel(tlGroup, 2);
    }
    dsMain->setEnabled(true);
    // The filter is loaded while the guards still hold, so restoring its conditions causes no
    // reload of its own.
    if (m_filter && QFileInfo::exists(LastFilterPath))
        m_filter->LoadFromFile(LastFilterPath);
    // Must be set before GroupChanged below, which asks the filter to load the condition of the
    // current group.
    if (m_filter)
        m_filter->GroupDataSet = &list;
    // Attaching and positioning the tree above can report a focus change. GroupChanged returns
    // until this flag is set, so the campaigns are read once, by the explicit call below.
    m_groupsReady = true;
    BuildGuard = false;
    GroupChanged();
}

// The order counts: the group's filter is loaded first because BuildMarketingEventSql reads the
// condition from it, and the details come after the list they belong to.
void TfmMarketing::GroupChanged()
{
    if (!m_filter || !m_groupsReady)
        return;
    m_filter->LoadGroupFilter();
    UpdateGroupHint();
    BuildMarketingEventSql();
    RefreshDetails();
    UpdateButtons();
    // Set after the build, which compares it with the current group to see whether a reload is
    // due; set earlier, that comparison would always match. The destructor stores the value for
    // the next start.
    LastGroupId = groupValue(u"id"_s).toLongLong();
}

// The root and an empty tree have no target to show, so their old hint is removed.
void TfmMarketing::UpdateGroupHint()
{
    if (!hasRows(&groups()) || flagSet(groupValue(u"IsRoot"_s))) {
        tlGroup->setToolTip(QString());
        return;
    }
    tlGroup->setToolTip(u"Цель: "_s + groupValue(u"Target"_s).toString() + u"\n\r"_s + u"Целевая группа: "_s +
                        groupValue(u"TargetSegment"_s).toString());
}

// Unlike GroupChanged it does not load the group's filter again, which would replace the
// conditions the user has just entered.
void TfmMarketing::ApplyFilter()
{
    BuildMarketingEventSql();
    RefreshDetails();
}

// Puts the list statement together from the base text and up to three conditions: filter, read
// rights and group. For a user without administrator rights, with filter X in an ordinary group 7,
// that is WHERE (X) AND rights AND group membership, with GROUP_ID bound to 7. An administrator at
// the root without a filter gets the bare base statement.
void TfmMarketing::BuildMarketingEventSql()
{
    if (BuildGuard || !dmMarketing)
        return;
    QString sql = dmMarketing->MarketingEventBaseSql;
    // Holds the word that comes before the next condition: WHERE until one has been added, AND
    // after that, so each part can be missing.
    QString joiner = u"WHERE "_s;
    morvane::db::Params params;
    if (m_filter) {
        // The conditions on screen are the ones being applied now, so Apply is switched off even
        // if the list turns out to need no reload.
        m_filter->btnApply->setEnabled(false);
        const morvane::filter::SqlCondition condition = m_filter->GetFilterSql();
        if (!condition.text.trimmed().isEmpty()) {
            // The brackets keep an OR in the filter to itself. Without them X OR Y AND rights
            // would let rows that match X through without the rights test.
            sql += u" WHERE ("_s + condition.text + u')';
            // This replaces the whole parameter set, so it has to come before the user's and the
            // group's ids are inserted.
            params = condition.params;
            joiner = u" AND "_s;
        }
    }
    if (!CurrentUserIsAdmin) {
        sql += u' ' + joiner + eventRightsClause;
        // The rights condition names this parameter twice, for the user's own right and for the
        // right through a group; the one value serves both.
        params.insert(u"Contact_id"_s, CurrentUserId);
        joiner = u" AND "_s;
    }
    const DataSet &list = groups();
    qint64 groupId = 0;
    if (hasRows(&list)) {
        groupId = list.field(u"id"_s).value().toLongLong();
        // The root shows campaigns of all groups, and a group marked IsFiltered is not limited by
        // membership, so neither gets this condition. The group's id is still remembered for the
        // comparison below.
        if (!flagSet(list.field(u"IsRoot"_s).value()) && !flagSet(list.field(u"IsFiltered"_s).value())) {
            sql += u' ' + joiner +
                   u" xr_MarketingEvent.id in (Select MarketingEvent_id FROM xr_EventInGroup WHERE "
                   u"MarketingGroup_id = "
                   u":GROUP_ID)"_s;
            params.insert(u"GROUP_ID"_s, groupId);
        }
    }
    // The statement and the values it binds decide whether the list must be read again.
    QString text = sql;
    // Adds a line such as GROUP_ID=7 for each value. Two ordinary groups give the same statement,
    // and these lines are what tells them apart.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        text += u'\n' + it.key() + u'=' + it.value().toString();
    DataSet &campaigns = events();
    // A closed list is read even when nothing changed. The group is compared too, because two
    // groups can lead to the same text, for example the root and a filtered group without a
    // condition.
    if (campaigns.isActive() && text == LastListSql && groupId == LastGroupId)
        return;
    // Read before the list closes, since the current row is lost then; after the reload it serves
    // to return to the same campaign.
    const QVariant remembered = CurrentId();
    {
        // The controls stay quiet between closing and opening. The local struct switches them on
        // again even if Open throws, and the block ends before the search for the old row, so the
        // grid follows that move.
        campaigns.disableControls();
        struct Enable
        {
            DataSet &list;
            ~Enable() { list.enableControls(); }
        } enable{campaigns};
        campaigns.close();
        campaigns.clearParams();
        campaigns.setSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            campaigns.setParam(it.key(), it.value());
        // Counts real reloads; calls that returned above leave it unchanged.
        ++ReloadCount;
        dmMarketing->Open(campaigns);
    }
    // Remembered after a successful opening. If Open throws, the old text stays and the next call
    // with the same filter tries again.
    LastListSql = text;
    LastGroupId = groupId;
    // The columns are laid out at the first opening and not again, so later reloads keep what the
    // user has changed in them.
    if (!m_listLaidOut) {
        m_listLaidOut = true;
        ShowListColumns(*grdData, eventListLayout());
    }
    if (!remembered.isNull())
        campaigns.locate(u"id"_s, remembered);
    // The row may have changed while the list was closed or the guards held, so the right is
    // worked out again for wherever the list now stands.
    UpdateWriteRight();
}

// Tries the data set first and asks the grid if that fails. An id of 0 or less and an empty list
// give false without a search.
bool TfmMarketing::LocateEvent(qint64 id)
{
    return HasEvents() && id > 0 && (events().locate(u"id"_s, id) || grdData->locate(id));
}

// Brings a campaign into view. An id of 0 or less counts as done, since there is nothing to look
// for.
bool TfmMarketing::ShowEvent(qint64 id)
{
    if (id <= 0)
        return true;
    if (LocateEvent(id))
        return true;
    // The campaign may lie outside the current group, so the root is chosen, the list rebuilt and
    // the search repeated. The filter and the read rights still apply there, so it can fail again
    // and the user is told.
    if (groups().isActive() && groups().locate(u"IsRoot"_s, 1)) {
        GroupChanged();
        if (LocateEvent(id))
            return true;
    }
    MessageDlgEx(msg(u"msgRecordNotFound_FilterExists"_s), mtWarning, {mbOK}, 0, mbOK);
    return false;
}

// Works out CanWrite for the focused campaign. Administrators have it without a lookup, even on an
// empty list; for others an empty list means no right.
void TfmMarketing::UpdateWriteRight()
{
    if (CurrentUserIsAdmin) {
        CanWrite = true;
        return;
    }
    CanWrite = HasEvents() && eventMayWrite(CurrentId().toLongLong());
}

// A right of 1 is not enough to write, 2 is. Without the administration module other users get
// false.
bool TfmMarketing::eventMayWrite(qint64 eventId) const
{
    return CurrentUserIsAdmin ||
           (dmAdmin && dmAdmin->GetRecordRight(u"xr_admMarketingEventRight"_s, eventId, CurrentUserId) > 1);
}

// Refreshes the caption and the page in front for the focused campaign. It returns early unless
// the list is in Browse state, so a closed list or a row being edited leaves the tabs alone.
void TfmMarketing::RefreshDetails()
{
    if (!dmMarketing || events().state() != DataSetState::Browse)
        return;
    // Override cursors form a stack, so each one set needs one restore. The local struct sees to
    // it on both returns and on an exception.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        TfmMarketing *frame;
        ~Restore()
        {
            QApplication::restoreOverrideCursor();
            // Buttons are updated on the way out, however the refresh ended. The guard is needed
            // because an exception from a destructor while another is under way would end the
            // program.
            morvane::runGuarded([this] { frame->UpdateButtons(); });
        }
    } restore{this};
    QString name = HasEvents() ? events().field(u"Name"_s).asString() : QString();
    wpDetail->setCaption(u' ' + msg(u"History:"_s) + u' ' + name);
    const qint64 id = CurrentId().toLongLong();
    QString selected;
    if (HasEvents())
        JoinSelectedFieldValues(grdData, u"id"_s, u","_s, QString(), false, selected);
    // The plug-in module is asked first. If it reports the page in front as its own, the built-in
    // pages are left untouched; otherwise fillDetailPage takes over.
    if (dmPlugin && dmPlugin->RefreshPluginPage(psbCampaign, int(id), selected, pcDetail))
        return;
    fillDetailPage(id);
}

// Reads one tab's list for the given campaign and shows it in its grid. The statement of each data
// set passed in must take the campaign as Event_id.
void TfmMarketing::reopenDetail(DataSet *ds, DataGrid *grid, qint64 id)
{
    ds->disableControls();
    // Switches the controls on again when the function ends, also if OpenList throws, so the grid
    // does not stay frozen.
    struct Enable
    {
        DataSet *ds;
        ~Enable() { ds->enableControls(); }
    } enable{ds};
    ds->close();
    // With id 0 the data set stays closed, so an empty campaign list does not leave the rows of
    // the former campaign in the tab.
    if (id > 0) {
        ds->clearParams();
        ds->setParam(u"Event_id"_s, id);
        // The frame's own lists bind the user here; the store's bind him as they open.
        if (ds->parent() == this && ds->sql().contains(u":Contact_id"_s, Qt::CaseInsensitive))
            ds->setParam(u"Contact_id"_s, CurrentUserId);
        OpenList(*dmConnection, *ds);
    }
    // Attached at the first use and left alone afterwards, so a repeated refresh does not set the
    // grid up again.
    if (grid->dataSet() != ds)
        grid->setDataSet(ds);
    // Comes after the data set is attached, because the columns to show and head are those of that
    // data set.
    m_tabColumns.Show(*grid, layoutOf(grid));
}
