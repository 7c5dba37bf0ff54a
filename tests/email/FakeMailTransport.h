/*
 * Replaces the mail servers in tests: a test fills a FakeMailbox or FakeOutbox with messages and
 * failures, the program runs sessions on it, and the test reads back what they recorded. A session
 * keeps only a reference to its box, so the box must outlive it and carries state into the next
 * session. Receiving goes through start, fetch, handled and finish; sending through start, send
 * and finish. Steps that answer run from zero timers, so a test must let the event loop turn, and
 * a destroyed session answers no more.
 */
#pragma once

// Sessions that answer from a mailbox in memory, the way the mail library's sessions answer: every
// signal is queued, deletions happen at the end of a session that finished, never at a cancel.

#include "MailTransport.h"

#include <QTimer>

#include <map>
#include <set>

struct FakeMailbox
{
    std::map<int, morvane::mail::ReceivedMessage> messages; // by number
    std::map<int, morvane::mail::MailResult> fetchFailures;
    // Any code other than 0 makes start() of a receiving session report failed and finished, with
    // no list.
    morvane::mail::MailResult connectResult;
    int sessions = 0;
    std::set<int> handledKeep;   // handled without delete
    std::set<int> handledDelete; // handled with delete
    // The messages stay in the map; start() merely leaves these numbers out of the list of later
    // sessions.
    std::set<int> deleted;       // gone from the server after QUIT
    // Called when a message is fetched; a test may cancel from here.
    std::function<void(int number)> onFetch;
    // The byte counts each fetch reports, each after onReceiving.
    std::vector<qint64> receivingBytes{10};
    std::function<void()> onReceiving;
    QList<morvane::mail::Pop3Account> accounts;

    // Adds an HTML message, replacing one of the same number. The size is made up from the number,
    // so message 2 has 1002 bytes whatever its body holds.
    void add(int number, const QString &uid, const QString &subject,
             const QString &sender = QStringLiteral("ann@client.ru"))
    {
        morvane::mail::ReceivedMessage m;
        m.number = number;
        m.uid = uid;
        m.size = 1000 + number;
        m.dateText = QStringLiteral("Tue, 1 Mar 2005 10:20:30 +0300");
        m.contentType = QStringLiteral("text");
        m.charset = QStringLiteral("utf-8");
        m.priorityText = QStringLiteral("3");
        m.senderName = QStringLiteral("Ann");
        m.senderAddress = sender;
        m.subject = subject;
        m.body = QStringLiteral("<HTML><BODY>") + subject + QStringLiteral("</BODY></HTML>");
        m.isHtml = true;
        m.recipients = {{1, QStringLiteral("olga@firm.ru")}};
        messages[number] = m;
    }
};

class FakePop3 : public TPop3Client
{
public:
    FakePop3(FakeMailbox &box) : m_box(box) { ++box.sessions; }
    void start() override
    {
        QTimer::singleShot(0, this, [this] {
            if (m_box.connectResult.code != 0) {
                emit failed(m_box.connectResult);
                emit finished(m_box.connectResult);
                return;
            }
            QList<morvane::mail::ServerMessage> list;
            for (const auto &[number, m] : m_box.messages)
                if (!m_box.deleted.count(number))
                    list << morvane::mail::ServerMessage{number, m.uid, m.size};
            emit listed(list, false);
        });
    }
    // Queues one step per message and fetchDone after them, which is emitted even when the session
    // is cancelled.
    void fetch(const QList<int> &numbers) override
    {
        for (int number : numbers)
            QTimer::singleShot(0, this, [this, number] {
                // Cancelled before its turn, a message gets no signal at all; cancelled from
                // within onFetch, it is reported as failed with the Cancelled code.
                if (m_cancelled)
                    return;
                if (m_box.onFetch)
                    m_box.onFetch(number);
                if (m_cancelled) {
                    emit messageFailed(
                        number, {morvane::mail::FetchCode::Cancelled, morvane::mail::Failure::Cancelled, {}});
                    return;
                }
                // Progress comes before the outcome, so a message listed in fetchFailures reports
                // its bytes too.
                for (qint64 bytes : m_box.receivingBytes) {
                    if (m_box.onReceiving)
                        m_box.onReceiving();
                    emit receiving(number, bytes, m_box.messages[number].size);
                }
                if (m_box.fetchFailures.count(number))
                    emit messageFailed(number, m_box.fetchFailures[number]);
                else
                    emit messageFetched(m_box.messages[number]);
            });
        QTimer::singleShot(0, this, [this] { emit fetchDone(); });
    }
    void handled(int number, bool deleteOnServer) override
    {
        (deleteOnServer ? m_box.handledDelete : m_box.handledKeep).insert(number);
        // Only noted here; the message leaves the server when finish() takes effect.
        if (deleteOnServer)
            m_pending.insert(number);
    }
    void finish() override
    {
        QTimer::singleShot(0, this, [this] {
            m_box.deleted.insert(m_pending.begin(), m_pending.end());
            emit finished({});
        });
    }
    // The flag is set at once and stops fetch steps already queued, while finished comes later.
    // The pending deletions are dropped with the session.
    void cancel() override
    {
        m_cancelled = true;
        QTimer::singleShot(0, this, [this] {
            emit finished({morvane::mail::Pop3Code::Cancelled, morvane::mail::Failure::Cancelled, {}});
        });
    }

private:
    FakeMailbox &m_box;
    std::set<int> m_pending;
    bool m_cancelled = false;
};

struct FakeOutbox
{
    QList<morvane::mail::OutgoingMessage> sent;
    QList<morvane::mail::SmtpAccount> accounts;
    morvane::mail::MailResult connectResult;
    // A message found here is answered with its failure and does not enter the sent list.
    std::map<QString, morvane::mail::MailResult> sendFailures; // by subject
    int sessions = 0;
    QStringList conversation{QStringLiteral("> EHLO firm.ru"), QStringLiteral("> AUTH LOGIN b2xnYQ=="),
                             QStringLiteral("< 235 Authentication successful")};
};

class FakeSmtp : public TSmtpClient
{
public:
    FakeSmtp(FakeOutbox &box) : m_box(box) { ++box.sessions; }
    void start() override
    {
        QTimer::singleShot(0, this, [this] {
            // as_const keeps the loop from detaching the shared list.
            for (const QString &line : std::as_const(m_box.conversation))
                emit logLine(line);
            // Sent for a failed connection as well; the receiver has to look at the result.
            emit connected(m_box.connectResult);
        });
    }
    void send(const morvane::mail::OutgoingMessage &message) override
    {
        // The message is copied into the step, which runs after send() has returned.
        QTimer::singleShot(0, this, [this, message] {
            const auto failure = m_box.sendFailures.find(message.subject);
            if (failure != m_box.sendFailures.end()) {
                emit sent(message.id, failure->second);
                return;
            }
            m_box.sent << message;
            emit sending(message.id, 50, 100);
            emit sent(message.id, {});
        });
    }
    void finish() override
    {
        QTimer::singleShot(0, this, [this] { emit finished({}); });
    }
    void cancel() override {}

private:
    FakeOutbox &m_box;
};
