// The marketing section's campaigns, groups and the rows of its tabs, through the dialogs the
// program gives, and the tabs' fill and button states.
#include "MarketingFrame.h"

#include "AddInfoFrame.h"
#include "AdminDataModule.h"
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
#include "FileFrame.h"
#include "FilterFrameTemplate.h"
#include "ListColumns.h"
#include "LocalizedDialogs.h"
#include "MailComposer.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "ModifyDataModule.h"
#include "RichFrame.h"
#include "RightsFrame.h"
#include "SectionRegistry.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::grid::DataGrid;
using morvane::i18n::msg;

namespace {

// Null, closed and empty data sets all give false, so a caller that gets true can read fields of
// the current row without testing further.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

// Nothing but 1 counts as set: null, 0 and 2 all give false.
bool flagSet(const QVariant &value)
{
    return !value.isNull() && value.toInt() == 1;
}

DataSet &events()
{
    return *dmMarketing->cdMarketingEvent;
}

// False while a row is in Insert or Edit, which is how UpdateButtons turns the add buttons of a
// tab off while one of its rows is still being entered.
bool browsing(const DataSet *ds)
{
    return ds && ds->isActive() && ds->state() == DataSetState::Browse;
}

// The tasks of one campaign the user may read.
QString taskSql(bool restricted)
{
    // The joins are outer ones, so a task without a type, state, result, sale or manager still
    // gets its row. The task's id comes out twice, and gotoTask reads it under the name Task_id.
    QString sql =
        u"SELECT DISTINCT xr_Task.ID AS id, xr_Task.ID AS Task_id, Manager.Name AS ResponsibleName, "
        u"xr_TaskPriority.Name AS PriorityName, xr_TaskType.Name AS TypeName, xr_Task.Name, "
        u"xr_Task.EndDateTime, xr_Task.DonePercent, xr_TaskResult.Name AS ResultName, "
        u"xr_Sale.Name AS SaleName, xr_TaskState.Name AS StateName, xr_TaskState.isFinish, "
        u"xr_TaskState.isStart, xr_TaskState.Color AS color, xr_Department.Name AS DepartmentName, "
        u"xr_Task.StartDateTime, xr_Task.Manager_ID, xr_Task.Process_id AS Process_ID, "
        u"xr_Task.Company_id, xr_Task.Sale_id "
        u"FROM xr_Task LEFT OUTER JOIN xr_TaskType ON xr_Task.Type_id = xr_TaskType.ID "
        u"LEFT OUTER JOIN xr_TaskState ON xr_Task.TaskState_ID = xr_TaskState.ID "
        u"LEFT OUTER JOIN xr_TaskResult ON xr_Task.Result_id = xr_TaskResult.ID "
        u"LEFT OUTER JOIN xr_TaskPriority ON xr_Task.Priority_id = xr_TaskPriority.ID "
        u"LEFT OUTER JOIN xr_Sale ON xr_Task.Sale_id = xr_Sale.id "
        u"LEFT OUTER JOIN xr_Contact Manager ON xr_Task.Manager_ID = Manager.id "
        u"LEFT OUTER JOIN xr_Department ON Manager.Department_id = xr_Department.id "
        u"WHERE (xr_Task.MarketingEvent_id = :Event_id)"_s;
    // The text already ends in a WHERE condition, so the rights clause can be hung on with AND.
    // fillDetailPage passes true for everybody but administrators, who see the campaign's tasks
    // without this limit.
    if (restricted)
        sql += u" AND "_s + TdmAdmin::RightsClause(u"xr_Task"_s, u"xr_admTaskRight"_s);
    return sql;
}

// The invoices of one campaign the user may read.
QString invoiceSql(bool restricted)
{
    // Company_id, SupplierCompany_id, Responsible_id, Sale_id and Contact_id are there for the
    // menu, not just for show: UpdateButtons looks them up in this result, and a column dropped
    // here leaves its pmInvoice entry disabled, since a field that isn't found counts as having no
    // target.
    QString sql =
        u"SELECT xr_InvoiceInSale.id, xr_InvoiceType.Name AS InvoiceTypeName, "
        u"xr_InvoiceInSale.InvoiceNumber, "
        u"xr_InvoiceInSale.InvoiceDate, xr_Currency.Name AS CurrencyName, xr_InvoiceInSale.Amount, "
        u"xr_InvoiceInSale.PaymentDate, xr_InvoiceInSale.PaymentAmount, xr_InvoiceInSale.Description, "
        u"xr_InvoiceState.IsStart, xr_InvoiceState.IsFinish, xr_InvoiceState.Color, "
        u"xr_InvoiceInSale.Company_id, "
        u"xr_InvoiceInSale.SupplierCompany_id, xr_InvoiceInSale.Responsible_id, xr_InvoiceInSale.Sale_id, "
        u"xr_InvoiceInSale.Contact_id "
        u"FROM ((xr_InvoiceInSale LEFT OUTER JOIN xr_InvoiceType ON xr_InvoiceInSale.InvoiceType_id = "
        u"xr_InvoiceType.id) LEFT OUTER JOIN xr_Currency ON xr_InvoiceInSale.Currency_id = xr_Currency.id) "
        u"LEFT OUTER JOIN xr_InvoiceState ON xr_InvoiceInSale.InvoiceState_id = xr_InvoiceState.id "
        u"WHERE (xr_InvoiceInSale.MarketingEvent_id = :Event_id)"_s;
    if (restricted)
        sql += u" AND "_s + TdmAdmin::RightsClause(u"xr_InvoiceInSale"_s, u"xr_admInvoiceInSaleRight"_s);
    return sql;
}

} // namespace

// Fills just the page in front; the other pages keep what they hold until they are filled in their
// turn. An id of 0 or less means that there is no campaign, and it makes editable false whatever
// CanWrite says, which locks the description, extra values, files and rights.
void TfmMarketing::fillDetailPage(qint64 id)
{
    TWebTabSheet *page = pcDetail->ActivePage();
    const bool editable = id > 0 && CanWrite;
    morvane::db::Connection &db = dmConnection->ADOConnection();
    if (page == tsGroup) {
        LoadEventGroups(id);
        // The grid is bound on the first fill and left alone later, as LoadEventGroups reopens the
        // same data set object instead of making a new one.
        if (grdGroup->dataSet() != dmMarketing->cdEventInGroup)
            grdGroup->setDataSet(dmMarketing->cdEventInGroup);
        static const TListLayout groups{{{u"Name", u"Group"}}, {u"IsPrivate"}, {}, true};
        m_tabColumns.Show(*grdGroup, groups);
    } else if (page == tsDescription) {
        // With no campaign nothing is loaded, yet a rich editor that is already there still gets
        // disabled by the test below, because editable is false for an id of 0.
        if (id > 0)
            ShowDescriptionTab(tsDescription, u"xr_MarketingEvent"_s, id);
        if (frmRich())
            frmRich()->setEnabled(editable);
    } else if (page == tsTask) {
        // The query text is built anew on each fill of this page, so the rights clause follows the
        // present value of CurrentUserIsAdmin. It has to be in place before reopenDetail is
        // called.
        qrTaskByEvent->setSql(taskSql(!CurrentUserIsAdmin));
        reopenDetail(qrTaskByEvent, grdTask, id);
    } else if (page == tsSubject) {
        reopenDetail(dmMarketing->cdEventMember, grdObjects, id);
    } else if (page == tsInvoice) {
        qrInvoiceInEvent->setSql(invoiceSql(!CurrentUserIsAdmin));
        reopenDetail(qrInvoiceInEvent, grdInvoice, id);
    } else if (page == tsTeam) {
        reopenDetail(dmMarketing->cdEventTeam, grdTeam, id);
    } else if (page == tsStage) {
        reopenDetail(dmMarketing->cdEventStageInEvent, grdStage, id);
    } else if (page == tsProduct) {
        reopenDetail(dmMarketing->cdProductInEvent, grdProduct, id);
    } else if (page == tsGantt) {
        BuildGantt();
    } else if (page == tsAddInfo) {
        // The frame is made on the first visit to its tab and then kept; later fills change just
        // its edit right and its subject. The file and rights pages below work the same way.
        if (!fmAddInfo) {
            fmAddInfo = new TfmAddInfo(db, *dmModify, tsAddInfo);
            tsAddInfo->layout()->addWidget(fmAddInfo);
            fmAddInfo->SetSubjectTable(u"xr_MarketingEventInfo"_s, 7);
        }
        fmAddInfo->CanEdit = editable;
        fmAddInfo->ShowSubject(int(id));
    } else if (page == tsFile) {
        if (!fmFile) {
            fmFile = new TfmFile(db, *dmModify, tsFile);
            tsFile->layout()->addWidget(fmFile);
            fmFile->SetSubjectTable(u"xr_FileInMarketingEvent"_s);
        }
        fmFile->CanEdit = editable;
        fmFile->ShowSubject(id);
    } else if (page == tsRights) {
        if (!fmRights) {
            fmRights = new TfmSubjectRights(tsRights);
            tsRights->layout()->addWidget(fmRights);
            fmRights->SetRightsTable(u"xr_admMarketingEventRight"_s);
            fmRights->HostGrid = grdData;
        }
        fmRights->CanEdit = editable;
        fmRights->SetSubject(id);
    }
}

// The states build on one another, so the order of the lines matters: btnDelete is worked out from
// btnNew, then the description tab, the group button and the team buttons from btnDelete. Methods
// such as DeleteStages, CopyTeam and EditGroup use isEnabled() as their permission test, so a
// condition changed here also changes what they may do.
void TfmMarketing::UpdateButtons()
{
    TfmInnerTemplate::UpdateButtons();
    // Until the frame is fully built, just the base class's part runs, as the widgets and data
    // sets used below may not exist yet.
    if (!m_constructed || !dmMarketing)
        return;
    const bool rows = HasEvents();
    btnDelete->setEnabled(btnNew->isEnabled() && CanWrite && rows);
    tsDescription->setEnabled(btnDelete->isEnabled());
    btnDeleteGroup->setEnabled(btnDelete->isEnabled() && hasRows(dmMarketing->cdEventInGroup));
    // Adding needs a data set in browse state, a campaign and the write right; deleting and
    // copying need a row as well. Editing doesn't ask for CanWrite itself: with three stages and
    // no write right, add, delete and copy are off but edit stays on, and EditStage opens the
    // dialog read-only. With needsDelete, as for the team, btnDelete must be on too, and that
    // brings CanWrite in for editing as well.
    const auto detail = [&](DataSet *ds, TWebStyleButton *add, TWebStyleButton *del, TWebStyleButton *copy,
                            TWebStyleButton *edit, bool needsDelete) {
        const bool open = browsing(ds);
        const bool detailRows = hasRows(ds);
        add->setEnabled((!needsDelete || btnDelete->isEnabled()) && open && rows && CanWrite);
        del->setEnabled(add->isEnabled() && detailRows);
        if (copy)
            copy->setEnabled(add->isEnabled() && detailRows);
        if (edit)
            edit->setEnabled((!needsDelete || btnDelete->isEnabled()) && open && rows && detailRows);
    };
    detail(dmMarketing->cdEventStageInEvent, btnAddStage, btnDeleteStage, btnCopyStage, btnEditStage, false);
    detail(dmMarketing->cdEventTeam, btnAddTeam, btnDeleteTeam, btnCopyTeam, btnEditTeam, true);
    detail(dmMarketing->cdProductInEvent, btnAddProduct, btnDeleteProduct, btnCopyProduct, btnEditProduct,
           false);
    // Members of the campaign have no copy or edit button, hence the two null pointers that the
    // lambda tests for.
    detail(dmMarketing->cdEventMember, btnAddObject, btnDeleteObject, nullptr, nullptr, false);
    lblSetEventStages->setEnabled(rows && CanWrite);
    // Mail is off until the program has a composer.
    const bool mail = morvane::core::CurrentMailComposer() != nullptr;
    lblSendEmail->setEnabled(rows && mail);
    lblSendEmailToAll->setEnabled(rows && mail);
    if (fmReports)
        fmReports->SetLinksEnabled(rows);
    const bool showGantt = pcDetail->ActivePage() == tsGantt;
    // isHidden() is the opposite of shown, so equal values mean that the panel is in the wrong
    // state. Otherwise the block is skipped, and splitter sizes the user has dragged stay as they
    // are on the many calls that don't switch to or from the Gantt page.
    if (showGantt == pnlGantt->isHidden()) {
        pnlGantt->setVisible(showGantt);
        // The splitter gives a panel shown again no room of its own: it takes it from the groups.
        QList<int> sizes = spActions->sizes();
        const int gantt = spActions->indexOf(pnlGantt), tree = spActions->indexOf(pnlGroups);
        const int wanted = pnlGantt->opened() ? GanttPanelHeight : pnlGantt->collapsedHeight();
        if (showGantt && gantt >= 0 && tree >= 0 && sizes.value(gantt) < wanted) {
            // The groups can give no more than they have. If 200 is wanted, the Gantt panel has 0
            // and the groups have 150, then 150 is moved: the sum of the sizes stays the same and
            // the groups end at 0, not below.
            const int taken = std::min(wanted - sizes[gantt], sizes[tree]);
            sizes[gantt] += taken;
            sizes[tree] -= taken;
            spActions->setSizes(sizes);
        }
    }
    const bool groupsOpen = hasRows(dmMarketing->cdMarketingEventGroup);
    // The root group is locked for everybody, administrators included. Of the others,
    // administrators may change public and private ones, while other users are held to the private
    // ones.
    const bool groupEditable = groupsOpen && !flagSet(groupValue(u"IsRoot"_s)) &&
                               (CurrentUserIsAdmin || flagSet(groupValue(u"IsPrivate"_s)));
    miAddGroup->setEnabled(dmMarketing->cdMarketingEventGroup->isActive() && bool(GroupDialog));
    miEditGroup->setEnabled(groupEditable && bool(GroupDialog));
    miDeleteGroup->setEnabled(groupEditable);
    // A null id turns into 0 in toLongLong(), so an entry is enabled just for a stored id above 0.
    // gotoFrom makes the same test before it calls the host, so menu and jump agree.
    const auto positive = [](const DataSet *ds, const QString &field) {
        const morvane::db::Field *f = hasRows(ds) ? ds->findField(field) : nullptr;
        return f && f->value().toLongLong() > 0;
    };
    miGotoResponsible->setEnabled(positive(dmMarketing->cdMarketingEvent, u"Responsible_id"_s));
    // Actions are found by their objectName. A name that isn't in the menu raises no error; the
    // action meant simply keeps its last state, so a rename has to be made here too.
    const auto enable = [](QMenu *menu, const char *name, bool on) {
        for (QAction *action : menu->actions())
            if (action->objectName() == QString::fromLatin1(name))
                action->setEnabled(on);
    };
    enable(pmTeam, "miGotoTeamContact", hasRows(dmMarketing->cdEventTeam));
    enable(pmTeam, "miGotoTeamCompany", positive(dmMarketing->cdEventTeam, u"Company_id"_s));
    enable(pmProduct, "miGotoProduct", hasRows(dmMarketing->cdProductInEvent));
    enable(pmObjects, "miGotoObjectContact", positive(dmMarketing->cdEventMember, u"Contact_id"_s));
    enable(pmObjects, "miGotoObjectCompany", positive(dmMarketing->cdEventMember, u"Company_id"_s));
    enable(pmTask, "miGotoTask", hasRows(qrTaskByEvent));
    enable(pmTask, "miGotoTaskResponsible", positive(qrTaskByEvent, u"Manager_ID"_s));
    enable(pmTask, "miGotoTaskCompany", positive(qrTaskByEvent, u"Company_id"_s));
    enable(pmTask, "miGotoTaskProject", positive(qrTaskByEvent, u"Sale_id"_s));
    enable(pmTask, "miGotoTaskProcess", positive(qrTaskByEvent, u"Process_ID"_s));
    enable(pmInvoice, "miGotoInvoice", positive(qrInvoiceInEvent, u"id"_s));
    enable(pmInvoice, "miGotoInvoiceCompany", positive(qrInvoiceInEvent, u"Company_id"_s));
    enable(pmInvoice, "miGotoSupplier", positive(qrInvoiceInEvent, u"SupplierCompany_id"_s));
    enable(pmInvoice, "miGotoInvoiceResponsible", positive(qrInvoiceInEvent, u"Responsible_id"_s));
    enable(pmInvoice, "miGotoInvoiceContact", positive(qrInvoiceInEvent, u"Contact_id"_s));
    enable(pmInvoice, "miGotoInvoiceProject", positive(qrInvoiceInEvent, u"Sale_id"_s));
}

// Without a rich editor there is no text to write, so the call can be made whether or not the
// description was opened.
void TfmMarketing::SaveDescription()
{
    if (frmRich())
        SaveDescriptionTab();
}

void TfmMarketing::gotoFrom(DataSet *ds, int section, const QString &field)
{
    // A missing row, a missing field and a null value all end as id 0, and the jump is dropped
    // without a message. The same happens when the host has set no ShowRecord.
    const morvane::db::Field *f = hasRows(ds) ? ds->findField(field) : nullptr;
    const qint64 id = f ? f->value().toLongLong() : 0;
    if (id > 0 && Host.ShowRecord)
        Host.ShowRecord(section, id);
}

void TfmMarketing::gotoTask()
{
    if (!hasRows(qrTaskByEvent) || !Host.ShowTask)
        return;
    const auto value = [this](const QString &name) { return qrTaskByEvent->field(name).value(); };
    // The times are cut off so that the host gets whole days: a task from 5 March 14:30 to 7 March
    // 09:00 is passed on as 5 March 00:00 to 7 March 00:00.
    Host.ShowTask(value(u"Task_id"_s).toLongLong(), value(u"Manager_ID"_s).toLongLong(),
                  QDateTime(value(u"StartDateTime"_s).toDateTime().date(), QTime(0, 0)),
                  QDateTime(value(u"EndDateTime"_s).toDateTime().date(), QTime(0, 0)));
}

void TfmMarketing::gotoInvoice()
{
    if (!hasRows(qrInvoiceInEvent) || !Host.ShowInvoice)
        return;
    const QDateTime invoiceDate = qrInvoiceInEvent->field(u"InvoiceDate"_s).value().toDateTime();
    QDateTime paymentDate = qrInvoiceInEvent->field(u"PaymentDate"_s).value().toDateTime();
    // Without a payment date the span shrinks to the invoice date alone. A payment may also come
    // before its invoice, which is why min and max order the two: an invoice of 10 May paid on 3
    // May gives 3 May to 10 May.
    if (!paymentDate.isValid())
        paymentDate = invoiceDate;
    Host.ShowInvoice(qrInvoiceInEvent->field(u"id"_s).value().toLongLong(),
                     std::min(invoiceDate, paymentDate), std::max(invoiceDate, paymentDate));
}

// Campaigns.

bool TfmMarketing::postEvent(const std::function<bool()> &edit)
{
    bool posted = false;
    {
        // The follow-up object lives inside the inner braces, so it is gone before the method
        // returns and can't act on a later post. A new campaign has no id before its post, so the
        // lambda first replaces subject 0 with the real id and then saves; in the other order the
        // extra values would be saved while the subject was still 0. For an edited campaign
        // EditRecord has set the subject already, and just the saving runs.
        const TPostFollowUp values(dmMarketing->EventFollowUp, [this](qint64 id, bool inserted) {
            if (inserted && SetAddInfoSubject)
                SetAddInfoSubject(id);
            if (SaveAddInfoValues)
                SaveAddInfoValues();
        });
        posted = edit();
    }
    return posted;
}

void TfmMarketing::afterEventPosted()
{
    // The question about the group comes first, because a yes adds a membership that the refresh
    // can then take in. UpdateButtons goes last, since it reads CanWrite and the detail rows,
    // which the calls before it may change.
    AskAddToCurrentGroup();
    UpdateWriteRight();
    RefreshDetails();
    UpdateButtons();
}

bool TfmMarketing::AddRecord()
{
    DataSet &list = events();
    if (!list.isActive())
        return false;
    // Subject 0 stands for a campaign that isn't stored yet. Without this call the extra values
    // would still be tied to the subject set before.
    if (SetAddInfoSubject)
        SetAddInfoSubject(0);
    if (EditDialog)
        EditDialog->dsMainEdit->setDataSet(&list);
    const bool posted = postEvent(
        [this] { return AddGridRecord(EditDialog, AddPrompt, grdData, [this] { UpdateButtons(); }); });
    if (posted)
        afterEventPosted();
    else
        UpdateButtons();
    return posted;
}

bool TfmMarketing::CopyRecord()
{
    if (!HasEvents())
        return false;
    // A copy is inserted as a campaign with an id of its own, so it starts from subject 0 like a
    // new one, and the follow-up in postEvent sets the real id.
    if (SetAddInfoSubject)
        SetAddInfoSubject(0);
    if (EditDialog)
        EditDialog->dsMainEdit->setDataSet(&events());
    const bool posted = postEvent([this] {
        return CopyGridRecord(
            EditDialog, CopyPrompt, grdData, [this] { UpdateButtons(); }, false, true);
    });
    if (posted)
        afterEventPosted();
    else
        UpdateButtons();
    return posted;
}

bool TfmMarketing::EditRecord()
{
    if (!HasEvents())
        return false;
    // The campaign exists already, so its id is set before the dialog opens, and postEvent only
    // has to save the values. Without the write right the dialog still opens, with !CanWrite as
    // its read-only argument.
    if (SetAddInfoSubject)
        SetAddInfoSubject(CurrentId().toLongLong());
    if (EditDialog)
        EditDialog->dsMainEdit->setDataSet(&events());
    const bool posted = postEvent([this] {
        return EditGridRecord(
            EditDialog, EditPrompt, grdData, [this] { UpdateButtons(); }, !CanWrite);
    });
    UpdateButtons();
    RefreshDetails();
    return posted;
}

bool TfmMarketing::DeleteRecord()
{
    // The button's state stands for the conditions UpdateButtons worked out: btnNew enabled, the
    // write right and at least one campaign. Testing it here holds callers other than the button
    // to the same rule.
    if (!btnDelete->isEnabled())
        return false;
    const bool deleted = DeleteGridRecords(grdData, DeletePrompt);
    if (deleted) {
        UpdateButtons();
        RefreshDetails();
        RefreshGridKeepPosition(tlGroup);
    }
    return deleted;
}

void TfmMarketing::AskAddToCurrentGroup()
{
    DataSet &list = *dmMarketing->cdMarketingEventGroup;
    // With the root or a filtered group current no question is asked; CanDropOnGroup refuses the
    // same two kinds of group.
    if (!hasRows(&list) || !HasEvents() || flagSet(groupValue(u"IsRoot"_s)) ||
        flagSet(groupValue(u"IsFiltered"_s)))
        return;
    const QString question =
        morvane::i18n::msgFormat(u"msgEventIsNotMemberOfGroup"_s, events().field(u"Name"_s).asString(),
                                 list.field(u"Name"_s).asString());
    if (MessageDlgEx(question, mtConfirmation, {mbYes, mbNo}, 0, mbYes) != mrYes)
        return;
    const qint64 eventId = CurrentId().toLongLong();
    // The membership set may be closed or hold another campaign's rows, so it is opened for this
    // campaign before a row is appended.
    LoadEventGroups(eventId);
    DataSet &memberships = *dmMarketing->cdEventInGroup;
    memberships.append();
    memberships.field(u"MarketingEvent_id"_s).setValue(eventId);
    memberships.field(u"MarketingGroup_id"_s).setValue(list.field(u"id"_s).value());
    memberships.post();
    RefreshGridKeepPosition(tlGroup);
}

void TfmMarketing::SetEventStages()
{
    if (!HasEvents())
        return;
    const DataSet &list = events();
    // The start of preparation goes over as a plain date without its time; a null one becomes an
    // invalid QDate.
    dmMarketing->GenerateEventStages(CurrentId().toLongLong(),
                                     list.field(u"EventType_id"_s).value().toLongLong(),
                                     list.field(u"StartPrepare"_s).value().toDateTime().date());
    RefreshDetails();
}

// Groups.

void TfmMarketing::AddGroup()
{
    DataSet &list = *dmMarketing->cdMarketingEventGroup;
    TfrmEditTemplate *dialog = GroupDialog ? GroupDialog() : nullptr;
    if (!list.isActive() || !dialog)
        return;
    // The parent is read before append() moves the list on to the new row. The group is then
    // posted under a provisional name, so that it has an id and the dialog can treat it as an
    // ordinary edit.
    const QVariant parent = groupValue(u"id"_s);
    list.append();
    list.field(u"Parent_id"_s).setValue(parent);
    list.field(u"Name"_s).setValue(msg(u"New group"_s));
    list.post();
    const QVariant id = list.field(u"id"_s).value();
    if (!EditGridRecord(
            dialog, msg(u"msgAddGroup"_s), tlGroup, [this] { UpdateButtons(); }, false)) {
        // On cancel the provisional group has to go again, as it is already posted. It is looked
        // up by its id first, so remove() can't hit another row if the current one has changed,
        // and nothing is removed if the group isn't found.
        if (list.locate(u"id"_s, id))
            list.remove();
    }
    UpdateGroupHint();
}

void TfmMarketing::EditGroup()
{
    TfrmEditTemplate *dialog = GroupDialog ? GroupDialog() : nullptr;
    // The menu item's state carries the rule from UpdateButtons: a dialog exists, the group isn't
    // the root, and it is private unless the user is an administrator.
    if (!miEditGroup->isEnabled() || !dialog)
        return;
    if (EditGridRecord(
            dialog, msg(u"msgEditGroup"_s), tlGroup, [this] { UpdateButtons(); }, false)) {
        UpdateGroupHint();
        GroupChanged();
    }
}

void TfmMarketing::DeleteGroup()
{
    if (!miDeleteGroup->isEnabled())
        return;
    DeleteGridRecords(tlGroup, msg(u"msgDelGroup"_s));
    RefreshDetails();
    UpdateButtons();
}

void TfmMarketing::RefreshGroups()
{
    RefreshGridKeepPosition(tlGroup);
}

bool TfmMarketing::CanDropOnGroup(const QVariant &groupId) const
{
    const DataSet *list = tlGroup->dataSet();
    // The target group is read by its row number through valueAt(), so the current row of the
    // group list stays where it is while something is dragged over the tree. A key that isn't in
    // the tree gives a negative row and a refusal.
    const int row = tlGroup->sourceRowOf(tlGroup->nodeOfKey(groupId));
    if (!list || row < 0 || !HasEvents())
        return false;
    const auto at = [&](const char16_t *name) {
        return list->valueAt(row, list->field(QString::fromUtf16(name)).index());
    };
    if (flagSet(at(u"IsRoot")) || flagSet(at(u"IsFiltered")))
        return false;
    // A public group needs btnDelete enabled, and so the write right; a private group takes
    // campaigns without it.
    return btnDelete->isEnabled() || flagSet(at(u"IsPrivate"));
}

void TfmMarketing::DropEventsOnGroup(const QVariant &groupId)
{
    if (!CanDropOnGroup(groupId))
        return;
    DataSet &list = events();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    list.disableControls();
    // The destructor enables the controls and restores the cursor on the way out, also when one of
    // the database calls below throws.
    struct Restore
    {
        DataSet &list;
        ~Restore()
        {
            list.enableControls();
            QApplication::restoreOverrideCursor();
        }
    } restore{list};
    const int idIndex = list.field(u"id"_s).index();
    QList<qint64> ids;
    QModelIndexList nodes = grdData->selectedNodes();
    // With nothing selected, the focused node stands in for the selection.
    if (nodes.isEmpty())
        nodes = {grdData->focusedNode()};
    // A selected node stands for the source rows under it, and one of those may be selected too.
    // If a node covers rows 4 and 5 and row 5 is also selected, seen lets 5 through once, and ids
    // gets two entries instead of three.
    std::set<int> seen;
    for (const QModelIndex &node : std::as_const(nodes))
        for (int row : grdData->sourceRowsUnder(node))
            if (seen.insert(row).second)
                ids << list.valueAt(row, idIndex).toLongLong();
    DataSet &memberships = *dmMarketing->cdEventInGroup;
    for (qint64 id : std::as_const(ids)) {
        // Each campaign's memberships are loaded before the search, so locate() answers for this
        // campaign, and one that is already in the group is skipped instead of being entered
        // twice.
        LoadEventGroups(id);
        if (memberships.locate(u"MarketingGroup_id"_s, groupId))
            continue;
        memberships.append();
        memberships.field(u"MarketingEvent_id"_s).setValue(id);
        memberships.field(u"MarketingGroup_id"_s).setValue(groupId);
        memberships.post();
    }
    RefreshGridKeepPosition(tlGroup);
    RefreshDetails();
    UpdateButtons();
}

void TfmMarketing::LoadEventGroups(qint64 eventId)
{
    DataSet &memberships = *dmMarketing->cdEventInGroup;
    // The set is closed first, so that the new parameters take effect when it is opened again.
    // fillDetailPage binds grdGroup to this same data set, so calls from AskAddToCurrentGroup and
    // DropEventsOnGroup also change what the grid holds.
    memberships.close();
    memberships.setParam(u"Event_id"_s, eventId);
    memberships.setParam(u"Contact_id"_s, CurrentUserId);
    dmMarketing->Open(memberships);
}

void TfmMarketing::DeleteFromGroups()
{
    if (!btnDeleteGroup->isEnabled())
        return;
    // No selection and one selected row both get the singular question; from two rows on the
    // plural one is asked.
    const bool few = grdGroup->selectedCount() < 2;
    DeleteGridRecords(
        grdGroup, msg(few ? u"msgDoYouWantToDelEventFromGroup"_s : u"msgDoYouWantToDelEventFromGroups"_s));
    // A membership gone always reads the list again.
    LastListSql = u"11"_s;
    BuildMarketingEventSql();
    RefreshGridKeepPosition(tlGroup);
    UpdateButtons();
}

// The rows of the tabs.

bool TfmMarketing::appendDetail(const std::function<TfrmEditTemplate *()> &dialog, DataGrid *grid,
                                const QString &caption)
{
    DataSet *ds = grid->dataSet();
    TfrmEditTemplate *editor = dialog ? dialog() : nullptr;
    if (!ds || !editor || !HasEvents())
        return false;
    // The new row is appended and tied to its campaign before the dialog opens, so the dialog
    // works on a row already in Insert. If it ends without a post and the row is still in Insert,
    // the row is cancelled; otherwise the set would stay out of browse state and UpdateButtons
    // would keep the tab's buttons off.
    const qint64 eventId = CurrentId().toLongLong();
    ds->append();
    ds->field(u"MarketingEvent_id"_s).setValue(eventId);
    const bool posted = EditGridRecord(
        editor, caption, grid, [this] { UpdateButtons(); }, false);
    if (!posted && ds->state() == DataSetState::Insert)
        ds->cancel();
    return posted;
}

bool TfmMarketing::editDetail(const std::function<TfrmEditTemplate *()> &dialog, DataGrid *grid, int mode,
                              const QString &caption, bool readOnly)
{
    TfrmEditTemplate *editor = dialog ? dialog() : nullptr;
    if (!editor || !hasRows(grid->dataSet()))
        return false;
    // Mode 1 copies the current row and other values edit it; the callers pass 1 or 0. readOnly
    // counts for editing alone, as a copy has to be writable.
    if (mode == 1)
        return CopyGridRecord(
            editor, caption, grid, [this] { UpdateButtons(); }, false, true);
    return EditGridRecord(
        editor, caption, grid, [this] { UpdateButtons(); }, readOnly);
}

bool TfmMarketing::AddStage()
{
    // The button is tested first, so with it off && stops there and the dialog isn't even asked
    // for.
    return btnAddStage->isEnabled() &&
           appendDetail(StageDialog, grdStage, u"Добавить стадию в воздействие"_s);
}

bool TfmMarketing::CopyStage()
{
    return btnCopyStage->isEnabled() &&
           editDetail(StageDialog, grdStage, 1, u"Копировать стадию в воздействии"_s, false);
}

bool TfmMarketing::EditStage()
{
    // Without the write right the stage is only shown.
    return btnEditStage->isEnabled() &&
           editDetail(StageDialog, grdStage, 0, u"Изменить стадию в воздействии"_s, !CanWrite);
}

bool TfmMarketing::DeleteStages()
{
    if (!btnDeleteStage->isEnabled())
        return false;
    const bool deleted =
        DeleteGridRecords(grdStage, u"Вы действительно хотите удалить стадию из воздействия?"_s);
    // Once the last stage is gone, delete, copy and edit have no row to work on and must go off.
    UpdateButtons();
    return deleted;
}

bool TfmMarketing::AddTeam()
{
    const bool posted =
        btnAddTeam->isEnabled() && appendDetail(TeamDialog, grdTeam, msg(u"Add team member"_s));
    // After a post the team grid is read again with its position kept; a cancelled dialog leaves
    // it untouched.
    if (posted)
        RefreshGridKeepPosition(grdTeam);
    return posted;
}

bool TfmMarketing::CopyTeam()
{
    const bool posted =
        btnCopyTeam->isEnabled() && editDetail(TeamDialog, grdTeam, 1, msg(u"Copy team member"_s), false);
    if (posted)
        RefreshGridKeepPosition(grdTeam);
    return posted;
}

bool TfmMarketing::EditTeam()
{
    const bool posted =
        btnEditTeam->isEnabled() && editDetail(TeamDialog, grdTeam, 0, msg(u"Edit team member"_s), !CanWrite);
    if (posted)
        RefreshGridKeepPosition(grdTeam);
    return posted;
}

bool TfmMarketing::DeleteTeam()
{
    if (!btnDeleteTeam->isEnabled())
        return false;
    const bool deleted = DeleteGridRecords(grdTeam, msg(u"msgDeleteTeamMember"_s));
    UpdateButtons();
    return deleted;
}

bool TfmMarketing::AddProduct()
{
    return btnAddProduct->isEnabled() &&
           appendDetail(ProductDialog, grdProduct, msg(u"Add product to campaign"_s));
}

bool TfmMarketing::CopyProduct()
{
    return btnCopyProduct->isEnabled() &&
           editDetail(ProductDialog, grdProduct, 1, msg(u"Copy product in campaign"_s), false);
}

bool TfmMarketing::EditProduct()
{
    // btnEditProduct doesn't depend on the write right, so !CanWrite is what turns the dialog into
    // a mere view for users without it.
    return btnEditProduct->isEnabled() &&
           editDetail(ProductDialog, grdProduct, 0, msg(u"Edit product in campaign"_s), !CanWrite);
}

bool TfmMarketing::DeleteProducts()
{
    if (!btnDeleteProduct->isEnabled())
        return false;
    const bool deleted = DeleteGridRecords(grdProduct, msg(u"msgDeleteProductInCampaign"_s));
    UpdateButtons();
    return deleted;
}
