/*
 * A single worker takes closures from a locked queue in the order they came and runs them one at a
 * time until it is told to stop.
 */
#include "DatabaseThread.h"

DatabaseThread::DatabaseThread() : m_thread([this] { loop(); }) {}

DatabaseThread::~DatabaseThread()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_ready.notify_all();
    m_thread.join();
}

void DatabaseThread::post(std::function<void()> work)
{
    {
        std::lock_guard guard(m_lock);
        m_work.push_back(std::move(work));
    }
    m_ready.notify_one();
}

void DatabaseThread::loop()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock guard(m_lock);
            m_ready.wait(guard, [this] { return m_stopping || !m_work.empty(); });
            // Stopping ends the loop only once the queue is empty, so a run() still waiting gets
            // its answer.
            if (m_work.empty())
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        work();
    }
}
