// A send/receive run killed with SIGKILL loses no mail: the real window and mail library run in a
// program of their own against the test servers, and are killed once they have committed some of
// their work. Received mail is in the store, whole, or still on the server, and the next run stores
// each message once; a message is marked sent only when the server has taken it.
#include "Connection.h"
#include "MailServers.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using morvane::test::MailServer;

namespace {

constexpr int kMailbox = 200;

QString subjectOf(int n)
{
    return u"Order %1"_s.arg(n, 3, 10, QLatin1Char('0'));
}

// A message with two recipients and an attachment, so that a half-stored one shows.
QByteArray message(int n)
{
    QByteArray text = "From: Ann <ann@client.ru>\r\nTo: olga@firm.ru\r\nCc: boss@firm.ru\r\nSubject: " +
                      subjectOf(n).toLatin1() + "\r\nMessage-ID: <" + QByteArray::number(n) +
                      "@client.ru>\r\nDate: Tue, 1 Mar 2005 10:20:30 +0300\r\nMIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n\r\n";
    for (int i = 0; i < 40; ++i)
        text += "Two boxes of order " + QByteArray::number(n) + ", line " + QByteArray::number(i) + ".\r\n";
    text += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
            "filename=\"order.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
            QByteArray("order " + QByteArray::number(n)).toBase64() + "\r\n--b--\r\n";
    return text;
}

QSet<QString> subjectsOnServer(const QString &maildir)
{
    QSet<QString> out;
    for (const QString &name : QDir(maildir).entryList({u"*.eml"_s}, QDir::Files))
        out.insert(subjectOf(name.mid(1, 3).toInt()));
    return out;
}

// Subjects the SMTP server took, with repeats.
QStringList subjectsTaken(const QString &outdir)
{
    static const QRegularExpression subject(u"^Subject: (.*)\r?$"_s, QRegularExpression::MultilineOption);
    QStringList out;
    for (const QString &name : QDir(outdir).entryList({u"*.json"_s}, QDir::Files)) {
        QFile f(outdir + u'/' + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString data = QJsonDocument::fromJson(f.readAll()).object().value(u"data"_s).toString();
        out << subject.match(data).captured(1).trimmed();
    }
    return out;
}

QStringList column(morvane::db::Connection &db, const QString &sql)
{
    QStringList out;
    for (const auto &row : db.query(sql).rows)
        out << row[0].toString();
    return out;
}

class MailKill : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = morvane::test::scratchDir() + u'/' +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        database = folder + u"/crm.db"_s;
    }

    // Runs the program to its end; its exit code.
    int run(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(MORVANE_MAIL_RUN), QStringList{database} + args);
        if (!p.waitForFinished(120000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Starts a run, lets it commit `changes` times and a moment more, and kills it.
    void killAfter(const QString &mode, int changes)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QStringLiteral(MORVANE_MAIL_RUN), {database, mode});
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray said;
        for (QDeadlineTimer deadline(60000); said.count("changed\n") < changes;) {
            ASSERT_FALSE(deadline.hasExpired()) << p.readAllStandardError().toStdString();
            ASSERT_EQ(p.state(), QProcess::Running)
                << "the run ended by itself: " << p.readAllStandardError().toStdString();
            p.waitForReadyRead(100);
            said += p.readAllStandardOutput();
        }
        const int after = QRandomGenerator::global()->bounded(40);
        for (QDeadlineTimer wait(after); !wait.hasExpired() && p.state() == QProcess::Running;)
            p.waitForFinished(std::max(1, int(wait.remainingTime())));
        ASSERT_EQ(p.state(), QProcess::Running) << "the run ended by itself";
        p.kill(); // SIGKILL
        ASSERT_TRUE(p.waitForFinished(10000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
    }

    QString folder, database;
};

TEST_F(MailKill, AKilledReceiveRunLosesNoMessageAndTheNextRunsStoreEachOnce)
{
    MailServer pop3(MailServer::Kind::Pop3, {{u"user"_s, u"olga"_s},
                                             {u"password"_s, u"pw"_s},
                                             {u"security"_s, u"none"_s},
                                             {u"retr_delay"_s, 0.005}});
    ASSERT_TRUE(pop3.problem().isEmpty()) << pop3.problem().toStdString();
    QSet<QString> mailbox;
    for (int n = 1; n <= kMailbox; ++n) {
        QFile eml(pop3.dir() + u"/m%1.eml"_s.arg(n, 3, 10, QLatin1Char('0')));
        ASSERT_TRUE(eml.open(QIODevice::WriteOnly));
        eml.write(message(n));
        mailbox.insert(subjectOf(n));
    }
    ASSERT_EQ(run({u"prepare"_s, QString::number(pop3.port()), u"25"_s, u"0"_s}), 0);

    // Each commit holds 1 to 8 messages: every kill falls after the run has stored some, well
    // before the mailbox is done.
    for (int round = 0; round < 3; ++round) {
        const int changes = 1 + QRandomGenerator::global()->bounded(4);
        killAfter(u"receive"_s, changes);
        if (HasFailure())
            return;
        morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + database, {},
                                   morvane::db::Connection::MissingFile::Refuse);
        ASSERT_EQ(db.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        const QStringList stored =
            column(db, u"SELECT messagesubject FROM xr_MailMessage WHERE messagetype = 462"_s);
        const QSet<QString> storedSet(stored.begin(), stored.end());
        EXPECT_EQ(stored.size(), storedSet.size()) << "a message stored twice, round " << round;
        EXPECT_GE(stored.size(), changes) << "round " << round;
        EXPECT_EQ(storedSet | subjectsOnServer(pop3.dir()), mailbox) << "round " << round;
        // No message without its two recipients or its attachment.
        EXPECT_EQ(
            column(db, u"SELECT m.messagesubject FROM xr_MailMessage m WHERE "
                       u"(SELECT COUNT(*) FROM xr_MailMessageRecipient r WHERE r.mailmessage_id = m.id) <> 2 "
                       u"OR (SELECT COUNT(*) FROM xr_MailMessagePart p WHERE p.message_id = m.id) <> 1"_s),
            QStringList())
            << "round " << round;
        // Every stored message is known as stored, or the next run would fetch it again.
        EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM xr_ReceivedMail"_s).toInt(), stored.size())
            << "round " << round;
    }

    ASSERT_EQ(run({u"receive"_s}), 0);
    morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + database, {},
                               morvane::db::Connection::MissingFile::Refuse);
    QStringList stored = column(db, u"SELECT messagesubject FROM xr_MailMessage WHERE messagetype = 462"_s);
    EXPECT_EQ(stored.size(), kMailbox);
    EXPECT_EQ(QSet<QString>(stored.begin(), stored.end()), mailbox);
    EXPECT_EQ(subjectsOnServer(pop3.dir()), QSet<QString>()); // all deleted at the run's QUIT
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM xr_ReceivedMail"_s).toInt(), 0);
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM xr_MailMessagePart"_s).toInt(), kMailbox);
}

TEST_F(MailKill, AKilledSendRunMarksSentOnlyWhatTheServerTook)
{
    constexpr int queued = 40;
    MailServer smtp(MailServer::Kind::Smtp, {{u"security"_s, u"none"_s}, {u"data_delay"_s, 0.01}});
    ASSERT_TRUE(smtp.problem().isEmpty()) << smtp.problem().toStdString();
    ASSERT_EQ(run({u"prepare"_s, u"110"_s, QString::number(smtp.port()), QString::number(queued)}), 0);
    const QString sentSql = u"SELECT messagesubject FROM xr_MailMessage WHERE messagetype = 875"_s;

    for (int round = 0; round < 2; ++round) {
        killAfter(u"send"_s, 1 + QRandomGenerator::global()->bounded(10));
        if (HasFailure())
            return;
        morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + database, {},
                                   morvane::db::Connection::MissingFile::Refuse);
        ASSERT_EQ(db.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        const QStringList sent = column(db, sentSql);
        const QStringList taken = subjectsTaken(smtp.dir());
        const QSet<QString> takenSet(taken.begin(), taken.end());
        for (const QString &s : sent)
            EXPECT_TRUE(takenSet.contains(s)) << s.toStdString() << " marked sent, never taken";
        // Only the message in flight at the kill may have been taken and not marked.
        EXPECT_LE(takenSet.size() - sent.size(), 1) << "round " << round;
        EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagetype = 450"_s).toInt(),
                  queued - sent.size());
    }

    ASSERT_EQ(run({u"send"_s}), 0);
    morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + database, {},
                               morvane::db::Connection::MissingFile::Refuse);
    const QStringList sent = column(db, sentSql);
    EXPECT_EQ(sent.size(), queued);
    const QStringList taken = subjectsTaken(smtp.dir());
    EXPECT_EQ(QSet<QString>(taken.begin(), taken.end()), QSet<QString>(sent.begin(), sent.end()));
    EXPECT_LE(taken.size(), queued + 2); // at most one resent per kill
}

} // namespace
