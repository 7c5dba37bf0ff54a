/*
 * Supplies the time and delayed work of the layer, from the system clock and Qt timers or from a
 * manual clock that queues work by elapsed milliseconds.
 */
#include "TelephonyClock.h"

#include <QTimer>

namespace morvane::telephony {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::callAfter(int ms, QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(ms, context, std::move(fn));
}

ManualClock::ManualClock(const QDateTime &start) : m_now(start) {}

void ManualClock::callAfter(int ms, QObject *context, std::function<void()> fn)
{
    // The key is an absolute due time; entries with equal keys run in the order they were added.
    m_due.emplace(m_elapsed + ms, Entry{context, std::move(fn)});
}

void ManualClock::advance(int ms)
{
    const qint64 target = m_elapsed + ms;
    // Work that falls due may schedule more; it runs too when it falls inside the step.
    while (!m_due.empty() && m_due.begin()->first <= target) {
        auto it = m_due.begin();
        m_now = m_now.addMSecs(it->first - m_elapsed);
        m_elapsed = it->first;
        // Taken out of the queue before it runs, so pending() no longer counts it.
        Entry entry = std::move(it->second);
        m_due.erase(it);
        if (entry.context)
            entry.fn();
    }
    // Covers the rest of the step: advance(700) with work due at 500 runs it at 500, then moves
    // 200 more.
    m_now = m_now.addMSecs(target - m_elapsed);
    m_elapsed = target;
}

} // namespace morvane::telephony
