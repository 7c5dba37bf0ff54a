/*
 * Turns the numeric codes of the telephony layer into readable or usable values: error codes into
 * sentences, line events into names, call states into events. ETapiError builds its message from
 * the error text when it is constructed. The functions share no mutable state, so they need no
 * order of calls. A value outside the known set falls back to the hex code, a null name or false.
 */
#include "TapiTypes.h"

using namespace Qt::StringLiterals;

namespace morvane::telephony {

QString tapiErrorText(quint32 code)
{
    switch (code) {
    case TapiErr::BadDevice:
        return u"There is no line device with this index"_s;
    case TapiErr::IncompatibleVersion:
        return u"The device does not support a compatible version"_s;
    case TapiErr::InvalidCall:
        return u"The call is not valid"_s;
    case TapiErr::InvalidCallState:
        return u"The call is not in a state that allows this request"_s;
    case TapiErr::InvalidAddress:
        return u"The number was refused"_s;
    case TapiErr::LineClosed:
        return u"The line device is not open"_s;
    case TapiErr::NoDevice:
        return u"The device has been removed"_s;
    case TapiErr::Uninitialized:
        return u"Telephony is not initialised"_s;
    case TapiErr::ResourceUnavailable:
        return u"The device is not available"_s;
    case TapiErr::OperationFailed:
        return u"The operation failed"_s;
    case TapiErr::OperationUnavailable:
        return u"The device does not offer this operation"_s;
    default:
        // Padded to eight hex digits, so code 0x5 reads "Telephony error 0x00000005".
        return u"Telephony error 0x%1"_s.arg(uint(code), 8, 16, QChar(u'0'));
    }
}

// BadDevice gives "There is no line device with this index (0x80000002)". The text is inserted
// first, so it must hold no place marker such as %2, which the second arg() would fill too.
ETapiError::ETapiError(quint32 code)
    : Error(u"%1 (0x%2)"_s.arg(tapiErrorText(code)).arg(uint(code), 8, 16, QChar(u'0'))), m_code(code)
{}

QString lineEventName(LineEvent event)
{
    // Indexed by the enumerator's value, so the order must match LineEvent exactly: Ring is 27 and
    // names[27] is "Ring". An event added to one must go to the same place in the other.
    static const char *const names[] = {
        "Accepted",     "Busy",          "CallBegin",     "CallDeallocate", "CalledID",    "CallEnd",
        "CallerID",     "CallInfo",      "CallPrivilege", "CallState",      "Conferenced", "Connected",
        "ConnectedID",  "Dialing",       "Dialtone",      "Disconnected",   "Generate",    "Hold",
        "HoldPendConf", "Idle",          "MediaMode",     "NewCall",        "Offering",    "PendTransfer",
        "Proceeding",   "RedirectingID", "RedirectionID", "Ring",           "Ringback",    "Silence",
        "SpecialInfo",  "Tone",          "Digit",         "Digits"};
    const int i = int(event);
    // The range check covers integers cast to LineEvent; 34 is one past Digits and gives a null
    // string.
    return i >= 0 && i < int(std::size(names)) ? QString::fromLatin1(names[i]) : QString();
}

// Matches one exact state bit, not a mask: Connected | Proceeding (0x300) returns false. On false,
// *event is left as it was, so callers must test the result first.
bool stateEvent(quint32 state, LineEvent *event)
{
    switch (state) {
    case CallState::Idle:
        *event = LineEvent::Idle;
        return true;
    case CallState::Offering:
        *event = LineEvent::Offering;
        return true;
    case CallState::Accepted:
        *event = LineEvent::Accepted;
        return true;
    case CallState::Dialtone:
        *event = LineEvent::Dialtone;
        return true;
    case CallState::Dialing:
        *event = LineEvent::Dialing;
        return true;
    case CallState::Ringback:
        *event = LineEvent::Ringback;
        return true;
    case CallState::Busy:
        *event = LineEvent::Busy;
        return true;
    case CallState::SpecialInfo:
        *event = LineEvent::SpecialInfo;
        return true;
    case CallState::Connected:
        *event = LineEvent::Connected;
        return true;
    case CallState::Proceeding:
        *event = LineEvent::Proceeding;
        return true;
    case CallState::OnHold:
        *event = LineEvent::Hold;
        return true;
    case CallState::Conferenced:
        *event = LineEvent::Conferenced;
        return true;
    case CallState::OnHoldPendConf:
        *event = LineEvent::HoldPendConf;
        return true;
    case CallState::OnHoldPendTransfer:
        *event = LineEvent::PendTransfer;
        return true;
    case CallState::Disconnected:
        *event = LineEvent::Disconnected;
        return true;
    default:
        return false;
    }
}

} // namespace morvane::telephony
