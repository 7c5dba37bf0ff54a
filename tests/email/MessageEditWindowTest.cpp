// The message window over a small store, opened through the mail routines with a small viewer:
// where a store puts the message and which mark it gets, the recipients it takes from the fields,
// the macros, the refused store that keeps the window, the close question, the Send warnings, the
// pictures a body may carry, the priority strip and the recipient picker.
#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "EmailDataModule.h"
#include "EmailMessageEdit.h"
#include "HtmlEditor.h"
#include "MailWindowFactory.h"
#include "MailWindowRoutines.h"
#include "MessageEditStore.h"
#include "TestMessageViewer.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Runs the real window with a test viewer on a small store. Message boxes are answered from the
// answer field and their texts collected in boxes, so a test sets the answer before the action
// that asks and reads the texts after it.
class MessageEditWindowTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmEmail = &email;
        CurrentUserId = 7;
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker, EMailAddress1) VALUES (7, 'Olga', 1, 'olga@firm.ru');
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username, smtpserver,
  smtpport, isdefault) VALUES (3, 7, 'olga@firm.ru', 'Olga', 'pop', 110, 'olga', 'smtp', 25, 1),
  (4, 7, 'sales@firm.ru', 'Sales', 'pop', 110, 'sales', 'smtp', 25, 0);
)"_s);
        // The former answerer is kept, because TearDown has to put it back: this one captures the
        // fixture and must not be called after it is gone.
        previous =
            morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
                boxes << r.text;
                return answer;
            });
        viewerFolder = folder + u"/view/"_s;
        ProgramMailWindows().MakeEditor = []() -> IMessageEditorWindow * {
            return new TfrmEmailMessageEdit();
        };
        // Reads withViewer at each call, so a test can open its next window without a viewer by
        // changing the flag.
        ProgramMailWindows().MakeViewer = [this](QWidget *panel) -> IMessageContentFrame * {
            return withViewer ? new TestMessageViewer(panel, viewerFolder) : nullptr;
        };
        SetMailWindows(&ProgramMailWindows());
        // Starts with empty hooks, so no callback set earlier takes part in this test.
        MessageEditHost() = {};
    }
    void TearDown() override
    {
        // Collected first: a window takes its menus, top-level widgets too, along.
        QList<QPointer<TfrmEmailMessageEdit>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TfrmEmailMessageEdit *>(w))
                windows << window;
        // A window deleted earlier in this loop may have taken another along. Its QPointer is then
        // null, and deleting null does nothing.
        for (const auto &window : windows)
            delete window.data();
        MessageEditHost() = {};
        SetMailWindows(nullptr);
        ProgramMailWindows().MakeEditor = nullptr;
        ProgramMailWindows().MakeViewer = nullptr;
        morvane::controls::setMessageBoxAnswerer(previous);
        dmEmail = nullptr;
        dmConnection = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    qint64 store(int sysCode, int type, int mark, const QString &content = u"<HTML><BODY>Old</BODY></HTML>"_s,
                 qint64 account = 3, const std::vector<TMessageAttachment> &parts = {})
    {
        TMessageHeader h;
        h.Account_id = account;
        h.Group_id = email.GetSystemFolderId(sysCode);
        h.MessageType = type;
        h.Mark = mark;
        h.SenderName = u"Ann"_s;
        h.SenderAddress = u"ann@client.ru"_s;
        h.Subject = u"Prices"_s;
        h.Content = content;
        return email.SaveMessage(h, parts, {{1, u"olga@firm.ru"_s}}, {});
    }

    // Goes through OpenMessageEditor, as the program does, with no template and not modal. A
    // window opened this way frees itself once closed, so tests hold it in a QPointer.
    TfrmEmailMessageEdit *open(qint64 id, int mode, bool readOnly = false)
    {
        auto *window = dynamic_cast<TfrmEmailMessageEdit *>(OpenMessageEditor(id, 0, readOnly, mode, false));
        EXPECT_NE(window, nullptr);
        return window;
    }
    TestMessageViewer *viewer(TfrmEmailMessageEdit *window)
    {
        return static_cast<TestMessageViewer *>(window->Viewer());
    }
    // True once the window is gone; it frees itself after closing.
    static bool gone(const QPointer<TfrmEmailMessageEdit> &window)
    {
        // A widget released by deleteLater lives on until its delete event is handled. No event
        // loop runs between the steps of a test, so those events are delivered here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.isNull();
    }
    QVariant column(qint64 id, const QString &name)
    {
        // A column name can't be bound as a parameter, so it is joined into the text, while the id
        // is bound.
        return db().scalar(u"SELECT "_s + name + u" FROM xr_MailMessage WHERE id = :id"_s, {{u"id"_s, id}});
    }
    // Gives 0 for an empty table, as MAX is null there.
    qint64 newestId() { return db().scalar(u"SELECT MAX(id) FROM xr_MailMessage"_s).toLongLong(); }
    // Finds the folder through the message's group_id and returns its code, so a test can compare
    // with constants such as scOutgoing without knowing folder ids.
    int sysCodeOf(qint64 id)
    {
        return db()
            .scalar(u"SELECT SysCode FROM xr_MailGroup g JOIN xr_MailMessage m ON m.group_id = g.id "
                    u"WHERE m.id = :id"_s,
                    {{u"id"_s, id}})
            .toInt();
    }
    QString recipients(qint64 id)
    {
        QStringList out;
        const auto rows = db().query(u"SELECT recipttype, emailaddress FROM xr_MailMessageRecipient WHERE "
                                     u"mailmessage_id = :id ORDER BY id"_s,
                                     {{u"id"_s, id}});
        for (std::size_t i = 0; i < rows.rows.size(); ++i)
            out << rows.value(i, u"recipttype"_s).toString() + u':' +
                       rows.value(i, u"emailaddress"_s).toString();
        return out.join(u' ');
    }

    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    morvane::controls::MessageBoxAnswerer previous;
    int answer = mrOk;
    bool withViewer = true;
    QString viewerFolder;
};

TEST_F(MessageEditWindowTest, AStoreChoosesTheFolderAndTheMarkByDraftAndStoredMessage)
{
    struct Case
    {
        const char *name;
        int storedSysCode; // 0: a new message
        int storedMark;
        bool draft;
        int sysCode;
        int mark;
    };
    // Saving gives mark 1 whatever the mark was, and moves a sent message to the outgoing folder,
    // while a draft stays among the drafts. Sending puts the message into the outgoing folder and
    // maps the marks: 0, 1 and 2 become 0, 3 and 4 become 3, 5 and 6 become 5. An answer or a
    // forward thus keeps its kind through being saved and sent again.
    const std::vector<Case> cases{
        {"new draft", 0, 0, true, scDrafts, 1},
        {"draft again", scDrafts, 0, true, scDrafts, 1},
        {"queued, saved", scOutgoing, 0, true, scOutgoing, 1},
        {"sent, saved", scSent, 2, true, scOutgoing, 1},
        {"new, sent", 0, 0, false, scOutgoing, 0},
        {"stored 0", scOutgoing, 0, false, scOutgoing, 0},
        {"stored 1", scDrafts, 1, false, scOutgoing, 0},
        {"stored 2", scOutgoing, 2, false, scOutgoing, 0},
        {"stored 3", scOutgoing, 3, false, scOutgoing, 3},
        {"stored 4", scDrafts, 4, false, scOutgoing, 3},
        {"stored 5", scOutgoing, 5, false, scOutgoing, 5},
        {"stored 6", scOutgoing, 6, false, scOutgoing, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 stored = c.storedSysCode ? store(c.storedSysCode, mtOutgoing, c.storedMark) : 0;
        const qint64 before = count(u"SELECT COUNT(*) FROM xr_MailMessage"_s);
        QPointer<TfrmEmailMessageEdit> window = open(stored, emOpen);
        window->SetTo(u"bob@client.ru"_s);
        // A draft is stored by closing the window and answering Yes, a sent message by Send; both
        // ways end with the window gone.
        if (c.draft) {
            answer = mrYes;
            window->close();
        } else {
            window->Send();
        }
        ASSERT_TRUE(gone(window));
        const qint64 id = stored ? stored : newestId();
        // A stored message is rewritten under its own id, so the row count grows just for a new
        // one.
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), stored ? before : before + 1);
        EXPECT_EQ(sysCodeOf(id), c.sysCode);
        EXPECT_EQ(column(id, u"mark"_s).toInt(), c.mark);
        EXPECT_EQ(column(id, u"messagetype"_s).toInt(), 450);
    }
}

TEST_F(MessageEditWindowTest, SendTurnsCommasIntoSemicolonsAndStoresEachRecipientOnce)
{
    QPointer<TfrmEmailMessageEdit> window = open(0, emOpen);
    window->SetTo(u"ann@x.ru, bob@x.ru"_s);
    // Turning the comma into a semicolon leaves empty pieces behind the address. They are dropped
    // along with the blank in front, so one copy recipient remains; the blind copy field of blanks
    // gives none.
    window->SetCopy(u" cid@x.ru,;"_s);
    window->SetBlindCopy(u"  "_s);
    window->SetSubject(u"  Offer "_s);
    window->Send();
    ASSERT_TRUE(gone(window));
    const qint64 id = newestId();
    EXPECT_EQ(recipients(id), u"1:ann@x.ru 1:bob@x.ru 2:cid@x.ru"_s);
    // The message row repeats the addresses in one text, with a semicolon after the last one too.
    EXPECT_EQ(column(id, u"Recipients"_s).toString(), u"ann@x.ru;bob@x.ru;cid@x.ru;"_s);
    EXPECT_EQ(column(id, u"messagesubject"_s).toString(), u"Offer"_s);
    // No account was chosen, so the default account 3 supplies the sender's name and address.
    EXPECT_EQ(column(id, u"account_id"_s).toInt(), 3);
    EXPECT_EQ(column(id, u"sendername"_s).toString(), u"Olga"_s);
    EXPECT_EQ(column(id, u"senderaddress"_s).toString(), u"olga@firm.ru"_s);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(MessageEditWindowTest, ToAddrIsFilledOnlyForASingleRecipientAndARefusalKeepsTheWindow)
{
    struct Case
    {
        QString to;
        QString copy;
        bool stored;
    };
    // To and copy are counted together. One address in either field can fill #TOADDR#; two in To,
    // or one in each field, leave it without a single value and the store is refused.
    const std::vector<Case> cases{{u"ann@x.ru"_s, {}, true},
                                  {{}, u"ann@x.ru;"_s, true},
                                  {u"ann@x.ru; bob@x.ru"_s, {}, false},
                                  {u"ann@x.ru"_s, u"bob@x.ru"_s, false}};
    int refreshes = 0;
    // Counts the calls that tell the host about a stored message: one for a success, none for a
    // refusal.
    MessageEditHost().MessageStored = [&] { ++refreshes; };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.to + u'|' + c.copy).toStdString());
        boxes.clear();
        refreshes = 0;
        const qint64 before = count(u"SELECT COUNT(*) FROM xr_MailMessage"_s);
        QPointer<TfrmEmailMessageEdit> window = open(0, emOpen);
        viewer(window)->Editor->setPlainText(u"Dear #TOADDR#, about #SUBJ#"_s);
        window->SetSubject(u"Prices"_s);
        window->SetTo(c.to);
        window->SetCopy(c.copy);
        window->Send();
        if (c.stored) {
            ASSERT_TRUE(gone(window));
            EXPECT_TRUE(
                column(newestId(), u"content"_s).toString().contains(u"Dear ann@x.ru, about Prices"_s));
            EXPECT_EQ(refreshes, 1);
            continue;
        }
        EXPECT_EQ(
            boxes,
            QStringList{u"You must specify all macroses values. The macros #TOADDR# value not specified."_s});
        ASSERT_FALSE(gone(window));
        EXPECT_TRUE(window->isVisible());
        // The editor still holds the macros and not their values, although #SUBJ# could have been
        // filled. A later Send can therefore work them out again from corrected fields.
        EXPECT_EQ(viewer(window)->Editor->toPlainText(), u"Dear #TOADDR#, about #SUBJ#"_s);
        EXPECT_FALSE(window->SendRequested);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), before);
        EXPECT_EQ(refreshes, 0);
        // Answering No closes the kept window without storing a draft, and the default answer is
        // put back for the next case.
        answer = mrNo;
        window->close();
        ASSERT_TRUE(gone(window));
        answer = mrOk;
    }
}

TEST_F(MessageEditWindowTest, TheAnsweredMessageIsMarkedOnlyOnceTheAnswerIsStored)
{
    struct Case
    {
        int mode;
        int mark;
    };
    for (const Case &c : {Case{emReply, 4}, Case{emReplyAll, 4}, Case{emForward, 6}}) {
        SCOPED_TRACE(c.mode);
        boxes.clear();
        // The received message belongs to account 4, while 3 is the default, so the account chosen
        // for the answer shows where it came from.
        const qint64 received = store(scIncoming, mtIncoming, 1, u"<HTML><BODY>Old</BODY></HTML>"_s, 4);
        QPointer<TfrmEmailMessageEdit> window = open(received, c.mode);
        EXPECT_EQ(window->AccountId, c.mode == emForward ? 3 : 4); // a reply leaves from the answered account
        // A new cursor stands at the start of the document, so the text goes in front of the
        // quoted message. Its macro makes the first Send fail, because two recipients follow.
        QTextCursor cursor(viewer(window)->Editor->document());
        cursor.insertText(u"Hello #TOADDR# "_s);
        window->SetTo(u"ann@client.ru;boss@client.ru"_s);
        window->Send();
        ASSERT_EQ(boxes.size(), 1);
        ASSERT_FALSE(gone(window));
        // The refused answer must leave the received message's mark at 1. It changes after the
        // second Send, to 4 for a reply and 6 for a forward, while the answer itself gets 3 or 5.
        EXPECT_EQ(column(received, u"mark"_s).toInt(), 1);

        window->SetTo(u"ann@client.ru"_s);
        window->Send();
        ASSERT_TRUE(gone(window));
        EXPECT_EQ(column(received, u"mark"_s).toInt(), c.mark);
        const qint64 answerId = newestId();
        EXPECT_EQ(column(answerId, u"mark"_s).toInt(), c.mode == emForward ? 5 : 3);
        EXPECT_EQ(sysCodeOf(answerId), scOutgoing);
    }
}

TEST_F(MessageEditWindowTest, OnlyAnEditableWindowAsksBeforeClosing)
{
    const qint64 received = store(scIncoming, mtIncoming, 1);
    struct Case
    {
        const char *name;
        bool readOnly;
        bool viewer;
        int answer;
        bool asked;
        bool closed;
    };
    // The cases without a question are set to answer Yes. If the window asked after all, the
    // message would be stored, which the checks on boxes and folder are there to notice.
    const std::vector<Case> cases{
        {"editable, No", false, true, mrNo, true, true},
        {"editable, Cancel", false, true, mrCancel, true, false},
        {"read-only", true, true, mrYes, false, true},
        {"no viewer", false, false, mrYes, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        withViewer = c.viewer;
        answer = c.answer;
        const qint64 before = count(u"SELECT COUNT(*) FROM xr_MailMessage"_s);
        QPointer<TfrmEmailMessageEdit> window = open(received, emOpen, c.readOnly);
        // A window without a viewer has no body to send, so it is locked like a read-only one.
        EXPECT_EQ(window->actSend->isEnabled(), !c.readOnly && c.viewer);
        EXPECT_EQ(window->edtSubject->isReadOnly(), c.readOnly || !c.viewer);
        EXPECT_TRUE(window->actReply->isEnabled()); // a stored incoming message
        // The key goes to the subject field, where the user would be typing, and has to reach the
        // window from there.
        QTest::keyClick(window->edtSubject, Qt::Key_Escape);
        EXPECT_EQ(boxes.size(), c.asked ? 1 : 0);
        EXPECT_EQ(gone(window), c.closed);
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), before);
        EXPECT_EQ(column(received, u"group_id"_s).toLongLong(), email.GetSystemFolderId(scIncoming));
        // Removes the window that Cancel kept open. After the other cases the pointer is null and
        // nothing happens.
        delete window.data();
    }
}

TEST_F(MessageEditWindowTest, SendWarnsAndKeepsTheWindowWithoutAFileAnAccountOrARecipient)
{
    QFile kept(folder + u"/kept.txt"_s);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    struct Case
    {
        const char *name;
        QString to;
        bool account;
        QString file;
        QString box;
    };
    // The file case has no account either, yet expects the warning about the file, so that check
    // has to come before the one for the account. The first case holds nothing but separators,
    // which counts as no recipient.
    const std::vector<Case> cases{
        {"no recipient", u" ; , "_s, true, {}, u"Enter at least one recipient of the message."_s},
        {"empty fields", {}, true, {}, u"Enter at least one recipient of the message."_s},
        {"file gone", u"ann@x.ru"_s, false, u"/gone.txt"_s, u"File '%1/gone.txt' not exists."_s.arg(folder)},
        {"no account", u"ann@x.ru"_s, false, u"/kept.txt"_s,
         u"Choose the account the message is sent from."_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // The accounts stay deleted for the cases that follow, so those that need one come first.
        // OpenAccounts makes the module read the emptied table again.
        if (!c.account) {
            db().exec(u"DELETE FROM xr_MailAccount"_s);
            email.OpenAccounts();
        }
        QPointer<TfrmEmailMessageEdit> window = open(0, emOpen);
        window->SetTo(c.to);
        if (!c.file.isEmpty())
            viewer(window)->AddAttachment(folder + c.file, 0);
        window->Send();
        EXPECT_EQ(boxes, QStringList{c.box});
        EXPECT_FALSE(window->SendRequested);
        EXPECT_FALSE(gone(window));
        EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 0);
        delete window.data();
    }
}

TEST_F(MessageEditWindowTest, TheBodyCarriesInsertedPicturesAndItsOwnButNoOtherLocalFile)
{
    const auto picture = [&](const QString &name, Qt::GlobalColor color) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(color);
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    const QString own = picture(u"logo.png"_s, Qt::red);
    const QString secret = picture(u"secret.png"_s, Qt::blue);
    QDir().mkpath(folder + u"/other"_s);
    // Has the same file name as the message's own picture but lies in another folder, so a check
    // by name alone would let it through.
    const QString lookalike = picture(u"other/logo.png"_s, Qt::green);
    const QString inserted = picture(u"inserted.png"_s, Qt::yellow);
    // The body names its own picture by the content id of the stored part. The other two local
    // paths are plain text in the received message and have no part behind them.
    const qint64 received =
        store(scIncoming, mtIncoming, 0,
              u"<HTML><BODY><p>Logo <img src=\"cid:logo\"></p><p><img src=\"%1\"> <img src=\"%2\"> "
              u"<img src=\"https://example.org/x.png\"></p></BODY></HTML>"_s.arg(secret, lookalike),
              3, {{1, u"logo"_s, own, 0}});
    // Makes sure of the starting point: storing replaced the content id with the temporary
    // folder's placeholder, once, and gave neither foreign path that form.
    ASSERT_EQ(column(received, u"content"_s).toString().count(u"%%CRM_TEMP_PATH%%logo.png"_s), 1);

    QPointer<TfrmEmailMessageEdit> window = open(received, emForward);
    // Answers in place of the file dialog, which would otherwise wait for a user.
    viewer(window)->Editor->AskPictureFile = [&] { return inserted; };
    viewer(window)->Editor->moveCursor(QTextCursor::End);
    window->actPicture->trigger();
    window->SetTo(u"boss@firm.ru"_s);
    window->Send();
    ASSERT_TRUE(gone(window));

    const qint64 id = newestId();
    const auto parts =
        db().query(u"SELECT filename FROM xr_MailMessagePart WHERE message_id = :M AND isinner = 1 "
                   u"ORDER BY filename"_s,
                   {{u"M"_s, id}});
    QStringList names;
    for (std::size_t i = 0; i < parts.rows.size(); ++i)
        names << parts.value(i, u"filename"_s).toString();
    // Two inner parts leave with the forward: the picture the user inserted and the one that
    // belonged to the received message. The web picture stays a link in the text and gets no part.
    EXPECT_EQ(names, (QStringList{u"inserted.png"_s, u"logo.png"_s}));
    const QString content = column(id, u"content"_s).toString();
    EXPECT_TRUE(content.contains(u"%%CRM_TEMP_PATH%%logo.png"_s));
    EXPECT_TRUE(content.contains(u"%%CRM_TEMP_PATH%%inserted.png"_s));
    EXPECT_TRUE(content.contains(u"https://example.org/x.png"_s));
    EXPECT_FALSE(content.contains(u"secret"_s));
    EXPECT_FALSE(content.contains(u"other/logo"_s));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessagePart WHERE filename LIKE '%secret%'"_s), 0);
}

TEST_F(MessageEditWindowTest, ThePriorityStripAndTheCaptionFollowTheToggleAndTheSubject)
{
    QPointer<TfrmEmailMessageEdit> window = open(0, emOpen);
    EXPECT_FALSE(window->lblPriority->isVisible());
    EXPECT_EQ(window->windowTitle(), u"Message - Empty subject"_s);
    window->actHighPriority->trigger();
    EXPECT_TRUE(window->lblPriority->isVisible());
    EXPECT_EQ(window->lblPriority->text(), u"This message is high priority"_s);
    // Turning on low priority has to turn off high priority, and the strip changes its text
    // without disappearing.
    window->actLowPriority->trigger();
    EXPECT_FALSE(window->actHighPriority->isChecked());
    EXPECT_EQ(window->lblPriority->text(), u"This message is low priority"_s);
    window->edtSubject->setText(u"Offer"_s);
    EXPECT_EQ(window->windowTitle(), u"Message - Offer"_s);
    window->SetTo(u"ann@x.ru"_s);
    window->Send();
    ASSERT_TRUE(gone(window));
    // The toggle was last set to low, and that is stored as 5.
    EXPECT_EQ(column(newestId(), u"priority"_s).toInt(), 5);
}

TEST_F(MessageEditWindowTest, PickedContactsAddTheirFirstOrSecondAddressOnce)
{
    using Picked = std::vector<std::pair<QString, QString>>;
    struct Case
    {
        QString before;
        // An empty optional and an empty list are different answers: the first leaves the field as
        // it was, the second still adds the separator.
        std::optional<Picked> picked;
        QString after;
    };
    const std::vector<Case> cases{
        {{},
         Picked{{u"ann@x.ru"_s, u"ann2@x.ru"_s}, {{}, u"bob@x.ru"_s}, {u" "_s, {}}},
         u"ann@x.ru;bob@x.ru"_s},
        {u"ann@x.ru,"_s, Picked{{u"ANN@x.ru"_s, {}}, {u"cid@x.ru"_s, {}}}, u"ann@x.ru,;cid@x.ru"_s},
        {u"ann@x.ru"_s, Picked{}, u"ann@x.ru;"_s},
        {u"ann@x.ru"_s, std::nullopt, u"ann@x.ru"_s},
    };
    QPointer<TfrmEmailMessageEdit> window = open(0, emOpen);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.toStdString());
        MessageEditHost().PickContacts = [&] { return c.picked; };
        window->SetCopy(c.before);
        window->btnCopy->click();
        EXPECT_EQ(window->Copy(), c.after);
    }
}

TEST_F(MessageEditWindowTest, ReplyOpensASecondWindowAndTheSourcePageEditsTheBody)
{
    const qint64 received = store(scIncoming, mtIncoming, 1);
    // Opened read-only, as answering doesn't need the right to edit. The reply gets a window of
    // its own, and this one stays open.
    QPointer<TfrmEmailMessageEdit> window = open(received, emOpen, true);
    window->actReply->trigger();
    auto *reply = dynamic_cast<TfrmEmailMessageEdit *>(CurrentMessageEditor());
    ASSERT_NE(reply, nullptr);
    EXPECT_NE(reply, window.data());
    EXPECT_EQ(reply->Subject(), u"RE: Prices"_s);
    EXPECT_EQ(reply->To(), u"ann@client.ru"_s);
    EXPECT_FALSE(reply->actReply->isEnabled()); // not stored yet
    EXPECT_TRUE(window->isVisible());

    TestMessageViewer *v = viewer(reply);
    // Page 1 is the source text and page 0 the editor. Going to the source page fills it from the
    // body, and going back loads the edited text into the editor.
    reply->pcMessage->setCurrentIndex(1);
    EXPECT_EQ(v->Page, 1);
    EXPECT_TRUE(v->Source.contains(u"Source message"_s));
    v->Source = u"<html><body><p>Edited <b>here</b></p></body></html>"_s;
    reply->pcMessage->setCurrentIndex(0);
    EXPECT_EQ(v->Page, 0);
    EXPECT_EQ(v->Editor->toPlainText(), u"Edited here"_s);
    reply->pcMessage->setCurrentIndex(1);
    // Source made of blanks alone is a valid edit and empties the body, so the earlier text must
    // not come back.
    v->Source = u"   "_s;
    reply->pcMessage->setCurrentIndex(0);
    EXPECT_EQ(v->Editor->toPlainText(), QString());
    // Sent from the source page, its text is the body.
    reply->pcMessage->setCurrentIndex(1);
    v->Source = u"<html><body><p>From the source</p></body></html>"_s;
    // No page change happens before this call, so Send itself has to take over the source text.
    // Otherwise it would store the emptied body.
    reply->Send();
    EXPECT_TRUE(column(newestId(), u"content"_s).toString().contains(u"From the source"_s));
}

TEST_F(MessageEditWindowTest, TheNextWindowOpensWithTheToolbarsAndSizeTheLastOneLeft)
{
    answer = mrNo;
    QPointer<TfrmEmailMessageEdit> first = open(0, emOpen);
    first->barFormatting->hide();
    first->resize(700, 500);
    // Both changes are made on the open window and must be kept when it closes, since the next
    // window is a new object.
    first->close();
    ASSERT_TRUE(gone(first));
    QPointer<TfrmEmailMessageEdit> second = open(0, emOpen);
    EXPECT_TRUE(second->barFormatting->isHidden());
    EXPECT_FALSE(second->barGeneral->isHidden());
    EXPECT_EQ(second->size(), QSize(700, 500));
}

TEST_F(MessageEditWindowTest, AFirstWindowFitsTheScreen)
{
    answer = mrNo;
    QPointer<TfrmEmailMessageEdit> window = open(0, emOpen);
    const QRect room = window->screen()->availableGeometry();
    // On a wide screen the size checks below would pass without the window having been made
    // smaller, so the test insists on a narrow one.
    ASSERT_LT(room.width(), 1100); // the test screen is smaller than the window would be
    EXPECT_LE(window->frameGeometry().width(), room.width());
    EXPECT_LE(window->height(), room.height());
}

// As the composer runs it: the call returns once the window is closed, and the caller frees it.
TEST_F(MessageEditWindowTest, AModalWindowReturnsWhenClosedAndStaysForItsCallerToFree)
{
    const qint64 draft = store(scDrafts, mtOutgoing, 1);
    // Queued before the window opens, because OpenMessageEditor doesn't return while a modal
    // window is shown. The timer fires inside that wait, and Send closes the window and ends it.
    QTimer::singleShot(0, [] {
        auto *window = dynamic_cast<TfrmEmailMessageEdit *>(CurrentMessageEditor());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isModal());
        window->SetTo(u"ann@x.ru"_s);
        window->Send();
    });
    QPointer<TfrmEmailMessageEdit> window =
        dynamic_cast<TfrmEmailMessageEdit *>(OpenMessageEditor(draft, 0, false, emOpen, true));
    // Even after pending deletions are handled the window is still there, unlike one that isn't
    // modal, so the caller can read it and has to delete it.
    ASSERT_FALSE(gone(window));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(sysCodeOf(draft), scOutgoing);
    delete window.data();
    // Deleting the current window must also clear the routines' pointer to it.
    EXPECT_EQ(CurrentMessageEditor(), nullptr);
}

TEST_F(MessageEditWindowTest, TheAddressListsOfferOnlyWhatTheUserMayRead)
{
    // User 7 may read contacts 20 and 22 and company 30. Contact 21 has a right to write but not
    // to read, and company 31 has no right at all. Contact 22 lacks a first address, so its second
    // must still be offered.
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, EMailAddress1, EMailAddress2) VALUES (20, 'Ann', 'ann@x.ru', 'ann@home.ru'),
  (21, 'Bob', 'bob@x.ru', ''), (22, 'Cid', NULL, 'cid@x.ru');
INSERT INTO xr_Company (id, Name, EMailAddress) VALUES (30, 'Firm', 'desk@firm.ru'), (31, 'Rival', 'rival@x.ru');
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (20, 7, 1, 0), (21, 7, 0, 1),
  (22, 7, 1, 0);
INSERT INTO xr_admCompanyRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (30, 7, 1, 0);
)"_s);
    // Sorts the entries, so the comparison doesn't depend on the order of the list.
    const auto items = [](QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        out.sort();
        return out;
    };
    for (const bool administrator : {false, true}) {
        SCOPED_TRACE(administrator);
        CurrentUserIsAdmin = administrator;
        QPointer<TfrmEmailMessageEdit> window = open(0, emOpen);
        // Olga's own address is missing here because her contact has no row in the rights table.
        // An administrator gets it, as the rights aren't applied to him.
        const QStringList readable{u"ann@home.ru"_s, u"ann@x.ru"_s, u"cid@x.ru"_s, u"desk@firm.ru"_s};
        const QStringList all{u"ann@home.ru"_s,  u"ann@x.ru"_s,     u"bob@x.ru"_s,  u"cid@x.ru"_s,
                              u"desk@firm.ru"_s, u"olga@firm.ru"_s, u"rival@x.ru"_s};
        EXPECT_EQ(items(window->edtTo), administrator ? all : readable);
        EXPECT_EQ(items(window->edtBcc), items(window->edtTo));
        EXPECT_EQ(window->edtTo->maxVisibleItems(), 15);
        delete window.data();
    }
}

TEST_F(MessageEditWindowTest, AttachedFilesFromTheDialogLeaveWithTheMessage)
{
    QFile offer(folder + u"/offer.doc"_s);
    ASSERT_TRUE(offer.open(QIODevice::WriteOnly));
    offer.write("price list");
    offer.close();
    QPointer<TfrmEmailMessageEdit> window = open(0, emOpen);
    QStringList filters;
    QString title;
    QTimer picker;
    // The attach action waits inside the dialog, so a repeating timer works from within that wait.
    // It looks for the active dialog every 10 milliseconds and does nothing until there is one.
    QObject::connect(&picker, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            filters = dialog->nameFilters();
            title = dialog->windowTitle();
            // Typed into the name field: selectFile() leaves that field alone once it has focus.
            dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(folder + u"/offer.doc"_s);
            // QFileDialog makes accept protected, while QDialog has it public. The call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
        }
    });
    picker.start(10);
    window->actAttach->trigger();
    picker.stop();
    EXPECT_EQ(title, u"Attach files"_s);
    EXPECT_EQ(filters, (QStringList{u"All files (*)"_s, u"Microsoft Office files (*.doc *.xls *.ppt)"_s}));
    ASSERT_EQ(viewer(window)->Files.size(), 1u);
    // Zero marks a file that isn't stored with a message yet.
    EXPECT_EQ(viewer(window)->Files[0].StoredId, 0);
    window->SetTo(u"ann@x.ru"_s);
    window->Send();
    ASSERT_TRUE(gone(window));
    const qint64 id = newestId();
    EXPECT_EQ(column(id, u"files"_s).toInt(), 1);
    // The text "price list" is 10 bytes long, and that is the size recorded beside the bare file
    // name, without its folder.
    EXPECT_EQ(
        db().scalar(u"SELECT filename || '|' || FileSize FROM xr_MailMessagePart WHERE message_id = :M AND "
                    u"isinner = 0"_s,
                    {{u"M"_s, id}})
            .toString(),
        u"offer.doc|10"_s);
}

TEST_F(MessageEditWindowTest, TheFormatToolbarFollowsTheCaretAndFormatsTheSelection)
{
    QPointer<TfrmEmailMessageEdit> window = open(0, emOpen);
    THtmlEditor *editor = viewer(window)->Editor;
    editor->setHtml(u"<p>plain <b>bold</b></p><p align=center>mid</p>"_s);
    // Selects the word, or puts the caret behind its first letter. A caret takes its format from
    // the character before it, so at the very start of "bold" it would still report the plain
    // text.
    const auto caretAt = [&](const QString &word, bool select) {
        QTextCursor cursor = editor->document()->find(word);
        if (!select)
            cursor.setPosition(cursor.selectionStart() + 1);
        editor->setTextCursor(cursor);
    };
    caretAt(u"bold"_s, false);
    EXPECT_TRUE(window->actBold->isChecked());
    EXPECT_TRUE(window->actJustifyLeft->isChecked());
    EXPECT_FALSE(window->actCut->isEnabled());
    caretAt(u"mid"_s, false);
    EXPECT_FALSE(window->actBold->isChecked());
    EXPECT_TRUE(window->actJustifyCenter->isChecked());
    EXPECT_FALSE(window->actJustifyLeft->isChecked());

    caretAt(u"plain"_s, true);
    EXPECT_TRUE(window->actCut->isEnabled());
    EXPECT_TRUE(window->actCopy->isEnabled());
    window->actItalic->trigger();
    // Emits the signal that a user's choice would send, since setting the text from code doesn't
    // emit it. Size 5 of the HTML scale becomes 18 points in the check below.
    window->cbFontSize->textActivated(u"5"_s);
    window->btnFontColor->menu()->actions().at(0)->trigger(); // (auto)
    const QTextCharFormat format = editor->document()->find(u"plain"_s).charFormat();
    EXPECT_TRUE(format.fontItalic());
    EXPECT_EQ(format.fontPointSize(), 18);
    EXPECT_EQ(format.foreground().color().name(), u"#000000"_s);
    // Moves away and back, so the box must follow the caret: untouched text shows 3, and the word
    // just changed shows 5.
    caretAt(u"mid"_s, false);
    EXPECT_EQ(window->cbFontSize->currentText(), u"3"_s);
    caretAt(u"plain"_s, false);
    EXPECT_EQ(window->cbFontSize->currentText(), u"5"_s);
    EXPECT_TRUE(window->actItalic->isChecked());
}

TEST_F(MessageEditWindowTest, ANewMessageKeepsTheSignaturePicturesOfATemplateItSees)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    db().exec(u"INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (8, 'Pavel', 1)"_s);
    // Both templates are private. The first belongs to the signed-in user 7, the second to user 8,
    // so the user sees just one of them.
    db().exec(u"INSERT INTO xr_MailMessageTemplate (id, Name, Owner_id, IsPrivate) VALUES (4, 'Sign', 7, 1), "
              u"(5, 'Other', 8, 1)"_s);
    // Writes the same bytes to a template's part and to a file, because the body refers to a
    // picture by its path while the part ties it to a template.
    const auto picture = [&](const QString &name, int templateId, const QByteArray &bytes) {
        db().exec(
            u"INSERT INTO xr_MailMessageTemplatePart (Template_id, FileName, FileContent, IsInner, FileSize) "
            u"VALUES (:T, :N, :C, 1, :S)"_s,
            {{u"T"_s, templateId}, {u"N"_s, name}, {u"C"_s, bytes}, {u"S"_s, qint64(bytes.size())}});
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const QString own = picture(u"sign.png"_s, 4, png);
    // Another colour gives other bytes, so the two pictures can't be taken for each other by
    // content.
    image.fill(Qt::blue);
    QByteArray other;
    QBuffer otherBuffer(&other);
    otherBuffer.open(QIODevice::WriteOnly);
    image.save(&otherBuffer, "PNG");
    const QString foreign = picture(u"private.png"_s, 5, other);

    QPointer<TfrmEmailMessageEdit> window = open(0, emOpen);
    viewer(window)->Editor->setHtml(u"<p>Olga <img src=\"%1\"> <img src=\"%2\"></p>"_s.arg(own, foreign));
    window->SetTo(u"ann@x.ru"_s);
    window->Send();
    ASSERT_TRUE(gone(window));
    const qint64 id = newestId();
    // Joins the names of all parts into one text, so a second picture, inner or not, would show up
    // here.
    EXPECT_EQ(db().scalar(u"SELECT group_concat(filename) FROM xr_MailMessagePart WHERE message_id = :M"_s,
                          {{u"M"_s, id}})
                  .toString(),
              u"sign.png"_s);
    EXPECT_FALSE(column(id, u"content"_s).toString().contains(u"private"_s));
}

TEST_F(MessageEditWindowTest, SaveWritesTheBodyToAFileAndPrintGoesToTheViewerWithoutStoring)
{
    const qint64 received = store(scIncoming, mtIncoming, 1, u"<HTML><BODY>Old prices</BODY></HTML>"_s);
    QPointer<TfrmEmailMessageEdit> window = open(received, emOpen, true);
    EXPECT_TRUE(window->actSave->isEnabled());
    EXPECT_TRUE(window->actPrint->isEnabled());
    // Supplies the path in place of the save dialog.
    viewer(window)->Editor->AskSaveFile = [&] { return folder + u"/body.html"_s; };
    window->actSave->trigger();
    window->actPrint->trigger();
    QFile saved(folder + u"/body.html"_s);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("Old prices"));
    EXPECT_EQ(viewer(window)->Prints, 1);
    // Saving to a file and printing leave the database alone: there is still one message and its
    // mark is unchanged.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 1);
    EXPECT_EQ(column(received, u"mark"_s).toInt(), 1);
}

} // namespace
