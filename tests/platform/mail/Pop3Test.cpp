/*
 * Runs `Pop3Session` against a real POP3 server process and checks what was fetched, what failed
 * and what is left in the mailbox. Each test starts a server, writes .eml files into its folder
 * and lets a `Pop3Run` drive one session from the listing to QUIT. The results are read from three
 * places: the lists in the run, the files left in the folder, and in some tests the server's log
 * of commands. The messages must be in place before the run is created, because its constructor
 * starts the session at once.
 */
#include "MailServers.h"
#include "Pop3Session.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace morvane::mail;
using morvane::test::MailServer;
using morvane::test::waitFor;

namespace {

const QString kUser = u"anna"_s;
const QString kPassword = u"s3cret-Pa55"_s;

// `extraHeaders` goes in just before Content-Type, so it must be empty or end with CRLF. The
// number appears in the sender and the subject, which lets a test tell the messages apart.
QByteArray plainMessage(int n, const QByteArray &extraHeaders = {}, const QByteArray &body = "Hello\nthere\n")
{
    return "From: Sender " + QByteArray::number(n) + " <sender" + QByteArray::number(n) +
           "@example.org>\r\n"
           "To: anna@example.org, bob@example.org\r\n"
           "Cc: carl@example.org\r\n"
           "Subject: Message " +
           QByteArray::number(n) +
           "\r\n"
           "Date: Tue, 1 Mar 2005 10:20:30 +0300\r\n"
           "X-Priority: 1 (Highest)\r\n" +
           extraHeaders + "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + body;
}

// Returns nothing because `ASSERT_TRUE` can only be used in a void function; a failure ends this
// helper, not the calling test. The file is closed, and so fully written, on return. The server
// uses the name without ".eml" as the UID, and the tests choose names whose order gives the
// message numbers.
void putMessage(const MailServer &server, const QString &name, const QByteArray &text)
{
    QFile f(server.dir() + u'/' + name + u".eml"_s);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Sorted by name, so the result can be compared with a fixed list. The server's other files, such
// as commands.log, are filtered out.
QStringList mailbox(const MailServer &server)
{
    return QDir(server.dir()).entryList({u"*.eml"_s}, QDir::Files, QDir::Name);
}

// `more` holds a test's special server settings. The three keys set here replace entries of the
// same name in it.
QJsonObject pop3Config(Security security, QJsonObject more = {})
{
    more[u"user"_s] = kUser;
    more[u"password"_s] = kPassword;
    more[u"security"_s] = morvane::test::serverSecurity(security);
    return more;
}

Pop3Account account(const MailServer &server, Security security, const QString &password = kPassword)
{
    Pop3Account a;
    // The host must be a name the test certificate is valid for, or every TLS test would fail at
    // the certificate check.
    a.host = u"localhost"_s;
    a.port = server.port();
    a.security = security;
    a.userName = kUser;
    a.password = password;
    return a;
}

// Drives one session as the receiving window does: lists, fetches what `want` keeps, hands each
// message back (deleting it on the server when `deleteOnServer` says so) and ends with QUIT.
struct Pop3Run
{
    std::unique_ptr<Pop3Session> session;
    QList<ServerMessage> listed;
    bool truncated = false;
    QList<ReceivedMessage> fetched;
    // Errors of single messages, by message number; the session goes on after them. `failed` is
    // for an error that ends the whole session.
    QList<std::pair<int, MailResult>> failures;
    MailResult failed;
    bool brokeOff = false;
    MailResult finished;
    bool done = false;
    // The default keeps every message, so a test that wants deletions has to say so.
    std::function<bool(const ReceivedMessage &)> deleteOnServer = [](const ReceivedMessage &) {
        return false;
    };
    // Runs before the message is handed back, so a test can step in, for instance by cancelling,
    // while the session still waits for `handled`.
    std::function<void(Pop3Run &, const ReceivedMessage &)> onFetched;
    // When false, the session stays open without QUIT after the last message, until the run is
    // destroyed.
    bool finishWhenDone = true;

    Pop3Run(const Pop3Account &account, const TransportOptions &options)
        : session(std::make_unique<Pop3Session>(account, options))
    {
        // The callbacks keep a pointer to this run, so it must stay at the address where it was
        // built. They are connected before `start()`, so no signal is missed. The listing itself
        // leads to the fetch, with all listed numbers in one request.
        QObject::connect(session.get(), &Pop3Session::listed, [this](const QList<ServerMessage> &m, bool t) {
            listed = m;
            truncated = t;
            QList<int> numbers;
            for (const auto &s : m)
                numbers << s.number;
            session->fetch(numbers);
        });
        QObject::connect(session.get(), &Pop3Session::messageFetched, [this](const ReceivedMessage &m) {
            fetched << m;
            if (onFetched)
                onFetched(*this, m);
            // Each fetched message is answered exactly once, with true to have it deleted. Failed
            // messages are not handed back and so are never marked for deletion.
            session->handled(m.number, deleteOnServer(m));
        });
        QObject::connect(session.get(), &Pop3Session::messageFailed, [this](int n, const MailResult &r) {
            failures << std::pair{n, r};
        });
        QObject::connect(session.get(), &Pop3Session::fetchDone, [this] {
            if (finishWhenDone)
                session->finish();
        });
        // A broken session is finished too. Without that call `finished` might not arrive, and
        // `wait` would use up its full time.
        QObject::connect(session.get(), &Pop3Session::failed, [this](const MailResult &r) {
            failed = r;
            brokeOff = true;
            session->finish();
        });
        QObject::connect(session.get(), &Pop3Session::finished, [this](const MailResult &r) {
            finished = r;
            done = true;
        });
        // Tests set `deleteOnServer` and `onFetched` after this constructor has returned, so they
        // depend on no message being delivered before they begin to wait.
        session->start();
    }
    bool wait(int ms = 20000)
    {
        // True only once `finished` has come, so the tests look at the mailbox after the session
        // has ended.
        return waitFor([this] { return done; }, ms);
    }
};

class Pop3SecurityTest : public ::testing::TestWithParam<Security>
{
};

// Every protection reads the same fields; the message stays on the server unless handed back for
// deletion, and nothing of the login goes out before TLS unless the account says so.
TEST_P(Pop3SecurityTest, FetchesEveryMessageAndKeepsThemOnTheServer)
{
    // The same setting configures both the server and the client, so the two agree on the
    // protection.
    MailServer server(MailServer::Kind::Pop3, pop3Config(GetParam()));
    ASSERT_EQ(server.problem(), QString());
    putMessage(server, u"a1"_s, plainMessage(1));
    putMessage(server, u"a2"_s, plainMessage(2, {}, "line one\nline two\n"));

    Pop3Run run(account(server, GetParam()), morvane::test::trustingTestCa());
    ASSERT_TRUE(run.wait());
    EXPECT_FALSE(run.brokeOff) << run.failed.detail.toStdString();
    EXPECT_EQ(run.finished.code, 0);
    ASSERT_EQ(run.listed.size(), 2);
    EXPECT_EQ(run.listed[0].uid, u"a1"_s);
    EXPECT_EQ(run.listed[1].uid, u"a2"_s);
    ASSERT_EQ(run.fetched.size(), 2);
    // The second message is looked at, since a session that mixed up numbers, UIDs and texts could
    // still get the first one right.
    const ReceivedMessage &m = run.fetched[1];
    EXPECT_EQ(m.number, 2);
    EXPECT_EQ(m.uid, u"a2"_s);
    EXPECT_EQ(m.subject, u"Message 2"_s);
    EXPECT_EQ(m.senderName, u"Sender 2"_s);
    EXPECT_EQ(m.senderAddress, u"sender2@example.org"_s);
    EXPECT_EQ(m.priorityText, u"1 (Highest)"_s);
    EXPECT_EQ(m.contentType, u"text"_s);
    EXPECT_FALSE(m.isHtml);
    // The file has bare LF line ends. They arrive as CRLF, and the line end that closes the last
    // line is not part of the body.
    EXPECT_EQ(m.body, u"line one\r\nline two"_s);
    ASSERT_EQ(m.recipients.size(), 3);
    // Two addresses in To and one in Cc give the kinds 1, 1 and 2, in the order of the headers.
    EXPECT_EQ(m.recipients[0].kind, 1);
    EXPECT_EQ(m.recipients[1].address, u"bob@example.org"_s);
    EXPECT_EQ(m.recipients[2].kind, 2);
    EXPECT_EQ(m.recipients[2].address, u"carl@example.org"_s);
    EXPECT_EQ(mailbox(server), (QStringList{u"a1.eml"_s, u"a2.eml"_s}));

    QFile log(server.dir() + u"/commands.log"_s);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log names each command with CLEAR behind it when it came over an unencrypted connection.
    // It shows what the client really sent, which the client's own results could not.
    const QString commands = QString::fromLatin1(log.readAll());
    // The unprotected case must find the login in clear. This also proves that the log records it,
    // so its absence in the other cases means something.
    if (GetParam() == Security::None)
        EXPECT_TRUE(commands.contains(u"PASS CLEAR"_s));
    else
        EXPECT_FALSE(commands.contains(u"USER CLEAR"_s) || commands.contains(u"PASS CLEAR"_s))
            << commands.toStdString();
    // STLS itself has to go out in clear, but only with STARTTLS. The comparison checks both
    // directions: a missing request there and a needless one elsewhere.
    EXPECT_EQ(commands.contains(u"STLS CLEAR"_s), GetParam() == Security::StartTls);
}

// gtest accepts only letters, digits and underscores in these names, and each must be unique:
// starttls, tls and none.
std::string securityName(const ::testing::TestParamInfo<Security> &info)
{
    return morvane::test::serverSecurity(info.param).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Protections, Pop3SecurityTest,
                         ::testing::Values(Security::StartTls, Security::Tls, Security::None), securityName);

// A message goes from the server only when the caller said it was stored, and only with QUIT: a
// session that ends any other way leaves every message there.
TEST(Pop3Test, DeletesOnlyHandedBackMessagesAndOnlyAtQuit)
{
    MailServer server(MailServer::Kind::Pop3, pop3Config(Security::StartTls));
    ASSERT_EQ(server.problem(), QString());
    for (int i = 1; i <= 3; ++i)
        putMessage(server, u"m%1"_s.arg(i), plainMessage(i));

    {
        // Killed after the deletions were asked for: no QUIT, nothing goes.
        Pop3Run run(account(server, Security::StartTls), morvane::test::trustingTestCa());
        // Without this the run would send QUIT by itself after the third message, and the
        // deletions would take effect.
        run.finishWhenDone = false;
        run.deleteOnServer = [](const ReceivedMessage &) { return true; };
        // A message is counted and handed back in the same callback, so by the third one all the
        // deletions have been requested. Leaving the block then destroys the session in the
        // middle.
        ASSERT_TRUE(waitFor([&] { return run.fetched.size() == 3; }));
    }
    EXPECT_EQ(mailbox(server).size(), 3);

    // Message 2 failed to store: it stays for the next run.
    Pop3Run run(account(server, Security::StartTls), morvane::test::trustingTestCa());
    // Messages 1 and 3 are released and 2 is kept. That all three can be fetched again also shows
    // that the broken session left nothing locked.
    run.deleteOnServer = [](const ReceivedMessage &m) { return m.number != 2; };
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.finished.code, 0);
    EXPECT_EQ(mailbox(server), (QStringList{u"m2.eml"_s}));
}

TEST(Pop3Test, RefusedLoginIsUnrecognizedUserWithoutThePassword)
{
    MailServer server(MailServer::Kind::Pop3, pop3Config(Security::Tls));
    ASSERT_EQ(server.problem(), QString());
    putMessage(server, u"m1"_s, plainMessage(1));
    // The wrong password is a text found nowhere else, so the search in the error detail below
    // cannot match by chance.
    Pop3Run run(account(server, Security::Tls, u"wrong-Secret-77"_s), morvane::test::trustingTestCa());
    ASSERT_TRUE(run.wait());
    ASSERT_TRUE(run.brokeOff);
    EXPECT_EQ(run.failed.code, Pop3Code::UnrecognizedUser);
    // The code alone is not enough: `failure` tells a refused login from other reasons for ending
    // the session.
    EXPECT_EQ(run.failed.failure, Failure::LoginRefused);
    EXPECT_FALSE(run.failed.detail.contains(u"wrong-Secret-77"_s)) << run.failed.detail.toStdString();
    EXPECT_TRUE(run.fetched.isEmpty());
}

struct TrustCase
{
    const char *name;
    Security security;
    // Base name of both files: "rogue" stands for rogue.pem and rogue.key in the certificate
    // folder.
    const char *serverCert; // signed by the rogue CA, or by the test CA
    bool trustTestCa;
    // The name the client connects to and expects in the certificate.
    const char *host;
    Failure expected;
};

class Pop3TrustTest : public ::testing::TestWithParam<TrustCase>
{
};

// No certificate problem falls back to a clear or unchecked connection.
TEST_P(Pop3TrustTest, RefusesWhatIsNotTrusted)
{
    const TrustCase &c = GetParam();
    const auto &certs = morvane::test::testCerts();
    QJsonObject config = pop3Config(c.security);
    // Certificate and key are set together, since they only work as a pair. `MailServer` fills in
    // its own only where the configuration has none.
    config[u"cert"_s] = certs.path(QString::fromLatin1(c.serverCert) + u".pem"_s);
    config[u"key"_s] = certs.path(QString::fromLatin1(c.serverCert) + u".key"_s);
    MailServer server(MailServer::Kind::Pop3, config);
    ASSERT_EQ(server.problem(), QString());
    putMessage(server, u"m1"_s, plainMessage(1));
    Pop3Account a = account(server, c.security);
    a.host = QString::fromLatin1(c.host);
    TransportOptions options = morvane::test::trustingTestCa();
    // Without the extra root only the system's roots are left, and these do not include the test
    // CA.
    if (!c.trustTestCa)
        options.trust.extraRootsPem.clear();
    // System roots are on in every case, so the refusals also hold in the setting where the most
    // issuers are accepted.
    options.trust.systemRoots = true;
    Pop3Run run(a, options);
    ASSERT_TRUE(run.wait());
    ASSERT_TRUE(run.brokeOff);
    EXPECT_EQ(run.failed.code, Pop3Code::ConnectionError);
    EXPECT_EQ(run.failed.failure, c.expected) << run.failed.detail.toStdString();
    EXPECT_TRUE(run.fetched.isEmpty());
    QFile log(server.dir() + u"/commands.log"_s);
    // With direct TLS the handshake can fail before a single command arrives, and then there may
    // be no log. If there is one, it must not have the login in it.
    if (log.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(log.readAll().contains("USER"));
    }
}

// The first two cases have an issuer the client does not know, the third a good certificate whose
// issuer is not trusted, and the fourth a certificate for another name. All four must report the
// same failure, so callers need not tell a wrong name from an unknown issuer.
INSTANTIATE_TEST_SUITE_P(Certificates, Pop3TrustTest,
                         ::testing::Values(TrustCase{"RogueCaStartTls", Security::StartTls, "rogue", true,
                                                     "localhost", Failure::CertificateUntrusted},
                                           TrustCase{"RogueCaTls", Security::Tls, "rogue", true, "localhost",
                                                     Failure::CertificateUntrusted},
                                           TrustCase{"SystemRootsOnly", Security::Tls, "server", false,
                                                     "localhost", Failure::CertificateUntrusted},
                                           TrustCase{"OtherHostName", Security::Tls, "wrongname", true,
                                                     "localhost", Failure::CertificateUntrusted}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Pop3Test, StartTlsMissingOnTheServerEndsBeforeTheLogin)
{
    // The server offers no TLS while the client insists on STARTTLS. The two settings differ on
    // purpose.
    MailServer server(MailServer::Kind::Pop3, pop3Config(Security::None));
    ASSERT_EQ(server.problem(), QString());
    Pop3Run run(account(server, Security::StartTls), morvane::test::trustingTestCa());
    ASSERT_TRUE(run.wait());
    ASSERT_TRUE(run.brokeOff);
    EXPECT_EQ(run.failed.code, Pop3Code::ConnectionError);
    EXPECT_EQ(run.failed.failure, Failure::TlsUnavailable) << run.failed.detail.toStdString();
    QFile log(server.dir() + u"/commands.log"_s);
    // Here the log has to exist: the connection starts in clear, so the client speaks to the
    // server before it gives up.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("USER"));
}

// A message over the size limit stays on the server with its error; the others are fetched and go.
TEST(Pop3Test, OversizeMessageStaysOnTheServer)
{
    MailServer server(MailServer::Kind::Pop3, pop3Config(Security::StartTls));
    ASSERT_EQ(server.problem(), QString());
    putMessage(server, u"m1"_s, plainMessage(1));
    // The body alone is twice the limit of 10,000 bytes set below; the other two messages are far
    // under it.
    putMessage(server, u"m2"_s, plainMessage(2, {}, QByteArray(20000, 'x') + "\n"));
    putMessage(server, u"m3"_s, plainMessage(3));
    TransportOptions options = morvane::test::trustingTestCa();
    options.limits.maxMessageBytes = 10000;
    Pop3Run run(account(server, Security::StartTls), options);
    run.deleteOnServer = [](const ReceivedMessage &) { return true; };
    ASSERT_TRUE(run.wait());
    // The size error belongs to message 2 alone. The session goes on to message 3 and ends
    // normally with code 0, so the deletions of 1 and 3 take effect at QUIT.
    ASSERT_EQ(run.failures.size(), 1);
    EXPECT_EQ(run.failures[0].first, 2);
    EXPECT_EQ(run.failures[0].second.code, FetchCode::MessageSavingError);
    EXPECT_EQ(run.failures[0].second.failure, Failure::TooLarge);
    EXPECT_EQ(run.fetched.size(), 2);
    EXPECT_EQ(run.finished.code, 0);
    EXPECT_EQ(mailbox(server), (QStringList{u"m2.eml"_s}));
}

struct BoundCase
{
    const char *name;
    // Settings that make the server misbehave, merged into its normal configuration.
    QJsonObject server;
    Failure expected;
};

class Pop3BoundTest : public ::testing::TestWithParam<BoundCase>
{
};

// A server that sends more than it announced, or an endless answer, ends the session without
// deleting anything.
TEST_P(Pop3BoundTest, HostileServerEndsTheSession)
{
    const BoundCase &c = GetParam();
    QJsonObject config = pop3Config(Security::None, c.server);
    MailServer server(MailServer::Kind::Pop3, config);
    ASSERT_EQ(server.problem(), QString());
    // An honest size of about 60,000 bytes would already be refused as `TooLarge`, for this
    // message only. Announced at a hundredth, it looks like some 600 bytes and passes that check,
    // so the limit has to be enforced again while the data arrives.
    putMessage(server, u"m1"_s, plainMessage(1, {}, QByteArray(60000, 'y') + "\n"));
    TransportOptions options = morvane::test::trustingTestCa();
    options.limits.maxMessageBytes = 20000;
    // The junk line of 200,000 bytes is four times this bound, so the client has to stop reading
    // before the line ends.
    options.limits.maxAnswerBytes = 50000;
    Pop3Run run(account(server, Security::None), options);
    run.deleteOnServer = [](const ReceivedMessage &) { return true; };
    ASSERT_TRUE(run.wait());
    // Unlike an oversize message that was announced correctly, this ends the whole session: the
    // rest of the answer is still coming, and the next command could not be matched to its reply.
    EXPECT_TRUE(run.brokeOff);
    EXPECT_EQ(run.failed.failure, c.expected) << run.failed.detail.toStdString();
    EXPECT_TRUE(run.fetched.isEmpty());
    EXPECT_EQ(mailbox(server).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Bounds, Pop3BoundTest,
                         ::testing::Values(BoundCase{"UnderstatedSize",
                                                     QJsonObject{{u"list_size_factor"_s, 0.01}},
                                                     Failure::LimitExceeded},
                                           BoundCase{"EndlessAnswer", QJsonObject{{u"junk_line"_s, 200000}},
                                                     Failure::LimitExceeded}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Pop3Test, UidsThatAreNotShortPrintableTextCountAsNone)
{
    MailServer server(MailServer::Kind::Pop3, pop3Config(Security::None));
    ASSERT_EQ(server.problem(), QString());
    putMessage(server, u"m1"_s, plainMessage(1));
    putMessage(server, u"m2"_s, plainMessage(2));
    putMessage(server, u"m3"_s, plainMessage(3));
    QFile uids(server.dir() + u"/uids.json"_s);
    ASSERT_TRUE(uids.open(QIODevice::WriteOnly));
    // Three cases around the rule: 70 characters are the longest accepted, 71 are one too many,
    // and the accented letter is not printable ASCII.
    uids.write(QJsonDocument(QJsonObject{{u"m1.eml"_s, QString(70, u'k')},
                                         {u"m2.eml"_s, QString(71, u'k')},
                                         {u"m3.eml"_s, u"caf\u00e9"_s}})
                   .toJson());
    // Closed before the session starts, so the server finds the complete file and not a part still
    // in the buffer.
    uids.close();
    Pop3Run run(account(server, Security::None), morvane::test::trustingTestCa());
    ASSERT_TRUE(run.wait());
    ASSERT_EQ(run.listed.size(), 3);
    EXPECT_EQ(run.listed[0].uid, QString(70, u'k'));
    // "-ERR" is the value for a message without a usable UID. Such a message stays in the listing
    // and keeps its number.
    EXPECT_EQ(run.listed[1].uid, u"-ERR"_s);
    EXPECT_EQ(run.listed[2].uid, u"-ERR"_s);
}

TEST(Pop3Test, ListingLongerThanTheBoundWaitsForTheNextSession)
{
    MailServer server(MailServer::Kind::Pop3, pop3Config(Security::None));
    ASSERT_EQ(server.problem(), QString());
    for (int i = 1; i <= 4; ++i)
        putMessage(server, u"m%1"_s.arg(i), plainMessage(i));
    TransportOptions options = morvane::test::trustingTestCa();
    // One fewer than the four messages, so the listing is cut after the third and `truncated` is
    // set.
    options.limits.maxListing = 3;
    Pop3Run run(account(server, Security::None), options);
    ASSERT_TRUE(run.wait());
    EXPECT_TRUE(run.truncated);
    EXPECT_EQ(run.listed.size(), 3);
    // Fetching goes by the shortened listing, so the fourth message is left alone. A shortened
    // listing is not an error: the session still works through the three it has.
    EXPECT_EQ(run.fetched.size(), 3);
}

// Attachment names from a hostile sender name no other file than the one meant.
TEST(Pop3Test, HostileAttachmentNamesArriveCleaned)
{
    MailServer server(MailServer::Kind::Pop3, pop3Config(Security::None));
    ASSERT_EQ(server.problem(), QString());
    QByteArray mime = "From: x@example.org\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                      "--b\r\nContent-Type: text/plain\r\n\r\nsee files\r\n";
    // The names take different ways in: a path with slashes, one with backslashes escaped as a
    // quoted string requires, a bare "..", and line breaks hidden in base64. The last shows that
    // cleaning has to follow decoding, because the header itself has no control characters to
    // find.
    const QList<QByteArray> names = {"\"../../.bashrc\"", "\"C:\\\\Windows\\\\evil.exe\"", "\"..\"",
                                     "\"=?utf-8?B?" + QByteArray("a\r\n\tb.txt").toBase64() + "?=\""};
    for (const QByteArray &n : names)
        mime +=
            "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=" +
            n + "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + QByteArray("data").toBase64() + "\r\n";
    mime += "--b--\r\n";
    putMessage(server, u"m1"_s, mime);
    Pop3Run run(account(server, Security::None), morvane::test::trustingTestCa());
    ASSERT_TRUE(run.wait());
    ASSERT_EQ(run.fetched.size(), 1);
    QStringList got;
    for (const auto &p : run.fetched[0].parts)
        got << p.fileName;
    // The folder parts are gone, but the leading dot of ".bashrc" stays, since it belongs to the
    // name. ".." has nothing left to keep and becomes "attachment"; the encoded name loses its CR,
    // LF and tab and becomes "ab.txt".
    EXPECT_EQ(got, (QStringList{u".bashrc"_s, u"evil.exe"_s, u"attachment"_s, u"ab.txt"_s}));
    EXPECT_TRUE(run.fetched[0].hasAttachments);
}

// Cancel is seen while the server is silent and before every further message; nothing is deleted.
TEST(Pop3Test, CancelStopsAWaitingFetchAndTheMessagesAfterIt)
{
    // The delay is far longer than the time the test allows, so the session can end in time only
    // by noticing the cancel while it waits.
    MailServer server(MailServer::Kind::Pop3, pop3Config(Security::None, {{u"retr_delay"_s, 30}}));
    ASSERT_EQ(server.problem(), QString());
    putMessage(server, u"m1"_s, plainMessage(1));
    putMessage(server, u"m2"_s, plainMessage(2));
    Pop3Run run(account(server, Security::None), morvane::test::trustingTestCa());
    run.deleteOnServer = [](const ReceivedMessage &) { return true; };
    // The fetch is requested in the same callback that fills the listing, so the cancel below
    // meets a fetch that has already been asked for.
    ASSERT_TRUE(waitFor([&] { return !run.listed.isEmpty(); }));
    const auto began = std::chrono::steady_clock::now();
    run.session->cancel();
    ASSERT_TRUE(run.wait(10000));
    // Waiting allows 10 seconds but the check only 5, so a slow reaction is reported as such and
    // not as a timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    EXPECT_EQ(run.finished.code, Pop3Code::Cancelled);
    ASSERT_FALSE(run.failures.isEmpty());
    // The message being waited for is reported as cancelled; the one after it gets no report at
    // all.
    EXPECT_EQ(run.failures[0].second.code, FetchCode::Cancelled);
    EXPECT_EQ(run.failures.size(), 1) << "no message after the cancel is tried";
    EXPECT_TRUE(run.fetched.isEmpty());
    EXPECT_EQ(mailbox(server).size(), 2);
}

TEST(Pop3Test, CancelAfterAMessageFetchesNoFurtherOne)
{
    MailServer server(MailServer::Kind::Pop3, pop3Config(Security::None));
    ASSERT_EQ(server.problem(), QString());
    for (int i = 1; i <= 3; ++i)
        putMessage(server, u"m%1"_s.arg(i), plainMessage(i));
    TransportOptions options = morvane::test::trustingTestCa();
    // With a larger value the next message could already be under way when the first one cancels,
    // and the count below would depend on timing.
    options.fetchAhead = 1;
    Pop3Run run(account(server, Security::None), options);
    // The cancel comes from inside the session's own signal, and `handled` is still called for
    // that message afterwards. The session has to accept both.
    run.onFetched = [](Pop3Run &r, const ReceivedMessage &) { r.session->cancel(); };
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.fetched.size(), 1);
    EXPECT_EQ(run.finished.code, Pop3Code::Cancelled);
    // Nothing was released for deletion, so even the fetched message is still on the server.
    EXPECT_EQ(mailbox(server).size(), 3);
}

} // namespace
