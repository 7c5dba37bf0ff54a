// Receiving 1,000 messages of 20 KB from the loopback POP3 test server into the mail store, against
// reading the same messages' bytes (RETR) over a plain socket from the same server. The session
// fetches and parses on its worker while the main thread stores, so the three overlap; the store
// commits groups of messages, each handed back to the session once its group is committed.
// Arguments: the number of messages (1000) and their size in KB (20).
#include "AdminDataModule.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "EmailDataModule.h"
#include "MailParsing.h"
#include "ModifyDataModule.h"
#include "Pop3Session.h"
#include "ServiceRoutines.h"
#include "UserQuestions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Nothing here should ask; a question is printed and answered OK.
class PrintingAnswerer : public morvane::core::Answerer
{
public:
    int answer(const morvane::core::Question &q) override
    {
        std::fprintf(stderr, "asked: %s\n", qPrintable(q.text));
        return int(mrOk);
    }
    std::optional<QDate> answerDate(const QDate &) override { return std::nullopt; }
};

// Whole lines are added until only the closing tags are wanting, so the result lies within about
// one line of the size asked for.
QByteArray makeMessage(int n, int bytes)
{
    QByteArray head =
        "From: Sender <sender@example.org>\r\nTo: olga@firm.ru\r\nSubject: Message " + QByteArray::number(n) +
        "\r\nDate: Tue, 1 Mar 2005 10:20:30 +0300\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
        "<html><body>\r\n";
    QByteArray body;
    const QByteArray line =
        "<p>Quarterly figures for the northern region, line =D0=BE=D1=82=D1=87=D1=91=D1=82 ";
    // The running size of the body is written into each line, which makes the lines differ: the
    // first three carry 0, 89 and 179.
    while (head.size() + body.size() < bytes - 40)
        body += line + QByteArray::number(body.size()) + "</p>\r\n";
    return head + body + "</body></html>\r\n";
}

// Reads one whole reply and tells whether it was positive. The end mark is looked for only at the
// end of what has been read, which works because each command is sent after the reply to the one
// before. Ten seconds of silence give false and leave the output untouched. A refusal has no
// closing dot line, so with multiline set it also ends by that timeout.
bool expect(QTcpSocket &s, QByteArray *into = nullptr, bool multiline = false)
{
    QByteArray got;
    const QByteArray end = multiline ? "\r\n.\r\n" : "\r\n";
    while (!got.endsWith(end)) {
        if (!s.waitForReadyRead(10000))
            return false;
        got += s.readAll();
    }
    if (into)
        *into = got;
    return got.startsWith("+OK");
}

// The same bytes over a bare socket: log in, RETR every message, QUIT.
double plainSocketMs(int port, int count, qint64 *bytes)
{
    // The clock starts before the connection is made and stops after QUIT, as the session's own
    // time also includes connecting and leaving. Any failure to connect or to read a message gives
    // -1 instead of a time.
    QElapsedTimer t;
    t.start();
    QTcpSocket s;
    s.connectToHost(u"127.0.0.1"_s, quint16(port));
    if (!s.waitForConnected(5000) || !expect(s))
        return -1;
    s.write("USER bench\r\n");
    expect(s);
    s.write("PASS bench\r\n");
    expect(s);
    *bytes = 0;
    for (int i = 1; i <= count; ++i) {
        s.write("RETR " + QByteArray::number(i) + "\r\n");
        QByteArray got;
        // The counted bytes are those on the wire: the status line and the closing dot line are
        // included.
        if (!expect(s, &got, true))
            return -1;
        *bytes += got.size();
    }
    s.write("QUIT\r\n");
    expect(s);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int kb = argc > 2 ? std::atoi(argv[2]) : 20;

    PrintingAnswerer answerer;
    morvane::core::setAnswerer(&answerer);
    QTemporaryDir dir;
    const QString maildir = dir.path() + u"/mail"_s;
    QDir().mkpath(maildir);
    for (int i = 1; i <= count; ++i) {
        // Numbers are padded to six digits, as in m000001.eml, so the order by name is the order
        // by number. Each file is closed at the end of its turn, before the server starts.
        QFile f(maildir + u"/m%1.eml"_s.arg(i, 6, 10, QChar(u'0')));
        f.open(QIODevice::WriteOnly);
        f.write(makeMessage(i, kb * 1024));
    }
    QFile config(dir.path() + u"/pop3.json"_s);
    config.open(QIODevice::WriteOnly);
    // The login here must match the one in plainSocketMs and the one given to the session's
    // account.
    config.write(R"({"user": "bench", "password": "bench", "security": "none"})");
    // Closing writes the text out, so the server finds the complete file when it starts.
    config.close();
    QProcess server;
    server.start(u"/usr/bin/python3"_s,
                 {QStringLiteral(POP3_SERVER), u"--maildir"_s, maildir, u"--config"_s, config.fileName()});
    if (!server.waitForReadyRead(20000)) {
        std::fprintf(stderr, "the POP3 test server did not start\n");
        return 1;
    }
    // The first five characters are the word PORT and a space: a line "PORT 40123" gives 40123.
    const int port = server.readLine().mid(5).trimmed().toInt();

    BuildVersionCaption(u"for"_s);
    TdmConnection connection;
    connection.Open(u"Provider=SQLite;Data Source="_s + dir.path() + u"/crm.db"_s);
    // Each module is built from the ones before it, so this order is needed; they are destroyed in
    // the reverse order.
    TdmModify modify{connection};
    modify.LogFolder = dir.path() + u"/Logs"_s;
    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    // The number must be that of the contact inserted below, who also owns the mail account.
    CurrentUserId = 7;
    CurrentUserIsAdmin = false;
    auto &db = connection.ADOConnection();
    db.exec(
        u"INSERT INTO xr_Contact (id, Name, IsWorker, EMailAddress1) VALUES (7, 'Olga', 1, 'olga@firm.ru')"_s);
    // The row gives the stored messages an account to belong to. The session does not connect by
    // it: its address and port come from the Pop3Account below, which is why the port here need
    // not be the test server's.
    db.exec(u"INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, "
            u"pop3username, "
            u"smtpserver, smtpport, isdefault, pop3deleteflag) VALUES (1, 7, 'olga@firm.ru', 'Olga', "
            u"'127.0.0.1', 110, "
            u"'bench', 'smtp', 25, 1, 0)"_s);
    // Looked up once before the clock starts, so the query is not counted for every message.
    const qint64 incoming = email.GetSystemFolderId(scIncoming);

    qint64 floorBytes = 0;
    // The floor runs first and deletes nothing, so the session finds the same full mailbox.
    const double floorMs = plainSocketMs(port, count, &floorBytes);

    morvane::mail::Pop3Account account;
    account.host = u"127.0.0.1"_s;
    account.port = port;
    account.security = morvane::mail::Security::None;
    account.userName = u"bench"_s;
    account.password = u"bench"_s;
    morvane::mail::TransportOptions options;
    QElapsedTimer t;
    t.start();
    morvane::mail::Pop3Session session(account, options);
    int stored = 0;
    qint64 storeNs = 0;
    // Messages are stored in groups of one transaction each; a message is handed back (and could
    // be deleted on the server) only once its group is committed.
    constexpr int kGroup = 16;
    // Null between groups. Resetting it after the commit ends the old transaction before the next
    // message can open another.
    std::unique_ptr<morvane::db::Transaction> group;
    QList<int> waiting;
    const auto commitGroup = [&] {
        if (!group)
            return;
        // The order matters: were the session told first and the commit then failed, a message
        // could be gone from the server without being in the store.
        group->commit();
        group.reset();
        for (int n : std::as_const(waiting))
            session.handled(n, false);
        stored += int(waiting.size());
        waiting.clear();
    };
    bool done = false;
    QString problem;
    // The handlers form a chain: the listing asks for all messages, each message is stored, the
    // end of fetching commits and finishes, and the finish ends the event loop. They are connected
    // without a context object, so they run in the thread that emits, and they share the locals
    // above without a lock. The session must therefore emit on the main thread.
    QObject::connect(&session, &morvane::mail::Pop3Session::listed,
                     [&](const QList<morvane::mail::ServerMessage> &messages, bool) {
                         QList<int> numbers;
                         for (const auto &m : messages)
                             numbers << m.number;
                         session.fetch(numbers);
                     });
    QObject::connect(&session, &morvane::mail::Pop3Session::messageFetched,
                     [&](const morvane::mail::ReceivedMessage &m) {
                         TMessageHeader h;
                         // Set before the next line, which passes it to the date parser along with
                         // the message's own date text.
                         h.MessageDate = QDateTime::currentDateTime();
                         h.CreateDate = ParseMailDate(m.dateText, h.MessageDate);
                         h.Account_id = 1;
                         h.Group_id = incoming;
                         h.MessageType = mtIncoming;
                         h.MessageStatus = m.contentType == u"text" ? 127 : 390;
                         h.Priority = ParseMailPriority(m.priorityText);
                         h.Charset = m.charset;
                         h.ContentType = m.contentType;
                         h.SenderName = m.senderName;
                         h.SenderAddress = m.senderAddress;
                         h.MessageSize = QString::number(m.size);
                         h.Subject = m.subject;
                         h.Content = m.body;
                         std::vector<TMailRecipient> recipients;
                         for (const auto &r : m.recipients)
                             recipients.push_back({r.kind, r.address});
                         QElapsedTimer st;
                         // The time includes the commit for the message that fills a group, but
                         // not the commit of the last, partly filled group, which is made when
                         // fetching ends.
                         st.start();
                         if (!qEnvironmentVariableIsSet("BENCH_NO_STORE"))
                             if (!group)
                                 group = std::make_unique<morvane::db::Transaction>(db);
                         email.SaveMessage(h, {}, recipients, u"olga@firm.ru"_s + m.uid);
                         waiting << m.number;
                         // With 1000 messages this commits 62 full groups, 992 messages; the
                         // remaining 8 are left for the end of fetching.
                         if (waiting.size() >= kGroup)
                             commitGroup();
                         storeNs += st.nsecsElapsed();
                     });
    QObject::connect(&session, &morvane::mail::Pop3Session::messageFailed,
                     [&](int n, const morvane::mail::MailResult &r) {
                         // Only the latest problem is kept for the report. A failed message never
                         // joins the waiting list, so the stored total falls short and the exit
                         // code shows it.
                         problem = u"message %1: %2"_s.arg(n).arg(r.detail);
                     });
    QObject::connect(&session, &morvane::mail::Pop3Session::fetchDone, [&] {
        // The rest must be committed and handed back while the session is still open, hence before
        // finish.
        commitGroup();
        session.finish();
    });
    QObject::connect(&session, &morvane::mail::Pop3Session::failed,
                     [&](const morvane::mail::MailResult &r) { problem = r.detail; });
    QObject::connect(&session, &morvane::mail::Pop3Session::finished, [&](const morvane::mail::MailResult &) {
        // The flag is needed beside quit, because quitting has no effect on a loop not yet
        // entered. If the session finished inside start, entering the loop afterwards would wait
        // for ever.
        done = true;
        app.quit();
    });
    session.start();
    if (!done)
        app.exec();
    // Taken before the server is stopped, so its shutdown is not part of the result.
    const double oursMs = double(t.nsecsElapsed()) / 1e6;
    server.kill();
    server.waitForFinished();

    std::printf("messages: %d of %d KB, %lld bytes over the socket\n", count, kb, (long long)floorBytes);
    std::printf("plain socket RETR:            %9.1f ms\n", floorMs);
    // A failed floor run has the time -1, and the ratio is then printed as 0.00.
    std::printf("POP3 session into the store:  %9.1f ms (%d stored)  ratio %.2f\n", oursMs, stored,
                floorMs > 0 ? oursMs / floorMs : 0.0);
    std::printf("of which storing on the main thread: %9.1f ms\n", double(storeNs) / 1e6);
    if (!problem.isEmpty())
        std::printf("problem: %s\n", qPrintable(problem));
    return stored == count ? 0 : 1;
}
