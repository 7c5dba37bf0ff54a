// The floor of the line-events bench: the same ring as the server gets, through the same control
// socket and simulated device, but with nothing of the call-centre server behind the device. A ring
// makes a thread of its own, as the server's event thread, call the listener of a bare line as
// many times as the server's line did for a ring (set with Answer), the last call IncomingCall.
// The first argument is the control name.
#include "ChildServer.h"
#include "ControlSocket.h"
#include "FakeServants.h"
#include "SimulatedProvider.h"
#include "TapiTypes.h"

#include <QCoreApplication>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

using namespace morvane::telephony;

namespace {

class FloorLine : public morvane::testbed::FakeLine, public ProviderSink
{
public:
    FloorLine() : m_worker([this] { work(); }) {}
    ~FloorLine() override { stop(); }

    void SetLineEventsListener(LineEvents_ptr listener) override
    {
        std::lock_guard guard(m_lock);
        m_listener = LineEvents::_duplicate(listener);
    }
    // The number of notices a ring makes.
    CORBA::Boolean Answer(CORBA::Long notices) override
    {
        std::lock_guard guard(m_lock);
        m_notices = notices;
        return true;
    }
    // A new call offered on the device is its ring.
    void deliver(const ProviderMessage &message) override
    {
        if (message.kind != ProviderMessage::Kind::CallState || message.param1 != CallState::Offering)
            return;
        {
            std::lock_guard guard(m_lock);
            m_rings.push_back(static_cast<CORBA::Long>(message.call));
        }
        m_changed.notify_all();
    }
    void stop()
    {
        {
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_worker.joinable())
            m_worker.join();
    }

private:
    void work()
    {
        for (;;) {
            CORBA::Long call = 0;
            CORBA::Long notices = 0;
            LineEvents_var listener;
            {
                std::unique_lock lock(m_lock);
                m_changed.wait(lock, [&] { return m_stopping || !m_rings.empty(); });
                if (m_stopping)
                    return;
                call = m_rings.front();
                m_rings.pop_front();
                notices = m_notices;
                listener = LineEvents::_duplicate(m_listener);
            }
            if (CORBA::is_nil(listener))
                continue;
            try {
                for (CORBA::Long i = 1; i <= notices; ++i)
                    listener->DoCallEvent(i == notices ? IncomingCall : NewCall, call);
            } catch (const CORBA::Exception &failure) {
                // The bench has gone: nothing waits for the rest.
                std::fprintf(stderr, "floor server: a notice failed: %s\n", failure._name());
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<CORBA::Long> m_rings;
    CORBA::Long m_notices = 1;
    LineEvents_var m_listener;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    SimulatedProvider provider({{QStringLiteral("Floor"), {QStringLiteral("101")}}});
    std::unique_ptr<ControlServer> control;
    FloorLine *line = nullptr;
    return morvane::testbed::serveUntilStdinCloses(
        [&](morvane::testbed::TestOrb &orb) {
            line = new FloorLine;
            CORBA::Object_var object = orb.activateNamed(line, "Floor");
            quint32 app = 0;
            int devices = 0;
            QString error;
            if (provider.initialize(line, &app, &devices) != 0 ||
                provider.open(app, 0, Privilege::Owner | Privilege::Monitor) != 0 ||
                !(control = ControlServer::start(&provider, QString::fromLocal8Bit(argv[1]), &error)))
                throw std::runtime_error("the floor's device cannot be served: " + error.toStdString());
        },
        [&] {
            control.reset();
            line->SetLineEventsListener(LineEvents::_nil());
            line->stop();
            line->_remove_ref();
        });
}
