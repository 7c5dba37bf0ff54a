// The floor of the line-events bench: a bare line in a process of its own, with nothing of the
// call-centre server behind it. Asked to answer a call, which is negative and holds a number n in
// its low byte, it answers at once and then makes n two-way calls for that call to its listener
// from a thread of its own, as the server's event thread does, the last one IncomingCall.
#include "ChildServer.h"
#include "FakeServants.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class FloorLine : public morvane::testbed::FakeLine
{
public:
    FloorLine() : m_worker([this] { work(); }) {}
    ~FloorLine() override
    {
        {
            std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_worker.join();
    }

    void SetLineEventsListener(LineEvents_ptr listener) override
    {
        std::lock_guard guard(m_lock);
        m_listener = LineEvents::_duplicate(listener);
    }
    CORBA::Boolean Answer(CORBA::Long call) override
    {
        {
            std::lock_guard guard(m_lock);
            m_pending.push_back(call);
        }
        m_changed.notify_all();
        return true;
    }

private:
    void work()
    {
        for (;;) {
            CORBA::Long call = 0;
            LineEvents_var listener;
            {
                std::unique_lock lock(m_lock);
                m_changed.wait(lock, [&] { return m_stopping || !m_pending.empty(); });
                if (m_stopping)
                    return;
                call = m_pending.front();
                m_pending.pop_front();
                listener = LineEvents::_duplicate(m_listener);
            }
            if (CORBA::is_nil(listener))
                continue;
            const CORBA::Long notices = (-call) & 0xff;
            try {
                for (CORBA::Long i = 1; i <= notices; ++i)
                    listener->DoCallEvent(i == notices ? IncomingCall : NewCall, call);
            } catch (const CORBA::Exception &) {
                // The bench has gone: nothing waits for the rest.
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<CORBA::Long> m_pending;
    LineEvents_var m_listener;
    bool m_stopping = false;
    std::thread m_worker;
};

FloorLine *line = nullptr;

} // namespace

int main()
{
    return morvane::testbed::serveUntilStdinCloses(
        [](morvane::testbed::TestOrb &orb) {
            line = new FloorLine;
            CORBA::Object_var object = orb.activateNamed(line, "Floor");
        },
        [] {
            line->SetLineEventsListener(LineEvents::_nil());
            line->_remove_ref();
        });
}
