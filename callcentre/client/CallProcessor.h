#pragma once

// The main program's call-centre client: its settings, the connection as an operator on one
// line, the operator status, and the call events the server posts to its hidden window.

#include "CallCenter.h"
#include "CallCenterEventsLib.h"
#include "ClientRoutines.h"
#include "MessageWindow.h"

#include <QString>

#include <array>
#include <memory>

// What the processor needs from the main window: the signed-in user, boxes and the tray.
class CallProcessorHost
{
public:
    virtual ~CallProcessorHost() = default;
    virtual int CurrentUserId() = 0;
    virtual QString CurrentUserName() = 0;
    virtual void ShowError(const QString &text) = 0;
    // Presses the status button matching the operator status.
    virtual void UpdateStatusButtons(int status) = 0;
    virtual void ShowTrayBalloon(const QString &title, const QString &text, int seconds) = 0;
};

// The work done on calls and their tabs, one entry per kind of call event.
class CallHandler
{
public:
    virtual ~CallHandler() = default;
    virtual void RefreshCallFrames() = 0;
    virtual void CallDeallocated(int call, bool askToRegister) = 0;
    virtual void FillCalledNumber(int call) = 0;
    virtual void FillCallerNumber(int call) = 0;
    virtual void IncomingCall(int call) = 0;
    // Counted for the operator, then handled as an incoming call; only while Ready.
    virtual void IncomingCallCounted(int call) = 0;
    virtual void Redirection(int call) = 0;
    virtual void Handset(int call) = 0;
    virtual void OutgoingCall(int call) = 0;
    virtual void OutgoingCallConnected(int call) = 0;
    virtual void OutgoingCallBusy(int call) = 0;
    virtual void SetCallHold(int call, int holdType) = 0;
    virtual void UnholdCall(int call) = 0;
    virtual void CallFinished(int call) = 0;
    virtual bool HasCallTab(int call) = 0;
};

struct CallProcessorSettings
{
    bool enabled = false;
    int serverType = 0;
    QString serverName;
    // Phone type, task type, priority, state, result and contact role: incoming, then outgoing.
    std::array<int, 12> dictionaryIds{};
    bool switchToPause = true;
    bool showTrayToolTip = true;
    bool fixInnerIncomingCalls = true;
    bool fixInnerOutgoingCalls = true;
    bool autoCompleteCalls = true;
};

class TCallProcessor
{
public:
    // Reads the settings of that Settings.ini and connects when they are enabled.
    TCallProcessor(const QString &settingsFile, CallProcessorHost *host, CallHandler *handler);
    ~TCallProcessor();
    TCallProcessor(const TCallProcessor &) = delete;
    TCallProcessor &operator=(const TCallProcessor &) = delete;

    CallProcessorSettings &Settings() { return m_settings; }
    CallProcessorHost *Host() { return m_host; }
    morvane::messages::MessageWindow *Handle() { return &m_handle; }

    bool LoadSettings();
    bool SaveSettings();
    bool Connect(int lineId);
    void Disconnect() noexcept;
    void SelectLine(int lineId);
    void DetachLine() noexcept;
    int GetLineDeviceId();
    bool IsConnected(bool checkEnabled);
    bool CheckConnected(bool checkEnabled);
    void SetOperatorStatus(int status);
    void AutoChangeStatus(int target);
    void ShowServerError(Base_ptr object);
    void DispatchCallEvent(int event, int call);

    Operator_ptr GetOperator() { return m_operator.in(); }
    Line_ptr GetLine() { return m_line.in(); }

private:
    qint64 WndProc(quint32 message, qint64 wParam, qint64 lParam);

    QString m_settingsFile;
    CallProcessorHost *m_host;
    CallHandler *m_handler;
    morvane::messages::MessageWindow m_handle;
    CallProcessorSettings m_settings;
    Operator_var m_operator;
    Line_var m_line;
    TBaseEvents_Impl *m_operatorEvents = nullptr;
    TBaseEvents_Impl *m_lineEvents = nullptr;
    TLineEvents_Impl *m_lineCallEvents = nullptr;
};

// An empty caption for a value that is no status.
QString GetStatusCaption(int status);

// The one processor of the program: the main window names its host and handler first.
void SetCallProcessorOwner(const QString &settingsFile, CallProcessorHost *host, CallHandler *handler);
TCallProcessor *GetCallProcessor();
void FreeCallProcessor();
Environment_ptr GetCallCenterEnvironment(); // a new reference, nil when not connected
Operators_ptr GetCallCenterOperators();
Lines_ptr GetCallCenterLines();
Operator_ptr GetCallCenterOperator();
Line_ptr GetCallCenterLine();
