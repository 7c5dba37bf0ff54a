/*
 * Runs the companies section: lays out its panels and carries out the commands on companies and
 * groups. A change of group, an applied filter or a switch of page ends in RefreshCompanyList,
 * which joins rights, filter and group membership into one condition and runs it for the list or
 * the chart. Records are edited in a shared dialog, and a follow-up to the post writes additional
 * fields and phones. RefreshSuppressed holds refreshes back while rows move without the user
 * choosing. SetFilterFrame has to come before Start, which restores the last group and filter and
 * does the first read.
 */
#include "CompanyFrame.h"
#include "GroupCountDelegate.h"

#include "AddInfoInnerFrame.h"
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "ChapterReportFrame.h"
#include "CompanyDetails.h"
#include "CompanyEdit.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "DbError.h"
#include "Error.h"
#include "Field.h"
#include "FilterFrameTemplate.h"
#include "GridSelection.h"
#include "ListColumns.h"
#include "ListLayouts.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "OptionValues.h"
#include "RegistryRoutines.h"
#include "ReportDataModule.h"
#include "SectionRegistry.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "TreeDictionaryTemplate.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// The members of one group. RefreshCompanyList binds CompanyGroup_id whenever it adds this text,
// and trims the blank in front.
const QString memberCondition =
    u" xr_Company.id in (Select Company_id FROM xr_CompanyInGroup WHERE CompanyGroup_id = :CompanyGroup_id)"_s;

// The list's select: the companies list of the data module without its order (the grid sorts).
QString listSelect()
{
    // Taken once, before RefreshCompanyList puts its own text into the same data set; read again
    // later, the select would already carry a WHERE and gain a second one. The original must
    // therefore not end in a WHERE, and the first call must come before the first setSql. SELECT a
    // FROM b ORDER BY c is kept as SELECT a FROM b; without an ORDER BY the text stays whole.
    static const QString select = [] {
        QString sql = dmMain->cdCompany->sql();
        const qsizetype order = sql.lastIndexOf(u" ORDER BY "_s, -1, Qt::CaseInsensitive);
        if (order > 0)
            sql.truncate(order);
        return sql;
    }();
    return select;
}

bool flagSet(const QVariant &value)
{
    return !value.isNull() && value.toInt() == 1;
}

} // namespace

TfmCompany::TfmCompany(QWidget *owner, TfrmCompanyEdit *dialog, TfrmEditTemplate *groupDialog)
    : TfmInnerTemplate(owner, u"fmCompany"_s), GroupEditDialog(groupDialog), m_dialog(dialog)
{
    EditDialog = dialog;
    grdData->setRowDragEnabled(true);
    SetGridLayoutKey(RegistryKey() + u"\\grdCompany"_s);

    // Actions.
    pnlActions->setRegistryPath(SettingsKey + u"\\Actions"_s);
    pnlActions->setStoreToRegistry(true);
    auto *actions = new QVBoxLayout(sbActions->widget());
    actions->setContentsMargins(8, 4, 4, 4);
    lblCreateTask = SideActionLabel(sbActions->widget(), actions, u"lblCreateTask"_s);
    btnNewContact = SideActionLabel(sbActions->widget(), actions, u"btnNewContact"_s);
    btnNewSale = SideActionLabel(sbActions->widget(), actions, u"btnNewSale"_s);
    lblCallToCompany = SideActionLabel(sbActions->widget(), actions, u"lblCallToCompany"_s);
    actions->addStretch(1);
    // Gives 0 when the list is closed or empty. Tasks and calls need a company and stop at 0; for
    // a new contact or sale the host is handed the 0.
    const auto currentId = [this]() -> qint64 {
        const DataSet *ds = dmMain->cdCompany;
        return ds->isActive() && !ds->isEmpty() ? ds->field(u"id"_s).value().toLongLong() : 0;
    };
    connect(lblCreateTask, &QPushButton::clicked, this, [this, currentId] {
        if (!Host.NewTask || currentId() <= 0)
            return;
        dmMain->RefreshLookups();
        Host.NewTask(currentId());
        RefreshDetails();
    });
    connect(btnNewContact, &QPushButton::clicked, this, [this, currentId] {
        if (Host.NewContact && Host.NewContact(currentId()))
            RefreshDetails();
    });
    connect(btnNewSale, &QPushButton::clicked, this, [this, currentId] {
        if (!Host.NewSale)
            return;
        Host.NewSale(currentId());
        RefreshDetails();
    });
    connect(lblCallToCompany, &QPushButton::clicked, this, [this, currentId] {
        if (Host.CallCompany && currentId() > 0)
            Host.CallCompany(currentId());
    });

    // Groups and the filter take the place of the additional panel.
    pnlAdditional->hide();
    pnlGroups = SidePanel(spActions, u"pnlGroups"_s, TfmCompany::SettingsKey + u"\\Groups"_s);
    pnlGroups->setAlignClient(true);
    tlGroup = new morvane::grid::DataTreeList(pnlGroups->content());
    tlGroup->setObjectName(u"tlGroup"_s);
    tlGroup->setKeyField(u"id"_s);
    tlGroup->setParentField(u"parent_id"_s);
    tlGroup->view()->setHeaderHidden(true);
    auto *groupsLayout = new QVBoxLayout(pnlGroups->content());
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    groupsLayout->addWidget(tlGroup);
    pnlFilters = SidePanel(spActions, u"pnlFilters"_s, TfmCompany::SettingsKey + u"\\Filters"_s);
    pnlFilters->setOpenHeight(220);
    pnlFilterHost = pnlFilters->content();
    auto *filterLayout = new QVBoxLayout(pnlFilterHost);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    pnlReports = SidePanel(spActions, u"pnlReports"_s, TfmCompany::SettingsKey + u"\\Reports"_s);
    pnlReports->setOpenHeight(90);
    spActions->addWidget(pnlGroups);
    spActions->addWidget(pnlFilters);
    spActions->addWidget(pnlReports);
    // The reports of the companies section get the selected companies.
    try {
        // The parameters are collected when the callback runs, so they describe the selection of
        // that moment. A failure to build the links costs just this panel: fmReports is not
        // assigned, and UpdateButtons tests it before use.
        fmReports = TfmChapterReport::CreateForChapter(
            pnlReports->content(),
            [this] {
                if (!dmReport)
                    return;
                const QVariantMap parameters = ReportParameters();
                for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
                    dmReport->SetReportParameter(it.key(), it.value());
            },
            1);
    } catch (const std::exception &e) {
        qWarning() << "report links not shown:" << e.what();
    }
    spActions->setStretchFactor(spActions->indexOf(pnlGroups), 1);

    // Private groups bold, the root navy and bold; the counts come from the delegate.
    tlGroup->setCellStyleHook(
        [this](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            const DataSet *groups = tlGroup->dataSet();
            const int row = cell.sourceRow;
            if (!groups || row < 0)
                return;
            // The root is tested first, so a root that is also private still gets the navy colour.
            // The flags come from the row being drawn, not from the current group.
            if (flagSet(groups->valueAt(row, groups->field(u"IsRoot"_s).index()))) {
                style.textColor = QColor(0, 0, 128);
                style.font.setBold(true);
            } else if (flagSet(groups->valueAt(row, groups->field(u"IsPrivate"_s).index()))) {
                style.font.setBold(true);
            }
        });
    ShowGroupMemberCounts(tlGroup);

    // The list's menu.
    miGotoResponsible = pmGrid->addAction(QString(), this, [this] {
        const qint64 id = dmMain->cdCompany->isActive() && !dmMain->cdCompany->isEmpty()
                              ? dmMain->cdCompany->field(u"AccountManager_id"_s).value().toLongLong()
                              : 0;
        if (id > 0 && Host.ShowRecord)
            Host.ShowRecord(SectionId::Contacts, id);
    });
    miGotoSite = pmGrid->addAction(QString(), this, [this] {
        const QString url =
            dmMain->cdCompany->isActive() && !dmMain->cdCompany->isEmpty()
                ? TfrmCompanyEdit::WebUrl(dmMain->cdCompany->field(u"WEBAddress"_s).asString())
                : QString();
        if (!url.isEmpty() && Host.ShowSite)
            Host.ShowSite(url);
    });
    pmGroup = new QMenu(this);
    pmGroup->setObjectName(u"pmGroup"_s);
    miNewGroup = pmGroup->addAction(QString(), this, &TfmCompany::AddGroup);
    miEditGroup = pmGroup->addAction(QString(), this, &TfmCompany::EditGroup);
    miDeleteGroup = pmGroup->addAction(QString(), this, &TfmCompany::DeleteGroup);
    pmGroup->addSeparator();
    N2 = pmGroup->addAction(QString(), this, &TfmCompany::RefreshGroups);
    tlGroup->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlGroup->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        UpdateButtons();
        pmGroup->popup(tlGroup->view()->viewport()->mapToGlobal(pos));
    });
    connect(tlGroup, &morvane::grid::GridControl::focusedRowChanged, this,
            morvane::guarded([this] { groupChanged(); }));
    tlGroup->setRowsDropCheck(
        [this](const QVariantList &, const QVariant &targetKey) { return CanDropOnGroup(targetKey); });
    connect(tlGroup, &morvane::grid::DataTreeList::rowsDropped, this,
            morvane::guarded([this](const QVariantList &keys, const QVariant &targetKey) {
                if (DropCompaniesOnGroup(keys, targetKey) > 0)
                    MessageDlgEx(msg(u"msgNoRightToChangeRecord"_s), mtWarning, {mbOK}, 0, mbOK);
            }));
    tlGroup->setNodeMoveEnabled(true);
    // The root stays where it is. The administrator may move any other group, other users just
    // private ones. The flags are read from the node being moved, not from the current group, and
    // the target is not looked at here.
    tlGroup->setNodeMoveCheck([this](const QVariant &key, const QVariant &) {
        const DataSet *groups = tlGroup->dataSet();
        const int row = tlGroup->sourceRowOf(tlGroup->nodeOfKey(key));
        if (!groups || row < 0 || flagSet(groups->valueAt(row, groups->field(u"IsRoot"_s).index())))
            return false;
        return CurrentUserIsAdmin || flagSet(groups->valueAt(row, groups->field(u"IsPrivate"_s).index()));
    });
    tlGroup->setMoveErrorHandler([](std::exception_ptr error) { morvane::reportError(std::move(error)); });

    // The data page: the message strip, the grid and the detail panel under it.
    auto *gridLayout = static_cast<QVBoxLayout *>(pnlGridAndButtons->layout());
    pnlMessage = new QLabel(pnlGridAndButtons);
    pnlMessage->setObjectName(u"pnlMessage"_s);
    pnlMessage->setWordWrap(true);
    pnlMessage->setMargin(6);
    pnlMessage->setStyleSheet(u"background-color: #FFFFE1;"_s);
    pnlMessage->hide();
    gridLayout->insertWidget(0, pnlMessage);
    // The splitter first takes the grid panel's place in the page layout and then receives the
    // panel as its upper part. The order matters: addWidget gives the panel a new parent, after
    // which replaceWidget would not find it in the layout.
    spDetail = new QSplitter(Qt::Vertical, tsMain);
    spDetail->setObjectName(u"spDetail"_s);
    // The layout hands back the old item, ours to free.
    delete tsMain->layout()->replaceWidget(pnlGridAndButtons, spDetail);
    spDetail->addWidget(pnlGridAndButtons);
    Details = new TCompanyDetails(*this, spDetail);
    spDetail->addWidget(Details);
    spDetail->setStretchFactor(0, 3);
    spDetail->setStretchFactor(1, 2);
    tsStatistics = new TWebTabSheet(pcMain);
    tsStatistics->setObjectName(u"tsStatistics"_s);
    new QVBoxLayout(tsStatistics);
    tsStatistics->layout()->setContentsMargins(0, 0, 0, 0);
    connect(pcMain, &TCustomWebPageControl::OnChange, this,
            morvane::guarded([this] { RefreshCompanyList(); }));

    connect(grdData, &morvane::grid::GridControl::focusedRowChanged, this, [this] {
        if (RefreshSuppressed)
            return;
        // CanWrite belongs to the focused company, so it is worked out anew on each move, ahead of
        // the details and buttons.
        computeCanWrite();
        morvane::runGuarded([this] { RefreshDetails(); });
    });

    try {
        m_lastGroupId = ReadRegistryInteger(u"Company"_s, StartGroupValue, 0);
    } catch (const std::exception &e) {
        qWarning() << "start group not read:" << e.what();
        m_lastGroupId = 0;
    }
    Retranslate();
}

TfmCompany::~TfmCompany()
{
    // The filter is a child of this frame's panel, and Qt deletes child widgets in the base
    // destructor, so it can still be saved here. Errors are logged and not thrown, as an exception
    // must not leave a destructor.
    if (m_filter) {
        QString why;
        if (!m_filter->SaveToFile(LastFilterPath, &why))
            qWarning() << "last company filter not saved:" << why;
    }
    try {
        // Stores 0 unless the user changed the group in this session, so a session that just kept
        // the restored group makes the next one start at the root.
        WriteRegistryInteger(u"Company"_s, StartGroupValue, m_groupSelected ? m_lastGroupId.toInt() : 0);
    } catch (const std::exception &e) {
        qWarning() << "start group not stored:" << e.what();
    }
}

QString TfmCompany::LastFilterFileName()
{
    return TfmFilterTemplate::LastFilterFile(u"LastCompanyFilter.flt"_s);
}

void TfmCompany::Retranslate()
{
    TfmInnerTemplate::Retranslate();
    lblFrameCaption->setText(msg(u"Companies"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    tsMain->SetCaption(msg(u"Data"_s));
    // Before the constructor has built the panels, just the inherited captions can be set.
    if (!pnlGroups)
        return;
    tsStatistics->SetCaption(msg(u"Statistics"_s));
    pnlActions->setCaption(msg(u"Actions"_s));
    pnlGroups->setCaption(msg(u"Groups"_s));
    pnlFilters->setCaption(msg(u"Filter"_s));
    pnlReports->setCaption(msg(u"Reports"_s));
    lblCreateTask->setText(msg(u"Create task"_s));
    btnNewContact->setText(msg(u"Create contact"_s));
    btnNewSale->setText(msg(u"Create sale"_s));
    lblCallToCompany->setText(msg(u"Call to campany"_s));
    miNewGroup->setText(msg(u"Add group"_s));
    miEditGroup->setText(msg(u"Edit group"_s));
    miDeleteGroup->setText(msg(u"Delete group"_s));
    N2->setText(msg(u"Refresh"_s));
    miGotoResponsible->setText(msg(u"Go to responsible..."_s));
    miGotoSite->setText(msg(u"Go to site..."_s));
    AddPrompt = msg(u"msgAddCompany"_s);
    EditPrompt = msg(u"msgEditCompany"_s);
    CopyPrompt = msg(u"msgCopyCompany"_s);
    DeletePrompt = msg(u"msgDelCompany"_s);
    pnlMessage->setText(msg(u"msgNeedForceRecordsFiltration"_s));
    // The list has no columns to head until its first read, when showColumns lays them out.
    if (m_columnsShown)
        HeadListColumns(*grdData, CompanyListLayout());
    if (Details)
        Details->RetitleColumns();
}

void TfmCompany::SetFilterFrame(TfmFilterTemplate *filter)
{
    // Null leaves the section without a filter, and the list then depends on rights and group
    // alone. Otherwise the frame becomes the filter's parent, and applying the filter comes back
    // here through OnApply.
    m_filter = filter;
    if (!filter)
        return;
    filter->setParent(pnlFilterHost);
    pnlFilterHost->layout()->addWidget(filter);
    filter->GroupDataSet = dmMain->cdCompanyGroup;
    filter->OnApply = [this] { RefreshCompanyList(); };
    filter->show();
}

void TfmCompany::Start()
{
    SetMainDataSet(dmMain->cdCompany);
    DataSet *groups = dmMain->cdCompanyGroup;
    if (!groups->isActive())
        dmMain->Open(*groups);
    tlGroup->setDataSet(groups);
    const QAbstractItemModel *model = tlGroup->view()->model();
    const int name = tlGroup->columnOfField(u"Name"_s);
    for (int column = 0; model && column < model->columnCount(); ++column)
        tlGroup->view()->setColumnHidden(column, column != name);
    if (name >= 0)
        tlGroup->view()->setTreePosition(name);
    // The stored group, the root when none; a group gone since stays on the first one by name.
    const int start = m_lastGroupId.toInt();
    if (start == 0 || !groups->locate(u"id"_s, start)) {
        if (start == 0)
            groups->locate(u"IsRoot"_s, 1);
    }
    if (TreeDictionarySettings().expandFirstLevel())
        ExpandTreeToLevel(tlGroup, 2);
    if (m_filter && QFileInfo::exists(LastFilterPath))
        m_filter->LoadFromFile(LastFilterPath);
    // Cleared late, after the group is located and the filter loaded, so that the one groupChanged
    // below reads the list with both in place.
    RefreshSuppressed = false;
    groupChanged();
    m_groupSelected = false; // the start selection is no choice of the user's
}

QVariant TfmCompany::groupValue(const char *field) const
{
    const DataSet *groups = dmMain->cdCompanyGroup;
    if (!groups->isActive() || groups->isEmpty())
        return {};
    return groups->field(QString::fromLatin1(field)).value();
}

bool TfmCompany::staticGroupCurrent() const
{
    // True for a group whose companies are listed in xr_CompanyInGroup. The root stands for no
    // restriction, and a filtered group is described by conditions, so neither is tested by
    // membership.
    const DataSet *groups = dmMain->cdCompanyGroup;
    return groups->isActive() && !groups->isEmpty() && !flagSet(groupValue("IsRoot")) &&
           !flagSet(groupValue("IsFiltered"));
}

bool TfmCompany::privateOrAdmin() const
{
    return CurrentUserIsAdmin || flagSet(groupValue("IsPrivate"));
}

void TfmCompany::groupChanged()
{
    if (RefreshSuppressed)
        return;
    // The group's filter is loaded first because RefreshCompanyList asks the filter for its SQL.
    // m_lastGroupId is what the destructor stores, and m_groupSelected tells it that the choice
    // was the user's.
    if (m_filter)
        m_filter->LoadGroupFilter();
    RefreshCompanyList();
    RefreshDetails();
    UpdateButtons();
    m_lastGroupId = groupValue("id");
    m_groupSelected = true;
}

void TfmCompany::RefreshCompanyList()
{
    if (RefreshSuppressed)
        return;
    morvane::db::Params params;
    morvane::filter::SqlCondition filter;
    if (m_filter) {
        m_filter->btnApply->setEnabled(false);
        filter = m_filter->GetFilterSql();
    }
    const auto *options = morvane::core::CurrentOptions();
    // With this option on, an empty filter shows the strip and leaves the list and LastListSql as
    // they were. A chosen group or the rights clause does not count as a filter here.
    if (options && options->onlyWithFilter && filter.text.trimmed().isEmpty()) {
        pnlMessage->show();
        return;
    }
    pnlMessage->hide();

    QStringList conditions;
    if (!CurrentUserIsAdmin) {
        conditions << TdmAdmin::RightsClause(u"xr_Company"_s, u"xr_admCompanyRight"_s);
        params.insert(u"Contact_id"_s, CurrentUserId);
    }
    if (!filter.text.trimmed().isEmpty()) {
        // The parentheses keep a filter with or in one piece. The phone condition is a chain of
        // or; joined bare by AND, a match on Phone2 would list companies whatever the group or the
        // rights.
        conditions << u"("_s + filter.text + u")"_s;
        // Filter parameters share one map with Contact_id and CompanyGroup_id, so they must not
        // use these names, or one value would replace the other.
        for (auto it = filter.params.cbegin(); it != filter.params.cend(); ++it)
            params.insert(it.key(), it.value());
    }
    QVariant groupId;
    if (staticGroupCurrent()) {
        groupId = groupValue("id");
        conditions << memberCondition.trimmed();
        params.insert(u"CompanyGroup_id"_s, groupId);
    }
    ConditionText = conditions.join(u" AND "_s);
    ConditionParams = params;
    // A user who is not the administrator, in static group 12 with no filter, gets the rights
    // clause AND the member condition, with CompanyGroup_id bound to 12. The administrator at the
    // root without a filter gets the bare select.
    const QString sql = listSelect() + (conditions.isEmpty() ? QString() : u" WHERE "_s + ConditionText);

    const int page = pcMain->GetActivePageIndex();
    // Nothing is run when page, text, group and parameters are all as last time. The page is part
    // of the test because list and chart are run separately: going from Statistics back to Data
    // has to read the list even with the same SQL. The values are compared as well as the text,
    // since two static groups give the same text.
    if (page == m_lastPage && sql == LastListSql && groupId == m_lastRunGroup && params == m_lastParams)
        return;
    m_lastPage = page;
    LastListSql = sql;
    m_lastRunGroup = groupId;
    m_lastParams = params;

    if (pcMain->ActivePage() == tsStatistics) {
        // The chart is created on first use and kept. It gets the condition with its own WHERE, or
        // an empty string when there is none, and the list is left alone until the user returns to
        // the data page.
        if (!m_chart && Host.CreateChart) {
            m_chart = Host.CreateChart(tsStatistics);
            if (m_chart)
                tsStatistics->layout()->addWidget(m_chart);
        }
        if (m_chart && Host.RebuildChart) {
            ++RunCount;
            Host.RebuildChart(m_chart, ConditionText.isEmpty() ? QString() : u"WHERE "_s + ConditionText,
                              params);
        }
        return;
    }
    DataSet *list = dmMain->cdCompany;
    // Noted before the select is replaced. Old parameters are then cleared, or the CompanyGroup_id
    // of a group left behind would stay bound to a select that no longer names it.
    const bool wasOpen = list->isActive();
    list->setSql(sql);
    list->clearParams();
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        list->setParam(it.key(), it.value());
    ++RunCount;
    if (wasOpen)
        RefreshKeepPosition();
    else
        dmMain->Open(*list);
    if (!m_columnsShown) {
        m_columnsShown = true;
        showColumns();
    }
    computeCanWrite();
    UpdateButtons();
}

bool TfmCompany::mayWrite(const QVariant &companyId) const
{
    // A right above 1 is needed to change the record; for the administrator no right is looked up
    // at all.
    return CurrentUserIsAdmin ||
           dmAdmin->GetRecordRight(u"xr_admCompanyRight"_s, companyId, CurrentUserId) > 1;
}

void TfmCompany::computeCanWrite()
{
    const DataSet *list = dmMain->cdCompany;
    // Follows the current company. With an empty list the administrator may still write, others
    // may not.
    CanWrite = CurrentUserIsAdmin ||
               (list->isActive() && !list->isEmpty() && mayWrite(list->field(u"id"_s).value()));
}

bool TfmCompany::LocateCompany(const QVariant &id)
{
    DataSet *list = dmMain->cdCompany;
    if (!list->isActive())
        return false;
    // Tries the rows already shown, then moves to the root group and looks again. The filter stays
    // in force, so the company can still be missing and the result false; the group remains on the
    // root then.
    grdData->view()->clearSelection();
    if (list->locate(u"id"_s, id))
        return true;
    // The root group shows every company the user may read.
    DataSet *groups = dmMain->cdCompanyGroup;
    if (!groups->isActive() || !groups->locate(u"IsRoot"_s, 1))
        return false;
    groupChanged();
    return list->locate(u"id"_s, id);
}

void TfmCompany::RefreshDetails()
{
    if (Details)
        Details->Refresh();
    UpdateButtons();
}

QVariantMap TfmCompany::ReportParameters() const
{
    const DataSet *list = dmMain->cdCompany;
    const bool rows = list->isActive() && !list->isEmpty();
    const QVariant id = rows ? list->field(u"id"_s).value() : QVariant();
    QStringList ids, names;
    if (rows) {
        const int idIndex = list->field(u"id"_s).index();
        const int nameIndex = list->field(u"Name"_s).index();
        // Filter covers the selected rows, or the focused one when none is selected, while
        // Company_id and CompanyID name the current company alone. Companies 3 and 8 selected give
        // xr_Company.id in (3,8).
        for (int row : SelectedOrFocusedSourceRows(*grdData)) {
            ids << list->valueAt(row, idIndex).toString();
            names << u'\'' + list->valueAt(row, nameIndex).toString() + u'\'';
        }
    }
    return {{u"Company_id"_s, id},
            {u"Filter"_s, u"xr_Company.id in ("_s + ids.join(u',') + u")"_s},
            {u"FilterText"_s, msg(u"Company"_s) + u": "_s + names.join(u' ' + msg(u"or"_s) + u' ')},
            {u"Filter2"_s, QString()},
            {u"FilterText2"_s, QString()},
            {u"CompanyID"_s, id.isNull() ? u"0"_s : id.toString()}};
}

void TfmCompany::SaveDescription()
{
    if (Details)
        Details->SaveDescription();
}

void TfmCompany::UpdateButtons()
{
    // The base class goes first, because tasks and calls follow the state of btnEdit.
    TfmInnerTemplate::UpdateButtons();
    if (!pmGroup)
        return; // the base constructor asks before the section's controls exist
    const DataSet *groups = dmMain->cdCompanyGroup;
    const bool groupRows = groups->isActive() && !groups->isEmpty();
    // The root cannot be changed or removed through the menu by anyone, a public group by the
    // administrator alone. Adding needs just an open list of groups, even an empty one.
    const bool groupCommands = groupRows && !flagSet(groupValue("IsRoot")) && privateOrAdmin();
    miEditGroup->setEnabled(groupCommands);
    miDeleteGroup->setEnabled(groupCommands);
    miNewGroup->setEnabled(groups->isActive());
    lblCreateTask->setEnabled(btnEdit->isEnabled() && bool(Host.NewTask));
    btnNewContact->setEnabled(bool(Host.NewContact));
    btnNewSale->setEnabled(bool(Host.NewSale));
    lblCallToCompany->setEnabled(btnEdit->isEnabled() && Host.CallCompany && Host.CallCentreConnected &&
                                 Host.CallCentreConnected());
    const DataSet *list = dmMain->cdCompany;
    const bool rows = list->isActive() && !list->isEmpty();
    miGotoResponsible->setEnabled(rows && list->field(u"AccountManager_id"_s).value().toLongLong() > 0);
    miGotoSite->setEnabled(rows && !list->field(u"WEBAddress"_s).asString().trimmed().isEmpty());
    if (fmReports)
        fmReports->SetLinksEnabled(dmMain->cdCompany->isActive() && !dmMain->cdCompany->isEmpty());
    if (Details)
        Details->UpdateButtons();
}

void TfmCompany::focusVisibleColumn()
{
    // The dialog focuses the editor of the grid's focused column: never one the grid hides.
    QTreeView *view = grdData->view();
    const QModelIndex current = view->currentIndex();
    if (current.isValid() && !view->isColumnHidden(current.column()))
        return;
    const int row = dmMain->cdCompany->isActive() ? dmMain->cdCompany->currentRow() : -1;
    // Columns are walked in the order shown on screen, as the user may have moved them, and the
    // first visible one is taken. The row stays the same; with no current cell it comes from the
    // data set.
    for (int visual = 0; visual < view->header()->count(); ++visual) {
        const int column = view->header()->logicalIndex(visual);
        if (view->isColumnHidden(column))
            continue;
        const QModelIndex target =
            current.isValid() ? current.siblingAtColumn(column) : grdData->indexOfSourceRow(row, column);
        if (target.isValid())
            view->setCurrentIndex(target);
        return;
    }
}

void TfmCompany::showColumns()
{
    ShowListColumns(*grdData, CompanyListLayout());
}

bool TfmCompany::AddRecord()
{
    focusVisibleColumn();
    // A list already in Insert state is let through even when the button is off. Its pending row
    // is then edited directly, because the base class would start another one.
    if (!btnNew->isEnabled() && dmMain->cdCompany->state() != DataSetState::Insert)
        return false;
    m_oldPhones = {QString(), QString(), QString()};
    DataSet *list = dmMain->cdCompany;
    m_dialog->dsMainEdit->setDataSet(list);
    // No id yet: writeDetails sets the real one when the record is posted.
    m_dialog->AddInfo->SubjectId = 0;
    // The follow-up is tied to the life of this object, so it needs a name: an unnamed temporary
    // would be gone before the dialog opens.
    const TPostFollowUp joined(dmMain->CompanyFollowUp, [this](qint64 id, bool) { writeDetails(id); });
    bool posted = false;
    if (list->state() == DataSetState::Insert)
        posted = EditGridRecord(
            m_dialog, AddPrompt, grdData, [this] { UpdateButtons(); }, false);
    else
        posted = TfmInnerTemplate::AddRecord();
    if (posted)
        afterRecordPosted(true);
    return posted;
}

bool TfmCompany::EditRecord()
{
    focusVisibleColumn();
    DataSet *list = dmMain->cdCompany;
    if (!list->isActive() || list->isEmpty())
        return false;
    // Read before the dialog can change them, as savePhones hands over old and new numbers
    // together.
    m_oldPhones.clear();
    for (const QString &name : {u"Phone1"_s, u"Phone2"_s, u"Phone3"_s})
        m_oldPhones << list->field(name).asString();
    m_dialog->dsMainEdit->setDataSet(list);
    m_dialog->AddInfo->SubjectId = list->field(u"id"_s).value().toInt();
    const TPostFollowUp joined(dmMain->CompanyFollowUp, [this](qint64 id, bool) { writeDetails(id); });
    const bool posted = TfmInnerTemplate::EditRecord();
    if (posted)
        afterRecordPosted(false);
    return posted;
}

bool TfmCompany::CopyRecord()
{
    focusVisibleColumn();
    m_oldPhones = {QString(), QString(), QString()};
    m_dialog->dsMainEdit->setDataSet(dmMain->cdCompany);
    m_dialog->AddInfo->SubjectId = 0;
    const TPostFollowUp joined(dmMain->CompanyFollowUp, [this](qint64 id, bool) { writeDetails(id); });
    const bool posted = TfmInnerTemplate::CopyRecord();
    if (posted)
        afterRecordPosted(true);
    return posted;
}

bool TfmCompany::DeleteRecord()
{
    if (!btnDelete->isEnabled())
        return false;
    bool deleted = false;
    try {
        // An Abort is the data module's refusal and ends here; other errors go on to the caller.
        // Groups are read again after a deletion because the tree shows member counts.
        deleted = TfmInnerTemplate::DeleteRecord();
    } catch (const morvane::db::Abort &) {
        UpdateButtons(); // refused: the data module has said why
        return false;
    }
    if (deleted) {
        UpdateButtons();
        RefreshDetails();
        RefreshGroups();
    }
    return deleted;
}

void TfmCompany::afterRecordPosted(bool added)
{
    // Asked only now: a question inside the save's transaction would hold every other writer.
    if (added)
        offerGroupMembership();
    computeCanWrite();
    RefreshDetails();
    UpdateButtons();
}

void TfmCompany::writeDetails(qint64 id)
{
    // For an added or copied company SubjectId was 0 until now, so the real id has to be set
    // before SaveValues runs.
    m_dialog->AddInfo->SubjectId = int(id);
    m_dialog->AddInfo->SaveValues();
    savePhones(id);
}

void TfmCompany::savePhones(qint64 id)
{
    if (!dmCallCenter)
        return;
    const DataSet *list = dmMain->cdCompany;
    QStringList phones;
    QVariantList types;
    // For 2 the fields are Phone2 and PhoneType2_id. The new numbers, their types and m_oldPhones
    // share one order, so entries correspond by position.
    for (int i = 1; i <= 3; ++i) {
        phones << list->field(u"Phone"_s + QString::number(i)).asString();
        types << list->field(u"PhoneType"_s + QString::number(i) + u"_id"_s).value();
    }
    dmCallCenter->SavePhones(1, id, phones, types, m_oldPhones);
}

void TfmCompany::offerGroupMembership()
{
    // A new company is not yet a member, so in a static group the member condition would drop it
    // from the list at the next read. The root and filtered groups need no membership.
    if (!staticGroupCurrent())
        return;
    const QString text =
        msg(u"msgCompanyIsNotGroupMember"_s)
            .arg(dmMain->cdCompany->field(u"Name"_s).asString(), groupValue("Name").toString());
    if (MessageDlgEx(text, mtConfirmation, {mbYes, mbNo}, 0, mbYes) != mrYes)
        return;
    AddToGroup(dmMain->cdCompany->field(u"id"_s).value(), groupValue("id"));
    RefreshGroups();
}

void TfmCompany::AddToGroup(const QVariant &companyId, const QVariant &groupId)
{
    DataSet *members = dmMain->cdCompanyInGroup;
    // Closed to take the new parameter, the data set then holds this company's memberships, so
    // finding the group there means nothing has to be added. It stays open on this company; both
    // callers here refresh the details afterwards.
    members->close();
    members->setParam(u"Company_id"_s, companyId);
    dmMain->Open(*members);
    if (members->locate(u"CompanyGroup_id"_s, groupId))
        return;
    members->append();
    members->field(u"Company_id"_s).setValue(companyId);
    members->field(u"CompanyGroup_id"_s).setValue(groupId);
    members->post();
}

bool TfmCompany::CanDropOnGroup(const QVariant &groupId) const
{
    const DataSet *groups = tlGroup->dataSet();
    // The group is found by the key of the drop target, not by the current row; an unknown key
    // gives a negative row. For a public group the state of btnDelete is a first test, and
    // DropCompaniesOnGroup then checks the right to each company.
    const int row = tlGroup->sourceRowOf(tlGroup->nodeOfKey(groupId));
    if (!groups || row < 0)
        return false;
    const auto value = [&](const QString &name) { return groups->valueAt(row, groups->field(name).index()); };
    if (flagSet(value(u"IsRoot"_s)) || flagSet(value(u"IsFiltered"_s)))
        return false;
    return btnDelete->isEnabled() || flagSet(value(u"IsPrivate"_s));
}

int TfmCompany::DropCompaniesOnGroup(const QVariantList &companyIds, const QVariant &groupId)
{
    if (!CanDropOnGroup(groupId))
        return 0;
    const DataSet *groups = tlGroup->dataSet();
    const int row = tlGroup->sourceRowOf(tlGroup->nodeOfKey(groupId));
    const bool isPrivate = flagSet(groups->valueAt(row, groups->field(u"IsPrivate"_s).index()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Puts the cursor back on every way out, also when adding to the group throws.
    struct Restore
    {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Null and repeated keys are passed over, so 5, 5, null, 9 handles 5 and 9 and counts each
    // refusal once. A refusal does not stop the rest. A result of 0 can also mean that the group
    // does not take drops.
    int refused = 0;
    QVariantList done;
    for (const QVariant &id : companyIds) {
        if (id.isNull() || done.contains(id))
            continue;
        done << id;
        // A public group changes what others see of the company: only for companies he may change.
        if (!isPrivate && !mayWrite(id)) {
            ++refused;
            continue;
        }
        AddToGroup(id, groupId);
    }
    RefreshDetails();
    UpdateButtons();
    RefreshGroups();
    grdData->view()->viewport()->update();
    return refused;
}

void TfmCompany::AddGroup()
{
    DataSet *groups = dmMain->cdCompanyGroup;
    if (!groups->isActive())
        return;
    // The parent is read before append, which moves to the new row.
    const QVariant parentId = groups->isEmpty() ? QVariant() : groups->field(u"id"_s).value();
    groups->append();
    groups->field(u"parent_id"_s).setValue(parentId);
    groups->field(u"Name"_s).setValue(msg(u"New group"_s));
    groups->post();
    if (!EditGridRecord(
            GroupEditDialog, msg(u"msgAddGroup"_s), tlGroup, [this] { UpdateButtons(); }, false)) {
        // Already written: a cancelled dialog takes it away again.
        if (groups->isActive() && !groups->isEmpty())
            groups->remove();
    }
    UpdateButtons();
}

void TfmCompany::EditGroup()
{
    UpdateButtons();
    if (!miEditGroup->isEnabled())
        return;
    if (EditGridRecord(
            GroupEditDialog, msg(u"msgEditGroup"_s), tlGroup, [this] { UpdateButtons(); }, false) &&
        m_filter) {
        // The edited group has the same id as before although its filter may have changed, so the
        // remembered id is cleared before the filter is loaded again.
        m_filter->CurrentGroupId = QVariant();
        m_filter->LoadGroupFilter();
        RefreshCompanyList();
    }
}

void TfmCompany::DeleteGroup()
{
    UpdateButtons();
    if (!miDeleteGroup->isEnabled())
        return;
    // Asked and carried out on the tree; the details are read afterwards because they may still
    // show the memberships just removed.
    DeleteGridRecords(tlGroup, msg(u"msgDelGroup"_s));
    RefreshDetails();
    UpdateButtons();
}

void TfmCompany::RefreshGroups()
{
    DataSet *groups = dmMain->cdCompanyGroup;
    if (!groups->isActive())
        return;
    // Reading the tree again can move its focus, which would run groupChanged and read the
    // companies too. The former value is put back, not false, so a call made while refreshes are
    // already held back does not release them. The same is done on an error, or the section would
    // stop refreshing.
    const bool suppressed = std::exchange(RefreshSuppressed, true);
    try {
        RefreshGridKeepPosition(tlGroup);
    } catch (...) {
        RefreshSuppressed = suppressed;
        throw;
    }
    RefreshSuppressed = suppressed;
    UpdateButtons();
}
