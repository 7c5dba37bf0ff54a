#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// Keeps a servant's answer back until the test lets it go: a client that stops answering, for as
// long as the test needs and no longer. At most 30 s, so a failing test cannot hang.
class HeldAnswer
{
public:
    void hold()
    {
        std::unique_lock lock(m_lock);
        m_freed.wait_for(lock, std::chrono::seconds(30), [this] { return m_free; });
    }
    void release()
    {
        {
            std::lock_guard guard(m_lock);
            m_free = true;
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_freed;
    bool m_free = false;
};
