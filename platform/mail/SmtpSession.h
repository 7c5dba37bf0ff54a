#pragma once

#include "MailTypes.h"

#include <QObject>

#include <memory>

namespace morvane::mail {

class SmtpWorker;

// One SMTP session of one account for a whole queue. The protocol runs on a worker thread of its
// own; every signal arrives on the thread that created the session (queued).
//
// Order: start() -> connected(); send() any number of times (queued, sent in order) -> sent() per
// message; finish() -> finished().
class SmtpSession : public QObject
{
    Q_OBJECT
public:
    SmtpSession(const SmtpAccount &account, const TransportOptions &options, QObject *parent = nullptr);
    ~SmtpSession() override;

    // Connects, secures the connection and authenticates as the account says (LOGIN or CRAM-MD5
    // only; no login in clear text unless the security is None).
    void start();
    // Writes the message as MIME and sends it to its recipients.
    void send(const OutgoingMessage &message);
    // QUIT after the messages already queued, then finished().
    void finish();
    // Any thread; the message being sent fails with SmtpCode::Cancelled, the rest are not sent.
    void cancel();
    bool isCancelled() const;

signals:
    // code: SmtpCode::*.
    void connected(const morvane::mail::MailResult &result);
    void sending(qint64 messageId, qint64 bytes, qint64 total);
    void sent(qint64 messageId, const morvane::mail::MailResult &result);
    // A line of the conversation for SMTP.log: without the AUTH exchange and the message's text.
    void logLine(const QString &line);
    void finished(const morvane::mail::MailResult &result);

private:
    std::unique_ptr<SmtpWorker> m_worker;
};

} // namespace morvane::mail
