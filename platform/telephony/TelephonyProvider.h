#pragma once

#include "TapiTypes.h"

#include <QString>
#include <QStringList>

// The seam between the telephony layer and whatever drives the telephone devices. A provider works
// like the system telephony interface: requests return at once with a request id and their outcome
// comes later as a reply message; call states and call information arrive as messages, on any
// thread. The layer (TelephonySession, TTapiLine, TTapiCall) turns those into ordered line events.
namespace morvane::telephony {

struct ProviderMessage
{
    enum class Kind { CallState, CallInfo, Reply, Ring, Digit, Digits, Generate, MediaMode, Silence, Tone };
    Kind kind = Kind::CallState;
    int device = -1;
    quint32 call = 0;
    // CallState: the new state; CallInfo: InfoChange bits; Reply: the request id; Ring: the ring count;
    // Digit: the digit's character code.
    quint32 param1 = 0;
    // CallState: the line's privilege on a call new to it (0 when none); Reply: 0 or an error code.
    quint32 param2 = 0;
    QString text; // Digits: the digits gathered
};

// Receives a provider's messages; callable from any thread.
class ProviderSink
{
public:
    virtual void deliver(const ProviderMessage &message) = 0;

protected:
    ~ProviderSink() = default;
};

struct DeviceCaps
{
    QString lineName;
    QStringList addresses; // the address text of each address, in address order
};

// Versions offered when a device is opened or asked for its capabilities: 1.0 to 2.1.
constexpr quint32 kLowestVersion = 0x00010000;
constexpr quint32 kHighestVersion = 0x00020001;

// Every function answers 0 or an error code (TapiErr). Request functions give a request id in
// `request`; its reply arrives as a Reply message carrying the id.
class TelephonyProvider
{
public:
    virtual ~TelephonyProvider() = default;

    // One application per caller; the messages of the devices it opens go to its sink.
    virtual quint32 initialize(ProviderSink *sink, quint32 *app, int *deviceCount) = 0;
    virtual void shutdown(quint32 app) = 0;

    virtual quint32 negotiateVersion(quint32 app, int device, quint32 low, quint32 high,
                                     quint32 *version) = 0;
    virtual quint32 deviceCaps(quint32 app, int device, quint32 version, DeviceCaps *caps) = 0;
    virtual quint32 open(quint32 app, int device, quint32 privileges) = 0;
    virtual void close(quint32 app, int device) = 0;

    virtual quint32 makeCall(quint32 app, int device, const QString &number, quint32 *call,
                             quint32 *request) = 0;
    virtual quint32 dial(quint32 call, const QString &number, quint32 *request) = 0;
    virtual quint32 answer(quint32 call, quint32 *request) = 0;
    virtual quint32 drop(quint32 call, quint32 *request) = 0;
    virtual quint32 hold(quint32 call, quint32 *request) = 0;
    virtual quint32 unhold(quint32 call, quint32 *request) = 0;
    virtual quint32 blindTransfer(quint32 call, const QString &number, quint32 *request) = 0;
    virtual quint32 setupTransfer(quint32 call, quint32 *consultation, quint32 *request) = 0;
    virtual quint32 completeTransfer(quint32 call, quint32 consultation, TransferMode mode,
                                     quint32 *request) = 0;

    // Synchronous.
    virtual quint32 setCallPrivilege(quint32 call, quint32 privilege) = 0;
    virtual quint32 callInfo(quint32 call, CallInfo *info) = 0;
    virtual quint32 deallocateCall(quint32 call) = 0;
};

} // namespace morvane::telephony
