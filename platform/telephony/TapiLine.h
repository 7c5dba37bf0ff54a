#pragma once

#include "TapiTypes.h"
#include "TelephonyClock.h"
#include "TelephonyProvider.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace morvane::telephony {

class TTapiLine;
class TTapiCall;

struct LineDevice
{
    int index = -1;
    QString name;
    bool operator==(const LineDevice &) const = default;
};

// The name of a device as a line shows it: the line name of its capabilities, or a fallback that
// says why there is none ("Line Device #1", "... (removed)", "... (incompatible)", "... (<error text>)").
QString lineDeviceName(TelephonyProvider &provider, quint32 app, int index);

// The devices of a provider, listed through an application of its own that is shut down again;
// initialisation is tried up to `attempts` times. `error` is the last failure when none succeeded.
struct DeviceList
{
    quint32 error = 0;
    QList<LineDevice> devices;
};
DeviceList enumerateLineDevices(TelephonyProvider &provider, int attempts = 5);

// The application of the layer over one provider. Its lines' events run on the thread that opened
// it, one message at a time and in the order the provider sent them. Requests wait for their reply
// up to requestTimeout(); one made on that thread goes on handling messages while it waits, one
// from another thread waits alone and never holds the event thread up.
class TelephonySession : public QObject, private ProviderSink
{
    Q_OBJECT
public:
    static constexpr int kDefaultRequestTimeoutMs = 60000;
    // Idle calls are freed and disconnected calls dropped this long after they got there.
    static constexpr int kAutoFinishDelayMs = 500;

    // Without a clock the system clock is used. Neither the provider nor the clock is owned.
    explicit TelephonySession(TelephonyProvider *provider, TelephonyClock *clock = nullptr,
                              QObject *parent = nullptr);
    ~TelephonySession() override;

    // Initialises the provider; must run on the thread the session lives on. 0 or the error code.
    quint32 open();
    void close();
    bool isOpen() const;

    int deviceCount() const;
    QString deviceName(int index) const;

    int requestTimeout() const;
    void setRequestTimeout(int ms);

    TelephonyClock *clock() const { return m_clock; }
    TelephonyProvider *provider() const { return m_provider; }
    quint32 app() const { return m_app; }

    // Waits for the reply of a request, up to `timeoutMs` (requestTimeout() when negative); throws
    // ETapiError with the reply's code, or OperationFailed when it does not come in time.
    void waitForReply(quint32 request, int timeoutMs = -1);
    // The reply of this request is not awaited.
    void abandonReply(quint32 request);

private:
    friend class TTapiLine;
    friend class TTapiCall;

    void deliver(const ProviderMessage &message) override;
    void drain();
    void dispatch(const ProviderMessage &message);
    void addLine(TTapiLine *line);
    void removeLine(TTapiLine *line);
    TTapiLine *findLine(quint64 serial) const;

    static constexpr size_t kMaxUnclaimedReplies = 256;

    TelephonyProvider *m_provider;
    TelephonyClock *m_clock;
    std::unique_ptr<TelephonyClock> m_ownClock;
    quint32 m_app = 0;
    bool m_open = false;
    int m_deviceCount = 0;
    int m_timeoutMs = kDefaultRequestTimeoutMs;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ProviderMessage> m_queue;
    bool m_wakePosted = false;
    std::map<quint32, quint32> m_replies;
    std::set<quint32> m_abandoned;
    std::vector<TTapiLine *> m_lines;
};

// One call of a line device. Fields are read from any thread; the event thread changes them.
class TTapiCall
{
public:
    quint32 handle() const;
    int device() const { return m_device; }
    quint32 state() const;
    quint32 statesSeen() const;
    quint32 origin() const;
    quint32 originsSeen() const;
    bool alive() const;
    QDateTime beginTime() const;
    QDateTime endTime() const;
    PartyId party(Party p) const;
    // The party's number when its flags have the address bit, else empty.
    QString partyNumber(Party p) const;
    // The party that is at the other end, by the current state; none for states without one.
    std::optional<Party> remoteParty() const;
    QString digitsReceived() const;

    QString note(const QString &name) const;
    void setNote(const QString &name, const QString &value); // an empty value removes the note

    bool isActive() const;
    bool isOutgoing() const;
    bool isIncoming() const;
    bool isConnected() const;
    bool isOffering() const;
    bool isHeld() const;
    bool isDialing() const;
    bool isBusy() const;
    bool wasOutgoing() const;
    bool wasIncoming() const;
    bool wasConnected() const;
    bool wasOffering() const;
    bool wasHeld() const;
    bool wasDialing() const;
    bool wasBusy() const;

    // Requests; each waits for its reply and throws ETapiError when it fails.
    void answer();
    void dial(const QString &number);
    void drop();
    void hold();
    void unhold();
    // A reply that does not come within `timeoutMs` (the session's time when negative) fails it.
    void blindTransfer(const QString &number, int timeoutMs = -1);
    std::shared_ptr<TTapiCall> setupTransfer(); // the consultation call, null when none was made
    void completeTransfer(const TTapiCall &consultation, TransferMode mode);
    void setPrivilege(quint32 privilege);

    TTapiCall(TelephonySession *session, quint64 line, int device, quint32 handle);

private:
    friend class TTapiLine;

    TelephonyProvider &provider() const;
    void request(const std::function<quint32(TelephonyProvider &, quint32 handle, quint32 *request)> &issue,
                 int timeoutMs = -1);
    void loadInfo();
    static bool outgoingTest(quint32 origin, quint32 states);
    static bool incomingTest(quint32 origin, quint32 states);

    QPointer<TelephonySession> m_session;
    const quint64 m_line;
    const int m_device;

    mutable std::mutex m_mutex;
    quint32 m_handle;
    quint32 m_state = 0;
    quint32 m_statesSeen = 0;
    quint32 m_origin = 0;
    quint32 m_originsSeen = 0;
    bool m_alive = false;
    bool m_announced = false;
    QDateTime m_begin;
    QDateTime m_end;
    CallInfo m_info;
    QString m_digits;
    QMap<QString, QString> m_notes;
};

// One line device as an application drives it: registered with its session, a device selected,
// opened with owner and monitor privileges; its current calls and its events. Set up on the
// session's thread and freed before the session; its queries, calls and makeCall serve any thread.
class TTapiLine
{
public:
    using EventHandler = std::function<void(LineEvent event, quint32 value)>;

    explicit TTapiLine(TelephonySession *session);
    ~TTapiLine();
    TTapiLine(const TTapiLine &) = delete;
    TTapiLine &operator=(const TTapiLine &) = delete;

    // Registering opens the session when needed and selects the device of the remembered name
    // again; unregistering closes the device and leaves none selected.
    void setRegistered(bool on);
    bool registered() const { return m_registered; }

    // Selects a device (closing the open one); throws ETapiError(BadDevice) for an unknown index,
    // leaving none selected.
    void setDeviceId(int index);
    int deviceId() const { return m_device; }
    QString deviceName() const { return m_deviceName; }

    // Opens or closes the selected device; throws ETapiError when it cannot be opened.
    void setActive(bool on);
    bool active() const { return m_active; }
    quint32 privileges() const { return Privilege::Owner | Privilege::Monitor; }

    // The address texts of the device, empty when none is selected or they cannot be read.
    QStringList addresses() const;

    std::vector<std::shared_ptr<TTapiCall>> calls() const;
    std::shared_ptr<TTapiCall> call(quint32 handle) const;
    int callCount() const;

    // A new call to `number` (dial tone when empty); throws ETapiError.
    std::shared_ptr<TTapiCall> makeCall(const QString &number);

    // Called on the event thread for every event; the value is the call handle, for Ring the ring count.
    void setEventHandler(EventHandler handler);

private:
    friend class TelephonySession;
    friend class TTapiCall;

    std::shared_ptr<TTapiCall> ensureCall(quint32 handle);
    void removeCall(quint32 handle);
    void handle(const ProviderMessage &message);
    void handleCallState(const ProviderMessage &message);
    void handleCallInfo(const ProviderMessage &message);
    bool emitEvent(LineEvent event, quint32 value);
    void finishLater(quint32 handle, quint32 state);
    void selectDevice(int index);
    void clearCalls();

    TelephonySession *m_session;
    const quint64 m_serial;
    std::shared_ptr<bool> m_token = std::make_shared<bool>(true);
    bool m_registered = false;
    std::atomic<bool> m_active{false};
    std::atomic<int> m_device{-1};
    QString m_deviceName;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<TTapiCall>> m_calls;
    EventHandler m_handler;
};

} // namespace morvane::telephony
