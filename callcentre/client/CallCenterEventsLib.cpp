/*
 * Server callbacks become posted window messages here: the constructors store the window and the
 * message numbers, and the Do methods later only read them. The shorter constructors pass -1 on,
 * which makes a silent listener.
 */
#include "CallCenterEventsLib.h"

using morvane::messages::MessageWindow;
using morvane::messages::PostMessage;

TBaseEvents_Impl::TBaseEvents_Impl(MessageWindow *handle) : TBaseEvents_Impl(handle, -1, -1) {}

TBaseEvents_Impl::TBaseEvents_Impl(MessageWindow *handle, int errorMessage, int changeMessage)
    : m_handle(handle), m_errorMessage(errorMessage), m_changeMessage(changeMessage)
{}

void TBaseEvents_Impl::DoError(const char *)
{
    if (m_errorMessage != -1)
        PostMessage(m_handle, static_cast<quint32>(m_errorMessage), 0, 0);
}

void TBaseEvents_Impl::DoChange()
{
    if (m_changeMessage != -1)
        PostMessage(m_handle, static_cast<quint32>(m_changeMessage), 0, 0);
}

TLineEvents_Impl::TLineEvents_Impl(MessageWindow *handle) : TLineEvents_Impl(handle, -1) {}

TLineEvents_Impl::TLineEvents_Impl(MessageWindow *handle, int callEventMessage)
    : m_handle(handle), m_callEventMessage(callEventMessage)
{}

void TLineEvents_Impl::DoCallEvent(CallEventType event, CORBA::Long call)
{
    // The event and the call travel in the message's two parameters, whereas the error and change
    // messages above carry only zeros.
    if (m_callEventMessage != -1)
        PostMessage(m_handle, static_cast<quint32>(m_callEventMessage), static_cast<int>(event), call);
}
