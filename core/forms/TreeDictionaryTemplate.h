#pragma once

// A dictionary window whose items belong to groups: a tree of the groups beside the item list.
// Selecting a group shows its items; items dragged onto a group move into it.

#include "DictionaryTemplate.h"

#include <QVariantList>

#include <functional>

class QAction;
class QMenu;
class QSplitter;

namespace morvane::grid {
class DataTreeList;
}

// The general-settings option "Expand first level of groups tree", set by the options dialog.
struct TTreeDictionarySettings
{
    std::function<bool()> expandFirstLevel = [] { return true; };
};
TTreeDictionarySettings &TreeDictionarySettings();

class TdictTreeTemplate : public TdictTemplate
{
    Q_OBJECT
public:
    explicit TdictTreeTemplate(const QString &name, QWidget *parent = nullptr);

    QSplitter *sptGroup = nullptr;
    morvane::grid::DataTreeList *tlGroup = nullptr;
    morvane::db::DataSource *dsTree = nullptr;
    QMenu *pmGroup = nullptr;
    QAction *miNewGroup = nullptr;
    QAction *miDeleteGroup = nullptr;
    QAction *miEditGroup = nullptr;
    QAction *miRefresh = nullptr;

    QPointer<TfrmEditTemplate> GroupEditDialog;
    QString AddGroupPrompt, EditGroupPrompt, DeleteGroupPrompt;

    bool ExpandPending = true; // until the first show
    // Reset by OpenGroupTree; descendants set them after it.
    bool AllowGroupDropOutside = false; // a group may be dropped on an empty spot of the tree
    bool AllowRootGroupDrag = false;
    bool AllowItems = false; // items may be added, copied and dropped onto the root group

    // Descendants filter or reload the items of the group (all of them for the root).
    virtual void ShowGroupItems(const QVariant &groupId, const QVariant &isRoot);
    // Descendants set the item's group and post it.
    virtual void MoveItemToGroup(const QVariant &itemId, const QVariant &groupId);
    // Opens the tree on the root group.
    virtual void OpenGroupTree();

    void UpdateButtons() override;

    void AddGroup();
    void EditGroup();
    void DeleteGroup();
    void RefreshGroups();

    // Whether the tree takes what is dragged over the node (an invalid node is an empty spot).
    bool CanDropGroup(const QModelIndex &dragged, const QModelIndex &target) const;
    bool CanDropItems(const QModelIndex &target) const;
    // The ids of the selected item rows (a group row stands for its rows), or of the focused
    // row when none is selected.
    QVariantList SelectedItemIds() const;
    // Moves the items into the group, then shows the current group's items again.
    void DropItemsOnGroup(const QVariantList &itemIds, const QVariant &groupId);

protected:
    void FormShow() override;
    void FormClose() override;
    void Retranslate() override;

private:
    void currentGroupChanged();
    void showNamesOnly();
    QVariant groupValue(const QModelIndex &node, const QString &field) const;
    bool isRootNode(const QModelIndex &node) const;
};
