/*
 * Creates tasks for other sections by driving the tasks section's frame. NewTask and newTaskNow
 * first get the frame through ensureFrame, which asks the callbacks kept in one shared
 * TTaskRoutinesHost, then let the frame make the task and return its id. Callbacks that are not
 * set are skipped. What follows the creation, an offer to show the task or a contact added to it,
 * happens only for an id above zero.
 */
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
    // Done before the frame is fetched, so it also happens when the frame exists already.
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
    // An empty request stands for no task: no data module, no list, a closed list or one without
    // rows.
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
    // LocateTask has to come before CurrentTaskRequest, which reads the list's current row; a task
    // that cannot be located is not offered.
    if (id > 0 && TaskRoutinesHost().OfferGoToTask && frame->LocateTask(id))
        TaskRoutinesHost().OfferGoToTask(CurrentTaskRequest());
    return id;
}

namespace {

// A task of the current user starting now, with the dialog; followUps: whether the factory makes
// the follow-ups of a task finished in it.
qint64 newTaskNow(const QVariant &saleId, const QVariant &companyId, bool followUps)
{
    TfmTask *frame = ensureFrame();
    if (!frame)
        return -1;
    // Read once, so that start and end are the same moment.
    const QDateTime now = frame->Now();
    TNewTaskValues values;
    values.Manager_ID = CurrentUserId;
    values.StartDateTime = now;
    values.EndDateTime = now;
    values.Sale_id = saleId;
    values.Company_id = companyId;
    values.FollowUps = followUps;
    return frame->AppendTask(values);
}

// The contact added to the new task in the contact-in-task dialog; Cancel drops the contact row
// only: the task stays.
void addContact(TfmTask &frame, TfrmEditTemplate &dialog, qint64 taskId, qint64 contactId)
{
    const TTaskRoutinesHost &host = TaskRoutinesHost();
    morvane::db::DataSet *contacts = dmTask->cdContactInTask;
    // Closed, given the new task's id and opened again, so that the list belongs to this task
    // before a row is appended.
    contacts->close();
    contacts->setParam(u"task_id"_s, taskId);
    dmTask->Open(*contacts);
    frame.grdContactInTask->setDataSet(contacts);
    dialog.dsMainEdit->setDataSet(contacts);
    contacts->append();
    contacts->field(u"Contact_id"_s).setValue(contactId);
    contacts->field(u"Task_id"_s).setValue(taskId);
    if (host.SetDialogContact)
        host.SetDialogContact(contactId);
    EditGridRecord(
        &dialog, u"Добавить контакт в задачу"_s, frame.grdContactInTask, [&frame] { frame.UpdateButtons(); },
        false);
}

} // namespace

qint64 NewTaskNow(const QVariant &saleId, const QVariant &companyId)
{
    return newTaskNow(saleId, companyId, true);
}

qint64 NewTaskWithContact(qint64 contactId, const QVariant &companyId)
{
    // The follow-ups wait for the contact, so that they take it over.
    const qint64 id = newTaskNow({}, companyId, false);
    TfmTask *frame = TaskFrame();
    const TTaskRoutinesHost &host = TaskRoutinesHost();
    if (id <= 0 || !frame)
        return id;
    if (host.ContactDialog)
        addContact(*frame, *host.ContactDialog(), id, contactId);
    // Makes up for the false passed to newTaskNow, so it has to stay after the contact dialog.
    if (frame->LocateTask(id))
        frame->FollowUpIfFinished();
    return id;
}
