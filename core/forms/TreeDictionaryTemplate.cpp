/*
 * Puts a tree of groups beside the item grid and keeps the two in step. Moving the focus in the
 * tree calls ShowGroupItems, and dropping items on a group calls MoveItemToGroup for each id; both
 * do nothing here and are meant for descendants. The tree gets its data set through dsTree, and
 * OpenGroupTree opens it and resets the Allow flags that the drop checks and UpdateButtons read.
 * The group commands work on the tree's current record, so they depend on where the data set
 * stands.
 */
#include "TreeDictionaryTemplate.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "EditTemplate.h"
#include "Error.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

// The instance is created on the first call and shared by the windows, so a replaced
// expandFirstLevel also reaches windows that exist but have not been shown yet.
TTreeDictionarySettings &TreeDictionarySettings()
{
    static TTreeDictionarySettings settings;
    return settings;
}

TdictTreeTemplate::TdictTreeTemplate(const QString &name, QWidget *parent) : TdictTemplate(name, parent)
{
    dsTree = new morvane::db::DataSource(this);
    // The tree goes beside the item grid, in the grid's place.
    auto *main = static_cast<QVBoxLayout *>(pnlMain->layout());
    sptGroup = new QSplitter(Qt::Horizontal, pnlMain);
    // The layout hands back the grid's old item, ours to free.
    delete main->replaceWidget(grdData, sptGroup);
    tlGroup = new morvane::grid::DataTreeList(sptGroup);
    tlGroup->setObjectName(u"tlGroup"_s);
    tlGroup->setKeyField(u"ID"_s);
    tlGroup->setParentField(u"parent_id"_s);
    tlGroup->view()->setHeaderHidden(true);
    sptGroup->addWidget(tlGroup);
    sptGroup->addWidget(grdData);
    // Index 1 is the item grid, added after the tree: it takes the extra width when the window
    // grows.
    sptGroup->setStretchFactor(1, 1);
    // The root group is drawn in navy and bold.
    tlGroup->setCellStyleHook(
        [this](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            if (isRootNode(cell.node)) {
                style.textColor = QColor(0, 0, 128);
                style.font.setBold(true);
            }
        });

    pmGroup = new QMenu(this);
    // The action belongs to the tree as well as to the menu, so its shortcut works while the focus
    // is in the tree. Insert or Delete pressed in the item grid beside it does not start a group
    // command. The text stays empty until Retranslate runs.
    auto item = [this](QKeySequence key) {
        QAction *action = pmGroup->addAction(QString());
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        tlGroup->addAction(action);
        return action;
    };
    miNewGroup = item(QKeySequence(Qt::Key_Insert));
    miDeleteGroup = item(QKeySequence(Qt::Key_Delete));
    miEditGroup = item(QKeySequence(Qt::AltModifier | Qt::Key_Return));
    pmGroup->addSeparator();
    miRefresh = item(QKeySequence(Qt::ControlModifier | Qt::Key_F5));
    connect(miNewGroup, &QAction::triggered, this, &TdictTreeTemplate::AddGroup);
    connect(miDeleteGroup, &QAction::triggered, this, &TdictTreeTemplate::DeleteGroup);
    connect(miEditGroup, &QAction::triggered, this, &TdictTreeTemplate::EditGroup);
    connect(miRefresh, &QAction::triggered, this, &TdictTreeTemplate::RefreshGroups);
    tlGroup->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlGroup->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmGroup->popup(tlGroup->view()->viewport()->mapToGlobal(pos)); });

    // The same data set announced again is not assigned a second time; it just brings the buttons
    // up to date.
    connect(dsTree, &morvane::db::DataSource::dataSetChanged, this, [this] {
        if (tlGroup->dataSet() != dsTree->dataSet())
            tlGroup->setDataSet(dsTree->dataSet());

        UpdateButtons();
    });
    connect(tlGroup, &morvane::grid::GridControl::focusedRowChanged, this,
            &TdictTreeTemplate::currentGroupChanged);

    // Items dragged from the grid onto a group, and groups dragged within the tree.
    grdData->setRowDragEnabled(true);
    // The tree reports keys while the checks work on nodes, hence the translation with nodeOfKey
    // here and in the move check below.
    tlGroup->setRowsDropCheck([this](const QVariantList &, const QVariant &targetKey) {
        return CanDropItems(tlGroup->nodeOfKey(targetKey));
    });
    connect(tlGroup, &morvane::grid::DataTreeList::rowsDropped, this,
            morvane::guarded([this](const QVariantList &keys, const QVariant &targetKey) {
                DropItemsOnGroup(keys, targetKey);
            }));
    tlGroup->setNodeMoveEnabled(true);
    tlGroup->setNodeMoveCheck([this](const QVariant &key, const QVariant &newParentKey) {
        return CanDropGroup(tlGroup->nodeOfKey(key), tlGroup->nodeOfKey(newParentKey));
    });
    tlGroup->setMoveErrorHandler([](std::exception_ptr error) { morvane::reportError(std::move(error)); });
    Retranslate();
    ExpandPending = true;
}

void TdictTreeTemplate::Retranslate()
{
    TdictTemplate::Retranslate();
    // The menu actions are created together in the constructor, so testing the first one is enough
    // to know whether there is anything to translate.
    if (!miNewGroup)
        return;
    miNewGroup->setText(msg(u"Add group"_s));
    miDeleteGroup->setText(msg(u"Delete group"_s));
    miEditGroup->setText(msg(u"Edit group"_s));
    miRefresh->setText(msg(u"Refresh"_s));
}

void TdictTreeTemplate::ShowGroupItems(const QVariant &, const QVariant &) {}

// DropItemsOnGroup calls this once per id; an exception thrown by an override stops the remaining
// moves.
void TdictTreeTemplate::MoveItemToGroup(const QVariant &, const QVariant &) {}

// Reads the row behind the node rather than the data set's current record, so it also answers for
// a node that is merely painted or hovered over in a drag. An invalid node, a missing data set and
// an unknown field all give a null value.
QVariant TdictTreeTemplate::groupValue(const QModelIndex &node, const QString &field) const
{
    const DataSet *ds = tlGroup->dataSet();
    const int row = node.isValid() ? tlGroup->sourceRowOf(node) : -1;
    const morvane::db::Field *f = ds && row >= 0 ? ds->findField(field) : nullptr;
    return f ? ds->valueAt(row, f->index()) : QVariant();
}

bool TdictTreeTemplate::isRootNode(const QModelIndex &node) const
{
    const QVariant root = groupValue(node, u"isRoot"_s);
    return !root.isNull() && root.toInt() == 1;
}

// Takes the group from the data set's current record, not from the focused node, so the record
// must already have followed the focus. With an empty tree ShowGroupItems is not called and the
// item list stays as it was.
void TdictTreeTemplate::currentGroupChanged()
{
    DataSet *tree = dsTree->dataSet();
    if (tree && tree->isActive() && !tree->isEmpty())
        ShowGroupItems(tree->field(u"id"_s).value(), tree->field(u"isRoot"_s).value());
    UpdateButtons();
}

void TdictTreeTemplate::OpenGroupTree()
{
    // The flags are reset even when there is no data set to open.
    AllowGroupDropOutside = false;
    AllowRootGroupDrag = false;
    AllowItems = false;
    DataSet *tree = dsTree->dataSet();
    if (!tree)
        return;
    // The views stay detached while the set is opened and moved to the root, so they do not follow
    // the steps in between. Both ways out must enable the controls again. A set that is already
    // open is not reloaded, just repositioned.
    tree->disableControls();
    try {
        if (!tree->isActive())
            tree->open();
        tree->locate(u"isRoot"_s, 1);
    } catch (...) {
        tree->enableControls();
        throw;
    }
    tree->enableControls();
    showNamesOnly();
    UpdateButtons();
}

void TdictTreeTemplate::showNamesOnly()
{
    const QAbstractItemModel *model = tlGroup->view()->model();
    const int name = tlGroup->columnOfField(u"Name"_s);
    for (int column = 0; model && column < model->columnCount(); ++column)
        tlGroup->view()->setColumnHidden(column, column != name);
    // The branch lines and expand arrows have to move to the Name column, because the column that
    // carries them by default may be one of those just hidden.
    if (name >= 0)
        tlGroup->view()->setTreePosition(name);
}

// The first show uses up ExpandPending even when the option is off, so switching the option on
// later does not expand a window that was already shown.
void TdictTreeTemplate::FormShow()
{
    TdictTemplate::FormShow();
    dsTree->setEnabled(true);
    dsMain->setEnabled(true);
    showNamesOnly();
    if (ExpandPending && TreeDictionarySettings().expandFirstLevel())
        ExpandTreeToLevel(tlGroup, 2);
    ExpandPending = false;
}

// Disables both data sources without closing the data sets; FormShow enables them again.
void TdictTreeTemplate::FormClose()
{
    TdictTemplate::FormClose();
    dsTree->setEnabled(false);
    dsMain->setEnabled(false);
}

// Runs the base version first and then narrows its result: a button the base left off stays off,
// and btnNew or btnCopy left on goes off when AllowItems is false or the window is read-only.
void TdictTreeTemplate::UpdateButtons()
{
    TdictTemplate::UpdateButtons();
    if (!tlGroup)
        return; // the base constructor asks before the tree exists
    const DataSet *tree = tlGroup->dataSet();
    const bool open = tree && tree->isActive();
    const bool rootCurrent = open && !tree->isEmpty() && isRootNode(tlGroup->focusedNode());
    const bool groupCommands = open && !tree->isEmpty() && !rootCurrent && !ReadOnly();
    miEditGroup->setEnabled(groupCommands);
    miDeleteGroup->setEnabled(groupCommands);
    // Stays available on the root and in an empty tree, where editing and deleting are off,
    // because AddGroup can start from either.
    miNewGroup->setEnabled(open && !ReadOnly());
    const bool items = AllowItems && !ReadOnly();
    btnNew->setEnabled(btnNew->isEnabled() && items);
    btnCopy->setEnabled(btnCopy->isEnabled() && items);
}

void TdictTreeTemplate::AddGroup()
{
    DataSet *tree = tlGroup->dataSet();
    if (!tree || !tree->isActive() || ReadOnly())
        return;
    // Read before append, which moves the data set to the new record. The new group becomes a
    // child of the current one, or gets a null parent in an empty tree.
    const QVariant parentId = tree->isEmpty() ? QVariant() : tree->field(u"id"_s).value();
    tree->append();
    tree->field(u"Name"_s).setValue(u"Новая группа"_s);
    tree->field(u"Parent_id"_s).setValue(parentId);
    tree->post();
    // The dialog edits the record just posted, so that record must still be the current one when a
    // cancel removes it.
    if (!EditGridRecord(
            GroupEditDialog, AddGroupPrompt, tlGroup, [this] { UpdateButtons(); }, false)) {
        // The group is already written: a cancelled dialog takes it away again.
        if (tree->isActive() && !tree->isEmpty())
            tree->remove();
        UpdateButtons();
    }
}

// The action's enabled state is the guard, so a direct call is refused just like the menu command
// on the root, in an empty tree or in a read-only window. It is as fresh as the last
// UpdateButtons.
void TdictTreeTemplate::EditGroup()
{
    if (!miEditGroup->isEnabled())
        return;
    EditGridRecord(
        GroupEditDialog, EditGroupPrompt, tlGroup, [this] { UpdateButtons(); }, ReadOnly());
}

void TdictTreeTemplate::DeleteGroup()
{
    if (!miDeleteGroup->isEnabled())
        return;
    DeleteGridRecords(tlGroup, DeleteGroupPrompt);
    UpdateButtons();
}

void TdictTreeTemplate::RefreshGroups()
{
    RefreshGridKeepPosition(tlGroup);
    UpdateButtons();
}

bool TdictTreeTemplate::CanDropGroup(const QModelIndex &dragged, const QModelIndex &target) const
{
    // A read-only window changes nothing, by drop neither.
    if (ReadOnly() || !dragged.isValid())
        return false;
    if (isRootNode(dragged) && !AllowRootGroupDrag)
        return false;
    if (!target.isValid())
        return AllowGroupDropOutside;
    // Walks from the target up to the top and refuses the drop if it meets the dragged group,
    // which would otherwise end up inside itself. With A over B over C, dragging A onto C passes C
    // and B and stops at A; dragging C onto A meets no C and is allowed. Column 0 is compared
    // because cells of one row have different indexes.
    for (QModelIndex up = target; up.isValid(); up = up.parent()) {
        if (up.siblingAtColumn(0) == dragged.siblingAtColumn(0))
            return false;
    }
    return true;
}

bool TdictTreeTemplate::CanDropItems(const QModelIndex &target) const
{
    if (ReadOnly() || !target.isValid())
        return false;
    const QVariant root = groupValue(target, u"isRoot"_s);
    if (!root.isNull() && root.toInt() != 0)
        return AllowItems;
    // An ordinary group takes items just when the item list's delete button is enabled, so this
    // answer depends on the last UpdateButtons.
    return btnDelete->isEnabled();
}

QVariantList TdictTreeTemplate::SelectedItemIds() const
{
    QModelIndexList nodes = grdData->selectedNodes();
    if (nodes.isEmpty() && grdData->focusedNode().isValid())
        nodes << grdData->focusedNode();
    const DataSet *items = grdData->dataSet();
    const morvane::db::Field *id = items ? items->findField(u"id"_s) : nullptr;
    QVariantList ids;
    if (!id)
        return ids;
    for (const QModelIndex &node : std::as_const(nodes)) {
        // A selected group row yields the rows under it, which may be selected themselves; the
        // contains test below keeps such an id from being listed twice.
        for (int row : grdData->sourceRowsUnder(node)) {
            const QVariant value = items->valueAt(row, id->index());
            if (!value.isNull() && !ids.contains(value))
                ids << value;
        }
    }
    return ids;
}

// Moves the items one by one with the views detached and a wait cursor shown. If one move throws,
// the earlier ones are not taken back here; the list is shown again and the exception goes on to
// the caller.
void TdictTreeTemplate::DropItemsOnGroup(const QVariantList &itemIds, const QVariant &groupId)
{
    DataSet *items = grdData->dataSet();
    if (!items)
        return;
    items->disableControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Both exits call this, since the disabled controls and the override cursor each need their
    // counterpart. It shows the items of the tree's current group, which need not be the group
    // they were dropped on.
    auto restore = [this, items] {
        items->enableControls();
        QApplication::restoreOverrideCursor();
        DataSet *tree = tlGroup->dataSet();
        if (tree && tree->isActive() && !tree->isEmpty())
            ShowGroupItems(tree->field(u"id"_s).value(), tree->field(u"isRoot"_s).value());
    };
    try {
        for (const QVariant &id : itemIds)
            MoveItemToGroup(id, groupId);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    UpdateButtons();
}
