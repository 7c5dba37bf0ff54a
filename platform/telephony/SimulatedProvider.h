#pragma once

#include "TelephonyProvider.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace morvane::telephony {

// A device of the simulated provider and how it misbehaves, if at all.
struct SimulatedDevice
{
    enum class Fault { None, NoCaps, Removed, Incompatible, Refused, OpenFails };
    QString name;
    QStringList addresses; // address texts; an empty text is an address without one
    Fault fault = Fault::None;
};

// How blind and completed transfers on a device end, until told otherwise.
enum class TransferOutcome { Succeeds, Fails, NoReply };

// A provider with made-up devices whose far ends are played by the test or the control socket.
// Local requests behave like an exchange's: making a call dials and rings back, answering
// connects, dropping goes idle, a blind transfer to the number of an open device rings it. Every
// function is safe from any thread.
class SimulatedProvider final : public TelephonyProvider
{
public:
    explicit SimulatedProvider(QList<SimulatedDevice> devices = {});

    // Reads devices from a profile file with sections [Device0], [Device1] ... (keys "Name",
    // "Number" and "Fault" = none, nocaps, removed, incompatible, refused or openfails).
    static QList<SimulatedDevice> loadDevices(const QString &fileName, QString *error);

    // The next `count` initialisations fail.
    void failInitializations(int count);

    // The far end. Each answers false with `error` set when the call or device does not allow it.
    quint32 ring(int device, const QString &from, QString *error, const QString &called = {});
    bool remoteAnswer(quint32 call, QString *error);
    bool remoteBusy(quint32 call, QString *error);
    bool remoteHangUp(quint32 call, QString *error);
    bool sendDigits(quint32 call, const QString &digits, QString *error);
    bool setTransferOutcome(int device, TransferOutcome outcome, QString *error);
    // Transfers that got no reply yet (TransferOutcome::NoReply), and a late success reply to each.
    int withheldReplies() const;
    void sendWithheldReplies();
    // One text line per device and per call.
    QStringList list() const;

    quint32 initialize(ProviderSink *sink, quint32 *app, int *deviceCount) override;
    void shutdown(quint32 app) override;
    quint32 negotiateVersion(quint32 app, int device, quint32 low, quint32 high, quint32 *version) override;
    quint32 deviceCaps(quint32 app, int device, quint32 version, DeviceCaps *caps) override;
    quint32 open(quint32 app, int device, quint32 privileges) override;
    void close(quint32 app, int device) override;
    quint32 makeCall(quint32 app, int device, const QString &number, quint32 *call,
                     quint32 *request) override;
    quint32 dial(quint32 call, const QString &number, quint32 *request) override;
    quint32 answer(quint32 call, quint32 *request) override;
    quint32 drop(quint32 call, quint32 *request) override;
    quint32 hold(quint32 call, quint32 *request) override;
    quint32 unhold(quint32 call, quint32 *request) override;
    quint32 blindTransfer(quint32 call, const QString &number, quint32 *request) override;
    quint32 setupTransfer(quint32 call, quint32 *consultation, quint32 *request) override;
    quint32 completeTransfer(quint32 call, quint32 consultation, TransferMode mode,
                             quint32 *request) override;
    quint32 setCallPrivilege(quint32 call, quint32 privilege) override;
    quint32 callInfo(quint32 call, CallInfo *info) override;
    quint32 deallocateCall(quint32 call) override;

private:
    struct Call
    {
        int device = -1;
        quint32 state = 0;
        CallInfo info;
    };
    struct Device
    {
        SimulatedDevice setup;
        std::set<quint32> openedBy; // applications
        TransferOutcome outcome = TransferOutcome::Succeeds;
        std::vector<quint32> withheld; // requests
    };

    void post(int device, const ProviderMessage &message);
    void setState(quint32 handle, Call &call, quint32 state, quint32 privilege = 0);
    void changeInfo(quint32 handle, Call &call, quint32 changes);
    quint32 reply(int device, quint32 *request, quint32 error = 0);
    Call *findCall(quint32 handle);
    Call *findRingingOut(quint32 handle, QString *error); // null with the reason when it is not
    quint32 deviceCheck(quint32 app, int device) const;
    quint32 newCall(int device, quint32 origin);
    // Sets the dialled number as the called and connected party and rings out; `changes` are the
    // further info changes announced with the numbers.
    void dialOut(quint32 handle, Call &call, const QString &number, quint32 changes);
    // Replies and moves the call from one state to another; an error when it is in no such state.
    quint32 moveCall(quint32 handle, quint32 from, quint32 to, quint32 *request);
    // The answer of a transfer that the device does not carry out (it withholds its reply, or
    // fails); none when it succeeds.
    std::optional<quint32> transferStopped(int device, quint32 *request);

    mutable std::recursive_mutex m_mutex;
    QList<Device> m_devices;
    std::map<quint32, ProviderSink *> m_apps;
    std::map<quint32, Call> m_calls;
    quint32 m_nextApp = 1;
    quint32 m_nextCall = 0x10001;
    quint32 m_nextRequest = 1;
    int m_failInits = 0;
};

QString callStateName(quint32 state);

} // namespace morvane::telephony
