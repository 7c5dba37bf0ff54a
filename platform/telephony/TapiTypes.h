#pragma once

#include "Error.h"

#include <QString>

#include <array>
#include <stdexcept>

// The vocabulary of the telephony layer: call states, origins and party flags keep the bit values
// that the server's call model and its logs use.
namespace morvane::telephony {

namespace CallState {
enum : quint32 {
    Idle = 0x1,
    Offering = 0x2,
    Accepted = 0x4,
    Dialtone = 0x8,
    Dialing = 0x10,
    Ringback = 0x20,
    Busy = 0x40,
    SpecialInfo = 0x80,
    Connected = 0x100,
    Proceeding = 0x200,
    OnHold = 0x400,
    Conferenced = 0x800,
    OnHoldPendConf = 0x1000,
    OnHoldPendTransfer = 0x2000,
    Disconnected = 0x4000,
};
}

namespace CallOrigin {
enum : quint32 {
    Outbound = 0x1,
    Internal = 0x2,
    External = 0x4,
    Unknown = 0x10,
    Unavailable = 0x20,
    Inbound = 0x80,
};
}

namespace PartyFlag {
enum : quint32 {
    Blocked = 0x1,
    OutOfArea = 0x2,
    Name = 0x4,
    Address = 0x8,
    Partial = 0x10,
    Unknown = 0x20,
    Unavailable = 0x40,
};
}

namespace Privilege {
enum : quint32 { None = 0x1, Monitor = 0x2, Owner = 0x4 };
}

enum class TransferMode : quint32 { Transfer = 1, Conference = 2 };

// Error codes of failed requests. OperationFailed is also what a request whose reply never came ends with.
namespace TapiErr {
enum : quint32 {
    BadDevice = 0x80000002,
    IncompatibleVersion = 0x8000000C,
    InvalidCall = 0x80000018,
    InvalidCallState = 0x8000001C,
    InvalidAddress = 0x80000021,
    LineClosed = 0x8000002B,
    NoDevice = 0x80000040,
    Uninitialized = 0x80000041,
    ResourceUnavailable = 0x80000047,
    OperationFailed = 0x80000048,
    OperationUnavailable = 0x80000049,
};
}

QString tapiErrorText(quint32 code);

class ETapiError : public morvane::Error
{
public:
    explicit ETapiError(quint32 code);
    quint32 code() const { return m_code; }

private:
    quint32 m_code;
};

// The events of a line, numbered as the call-event enumeration of the call-centre interface.
enum class LineEvent : int {
    Accepted,
    Busy,
    CallBegin,
    CallDeallocate,
    CalledID,
    CallEnd,
    CallerID,
    CallInfo,
    CallPrivilege,
    CallState,
    Conferenced,
    Connected,
    ConnectedID,
    Dialing,
    Dialtone,
    Disconnected,
    Generate,
    Hold,
    HoldPendConf,
    Idle,
    MediaMode,
    NewCall,
    Offering,
    PendTransfer,
    Proceeding,
    RedirectingID,
    RedirectionID,
    Ring,
    Ringback,
    Silence,
    SpecialInfo,
    Tone,
    Digit,
    Digits,
};

QString lineEventName(LineEvent event);

// The event that a call state raises; false for a state without one.
bool stateEvent(quint32 state, LineEvent *event);

// The parties of a call, in the order of their numbers in the call information.
enum class Party { Caller, Called, Connected, Redirection, Redirecting };
constexpr int kPartyCount = 5;

struct PartyId
{
    quint32 flags = 0;
    QString number;
    bool operator==(const PartyId &) const = default;
};

// What a provider reports of a call besides its state.
struct CallInfo
{
    quint32 origin = 0;
    std::array<PartyId, kPartyCount> parties;
    PartyId &party(Party p) { return parties[size_t(p)]; }
    const PartyId &party(Party p) const { return parties[size_t(p)]; }
};

// Which parts of the call information a call-information message says have changed.
namespace InfoChange {
enum : quint32 {
    Origin = 0x1,
    CallerId = 0x2,
    CalledId = 0x4,
    ConnectedId = 0x8,
    RedirectionId = 0x10,
    RedirectingId = 0x20,
};
}

} // namespace morvane::telephony
