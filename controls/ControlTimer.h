#pragma once

#include <functional>
#include <memory>

// A one-shot-or-repeating timer that a control drives; tests hand in their own to step time.
class TControlTimer
{
public:
    virtual ~TControlTimer() = default;
    // Starts (or restarts) the timer with this interval; it fires every interval until stopped.
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
    virtual int Interval() const = 0;

    std::function<void()> OnTimer;
};

using TControlTimerFactory = std::function<std::unique_ptr<TControlTimer>()>;

// Timers on the Qt event loop.
TControlTimerFactory QtTimerFactory();
