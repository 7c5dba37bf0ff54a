#pragma once

// The one way other sections create a task: through the tasks section's factory, which the main
// window makes on demand, with the task dialog shown.

#include "SectionRegistry.h"

#include <QVariant>

#include <functional>

class TfmTask;
class TfrmEditTemplate;

// The presets of the main window's new-task command; every one may be null.
struct TTaskPresets
{
    QVariant ManagerId, StartDateTime, EndDateTime, Name, Reserved, ProcessId, ProcessItemId, SaleId,
        CompanyId;
    bool ShowDialog = true;
};

// What the routines need of the program; it sets these when it registers the tasks section.
struct TTaskRoutinesHost
{
    // Makes the tasks section (with its dialog and its loaded list) when missing; null when it
    // cannot be made.
    std::function<TfmTask *()> EnsureTaskFrame;
    // After a task was created elsewhere: offers to show it ("msgGotoCreatedRecord").
    std::function<void(const TRecordRequest &task)> OfferGoToTask;
    // The contact-in-task dialog, made once; and the contact put into it (its change handler runs).
    std::function<TfrmEditTemplate *()> ContactDialog;
    std::function<void(qint64 contactId)> SetDialogContact;
};
TTaskRoutinesHost &TaskRoutinesHost();

// TfrmMain.NewTask: the task with the presets; after OK the offer to show it. The new id, or -1.
qint64 NewTask(const TTaskPresets &presets);
// A task of the current user starting now; the new id, or -1 when the dialog was cancelled.
qint64 NewTaskNow(const QVariant &saleId, const QVariant &companyId);
// NewTaskNow, then the contact added in the contact-in-task dialog (Cancel keeps the task
// without it). The new id, or -1.
qint64 NewTaskWithContact(qint64 contactId, const QVariant &companyId);
// The current task of the section as the tasks section's show takes it: id, its responsible as
// ContactId and its planned dates.
TRecordRequest CurrentTaskRequest();
