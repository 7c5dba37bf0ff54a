/*
 * Wraps QTimer behind the control timer interface and supplies a factory that makes a new timer on
 * each call.
 */
#include "ControlTimer.h"

#include <QTimer>

namespace {

class QtControlTimer final : public TControlTimer
{
public:
    QtControlTimer()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            // OnTimer is read at each tick, so it may be set or replaced after construction.
            if (OnTimer)
                OnTimer();
        });
    }
    void Start(int intervalMs) override { FTimer.start(intervalMs); }
    void Stop() override { FTimer.stop(); }
    bool Active() const override { return FTimer.isActive(); }
    int Interval() const override { return FTimer.interval(); }

private:
    QTimer FTimer;
};

} // namespace

TControlTimerFactory QtTimerFactory()
{
    return [] { return std::make_unique<QtControlTimer>(); };
}
