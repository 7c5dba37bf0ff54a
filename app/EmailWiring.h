#pragma once

// Puts the mail engine into the main window: the accounts of the logged-in user and the mail
// options at their start-up steps, the send/receive window's network, status bar, tray balloon
// and sound, the timers' view of that window, the refused close while it works, the message
// windows and viewer the mail routines open, and the e-mail tab of companies, contacts and sales.

#include "MailTransport.h"
#include "ReminderSound.h"

#include <memory>

class TdmEmail;
class TfrmMain;

class TEmailWiring
{
public:
    // programFolder holds "Logs" and the sound library; the running program's folder when empty.
    TEmailWiring(TfrmMain &main, TdmEmail &email, const QString &programFolder = {});
    ~TEmailWiring();
    TEmailWiring(const TEmailWiring &) = delete;
    TEmailWiring &operator=(const TEmailWiring &) = delete;

private:
    TdmEmail &m_email;
    // The main window keeps the hooks; they do nothing once the wiring is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    TReminderSound m_sound;
};
