// The call-centre client library: the processor with its host in the main window, and the
// commands that work on the processor and the call tabs.
#include "CallCentreLibrary.h"

#include "CallCenterForms.h"
#include "CallHandling.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"
#include "TrayIcon.h"

using namespace Qt::StringLiterals;

namespace {

// What the call processor asks of the program around it. The processor is handed a plain pointer
// to this object, so the object has to outlive its use there.
class TMainWindowHost : public CallProcessorHost
{
public:
    // The :: reaches the program's global value; without it the name would mean this method.
    int CurrentUserId() override { return ::CurrentUserId; }
    QString CurrentUserName() override { return ::CurrentUserName; }
    void ShowError(const QString &text) override { MessageDlgEx(text, mtError, {mbOK}, 0, mbOK); }
    void UpdateStatusButtons(int status) override
    {
        if (updateStatusButtons)
            updateStatusButtons(status);
    }
    void ShowTrayBalloon(const QString &title, const QString &text, int seconds) override
    {
        // The duration is scaled by 1000, so 5 seconds are passed as 5000.
        if (frmMain && frmMain->TaskTray)
            frmMain->TaskTray->showBalloon(title, text, TTrayIcon::BalloonIcon::Information, seconds * 1000);
    }

    std::function<void(int)> updateStatusButtons;
};

// The dial command: whom to call follows the section shown.
void DialCommand()
{
    // Reads a field of the list's current record. A null, closed or empty list and an absent field
    // give an invalid value, which the cases below turn into -1 for an id.
    const auto currentId = [](morvane::db::DataSet *list, const QString &field) -> QVariant {
        if (!list || !list->isActive() || list->isEmpty())
            return {};
        const morvane::db::Field *f = list->findField(field);
        return f ? f->value() : QVariant();
    };
    switch (frmMain->CurrentSection()) {
    case SectionId::Contacts: {
        const QVariant id = currentId(dmMain->cdContact, u"id"_s);
        // An invalid value converts to 0, so an empty contact list gives kind 2 with id -1.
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
        // The tasks data module may not exist yet; a null list then takes the same path as an
        // empty one.
        const QVariant id = currentId(dmTask ? dmTask->cdTask : nullptr, u"ID"_s);
        CallHandling().DialTask(id.isValid() ? id.toLongLong() : -1);
        break;
    }
    default:
        CallHandling().OpenDialFrame(0, 0, -1, QString(), -1);
        break;
    }
}

// Commands that act on the line call CheckConnected first and do nothing when it fails.
// ShowOptions skips that check, so the settings can be reached without a connection.
class TCallCentreClient final : public ICallCentreClient
{
public:
    void Start(const TCallCentreClientHost &host)
    {
        // The callback is stored before the processor gets the host, so a status reported from
        // then on finds it.
        m_host.updateStatusButtons = host.UpdateStatusButtons;
        SetCallProcessorOwner(host.SettingsFile, &m_host, &CallHandling());
    }

    bool IsConnected() override { return GetCallProcessor()->IsConnected(true); }
    bool CheckConnected() override { return GetCallProcessor()->CheckConnected(true); }
    int OperatorStatus() override
    {
        TCallProcessor *processor = GetCallProcessor();
        // Without a connection the answer is -1, outside the states 0 to 2 that the status buttons
        // carry, and the operator object is not asked for.
        return processor->IsConnected(true) ? processor->GetOperator()->GetStatus() : -1;
    }
    void SetOperatorStatus(int status) override
    {
        TCallProcessor *processor = GetCallProcessor();
        if (processor->CheckConnected(true))
            processor->SetOperatorStatus(status);
    }
    void Dial() override
    {
        if (CheckConnected())
            DialCommand();
    }
    void RegisterIncomingCall() override
    {
        if (CheckConnected())
            CallHandling().RegisterIncomingCall();
    }
    void SelectOperator() override
    {
        if (CheckConnected())
            ::SelectOperator();
    }
    void ShowOptions(int pageIndex) override { ShowOptionsDialog(pageIndex); }
    void DialFromSection(int subjectKind, qint64 subjectId) override
    {
        if (CheckConnected())
            CallHandling().DialFromSection(subjectKind, subjectId);
    }
    void OpenDialFrame(int callId, int subjectKind, qint64 subjectId, const QString &number,
                       qint64 taskId) override
    {
        if (CheckConnected())
            CallHandling().OpenDialFrame(callId, subjectKind, subjectId, number, taskId);
    }
    void Free() override
    {
        // The processor goes first, so the host still has its button callback while the processor
        // is being freed. The client itself is static and is not deleted here.
        FreeCallProcessor();
        m_host.updateStatusButtons = nullptr;
    }

private:
    TMainWindowHost m_host;
};

} // namespace

// C linkage keeps the exported name unmangled, as the lookup by dlsym in the main program needs.
extern "C" Q_DECL_EXPORT ICallCentreClient *MorvaneCreateCallCentreClient(int version,
                                                                          const TCallCentreClientHost *host)
{
    // On null the caller reports that the library could not be loaded and does not ask again until
    // it is wired anew.
    if (version != kCallCentreInterfaceVersion || !host)
        return nullptr;
    // One client serves the whole process. A later call returns the same object, started again
    // with the new host's settings and callback, so it can be used once more after Free.
    static TCallCentreClient client;
    client.Start(*host);
    return &client;
}
