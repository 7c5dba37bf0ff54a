/*
 * Runs the contacts section: a tree of groups, a filter and reports beside the contact list, with
 * detail pages under it. OpenGroups has to open the groups first; RefreshContactList does nothing
 * until they are active. Focusing a group reaches groupChanged, which loads that group's filter
 * and lets RefreshContactList build the query and reopen dmMain->cdContact. A new row in the list
 * then settles CanWrite, the detail pages and the buttons. Adding, copying and editing share
 * EditDialog and a follow-up that stores phones and additional fields with the contact, while
 * afterDialog does what must wait until the save is over. Mail, tasks, calls and navigation are
 * callbacks, and their commands stay disabled while these are unset.
 */
#include "ContactPersonFrame.h"

#include "AddInfoInnerFrame.h"
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "ChapterReportFrame.h"
#include "ConnectionDataModule.h"
#include "ContactPersonEdit.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DataTreeList.h"
#include "DbError.h"
#include "EditTemplate.h"
#include "Error.h"
#include "Field.h"
#include "FilterFrameTemplate.h"
#include "GroupEdit.h"
#include "ListLayouts.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "PluginDataModule.h"
#include "PluginInterface.h"
#include "Registry.h"
#include "RegistryRoutines.h"
#include "ReportDataModule.h"
#include "RichFrame.h"
#include "ServicePageControlRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

// Each panel gets its own key under the section's registry path, made from its object name without
// the first three letters: "pnlGroups" gives "Groups". Renaming a panel therefore changes its key,
// and a name without that prefix would lose real letters.
TWebPanel *sidePanel(QWidget *parent, const QString &name)
{
    auto *panel = new TWebPanel(parent);
    panel->setObjectName(name);
    panel->setRegistryPath(TfmContact::RegistryPath + u'\\' + name.mid(3));
    panel->setCanClose(true);
    panel->setOpened(true);
    return panel;
}

TWebStyleButton *actionButton(QWidget *parent, QLayout *layout, const QString &name)
{
    auto *button = new TWebStyleButton(parent);
    button->setObjectName(name);
    layout->addWidget(button);
    return button;
}

// Hourglass and disabled controls for the work of one scope, restored whatever happens.
class TBusyList
{
public:
    // Accepts a null list, in which case only the cursor changes. Both the cursor override and
    // disableControls need exactly one matching call in the destructor, so the object must be a
    // named local: an unnamed one would be undone at the end of its statement.
    explicit TBusyList(DataSet *list) : m_list(list)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (m_list)
            m_list->disableControls();
    }
    ~TBusyList()
    {
        if (m_list)
            m_list->enableControls();
        QApplication::restoreOverrideCursor();
    }
    // A copy would enable the controls and restore the cursor a second time for a single start, so
    // copying is ruled out.
    TBusyList(const TBusyList &) = delete;
    TBusyList &operator=(const TBusyList &) = delete;

private:
    DataSet *m_list;
};

// Reads the flag fields of the groups. Null, as returned for an unknown group or a missing field,
// counts as not set, and so does any number other than 1.
bool isOne(const QVariant &value)
{
    return !value.isNull() && value.toInt() == 1;
}

} // namespace

// The order of construction matters: widgets first, then connections, data sets and settings, then
// the captions, and the page settings last. tsStatistics also serves as the mark that building has
// got far enough, since Retranslate and UpdateButtons stop early while it is null.
TfmContact::TfmContact(QWidget *owner) : TfmInnerTemplate(owner, u"fmContact"_s)
{
    // Actions.
    auto *actions = new QVBoxLayout(sbActions->widget());
    actions->setContentsMargins(4, 4, 4, 4);
    btnCall = actionButton(sbActions->widget(), actions, u"btnCall"_s);
    btnCreateTask = actionButton(sbActions->widget(), actions, u"btnCreateTask"_s);
    btnCreateNote = actionButton(sbActions->widget(), actions, u"btnCreateNote"_s);
    btnSendEmail = actionButton(sbActions->widget(), actions, u"btnSendEmail"_s);
    btnSendEmailToAll = actionButton(sbActions->widget(), actions, u"btnSendEmailToAll"_s);
    chShowEditWindow = new QCheckBox(sbActions->widget());
    chShowEditWindow->setObjectName(u"chShowEditWindow"_s);
    chShowEditWindow->setChecked(true);
    chUseTemplate = new QCheckBox(sbActions->widget());
    chUseTemplate->setObjectName(u"chUseTemplate"_s);
    actions->addWidget(chShowEditWindow);
    actions->addWidget(chUseTemplate);
    actions->addStretch(1);
    pnlActions->setOpenHeight(190);

    // Groups, filter and reports under the actions.
    auto *side = new QVBoxLayout(pnlAditionalMain->widget());
    side->setContentsMargins(0, 0, 0, 0);
    auto *spSide = new QSplitter(Qt::Vertical, pnlAditionalMain->widget());
    side->addWidget(spSide);
    pnlGroups = sidePanel(spSide, u"pnlGroups"_s);
    pnlGroups->setAlignClient(true);
    tlGroups = new morvane::grid::DataTreeList(pnlGroups->content());
    tlGroups->setObjectName(u"tlGroups"_s);
    tlGroups->setKeyField(u"id"_s);
    tlGroups->setParentField(u"parent_id"_s);
    tlGroups->view()->setHeaderHidden(true);
    auto *groupsLayout = new QVBoxLayout(pnlGroups->content());
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->addWidget(tlGroups);
    pnlFilters = sidePanel(spSide, u"pnlFilters"_s);
    pnlFilterHost = new QWidget(pnlFilters->content());
    pnlFilterHost->setObjectName(u"pnlFilterHost"_s);
    auto *filterLayout = new QVBoxLayout(pnlFilters->content());
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->addWidget(pnlFilterHost);
    new QVBoxLayout(pnlFilterHost);
    pnlFilterHost->layout()->setContentsMargins(0, 0, 0, 0);
    pnlFilters->setOpenHeight(220);
    pnlReports = sidePanel(spSide, u"pnlReports"_s);
    pnlReports->setOpenHeight(120);
    // The reports of the contacts section get the selected contacts.
    if (dmConnection) {
        // A failure to build the report links is only logged, so the rest of the section still
        // comes up without them.
        try {
            fmReports = TfmChapterReport::CreateForChapter(
                pnlReports->content(),
                [this] {
                    if (!dmReport)
                        return;
                    // Clearing first keeps parameters set for an earlier report out of this one.
                    // The filter is asked for when the callback runs, not when the panel is built,
                    // so it follows the selection of that moment.
                    dmReport->ClearReportParameters();
                    const TReportFilter filter = ReportFilter();
                    dmReport->SetReportParameter(u"Filter"_s, filter.filter);
                    dmReport->SetReportParameter(u"FilterText"_s, filter.filterText);
                    dmReport->SetReportParameter(u"Filter2"_s, QString());
                    dmReport->SetReportParameter(u"FilterText2"_s, QString());
                },
                2);
        } catch (const std::exception &e) {
            qWarning() << "report links not shown:" << e.what();
        }
    }
    spSide->addWidget(pnlGroups);
    spSide->addWidget(pnlFilters);
    spSide->addWidget(pnlReports);
    spSide->setStretchFactor(0, 1);
    dsGroups = new morvane::db::DataSource(this);

    // The tree draws: root navy and bold, private groups bold, member counts after the name.
    tlGroups->setCellStyleHook(
        [this](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            const DataSet *groups = tlGroups->dataSet();
            // The row is taken from the node being drawn, and the values are read by row number.
            // Painting therefore never moves the data set's current record, which the other
            // methods treat as the focused group.
            const int row = cell.node.isValid() ? tlGroups->sourceRowOf(cell.node) : -1;
            if (!groups || row < 0)
                return;
            const auto value = [&](const QString &name) {
                const morvane::db::Field *f = groups->findField(name);
                return f ? groups->valueAt(row, f->index()) : QVariant();
            };
            if (isOne(value(u"IsRoot"_s))) {
                style.textColor = QColor(0, 0, 128);
                style.font.setBold(true);
                // Returning here keeps the member count off the root; only the groups below it get
                // one.
                return;
            }
            if (isOne(value(u"IsPrivate"_s)))
                style.font.setBold(true);
            // A group named "Partners" with MemCount 12 is drawn as "Partners (12)". Null or 0
            // leaves the name alone. Only the drawn text changes, the field keeps the plain name.
            const int members = value(u"MemCount"_s).toInt();
            if (members > 0)
                style.text = style.text + u" ("_s + QString::number(members) + u')';
        });

    pmGroup = new QMenu(this);
    miAddGroup = pmGroup->addAction(QString(), this, &TfmContact::AddGroup);
    miEditGroup = pmGroup->addAction(QString(), this, &TfmContact::EditGroup);
    miDeleteGroup = pmGroup->addAction(QString(), this, &TfmContact::DeleteGroup);
    pmGroup->addSeparator();
    miRefreshGroups = pmGroup->addAction(QString(), this, &TfmContact::RefreshGroups);
    tlGroups->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlGroups->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu's enabled states depend on the focused group, so they are brought up to date
        // just before it opens.
        UpdateButtons();
        pmGroup->popup(tlGroups->view()->viewport()->mapToGlobal(pos));
    });
    connect(dsGroups, &morvane::db::DataSource::dataSetChanged, this, [this] {
        if (tlGroups->dataSet() != dsGroups->dataSet())
            tlGroups->setDataSet(dsGroups->dataSet());
    });
    connect(tlGroups, &morvane::grid::GridControl::focusedRowChanged, this,
            morvane::guarded([this] { groupChanged(); }));

    // Contacts dragged onto a group; groups moved within the tree.
    grdData->setRowDragEnabled(true);
    // The check sees only the target group, not the dragged contacts. Rights to the single
    // contacts are looked at later, in DropContacts.
    tlGroups->setRowsDropCheck(
        [this](const QVariantList &, const QVariant &targetKey) { return CanDropContacts(targetKey); });
    connect(tlGroups, &morvane::grid::DataTreeList::rowsDropped, this,
            morvane::guarded([this](const QVariantList &keys, const QVariant &targetKey) {
                DropContacts(keys, targetKey);
            }));
    tlGroups->setNodeMoveEnabled(true);
    tlGroups->setNodeMoveCheck([this](const QVariant &key, const QVariant &newParentKey) {
        return CanMoveGroup(key, newParentKey);
    });
    tlGroups->setMoveErrorHandler([](std::exception_ptr error) { morvane::reportError(std::move(error)); });

    // The list with the message panel over it and the "History" area under it.
    auto *gridLayout = static_cast<QVBoxLayout *>(pnlGridAndButtons->layout());
    lblMessage = new QLabel(pnlGridAndButtons);
    lblMessage->setObjectName(u"lblMessage"_s);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setMinimumHeight(40);
    lblMessage->hide();
    gridLayout->insertWidget(0, lblMessage);
    spDetails = new QSplitter(Qt::Vertical, pnlGridAndButtons);
    spDetails->setObjectName(u"spDetails"_s);
    // The layout hands back the grid's old item, ours to free.
    delete gridLayout->replaceWidget(grdData, spDetails);
    // The grid may move into the splitter only after replaceWidget: a layout drops a widget that
    // gets another parent, and there would be no place left to put the splitter in.
    spDetails->addWidget(grdData);
    pnlDetails = new TWebPanel(spDetails);
    pnlDetails->setObjectName(u"pnlDetails"_s);
    pnlDetails->setRegistryPath(RegistryPath + u"\\Details"_s);
    pnlDetails->setCanClose(true);
    pnlDetails->setOpenHeight(260);
    pnlDetails->setOpened(true);
    pnlDetails->setAlignClient(true);
    spDetails->addWidget(pnlDetails);
    spDetails->setStretchFactor(0, 3);
    spDetails->setStretchFactor(1, 2);
    gridLayout->setStretchFactor(spDetails, 1);
    buildDetails();

    tsStatistics = new TWebTabSheet(pcMain);
    tsStatistics->setObjectName(u"tsStatistics"_s);
    pnlStatistics = new QWidget(tsStatistics);
    pnlStatistics->setObjectName(u"pnlStatistics"_s);
    auto *statistics = new QVBoxLayout(tsStatistics);
    statistics->setContentsMargins(0, 0, 0, 0);
    statistics->addWidget(pnlStatistics);
    new QVBoxLayout(pnlStatistics);
    pnlStatistics->layout()->setContentsMargins(0, 0, 0, 0);
    // Chosen before OnChange is connected, so that picking the first page does not start a refresh
    // of the list during construction.
    pcMain->SetActivePage(tsMain);
    connect(pcMain, &TCustomWebPageControl::OnChange, this, [this] {
        morvane::runGuarded([this] { RefreshContactList(); });
        UpdateButtons();
    });

    connect(grdData, &morvane::grid::GridControl::focusedRowChanged, this, [this] {
        // RefreshContactList compares this counter before and after reopening the list to learn
        // whether this handler has already run for the new row. The increment must stay, or the
        // write right would be asked for twice.
        ++m_rowChanges;
        UpdateWriteRight();
        RefreshDetails();
        UpdateButtons();
    });
    // The list's navigation: the contact's company and responsible worker.
    miGotoCompany = pmGrid->addAction(QString(), this, [this] {
        const DataSet *list = grdData->dataSet();
        if (GotoCompany && list && list->isActive() && !list->isEmpty())
            GotoCompany(list->field(u"Company_id"_s).asLargeInt());
    });
    miGotoResponsible = pmGrid->addAction(QString(), this, [this] {
        const DataSet *list = grdData->dataSet();
        if (GotoContact && list && list->isActive() && !list->isEmpty())
            GotoContact(list->field(u"AccountManager_id"_s).asLargeInt());
    });
    // The targets differ from row to row, so the two commands are judged each time the menu opens.
    // An id of 0 or null means there is nowhere to go and leaves the command disabled.
    connect(pmGrid, &QMenu::aboutToShow, this, [this] {
        const DataSet *list = grdData->dataSet();
        const bool rows = list && list->isActive() && !list->isEmpty();
        miGotoCompany->setEnabled(rows && GotoCompany && list->field(u"Company_id"_s).asLargeInt() > 0);
        miGotoResponsible->setEnabled(rows && GotoContact &&
                                      list->field(u"AccountManager_id"_s).asLargeInt() > 0);
    });
    connect(btnSendEmail, &QPushButton::clicked, this, morvane::guarded([this] { SendEmail(); }));
    connect(btnSendEmailToAll, &QPushButton::clicked, this, morvane::guarded([this] { SendEmailToAll(); }));
    connect(btnCreateTask, &QPushButton::clicked, this, [this] {
        const DataSet *list = grdData->dataSet();
        if (!CreateTask || !list || !list->isActive() || list->isEmpty())
            return;
        const qint64 id = list->field(u"id"_s).value().toLongLong();
        const QVariant company = list->field(u"Company_id"_s).value();
        if (id <= 0)
            return;
        try {
            // A contact without a company passes an invalid QVariant instead of 0, so the receiver
            // can tell "no company" from an id.
            CreateTask(id, company.toLongLong() > 0 ? company : QVariant());
        } catch (const morvane::db::Abort &) {
            RefreshDetails(); // the writer has said why
            return;
        } catch (const std::exception &e) {
            morvane::reportError(e);
        }
        RefreshDetails();
    });
    connect(btnCall, &QPushButton::clicked, this, [this] {
        const DataSet *list = grdData->dataSet();
        if (!CallContact || !list || !list->isActive() || list->isEmpty())
            return;
        const qint64 id = list->field(u"id"_s).value().toLongLong();
        // Workers are passed as kind 1 and other contacts as kind 2, together with the id. A null
        // isWorker is not 1 and so gives 2.
        if (id > 0)
            CallContact(list->field(u"isWorker"_s).asInteger() == 1 ? 1 : 2, id);
    });
    const auto storeChecks = morvane::guarded([this] { writeSettings(); });
    connect(chShowEditWindow, &QCheckBox::toggled, this, storeChecks);
    connect(chUseTemplate, &QCheckBox::toggled, this, storeChecks);

    SetGridLayoutKey(u"\\Software\\Morvane\\CRM\\fmContact\\grdMain"_s);
    if (dmMain) {
        SetMainDataSet(dmMain->cdContact);
        ShowListColumns(*grdData, ContactListLayout());
        dsGroups->setDataSet(dmMain->cdGroup);
    }
    try {
        readSettings();
    } catch (const std::exception &e) {
        qWarning() << "contacts settings not read:" << e.what();
    }
    // By default the list may be opened without a filter. Replacing this callback with one that
    // returns true makes RefreshContactList show the message instead of an unfiltered list.
    OnlyWithFilter = [] { return false; };
    // The class is named because a virtual call inside a constructor does not reach a derived
    // class anyway. This call sets the first captions.
    TfmContact::Retranslate();
    // The detail pages of the contact plug-ins follow the section's own.
    if (dmPlugin)
        dmPlugin->CreatePluginPages(psbContact, pcDetails);
    // The pages are matched by caption, so only once they carry them.
    UsePageControlSettings(pcDetails, u"\\Software\\Morvane\\CRM\\fmContact\\Pages"_s);
    UpdateButtons();
}

// Stores the filter and the last focused group for the next start, where readSettings and
// OpenGroups pick the group up. Errors are caught here because an exception leaving a destructor
// ends the program. If saving the filter fails, the group is not stored either, as both share one
// try block.
TfmContact::~TfmContact()
{
    try {
        if (FilterFrame)
            FilterFrame->SaveToFile(LastFilterFileName());
        WriteRegistryInteger(u"Contacts"_s, u"StartGroupID"_s, int(CurrentGroup));
    } catch (const std::exception &e) {
        qWarning() << "contacts section state not stored:" << e.what();
    }
}

QString TfmContact::LastFilterFileName()
{
    return TfmFilterTemplate::LastFilterFile(u"LastContactFilter.flt"_s);
}

void TfmContact::readSettings()
{
    StartGroup = ReadRegistryInteger(u"Contacts"_s, u"StartGroupID"_s, 0);
    TOpenRegistryKey key(ProgramRegistry(), RegistryPath);
    // The boxes are already connected to writeSettings, which writes both values at once. Without
    // the blockers, setting the first box from the registry would write the second box's default
    // over its stored value before that is read.
    const QSignalBlocker a(chShowEditWindow), b(chUseTemplate);
    // A value that is not in the registry leaves the box as the constructor set it: the edit
    // window on, the template off.
    if (const auto v = ReadSettingBool(ProgramRegistry(), u"dxShowEditWindow"_s))
        chShowEditWindow->setChecked(*v);
    if (const auto v = ReadSettingBool(ProgramRegistry(), u"dxUseTemplate"_s))
        chUseTemplate->setChecked(*v);
}

void TfmContact::writeSettings() const
{
    TOpenRegistryKey key(ProgramRegistry(), RegistryPath);
    key->writeBool(u"dxShowEditWindow"_s, chShowEditWindow->isChecked());
    key->writeBool(u"dxUseTemplate"_s, chUseTemplate->isChecked());
}

// Called at the end of construction and again when texts have to change, so it must stand being
// repeated. Besides fixed captions it refreshes texts that depend on state, such as the dates link
// and the column heads.
void TfmContact::Retranslate()
{
    TfmInnerTemplate::Retranslate();
    lblFrameCaption->setText(msg(u"Contacts"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    tsMain->SetCaption(msg(u"Data"_s));
    if (!tsStatistics)
        return;
    tsStatistics->SetCaption(msg(u"Statistics"_s));
    pnlActions->setCaption(msg(u"Actions"_s));
    pnlAdditional->setCaption(msg(u"Contact groups"_s));
    pnlGroups->setCaption(msg(u"Groups"_s));
    pnlFilters->setCaption(msg(u"Filter"_s));
    pnlReports->setCaption(msg(u"Reports"_s));
    miAddGroup->setText(msg(u"Add group"_s));
    miEditGroup->setText(msg(u"Edit group"_s));
    miDeleteGroup->setText(msg(u"Delete group"_s));
    miRefreshGroups->setText(msg(u"Refresh"_s));
    btnCall->setText(msg(u"Call to contact"_s));
    btnCreateTask->setText(msg(u"Create task"_s));
    btnCreateNote->setText(msg(u"Create note"_s));
    btnSendEmail->setText(msg(u"Send e-mail"_s));
    btnSendEmailToAll->setText(msg(u"Send e-mail to all group member"_s));
    chShowEditWindow->setText(msg(u"Display message edit window"_s));
    chUseTemplate->setText(msg(u"Use message template"_s));
    miGotoCompany->setText(msg(u"Go to company..."_s));
    miGotoResponsible->setText(msg(u"Go to responsible..."_s));
    lblMessage->setText(msg(u"NeedFilterToDisplayData"_s));
    const std::pair<TWebTabSheet *, const char *> tabs[] = {
        {tsTask, "dTask"},           {tsProject, "dProject"},
        {tsSource, "dSource"},       {tsInvoices, "dInvoices"},
        {tsLoyalty, "dLoyalty"},     {tsPlan, "dPlan"},
        {tsInterest, "dInterest"},   {tsGroup, "dGroup"},
        {tsDateEvent, "dDateEvent"}, {tsProfile, "dProfile"},
        {tsFile, "dFile"},           {tsDescription, "dDescription"},
        {tsAccess, "dAccess"},       {tsDefaultAccess, "dDefaultAccess"},
        {tsPhones, "dPhones"}};
    for (const auto &[sheet, key] : tabs)
        sheet->SetCaption(msg(QString::fromLatin1(key)));
    // Unlike the sheets in the table above, this page may not exist, so it is checked on its own.
    // Adding an optional page to the table would dereference null.
    if (tsEmail)
        tsEmail->SetCaption(msg(u"dEmail"_s));
    retranslateEventsTab();
    btnDeleteFromGroup->setText(msg(u"Delete..."_s));
    btnAddDate->setText(msg(u"Add..."_s));
    btnEditDate->setText(msg(u"Edit..."_s));
    btnDeleteDate->setText(msg(u"Delete..."_s));
    // An empty link text means the view of the dates has not been chosen yet. Otherwise the
    // current view is chosen again, which renews the text without switching the view.
    if (!lnkDatesView->text().isEmpty())
        ShowDatesAsList(grdDates->isVisible());
    RefreshDetails();
    // Heads are set only on grids that have a data set.
    if (grdData->dataSet())
        HeadListColumns(*grdData, ContactListLayout());
    for (morvane::grid::DataGrid *grid : {grdTask, grdSales, grdInvoice, grdGroup})
        if (grid && grid->dataSet())
            HeadListColumns(*grid, ContactTabLayout(grid->objectName()));
}

// Groups.

void TfmContact::OpenGroups()
{
    RefreshForced = false;
    // While this is set RefreshContactList returns at once, so the focus moves below do not load
    // contacts for groups merely passed on the way. This method does not clear it; the list stays
    // unloaded until that is done.
    Suspended = true;
    DataSet *groups = dsGroups->dataSet();
    if (!groups)
        return;
    const bool wasOpen = groups->isActive();
    // The parameter must be set before the refresh or the opening, because the groups are read for
    // the current user.
    groups->setParam(u"Contact_id"_s, CurrentUserId);
    if (wasOpen)
        groups->refresh();
    else
        dmMain->Open(*groups);
    if (tlGroups->dataSet() != groups)
        tlGroups->setDataSet(groups);
    // The stored start group is tried only on the first opening. With StartGroup 17 and such a
    // group in the tree, the focus stays there; with 0, a group that is gone, or a repeated
    // opening, the root is taken.
    if (wasOpen || StartGroup <= 0 || !tlGroups->locate(StartGroup))
        groups->locate(u"IsRoot"_s, 1);
    tlGroups->locate(groups->field(u"id"_s).value());
    // The tree shows the names only.
    const QAbstractItemModel *model = tlGroups->view()->model();
    const int name = tlGroups->columnOfField(u"Name"_s);
    // Only the Name column stays visible. If the field has no column, name is -1 and every column
    // gets hidden, which is why the tree position is set under a check.
    for (int column = 0; model && column < model->columnCount(); ++column)
        tlGroups->view()->setColumnHidden(column, column != name);
    if (name >= 0)
        tlGroups->view()->setTreePosition(name);
}

// Reads from the current group record. It gives an invalid QVariant when there is no open, filled
// data set or no such field, so isOne on the result is simply false.
QVariant TfmContact::groupValue(const QString &field) const
{
    const DataSet *groups = dsGroups->dataSet();
    if (!groups || !groups->isActive() || groups->isEmpty())
        return {};
    const morvane::db::Field *f = groups->findField(field);
    return f ? f->value() : QVariant();
}

// Searches by id through row numbers, leaving the current record where it is. Drag checks need
// this: the group under the pointer is usually not the focused one, and moving the record would
// switch the list. An unknown id gives an invalid value.
QVariant TfmContact::groupValueOf(const QVariant &groupId, const QString &field) const
{
    const DataSet *groups = dsGroups->dataSet();
    if (!groups || !groups->isActive())
        return {};
    const morvane::db::Field *id = groups->findField(u"id"_s);
    const morvane::db::Field *f = groups->findField(field);
    if (!id || !f)
        return {};
    for (int row = 0; row < groups->rowCount(); ++row) {
        if (groups->valueAt(row, id->index()) == groupId)
            return groups->valueAt(row, f->index());
    }
    return {};
}

// The group's filter has to be loaded before the list is refreshed, since RefreshContactList takes
// its condition from FilterFrame. CurrentGroup is noted last and is what the destructor stores as
// the next start group.
void TfmContact::groupChanged()
{
    if (FilterFrame)
        FilterFrame->LoadGroupFilter();
    RefreshContactList();
    RefreshDetails();
    UpdateButtons();
    DataSet *groups = dsGroups->dataSet();
    if (groups && groups->isActive() && !groups->isEmpty())
        CurrentGroup = groups->field(u"id"_s).asLargeInt();
}

bool TfmContact::groupCommandsEnabled() const
{
    const DataSet *groups = dsGroups->dataSet();
    if (!groups || !groups->isActive() || groups->isEmpty())
        return false;
    // The root can never be edited or deleted. Private groups are open to the user who sees them,
    // other groups to administrators only: a plain user on a group with IsPrivate 0 gets false.
    return !isOne(groupValue(u"IsRoot"_s)) && (isOne(groupValue(u"IsPrivate"_s)) || CurrentUserIsAdmin);
}

// The group is posted under a default name before the dialog opens, so the dialog edits a record
// that already exists. Cancelling must therefore delete that record, not just drop an edit.
void TfmContact::AddGroup()
{
    DataSet *groups = dsGroups->dataSet();
    if (!groups || !groups->isActive())
        return;
    // Must be read before append: afterwards the current record is the new group and no longer its
    // parent.
    dmMain->NewGroupParentId = groupValue(u"id"_s).toString();
    groups->append();
    groups->field(u"Name"_s).setValue(msg(u"New group"_s));
    groups->post();
    static TfrmGroupEdit *dialog = nullptr;
    if (!dialog)
        dialog = new TfrmGroupEdit(QApplication::activeWindow());
    dialog->dsMainEdit->setDataSet(groups);
    if (!EditGridRecord(
            dialog, msg(u"msgAddGroup"_s), tlGroups, [this] { UpdateButtons(); }, false)) {
        groups->remove();
    }
    UpdateButtons();
}

void TfmContact::EditGroup()
{
    if (!groupCommandsEnabled())
        return;
    static TfrmGroupEdit *dialog = nullptr;
    if (!dialog)
        dialog = new TfrmGroupEdit(QApplication::activeWindow());
    dialog->dsMainEdit->setDataSet(dsGroups->dataSet());
    if (EditGridRecord(
            dialog, msg(u"msgEditGroup"_s), tlGroups, [this] { UpdateButtons(); }, false) &&
        FilterFrame) {
        // A saved edit may have changed the group's filter, so it is loaded again. After a
        // cancelled dialog this is skipped.
        FilterFrame->LoadGroupFilter();
    }
}

void TfmContact::DeleteGroup()
{
    if (!groupCommandsEnabled())
        return;
    DeleteGridRecords(tlGroups, msg(u"msgDelGroup"_s));
    RefreshDetails();
    UpdateButtons();
}

void TfmContact::RefreshGroups()
{
    RefreshGridKeepPosition(tlGroups);
}

// The root and dynamic groups are judged by GroupTakesContacts. After that the user needs either
// an enabled delete button or a private target group. An id not found in the tree yields false for
// each flag read here.
bool TfmContact::CanDropContacts(const QVariant &groupId) const
{
    TMembershipTarget target;
    target.id = groupId.toLongLong();
    target.isRoot = isOne(groupValueOf(groupId, u"IsRoot"_s));
    target.dynamic = isOne(groupValueOf(groupId, u"IsFiltered"_s));
    if (!GroupTakesContacts(target))
        return false;
    return btnDelete->isEnabled() || isOne(groupValueOf(groupId, u"IsPrivate"_s));
}

// The new parent plays no part; only the moved group itself decides. Private groups can be moved
// by their user, others by an administrator.
bool TfmContact::CanMoveGroup(const QVariant &groupId, const QVariant &) const
{
    return isOne(groupValueOf(groupId, u"IsPrivate"_s)) || CurrentUserIsAdmin;
}

// The list's current record is moved for each dragged contact, to read its worker flag and its
// name. Ids no longer in the list are skipped without a message.
void TfmContact::DropContacts(const QVariantList &contactIds, const QVariant &groupId)
{
    DataSet *list = dmMain->cdContact;
    const auto finish = [this] {
        morvane::runGuarded([this] { RefreshGridKeepPosition(tlGroups); });
        RefreshDetails();
        UpdateButtons();
    };
    try {
        // Lives inside the try block, so controls and cursor are restored before finish runs, on
        // the normal path and after an exception alike. Moved outside, it would keep the list's
        // controls disabled while the tree and the details refresh.
        TBusyList busy(list);
        TMembershipTarget target;
        target.id = groupId.toLongLong();
        target.isRoot = isOne(groupValueOf(groupId, u"IsRoot"_s));
        target.dynamic = isOne(groupValueOf(groupId, u"IsFiltered"_s));
        target.isPrivate = isOne(groupValueOf(groupId, u"IsPrivate"_s));
        QList<TMembershipContact> contacts;
        QHash<qint64, QString> names;
        for (const QVariant &id : contactIds) {
            if (!list->locate(u"id"_s, id))
                continue;
            contacts.append({id.toLongLong(), list->field(u"isWorker"_s).asInteger() == 1});
            names.insert(id.toLongLong(), list->field(u"Name"_s).asString());
        }
        AddContactsToGroup(
            dmConnection->ADOConnection(), target, contacts, CurrentUserIsAdmin,
            [](qint64 id) { return dmAdmin->GetRecordRight(u"xr_admContactRight"_s, id, CurrentUserId) > 1; },
            [&](const QString &key, qint64 id) {
                // Only the message about missing rights concerns one contact, so only that one
                // gets the name on a second line; the others are shown as they are.
                const QString text =
                    key == u"msgNoRightToChangeRecord"_s ? msg(key) + u"\n"_s + names.value(id) : msg(key);
                MessageDlgEx(text, mtWarning, {mbOK}, 0, mbOK);
            });
    } catch (...) {
        // The tree and details are refreshed even after a failure, because some contacts may
        // already have been added. The exception then goes on to the caller.
        finish();
        throw;
    }
    finish();
}

// The list.

void TfmContact::RefreshContactList()
{
    DataSet *groups = dsGroups->dataSet();
    if (Suspended || !groups || !groups->isActive() || groups->isEmpty())
        return;
    const QVariant id = groups->field(u"id"_s).value();
    if (id.isNull())
        return;
    const bool root = isOne(groups->field(u"IsRoot"_s).value());
    // The root stands for all contacts and is represented by 0, both in the query and in
    // ListGroup. Moving from the root to group 5 therefore changes the value from 0 to 5 and
    // reloads.
    const qint64 g = root ? 0 : id.toLongLong();
    QWidget *page = pcMain->ActivePage();
    if (!RefreshForced && g == ListGroup && page == ListPage)
        return;
    morvane::filter::SqlCondition filter;
    if (FilterFrame) {
        // The filter is being applied now, so there is nothing left to apply until it is edited
        // again.
        FilterFrame->btnApply->setEnabled(false);
        filter = FilterFrame->GetFilterSql();
    }
    ListGroup = g;
    DataSet *list = dmMain->cdContact;
    // Kept over the statistics page, where the list is closed.
    if (list->isActive() && !list->isEmpty())
        m_lastContact = list->field(u"id"_s).value();
    const QVariant current = m_lastContact;
    // Taken before the list closes, because closing and reopening can already move the grid's
    // focus.
    const int rowChanges = m_rowChanges;
    {
        TBusyList busy(list);
        list->close();
        TContactListGroup group{g, isOne(groups->field(u"IsFiltered"_s).value())};
        const TContactListQuery query =
            BuildContactListQuery(group, filter, !CurrentUserIsAdmin, CurrentUserId);
        // Kept in members as well because the chart below needs the condition and its parameters
        // apart from the full query.
        WhereText = query.whereText;
        WhereParams = query.params;
        // The list is already closed here, so the message stands over an empty grid. Page and
        // force flag are settled as after a normal load, which keeps the same group and page from
        // being tried again until a refresh is forced.
        if (OnlyWithFilter && OnlyWithFilter() && filter.text.trimmed().isEmpty()) {
            lblMessage->setText(msg(u"msgNeedForceRecordsFiltration"_s));
            lblMessage->show();
            ListPage = page;
            RefreshForced = false;
            return;
        }
        lblMessage->hide();
        list->setSql(query.sql);
        // Each query brings its own set of parameters, so those of the previous one are dropped
        // before the new ones are set.
        list->clearParams();
        for (auto it = query.params.begin(); it != query.params.end(); ++it)
            list->setParam(it.key(), it.value());
        // On the statistics page the list gets its query but stays closed; only the chart is
        // built. "WHERE " is put in front only when there is a condition, so an unfiltered chart
        // receives an empty string and not a bare keyword.
        if (page == tsStatistics) {
            if (BuildChart)
                BuildChart(pnlStatistics, WhereText.isEmpty() ? QString() : u"WHERE "_s + WhereText,
                           WhereParams);
        } else {
            dmMain->Open(*list);
            // Puts the focus back on the contact that was current before. It is invalid on the
            // first load, and then the grid's own choice of row stands.
            if (current.isValid())
                grdData->locate(current);
        }
    }
    ListPage = page;
    RefreshForced = false;
    // The grid's move to the rebuilt list's row has already asked for the right.
    if (m_rowChanges == rowChanges)
        UpdateWriteRight();
}

// Administrators may write without a lookup. For others the right to the current contact must be
// above 1, and without an open, filled list or dmAdmin writing is refused. CanWrite holds for one
// row only, so it has to be renewed whenever the row changes.
void TfmContact::UpdateWriteRight()
{
    const DataSet *list = grdData->dataSet();
    if (CurrentUserIsAdmin)
        CanWrite = true;
    else if (list && list->isActive() && !list->isEmpty() && dmAdmin)
        CanWrite =
            dmAdmin->GetRecordRight(u"xr_admContactRight"_s, list->field(u"id"_s).value(), CurrentUserId) > 1;
    else
        CanWrite = false;
}

void TfmContact::UpdateButtons()
{
    TfmInnerTemplate::UpdateButtons();
    if (!tsStatistics)
        return; // still being built
    const DataSet *list = grdData->dataSet();
    // Asks for Browse and not merely an open list, so the commands are off while a contact is
    // being added or edited.
    const bool rows = list && list->state() == DataSetState::Browse && !list->isEmpty();
    // Each button is set once: a button switched off and on again is painted again.
    btnCreateNote->setEnabled(rows);
    // Mail comes with the mail store.
    btnSendEmail->setEnabled(rows && Mail.Compose);
    btnSendEmailToAll->setEnabled(rows && Mail.Compose);
    btnCreateTask->setEnabled(rows && CreateTask);
    // Needs both the callback and its answer: the callback may be set while no telephone
    // connection exists.
    btnCall->setEnabled(rows && CallConnected && CallConnected());
    const bool groupCommands = groupCommandsEnabled();
    miEditGroup->setEnabled(groupCommands);
    miDeleteGroup->setEnabled(groupCommands);
    const DataSet *groups = dsGroups->dataSet();
    miAddGroup->setEnabled(groups && groups->isActive() && !groups->isEmpty());
    updateDetailButtons();
}

void TfmContact::SaveDescription()
{
    SaveDescriptionTab();
}

QString TfmContact::NoteText() const
{
    const DataSet *list = grdData->dataSet();
    return list && list->isActive() && !list->isEmpty() ? list->field(u"Name"_s).asString() : QString();
}

// Records.

bool TfmContact::AddRecord()
{
    OldPhones.clear();
    dmMain->RefreshLookups();
    DataSet *list = dmMain->cdContact;
    // The data set may already be inserting when this is called; a second append would start
    // another record.
    if (list->state() != DataSetState::Insert)
        list->append();
    prepareAddInfo(0);
    // The follow-up stores what does not lie in the contact record, using the id the saved record
    // received. It must be a named local to outlive the dialog call.
    const TPostFollowUp joined(dmMain->ContactFollowUp, [this](qint64 id, bool) { writeDetails(id, false); });
    if (!EditGridRecord(
            EditDialog, AddPrompt, grdData, [this] { UpdateButtons(); }, false)) {
        // A cancelled dialog may leave the record in insert state, and it has to be dropped so
        // that no empty contact stays in the list.
        if (list->state() == DataSetState::Insert)
            list->cancel();
        UpdateButtons();
        return false;
    }
    afterDialog(true);
    return true;
}

// No append is made here: CopyGridRecord works from the current record. The follow-up passes true
// for copied, which keeps the company's phones from being added to the copy.
bool TfmContact::CopyRecord()
{
    OldPhones.clear();
    dmMain->RefreshLookups();
    prepareAddInfo(0);
    const TPostFollowUp joined(dmMain->ContactFollowUp, [this](qint64 id, bool) { writeDetails(id, true); });
    if (!CopyGridRecord(
            EditDialog, CopyPrompt, grdData, [this] { UpdateButtons(); }, false, false))
        return false;
    afterDialog(true);
    return true;
}

bool TfmContact::EditRecord()
{
    DataSet *list = dmMain->cdContact;
    if (!list->isActive() || list->isEmpty())
        return false;
    OldPhones.clear();
    // The phones are noted before the dialog can change them, so that SavePhones receives the old
    // numbers next to the new ones.
    for (const QString &phone : {u"Phone1"_s, u"Phone2"_s, u"Phone3"_s, u"Phone4"_s})
        OldPhones << list->field(phone).asString();
    dmMain->RefreshLookups();
    prepareAddInfo(list->field(u"id"_s).asLargeInt());
    const TPostFollowUp joined(dmMain->ContactFollowUp, [this](qint64 id, bool) { writeDetails(id, false); });
    // The last argument is true when the user may not write, so the dialog follows the right found
    // for this row. CanWrite must belong to the current contact by now.
    if (!EditGridRecord(
            EditDialog, EditPrompt, grdData, [this] { UpdateButtons(); }, !CanWrite))
        return false;
    afterDialog(false);
    return true;
}

// Returns null when EditDialog is unset or of another class. The callers then leave out the
// additional fields and carry on with the rest.
TfmAddInfoInner *TfmContact::addInfoEditor() const
{
    auto *dialog = qobject_cast<TfrmContactEdit *>(EditDialog);
    return dialog ? dialog->AddInfo : nullptr;
}

// For a new or copied contact the subject is 0, since no id exists yet; writeDetails puts in the
// real one after the record is stored.
void TfmContact::prepareAddInfo(qint64 contactId)
{
    if (TfmAddInfoInner *editor = addInfoEditor())
        editor->SubjectId = int(contactId);
}

void TfmContact::writeDetails(qint64 id, bool copied)
{
    if (TfmAddInfoInner *editor = addInfoEditor()) {
        // The id must be set before SaveValues, or the values of a new contact would be saved
        // under subject 0.
        editor->SubjectId = int(id);
        editor->SaveValues();
    }
    // The contact's own phones go first, because copyCompanyPhones leaves out numbers the contact
    // already has and finds them only once they are stored.
    writePhones(id);
    if (!copied && DialogFilledFromCompany && DialogFilledFromCompany())
        copyCompanyPhones(id);
}

void TfmContact::afterDialog(bool added)
{
    DataSet *list = dmMain->cdContact;
    const qint64 id = list->field(u"id"_s).asLargeInt();
    OldPhones.clear();
    DataSet *groups = dsGroups->dataSet();
    // Asked once the save is committed: a question inside it would hold every other writer.
    if (added && groups && groups->isActive() && !groups->isEmpty() && !isOne(groupValue(u"IsRoot"_s)) &&
        !isOne(groupValue(u"IsFiltered"_s))) {
        const int answer =
            MessageDlgEx(msgFormat(u"msgUserIsNotAMemberOfGroup"_s, list->field(u"Name"_s).asString(),
                                   groupValue(u"Name"_s).toString()),
                         mtConfirmation, {mbYes, mbNo}, 0, mbYes);
        if (answer == mrYes) {
            dmConnection->ADOConnection().exec(ContactInGroupInsertSql,
                                               {{u"Contact_id"_s, id}, {u"group_id"_s, groupValue(u"id"_s)}});
            // Renews the member count shown behind the group's name.
            RefreshGridKeepPosition(tlGroups);
        }
    }
    // The current record is now another contact than the one CanWrite was found for. After an edit
    // it is the same contact, so the right still holds.
    if (added)
        UpdateWriteRight();
    RefreshDetails();
    UpdateButtons();
}

void TfmContact::writePhones(qint64 id)
{
    DataSet *list = dmMain->cdContact;
    QStringList phones;
    QVariantList types;
    for (int i = 1; i <= 4; ++i) {
        // Field names are put together from the number: 2 reads Phone2 and PhoneType2_id. Empty
        // phones are passed along too, so that the position in the lists still tells which phone
        // it is.
        phones << list->field(u"Phone"_s + QString::number(i)).asString();
        types << list->field(u"PhoneType"_s + QString::number(i) + u"_id"_s).value();
    }
    if (dmCallCenter)
        dmCallCenter->SavePhones(0, id, phones, types, OldPhones);
}

// Copies straight in the database the company phones the contact lacks. Numbers are compared by
// OptimizedPhone, not by the text as typed. Does nothing without a company or a valid id.
void TfmContact::copyCompanyPhones(qint64 id)
{
    DataSet *list = dmMain->cdContact;
    const qint64 company = list->field(u"Company_id"_s).asLargeInt();
    if (id <= 0 || company <= 0)
        return;
    dmConnection->ADOConnection().exec(
        u"insert into xr_ContactPhone (Phone, PhoneType_id, OptimizedPhone, Contact_id) "
        u"select Phone, PhoneType_id, OptimizedPhone, :Contact_id from xr_CompanyPhone "
        u"where (Company_id = :Company_id) and (OptimizedPhone not in "
        u"(select OptimizedPhone from xr_ContactPhone where Contact_id = :Contact_id))"_s,
        {{u"Contact_id"_s, id}, {u"Company_id"_s, company}});
}

bool TfmContact::DeleteRecord()
{
    DataSet *list = dmMain->cdContact;
    if (!list->isActive() || list->isEmpty())
        return false;
    QVariantList ids = grdData->keysOfNodes(grdData->selectedNodes());
    // With one row or none selected, the current record is what gets deleted.
    if (ids.size() <= 1)
        ids = {list->field(u"id"_s).value()};
    const morvane::db::Field &idField = list->field(u"id"_s);
    const morvane::db::Field &adminField = list->field(u"IsAdmin"_s);
    bool special = false, self = false;
    for (int row = 0; row < list->rowCount(); ++row) {
        if (!ids.contains(list->valueAt(row, idField.index())))
            continue;
        // IsAdmin 2 marks the special user. One protected contact stops the whole deletion: with
        // 5, 9 and 12 selected and 9 special, none of the three is deleted. The rows are read by
        // number, so the current record stays put during the check.
        special = special || list->valueAt(row, adminField.index()).toInt() == 2;
        self = self || list->valueAt(row, idField.index()).toLongLong() == CurrentUserId;
    }
    if (special || self) {
        MessageDlgEx(msg(special ? u"msgCantDeleteSpecialUser"_s : u"msgCantDeleteCurrentUser"_s), mtWarning,
                     {mbOK}, 0, mbOK);
        return false;
    }
    const bool deleted = DeleteGridRecords(grdData, DeletePrompt);
    UpdateButtons();
    if (deleted) {
        RefreshDetails();
        // Deleted contacts change the member counts in the tree, so it is read again, but only if
        // something was deleted.
        RefreshGridKeepPosition(tlGroups);
    }
    return deleted;
}

// Mail.

void TfmContact::SendEmail()
{
    if (!grdData->groupFields().isEmpty()) {
        MessageDlgEx(msg(u"CantSendEmailWhenColumnGrouped"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    if (!Mail.Compose || (Mail.CheckDefaultAccount && !Mail.CheckDefaultAccount()))
        return;
    int templateId = 0;
    if (chUseTemplate->isChecked()) {
        // The template is picked once and used for all recipients. A result below 1, or no picker,
        // ends the sending before any message is built.
        templateId = Mail.PickTemplate ? Mail.PickTemplate() : 0;
        if (templateId < 1)
            return;
    }
    DataSet *list = dmMain->cdContact;
    const QVariantList ids = grdData->keysOfNodes(grdData->selectedNodes());
    if (ids.size() <= 1) {
        composeFor(templateId);
        return;
    }
    // Each message would open its own window, so the user confirms first: 11 contacts bring up the
    // question, 10 do not. With the window switched off there is none, however many are selected.
    if (ids.size() > 10 && chShowEditWindow->isChecked() &&
        MessageDlgEx(msg(u"msgMoreThan10SenderSureToProcess"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) !=
            mrYes)
        return;
    TBusyList busy(list);
    // Clears the status line and progress on every way out of the loop, including an exception
    // thrown while a message is composed.
    const auto restore = qScopeGuard([this] {
        if (SetStatusText)
            SetStatusText(QString());
        if (SetStatusProgress)
            SetStatusProgress(0, 0);
    });
    int built = 0;
    for (const QVariant &id : ids) {
        if (SetStatusProgress)
            SetStatusProgress(int(ids.size()), built + 1);
        if (SetStatusText)
            SetStatusText(msgFormat(u"msgBuildMessage"_s, built, int(ids.size())));
        // composeFor works on the current record, so the list has to stand on the contact first.
        // One that cannot be found is skipped.
        if (!list->locate(u"id"_s, id))
            continue;
        composeFor(templateId);
        ++built;
    }
}

void TfmContact::SendEmailToAll()
{
    // SendEmail checks this as well, but here it must come before selectAll, or a refusal would
    // still have replaced the user's selection.
    if (!grdData->groupFields().isEmpty()) {
        MessageDlgEx(msg(u"CantSendEmailWhenColumnGrouped"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    grdData->selectAll();
    SendEmail();
}

void TfmContact::composeFor(int templateId)
{
    const DataSet *list = dmMain->cdContact;
    if (!list->isActive() || list->isEmpty())
        return;
    // The second address is used only when the first is blank after trimming; an address of spaces
    // alone counts as blank.
    QString address = list->field(u"EMailAddress1"_s).asString().trimmed();
    if (address.isEmpty())
        address = list->field(u"EMailAddress2"_s).asString().trimmed();
    const bool showWindow = chShowEditWindow->isChecked();
    if (address.isEmpty()) {
        MessageDlgEx(msgFormat(u"msgEmailForContactNotFound"_s, list->field(u"Name"_s).asString()), mtWarning,
                     {mbOK}, 0, mbOK);
        // Without the window nobody could put the address in: no message is queued.
        if (!showWindow)
            return;
        // With the window shown, a prompt text takes the address's place for the user to
        // overwrite. It also goes into the #TOADDR# macro below.
        address = msg(u"msgInputEmailAddr"_s);
    }
    const QMap<QString, QString> macros{{u"#TONAME#"_s, list->field(u"Dear"_s).asString()},
                                        {u"#TOADDR#"_s, address},
                                        {u"#SEX="_s, list->field(u"Sex"_s).asString()}};
    Mail.Compose(address, macros, templateId, showWindow);
}
