/*
 * Ties the mail engine's global hooks to the main window for as long as one TEmailWiring lives.
 * The constructor fills the hooks of the data module, the send/receive window, the window factory,
 * the transport and the linked-message tab, and the destructor empties them again. The start-up
 * and close callbacks stay in the main window's lists, so they share a flag that the destructor
 * turns false and test it before acting. The main window and the data module must outlive the
 * wiring.
 */
#include "EmailWiring.h"

#include "EmailContentFrame.h"
#include "EmailDataModule.h"
#include "EmailMessageEdit.h"
#include "LinkedMessageFrame.h"
#include "LinkedMessageTab.h"
#include "MailModule.h"
#include "MailReceiverForm.h"
#include "MailWindowFactory.h"
#include "MailWindowRoutines.h"
#include "MainForm.h"
#include "SectionRegistry.h"
#include "ServiceRoutines.h"
#include "TrayIcon.h"

using namespace Qt::StringLiterals;

namespace {

// A window that exists and is not finished is still working.
bool receiverWorking()
{
    return frmMailReceiver && !frmMailReceiver->Finished();
}

} // namespace

TEmailWiring::TEmailWiring(TfrmMain &main, TdmEmail &email, const QString &programFolder)
    : m_email(email), m_sound(programFolder)
{
    const QString folder = programFolder.isEmpty() ? ProgramFolder() : programFolder;
    main.StartupStepHooks.push_back([&email, alive = m_alive](const QString &key) {
        if (!*alive)
            return;
        if (key == u"msgAccountOpens"_s)
            email.OpenAccounts(); // the logged-in user's accounts; opening applies the mail options
        else if (key == u"msgEmailSettingsOpens"_s)
            email.LoadEmailSettings();
    });
    // True lets the close go on. While a run works, its window is brought to the front so the user
    // sees what holds the program open.
    main.CloseChecks.push_back([alive = m_alive] {
        if (!*alive || !receiverWorking())
            return true;
        frmMailReceiver->show();
        frmMailReceiver->raise();
        return false;
    });
    email.WindowHooks.StartSilentSendReceive = [] {
        // An automatic check while a run works does nothing.
        if (!frmMailReceiver)
            StartSendReceive(true, true, true);
    };
    // A hidden window that is still working counts as showing; a finished one counts only while it
    // is visible.
    email.WindowHooks.SendReceiveShowing = [] {
        return frmMailReceiver && (frmMailReceiver->isVisible() || !frmMailReceiver->Finished());
    };

    // The message windows and viewers the mail routines open.
    ProgramMailWindows().MakeEditor = []() -> IMessageEditorWindow * { return new TfrmEmailMessageEdit(); };
    ProgramMailWindows().MakeViewer = MakeEmailContentFrame;
    SetMailWindows(&ProgramMailWindows());
    // The e-mail tab of companies, contacts and sales.
    LinkedMessageTabMaker() = [&main](QWidget *sheet) {
        auto *tab = new TfmLinkedMessage(sheet);
        tab->ShowInEmailSection = [&main](qint64 messageId) {
            main.ShowSection(SectionId::Email, messageId);
        };
        return static_cast<ILinkedMessageTab *>(tab);
    };

    ProgramMailTransport() = MailModuleTransport(folder);
    TMailReceiverHost &host = MailReceiverHost();
    host.Owner = &main;
    // Joined without a separator, so the folder has to end with one: "/opt/app/" gives
    // "/opt/app/Logs".
    host.LogsFolder = folder + u"Logs"_s;
    host.SetStatusText = [&main](const QString &text) { main.SetStatusText(text); };
    host.SetStatusProgress = [&main](int max, int position) { main.SetStatusProgress(max, position); };
    host.ShowBalloon = [&main](const QString &title, const QString &text) {
        main.TaskTray->showBalloon(title, text, TTrayIcon::BalloonIcon::Information, 10000);
    };
    // This callback uses a member of the wiring, so the host must be emptied before the wiring is
    // gone.
    host.PlaySound = [this](const QString &file, std::function<void(const QString &)> failed) {
        m_sound.Play(file, std::move(failed));
    };
}

TEmailWiring::~TEmailWiring()
{
    *m_alive = false;
    // The window goes first, while its host and transport are still in place.
    if (frmMailReceiver)
        delete frmMailReceiver.data();
    LinkedMessageTabMaker() = {};
    SetMailWindows(nullptr);
    ProgramMailWindows().MakeViewer = {};
    ProgramMailWindows().MakeEditor = {};
    MailReceiverHost() = {};
    ProgramMailTransport() = {};
    // This replaces the whole set, so hooks that other code put into the same module, such as the
    // e-mail section's ReadMarkChanged, go as well.
    m_email.WindowHooks = {};
}
