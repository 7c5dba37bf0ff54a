/*
 * Sends mail through an SMTP session to a test server and compares what the session reported, what
 * it logged and what the server stored. A test starts the server, builds an account from its port
 * and hands both account and queue to a run object, which connects the signals and starts the
 * session. The results are read only once the finished signal has come, except in the cancel test,
 * which watches the log while the session is still running. The server's own records then show
 * which messages really arrived, independently of the session's word.
 */
#include "MailMime.h"
#include "MailServers.h"
#include "SmtpSession.h"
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

const QString kUser = u"mailer"_s;
// Server and account both take this value, so a default login succeeds. The untrusted-certificate
// rows further down repeat it as a literal and must be changed along with it.
const QString kPassword = u"Tr0ub4dor-and-3"_s;

// The login and security keys are written last, so they override entries of the same name in the
// extra settings; other extras, such as refuse_rcpt, pass through untouched.
QJsonObject smtpConfig(Security security, QJsonObject more = {})
{
    more[u"user"_s] = kUser;
    more[u"password"_s] = kPassword;
    more[u"security"_s] = morvane::test::serverSecurity(security);
    return more;
}

// The server must already be running, since its port is read here. Passing another password makes
// the client's login differ from what the server was configured with.
SmtpAccount account(const MailServer &server, Security security, SmtpAuth auth,
                    const QString &password = kPassword)
{
    SmtpAccount a;
    a.host = u"localhost"_s;
    a.port = server.port();
    a.security = security;
    a.auth = auth;
    a.userName = kUser;
    a.password = password;
    a.senderName = u"Anna"_s;
    a.senderAddress = u"anna@example.org"_s;
    return a;
}

// The id comes back with the sent signal and so ties a result to its message. The fixed body text
// matters too: the log check searches for a phrase from it.
OutgoingMessage message(qint64 id, QList<MailAddress> recipients)
{
    OutgoingMessage m;
    m.id = id;
    m.senderName = u"Anna"_s;
    m.senderAddress = u"anna@example.org"_s;
    m.subject = u"Quarterly figures"_s;
    m.html = u"<HTML><BODY>See the figures.</BODY></HTML>"_s;
    m.recipients = std::move(recipients);
    return m;
}

// Files are read in name order, and the tests take the first entry for the first message sent, so
// the server's file names must sort in order of arrival. A file that can't be opened is left out
// and shows up as a smaller count.
QList<QJsonObject> received(const MailServer &server)
{
    QList<QJsonObject> out;
    const QDir dir(server.dir());
    for (const QString &name : dir.entryList({u"*.json"_s}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out << QJsonDocument::fromJson(f.readAll()).object();
    }
    return out;
}

// One session for a whole queue, as the sending run uses it.
struct SmtpRun
{
    std::unique_ptr<SmtpSession> session;
    MailResult connected;
    bool isConnected = false;
    QList<std::pair<qint64, MailResult>> sent;
    QStringList log;
    MailResult finished;
    bool done = false;

    // The signals are connected before start(), so no early result or log line is lost. The
    // callbacks hold this object's address, so a run must stay where it was built.
    SmtpRun(const SmtpAccount &account, const QList<OutgoingMessage> &queue,
            const TransportOptions &options = morvane::test::trustingTestCa())
        : session(std::make_unique<SmtpSession>(account, options))
    {
        // The queue is captured by value because the tests pass temporary lists that are gone by
        // the time the connection is up. finish() is called after a failed connection too, as
        // wait() depends on the finished signal.
        QObject::connect(session.get(), &SmtpSession::connected, [this, queue](const MailResult &r) {
            connected = r;
            isConnected = true;
            if (r.ok())
                for (const auto &m : queue)
                    session->send(m);
            session->finish();
        });
        QObject::connect(session.get(), &SmtpSession::sent, [this](qint64 id, const MailResult &r) {
            sent << std::pair{id, r};
        });
        QObject::connect(session.get(), &SmtpSession::logLine, [this](const QString &line) { log << line; });
        // The result is stored before the flag is set, because wait() looks only at the flag.
        QObject::connect(session.get(), &SmtpSession::finished, [this](const MailResult &r) {
            finished = r;
            done = true;
        });
        session->start();
    }
    bool wait()
    {
        return waitFor([this] { return done; });
    }
};

struct AuthCase
{
    const char *name;
    Security security;
    SmtpAuth auth;
    const char *mechanism;
};

class SmtpAuthTest : public ::testing::TestWithParam<AuthCase>
{
};

// Each message reaches all its recipients in one session, Bcc on the envelope only; the log keeps
// the conversation but neither the login nor the message's text.
TEST_P(SmtpAuthTest, SendsTheQueueToEveryRecipientWithoutLoggingSecrets)
{
    const AuthCase &c = GetParam();
    MailServer server(MailServer::Kind::Smtp, smtpConfig(c.security));
    // A null QString compares equal to an empty one, so this passes when the server has no problem
    // to report, and otherwise prints the problem.
    ASSERT_EQ(server.problem(), QString());
    const QList<OutgoingMessage> queue = {
        message(11, {{1, u"bob@example.org"_s}, {2, u"carl@example.org"_s}, {3, u"dora@example.org"_s}}),
        message(12, {{1, u"erin@example.org"_s}}),
    };
    SmtpRun run(account(server, c.security, c.auth), queue);
    ASSERT_TRUE(run.wait());
    ASSERT_TRUE(run.connected.ok()) << run.connected.detail.toStdString()
                                    << run.log.join(u'\n').toStdString();
    ASSERT_EQ(run.sent.size(), 2);
    EXPECT_EQ(run.sent[0].first, 11);
    EXPECT_TRUE(run.sent[0].second.ok()) << run.sent[0].second.detail.toStdString();
    EXPECT_TRUE(run.sent[1].second.ok());
    EXPECT_EQ(run.finished.code, 0);

    const auto got = received(server);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0][u"mechanism"_s].toString(), QString::fromLatin1(c.mechanism));
    EXPECT_EQ(got[0][u"from"_s].toString(), u"anna@example.org"_s);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(got[0][u"to"_s].toArray(),
              (QJsonArray{u"bob@example.org"_s, u"carl@example.org"_s, u"dora@example.org"_s}));
    EXPECT_EQ(got[1][u"to"_s].toArray(), (QJsonArray{u"erin@example.org"_s}));
    // The third recipient is in the envelope list checked above, so her absence here shows that
    // the message text doesn't reveal her.
    EXPECT_FALSE(got[0][u"data"_s].toString().contains(u"dora"_s));

    const QString log = run.log.join(u'\n');
    // This check comes first for a reason: an empty log would pass all the negative checks below.
    EXPECT_TRUE(log.contains(u"RCPT TO:<carl@example.org>"_s)) << log.toStdString();
    EXPECT_FALSE(log.contains(kPassword));
    // LOGIN sends name and password in Base64, so a search for the plain text alone would miss
    // them.
    EXPECT_FALSE(log.contains(QString::fromLatin1(kPassword.toUtf8().toBase64())));
    // The name "mailer" becomes "bWFpbGVy". Its six bytes fill two whole Base64 groups, so a
    // CRAM-MD5 answer, which starts with the name, would begin with the same eight characters and
    // be caught as well.
    EXPECT_FALSE(log.contains(QString::fromLatin1(kUser.toUtf8().toBase64())));
    EXPECT_FALSE(log.contains(u"See the figures"_s));
}

// LOGIN is paired only with encrypted connections, while CRAM-MD5 also runs in clear. The lambda
// puts the row's name at the end of the test name, as in ".../LoginStartTls", so names must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Logins, SmtpAuthTest,
    ::testing::Values(AuthCase{"LoginStartTls", Security::StartTls, SmtpAuth::Login, "LOGIN"},
                      AuthCase{"CramMd5StartTls", Security::StartTls, SmtpAuth::CramMd5, "CRAM-MD5"},
                      AuthCase{"LoginTls", Security::Tls, SmtpAuth::Login, "LOGIN"},
                      AuthCase{"CramMd5Tls", Security::Tls, SmtpAuth::CramMd5, "CRAM-MD5"},
                      AuthCase{"CramMd5Clear", Security::None, SmtpAuth::CramMd5, "CRAM-MD5"}),
    [](const auto &info) { return std::string(info.param.name); });

// The password is the one the client tries, and serverCert is the base name of the certificate and
// key files the server uses. The code and failure are expected in the connected result.
struct FailCase
{
    const char *name;
    Security security;
    SmtpAuth auth;
    const char *password;
    const char *serverCert;
    int code;
    Failure failure;
};

class SmtpConnectTest : public ::testing::TestWithParam<FailCase>
{
};

TEST_P(SmtpConnectTest, RefusedConnectionsSendNothing)
{
    const FailCase &c = GetParam();
    const auto &certs = morvane::test::testCerts();
    QJsonObject config = smtpConfig(c.security);
    // Certificate and key must come from the same pair: "rogue" selects rogue.pem and rogue.key.
    config[u"cert"_s] = certs.path(QString::fromLatin1(c.serverCert) + u".pem"_s);
    config[u"key"_s] = certs.path(QString::fromLatin1(c.serverCert) + u".key"_s);
    MailServer server(MailServer::Kind::Smtp, config);
    ASSERT_EQ(server.problem(), QString());
    SmtpRun run(account(server, c.security, c.auth, QString::fromLatin1(c.password)),
                {message(1, {{1, u"bob@example.org"_s}})});
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.connected.code, c.code)
        << run.connected.detail.toStdString() << run.log.join(u'\n').toStdString();
    EXPECT_EQ(run.connected.failure, c.failure) << run.connected.detail.toStdString();
    EXPECT_FALSE(run.connected.detail.contains(QString::fromLatin1(c.password)));
    EXPECT_TRUE(received(server).isEmpty());
}

// Each row has a single reason to fail: wrong passwords go with the "server" certificate, and the
// "rogue" certificate goes with the correct password.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SmtpConnectTest,
    ::testing::Values(FailCase{"WrongPassword", Security::StartTls, SmtpAuth::Login, "not-the-Password1",
                               "server", SmtpCode::UnrecognizedUser, Failure::LoginRefused},
                      FailCase{"WrongPasswordCramMd5", Security::Tls, SmtpAuth::CramMd5, "not-the-Password2",
                               "server", SmtpCode::UnrecognizedUser, Failure::LoginRefused},
                      FailCase{"UntrustedStartTls", Security::StartTls, SmtpAuth::Login, "Tr0ub4dor-and-3",
                               "rogue", SmtpCode::ConnectionError, Failure::CertificateUntrusted},
                      FailCase{"UntrustedTls", Security::Tls, SmtpAuth::Login, "Tr0ub4dor-and-3", "rogue",
                               SmtpCode::ConnectionError, Failure::CertificateUntrusted}),
    [](const auto &info) { return std::string(info.param.name); });

// Server and account deliberately disagree on security. Falling back to a clear connection would
// send the LOGIN password merely Base64-coded, so the session has to stop before the login.
TEST(SmtpTest, ClearServerIsRefusedWhenStartTlsIsAsked)
{
    MailServer server(MailServer::Kind::Smtp, smtpConfig(Security::None));
    ASSERT_EQ(server.problem(), QString());
    SmtpRun run(account(server, Security::StartTls, SmtpAuth::Login),
                {message(1, {{1, u"bob@example.org"_s}})});
    ASSERT_TRUE(run.wait());
    EXPECT_EQ(run.connected.code, SmtpCode::ConnectionError);
    EXPECT_EQ(run.connected.failure, Failure::TlsUnavailable) << run.connected.detail.toStdString();
    EXPECT_FALSE(run.log.join(u'\n').contains(u"AUTH ..."_s));
    EXPECT_TRUE(received(server).isEmpty());
}

// A refused recipient fails its message only; the session goes on with the next one.
TEST(SmtpTest, RefusedRecipientFailsOnlyItsMessage)
{
    MailServer server(
        MailServer::Kind::Smtp,
        smtpConfig(Security::StartTls, {{u"refuse_rcpt"_s, QJsonArray{u"nobody@example.org"_s}}}));
    ASSERT_EQ(server.problem(), QString());
    // The refused message goes first, so the success of the second proves that the session
    // survived the refusal.
    SmtpRun run(account(server, Security::StartTls, SmtpAuth::Login),
                {message(1, {{1, u"nobody@example.org"_s}}), message(2, {{1, u"bob@example.org"_s}})});
    ASSERT_TRUE(run.wait());
    ASSERT_EQ(run.sent.size(), 2);
    EXPECT_EQ(run.sent[0].second.code, SmtpCode::IncorrectRecipient)
        << run.sent[0].second.detail.toStdString();
    EXPECT_TRUE(run.sent[1].second.ok()) << run.sent[1].second.detail.toStdString();
    ASSERT_EQ(received(server).size(), 1);
    EXPECT_EQ(received(server)[0][u"to"_s].toArray(), (QJsonArray{u"bob@example.org"_s}));
}

// Cancel ends the wait for the server's answer; the messages after it are not tried.
TEST(SmtpTest, CancelEndsTheSessionAndSendsNoFurtherMessage)
{
    MailServer server(MailServer::Kind::Smtp, smtpConfig(Security::StartTls, {{u"data_delay"_s, 30}}));
    ASSERT_EQ(server.problem(), QString());
    SmtpRun run(account(server, Security::StartTls, SmtpAuth::Login),
                {message(1, {{1, u"bob@example.org"_s}}), message(2, {{1, u"carl@example.org"_s}})});
    // 354 is the SMTP reply that invites the message text, so from here on the first message is
    // under way when cancel() is called.
    ASSERT_TRUE(waitFor([&] { return run.log.join(u'\n').contains(u"354"_s); }));
    const auto began = std::chrono::steady_clock::now();
    run.session->cancel();
    ASSERT_TRUE(run.wait());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));
    // The second message gets a result as well, although it was never tried, so a caller can
    // account for every id it queued.
    ASSERT_EQ(run.sent.size(), 2);
    EXPECT_EQ(run.sent[0].second.code, SmtpCode::Cancelled);
    EXPECT_EQ(run.sent[1].second.code, SmtpCode::Cancelled);
    EXPECT_EQ(run.finished.code, SmtpCode::Cancelled);
    EXPECT_TRUE(received(server).isEmpty());
}

// What the server received is read back by our reader: the charset chosen, the texts intact.
TEST(SmtpTest, SentMessageReadsBackWithItsCharset)
{
    MailServer server(MailServer::Kind::Smtp, smtpConfig(Security::Tls));
    ASSERT_EQ(server.problem(), QString());
    OutgoingMessage russian = message(1, {{1, u"bob@example.org"_s}});
    // These characters all exist in windows-1251, including the dash in the body, so the one-byte
    // charset is enough.
    russian.subject = u"Отчёт за квартал"_s;
    russian.html = u"<HTML><BODY>Цифры — в приложении</BODY></HTML>"_s;
    OutgoingMessage mixed = message(2, {{1, u"bob@example.org"_s}});
    // The Chinese characters have no place in windows-1251. The body stays the ASCII default, so
    // the subject alone must push the choice to UTF-8.
    mixed.subject = u"Отчёт 报告"_s;
    SmtpRun run(account(server, Security::Tls, SmtpAuth::Login), {russian, mixed});
    ASSERT_TRUE(run.wait());
    const auto got = received(server);
    ASSERT_EQ(got.size(), 2);
    ReceivedMessage first, second;
    // toLatin1() turns each character up to U+00FF into one byte, which gives the reader raw
    // message bytes again.
    ASSERT_TRUE(readMime(got[0][u"data"_s].toString().toLatin1(), {}, &first).ok());
    ASSERT_TRUE(readMime(got[1][u"data"_s].toString().toLatin1(), {}, &second).ok());
    EXPECT_EQ(first.charset.toLower(), u"windows-1251"_s);
    EXPECT_EQ(first.subject, u"Отчёт за квартал"_s);
    EXPECT_TRUE(first.body.contains(u"Цифры — в приложении"_s));
    EXPECT_EQ(second.charset.toLower(), u"utf-8"_s);
    EXPECT_EQ(second.subject, u"Отчёт 报告"_s);
}

} // namespace
