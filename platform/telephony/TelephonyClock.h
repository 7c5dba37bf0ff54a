#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

namespace morvane::telephony {

// Time for the layer: the stamps of calls and the delayed freeing of finished calls.
class TelephonyClock
{
public:
    virtual ~TelephonyClock() = default;
    virtual QDateTime now() const = 0;
    // Runs `fn` on the thread of `context` after `ms`, unless `context` is gone by then.
    virtual void callAfter(int ms, QObject *context, std::function<void()> fn) = 0;
};

class SystemClock final : public TelephonyClock
{
public:
    QDateTime now() const override;
    void callAfter(int ms, QObject *context, std::function<void()> fn) override;
};

// A clock that moves only when told to; due work runs inside advance(), in the order it falls due.
class ManualClock final : public TelephonyClock
{
public:
    explicit ManualClock(const QDateTime &start);
    QDateTime now() const override { return m_now; }
    void callAfter(int ms, QObject *context, std::function<void()> fn) override;
    void advance(int ms);
    int pending() const { return int(m_due.size()); }

private:
    struct Entry
    {
        QPointer<QObject> context;
        std::function<void()> fn;
    };
    QDateTime m_now;
    qint64 m_elapsed = 0;
    std::multimap<qint64, Entry> m_due;
};

} // namespace morvane::telephony
