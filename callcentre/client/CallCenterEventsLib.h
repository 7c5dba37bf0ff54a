#pragma once

// The listeners the server calls back: they only post a message to a window of this process and
// return at once, so the server's synchronous callback never waits on the user interface.

#include "CallCenterListeners.h"
#include "Messages.h"

// Message numbers of the call processor's hidden window.
constexpr int CallCenterOperatorErrorMessage = 1525;
constexpr int CallCenterLineErrorMessage = 1526;
constexpr int CallCenterCallEventMessage = 1529;

// -1 as a message number posts nothing.
class TBaseEvents_Impl : public TBaseEvents_serv
{
public:
    explicit TBaseEvents_Impl(morvane::messages::MessageWindow *handle);
    TBaseEvents_Impl(morvane::messages::MessageWindow *handle, int errorMessage, int changeMessage);

    // The text is dropped: the receiver asks the object's GetLastError.
    void DoError(const char *message) override;
    void DoChange() override;

private:
    morvane::messages::MessageWindow *m_handle;
    int m_errorMessage;
    int m_changeMessage;
};

class TLineEvents_Impl : public TLineEvents_serv
{
public:
    explicit TLineEvents_Impl(morvane::messages::MessageWindow *handle);
    TLineEvents_Impl(morvane::messages::MessageWindow *handle, int callEventMessage);

    void DoCallEvent(CallEventType event, CORBA::Long call) override;

private:
    morvane::messages::MessageWindow *m_handle;
    int m_callEventMessage;
};
