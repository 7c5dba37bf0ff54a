#pragma once

// The folder picker of a rule's move action: the mail folders as a tree. The root, the outgoing
// queue and the sent folder are shown grey and cannot be chosen.

#include "EditTemplate.h"

#include <QVariant>

#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

struct TRuleFolder
{
    qint64 Id = 0;
    QVariant ParentId;
    QString Name;
    int SysCode = 0;
};

class TfrmRuleGroupEdit : public TfrmEditTemplate
{
    Q_OBJECT
public:
    explicit TfrmRuleGroupEdit(QWidget *parent = nullptr);

    QTreeWidget *tvGroups = nullptr;

    // Builds the tree from the folders, fully expanded, the folder with the id selected.
    void SetFolders(const std::vector<TRuleFolder> &folders, qint64 selectedId);
    // Shows the picker; on OK the chosen folder's id and name.
    bool Execute(const std::vector<TRuleFolder> &folders, qint64 &id, QString &name);
    // The chosen folder; 0 when none.
    qint64 SelectedId() const;
    QString SelectedName() const;

    void btnOKClick() override;

protected:
    void Retranslate() override;
};

// Whether a rule may move messages into a folder of that system code.
bool RuleMayUseFolder(int sysCode);
