/*
 * Runs a POP3 session on a worker thread while a QObject front end takes calls and emits signals
 * on its own thread. start(), fetch() and finish() are posted as tasks and run in turn; handled()
 * and cancel() act directly on shared state, because a running fetch may be waiting for them.
 * Results travel back as queued calls on the owner. Progress counters and pending deletions are
 * shared under a mutex, while the vmime objects belong to the worker thread until it has stopped.
 * After a break the failure is kept, and finish() reports it.
 */
#include "Pop3Session.h"

#include "MailMime.h"
#include "MailNet.h"

#include <QMetaObject>
#include <QPointer>
#include <QtDebug>

#include <condition_variable>
#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace morvane::mail {

using detail::Cause;

namespace {

// A usable UID has 1 to maxLength bytes, each from 0x21 to 0x7e, so a space, a control character
// or a byte beyond ASCII disqualifies it. With a limit of 70, a UID of 71 bytes is refused whole
// rather than cut, as a cut one could equal another message's.
bool printableUid(const std::string &uid, int maxLength)
{
    if (uid.empty() || int(uid.size()) > maxLength)
        return false;
    for (unsigned char c : uid)
        if (c < 0x21 || c > 0x7e)
            return false;
    return true;
}

} // namespace

// The protocol side: one thread that runs the commands the session queues, in order.
class Pop3Worker
{
public:
    Pop3Worker(Pop3Session *owner, const Pop3Account &account, const TransportOptions &options)
        : m_owner(owner), m_account(account), m_options(options), m_guard(std::make_shared<detail::Guard>())
    {
        m_guard->timeoutMs = options.timeoutMs;
    }
    ~Pop3Worker()
    {
        cancel();
        m_thread.stop();
        drop(); // the thread is gone: its objects are ours now
    }

    void post(std::function<void()> task) { m_thread.post(std::move(task)); }
    // Runs on the caller's thread, possibly while fetch() waits. Erasing the entry makes a second
    // call for the same number leave the counters alone, so m_handled cannot overtake m_fetched; a
    // repeated deletion request is filtered later through m_deleted.
    void handled(int number, bool deleteOnServer)
    {
        {
            std::lock_guard lock(m_mutex);
            // A message not fetched in this session (stored by an earlier one) is only deleted.
            if (auto it = m_waitingBytes.find(number); it != m_waitingBytes.end()) {
                ++m_handled;
                m_bytesAhead -= it->second;
                m_waitingBytes.erase(it);
            }
            if (deleteOnServer)
                m_toDelete.push_back(number);
        }
        m_wake.notify_all();
    }
    void cancel()
    {
        m_guard->cancelled = true;
        m_wake.notify_all();
    }
    bool cancelled() const { return m_guard->cancelled; }

    void start();
    void fetch(const QList<int> &numbers);
    void finish();

private:
    // The functor runs later in the owner's thread, so it must capture by value: the worker's
    // stack frame may be gone by then. Qt discards calls still pending when the owner is
    // destroyed.
    template <typename F> void emitLater(F f)
    {
        QMetaObject::invokeMethod(m_owner, std::move(f), Qt::QueuedConnection);
    }

    MailResult sessionResult(const vmime::exception &e);
    QString scrub(QString text) const;
    bool connected() const { return m_store && !m_broken; }
    void deletePending();
    void drop();
    // Ends the session from inside a task. m_broken makes connected() false for the tasks still
    // queued, and m_failure is what finish() will report.
    void reportBroken(const MailResult &r)
    {
        m_broken = true;
        m_failure = r;
        drop();
        auto *o = m_owner;
        emitLater([o, r] { emit o->failed(r); });
    }

    Pop3Session *m_owner;
    Pop3Account m_account;
    TransportOptions m_options;
    std::shared_ptr<detail::Guard> m_guard;
    vmime::shared_ptr<vmime::net::session> m_session;
    vmime::shared_ptr<vmime::net::store> m_store;
    vmime::shared_ptr<vmime::net::folder> m_folder;
    // Entry i is message number i + 1; fetch() looks numbers up by that rule.
    std::vector<vmime::shared_ptr<vmime::net::message>> m_messages;
    bool m_broken = false;
    MailResult m_failure;

    // The caller's progress through the fetched messages, which the fetch waits on.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<int> m_toDelete;
    // Numbers already sent as DELE, used on the worker thread only and so outside the mutex. A
    // second DELE for the same message would draw an error from the server.
    std::set<int> m_deleted;
    int m_handled = 0;
    // m_fetched - m_handled is how many messages the caller still holds.
    int m_fetched = 0;
    std::map<int, qint64> m_waitingBytes; // fetched and not yet handled
    qint64 m_bytesAhead = 0;
    detail::TaskThread m_thread; // last: its tasks use everything above
};

QString Pop3Worker::scrub(QString text) const
{
    // Replacing an empty string would insert the stars between all the characters.
    if (!m_account.password.isEmpty())
        text.replace(m_account.password, u"***"_s);
    return text;
}

// Turns an exception into the session's code, with the guard's state helping to find the cause. A
// refused recipient does not occur in POP3, so that cause shares the general connection error
// after the switch.
MailResult Pop3Worker::sessionResult(const vmime::exception &e)
{
    const QString detail = scrub(detail::describe(e, *m_guard));
    switch (detail::causeOf(e, *m_guard)) {
    case Cause::Cancelled:
        return {Pop3Code::Cancelled, Failure::Cancelled, detail};
    case Cause::OverBudget:
        return {Pop3Code::ProcessingError, Failure::LimitExceeded, detail};
    case Cause::Certificate:
        return {Pop3Code::ConnectionError, Failure::CertificateUntrusted, detail};
    case Cause::TlsUnavailable:
        return {Pop3Code::ConnectionError, Failure::TlsUnavailable, detail};
    case Cause::Tls:
        return {Pop3Code::ConnectionError, Failure::Tls, detail};
    case Cause::Login:
        return {Pop3Code::UnrecognizedUser, Failure::LoginRefused, detail};
    case Cause::Protocol:
        return {Pop3Code::ProcessingError, Failure::Protocol, detail};
    case Cause::Recipient:
    case Cause::Connect:
        break;
    }
    return {Pop3Code::ConnectionError, Failure::Connect, detail};
}

void Pop3Worker::drop()
{
    // Without QUIT the server commits no deletion; vmime sees a closed socket and sends nothing.
    m_guard->closeSockets();
    try {
        if (m_store && m_store->isConnected())
            m_store->disconnect();
    } catch (const vmime::exception &e) {
        qInfo("mail: closing a broken session: %s", e.what());
    }
    // Released from the inside out: messages, folder, store, session. A reference into m_messages
    // is invalid from here on.
    m_messages.clear();
    m_folder.reset();
    m_store.reset();
    m_session.reset();
}

void Pop3Worker::start()
{
    auto *o = m_owner;
    try {
        m_session = vmime::net::session::create();
        // Tls encrypts from the first byte through the pop3s scheme; StartTls connects as pop3 and
        // upgrades the connection afterwards.
        const bool tls = m_account.security == Security::Tls;
        vmime::utility::url url(tls ? "pop3s" : "pop3", m_account.host.toStdString(), m_account.port);
        m_store = m_session->getStore(url);
        detail::equip(m_store, m_guard, m_options.trust);
        m_store->setProperty("connection.tls", m_account.security == Security::StartTls);
        // Makes connect() fail when the upgrade is not possible, instead of going on in clear
        // text.
        m_store->setProperty("connection.tls.required", m_account.security == Security::StartTls);
        m_store->setProperty("options.apop", false);
        m_store->setProperty("options.apop.fallback", false);
        m_store->setProperty("options.sasl", false);
        m_store->setProperty("options.sasl.fallback", false);
        m_store->setProperty("auth.username", m_account.userName.toStdString());
        m_store->setProperty("auth.password", m_account.password.toStdString());
        m_guard->allow(m_options.limits.maxAnswerBytes);
        m_store->connect();
        // Takes the same way out as a failed connect: the catch below drops the session before
        // anything is listed.
        if (m_account.security != Security::None && !m_store->isSecuredConnection())
            throw vmime::exceptions::operation_not_supported();
        m_folder = m_store->getDefaultFolder();
        m_folder->open(vmime::net::folder::MODE_READ_WRITE);
        m_guard->allow(m_options.limits.maxAnswerBytes);
        const size_t count = m_folder->getMessageCount();
        // With maxListing 20000 and 25000 messages on the server, numbers 1 to 20000 are listed
        // and truncated is true; 20001 and above cannot be fetched in this session.
        const bool truncated = count > size_t(m_options.limits.maxListing);
        const size_t listed = truncated ? size_t(m_options.limits.maxListing) : count;
        QList<ServerMessage> out;
        // An empty mailbox would give the range 1 to 0, so it skips the commands and is reported
        // as an empty list.
        if (listed > 0) {
            m_messages = m_folder->getMessages(vmime::net::messageSet::byNumber(1, listed));
            m_guard->allow(m_options.limits.maxAnswerBytes);
            try {
                m_folder->fetchMessages(m_messages,
                                        vmime::net::fetchAttributes::SIZE | vmime::net::fetchAttributes::UID);
            } catch (const vmime::exceptions::command_error &e) {
                // A server without UIDL: the messages have no unique id ("-ERR"), sizes still count.
                qInfo("mail: the server gives no unique ids: %s", e.what());
                // Starts again with new message objects and asks for sizes alone. An error in this
                // second attempt leaves the handler for the outer catch and breaks the session.
                m_messages = m_folder->getMessages(vmime::net::messageSet::byNumber(1, listed));
                m_guard->allow(m_options.limits.maxAnswerBytes);
                m_folder->fetchMessages(m_messages, vmime::net::fetchAttributes::SIZE);
            }
            out.reserve(qsizetype(m_messages.size()));
            for (size_t i = 0; i < m_messages.size(); ++i) {
                const auto &m = m_messages[i];
                const std::string uid = m->getUID();
                ServerMessage s;
                s.number = int(i + 1);
                s.uid =
                    printableUid(uid, m_options.limits.maxUidLength) ? QString::fromLatin1(uid) : u"-ERR"_s;
                s.size = qint64(m->getSize());
                out.append(s);
            }
        }
        emitLater([o, out, truncated] { emit o->listed(out, truncated); });
    } catch (const vmime::exception &e) {
        reportBroken(sessionResult(e));
    }
}

// Takes the whole list under the lock and talks to the server after releasing it, so a slow answer
// does not block the caller in handled(). The list is emptied even without a connection, which
// keeps the wait in fetch() from waking again and again for the same numbers.
void Pop3Worker::deletePending()
{
    std::vector<int> numbers;
    {
        std::lock_guard lock(m_mutex);
        numbers.swap(m_toDelete);
    }
    for (int n : numbers) {
        if (m_deleted.count(n) || !connected())
            continue;
        m_guard->allow(m_options.limits.maxAnswerBytes);
        m_folder->deleteMessages(vmime::net::messageSet::byNumber(size_t(n)));
        m_deleted.insert(n);
    }
}

// Works through the numbers in order. For each it waits for room, checks the announced size, reads
// the text into memory, parses it here on the worker thread and queues the result. A fault of one
// message continues with the next number; a fault of the connection ends the loop.
void Pop3Worker::fetch(const QList<int> &numbers)
{
    auto *o = m_owner;
    int current = 0;
    try {
        for (int number : numbers) {
            // Keep at most fetchAhead messages waiting for the caller; meanwhile send its deletions.
            current = number;
            for (;;) {
                // Must come before the lock is taken, because it locks the same non-recursive
                // mutex itself.
                deletePending();
                std::unique_lock lock(m_mutex);
                const auto ready = [this] {
                    // With fetchAhead 32, 40 fetched and 9 handled leave 31 waiting, so the next
                    // may start; with 8 handled it waits. Equal counters let a message through
                    // whatever the bounds say. The byte test looks only at what is already
                    // waiting, so the message about to be fetched can take the sum past
                    // fetchAheadBytes.
                    return m_guard->cancelled || m_fetched == m_handled ||
                           (m_fetched - m_handled < m_options.fetchAhead &&
                            m_bytesAhead < m_options.fetchAheadBytes);
                };
                if (ready())
                    break;
                // A new deletion also ends the wait; the loop then sends it and tests again.
                m_wake.wait(lock, [&] { return ready() || !m_toDelete.empty(); });
            }
            // Only the number in hand is answered as cancelled; those after it get no signal of
            // their own before fetchDone().
            if (m_guard->cancelled) {
                const MailResult r{FetchCode::Cancelled, Failure::Cancelled, u"cancelled"_s};
                emitLater([o, number, r] { emit o->messageFailed(number, r); });
                break;
            }
            if (!connected())
                break;
            // Numbers are valid from 1 to the count that was listed, which also covers a listing
            // cut at maxListing.
            if (number < 1 || size_t(number) > m_messages.size()) {
                const MailResult r{FetchCode::UnknownError, Failure::Protocol,
                                   u"no message %1"_s.arg(number)};
                emitLater([o, number, r] { emit o->messageFailed(number, r); });
                continue;
            }
            const auto &msg = m_messages[size_t(number - 1)];
            const qint64 size = qint64(msg->getSize());
            const qint64 limit = m_options.limits.maxMessageBytes;
            // Decided from the announced size before the text is requested, so the connection
            // stays in step and the next number can follow.
            if (size > limit) {
                const MailResult r{FetchCode::MessageSavingError, Failure::TooLarge,
                                   u"message of %1 bytes over the limit of %2"_s.arg(size).arg(limit)};
                emitLater([o, number, r] { emit o->messageFailed(number, r); });
                continue;
            }
            std::string raw;
            // The check above bounds this reservation by the message limit plus 1024 bytes.
            raw.reserve(size_t(size) + 1024);
            {
                vmime::utility::outputStreamStringAdapter os(raw);
                detail::ThrottledProgress relay([o, number, size, this](size_t bytes, size_t) {
                    emitLater([o, number, bytes, size] { emit o->receiving(number, qint64(bytes), size); });
                });
                // What the server announced may be wrong; the bound is the limit, with room for
                // the dot-stuffing and line ends of the answer.
                m_guard->allow(limit + limit / 8 + 4096);
                try {
                    msg->extract(os, &relay);
                } catch (const vmime::exception &e) {
                    // The text was cut off in the middle of an answer, so the connection cannot
                    // carry another command: the message fails and the session with it. msg refers
                    // into m_messages, which reportBroken() empties, so it must not be used after
                    // that call; the break leaves the loop over the numbers.
                    if (m_guard->overBudget && !m_guard->cancelled) {
                        const MailResult r{
                            FetchCode::MessageSavingError, Failure::TooLarge,
                            u"message %1 is larger than the limit of %2 bytes"_s.arg(number).arg(limit)};
                        emitLater([o, number, r] { emit o->messageFailed(number, r); });
                        reportBroken({Pop3Code::ProcessingError, Failure::LimitExceeded, r.detail});
                        break;
                    }
                    throw;
                }
            }
            ReceivedMessage received;
            received.number = number;
            const std::string uid = msg->getUID();
            received.uid =
                printableUid(uid, m_options.limits.maxUidLength) ? QString::fromLatin1(uid) : u"-ERR"_s;
            received.size = size;
            const MailResult parsed =
                readMime(QByteArray(raw.data(), qsizetype(raw.size())), m_options.limits, &received);
            // An unreadable message is not counted as fetched, so it takes no room in the window
            // and needs no handled() to free it.
            if (!parsed.ok()) {
                emitLater([o, number, parsed] { emit o->messageFailed(number, parsed); });
                continue;
            }
            {
                // The counters must be updated before the signal is queued. The caller may answer
                // at once, and handled() counts only numbers it finds in m_waitingBytes. The bytes
                // actually read are recorded, not the announced size, and handled() subtracts the
                // same figure.
                std::lock_guard lock(m_mutex);
                ++m_fetched;
                m_waitingBytes[number] += qint64(raw.size());
                m_bytesAhead += qint64(raw.size());
            }
            emitLater([o, received = std::move(received)] { emit o->messageFetched(received); });
        }
    } catch (const vmime::exception &e) {
        // Also reached when a deletion sent while waiting fails; the failure is then reported
        // against the number about to be fetched. The message signal carries a FetchCode, while
        // failed() carries the Pop3Code of the same cause.
        const MailResult r = sessionResult(e);
        const MailResult failed{r.failure == Failure::Cancelled ? FetchCode::Cancelled
                                                                : FetchCode::ConnectionError,
                                r.failure, r.detail};
        if (current > 0)
            emitLater([o, current, failed] { emit o->messageFailed(current, failed); });
        // A cancelled session closes without failed(); finish() reports the cancellation.
        if (r.failure != Failure::Cancelled)
            reportBroken(r);
        else
            drop();
    }
    // Sent on every path above, after a break or a caught exception too, so the caller can wait
    // for it.
    emitLater([o] { emit o->fetchDone(); });
}

// Chooses between three endings. A cancelled or broken session is dropped without QUIT, so its
// deletions are not carried out; only a live one sends the remaining deletions and closes
// properly.
void Pop3Worker::finish()
{
    auto *o = m_owner;
    MailResult result;
    if (m_guard->cancelled) {
        drop();
        result = {Pop3Code::Cancelled, Failure::Cancelled, u"cancelled"_s};
    } else if (!connected()) {
        drop();
        // m_failure is still empty when no step has failed, for instance when start() was never
        // run.
        result = m_failure.ok() ? MailResult{Pop3Code::ConnectionError, Failure::Connect, u"not connected"_s}
                                : m_failure;
    } else {
        try {
            deletePending();
            m_guard->allow(m_options.limits.maxAnswerBytes);
            // The expunge argument true keeps the deletion marks, which QUIT then carries out.
            m_folder->close(true);
            m_store->disconnect(); // QUIT: the server now deletes what DELE marked
            m_folder.reset();
            m_store.reset();
        } catch (const vmime::exception &e) {
            // An error while closing becomes the result of the whole session, even if all messages
            // were fetched.
            result = sessionResult(e);
            drop();
        }
    }
    emitLater([o, result] { emit o->finished(result); });
}

Pop3Session::Pop3Session(const Pop3Account &account, const TransportOptions &options, QObject *parent)
    : QObject(parent)
{
    registerMailMetaTypes();
    m_worker = std::make_unique<Pop3Worker>(this, account, options);
}

Pop3Session::~Pop3Session() = default;

void Pop3Session::start()
{
    // The raw pointer stays valid because the worker's destructor stops its thread before its
    // members go.
    m_worker->post([w = m_worker.get()] { w->start(); });
}

void Pop3Session::fetch(const QList<int> &numbers)
{
    m_worker->post([w = m_worker.get(), numbers] { w->fetch(numbers); });
}

void Pop3Session::handled(int number, bool deleteOnServer)
{
    // Called directly, not posted: a posted call would queue behind the running fetch, which may
    // itself be waiting for this very answer.
    m_worker->handled(number, deleteOnServer);
}

void Pop3Session::finish()
{
    m_worker->post([w = m_worker.get()] { w->finish(); });
}

void Pop3Session::cancel()
{
    // Direct for the same reason: a posted cancellation would run only after the task it is meant
    // to stop.
    m_worker->cancel();
}

bool Pop3Session::isCancelled() const
{
    return m_worker->cancelled();
}

} // namespace morvane::mail
