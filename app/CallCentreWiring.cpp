#include "CallCentreWiring.h"

#include "CallCenterDm.h"
#include "CallCentreLibrary.h"
#include "CallCentreServices.h"
#include "CompanyFrame.h"
#include "CompanySection.h"
#include "ContactPersonFrame.h"
#include "ContactSection.h"
#include "DataSet.h"
#include "Field.h"
#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "PhonesFrame.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"
#include "TaskFrame.h"
#include "Translator.h"
#include "WebPageControl.h"

#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QToolBar>

#include <optional>

#include <dlfcn.h>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

// The operator states of the call-centre binding, as the status commands send them.
enum : int { OperatorReady = 0, OperatorBusy = 1, OperatorPause = 2 };

struct TWiring
{
    QString settingsFile;
    TCreateCallCentreClient factory = nullptr;
    ICallCentreClient *client = nullptr;
    bool failed = false;
    std::optional<bool> enabled; // as Settings.ini has it, while the client is not made
    QList<QAction *> statusActions;
    QList<QAction *> connectedActions;
};

TWiring &Wiring()
{
    static TWiring wiring;
    return wiring;
}

void UpdateStatusButtons(int status)
{
    for (QAction *action : Wiring().statusActions)
        action->setChecked(action->data().toInt() == status);
}

// The factory of the library beside the program; loaded once, never unloaded (the ORB it
// brings cannot be taken out of a running process).
TCreateCallCentreClient LibraryFactory(QString *error)
{
    static TCreateCallCentreClient factory = nullptr;
    if (factory)
        return factory;
    const QString path = ProgramFolder() + QString::fromLatin1(kCallCentreLibraryName);
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        *error = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    factory = reinterpret_cast<TCreateCallCentreClient>(::dlsym(library, kCallCentreFactoryName));
    if (!factory)
        *error = QString::fromLocal8Bit(::dlerror());
    return factory;
}

// The client, made (and its library loaded) on first use; null when it cannot be had, which the
// user is told once.
ICallCentreClient *Client()
{
    TWiring &w = Wiring();
    if (w.client || w.failed)
        return w.client;
    QString error;
    TCreateCallCentreClient factory = w.factory ? w.factory : LibraryFactory(&error);
    const TCallCentreClientHost host{w.settingsFile, &UpdateStatusButtons};
    w.client = factory ? factory(kCallCentreInterfaceVersion, &host) : nullptr;
    if (!w.client) {
        w.failed = true;
        qWarning("The call-centre client cannot be loaded: %s", qUtf8Printable(error));
        MessageDlgEx(u"Error loading Call Centre library."_s, mtError, {mbOK}, 0, mbOK);
    }
    return w.client;
}

// The client when it is in use: made already, or switched on in the settings (which makes it
// connect). A client that is off stays unloaded until its options are shown.
ICallCentreClient *ActiveClient()
{
    TWiring &w = Wiring();
    if (w.client || w.failed)
        return w.client;
    // Read once, as the client reads its settings once when it is made.
    if (!w.enabled) {
        w.enabled = false;
        if (QFileInfo::exists(w.settingsFile)) {
            try {
                w.enabled =
                    morvane::ini::IniFile(w.settingsFile).readBool(u"Televeer"_s, u"Enabled"_s, false);
            } catch (const std::exception &failure) {
                qWarning("Reading the call-centre settings: %s", failure.what());
            }
        }
    }
    return *w.enabled ? Client() : nullptr;
}

bool IsConnected()
{
    ICallCentreClient *client = ActiveClient();
    return client && client->IsConnected();
}

class TPhoneDialer : public IPhoneDialer
{
public:
    bool IsConnected() override { return ::IsConnected(); }
    void OpenDialFrame(int callId, int kind, qint64 subjectId, const QString &number, qint64 taskId) override
    {
        if (ICallCentreClient *client = Client())
            client->OpenDialFrame(callId, kind, subjectId, number, taskId);
    }
};

TPhoneDialer &Dialer()
{
    static TPhoneDialer dialer;
    return dialer;
}

// The operator's status on the buttons.
void ShowOperatorStatus()
{
    if (ICallCentreClient *client = Wiring().client)
        if (client->IsConnected())
            UpdateStatusButtons(client->OperatorStatus());
}

void UpdateCommands()
{
    if (!frmMain || !frmMain->Started())
        return;
    const bool connected = IsConnected();
    for (QAction *action : Wiring().connectedActions)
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
        Wiring().connectedActions << action;
        return action;
    };
    // Enabled only while connected, so the client is there whenever they can be pressed.
    command("Dial...", QKeySequence(), [] {
        if (ICallCentreClient *client = Client())
            client->Dial();
    });
    command("Incoming call...", QKeySequence(), [] {
        if (ICallCentreClient *client = Client())
            client->RegisterIncomingCall();
    });
    command("Operators...", QKeySequence(), [] {
        if (ICallCentreClient *client = Client())
            client->SelectOperator();
    });
    menu->addSeparator();
    bar->addSeparator();
    auto *group = new QActionGroup(frmMain);
    for (const int status : {OperatorReady, OperatorBusy, OperatorPause}) {
        // Named by its key, which the main window translates it by.
        const QString key = status == OperatorReady  ? u"ccOperatorReady"_s
                            : status == OperatorBusy ? u"ccOperatorBusy"_s
                                                     : u"ccOperatorPause"_s;
        QAction *action = menu->addAction(msg(key));
        action->setObjectName(key);
        action->setCheckable(true);
        action->setData(status);
        group->addAction(action);
        bar->addAction(action);
        QObject::connect(action, &QAction::triggered, frmMain, [status] {
            if (ICallCentreClient *client = Client())
                client->SetOperatorStatus(status);
            // A command that found the connection lost takes the call-centre commands back, so no
            // status button stays pressed for a status the operator does not have.
            UpdateCommands();
        });
        Wiring().statusActions << action;
        Wiring().connectedActions << action;
    }
    // Nothing to do on the line before the start has connected the processor.
    for (QAction *action : Wiring().connectedActions)
        action->setEnabled(false);
    bar->setEnabled(false);
    // The options are the client's first use when it is off.
    frmMain->CallCentreOptions = [] {
        if (ICallCentreClient *client = Client())
            client->ShowOptions(0);
    };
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
    ContactCallHooks() = {[] { return IsConnected(); },
                          [](int kind, qint64 id) {
                              if (ICallCentreClient *client = Client())
                                  client->DialFromSection(kind, id);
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
        // The call is over when its task is made: a finished task, not an appointment.
        values.CompletedDateTime = task.end;
        values.IsTask = true;
        values.IsAppointment = false;
        values.DonePercent = 100;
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
    // Qt's own button texts stay English: the buttons speak the interface language as the
    // message boxes do.
    s.InputQuery = [](const QString &title, const QString &prompt, QString &text) {
        QInputDialog dialog(frmMain);
        dialog.setWindowTitle(title);
        dialog.setLabelText(prompt);
        dialog.setTextValue(text);
        dialog.setOkButtonText(msg(u"MsgDlgOK"_s));
        dialog.setCancelButtonText(msg(u"MsgDlgCancel"_s));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.textValue();
        return true;
    };
}

} // namespace

void WireCallCentre(const QString &settingsFile)
{
    Wiring().settingsFile = settingsFile;
    Wiring().failed = false;
    Wiring().enabled.reset();
    SetPhoneDialer(&Dialer());
    RegisterServices();
    CreateCommands();
    // The first refresh after the start makes the client when it is on, which connects it.
    frmMain->OnCallCentreCommandsUpdated = [] { UpdateCommands(); };
    frmMain->UpdateCallCentreCommands();
}

void UnwireCallCentre()
{
    if (frmMain)
        frmMain->OnCallCentreCommandsUpdated = nullptr;
    SetPhoneDialer(nullptr);
    TWiring &w = Wiring();
    if (w.client)
        w.client->Free();
    w.client = nullptr;
    // The commands go with the main window that holds them.
    w.statusActions.clear();
    w.connectedActions.clear();
    CallCentreServices() = {};
    ContactCallHooks() = {};
}

void SetCallCentreClientFactory(TCreateCallCentreClient factory)
{
    Wiring().factory = factory;
}
