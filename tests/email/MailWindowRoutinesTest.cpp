// The routines that open and fill the message window and the viewer, on windows that record what
// they are given: open, reply, reply to all and forward with the quoted header, and the viewer.
#include "MailWindowRoutines.h"
#include "AdminDataModule.h"
#include "AutoAnswer.h"
#include "DataModuleTestSupport.h"
#include "EmailDataModule.h"
#include "MailWindowFactory.h"
#include "MessageEditorHost.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Keeps what the routines pass to a viewer in public fields that a test reads afterwards. Nothing
// is drawn or loaded: the body comes from StoredBody.
class RecordingViewer : public IMessageContentFrame
{
public:
    void SetReadOnly(bool readOnly) override { ReadOnly = readOnly; }
    void SetOwnerWindow(IMessageEditorWindow *window) override { Owner = window; }
    void ShowContentPage() override { ++ContentPages; }
    // Leaves two attachments with the stored ids 12 and 13, so a test can tell a reply that clears
    // the list from a forward that resets the ids.
    void ShowMessage(qint64 messageId, QWidget *, bool withFiles) override
    {
        Shown = messageId;
        WithFiles = withFiles;
        Body = StoredBody;
        Attachments = {u"12"_s, u"13"_s};
    }
    void ShowTemplate(qint64 templateId) override { Template = templateId; }
    QString BodyHtml() const override { return Body; }
    void SetBodyHtml(const QString &html) override { Body = html; }
    void ClearAttachments() override { Attachments.clear(); }
    int AttachmentCount() const override { return int(Attachments.size()); }
    void SetAttachmentStoredId(int index, const QString &id) override { Attachments[index] = id; }

    bool ReadOnly = false;
    IMessageEditorWindow *Owner = nullptr;
    int ContentPages = 0;
    // Starts at -1, so a ShowMessage call with id 0 differs from no call.
    qint64 Shown = -1;
    bool WithFiles = false;
    qint64 Template = 0;
    QString Body;
    QString StoredBody;
    QStringList Attachments;
};

// Holds the window's fields as plain strings and notes how it was shown. ShowWindow returns at
// once even when modal, so a test can check the result right after opening.
class RecordingEditor : public IMessageEditorWindow
{
public:
    TMessageEditorState &State() override { return state; }
    QString To() const override { return to; }
    QString Copy() const override { return copy; }
    QString BlindCopy() const override { return bcc; }
    void SetTo(const QString &t) override { to = t; }
    void SetCopy(const QString &t) override { copy = t; }
    void SetBlindCopy(const QString &t) override { bcc = t; }
    void SetSubject(const QString &t) override { subject = t; }
    void SetPriority(int p) override { priority = p; }
    QWidget *MessagePanel() override { return &panel; }
    // Returns the pointer by reference, so the routine that makes the viewer can put it into the
    // window; the tests read it back from there.
    IMessageContentFrame *&Viewer() override { return viewer; }
    void ShowWindow(bool m) override
    {
        shown = true;
        modal = m;
    }

    TMessageEditorState state;
    QString to, copy, bcc, subject;
    int priority = 3;
    QWidget panel;
    IMessageContentFrame *viewer = nullptr;
    bool shown = false, modal = false;
};

// Owns each window and viewer it makes through unique_ptr, so the raw pointers it hands out stay
// valid while the vectors grow and until the fixture is destroyed.
class RecordingWindows : public IMailWindowFactory
{
public:
    IMessageEditorWindow *CreateMessageEditor() override
    {
        editors.push_back(std::make_unique<RecordingEditor>());
        return editors.back().get();
    }
    // The body is copied at creation, so a test has to set storedBody before it opens a window.
    IMessageContentFrame *CreateContentFrame(QWidget *panel) override
    {
        viewers.push_back(std::make_unique<RecordingViewer>());
        viewers.back()->StoredBody = storedBody;
        panels.push_back(panel);
        return viewers.back().get();
    }
    // Compares panel addresses. A panel that belongs to none of the windows gives null.
    IMessageEditorWindow *EditorOfPanel(QWidget *panel) override
    {
        for (const auto &e : editors)
            if (e->MessagePanel() == panel)
                return e.get();
        return nullptr;
    }
    std::vector<std::unique_ptr<RecordingEditor>> editors;
    std::vector<std::unique_ptr<RecordingViewer>> viewers;
    std::vector<QWidget *> panels;
    QString storedBody = u"<p>Hello</p>"_s;
};

class MailWindowRoutinesTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmEmail = &email;
        SetMailWindows(&windows);
        CurrentUserId = 7;
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (7, 'Olga', 1), (8, 'Pavel', 1);
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username, smtpserver,
  smtpport) VALUES (3, 7, 'olga@firm.ru', 'Olga', 'pop', 110, 'olga', 'smtp', 25);
INSERT INTO xr_MailMessageTemplate (id, Name, Subject, Content, Owner_id) VALUES (4, 'Offer', 'Our offer', '', 7);
)"_s);
        // Carries all three recipient types, 1 for To, 2 for copy and 3 for blind copy, along with
        // characters that need escaping in HTML (<, &) or in a mailto address (+). Priority 1
        // differs from the recorder's initial 3, so the test sees that it was passed on.
        message = store(
            7, u"Ann <& co>"_s, u"ann+sales@client.ru"_s, u"Prices <b>now</b>"_s, 1,
            {{1, u"olga@firm.ru"_s}, {1, u"desk@firm.ru"_s}, {2, u"boss@firm.ru"_s}, {3, u"arch@firm.ru"_s}});
        // The counterpart with a single To address, for the cases where there is no copy to join.
        noCopy = store(7, u"Bob"_s, u"bob@client.ru"_s, u"Hi"_s, 5, {{1, u"olga@firm.ru"_s}});
    }
    void TearDown() override
    {
        // The factory is a member of this fixture, so the routines must let go of it before it is
        // destroyed.
        SetMailWindows(nullptr);
        dmEmail = nullptr;
        dmConnection = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    // Saves a received message as the given owner and then restores the signed-in user. Storing
    // for 8 while 7 is signed in gives a message that the current user doesn't own.
    qint64 store(int owner, const QString &name, const QString &address, const QString &subject, int priority,
                 const std::vector<TMailRecipient> &recipients)
    {
        const int user = CurrentUserId;
        CurrentUserId = owner;
        TMessageHeader h;
        h.MessageDate = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 5));
        h.Account_id = 3;
        h.Group_id = email.GetSystemFolderId(scIncoming);
        h.MessageType = mtIncoming;
        h.Priority = priority;
        h.SenderName = name;
        h.SenderAddress = address;
        h.Subject = subject;
        h.Content = u"<HTML><BODY>x</BODY></HTML>"_s;
        const qint64 id = email.SaveMessage(h, {}, recipients, {});
        CurrentUserId = user;
        return id;
    }

    // Opens without a template, editable and not modal, and checks that the new window became the
    // current one. The pointer belongs to windows and must not be deleted.
    RecordingEditor *open(qint64 id, int mode)
    {
        OpenMessageEditor(id, 0, false, mode, false);
        auto *editor = windows.editors.back().get();
        EXPECT_EQ(CurrentMessageEditor(), editor);
        EXPECT_TRUE(editor->shown);
        return editor;
    }
    RecordingViewer *viewer(RecordingEditor *editor)
    {
        // The cast holds because RecordingWindows makes nothing but RecordingViewer frames.
        return static_cast<RecordingViewer *>(editor->viewer);
    }

    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    RecordingWindows windows;
    qint64 message = 0, noCopy = 0;
};

// Opening is the one mode here that keeps the stored id: the three recipient types go back to
// their own fields, joined by semicolons, and the subject gets no prefix.
TEST_F(MailWindowRoutinesTest, OpeningAStoredMessageFillsItsRecipientsAndKeepsItsId)
{
    RecordingEditor *e = open(message, emOpen);
    EXPECT_EQ(e->to, u"olga@firm.ru;desk@firm.ru"_s);
    EXPECT_EQ(e->copy, u"boss@firm.ru"_s);
    EXPECT_EQ(e->bcc, u"arch@firm.ru"_s);
    EXPECT_EQ(e->subject, u"Prices <b>now</b>"_s);
    EXPECT_EQ(e->priority, 1);
    EXPECT_TRUE(e->state.OpenedStored);
    EXPECT_EQ(e->state.StoredMessageId, message);
    EXPECT_EQ(e->state.SourceMessageId, message);
    EXPECT_EQ(e->state.MessageType, 462);
    EXPECT_EQ(e->state.StoredFolderId, email.GetSystemFolderId(scIncoming));
    EXPECT_EQ(viewer(e)->Shown, message);
    EXPECT_EQ(viewer(e)->Owner, e);
    EXPECT_EQ(windows.panels.back(), &e->panel);
}

TEST_F(MailWindowRoutinesTest, AReplyAnswersTheSenderAndReplyToAllAddsTheCopies)
{
    struct Case
    {
        // Points at a fixture field, so the table can name a message by its variable.
        qint64 *id;
        int mode;
        QString to;
    };
    const std::vector<Case> cases{{&message, emReply, u"ann+sales@client.ru"_s},
                                  {&message, emReplyAll, u"ann+sales@client.ru;boss@firm.ru"_s},
                                  {&noCopy, emReplyAll, u"bob@client.ru"_s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        RecordingEditor *e = open(*c.id, c.mode);
        EXPECT_EQ(e->to, c.to);
        EXPECT_TRUE(e->copy.isEmpty());
        EXPECT_TRUE(e->bcc.isEmpty());
        EXPECT_EQ(e->state.Mark, 3);
        // Zero means that the answer isn't stored yet, so it stays apart from the message it
        // answers.
        EXPECT_EQ(e->state.StoredMessageId, 0);
        EXPECT_EQ(e->state.PreselectAccountId, 3);
        EXPECT_FALSE(viewer(e)->ReadOnly);
        // The viewer had put two files in when it showed the message, so an empty list proves that
        // the reply removed them.
        EXPECT_TRUE(viewer(e)->Attachments.isEmpty());
        EXPECT_TRUE(e->subject.startsWith(u"RE: "_s));
    }
}

TEST_F(MailWindowRoutinesTest, TheQuotedHeaderEscapesItsTextsAndShowsToAndCopy)
{
    windows.storedBody = u"<p>Hello</p>"_s;
    RecordingEditor *e = open(message, emReply);
    // The whole text is compared, so order and line breaks count too. The plus sign becomes %2B in
    // the link target but stays readable in the link text, and the To line joins To and copy
    // addresses while leaving out the blind copy.
    EXPECT_EQ(viewer(e)->Body,
              u"<br><br>----- Source message -----<br>From: Ann &lt;&amp; co&gt; [<a "
              u"href=\"mailto:ann%2Bsales@client.ru\">ann+sales@client.ru</a>]<br>Received: 02.03.2026 "
              u"09:30:05<br>"
              u"To: olga@firm.ru;desk@firm.ru;boss@firm.ru<br>Subject: Prices &lt;b&gt;now&lt;/b&gt;<br><br>"
              u"<p>Hello</p>"_s);
    RecordingEditor *onlyTo = open(noCopy, emReply);
    // With no copy, the line break follows the address directly, without a separator in between.
    EXPECT_TRUE(viewer(onlyTo)->Body.contains(u"<br>To: olga@firm.ru<br>"_s));
}

TEST_F(MailWindowRoutinesTest, AForwardHasNoRecipientsAndSendsTheFilesAsNewOnes)
{
    RecordingEditor *e = open(message, emForward);
    EXPECT_TRUE(e->to.isEmpty());
    EXPECT_TRUE(e->copy.isEmpty());
    EXPECT_TRUE(e->bcc.isEmpty());
    EXPECT_EQ(e->subject, u"FW: Prices <b>now</b>"_s);
    EXPECT_EQ(e->state.Mark, 5);
    EXPECT_TRUE(viewer(e)->WithFiles);
    // The viewer had given the files the ids 12 and 13. Zero in their place marks them as files
    // that don't belong to a stored message yet.
    EXPECT_EQ(viewer(e)->Attachments, (QStringList{u"0"_s, u"0"_s}));
    // The header still names the message's own recipients.
    EXPECT_TRUE(viewer(e)->Body.contains(u"To: olga@firm.ru;desk@firm.ru;boss@firm.ru<br>"_s));
}

TEST_F(MailWindowRoutinesTest, AnAnswerNeverCarriesALocalFileOfTheReceivedBody)
{
    // Three local references in different spellings: a plain one, one whose first letter is a
    // character entity, and one in a style with a blank and capitals. The web link contains
    // "file:" in its path and has to survive.
    windows.storedBody =
        u"<img src=\"file:///etc/passwd\"><img SRC='&#102;ile:/home/u/.ssh/id'>"
        u"<div style=\"background:url( FILE:///x.png)\"><a href=\"https://x.ru/file:y\">k</a>"_s;
    RecordingEditor *e = open(message, emReply);
    const QString body = viewer(e)->Body;
    // Searches with the slash, because the kept link contains "file:y" and would match a search
    // for "file:" alone.
    EXPECT_FALSE(body.contains(u"file:/"_s, Qt::CaseInsensitive)) << body.toStdString();
    EXPECT_EQ(body.count(u"about:blank"_s), 3) << body.toStdString();
    EXPECT_FALSE(body.contains(u"&#102;ile"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"<a href=\"https://x.ru/file:y\">k</a>"_s)) << body.toStdString();
}

TEST_F(MailWindowRoutinesTest, ANewMessageTakesTheTemplateAndAnotherUsersMessageOpensEmpty)
{
    // Id 0 asks for a new message and 4 names the template, whose subject and id must reach the
    // window and the viewer.
    OpenMessageEditor(0, 4, false, emOpen, true);
    RecordingEditor *e = windows.editors.back().get();
    EXPECT_EQ(e->subject, u"Our offer"_s);
    EXPECT_EQ(viewer(e)->Template, 4);
    EXPECT_EQ(e->state.MessageType, 450);
    EXPECT_EQ(e->state.StoredFolderId, -1);
    EXPECT_TRUE(e->modal);

    // Stored as user 8 while 7 stays signed in. The window still opens, but it shows neither
    // subject nor recipients and knows no folder, like a new message.
    const qint64 pavels = store(8, u"Secret"_s, u"s@x.ru"_s, u"Salary"_s, 3, {{1, u"pavel@firm.ru"_s}});
    RecordingEditor *other = open(pavels, emOpen);
    EXPECT_TRUE(other->subject.isEmpty());
    EXPECT_TRUE(other->to.isEmpty());
    EXPECT_EQ(other->state.StoredFolderId, -1);
}

TEST_F(MailWindowRoutinesTest, ShowMessageContentMakesTheViewerOnceAndRefocusesTheGrid)
{
    QWidget panel, grid;
    IMessageContentFrame *frame = nullptr;
    ShowMessageContent(frame, &grid, &panel, false, true, message);
    ASSERT_NE(frame, nullptr);
    // The frame is passed in again, no longer null, so this call must reuse it: one viewer exists,
    // it showed its content page twice and it now holds the second message.
    ShowMessageContent(frame, &grid, &panel, true, true, noCopy);
    ASSERT_EQ(windows.viewers.size(), 1u);
    auto *v = windows.viewers.front().get();
    EXPECT_TRUE(v->ReadOnly);
    // The panel isn't part of a message window, so the viewer has no owner.
    EXPECT_EQ(v->Owner, nullptr);
    EXPECT_EQ(v->ContentPages, 2);
    EXPECT_EQ(v->Shown, noCopy);
    EXPECT_TRUE(v->WithFiles);
}

// A message window is a widget; its viewer's panel lies somewhere inside it.
class WidgetEditor : public QWidget, public RecordingEditor
{
};

TEST(MailWindowFactoryTest, MakesWhatItsMakersGiveAndFindsTheWindowAboveAPanel)
{
    TMailWindowFactory factory;
    // A factory whose makers aren't set yet answers null instead of calling an empty function.
    EXPECT_EQ(factory.CreateMessageEditor(), nullptr);
    QWidget loose;
    EXPECT_EQ(factory.CreateContentFrame(&loose), nullptr);

    WidgetEditor window;
    // Puts a plain widget between the window and the panel, so the lookup has to climb more than
    // one parent. Both widgets are freed by the window.
    auto *inner = new QWidget(&window);
    auto *panel = new QWidget(inner);
    RecordingViewer viewer;
    QWidget *given = nullptr;
    factory.MakeEditor = [&window]() -> IMessageEditorWindow * { return &window; };
    factory.MakeViewer = [&](QWidget *p) -> IMessageContentFrame * {
        given = p;
        return &viewer;
    };
    EXPECT_EQ(factory.CreateMessageEditor(), &window);
    EXPECT_EQ(factory.CreateContentFrame(panel), &viewer);
    EXPECT_EQ(given, panel);
    EXPECT_EQ(factory.EditorOfPanel(panel), &window);
    EXPECT_EQ(factory.EditorOfPanel(&loose), nullptr);
}

} // namespace
