/*
 * Shows the business processes in a grid and opens the designer dialog for them. The list is
 * dmTask->cdProcess, opened here if it is not yet active, and the designer handed in serves as the
 * EditDialog. Adding posts a row before the dialog opens, while copying passes the source id
 * through two static members of the designer. Adding and copying both return false unless
 * CurrentUserIsAdmin is set.
 */
#include "ProcessFrame.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "ProcessEdit.h"
#include "SalesDataModule.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "TaskDataModule.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QLabel>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

TfmProcess::TfmProcess(QWidget *owner, TfrmProcessEdit *designer)
    : TfmInnerTemplate(owner, u"fmProcess"_s), Designer(designer)
{
    CanWrite = CurrentUserIsAdmin;
    EditDialog = designer;
    DataSet *list = dmTask->cdProcess;
    if (!list->isActive())
        dmTask->Open(*list);
    list->field(u"id"_s).setVisible(false);
    list->field(u"Name"_s).setTranslatedLabel(morvane::i18n::translation(u"Name"_s));
    list->field(u"Description"_s).setTranslatedLabel(morvane::i18n::translation(u"Description"_s));
    grdData->setKeyField(u"id"_s);
    SetGridLayoutKey(u"\\Software\\Morvane\\CRM\\fmProcess\\grdProcess"_s);
    SetMainDataSet(list);
    connect(dsMain, &morvane::db::DataSource::stateChanged, this, [this] { UpdateButtons(); });
    connect(dsMain, &morvane::db::DataSource::scrolled, this, [this] { UpdateButtons(); });
    Retranslate();
    UpdateButtons();
}

void TfmProcess::Retranslate()
{
    TfmInnerTemplate::Retranslate();
    lblFrameCaption->setText(msg(u"fcProcess"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    tsMain->SetCaption(lblFrameCaption->text());
    AddPrompt = msg(u"msgAddProcess"_s);
    EditPrompt = msg(u"msgEditProcess"_s);
    CopyPrompt = msg(u"msgCopyProcess"_s);
    DeletePrompt = msg(u"msgDelProcess"_s);
}

void TfmProcess::UpdateButtons()
{
    TfmInnerTemplate::UpdateButtons();
    // The base runs first, so for a user who is not an administrator these two calls have the last
    // word.
    if (!CurrentUserIsAdmin) {
        btnNew->setEnabled(false);
        btnCopy->setEnabled(false);
    }
}

bool TfmProcess::AddRecord()
{
    if (!CurrentUserIsAdmin)
        return false;
    DataSet &list = *dmTask->cdProcess;
    // Posted at once, so that the steps can refer to its id.
    list.append();
    list.field(u"Name"_s).setValue(u"Новый процесс"_s);
    list.post();
    const bool ok = EditGridRecord(
        EditDialog, AddPrompt, grdData, [this] { UpdateButtons(); }, false);
    if (!ok && list.locate(u"id"_s, list.field(u"id"_s).value()))
        list.remove();
    UpdateButtons();
    return ok;
}

bool TfmProcess::CopyRecord()
{
    if (!CurrentUserIsAdmin)
        return false;
    // The id is taken while the source is still the current row; the designer finds it in these
    // statics when it opens.
    TfrmProcessEdit::CopiedProcessId = dmTask->cdProcess->field(u"id"_s).value().toLongLong();
    TfrmProcessEdit::CopyMode = true;
    // The guard clears both statics on every way out, an exception included; otherwise a later
    // plain edit would still open in copy mode.
    const auto reset = qScopeGuard([] {
        TfrmProcessEdit::CopyMode = false;
        TfrmProcessEdit::CopiedProcessId = 0;
    });
    return CopyGridRecord(
        EditDialog, CopyPrompt, grdData, [this] { UpdateButtons(); }, false, true);
}

// A list that is not active is not opened here, it just gives false.
bool TfmProcess::LocateProcess(const QVariant &id)
{
    DataSet *list = dmTask->cdProcess;
    return list->isActive() && list->locate(u"id"_s, id);
}
