// The mail store on a core application: storing a message in one transaction, marks, the received
// register, folders, the accounts with their keyring passwords and the rules.
#include "AdminDataModule.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "DbError.h"
#include "EmailDataModule.h"
#include "Field.h"
#include "MailOptions.h"
#include "ModifyDataModule.h"
#include "PasswordVault.h"
#include "ServiceRoutines.h"
#include "TestSupport.h"
#include "Translator.h"
#include "Types.h"
#include "UserQuestions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

// Takes the place of the program's message boxes for as long as it lives. It answers OK to each
// question and keeps the text, so a test can check what the user would have been told or that
// nothing was asked.
class RecordingAnswerer : public morvane::core::Answerer
{
public:
    // Installing itself returns the answerer that was active, which the destructor puts back; a
    // test therefore leaves no pointer to a dead object behind.
    RecordingAnswerer() : m_previous(morvane::core::setAnswerer(this)) {}
    ~RecordingAnswerer() override { morvane::core::setAnswerer(m_previous); }
    int answer(const morvane::core::Question &q) override
    {
        asked << q.text;
        return int(mrOk);
    }
    // No date counts as an answer that was declined.
    std::optional<QDate> answerDate(const QDate &) override { return std::nullopt; }
    QStringList asked;

private:
    morvane::core::Answerer *m_previous;
};

// A keyring in memory that notes every call made while a database transaction is open: the real
// keyring waits in an event loop, which must not run mid-save.
class MemoryVault : public TPasswordVault
{
public:
    std::optional<QString> ReadPassword(const QString &account) override
    {
        // Noted before anything else, so that a call which finds or changes nothing is recorded
        // too.
        note(u"read "_s + account);
        const auto it = entries.find(account);
        if (it == entries.end())
            return std::nullopt;
        return it->second;
    }
    bool WritePassword(const QString &account, const QString &password) override
    {
        note(u"write "_s + account);
        // Entry names end with a colon and the column, so refusing "smtppassword" blocks that
        // entry and still lets "pop3password" through.
        if (!reachable || (!refusedColumn.isEmpty() && account.endsWith(u':' + refusedColumn)))
            return false;
        entries[account] = password;
        return true;
    }
    void ErasePassword(const QString &account) override
    {
        // Erasing an unknown entry does nothing. Reads and erases work even with reachable set to
        // false; that flag stops writes alone.
        note(u"erase "_s + account);
        entries.erase(account);
    }

    // Public, so that tests can plant entries and compare the whole content after a failed save.
    std::map<QString, QString> entries;
    bool reachable = true;
    QString refusedColumn; // writes of this column's entries are refused
    int calls = 0;
    QStringList insideTransaction;

private:
    void note(const QString &call)
    {
        ++calls;
        // The call is recorded and not refused, so the save runs on and TearDown reports which
        // calls came at the wrong time.
        if (morvane::db::OpenTransactionCount() > 0)
            insideTransaction << call;
    }
};

// Gives a full hour on a day of March 2026, so at(2, 10) is stored as "2026-03-02 10:00:00".
QDateTime at(int day, int hour)
{
    return morvane::db::wallClock(QDate(2026, 3, day), QTime(hour, 0));
}

// Gives each test a new database file with two workers, a client, a company and one mail account
// per worker. Olga, contact 7, is the current user; a test becomes Pavel by setting CurrentUserId
// to 8.
class MailStoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The expected messages in the tests are English, so the language is set and not left to
        // the environment.
        auto &translator = morvane::i18n::translator();
        translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s);
        translator.setLanguage(morvane::i18n::Language::English);
        BuildVersionCaption(u"for"_s);
        // Named after the test, so that tests do not share a file.
        folder = morvane::test::scratchDir() + u"/MailStore_"_s +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        // A file left from an earlier run would bring its old rows, and the fixed ids below would
        // clash.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // Opening a path without a file creates the database with its tables, which the inserts
        // below rely on.
        connection.Open(u"Provider=SQLite;Data Source="_s + folder + u"/crm.db"_s);
        modify.LogFolder = folder + u"/Logs"_s;
        // Must be set before a test saves an account, or passwords would go to the program's
        // keyring.
        email.Vault = &vault;
        CurrentUserId = 7;
        CurrentUserIsAdmin = false;
        // The client's address has blanks around it and the company's is in capitals, so linking a
        // message to them has to ignore both.
        db().exec(u"INSERT INTO xr_Contact (id, Name, IsWorker, EMailAddress1) VALUES (7, 'Olga', 1, "
                  u"'olga@firm.ru'), "
                  u"(8, 'Pavel', 1, 'pavel@firm.ru'), (9, 'Client', 0, ' client@mail.ru ')"_s);
        db().exec(
            u"INSERT INTO xr_Company (id, Name, EMailAddress) VALUES (3, 'Mail Ltd', 'CLIENT@mail.ru')"_s);
        // Both accounts are defaults, each for its own user, which lets a test see that a change
        // for one leaves the other alone.
        db().exec(u"INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, "
                  u"pop3username, smtpserver, smtpport, isdefault) VALUES "
                  u"(1, 7, 'olga@firm.ru', 'Olga', 'pop', 110, 'olga', 'smtp', 25, 1), "
                  u"(2, 8, 'pavel@firm.ru', 'Pavel', 'pop', 110, 'pavel', 'smtp', 25, 1)"_s);
    }
    void TearDown() override
    {
        // Checked after each test, so any account save in this class also proves that the keyring
        // was not called within a transaction.
        EXPECT_EQ(vault.insideTransaction, QStringList{});
        CurrentUserId = 0;
    }

    morvane::db::Connection &db() { return connection.ADOConnection(); }
    // Reads the first column of the first row, so it serves for a single id or mark as well as for
    // a count. Null gives 0.
    qint64 count(const QString &sql) { return db().scalar(sql).toLongLong(); }
    QString text(const QString &sql) { return db().scalar(sql).toString(); }

    // The file object closes at the end of the function, so the bytes are on disk before the
    // returned path is used.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + u'/' + name;
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }

    // Builds a received message for account 1 in the incoming folder. The id is left at its
    // default, so SaveMessage inserts a new message; tests change single fields for other kinds.
    TMessageHeader incoming(const QString &content)
    {
        TMessageHeader h;
        h.MessageDate = at(2, 10);
        h.CreateDate = at(1, 9);
        h.Account_id = 1;
        h.Group_id = email.GetSystemFolderId(scIncoming);
        h.MessageType = mtIncoming;
        h.MessageStatus = 127;
        h.Charset = u"koi8-r"_s;
        h.ContentType = u"text"_s;
        h.SenderName = u"Client"_s;
        h.SenderAddress = u"client@mail.ru"_s;
        h.MessageSize = u"1234"_s;
        h.Subject = u"Question"_s;
        h.Content = content;
        return h;
    }

    QString folder;
    RecordingAnswerer answerer;
    TdmConnection connection;
    // The modules hold on to the ones before them, so this order of declaration has to stay:
    // connection, modify, admin, email.
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    MemoryVault vault;
};

TEST_F(MailStoreTest, SystemFoldersAndTheFolderList)
{
    const std::pair<int, qint64> codes[] = {{scRoot, 1}, {scIncoming, 2}, {scOutgoing, 3},
                                            {scSent, 4}, {scDrafts, 5},   {scDeleted, 6}};
    for (const auto &[code, id] : codes)
        EXPECT_EQ(email.GetSystemFolderId(code), id) << code;
    // The code of user folders belongs to many folders, so there is no single id to give, and -1
    // says so.
    EXPECT_EQ(email.GetSystemFolderId(scUserFolder), -1);
    // System folders are shared and have no owner, so each user sees the same six.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_mailgroup WHERE IsPrivate <> 0 OR Owner_id IS NOT NULL"_s), 0);

    // One row for each reason to show or hide a folder: Zeta is Pavel's but shared, Alpha is
    // Olga's private one, Hidden is Pavel's private one, and the last has no system code.
    db().exec(u"INSERT INTO xr_mailgroup (id, Parent_id, Name, IsPrivate, Owner_id, SysCode) VALUES "
              u"(10, 1, 'Zeta', 0, 8, 330), (11, 1, 'Alpha', 1, 7, 330), (12, 1, 'Hidden', 1, 8, 330), "
              u"(13, 1, 'No code', 0, 7, NULL)"_s);
    email.OpenFolders();
    QStringList names;
    for (email.cdMailGroup->first(); !email.cdMailGroup->eof(); email.cdMailGroup->next())
        names << email.cdMailGroup->field(u"Name"_s).asString();
    // System folders come first in their fixed order and the others follow by name, so Alpha
    // stands before Zeta despite its higher id.
    EXPECT_EQ(names, (QStringList{u"Почта"_s, u"Входящие"_s, u"Исходящие"_s, u"Отправленные"_s,
                                  u"Черновики"_s, u"Удаленные"_s, u"Alpha"_s, u"Zeta"_s}));
}

TEST_F(MailStoreTest, StoresAReceivedMessageWithEverythingInOneSave)
{
    const QString picture = writeFile(u"logo.png"_s, "PNG");
    const QString document = writeFile(u"offer.pdf"_s, "PDF-bytes");
    // The first number of an attachment is 1 for a picture inside the body and 0 for an ordinary
    // file. The third path does not exist: that file is left out, and the message is saved without
    // it.
    const qint64 id =
        email.SaveMessage(incoming(u"Hello <b>\nsee <img src=\"cid:logo@x\">\r\nend"_s),
                          {{1, u"logo@x"_s, picture, 0},
                           {0, u"offer.pdf"_s, document, 0},
                           {0, u"gone.txt"_s, folder + u"/none"_s, 0}},
                          {{1, u"olga@firm.ru"_s}, {2, u"client@mail.ru"_s}}, u"olga@firm.ruUID-1"_s);
    ASSERT_GT(id, 0);

    const auto row = db().query(u"SELECT * FROM xr_MailMessage WHERE id = :id"_s, {{u"id"_s, id}});
    EXPECT_EQ(row.value(0, u"owner_id"_s).toInt(), 7);
    EXPECT_EQ(row.value(0, u"group_id"_s).toInt(), 2);
    EXPECT_EQ(row.value(0, u"messagedate"_s).toString(), u"2026-03-02 10:00:00"_s);
    EXPECT_EQ(row.value(0, u"createdate"_s).toString(), u"2026-03-01 09:00:00"_s);
    // The addresses are also kept as one text on the message, each followed by a semicolon,
    // besides the recipient rows counted below.
    EXPECT_EQ(row.value(0, u"Recipients"_s).toString(), u"olga@firm.ru;client@mail.ru;"_s);
    // A plain body: line ends made whole, then escaped; the picture points into the temp folder.
    EXPECT_EQ(row.value(0, u"content"_s).toString(),
              u"Hello &lt;b&gt;<br>see &lt;img src=\"%%CRM_TEMP_PATH%%logo.png\"&gt;<br>end"_s);

    // Saving must also give the owner the right to read and write, as lists show only messages
    // with a read right.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_admMessageRight WHERE Subj_id = "_s + QString::number(id) +
                    u" AND Contact_id = 7 AND CanRead = 1 AND CanWrite = 1"_s),
              1);
    // The key is the fourth argument of the save, so message and register entry are stored
    // together; otherwise a stopped run could lose a message or fetch it twice.
    EXPECT_TRUE(email.IsMailReceived(u"olga@firm.ruUID-1"_s));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessageRecipient"_s), 2);
    // The sender and the copy recipient are the same contact and company: linked once each; Olga by To.
    EXPECT_EQ(
        text(
            u"SELECT group_concat(Subj_id) FROM (SELECT Subj_id FROM xr_ContactInMessage ORDER BY Subj_id)"_s),
        u"7,9"_s);
    // The company's address is stored in capitals and still matches the sender's.
    EXPECT_EQ(text(u"SELECT group_concat(Subj_id) FROM xr_CompanyInMessage"_s), u"3"_s);
    // The sizes come from the files themselves, 3 bytes for "PNG" and 9 for "PDF-bytes". The
    // missing gone.txt has no row.
    EXPECT_EQ(text(u"SELECT group_concat(filename || '/' || isinner || '/' || FileSize, ' ') FROM "
                   u"(SELECT * FROM xr_MailMessagePart ORDER BY id)"_s),
              u"logo.png/1/3 offer.pdf/0/9"_s);
}

TEST_F(MailStoreTest, AReceivedBodyPointsEachPictureAtItsOwnFile)
{
    const QString one = writeFile(u"one.png"_s, "1"), ten = writeFile(u"ten.png"_s, "10");
    // The id img1 is also the start of img10, so a plain text replacement would turn the second
    // picture into one.png followed by a 0. The body begins with an html tag and is therefore not
    // escaped.
    const qint64 id = email.SaveMessage(
        incoming(u"<html><img src=\"cid:img1\"><img src=\"cid:img10\"><img src=\"CID:img1\"></html>"_s),
        {{1, u"img1"_s, one, 0}, {1, u"img10"_s, ten, 0}}, {}, {});
    EXPECT_EQ(text(u"SELECT content FROM xr_MailMessage WHERE id = "_s + QString::number(id)),
              u"<html><img src=\"%%CRM_TEMP_PATH%%one.png\"><img src=\"%%CRM_TEMP_PATH%%ten.png\">"
              u"<img src=\"%%CRM_TEMP_PATH%%one.png\"></html>"_s);
}

TEST_F(MailStoreTest, AFailedSaveLeavesNothingBehind)
{
    TMessageHeader h = incoming(u"<html>x</html>"_s);
    h.Group_id = 999; // no such folder
    // The recipient and the register key are given so that there is something to roll back in more
    // than one table.
    EXPECT_THROW(email.SaveMessage(h, {}, {{1, u"olga@firm.ru"_s}}, u"key-1"_s), std::exception);
    // A key left in xr_ReceivedMail would be the worst remainder: the message would count as
    // received and not be fetched again.
    for (const char *table : {"xr_MailMessage", "xr_admMessageRight", "xr_ReceivedMail",
                              "xr_MailMessageRecipient", "xr_ContactInMessage"})
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM "_s + QString::fromLatin1(table)), 0) << table;
    // The next save works and keeps a koi8-r body's declaration honest.
    h.Group_id = 2;
    const qint64 id = email.SaveMessage(h, {}, {}, {});
    // The stored text is no longer in koi8-r, so the charset named inside the body is rewritten to
    // windows-1251.
    h.Content = u"<HTML><meta charset=KOI8-R>"_s;
    // With an id set, the next save updates that message, and the query below still finds a single
    // row.
    h.Id = id;
    email.SaveMessage(h, {}, {}, {});
    EXPECT_EQ(text(u"SELECT content FROM xr_MailMessage"_s), u"<HTML><meta charset=windows-1251>"_s);
    // An empty key means that the message did not come from a server, so nothing is registered.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ReceivedMail"_s), 0);
}

TEST_F(MailStoreTest, RestoringAnOutgoingMessageReplacesItsDetails)
{
    TMessageHeader h;
    h.MessageType = mtOutgoing;
    h.Account_id = 1;
    h.Group_id = email.GetSystemFolderId(scDrafts);
    h.SenderAddress = u"olga@firm.ru"_s;
    const QString picture = writeFile(u"pic.png"_s, "P1");
    // An outgoing body names its picture by the local path. The save turns the path into a stored
    // reference, as the path means nothing on another machine.
    h.Content = u"<HTML><img src=\""_s + picture + u"\"></HTML>"_s;
    const QString a = writeFile(u"a.txt"_s, "A"), b = writeFile(u"b.txt"_s, "BB"),
                  c = writeFile(u"c.txt"_s, "CCC");
    const qint64 id =
        email.SaveMessage(h, {{1, u"pic.png"_s, picture, 0}, {0, u"a.txt"_s, a, 0}, {0, u"b.txt"_s, b, 0}},
                          {{1, u"x@y.ru"_s}, {3, u"z@y.ru"_s}}, {});
    EXPECT_EQ(text(u"SELECT content FROM xr_MailMessage"_s),
              u"<HTML><img src=\"%%CRM_TEMP_PATH%%pic.png\"></HTML>"_s);
    // The id of a stored attachment is what tells the next save to keep it and not to add the file
    // again.
    const qint64 keptId = count(u"SELECT id FROM xr_MailMessagePart WHERE filename = 'b.txt'"_s);

    // Another user saving it again does not take it over.
    h.Id = id;
    h.Content = u"<HTML>again</HTML>"_s;
    CurrentUserIsAdmin = true;
    CurrentUserId = 8;
    // The list is the complete new state: b.txt is kept by its id, c.txt is added, and a.txt and
    // pic.png are missing from it and go. Recipients are replaced as a whole.
    email.SaveMessage(h, {{0, u"b.txt"_s, b, keptId}, {0, u"c.txt"_s, c, 0}}, {{2, u"w@y.ru"_s}}, {});
    // The owner is set when a message is first stored; a later save by user 8 leaves it at 7.
    EXPECT_EQ(count(u"SELECT owner_id FROM xr_MailMessage"_s), 7);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 1);
    EXPECT_EQ(text(u"SELECT group_concat(recipttype || ':' || emailaddress) FROM xr_MailMessageRecipient"_s),
              u"2:w@y.ru"_s);
    EXPECT_EQ(
        text(u"SELECT group_concat(filename, ' ') FROM (SELECT * FROM xr_MailMessagePart ORDER BY id)"_s),
        u"b.txt c.txt"_s);
    EXPECT_EQ(text(u"SELECT Recipients FROM xr_MailMessage"_s), u"w@y.ru;"_s);

    // No attachment in the list: none stays.
    email.SaveMessage(h, {}, {}, {});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessagePart"_s), 0);
}

TEST_F(MailStoreTest, MarksByIdAndByFolder)
{
    // Own messages of several kinds, one of Pavel's and one Olga may no longer read.
    const struct
    {
        int type, mark;
        int owner;
        bool readable;
    } rows[] = {{mtIncoming, 0, 7, true}, {mtOutgoing, 0, 7, true}, {mtSent, 0, 7, true},
                {mtOutgoing, 3, 7, true}, {mtIncoming, 5, 7, true}, {mtIncoming, 0, 8, true},
                {mtIncoming, 0, 7, false}};
    QList<qint64> ids;
    for (const auto &r : rows) {
        // SaveMessage takes the owner from the current user, so the user is switched for each row
        // and set back after the loop.
        CurrentUserId = r.owner;
        TMessageHeader h = incoming(u"<html></html>"_s);
        h.MessageType = r.type;
        h.Mark = r.mark;
        ids << email.SaveMessage(h, {}, {}, {});
        if (!r.readable)
            db().exec(u"UPDATE xr_admMessageRight SET CanRead = 0 WHERE Subj_id = :id"_s,
                      {{u"id"_s, ids.back()}});
    }
    CurrentUserId = 7;
    const auto marks = [this] {
        return text(u"SELECT group_concat(mark, '') FROM (SELECT mark FROM xr_MailMessage ORDER BY id)"_s);
    };
    email.OpenFolders();
    ASSERT_TRUE(email.cdMailGroup->locate(u"id"_s, 2));
    EXPECT_EQ(email.cdMailGroup->field(u"UnRead"_s).asInteger(), 5); // own readable with 0, 3, 5

    // Traced by row: incoming 0 becomes 1, outgoing 0 becomes 2, the sent message stays 0, 3
    // becomes 4 and 5 becomes 6. The last two stay 0, as one is Pavel's and the other has no read
    // right.
    email.MarkFolderRead(2);
    EXPECT_EQ(marks(), u"1204600"_s);
    // Goes back exactly: 1 and 2 return to 0, 4 to 3 and 6 to 5.
    email.MarkFolderUnread(2);
    EXPECT_EQ(marks(), u"0003500"_s);

    // Marking by id works on the opened list, so the list has to be open first.
    email.OpenMailList(2);
    EXPECT_EQ(email.cdMailList->recordCount(), 5);
    email.MarkMessagesRead({ids[0], ids[1], ids[2], ids[3], ids[4], ids[5]});
    EXPECT_EQ(marks(), u"1204600"_s); // Pavel's message is not in Olga's list
    // The fourth message alone goes from 4 back to 3.
    email.MarkMessageUnread(ids[3]);
    EXPECT_EQ(marks(), u"1203600"_s);

    // The read timer: only outgoing replies and forwards move on.
    ASSERT_TRUE(email.cdMailList->locate(u"id"_s, ids[3]));
    // The outgoing message with mark 3 moves to 4. The incoming one, set back to 5 below, stays at
    // 5 when it is its turn.
    email.MarkCurrentMessageReaded();
    ASSERT_TRUE(email.cdMailList->locate(u"id"_s, ids[4]));
    email.MarkMessageUnread(ids[4]);
    email.MarkCurrentMessageReaded();
    EXPECT_EQ(marks(), u"1204500"_s);
    // Database errors would be reported through the answerer, so an empty list shows that none was
    // met on the way.
    EXPECT_TRUE(answerer.asked.isEmpty()) << answerer.asked.join(u'\n').toStdString();
}

TEST_F(MailStoreTest, ReceivedRegister)
{
    EXPECT_FALSE(email.IsMailReceived(u"a@b.ruX'1"_s));
    // The quote in the key would break a statement built by joining text.
    EXPECT_TRUE(email.RegisterReceivedMail(u"a@b.ruX'1"_s));
    // Registering a known key again is a success and adds no row, so a repeated run does not fail
    // on it.
    EXPECT_TRUE(email.RegisterReceivedMail(u"a@b.ruX'1"_s));
    // A blank key is also reported as done but not stored, which the count of one row below
    // confirms.
    EXPECT_TRUE(email.RegisterReceivedMail(u"  "_s));
    EXPECT_TRUE(email.IsMailReceived(u"a@b.ruX'1"_s));
    EXPECT_FALSE(email.IsMailReceived(u"a@b.rux'1"_s)); // server ids keep their letter case
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ReceivedMail"_s), 1);

    // Without its table each call meets a database error. Both must report it and return false
    // instead of throwing.
    db().exec(u"ALTER TABLE xr_ReceivedMail RENAME TO gone"_s);
    EXPECT_FALSE(email.RegisterReceivedMail(u"k"_s));
    EXPECT_FALSE(email.IsMailReceived(u"k"_s));
    ASSERT_EQ(answerer.asked.size(), 2);
    // Only the start is compared, because the database's own error text follows it.
    EXPECT_TRUE(answerer.asked[0].startsWith(u"Error registering e-mail message:\n"_s));
    EXPECT_TRUE(answerer.asked[1].startsWith(u"Error searching e-mail message:\n"_s));
}

TEST_F(MailStoreTest, FolderRules)
{
    email.OpenFolders();
    DataSet &g = *email.cdMailGroup;
    g.append();
    // The test asks for a shared folder with a system code. The save overrides that: a new folder
    // is private, belongs to the current user and gets the code of user folders, 330.
    g.field(u"Parent_id"_s).setValue(1);
    g.field(u"Name"_s).setValue(u"Clients"_s);
    g.field(u"IsPrivate"_s).setValue(0);
    g.field(u"SysCode"_s).setValue(90);
    g.post();
    const qint64 id = g.field(u"id"_s).asLargeInt();
    EXPECT_EQ(text(u"SELECT IsPrivate || '/' || Owner_id || '/' || SysCode FROM xr_mailgroup WHERE id = "_s +
                   QString::number(id)),
              u"1/7/330"_s);

    // Another user may rename a shared folder but not take it over or make it a system one.
    db().exec(u"UPDATE xr_mailgroup SET IsPrivate = 0 WHERE id = :id"_s, {{u"id"_s, id}});
    // The data set is opened again after the switch, since its rows depend on the current user.
    CurrentUserId = 8;
    email.OpenFolders();
    ASSERT_TRUE(g.locate(u"id"_s, id));
    g.edit();
    g.field(u"Name"_s).setValue(u"Customers"_s);
    g.field(u"Owner_id"_s).setValue(8);
    g.field(u"IsPrivate"_s).setValue(1);
    g.field(u"SysCode"_s).setValue(25);
    g.post();
    // Of the four changed fields only the name gets through; the other three keep the values from
    // the first save.
    EXPECT_EQ(text(u"SELECT Name || '/' || IsPrivate || '/' || Owner_id || '/' || SysCode FROM xr_mailgroup "
                   u"WHERE id = "_s +
                   QString::number(id)),
              u"Customers/0/7/330"_s);

    ASSERT_TRUE(g.locate(u"id"_s, 2));
    g.edit();
    g.field(u"Name"_s).setValue(u"Mine"_s);
    // Abort comes after the message has been shown, so the caller has nothing more to report.
    EXPECT_THROW(g.post(), morvane::Abort);
    // The refused post leaves the row in edit mode, which has to end before the delete is tried.
    g.cancel();
    EXPECT_THROW(g.remove(), morvane::Abort);
    EXPECT_EQ(text(u"SELECT Name FROM xr_mailgroup WHERE id = 2"_s), u"Входящие"_s);
    EXPECT_EQ(answerer.asked, (QStringList{u"A system folder cannot be changed."_s,
                                           u"A system folder cannot be deleted."_s}));
}

TEST_F(MailStoreTest, AccountsOfTheUserAndTheirDefault)
{
    // Starts Olga without an account, while Pavel keeps his, to see how the first default comes
    // about.
    db().exec(u"DELETE FROM xr_MailAccount WHERE Contact_id = 7"_s);
    CurrentUserId = 8;
    email.OpenAccounts();
    EXPECT_EQ(email.cdAccount->recordCount(), 1); // only Pavel's
    CurrentUserId = 7;
    email.OpenAccounts();
    EXPECT_EQ(email.cdAccount->recordCount(), 0);
    // No account gives an empty result and not an error, so callers must check before they use it.
    EXPECT_FALSE(email.GetDefaultAccount().has_value());

    DataSet &a = *email.cdAccount;
    // Adds an account and returns its id. It also checks what a new row brings along before
    // anything is typed: ports 110 and 25 and deletion from the server switched on.
    const auto add = [&](const QString &address, int isDefault) {
        a.append();
        EXPECT_EQ(a.field(u"pop3port"_s).asInteger(), 110);
        EXPECT_EQ(a.field(u"smtpport"_s).asInteger(), 25);
        EXPECT_EQ(a.field(u"pop3deleteflag"_s).asInteger(), 1);
        for (const char *f : {"sendername", "pop3server", "pop3username", "smtpserver"})
            a.field(QString::fromLatin1(f)).setValue(u"x"_s);
        a.field(u"address"_s).setValue(address);
        a.field(u"isdefault"_s).setValue(isDefault);
        a.post();
        return a.field(u"id"_s).asLargeInt();
    };
    const auto defaults = [this] {
        return text(
            u"SELECT group_concat(address, ' ') FROM xr_MailAccount WHERE isdefault = 1 AND Contact_id = 7"_s);
    };
    // The first account becomes the default although the flag was given as 0; the second one with
    // 0 changes nothing.
    const qint64 first = add(u"one@firm.ru"_s, 0);
    EXPECT_EQ(defaults(), u"one@firm.ru"_s);
    add(u"two@firm.ru"_s, 0);
    EXPECT_EQ(defaults(), u"one@firm.ru"_s);
    // Asking for the default takes it from the former holder, so a user has one at a time.
    add(u"three@firm.ru"_s, 1);
    EXPECT_EQ(defaults(), u"three@firm.ru"_s);
    // The change stays within the user's own accounts: Pavel's default is still there.
    EXPECT_EQ(text(u"SELECT group_concat(address) FROM xr_MailAccount WHERE isdefault = 1"_s),
              u"pavel@firm.ru,three@firm.ru"_s);

    email.OpenAccounts();
    ASSERT_TRUE(a.locate(u"address"_s, u"three@firm.ru"_s));
    // Deleting the default account passes the flag on, here to the one added last of the two that
    // remain.
    a.remove();
    EXPECT_EQ(defaults(), u"two@firm.ru"_s); // the last one left
    ASSERT_TRUE(email.GetDefaultAccount().has_value());
    EXPECT_EQ(email.GetDefaultAccount()->Address, u"two@firm.ru"_s);
    EXPECT_TRUE(email.HasDefaultAccount());
    EXPECT_NE(first, 0);
}

TEST_F(MailStoreTest, PasswordsLiveInTheKeyring)
{
    email.OpenAccounts();
    DataSet &a = *email.cdAccount;
    ASSERT_TRUE(a.locate(u"id"_s, 1));
    a.edit();
    a.field(u"pop3password"_s).setValue(u"s3cret"_s);
    a.field(u"smtppassword"_s).setValue(u"mail'pw"_s);
    a.post();
    // The database must hold no part of the typed passwords; the columns carry only a marker that
    // leads to the keyring entry.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailAccount WHERE pop3password LIKE '%s3cret%' OR "
                    u"smtppassword LIKE '%pw%'"_s),
              0);
    EXPECT_EQ(vault.entries.size(), 2u);
    EXPECT_EQ(email.AccountPassword(1, u"pop3password"_s), u"s3cret"_s);
    // The quote in this password shows that it comes back unchanged.
    EXPECT_EQ(email.AccountPassword(1, u"smtppassword"_s), u"mail'pw"_s);
    // The column's marker survives an edit of something else.
    a.edit();
    a.field(u"sendername"_s).setValue(u"Olga P."_s);
    a.post();
    EXPECT_EQ(email.AccountPassword(1, u"pop3password"_s), u"s3cret"_s);

    // A copy gets entries of its own; deleting it leaves the original's.
    a.append();
    // Starts at 1 to leave out the id and copies the other fields of account 1 except Signature.
    // The password columns bring the original's markers along, which the save has to replace by
    // entries for the copy.
    for (int i = 1; i < a.fieldCount(); ++i) {
        const QString name = a.fieldAt(i).fieldName();
        if (name != u"Signature"_s)
            a.fieldAt(i).setValue(a.lookup(u"id"_s, {1}, name));
    }
    a.post();
    const qint64 copy = a.field(u"id"_s).asLargeInt();
    // Two passwords for each of two accounts. With shared entries there would still be 2, and
    // deleting the copy would take the original's passwords with it.
    EXPECT_EQ(vault.entries.size(), 4u);
    EXPECT_EQ(email.AccountPassword(copy, u"pop3password"_s), u"s3cret"_s);
    a.edit();
    a.field(u"pop3password"_s).setValue(u"other"_s);
    a.post();
    EXPECT_EQ(email.AccountPassword(1, u"pop3password"_s), u"s3cret"_s);
    a.remove();
    EXPECT_EQ(vault.entries.size(), 2u);

    // A legacy plain value is read as it stands and moved at the next save.
    db().exec(u"UPDATE xr_MailAccount SET pop3password = 'legacy' WHERE id = 1"_s);
    EXPECT_EQ(email.AccountPassword(1, u"pop3password"_s), u"legacy"_s);
    email.OpenAccounts();
    ASSERT_TRUE(a.locate(u"id"_s, 1));
    a.edit();
    // Nothing was changed, and the post still moves the plain value into the keyring and leaves a
    // marker in its place.
    a.post();
    EXPECT_TRUE(
        text(u"SELECT pop3password FROM xr_MailAccount WHERE id = 1"_s).startsWith(u"\u0001keyring:"_s));
    EXPECT_EQ(email.AccountPassword(1, u"pop3password"_s), u"legacy"_s);

    // Without a keyring a new password is refused and nothing changes.
    vault.reachable = false;
    a.edit();
    a.field(u"pop3password"_s).setValue(u"new"_s);
    a.field(u"sendername"_s).setValue(u"Changed"_s);
    // The new sender name is lost together with the password, as an account is saved as a whole or
    // not at all.
    EXPECT_THROW(a.post(), std::exception);
    a.cancel();
    EXPECT_EQ(text(u"SELECT sendername FROM xr_MailAccount WHERE id = 1"_s), u"Olga P."_s);
    // The vault refuses only writes here, so the earlier password can still be read.
    EXPECT_EQ(email.AccountPassword(1, u"pop3password"_s), u"legacy"_s);
}

// Each save reads and writes the keyring before its transaction and erases what it replaced after
// the commit; a new account's entries are named by the marker the insert writes.
TEST_F(MailStoreTest, AccountSavesUseTheKeyringOutsideTheirTransaction)
{
    // In this older form the entry is named by the account's id, and the marker in the column is
    // the prefix followed by that id.
    const QString legacyKey = u"mail:"_s + db().description() + u":1:pop3password"_s;
    vault.entries[legacyKey] = u"from an earlier build"_s;
    db().exec(u"UPDATE xr_MailAccount SET pop3password = :m WHERE id = 1"_s,
              {{u"m"_s, u"\u0001keyring:1"_s}});
    email.OpenAccounts();
    DataSet &a = *email.cdAccount;
    ASSERT_TRUE(a.locate(u"id"_s, 1));
    // An old entry must stay readable without a save, or users would have to type their passwords
    // again.
    EXPECT_EQ(email.AccountPassword(1, u"pop3password"_s), u"from an earlier build"_s);

    a.append();
    for (const char *f : {"sendername", "address", "pop3server", "pop3username", "smtpserver"})
        a.field(QString::fromLatin1(f)).setValue(u"new"_s);
    a.field(u"pop3password"_s).setValue(u"pop-new"_s);
    a.field(u"smtppassword"_s).setValue(u"smtp-new"_s);
    a.post();
    const qint64 added = a.field(u"id"_s).asLargeInt();
    const QString marker =
        text(u"SELECT pop3password FROM xr_MailAccount WHERE id = "_s + QString::number(added));
    ASSERT_TRUE(marker.startsWith(u"\u0001keyring:"_s));
    // The marker starts with one control character and "keyring:", nine characters together, so
    // mid(9) is the part that names the entry.
    EXPECT_EQ(vault.entries.at(u"mail:"_s + db().description() + u':' + marker.mid(9) + u":pop3password"_s),
              u"pop-new"_s);
    EXPECT_EQ(email.AccountPassword(added, u"smtppassword"_s), u"smtp-new"_s);
    // The old entry of account 1 and the two of the new account.
    EXPECT_EQ(vault.entries.size(), 3u);

    // The earlier build's entry is replaced: the new one is written, the old one erased.
    ASSERT_TRUE(a.locate(u"id"_s, 1));
    a.edit();
    a.field(u"pop3password"_s).setValue(u"typed over"_s);
    a.post();
    EXPECT_EQ(email.AccountPassword(1, u"pop3password"_s), u"typed over"_s);
    // One entry was written and one erased, so the total stays at 3.
    EXPECT_FALSE(vault.entries.contains(legacyKey));
    EXPECT_EQ(vault.entries.size(), 3u);

    ASSERT_TRUE(a.locate(u"id"_s, added));
    a.remove();
    // The removed account takes its two entries along and leaves the one of account 1.
    EXPECT_EQ(vault.entries.size(), 1u);
    // An empty list of calls within a transaction would prove nothing if the keyring had not been
    // used, so the number of calls is checked first.
    EXPECT_GT(vault.calls, 6);
    EXPECT_EQ(vault.insideTransaction, QStringList{});
}

// A refusal of the keyring or of the database leaves both as they were.
TEST_F(MailStoreTest, AFailedAccountSaveChangesNeitherDatabaseNorKeyring)
{
    const QString oldKey = u"mail:"_s + db().description() + u":1:pop3password"_s;
    const QString notStored = u"The password was not stored: the desktop keyring cannot be reached."_s;
    // The rows cover new and edited accounts, each stopped once by the keyring and once by the
    // database.
    const struct
    {
        const char *name;
        bool insert;
        bool reachable;
        QString refusedColumn;
        QVariant signature; // 999 names no template, which the database refuses
        QString error;      // empty: any database error
    } cases[] = {
        {"new account, no keyring", true, false, {}, {}, notStored},
        {"new account, database refuses", true, true, {}, 999, {}},
        {"edit, second password refused", false, true, u"smtppassword"_s, {}, notStored},
        {"edit, database refuses", false, true, {}, 999, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture, so the keyring and account 1 are set back to the same state
        // before each turn.
        vault.entries = {{oldKey, u"old"_s}};
        db().exec(u"UPDATE xr_MailAccount SET pop3password = :m, smtppassword = NULL, sendername = 'Olga' "
                  u"WHERE id = 1"_s,
                  {{u"m"_s, u"\u0001keyring:1"_s}});
        vault.reachable = c.reachable;
        vault.refusedColumn = c.refusedColumn;
        email.OpenAccounts();
        DataSet &a = *email.cdAccount;
        if (c.insert) {
            a.append();
            for (const char *f : {"address", "pop3server", "pop3username", "smtpserver"})
                a.field(QString::fromLatin1(f)).setValue(u"x"_s);
        } else {
            ASSERT_TRUE(a.locate(u"id"_s, 1));
            a.edit();
        }
        a.field(u"sendername"_s).setValue(u"Changed"_s);
        a.field(u"pop3password"_s).setValue(u"new pop"_s);
        a.field(u"smtppassword"_s).setValue(u"new smtp"_s);
        // The value 999 passes the keyring step and fails in the database, so the passwords have
        // been written by then and must be taken out again.
        a.field(u"Signature_id"_s).setValue(c.signature);
        // Caught by hand because the text is compared where the keyring refused; a database error
        // may have any wording.
        try {
            a.post();
            ADD_FAILURE() << "the save went through";
        } catch (const std::exception &e) {
            if (!c.error.isEmpty()) {
                EXPECT_EQ(QString::fromUtf8(e.what()), c.error);
            }
        }
        a.cancel();
        // Still the two accounts from SetUp, so a refused insert has left no row.
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailAccount"_s), 2);
        EXPECT_EQ(text(u"SELECT sendername || '|' || pop3password || '|' || COALESCE(smtppassword, 'null') "
                       u"FROM xr_MailAccount WHERE id = 1"_s),
                  u"Olga|\u0001keyring:1|null"_s);
        // Compares the whole keyring: the old entry must not be erased before the commit, and new
        // entries from a failed save must be gone.
        EXPECT_EQ(vault.entries, (std::map<QString, QString>{{oldKey, u"old"_s}}));
    }
}

TEST_F(MailStoreTest, RulesOfTheUser)
{
    email.OpenRules();
    DataSet &r = *email.cdMailRules;
    r.append();
    r.field(u"name"_s).setValue(u"Clients"_s);
    r.field(u"isentire"_s).setValue(0);
    r.field(u"folder_id"_s).setValue(2);
    // The owner asked for is ignored; a new rule belongs to the current user, 7.
    r.field(u"owner_id"_s).setValue(8);
    // The details are not part of the data set. The dialog leaves them here together with the
    // flag, and the post writes them along with the rule.
    email.SaveRuleDetails = true;
    email.RuleDetailsToSave = {{rdFrom, u"mail.ru"_s}, {rdForward, u"a@b.ru или c@d.ru"_s}};
    r.post();
    const qint64 id = r.field(u"id"_s).asLargeInt();
    EXPECT_EQ(count(u"SELECT owner_id FROM xr_MailRule"_s), 7);

    // Without the dialog's request the details stay.
    email.SaveRuleDetails = false;
    email.RuleDetailsToSave.clear();
    r.edit();
    r.field(u"execorder"_s).setValue(1);
    // With the flag off, the empty list must not be taken as a wish to delete; the snapshot below
    // still has both details.
    r.post();
    const std::vector<TMailRule> rules = email.LoadRuleSnapshot();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_FALSE(rules[0].IsEntire);
    EXPECT_EQ(rules[0].FolderId, 2);
    ASSERT_EQ(rules[0].Details.size(), 2u);
    // The pattern comes back as one text with its separator and is not split into two details.
    EXPECT_EQ(rules[0].Details[1].Pattern, u"a@b.ru или c@d.ru"_s);
    // The snapshot follows the current user, so Pavel gets none of Olga's rules.
    CurrentUserId = 8;
    EXPECT_TRUE(email.LoadRuleSnapshot().empty());

    // A deleted rule takes its details.
    CurrentUserId = 7;
    CurrentUserIsAdmin = true;
    r.remove();
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailRuleDetails WHERE rule_id = "_s + QString::number(id)), 0);
}

TEST_F(MailStoreTest, TimersFollowTheOptionsWhenTheAccountsOpen)
{
    TMailOptions &options = MailOptions();
    options.AutoCheck = true;
    options.CheckInterval = 15;
    options.ReadedTime = 0;
    // OpenAccounts reads the stored options again, so they have to be saved before it is called.
    ASSERT_TRUE(options.SaveMailOptions());
    email.OpenAccounts();
    EXPECT_TRUE(email.getMail->isActive());
    // 15 minutes are 15 * 60 * 1000 = 900000 milliseconds.
    EXPECT_EQ(email.getMail->interval(), 900000);
    // A reading time of 0 becomes 1 millisecond, so the timer still ticks once and marks the
    // message.
    EXPECT_EQ(email.tmrReaded->interval(), 1);

    options.AutoCheck = false;
    options.ReadedTime = 5;
    ASSERT_TRUE(options.SaveMailOptions());
    options.AutoCheck = true; // the registry's values win
    email.OpenAccounts();
    EXPECT_FALSE(email.getMail->isActive());
    // The reading time is in seconds: 5 gives 5000.
    EXPECT_EQ(email.tmrReaded->interval(), 5000);
    EXPECT_FALSE(options.AutoCheck);
}

TEST_F(MailStoreTest, TheReadTimerMarksTheCurrentMessage)
{
    // The message starts with mark 0 and, as the one row of the list, becomes the current message.
    const qint64 id = email.SaveMessage(incoming(u"<html></html>"_s), {}, {}, {});
    email.OpenMailList(2);
    bool showing = true;
    int changes = 0;
    // The hooks stand in for the mail window: one tells whether the send/receive window is open,
    // the other is called after a mark has changed.
    email.WindowHooks.SendReceiveShowing = [&] { return showing; };
    email.WindowHooks.ReadMarkChanged = [&] { ++changes; };
    // A short interval keeps the test from waiting for the time set in the options.
    email.tmrReaded->setInterval(1);
    email.RestartReadTimer();
    // Runs the event loop until the timer has stopped after its tick. The limit of 5 seconds turns
    // a timer that does not stop into a failed check instead of a hang.
    const auto waitForTick = [&] {
        QDeadlineTimer deadline(5000);
        while (email.tmrReaded->isActive() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    waitForTick();
    // While the send/receive window shows, the tick passes without marking anything.
    EXPECT_EQ(count(u"SELECT mark FROM xr_MailMessage WHERE id = "_s + QString::number(id)), 0);
    showing = false;
    email.RestartReadTimer();
    waitForTick();
    EXPECT_EQ(count(u"SELECT mark FROM xr_MailMessage WHERE id = "_s + QString::number(id)), 1);
    // Exactly one call: the first tick changed nothing and so must not announce a change.
    EXPECT_EQ(changes, 1);
}

TEST_F(MailStoreTest, TheQueueHoldsOnlyOutgoingMailOfTheOutbox)
{
    const qint64 outbox = email.GetSystemFolderId(scOutgoing);
    // Only the first, fourth and fifth rows are queued. The second lies in the drafts, and the
    // third is in the right folder but already sent.
    const struct
    {
        qint64 folder;
        int type, mark;
    } rows[] = {{outbox, mtOutgoing, 2},
                {email.GetSystemFolderId(scDrafts), mtOutgoing, 0},
                {outbox, mtSent, 1},
                {outbox, mtOutgoing, 3},
                {outbox, mtOutgoing, 6}};
    QList<qint64> ids;
    for (const auto &r : rows) {
        TMessageHeader h = incoming(u"<html></html>"_s);
        h.Group_id = r.folder;
        h.MessageType = r.type;
        h.Mark = r.mark;
        ids << email.SaveMessage(h, {}, {}, {});
    }
    email.OpenDeliveryList(1, outbox);
    QList<qint64> queued;
    for (email.cdDeliveryList->first(); !email.cdDeliveryList->eof(); email.cdDeliveryList->next())
        queued << email.cdDeliveryList->field(u"id"_s).asLargeInt();
    // The mark plays no part in the choice: outgoing messages with 2, 3 and 6 are all queued.
    EXPECT_EQ(queued, (QList<qint64>{ids[0], ids[3], ids[4]}));
    // The messages belong to account 1, so the same folder gives an empty queue for account 2.
    email.OpenDeliveryList(2, outbox);
    EXPECT_TRUE(email.cdDeliveryList->isEmpty());

    const qint64 sent = email.GetSystemFolderId(scSent);
    for (qint64 id : queued)
        email.MarkMessageSent(id, sent);
    // By id: the first message moves to folder 4 and its mark goes from 2 to 1, the third was not
    // in the queue and stays in folder 3, the fourth goes from 3 to 4, and the fifth keeps 6.
    EXPECT_EQ(text(u"SELECT group_concat(messagetype || '/' || group_id || '/' || mark, ' ') FROM "
                   u"(SELECT * FROM xr_MailMessage WHERE messagetype = 875 ORDER BY id)"_s),
              u"875/4/1 875/3/1 875/4/4 875/4/6"_s);
}

TEST_F(MailStoreTest, TemplatesOfTheUserAndTheirFiles)
{
    // A new file has the root group, once.
    EXPECT_EQ(
        text(
            u"SELECT group_concat(id || ':' || Name || ':' || IsRoot, ' ') FROM xr_MailMessageTemplateGroup"_s),
        u"1:Все шаблоны:1"_s);
    // Pavel's private template must not show for Olga. In his other one the private flag is null,
    // which counts as shared, so one row is listed.
    db().exec(u"INSERT INTO xr_MailMessageTemplate (id, Name, IsPrivate, Owner_id) VALUES "
              u"(20, 'Pavel private', 1, 8), (21, 'Pavel shared', NULL, 8)"_s);
    email.CurrentTemplateGroupId = 1;
    email.OpenTemplates();
    DataSet &t = *email.cdMailTemplate;
    EXPECT_EQ(t.recordCount(), 1);
    t.append();
    t.field(u"Name"_s).setValue(u"Greeting"_s);
    t.field(u"Subject"_s).setValue(u"Hello"_s);
    t.field(u"Content"_s).setValue(u"<HTML>Hi #TONAME#</HTML>"_s);
    // A cleared flag is stored as 0, the owner asked for is replaced by the current user, and the
    // group comes from CurrentTemplateGroupId.
    t.field(u"IsPrivate"_s).setValue(QVariant());
    t.field(u"Owner_id"_s).setValue(8);
    t.post();
    const qint64 id = t.field(u"id"_s).asLargeInt();
    EXPECT_EQ(
        text(
            u"SELECT Owner_id || '/' || Group_id || '/' || IsPrivate FROM xr_MailMessageTemplate WHERE id = "_s +
            QString::number(id)),
        u"7/1/0"_s);

    DataSet &p = *email.cdMailTemplatePart;
    // The parts are opened by hand, and the parameter ties them to the template just stored.
    p.setParam(u"Template_id"_s, id);
    p.setConnection(&db());
    p.open();
    p.append();
    p.field(u"Template_id"_s).setValue(id);
    p.field(u"FileName"_s).setValue(u"logo.png"_s);
    p.field(u"FileContent"_s).setValue(QByteArray("12345"));
    p.post();
    // The flag chooses between the files of templates and those of messages. The same id gives 5
    // bytes in the first and -1 in the second, where there is no such file.
    EXPECT_EQ(email.GetPartFileSize(p.field(u"id"_s).asLargeInt(), true), 5);
    EXPECT_EQ(email.GetPartFileSize(p.field(u"id"_s).asLargeInt(), false), -1);

    QString subject = u"Given"_s, content;
    // A subject that the user has already typed is kept; only an empty one is filled from the
    // template.
    EXPECT_TRUE(email.GetTemplateText(id, subject, content));
    EXPECT_EQ(subject, u"Given"_s);
    EXPECT_EQ(content, u"<HTML>Hi #TONAME#</HTML>"_s);
    subject.clear();
    EXPECT_TRUE(email.GetTemplateSubject(id, subject));
    EXPECT_EQ(subject, u"Hello"_s);
    // An unknown template is reported by false and not by an exception.
    EXPECT_FALSE(email.GetTemplateText(999, subject, content));

    // A signature goes with its template; a template a rule answers with stays.
    db().exec(u"UPDATE xr_MailAccount SET Signature_id = :id WHERE id = 1"_s, {{u"id"_s, id}});
    // Lets a rule answer with template 21, which is what keeps it from being removed below.
    db().exec(u"INSERT INTO xr_MailRule (name, owner_id, template_id) VALUES ('Reply', 7, 21)"_s);
    CurrentUserIsAdmin = true;
    email.OpenTemplates();
    ASSERT_TRUE(t.locate(u"id"_s, 21));
    EXPECT_THROW(t.remove(), morvane::Abort);
    ASSERT_TRUE(t.locate(u"id"_s, id));
    t.remove();
    // The account itself stays and loses only its signature, and the template's files go with the
    // template.
    EXPECT_TRUE(db().scalar(u"SELECT Signature_id FROM xr_MailAccount WHERE id = 1"_s).isNull());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessageTemplatePart"_s), 0);
}

// A file made before mail had its tables gets them, with the six folders once, when it opens.
TEST_F(MailStoreTest, AnOlderFileGainsTheMailTables)
{
    // Tables that refer to others stand before them, details before rules and messages before
    // accounts, so no drop is stopped by a reference.
    const QString tables[] = {u"xr_ReceivedMail"_s,
                              u"xr_MailRuleDetails"_s,
                              u"xr_MailRule"_s,
                              u"xr_SaleInMessage"_s,
                              u"xr_CompanyInMessage"_s,
                              u"xr_ContactInMessage"_s,
                              u"xr_MailMessagePart"_s,
                              u"xr_MailMessageRecipient"_s,
                              u"xr_MailMessage"_s,
                              u"xr_MailAccount"_s,
                              u"xr_MailMessageTemplatePart"_s,
                              u"xr_MailMessageTemplate"_s,
                              u"xr_MailMessageTemplateGroup"_s,
                              u"xr_mailgroup"_s};
    // These triggers sit on the table of message rights, which is not dropped, so they have to be
    // removed by name.
    db().exec(u"DROP TRIGGER FK_admMessageRight_Subj_Insert"_s);
    db().exec(u"DROP TRIGGER FK_admMessageRight_Subj_Update"_s);
    for (const QString &table : tables)
        db().exec(u"DROP TABLE "_s + table);
    connection.Close();
    // The second turn opens a file that already has its tables and must not add the six folders
    // again.
    for (int open = 0; open < 2; ++open) {
        connection.Open(u"Provider=SQLite;Data Source="_s + folder + u"/crm.db"_s);
        EXPECT_EQ(
            text(u"SELECT group_concat(SysCode || ':' || Name || ':' || IFNULL(Parent_id, 0), ' ') FROM "
                 u"(SELECT * FROM xr_mailgroup ORDER BY id)"_s),
            u"25:Почта:0 90:Входящие:1 35:Исходящие:1 44:Отправленные:1 26:Черновики:1 37:Удаленные:1"_s);
        connection.Close();
    }
    connection.Open(u"Provider=SQLite;Data Source="_s + folder + u"/crm.db"_s);
    // The accounts from SetUp went with their table, and the message below refers to account 1.
    db().exec(u"INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, "
              u"pop3username, smtpserver, smtpport) VALUES (1, 7, 'a', 'b', 'c', 110, 'd', 'e', 25)"_s);
    // A full save with a recipient and a register key shows that the new tables work together and
    // are not just present.
    const qint64 id = email.SaveMessage(incoming(u"<html></html>"_s), {}, {{1, u"x@y.ru"_s}}, u"k"_s);
    EXPECT_GT(id, 0);
    // The rights table has its check back: a right for message 999, which does not exist, is
    // refused.
    EXPECT_THROW(db().exec(u"INSERT INTO xr_admMessageRight (Subj_id, Contact_id) VALUES (999, 7)"_s),
                 morvane::db::DbError);
}

// The program's keyring registration is what an account uses when no other is set.
TEST_F(MailStoreTest, PasswordsGoToTheProgramVault)
{
    MemoryVault programVault;
    TPasswordVault *previous = SetProgramPasswordVault(&programVault);
    // With no keyring set on the module, the one registered for the program is used.
    email.Vault = nullptr;
    email.OpenAccounts();
    ASSERT_TRUE(email.cdAccount->locate(u"id"_s, 1));
    email.cdAccount->edit();
    email.cdAccount->field(u"smtppassword"_s).setValue(u"pw"_s);
    email.cdAccount->post();
    // Put back before the checks, as the registration would otherwise outlive the local vault.
    SetProgramPasswordVault(previous);
    EXPECT_EQ(programVault.entries.size(), 1u);
    EXPECT_EQ(programVault.insideTransaction, QStringList{});
    // The fixture's own vault must have stayed out of it.
    EXPECT_TRUE(vault.entries.empty());
}

} // namespace
