/*
 * Simulates a telephone service in memory. Applications open devices and make, move and end calls,
 * while ring, sendDigits and the remote methods play the far end of the line. A request that fails
 * its checks returns an error code at once; an accepted one returns 0 and gets a request number,
 * and its outcome arrives as messages that post hands to the applications that have the device
 * open. Devices, calls and applications are guarded by m_mutex, which stays locked during
 * delivery; helpers such as post, setState and reply expect the caller to hold it.
 */
#include "SimulatedProvider.h"

#include "IniFile.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace morvane::telephony {

namespace {

// The states in which the far end can still answer or be busy; completeTransfer accepts them for
// the consultation call too.
constexpr quint32 kRingingOut = CallState::Dialing | CallState::Ringback | CallState::Proceeding;

PartyId address(const QString &number)
{
    return {PartyFlag::Address, number};
}

} // namespace

// Only a value equal to one listed state has a name; a combination of bits or an unknown one is
// shown in hexadecimal.
QString callStateName(quint32 state)
{
    static const std::pair<quint32, const char *> names[] = {
        {CallState::Idle, "idle"},
        {CallState::Offering, "offering"},
        {CallState::Accepted, "accepted"},
        {CallState::Dialtone, "dialtone"},
        {CallState::Dialing, "dialing"},
        {CallState::Ringback, "ringback"},
        {CallState::Busy, "busy"},
        {CallState::SpecialInfo, "specialinfo"},
        {CallState::Connected, "connected"},
        {CallState::Proceeding, "proceeding"},
        {CallState::OnHold, "onhold"},
        {CallState::Conferenced, "conferenced"},
        {CallState::OnHoldPendConf, "onholdpendconf"},
        {CallState::OnHoldPendTransfer, "onholdpendtransfer"},
        {CallState::Disconnected, "disconnected"},
    };
    for (const auto &[bit, name] : names)
        if (bit == state)
            return QString::fromLatin1(name);
    return u"0x%1"_s.arg(state, 0, 16);
}

// The position in the list becomes the device index that the other methods take. Devices start
// closed, with transfers set to succeed.
SimulatedProvider::SimulatedProvider(QList<SimulatedDevice> devices)
{
    for (SimulatedDevice &d : devices)
        m_devices.append({std::move(d), {}, TransferOutcome::Succeeds, {}});
}

QList<SimulatedDevice> SimulatedProvider::loadDevices(const QString &fileName, QString *error)
{
    // Checked first, so that a wrong path is told apart from a file without device sections.
    if (!QFileInfo(fileName).isFile()) {
        *error = u"the device file %1 does not exist"_s.arg(fileName);
        return {};
    }
    static const std::pair<const char *, SimulatedDevice::Fault> faults[] = {
        {"none", SimulatedDevice::Fault::None},       {"nocaps", SimulatedDevice::Fault::NoCaps},
        {"removed", SimulatedDevice::Fault::Removed}, {"incompatible", SimulatedDevice::Fault::Incompatible},
        {"refused", SimulatedDevice::Fault::Refused}, {"openfails", SimulatedDevice::Fault::OpenFails},
    };
    const ini::IniFile file(fileName);
    QList<SimulatedDevice> devices;
    // Sections are read from [Device0] upwards until one is missing, which keeps section number
    // and device index equal. A gap ends the list: of [Device0] and [Device2] only the first is
    // loaded.
    for (int i = 0;; ++i) {
        const QString section = u"Device%1"_s.arg(i);
        if (!file.sectionExists(section))
            break;
        SimulatedDevice device;
        device.name = file.readString(section, u"Name"_s);
        if (file.keyExists(section, u"Number"_s))
            device.addresses.append(file.readString(section, u"Number"_s));
        const QString fault = file.readString(section, u"Fault"_s, u"none"_s).toLower();
        bool known = false;
        for (const auto &[text, value] : faults)
            if (fault == QLatin1StringView(text)) {
                device.fault = value;
                known = true;
            }
        // One unknown fault rejects the whole file, including the devices read before it.
        if (!known) {
            *error = u"unknown fault \"%1\" in [%2] of %3"_s.arg(fault, section, fileName);
            return {};
        }
        devices.append(device);
    }
    if (devices.isEmpty())
        *error = u"%1 has no [Device0] section"_s.arg(fileName);
    return devices;
}

// The next count calls of initialize fail, each counting one off: after failInitializations(2) the
// third call gets through.
void SimulatedProvider::failInitializations(int count)
{
    std::lock_guard lock(m_mutex);
    m_failInits = count;
}

// Delivers a copy stamped with the device index, so callers need not fill that in. Sinks run
// inside the loop, so a sink must not close the device from deliver: that would change openedBy
// while it is being walked. An index out of range is ignored.
void SimulatedProvider::post(int device, const ProviderMessage &message)
{
    if (device < 0 || device >= m_devices.size())
        return;
    ProviderMessage m = message;
    m.device = device;
    for (quint32 app : m_devices[device].openedBy)
        if (auto it = m_apps.find(app); it != m_apps.end() && it->second)
            it->second->deliver(m);
}

// The state is stored before it is announced, so the message and the call agree when a sink looks.
void SimulatedProvider::setState(quint32 handle, Call &call, quint32 state, quint32 privilege)
{
    call.state = state;
    ProviderMessage m;
    m.kind = ProviderMessage::Kind::CallState;
    m.call = handle;
    m.param1 = state;
    m.param2 = privilege;
    post(call.device, m);
}

void SimulatedProvider::changeInfo(quint32 handle, Call &call, quint32 changes)
{
    ProviderMessage m;
    m.kind = ProviderMessage::Kind::CallInfo;
    m.call = handle;
    m.param1 = changes;
    post(call.device, m);
}

// Numbers the request and posts its Reply straight away. The number is written to request before
// the message goes out, because sinks get the Reply before the calling method returns. The result
// is 0 even with an error: the request was accepted, and its failure travels in param2.
quint32 SimulatedProvider::reply(int device, quint32 *request, quint32 error)
{
    *request = m_nextRequest++;
    ProviderMessage m;
    m.kind = ProviderMessage::Kind::Reply;
    m.param1 = *request;
    m.param2 = error;
    post(device, m);
    return 0;
}

SimulatedProvider::Call *SimulatedProvider::findCall(quint32 handle)
{
    auto it = m_calls.find(handle);
    return it == m_calls.end() ? nullptr : &it->second;
}

// Handles come from a running counter, so deallocating a call does not free its handle for the
// next one. The caller must still give the call its state through setState.
quint32 SimulatedProvider::newCall(int device, quint32 origin)
{
    const quint32 handle = m_nextCall++;
    Call &call = m_calls[handle];
    call.device = device;
    call.info.origin = origin;
    return handle;
}

quint32 SimulatedProvider::ring(int device, const QString &from, QString *error, const QString &called)
{
    std::lock_guard lock(m_mutex);
    if (device < 0 || device >= m_devices.size()) {
        *error = u"there is no device %1"_s.arg(device);
        return 0;
    }
    // With no application to receive the messages, nobody could answer, so no call is created.
    if (m_devices[device].openedBy.empty()) {
        *error = u"device %1 is not open"_s.arg(device);
        return 0;
    }
    const quint32 handle = newCall(device, CallOrigin::Inbound);
    Call &call = m_calls[handle];
    call.info.party(Party::Caller) = address(from);
    // Without a called number the device's first address is used, or an empty one if it has none.
    call.info.party(Party::Called) =
        address(called.isEmpty() ? m_devices[device].setup.addresses.value(0) : called);
    // The parties are filled in by now, so callInfo gives both numbers as soon as Offering is
    // announced. The information message and Ring follow it.
    setState(handle, call, CallState::Offering, Privilege::Owner);
    changeInfo(handle, call, InfoChange::Origin | InfoChange::CallerId | InfoChange::CalledId);
    ProviderMessage ringing;
    ringing.kind = ProviderMessage::Kind::Ring;
    ringing.param1 = 1;
    post(device, ringing);
    return handle;
}

// The shared check of remoteAnswer and remoteBusy. The pointer may be used only while the caller
// holds m_mutex.
SimulatedProvider::Call *SimulatedProvider::findRingingOut(quint32 handle, QString *error)
{
    Call *call = findCall(handle);
    if (!call || !(call->state & kRingingOut)) {
        *error = u"call %1 is not ringing out"_s.arg(handle);
        return nullptr;
    }
    return call;
}

bool SimulatedProvider::remoteAnswer(quint32 handle, QString *error)
{
    std::lock_guard lock(m_mutex);
    Call *call = findRingingOut(handle, error);
    if (!call)
        return false;
    // The connected party of an outgoing call is the one that was dialled; for an incoming call,
    // answer takes the caller instead.
    call->info.party(Party::Connected) = call->info.party(Party::Called);
    setState(handle, *call, CallState::Connected);
    changeInfo(handle, *call, InfoChange::ConnectedId);
    return true;
}

bool SimulatedProvider::remoteBusy(quint32 handle, QString *error)
{
    std::lock_guard lock(m_mutex);
    Call *call = findRingingOut(handle, error);
    if (!call)
        return false;
    setState(handle, *call, CallState::Busy);
    return true;
}

bool SimulatedProvider::remoteHangUp(quint32 handle, QString *error)
{
    std::lock_guard lock(m_mutex);
    Call *call = findCall(handle);
    if (!call || call->state == CallState::Idle || call->state == CallState::Disconnected) {
        *error = u"call %1 is not in progress"_s.arg(handle);
        return false;
    }
    // The call stays in m_calls as Disconnected. The application still has to drop it to Idle
    // before deallocateCall accepts it.
    setState(handle, *call, CallState::Disconnected);
    return true;
}

bool SimulatedProvider::sendDigits(quint32 handle, const QString &digits, QString *error)
{
    std::lock_guard lock(m_mutex);
    Call *call = findCall(handle);
    if (!call || call->state != CallState::Connected) {
        *error = u"call %1 is not connected"_s.arg(handle);
        return false;
    }
    static const QString allowed = u"0123456789*#ABCD"_s;
    // The whole string is checked before the first digit is posted, so a rejected one sends
    // nothing. Lower-case letters are rejected.
    if (digits.isEmpty() ||
        std::any_of(digits.begin(), digits.end(), [](QChar c) { return !allowed.contains(c); })) {
        *error = u"digits are 0-9, *, # and A-D"_s;
        return false;
    }
    // One message per digit, in order, with the character code in param1: "12#" posts 49, 50 and
    // 35.
    for (QChar c : digits) {
        ProviderMessage m;
        m.kind = ProviderMessage::Kind::Digit;
        m.call = handle;
        m.param1 = c.unicode();
        post(call->device, m);
    }
    return true;
}

bool SimulatedProvider::setTransferOutcome(int device, TransferOutcome outcome, QString *error)
{
    std::lock_guard lock(m_mutex);
    if (device < 0 || device >= m_devices.size()) {
        *error = u"there is no device %1"_s.arg(device);
        return false;
    }
    // Holds for the blind and completed transfers that follow, until it is set again.
    m_devices[device].outcome = outcome;
    return true;
}

int SimulatedProvider::withheldReplies() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const Device &d : m_devices)
        count += int(d.withheld.size());
    return count;
}

// Posts the replies that transferStopped kept back. Only the Reply goes out; the transfer is not
// made up for and the calls keep their state.
void SimulatedProvider::sendWithheldReplies()
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < m_devices.size(); ++i) {
        for (quint32 request : m_devices[i].withheld) {
            ProviderMessage m;
            m.kind = ProviderMessage::Kind::Reply;
            m.param1 = request;
            post(i, m);
        }
        m_devices[i].withheld.clear();
    }
}

QStringList SimulatedProvider::list() const
{
    std::lock_guard lock(m_mutex);
    QStringList lines;
    for (int i = 0; i < m_devices.size(); ++i) {
        const Device &d = m_devices[i];
        // The three texts go in with a single arg call, so a "%3" inside a device name is not
        // taken for a placeholder.
        lines.append(u"device %1: %2 [%3] %4"_s.arg(i).arg(d.setup.name, d.setup.addresses.join(u", "_s),
                                                           d.openedBy.empty() ? u"closed"_s : u"open"_s));
    }
    for (const auto &[handle, call] : m_calls)
        lines.append(u"call %1 on device %2: %3, from %4 to %5"_s.arg(handle)
                         .arg(call.device)
                         .arg(callStateName(call.state), call.info.party(Party::Caller).number,
                              call.info.party(Party::Called).number));
    return lines;
}

quint32 SimulatedProvider::initialize(ProviderSink *sink, quint32 *app, int *deviceCount)
{
    std::lock_guard lock(m_mutex);
    // A simulated failure leaves app and deviceCount untouched and registers no sink.
    if (m_failInits > 0) {
        --m_failInits;
        return TapiErr::ResourceUnavailable;
    }
    *app = m_nextApp++;
    m_apps[*app] = sink;
    *deviceCount = int(m_devices.size());
    return 0;
}

void SimulatedProvider::shutdown(quint32 app)
{
    std::lock_guard lock(m_mutex);
    // Taken off the devices as well, so that a device only this application had open counts as
    // closed for ring.
    for (Device &d : m_devices)
        d.openedBy.erase(app);
    m_apps.erase(app);
}

quint32 SimulatedProvider::negotiateVersion(quint32 app, int device, quint32 low, quint32 high,
                                            quint32 *version)
{
    std::lock_guard lock(m_mutex);
    if (!m_apps.contains(app))
        return TapiErr::Uninitialized;
    if (device < 0 || device >= m_devices.size())
        return TapiErr::BadDevice;
    // These three faults win over the version check. NoCaps and OpenFails pass here and take
    // effect in deviceCaps and open.
    switch (m_devices[device].setup.fault) {
    case SimulatedDevice::Fault::Removed:
        return TapiErr::NoDevice;
    case SimulatedDevice::Fault::Incompatible:
        return TapiErr::IncompatibleVersion;
    case SimulatedDevice::Fault::Refused:
        return TapiErr::ResourceUnavailable;
    default:
        break;
    }
    // The requested and the supported range must overlap; the result is then the highest version
    // in both. A request reaching beyond kHighestVersion is cut down to it.
    if (low > kHighestVersion || high < kLowestVersion)
        return TapiErr::IncompatibleVersion;
    *version = std::min(high, kHighestVersion);
    return 0;
}

quint32 SimulatedProvider::deviceCaps(quint32 app, int device, quint32 version, DeviceCaps *caps)
{
    quint32 agreed = 0;
    // Giving the version as both ends of the range asks whether exactly this one is supported. The
    // call also checks the application and the index, so the index can be used below. It locks for
    // itself, before the lock here is taken.
    if (const quint32 error = negotiateVersion(app, device, version, version, &agreed))
        return error;
    std::lock_guard lock(m_mutex);
    if (m_devices[device].setup.fault == SimulatedDevice::Fault::NoCaps)
        return TapiErr::OperationFailed;
    caps->lineName = m_devices[device].setup.name;
    caps->addresses = m_devices[device].setup.addresses;
    return 0;
}

quint32 SimulatedProvider::open(quint32 app, int device, quint32 privileges)
{
    quint32 version = 0;
    // Accepts the full supported range, so what can fail here is the application, the index or a
    // device fault.
    if (const quint32 error = negotiateVersion(app, device, kLowestVersion, kHighestVersion, &version))
        return error;
    std::lock_guard lock(m_mutex);
    if (m_devices[device].setup.fault == SimulatedDevice::Fault::OpenFails)
        return TapiErr::ResourceUnavailable;
    // At least one of the two privileges is required. Which one was given is not stored, so the
    // applications that opened a device get the same messages.
    if ((privileges & (Privilege::Owner | Privilege::Monitor)) == 0)
        return TapiErr::OperationUnavailable;
    m_devices[device].openedBy.insert(app);
    return 0;
}

void SimulatedProvider::close(quint32 app, int device)
{
    std::lock_guard lock(m_mutex);
    if (device >= 0 && device < m_devices.size())
        m_devices[device].openedBy.erase(app);
}

// Takes no lock, so the caller must hold m_mutex. The order matters: the index is tested before it
// is used to look up openedBy.
quint32 SimulatedProvider::deviceCheck(quint32 app, int device) const
{
    if (!m_apps.contains(app))
        return TapiErr::Uninitialized;
    if (device < 0 || device >= m_devices.size())
        return TapiErr::BadDevice;
    return m_devices[device].openedBy.contains(app) ? 0u : quint32(TapiErr::LineClosed);
}

// Announces Dialing and Ringback in one go, leaving the call in Ringback for remoteAnswer or
// remoteBusy. The connected party is already set to the dialled number. Through changes, makeCall
// adds the origin; dial passes 0 because the origin was announced together with the dial tone.
void SimulatedProvider::dialOut(quint32 handle, Call &call, const QString &number, quint32 changes)
{
    call.info.party(Party::Called) = address(number);
    call.info.party(Party::Connected) = address(number);
    setState(handle, call, CallState::Dialing);
    changeInfo(handle, call, changes | InfoChange::CalledId | InfoChange::ConnectedId);
    setState(handle, call, CallState::Ringback);
}

// Serves hold and unhold: the call must be in exactly the state from. The Reply is posted before
// the new state, the order the other requests keep too.
quint32 SimulatedProvider::moveCall(quint32 handle, quint32 from, quint32 to, quint32 *request)
{
    std::lock_guard lock(m_mutex);
    Call *call = findCall(handle);
    if (!call)
        return TapiErr::InvalidCall;
    if (call->state != from)
        return TapiErr::InvalidCallState;
    reply(call->device, request);
    setState(handle, *call, to);
    return 0;
}

// Applies the outcome set for the device. An empty result lets the transfer go on; a value is what
// the caller must return, 0 in both cases, since a failure is told by the Reply and a withheld
// request by nothing until sendWithheldReplies. Callers ask before they change a call, so a
// stopped transfer leaves the calls as they were.
std::optional<quint32> SimulatedProvider::transferStopped(int device, quint32 *request)
{
    switch (m_devices[device].outcome) {
    case TransferOutcome::NoReply:
        *request = m_nextRequest++;
        m_devices[device].withheld.push_back(*request);
        return 0;
    case TransferOutcome::Fails:
        return reply(device, request, TapiErr::InvalidAddress);
    case TransferOutcome::Succeeds:
        break;
    }
    return std::nullopt;
}

quint32 SimulatedProvider::makeCall(quint32 app, int device, const QString &number, quint32 *handle,
                                    quint32 *request)
{
    std::lock_guard lock(m_mutex);
    if (const quint32 error = deviceCheck(app, device))
        return error;
    *handle = newCall(device, CallOrigin::Outbound);
    Call &call = m_calls[*handle];
    reply(device, request);
    // Without a number the call stops at the dial tone and waits for dial.
    if (number.isEmpty()) {
        setState(*handle, call, CallState::Dialtone);
        changeInfo(*handle, call, InfoChange::Origin);
        return 0;
    }
    dialOut(*handle, call, number, InfoChange::Origin);
    return 0;
}

quint32 SimulatedProvider::dial(quint32 handle, const QString &number, quint32 *request)
{
    std::lock_guard lock(m_mutex);
    Call *call = findCall(handle);
    if (!call)
        return TapiErr::InvalidCall;
    if (call->state != CallState::Dialtone)
        return TapiErr::InvalidCallState;
    if (number.isEmpty())
        return TapiErr::InvalidAddress;
    reply(call->device, request);
    dialOut(handle, *call, number, 0);
    return 0;
}

quint32 SimulatedProvider::answer(quint32 handle, quint32 *request)
{
    std::lock_guard lock(m_mutex);
    Call *call = findCall(handle);
    if (!call)
        return TapiErr::InvalidCall;
    if (!(call->state & (CallState::Offering | CallState::Accepted)))
        return TapiErr::InvalidCallState;
    reply(call->device, request);
    call->info.party(Party::Connected) = call->info.party(Party::Caller);
    setState(handle, *call, CallState::Connected);
    changeInfo(handle, *call, InfoChange::ConnectedId);
    return 0;
}

quint32 SimulatedProvider::drop(quint32 handle, quint32 *request)
{
    std::lock_guard lock(m_mutex);
    Call *call = findCall(handle);
    if (!call)
        return TapiErr::InvalidCall;
    // Any other state can be dropped, Disconnected included. The call then stays known as Idle,
    // with its information, until deallocateCall.
    if (call->state == CallState::Idle)
        return TapiErr::InvalidCallState;
    reply(call->device, request);
    setState(handle, *call, CallState::Idle);
    return 0;
}

quint32 SimulatedProvider::hold(quint32 handle, quint32 *request)
{
    return moveCall(handle, CallState::Connected, CallState::OnHold, request);
}

quint32 SimulatedProvider::unhold(quint32 handle, quint32 *request)
{
    // A call held for a transfer is taken back too; its consultation call stays as it is.
    {
        // The block ends the lock before moveCall takes its own. moveCall looks the call up again,
        // so an unknown handle is reported there.
        std::lock_guard lock(m_mutex);
        Call *call = findCall(handle);
        if (call && call->state == CallState::OnHoldPendTransfer) {
            reply(call->device, request);
            setState(handle, *call, CallState::Connected);
            return 0;
        }
    }
    return moveCall(handle, CallState::OnHold, CallState::Connected, request);
}

quint32 SimulatedProvider::blindTransfer(quint32 handle, const QString &number, quint32 *request)
{
    std::lock_guard lock(m_mutex);
    Call *call = findCall(handle);
    if (!call)
        return TapiErr::InvalidCall;
    if (!(call->state & (CallState::Offering | CallState::Accepted | CallState::Connected)))
        return TapiErr::InvalidCallState;
    if (number.isEmpty())
        return TapiErr::InvalidAddress;
    // Asked only when call and number have passed, so a wrong request gets its error code whatever
    // outcome is set.
    if (const auto stopped = transferStopped(call->device, request))
        return *stopped;
    // Copied before Idle is announced, because an idle call may be deallocated.
    const QString caller = call->info.party(Party::Caller).number;
    reply(call->device, request);
    setState(handle, *call, CallState::Idle);
    // As on an exchange, the number of one of its own open devices rings there.
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].setup.addresses.contains(number) && !m_devices[i].openedBy.empty()) {
            QString unused;
            // ring locks m_mutex again on the same thread, so the mutex must be a recursive one.
            // Its error text can be ignored, as the index and the open state were just checked.
            ring(i, caller, &unused, number);
            // Only the first matching open device rings, even if several share the number.
            break;
        }
    }
    return 0;
}

quint32 SimulatedProvider::setupTransfer(quint32 handle, quint32 *consultation, quint32 *request)
{
    std::lock_guard lock(m_mutex);
    Call *call = findCall(handle);
    if (!call)
        return TapiErr::InvalidCall;
    if (call->state != CallState::Connected)
        return TapiErr::InvalidCallState;
    // newCall inserts into m_calls while call is still in use, so the container must keep its
    // elements in place.
    const int device = call->device;
    *consultation = newCall(device, CallOrigin::Outbound);
    reply(device, request);
    Call &consult = m_calls[*consultation];
    // The first call is parked before the consultation call gets its dial tone. The application
    // then uses dial on the consultation handle and ends with completeTransfer, or takes the first
    // call back with unhold.
    setState(handle, *call, CallState::OnHoldPendTransfer);
    setState(*consultation, consult, CallState::Dialtone);
    changeInfo(*consultation, consult, InfoChange::Origin);
    return 0;
}

quint32 SimulatedProvider::completeTransfer(quint32 handle, quint32 consultation, TransferMode mode,
                                            quint32 *request)
{
    std::lock_guard lock(m_mutex);
    Call *call = findCall(handle);
    Call *consult = findCall(consultation);
    if (!call || !consult)
        return TapiErr::InvalidCall;
    // The consultation call may still be ringing out, so a transfer can be completed before the
    // far end answers. At the dial tone, with no number dialled, it is refused.
    if (call->state != CallState::OnHoldPendTransfer ||
        !(consult->state & (CallState::Connected | kRingingOut)))
        return TapiErr::InvalidCallState;
    if (const auto stopped = transferStopped(call->device, request))
        return *stopped;
    reply(call->device, request);
    // Both calls end in the same state: joined for a conference, otherwise idle and ready for
    // deallocateCall.
    const quint32 state = mode == TransferMode::Conference ? CallState::Conferenced : CallState::Idle;
    setState(consultation, *consult, state);
    setState(handle, *call, state);
    return 0;
}

quint32 SimulatedProvider::setCallPrivilege(quint32 handle, quint32 privilege)
{
    std::lock_guard lock(m_mutex);
    if (!findCall(handle))
        return TapiErr::InvalidCall;
    // Only the value is checked; nothing is stored and no message goes out.
    return (privilege & (Privilege::Owner | Privilege::Monitor)) ? 0u
                                                                 : quint32(TapiErr::OperationUnavailable);
}

quint32 SimulatedProvider::callInfo(quint32 handle, CallInfo *info)
{
    std::lock_guard lock(m_mutex);
    const Call *call = findCall(handle);
    if (!call)
        return TapiErr::InvalidCall;
    *info = call->info;
    return 0;
}

quint32 SimulatedProvider::deallocateCall(quint32 handle)
{
    std::lock_guard lock(m_mutex);
    const Call *call = findCall(handle);
    if (!call)
        return TapiErr::InvalidCall;
    // The call must have been dropped or transferred away first. Once it is erased, requests with
    // its handle return InvalidCall.
    if (call->state != CallState::Idle)
        return TapiErr::InvalidCallState;
    m_calls.erase(handle);
    return 0;
}

} // namespace morvane::telephony
