#pragma once

#include "MailTypes.h"

#include <QObject>

#include <memory>

namespace morvane::mail {

class Pop3Worker;

// One POP3 session of one account. The protocol runs on a worker thread of its own; every signal
// arrives on the thread that created the session (queued). The worker fetches and parses up to
// `fetchAhead` messages beyond those the caller has handled, so that storing message N overlaps
// fetching N+1.
//
// Order: start() -> listed() or failed(); fetch() -> messageFetched() or messageFailed() per number,
// then fetchDone(); handled() for every fetched number; finish() -> finished(). A message is deleted
// on the server only when handled() said so, and only once the session ends with QUIT: a session
// that is cancelled, fails or is destroyed first deletes nothing. A caller that commits its store
// in groups calls handled() once a group is committed; groups must stay below fetchAhead messages
// (and fetchAheadBytes), or the worker waits for a group that waits for it.
class Pop3Session : public QObject
{
    Q_OBJECT
public:
    Pop3Session(const Pop3Account &account, const TransportOptions &options, QObject *parent = nullptr);
    // Cancels and waits for the worker; nothing is deleted on the server.
    ~Pop3Session() override;

    // Connects, secures the connection, logs in with USER/PASS and lists the messages (STAT, UIDL,
    // LIST). No login goes out in clear text unless the account's security is None.
    void start();
    // Fetches these message numbers in order (RETR), each read into its fields.
    void fetch(const QList<int> &numbers);
    // The caller is done with a fetched message: stored, dropped by a rule, or failed to store.
    // With deleteOnServer it is deleted (DELE) before the session ends. A listed message that was
    // not fetched (the caller stored it in an earlier session) may be handed in to be deleted.
    void handled(int number, bool deleteOnServer);
    // Sends the deletions and QUIT, then finished().
    void finish();
    // Any thread. Tested before every message and while the server is awaited; the session then
    // ends without QUIT and reports Pop3Code::Cancelled / FetchCode::Cancelled.
    void cancel();
    bool isCancelled() const;

signals:
    // Connection, login and listing done. `truncated` when the server holds more than maxListing.
    void listed(const QList<morvane::mail::ServerMessage> &messages, bool truncated);
    // Bytes of a message's text received so far.
    void receiving(int number, qint64 bytes, qint64 size);
    void messageFetched(const morvane::mail::ReceivedMessage &message);
    // code: FetchCode::*; a message over the size limit fails with MessageSavingError and TooLarge.
    void messageFailed(int number, const morvane::mail::MailResult &result);
    // Every number of the last fetch() was answered (or the session was cancelled).
    void fetchDone();
    // The session broke: connect, TLS, login or listing failed, or the connection was lost.
    // code: Pop3Code::*. No further signal but finished() follows.
    void failed(const morvane::mail::MailResult &result);
    // The session is over: code 0 after QUIT, Pop3Code::Cancelled when cancelled, else the failure.
    void finished(const morvane::mail::MailResult &result);

private:
    std::unique_ptr<Pop3Worker> m_worker;
};

} // namespace morvane::mail
