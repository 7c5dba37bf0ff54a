/*
 * Wraps vmime's connections so that one shared Guard can bound, cancel and explain what a mail
 * session does. equip() installs factories that all hold the same Guard; vmime calls them for its
 * sockets and timeouts, so the flags and byte counter are consulted on reads, sends and waits.
 * When an operation throws, causeOf() and describe() look at the Guard's flags first and at the
 * exception chain after. equip() has to run before the service connects, and Guard::allow() before
 * an answer is read, because the budget starts at zero. The rest supports the workers: a
 * conversation log, a one-mechanism login, a task thread and throttled progress.
 */
#include "MailNet.h"

#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/security/cert/defaultCertificateVerifier.hpp>
#include <vmime/security/sasl/defaultSASLAuthenticator.hpp>

#include <QFile>
#include <QtDebug>

#include <typeinfo>

using namespace Qt::StringLiterals;

namespace morvane::mail::detail {

namespace {

struct PlatformInit
{
    PlatformInit() { vmime::platform::setHandler<vmime::platforms::posix::posixHandler>(); }
};

void ensurePlatform()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // the handler is set a single time per process.
    static PlatformInit init;
}

// The socket vmime reads through. Counts what arrives against the guard's budget, so that an
// endless answer line or a message larger than announced ends the session instead of the memory.
class GuardedSocket : public vmime::net::socket
{
public:
    GuardedSocket(vmime::shared_ptr<vmime::net::socket> inner, std::shared_ptr<Guard> guard)
        : m_inner(std::move(inner)), m_guard(std::move(guard))
    {}

    void connect(const vmime::string &address, const vmime::port_t port) override
    {
        m_inner->connect(address, port);
    }
    void disconnect() override { m_inner->disconnect(); }
    // Reports false during teardown even while the inner socket is still open, so that vmime sees
    // the session as already over.
    bool isConnected() const override { return !m_guard->dropping && m_inner->isConnected(); }
    // A closed connection has nothing to wait for; vmime's loop then asks the timeout handler.
    bool waitForRead(const int msecs) override
    {
        return !m_guard->dropping && !m_guard->cancelled && m_inner->waitForRead(msecs);
    }
    bool waitForWrite(const int msecs) override
    {
        return !m_guard->dropping && !m_guard->cancelled && m_inner->waitForWrite(msecs);
    }
    void receive(vmime::string &buffer) override
    {
        // Cleared before the check, so a torn-down session hands back an empty buffer and not the
        // bytes of an earlier read.
        buffer.clear();
        if (check())
            return;
        m_inner->receive(buffer);
        // Counting happens after the read, so the total can pass the budget by at most the one
        // chunk just received before the session ends.
        count(buffer.size());
    }
    size_t receiveRaw(vmime::byte_t *buffer, const size_t n) override
    {
        if (check())
            return 0;
        const size_t got = m_inner->receiveRaw(buffer, n);
        count(got);
        return got;
    }
    void send(const vmime::string &buffer) override
    {
        if (!check())
            m_inner->send(buffer);
    }
    void send(const char *str) override
    {
        if (!check())
            m_inner->send(str);
    }
    void sendRaw(const vmime::byte_t *buffer, const size_t n) override
    {
        if (!check())
            m_inner->sendRaw(buffer, n);
    }
    size_t sendRawNonBlocking(const vmime::byte_t *buffer, const size_t n) override
    {
        // Claims all n bytes as written during teardown; a return of 0 would look like a socket
        // that is not ready, and the caller could go on retrying.
        return check() ? n : m_inner->sendRawNonBlocking(buffer, n);
    }
    size_t getBlockSize() const override { return m_inner->getBlockSize(); }
    // Zero clears the status bits, so a caller does not see a wish to wait for reading or writing
    // on a connection that is going away.
    unsigned int getStatus() const override { return m_guard->dropping ? 0 : m_inner->getStatus(); }
    const vmime::string getPeerName() const override { return m_inner->getPeerName(); }
    const vmime::string getPeerAddress() const override { return m_inner->getPeerAddress(); }
    vmime::shared_ptr<vmime::net::timeoutHandler> getTimeoutHandler() override
    {
        return m_inner->getTimeoutHandler();
    }
    void setTracer(vmime::shared_ptr<vmime::net::tracer> tracer) override { m_inner->setTracer(tracer); }
    vmime::shared_ptr<vmime::net::tracer> getTracer() override { return m_inner->getTracer(); }

private:
    // True while the session is torn down: the connection is closed and reads as ended, and nothing
    // is sent (no QUIT, no TLS goodbye). Nothing is thrown then, since vmime's TLS layer leaks an
    // exception thrown through it. A cancel during work throws, so the operation ends at once.
    bool check()
    {
        // Tested before the cancel flag: a cancelled session that is then torn down has both flags
        // set, and it must take this quiet path, not the throwing one.
        if (m_guard->dropping) {
            if (m_inner->isConnected())
                m_inner->disconnect();
            return true;
        }
        if (m_guard->cancelled) {
            m_inner->disconnect();
            throw vmime::exceptions::operation_cancelled();
        }
        return false;
    }
    void count(size_t n)
    {
        // fetch_add returns the old total, so n is added again to get the new one. With a budget
        // of 1000 and 900 received, a chunk of 100 gives 1000 and passes; one more byte gives 1001
        // and throws. The flag is set before the throw because causeOf() would otherwise see just
        // a socket exception and answer Connect.
        if (m_guard->received.fetch_add(qint64(n)) + qint64(n) > m_guard->budget) {
            m_guard->overBudget = true;
            m_inner->disconnect();
            throw vmime::exceptions::socket_exception("answer over its size bound");
        }
    }

    vmime::shared_ptr<vmime::net::socket> m_inner;
    std::shared_ptr<Guard> m_guard;
};

// Measures the time since the last reset on the steady clock, so a change of the system time
// neither triggers nor delays a timeout. Cancelling or dropping counts as an immediate timeout,
// which gets vmime out of a wait loop without sitting through timeoutMs.
class GuardedTimeout : public vmime::net::timeoutHandler
{
public:
    explicit GuardedTimeout(std::shared_ptr<Guard> guard) : m_guard(std::move(guard)) { resetTimeOut(); }
    bool isTimeOut() override
    {
        return m_guard->cancelled || m_guard->dropping ||
               std::chrono::steady_clock::now() - m_start > std::chrono::milliseconds(m_guard->timeoutMs);
    }
    void resetTimeOut() override { m_start = std::chrono::steady_clock::now(); }
    // False tells vmime to give up the operation; true would restart the wait.
    bool handleTimeOut() override { return false; }

private:
    std::shared_ptr<Guard> m_guard;
    std::chrono::steady_clock::time_point m_start;
};

class GuardedTimeoutFactory : public vmime::net::timeoutHandlerFactory
{
public:
    explicit GuardedTimeoutFactory(std::shared_ptr<Guard> guard) : m_guard(std::move(guard)) {}
    vmime::shared_ptr<vmime::net::timeoutHandler> create() override
    {
        return vmime::make_shared<GuardedTimeout>(m_guard);
    }

private:
    std::shared_ptr<Guard> m_guard;
};

class GuardedSocketFactory : public vmime::net::socketFactory
{
public:
    explicit GuardedSocketFactory(std::shared_ptr<Guard> guard) : m_guard(std::move(guard)) {}
    vmime::shared_ptr<vmime::net::socket> create() override
    {
        return wrap(vmime::platform::getHandler()->getSocketFactory()->create());
    }
    vmime::shared_ptr<vmime::net::socket> create(vmime::shared_ptr<vmime::net::timeoutHandler> th) override
    {
        return wrap(vmime::platform::getHandler()->getSocketFactory()->create(th));
    }

private:
    vmime::shared_ptr<vmime::net::socket> wrap(vmime::shared_ptr<vmime::net::socket> s)
    {
        {
            // The raw socket is registered before it is moved into the wrapper, as `s` is empty
            // afterwards. The list holds weak pointers, so it does not keep a connection alive
            // that vmime has released. The lock is needed because closeSockets() walks the same
            // list.
            std::lock_guard lock(m_guard->socketMutex);
            m_guard->sockets.push_back(s);
        }
        return vmime::make_shared<GuardedSocket>(std::move(s), m_guard);
    }
    std::shared_ptr<Guard> m_guard;
};

// Splits a bundle into its BEGIN/END blocks and imports them one at a time, so text between the
// blocks is ignored. A block without an END line stops the scan, and the certificates found up to
// there are returned. An empty input gives an empty list.
std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>> importPem(const QByteArray &pem)
{
    std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>> out;
    static const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    static const QByteArray end = "-----END CERTIFICATE-----";
    qsizetype pos = 0;
    while ((pos = pem.indexOf(begin, pos)) >= 0) {
        const qsizetype stop = pem.indexOf(end, pos);
        if (stop < 0)
            break;
        const QByteArray one = pem.mid(pos, stop + end.size() - pos);
        // Continues behind the END marker; without this step indexOf() would find the same BEGIN
        // again and the loop would not finish.
        pos = stop + end.size();
        try {
            if (auto cert = vmime::security::cert::X509Certificate::import(
                    reinterpret_cast<const vmime::byte_t *>(one.constData()), size_t(one.size())))
                out.push_back(cert);
        } catch (const vmime::exception &e) {
            // One unreadable certificate of a bundle does not make the others unusable.
            qWarning("mail: a root certificate could not be read: %s", e.what());
        }
    }
    return out;
}

// Reads the first bundle that can be opened, once per process, so later changes to the file are
// not noticed until a restart. If neither path opens, the list is empty and just the extra roots
// of the TrustStore remain to check against.
const std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>> &systemRoots()
{
    static const auto roots = [] {
        for (const char *path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
            QFile f(QString::fromLatin1(path));
            if (f.open(QIODevice::ReadOnly))
                return importPem(f.readAll());
        }
        return std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>>();
    }();
    return roots;
}

// Checks the chain and the host name; records why it refused, since vmime may rewrap the error.
class GuardedVerifier : public vmime::security::cert::certificateVerifier
{
public:
    GuardedVerifier(std::shared_ptr<Guard> guard, const TrustStore &trust) : m_guard(std::move(guard))
    {
        std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>> roots;
        if (trust.systemRoots)
            roots = systemRoots();
        for (const QByteArray &pem : trust.extraRootsPem) {
            const auto more = importPem(pem);
            roots.insert(roots.end(), more.begin(), more.end());
        }
        m_inner.setX509RootCAs(roots);
    }
    void verify(vmime::shared_ptr<vmime::security::cert::certificateChain> chain,
                const vmime::string &hostname) override
    {
        try {
            // A missing or empty chain is refused here, inside the try, so that it is recorded in
            // the Guard like a refusal by the inner verifier.
            if (!chain || chain->getCount() == 0)
                throw vmime::security::cert::certificateNotTrustedException();
            m_inner.verify(chain, hostname);
        } catch (const vmime::exception &e) {
            m_guard->certificateFailed = true;
            std::lock_guard lock(m_guard->detailMutex);
            m_guard->certificateDetail = e.what();
            // Rethrows the original object with its type intact; swallowing it would make vmime
            // accept the certificate.
            throw;
        }
    }

private:
    std::shared_ptr<Guard> m_guard;
    vmime::security::cert::defaultCertificateVerifier m_inner;
};

// Passes the conversation to the sink line by line, with a pause that runs from a sent AUTH line
// to the first server line that does not start with 334. For example, after "AUTH LOGIN" the 334
// prompts and the replies to them are dropped, then "235 ok" ends the pause and is itself logged.
class LogTracer : public vmime::net::tracer
{
public:
    explicit LogTracer(std::function<void(const QString &)> sink) : m_sink(std::move(sink)) {}
    void traceSend(const vmime::string &line) override
    {
        const QString text = QString::fromUtf8(line.data(), qsizetype(line.size())).trimmed();
        if (text.startsWith(u"AUTH"_s, Qt::CaseInsensitive)) {
            m_inAuth = true; // the log keeps no line of the exchange
            return;
        }
        if (m_inAuth)
            return; // the client's half of the exchange carries the login
        m_sink(text);
    }
    void traceReceive(const vmime::string &line) override
    {
        const QString text = QString::fromUtf8(line.data(), qsizetype(line.size())).trimmed();
        if (m_inAuth) {
            if (text.startsWith(u"334"_s))
                return;
            m_inAuth = false;
        }
        m_sink(text);
    }
    void traceSendBytes(const size_t count, const vmime::string &state) override
    {
        if (m_inAuth)
            return;
        // Bulk data appears as a size and not as content: 120 bytes with an empty state become
        // "[120 bytes of data]".
        m_sink(u"[%1 bytes of %2]"_s.arg(count).arg(QString::fromStdString(state.empty() ? "data" : state)));
    }
    void traceReceiveBytes(const size_t, const vmime::string &) override {}

private:
    std::function<void(const QString &)> m_sink;
    bool m_inAuth = false;
};

class LogTracerFactory : public vmime::net::tracerFactory
{
public:
    explicit LogTracerFactory(std::function<void(const QString &)> sink) : m_sink(std::move(sink)) {}
    vmime::shared_ptr<vmime::net::tracer> create(vmime::shared_ptr<vmime::net::service>, const int) override
    {
        // Each call makes its own LogTracer, so the AUTH state of one connection does not silence
        // the log of another.
        return vmime::make_shared<LogTracer>(m_sink);
    }

private:
    std::function<void(const QString &)> m_sink;
};

class OneMechanismAuthenticator : public vmime::security::sasl::defaultSASLAuthenticator
{
public:
    explicit OneMechanismAuthenticator(std::string mechanism) : m_mechanism(std::move(mechanism)) {}
    // Filters the mechanisms offered down to the chosen one and ignores the suggested one. Just
    // the offered name is converted to upper case, so m_mechanism must already be upper case:
    // "login" would match nothing. If the server does not offer the mechanism, the list is empty
    // and there is no fallback to another.
    const std::vector<vmime::shared_ptr<vmime::security::sasl::SASLMechanism>> getAcceptableMechanisms(
        const std::vector<vmime::shared_ptr<vmime::security::sasl::SASLMechanism>> &available,
        vmime::shared_ptr<vmime::security::sasl::SASLMechanism>) const override
    {
        std::vector<vmime::shared_ptr<vmime::security::sasl::SASLMechanism>> out;
        for (const auto &m : available)
            if (vmime::utility::stringUtils::toUpper(m->getName()) == m_mechanism)
                out.push_back(m);
        return out;
    }

private:
    std::string m_mechanism;
};

// Follows other() from the outer exception to its causes, so a wrapped error is still recognised.
// It compares the exact name and knows nothing of inheritance, which is why callers list related
// names separately.
bool isA(const vmime::exception &e, const char *name)
{
    for (const vmime::exception *x = &e; x; x = x->other())
        if (std::string(x->name()) == name)
            return true;
    return false;
}

} // namespace

void Guard::closeSockets()
{
    // Set before the sockets are touched, so the wrappers already refuse to send when vmime reacts
    // to the closed connection.
    dropping = true;
    std::lock_guard lock(socketMutex);
    for (const auto &weak : sockets)
        if (auto s = weak.lock(); s && s->isConnected())
            s->disconnect();
    sockets.clear();
}

void equip(vmime::shared_ptr<vmime::net::service> service, std::shared_ptr<Guard> guard,
           const TrustStore &trust)
{
    // Must come before any connection is made, since GuardedSocketFactory asks the platform
    // handler for its sockets.
    ensurePlatform();
    service->setSocketFactory(vmime::make_shared<GuardedSocketFactory>(guard));
    service->setTimeoutHandlerFactory(vmime::make_shared<GuardedTimeoutFactory>(guard));
    service->setCertificateVerifier(vmime::make_shared<GuardedVerifier>(guard, trust));
}

// The order of the tests decides the answer. The Guard's flags come first because a cancel or an
// exceeded budget reaches here as an ordinary vmime exception, and certificates come before TLS
// because a refusal may arrive wrapped in a tls_exception. Whatever matches no test, such as a
// timeout, counts as Connect.
Cause causeOf(const vmime::exception &e, const Guard &guard)
{
    if (guard.cancelled)
        return Cause::Cancelled;
    if (guard.overBudget)
        return Cause::OverBudget;
    if (guard.certificateFailed || isA(e, "certificate_exception") || isA(e, "certificate_not_trusted") ||
        isA(e, "server_identity_error"))
        return Cause::Certificate;
    if (isA(e, "tls_exception"))
        return Cause::Tls;
    if (isA(e, "authentication_error") || isA(e, "no_such_mechanism") || isA(e, "sasl_exception") ||
        isA(e, "authentication_exception"))
        return Cause::Login;
    if (auto c = dynamic_cast<const vmime::exceptions::command_error *>(&e)) {
        const std::string command = vmime::utility::stringUtils::toUpper(c->command());
        // The search covers the whole command text, so RCPT has to be tested first: a recipient
        // containing "user" would otherwise match the USER test below and be reported as a login
        // failure.
        if (command.find("RCPT") != std::string::npos)
            return Cause::Recipient;
        // Both spellings are needed, as "STARTTLS" does not contain "STLS".
        if (command.find("STARTTLS") != std::string::npos || command.find("STLS") != std::string::npos)
            return Cause::TlsUnavailable;
        if (command.find("AUTH") != std::string::npos || command.find("PASS") != std::string::npos ||
            command.find("USER") != std::string::npos)
            return Cause::Login;
        return Cause::Protocol;
    }
    if (isA(e, "operation_not_supported") || isA(e, "unsupported_option"))
        return Cause::TlsUnavailable;
    if (isA(e, "invalid_response") || isA(e, "connection_greeting_error"))
        return Cause::Protocol;
    return Cause::Connect;
}

QString describe(const vmime::exception &e, const Guard &guard)
{
    if (guard.cancelled)
        return u"cancelled"_s;
    if (guard.overBudget)
        return u"the server sent more than %1 bytes for one answer"_s.arg(qint64(guard.budget));
    QString text;
    // Joins the messages from the outside in, with a server's answer in brackets after its own
    // message: "login failed: command failed (535 denied)".
    for (const vmime::exception *x = &e; x; x = x->other()) {
        if (!text.isEmpty())
            text += u": "_s;
        text += QString::fromUtf8(x->what());
        if (auto c = dynamic_cast<const vmime::exceptions::command_error *>(x))
            if (!c->response().empty())
                text += u" ("_s + QString::fromUtf8(c->response()).trimmed() + u')';
    }
    if (guard.certificateFailed) {
        // The mutex is not mutable and the Guard is const here, hence the cast. The lock keeps the
        // string from being read while verify() assigns it. The recorded reason replaces the
        // joined text, since the wrapping may have lost it.
        std::lock_guard lock(const_cast<Guard &>(guard).detailMutex);
        text = u"server certificate refused: "_s + QString::fromStdString(guard.certificateDetail);
    }
    return text;
}

vmime::shared_ptr<vmime::net::tracerFactory> makeLogTracer(std::function<void(const QString &)> sink)
{
    return vmime::make_shared<LogTracerFactory>(std::move(sink));
}

vmime::shared_ptr<vmime::security::authenticator> makeAuthenticator(const std::string &mechanism)
{
    return vmime::make_shared<OneMechanismAuthenticator>(mechanism);
}

// The thread starts inside the initialiser list and uses the other members at once, so m_thread
// must stay the last member declared in the class.
TaskThread::TaskThread()
    : m_thread([this] {
          for (;;) {
              std::function<void()> task;
              {
                  std::unique_lock lock(m_mutex);
                  m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
                  // Leaves only when the queue is empty, so a stop request with three tasks
                  // waiting still runs all three.
                  if (m_tasks.empty())
                      return;
                  task = std::move(m_tasks.front());
                  m_tasks.pop_front();
              }
              // Runs without the lock, so a task may itself call post(). An exception must not
              // leave a task, because it would leave the thread function and end the process.
              task();
          }
      })
{}

// Call it before stop(): a task queued after the thread has left its loop is not run.
void TaskThread::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

void TaskThread::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // The check makes a second call harmless, which the destructor relies on after an explicit
    // stop(). It must not be called from a task, since a thread cannot join itself.
    if (m_thread.joinable())
        m_thread.join();
}

void ThrottledProgress::progress(const size_t current, const size_t total)
{
    const auto now = std::chrono::steady_clock::now();
    // Reports at 0, 40 and 120 ms reach the receiver as 0 and 120. A call with current equal to
    // total passes whatever the time, so the final state is not lost; with a total of 0, each call
    // passes.
    if (now - m_last < std::chrono::milliseconds(100) && current < total)
        return;
    m_last = now;
    m_report(current, total);
}

} // namespace morvane::mail::detail
