#pragma once

// The contacts section as the main window knows it: its frame made on first use with the contact
// dialog, and the commands other parts reach it by.

#include <QVariant>
#include <QtGlobal>

#include <functional>

class TfmContact;
class TfrmContactEdit;

// Registers the section with the shell.
void RegisterContactSection();

// The section's frame and dialog once made; null before.
TfmContact *ContactFrame();
TfrmContactEdit *ContactEditDialog();

// Adds a contact through the section's dialog (made when needed); true when one was saved.
bool NewContact();

// The call-centre client's side of "Call to contact", set while it is wired in; kind 1 dials an
// employee, 2 a contact.
struct TContactCallHooks
{
    std::function<bool()> Connected;
    std::function<void(int kind, qint64 contactId)> Dial;
};
TContactCallHooks &ContactCallHooks();

// The campaigns' recount of a campaign's audience after the campaigns tab changed it, set when the
// program registers the marketing section.
std::function<void(qint64 eventId)> &ContactEventRecountHook();

// The tasks section's side of "Create task", set when the program registers it.
std::function<void(qint64 contactId, const QVariant &companyId)> &ContactTaskHook();
