// The send/receive window on sessions that answer from memory: the queue with its marks, the
// received-mail register, deletion only of stored mail, the rules with their automatic answers,
// error rows, cancel, a send asked for during a run, and SMTP.log.
#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "EmailDataModule.h"
#include "FakeMailTransport.h"
#include "MailOptions.h"
#include "MailReceiverForm.h"
#include "MailWindowRoutines.h"
#include "PasswordVault.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Runs the send/receive window against an in-memory mail server and a scratch database. The
// fixture fills the accounts and points the global data modules and host hooks at its own members;
// a test then queues mail or fills the mailbox, and run() turns the event loop until the window is
// gone or rests with its errors. Results are read from the tables, the records of the fakes, the
// window's rows and SMTP.log. The globals outlive a test, so they are set before a window exists
// and cleared only after it is deleted.
class NoVault : public TPasswordVault
{
public:
    // Gives the same password for every key. The sending test expects "smtp-secret" from the
    // account row instead, so this value would show if the vault were asked for nothing.
    std::optional<QString> ReadPassword(const QString &) override { return QStringLiteral("secret-pw"); }
    bool WritePassword(const QString &, const QString &) override { return true; }
    void ErasePassword(const QString &) override {}
};

class MailReceiverTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        email.Vault = &vault;
        dmEmail = &email;
        // Contact 7 owns account 1 only. Account 2 belongs to contact 8 and must stay out of every
        // run made here.
        CurrentUserId = 7;
        CurrentUserEmail = u"olga@home.ru"_s;
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, EMailAddress1) VALUES (7, 'Olga', 1, 'olga@home.ru'), (8, 'Pavel', 1, '');
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username, pop3password,
  pop3deleteflag, smtpserver, smtpport, smtpauth, md5, smtpusername, smtppassword, isdefault)
  VALUES (1, 7, 'olga@firm.ru', 'Olga', 'pop.firm.ru', 995, 'olga', 'pop-secret', 0, 'smtp.firm.ru', 587, 1, 1,
  'olga', 'smtp-secret', 1),
  (2, 8, 'pavel@firm.ru', 'Pavel', 'pop', 110, 'pavel', NULL, 1, 'smtp', 25, 0, 0, NULL, NULL, 1);
INSERT INTO xr_MailMessageTemplate (id, Name, Content, Owner_id) VALUES (4, 'Thanks', '<HTML><BODY>Thanks</BODY></HTML>', 7);
)"_s);
        // The account is noted before the session is made, so a test can check what the window
        // passed even when the connection is then refused.
        transport.CreatePop3 = [this](const morvane::mail::Pop3Account &a) {
            mailbox.accounts << a;
            return std::make_unique<FakePop3>(mailbox);
        };
        transport.CreateSmtp = [this](const morvane::mail::SmtpAccount &a) {
            outbox.accounts << a;
            return std::make_unique<FakeSmtp>(outbox);
        };
        // Starts from an empty host, so that a hook set by one test, such as the millisecond
        // clock, does not reach the next.
        MailReceiverHost() = {};
        MailReceiverHost().Transport = &transport;
        MailReceiverHost().LogsFolder = folder + u"/Logs"_s;
        MailReceiverHost().TempFolder = [this] { return folder + u"/temp/"_s; };
        // A fixed time, because the SMTP.log test compares whole lines with "02.03.2026 10:00:00"
        // in them.
        MailReceiverHost().Now = [] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); };
        MailReceiverHost().MailChanged = [this] { ++refreshes; };
        MailReceiverHost().ShowBalloon = [this](const QString &title, const QString &text) {
            balloons << title + u'|' + text;
        };
        MailOptions().UseNewMailTrayToolTip = true;
        MailOptions().UseNewMailAlarmFile = false;
    }
    void TearDown() override
    {
        // A run with errors leaves its window open. It has to go while the hooks and data modules
        // it uses are still set; after a clean run the pointer is already null.
        if (frmMailReceiver)
            delete frmMailReceiver.data();
        MailReceiverHost() = {};
        dmEmail = nullptr;
        dmConnection = nullptr;
        CurrentUserEmail.clear();
        DataModuleDatabaseTest::TearDown();
    }

    // Saves a message of the outgoing type for account 1 and returns its id. Only the folder
    // depends on sysCode, so a draft made here differs from queued mail by its folder alone.
    qint64 queue(const QString &subject, int mark, int sysCode = scOutgoing,
                 const QString &to = u"bob@x.ru"_s)
    {
        TMessageHeader h;
        h.Account_id = 1;
        h.Group_id = email.GetSystemFolderId(sysCode);
        h.MessageType = mtOutgoing;
        h.Mark = mark;
        h.Subject = subject;
        h.Content = u"<HTML><BODY>Body of "_s + subject + u"</BODY></HTML>"_s;
        // The second recipient is blank on purpose: sending has to leave it out.
        return email.SaveMessage(h, {}, {{1, to}, {2, u"  "_s}}, {});
    }

    // Runs a window to its end: closed, or finished and left open with its errors.
    TfrmMailReceiver *run(bool receive, bool send, const std::function<void()> &afterSnapshot = {})
    {
        // Nothing here owns the window: it deletes itself when it closes, and TearDown deletes one
        // that stays.
        auto *window = new TfrmMailReceiver(receive, send);
        // Runs between the constructor, which has read the rules, and the first tick of Loader, so
        // a test can change the database under a run that is already prepared.
        if (afterSnapshot)
            afterSnapshot();
        // Loader starts the work. With a zero interval it fires as soon as qWaitFor below turns
        // the event loop, and not earlier.
        window->Loader->setInterval(0);
        QPointer<TfrmMailReceiver> guard(window);
        // The guard is tested first, since it becomes null when the window deletes itself. A
        // window that is finished and still visible is one kept open by errors; a run that reaches
        // neither state fails after 10 seconds.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !guard || (guard->Finished() && guard->isVisible()); }, 10000));
        // Null therefore means a run that closed by itself, and callers compare with nullptr to
        // say that nothing went wrong.
        return guard;
    }

    QStringList rows(TfrmMailReceiver *window)
    {
        QStringList out;
        for (int i = 0; i < window->Log->topLevelItemCount(); ++i) {
            QTreeWidgetItem *row = window->Log->topLevelItem(i);
            out << u"%1|%2|%3"_s.arg(row->text(1), row->text(2)).arg(TfrmMailReceiver::RowImage(row));
        }
        return out;
    }

    QString logText()
    {
        // If the log was not written the text is empty, and the startsWith check in the log test
        // fails.
        QFile file(folder + u"/Logs/SMTP.log"_s);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    NoVault vault;
    // The order of these members matters: email is built on admin, and destruction in reverse
    // order removes email before the admin and vault it refers to.
    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    TMailTransport transport;
    FakeMailbox mailbox;
    FakeOutbox outbox;
    // Counts the calls of MailChanged.
    int refreshes = 0;
    QStringList balloons;
};

TEST_F(MailReceiverTest, SendsTheQueueWithTheSentMarksAndNeverADraft)
{
    struct Case
    {
        int mark, sentMark;
    };
    // Ordinary marks 0, 1 and 2 all become 1. An automatic reply is queued with 3 and ends with 4,
    // a forward is queued with 5 and ends with 6; 4 and 6 stay as they are.
    const std::vector<Case> cases{{0, 1}, {1, 1}, {2, 1}, {3, 4}, {4, 4}, {5, 6}, {6, 6}};
    std::vector<qint64> ids;
    for (const Case &c : cases)
        ids.push_back(queue(u"Mark %1"_s.arg(c.mark), c.mark));
    // Saved with the same message type as the others, so only its folder can keep it from being
    // sent.
    const qint64 draft = queue(u"Draft"_s, 0, scDrafts);

    EXPECT_EQ(run(false, true), nullptr); // closed: nothing went wrong
    ASSERT_EQ(outbox.sessions, 1);        // one session for the account's whole queue
    ASSERT_EQ(outbox.sent.size(), int(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].mark);
        // Sending changes three columns together: the mark, the type from 450 to 875, and the
        // folder from outgoing to sent.
        EXPECT_EQ(count(u"SELECT mark FROM xr_MailMessage WHERE id = %1"_s.arg(ids[i])), cases[i].sentMark);
        EXPECT_EQ(count(u"SELECT messagetype FROM xr_MailMessage WHERE id = %1"_s.arg(ids[i])), 875);
        EXPECT_EQ(count(u"SELECT group_id FROM xr_MailMessage WHERE id = %1"_s.arg(ids[i])),
                  email.GetSystemFolderId(scSent));
    }
    EXPECT_EQ(count(u"SELECT messagetype FROM xr_MailMessage WHERE id = %1"_s.arg(draft)), 450);
    // The queue leaves in the order it was saved, so the first message out is "Mark 0".
    const morvane::mail::OutgoingMessage &first = outbox.sent.front();
    EXPECT_EQ(first.subject, u"Mark 0"_s);
    EXPECT_EQ(first.senderAddress, u"olga@firm.ru"_s);
    ASSERT_EQ(first.recipients.size(), 1); // the blank address is left out
    EXPECT_EQ(first.recipients[0].address, u"bob@x.ru"_s);
    EXPECT_FALSE(first.autoSubmitted);
    const morvane::mail::SmtpAccount &account = outbox.accounts.front();
    EXPECT_EQ(account.host, u"smtp.firm.ru"_s);
    EXPECT_EQ(account.port, 587);
    // CramMd5 follows from smtpauth 1 and md5 1 in the account row. The row's insert names no
    // security mode, yet StartTls is expected with port 587.
    EXPECT_EQ(account.auth, morvane::mail::SmtpAuth::CramMd5);
    EXPECT_EQ(account.security, morvane::mail::Security::StartTls);
    EXPECT_EQ(account.password, u"smtp-secret"_s); // a legacy value as it stands
    // One refresh for each message sent: seven here, and none for the draft.
    EXPECT_EQ(refreshes, int(cases.size()));
}

TEST_F(MailReceiverTest, AnEmptyQueueConnectsToNoServerAndItsRowEndsComplete)
{
    queue(u"Draft"_s, 0, scDrafts);
    // The refused login is there to keep the window open; after a clean run it would be gone and
    // its rows could not be read.
    mailbox.connectResult = {2, morvane::mail::Failure::LoginRefused, {}};
    TfrmMailReceiver *window = run(true, true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(outbox.sessions, 0);
    // Sending comes before receiving. The account's row shows the failure, and a closing row
    // repeats it under a general title.
    EXPECT_EQ(rows(window), (QStringList{u"olga@firm.ru (sending)|Complete|2"_s,
                                         u"olga@firm.ru (receiving)|Unrecognized server user|0"_s,
                                         u"Mail receiving error|Unrecognized server user|0"_s}));
    EXPECT_EQ(window->btnCancel->text(), u"Close"_s);
    EXPECT_TRUE(window->DetailsOpen());
    EXPECT_EQ(window->lblStatus->text(), u"Sending/Receiving of mail messages completed"_s);
    // The button that cancels a run closes the window once the run is over. The deletion comes
    // later from the event loop, hence the wait.
    window->btnCancelClick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frmMailReceiver; }, 5000));
}

TEST_F(MailReceiverTest, AFailedSendKeepsTheMessageQueuedAndTheOthersGo)
{
    const qint64 refused = queue(u"Refused"_s, 0);
    const qint64 fine = queue(u"Fine"_s, 0);
    // The fake refuses by subject, so only this message fails. It was queued first, which shows
    // that the run goes on after a failure.
    outbox.sendFailures[u"Refused"_s] = {8, morvane::mail::Failure::RecipientRefused, {}};
    TfrmMailReceiver *window = run(false, true);
    ASSERT_NE(window, nullptr);
    // A message that was refused stays in the outgoing folder, where the next run will find it
    // again.
    EXPECT_EQ(count(u"SELECT group_id FROM xr_MailMessage WHERE id = %1"_s.arg(refused)),
              email.GetSystemFolderId(scOutgoing));
    EXPECT_EQ(count(u"SELECT messagetype FROM xr_MailMessage WHERE id = %1"_s.arg(fine)), 875);
    EXPECT_EQ(rows(window).last(), u"Mail sending error|Incorrect recipient address|0"_s);
}

TEST_F(MailReceiverTest, TheLogKeepsItsLinesWithoutBodyOrLoginAndIsTheOwnersOnly)
{
    queue(u"Hello"_s, 0);
    run(false, true);
    const QString log = logText();
    const QString body = u"<HTML><BODY>Body of Hello</BODY></HTML>"_s;
    EXPECT_TRUE(log.startsWith(u"SMTP START [02.03.2026 10:00:00]\n> EHLO firm.ru\n"_s)) << log.toStdString();
    // BodyText holds the length of the body and not its text: 12 characters of opening tags, 13 of
    // "Body of Hello" and 14 of closing tags give 39.
    EXPECT_TRUE(log.contains(
        u"SMTP conecction error code: 0\nMailServer: smtp.firm.ru\nMailPort: 587\n"
        u"ESMTP_AuthMode: 2\nESMTP_Account: olga\nFrom: Olga\nFromAddr: olga@firm.ru\n"
        u"ESMTP_Pipelining: 0\nSubject: Hello\nBodyText: %1\n"
        u"SMTP send message error code: 0\nSMTP FINISH [02.03.2026 10:00:00]\n"_s.arg(body.size())))
        << log.toStdString();
    EXPECT_FALSE(log.contains(u"AUTH"_s));
    EXPECT_FALSE(log.contains(u"b2xnYQ"_s));
    EXPECT_FALSE(log.contains(u"Body of"_s));
    // The passwords in the account rows and the vault's answer all contain this word, so one check
    // covers them.
    EXPECT_FALSE(log.contains(u"secret"_s));
    // For a file of the current user Qt reports the owner's rights a second time as the user's, so
    // read and write for the owner alone shows as four flags.
    EXPECT_EQ(QFile::permissions(folder + u"/Logs/SMTP.log"_s),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
}

TEST_F(MailReceiverTest, AnAccountKeepingMailOnTheServerFetchesEachMessageOnce)
{
    mailbox.add(1, u"UID-1"_s, u"First"_s);
    // A message for which the server gives no id. It cannot be entered in the register, so it is
    // not stored and not marked as handled.
    mailbox.add(2, u"-ERR"_s, u"No id"_s);
    mailbox.add(3, u"UID-3"_s, u"Third"_s);
    EXPECT_EQ(run(true, false), nullptr);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagetype = 462"_s), 2);
    // The register's key is the account address followed directly by the server's id, which keeps
    // equal ids of two accounts apart.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ReceivedMail WHERE ServerMessage_id IN ('olga@firm.ruUID-1', "
                    u"'olga@firm.ruUID-3')"_s),
              2);
    EXPECT_EQ(mailbox.handledKeep, (std::set<int>{1, 3}));
    EXPECT_TRUE(mailbox.deleted.empty());
    EXPECT_EQ(balloons, QStringList{u"Mail receiving|Received 2 new message(s)"_s});
    const auto stored = db().query(u"SELECT * FROM xr_MailMessage WHERE messagesubject = 'First'"_s);
    // The date is the message's own, from 2005, and not the host clock's 2026.
    EXPECT_EQ(stored.value(0, u"createdate"_s).toDateTime(), QDateTime(QDate(2005, 3, 1), QTime(10, 20, 30)));
    EXPECT_EQ(stored.value(0, u"messagestatus"_s).toInt(), 127);
    EXPECT_EQ(stored.value(0, u"group_id"_s).toLongLong(), email.GetSystemFolderId(scIncoming));
    EXPECT_EQ(stored.value(0, u"messagesize"_s).toString(), u"1001"_s);

    // The second run does connect, as the session count of 2 shows, but finds both ids in the
    // register and stores nothing more.
    run(true, false);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagetype = 462"_s), 2);
    EXPECT_EQ(mailbox.sessions, 2);
}

TEST_F(MailReceiverTest, TheDeleteFlagDeletesOnlyWhatWasStoredOrDropped)
{
    db().exec(u"UPDATE xr_MailAccount SET pop3deleteflag = 1 WHERE id = 1"_s);
    // The store refuses one message; a rule drops another.
    db().exec(u"CREATE TRIGGER refuse BEFORE INSERT ON xr_MailMessage WHEN NEW.messagesubject = 'Boom' "
              u"BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    // With isaction 0 the rule drops a matching message instead of storing it. Its detail row
    // matches "Cheap viagra".
    db().exec(u"INSERT INTO xr_MailRule (id, name, owner_id, isentire, isaction, execorder, enabled) "
              u"VALUES (1, 'Spam', 7, 0, 0, 1, 1)"_s);
    db().exec(u"INSERT INTO xr_MailRuleDetails (rule_id, exectype, pattern) VALUES (1, 4, 'viagra')"_s);
    mailbox.add(1, u"U1"_s, u"Kept"_s);
    mailbox.add(2, u"U2"_s, u"Boom"_s);
    mailbox.add(3, u"U3"_s, u"Cheap viagra"_s);
    mailbox.add(4, u"U4"_s, u"Too big"_s);
    // This one fails while it is fetched, before there is anything to store.
    mailbox.fetchFailures[4] = {
        morvane::mail::FetchCode::MessageSavingError, morvane::mail::Failure::TooLarge, {}};
    TfrmMailReceiver *window = run(true, false);
    ASSERT_NE(window, nullptr);
    // Message 1 was stored and message 3 dropped by the rule, so both are deleted. Message 2 could
    // not be stored and is kept; message 4 never arrived and is in neither set.
    EXPECT_EQ(mailbox.deleted, (std::set<int>{1, 3}));
    EXPECT_EQ(mailbox.handledKeep, std::set<int>{2});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 1);
    // Deletion on the server takes the key of message 1 out of the register, since that id cannot
    // come back.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ReceivedMail"_s), 0);
    // The failed fetch shows on the account's row and in the closing row; the failed store gets a
    // row of its own between them.
    EXPECT_EQ(rows(window),
              (QStringList{u"olga@firm.ru (receiving)|Message saving error|0"_s, u"Error|disk full|0"_s,
                           u"Mail receiving error|Message saving error|0"_s}));
    // Only the failed store opens a message box. The message that was too large is reported in the
    // rows alone.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(u"disk full"_s)) << boxes[0].toStdString();
}

TEST_F(MailReceiverTest, ARunCancelledBeforeAMessageStoresNoMoreAndDeletesNothing)
{
    db().exec(u"UPDATE xr_MailAccount SET pop3deleteflag = 1 WHERE id = 1"_s);
    mailbox.add(1, u"U1"_s, u"One"_s);
    mailbox.add(2, u"U2"_s, u"Two"_s);
    // The cancel arrives in the middle of a run, while the second message is being fetched.
    mailbox.onFetch = [](int number) {
        if (number == 2 && frmMailReceiver)
            frmMailReceiver->btnCancelClick();
    };
    EXPECT_EQ(run(true, false), nullptr);
    // Whether the first message was already stored when the cancel came is left open, so 0 and 1
    // both pass.
    EXPECT_LE(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 1);
    // The delete flag is on, yet a cancelled run leaves the server's copies alone.
    EXPECT_TRUE(mailbox.deleted.empty());
    EXPECT_TRUE(boxes.isEmpty());
    // What was stored stays known as stored while it is on the server.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ReceivedMail"_s),
              count(u"SELECT COUNT(*) FROM xr_MailMessage"_s));
}

TEST_F(MailReceiverTest, AMessageStoredByARunThatDiedIsDeletedNotFetchedAgain)
{
    db().exec(u"UPDATE xr_MailAccount SET pop3deleteflag = 1 WHERE id = 1"_s);
    // The state after a run that stored message 1 but ended before deleting it: the key is there
    // and the server still has the message. No stored copy is added, so a second fetch would show
    // as a row named "One".
    db().exec(u"INSERT INTO xr_ReceivedMail (ServerMessage_id) VALUES ('olga@firm.ruU1')"_s);
    mailbox.add(1, u"U1"_s, u"One"_s);
    mailbox.add(2, u"U2"_s, u"Two"_s);
    std::set<int> fetched;
    mailbox.onFetch = [&](int number) { fetched.insert(number); };
    EXPECT_EQ(run(true, false), nullptr);
    EXPECT_EQ(fetched, std::set<int>{2});
    // Message 1 is deleted on the strength of its key alone, message 2 because this run stored it.
    EXPECT_EQ(mailbox.deleted, (std::set<int>{1, 2}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagesubject = 'Two'"_s), 1);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagesubject = 'One'"_s), 0);
    // The server has deleted both: their keys go.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ReceivedMail"_s), 0);
}

// The rules' automatic answers go to a person only, and carry their mark.
TEST_F(MailReceiverTest, AutomaticRepliesGoOnlyToPeopleAndCarryTheirMark)
{
    // With isentire 1 and no detail rows the rule applies to every message; template 4 is the
    // answer.
    db().exec(
        u"INSERT INTO xr_MailRule (id, name, owner_id, isentire, isaction, template_id, execorder, enabled) "
        u"VALUES (1, 'Thank', 7, 1, 1, 4, 1, 1)"_s);
    struct Case
    {
        const char *name;
        QString autoSubmitted, precedence;
        bool nullReturnPath;
        QString sender;
        bool replied;
    };
    const std::vector<Case> cases{
        {"person", {}, {}, false, u"ann@client.ru"_s, true},
        {"auto-submitted: no", u"no"_s, {}, false, u"ann@client.ru"_s, true},
        {"auto-replied", u"auto-replied"_s, {}, false, u"ann@client.ru"_s, false},
        {"bulk", {}, u"Bulk"_s, false, u"ann@client.ru"_s, false},
        {"list", {}, u"list"_s, false, u"ann@client.ru"_s, false},
        {"junk", {}, u"junk"_s, false, u"ann@client.ru"_s, false},
        {"bounce", {}, {}, true, u"mailer-daemon@client.ru"_s, false},
        {"own account", {}, {}, false, u"OLGA@firm.ru"_s, false},
        {"own card", {}, {}, false, u"olga@home.ru"_s, false},
    };
    int number = 0;
    for (const Case &c : cases) {
        ++number;
        // The case name is the subject, so its reply can be found below as "RE: " and that name.
        mailbox.add(number, u"U%1"_s.arg(number), QString::fromLatin1(c.name), c.sender);
        mailbox.messages[number].autoSubmitted = c.autoSubmitted;
        mailbox.messages[number].precedence = c.precedence;
        mailbox.messages[number].nullReturnPath = c.nullReturnPath;
    }
    EXPECT_EQ(run(true, false), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = db().query(u"SELECT * FROM xr_MailMessage WHERE messagesubject = :s"_s,
                                      {{u"s"_s, u"RE: "_s + QString::fromLatin1(c.name)}});
        ASSERT_EQ(reply.rows.size(), c.replied ? 1u : 0u);
        if (!c.replied)
            continue;
        // Mark 3 and type 450 mean a reply that is queued but not yet sent; the separate table
        // records that it is automatic.
        EXPECT_EQ(reply.value(0, u"mark"_s).toInt(), 3);
        EXPECT_EQ(reply.value(0, u"messagetype"_s).toInt(), 450);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailAutoSubmitted WHERE Message_id = %1"_s.arg(
                      reply.value(0, u"id"_s).toLongLong())),
                  1);
        EXPECT_EQ(reply.value(0, u"content"_s).toString(), u"<HTML><BODY>Thanks</BODY></HTML>"_s);
        EXPECT_EQ(reply.value(0, u"group_id"_s).toLongLong(), email.GetSystemFolderId(scOutgoing));
        EXPECT_EQ(reply.value(0, u"Recipients"_s).toString(), c.sender + u';');
    }
    // The replies leave marked as automatic.
    outbox.sent.clear();
    // The first run only received, so its replies were still waiting. This one sends them: two,
    // for "person" and "auto-submitted: no".
    run(false, true);
    ASSERT_EQ(outbox.sent.size(), 2);
    EXPECT_TRUE(outbox.sent[0].autoSubmitted);
}

// An automatic reply shows its template's pictures, stored with it; the template's files stay behind.
TEST_F(MailReceiverTest, AnAutomaticReplyKeepsTheTemplatesPictures)
{
    db().execScript(uR"(
UPDATE xr_MailMessageTemplate SET Content = '<HTML><BODY><img src="%%CRM_TEMP_PATH%%logo.png">Thanks</BODY></HTML>'
  WHERE id = 4;
INSERT INTO xr_MailMessageTemplatePart (Template_id, FileName, FileContent, IsInner, FileSize)
  VALUES (4, 'logo.png', X'89504E47', 1, 4), (4, 'prices.pdf', X'25504446', 0, 4);
INSERT INTO xr_MailRule (id, name, owner_id, isentire, isaction, template_id, execorder, enabled)
  VALUES (1, 'Thank', 7, 1, 1, 4, 1, 1);
)"_s);
    email.ComposeHooks.TempFolder = [this] { return folder + u"/temp/"_s; };
    mailbox.add(1, u"U1"_s, u"Question"_s, u"ann@client.ru"_s);
    EXPECT_EQ(run(true, false), nullptr);
    const auto reply =
        db().query(u"SELECT id, content, files FROM xr_MailMessage WHERE messagesubject = 'RE: Question'"_s);
    ASSERT_EQ(reply.rows.size(), 1u);
    // The placeholder is stored as it stands, not replaced by a real folder, so the text does not
    // depend on where the temporary files lie.
    EXPECT_EQ(reply.value(0, u"content"_s).toString(),
              u"<HTML><BODY><img src=\"%%CRM_TEMP_PATH%%logo.png\">Thanks</BODY></HTML>"_s);
    // A picture shown inside the text does not count as an attached file.
    EXPECT_EQ(reply.value(0, u"files"_s).toInt(), 0);
    const auto parts =
        db().query(u"SELECT filename, isinner, hex(filecontent) AS bytes FROM xr_MailMessagePart "
                   u"WHERE message_id = :m"_s,
                   {{u"m"_s, reply.value(0, u"id"_s)}});
    // Of the template's two files only the inner one is copied; prices.pdf has IsInner 0.
    ASSERT_EQ(parts.rows.size(), 1u);
    EXPECT_EQ(parts.value(0, u"filename"_s).toString(), u"logo.png"_s);
    EXPECT_EQ(parts.value(0, u"isinner"_s).toInt(), 1);
    EXPECT_EQ(parts.value(0, u"bytes"_s).toString(), u"89504E47"_s);
}

TEST_F(MailReceiverTest, AForwardCopiesTheFilesAndARuleWhoseFolderIsGoneStoresIntoIncoming)
{
    db().exec(
        u"INSERT INTO xr_mailgroup (id, Name, IsPrivate, Owner_id, SysCode) VALUES (50, 'Reports', 1, 7, 330)"_s);
    db().exec(
        u"INSERT INTO xr_MailRule (id, name, owner_id, isentire, isaction, folder_id, execorder, enabled) "
        u"VALUES (1, 'Move', 7, 1, 1, 50, 1, 1)"_s);
    db().exec(
        u"INSERT INTO xr_MailRuleDetails (rule_id, exectype, pattern) VALUES (1, 8, 'a@x.ru или b@x.ru')"_s);
    mailbox.add(1, u"U1"_s, u"Report"_s);
    mailbox.messages[1].body = u"<HTML><BODY><img src=\"cid:pic1\">Report</BODY></HTML>"_s;
    mailbox.messages[1].hasAttachments = true;
    // One inner picture, which the body names by its content id, and two attachments with the same
    // name but different bytes.
    mailbox.messages[1].parts = {{1, u"chart.png"_s, u"pic1"_s, u"image/png"_s, "PNG"},
                                 {0, u"data.csv"_s, {}, u"text/csv"_s, "a;b"},
                                 {0, u"data.csv"_s, {}, u"text/csv"_s, "c;d"}};
    mailbox.add(2, u"U2"_s, u"Robot"_s);
    mailbox.messages[2].autoSubmitted = u"auto-generated"_s; // a program's mail is not forwarded
    // The folder goes after the run took its rules.
    EXPECT_EQ(run(true, false, [this] { db().exec(u"DELETE FROM xr_mailgroup WHERE id = 50"_s); }), nullptr);
    const auto received = db().query(u"SELECT * FROM xr_MailMessage WHERE messagesubject = 'Report'"_s);
    ASSERT_EQ(received.rows.size(), 1u);
    // The rule still names folder 50, which is gone by now; the message goes to the incoming
    // folder instead of being lost.
    EXPECT_EQ(received.value(0, u"group_id"_s).toLongLong(), email.GetSystemFolderId(scIncoming));
    const qint64 id = received.value(0, u"id"_s).toLongLong();
    // The reference by content id is rewritten to the placeholder and the stored file name:
    // cid:pic1 becomes chart.png.
    EXPECT_EQ(received.value(0, u"content"_s).toString(),
              u"<HTML><BODY><img src=\"%%CRM_TEMP_PATH%%chart.png\">Report</BODY></HTML>"_s);
    const auto files = db().query(
        u"SELECT filename, filecontent FROM xr_MailMessagePart WHERE message_id = :m AND isinner = 0 ORDER BY id"_s,
        {{u"m"_s, id}});
    ASSERT_EQ(files.rows.size(), 2u);
    EXPECT_EQ(files.value(0, u"filename"_s).toString(), u"data.csv"_s);
    // The second file of the same name gets a number before its extension, so the two cannot
    // overwrite each other when saved to one folder. Its bytes are checked to show that they were
    // not mixed up.
    EXPECT_EQ(files.value(1, u"filename"_s).toString(), u"data[1].csv"_s);
    EXPECT_EQ(files.value(1, u"filecontent"_s).toByteArray(), "c;d");

    const auto forward = db().query(u"SELECT * FROM xr_MailMessage WHERE messagesubject = 'FW: Report'"_s);
    ASSERT_EQ(forward.rows.size(), 1u);
    // Mark 5 is the queued state of a forward; sending would turn it into 6.
    EXPECT_EQ(forward.value(0, u"mark"_s).toInt(), 5);
    EXPECT_EQ(forward.value(0, u"Recipients"_s).toString(), u"a@x.ru;b@x.ru;"_s);
    EXPECT_EQ(forward.value(0, u"content"_s).toString(),
              u"<HTML><BODY><img src=\"%%CRM_TEMP_PATH%%chart.png\">Report</BODY></HTML>"_s);
    // The robot's message is received like any other, only its forward is left out.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagesubject = 'FW: Robot'"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagesubject = 'Robot'"_s), 1);
    const qint64 fw = forward.value(0, u"id"_s).toLongLong();
    // The forward has its own copies of the picture and both files, so it does not depend on the
    // received message.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessagePart WHERE message_id = %1"_s.arg(fw)), 3);
}

TEST_F(MailReceiverTest, ASendAskedForDuringTheRunIsSentBeforeItEnds)
{
    mailbox.add(1, u"U1"_s, u"Incoming"_s);
    mailbox.onFetch = [this](int) {
        // The check makes the hook act once, however often it is called.
        if (count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagesubject = 'Late'"_s) == 0) {
            queue(u"Late"_s, 0);
            // The arguments are quiet, receive and send. A run is already active, so the request
            // has to be taken up by it; "Late" was not in the queue when that run began.
            StartSendReceive(true, false, true);
        }
    };
    EXPECT_EQ(run(true, true), nullptr);
    ASSERT_EQ(outbox.sent.size(), 1);
    EXPECT_EQ(outbox.sent[0].subject, u"Late"_s);
    EXPECT_EQ(count(u"SELECT messagetype FROM xr_MailMessage WHERE messagesubject = 'Late'"_s), 875);
}

TEST_F(MailReceiverTest, StartSendReceiveMakesOneWindowAndTellsAUserWithoutAccounts)
{
    StartSendReceive(true, true, true);
    QPointer<TfrmMailReceiver> first = frmMailReceiver;
    ASSERT_TRUE(first);
    // A quiet start keeps the window hidden.
    EXPECT_FALSE(first->isVisible());
    // On top, with no buttons in its frame: only Cancel ends a run.
    EXPECT_EQ(first->windowFlags() & (Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                                      Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint),
              Qt::WindowStaysOnTopHint);
    EXPECT_EQ(first->Accounts().size(), 1u);
    EXPECT_EQ(first->Accounts()[0].Address, u"olga@firm.ru"_s);
    // The second call is not quiet: it reuses the existing window and brings it into view.
    StartSendReceive(false, true, true);
    EXPECT_EQ(frmMailReceiver, first);
    EXPECT_TRUE(first->isVisible());
    // The event loop has not turned since the window was made, so it is deleted before its run
    // starts.
    delete first.data();

    CurrentUserId = 9;
    // The account list was read for user 7 and is closed so that it is read again for user 9, who
    // has no account.
    email.cdAccount->close();
    StartSendReceive(true, true, true);
    // The quiet call says nothing about the lack of accounts; the one below, made by the user,
    // does.
    EXPECT_TRUE(boxes.isEmpty());
    StartSendReceive(false, true, true);
    EXPECT_FALSE(frmMailReceiver);
    EXPECT_EQ(boxes, QStringList{u"You have no e-mail accounts. Set one up in the e-mail section."_s});
}

} // namespace

namespace {

TEST_F(MailReceiverTest, WithoutATransportTheWindowSaysSoAndStaysAsFinished)
{
    // A transport without its two factories, so no session can be made.
    TMailTransport none;
    MailReceiverHost().Transport = &none;
    queue(u"Waits"_s, 0);
    TfrmMailReceiver *window = run(true, true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->lblStatus->text(), u"E-mail initializing error..."_s);
    // The window can still be closed, but there is no log for the details to show.
    EXPECT_TRUE(window->btnCancel->isEnabled());
    EXPECT_FALSE(window->btnDetails->isEnabled());
    // The message stays queued for a later run.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagetype = 450"_s), 1);
}

// The details open and close the log; the progress redraws at most every 300 ms and, while the
// window is hidden, shows in the main window's status bar.
TEST_F(MailReceiverTest, DetailsToggleTheLogAndTheProgressKeepsItsPace)
{
    qint64 clock = 1000;
    QList<QPair<int, int>> statusBar;
    // Time moves only when the test moves it, so the pace does not depend on the speed of the
    // machine.
    MailReceiverHost().Milliseconds = [&clock] { return clock; };
    MailReceiverHost().SetStatusProgress = [&statusBar](int max, int position) {
        statusBar << qMakePair(max, position);
    };
    mailbox.add(1, u"U1"_s, u"One"_s);
    mailbox.receivingBytes = {10, 20, 30};
    // Hiding the window during the fetch sends the progress that follows to the status bar hook.
    mailbox.onFetch = [](int) { frmMailReceiver->hide(); };
    mailbox.onReceiving = [&clock] { clock += 200; }; // 1200 shown, 1400 too soon, 1600 shown
    // Made here and not by run(), because the details have to be tried before the event loop
    // starts the work.
    auto *window = new TfrmMailReceiver(true, false);
    window->Loader->setInterval(0);
    EXPECT_EQ(window->btnDetails->text(), u"Details >>"_s);
    window->btnDetailsClick();
    EXPECT_EQ(window->btnDetails->text(), u"<< Details"_s);
    EXPECT_EQ(window->height(), 290);
    EXPECT_TRUE(window->DetailsOpen());
    window->btnDetailsClick();
    EXPECT_EQ(window->height(), 150);
    EXPECT_FALSE(window->Log->isVisible());
    QPointer<TfrmMailReceiver> guard(window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard; }, 10000));
    // The first progress comes at 1200 with 10 of 1001 bytes. At 1400 only 200 ms have passed, so
    // 20 is skipped; at 1600 it is 400 ms and 30 is shown. The last pair of zeros clears the bar.
    EXPECT_EQ(statusBar, (QList<QPair<int, int>>{{0, 0}, {1001, 10}, {1001, 30}, {0, 0}}));
}

} // namespace
