/*
 * Shows the shared settings beside a tree of their groups and gives both lists their edit dialogs.
 * The constructor binds lists and dialogs to the same two datasets of dmAddInfo, so a dialog works
 * on the row its list stands on. ShowGroupItems narrows the settings to one group by a filter, and
 * MoveItemToGroup moves a setting by rewriting its Group_id.
 */
#include "SysInfoDict.h"

#include "AddInfoDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "SysInfoEdit.h"
#include "Translator.h"

#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

TdictSysInfo::TdictSysInfo(QWidget *parent) : TdictTreeTemplate(u"dictSysInfo"_s, parent)
{
    // Called here because a virtual call made while the base class is being constructed cannot
    // reach this override.
    Retranslate();
    AddPrompt = msg(u"msgAddParam"_s);
    EditPrompt = msg(u"msgEditParam"_s);
    CopyPrompt = msg(u"msgCopyParam"_s);
    DeletePrompt = msg(u"msgDelParam"_s);
    AddGroupPrompt = msg(u"msgAddGroup"_s);
    EditGroupPrompt = msg(u"msgEditGroup"_s);
    DeleteGroupPrompt = msg(u"msgDelGroup"_s);
    // Whatever UserCanChangeDictionary says: that switch is one of these rows.
    if (!CurrentUserIsAdmin)
        SetReadOnly(true);

    ValueDialog = new TfrmSysInfoEdit(this);
    ValueDialog->dsMainEdit->setDataSet(dmAddInfo->cdSysInfo);
    GroupDialog = new TfrmSysInfoGroupEdit(this);
    GroupDialog->dsMainEdit->setDataSet(dmAddInfo->cdSysInfoGroup);
    EditDialog = ValueDialog;
    GroupEditDialog = GroupDialog;

    DataSet &settings = *dmAddInfo->cdSysInfo;
    for (const char *hidden :
         {"id", "Group_id", "FieldDataType", "StringValue", "IntValue", "FloatValue", "DateValue"})
        if (morvane::db::Field *f = settings.findField(QString::fromLatin1(hidden)))
            f->setVisible(false);
    // The datasets belong to dmAddInfo and may be open already; only a closed one is opened.
    if (!settings.isActive())
        dmAddInfo->Open(settings);
    if (!dmAddInfo->cdSysInfoGroup->isActive())
        dmAddInfo->Open(*dmAddInfo->cdSysInfoGroup);
    dsMain->setDataSet(&settings);
    dsTree->setDataSet(dmAddInfo->cdSysInfoGroup);
    OpenGroupTree();
    AllowItems = true;
    UpdateButtons();
}

void TdictSysInfo::Retranslate()
{
    TdictTreeTemplate::Retranslate();
    setWindowTitle(msg(u"System informations"_s));
    lblTitle->setText(msg(u"System informations"_s));
    Label3->setText(msg(u"dictSystemInformationDescription"_s));
}

// The root stands for all groups, so it switches the filter off; group 7 gives the filter "
// group_id = 7". A closed list is left alone.
void TdictSysInfo::ShowGroupItems(const QVariant &groupId, const QVariant &isRoot)
{
    DataSet *settings = grdData->dataSet();
    if (!settings || !settings->isActive())
        return;
    if (!isRoot.isNull() && isRoot.toInt() == 1) {
        settings->setFiltered(false);
        return;
    }
    // The id comes from the group list, an integer key.
    settings->setFilter(u" group_id = "_s + QString::number(groupId.toLongLong()));
    settings->setFiltered(true);
}

void TdictSysInfo::MoveItemToGroup(const QVariant &itemId, const QVariant &groupId)
{
    DataSet &settings = *dmAddInfo->cdSysInfo;
    // An id that is not found changes nothing. A found one becomes the current row, since edit and
    // post act on the current row.
    if (!settings.locate(u"id"_s, itemId))
        return;
    settings.edit();
    settings.field(u"Group_id"_s).setValue(groupId);
    settings.post();
}

void TdictSysInfo::FormShow()
{
    TdictTreeTemplate::FormShow();
    RefreshGridKeepPosition(grdData);
    UpdateButtons();
}
