/*
 * Stands in for real timers, so that tests decide when time passes. Code under test gets its
 * timers from Factory, and Advance moves the shared clock FNow and calls their OnTimer.
 */
#pragma once

#include "ControlTimer.h"

#include <algorithm>
#include <memory>
#include <vector>

// Timers on a hand-stepped clock: Advance(ms) fires every timer that falls due, in time order.
class FakeTimers
{
public:
    class Timer final : public TControlTimer
    {
    public:
        explicit Timer(FakeTimers *owner) : FOwner(owner) {}
        void Start(int intervalMs) override
        {
            FInterval = intervalMs;
            FDue = FOwner->FNow + intervalMs;
            FActive = true;
        }
        void Stop() override { FActive = false; }
        bool Active() const override { return FActive; }
        int Interval() const override { return FInterval; }
        long long FDue = 0;

    private:
        FakeTimers *FOwner;
        int FInterval = 0;
        bool FActive = false;
    };

    TControlTimerFactory Factory()
    {
        return [this] {
            auto timer = std::make_unique<Timer>(this);
            // The caller owns the timer; this plain pointer requires it to outlive the last
            // Advance.
            FTimers.push_back(timer.get());
            return timer;
        };
    }

    void Advance(int ms)
    {
        const long long end = FNow + ms;
        for (;;) {
            Timer *next = nullptr;
            for (Timer *t : FTimers)
                if (t->Active() && t->FDue <= end && (!next || t->FDue < next->FDue))
                    next = t;
            if (!next)
                break;
            FNow = next->FDue;
            // Set before the callback, so a Stop or Start made in it wins. At an interval of 30,
            // Advance(100) fires at 30, 60 and 90.
            next->FDue = FNow + next->Interval();
            if (next->OnTimer)
                next->OnTimer();
        }
        FNow = end;
    }

private:
    long long FNow = 0;
    std::vector<Timer *> FTimers;
};
