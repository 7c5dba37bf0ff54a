/*
 * Keeps a client registered with the call-centre server as an operator on one line, and turns the
 * server's events into calls on a CallHandler. Loading the settings leads to Connect, which
 * registers the operator and then selects the line; the listeners made on the way are given
 * m_handle, whose messages go through WndProc to DispatchCallEvent. The ORB, POA and environment
 * live in the shared CallCenter() connection, so Disconnect ends them for the whole process. The
 * free functions at the end work on one lazily made processor, whose settings file, host and
 * handler must be set before first use.
 */
#include "CallProcessor.h"

#include "CallCenterCommonRoutines.h"
#include "ClientRoutines.h"
#include "IniFile.h"
#include "TeleveerRoutines.h"
#include "Translator.h"

using namespace Qt::StringLiterals;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

const QString Section = u"Televeer"_s;

// The position of a key is its index in dictionaryIds for both reading and writing, so a
// reordering would give stored values to other settings. Index 7, for example, is
// OutgoingCallTaskType.
const std::array<QString, 12> DictionaryKeys = {
    u"IncomingCallPhoneType"_s, u"IncomingCallTaskType"_s,   u"IncomingCallTaskPriority"_s,
    u"IncomingCallTaskState"_s, u"IncomingCallTaskResult"_s, u"IncomingCallTaskContactRole"_s,
    u"OutgoingCallPhoneType"_s, u"OutgoingCallTaskType"_s,   u"OutgoingCallTaskPriority"_s,
    u"OutgoingCallTaskState"_s, u"OutgoingCallTaskResult"_s, u"OutgoingCallTaskContactRole"_s,
};

QString FailureText(const std::exception &failure)
{
    // CallCenterError carries its text as a QString, so it is taken as it is; what() of other
    // exceptions is read as UTF-8.
    if (const auto *own = dynamic_cast<const CallCenterError *>(&failure))
        return own->text();
    return QString::fromUtf8(failure.what());
}

QString ServerText(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TCallProcessor::TCallProcessor(const QString &settingsFile, CallProcessorHost *host, CallHandler *handler)
    : m_settingsFile(settingsFile), m_host(host), m_handler(handler),
      m_handle(
          [this](quint32 message, qint64 wParam, qint64 lParam) { return WndProc(message, wParam, lParam); })
{
    // The result is dropped: construction succeeds without a connection, and IsConnected tells the
    // difference later. Connect may already use m_host and the address of m_handle here, so both
    // have to be ready by now.
    LoadSettings();
}

TCallProcessor::~TCallProcessor()
{
    Disconnect();
}

bool TCallProcessor::LoadSettings()
{
    int lineId = -1;
    try {
        morvane::ini::IniFile ini(m_settingsFile);
        // Each current value is its own default, so a missing key leaves that setting unchanged.
        // If reading throws part way, the settings read before it keep their new values and the
        // connection is not touched.
        CallProcessorSettings &s = m_settings;
        lineId = ini.readInteger(Section, u"TapiDevice"_s, -1);
        s.enabled = ini.readBool(Section, u"Enabled"_s, s.enabled);
        s.serverType = ini.readInteger(Section, u"ServerType"_s, s.serverType);
        s.serverName = ini.readString(Section, u"ServerName"_s, s.serverName);
        for (size_t i = 0; i < DictionaryKeys.size(); ++i)
            s.dictionaryIds[i] = ini.readInteger(Section, DictionaryKeys[i], s.dictionaryIds[i]);
        s.switchToPause = ini.readBool(Section, u"SwitchToPause"_s, s.switchToPause);
        s.showTrayToolTip = ini.readBool(Section, u"ShowTrayToolTip"_s, s.showTrayToolTip);
        s.fixInnerIncomingCalls = ini.readBool(Section, u"FixInnerIncomingCalls"_s, s.fixInnerIncomingCalls);
        s.fixInnerOutgoingCalls = ini.readBool(Section, u"FixInnerOutgoingCalls"_s, s.fixInnerOutgoingCalls);
        s.autoCompleteCalls = ini.readBool(Section, u"AutoCompleteCalls"_s, s.autoCompleteCalls);
    } catch (const std::exception &failure) {
        CallCenterLogError(u"Reading the call-centre settings: "_s + FailureText(failure));
        return false;
    }
    // Connect drops the current connection first, so loading the settings again reconnects even
    // when nothing in them changed.
    return Connect(lineId);
}

bool TCallProcessor::SaveSettings()
{
    try {
        morvane::ini::IniFile ini(m_settingsFile);
        const CallProcessorSettings &s = m_settings;
        ini.writeBool(Section, u"Enabled"_s, s.enabled);
        ini.writeInteger(Section, u"TapiDevice"_s, GetLineDeviceId());
        ini.writeInteger(Section, u"ServerType"_s, s.serverType);
        ini.writeString(Section, u"ServerName"_s, s.serverName);
        for (size_t i = 0; i < DictionaryKeys.size(); ++i)
            ini.writeInteger(Section, DictionaryKeys[i], s.dictionaryIds[i]);
        ini.writeBool(Section, u"SwitchToPause"_s, s.switchToPause);
        ini.writeBool(Section, u"ShowTrayToolTip"_s, s.showTrayToolTip);
        ini.writeBool(Section, u"FixInnerIncomingCalls"_s, s.fixInnerIncomingCalls);
        ini.writeBool(Section, u"FixInnerOutgoingCalls"_s, s.fixInnerOutgoingCalls);
        ini.writeBool(Section, u"AutoCompleteCalls"_s, s.autoCompleteCalls);
        ini.save();
    } catch (const std::exception &failure) {
        CallCenterLogError(u"Writing the call-centre settings: "_s + FailureText(failure));
        return false;
    }
    return true;
}

bool TCallProcessor::Connect(int lineId)
{
    Disconnect();
    // Being disabled counts as success: the earlier connection is gone, no new one is made and no
    // error is shown.
    if (!m_settings.enabled)
        return true;
    QString failure;
    try {
        CallCenterConnection &connection = CallCenter();
        InitCallCenter(m_settings.serverType, m_settings.serverName, connection);
        Operators_var operators = connection.environment->GetOperators();
        // The server creates the operator and returns it as text, which this process's ORB has to
        // turn back into an object. A null or empty text means the registration failed.
        CORBA::String_var reference = operators->CreateItemReference(false);
        if (!reference.in() || !*reference.in())
            throw CallCenterError(msg(u"Error registering operator on server."_s));
        CORBA::Object_var object = connection.orb->string_to_object(reference.in());
        m_operator = Operator::_narrow(object);
        if (CORBA::is_nil(m_operator))
            throw CallCenterError(msg(u"Error registering operator on server."_s));
        m_operator->SetID(m_host->CurrentUserId());
        m_operator->SetObjectName(m_host->CurrentUserName().toUtf8().constData());
        m_operator->SetComputerName(GetLocalComputerName().toUtf8().constData());
        m_operator->SetOrder(operators->GetNextOrder());
        // The message number is what later tells WndProc which object to ask for its error text.
        // The raw pointer is held until Disconnect passes it to FreeServant.
        m_operatorEvents = new TBaseEvents_Impl(&m_handle, CallCenterOperatorErrorMessage, -1);
        BaseEvents_var listener = m_operatorEvents->This();
        m_operator->SetBaseEventsListener(listener);
        // Comes after the operator is set up, because SelectLine assigns the line to m_operator.
        // An unknown line id raises no error: Connect still returns true, but IsConnected stays
        // false.
        SelectLine(lineId);
        return true;
    } catch (const CORBA::Exception &error) {
        // CORBA exceptions do not derive from std::exception, so they need a handler of their own.
        failure = CorbaFailureText(error);
    } catch (const std::exception &error) {
        failure = FailureText(error);
    }
    m_host->ShowError(failure);
    // An operator may already be registered when a later step fails; this removes it and ends the
    // ORB, so no half-made connection stays behind.
    Disconnect();
    return false;
}

// Works from the inside out: the line, then the operator, then its listener, then the ORB. The
// operator can only be deleted through the environment, so that has to happen while the connection
// is still up. Each server step catches its own failure, so a dead server cannot stop the rest of
// the clean-up; the destructor and Connect rely on this.
void TCallProcessor::Disconnect() noexcept
{
    DetachLine();
    CallCenterConnection &connection = CallCenter();
    try {
        if (!CORBA::is_nil(connection.environment) && !CORBA::is_nil(m_operator)) {
            Operators_var operators = connection.environment->GetOperators();
            if (!CORBA::is_nil(operators))
                operators->DeleteItem(m_operator);
        }
    } catch (...) {
        LogIgnoredFailure("deleting the operator");
    }
    FreeServant(m_operatorEvents);
    try {
        DoneCallCenter(connection);
    } catch (...) {
        LogIgnoredFailure("closing the call-centre connection");
    }
    // Also reached when DoneCallCenter threw. The nil references are what the other methods test
    // to see that there is no connection.
    connection.environment = Environment::_nil();
    connection.poa = PortableServer::POA::_nil();
    connection.orb = CORBA::ORB::_nil();
    m_operator = Operator::_nil();
}

// Both listeners are taken off the line before their servants are freed, so that the server is not
// left calling objects that are gone. The two removals have separate try blocks: if the first
// fails, the second is still tried.
void TCallProcessor::DetachLine() noexcept
{
    if (!CORBA::is_nil(m_line)) {
        try {
            m_line->SetBaseEventsListener(BaseEvents::_nil());
        } catch (...) {
            LogIgnoredFailure("removing the line's listener");
        }
        try {
            m_line->SetLineEventsListener(LineEvents::_nil());
        } catch (...) {
            LogIgnoredFailure("removing the line's call listener");
        }
    }
    m_line = Line::_nil();
    FreeServant(m_lineEvents);
    FreeServant(m_lineCallEvents);
}

// Leaves m_line nil when the environment, the line list or the id yields nothing, without
// reporting it. The previous line is already detached by then, so a wrong id does not fall back to
// it. CORBA exceptions pass to the caller.
void TCallProcessor::SelectLine(int lineId)
{
    DetachLine();
    CallCenterConnection &connection = CallCenter();
    if (CORBA::is_nil(connection.environment))
        return;
    Lines_var lines = connection.environment->GetLines();
    if (CORBA::is_nil(lines))
        return;
    CORBA::String_var reference = lines->GetItemReferenceByID(lineId);
    if (!reference.in() || !*reference.in())
        return;
    CORBA::Object_var object = connection.orb->string_to_object(reference.in());
    m_line = Line::_narrow(object);
    if (CORBA::is_nil(m_line))
        return;
    if (!CORBA::is_nil(m_operator))
        m_operator->SetLine(m_line);
    m_lineEvents = new TBaseEvents_Impl(&m_handle, CallCenterLineErrorMessage, -1);
    BaseEvents_var baseListener = m_lineEvents->This();
    m_line->SetBaseEventsListener(baseListener);
    m_lineCallEvents = new TLineEvents_Impl(&m_handle, CallCenterCallEventMessage);
    LineEvents_var lineListener = m_lineCallEvents->This();
    m_line->SetLineEventsListener(lineListener);
    // Enabling comes last, when both listeners are in place, so that events following it have a
    // receiver.
    m_line->SetEnabled(true);
}

// Gives -1 both without a line and when the server cannot be asked; LoadSettings uses the same
// value for a missing TapiDevice key.
int TCallProcessor::GetLineDeviceId()
{
    if (CORBA::is_nil(m_line))
        return -1;
    try {
        return m_line->GetDeviceID();
    } catch (const CORBA::Exception &) {
        return -1;
    }
}

// Tests the connection by using it: the line is asked for its device id and the environment for
// its name, so each full check costs calls to the server. Any exception, a negative id or an empty
// name counts as not connected. With checkEnabled false the Enabled setting plays no part.
bool TCallProcessor::IsConnected(bool checkEnabled)
{
    try {
        Environment_ptr environment = CallCenter().environment.in();
        if (CORBA::is_nil(environment) || CORBA::is_nil(m_operator) || CORBA::is_nil(m_line))
            return false;
        if (m_line->GetDeviceID() < 0)
            return false;
        CORBA::String_var name = environment->GetObjectName();
        if (!name.in() || !*name.in())
            return false;
        return !checkEnabled || m_settings.enabled;
    } catch (...) {
        return false;
    }
}

bool TCallProcessor::CheckConnected(bool checkEnabled)
{
    if (IsConnected(checkEnabled))
        return true;
    m_host->ShowError(msg(u"ccCallCenterConnectionLost"_s));
    return false;
}

void TCallProcessor::SetOperatorStatus(int status)
{
    if (CORBA::is_nil(m_operator))
        return;
    m_operator->SetStatus(static_cast<OperatorStatus>(status));
    if (CORBA::is_nil(m_line))
        return;
    const CORBA::Long count = m_line->GetCallsCount();
    // Calls already offering on the line get their tab now, whatever the new status is. HasCallTab
    // keeps a call that is already shown from being opened a second time.
    for (CORBA::Long i = 0; i < count; ++i) {
        const CORBA::Long call = m_line->GetCall(i);
        if (call > 0 && m_line->GetCallIsOffering(call) && !m_handler->HasCallTab(call))
            m_handler->IncomingCall(call);
    }
}

// A Busy operator is left alone: with target Ready, a status of Pause changes, while Busy stays.
// IsConnected(true) has also made sure that m_operator is not nil before its status is read.
void TCallProcessor::AutoChangeStatus(int target)
{
    if (!IsConnected(true))
        return;
    const int current = m_operator->GetStatus();
    if (current == target || current == OperatorBusy)
        return;
    SetOperatorStatus(target);
    // The buttons follow the status read back from the server, not the requested one.
    m_host->UpdateStatusButtons(m_operator->GetStatus());
    if (m_settings.showTrayToolTip)
        m_host->ShowTrayBalloon(
            msg(u"Status autochange"_s),
            msgFormat(u"Your status is automatically changed to \"%s\""_s, GetStatusCaption(target)), 10);
}

// The error message brings no text with it, so the text is fetched from the object here. If that
// fails too, the CORBA failure is shown in its place; a nil object leaves nothing after the colon.
void TCallProcessor::ShowServerError(Base_ptr object)
{
    QString last;
    if (!CORBA::is_nil(object)) {
        try {
            CORBA::String_var text = object->GetLastError();
            last = ServerText(text.in());
        } catch (const CORBA::Exception &error) {
            last = CorbaFailureText(error);
        }
    }
    m_host->ShowError(msg(u"Call Centre server error"_s) + u": "_s + last);
}

qint64 TCallProcessor::WndProc(quint32 message, qint64 wParam, qint64 lParam)
{
    switch (message) {
    case CallCenterOperatorErrorMessage:
        ShowServerError(m_operator.in());
        break;
    case CallCenterLineErrorMessage:
        ShowServerError(m_line.in());
        break;
    case 1528:
        m_handler->RefreshCallFrames();
        break;
    case CallCenterCallEventMessage:
        // For call events wParam holds the event number and lParam the call.
        DispatchCallEvent(static_cast<int>(wParam), static_cast<int>(lParam));
        break;
    default:
        break;
    }
    return 0;
}

void TCallProcessor::DispatchCallEvent(int event, int call)
{
    // Guards the index into CallEventNames. An event outside the table, such as -1, is logged by
    // its number and then matches no case below.
    const bool known = event >= 0 && event < static_cast<int>(CallEventNames.size());
    CallCenterLog(u"%1 : %2"_s
                      .arg(known ? QString::fromLatin1(CallEventNames[static_cast<size_t>(event)])
                                 : QString::number(event))
                      .arg(call));
    switch (event) {
    case CallDeallocate:
        // The frames are refreshed before the handler deals with the end of the call. The
        // autoCompleteCalls setting arrives there as askToRegister.
        m_handler->RefreshCallFrames();
        m_handler->CallDeallocated(call, m_settings.autoCompleteCalls);
        break;
    case CalledID:
        m_handler->FillCalledNumber(call);
        break;
    case CallerID:
        m_handler->FillCallerNumber(call);
        break;
    case CallState:
        m_handler->RefreshCallFrames();
        break;
    case RedirectingID:
    case IncomingCallConnected:
        m_handler->IncomingCallCounted(call);
        break;
    case RedirectionID:
        m_handler->Redirection(call);
        break;
    case Handset:
        m_handler->Handset(call);
        break;
    case IncomingCall:
        m_handler->IncomingCall(call);
        break;
    case OutgoingCall:
        m_handler->OutgoingCall(call);
        break;
    case OutgoingCallConnected:
        m_handler->OutgoingCallConnected(call);
        break;
    case OutgoingCallBusy:
        m_handler->OutgoingCallBusy(call);
        break;
    case HoldCall:
        // Hold is passed as type 1 and transfer as type 2, the codes the handler also uses for its
        // hold events; a release has its own entry, UnholdCall.
        m_handler->SetCallHold(call, 1);
        break;
    case TransferCall:
        m_handler->SetCallHold(call, 2);
        break;
    case UnholdCall:
        m_handler->UnholdCall(call);
        break;
    case CallFinished:
        m_handler->CallFinished(call);
        break;
    default:
        break;
    }
}

QString GetStatusCaption(int status)
{
    switch (status) {
    case OperatorReady:
        return msg(u"ccOperatorReady"_s);
    case OperatorBusy:
        return msg(u"ccOperatorBusy"_s);
    case OperatorPause:
        return msg(u"ccOperatorPause"_s);
    default:
        return {};
    }
}

namespace {

// The host and handler are borrowed and must outlive the processor; only the processor is owned
// here.
struct ProcessorOwner
{
    QString settingsFile;
    CallProcessorHost *host = nullptr;
    CallHandler *handler = nullptr;
    std::unique_ptr<TCallProcessor> processor;
};

ProcessorOwner &Owner()
{
    static ProcessorOwner owner;
    return owner;
}

} // namespace

// Affects only a processor made afterwards; an existing one keeps the pointers it was built with.
void SetCallProcessorOwner(const QString &settingsFile, CallProcessorHost *host, CallHandler *handler)
{
    Owner().settingsFile = settingsFile;
    Owner().host = host;
    Owner().handler = handler;
}

// The first call builds the processor, which connects at once when the settings enable it, so it
// can take time and show an error box. After FreeCallProcessor the next call builds a new one.
TCallProcessor *GetCallProcessor()
{
    ProcessorOwner &owner = Owner();
    if (!owner.processor)
        owner.processor = std::make_unique<TCallProcessor>(owner.settingsFile, owner.host, owner.handler);
    return owner.processor.get();
}

void FreeCallProcessor()
{
    Owner().processor.reset();
}

Environment_ptr GetCallCenterEnvironment()
{
    // The duplicate belongs to the caller. Unlike the getters below, this one does not create the
    // processor, so it gives nil until something else has connected.
    return Environment::_duplicate(CallCenter().environment.in());
}

Operators_ptr GetCallCenterOperators()
{
    // Called for its side effect: making the processor fills the shared connection read below. A
    // server failure gives nil, the same as no connection.
    GetCallProcessor();
    try {
        Environment_ptr environment = CallCenter().environment.in();
        return CORBA::is_nil(environment) ? Operators::_nil() : environment->GetOperators();
    } catch (const CORBA::Exception &) {
        return Operators::_nil();
    }
}

Lines_ptr GetCallCenterLines()
{
    GetCallProcessor();
    try {
        Environment_ptr environment = CallCenter().environment.in();
        return CORBA::is_nil(environment) ? Lines::_nil() : environment->GetLines();
    } catch (const CORBA::Exception &) {
        return Lines::_nil();
    }
}

Operator_ptr GetCallCenterOperator()
{
    // A borrowed reference, unlike the ones above: the processor keeps ownership, so the caller
    // must not release it and has to duplicate it to keep it beyond a Disconnect.
    return GetCallProcessor()->GetOperator();
}

Line_ptr GetCallCenterLine()
{
    return GetCallProcessor()->GetLine();
}
