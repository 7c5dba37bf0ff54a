/*
 * Turns the messages of a telephony provider into events and call objects for the lines registered
 * with a session. The provider may call deliver from its own threads; it files replies for
 * waitForReply and queues the other messages, which drain or a waiting request on the session's
 * thread passes through dispatch to each active line of that device. A request is issued first and
 * then waited for by its id, with errors and timeouts thrown as ETapiError. The session's mutex
 * guards queue, replies and line list; where locks nest, the order is session, line, call, and
 * none is held while the provider or an event handler runs.
 */
#include "TapiLine.h"

#include <QThread>

#include <atomic>
#include <chrono>

using namespace Qt::StringLiterals;

namespace morvane::telephony {

namespace {

// Serials identify lines in place of pointers: a new line may be allocated at the address of a
// freed one, but it gets another number.
std::atomic<quint64> g_nextLineSerial{1};

quint32 check(quint32 code)
{
    if (code != 0)
        throw ETapiError(code);
    return code;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Device names

QString lineDeviceName(TelephonyProvider &provider, quint32 app, int index)
{
    // Used whenever the device gives no usable name, so index 0 without capabilities reads "Line
    // Device #0" and a removed one "Line Device #0 (removed)".
    const QString fallback = u"Line Device #%1"_s.arg(index);
    quint32 version = 0;
    const quint32 refused = provider.negotiateVersion(app, index, kLowestVersion, kHighestVersion, &version);
    if (refused == TapiErr::NoDevice)
        return fallback + u" (removed)"_s;
    if (refused == TapiErr::IncompatibleVersion)
        return fallback + u" (incompatible)"_s;
    // Both values go into one arg call, so a percent sign in the error text is not taken for a
    // further placeholder.
    if (refused != 0)
        return u"%1 (%2)"_s.arg(fallback, tapiErrorText(refused));
    DeviceCaps caps;
    if (provider.deviceCaps(app, index, version, &caps) != 0 || caps.lineName.isEmpty())
        return fallback;
    return caps.lineName;
}

// Starts the provider just long enough to read the names. Devices that refuse a version stay in
// the list under a substitute name, so the position of an entry equals its device index.
DeviceList enumerateLineDevices(TelephonyProvider &provider, int attempts)
{
    DeviceList list;
    quint32 app = 0;
    int count = 0;
    // At least one attempt is made, even when `attempts` is 0 or negative. The error kept is that
    // of the last attempt; a success after failures clears it to 0.
    for (int attempt = 0; attempt < std::max(attempts, 1); ++attempt) {
        list.error = provider.initialize(nullptr, &app, &count);
        if (list.error == 0)
            break;
    }
    if (list.error != 0)
        return list;
    for (int i = 0; i < count; ++i)
        list.devices.append({i, lineDeviceName(provider, app, i)});
    provider.shutdown(app);
    return list;
}

// ---------------------------------------------------------------------------------------------------------------------
// Session

TelephonySession::TelephonySession(TelephonyProvider *provider, TelephonyClock *clock, QObject *parent)
    : QObject(parent), m_provider(provider), m_clock(clock)
{
    // Without a clock from the caller the session makes and owns a system clock. A clock that was
    // passed in stays the caller's and must outlive its use here.
    if (!m_clock) {
        m_ownClock = std::make_unique<SystemClock>();
        m_clock = m_ownClock.get();
    }
}

TelephonySession::~TelephonySession()
{
    close();
}

// Returns the provider's error instead of throwing. Opening an open session does nothing and
// succeeds; after a failure the session stays closed and can be tried again.
quint32 TelephonySession::open()
{
    if (m_open)
        return 0;
    // Events are handled on the session's own thread; opening elsewhere would hand them to a thread
    // that never asked for them.
    if (QThread::currentThread() != thread())
        return TapiErr::Uninitialized;
    int count = 0;
    quint32 app = 0;
    const quint32 error = m_provider->initialize(this, &app, &count);
    if (error != 0)
        return error;
    m_app = app;
    m_deviceCount = count;
    m_open = true;
    return 0;
}

void TelephonySession::close()
{
    if (!m_open)
        return;
    // Works on a copy because setActive takes the session's mutex itself. The lines are closed
    // before the shutdown, while the application handle they close their devices with is still
    // valid. They stay registered, only inactive.
    std::vector<TTapiLine *> lines;
    {
        std::lock_guard lock(m_mutex);
        lines = m_lines;
    }
    for (TTapiLine *line : lines)
        line->setActive(false);
    m_provider->shutdown(m_app);
    m_open = false;
    // Messages that were not handled yet are dropped, so they cannot reach a line that is
    // activated after the session opens again.
    std::lock_guard lock(m_mutex);
    m_queue.clear();
}

bool TelephonySession::isOpen() const
{
    return m_open;
}

// A closed session reports 0 devices, which makes every index out of range for setDeviceId.
int TelephonySession::deviceCount() const
{
    return m_open ? m_deviceCount : 0;
}

QString TelephonySession::deviceName(int index) const
{
    return lineDeviceName(*m_provider, m_app, index);
}

int TelephonySession::requestTimeout() const
{
    std::lock_guard lock(m_mutex);
    return m_timeoutMs;
}

void TelephonySession::setRequestTimeout(int ms)
{
    std::lock_guard lock(m_mutex);
    // A negative setting becomes 0, which means a request fails unless its reply has arrived by
    // the time the wait looks for it.
    m_timeoutMs = std::max(ms, 0);
}

// Blocks until the reply to `request` is there, then returns on result 0 and throws any other
// result. A negative `timeoutMs` takes the session's timeout. On the session's thread the wait
// also runs event handlers, so lines and calls may be closed or freed by the time it returns;
// callers look them up again.
void TelephonySession::waitForReply(quint32 request, int timeoutMs)
{
    const bool eventThread = QThread::currentThread() == thread();
    std::unique_lock lock(m_mutex);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? m_timeoutMs : timeoutMs);
    for (;;) {
        // Looked for before the deadline is tested, so a reply that arrives at the last moment
        // still counts.
        if (auto it = m_replies.find(request); it != m_replies.end()) {
            const quint32 result = it->second;
            m_replies.erase(it);
            lock.unlock();
            check(result);
            return;
        }
        if (eventThread && !m_queue.empty()) {
            // The thread that handles events keeps handling them while its own request waits.
            const ProviderMessage message = m_queue.front();
            m_queue.pop_front();
            // Unlocked for the dispatch, since it takes the same mutex and its handlers may issue
            // and wait for requests of their own. The queue and the replies can both have changed
            // afterwards, hence the fresh start of the loop.
            lock.unlock();
            dispatch(message);
            lock.lock();
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Marks the id so that deliver discards a late reply instead of storing it for nobody.
            // The timeout ends only the wait: the provider may still carry the request out.
            m_abandoned.insert(request);
            throw ETapiError(TapiErr::OperationFailed);
        }
        m_changed.wait_until(lock, deadline);
    }
}

// For a request whose result nobody wants. The reply may have come already, in which case it is
// removed; otherwise the id is marked and deliver drops the reply when it comes.
void TelephonySession::abandonReply(quint32 request)
{
    std::lock_guard lock(m_mutex);
    if (m_replies.erase(request) == 0)
        m_abandoned.insert(request);
}

// May be called from any thread of the provider, so it stores and wakes but runs no handler.
// Replies go past the queue, which lets a thread other than the session's collect its result while
// events are still pending.
void TelephonySession::deliver(const ProviderMessage &message)
{
    std::lock_guard lock(m_mutex);
    if (message.kind == ProviderMessage::Kind::Reply) {
        // An id found among the abandoned ones is used up here and its reply goes no further.
        if (m_abandoned.erase(message.param1) == 0) {
            m_replies[message.param1] = message.param2;
            // Replies to requests of other applications of the provider are never collected.
            if (m_replies.size() > kMaxUnclaimedReplies)
                m_replies.erase(m_replies.begin());
        }
        // Every waiter is woken because they share one condition; each looks for its own id and
        // sleeps again if it is not there.
        m_changed.notify_all();
        return;
    }
    // The call exists for the lines at once, so a request that made it finds it before its events run.
    if (message.kind == ProviderMessage::Kind::CallState)
        for (TTapiLine *line : m_lines)
            if (line->m_active && line->m_device == message.device)
                line->ensureCall(message.call);
    m_queue.push_back(message);
    m_changed.notify_all();
    // One queued drain serves any number of messages: ten that arrive before it runs cost a single
    // wake-up.
    if (!m_wakePosted) {
        m_wakePosted = true;
        QMetaObject::invokeMethod(this, &TelephonySession::drain, Qt::QueuedConnection);
    }
}

void TelephonySession::drain()
{
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the queue is emptied. A message that arrives later posts a new wake-up,
        // so none is left behind if the loop has just found the queue empty.
        m_wakePosted = false;
    }
    for (;;) {
        ProviderMessage message;
        {
            // Takes one message at a time rather than the whole queue, because a handler that
            // waits for a request goes on with the same queue. Messages are thus taken in the
            // order of arrival even when handling nests.
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return;
            message = m_queue.front();
            m_queue.pop_front();
        }
        dispatch(message);
    }
}

void TelephonySession::dispatch(const ProviderMessage &message)
{
    // The receivers are fixed before the first handler runs, so a line that a handler activates
    // does not get this message.
    std::vector<quint64> serials;
    {
        std::lock_guard lock(m_mutex);
        for (TTapiLine *line : m_lines)
            if (line->m_active && line->m_device == message.device)
                serials.push_back(line->m_serial);
    }
    // A handler may close or free a line; each is looked up again.
    for (quint64 serial : serials)
        if (TTapiLine *line = findLine(serial); line && line->m_active)
            line->handle(message);
}

void TelephonySession::addLine(TTapiLine *line)
{
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
}

void TelephonySession::removeLine(TTapiLine *line)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_lines, line);
}

// The lock ends with the function; the pointer is good only as long as the line is not freed, so
// it is fetched anew after anything that can run handlers.
TTapiLine *TelephonySession::findLine(quint64 serial) const
{
    std::lock_guard lock(m_mutex);
    for (TTapiLine *line : m_lines)
        if (line->m_serial == serial)
            return line;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------------------------
// Call

TTapiCall::TTapiCall(TelephonySession *session, quint64 line, int device, quint32 handle)
    : m_session(session), m_line(line), m_device(device), m_handle(handle)
{}

// Becomes 0 once the call has left its line, while holders of the object can still read what it
// last knew.
quint32 TTapiCall::handle() const
{
    std::lock_guard lock(m_mutex);
    return m_handle;
}

quint32 TTapiCall::state() const
{
    std::lock_guard lock(m_mutex);
    return m_state;
}

// The current state is added only after its events have run. In a handler for a Disconnected call
// that was connected, wasConnected() is true, but statesSeen() lacks Disconnected unless it
// occurred before.
quint32 TTapiCall::statesSeen() const
{
    std::lock_guard lock(m_mutex);
    return m_statesSeen;
}

quint32 TTapiCall::origin() const
{
    std::lock_guard lock(m_mutex);
    return m_origin;
}

quint32 TTapiCall::originsSeen() const
{
    std::lock_guard lock(m_mutex);
    return m_originsSeen;
}

bool TTapiCall::alive() const
{
    std::lock_guard lock(m_mutex);
    return m_alive;
}

QDateTime TTapiCall::beginTime() const
{
    std::lock_guard lock(m_mutex);
    return m_begin;
}

QDateTime TTapiCall::endTime() const
{
    std::lock_guard lock(m_mutex);
    return m_end;
}

PartyId TTapiCall::party(Party p) const
{
    std::lock_guard lock(m_mutex);
    return m_info.party(p);
}

// Empty unless the party's flags say that it has an address, whatever text the number field holds.
QString TTapiCall::partyNumber(Party p) const
{
    const PartyId id = party(p);
    return (id.flags & PartyFlag::Address) ? id.number : QString();
}

// Picks the party at the far end by the current state. While the call is offered or dialled the
// answer is fixed, even if nothing is known about that party. Once it has been connected, the
// connected party comes first, then the caller or called party by direction. An outgoing connected
// call with only the called address known gives Called; an idle call gives none.
std::optional<Party> TTapiCall::remoteParty() const
{
    constexpr quint32 known = PartyFlag::Blocked | PartyFlag::Name | PartyFlag::Address | PartyFlag::Partial;
    const quint32 s = state();
    if (s & (CallState::Offering | CallState::Accepted))
        return Party::Caller;
    if (s & (CallState::Connected | CallState::OnHold | CallState::Conferenced | CallState::OnHoldPendConf |
             CallState::OnHoldPendTransfer | CallState::Disconnected)) {
        if (party(Party::Connected).flags & known)
            return Party::Connected;
        if (isIncoming() && (party(Party::Caller).flags & known))
            return Party::Caller;
        if (isOutgoing() && (party(Party::Called).flags & known))
            return Party::Called;
        return std::nullopt;
    }
    if (s & (CallState::Dialing | CallState::Ringback | CallState::Busy | CallState::Proceeding))
        return Party::Called;
    return std::nullopt;
}

QString TTapiCall::digitsReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_digits;
}

QString TTapiCall::note(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_notes.value(name);
}

// An empty value removes the note; note() cannot tell an empty note from a missing one.
void TTapiCall::setNote(const QString &name, const QString &value)
{
    std::lock_guard lock(m_mutex);
    if (value.isEmpty())
        m_notes.remove(name);
    else
        m_notes.insert(name, value);
}

// Decides by the origin when it is known and by the states otherwise. The Unknown and Unavailable
// bits win over the rest: origin Unknown with Ringback among the states counts as outgoing, while
// a plain Inbound origin does not, whatever the states.
bool TTapiCall::outgoingTest(quint32 origin, quint32 states)
{
    if (origin == 0 || (origin & (CallOrigin::Unknown | CallOrigin::Unavailable)))
        return states &
               (CallState::Dialtone | CallState::Dialing | CallState::Ringback | CallState::Proceeding);
    return origin & CallOrigin::Outbound;
}

bool TTapiCall::incomingTest(quint32 origin, quint32 states)
{
    if (origin == 0 || (origin & (CallOrigin::Unknown | CallOrigin::Unavailable)))
        return states & (CallState::Offering | CallState::Accepted);
    return origin & (CallOrigin::Internal | CallOrigin::External | CallOrigin::Inbound);
}

// Needs a handle and a state other than idle or held. A Disconnected call still counts as active
// until it goes idle, and a call without any state yet does not.
bool TTapiCall::isActive() const
{
    std::lock_guard lock(m_mutex);
    constexpr quint32 held = CallState::OnHold | CallState::OnHoldPendConf | CallState::OnHoldPendTransfer;
    return m_handle != 0 && (m_state & ~(held | CallState::Idle)) != 0 && (m_state & held) == 0;
}

bool TTapiCall::isOutgoing() const
{
    std::lock_guard lock(m_mutex);
    return outgoingTest(m_origin, m_statesSeen);
}

bool TTapiCall::isIncoming() const
{
    std::lock_guard lock(m_mutex);
    return incomingTest(m_origin, m_statesSeen);
}

bool TTapiCall::wasOutgoing() const
{
    std::lock_guard lock(m_mutex);
    return outgoingTest(m_originsSeen, m_statesSeen);
}

bool TTapiCall::wasIncoming() const
{
    std::lock_guard lock(m_mutex);
    return incomingTest(m_originsSeen, m_statesSeen);
}

bool TTapiCall::isConnected() const
{
    return state() & (CallState::Connected | CallState::Conferenced);
}

bool TTapiCall::wasConnected() const
{
    return statesSeen() & CallState::Connected;
}

bool TTapiCall::isOffering() const
{
    return state() & CallState::Offering;
}

bool TTapiCall::wasOffering() const
{
    return statesSeen() & CallState::Offering;
}

bool TTapiCall::isHeld() const
{
    return state() & (CallState::OnHold | CallState::OnHoldPendConf | CallState::OnHoldPendTransfer);
}

bool TTapiCall::wasHeld() const
{
    return statesSeen() & (CallState::OnHold | CallState::OnHoldPendConf | CallState::OnHoldPendTransfer);
}

bool TTapiCall::isDialing() const
{
    return state() & (CallState::Dialing | CallState::Ringback | CallState::Proceeding);
}

bool TTapiCall::wasDialing() const
{
    return statesSeen() & (CallState::Dialing | CallState::Ringback | CallState::Proceeding);
}

bool TTapiCall::isBusy() const
{
    return state() & CallState::Busy;
}

bool TTapiCall::wasBusy() const
{
    return statesSeen() & CallState::Busy;
}

// Throws when the session is gone or closed, so no request reaches a provider that has been shut
// down.
TelephonyProvider &TTapiCall::provider() const
{
    if (!m_session || !m_session->isOpen())
        throw ETapiError(TapiErr::Uninitialized);
    return *m_session->provider();
}

// The common path of the requests: the provider either refuses at once, which throws here, or
// hands back an id whose reply is then awaited. A call that has left its line throws InvalidCall
// before the provider is asked.
void TTapiCall::request(const std::function<quint32(TelephonyProvider &, quint32, quint32 *)> &issue,
                        int timeoutMs)
{
    const quint32 h = handle();
    if (h == 0)
        throw ETapiError(TapiErr::InvalidCall);
    quint32 id = 0;
    check(issue(provider(), h, &id));
    m_session->waitForReply(id, timeoutMs);
}

void TTapiCall::answer()
{
    request([](TelephonyProvider &p, quint32 h, quint32 *r) { return p.answer(h, r); });
}

void TTapiCall::dial(const QString &number)
{
    request([&number](TelephonyProvider &p, quint32 h, quint32 *r) { return p.dial(h, number, r); });
}

void TTapiCall::drop()
{
    request([](TelephonyProvider &p, quint32 h, quint32 *r) { return p.drop(h, r); });
}

void TTapiCall::hold()
{
    request([](TelephonyProvider &p, quint32 h, quint32 *r) { return p.hold(h, r); });
}

void TTapiCall::unhold()
{
    request([](TelephonyProvider &p, quint32 h, quint32 *r) { return p.unhold(h, r); });
}

// Takes its own timeout, as the reply may depend on the far end. When it passes, OperationFailed
// is thrown although the transfer may yet succeed.
void TTapiCall::blindTransfer(const QString &number, int timeoutMs)
{
    request([&number](TelephonyProvider &p, quint32 h, quint32 *r) { return p.blindTransfer(h, number, r); },
            timeoutMs);
}

std::shared_ptr<TTapiCall> TTapiCall::setupTransfer()
{
    quint32 consultation = 0;
    TTapiLine *line = nullptr;
    request([&](TelephonyProvider &p, quint32 h, quint32 *r) {
        const quint32 error = p.setupTransfer(h, &consultation, r);
        // Known to the line before its first event can run.
        if (error == 0 && consultation != 0 && (line = m_session->findLine(m_line)))
            line->ensureCall(consultation);
        return error;
    });
    if (consultation == 0)
        return nullptr;
    // Looked up again by serial because handlers that ran during the wait may have closed or freed
    // the line. The result is then null, even though the request succeeded.
    line = m_session->findLine(m_line);
    std::shared_ptr<TTapiCall> call = line ? line->call(consultation) : nullptr;
    if (call)
        call->loadInfo();
    return call;
}

void TTapiCall::completeTransfer(const TTapiCall &consultation, TransferMode mode)
{
    // Both handles are checked before anything is sent: this one is the held call, the other its
    // consultation, and either may have left its line meanwhile.
    const quint32 other = consultation.handle();
    if (other == 0)
        throw ETapiError(TapiErr::InvalidCall);
    request(
        [&](TelephonyProvider &p, quint32 h, quint32 *r) { return p.completeTransfer(h, other, mode, r); });
}

void TTapiCall::setPrivilege(quint32 privilege)
{
    const quint32 h = handle();
    if (h == 0)
        throw ETapiError(TapiErr::InvalidCall);
    check(provider().setCallPrivilege(h, privilege));
}

// Refreshes the cached party data. If the provider gives none, the earlier data stays. The origin
// is replaced, while originsSeen gathers every origin reported so far.
void TTapiCall::loadInfo()
{
    const quint32 h = handle();
    if (h == 0 || !m_session)
        return;
    CallInfo info;
    if (m_session->provider()->callInfo(h, &info) != 0)
        return;
    std::lock_guard lock(m_mutex);
    m_info = info;
    m_origin = info.origin;
    m_originsSeen |= info.origin;
}

// ---------------------------------------------------------------------------------------------------------------------
// Line

TTapiLine::TTapiLine(TelephonySession *session) : m_session(session), m_serial(g_nextLineSerial++) {}

// Unregistering closes the device and takes the line out of the session, so later dispatches no
// longer find it.
TTapiLine::~TTapiLine()
{
    *m_token = false;
    setRegistered(false);
}

void TTapiLine::setRegistered(bool on)
{
    if (on == m_registered)
        return;
    // The order matters: closing needs the device index that selectDevice(-1) clears. The device
    // name is kept for the next registration.
    if (!on) {
        setActive(false);
        m_session->removeLine(this);
        m_registered = false;
        selectDevice(-1);
        return;
    }
    if (!m_session->isOpen())
        check(m_session->open());
    m_session->addLine(this);
    m_registered = true;
    // The device is found again by name, since its index can differ after the provider restarts.
    // With equal names the first one wins; without a match none is selected.
    if (!m_deviceName.isEmpty())
        for (int i = 0; i < m_session->deviceCount(); ++i)
            if (m_session->deviceName(i) == m_deviceName) {
                selectDevice(i);
                break;
            }
}

// Closes the line first, because its open device is about to change. A bad index leaves no device
// selected and throws.
void TTapiLine::setDeviceId(int index)
{
    setActive(false);
    if (!m_registered || index < 0 || index >= m_session->deviceCount()) {
        selectDevice(-1);
        throw ETapiError(TapiErr::BadDevice);
    }
    selectDevice(index);
    m_deviceName = m_session->deviceName(index);
}

void TTapiLine::selectDevice(int index)
{
    // Provider threads read the device when they hand messages to the lines.
    std::lock_guard lock(m_session->m_mutex);
    m_device = index;
}

// Opens or closes the selected device. If the version or the open is refused, the exception leaves
// the line inactive.
void TTapiLine::setActive(bool on)
{
    if (on == m_active)
        return;
    TelephonyProvider &provider = *m_session->provider();
    if (on) {
        if (!m_registered || !m_session->isOpen())
            throw ETapiError(TapiErr::Uninitialized);
        if (m_device < 0)
            throw ETapiError(TapiErr::BadDevice);
        quint32 version = 0;
        check(
            provider.negotiateVersion(m_session->app(), m_device, kLowestVersion, kHighestVersion, &version));
        check(provider.open(m_session->app(), m_device, privileges()));
        // From here on deliver and dispatch include this line. A message that came in during the
        // open is still queued and reaches the line if it is dispatched after this.
        std::lock_guard lock(m_session->m_mutex);
        m_active = true;
        return;
    }
    {
        // Cleared first so that deliver adds no more calls. If the calls were cleared before this,
        // a message from a provider thread could put a new one in the emptied list.
        std::lock_guard lock(m_session->m_mutex);
        m_active = false;
    }
    if (m_session->isOpen())
        provider.close(m_session->app(), m_device);
    clearCalls();
}

// Asks the provider anew on each call and needs a selected device but not an active line. Any
// failure gives an empty list.
QStringList TTapiLine::addresses() const
{
    if (m_device < 0 || !m_session->isOpen())
        return {};
    TelephonyProvider &provider = *m_session->provider();
    quint32 version = 0;
    DeviceCaps caps;
    if (provider.negotiateVersion(m_session->app(), m_device, kLowestVersion, kHighestVersion, &version) !=
            0 ||
        provider.deviceCaps(m_session->app(), m_device, version, &caps) != 0)
        return {};
    return caps.addresses;
}

std::vector<std::shared_ptr<TTapiCall>> TTapiLine::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::shared_ptr<TTapiCall> TTapiLine::call(quint32 handle) const
{
    if (handle == 0)
        return nullptr;
    std::lock_guard lock(m_mutex);
    for (const std::shared_ptr<TTapiCall> &c : m_calls)
        if (c->handle() == handle)
            return c;
    return nullptr;
}

int TTapiLine::callCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_calls.size());
}

std::shared_ptr<TTapiCall> TTapiLine::makeCall(const QString &number)
{
    if (!m_active)
        throw ETapiError(TapiErr::LineClosed);
    quint32 handle = 0;
    quint32 id = 0;
    check(m_session->provider()->makeCall(m_session->app(), m_device, number, &handle, &id));
    // The call is listed before the wait, during which its first events can run. If deliver has
    // already added it, ensureCall returns that same object.
    if (handle != 0)
        ensureCall(handle);
    m_session->waitForReply(id);
    // Null when the provider gave no handle or the call went away during the wait.
    std::shared_ptr<TTapiCall> made = call(handle);
    if (made)
        made->loadInfo();
    return made;
}

void TTapiLine::setEventHandler(EventHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

// Finds or adds in one locked step, since provider threads and the session's thread may both meet
// a new handle first. There is thus one object per handle in the list.
std::shared_ptr<TTapiCall> TTapiLine::ensureCall(quint32 handle)
{
    std::lock_guard lock(m_mutex);
    for (const std::shared_ptr<TTapiCall> &c : m_calls)
        if (c->handle() == handle)
            return c;
    m_calls.push_back(std::make_shared<TTapiCall>(m_session, m_serial, m_device, handle));
    return m_calls.back();
}

void TTapiLine::removeCall(quint32 handle)
{
    std::shared_ptr<TTapiCall> gone;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_calls.begin(); it != m_calls.end(); ++it)
            if ((*it)->handle() == handle) {
                gone = *it;
                m_calls.erase(it);
                break;
            }
    }
    if (gone) {
        std::lock_guard lock(gone->m_mutex);
        // Code that still holds the object sees handle 0 and its requests throw InvalidCall,
        // instead of acting on a handle the provider may give out again.
        gone->m_handle = 0;
    }
}

// Lets go of all calls without any events: no CallEnd or CallDeallocate is sent when a line is
// closed.
void TTapiLine::clearCalls()
{
    std::vector<std::shared_ptr<TTapiCall>> gone;
    {
        std::lock_guard lock(m_mutex);
        gone.swap(m_calls);
    }
    for (const std::shared_ptr<TTapiCall> &c : gone) {
        std::lock_guard lock(c->m_mutex);
        c->m_handle = 0;
    }
}

// Runs the handler and tells whether the line can go on. On false the caller must return without
// touching a member, as the line may no longer exist; the token is a local copy for that reason.
bool TTapiLine::emitEvent(LineEvent event, quint32 value)
{
    const std::weak_ptr<bool> token = m_token;
    EventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the handler runs unlocked: it may call back into the line, or replace
        // itself through setEventHandler.
        handler = m_handler;
    }
    if (handler)
        handler(event, value);
    // The handler may have closed or freed this line.
    return !token.expired() && *token.lock() && m_active;
}

void TTapiLine::handle(const ProviderMessage &message)
{
    using Kind = ProviderMessage::Kind;
    switch (message.kind) {
    case Kind::CallState:
        handleCallState(message);
        return;
    case Kind::CallInfo:
        handleCallInfo(message);
        return;
    case Kind::Ring:
        // Ring carries the message's parameter as its value; the other events here carry the call
        // handle.
        emitEvent(LineEvent::Ring, message.param1);
        return;
    case Kind::Digit:
        if (std::shared_ptr<TTapiCall> c = call(message.call)) {
            {
                std::lock_guard lock(c->m_mutex);
                // Stored before the event, so the handler already finds the new digit at the end
                // of digitsReceived().
                c->m_digits += QChar(char16_t(message.param1));
            }
            emitEvent(LineEvent::Digit, message.call);
        }
        return;
    case Kind::Digits:
        emitEvent(LineEvent::Digits, message.call);
        return;
    case Kind::Generate:
        emitEvent(LineEvent::Generate, message.call);
        return;
    case Kind::MediaMode:
        emitEvent(LineEvent::MediaMode, message.call);
        return;
    case Kind::Silence:
        emitEvent(LineEvent::Silence, message.call);
        return;
    case Kind::Tone:
        emitEvent(LineEvent::Tone, message.call);
        return;
    case Kind::Reply:
        return;
    }
}

// Sends the events of a state change in a fixed order: NewCall once, CallState, the state's own
// event if it has one, CallPrivilege, then CallBegin or CallEnd. The first Offering of a call thus
// gives NewCall before CallState and ends with CallBegin. Each step stops if a handler has closed
// the line.
void TTapiLine::handleCallState(const ProviderMessage &message)
{
    const quint32 handle = message.call;
    const quint32 state = message.param1;
    const std::shared_ptr<TTapiCall> c = ensureCall(handle);
    bool announce = false;
    {
        std::lock_guard lock(c->m_mutex);
        // A flag is needed because the object is usually older than its first event: deliver or
        // makeCall has already listed it. During NewCall, state() still gives the value from
        // before this message.
        announce = !c->m_announced;
        c->m_announced = true;
    }
    if (announce) {
        c->loadInfo();
        if (!emitEvent(LineEvent::NewCall, handle))
            return;
    }
    bool began = false;
    bool ended = false;
    {
        const QDateTime now = m_session->clock()->now();
        std::lock_guard lock(c->m_mutex);
        c->m_state = state;
        // A call begins with its first state other than Idle and ends with the Idle that follows.
        // A repeated Idle, or Idle as the very first state, gives neither event and leaves the
        // times alone.
        if (!c->m_alive && state != CallState::Idle) {
            c->m_alive = true;
            c->m_begin = now;
            began = true;
        } else if (c->m_alive && state == CallState::Idle) {
            c->m_alive = false;
            c->m_end = now;
            ended = true;
        }
    }
    if (!emitEvent(LineEvent::CallState, handle))
        return;
    LineEvent event;
    if (stateEvent(state, &event) && !emitEvent(event, handle))
        return;
    if (message.param2 != 0 && !emitEvent(LineEvent::CallPrivilege, handle))
        return;
    if (began && !emitEvent(LineEvent::CallBegin, handle))
        return;
    if (ended && !emitEvent(LineEvent::CallEnd, handle))
        return;
    {
        std::lock_guard lock(c->m_mutex);
        c->m_statesSeen |= state;
    }
    finishLater(handle, state);
}

// Tidies up calls nobody finishes: after the delay a Disconnected call is dropped and an Idle one
// is deallocated. Other states start no timer.
void TTapiLine::finishLater(quint32 handle, quint32 state)
{
    if (state != CallState::Idle && state != CallState::Disconnected)
        return;
    const std::weak_ptr<bool> token = m_token;
    m_session->clock()->callAfter(TelephonySession::kAutoFinishDelayMs, m_session,
                                  [this, token, handle, state] {
                                      // The token is tested first, since the line may have been
                                      // freed during the delay and m_active could not be read
                                      // then.
                                      if (token.expired() || !m_active)
                                          return;
                                      const std::shared_ptr<TTapiCall> c = call(handle);
                                      // Acts only if the state is still the one that started the
                                      // timer. When Disconnected turns to Idle within the delay,
                                      // the first timer does nothing and the one started by Idle
                                      // deallocates.
                                      if (!c || c->state() != state)
                                          return;
                                      TelephonyProvider &provider = *m_session->provider();
                                      if (state == CallState::Disconnected) {
                                          quint32 id = 0;
                                          // Nobody waits for this drop, so its reply is given up.
                                          // The Idle that may follow starts its own timer.
                                          if (provider.drop(handle, &id) == 0)
                                              m_session->abandonReply(id);
                                          return;
                                      }
                                      provider.deallocateCall(handle);
                                      removeCall(handle);
                                      // Sent after the removal: call(handle) no longer finds the
                                      // call, and the handle serves only as an identifier.
                                      emitEvent(LineEvent::CallDeallocate, handle);
                                  });
}

// Unlike a state change, this adds no call: changes for an unknown handle are ignored. The data is
// loaded before the events, so handlers read the new values.
void TTapiLine::handleCallInfo(const ProviderMessage &message)
{
    const std::shared_ptr<TTapiCall> c = call(message.call);
    if (!c)
        return;
    c->loadInfo();
    const quint32 changes = message.param1;
    if (!emitEvent(LineEvent::CallInfo, message.call))
        return;
    static constexpr std::pair<quint32, LineEvent> parties[] = {
        {InfoChange::CallerId, LineEvent::CallerID},
        {InfoChange::CalledId, LineEvent::CalledID},
        {InfoChange::ConnectedId, LineEvent::ConnectedID},
        {InfoChange::RedirectingId, LineEvent::RedirectingID},
        {InfoChange::RedirectionId, LineEvent::RedirectionID},
    };
    // One message can announce several parties: with CallerId and CalledId set, CallInfo is
    // followed by CallerID and CalledID, in table order.
    for (const auto &[bit, event] : parties)
        if ((changes & bit) && !emitEvent(event, message.call))
            return;
}

} // namespace morvane::telephony
