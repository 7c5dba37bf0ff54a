// Mail composed for other sections: macros per recipient, messages queued or opened as drafts,
// template text and files, and the hand-off to the desktop's mail program.
#include "AdminDataModule.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "EmailDataModule.h"
#include "MailOptions.h"
#include "ModifyDataModule.h"
#include "PasswordVault.h"
#include "ServiceRoutines.h"
#include "TestSupport.h"
#include "Translator.h"
#include "Types.h"
#include "UserQuestions.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Values = morvane::core::MacroValues;

namespace {

// Constructing one installs it as the current answerer and destroying it puts the previous one
// back, so these objects must be destroyed in reverse order of creation. Questions are recorded
// and answered with mrOk, which lets a test compare the texts afterwards; a request for a date
// gets no date.
class RecordingAnswerer : public morvane::core::Answerer
{
public:
    RecordingAnswerer() : m_previous(morvane::core::setAnswerer(this)) {}
    ~RecordingAnswerer() override { morvane::core::setAnswerer(m_previous); }
    int answer(const morvane::core::Question &q) override
    {
        asked << q.text;
        return int(mrOk);
    }
    std::optional<QDate> answerDate(const QDate &) override { return std::nullopt; }
    QStringList asked;

private:
    morvane::core::Answerer *m_previous;
};

// Keeps nothing: a write reports success, yet a later read still finds no password.
class NoVault : public TPasswordVault
{
public:
    std::optional<QString> ReadPassword(const QString &) override { return std::nullopt; }
    bool WritePassword(const QString &, const QString &) override { return true; }
    void ErasePassword(const QString &) override {}
};

class MailCompositionTest : public testing::Test
{
protected:
    // Builds the state each test starts from: English texts, an empty folder with its own
    // database, one user with a default account, and hooks that record calls instead of opening
    // windows or sending mail.
    void SetUp() override
    {
        auto &translator = morvane::i18n::translator();
        translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s);
        // The tests compare literal English warnings, so the language has to be fixed here.
        translator.setLanguage(morvane::i18n::Language::English);
        BuildVersionCaption(u"for"_s);
        // The compose test expects the date as 09.03.2026, so the default locale is pinned rather
        // than taken from the machine. TearDown sets the C locale.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The test's name makes the folder its own. Removing it first matters because the rows
        // below use fixed ids, which would collide with those in a database left by an earlier
        // run.
        folder = morvane::test::scratchDir() + u"/MailComposition_"_s +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(folder).removeRecursively();
        // Creates the parent folder as well as temp, so this has to come before the database file
        // is opened there.
        QDir().mkpath(folder + u"/temp"_s);
        connection.Open(u"Provider=SQLite;Data Source="_s + folder + u"/crm.db"_s);
        modify.LogFolder = folder + u"/Logs"_s;
        email.Vault = &vault;
        // User 7 is the worker Olga inserted below and owns both the templates and the account, so
        // these ids must stay in step.
        CurrentUserId = 7;
        CurrentUserIsAdmin = true;
        MailOptions().UseInternalMailClient = true;
        // Each row serves a case: Ann has a Dear that differs from her Name, Bob has no Dear and
        // markup in his Name, and the twins share one address held in different columns, so a
        // look-up has to consider both EMailAddress1 and EMailAddress2 to find two matches.
        db().exec(
            u"INSERT INTO xr_Contact (id, Name, Dear, Sex, IsWorker, EMailAddress1, EMailAddress2) VALUES "
            u"(7, 'Olga', NULL, NULL, 1, 'olga@firm.ru', NULL), "
            u"(20, 'Ann Smith', 'Ann', '1', 0, 'ann@x.ru', NULL), "
            u"(21, '<b>Bob', NULL, '2', 0, 'bob@x.ru', NULL), "
            u"(22, 'Twin A', '', '1', 0, 'twin@x.ru', NULL), "
            u"(23, 'Twin B', 'Bee', '2', 0, NULL, 'twin@x.ru')"_s);
        // Template 1 holds both a recipient macro and a temp folder placeholder; template 2 is the
        // one the account names in Signature_id.
        db().exec(u"INSERT INTO xr_MailMessageTemplate (id, Name, Subject, Content, Owner_id) VALUES "
                  u"(1, 'Offer', 'Our offer', '<HTML>Dear #TONAME#<img "
                  u"src=\"%%CRM_TEMP_PATH%%logo.png\"></HTML>', 7), "
                  u"(2, 'Signature', 'Signed', '<HTML>Olga</HTML>', 7)"_s);
        // IsInner separates the picture used by the body from ordinary attachments. The third name
        // contains parent folder steps, to show where such a part is written.
        db().exec(
            u"INSERT INTO xr_MailMessageTemplatePart (Template_id, FileName, FileContent, IsInner) VALUES "
            u"(1, 'price.txt', X'3130', 0), (1, 'logo.png', X'89504E47', 1), (1, '../../evil.txt', X'41', 0)"_s);
        // The sender name contains angle brackets so that escaping shows in an HTML body. With
        // issent at 0 a queued message does not start a send until a test changes it.
        db().exec(u"INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, "
                  u"pop3username, smtpserver, smtpport, isdefault, issent, Signature_id) VALUES "
                  u"(1, 7, 'olga@firm.ru', 'Olga <Sales>', 'pop', 110, 'olga', 'smtp', 25, 1, 0, 2)"_s);
        // A fixed clock makes #DATE# and #TIME# predictable; the one-digit day, month, minute and
        // second also show the zero padding.
        email.ComposeHooks.Now = [] { return QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7)); };
        // The trailing slash is needed because the placeholder is directly followed by a file
        // name: %%CRM_TEMP_PATH%%a.png becomes .../temp/a.png.
        email.ComposeHooks.TempFolder = [this] { return folder + u"/temp/"_s; };
        // Notes which address was ambiguous and returns the test's choice; an empty pick plays the
        // user cancelling.
        email.ComposeHooks.PickContact = [this](const QString &address) {
            picks << address;
            return pick;
        };
        email.ComposeHooks.OpenEditor = [this](qint64 id, bool modal) {
            opened << QPair<qint64, bool>(id, modal);
        };
        email.ComposeHooks.StartSilentSend = [this] { ++sends; };
        email.ComposeHooks.HandToMailProgram = [this](const TdmEmail::TMailHandOff &mail) {
            handed.push_back(mail);
            return handOffWorks;
        };
    }
    // These settings live outside the fixture and would otherwise carry over into the next test.
    void TearDown() override
    {
        CurrentUserId = 0;
        CurrentUserIsAdmin = false;
        MailOptions().UseInternalMailClient = true;
        QLocale::setDefault(QLocale::c());
    }

    morvane::db::Connection &db() { return connection.ADOConnection(); }
    qint64 count(const QString &sql) { return db().scalar(sql).toLongLong(); }
    // The query must contain :id, the only parameter bound here.
    QString text(const QString &sql, qint64 id) { return db().scalar(sql, {{u"id"_s, id}}).toString(); }

    QString folder;
    RecordingAnswerer answerer;
    // Declaration order matters: modify, admin and email are constructed from the members above
    // them, so the connection must come first and is destroyed after them.
    TdmConnection connection;
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    NoVault vault;
    std::optional<qint64> pick;
    QStringList picks;
    QList<QPair<qint64, bool>> opened;
    int sends = 0;
    bool handOffWorks = true;
    std::vector<TdmEmail::TMailHandOff> handed;
};

const QString recipientWarning =
    u"You must specify recipient e-mail address, for detecting recipient name."_s;

// Runs ExpandMacros on one text per case and checks four things: the return value, the rewritten
// text, the addresses offered for picking and the warnings shown.
TEST_F(MailCompositionTest, ExpandMacrosTable)
{
    struct Case
    {
        const char *name;
        QString text;
        // No value means a null list is passed, which differs from a list that lacks a macro: the
        // first leaves #DATE# in place and succeeds, the second warns and fails.
        std::optional<Values> values;
        bool html;
        std::optional<qint64> pick;
        bool ok;
        QString result;
        QStringList picks = {};
        QStringList warnings = {};
    };
    const Values ann{{u"#TOADDR#"_s, u"ann@x.ru"_s}};
    const Values bob{{u"#TOADDR#"_s, u"bob@x.ru"_s}};
    const Values twin{{u"#TOADDR#"_s, u"twin@x.ru"_s}};
    // Two cases need care. For Bob, whose Sex is 2, "#SEX=1:Sir##SEX=2:Madam#" loses its first
    // part and keeps "Madam". Where #TONAME# is given, the contact is not consulted, so
    // "#SEX=1:Sir#" vanishes even though the address belongs to Ann, whose Sex is 1, leaving "Mr X
    // ."; the lower-case "#toname#" matches too.
    const std::vector<Case> cases{
        {"sex 1 keeps its text", u"#TONAME#, #SEX=1:Dear Sir#!"_s, ann, true, {}, true, u"Ann, Dear Sir!"_s},
        {"sex 2 drops the macro", u"#SEX=1:Dear Sir#Hi"_s, bob, true, {}, true, u"Hi"_s},
        {"two conditionals leave one text", u"#SEX=1:Sir##SEX=2:Madam#"_s, bob, true, {}, true, u"Madam"_s},
        {"a given name needs no look-up",
         u"#toname# #SEX=1:Sir#."_s,
         Values{{u"#TONAME#"_s, u"Mr X"_s}, {u"#TOADDR#"_s, u"ann@x.ru"_s}},
         true,
         {},
         true,
         u"Mr X ."_s},
        {"no contact gives an empty name",
         u"[#TONAME#]"_s,
         Values{{u"#TOADDR#"_s, u"none@x.ru"_s}},
         true,
         {},
         true,
         u"[]"_s},
        {"two contacts: the picked one",
         u"#TONAME# #SEX=2:Madam#"_s,
         twin,
         true,
         23,
         true,
         u"Bee Madam"_s,
         {u"twin@x.ru"_s}},
        {"two contacts: cancel ends it",
         u"#TONAME#"_s,
         twin,
         true,
         std::nullopt,
         false,
         u"#TONAME#"_s,
         {u"twin@x.ru"_s}},
        {"a name without an address",
         u"Hi #TONAME#"_s,
         Values{{u"#TONAME#"_s, QString()}},
         true,
         {},
         false,
         u"Hi #TONAME#"_s,
         {},
         {recipientWarning}},
        {"a macro left unfilled",
         u"#DATE# and #SUBJ#"_s,
         Values{{u"#SUBJ#"_s, u"S"_s}},
         true,
         {},
         false,
         u"#DATE# and S"_s,
         {},
         {u"You must specify all macroses values. The macros #DATE# value not specified."_s}},
        {"an empty text macro", u"a#TEXT#b"_s, Values{{u"#TEXT#"_s, QString()}}, true, {}, true, u"ab"_s},
        {"a name is escaped in HTML", u"<p>#TONAME#</p>"_s, bob, true, {}, true, u"<p>&lt;b&gt;Bob</p>"_s},
        {"and kept in plain text", u"#TONAME#"_s, bob, false, {}, true, u"<b>Bob"_s},
        {"no list leaves the text", u"#DATE#"_s, std::nullopt, true, {}, true, u"#DATE#"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the records must be emptied or a case would see the
        // picks and warnings of those before it.
        picks.clear();
        answerer.asked.clear();
        pick = c.pick;
        // ExpandMacros rewrites its argument in place. A failed call may leave it partly filled,
        // as in "#DATE# and S".
        QString result = c.text;
        EXPECT_EQ(email.ExpandMacros(result, c.values ? &*c.values : nullptr, c.html), c.ok);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(picks, c.picks);
        EXPECT_EQ(answerer.asked, c.warnings);
    }
}

// For a user who is not an administrator, a contact he may not read counts as no contact: the name
// comes out empty and the call still succeeds, without a warning.
TEST_F(MailCompositionTest, AUserFindsOnlyTheContactsHeMayRead)
{
    CurrentUserIsAdmin = false;
    QString body = u"[#TONAME#]"_s;
    const Values ann{{u"#TOADDR#"_s, u"ann@x.ru"_s}};
    EXPECT_TRUE(email.ExpandMacros(body, &ann));
    EXPECT_EQ(body, u"[]"_s);
    // Subj_id is the contact being read and Contact_id the user who gets the right, so this lets
    // user 7 read Ann.
    db().exec(u"INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead) VALUES (20, 7, 1)"_s);
    // The first call already replaced the macro, so the text has to be set again.
    body = u"[#TONAME#]"_s;
    EXPECT_TRUE(email.ExpandMacros(body, &ann));
    EXPECT_EQ(body, u"[Ann]"_s);
}

// Follows three messages: one queued without a send, one queued that starts a send, and one opened
// as a draft.
TEST_F(MailCompositionTest, ComposeQueuesOrOpensADraft)
{
    const QString html =
        u"<HTML><p>#TONAME#: #SUBJ# from #FROMNAME# (#FROMADDR#) to #TOADDR# on #DATE# #TIME#</p></HTML>"_s;
    // Only the name is supplied; ComposeMessage fills the other macros from the subject, the
    // default account, the recipients and the clock.
    const Values macros{{u"#TONAME#"_s, u"Ann"_s}};
    const QString file = folder + u"/price.txt"_s;
    // The temporary QFile closes at the end of the statement, leaving an empty file on disk to
    // attach.
    QFile(file).open(QIODevice::WriteOnly);

    const qint64 queued =
        email.ComposeMessage(u"ann@x.ru; bob@x.ru"_s, u"Offer"_s, html, {}, &macros, {file}, false, false);
    ASSERT_GT(queued, 0);
    // With two recipients #TOADDR# takes just the first, and the account's sender name is escaped
    // because the body is HTML.
    EXPECT_EQ(
        text(u"SELECT content FROM xr_MailMessage WHERE id = :id"_s, queued),
        u"<HTML><p>Ann: Offer from Olga &lt;Sales&gt; (olga@firm.ru) to ann@x.ru on 09.03.2026 14:05:07</p></HTML>"_s);
    EXPECT_EQ(text(u"SELECT g.SysCode FROM xr_MailMessage m JOIN xr_mailgroup g ON g.id = m.group_id "
                   u"WHERE m.id = :id"_s,
                   queued),
              u"35"_s);
    // Joining the columns checks them in one query. In SQLite a NULL operand makes the whole ||
    // result NULL, so an unset column fails the comparison too.
    EXPECT_EQ(text(u"SELECT messagetype || ' ' || messagestatus || ' ' || priority || ' ' || files || ' ' || "
                   u"account_id || ' ' || charset FROM xr_MailMessage WHERE id = :id"_s,
                   queued),
              u"450 390 3 1 1 Windows-1251"_s);
    // The list is split at the semicolon and the space after it is dropped, giving one row per
    // recipient.
    EXPECT_EQ(text(u"SELECT group_concat(emailaddress, ';') FROM xr_MailMessageRecipient "
                   u"WHERE mailmessage_id = :id"_s,
                   queued),
              u"ann@x.ru;bob@x.ru"_s);
    EXPECT_EQ(text(u"SELECT filename FROM xr_MailMessagePart WHERE message_id = :id"_s, queued),
              u"price.txt"_s);
    EXPECT_EQ(sends, 0);
    EXPECT_TRUE(opened.isEmpty());

    // From here on the account has issent set, so queuing a message also starts the silent send.
    db().exec(u"UPDATE xr_MailAccount SET issent = 1"_s);
    EXPECT_GT(email.ComposeMessage(u"ann@x.ru"_s, u"Offer"_s, u"x"_s, {}, nullptr, {}, false, false), 0);
    EXPECT_EQ(sends, 1);

    const qint64 draft = email.ComposeMessage(u"ann@x.ru"_s, u"Offer"_s, u"x"_s, {}, nullptr, {}, true, true);
    EXPECT_EQ(text(u"SELECT g.SysCode FROM xr_MailMessage m JOIN xr_mailgroup g ON g.id = m.group_id "
                   u"WHERE m.id = :id"_s,
                   draft),
              u"26"_s);
    // The draft goes to the editor with its new id, and the send count stays at 1 although issent
    // is still set.
    EXPECT_EQ(opened, (QList<QPair<qint64, bool>>{{draft, true}}));
    EXPECT_EQ(sends, 1);
    EXPECT_TRUE(answerer.asked.isEmpty());
}

// In each refusal ComposeMessage returns -1 and leaves xr_MailMessage empty.
TEST_F(MailCompositionTest, NothingIsStoredWithoutAccountOrWithAMacroLeft)
{
    EXPECT_EQ(email.ComposeMessage({}, u"S"_s, u"#TONAME#"_s, {}, nullptr, {}, false, false), -1);
    EXPECT_EQ(answerer.asked, QStringList{recipientWarning});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 0);

    // The account row stays; losing its default flag is enough to stop composing.
    db().exec(u"UPDATE xr_MailAccount SET isdefault = 0"_s);
    answerer.asked.clear();
    EXPECT_EQ(email.ComposeMessage(u"ann@x.ru"_s, u"S"_s, u"x"_s, {}, nullptr, {}, false, false), -1);
    EXPECT_EQ(email.ComposeTemplateMessage(u"ann@x.ru"_s, {}, 1, nullptr, {}, false, false), -1);
    // Both compose calls fail silently here. Telling the user is the job of CheckDefaultAccount,
    // called next.
    EXPECT_TRUE(answerer.asked.isEmpty());
    EXPECT_FALSE(email.CheckDefaultAccount());
    EXPECT_EQ(answerer.asked, QStringList{u"You must setup e-mail account in the e-mail section."_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 0);
}

// With the internal client off, the message goes to the hook and no row is written, so the result
// is -1 even when the hand-off succeeds; callers can't read -1 as a failure in this mode.
TEST_F(MailCompositionTest, TheDesktopMailProgramGetsThePlainText)
{
    MailOptions().UseInternalMailClient = false;
    const Values macros{{u"#TONAME#"_s, u"<Ann>"_s}};
    EXPECT_EQ(email.ComposeMessage(u"ann@x.ru;bob@x.ru"_s, u"S"_s, u"<p>html</p>"_s,
                                   u"Hi #TONAME#, see %%CRM_TEMP_PATH%%a.png"_s, &macros, {u"/f/a.txt"_s},
                                   true, false),
              -1);
    // Stops the test here if nothing was handed over, since the lines below index the first
    // element.
    ASSERT_EQ(handed.size(), 1u);
    // The plain text is used instead of the HTML, so "<Ann>" is not escaped, and the placeholder
    // becomes a real path.
    EXPECT_EQ(handed[0].Body, u"Hi <Ann>, see "_s + folder + u"/temp/a.png"_s);
    EXPECT_EQ(handed[0].Recipients, (QStringList{u"ann@x.ru"_s, u"bob@x.ru"_s}));
    EXPECT_EQ(handed[0].Subject, u"S"_s);
    EXPECT_EQ(handed[0].Files, QStringList{u"/f/a.txt"_s});
    EXPECT_TRUE(handed[0].ShowDialog);
    EXPECT_EQ(handed[0].FromAddress, u"olga@firm.ru"_s);
    EXPECT_TRUE(answerer.asked.isEmpty());

    // A refused hand-off gives the same -1 and differs only by the warning shown.
    handOffWorks = false;
    EXPECT_EQ(email.ComposeMessage(u"ann@x.ru"_s, u"S"_s, {}, u"x"_s, nullptr, {}, false, false), -1);
    EXPECT_EQ(answerer.asked, QStringList{u"The message could not be handed to the mail program."_s});
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 0);
}

// Covers where the subject, body and files of a template message come from, including when the
// template does not exist.
TEST_F(MailCompositionTest, TemplateMessages)
{
    const Values macros{{u"#TONAME#"_s, u"Ann"_s}};
    const QString own = folder + u"/own.txt"_s;
    QFile(own).open(QIODevice::WriteOnly);
    const qint64 id = email.ComposeTemplateMessage(u"ann@x.ru"_s, {}, 1, &macros, {own}, false, false);
    ASSERT_GT(id, 0);
    // An empty subject argument takes the template's own; the later call shows that a given one,
    // "Mine", wins.
    EXPECT_EQ(text(u"SELECT messagesubject FROM xr_MailMessage WHERE id = :id"_s, id), u"Our offer"_s);
    // The macro is expanded but the temp folder placeholder is stored as it stands, unlike in the
    // hand-off to the desktop program.
    EXPECT_EQ(text(u"SELECT content FROM xr_MailMessage WHERE id = :id"_s, id),
              u"<HTML>Dear Ann<img src=\"%%CRM_TEMP_PATH%%logo.png\"></HTML>"_s);
    // The template's attachments come before the caller's; its picture is stored with the body, and a
    // stored name that climbs out of the folder is written under its last component only.
    EXPECT_EQ(text(u"SELECT group_concat(filename || ':' || isinner, ';') FROM (SELECT filename, isinner "
                   u"FROM xr_MailMessagePart WHERE message_id = :id ORDER BY isinner, id)"_s,
                   id),
              u"price.txt:0;evil.txt:0;own.txt:0;logo.png:1"_s);
    // Template files are written to a subfolder of temp named after the template's id.
    EXPECT_TRUE(QFile::exists(folder + u"/temp/Template1/evil.txt"_s));
    // Followed literally from temp/Template1, '../../evil.txt' would land in the test's folder,
    // which is why that place is checked.
    EXPECT_FALSE(QFile::exists(folder + u"/evil.txt"_s));

    const qint64 kept = email.ComposeTemplateMessage(u"ann@x.ru"_s, u"Mine"_s, 1, &macros, {}, false, false);
    EXPECT_EQ(text(u"SELECT messagesubject FROM xr_MailMessage WHERE id = :id"_s, kept), u"Mine"_s);

    // A template that is gone falls back to the account's signature.
    const qint64 signed_ = email.ComposeTemplateMessage(u"ann@x.ru"_s, {}, 99, nullptr, {}, false, false);
    // Template 99 does not exist, so Signature_id 2 supplies both the subject "Signed" and the
    // body.
    EXPECT_EQ(text(u"SELECT messagesubject || '|' || content FROM xr_MailMessage WHERE id = :id"_s, signed_),
              u"Signed|<HTML>Olga</HTML>"_s);
}

} // namespace
