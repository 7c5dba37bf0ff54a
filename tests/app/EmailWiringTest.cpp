// The mail as the program wires it into the main window, through the real start-up: the logged-in
// user's accounts, the timers by the options and the options dialog, the refused close while a run
// works, and the program's own network against the test servers.
#include "EmailWiring.h"

#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DialogQuestions.h"
#include "EmailDataModule.h"
#include "EmailMessageEdit.h"
#include "HtmlEditor.h"
#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "LoginForm.h"
#include "MailComposerWiring.h"
#include "MailOptions.h"
#include "MailReceiverForm.h"
#include "MailServers.h"
#include "MailWindowFactory.h"
#include "MailWindowRoutines.h"
#include "MainForm.h"
#include "ModifyDataModule.h"
#include "OptionsForm.h"
#include "RegistryRoutines.h"
#include "ServiceRoutines.h"
#include "TestMessageViewer.h"
#include "TestSupport.h"
#include "WebButton.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Starts the program as a user would: an own folder with settings, a new database, the mail wiring
// and a login. Tests call prepareDatabase() first, then start(), and after that work with the
// running main window. Network tests talk to servers on this machine.
class EmailWiring : public testing::Test
{
protected:
    TDialogAnswerer answerer;
    void SetUp() override
    {
        // The folder carries the name of the running test and is emptied first, so neither another
        // test nor an earlier run can leave a database or settings behind.
        folder = morvane::test::scratchDir() + u'/' +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) + u'/';
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"MorvaneCRM.mld"_s);
        // Put into the folder that is handed to the mail wiring in start().
        QFile::copy(morvane::test::binDir() + u"/libMorvaneMail.so"_s, folder + u"libMorvaneMail.so"_s);
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmAddInfo = &addInfo;
        dmEmail = &email;
        // Questions are recorded and answered No. The test about closing relies on this: the main
        // window asks, gets No and stays.
        previous =
            morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
                boxes << r.text;
                return int(mrNo);
            });
        database = folder + u"crm.db"_s;
        morvane::ini::writeProfileString(folder + u"Settings.ini"_s, u"Connection"_s, u"ConnectionString"_s,
                                         u"Provider=SQLite;Data Source="_s + database);
    }
    // The wiring goes first, because it was given the form and the mail module by reference. The
    // globals are cleared once no window is left to use them.
    void TearDown() override
    {
        wiring.reset();
        form.reset();
        morvane::controls::setMessageBoxAnswerer(previous);
        dmEmail = nullptr;
        dmAddInfo = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserId = 0;
    }

    // A new database with a second worker; each user has his own accounts.
    qint64 prepareDatabase(const QString &extraSql = {})
    {
        // A connection of its own, closed on return, so the program later opens a finished file.
        // It must therefore run before start().
        morvane::db::Connection fresh(u"Provider=SQLite;Data Source="_s + database);
        // The new database already holds one worker, the one with the lowest key; he is the user
        // start() logs in, and his key is returned.
        const qint64 admin =
            fresh.scalar(u"SELECT MIN(id) FROM xr_Contact WHERE IsWorker = 1"_s).toLongLong();
        // The fixed key 500 lets the tests' own SQL leave this worker out with "id <> 500".
        fresh.exec(u"INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (500, 'Pavel', 1)"_s);
        fresh.exec(u"INSERT INTO xr_MailAccount (Contact_id, address, sendername, pop3server, pop3port, "
                   u"pop3username, smtpserver, smtpport, isdefault) VALUES "
                   u"(:a, 'admin@firm.ru', 'Admin', 'pop', 110, 'admin', 'smtp', 25, 1), "
                   u"(500, 'pavel@firm.ru', 'Pavel', 'pop', 110, 'pavel', 'smtp', 25, 1), "
                   u"(500, 'sales@firm.ru', 'Pavel', 'pop', 110, 'sales', 'smtp', 25, 0)"_s,
                   {{u"a"_s, admin}});
        // Runs last, so that it can delete the accounts made above and put in others, as the
        // network tests do.
        if (!extraSql.isEmpty())
            fresh.execScript(extraSql);
        return admin;
    }

    // Starts the main window with the program's mail wiring and logs the first worker in.
    void start()
    {
        // The wiring is created before the window is shown, because showing it leads to the login
        // and the mail has to follow that login. The window and the wiring get the same folder.
        form = std::make_unique<TfrmMain>(nullptr, folder);
        wiring = std::make_unique<TEmailWiring>(*form, email, folder);
        // Presses OK in the login dialog when that is the active modal window; the timer ends with
        // this function.
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [] {
            if (auto *dialog = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget()))
                dialog->btnOK->click();
        });
        timer.start(10);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Started(); }, 15000));
    }

    QString folder, database;
    QStringList boxes;
    morvane::controls::MessageBoxAnswerer previous;
    TdmConnection connection;
    // The modules take references to those declared above them, so this order must stay.
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmAddInfo addInfo{connection, modify};
    TdmEmail email{connection, modify, admin};
    std::unique_ptr<TfrmMain> form;
    // Declared after the form so that it is destroyed before it, even if TearDown doesn't run.
    std::unique_ptr<TEmailWiring> wiring;
};

TEST_F(EmailWiring, TheLoggedInUserSeesOnlyHisAccountsAndTheTimersFollowTheOptions)
{
    const qint64 user = prepareDatabase();
    {
        // The values are written before the start, which reads them. The block makes sure the key
        // is closed by then.
        TOpenRegistryKey key(ProgramRegistry(), MailOptionsKey);
        key->writeBool(u"AutoCheck"_s, true);
        key->writeInteger(u"CheckIntervalSec"_s, 2);
        key->writeInteger(u"MailReadedTimeSec"_s, 0);
    }
    start();
    ASSERT_EQ(CurrentUserId, user);
    ASSERT_TRUE(email.cdAccount->isActive());
    // Three accounts exist, two of them Pavel's; only the one of the logged-in user may be listed.
    QStringList addresses;
    for (email.cdAccount->first(); !email.cdAccount->eof(); email.cdAccount->next())
        addresses << email.cdAccount->field(u"address"_s).asString();
    EXPECT_EQ(addresses, QStringList{u"admin@firm.ru"_s});

    EXPECT_TRUE(email.getMail->isActive());
    // The stored 2 counts as minutes despite its name: 2 * 60000 is 120000 ms.
    EXPECT_EQ(email.getMail->interval(), 2 * 60000);
    // The stored time is 0, which becomes 1 ms. A QTimer with interval 0 would fire on each pass
    // of the event loop.
    EXPECT_EQ(email.tmrReaded->interval(), 1);

    // The options dialog's OK restarts them with its values.
    TfrmOptions options(form.get());
    // Loaded first, so that saving writes back the present values of the settings the test doesn't
    // touch.
    options.LoadSettings();
    options.edtCheckPeriod->setValue(3);
    options.edtReadedTime->setValue(4);
    options.SaveSettings();
    EXPECT_TRUE(email.getMail->isActive());
    // The period field is in minutes, so 3 gives 180000 ms; the read time is in seconds, so 4
    // gives 4000 ms.
    EXPECT_EQ(email.getMail->interval(), 3 * 60000);
    EXPECT_EQ(email.tmrReaded->interval(), 4000);

    // A tick starts one silent run; the ticks meanwhile start nothing more.
    email.getMail->setInterval(1);
    // The global pointer is set once a tick has created the run.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmMailReceiver != nullptr; }, 5000));
    // A QPointer turns null when the window is deleted, so the comparison below would notice a run
    // that was replaced.
    QPointer<TfrmMailReceiver> run = frmMailReceiver;
    EXPECT_FALSE(run->isVisible());
    run->Loader->stop(); // it stays at work for the checks below
    // At an interval of 1 ms this leaves room for many ticks, and the run must still be the same
    // one.
    QTest::qWait(20);
    EXPECT_EQ(frmMailReceiver, run);
    // The mail module asks through this hook whether a run is on; it has to say yes for a hidden
    // run as well.
    ASSERT_TRUE(email.WindowHooks.SendReceiveShowing);
    EXPECT_TRUE(email.WindowHooks.SendReceiveShowing());

    // Switching the automatic check off has to stop a timer that is already running.
    options.cbAutoCheck->setChecked(false);
    options.SaveSettings();
    EXPECT_FALSE(email.getMail->isActive());
}

TEST_F(EmailWiring, TheMainWindowStaysWhileARunWorksAndShowsIt)
{
    prepareDatabase();
    start();
    // Made directly and hidden, as a tick would make it. Its loader is stopped so that it stays
    // unfinished without reaching for a server.
    auto *run = new TfrmMailReceiver(true, true);
    run->Loader->stop();
    // The close is refused without a question, and the hidden run is shown so that the user sees
    // what holds the window.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(run->isVisible());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    // With the run gone the same close takes its usual way and asks.
    delete run;
    boxes.clear();
    EXPECT_FALSE(form->close()); // now the question, answered No
    EXPECT_EQ(boxes.size(), 1);
}

// The program's own sessions: a plain POP3 and SMTP server, and one whose certificate no system
// root signs.
TEST_F(EmailWiring, TheProgramsNetworkSendsReceivesAndRefusesAnUntrustedServer)
{
    // The user name and the password match those in the account rows below, so the login succeeds.
    // The third server differs in its security setting: it speaks TLS with a certificate that
    // isn't trusted.
    morvane::test::MailServer pop3(
        morvane::test::MailServer::Kind::Pop3,
        {{u"user"_s, u"admin"_s}, {u"password"_s, u"pw"_s}, {u"security"_s, u"none"_s}});
    morvane::test::MailServer smtp(morvane::test::MailServer::Kind::Smtp, {{u"security"_s, u"none"_s}});
    morvane::test::MailServer tls(
        morvane::test::MailServer::Kind::Pop3,
        {{u"user"_s, u"admin"_s}, {u"password"_s, u"pw"_s}, {u"security"_s, u"tls"_s}});
    // A server that could not be started tells why here, which is clearer than a failed run later.
    ASSERT_TRUE(pop3.problem().isEmpty()) << pop3.problem().toStdString();
    ASSERT_TRUE(smtp.problem().isEmpty()) << smtp.problem().toStdString();
    ASSERT_TRUE(tls.problem().isEmpty()) << tls.problem().toStdString();
    // A file in the server's folder is a message in its mailbox. It is closed before the run, so
    // that its text is fully written.
    QFile eml(pop3.dir() + u"/0001.eml"_s);
    ASSERT_TRUE(eml.open(QIODevice::WriteOnly));
    eml.write("From: Ann <ann@client.ru>\r\nTo: admin@firm.ru\r\nSubject: Order\r\n"
              "Date: Tue, 1 Mar 2005 10:20:30 +0300\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
              "Two boxes, please.\r\n");
    eml.close();
    // Replaces the accounts by two of the logged-in user. %1 and %3 are the two POP3 ports and %2
    // the SMTP port both accounts share. The security columns hold 2 for the servers started with
    // "none" and 1 for the one started with "tls".
    prepareDatabase(uR"(
DELETE FROM xr_MailAccount;
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username, pop3password,
  pop3deleteflag, pop3security, smtpserver, smtpport, smtpauth, smtpsecurity, isdefault)
  SELECT 1, MIN(id), 'admin@firm.ru', 'Admin', '127.0.0.1', %1, 'admin', 'pw', 1, 2, '127.0.0.1', %2, 0, 2, 1
  FROM xr_Contact WHERE IsWorker = 1 AND id <> 500;
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username, pop3password,
  pop3deleteflag, pop3security, smtpserver, smtpport, smtpauth, smtpsecurity, isdefault)
  SELECT 2, MIN(id), 'tls@firm.ru', 'Admin', 'localhost', %3, 'admin', 'pw', 1, 1, '127.0.0.1', %2, 0, 2, 0
  FROM xr_Contact WHERE IsWorker = 1 AND id <> 500;
)"_s.arg(pop3.port())
                        .arg(smtp.port())
                        .arg(tls.port()));
    start();
    // A message waiting in the outgoing folder under account 1, so that the run has something to
    // send.
    TMessageHeader h;
    h.Account_id = 1;
    h.Group_id = email.GetSystemFolderId(scOutgoing);
    h.MessageType = mtOutgoing;
    h.Subject = u"Offer"_s;
    h.Content = u"<HTML><BODY>Our offer</BODY></HTML>"_s;
    const qint64 offer = email.SaveMessage(h, {}, {{1, u"bob@client.ru"_s}}, {});

    StartSendReceive(true, true, true);
    // A run may close and delete itself when it is done. The QPointer makes the wait below end in
    // either case, finished or gone.
    QPointer<TfrmMailReceiver> run = frmMailReceiver;
    ASSERT_TRUE(run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run || run->Finished(); }, 60000));
    ASSERT_TRUE(run); // the untrusted server leaves it open with its error
    // Each log line is joined from its second and third column, the task and its result.
    QStringList rows;
    for (int i = 0; i < run->Log->topLevelItemCount(); ++i)
        rows << run->Log->topLevelItem(i)->text(1) + u'|' + run->Log->topLevelItem(i)->text(2);
    // The program's dictionary in its first language.
    EXPECT_EQ(
        rows,
        (QStringList{u"admin@firm.ru (отправка)|Выполнено"_s, u"tls@firm.ru (отправка)|Выполнено"_s,
                     u"admin@firm.ru (получение)|Выполнено"_s, u"tls@firm.ru (получение)|Ошибка соединения"_s,
                     u"Ошибка получения почты|Ошибка соединения"_s}));
    morvane::db::Connection &db = connection.ADOConnection();
    // The row that was saved as outgoing must read 875 after the run; the received one is looked
    // up under 462.
    EXPECT_EQ(
        db.scalar(u"SELECT messagetype FROM xr_MailMessage WHERE id = :id"_s, {{u"id"_s, offer}}).toInt(),
        875);
    EXPECT_EQ(
        db.scalar(
              u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagesubject = 'Order' AND messagetype = 462"_s)
            .toInt(),
        1);
    // The server writes one JSON file for each message it takes, and one message was waiting.
    EXPECT_TRUE(QDir(smtp.dir()).entryList({u"*.json"_s}, QDir::Files).size() == 1);
    EXPECT_FALSE(QFile::exists(pop3.dir() + u"/0001.eml"_s)); // deleted once it was stored
    // The run stayed open because of the error, so the test has to remove it.
    delete run.data();
}

// The sections' mass mail through the program's composer: each member queued with his own name in
// its own save, and one send run takes them all.
TEST_F(EmailWiring, FiftyComposedMessagesLeaveInOneRunEachWithItsOwnText)
{
    morvane::test::MailServer smtp(morvane::test::MailServer::Kind::Smtp, {{u"security"_s, u"none"_s}});
    ASSERT_TRUE(smtp.problem().isEmpty()) << smtp.problem().toStdString();
    // The account's POP3 port is a filler, since this run doesn't receive. issent is 0 here, while
    // the tests that expect sending right from the window set it to 1.
    prepareDatabase(uR"(
DELETE FROM xr_MailAccount;
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username,
  smtpserver, smtpport, smtpauth, smtpsecurity, isdefault, issent)
  SELECT 1, MIN(id), 'admin@firm.ru', 'Admin', '127.0.0.1', 1, 'admin', '127.0.0.1', %1, 0, 2, 1, 0
  FROM xr_Contact WHERE IsWorker = 1 AND id <> 500;
)"_s.arg(smtp.port()));
    start();
    TMailComposerWiring composer(email, form.get());
    for (int i = 1; i <= 50; ++i) {
        const qint64 id = composer.ComposeMessage(u"m%1@client.ru"_s.arg(i), u"Offer"_s,
                                                  u"<HTML><BODY>Hello #TONAME#!</BODY></HTML>"_s, {},
                                                  {{u"#TONAME#"_s, u"Member%1"_s.arg(i)}}, {}, false, false);
        // A positive key shows that the message was stored; it then waits for the run below.
        ASSERT_GT(id, 0);
    }
    // The second argument is false, so this run leaves receiving out.
    StartSendReceive(true, false, true);
    QPointer<TfrmMailReceiver> run = frmMailReceiver;
    ASSERT_TRUE(run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run || run->Finished(); }, 120000));
    const QStringList files = QDir(smtp.dir()).entryList({u"*.json"_s}, QDir::Files);
    ASSERT_EQ(files.size(), 50);
    QStringList seen;
    for (const QString &name : files) {
        QFile file(smtp.dir() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        const QString to = record.value(u"to"_s).toArray().at(0).toString();
        const QString number = to.mid(1, to.indexOf(u'@') - 1);
        // The text part may be encoded; every encoded block is read as well.
        QString text = record.value(u"data"_s).toString();
        // The lines are split off before anything is appended, so the loop doesn't read its own
        // additions. A line that isn't base64 decodes to noise, which does no harm because the
        // text is only searched.
        for (const QString &line : text.split(u"\r\n"_s))
            text += QString::fromUtf8(QByteArray::fromBase64(line.toLatin1()));
        // The exclamation mark closes the number, so that "Member1!" isn't found in a message for
        // Member17.
        EXPECT_TRUE(text.contains(u"Hello Member"_s + number + u'!')) << to.toStdString();
        seen << to;
    }
    // Equal neighbours are dropped after sorting; 50 left means that no member was written to
    // twice and none was missed.
    seen.sort();
    seen.removeDuplicates();
    EXPECT_EQ(seen.size(), 50);
    morvane::db::Connection &db = connection.ADOConnection();
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagetype = 875"_s).toInt(), 50);
    // A run without errors may already have deleted itself.
    if (run)
        delete run.data();
}

// The program's message window, made by its own registration: a message written in it and sent
// leaves through the program's network at once.
TEST_F(EmailWiring, AMessageWrittenInTheProgramsWindowIsSentAtOnce)
{
    morvane::test::MailServer smtp(morvane::test::MailServer::Kind::Smtp, {{u"security"_s, u"none"_s}});
    ASSERT_TRUE(smtp.problem().isEmpty()) << smtp.problem().toStdString();
    // One account with issent set to 1, so that pressing send is followed by a run at once. The
    // POP3 port isn't used.
    prepareDatabase(uR"(
DELETE FROM xr_MailAccount;
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username,
  smtpserver, smtpport, smtpauth, smtpsecurity, isdefault, issent)
  SELECT 1, MIN(id), 'admin@firm.ru', 'Admin', '127.0.0.1', 1, 'admin', '127.0.0.1', %1, 0, 2, 1, 1
  FROM xr_Contact WHERE IsWorker = 1 AND id <> 500;
)"_s.arg(smtp.port()));
    start();
    // The program's viewer once it registers one; the tests' own before.
    const bool ownViewer = !ProgramMailWindows().MakeViewer;
    // The viewer is lent only if the program has none, and the flag remembers this so that the end
    // of the test removes nothing but its own.
    if (ownViewer)
        ProgramMailWindows().MakeViewer = [this](QWidget *panel) -> IMessageContentFrame * {
            return new TestMessageViewer(panel, folder + u"view/"_s);
        };
    // The cast shows that the factory made the program's real window. The pointer turns null once
    // that window is deleted, which is checked after the run.
    QPointer<TfrmEmailMessageEdit> window =
        dynamic_cast<TfrmEmailMessageEdit *>(OpenMessageEditor(0, 0, false, emOpen, false));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // The text goes into the viewer's editor, so both must exist before the fields are filled in.
    ASSERT_TRUE(window->Viewer() && window->Viewer()->HtmlEditor());
    window->SetTo(u"bob@client.ru"_s);
    window->SetSubject(u"Offer"_s);
    window->Viewer()->HtmlEditor()->insertPlainText(u"Two boxes at five roubles"_s);
    // No run is started by the test: the action itself has to store the message and have a run at
    // work by the time it returns.
    window->actSend->trigger();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    QPointer<TfrmMailReceiver> run = frmMailReceiver;
    ASSERT_TRUE(run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run || run->Finished(); }, 60000));
    // The window closes by itself once its message is handed over.
    EXPECT_TRUE(window.isNull());
    const QStringList files = QDir(smtp.dir()).entryList({u"*.json"_s}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(smtp.dir() + u'/' + files.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(record.value(u"to"_s).toArray(), QJsonArray{u"bob@client.ru"_s});
    QString text = record.value(u"data"_s).toString();
    // Decoded lines are added to the raw text, so the searches below work whether or not the body
    // was encoded.
    for (const QString &line : text.split(u"\r\n"_s))
        text += QString::fromUtf8(QByteArray::fromBase64(line.toLatin1()));
    EXPECT_TRUE(text.contains(u"Subject: Offer"_s));
    EXPECT_TRUE(text.contains(u"Two boxes at five roubles"_s));
    morvane::db::Connection &db = connection.ADOConnection();
    EXPECT_EQ(db.scalar(u"SELECT COUNT(*) FROM xr_MailMessage WHERE messagetype = 875 AND "
                        u"messagesubject = 'Offer'"_s)
                  .toInt(),
              1);
    if (run)
        delete run.data();
    // The function holds a pointer to this fixture, so it must not stay behind after the test.
    if (ownViewer)
        ProgramMailWindows().MakeViewer = nullptr;
    // Taking the wiring down has to take the program's window factory and its editor maker with
    // it, or later calls would reach into destroyed objects.
    wiring.reset();
    EXPECT_EQ(MailWindows(), nullptr);
    EXPECT_FALSE(ProgramMailWindows().MakeEditor);
}

// A received message with a picture and an attachment, forwarded and answered in the program's
// windows: the forward carries the attachment, the answer only the picture, and the received
// message reads as answered.
TEST_F(EmailWiring, AReceivedMessageIsForwardedWithItsFileAndAnsweredWithout)
{
    morvane::test::MailServer pop3(
        morvane::test::MailServer::Kind::Pop3,
        {{u"user"_s, u"admin"_s}, {u"password"_s, u"pw"_s}, {u"security"_s, u"none"_s}});
    morvane::test::MailServer smtp(morvane::test::MailServer::Kind::Smtp, {{u"security"_s, u"none"_s}});
    ASSERT_TRUE(pop3.problem().isEmpty()) << pop3.problem().toStdString();
    ASSERT_TRUE(smtp.problem().isEmpty()) << smtp.problem().toStdString();
    // A small picture made in memory, so its exact bytes are known and can be looked for in the
    // sent mail.
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    QFile eml(pop3.dir() + u"/0001.eml"_s);
    ASSERT_TRUE(eml.open(QIODevice::WriteOnly));
    // Two levels: the outer part "m" holds the inner part "r" and the file order.txt, while "r"
    // ties the HTML to the picture that it names by the content id logo@client. This is what
    // separates a picture of the text from a real attachment.
    eml.write(
        "From: Ann <ann@client.ru>\r\nTo: admin@firm.ru\r\nSubject: Order\r\n"
        "Date: Tue, 1 Mar 2005 10:20:30 +0300\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\n"
        "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n--r\r\n"
        "Content-Type: text/html; charset=utf-8\r\n\r\n"
        "<html><body><p>Two boxes, please.</p><img src=\"cid:logo@client\"></body></html>\r\n--r\r\n"
        "Content-Type: image/png; name=\"logo.png\"\r\nContent-ID: <logo@client>\r\n"
        "Content-Disposition: inline; filename=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        png.toBase64() +
        "\r\n--r--\r\n--m\r\nContent-Type: text/plain; name=\"order.txt\"\r\n"
        "Content-Disposition: attachment; filename=\"order.txt\"\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n" +
        QByteArray("Two boxes of nails").toBase64() + "\r\n--m--\r\n");
    eml.close();
    prepareDatabase(uR"(
DELETE FROM xr_MailAccount;
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username, pop3password,
  pop3deleteflag, pop3security, smtpserver, smtpport, smtpauth, smtpsecurity, isdefault, issent)
  SELECT 1, MIN(id), 'admin@firm.ru', 'Admin', '127.0.0.1', %1, 'admin', 'pw', 1, 2, '127.0.0.1', %2, 0, 2, 1, 1
  FROM xr_Contact WHERE IsWorker = 1 AND id <> 500;
)"_s.arg(pop3.port())
                        .arg(smtp.port()));
    start();
    const bool ownViewer = !ProgramMailWindows().MakeViewer;
    if (ownViewer)
        ProgramMailWindows().MakeViewer = [this](QWidget *panel) -> IMessageContentFrame * {
            return new TestMessageViewer(panel, folder + u"view/"_s);
        };
    // One run at a time, each gone before the next starts.
    const auto waitForRun = [] {
        // The run is taken from the global pointer, so this must be called right after something
        // has started one. Deleting it here leaves the next step to start with no run present.
        QPointer<TfrmMailReceiver> run = frmMailReceiver;
        ASSERT_TRUE(run);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run || run->Finished(); }, 60000));
        if (run)
            delete run.data();
    };
    StartSendReceive(true, true, false);
    waitForRun();
    morvane::db::Connection &db = connection.ADOConnection();
    const qint64 received =
        db.scalar(u"SELECT id FROM xr_MailMessage WHERE messagetype = 462"_s).toLongLong();
    ASSERT_GT(received, 0);
    // The picture and order.txt are stored as parts; the HTML text isn't counted among them.
    ASSERT_EQ(
        db.scalar(u"SELECT COUNT(*) FROM xr_MailMessagePart WHERE message_id = :M"_s, {{u"M"_s, received}})
            .toInt(),
        2);

    // Forward comes first and reply last, so the mark read after the loop is the one the reply
    // left.
    for (const int mode : {emForward, emReply}) {
        SCOPED_TRACE(mode);
        QPointer<TfrmEmailMessageEdit> window =
            dynamic_cast<TfrmEmailMessageEdit *>(OpenMessageEditor(received, 0, false, mode, false));
        ASSERT_TRUE(window);
        // A forward has no recipient of its own. The reply is left alone, to show that it takes
        // Ann's address from the received message.
        if (mode == emForward)
            window->SetTo(u"boss@client.ru"_s);
        window->actSend->trigger();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        waitForRun();
        EXPECT_TRUE(window.isNull());
    }
    // The mark of the received message after it was answered.
    EXPECT_EQ(db.scalar(u"SELECT mark FROM xr_MailMessage WHERE id = :id"_s, {{u"id"_s, received}}).toInt(),
              4);

    QMap<QString, QString> sent; // recipient -> message text, encoded blocks read as well
    // The files are told apart by recipient, since their names and order say nothing about which
    // message came first.
    for (const QString &name : QDir(smtp.dir()).entryList({u"*.json"_s}, QDir::Files)) {
        QFile file(smtp.dir() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        QString text = record.value(u"data"_s).toString();
        for (const QString &line : text.split(u"\r\n"_s))
            text += QString::fromUtf8(QByteArray::fromBase64(line.toLatin1()));
        sent.insert(record.value(u"to"_s).toArray().at(0).toString(), text);
    }
    // QMap gives its keys sorted, so Ann comes before the boss whatever the order of sending.
    ASSERT_EQ(sent.keys(), (QStringList{u"ann@client.ru"_s, u"boss@client.ru"_s}));
    EXPECT_TRUE(sent[u"boss@client.ru"_s].contains(u"Subject: FW: Order"_s));
    EXPECT_TRUE(sent[u"boss@client.ru"_s].contains(u"order.txt"_s));
    // The file's content is searched as well as its name, so an empty attachment would not pass.
    EXPECT_TRUE(sent[u"boss@client.ru"_s].contains(u"Two boxes of nails"_s));
    EXPECT_TRUE(sent[u"ann@client.ru"_s].contains(u"Subject: RE: Order"_s));
    // The answer goes back to the one who sent the file, so it must not carry it.
    EXPECT_FALSE(sent[u"ann@client.ru"_s].contains(u"order.txt"_s));
    for (const QString &to : sent.keys()) {
        EXPECT_TRUE(sent[to].contains(u"Two boxes, please."_s)) << to.toStdString();
        // The picture travels inside, named by its content id.
        EXPECT_TRUE(sent[to].contains(u"image/png"_s)) << to.toStdString();
        // Mail breaks base64 into lines, so the whole picture could not be found in one piece. The
        // first 40 characters stand for 30 bytes and fit on one line.
        EXPECT_TRUE(sent[to].contains(QString::fromLatin1(png.toBase64().left(40)))) << to.toStdString();
        // Quoted-printable text writes "=" as "=3D", so either spelling counts as a reference to
        // the picture inside the message.
        EXPECT_TRUE(sent[to].contains(u"src=3D\"cid:"_s) || sent[to].contains(u"src=\"cid:"_s))
            << to.toStdString();
    }
    if (ownViewer)
        ProgramMailWindows().MakeViewer = nullptr;
}

} // namespace
