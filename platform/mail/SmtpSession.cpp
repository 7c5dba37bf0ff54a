/*
 * Sends mail over one SMTP connection on a worker thread, with a QObject front end that posts
 * start(), send() and finish() as tasks run in turn. Each task ends by queueing one result signal
 * to the owner, whether it succeeded or not. A failure other than a refused recipient closes the
 * transport and is remembered, so later sends answer with it at once and without touching the
 * network. cancel() bypasses the queue and sets a flag in the guard shared with the network code.
 */
#include "SmtpSession.h"

#include "MailMime.h"
#include "MailNet.h"

#include <QMetaObject>
#include <QtDebug>

using namespace Qt::StringLiterals;

namespace morvane::mail {

using detail::Cause;

// Apart from the guard's cancel flag, which the front end sets directly, the state below is used
// by the tasks on the worker thread, so there is no mutex. The destructor touches the vmime
// objects only after that thread has stopped.
class SmtpWorker
{
public:
    SmtpWorker(SmtpSession *owner, const SmtpAccount &account, const TransportOptions &options)
        : m_owner(owner), m_account(account), m_options(options), m_guard(std::make_shared<detail::Guard>())
    {
        m_guard->timeoutMs = options.timeoutMs;
    }
    ~SmtpWorker()
    {
        cancel();
        m_thread.stop();
        drop(); // the thread is gone: its objects are ours now
    }
    void post(std::function<void()> task) { m_thread.post(std::move(task)); }
    void cancel() { m_guard->cancelled = true; }
    bool cancelled() const { return m_guard->cancelled; }

    void start();
    void send(const OutgoingMessage &message);
    void finish();

private:
    template <typename F> void emitLater(F f)
    {
        QMetaObject::invokeMethod(m_owner, std::move(f), Qt::QueuedConnection);
    }
    MailResult result(const vmime::exception &e);
    // Cleans log lines and error details. LOGIN sends the password in Base64, so that form is
    // replaced too: "abc" would appear as "YWJj". The UTF-8 bytes are encoded because
    // toStdString() hands vmime the password in UTF-8.
    QString scrub(QString text) const
    {
        if (!m_account.password.isEmpty()) {
            text.replace(m_account.password, u"***"_s);
            text.replace(QString::fromLatin1(m_account.password.toUtf8().toBase64()), u"***"_s);
        }
        return text;
    }
    // Closes the sockets first, so that disconnect() has no open connection to talk over, then
    // releases the transport before its session. An empty m_transport is the sign for send() and
    // finish() that the connection is gone.
    void drop()
    {
        m_guard->closeSockets();
        try {
            if (m_transport && m_transport->isConnected())
                m_transport->disconnect();
        } catch (const vmime::exception &e) {
            qInfo("mail: closing a broken session: %s", e.what());
        }
        m_transport.reset();
        m_session.reset();
    }

    SmtpSession *m_owner;
    SmtpAccount m_account;
    TransportOptions m_options;
    std::shared_ptr<detail::Guard> m_guard;
    vmime::shared_ptr<vmime::net::session> m_session;
    vmime::shared_ptr<vmime::net::transport> m_transport;
    // Starts as a failure, so a send() before start() is answered with "not connected".
    MailResult m_failure{SmtpCode::ConnectionError, Failure::Connect, u"not connected"_s};

    detail::TaskThread m_thread; // last: its tasks use everything above
};

// Turns an exception into the code and failure of the signal. RecipientRefused matters beyond the
// report: send() keeps the connection for that failure alone.
MailResult SmtpWorker::result(const vmime::exception &e)
{
    const QString detail = scrub(detail::describe(e, *m_guard));
    switch (detail::causeOf(e, *m_guard)) {
    case Cause::Cancelled:
        return {SmtpCode::Cancelled, Failure::Cancelled, detail};
    case Cause::OverBudget:
        return {SmtpCode::ConnectionError, Failure::LimitExceeded, detail};
    case Cause::Certificate:
        return {SmtpCode::ConnectionError, Failure::CertificateUntrusted, detail};
    case Cause::TlsUnavailable:
        return {SmtpCode::ConnectionError, Failure::TlsUnavailable, detail};
    case Cause::Tls:
        return {SmtpCode::ConnectionError, Failure::Tls, detail};
    case Cause::Login:
        return {SmtpCode::UnrecognizedUser, Failure::LoginRefused, detail};
    case Cause::Recipient:
        return {SmtpCode::IncorrectRecipient, Failure::RecipientRefused, detail};
    case Cause::Protocol:
        return {SmtpCode::UnknownError, Failure::Protocol, detail};
    case Cause::Connect:
        break;
    }
    return {SmtpCode::ConnectionError, Failure::Connect, detail};
}

void SmtpWorker::start()
{
    auto *o = m_owner;
    MailResult r;
    try {
        m_session = vmime::net::session::create();
        // Tls uses the smtps scheme and is encrypted from the start; StartTls begins as smtp and
        // must upgrade, or connect() fails.
        const bool tls = m_account.security == Security::Tls;
        vmime::utility::url url(tls ? "smtps" : "smtp", m_account.host.toStdString(), m_account.port);
        m_transport = m_session->getTransport(url);
        detail::equip(m_transport, m_guard, m_options.trust);
        // The protocol log is produced on the worker thread. Each line is scrubbed there, before
        // it is queued, so the password is replaced before the line reaches the owner's thread.
        m_transport->setTracerFactory(detail::makeLogTracer([this, o](const QString &line) {
            const QString clean = scrub(line);
            emitLater([o, clean] { emit o->logLine(clean); });
        }));
        m_transport->setProperty("connection.tls", m_account.security == Security::StartTls);
        m_transport->setProperty("connection.tls.required", m_account.security == Security::StartTls);
        const bool auth = m_account.auth != SmtpAuth::None;
        m_transport->setProperty("options.need-authentication", auth);
        // Without authentication the user name and password are not handed to the transport at
        // all. Otherwise one mechanism is named, and with the fallback off a failure of it ends
        // the login instead of trying another way.
        if (auth) {
            m_transport->setAuthenticator(
                detail::makeAuthenticator(m_account.auth == SmtpAuth::CramMd5 ? "CRAM-MD5" : "LOGIN"));
            m_transport->setProperty("options.sasl", true);
            m_transport->setProperty("options.sasl.fallback", false);
            m_transport->setProperty("auth.username", m_account.userName.toStdString());
            m_transport->setProperty("auth.password", m_account.password.toStdString());
        }
        m_guard->allow(m_options.limits.maxAnswerBytes);
        m_transport->connect();
        if (m_account.security != Security::None && !m_transport->isSecuredConnection())
            throw vmime::exceptions::operation_not_supported();
        // The initial "not connected" no longer applies.
        m_failure = {};
    } catch (const vmime::exception &e) {
        r = result(e);
        m_failure = r;
        drop();
    }
    emitLater([o, r] { emit o->connected(r); });
}

// Answers each call with one sent() that carries the message's id. If the second of five queued
// messages loses the connection, the third to fifth get the same failure without a new attempt.
void SmtpWorker::send(const OutgoingMessage &message)
{
    auto *o = m_owner;
    const qint64 id = message.id;
    MailResult r;
    if (m_guard->cancelled) {
        r = {SmtpCode::Cancelled, Failure::Cancelled, u"cancelled"_s};
    } else if (!m_transport) {
        r = m_failure;
    } else {
        try {
            vmime::mailboxList recipients;
            // Builds the envelope. The kind is not looked at, so To, Copy and Blind copy addresses
            // all receive the message; blank addresses are left out.
            for (const auto &a : message.recipients)
                if (!a.address.trimmed().isEmpty())
                    recipients.appendMailbox(vmime::make_shared<vmime::mailbox>(
                        vmime::emailAddress(a.address.trimmed().toStdString())));
            const QByteArray mime = writeMime(message);
            // Copied with its length, so a zero byte in the text does not cut it short.
            const std::string data(mime.constData(), size_t(mime.size()));
            vmime::utility::inputStreamStringAdapter is(data);
            detail::ThrottledProgress progress([this, o, id](size_t done, size_t total) {
                emitLater([o, id, done, total] { emit o->sending(id, qint64(done), qint64(total)); });
            });
            // Bounds what the server may answer, not the size of the message sent.
            m_guard->allow(m_options.limits.maxAnswerBytes);
            m_transport->send(
                vmime::mailbox(vmime::emailAddress(message.senderAddress.trimmed().toStdString())),
                recipients, is, data.size(), &progress);
        } catch (const vmime::exception &e) {
            r = result(e);
            // A refused recipient leaves the session usable: vmime resets it before the next message.
            if (r.failure != Failure::RecipientRefused) {
                m_failure = r;
                drop();
            }
        }
    }
    emitLater([o, id, r] { emit o->sent(id, r); });
}

// Only a live connection says goodbye to the server. An error in doing so appears in finished()
// alone; the sent() results already queued stand.
void SmtpWorker::finish()
{
    auto *o = m_owner;
    MailResult r;
    if (m_guard->cancelled) {
        r = {SmtpCode::Cancelled, Failure::Cancelled, u"cancelled"_s};
        drop();
    } else if (!m_transport) {
        // The connection broke earlier or was never made, so the stored reason is repeated.
        r = m_failure;
    } else {
        try {
            m_transport->disconnect();
        } catch (const vmime::exception &e) {
            r = result(e);
        }
        drop();
    }
    emitLater([o, r] { emit o->finished(r); });
}

SmtpSession::SmtpSession(const SmtpAccount &account, const TransportOptions &options, QObject *parent)
    : QObject(parent)
{
    registerMailMetaTypes();
    m_worker = std::make_unique<SmtpWorker>(this, account, options);
}

SmtpSession::~SmtpSession() = default;

void SmtpSession::start()
{
    m_worker->post([w = m_worker.get()] { w->start(); });
}

void SmtpSession::send(const OutgoingMessage &message)
{
    // The task holds its own copy of the message, so the caller may change or free its own at
    // once.
    m_worker->post([w = m_worker.get(), message] { w->send(message); });
}

void SmtpSession::finish()
{
    m_worker->post([w = m_worker.get()] { w->finish(); });
}

void SmtpSession::cancel()
{
    // Not posted, as it would otherwise wait behind the very sends it is meant to stop.
    m_worker->cancel();
}

bool SmtpSession::isCancelled() const
{
    return m_worker->cancelled();
}

} // namespace morvane::mail
