// The tasks section as the main window knows it: made on first use with the task dialog, shown at
// a task in a period that holds it, and the factory every other section creates tasks through.
#include "TaskSection.h"

#include "AdminDataModule.h"
#include "ContactInTaskEdit.h"
#include "ContactSection.h"
#include "DataSet.h"
#include "DataSource.h"
#include "EditTemplate.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "NoteRoutines.h"
#include "OptionValues.h"
#include "PhonesFrame.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "ServiceRoutines.h"
#include "ServiceTaskRoutines.h"
#include "SharedSettings.h"
#include "TaskDataModule.h"
#include "TaskEdit.h"
#include "TaskFrame.h"
#include "Translator.h"
#include "TrayIcon.h"
#include "WebPageControl.h"

#include <QAction>
#include <QPointer>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

// The dialog of the task and its hooks.
struct TTaskDialog
{
    // Not owned here: the dialog is a child of the main window.
    TfrmEditTemplate *dialog = nullptr;
    TTaskDialogHooks hooks;
};

// The section frame sees the dialog only as a TfrmEditTemplate. What is special to the task dialog
// reaches it through these hooks, which capture the full type.
TTaskDialog makeTaskDialog(TfrmMain &main)
{
    TTaskDialog made;
    auto *dialog = new TfrmTaskEdit(&main);
    made.dialog = dialog;
    TTaskDialogHooks &hooks = made.hooks;
    hooks.LoadEditors = [dialog] { dialog->LoadEditors(); };
    // CheckAndStore reports through the ChecksPassed field, so the field is read after the call
    // and handed back as the result.
    hooks.CheckAndStore = [dialog] {
        dialog->CheckAndStore();
        return dialog->ChecksPassed;
    };
    hooks.FinishEdit = [dialog] { dialog->FinishEdit(); };
    hooks.JustFinished = [dialog] { return dialog->JustFinished; };
    hooks.SetStateChangedFromSection = [dialog] { dialog->StateChangedFromSection = true; };
    // The pairs are copied into the dialog's own value type, and the new list replaces any earlier
    // presets instead of adding to them.
    hooks.SetPresetAddInfoValues = [dialog](const TTaskAddInfoValues &values) {
        TAddInfoValues preset;
        for (const auto &[type, value] : values)
            preset << TAddInfoValue{type, value};
        dialog->PresetAddInfoValues = preset;
    };
    hooks.SetAddInfoSubject = [dialog](qint64 id) { dialog->AddInfoEditor->SubjectId = int(id); };
    hooks.SaveAddInfoValues = [dialog] { dialog->AddInfoEditor->SaveValues(); };
    hooks.SetDataSourceEnabled = [dialog](bool on) { dialog->dsMainEdit->setEnabled(on); };
    // With no tasks section there is no right to ask about, so writing is allowed; otherwise the
    // frame's CanWrite decides.
    dialog->SectionCanWrite = [] { return !TaskFrame() || TaskFrame()->CanWrite; };
    // The page counts as shown only if the section exists, is the current one and has the
    // appointment page active. An active page in a hidden section is not enough.
    dialog->SchedulePageShown = [&main] {
        TfmTask *tasks = TaskFrame();
        return tasks && main.CurrentSection() == SectionId::Tasks &&
               tasks->pcMain->ActivePage() == tasks->tsAppointment;
    };
    return made;
}

// The contact-in-task dialog, one for the run, made on first use.
TfrmEditTemplate *contactDialog(TfrmMain &main)
{
    // Both the section frame and the task routines ask for this dialog, and the static pointer
    // gives them the same one. It turns null if the dialog is destroyed, and the next call makes
    // another.
    static QPointer<TfrmContactInTaskEdit> dialog;
    if (!dialog)
        dialog = new TfrmContactInTaskEdit(&main);
    return dialog;
}

// Gives id and name pairs, or an empty list without the admin module. The walk moves the cursor of
// the shared user query and leaves it at the end, so callers must not rely on its position.
QList<QPair<int, QString>> users()
{
    QList<QPair<int, QString>> list;
    if (!dmAdmin)
        return list;
    dmAdmin->RefreshUserLists(0);
    morvane::db::DataSet *users = dmAdmin->qrAdmUser;
    for (users->first(); !users->eof(); users->next())
        list << qMakePair(users->field(u"ID"_s).value().toInt(), users->field(u"Name"_s).asString());
    return list;
}

// The dialog comes first because the frame's constructor takes it with its hooks. The frame is
// then announced through SetTaskFrame, and its users, period and participant are set before the
// tasks are loaded.
TfmTask *createTaskFrame(TfrmMain &main, QWidget *host)
{
    TTaskDialog made = makeTaskDialog(main);
    made.dialog->dsMainEdit->setDataSet(dmTask->cdTask);
    // The shared settings name the task fields a user must fill before the dialog may store.
    MarkObligatoryFields(*dmTask->cdTask, SharedSettings.ObligatoryTaskFields);
    // Some of these lists, such as the task types, may already have been opened by the start-up;
    // those are left as they are.
    for (morvane::db::DataSet *list : {dmTask->cdTaskRole, dmTask->cdTaskState, dmTask->cdTaskType,
                                       dmTask->cdTaskResult, dmTask->cdTaskPriority, dmTask->cdProcess})
        if (!list->isActive())
            dmTask->Open(*list);
    if (dmSales)
        dmSales->RefreshLookups();
    // The hooks are moved into the frame, so made.hooks must not be used after this.
    auto *frame = new TfmTask(host, made.dialog, std::move(made.hooks));
    frame->ContactDialog = [&main] { return contactDialog(main); };
    frame->AddPrompt = msg(u"msgAddTask"_s);
    frame->EditPrompt = msg(u"msgEditTask"_s);
    frame->CopyPrompt = msg(u"msgCopyTask"_s);
    frame->DeletePrompt = msg(u"msgDelTask"_s);
    frame->Host.ShowRecord = [&main](int section, qint64 id) { main.ShowSection(section, id); };
    frame->Host.CreateNote = [](const QString &text) { CreateNote(ProgramFolder(), text); };
    // The dial action is looked up by its object name at each call; if no action has the name,
    // nothing happens.
    frame->Host.Dial = [&main] {
        if (QAction *dial = main.findChild<QAction *>(u"Dial..."_s))
            dial->trigger();
    };
    frame->Host.CallCentreConnected = [] {
        IPhoneDialer *dialer = PhoneDialer();
        return dialer && dialer->IsConnected();
    };
    // The time comes in seconds and the tray takes milliseconds, so 10 becomes 10000. Without a
    // tray icon the message is dropped.
    frame->Host.ShowBalloon = [&main](const QString &title, const QString &text, bool warning, int seconds) {
        if (main.TaskTray)
            main.TaskTray->showBalloon(
                title, text, warning ? TTrayIcon::BalloonIcon::Warning : TTrayIcon::BalloonIcon::Information,
                seconds * 1000);
    };
    frame->Host.IsCurrentSection = [&main] { return main.CurrentSection() == SectionId::Tasks; };
    SetTaskFrame(frame);
    // These hooks ask TaskFrame() at each call and do not capture the frame, so they do nothing
    // when it is gone.
    dmTask->SectionHooks.SectionExists = [] { return TaskFrame() != nullptr; };
    dmTask->SectionHooks.SendTaskByEmail = [](qint64 id) {
        // The mail goes out only if the task can be made the current row; otherwise
        // SendTaskByEmail would work on some other task.
        if (TfmTask *tasks = TaskFrame(); tasks && tasks->LocateTask(id))
            tasks->SendTaskByEmail();
    };
    dmTask->SectionHooks.RefillScheduleIfShown = [&main] {
        TfmTask *tasks = TaskFrame();
        if (tasks && main.CurrentSection() == SectionId::Tasks &&
            tasks->pcMain->ActivePage() == tasks->tsAppointment)
            tasks->RefreshSchedule();
    };
    // The selection is complete before ReloadTasks, so the first list shows today's tasks of the
    // logged-in user. The day is taken from the frame's own clock, as it is in Shown below.
    frame->SetUsers(users());
    const QDate today = frame->Now().date();
    frame->SetPeriod(today, today);
    frame->SetParticipant(CurrentUserId);
    frame->ReloadTasks();
    return frame;
}

TfmTask *ensureTaskFrame(TfrmMain &main)
{
    return static_cast<TfmTask *>(main.EnsureSectionFrame(SectionId::Tasks));
}

// "Move to record if it's not created in current section".
void offerGoTo(TfrmMain &main, const TRecordRequest &task)
{
    // Nothing is asked when no task was created, when the options are missing or the setting is
    // off, or when the user is already in the tasks section.
    const auto *options = morvane::core::CurrentOptions();
    if (task.isEmpty() || !options || !options->checkGotoRecord || main.CurrentSection() == SectionId::Tasks)
        return;
    if (MessageDlgEx(msg(u"msgGotoCreatedRecord"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) == mrYes)
        main.ShowSection(SectionId::Tasks, task);
}

} // namespace

void RegisterTaskSection(TfrmMain &main)
{
    TSectionDef def;
    def.Id = SectionId::Tasks;
    def.History = THistoryRule::WhenNotCurrent;
    def.WhenCurrent = TCurrentRule::GoOn;
    def.CreateFrame = [&main](QWidget *host) -> QWidget * { return createTaskFrame(main, host); };
    def.EnableData = [](QWidget *frame, bool enabled) {
        static_cast<TfmTask *>(frame)->dsMain->setEnabled(enabled);
    };
    // The record may be a map with a contact and a period. Keys it lacks come out as an invalid
    // value or date, and a record that is no map gives an empty one, so ShowTask then gets little
    // more than the id.
    def.ShowAtRecord = [](QWidget *frame, const QVariant &record) {
        const TRecordRequest request = record.toMap();
        return static_cast<TfmTask *>(frame)->ShowTask(RecordIdOf(record), request.value(u"ContactId"_s),
                                                       request.value(u"DateFrom"_s).toDateTime(),
                                                       request.value(u"DateTo"_s).toDateTime());
    };
    // Without a record the list goes back to today. With one it is left alone, because resetting
    // the period would undo what ShowAtRecord has just set.
    def.Shown = [](QWidget *frame, const QVariant &record) {
        if (RecordIdOf(record) != 0)
            return;
        auto *tasks = static_cast<TfmTask *>(frame);
        const QDate today = tasks->Now().date();
        tasks->SetPeriod(today, today);
        tasks->ReloadTasks();
    };
    def.OptionsChanged = [](QWidget *frame, bool) { static_cast<TfmTask *>(frame)->ReloadTasks(); };
    // The reminders changed reminder times: reloaded unless a task is being edited.
    def.Reload = [](QWidget *frame) { static_cast<TfmTask *>(frame)->ReloadTasksWhenIdle(); };
    def.Close = [](QWidget *frame) { static_cast<TfmTask *>(frame)->SaveDescription(); };
    // "Create Task" asks nothing: the section is made for it in the background.
    TNewRecordCommand create;
    create.Name = u"Create Task"_s;
    // Creating the frame on demand also opens the lists a new task needs, which is why this
    // command, unlike that of the sales, sets no ListOpen or Activate step.
    create.Create = [&main]() -> QVariant {
        TfmTask *frame = ensureTaskFrame(main);
        if (!frame)
            return {};
        const qint64 id = frame->CreateTask({}, {}, {}, {}, {}, {}, {}, {}, {}, true);
        // An id of 0 or less means that no task was made. The task must also be found in the list,
        // because CurrentTaskRequest describes the row the list stands at.
        if (id <= 0 || !frame->LocateTask(id))
            return {};
        return CurrentTaskRequest();
    };
    def.NewRecords << create;
    Sections().Register(std::move(def));
    main.UpdateSectionCommands();

    // The task routines reach this section and the main window only through these callbacks. They
    // hold main by reference, so the window must outlive their use.
    TTaskRoutinesHost &host = TaskRoutinesHost();
    host.EnsureTaskFrame = [&main] { return ensureTaskFrame(main); };
    host.OfferGoToTask = [&main](const TRecordRequest &task) { offerGoTo(main, task); };
    host.ContactDialog = [&main] { return contactDialog(main); };
    // The name is looked up by contact id and written into the current contact-in-task row. The
    // row is not posted here; that is left to the caller.
    host.SetDialogContact = [](qint64 contactId) {
        dmTask->cdContactInTask->field(u"ContactName"_s)
            .setValue(dmMain->cdContactLookup->lookup(u"id"_s, {contactId}, u"Name"_s));
    };

    // The contacts section's "Create task".
    ContactTaskHook() = [&main](qint64 contactId, const QVariant &companyId) {
        // The offer is made only when a task was stored, the section exists and the task is in its
        // list. Otherwise CurrentTaskRequest would describe the wrong row.
        const qint64 id = NewTaskWithContact(contactId, companyId);
        if (id > 0 && TaskFrame() && TaskFrame()->LocateTask(id))
            offerGoTo(main, CurrentTaskRequest());
    };
}

void ShowTaskFromTray(TfrmMain &main, qint64 taskId, const QVariant &userId, const QDateTime &from,
                      const QDateTime &to)
{
    // An empty or non-numeric userId becomes 0 through toInt, and the task id is narrowed to int.
    main.ShowTaskSection(int(taskId), userId.toInt(), from, to);
}
