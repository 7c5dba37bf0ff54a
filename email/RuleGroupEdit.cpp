/*
 * Shows the mail folders as a tree and returns the one picked for a rule. Execute fills the tree
 * through SetFolders, runs the dialog and reads the choice back from the current item. Each item
 * carries its folder's id and system code, so neither the OK check nor the result needs the folder
 * list again. RuleMayUseFolder decides both which rows are grey and which are refused on OK.
 */
#include "RuleGroupEdit.h"

#include "EmailDataModule.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "Translator.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

constexpr int kIdRole = Qt::UserRole;
constexpr int kCodeRole = Qt::UserRole + 1;

QIcon folderIcon(const QStyle &style, int sysCode)
{
    switch (sysCode) {
    case scRoot:
        return style.standardIcon(QStyle::SP_ComputerIcon);
    case scIncoming:
        return style.standardIcon(QStyle::SP_ArrowDown);
    case scOutgoing:
        return style.standardIcon(QStyle::SP_ArrowUp);
    case scDrafts:
        return style.standardIcon(QStyle::SP_FileIcon);
    case scSent:
        return style.standardIcon(QStyle::SP_ArrowRight);
    case scDeleted:
        return style.standardIcon(QStyle::SP_TrashIcon);
    // Other folders get a closed folder that turns into an open one while its row is selected. The
    // open picture is added in the sizes the closed icon reports; if it reports none, the icon
    // stays closed.
    default: {
        QIcon icon = style.standardIcon(QStyle::SP_DirClosedIcon);
        for (const QSize &size : icon.availableSizes())
            icon.addPixmap(style.standardIcon(QStyle::SP_DirOpenIcon).pixmap(size), QIcon::Selected);
        return icon;
    }
    }
}

} // namespace

bool RuleMayUseFolder(int sysCode)
{
    return sysCode != scRoot && sysCode != scOutgoing && sysCode != scSent;
}

TfrmRuleGroupEdit::TfrmRuleGroupEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmRuleGroupEdit"_s);
    auto *layout = new QVBoxLayout(pnlControls);
    tvGroups = new QTreeWidget(pnlControls);
    tvGroups->setObjectName(u"tvGroups"_s);
    tvGroups->setHeaderHidden(true);
    tvGroups->setColumnCount(1);
    layout->addWidget(tvGroups);
    // A double click takes the same path as OK, so a grey folder is refused here too.
    connect(tvGroups, &QTreeWidget::itemDoubleClicked, this, [this] { btnOKClick(); });
    FocusControl = tvGroups;
    resize(300, 360);
    Retranslate();
}

void TfrmRuleGroupEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"Groups"_s));
}

void TfrmRuleGroupEdit::SetFolders(const std::vector<TRuleFolder> &folders, qint64 selectedId)
{
    tvGroups->clear();
    std::map<qint64, QTreeWidgetItem *> items;
    for (const TRuleFolder &folder : folders) {
        auto *item = new QTreeWidgetItem(QStringList{folder.Name});
        item->setData(0, kIdRole, folder.Id);
        item->setData(0, kCodeRole, folder.SysCode);
        item->setIcon(0, folderIcon(*style(), folder.SysCode));
        // Only the colour changes: the row can still become current, which is why btnOKClick
        // checks the code again.
        if (!RuleMayUseFolder(folder.SysCode))
            item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
        items[folder.Id] = item;
    }
    // Parents are linked in a second pass because a folder may come before its parent in the list.
    // A null or unknown parent puts the folder at the top.
    for (const TRuleFolder &folder : folders) {
        QTreeWidgetItem *item = items[folder.Id];
        const auto parent = folder.ParentId.isNull() ? items.end() : items.find(folder.ParentId.toLongLong());
        // A folder under one of its own subfolders stays at the top rather than vanish in a loop.
        bool loop = parent == items.end();
        // Climbs from the parent towards the top, looking for the item itself. If 5 has parent 7
        // and 7 has parent 5, 5 goes under 7 first; then the climb for 7 runs 5, 7 and finds
        // itself, so 7 stays at the top.
        for (QTreeWidgetItem *up = loop ? nullptr : parent->second; up && !loop; up = up->parent())
            loop = up == item;
        if (!loop)
            parent->second->addChild(item);
        else
            tvGroups->addTopLevelItem(item);
    }
    tvGroups->expandAll();
    const auto selected = items.find(selectedId);
    // An unknown id selects the first top item; with no folders nothing is current, and SelectedId
    // gives 0.
    tvGroups->setCurrentItem(selected != items.end() ? selected->second : tvGroups->topLevelItem(0));
}

// The id and name are written only after OK, so a cancelled dialog leaves the caller's values as
// they were.
bool TfrmRuleGroupEdit::Execute(const std::vector<TRuleFolder> &folders, qint64 &id, QString &name)
{
    SetFolders(folders, id);
    if (exec() != mrOk)
        return false;
    id = SelectedId();
    name = SelectedName();
    return true;
}

qint64 TfrmRuleGroupEdit::SelectedId() const
{
    const QTreeWidgetItem *item = tvGroups->currentItem();
    return item ? item->data(0, kIdRole).toLongLong() : 0;
}

QString TfrmRuleGroupEdit::SelectedName() const
{
    const QTreeWidgetItem *item = tvGroups->currentItem();
    return item ? item->text(0) : QString();
}

void TfrmRuleGroupEdit::btnOKClick()
{
    const QTreeWidgetItem *item = tvGroups->currentItem();
    if (!item || !RuleMayUseFolder(item->data(0, kCodeRole).toInt())) {
        MessageDlgEx(msg(u"msgCantUseSelectedGroup"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    TfrmEditTemplate::btnOKClick();
}
