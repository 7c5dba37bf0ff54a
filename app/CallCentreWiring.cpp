#include "CallCentreWiring.h"

#include "CallCenterDm.h"
#include "CallCenterForms.h"
#include "CallHandling.h"
#include "CompanyFrame.h"
#include "CompanySection.h"
#include "ContactPersonFrame.h"
#include "ContactSection.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "PhonesFrame.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"
#include "TaskFrame.h"
#include "Translator.h"
#include "TrayIcon.h"
#include "WebPageControl.h"

#include <QAction>
#include <QActionGroup>
#include <QInputDialog>
#include <QMenu>
#include <QToolBar>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

class TMainWindowHost : public CallProcessorHost, public IPhoneDialer
{
public:
    int CurrentUserId() override { return ::CurrentUserId; }
    QString CurrentUserName() override { return ::CurrentUserName; }
    void ShowError(const QString &text) override { MessageDlgEx(text, mtError, {mbOK}, 0, mbOK); }
    void UpdateStatusButtons(int status) override
    {
        for (QAction *action : statusActions)
            action->setChecked(action->data().toInt() == status);
    }
    void ShowTrayBalloon(const QString &title, const QString &text, int seconds) override
    {
        if (frmMain && frmMain->TaskTray)
            frmMain->TaskTray->showBalloon(title, text, TTrayIcon::BalloonIcon::Information, seconds * 1000);
    }
    bool IsConnected() override { return GetCallProcessor()->IsConnected(true); }
    void OpenDialFrame(int callId, int kind, qint64 subjectId, const QString &number, qint64 taskId) override
    {
        if (GetCallProcessor()->CheckConnected(true))
            CallHandling().OpenDialFrame(callId, kind, subjectId, number, taskId);
    }

    QList<QAction *> statusActions;
    QList<QAction *> connectedActions;
};

TMainWindowHost &Host()
{
    static TMainWindowHost host;
    return host;
}

// The operator's status on the buttons.
void ShowOperatorStatus()
{
    TCallProcessor *processor = GetCallProcessor();
    if (processor->IsConnected(true))
        Host().UpdateStatusButtons(processor->GetOperator()->GetStatus());
}

void UpdateCommands()
{
    if (!frmMain || !frmMain->Started())
        return;
    const bool connected = GetCallProcessor()->IsConnected(true);
    for (QAction *action : Host().connectedActions)
        action->setEnabled(connected);
    frmMain->CallCentreBar->setEnabled(connected);
    frmMain->CallCentreBar->setVisible(connected);
    if (TfmContact *contacts = ContactFrame())
        contacts->UpdateButtons();
    if (TfmCompany *companies = CompanySection())
        companies->UpdateButtons();
    ShowOperatorStatus();
}

// A new contact or company through its section, with the name (and company) the call gave.
qint64 NewRecord(TSectionId section, morvane::db::DataSet *list, const QVariantMap &values)
{
    const TSectionDef *def = Sections().Find(section);
    if (!def || def->NewRecords.isEmpty() || !def->NewRecords.first().Create || !list)
        return -1;
    const morvane::db::DataSet::Handler defaults = list->afterInsert;
    list->afterInsert = [&](morvane::db::DataSet &set) {
        if (defaults)
            defaults(set);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (morvane::db::Field *field = set.findField(it.key()))
                field->setValue(it.value());
    };
    QVariant created;
    try {
        created = def->NewRecords.first().Create();
    } catch (...) {
        list->afterInsert = defaults;
        throw;
    }
    list->afterInsert = defaults;
    return created.isValid() ? created.toLongLong() : -1;
}

bool ListOpen(TSectionId section)
{
    const TSectionDef *def = Sections().Find(section);
    return def && !def->NewRecords.isEmpty() && def->NewRecords.first().ListOpen &&
           def->NewRecords.first().ListOpen();
}

// Makes the section's frame as its new-record command would, loading its list.
void EnsureFrame(TSectionId section)
{
    QWidget *frame = frmMain->EnsureSectionFrame(section);
    const TSectionDef *def = Sections().Find(section);
    if (frame && def && !def->NewRecords.isEmpty() && def->NewRecords.first().Activate)
        def->NewRecords.first().Activate(frame);
}

// The dial command: whom to call follows the section shown.
void DialCommand()
{
    if (!GetCallProcessor()->CheckConnected(true))
        return;
    const auto currentId = [](morvane::db::DataSet *list, const QString &field) -> QVariant {
        if (!list || !list->isActive() || list->isEmpty())
            return {};
        const morvane::db::Field *f = list->findField(field);
        return f ? f->value() : QVariant();
    };
    switch (frmMain->CurrentSection()) {
    case SectionId::Contacts: {
        const QVariant id = currentId(dmMain->cdContact, u"id"_s);
        const bool worker = currentId(dmMain->cdContact, u"IsWorker"_s).toInt() == 1;
        CallHandling().OpenDialFrame(0, worker ? 1 : 2, id.isValid() ? id.toLongLong() : -1, QString(), -1);
        break;
    }
    case SectionId::Companies: {
        const QVariant id = currentId(dmMain->cdCompany, u"id"_s);
        CallHandling().OpenDialFrame(0, 3, id.isValid() ? id.toLongLong() : -1, QString(), -1);
        break;
    }
    case SectionId::Tasks: {
        const QVariant id = currentId(dmTask ? dmTask->cdTask : nullptr, u"ID"_s);
        CallHandling().DialTask(id.isValid() ? id.toLongLong() : -1);
        break;
    }
    default:
        CallHandling().OpenDialFrame(0, 0, -1, QString(), -1);
        break;
    }
}

void CreateCommands()
{
    QMenu *menu = frmMain->mnuCallCentre;
    QToolBar *bar = frmMain->CallCentreBar;
    auto command = [&](const char *key, const QKeySequence &keys, auto handler) {
        QAction *action = menu->addAction(msg(QString::fromLatin1(key)));
        action->setObjectName(QString::fromLatin1(key));
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, frmMain, handler);
        bar->addAction(action);
        Host().connectedActions << action;
        return action;
    };
    command("Dial...", QKeySequence(), &DialCommand);
    command("Incoming call...", QKeySequence(), [] {
        if (GetCallProcessor()->CheckConnected(true))
            CallHandling().RegisterIncomingCall();
    });
    command("Operators...", QKeySequence(), [] {
        if (GetCallProcessor()->CheckConnected(true))
            SelectOperator();
    });
    menu->addSeparator();
    bar->addSeparator();
    auto *group = new QActionGroup(frmMain);
    for (const int status : {OperatorReady, OperatorBusy, OperatorPause}) {
        QAction *action = menu->addAction(GetStatusCaption(status));
        // Named by its key, which the main window translates it by.
        action->setObjectName(status == OperatorReady  ? u"ccOperatorReady"_s
                              : status == OperatorBusy ? u"ccOperatorBusy"_s
                                                       : u"ccOperatorPause"_s);
        action->setCheckable(true);
        action->setData(status);
        group->addAction(action);
        bar->addAction(action);
        QObject::connect(action, &QAction::triggered, frmMain, [status] {
            TCallProcessor *processor = GetCallProcessor();
            if (processor->CheckConnected(true))
                processor->SetOperatorStatus(status);
            ShowOperatorStatus();
        });
        Host().statusActions << action;
        Host().connectedActions << action;
    }
    // Nothing to do on the line before the start has connected the processor.
    for (QAction *action : Host().connectedActions)
        action->setEnabled(false);
    bar->setEnabled(false);
    frmMain->CallCentreOptions = [] { ShowOptionsDialog(0); };
    if (!frmMain->OptimizePhoneNumbers)
        frmMain->OptimizePhoneNumbers = [] {
            if (dmCallCenter)
                dmCallCenter->OptimizePhoneNumbers();
        };
}

void RegisterServices()
{
    TCallCentreServices &s = CallCentreServices();
    s.NewExtraSheet = [] { return new TWebTabSheet(frmMain->pcExtra); };
    s.SetDialSheet = [](TWebTabSheet *sheet) { frmMain->DialSheet = sheet; };
    ContactCallHooks() = {[] { return GetCallProcessor()->IsConnected(true); },
                          [](int kind, qint64 id) {
                              if (GetCallProcessor()->CheckConnected(true))
                                  CallHandling().DialFromSection(kind, id);
                          }};
    s.ShowContactSection = [](qint64 id) { frmMain->ShowSection(SectionId::Contacts, id); };
    s.ShowCompanySection = [](qint64 id) { frmMain->ShowSection(SectionId::Companies, id); };
    s.UpdateCallCentreCommands = [] { frmMain->UpdateCallCentreCommands(); };
    s.ContactListOpen = [] { return ListOpen(SectionId::Contacts); };
    s.CompanyListOpen = [] { return ListOpen(SectionId::Companies); };
    // "Create Task" asks nothing, so the tasks list counts as open once the section has loaded it.
    s.TaskListOpen = [] { return TaskFrame() && dmTask && dmTask->cdTask->isActive(); };
    s.EnsureContactFrame = [] { EnsureFrame(SectionId::Contacts); };
    s.EnsureCompanyFrame = [] { EnsureFrame(SectionId::Companies); };
    s.EnsureTaskFrame = [] { EnsureFrame(SectionId::Tasks); };
    s.NewContact = [](const QString &name, qint64 company) {
        QVariantMap values{{u"Name"_s, name}};
        if (company > 0)
            values.insert(u"Company_id"_s, company);
        return NewRecord(SectionId::Contacts, dmMain->cdContact, values);
    };
    s.NewCompany = [](const QString &name) {
        return NewRecord(SectionId::Companies, dmMain->cdCompany, {{u"Name"_s, name}});
    };
    // Tasks of completed calls go through the tasks section's factory.
    s.AppendTask = [](const TCallTask &task) -> qint64 {
        TfmTask *frame = TaskFrame();
        if (!frame)
            return -1;
        TNewTaskValues values;
        values.Name = task.name;
        values.Description = task.description;
        values.Type_id = task.typeId;
        values.Priority_id = task.priorityId;
        values.Manager_ID = task.managerId;
        values.StartDateTime = task.start;
        values.EndDateTime = task.end;
        values.RealWork = task.realWork;
        values.Company_id = task.companyId;
        values.TaskState_ID = task.stateId;
        values.Result_id = task.resultId;
        if (task.contactId > 0)
            values.ContactIds << task.contactId;
        values.TaskRole_id = task.roleId;
        values.AddInfoValues = task.addInfo;
        values.ShowDialog = true;
        return frame->AppendTask(values);
    };
    s.EditTask = [](qint64 taskId, const QString &name, const QString &description,
                    const TCallAddInfoValues &addInfo) {
        TfmTask *frame = TaskFrame();
        if (!frame || !frame->ShowTask(taskId, {}, {}, {}))
            return false;
        return frame->EditCallTask(name, description, addInfo);
    };
    s.InputQuery = [](const QString &title, const QString &prompt, QString &text) {
        bool ok = false;
        const QString typed = QInputDialog::getText(frmMain, title, prompt, QLineEdit::Normal, text, &ok);
        if (ok)
            text = typed;
        return ok;
    };
}

} // namespace

void WireCallCentre(const QString &settingsFile)
{
    SetCallProcessorOwner(settingsFile, &Host(), &CallHandling());
    SetPhoneDialer(&Host());
    RegisterServices();
    CreateCommands();
    // The first refresh after the start makes the processor, which connects when enabled.
    frmMain->OnCallCentreCommandsUpdated = [] { UpdateCommands(); };
    frmMain->UpdateCallCentreCommands();
}

void UnwireCallCentre()
{
    if (frmMain)
        frmMain->OnCallCentreCommandsUpdated = nullptr;
    SetPhoneDialer(nullptr);
    FreeCallProcessor();
    // The commands go with the main window that holds them.
    Host().statusActions.clear();
    Host().connectedActions.clear();
    CallCentreServices() = {};
    ContactCallHooks() = {};
}
