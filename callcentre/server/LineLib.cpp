/*
 * Puts one telephone device on the server: it carries out clients' call requests and turns the
 * device's reports into announced, routed and logged call events. Requests look a call up by
 * handle and pass the work to the device object. Reports go through deviceEvent to telephonyEvent,
 * which updates the history, calls the listener and raises derived events; these are announced
 * too, then queued for the database's thread. The device is created and switched on the session's
 * thread, while m_fields guards the rule, operator, listener and outer flag that several threads
 * share. Most failures are handled here, so callers see false, 0 or an empty string.
 */
#include "LineLib.h"

#include "CallCenterCommonRoutines.h"
#include "Database_Impl.h"
#include "IniFile.h"
#include "LinesLib.h"
#include "TapiLine.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <array>
#include <exception>

using namespace Qt::StringLiterals;
using morvane::ini::IniFile;
using namespace morvane::telephony;

namespace {

// One lock for the call log of every line: the EventOrder query and the insert go together.
std::mutex callLogLock;

// The table is indexed by the enumerator's value, so its names must stand in the order of
// CallEventType. An event beyond the table is shown as its number, which still tells it apart in
// the log.
QString eventName(CallEventType event)
{
    const auto index = static_cast<std::size_t>(event);
    return index < CallEventNames.size() ? QString::fromLatin1(CallEventNames[index])
                                         : QString::number(index);
}

// Year first and zero-padded, so the texts sort in time order.
QString logTime(const QDateTime &time)
{
    return time.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

} // namespace

// The device object is made on the session's thread and the constructor waits for it, so m_tapi is
// set once construction has succeeded. The event handler captures a bare this, which the
// destructor has to take off again.
TLine_Impl::TLine_Impl(CORBA::ORB_ptr orb, PortableServer::POA_ptr poa, TelephonySession *session)
    : TContainerItem_Impl(orb, poa), m_session(session)
{
    CallCenterLog(u"TLine_Impl.Create()"_s);
    onSessionThread([&] {
        m_tapi = std::make_shared<TTapiLine>(m_session);
        m_tapi->setRegistered(true);
        m_tapi->setEventHandler([this](LineEvent event, quint32 value) { deviceEvent(event, value); });
    });
}

TLine_Impl::~TLine_Impl()
{
    CallCenterLog(u"TLine_Impl.Destroy()"_s);
    try {
        // The operator has its own link to the line, set through SetLine, and is told to drop it
        // while the line still exists.
        Operator_var op = GetOperator();
        if (!CORBA::is_nil(op))
            op->SetLine(Line::_nil());
    } catch (...) {
        // The operator's process has gone: nothing is left to unlink.
        LogIgnoredFailure("TLine_Impl.Destroy: unlinking the operator");
    }
    if (!m_tapi)
        return;
    // The handler captures this, and the queued release below may run after the line is gone, so
    // the handler is removed first.
    m_tapi->setEventHandler({});
    // The device belongs to the session's thread: it is closed and freed there.
    std::shared_ptr<TTapiLine> tapi = std::move(m_tapi);
    if (QThread::currentThread() == m_session->thread())
        tapi.reset();
    else
        QMetaObject::invokeMethod(
            m_session, [tapi] { (void)tapi; }, Qt::QueuedConnection);
}

// Runs the work on the session's thread and returns when it is done, so the work may capture
// locals by reference. From another thread this needs the session's event loop to be running. A
// caller must not hold a lock that the session's thread may be waiting for, or both would block.
template <class F> void TLine_Impl::onSessionThread(F &&work)
{
    // A blocking queued call to the current thread would wait for itself for ever, so here the
    // work runs directly.
    if (QThread::currentThread() == m_session->thread()) {
        work();
        return;
    }
    // An exception must not pass through Qt's event loop. It is carried back and thrown again in
    // the calling thread, so callers can handle it as if the work had run in place.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        m_session,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

// Keeps the ASCII digits and drops the rest, so "+1 (555) 010-7788" becomes "15550107788". Text
// without digits gives an empty string. QChar::isDigit would also let digits of other scripts
// through.
QString TLine_Impl::NormalisePhone(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

// Call it only inside a catch block: the bare throw raises the current exception again so that it
// can be sorted by type, and with none being handled it would end the program.
void TLine_Impl::HandleException() noexcept
{
    try {
        throw;
    } catch (const ETapiError &failure) {
        if (failure.code() == TapiErr::OperationFailed)
            return; // also a reply that never came: not worth a report
        reportFailure();
    } catch (...) {
        reportFailure();
    }
}

// Handles are unsigned 32-bit numbers in the telephony layer and signed ones in the CORBA
// interface. The cast restores the bits: handle 4294967295 travels as -1 and is looked up as
// 4294967295. A lookup that throws is handled here and gives null, so callers need just the null
// test.
std::shared_ptr<TTapiCall> TLine_Impl::GetTapiCall(CORBA::Long call)
{
    try {
        return m_tapi->call(static_cast<quint32>(call));
    } catch (...) {
        HandleException();
    }
    return nullptr;
}

// The number comes back unchanged when there are no translation rules or when Apply returns false.
QString TLine_Impl::TranslateNumber(const QString &number)
{
    TranslateRules_var rules = GetTranslateRules();
    if (CORBA::is_nil(rules))
        return number;
    // An inout string must hold a real CORBA string on the way in: null is not allowed, and the
    // callee may free and replace it.
    CORBA::String_var translated = CORBA::string_dup("");
    if (rules->Apply(number.toUtf8().constData(), translated.inout()))
        return FromCorba(translated);
    return number;
}

// Links by ID: the line holds the server's own object with the ID of the one given.
Rule_ptr TLine_Impl::GetRule()
{
    // The duplicate is made under the lock, so SetRule on another thread cannot release the
    // reference in between. The caller owns the result.
    std::lock_guard guard(m_fields);
    return Rule::_duplicate(m_rule);
}

// A nil rule clears the link, and so does one whose ID gives nothing in the server's own rules.
// Setting a rule with the ID of the one already held returns early, without a change notice.
void TLine_Impl::SetRule(Rule_ptr rule)
{
    guardedVoid([&] {
        Rule_var held = GetRule();
        if (!CORBA::is_nil(held) && !CORBA::is_nil(rule) && held->GetID() == rule->GetID())
            return;
        Rule_var own;
        if (!CORBA::is_nil(rule)) {
            Rules_var rules = GetRules();
            if (!CORBA::is_nil(rules)) {
                ContainerItem_var item = rules->GetItemByID(rule->GetID());
                own = Rule::_narrow(item);
            }
        }
        {
            // The lock covers the swap alone. The calls on the rules and the change notice stay
            // outside it, as they may lead back to getters that take the same lock. The assignment
            // releases the old reference and takes over the new one.
            std::lock_guard guard(m_fields);
            m_rule = own._retn();
        }
        DoChange();
    });
}

// -1 stands for no rule and is also the answer when asking the rule fails.
CORBA::Long TLine_Impl::GetRuleID()
{
    return guarded(CORBA::Long(-1), [&] {
        Rule_var rule = GetRule();
        return CORBA::is_nil(rule) ? CORBA::Long(-1) : rule->GetID();
    });
}

// An ID that gives no rule clears the link, because SetRule is then called with nil.
void TLine_Impl::SetRuleID(CORBA::Long id)
{
    guardedVoid([&] {
        Rules_var rules = GetRules();
        Rule_var rule;
        if (!CORBA::is_nil(rules)) {
            ContainerItem_var item = rules->GetItemByID(id);
            rule = Rule::_narrow(item);
        }
        SetRule(rule);
    });
}

char *TLine_Impl::GetRuleName()
{
    return guardedString([&] {
        Rule_var rule = GetRule();
        return CORBA::is_nil(rule) ? CORBA::string_dup("") : rule->GetObjectName();
    });
}

Operator_ptr TLine_Impl::GetOperator()
{
    std::lock_guard guard(m_fields);
    return Operator::_duplicate(m_operator);
}

// Works like SetRule, with the server's operators as the source. It sets this line's side of the
// link and does not call the operator's SetLine.
void TLine_Impl::SetOperator(Operator_ptr op)
{
    guardedVoid([&] {
        Operator_var held = GetOperator();
        if (!CORBA::is_nil(held) && !CORBA::is_nil(op) && held->GetID() == op->GetID())
            return;
        Operator_var own;
        if (!CORBA::is_nil(op)) {
            Operators_var operators = GetOperators();
            if (!CORBA::is_nil(operators)) {
                ContainerItem_var item = operators->GetItemByID(op->GetID());
                own = Operator::_narrow(item);
            }
        }
        {
            std::lock_guard guard(m_fields);
            m_operator = own._retn();
        }
        DoChange();
    });
}

CORBA::Long TLine_Impl::GetOperatorID()
{
    return guarded(CORBA::Long(-1), [&] {
        Operator_var op = GetOperator();
        return CORBA::is_nil(op) ? CORBA::Long(-1) : op->GetID();
    });
}

void TLine_Impl::SetOperatorID(CORBA::Long id)
{
    guardedVoid([&] {
        Operators_var operators = GetOperators();
        Operator_var op;
        if (!CORBA::is_nil(operators)) {
            ContainerItem_var item = operators->GetItemByID(id);
            op = Operator::_narrow(item);
        }
        SetOperator(op);
    });
}

CORBA::Boolean TLine_Impl::GetIsOuter()
{
    return isOuter();
}

bool TLine_Impl::isOuter() const
{
    std::lock_guard guard(m_fields);
    return m_isOuter;
}

void TLine_Impl::SetIsOuter(CORBA::Boolean outer)
{
    // Setting the value it already has sends no change notice.
    if (setField(m_isOuter, static_cast<bool>(outer)))
        DoChange();
}

CORBA::Long TLine_Impl::GetDeviceID()
{
    return m_tapi->deviceId();
}

void TLine_Impl::SetDeviceID(CORBA::Long index)
{
    guardedVoid([&] {
        // The device is taken out of use before its number changes and put back afterwards. When a
        // step throws, onSessionThread brings the exception back here and DoChange is skipped.
        onSessionThread([&] {
            m_tapi->setActive(false);
            m_tapi->setDeviceId(index);
            m_tapi->setActive(true);
        });
        DoChange();
    });
}

// The line goes by its first address. No device, meaning a negative ID, or no addresses gives an
// empty string, and a first address without text gives "Address 0". The call log stores this text,
// and route compares it with the rule's target.
QString TLine_Impl::devicePhoneNumber() const
{
    if (m_tapi->deviceId() < 0)
        return {};
    const QStringList addresses = m_tapi->addresses();
    if (addresses.isEmpty())
        return {};
    return addresses.first().isEmpty() ? u"Address %1"_s.arg(0) : addresses.first();
}

char *TLine_Impl::GetDevicePhoneNumber()
{
    return guardedString([&] { return CorbaString(devicePhoneNumber()); });
}

CORBA::Long TLine_Impl::GetCallsCount()
{
    return m_tapi->callCount();
}

LineEvents_ptr TLine_Impl::GetLineEventsListener()
{
    std::lock_guard guard(m_fields);
    return LineEvents::_duplicate(m_listener);
}

void TLine_Impl::SetLineEventsListener(LineEvents_ptr listener)
{
    LineEvents_var held = LineEvents::_duplicate(listener);
    // A client that stops answering must not hold the line's events up.
    if (!CORBA::is_nil(held))
        omniORB::setClientCallTimeout(held.in(), ListenerTimeoutMs);
    // The listener is published after its timeout is set, so no event goes out through a reference
    // that could wait without limit. Setting nil ends the announcements.
    std::lock_guard guard(m_fields);
    m_listener = held._retn();
}

// `call` goes both ways: it names the call to dial on and, on success, receives the handle that
// was used. If it matches nothing, the active call is tried, and if that cannot take digits a new
// call is made. For example, with no match and an active call 5 that is already connected, call 5
// is passed over and the handle from makeCall comes back.
CORBA::Boolean TLine_Impl::Dial(CORBA::Long &call, const char *number)
{
    try {
        if (!CancelBusyCalls())
            return false;
        const QString text = TranslateNumber(FromCorba(number));
        std::shared_ptr<TTapiCall> target = GetTapiCall(call);
        if (!target) {
            const CORBA::Long active = GetActiveCall();
            if (active != 0)
                target = GetTapiCall(active);
        }
        // Only a call that has dial tone takes more digits.
        if (target && (!target->isOutgoing() || target->isConnected() || target->isDialing()))
            target = nullptr;
        if (target)
            target->dial(text);
        else
            target = m_tapi->makeCall(text);
        if (!target)
            return false;
        target->setPrivilege(Privilege::Owner);
        call = static_cast<CORBA::Long>(target->handle());
        return true;
    } catch (...) {
        HandleException();
    }
    return false;
}

// The common path of the call operations: find the call, issue the request and turn a failure into
// false. True means that `issue` returned without throwing, not that the call has reached the
// wanted state.
bool TLine_Impl::request(CORBA::Long call, const std::function<void(TTapiCall &)> &issue)
{
    try {
        std::shared_ptr<TTapiCall> target = GetTapiCall(call);
        if (!target)
            return false;
        issue(*target);
        return true;
    } catch (...) {
        HandleException();
    }
    return false;
}

CORBA::Boolean TLine_Impl::Answer(CORBA::Long call)
{
    return CancelBusyCalls() && request(call, [](TTapiCall &c) { c.answer(); });
}

CORBA::Boolean TLine_Impl::CancelDial(CORBA::Long call)
{
    // The drop comes first and its result is kept, so the busy calls are cleared even when the
    // drop fails. The other operations clear them first and stop if that fails.
    const bool result = request(call, [](TTapiCall &c) { c.drop(); });
    return CancelBusyCalls() && result;
}

CORBA::Boolean TLine_Impl::Hold(CORBA::Long call)
{
    return CancelBusyCalls() && request(call, [](TTapiCall &c) { c.hold(); });
}

CORBA::Boolean TLine_Impl::Unhold(CORBA::Long call)
{
    return CancelBusyCalls() && request(call, [](TTapiCall &c) { c.unhold(); });
}

CORBA::Boolean TLine_Impl::BlindTransfer(CORBA::Long call, const char *number)
{
    return blindTransfer(call, number, -1);
}

bool TLine_Impl::blindTransfer(CORBA::Long call, const char *number, int timeoutMs)
{
    if (!CancelBusyCalls())
        return false;
    QString text;
    // Translation has its own try, so a failure there ends the transfer instead of sending the
    // call to an untranslated number.
    try {
        text = TranslateNumber(FromCorba(number));
    } catch (...) {
        HandleException();
        return false;
    }
    return request(call, [&](TTapiCall &c) { c.blindTransfer(text, timeoutMs); });
}

int TLine_Impl::routingTransferTimeout()
{
    Container_var container = GetContainer();
    // The timeout is a setting of the line list, read through the server's own object. When the
    // container does not lead to such an object, the default applies.
    Local<TLines_Impl> lines(poa(), container);
    return lines ? lines->transferTimeout() : TLines_Impl::DefaultTransferTimeoutMs;
}

CORBA::Boolean TLine_Impl::SetupTransfer(CORBA::Long call, CORBA::Long &consultation)
{
    consultation = 0;
    if (!CancelBusyCalls())
        return false;
    // request also returns true when setupTransfer gives no second call, so `made` tells whether
    // there is a consultation call. Its handle stays 0 when there is none.
    bool made = false;
    request(call, [&](TTapiCall &c) {
        if (std::shared_ptr<TTapiCall> second = c.setupTransfer()) {
            consultation = static_cast<CORBA::Long>(second->handle());
            made = true;
        }
    });
    return made;
}

CORBA::Boolean TLine_Impl::CompleteTransfer(CORBA::Long call, CORBA::Long consultation,
                                            CORBA::Boolean conference)
{
    if (!CancelBusyCalls())
        return false;
    // Both calls must be found. `second` keeps the consultation call alive while the request on
    // the first one uses it.
    std::shared_ptr<TTapiCall> second = GetTapiCall(consultation);
    if (!second)
        return false;
    return request(call, [&](TTapiCall &c) {
        c.completeTransfer(*second, conference ? TransferMode::Conference : TransferMode::Transfer);
    });
}

// Returns true when there was nothing to drop. A drop that throws ends the sweep with false, and
// the operations that start with this call then do nothing more.
CORBA::Boolean TLine_Impl::CancelBusyCalls()
{
    try {
        // This is a copy of the list, so a drop that changes the line's calls does not disturb the
        // loop.
        const auto calls = m_tapi->calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if ((*it)->state() & CallState::Busy)
                (*it)->drop();
        return true;
    } catch (...) {
        HandleException();
    }
    return false;
}

CORBA::Boolean TLine_Impl::GetIsCallExists(CORBA::Long call)
{
    return GetTapiCall(call) != nullptr;
}

CORBA::Long TLine_Impl::GetCall(CORBA::Long position)
{
    try {
        const auto calls = m_tapi->calls();
        // The exception is caught just below, so a bad position is handled like other failures and
        // gives 0. With two calls, positions 0 and 1 are valid and 2 is refused.
        if (position < 0 || position >= static_cast<CORBA::Long>(calls.size()))
            throw std::out_of_range(u"List index out of bounds (%1)"_s.arg(position).toStdString());
        return static_cast<CORBA::Long>(calls[static_cast<std::size_t>(position)]->handle());
    } catch (...) {
        HandleException();
    }
    return 0;
}

// Gives the first match in the list's order, or 0 when there is none; Dial and GetTrueCallerID
// rely on that 0.
CORBA::Long TLine_Impl::GetActiveCall()
{
    for (const auto &c : m_tapi->calls())
        if (c->isActive())
            return static_cast<CORBA::Long>(c->handle());
    return 0;
}

CORBA::Long TLine_Impl::GetOfferingCall()
{
    for (const auto &c : m_tapi->calls())
        if (c->isOffering())
            return static_cast<CORBA::Long>(c->handle());
    return 0;
}

// False also covers a call that is not found and a test that throws, so a false from GetCallIsBusy
// does not mean that the call exists.
template <class Test> CORBA::Boolean TLine_Impl::callTest(CORBA::Long call, Test test)
{
    try {
        const std::shared_ptr<TTapiCall> c = GetTapiCall(call);
        return c && test(*c);
    } catch (...) {
        HandleException();
    }
    return false;
}

// Each use defines one CORBA operation around one TTapiCall getter: TLINE_CALL_TEST(GetCallIsBusy,
// isBusy) defines TLine_Impl::GetCallIsBusy, which returns what isBusy says.
#define TLINE_CALL_TEST(Operation, member)                                                                   \
    CORBA::Boolean TLine_Impl::Operation(CORBA::Long call)                                                   \
    {                                                                                                        \
        return callTest(call, [](const TTapiCall &c) { return c.member(); });                                \
    }
TLINE_CALL_TEST(GetCallIsActive, isActive)
TLINE_CALL_TEST(GetCallIsAlive, alive)
TLINE_CALL_TEST(GetCallIsOutgoing, isOutgoing)
TLINE_CALL_TEST(GetCallIsIncoming, isIncoming)
TLINE_CALL_TEST(GetCallIsConnected, isConnected)
TLINE_CALL_TEST(GetCallIsOffering, isOffering)
TLINE_CALL_TEST(GetCallIsHeld, isHeld)
TLINE_CALL_TEST(GetCallIsDialing, isDialing)
TLINE_CALL_TEST(GetCallIsBusy, isBusy)
TLINE_CALL_TEST(GetCallWasOutgoing, wasOutgoing)
TLINE_CALL_TEST(GetCallWasIncoming, wasIncoming)
TLINE_CALL_TEST(GetCallWasConnected, wasConnected)
TLINE_CALL_TEST(GetCallWasOffering, wasOffering)
TLINE_CALL_TEST(GetCallWasHeld, wasHeld)
TLINE_CALL_TEST(GetCallWasDialing, wasDialing)
TLINE_CALL_TEST(GetCallWasBusy, wasBusy)
#undef TLINE_CALL_TEST

QString TLine_Impl::partyNumber(CORBA::Long call, int party)
{
    try {
        const std::shared_ptr<TTapiCall> c = GetTapiCall(call);
        if (!c)
            return {};
        // A negative value asks for the remote party, which the call itself picks; if it names
        // none, the result is empty. Other values are Party enumerators passed as int.
        if (party < 0) {
            const auto remote = c->remoteParty();
            return remote ? NormalisePhone(c->partyNumber(*remote)) : QString();
        }
        return NormalisePhone(c->partyNumber(static_cast<Party>(party)));
    } catch (...) {
        HandleException();
    }
    return {};
}

char *TLine_Impl::GetCallerID(CORBA::Long call)
{
    return CorbaString(partyNumber(call, int(Party::Caller)));
}

char *TLine_Impl::GetCalledID(CORBA::Long call)
{
    return CorbaString(partyNumber(call, int(Party::Called)));
}

char *TLine_Impl::GetConnectedID(CORBA::Long call)
{
    return CorbaString(partyNumber(call, int(Party::Connected)));
}

char *TLine_Impl::GetRedirectingID(CORBA::Long call)
{
    return CorbaString(partyNumber(call, int(Party::Redirecting)));
}

char *TLine_Impl::GetRedirectionID(CORBA::Long call)
{
    return CorbaString(partyNumber(call, int(Party::Redirection)));
}

char *TLine_Impl::GetRemoteID(CORBA::Long call)
{
    return CorbaString(partyNumber(call, -1));
}

// A call that came in from one of the server's outer lines shows the outside caller on it.
char *TLine_Impl::GetTrueCallerID(CORBA::Long call)
{
    try {
        QString number = partyNumber(call, int(Party::Caller));
        if (!number.isEmpty()) {
            Lines_var lines = GetLines();
            if (!CORBA::is_nil(lines)) {
                ContainerItem_var item = lines->GetItemByDevicePhoneNumber(number.toUtf8().constData());
                Line_var outer = Line::_narrow(item);
                if (!CORBA::is_nil(outer) && outer->GetIsOuter()) {
                    const CORBA::Long active = outer->GetActiveCall();
                    if (active > 0) {
                        CORBA::String_var caller = outer->GetCallerID(active);
                        number = FromCorba(caller);
                    }
                }
            }
        }
        return CorbaString(number);
    } catch (...) {
        HandleException();
    }
    return CORBA::string_dup("");
}

char *TLine_Impl::GetCallNote(CORBA::Long call, const char *name)
{
    try {
        const QString key = FromCorba(name);
        // The live call is asked first and the history second, so a note kept there can still be
        // read after the device has let the call go.
        if (const std::shared_ptr<TTapiCall> c = GetTapiCall(call))
            return CorbaString(c->note(key));
        if (const auto item = m_history.GetItem(static_cast<quint32>(call)))
            return CorbaString(item->note(key));
    } catch (...) {
        HandleException();
    }
    return CORBA::string_dup("");
}

CORBA::Boolean TLine_Impl::SetCallNote(CORBA::Long call, const char *name, const char *value)
{
    try {
        const std::shared_ptr<TTapiCall> c = GetTapiCall(call);
        if (!c)
            return false;
        c->setNote(FromCorba(name), FromCorba(value));
        // Notes can be set while the call is live. The history is updated at once, because
        // GetCallNote turns to it when the call is gone.
        m_history.UpdateCall(*c);
        return true;
    } catch (...) {
        HandleException();
    }
    return false;
}

// The row as it stands when the event happens; none for a call that is not in the history.
std::optional<TLine_Impl::CallLogRow> TLine_Impl::callLogRow(LogEventType kind, CORBA::Long call,
                                                             CORBA::Long taskId)
{
    const quint32 handle = static_cast<quint32>(call);
    // One clock reading serves both times, so a begin time fixed at this moment cannot lie after
    // the end time.
    const QDateTime now = CallCenterNow();
    const QDateTime begin = m_history.FixBeginTime(handle, now);
    const auto item = m_history.GetItem(handle);
    if (!begin.isValid() || !item)
        return std::nullopt;
    Operator_var op = GetOperator();
    CallLogRow row;
    row.kind = static_cast<int>(kind);
    // The begin time goes in front, so a handle that is used again later gives a different key.
    // Handle 65 gives fourteen digits of time followed by "-65". EventOrder is counted among rows
    // with the same key.
    row.callHandle = u"%1-%2"_s.arg(begin.toString(u"yyyyMMddHHmmss"_s)).arg(call);
    row.beginTime = logTime(begin);
    row.endTime = logTime(now);
    row.linePhone = devicePhoneNumber();
    row.lineIsOuter = isOuter();
    row.caller = item->callerNumber;
    // No operator is logged as 0, unlike the -1 that GetOperatorID returns.
    row.operatorId = CORBA::is_nil(op) ? 0 : op->GetID();
    row.taskId = taskId;
    return row;
}

// On the database's thread: the EventOrder query and the insert go together under the call log's
// lock. A connection that cannot be made gives its text in `error`; a failed statement is
// reported by the database itself.
bool TLine_Impl::writeCallLogRow(TDatabase_Impl &database, const CallLogRow &row, const QString &name,
                                 QString &error)
{
    // The connection is made when a row first needs it. False with an empty `error` means that the
    // query or the insert gave nothing, and the callers add no report of their own.
    if (!database.GetConnected() && !database.connect(error))
        return false;
    CallCenterLog(u"TLine_Impl.WriteLog : EnterCriticalSection : [%1]"_s.arg(name));
    bool written = false;
    {
        std::lock_guard guard(callLogLock);
        // MAX gives null for a call without rows and COALESCE turns it into 0, so the first row
        // gets 1; a call with orders 1 and 2 gets 3 next. Without the lock two writers could read
        // the same maximum and use the same number.
        const auto order = database.query(u"SELECT COALESCE(MAX(EventOrder), 0) + 1 AS EventOrder "
                                          u"FROM xr_CallCenterLog WHERE CallHandle = :CallHandle"_s,
                                          {{u"CallHandle"_s, row.callHandle}});
        if (order && !order->rows.empty())
            written = database.execute(
                u"INSERT INTO xr_CallCenterLog (CallEventType, CallHandle, BeginTime, EndTime, "
                u"LinePhoneNumber, LineIsOuter, CallerPhoneNumber, Operator_id, Task_id, EventOrder) "
                u"VALUES (:Kind, :CallHandle, :BeginTime, :EndTime, :LinePhone, :IsOuter, :Caller, "
                u":Operator, :Task, :EventOrder)"_s,
                {{u"Kind"_s, row.kind},
                 {u"CallHandle"_s, row.callHandle},
                 {u"BeginTime"_s, row.beginTime},
                 {u"EndTime"_s, row.endTime},
                 {u"LinePhone"_s, row.linePhone},
                 {u"IsOuter"_s, row.lineIsOuter ? 1 : 0},
                 {u"Caller"_s, row.caller},
                 {u"Operator"_s, static_cast<int>(row.operatorId)},
                 {u"Task"_s, static_cast<int>(row.taskId)},
                 {u"EventOrder"_s, order->rows.front().front().toInt()}});
    }
    CallCenterLog(u"TLine_Impl.WriteLog : LeaveCriticalSection : [%1]"_s.arg(name));
    return written;
}

// Waits for the database's thread, so the result tells whether the row was written. A call that
// the history does not know gives false.
CORBA::Boolean TLine_Impl::WriteLog(LogEventType kind, CORBA::Long call, CORBA::Long taskId)
{
    try {
        const auto row = callLogRow(kind, call, taskId);
        if (!row)
            return false;
        Database_var database = GetDatabase();
        Local<TDatabase_Impl> local(poa(), database);
        // The values are bound, which only the server's own database object offers.
        if (!local)
            throw std::runtime_error("The call log needs the server's own database");
        QString error;
        const QString name = objectName();
        // After every row handed in before, so the orders of one call follow each other.
        const bool written =
            local->onThread([&] { return writeCallLogRow(*local.operator->(), *row, name, error); });
        if (!error.isEmpty())
            reportError(error);
        return written;
    } catch (...) {
        HandleException();
    }
    return false;
}

// The row of an event is handed to the database's thread and not waited for: the events of every
// line wait for nothing but their listeners, while the rows keep their order.
void TLine_Impl::writeLogLater(LogEventType kind, CORBA::Long call)
{
    try {
        // Rows of events carry task 0; a task number comes in through WriteLog.
        const auto row = callLogRow(kind, call, 0);
        if (!row)
            return;
        Database_var database = GetDatabase();
        Local<TDatabase_Impl> local(poa(), database);
        if (!local)
            throw std::runtime_error("The call log needs the server's own database");
        TDatabase_Impl *target = local.operator->();
        // The line stays until its row is written, so that it can report a failure.
        _add_ref();
        // ServantBase_var takes over a count without adding one, so _add_ref has to come first.
        // The copy captured below holds a count of its own.
        PortableServer::ServantBase_var self = this;
        // The captures are by value, because this method may have returned before the work runs.
        local->later([target, row = *row, name = objectName(), self] {
            // The skeleton inherits ServantBase virtually, so a static_cast could not lead back to
            // the line.
            auto *line = dynamic_cast<TLine_Impl *>(self.in());
            // Nobody waits for this work, so a failure is reported here through the line instead
            // of being thrown into the database's thread.
            try {
                QString error;
                if (!writeCallLogRow(*target, row, name, error) && !error.isEmpty() && line)
                    line->reportError(error);
            } catch (...) {
                if (line)
                    line->reportFailure();
            }
        });
    } catch (...) {
        HandleException();
    }
}

CORBA::Boolean TLine_Impl::WriteDebugCallState(const char *heading, CORBA::Long call)
{
    try {
        const std::shared_ptr<TTapiCall> c = GetTapiCall(call);
        if (!c)
            return false;
        const QString title = FromCorba(heading);
        const auto flag = [](bool on) { return on ? 1 : 0; };
        const auto remote = c->remoteParty();
        CORBA::String_var trueCaller = GetTrueCallerID(call);
        // The block is put together before anything is logged, so a getter that throws leaves no
        // half-written block. The party numbers are shown as the device gives them; TrueCallerID
        // is the one that has gone through GetTrueCallerID.
        const QStringList lines = {u"%1 - state start ---------------------"_s.arg(title),
                                   u"Handle: %1"_s.arg(c->handle()),
                                   u"Active: %1"_s.arg(flag(c->isActive())),
                                   u"CallerID: %1"_s.arg(c->partyNumber(Party::Caller)),
                                   u"TrueCallerID: %1"_s.arg(FromCorba(trueCaller)),
                                   u"CalledID: %1"_s.arg(c->partyNumber(Party::Called)),
                                   u"ConnectedID: %1"_s.arg(c->partyNumber(Party::Connected)),
                                   u"RedirectionID: %1"_s.arg(c->partyNumber(Party::Redirection)),
                                   u"RedirectingID: %1"_s.arg(c->partyNumber(Party::Redirecting)),
                                   u"RemoteID: %1"_s.arg(remote ? c->partyNumber(*remote) : QString()),
                                   u"IsOutgoing: %1"_s.arg(flag(c->isOutgoing())),
                                   u"IsIncoming: %1"_s.arg(flag(c->isIncoming())),
                                   u"IsConnected: %1"_s.arg(flag(c->isConnected())),
                                   u"IsOffering: %1"_s.arg(flag(c->isOffering())),
                                   u"IsHeld: %1"_s.arg(flag(c->isHeld())),
                                   u"IsDialing: %1"_s.arg(flag(c->isDialing())),
                                   u"IsBusy: %1"_s.arg(flag(c->isBusy())),
                                   u"WasOutgoing: %1"_s.arg(flag(c->wasOutgoing())),
                                   u"WasIncoming: %1"_s.arg(flag(c->wasIncoming())),
                                   u"WasConnected: %1"_s.arg(flag(c->wasConnected())),
                                   u"WasOffering: %1"_s.arg(flag(c->wasOffering())),
                                   u"WasHeld: %1"_s.arg(flag(c->wasHeld())),
                                   u"WasDialing: %1"_s.arg(flag(c->wasDialing())),
                                   u"WasBusy: %1"_s.arg(flag(c->wasBusy())),
                                   u"Valide: %1"_s.arg(flag(c->handle() != 0)),
                                   u"%1 - state end ---------------------"_s.arg(title)};
        for (const QString &line : lines)
            CallCenterLog(line);
        return true;
    } catch (...) {
        HandleException();
    }
    return false;
}

// Device events arrive on the session's thread, one at a time.
void TLine_Impl::deviceEvent(LineEvent event, quint32 value)
{
    // This comes before the enabled test, so ownership of a new call is requested on a disabled
    // line too. If that fails, the event still goes on.
    if (event == LineEvent::NewCall) {
        try {
            if (const std::shared_ptr<TTapiCall> c = m_tapi->call(value))
                c->setPrivilege(Privilege::Owner);
        } catch (...) {
            HandleException();
        }
    }
    if (!enabled())
        return;
    // The cast goes by number, so LineEvent and CallEventType must give the same event the same
    // value.
    telephonyEvent(static_cast<CallEventType>(static_cast<int>(event)), static_cast<CORBA::Long>(value));
}

// The order matters: first the history is brought up to date, then the listener hears the event,
// then the derived event follows. derivedEvent and callLogRow read the history, and a call missing
// from it gets no log row.
void TLine_Impl::telephonyEvent(CallEventType event, CORBA::Long call)
{
    const QString name = objectName();
    // The leading :: picks the global enumerator. Inside this class a plain Hold would find the
    // member function of that name.
    switch (event) {
    case ::CallerID:
        CallCenterLog(u"InternalOnCallerID: %1 : %2 : %3"_s.arg(name).arg(call).arg(
            partyNumber(call, int(Party::Caller))));
        break;
    case ::Connected:
    case ::ConnectedID:
        CallCenterLog(u"InternalOn%1: %2 : %3 : %4"_s.arg(eventName(event), name)
                          .arg(call)
                          .arg(partyNumber(call, int(Party::Connected))));
        break;
    case ::Ring:
        CallCenterLog(u"InternalOnRing: %1"_s.arg(name));
        break;
    default:
        CallCenterLog(u"InternalOn%1: %2 : %3"_s.arg(eventName(event), name).arg(call));
    }

    if (event != ::Ring) {
        try {
            if (const std::shared_ptr<TTapiCall> c = m_tapi->call(static_cast<quint32>(call))) {
                if (event == ::NewCall)
                    m_history.AddCall(*c);
                else if (event == ::CalledID || event == ::CallEnd || event == ::CallerID ||
                         event == ::Connected || event == ::ConnectedID || event == ::RedirectingID ||
                         event == ::RedirectionID)
                    m_history.UpdateCall(*c);
            }
        } catch (...) {
            HandleException();
        }
    }

    DoCallEvent(event, call);

    switch (event) {
    case ::Busy:
        // The busy call is not dropped here; the next operation that runs CancelBusyCalls does
        // that.
        DoOutgoingCallBusy(call);
        break;
    case ::CallEnd:
        DoCallFinished(call);
        break;
    case ::Connected:
        // The held test comes first, because a call taken off hold can report Connected again, and
        // an incoming one would then be announced as newly connected. An outgoing call that was
        // not held gets nothing here and waits for ConnectedID.
        if (GetCallWasHeld(call))
            DoUnholdCall(call);
        else if (GetCallIsIncoming(call) && GetCallIsConnected(call))
            DoIncomingCallConnected(call);
        break;
    case ::ConnectedID: {
        CORBA::String_var number = GetConnectedID(call);
        const auto outerNumber = [&] {
            Lines_var lines = GetLines();
            return !CORBA::is_nil(lines) && lines->GetIsOuterLinePhoneNumber(number.in());
        };
        try {
            // While the call is dialling, this report announces an outgoing call; once it is
            // connected, it announces the connection. A number that belongs to one of the server's
            // outer lines raises neither. If 201 is such a line, ConnectedID with 201 stays
            // silent, and a later one with 5550100 on the connected call raises
            // OutgoingCallConnected.
            if (GetCallIsOutgoing(call) && GetCallIsDialing(call)) {
                if (!outerNumber())
                    DoOutgoingCall(call);
            } else if (GetCallIsOutgoing(call) && GetCallIsConnected(call) && !outerNumber()) {
                DoOutgoingCallConnected(call);
            }
        } catch (...) {
            reportFailure();
        }
        break;
    }
    case ::Dialtone:
        DoHandset(call);
        break;
    case ::Hold:
        DoHoldCall(call);
        break;
    case ::Offering:
        route(call);
        break;
    case ::PendTransfer:
        DoTransferCall(call);
        break;
    default:
        break;
    }
}

// An offered call goes where the line's rule says, or is announced here.
void TLine_Impl::route(CORBA::Long call)
{
    try {
        Rule_var rule = GetRule();
        Rules_var rules = GetRules();
        // The rules as a whole and the line's own rule must both be enabled; otherwise the call is
        // announced here.
        if (!CORBA::is_nil(rule) && !CORBA::is_nil(rules) && rules->GetEnabled() && rule->GetEnabled()) {
            const QString caller = partyNumber(call, int(Party::Caller));
            const QString called = partyNumber(call, int(Party::Called));
            CORBA::String_var target = CorbaString(called);
            if (rule->Apply(caller.toUtf8().constData(), called.toUtf8().constData(), target.inout())) {
                const QString number = FromCorba(target);
                // A transfer that fails, or whose reply does not come in time, leaves the call
                // here, so it is announced.
                if (number != devicePhoneNumber()) {
                    // On a line numbered 201, a rule that gives 205 sends the call there and no
                    // IncomingCall follows; one that gives 201 leaves the call here. The
                    // comparison uses the rule's number as it stands, and blindTransfer translates
                    // it afterwards.
                    if (blindTransfer(call, target.in(), routingTransferTimeout())) {
                        // The mark makes derivedEvent skip this call's later events, such as
                        // CallFinished.
                        m_history.MarkRoutedAway(static_cast<quint32>(call));
                        return;
                    }
                    CallCenterLog(
                        u"TLine_Impl.InternalOnOffering : the transfer of %1 to %2 failed : [%3]"_s.arg(call)
                            .arg(number, objectName()));
                }
            }
        }
    } catch (...) {
        // A rule that throws does not lose the call: control goes on to the announcement below.
        reportFailure();
    }
    DoIncomingCall(call);
}

void TLine_Impl::derivedEvent(CallEventType event, CORBA::Long call)
{
    CallCenterLog(u"InternalOn%1: %2 : %3"_s.arg(eventName(event), objectName()).arg(call));
    // A call that routing sent elsewhere is the other line's to announce and log.
    const auto item = m_history.GetItem(static_cast<quint32>(call));
    if (item && item->routedAway)
        return;
    DoCallEvent(event, call);
    // The log kind is the distance from Handset, so LogEventType must run in step with
    // CallEventType from there on: Handset gives 0, and the enumerator three places later gives 3.
    // The row is filled after the listener has returned.
    writeLogLater(static_cast<LogEventType>(static_cast<int>(event) - static_cast<int>(::Handset)), call);
}

// Calls the listener through a reference of its own and without holding m_fields, so the listener
// may call back into the line. A failure is reported and goes no further, so derived events and
// log rows still follow.
void TLine_Impl::DoCallEvent(CallEventType event, CORBA::Long call)
{
    LineEvents_var listener = GetLineEventsListener();
    if (CORBA::is_nil(listener))
        return;
    try {
        listener->DoCallEvent(event, call);
    } catch (const CORBA::Exception &failure) {
        const bool gone = PeerIsGone(failure);
        reportFailure();
        if (gone)
            listenerGone(listener, CorbaFailureText(failure));
    } catch (...) {
        reportFailure();
    }
}

// The program behind the listener has ended: the line stops calling it, and its operator leaves
// the server, so that routing no longer sends calls to a line nobody answers and the program can
// register again when it comes back.
void TLine_Impl::listenerGone(LineEvents_ptr listener, const QString &failure) noexcept
{
    try {
        {
            // The listener is cleared if it is still the one that failed; a client may have set a
            // new one in the meantime.
            std::lock_guard guard(m_fields);
            if (m_listener.in() == listener)
                m_listener = LineEvents::_nil();
        }
        Operator_var op = GetOperator();
        Operators_var operators = GetOperators();
        // With no operator or no operator list there is nothing to unregister, and the loss is
        // just logged.
        if (CORBA::is_nil(op) || CORBA::is_nil(operators)) {
            CallCenterLogError(
                u"TLine_Impl.DoCallEvent : the listener is gone (%1) : [%2]"_s.arg(failure, objectName()));
            return;
        }
        CallCenterLogError(
            u"TLine_Impl.DoCallEvent : the listener is gone (%1), operator %2 is unregistered : [%3]"_s
                .arg(failure)
                .arg(op->GetID())
                .arg(objectName()));
        operators->DeleteItem(op);
    } catch (...) {
        reportFailure();
    }
}

// These operations let a caller raise an event without the device. Those of the first list take
// the same history, listener and derived steps as a device report but start after the enabled test
// in deviceEvent; those of the second go straight to derivedEvent.
#define TLINE_EVENT(Name)                                                                                    \
    void TLine_Impl::Do##Name(CORBA::Long call)                                                              \
    {                                                                                                        \
        telephonyEvent(::Name, call);                                                                        \
    }
TLINE_TELEPHONY_EVENTS(TLINE_EVENT)
#undef TLINE_EVENT
#define TLINE_DERIVED(Name)                                                                                  \
    void TLine_Impl::Do##Name(CORBA::Long call)                                                              \
    {                                                                                                        \
        derivedEvent(::Name, call);                                                                          \
    }
TLINE_DERIVED_EVENTS(TLINE_DERIVED)
#undef TLINE_DERIVED

void TLine_Impl::SetEnabled(CORBA::Boolean enabled)
{
    TContainerItem_Impl::SetEnabled(enabled);
    guardedVoid([&] {
        onSessionThread([&] {
            // Disabling takes the device out of use before its registration is withdrawn. Enabling
            // registers it but does not activate it; SetDeviceID does that.
            if (!enabled && m_tapi->active())
                m_tapi->setActive(false);
            if (m_tapi->registered() != static_cast<bool>(enabled))
                m_tapi->setRegistered(enabled);
        });
    });
}

CORBA::Boolean TLine_Impl::AssignFrom(Base_ptr source)
{
    // The setters run inside one update, and the second argument handles an exception that leaves
    // the first.
    return inUpdate(
        [&] {
            const bool copied = TContainerItem_Impl::AssignFrom(source);
            Line_var line = Line::_narrow(source);
            // A source that is not a line narrows to nil, so the base's part is all that is
            // copied. The rule and operator are matched by ID in this server's own lists, and an
            // ID that gives nothing there clears the link.
            if (!CORBA::is_nil(line)) {
                SetDeviceID(line->GetDeviceID());
                Rule_var rule = line->GetRule();
                SetRule(rule);
                Operator_var op = line->GetOperator();
                SetOperator(op);
                SetIsOuter(line->GetIsOuter());
            }
            return copied;
        },
        [this] { HandleException(); });
}

bool TLine_Impl::LoadFromIni(const QString &fileName, const QString &section)
{
    const bool loaded = TContainerItem_Impl::LoadFromIni(fileName, section);
    // Without the file the base's result stands and the settings below stay as they are.
    if (!QFileInfo::exists(fileName))
        return loaded;
    return inUpdate(
        [&] {
            const IniFile ini(fileName);
            // The present values serve as defaults, so a missing key leaves its setting alone. The
            // rules must be loaded before the lines, because an ID that is not found clears the
            // link.
            SetRuleID(ini.readInteger(section, u"RuleID"_s, GetRuleID()));
            SetIsOuter(ini.readBool(section, u"IsOuter"_s, isOuter()));
            return loaded;
        },
        [this] { HandleException(); });
}

bool TLine_Impl::SaveToIni(const QString &fileName, const QString &section)
{
    // The base writes its part first, and the file is opened after that, so these keys join what
    // it saved. If the base fails, they are not written.
    if (!TContainerItem_Impl::SaveToIni(fileName, section))
        return false;
    try {
        IniFile ini(fileName);
        ini.writeInteger(section, u"RuleID"_s, GetRuleID());
        ini.writeString(section, u"IsOuter"_s, isOuter() ? u"1"_s : u"0"_s);
        ini.save();
        return true;
    } catch (...) {
        HandleException();
    }
    return false;
}
