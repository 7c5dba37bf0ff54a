#include "ServiceTaskRoutines.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "EditTemplate.h"
#include "Field.h"
#include "MainDataModule.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "TaskDataModule.h"
#include "TaskFrame.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

TTaskRoutinesHost &TaskRoutinesHost()
{
    static TTaskRoutinesHost host;
    return host;
}

namespace {

TfmTask *ensureFrame()
{
    if (dmMain)
        dmMain->RefreshLookups();
    const TTaskRoutinesHost &host = TaskRoutinesHost();
    if (host.EnsureTaskFrame)
        return host.EnsureTaskFrame();
    return TaskFrame();
}

} // namespace

TRecordRequest CurrentTaskRequest()
{
    const morvane::db::DataSet *list = dmTask ? dmTask->cdTask : nullptr;
    if (!list || !list->isActive() || list->isEmpty())
        return {};
    return {{u"id"_s, list->field(u"id"_s).value()},
            {u"ContactId"_s, list->field(u"Manager_ID"_s).value()},
            {u"DateFrom"_s, list->field(u"StartDateTime"_s).value()},
            {u"DateTo"_s, list->field(u"EndDateTime"_s).value()}};
}

qint64 NewTask(const TTaskPresets &p)
{
    TfmTask *frame = ensureFrame();
    if (!frame)
        return -1;
    const qint64 id = frame->CreateTask(p.ManagerId, p.StartDateTime, p.EndDateTime, p.Name, p.Reserved,
                                        p.ProcessId, p.ProcessItemId, p.SaleId, p.CompanyId, p.ShowDialog);
    if (id > 0 && TaskRoutinesHost().OfferGoToTask && frame->LocateTask(id))
        TaskRoutinesHost().OfferGoToTask(CurrentTaskRequest());
    return id;
}

qint64 NewTaskNow(const QVariant &saleId, const QVariant &companyId)
{
    TfmTask *frame = ensureFrame();
    if (!frame)
        return -1;
    const QDateTime now = frame->Now();
    return frame->CreateTask(CurrentUserId, now, now, {}, {}, {}, {}, saleId, companyId, true);
}

qint64 NewTaskWithContact(qint64 contactId, const QVariant &companyId)
{
    const qint64 id = NewTaskNow({}, companyId);
    TfmTask *frame = TaskFrame();
    const TTaskRoutinesHost &host = TaskRoutinesHost();
    if (id <= 0 || !frame || !host.ContactDialog)
        return id;
    TfrmEditTemplate *dialog = host.ContactDialog();
    morvane::db::DataSet *contacts = dmTask->cdContactInTask;
    contacts->close();
    contacts->setParam(u"task_id"_s, id);
    dmTask->Open(*contacts);
    frame->grdContactInTask->setDataSet(contacts);
    dialog->dsMainEdit->setDataSet(contacts);
    contacts->append();
    contacts->field(u"Contact_id"_s).setValue(contactId);
    contacts->field(u"Task_id"_s).setValue(id);
    if (host.SetDialogContact)
        host.SetDialogContact(contactId);
    // Cancel drops the contact row only: the task stays.
    EditGridRecord(
        dialog, u"Добавить контакт в задачу"_s, frame->grdContactInTask, [frame] { frame->UpdateButtons(); },
        false);
    frame->FollowUpIfFinished();
    return id;
}
