// From a ring on a simulated line device to the IncomingCall notice at the line's listener in this
// process, over IIOP on loopback, against the floor of the same transport work: one control-socket
// round trip plus as many bare two-way calls as the line made to the listener for that call.
#include "CallCenterListeners.h"
#include "ChildServer.h"
#include "ControlSocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {

class CountingListener : public TLineEvents_serv
{
public:
    void DoCallEvent(CallEventType event, CORBA::Long call) override
    {
        std::lock_guard guard(m_lock);
        Call &c = m_calls[call];
        if (!c.announced)
            ++c.notices;
        c.announced = c.announced || event == IncomingCall;
        c.finished = c.finished || event == CallFinished;
        m_changed.notify_all();
    }
    // The listener calls of the call up to and with IncomingCall; -1 when it did not come in time.
    int waitAnnounced(CORBA::Long call)
    {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_calls[call].announced; }))
            return -1;
        return m_calls[call].notices;
    }
    bool waitFinished(CORBA::Long call)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_calls[call].finished; });
    }

private:
    struct Call
    {
        int notices = 0;
        bool announced = false;
        bool finished = false;
    };
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<CORBA::Long, Call> m_calls;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    constexpr int rounds = 200;
    QTemporaryDir folder;
    const QString controlName = QStringLiteral("lb-%1").arg(QCoreApplication::applicationPid());
    morvane::testbed::TestOrb orb;
    {
        morvane::testbed::ChildServer server(QStringLiteral(LINES_SERVER), {folder.path(), controlName});
        if (!server.isRunning()) {
            std::fprintf(stderr, "%s\n", qPrintable(server.errorText()));
            return 1;
        }
        CORBA::Object_var object = orb.resolve(server.corbaloc("Objects"));
        Container_var directory = Container::_narrow(object);
        CORBA::String_var text = directory->GetItemReferenceByName("Lines");
        CORBA::Object_var linesObject = orb.orb()->string_to_object(text);
        Lines_var lines = Lines::_narrow(linesObject);
        ContainerItem_var item = lines->GetItemByID(0);
        Line_var line = Line::_narrow(item);
        auto *listener = new CountingListener;
        CORBA::Object_var activated = orb.activate(listener);
        LineEvents_var reference = listener->This();
        line->SetLineEventsListener(reference);

        std::vector<double> ringing;
        std::vector<double> floor;
        std::vector<double> control;
        int notices = 0;
        QStringList reply;
        QString error;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (!morvane::telephony::sendControlCommand(controlName, QStringLiteral("ring 0 4951234567"),
                                                        &reply, &error) ||
                reply.isEmpty()) {
                std::fprintf(stderr, "ring: %s\n", qPrintable(error));
                return 1;
            }
            const CORBA::Long call = reply.first().section(u' ', 1).toInt();
            const int calls = listener->waitAnnounced(call);
            ringing.push_back(double(timer.nsecsElapsed()) / 1000.0);
            if (calls < 0) {
                std::fprintf(stderr, "no IncomingCall for call %d\n", int(call));
                return 1;
            }
            morvane::telephony::sendControlCommand(controlName, QStringLiteral("hangup %1").arg(call), &reply,
                                                   &error);
            listener->waitFinished(call);

            timer.restart();
            morvane::telephony::sendControlCommand(controlName, QStringLiteral("transfer 0 succeeds"), &reply,
                                                   &error);
            control.push_back(double(timer.nsecsElapsed()) / 1000.0);
            for (int k = 0; k < calls; ++k)
                line->GetIsOuter();
            floor.push_back(double(timer.nsecsElapsed()) / 1000.0);
            notices = calls;
        }
        line->SetLineEventsListener(LineEvents::_nil());
        listener->_remove_ref();
        const double ring = median(ringing);
        const double bare = median(floor);
        std::printf("ring to IncomingCall notice: %.1f us (median of %d)\n", ring, rounds);
        std::printf("floor (control round trip %.1f us + %d bare two-way calls): %.1f us\n", median(control),
                    notices, bare);
        std::printf("ratio: %.2fx\n", ring / bare);
    }
    orb.shutdown();
    return 0;
}
