// The e-mail section's commands: messages written, answered, moved, marked and deleted, folders
// added, renamed, moved and deleted, and the links of a message.
#include "EmailFrame.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "DictionaryWindows.h"
#include "EmailDataModule.h"
#include "EmailGroupEdit.h"
#include "Error.h"
#include "Field.h"
#include "FilterFrameTemplate.h"
#include "LocalizedDialogs.h"
#include "MailWindowRoutines.h"
#include "MainDataModule.h"
#include "MessageEditorHost.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"

#include <QApplication>
#include <QDebug>
#include <QLineEdit>
#include <QTreeView>

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::grid::DataGrid;
using morvane::i18n::msg;

namespace {

constexpr int kCompanyDictionary = 1;
constexpr int kContactDictionary = 14;
constexpr int kSaleDictionary = 24;
constexpr int kTemplateDictionary = 54;

// A null, closed or empty dataset all answer false, so a caller that gets true may read the
// current record's fields.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

// A null dataset, a negative row and a field the dataset lacks all give an invalid QVariant. Its
// toLongLong() and toInt() are 0, so callers read "no such row" as id 0. The caller keeps row
// below the row count.
QVariant valueOf(const DataSet *ds, int row, const QString &field)
{
    const morvane::db::Field *f = ds && row >= 0 ? ds->findField(field) : nullptr;
    return f ? ds->valueAt(row, f->index()) : QVariant();
}

// Only an explicit Yes counts; any other way out of the box is a refusal.
bool confirmed(const QString &text)
{
    return MessageDlgEx(text, mtConfirmation, {mbYes, mbNo}, 0, mbYes) == mrYes;
}

// Holds the wait cursor for a scope, and gives it back when an exception leaves that scope too. Qt
// stacks override cursors, so each set needs exactly one restore; a copy would restore twice,
// which is why copying is deleted.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

// ---- Messages ----

QList<qint64> TfmEmail::SelectedIds()
{
    const DataSet *list = grdData->dataSet();
    QList<qint64> ids;
    if (!hasRows(list))
        return ids;
    // Without a selection the focused row stands in, so the commands also work on a message that
    // is merely current.
    QModelIndexList nodes = grdData->selectedNodes();
    if (nodes.isEmpty() && grdData->focusedNode().isValid())
        nodes << grdData->focusedNode();
    // One node can cover several source rows, so the ids are gathered from all rows below it.
    // Selected nodes may overlap: a node over rows 3 and 4 plus a node for row 4 would give the id
    // of row 4 twice, and the contains test keeps it once.
    for (const QModelIndex &node : nodes)
        for (int row : grdData->sourceRowsUnder(node)) {
            const QVariant id = valueOf(list, row, u"id"_s);
            if (!id.isNull() && !ids.contains(id.toLongLong()))
                ids << id.toLongLong();
        }
    return ids;
}

// Picks the message to go to once the selected ones are gone: the row below the last selected,
// else the row above the first. With five view rows, selecting 2 and 3 gives row 4, and selecting
// 3 and 4 gives row 2. The answer is 0 when there is no such row. It reads the view as it stands,
// so it has to be called before anything is moved or deleted.
qint64 TfmEmail::neighbourOfSelection()
{
    const QAbstractItemModel *model = grdData->view()->model();
    const DataSet *list = grdData->dataSet();
    if (!model || !hasRows(list))
        return 0;
    // The set keeps view rows in order, so its first and last elements bound the selection however
    // the rows were picked.
    std::set<int> selected;
    for (const QModelIndex &node : grdData->selectedNodes())
        selected.insert(node.row());
    if (selected.empty() && grdData->focusedNode().isValid())
        selected.insert(grdData->focusedNode().row());
    if (selected.empty())
        return 0;
    // The dataset is addressed by source row, while the loops below count view rows, so each hit
    // is translated before its id is read.
    const auto idAt = [&](int viewRow) -> qint64 {
        const int row = grdData->firstSourceRowUnder(model->index(viewRow, 0));
        return valueOf(list, row, u"id"_s).toLongLong();
    };
    for (int row = *selected.rbegin() + 1; row < model->rowCount(); ++row)
        if (!selected.count(row))
            return idAt(row);
    for (int row = *selected.begin() - 1; row >= 0; --row)
        if (!selected.count(row))
            return idAt(row);
    return 0;
}

// An empty list returns before the wait cursor and the data module are touched. The tree and the
// list are not refreshed here; each caller does that after the move.
void TfmEmail::MoveMessagesToGroup(const QList<qint64> &ids, qint64 folderId)
{
    if (ids.isEmpty())
        return;
    const WaitCursor wait;
    dmEmail->MoveMessagesToGroup(ids, folderId);
}

// Deletes in two stages. Outside the Deleted folder the messages are moved there without a
// question; inside it DeleteGridRecords gets the question to ask and removes them. False means
// that nothing was changed.
bool TfmEmail::DeleteRecord()
{
    const qint64 folderId = CurrentFolderId();
    const qint64 deletedId = dmEmail->GetSystemFolderId(scDeleted);
    // A negative folder id stands for no folder, so the command stops when either the current or
    // the Deleted folder is unknown.
    if (!hasRows(dmEmail->cdMailList) || folderId < 0 || deletedId < 0)
        return false;
    // Taken now, because the selected rows are no longer in the list after the move or deletion.
    const qint64 next = neighbourOfSelection();
    bool done = false;
    if (folderId == deletedId) {
        done = DeleteGridRecords(grdData, msg(u"Delete selected messages?"_s));
    } else {
        const QList<qint64> ids = SelectedIds();
        MoveMessagesToGroup(ids, deletedId);
        done = !ids.isEmpty();
    }
    if (!done)
        return false;
    refreshTreeKeepPosition();
    refreshListKeepPosition();
    // With no neighbour, the position kept by the refresh stands.
    if (next > 0)
        LocateMessage(next);
    RefreshDetails();
    // Noted after the list and details were refreshed, so it holds the message that is current now
    // and not the one just removed.
    LastCurrentMessageId = CurrentMessageId();
    return true;
}

// Works through the grid's selection, so it covers the rows the list shows. As in DeleteRecord,
// the Deleted folder is emptied for good and another folder's messages are moved into Deleted.
void TfmEmail::DeleteAllFolderMessages()
{
    const qint64 folderId = CurrentFolderId();
    const qint64 deletedId = dmEmail->GetSystemFolderId(scDeleted);
    if (!hasRows(dmEmail->cdMailList) || !tlGroup->focusedNode().isValid() || deletedId < 0)
        return;
    if (folderId == deletedId) {
        grdData->selectAll();
        DeleteGridRecords(
            grdData, msg(u"Are you sure you want to permanently delete contents of the 'Deleted' group?"_s));
    } else {
        // Asked before selectAll, so a refusal leaves the user's selection as it was.
        if (!confirmed(msg(u"Are you sure you want to move all group messages to 'Deleted' group?"_s)))
            return;
        grdData->selectAll();
        // SelectedIds reads the grid's selection, so selectAll has to come first.
        MoveMessagesToGroup(SelectedIds(), deletedId);
    }
    refreshTreeKeepPosition();
    refreshListKeepPosition();
    RefreshDetails();
}

// Uses the same ids as the other message commands, so with nothing selected the focused message is
// marked.
void TfmEmail::MarkSelected(bool read)
{
    const QList<qint64> ids = SelectedIds();
    if (ids.isEmpty())
        return;
    if (read)
        dmEmail->MarkMessagesRead(ids);
    else
        dmEmail->MarkMessagesUnread(ids);
    refreshTreeKeepPosition();
    refreshListKeepPosition();
}

void TfmEmail::MarkFolder(bool read)
{
    const qint64 folderId = CurrentFolderId();
    // The folder is tested before the question, so nothing is asked when no folder is current.
    if (folderId < 0 || !confirmed(msg(read ? u"msgMarkReadAll"_s : u"msgMarkUnreadAll"_s)))
        return;
    if (read)
        dmEmail->MarkFolderRead(folderId);
    else
        dmEmail->MarkFolderUnread(folderId);
    refreshTreeKeepPosition();
    refreshListKeepPosition();
}

// A template may be used when it is public or belongs to the current user; a null IsPrivate counts
// as public. With IsPrivate 1 and Owner_id 7 only user 7 gets true. A null id, a closed dataset
// and an id that is not listed give false.
bool TfmEmail::IsTemplateUsable(const QVariant &templateId) const
{
    const DataSet *templates = dmEmail->cdMailTemplate;
    if (templateId.isNull() || !templates->isActive())
        return false;
    const morvane::db::Field *id = templates->findField(u"id"_s);
    // Testing id in the loop condition skips the search when the dataset has no such field.
    for (int row = 0; id && row < templates->rowCount(); ++row) {
        if (templates->valueAt(row, id->index()).toLongLong() != templateId.toLongLong())
            continue;
        const QVariant isPrivate = valueOf(templates, row, u"IsPrivate"_s);
        return isPrivate.isNull() || isPrivate.toInt() == 0 ||
               valueOf(templates, row, u"Owner_id"_s).toLongLong() == CurrentUserId;
    }
    return false;
}

// Starts a new message with the signature of the first account marked as default. The signature is
// passed as the editor's template id, where 0 means none.
bool TfmEmail::AddRecord()
{
    QVariant signature;
    const DataSet *accounts = dmEmail->cdAccount;
    for (int row = 0; accounts->isActive() && row < accounts->rowCount(); ++row)
        if (valueOf(accounts, row, u"isdefault"_s).toInt() == 1) {
            signature = valueOf(accounts, row, u"Signature_id"_s);
            break;
        }
    // A signature that is another user's private template, or is no longer listed, is dropped and
    // the message starts without one.
    if (!IsTemplateUsable(signature))
        signature = QVariant();
    OpenMessageEditor(0, signature.isNull() ? 0 : signature.toLongLong(), false, emOpen, false);
    return false; // the window stores the message itself
}

bool TfmEmail::EditRecord()
{
    const qint64 id = CurrentMessageId();
    if (id <= 0)
        return false;
    // An outgoing message can be edited; the others are only read.
    const bool readOnly = dmEmail->cdMailList->field(u"messagetype"_s).asInteger() != mtOutgoing;
    OpenMessageEditor(id, 0, readOnly, emOpen, false);
    return false;
}

void TfmEmail::Reply()
{
    const qint64 id = CurrentMessageId();
    if (id <= 0)
        return;
    int mode = emReply;
    // The question comes up only when the message has copy recipients. Yes answers everybody; No
    // still opens a reply, to the sender alone.
    if (!edtCopy->text().trimmed().isEmpty() && confirmed(msg(u"msgReplyOrReplyToAll"_s)))
        mode = emReplyAll;
    OpenMessageEditor(id, 0, false, mode, false);
}

void TfmEmail::ReplyAll()
{
    if (const qint64 id = CurrentMessageId(); id > 0)
        OpenMessageEditor(id, 0, false, emReplyAll, false);
}

void TfmEmail::Forward()
{
    if (const qint64 id = CurrentMessageId(); id > 0)
        OpenMessageEditor(id, 0, false, emForward, false);
}

// Message id 0 with a template id asks for a new message built on that template, the same call
// AddRecord makes for a signature. A result of 0 or less means nothing was picked.
void TfmEmail::CreateFromTemplate()
{
    const int picked = PickDictionaryRecord(kTemplateDictionary, nullptr, {}, {}, true, false, false, 0);
    if (picked > 0)
        OpenMessageEditor(0, picked, false, emOpen, false);
}

void TfmEmail::PrintMessage()
{
    if (Viewer)
        Viewer->Print();
}

void TfmEmail::AddSenderToContacts()
{
    if (!hasRows(dmEmail->cdMailList) || !confirmed(msg(u"msgDoYouWishToAddSenderToContacts"_s)) ||
        !Host.AddSenderToContacts)
        return;
    Host.AddSenderToContacts(dmEmail->cdMailList->field(u"senderaddress"_s).asString());
}

// The buttons are brought up to date on both ways out, and a failure is passed on afterwards.
void TfmEmail::openDictionary(int number)
{
    try {
        PickDictionaryRecord(number, nullptr, {}, {}, false, false, false, 0);
    } catch (...) {
        UpdateButtons();
        throw;
    }
    UpdateButtons();
}

void TfmEmail::sendReceive(bool receive, bool send)
{
    StartSendReceive(false, receive, send);
}

// ---- Drag and drop ----

bool TfmEmail::CanDropMessages(const QVariant &targetFolderId) const
{
    const QModelIndex target = tlGroup->nodeOfKey(targetFolderId);
    // A top-level node is no target; messages go only into a folder that has a parent.
    if (!target.isValid() || !target.parent().isValid() || !hasRows(dmEmail->cdMailList))
        return false;
    // The focused row speaks for the whole drag: its folder is taken as the source. With that
    // message in folder 5, a drop on 5 is refused and a drop on 8 accepted.
    const int row = grdData->firstSourceRowUnder(grdData->focusedNode());
    const QVariant source = valueOf(dmEmail->cdMailList, row, u"group_id"_s);
    return !source.isNull() && source.toLongLong() >= 1 && source.toLongLong() != targetFolderId.toLongLong();
}

// A folder may move unless it is a system folder, already lies under the new parent, would land
// inside itself, or the new parent is the Sent folder. Null ids are refused.
bool TfmEmail::CanMoveFolder(const QVariant &folderId, const QVariant &newParentId) const
{
    if (folderId.isNull() || newParentId.isNull() || folderId == newParentId)
        return false;
    if (IsSystemFolderCode(folderValueOf(folderId, u"SysCode"_s)))
        return false;
    if (folderValueOf(folderId, u"Parent_id"_s) == newParentId)
        return false;
    // Not into its own subtree: that would cut the subtree off the tree.
    QVariant above = newParentId;
    // Climbs from the new parent to the root. With 3 under 2 under 1, moving 1 into 3 visits 3, 2
    // and 1 and is refused. The limit of 1000 steps ends the climb should the stored parents form
    // a circle.
    for (int depth = 0; !above.isNull() && depth < 1000; ++depth) {
        if (above == folderId)
            return false;
        above = folderValueOf(above, u"Parent_id"_s);
    }
    return folderValueOf(newParentId, u"SysCode"_s).toInt() != scSent;
}

void TfmEmail::DropMessages(const QVariantList &ids, const QVariant &targetFolderId)
{
    DataSet &list = *dmEmail->cdMailList;
    // Has to be paired with enableControls below; that is reached after a logged failure as well,
    // since the handler does not rethrow.
    list.disableControls();
    // The drop runs inside the drag's own loop: a failure is logged there, not asked about.
    try {
        // Read before the move, while the dragged rows are still in the list.
        const qint64 next = neighbourOfSelection();
        QList<qint64> moved;
        for (const QVariant &id : ids)
            moved << id.toLongLong();
        MoveMessagesToGroup(moved, targetFolderId.toLongLong());
        refreshTreeKeepPosition();
        refreshListKeepPosition();
        if (next > 0)
            LocateMessage(next);
    } catch (const std::exception &e) {
        qWarning() << "messages not moved:" << e.what();
    }
    list.enableControls();
    // Comes after enableControls, so the details are refreshed with the list's controls live
    // again.
    morvane::runGuarded([this] { RefreshDetails(); });
}

// ---- Folders ----

bool TfmEmail::AddFolder()
{
    DataSet &groups = *dmEmail->cdMailGroup;
    if (!groups.isActive())
        return false;
    // The focused folder becomes the parent. It is read before the append and used again after a
    // cancelled dialog to return to the same place.
    const QVariant parentId = folderValue(u"id"_s);
    if (!GroupDialog) {
        GroupDialog = new TfrmMailGroupEdit(this);
        GroupDialog->dsMainEdit->setDataSet(&groups);
    }
    bool posted = false;
    try {
        // The folder is stored under a provisional name first, so the dialog edits an existing
        // record that already has an id.
        groups.append();
        groups.field(u"Parent_id"_s).setValue(parentId);
        groups.field(u"Name"_s).setValue(msg(u"New group"_s));
        groups.field(u"SysCode"_s).setValue(int(scUserFolder));
        groups.post();
        // Kept so that a cancelled dialog removes exactly this row, even if the current record has
        // changed meanwhile.
        const qint64 newId = groups.field(u"id"_s).asLargeInt();
        posted = EditGridRecord(
            GroupDialog, msg(u"Add group"_s), tlGroup, [this] { UpdateButtons(); }, false);
        if (!posted) {
            // The row was stored when it was appended: a cancelled dialog takes it away again.
            if (groups.locate(u"id"_s, newId))
                groups.remove();
            if (!parentId.isNull())
                groups.locate(u"id"_s, parentId);
            ReloadFolderMessages();
        }
    } catch (...) {
        // A failed post leaves the dataset in its editing state; it is cancelled before the
        // folders are reloaded.
        if (groups.state() != DataSetState::Browse)
            groups.cancel();
        delete GroupDialog.data();
        ReloadFolders();
        throw;
    }
    // The dialog is bound to the folder dataset, so it is deleted before that is reloaded.
    delete GroupDialog.data();
    ReloadFolders();
    return posted;
}

bool TfmEmail::EditFolder()
{
    // System folders are turned away here before a dialog is built; the dialog's OK checks the
    // same code once more.
    if (!hasRows(dmEmail->cdMailGroup) || IsSystemFolderCode(folderValue(u"SysCode"_s)))
        return false;
    if (!GroupDialog) {
        GroupDialog = new TfrmMailGroupEdit(this);
        GroupDialog->dsMainEdit->setDataSet(dmEmail->cdMailGroup);
    }
    bool posted = false;
    try {
        posted = EditGridRecord(
            GroupDialog, msg(u"Edit group"_s), tlGroup, [this] { UpdateButtons(); }, false);
    } catch (...) {
        delete GroupDialog.data();
        throw;
    }
    delete GroupDialog.data();
    ReloadFolders();
    if (m_filter)
        m_filter->LoadGroupFilter();
    return posted;
}

// Deletes in two stages, like the messages. A folder directly under Deleted is removed with its
// tree; any other is put under Deleted by changing its Parent_id, and its subfolders come along
// because they refer to it by id. If Deleted is 9, a folder with parent 4 gets parent 9, and
// deleting it again removes it.
bool TfmEmail::DeleteFolder()
{
    DataSet &groups = *dmEmail->cdMailGroup;
    const qint64 deletedId = dmEmail->GetSystemFolderId(scDeleted);
    if (!hasRows(&groups) || !tlGroup->focusedNode().isValid() || deletedId < 0 ||
        IsSystemFolderCode(folderValue(u"SysCode"_s)))
        return false;
    if (!confirmed(msg(u"msgDelGroup"_s)))
        return false;
    const qint64 id = CurrentFolderId();
    // Read before the change: after the post the record names Deleted as its parent, while the
    // selection should return to the folder it came from.
    const QVariant parentId = folderValue(u"Parent_id"_s);
    if (parentId.toLongLong() == deletedId) {
        dmEmail->DeleteFolderTree(id);
    } else {
        try {
            groups.edit();
            groups.field(u"Parent_id"_s).setValue(deletedId);
            groups.post();
        } catch (...) {
            if (groups.state() != DataSetState::Browse)
                groups.cancel();
            throw;
        }
    }
    ReloadFolders();
    if (!parentId.isNull())
        SelectFolder(parentId.toLongLong());
    return true;
}

// ---- Link tabs ----

void TfmEmail::AddLinks(int kind)
{
    const qint64 messageId = CurrentMessageId();
    if (messageId <= 0)
        return;
    // kind indexes these three arrays together: 0 companies, 1 contacts, 2 sales. DeleteLinks and
    // gotoLink use the same order, so a new kind has to be added to all of them.
    DataSet *links[] = {dmEmail->cdCompanyInMessage, dmEmail->cdContactInMessage, dmEmail->cdSaleInMessage};
    const int numbers[] = {kCompanyDictionary, kContactDictionary, kSaleDictionary};
    const QString shown[] = {u"Name"_s, u"ContactName"_s, u"Name"_s};
    if (kind == 2) {
        if (dmSales)
            dmSales->RefreshLookups();
    } else if (dmMain) {
        dmMain->RefreshLookups();
    }
    const int picked = PickDictionaryRecord(numbers[kind], nullptr, {}, {}, true, true, false, 0);
    if (picked < 1)
        return;
    // Every row the picker has selected; its focused one when none is.
    QList<std::pair<qint64, QString>> rows;
    // The picker returns one id, but its grid may have several rows selected. They are read from
    // the grid it left in LastDictionaryGrid.
    if (DataGrid *grid = LastDictionaryGrid.data(); grid && hasRows(grid->dataSet())) {
        QModelIndexList nodes = grid->selectedNodes();
        if (nodes.isEmpty() && grid->focusedNode().isValid())
            nodes << grid->focusedNode();
        for (const QModelIndex &node : nodes)
            for (int row : grid->sourceRowsUnder(node)) {
                // A dataset without a Name field gives an invalid value here, and ProjectName is
                // used in its place.
                const QVariant name = valueOf(grid->dataSet(), row, u"Name"_s);
                rows.push_back({valueOf(grid->dataSet(), row, u"id"_s).toLongLong(),
                                name.isValid() ? name.toString()
                                               : valueOf(grid->dataSet(), row, u"ProjectName"_s).toString()});
            }
    }
    // With no grid to read, the returned id alone is linked, with an empty name.
    if (rows.isEmpty())
        rows.push_back({picked, QString()});
    DataSet &list = *links[kind];
    // The link dataset may still be closed; it is opened for this message before rows are
    // appended.
    if (!list.isActive())
        dmEmail->OpenMessageDetail(list, messageId);
    // Each link is posted by itself. A failure cancels the row in hand and ends the loop, while
    // links posted earlier stay.
    for (const auto &[id, name] : rows) {
        try {
            list.append();
            list.field(u"Message_id"_s).setValue(messageId);
            list.field(u"Subj_id"_s).setValue(id);
            list.field(shown[kind]).setValue(name);
            list.post();
        } catch (...) {
            if (list.state() != DataSetState::Browse)
                list.cancel();
            throw;
        }
    }
    // Lets go of the picker's dataset, which must wait until the selected rows have been read
    // above.
    if (LastDictionaryGrid && LastDictionaryGrid->dataSet())
        LastDictionaryGrid->setDataSet(nullptr);
    if (kind == 2)
        RefreshGridKeepPosition(grdSale);
    UpdateButtons();
}

bool TfmEmail::DeleteLinks(int kind)
{
    DataGrid *grids[] = {grdCompany, grdContact, grdSale};
    const char16_t *questions[] = {u"Are you sure you want to delete selected companies from message?",
                                   u"Are you sure you want to delete selected contacts from message?",
                                   u"Are you sure you want to delete selected sales from message?"};
    const bool deleted = DeleteGridRecords(grids[kind], msg(QString::fromUtf16(questions[kind])));
    UpdateButtons();
    return deleted;
}

// Reads the field from the current link row and lets the target decide its meaning: an id that
// must be above 0, or a site address that must not be blank. A Host hook that is not set makes the
// jump do nothing.
void TfmEmail::gotoLink(int kind, const QString &field, TLinkTarget target)
{
    DataSet *links[] = {dmEmail->cdCompanyInMessage, dmEmail->cdContactInMessage, dmEmail->cdSaleInMessage};
    DataSet *list = links[kind];
    if (!hasRows(list))
        return;
    const QVariant value = list->field(field).value();
    switch (target) {
    case TLinkTarget::Company:
        if (Host.ShowCompany && value.toLongLong() > 0)
            Host.ShowCompany(value.toLongLong());
        break;
    case TLinkTarget::Contact:
        if (Host.ShowContact && value.toLongLong() > 0)
            Host.ShowContact(value.toLongLong(), kind == 0 ? -1 : 0);
        break;
    case TLinkTarget::Sale:
        if (Host.ShowSale && value.toLongLong() > 0)
            Host.ShowSale(value.toLongLong());
        break;
    case TLinkTarget::Site:
        if (Host.ShowSite && !value.toString().trimmed().isEmpty())
            Host.ShowSite(value.toString());
        break;
    }
}
