/*
 * Shows message templates as a group tree, a list and a preview, and decides who may change what.
 * Prepare opens the datasets that dmEmail holds and binds them to the panes; ShowGroupItems then
 * reopens the list for one group, and moving in the list refreshes buttons and preview. Users who
 * are not administrators may change private templates only, and the buttons and the move between
 * groups ask the same method. Adding, editing and copying run between the editor's BeginEdit and
 * EndEdit. The list dataset is shared, so closing the window lifts the group restriction again.
 */
#include "EmailTemplateDict.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "DictionaryColumns.h"
#include "EmailDataModule.h"
#include "EmailTemplateEdit.h"
#include "Field.h"
#include "ListColumns.h"
#include "ListRoutines.h"
#include "MailTemplateContent.h"
#include "MailTemplateGroupEdit.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"

#include <QLabel>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// Tested before fields are read, because a closed or empty dataset has no current row.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

} // namespace

TdictEmailTemplate::TdictEmailTemplate(QWidget *parent) : TdictTreeTemplate(u"dictEmailTemplate"_s, parent)
{
    pnlPreview = new QWidget(sptGroup);
    pnlPreview->setObjectName(u"pnlPreview"_s);
    auto *preview = new QVBoxLayout(pnlPreview);
    preview->setContentsMargins(0, 0, 0, 0);
    sptGroup->addWidget(pnlPreview);
    // Index 2 is the preview, behind the two panes of the base; the three sizes follow the same
    // order.
    sptGroup->setStretchFactor(2, 1);
    sptGroup->setSizes({190, 430, 360});
    resize(1000, 540);

    // Private templates in bold over the striped rows.
    grdData->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        // A null flag counts as not private, here as in mayChangeCurrent.
        const QVariant isPrivate = CellRowValue(cell, u"IsPrivate"_s);
        if (!isPrivate.isNull() && isPrivate.toInt() != 0)
            style.font.setBold(true);
    });
    // The buttons depend on the current row's private flag, so they have to follow each move in
    // the list.
    connect(dsMain, &morvane::db::DataSource::scrolled, this, [this] {
        UpdateButtons();
        RefreshPreview();
    });
    connect(dsMain, &morvane::db::DataSource::dataSetChanged, this, [this] {
        UpdateButtons();
        RefreshPreview();
    });
    // Templates are the users' own: the dictionary setting does not lock them.
    SetReadOnly(false);
    AddGroupPrompt = msg(u"msgAddGroup"_s);
    EditGroupPrompt = msg(u"msgEditGroup"_s);
    DeleteGroupPrompt = msg(u"msgDelGroup"_s);
    Retranslate();
}

void TdictEmailTemplate::Retranslate()
{
    TdictTreeTemplate::Retranslate();
    setWindowTitle(msg(u"Message templates"_s));
    lblTitle->setText(windowTitle());
    Label3->setText(msg(u"dictMessageTemplatesDescription"_s));
}

TfrmEmailTemplateEdit *TdictEmailTemplate::Editor() const
{
    return qobject_cast<TfrmEmailTemplateEdit *>(EditDialog.data());
}

void TdictEmailTemplate::Prepare()
{
    // The group dialog is created once and kept for later calls, while everything below is
    // repeated each time.
    if (!GroupDialog) {
        GroupDialog = new TfrmMailTemplateGroupEdit(this);
        GroupDialog->dsMainEdit->setDataSet(dmEmail->cdMailTemplateGroup);
        GroupEditDialog = GroupDialog;
    }
    // Always the templates of the user logged in now, and the groups as they are.
    dmEmail->OpenTemplates();
    dsMain->setDataSet(dmEmail->cdMailTemplate);
    dsTree->setDataSet(dmEmail->cdMailTemplateGroup);
    OpenGroupTree();
    AllowItems = true;
    DataSet &groups = *dmEmail->cdMailTemplateGroup;
    // Shows the items of the group that is current after opening, without waiting for the user to
    // move in the tree.
    if (hasRows(&groups))
        ShowGroupItems(groups.field(u"id"_s).value(), groups.field(u"IsRoot"_s).value());
    UpdateButtons();
}

void TdictEmailTemplate::FormShow()
{
    TdictTreeTemplate::FormShow();
    if (!grdData->dataSet())
        return;
    TListLayout layout;
    layout.columns = {{u"Name", u"eName:"},
                      {u"Subject", u"Subject:"},
                      {u"IsPrivate", u"ePrivateTemplate", TColumnShow::Flag},
                      {u"Description", u"eDescription:"},
                      {u"OwnerName", u"Owner"}};
    layout.inner = {u"Content"};
    layout.shownAtFirst = [](const QString &field) {
        for (const char16_t *shown : {u"Name", u"Subject", u"IsPrivate"})
            if (field.compare(shown, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    layout.inListedOrder = true;
    ShowListColumns(*grdData, layout);
    RefreshPreview();
}

void TdictEmailTemplate::FormClose()
{
    TdictTreeTemplate::FormClose();
    DataSet &list = *dmEmail->cdMailTemplate;
    // Nothing needs restoring if the list has no group restriction, and a row still being edited
    // must not be lost by reopening.
    if (!list.isActive() || list.state() != DataSetState::Browse || list.param(u"Group_id"_s).isNull())
        return;
    // Read before the list is reopened, so that the template picked in the window can be made
    // current again.
    const QVariant picked = list.isEmpty() ? QVariant() : list.field(u"id"_s).value();
    dmEmail->OpenTemplateList({}, true);
    if (!picked.isNull())
        list.locate(u"id"_s, picked);
}

void TdictEmailTemplate::ShowGroupItems(const QVariant &groupId, const QVariant &isRoot)
{
    DataSet &list = *dmEmail->cdMailTemplate;
    const bool root = !isRoot.isNull() && isRoot.toInt() == 1;
    dmEmail->CurrentTemplateGroupId = groupId;
    list.disableControls();
    // The destructor enables the controls even if opening the list throws; otherwise the grid
    // would stay frozen.
    struct Enable
    {
        DataSet &ds;
        ~Enable() { ds.enableControls(); }
    } enable{list};
    dmEmail->OpenTemplateList(groupId, root);
}

void TdictEmailTemplate::RefreshPreview()
{
    if (!Preview) {
        Preview = new TfmMailTemplateContent(pnlPreview);
        pnlPreview->layout()->addWidget(Preview);
    }
    const DataSet *list = dsMain->dataSet();
    // An empty list or a row being edited gives 0, which stands for no template.
    const qint64 id = list && list->state() == DataSetState::Browse && hasRows(list)
                          ? list->field(u"id"_s).asLargeInt()
                          : 0;
    // Avoids loading the same template again when a signal repeats. An id of 0 always goes on, so
    // the preview gets emptied.
    if (id == Preview->ShownTemplateId() && id != 0)
        return;
    Preview->ShowTemplate(id, isVisible() ? grdData->view() : nullptr);
}

bool TdictEmailTemplate::mayChangeCurrent() const
{
    // An administrator gets true even when the list is empty, so callers have to check for rows
    // themselves.
    if (CurrentUserIsAdmin)
        return true;
    const DataSet *list = dsMain->dataSet();
    if (!hasRows(list))
        return false;
    const morvane::db::Field &isPrivate = list->field(u"IsPrivate"_s);
    return !isPrivate.isNull() && isPrivate.asInteger() != 0;
}

void TdictEmailTemplate::UpdateButtons()
{
    TdictTreeTemplate::UpdateButtons();
    if (!pnlPreview)
        return; // the bases ask before the window is made
    const DataSet *list = dsMain->dataSet();
    const bool rows = hasRows(list);
    const bool mayChange = mayChangeCurrent();
    // Outside Browse state, editing is still allowed when an edit dialog exists or rows are
    // selected.
    const bool editable =
        list && list->isActive() &&
        (list->state() == DataSetState::Browse || EditDialog || grdData->selectedCount() > 0);
    btnNew->setEnabled(true);
    btnDelete->setEnabled(mayChange && rows);
    btnCopy->setEnabled(mayChange && rows);
    btnEdit->setEnabled(mayChange && editable && rows);

    const DataSet *tree = dsTree->dataSet();
    const bool groups = hasRows(tree);
    // The root group can be neither edited nor deleted, but a new group is always possible.
    const bool rootGroup = groups && tree->field(u"IsRoot"_s).asInteger() == 1;
    miNewGroup->setEnabled(true);
    miEditGroup->setEnabled(groups && !rootGroup);
    miDeleteGroup->setEnabled(groups && !rootGroup);
}

template <typename Run> bool TdictEmailTemplate::editWith(qint64 sourceTemplateId, Run run)
{
    TfrmEmailTemplateEdit *editor = Editor();
    if (!editor)
        return run();
    editor->BeginEdit(sourceTemplateId);
    // EndEdit runs after the record routine has finished, on success, cancel or exception, so each
    // BeginEdit gets its counterpart. A dialog of another type skips both.
    struct End
    {
        TfrmEmailTemplateEdit *editor;
        ~End() { editor->EndEdit(); }
    } end{editor};
    return run();
}

bool TdictEmailTemplate::AddRecord()
{
    const bool posted = editWith(
        0, [this] { return AddGridRecord(EditDialog, AddPrompt, grdData, [this] { UpdateButtons(); }); });
    if (posted)
        RefreshPreview();
    return posted;
}

bool TdictEmailTemplate::EditRecord()
{
    const DataSet *list = dsMain->dataSet();
    if (!btnEdit->isEnabled() || !hasRows(list))
        return false;
    // Kept before editing because the preview needs it afterwards. RefreshPreview would see an
    // unchanged id and return early, so the edited template is shown through ShowTemplate
    // directly.
    const qint64 id = list->field(u"id"_s).asLargeInt();
    const bool posted = editWith(id, [this] {
        return EditGridRecord(
            EditDialog, EditPrompt, grdData, [this] { UpdateButtons(); }, false);
    });
    if (posted && Preview)
        Preview->ShowTemplate(id, grdData->view());
    return posted;
}

bool TdictEmailTemplate::CopyRecord()
{
    const DataSet *list = dsMain->dataSet();
    if (!btnCopy->isEnabled() || !hasRows(list))
        return false;
    const qint64 id = list->field(u"id"_s).asLargeInt();
    // BeginEdit receives the id of the template being copied, although the posted record is a new
    // one.
    const bool posted = editWith(id, [this] {
        return CopyGridRecord(
            EditDialog, CopyPrompt, grdData, [this] { UpdateButtons(); }, false, false);
    });
    if (posted)
        RefreshPreview();
    return posted;
}

void TdictEmailTemplate::MoveItemToGroup(const QVariant &itemId, const QVariant &groupId)
{
    DataSet &list = *dmEmail->cdMailTemplate;
    // The order matters: mayChangeCurrent judges the current row, so locate has to make the moved
    // template current first.
    if (!list.locate(u"id"_s, itemId) || !mayChangeCurrent())
        return;
    // Checked before edit(), so a refused row never enters the edit state.
    if (!CheckRequiredFields(list))
        return;
    // The editor is not involved: the row keeps its body, and its files stay as they are.
    list.edit();
    list.field(u"Group_id"_s).setValue(groupId);
    list.post();
}
