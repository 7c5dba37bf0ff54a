#pragma once

// The network as the send/receive window sees it: one POP3 and one SMTP session per account,
// with the mail library's signals. The program makes them over platform/mail; tests may give
// sessions of their own.

#include "MailTypes.h"

#include <QObject>

#include <functional>
#include <memory>

class TPop3Client : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void fetch(const QList<int> &numbers) = 0;
    virtual void handled(int number, bool deleteOnServer) = 0;
    virtual void finish() = 0;
    virtual void cancel() = 0;

signals:
    void listed(const QList<morvane::mail::ServerMessage> &messages, bool truncated);
    void receiving(int number, qint64 bytes, qint64 size);
    void messageFetched(const morvane::mail::ReceivedMessage &message);
    void messageFailed(int number, const morvane::mail::MailResult &result);
    void fetchDone();
    void failed(const morvane::mail::MailResult &result);
    void finished(const morvane::mail::MailResult &result);
};

class TSmtpClient : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void send(const morvane::mail::OutgoingMessage &message) = 0;
    virtual void finish() = 0;
    virtual void cancel() = 0;

signals:
    void connected(const morvane::mail::MailResult &result);
    void sending(qint64 messageId, qint64 bytes, qint64 total);
    void sent(qint64 messageId, const morvane::mail::MailResult &result);
    void logLine(const QString &line);
    void finished(const morvane::mail::MailResult &result);
};

struct TMailTransport
{
    // Whether sessions can be made at all (the library is there); unset counts as ready.
    std::function<bool()> Ready;
    // Null when the transport cannot be made.
    std::function<std::unique_ptr<TPop3Client>(const morvane::mail::Pop3Account &)> CreatePop3;
    std::function<std::unique_ptr<TSmtpClient>(const morvane::mail::SmtpAccount &)> CreateSmtp;
};

// Received messages stored in one commit at most.
inline constexpr int kReceiveBatchSize = 8;
inline constexpr qint64 kReceiveBatchBytes = 2 * 1024 * 1024;

// The transport the program's send/receive windows use; empty until the program sets it.
TMailTransport &ProgramMailTransport();
