#pragma once

// What the POP3 and SMTP workers share on top of vmime: the socket that counts and bounds what a
// server sends, the cancel flag in vmime's timeout checks, certificate checks against a trust
// store, and the flags that tell afterwards why vmime threw.

#include "MailTypes.h"

#include <vmime/vmime.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace morvane::mail::detail {

// Shared by one worker and everything it hands to vmime.
struct Guard
{
    std::atomic<bool> cancelled{false};
    std::atomic<bool> dropping{false}; // closing without a goodbye: nothing more is sent
    int timeoutMs = 60000;
    // Bytes the server may send before the current answer counts as hostile.
    std::atomic<qint64> budget{0};
    std::atomic<qint64> received{0};
    // Why the last operation failed, when vmime's exception cannot say.
    std::atomic<bool> overBudget{false};
    std::atomic<bool> certificateFailed{false};
    std::mutex detailMutex;
    std::string certificateDetail;

    void allow(qint64 bytes)
    {
        received = 0;
        budget = bytes;
    }

    // The raw connections made for this worker. Closing them first lets vmime tear its objects
    // down without a goodbye on the wire (no QUIT, so the server deletes nothing) and without
    // throwing through the TLS layer.
    std::mutex socketMutex;
    std::vector<std::weak_ptr<vmime::net::socket>> sockets;
    void closeSockets();
};

// A session with the socket, timeout and certificate machinery wired to `guard`.
void equip(vmime::shared_ptr<vmime::net::service> service, std::shared_ptr<Guard> guard,
           const TrustStore &trust);

// Why a vmime operation failed, by what the guard saw first and the exception second.
enum class Cause {
    Cancelled,
    OverBudget,
    Certificate,
    TlsUnavailable,
    Tls,
    Login,
    Recipient,
    Connect,
    Protocol
};
Cause causeOf(const vmime::exception &e, const Guard &guard);
QString describe(const vmime::exception &e, const Guard &guard);

// The tracer that hands the conversation to `sink` without the AUTH exchange.
vmime::shared_ptr<vmime::net::tracerFactory> makeLogTracer(std::function<void(const QString &)> sink);

// SASL limited to one mechanism ("LOGIN" or "CRAM-MD5").
vmime::shared_ptr<vmime::security::authenticator> makeAuthenticator(const std::string &mechanism);

// The one thread of a worker: runs the tasks posted to it in order, until stop().
class TaskThread
{
public:
    TaskThread();
    ~TaskThread() { stop(); }
    TaskThread(const TaskThread &) = delete;
    TaskThread &operator=(const TaskThread &) = delete;
    void post(std::function<void()> task);
    // Runs what is already queued, then joins; a worker calls it before it frees what the tasks use.
    void stop();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stop = false;
    std::thread m_thread;
};

// Hands vmime's progress on at most every 100 ms, and always its end.
class ThrottledProgress : public vmime::utility::progressListener
{
public:
    explicit ThrottledProgress(std::function<void(size_t current, size_t total)> report)
        : m_report(std::move(report))
    {}
    void start(const size_t) override {}
    void progress(const size_t current, const size_t total) override;
    void stop(const size_t) override {}

private:
    std::function<void(size_t, size_t)> m_report;
    std::chrono::steady_clock::time_point m_last{};
};

} // namespace morvane::mail::detail
