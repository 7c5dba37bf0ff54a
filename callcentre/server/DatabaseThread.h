#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

// A thread that owns a database connection: every other thread hands it its work and waits for
// the answer, so the connection is only ever used where it was opened.
class DatabaseThread
{
public:
    DatabaseThread();
    ~DatabaseThread(); // finishes the work handed in, then ends
    DatabaseThread(const DatabaseThread &) = delete;
    DatabaseThread &operator=(const DatabaseThread &) = delete;

    // Runs the work on the thread and answers its result, or throws what it threw. Work handed in
    // from the thread itself runs at once.
    template <class F> auto run(F &&work) -> decltype(work())
    {
        if (std::this_thread::get_id() == m_thread.get_id())
            return work();
        std::packaged_task<decltype(work())()> task(std::forward<F>(work));
        auto answer = task.get_future();
        post([&task] { task(); });
        return answer.get();
    }

    // Hands the work in without waiting; it runs after the work handed in before it and must not
    // throw.
    void post(std::function<void()> work);

private:
    void loop();

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_work;
    bool m_stopping = false;
    std::thread m_thread;
};
