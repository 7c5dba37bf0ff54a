/*
 * Runs the reports section: a tree of groups decides which reports the grid lists, and the focused
 * report decides the details panel and the commands that are enabled. A focus change in the tree
 * leads to ReloadReportList, which rebuilds the query and passes on to currentReportChanged, which
 * works out the user's rights and ends in UpdateButtons. Commands from the labels, the group menu,
 * a double click or a drop run through guarded, which refreshes the buttons afterwards. The two
 * edit dialogs share their data sets with the tree and the grid, so they edit the row that is
 * current there.
 */
#include "ReportFrame.h"

#include "AdminDataModule.h"
#include "AtomicSave.h"
#include "ConnectionDataModule.h"
#include "DBEditors.h"
#include "DBImageComboBox.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataSource.h"
#include "DataTreeList.h"
#include "DbError.h"
#include "Error.h"
#include "LocalizedDialogs.h"
#include "MemTable.h"
#include "ModalResult.h"
#include "ReportActionLabels.h"
#include "ReportDataModule.h"
#include "RightsFrame.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "TreeDictionaryTemplate.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// The list restriction, the record right check and the rights page all take this name, so that
// they read the same grants.
const QString kRightsTable = u"xr_admReportRight"_s;
// The trailing space is needed, because ReportListSql appends "where" or "order by" directly.
const QString kListColumns =
    u"Select id, name, code, Description, ReportGroup_id , isInternal, chapter, NeedFilterForm from xr_report "_s;

QString templateFilter()
{
    return msg(u"Report templates"_s) + u" (*.rtp)"_s;
}

} // namespace

// The numbers are the values of the Chapter field and they skip 5, so find a chapter by its value
// and not by its position. The names are translated at each call, so a caller that keeps them must
// ask again after a language change.
std::vector<std::pair<int, QString>> ReportChapters()
{
    return {{0, msg(u"No section"_s)},    {1, msg(u"Companies"_s)}, {2, msg(u"Contacts"_s)},
            {3, msg(u"Opportunities"_s)}, {4, msg(u"Tasks"_s)},     {6, msg(u"Orders"_s)},
            {7, msg(u"Campaigns"_s)}};
}

// An unknown number gives an empty text.
QString ReportChapterName(int chapter)
{
    for (const auto &[value, name] : ReportChapters())
        if (value == chapter)
            return name;
    return {};
}

namespace {
QLabel *rowLabel(const QString &key)
{
    return morvane::i18n::translatedText(new QLabel, key);
}
} // namespace

TfrmReportEdit::TfrmReportEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmReportEdit"_s);
    auto *form = new QFormLayout(pnlControls);
    edName = BoundEditor<TDBTextEdit>("edName", "Name");
    edDescription = BoundEditor<TDBMemo>("edDescription", "Description");
    edDescription->setMinimumHeight(80);
    cbChapter = BoundEditor<TDBImageComboBox>("cbChapter", "Chapter");
    // Runs once here and again after each language change, because the combo box keeps the
    // translated names it was given.
    const auto showChapters = [this] {
        std::vector<std::pair<QVariant, QString>> choices;
        for (const auto &[value, name] : ReportChapters())
            choices.emplace_back(value, name);
        cbChapter->SetChoices(choices);
    };
    showChapters();
    // The combo box is the context object, so the connection ends when it is destroyed.
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, cbChapter,
            showChapters);
    chkNeedFilterForm = BoundEditor<TDBCheckBox>("chkNeedFilterForm", "NeedFilterForm");
    morvane::i18n::translatedText(chkNeedFilterForm, u"eShowFilterInAppPage"_s);
    edCode = BoundEditor<TDBTextEdit>("edCode", "Code");
    FocusControl = edName;
    form->addRow(rowLabel(u"eName:"_s), edName);
    form->addRow(rowLabel(u"eDescription:"_s), edDescription);
    form->addRow(rowLabel(u"eAppPage:"_s), cbChapter);
    form->addRow(QString(), chkNeedFilterForm);
    form->addRow(rowLabel(u"eCode:"_s), edCode);
    connect(cbChapter, &QComboBox::currentIndexChanged, this, [this] { UpdateFilterCheck(); });
    resize(420, 300);
}

// The mark concerns showing the filter on an application page, so it is locked when the chapter is
// null or 0. The state of edName stands for whether the form's editors are enabled.
void TfrmReportEdit::UpdateFilterCheck()
{
    const QVariant chapter = cbChapter->Value();
    chkNeedFilterForm->setEnabled(!chapter.isNull() && chapter.toInt() != 0 && edName->isEnabled());
}

void TfrmReportEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // Checked once more after the base has shown the form: if the new row has the chapter already
    // displayed, the combo box sends no index change and the check box would keep the state of the
    // previous row.
    UpdateFilterCheck();
}

TfrmReportGroupEdit::TfrmReportGroupEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmReportGroupEdit"_s);
    auto *form = new QFormLayout(pnlControls);
    edName = BoundEditor<TDBTextEdit>("edName", "Name");
    edDescription = BoundEditor<TDBMemo>("edDescription", "Description");
    FocusControl = edName;
    form->addRow(rowLabel(u"eGroup:"_s), edName);
    form->addRow(rowLabel(u"eDescription:"_s), edDescription);
    resize(380, 220);
}

// Builds the widgets first, then attaches the data sets and reads them, and fills in captions and
// rights last. The early handlers therefore have to cope with a tree or grid that has no data yet.
TfmReport::TfmReport(QWidget *owner, TdmConnection &connection, TdmReport &report, TdmAdmin &admin)
    : TfmInnerTemplate(owner, u"fmReport"_s), m_connection(connection), m_report(report), m_admin(admin)
{
    ReportEdit = new TfrmReportEdit(this);
    GroupEdit = new TfrmReportGroupEdit(this);
    // The inherited record commands work on reports; the group dialog is passed by hand in
    // AddGroup and EditGroup.
    EditDialog = ReportEdit;

    // Actions, the service panel and the group tree, one under the other.
    pnlActions->setStoreToRegistry(true);
    pnlActions->setRegistryPath(u"\\Software\\Morvane\\CRM\\Report\\Actions"_s);
    pnlActions->setOpenHeight(140);
    QWidget *actions = ReportLabelBox(sbActions);
    lblDesigner = AddReportActionLabel(actions, u"lblDesigner"_s);
    lblFilters = AddReportActionLabel(actions, u"lblFilters"_s);
    lblSaveToFile = AddReportActionLabel(actions, u"lblSaveToFile"_s);
    lblLoadFromFile = AddReportActionLabel(actions, u"lblLoadFromFile"_s);
    FinishReportLabels(actions);
    pnlAdditional->setStoreToRegistry(true);
    pnlAdditional->setRegistryPath(u"\\Software\\Morvane\\CRM\\Report\\Groups"_s);
    pnlAdditional->setAlignClient(false);
    pnlAdditional->setOpenHeight(48);
    QWidget *service = ReportLabelBox(pnlAditionalMain);
    lblPreview = AddReportActionLabel(service, u"lblPreview"_s);
    FinishReportLabels(service);

    pnlGroups = new TWebPanel(spActions);
    pnlGroups->setObjectName(u"pnlGroups"_s);
    pnlGroups->setCanClose(true);
    pnlGroups->setOpenHeight(355);
    pnlGroups->setOpened(true);
    pnlGroups->setAlignClient(true);
    pnlGroups->setStoreToRegistry(true);
    pnlGroups->setRegistryPath(u"\\Software\\Morvane\\CRM\\Report\\AllGroups"_s);
    auto *groupsLayout = new QVBoxLayout(pnlGroups->content());
    groupsLayout->setContentsMargins(0, 0, 0, 0);
    tlReportGroup = new morvane::grid::DataTreeList(pnlGroups->content());
    tlReportGroup->setObjectName(u"tlReportGroup"_s);
    tlReportGroup->setKeyField(u"id"_s);
    tlReportGroup->setParentField(u"parent_id"_s);
    tlReportGroup->view()->setHeaderHidden(true);
    groupsLayout->addWidget(tlReportGroup);
    spActions->addWidget(pnlGroups);
    spActions->setStretchFactor(1, 0);
    spActions->setStretchFactor(2, 1);
    // Draws the root group in bold dark blue. The data set is fetched at each call because the
    // hook is installed before the tree has one.
    tlReportGroup->setCellStyleHook(
        [this](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            const DataSet *tree = tlReportGroup->dataSet();
            const morvane::db::Field *root = tree ? tree->findField(u"isroot"_s) : nullptr;
            if (root && cell.sourceRow >= 0 && tree->valueAt(cell.sourceRow, root->index()).toInt() == 1) {
                style.textColor = QColor(0, 0, 128);
                style.font.setBold(true);
            }
        });

    pmGroup = new QMenu(this);
    // The action is added to the tree as well as to the menu so that its key works while the menu
    // is closed. The shortcut context limits it to the tree, so Insert and Delete pressed in the
    // report grid do not touch groups. The text stays empty until Retranslate.
    const auto item = [this](const QKeySequence &key) {
        QAction *action = pmGroup->addAction(QString());
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        tlReportGroup->addAction(action);
        return action;
    };
    miAddGroup = item(QKeySequence(Qt::Key_Insert));
    miEditGroup = item(QKeySequence(Qt::ControlModifier | Qt::Key_Return));
    miDeleteGroup = item(QKeySequence(Qt::Key_Delete));
    pmGroup->addSeparator();
    miRefresh = item(QKeySequence(Qt::ControlModifier | Qt::Key_F5));
    connect(miAddGroup, &QAction::triggered, this, [this] { guarded([this] { AddGroup(); }); });
    connect(miEditGroup, &QAction::triggered, this, [this] { guarded([this] { EditGroup(); }); });
    connect(miDeleteGroup, &QAction::triggered, this, [this] { guarded([this] { DeleteGroup(); }); });
    connect(miRefresh, &QAction::triggered, this, [this] { guarded([this] { RefreshGroups(); }); });
    tlReportGroup->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlReportGroup->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        pmGroup->popup(tlReportGroup->view()->viewport()->mapToGlobal(pos));
    });

    // The list above, the current report's details below.
    auto *gridLayout = static_cast<QVBoxLayout *>(pnlGridAndButtons->layout());
    spDetails = new QSplitter(Qt::Vertical, pnlGridAndButtons);
    spDetails->setObjectName(u"spDetails"_s);
    spDetails->setChildrenCollapsible(false);
    auto *listArea = new QWidget(spDetails);
    auto *listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // The grid and its buttons leave the base layout and move into one area of the splitter, so
    // that the user can resize them together against the details. Taking a widget out of a layout
    // does not delete it.
    gridLayout->removeWidget(grdData);
    gridLayout->removeWidget(pnlButtonArea);
    listLayout->addWidget(grdData, 1);
    listLayout->addWidget(pnlButtonArea);
    spDetails->addWidget(listArea);
    pnlDetails = new TWebPanel(spDetails);
    pnlDetails->setObjectName(u"pnlDetails"_s);
    pnlDetails->setCanClose(true);
    pnlDetails->setOpenHeight(200);
    pnlDetails->setOpened(true);
    pnlDetails->setStoreToRegistry(true);
    pnlDetails->setRegistryPath(u"\\Software\\Morvane\\CRM\\TaskForm\\Details"_s);
    auto *detailsLayout = new QVBoxLayout(pnlDetails->content());
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    pcDetails = new TWebPageControl(pnlDetails->content());
    pcDetails->setObjectName(u"pcDetails"_s);
    tsRights = new TWebTabSheet(pcDetails);
    tsRights->setObjectName(u"tsRights"_s);
    auto *rightsLayout = new QVBoxLayout(tsRights);
    rightsLayout->setContentsMargins(0, 0, 0, 0);
    detailsLayout->addWidget(pcDetails);
    spDetails->addWidget(pnlDetails);
    spDetails->setStretchFactor(0, 1);
    spDetails->setStretchFactor(1, 0);
    gridLayout->addWidget(spDetails, 1);
    // Comes after the panels have been given their registry paths, default heights and contents.
    for (TWebPanel *panel : {pnlActions, pnlAdditional, pnlGroups, pnlDetails})
        panel->loaded();

    // The chapter and the filter mark are shown by name.
    grdData->setCellStyleHook(
        [this](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            // Comes before the early return, so group rows get the stripe colour too.
            GetGridStripeColor(cell, style);
            if (cell.groupRow || cell.sourceRow < 0)
                return;
            const QString field = grdData->fieldNameOfColumn(cell.node.column());
            const DataSet *ds = grdData->dataSet();
            const morvane::db::Field *f = ds ? ds->findField(field) : nullptr;
            if (!f)
                return;
            const QVariant value = ds->valueAt(cell.sourceRow, f->index());
            // A null chapter reads as 0 and is shown as "No section".
            if (field.compare(u"Chapter"_s, Qt::CaseInsensitive) == 0)
                style.text = ReportChapterName(value.toInt());
            else if (field.compare(u"NeedFilterForm"_s, Qt::CaseInsensitive) == 0)
                style.text = msg(value.toInt() != 0 ? u"Yes"_s : u"No"_s);
        });
    grdData->setRowDragEnabled(true);
    // This check sees the keys and the target but not where they come from, so the source grid is
    // tested when the drop arrives.
    tlReportGroup->setRowsDropCheck([this](const QVariantList &keys, const QVariant &targetKey) {
        return keys.size() == 1 && CanDropReport(keys.front(), targetKey);
    });
    connect(tlReportGroup, &morvane::grid::DataTreeList::rowsDropped, this,
            [this](const QVariantList &keys, const QVariant &targetKey, morvane::grid::GridControl *source) {
                if (source != grdData || keys.size() != 1)
                    return;
                guarded([&] { DropReport(keys.front(), targetKey); });
            });

    connect(lblDesigner, &QPushButton::clicked, this, [this] { guarded([this] { LaunchDesigner(); }); });
    connect(lblFilters, &QPushButton::clicked, this, [this] { guarded([this] { CustomizeFilters(); }); });
    connect(lblSaveToFile, &QPushButton::clicked, this, [this] { guarded([this] { SaveToFile(); }); });
    connect(lblLoadFromFile, &QPushButton::clicked, this, [this] { guarded([this] { LoadFromFile(); }); });
    connect(lblPreview, &QPushButton::clicked, this, [this] { guarded([this] { PreviewReport(); }); });
    // A double click previews instead of editing.
    disconnect(grdData, &morvane::grid::DataGrid::nodeDoubleClicked, this, nullptr);
    // Must follow the disconnect, which removes all connections of this signal to the frame and
    // would take this one with it.
    connect(grdData, &morvane::grid::DataGrid::nodeDoubleClicked, this, [this](const QModelIndex &node) {
        if (!grdData->isGroupRow(node) && lblPreview->isEnabled())
            guarded([this] { PreviewReport(); });
    });

    // Both choosers return an empty string when the user cancels, and SaveToFile and LoadFromFile
    // stop on that. They are kept in members, so another way of choosing a file can be put in
    // their place.
    ChooseSaveFile = [this](const QString &proposed) {
        QFileDialog dialog(this, msg(u"Save to file"_s), proposed, templateFilter());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(u"rtp"_s);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    ChooseOpenFile = [this] {
        return QFileDialog::getOpenFileName(this, msg(u"Open from file"_s), QString(), templateFilter());
    };

    AddPrompt = msg(u"msgAddReport"_s);
    EditPrompt = msg(u"msgEditReport"_s);
    CopyPrompt = msg(u"msgCopyReport"_s);
    DeletePrompt = msg(u"msgDelReport"_s);

    DataSet *tree = m_report.cdReportGroup;
    tlReportGroup->setDataSet(tree);
    // Moving to another group loads its reports. ReloadReportList returns early when the group is
    // the one already listed.
    connect(tlReportGroup, &morvane::grid::GridControl::focusedRowChanged, this, [this] {
        guarded([this] { ReloadReportList(); });
        UpdateButtons();
    });
    DataSet *list = m_report.cdReport;
    // The dialogs get the same data sets as the grid and the tree, so what they post shows up
    // there directly.
    ReportEdit->dsMainEdit->setDataSet(list);
    GroupEdit->dsMainEdit->setDataSet(tree);
    SetGridLayoutKey(u"\\Software\\Morvane\\CRM\\fmReport\\grdReports"_s);
    connect(grdData, &morvane::grid::GridControl::focusedRowChanged, this,
            [this] { currentReportChanged(); });

    // A database that cannot be read leaves the section empty and says why.
    guarded([this, tree, list] {
        tree->setConnection(&m_connection.ADOConnection());
        list->setConnection(&m_connection.ADOConnection());
        // The data module may already have the tree open, possibly on another row, so it is opened
        // on demand and then put on the first group.
        if (!tree->isActive())
            tree->open();
        tree->first();
        // Forced, so that the list is read whether or not the move to the first group changed the
        // focus.
        ReloadReportList(true);
    });
    SetMainDataSet(list);
    // Hidden but kept in the query: the edit dialog is bound to Code and NeedFilterForm, and the
    // commands here read id, ReportGroup_id and isInternal.
    for (const char *hidden : {"Code", "NeedFilterForm", "id", "ReportGroup_id", "isInternal"})
        grdData->setColumnVisible(QString::fromLatin1(hidden), false);
    showGroupNamesOnly();
    if (TreeDictionarySettings().expandFirstLevel())
        ExpandTreeToLevel(tlReportGroup, 2);
    // Sets the captions for the first time, because an earlier call returns before the labels
    // exist.
    Retranslate();
    currentReportChanged();
}

void TfmReport::showGroupNamesOnly()
{
    const QAbstractItemModel *model = tlReportGroup->view()->model();
    const int name = tlReportGroup->columnOfField(u"Name"_s);
    for (int column = 0; model && column < model->columnCount(); ++column)
        tlReportGroup->view()->setColumnHidden(column, column != name);
    // Qt draws the indentation and the expand arrows in the first column by default, which may be
    // hidden here, so they are moved to the name.
    if (name >= 0)
        tlReportGroup->view()->setTreePosition(name);
}

void TfmReport::Retranslate()
{
    TfmInnerTemplate::Retranslate();
    if (!lblDesigner)
        return; // the base constructor's call
    lblFrameCaption->setText(msg(u"fcReports"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    pnlActions->setCaption(u" "_s + msg(u"Settings"_s));
    pnlAdditional->setCaption(u" "_s + msg(u"Service"_s));
    pnlGroups->setCaption(u" "_s + msg(u"Groups"_s));
    lblDesigner->setText(msg(u"Launch report designer"_s));
    lblFilters->setText(msg(u"Customize filters"_s));
    lblSaveToFile->setText(msg(u"Save to a file"_s));
    lblLoadFromFile->setText(msg(u"Load from a file"_s));
    lblPreview->setText(msg(u"Preview report"_s));
    miAddGroup->setText(msg(u"Add group"_s));
    miEditGroup->setText(msg(u"Edit group"_s));
    miDeleteGroup->setText(msg(u"Delete group"_s));
    miRefresh->setText(msg(u"Refresh"_s));
    tsRights->SetCaption(msg(u"dAccess"_s));
    ReportEdit->setWindowTitle(msg(u"msgEditReport"_s));
    showDetailsCaption();
}

// Mixes a translated label with the current report's name, so it has to run again when either the
// language or the row changes.
void TfmReport::showDetailsCaption()
{
    const DataSet *list = m_report.cdReport;
    QString caption = u" "_s + msg(u"History:"_s);
    if (list->isActive() && !list->isEmpty())
        caption += u" "_s + list->field(u"Name"_s).asString();
    pnlDetails->setCaption(caption);
}

// Builds four variants. By group and restricted it reads "where ReportGroup_id = :ReportGroup_id
// and", then the rights clause, then "order by name". The caller must bind ReportGroup_id when
// byGroup is set and Contact_id when restricted is set.
QString TfmReport::ReportListSql(bool byGroup, bool restricted)
{
    const QString clause =
        restricted ? TdmAdmin::RightsClause(u"xr_report"_s, kRightsTable) + u" "_s : QString();
    if (!byGroup)
        return kListColumns + (restricted ? u"where "_s + clause : QString()) + u"order by name"_s;
    return kListColumns + u"where ReportGroup_id = :ReportGroup_id "_s +
           (restricted ? u"and "_s + clause : QString()) + u"order by name"_s;
}

// False also when the tree is closed or empty, so callers that need a real group have to test for
// that themselves.
bool TfmReport::rootCurrent() const
{
    const DataSet *tree = m_report.cdReportGroup;
    return tree->isActive() && !tree->isEmpty() && tree->field(u"isroot"_s).asInteger() == 1;
}

// Gives 0 when there is no current report, which the commands treat as nothing to do.
qint64 TfmReport::currentReportId() const
{
    const DataSet *list = m_report.cdReport;
    return list->isActive() && !list->isEmpty() ? list->field(u"id"_s).asLargeInt() : 0;
}

// Fills the list for the current group unless it is already loaded. Pass force when the rows may
// have changed while the group stayed the same, as after an import or a drop.
void TfmReport::ReloadReportList(bool force)
{
    DataSet *tree = m_report.cdReportGroup;
    // A group being added has no reports yet; the list follows once it is posted.
    if (!tree->isActive() || tree->isEmpty() || tree->state() != DataSetState::Browse)
        return;
    const qint64 group = tree->field(u"id"_s).asLargeInt();
    // No group is expected to have the id -1, so the comparison below fails and the query runs.
    if (force)
        m_loadedGroup = -1;
    if (group == m_loadedGroup)
        return;
    DataSet *list = m_report.cdReport;
    const bool restricted = !CurrentUserIsAdmin;
    const bool root = rootCurrent();
    list->close();
    // The query variants use different parameters, so values left from the previous variant must
    // go before the new text is set.
    list->clearParams();
    // On the root the group condition is left out and the reports of all groups are listed.
    list->setSql(ReportListSql(!root, restricted));
    if (!root)
        list->setParam(u"ReportGroup_id"_s, group);
    if (restricted)
        list->setParam(u"Contact_id"_s, qint64(CurrentUserId));
    // Keeps the grid from following the data set while it opens. The controls are enabled again on
    // both paths, and a failure then goes on to the caller.
    list->disableControls();
    try {
        list->open();
    } catch (...) {
        list->enableControls();
        throw;
    }
    list->enableControls();
    m_loadedGroup = group;
    currentReportChanged();
}

void TfmReport::currentReportChanged()
{
    const DataSet *list = m_report.cdReport;
    const bool any = list->isActive() && !list->isEmpty();
    const qint64 id = currentReportId();
    // Administrators may write without a query. Others need a right above 1 on this report, and
    // with an empty list the right is not looked up at all.
    CanWrite = CurrentUserIsAdmin || (any && m_admin.GetRecordRight(kRightsTable, id, CurrentUserId) > 1);
    showDetailsCaption();
    // The grants are read while their page is in front, which saves a query per row when it is
    // not.
    if (pcDetails->ActivePage() == tsRights && list->isActive()) {
        // The grants are a detail: a failure to read them leaves the list usable.
        morvane::runGuarded([this, id] {
            if (!fmRights) {
                // The pointer owns the frame until it is set up, so an exception on the way
                // deletes it and the next call starts afresh. After the release its parent, the
                // tab sheet, owns it.
                auto rights = std::make_unique<TfmSubjectRights>(tsRights);
                rights->setObjectName(u"fmRights"_s);
                rights->SetRightsTable(kRightsTable);
                rights->HostGrid = grdData;
                fmRights = rights.release();
                tsRights->layout()->addWidget(fmRights);
            }
            // With no current report the id is 0, and the grants cannot be edited even by an
            // administrator.
            fmRights->CanEdit = CanWrite && id > 0;
            fmRights->SetSubject(id);
        });
    }
    UpdateButtons();
}

void TfmReport::UpdateButtons()
{
    // The base sets the general states first and the lines below narrow them. In the reverse order
    // the base could switch buttons on again for users who are not administrators.
    TfmInnerTemplate::UpdateButtons();
    if (!lblDesigner)
        return; // the base constructor's call
    const bool admin = CurrentUserIsAdmin;
    btnNew->setEnabled(btnNew->isEnabled() && admin);
    btnCopy->setEnabled(btnCopy->isEnabled() && admin);
    const DataSet *tree = m_report.cdReportGroup;
    const bool treeOpen = tree->isActive();
    miAddGroup->setEnabled(treeOpen && admin);
    // The root group can be neither deleted nor edited.
    miDeleteGroup->setEnabled(treeOpen && !tree->isEmpty() && !rootCurrent() && admin);
    miEditGroup->setEnabled(miDeleteGroup->isEnabled());
    // The state of the delete button stands for a report that can be maintained, and the three
    // commands below follow it.
    const bool maintain = btnDelete->isEnabled() && admin;
    lblDesigner->setEnabled(maintain);
    lblFilters->setEnabled(maintain);
    lblSaveToFile->setEnabled(maintain);
    // An imported report goes into the current group, so this needs a group other than the root.
    lblLoadFromFile->setEnabled(miDeleteGroup->isEnabled() && admin);
    const DataSet *list = m_report.cdReport;
    // Depends on there being a report and not on rights, because the list of a restricted user
    // holds what the rights clause lets through.
    lblPreview->setEnabled(list->isActive() && !list->isEmpty());
}

// Refreshing the buttons here spares each command from doing it.
void TfmReport::guarded(const std::function<void()> &command)
{
    morvane::runGuarded(command);
    UpdateButtons();
}

// Rights and caption are worked out again after a cancelled dialog too, because the current row
// may have changed. The question about the designer defaults to Yes, but LaunchDesigner asks its
// own with No as the default.
bool TfmReport::afterSave(bool saved)
{
    currentReportChanged();
    if (saved && MessageDlgEx(msg(u"msgDoYouWantToLaunchReportDesigner"_s), mtConfirmation, {mbYes, mbNo}, 0,
                              mbYes) == mrYes)
        LaunchDesigner();
    return saved;
}

bool TfmReport::AddRecord()
{
    // Tested here as well as in UpdateButtons, because this method can be called without the
    // button.
    if (!btnNew->isEnabled() || !CurrentUserIsAdmin)
        return false;
    return afterSave(TfmInnerTemplate::AddRecord());
}

bool TfmReport::EditRecord()
{
    return afterSave(TfmInnerTemplate::EditRecord());
}

bool TfmReport::DeleteRecord()
{
    const bool deleted = TfmInnerTemplate::DeleteRecord();
    // Another report is current after a deletion, or none, so its rights have to be read.
    currentReportChanged();
    return deleted;
}

bool TfmReport::CopyRecord()
{
    if (!btnCopy->isEnabled() || !CurrentUserIsAdmin)
        return false;
    return afterSave(TfmInnerTemplate::CopyRecord());
}

void TfmReport::PreviewReport()
{
    const DataSet *list = m_report.cdReport;
    if (!list->isActive() || list->isEmpty())
        return;
    // Internal reports are listed but cannot be previewed, so the user gets a message instead.
    if (list->field(u"isInternal"_s).asInteger() == 1) {
        MessageDlgEx(msg(u"msgCantLaunchInternalReport"_s), mtInformation, {mbOK}, 0, mbOK);
        return;
    }
    // Clears parameter values before the run, so that those of an earlier report do not carry
    // over.
    m_report.ClearReportParameters();
    if (RunReport)
        RunReport(currentReportId());
}

void TfmReport::LaunchDesigner()
{
    if (!CurrentUserIsAdmin || currentReportId() <= 0)
        return;
    if (MessageDlgEx(msg(u"msgReportDesignerWarning"_s), mtWarning, {mbYes, mbNo}, 0, mbNo) != mrYes)
        return;
    // The list query does not fetch the template, so the whole row is read here. It can be gone by
    // now if another user deleted it, hence the message.
    const auto row = m_report.ReportById(currentReportId());
    if (!row) {
        MessageDlgEx(msg(u"msgReportNotFound"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    if (Design)
        Design(*row);
}

void TfmReport::CustomizeFilters()
{
    // The callback is tested up front so that the user is not asked to confirm something that
    // cannot open.
    if (!CurrentUserIsAdmin || currentReportId() <= 0 || !EditFilters)
        return;
    if (MessageDlgEx(msg(u"msgReportDesignerWarning"_s), mtWarning, {mbYes, mbNo}, 0, mbNo) != mrYes)
        return;
    const auto row = m_report.ReportById(currentReportId());
    if (!row) {
        MessageDlgEx(msg(u"msgReportNotFound"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    // The editor works on a table in memory, and the report is written when the callback returns
    // true. Cancelling therefore leaves the stored filters as they were.
    morvane::db::MemTable filters = TdmReport::ReadFilterSet(row->filterSet);
    if (EditFilters(row->name, filters))
        m_report.WriteFilterSet(row->id, filters);
}

void TfmReport::SaveToFile()
{
    if (!CurrentUserIsAdmin || currentReportId() <= 0 || !ChooseSaveFile)
        return;
    QString fileName = ChooseSaveFile(m_report.cdReport->field(u"Name"_s).asString());
    if (fileName.isEmpty())
        return;
    // A name without a suffix gets one: "Sales" becomes "Sales.rtp", while "Sales.v2" counts v2 as
    // its suffix and stays as it is.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += u".rtp"_s;
    const auto row = m_report.ReportById(currentReportId());
    if (!row) {
        MessageDlgEx(msg(u"msgReportNotFound"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    QString error;
    if (!morvane::files::saveAtomically(fileName, TdmReport::WriteTemplateFile(*row), &error))
        MessageDlgEx(msg(u"msgCantSaveFileToDisk"_s).arg(fileName), mtWarning, {mbOK}, 0, mbOK);
}

void TfmReport::LoadFromFile()
{
    // The label is enabled on a group other than the root, so testing it also ensures that there
    // is a group to import into.
    if (!CurrentUserIsAdmin || !lblLoadFromFile->isEnabled() || !ChooseOpenFile)
        return;
    const QString fileName = ChooseOpenFile();
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        MessageDlgEx(morvane::i18n::msgFormat(u"msgCantReadFile"_s, fileName), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    const ReportRow row = TdmReport::ReadTemplateFile(file.readAll());
    const qint64 group = m_report.cdReportGroup->field(u"id"_s).asLargeInt();
    const qint64 id = m_report.ImportReport(row, group);
    // The group has not changed, so without force the new report would not be read and could not
    // be located next.
    ReloadReportList(true);
    grdData->locate(id);
}

void TfmReport::AddGroup()
{
    DataSet *tree = m_report.cdReportGroup;
    if (!miAddGroup->isEnabled() || !CurrentUserIsAdmin)
        return;
    // Taken before the append, because afterwards the current record is the new one and its id is
    // not the parent's. In an empty tree the parent stays null.
    const QVariant parent = tree->isEmpty() ? QVariant() : tree->field(u"id"_s).value();
    // From here until the record is posted or cancelled the tree is not in browse state, and
    // ReloadReportList leaves the report list alone.
    tree->append();
    tree->field(u"parent_id"_s).setValue(parent);
    EditGridRecord(
        GroupEdit, msg(u"msgAddGroup"_s), tlReportGroup, [this] { UpdateButtons(); }, false);
    ReloadReportList(true);
}

void TfmReport::EditGroup()
{
    if (!miEditGroup->isEnabled() || !CurrentUserIsAdmin)
        return;
    EditGridRecord(
        GroupEdit, msg(u"msgEditGroup"_s), tlReportGroup, [this] { UpdateButtons(); }, false);
    ReloadReportList(true);
}

void TfmReport::DeleteGroup()
{
    if (!miDeleteGroup->isEnabled() || !CurrentUserIsAdmin)
        return;
    DeleteGridRecords(tlReportGroup, msg(u"msgDelGroup"_s));
    // Not forced: after a deletion another group is current and its id differs, so the list is
    // read. If the user declines, the id is the same and nothing happens.
    ReloadReportList();
}

void TfmReport::RefreshGroups()
{
    RefreshGridKeepPosition(tlReportGroup);
    // Applied again so that columns set up anew by the refresh do not show.
    showGroupNamesOnly();
    ReloadReportList(true);
}

// Serves both as the check while dragging and as the guard in DropReport. A null target or a key
// that is not in the tree is refused.
bool TfmReport::CanDropReport(const QVariant &reportId, const QVariant &groupId) const
{
    if (!btnDelete->isEnabled() || groupId.isNull() || !tlReportGroup->nodeOfKey(groupId).isValid())
        return false;
    const DataSet *list = m_report.cdReport;
    // Looks up the group the report is in now. Null means that the report is not listed or has no
    // group, and the drop is refused. A report of group 4 can go to group 7, but dropping it on 4
    // would change nothing and is refused too.
    const QVariant present = list->lookup(u"id"_s, {reportId}, u"ReportGroup_id"_s);
    return !present.isNull() && present.toLongLong() != groupId.toLongLong();
}

void TfmReport::DropReport(const QVariant &reportId, const QVariant &groupId)
{
    if (!CanDropReport(reportId, groupId))
        return;
    DataSet *list = m_report.cdReport;
    // The edit below works on the current row, so the dragged report must become current first.
    if (!list->locate(u"id"_s, reportId))
        return;
    list->edit();
    list->field(u"ReportGroup_id"_s).setValue(groupId);
    try {
        list->post();
    } catch (...) {
        // Ends the edit after a failed post, so the row shows its old group again and the list is
        // back in browse state. The error still goes on to the caller.
        list->cancel();
        throw;
    }
    // The current group is the same, but the report may no longer belong to it, so the list is
    // read by force.
    ReloadReportList(true);
}
