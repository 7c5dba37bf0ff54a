/*
 * Declares the servant through which CORBA clients work with one telephone line. Its methods name
 * a call by a CORBA::Long handle, and GetTapiCall leads from such a handle to the shared TTapiCall
 * object. The generated skeleton POA_Line supplies the remote interface, while TContainerItem_Impl
 * makes the line an item that a container can hold, load and save. After construction a line has a
 * session but no open device, so SetDeviceID has to come before any work on calls. Event handlers,
 * routing and the call log share the members at the end of the class.
 */
#pragma once

#include "CallsHistoryListLib.h"
#include "ContainerItem_Impl.h"
#include "LineEvents.h"

#include <memory>
#include <optional>

class TDatabase_Impl;

namespace morvane::telephony {
class TelephonySession;
class TTapiLine;
class TTapiCall;
// Naming the underlying type makes this a complete declaration, so deviceEvent can take the enum
// by value without the header that lists its values. The type here must match that definition.
enum class LineEvent : int;
} // namespace morvane::telephony

// One telephone line of the computer: its device, its calls, the events of its calls for the
// client's listener, the routing of offered calls and the call log.
class TLine_Impl : public virtual POA_Line, public TContainerItem_Impl
{
public:
    static constexpr int HistoryCapacity = 50;
    // A listener that does not answer within this time counts as failed.
    static constexpr unsigned ListenerTimeoutMs = 3000;

    // The session is not owned and must outlive the line; the device is opened by SetDeviceID.
    TLine_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa,
               morvane::telephony::TelephonySession *session);
    ~TLine_Impl() override;

    // By the CORBA C++ mapping the caller owns what these getters return: a reference must go out
    // duplicated, and a char * must come from CORBA::string_dup or string_alloc, because the
    // caller releases both.
    Rule_ptr GetRule() override;
    void SetRule(Rule_ptr rule) override;
    CORBA::Long GetRuleID() override;
    void SetRuleID(CORBA::Long id) override;
    char *GetRuleName() override;
    CORBA::Long GetDeviceID() override;
    void SetDeviceID(CORBA::Long index) override;
    char *GetDevicePhoneNumber() override;
    Operator_ptr GetOperator() override;
    void SetOperator(Operator_ptr op) override;
    CORBA::Long GetOperatorID() override;
    void SetOperatorID(CORBA::Long id) override;
    CORBA::Boolean GetIsOuter() override;
    void SetIsOuter(CORBA::Boolean outer) override;
    CORBA::Long GetCallsCount() override;
    LineEvents_ptr GetLineEventsListener() override;
    void SetLineEventsListener(LineEvents_ptr listener) override;

    CORBA::Boolean Dial(CORBA::Long &call, const char *number) override;
    CORBA::Boolean Answer(CORBA::Long call) override;
    CORBA::Boolean CancelDial(CORBA::Long call) override;
    CORBA::Boolean Hold(CORBA::Long call) override;
    CORBA::Boolean Unhold(CORBA::Long call) override;
    CORBA::Boolean BlindTransfer(CORBA::Long call, const char *number) override;
    // An attended transfer takes two calls: the consultation handle that comes back by reference
    // here is the one to pass by value to CompleteTransfer, together with the original call.
    CORBA::Boolean SetupTransfer(CORBA::Long call, CORBA::Long &consultation) override;
    CORBA::Boolean CompleteTransfer(CORBA::Long call, CORBA::Long consultation,
                                    CORBA::Boolean conference) override;
    CORBA::Boolean CancelBusyCalls() override;

    CORBA::Boolean GetIsCallExists(CORBA::Long call) override;
    CORBA::Long GetCall(CORBA::Long position) override;
    CORBA::Long GetActiveCall() override;
    CORBA::Boolean GetCallIsActive(CORBA::Long call) override;
    CORBA::Boolean GetCallIsAlive(CORBA::Long call) override;
    CORBA::Long GetOfferingCall() override;
    CORBA::Boolean GetCallIsOutgoing(CORBA::Long call) override;
    CORBA::Boolean GetCallIsIncoming(CORBA::Long call) override;
    CORBA::Boolean GetCallIsConnected(CORBA::Long call) override;
    CORBA::Boolean GetCallIsOffering(CORBA::Long call) override;
    CORBA::Boolean GetCallIsHeld(CORBA::Long call) override;
    CORBA::Boolean GetCallIsDialing(CORBA::Long call) override;
    CORBA::Boolean GetCallIsBusy(CORBA::Long call) override;
    CORBA::Boolean GetCallWasOutgoing(CORBA::Long call) override;
    CORBA::Boolean GetCallWasIncoming(CORBA::Long call) override;
    CORBA::Boolean GetCallWasConnected(CORBA::Long call) override;
    CORBA::Boolean GetCallWasOffering(CORBA::Long call) override;
    CORBA::Boolean GetCallWasHeld(CORBA::Long call) override;
    CORBA::Boolean GetCallWasDialing(CORBA::Long call) override;
    CORBA::Boolean GetCallWasBusy(CORBA::Long call) override;

    char *GetCallerID(CORBA::Long call) override;
    char *GetTrueCallerID(CORBA::Long call) override;
    char *GetCalledID(CORBA::Long call) override;
    char *GetConnectedID(CORBA::Long call) override;
    char *GetRedirectingID(CORBA::Long call) override;
    char *GetRedirectionID(CORBA::Long call) override;
    char *GetRemoteID(CORBA::Long call) override;

    char *GetCallNote(CORBA::Long call, const char *name) override;
    CORBA::Boolean SetCallNote(CORBA::Long call, const char *name, const char *value) override;
    CORBA::Boolean WriteLog(LogEventType kind, CORBA::Long call, CORBA::Long taskId) override;
    CORBA::Boolean WriteDebugCallState(const char *heading, CORBA::Long call) override;

// The event lists in LineEvents.h expand this macro once per entry, so an entry X declares "void
// DoX(CORBA::Long call) override;". Because of override, a new entry compiles only if a base class
// has a matching virtual method, and it then needs a definition for this class too.
#define TLINE_EVENT(Name) void Do##Name(CORBA::Long call) override;
    TLINE_TELEPHONY_EVENTS(TLINE_EVENT)
    TLINE_DERIVED_EVENTS(TLINE_EVENT)
#undef TLINE_EVENT
    void DoCallEvent(CallEventType event, CORBA::Long call) override;

    void SetEnabled(CORBA::Boolean enabled) override;
    CORBA::Boolean AssignFrom(Base_ptr source) override;
    bool LoadFromIni(const QString &fileName, const QString &section) override;
    bool SaveToIni(const QString &fileName, const QString &section) override;

    // The digits 0-9 of the text, in their order.
    static QString NormalisePhone(const QString &text);

    std::shared_ptr<morvane::telephony::TTapiCall> GetTapiCall(CORBA::Long call);
    QString TranslateNumber(const QString &number);
    QString devicePhoneNumber() const;
    bool isOuter() const;

private:
    // Holds plain values and no reference to the line or to a CORBA object. The static
    // writeCallLogRow can therefore store a row without touching the line's members, once
    // callLogRow has collected it.
    struct CallLogRow
    {
        int kind = 0;
        QString callHandle, beginTime, endTime, linePhone;
        bool lineIsOuter = false;
        QString caller;
        CORBA::Long operatorId = 0, taskId = 0;
    };
    // An empty optional means there is no row to write.
    std::optional<CallLogRow> callLogRow(LogEventType kind, CORBA::Long call, CORBA::Long taskId);
    static bool writeCallLogRow(TDatabase_Impl &database, const CallLogRow &row, const QString &name,
                                QString &error);
    void writeLogLater(LogEventType kind, CORBA::Long call);
    // Since it is noexcept, an exception that escapes from it ends the program.
    void HandleException() noexcept; // inside a catch block
    void deviceEvent(morvane::telephony::LineEvent event, quint32 value);
    void telephonyEvent(CallEventType event, CORBA::Long call);
    void derivedEvent(CallEventType event, CORBA::Long call);
    void route(CORBA::Long call);
    void listenerGone(LineEvents_ptr listener, const QString &failure) noexcept;
    bool blindTransfer(CORBA::Long call, const char *number, int timeoutMs);
    int routingTransferTimeout();
    // This template and callTest have no body here, so they can be used only in a source file that
    // also defines them.
    template <class F> void onSessionThread(F &&work);
    template <class Test> CORBA::Boolean callTest(CORBA::Long call, Test test);
    QString partyNumber(CORBA::Long call, int party);
    bool request(CORBA::Long call, const std::function<void(morvane::telephony::TTapiCall &)> &issue);

    morvane::telephony::TelephonySession *m_session;
    std::shared_ptr<morvane::telephony::TTapiLine> m_tapi;
    TCallsHistoryList m_history{HistoryCapacity};
    // A _var owns one reference and releases it when reassigned or destroyed. An object passed in
    // as a parameter still belongs to the caller, so a setter has to _duplicate it before storing
    // it here; the same goes for m_operator and m_listener.
    Rule_var m_rule;
    Operator_var m_operator;
    bool m_isOuter = false;
    LineEvents_var m_listener;
};
