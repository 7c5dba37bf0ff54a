// The e-mail section offscreen on a small mail store: which messages the list shows, the filter
// kept inside the folder, deleting and moving messages and folders, the folder rules, replies,
// the warning strip, the refresh message, the buttons and the sender added to contacts.
#include "EmailFrame.h"

#include "AdminDataModule.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "DictionaryTemplate.h"
#include "EditTemplate.h"
#include "EmailDataModule.h"
#include "EmailFilterFrame.h"
#include "Field.h"
#include "FilterBuilder.h"
#include "InterfaceTexts.h"
#include "LocalizedDialogs.h"
#include "MailWindowRoutines.h"
#include "MessageEditorHost.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
namespace flt = morvane::filter;

namespace {

// Message windows that only note what they were opened with.
class NotedEditor : public IMessageEditorWindow
{
public:
    TMessageEditorState &State() override { return state; }
    QString To() const override { return to; }
    QString Copy() const override { return copy; }
    QString BlindCopy() const override { return {}; }
    void SetTo(const QString &t) override { to = t; }
    void SetCopy(const QString &t) override { copy = t; }
    void SetBlindCopy(const QString &) override {}
    void SetSubject(const QString &t) override { subject = t; }
    void SetPriority(int) override {}
    QWidget *MessagePanel() override { return nullptr; }
    // Handed out by reference, so the code that opens a message can put its viewer into the
    // window. The read-only test then finds that viewer in the field.
    IMessageContentFrame *&Viewer() override { return viewer; }
    void ShowWindow(bool) override {}

    TMessageEditorState state;
    QString to, copy, subject;
    IMessageContentFrame *viewer = nullptr;
};

// A viewer that notes whether it was made read-only.
class NotedViewer : public IMessageContentFrame
{
public:
    void SetReadOnly(bool on) override { readOnly = on; }
    void SetOwnerWindow(IMessageEditorWindow *) override {}
    void ShowContentPage() override {}
    void ShowMessage(qint64 id, QWidget *, bool) override { shown = id; }
    void ShowTemplate(qint64) override {}
    QString BodyHtml() const override { return {}; }
    void SetBodyHtml(const QString &) override {}
    void ClearAttachments() override {}
    int AttachmentCount() const override { return 0; }
    void SetAttachmentStoredId(int, const QString &) override {}
    void Print() override { ++prints; }

    bool readOnly = false;
    // Stays at -1 until a message is shown, so a stored id found here proves that ShowMessage was
    // called.
    qint64 shown = -1;
    int prints = 0;
};

// Creates the noted windows and viewers and keeps owning them, while callers get plain pointers.
// Nothing is removed from the two vectors, so a test can still look at back() after the section
// has finished with the object.
class NotedWindows : public IMailWindowFactory
{
public:
    IMessageEditorWindow *CreateMessageEditor() override
    {
        editors.push_back(std::make_unique<NotedEditor>());
        return editors.back().get();
    }
    IMessageContentFrame *CreateContentFrame(QWidget *) override
    {
        viewers.push_back(std::make_unique<NotedViewer>());
        return viewers.back().get();
    }
    IMessageEditorWindow *EditorOfPanel(QWidget *) override { return nullptr; }
    std::vector<std::unique_ptr<NotedEditor>> editors;
    std::vector<std::unique_ptr<NotedViewer>> viewers;
};

// Answers the next modal dialog once it is up.
void whenModal(std::function<void(QWidget &)> act)
{
    // A modal dialog keeps its caller waiting in a nested event loop, so the answer has to come
    // from a timer started before the call that opens the dialog. The timer has no parent and
    // disposes of itself.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            // The timer stops before act runs, so events processed inside act cannot answer twice.
            // Deletion is deferred because this lambda belongs to the timer's connection and is
            // still running.
            timer->stop();
            timer->deleteLater();
            act(*dialog);
        }
    });
    timer->start(5);
}

bool pollFor(const std::function<bool()> &done)
{
    // Posted refreshes may come late on a loaded machine.
    return morvane::test::waitFor(done, 30000);
}

// Gives each test a small mail store with Olga, contact 7, as the current user and Pavel, contact
// 8, as the other one. A test usually stores its messages first and then calls openSection, which
// loads them. Questions are answered from answer and their texts pile up in boxes, so a test can
// check how often it was asked as well as the wording.
class EmailSection : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // These four globals point at members of the fixture. TearDown sets them back to null once
        // the frame is gone, so none of them is left pointing into a destroyed fixture.
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmEmail = &email;
        SetMailWindows(&windows);
        // Replaces real message boxes, which would wait for a person. The answer is read at the
        // moment of the question, so a test can switch between mrNo and mrYes from one call to the
        // next.
        morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return answer;
        });
        CurrentUserId = 7;
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (7, 'Olga', 1), (8, 'Pavel', 1);
INSERT INTO xr_Company (id, Name) VALUES (30, 'Acme');
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username, smtpserver,
  smtpport) VALUES (3, 7, 'olga@firm.ru', 'Olga', 'pop', 110, 'olga', 'smtp', 25),
  (4, 8, 'pavel@firm.ru', 'Pavel', 'pop', 110, 'pavel', 'smtp', 25);
)"_s);
        // The ids of system folders are looked up, not assumed. The lookup must come before the
        // insert below, which hangs folder 100 under the incoming folder.
        incoming = email.GetSystemFolderId(scIncoming);
        deleted = email.GetSystemFolderId(scDeleted);
        // Folder 101 lies in 100 and 100 in incoming. The chain gives the tests a parent, a child
        // and a grandparent to move and delete.
        db().exec(u"INSERT INTO xr_mailgroup (id, Parent_id, Name, IsPrivate, Owner_id, SysCode) VALUES "
                  u"(100, :p, 'Clients', 1, 7, 330), (101, 100, 'Key clients', 1, 7, 330)"_s,
                  {{u"p"_s, incoming}});
    }
    void TearDown() override
    {
        // The frame was built with the host as its parent. It must go first, since destroying the
        // host would delete the frame as its child and the unique_ptr would then delete it again.
        frame.reset();
        host.reset();
        SetMailWindows(nullptr);
        dmEmail = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        // The flag is global and some tests turn it on, so it is reset here to keep the next test
        // an ordinary user.
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // Saves one message and returns its id. A folder of -1 stands for the incoming folder, because
    // a default argument cannot name a non-static member. The current user is switched to the
    // owner around SaveMessage and put back before returning, so a test can store Pavel's mail and
    // carry on as Olga.
    qint64 store(const QString &subject, qint64 folder = -1, int owner = 7, int type = mtIncoming,
                 int mark = 0, const std::vector<TMailRecipient> &recipients = {{1, u"olga@firm.ru"_s}})
    {
        const int user = CurrentUserId;
        CurrentUserId = owner;
        TMessageHeader h;
        // Each message is dated a minute after the one before: the first at 9:01, the second at
        // 9:02. Dates therefore differ and follow the order of storing.
        h.MessageDate = QDateTime(QDate(2026, 3, 2), QTime(9, 0)).addSecs(60 * ++stored);
        h.Account_id = owner == 7 ? 3 : 4;
        h.Group_id = folder < 0 ? incoming : folder;
        h.MessageType = type;
        h.Mark = mark;
        h.SenderName = u"Ann"_s;
        h.SenderAddress = u"ann@client.ru"_s;
        h.Subject = subject;
        h.Content = u"<HTML><BODY>x</BODY></HTML>"_s;
        const qint64 id = email.SaveMessage(h, {}, recipients, {});
        CurrentUserId = user;
        return id;
    }

    // The section as the program opens it, on the incoming folder.
    void openSection()
    {
        // Tests that loop call this method repeatedly. The old frame goes before the host is
        // replaced, for the same parent and child reason as in TearDown.
        frame.reset();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        // The shared data sets are opened again on each call, before the frame is built, so rows
        // changed since the last call are taken into account.
        email.OpenFolders();
        email.OpenAccounts();
        email.OpenTemplates();
        frame = std::make_unique<TfmEmail>(host.get(), new TfmEmailFilter(nullptr, &db()));
        // The callback reads the member when it is called, so a test can set current to false
        // after the section is open and so pretend that another section is in front.
        frame->Host.IsCurrentSection = [this] { return current; };
        frame->Host.AddSenderToContacts = [this](const QString &address) { added << address; };
        frame->ReloadFolders();
        frame->ReloadMailList();
        // A failed ASSERT here leaves this helper but not the calling test, which would go on with
        // whatever folder is selected.
        ASSERT_TRUE(frame->SelectFolder(incoming));
    }

    // Reads the list by row number and leaves the cursor alone, so looking does not change the
    // current message. The result is sorted, so expected lists are written in alphabetical order
    // whatever order the list itself has. A closed data set gives an empty list.
    QStringList subjects()
    {
        QStringList list;
        const DataSet &ds = *email.cdMailList;
        if (!ds.isActive())
            return list;
        const int column = ds.field(u"messagesubject"_s).index();
        for (int row = 0; row < ds.rowCount(); ++row)
            list << ds.valueAt(row, column).toString();
        list.sort();
        return list;
    }

    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    NotedWindows windows;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TfmEmail> frame;
    qint64 incoming = 0, deleted = 0;
    int stored = 0;
    int answer = mrYes;
    bool current = true;
    QStringList added;
};

// Four messages cover the combinations of owner and read right: own with the right, Pavel's, own
// without the right, and Pavel's with a right for Olga. Just the first meets both conditions, and
// the second round proves that the administrator flag lifts neither of them.
TEST_F(EmailSection, TheListHoldsOnlyTheUsersOwnReadableMessagesForAdministratorsToo)
{
    store(u"mine"_s);
    store(u"Pavel's"_s, -1, 8);
    const qint64 hidden = store(u"mine, right taken"_s);
    db().exec(u"DELETE FROM xr_admMessageRight WHERE Subj_id = :id"_s, {{u"id"_s, hidden}});
    // Pavel lets Olga read his message: still not hers.
    const qint64 shared = store(u"Pavel's, shared"_s, -1, 8);
    db().exec(
        u"INSERT INTO xr_admMessageRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (:id, 7, 1, 0)"_s,
        {{u"id"_s, shared}});
    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin);
        CurrentUserIsAdmin = admin;
        openSection();
        EXPECT_EQ(subjects(), QStringList{u"mine"_s});
    }
}

TEST_F(EmailSection, AnOrFilterStaysInsideTheFolderAndTheRightsAfterAFolderChange)
{
    store(u"offer"_s);
    store(u"offer elsewhere"_s, 100);
    store(u"offer of Pavel"_s, -1, 8);
    // Matches through its receiver alone, so its presence shows that the second alternative works
    // and its absence from folder 100 shows that it stays bounded.
    store(u"plain"_s, -1, 7, mtIncoming, 0, {{1, u"boss@firm.ru"_s}});
    openSection();
    auto *filter = frame->FilterFrame();
    filter->PSCFltBld.conditions = {
        {u"xr_mailmessage.MessageSubject"_s, flt::Operator::Contains, {u"offer"_s}, flt::Join::And, 0},
        {u"#receiveraddress#"_s, flt::Operator::Equal, {u"boss@firm.ru"_s}, flt::Join::Or, 0}};
    // New conditions take effect with this reload. The folder changes below need no such call, so
    // SelectFolder has to apply the filter again by itself.
    frame->ReloadMailList();
    EXPECT_EQ(subjects(), (QStringList{u"offer"_s, u"plain"_s}));
    ASSERT_TRUE(frame->SelectFolder(100));
    EXPECT_EQ(subjects(), QStringList{u"offer elsewhere"_s});
    ASSERT_TRUE(frame->SelectFolder(incoming));
    EXPECT_EQ(subjects(), (QStringList{u"offer"_s, u"plain"_s}));
}

TEST_F(EmailSection, DeleteMovesToDeletedWithoutAQuestionAndAsksInsideDeleted)
{
    const qint64 first = store(u"first"_s);
    store(u"second"_s);
    openSection();
    ASSERT_TRUE(frame->LocateMessage(first));
    EXPECT_TRUE(frame->DeleteRecord());
    EXPECT_EQ(boxes, QStringList{});
    // The row is still there and has merely changed its folder, which is why no question was
    // needed.
    EXPECT_EQ(
        db().scalar(u"SELECT group_id FROM xr_MailMessage WHERE id = :id"_s, {{u"id"_s, first}}).toLongLong(),
        deleted);
    EXPECT_EQ(subjects(), QStringList{u"second"_s});

    ASSERT_TRUE(frame->SelectFolder(deleted));
    ASSERT_EQ(subjects(), QStringList{u"first"_s});
    // Inside the deleted folder a delete is final. Refusing returns false and leaves both rows,
    // "first" in deleted and "second" in incoming; agreeing leaves one.
    answer = mrNo;
    EXPECT_FALSE(frame->DeleteRecord());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 2);
    answer = mrYes;
    EXPECT_TRUE(frame->DeleteRecord());
    EXPECT_EQ(boxes, (QStringList{u"Delete selected messages?"_s, u"Delete selected messages?"_s}));
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 1);
    EXPECT_EQ(subjects(), QStringList{});
}

TEST_F(EmailSection, AFolderDeletedGoesUnderDeletedAndThereGoesWithItsSubfoldersAndTheirMessages)
{
    // Two recipients and a company link give the message dependent rows in several tables, so the
    // counts at the end can show whether any were left behind.
    const qint64 inClients =
        store(u"in clients"_s, 100, 7, mtIncoming, 0, {{1, u"a@x.ru"_s}, {2, u"b@x.ru"_s}});
    store(u"in key clients"_s, 101);
    const qint64 kept = store(u"kept"_s);
    db().exec(u"INSERT INTO xr_CompanyInMessage (Subj_id, Message_id) VALUES (30, :m)"_s,
              {{u"m"_s, inClients}});
    openSection();
    ASSERT_TRUE(frame->SelectFolder(100));
    EXPECT_TRUE(frame->DeleteFolder());
    EXPECT_EQ(boxes, QStringList{u"Delete the group?"_s});
    // The first delete changes the folder's parent and nothing else: all three messages remain,
    // and the selection falls back to incoming, where the folder used to lie.
    EXPECT_EQ(db().scalar(u"SELECT Parent_id FROM xr_mailgroup WHERE id = 100"_s).toLongLong(), deleted);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 3);
    EXPECT_EQ(frame->CurrentFolderId(), incoming);

    // The folder now lies under deleted, so the same call removes it for good together with 101
    // inside it. Two messages go and the kept one stays.
    ASSERT_TRUE(frame->SelectFolder(100));
    EXPECT_TRUE(frame->DeleteFolder());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_mailgroup WHERE id IN (100, 101)"_s), 0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage"_s), 1);
    // Counting rows of any message other than the kept one catches leftovers without naming the
    // deleted ids.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessageRecipient WHERE mailmessage_id <> "_s +
                    QString::number(kept)),
              0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_admMessageRight WHERE Subj_id <> "_s + QString::number(kept)),
              0);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_CompanyInMessage"_s), 0);
    // The selection goes to the parent the folder had at the time of the second delete, which is
    // deleted and no longer incoming.
    EXPECT_EQ(frame->CurrentFolderId(), deleted);
}

TEST_F(EmailSection, SystemFoldersAreNotEditedDeletedRenamedOrDraggedAndUserFoldersAre)
{
    openSection();
    struct Case
    {
        int code;
        bool ordinary;
    };
    for (const Case c :
         {Case{scRoot, false}, Case{scIncoming, false}, Case{scOutgoing, false}, Case{scSent, false},
          Case{scDrafts, false}, Case{scDeleted, false}, Case{scUserFolder, true}}) {
        SCOPED_TRACE(c.code);
        const qint64 id = c.code == scUserFolder ? 100 : email.GetSystemFolderId(c.code);
        ASSERT_TRUE(frame->SelectFolder(id));
        frame->UpdateButtons();
        EXPECT_EQ(frame->miEditGroup->isEnabled(), c.ordinary);
        EXPECT_EQ(frame->miDeleteGroup->isEnabled(), c.ordinary);
        // For the drafts folder itself the target is the same folder, which is refused too, so the
        // expectation holds for each case in the table.
        EXPECT_EQ(frame->CanMoveFolder(id, email.GetSystemFolderId(scDrafts)), c.ordinary);
        QTreeView *view = frame->tlGroup->view();
        const QModelIndex node = frame->tlGroup->nodeOfKey(id);
        // The tree's delegate is asked for an editor directly. A null result means the name cannot
        // be edited in place, and a real one is destroyed by the unique_ptr at the end of the
        // round.
        const std::unique_ptr<QWidget> editor(
            view->itemDelegate()->createEditor(view->viewport(), QStyleOptionViewItem(), node));
        EXPECT_EQ(editor != nullptr, c.ordinary);
        // The user folder is left out here, as these calls would open its dialog and ask about
        // deleting it.
        if (!c.ordinary) {
            EXPECT_FALSE(frame->EditFolder());
            EXPECT_FALSE(frame->DeleteFolder());
        }
    }
    EXPECT_EQ(boxes, QStringList{});
    // Six system folders plus 100 and 101 make 8, so none was removed on the way.
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_mailgroup"_s), 8);
}

TEST_F(EmailSection, AFolderIsNotDroppedOntoItselfItsParentItsDescendantOrSent)
{
    openSection();
    struct Case
    {
        qint64 folder;
        qint64 target;
        bool accepted;
    };
    const qint64 drafts = email.GetSystemFolderId(scDrafts);
    // Incoming is already the parent of 100, so dropping it there would change nothing, and 101
    // lies inside 100, so that drop would close a loop. Folder 101 may go to incoming, because
    // that is its grandparent and not its parent.
    for (const Case c : {Case{100, 100, false}, Case{100, incoming, false}, Case{100, 101, false},
                         Case{100, email.GetSystemFolderId(scSent), false}, Case{100, drafts, true},
                         Case{101, incoming, true}}) {
        SCOPED_TRACE(c.folder * 1000 + c.target);
        EXPECT_EQ(frame->CanMoveFolder(c.folder, c.target), c.accepted);
        // The tree is asked as well as the frame, so a drag with the mouse follows the same rule
        // as the direct call.
        EXPECT_EQ(frame->tlGroup->canMoveNode(frame->tlGroup->nodeOfKey(c.folder),
                                              frame->tlGroup->nodeOfKey(c.target)),
                  c.accepted);
    }
}

TEST_F(EmailSection, ANewFolderIsStoredWithItsNameAndACancelledOneLeavesNoRow)
{
    openSection();
    ASSERT_TRUE(frame->SelectFolder(100));
    const qint64 before = count(u"SELECT COUNT(*) FROM xr_mailgroup"_s);
    // Armed before AddFolder, which does not return until its dialog is closed. Cancelling must
    // leave the row count and the selected folder as they were.
    whenModal([](QWidget &dialog) { static_cast<QDialog &>(dialog).reject(); });
    EXPECT_FALSE(frame->AddFolder());
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_mailgroup"_s), before);
    EXPECT_EQ(frame->CurrentFolderId(), 100);

    whenModal([](QWidget &dialog) {
        auto &edit = static_cast<TfrmEditTemplate &>(dialog);
        // The name goes straight into the dialog's data set, and OK then has to store it.
        edit.dsMainEdit->dataSet()->field(u"Name"_s).setValue(u"Partners"_s);
        edit.btnOK->click();
    });
    EXPECT_TRUE(frame->AddFolder());
    const auto rows =
        db().query(u"SELECT Parent_id, SysCode, Owner_id FROM xr_mailgroup WHERE Name = 'Partners'"_s);
    ASSERT_EQ(rows.rows.size(), 1u);
    // The new folder takes the selected folder as its parent, the SysCode 330 that the other user
    // folders have, and the current user as its owner.
    EXPECT_EQ(rows.value(0, u"Parent_id"_s).toLongLong(), 100);
    EXPECT_EQ(rows.value(0, u"SysCode"_s).toInt(), 330);
    EXPECT_EQ(rows.value(0, u"Owner_id"_s).toLongLong(), 7);
}

TEST_F(EmailSection, ReplyAsksOnlyWhenTheCopyHoldsMoreThanBlanks)
{
    store(u"question"_s, -1, 7, mtIncoming, 0, {{1, u"olga@firm.ru"_s}, {2, u"boss@firm.ru"_s}});
    openSection();
    struct Case
    {
        QString copy;
        int answer;
        bool asked;
        QString to;
    };
    for (const Case &c :
         {Case{QString(), mrYes, false, u"ann@client.ru"_s}, Case{u"   "_s, mrYes, false, u"ann@client.ru"_s},
          Case{u"boss@firm.ru;"_s, mrNo, true, u"ann@client.ru"_s},
          Case{u"boss@firm.ru;"_s, mrYes, true, u"ann@client.ru;boss@firm.ru"_s}}) {
        SCOPED_TRACE(c.copy.toStdString() + std::to_string(c.answer));
        boxes.clear();
        answer = c.answer;
        // The copy is typed over the field, so the outcome depends on what the field holds and not
        // on the stored recipients.
        frame->edtCopy->setText(c.copy);
        frame->Reply();
        EXPECT_EQ(boxes.size(), c.asked ? 1 : 0);
        ASSERT_FALSE(windows.editors.empty());
        EXPECT_EQ(windows.editors.back()->to, c.to);
        EXPECT_EQ(windows.editors.back()->subject, u"RE: question"_s);
        // A noted window has no closing of its own, so it is released by hand before the next
        // round.
        ForgetMessageEditor(windows.editors.back().get());
    }
}

TEST_F(EmailSection, TheNotSentWarningShowsForOutgoingMessagesMarkedTwoFourOrSix)
{
    struct Case
    {
        int type;
        int mark;
        bool warned;
    };
    std::vector<Case> cases;
    // Seven marks for each of two types make 14 cases. The incoming ones are never warned about,
    // even with 2, 4 or 6, which shows that the type counts as well as the mark.
    for (int mark = 0; mark <= 6; ++mark) {
        cases.push_back({mtOutgoing, mark, mark == 2 || mark == 4 || mark == 6});
        cases.push_back({mtIncoming, mark, false});
    }
    std::vector<qint64> ids;
    for (const Case &c : cases)
        ids.push_back(store(u"m"_s, -1, 7, c.type, c.mark));
    openSection();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].type * 10 + cases[i].mark);
        ASSERT_TRUE(frame->LocateMessage(ids[i]));
        frame->RefreshDetails();
        // The host is never shown in this test, so isVisible would be false throughout. isHidden
        // tells the panel's own state regardless of its parent.
        EXPECT_EQ(!frame->pnlNotSent->isHidden(), cases[i].warned);
    }
}

TEST_F(EmailSection, TheHeaderFieldsShowTheStartOfTextsLongerThanThey)
{
    // Ten times 17 characters plus "end" make 173, far more than the field can show at once.
    const QString subject = u"Quarterly report "_s.repeated(10) + u"end"_s;
    const qint64 id = store(subject, -1, 7, mtIncoming, 0,
                            {{1, u"olga@firm.ru"_s}, {2, u"a-rather-long-copy-address@client.ru"_s}});
    openSection();
    ASSERT_TRUE(frame->LocateMessage(id));
    frame->RefreshDetails();
    EXPECT_EQ(frame->edtSubject->text(), subject);
    for (QLineEdit *field : {frame->edtFrom, frame->edtTo, frame->edtCopy, frame->edtSubject}) {
        SCOPED_TRACE(field->objectName().toStdString());
        // QLineEdit::setText leaves the cursor at the end and scrolls the field there. Position 0
        // is what brings the start of the text into view.
        EXPECT_EQ(field->cursorPosition(), 0);
    }
}

TEST_F(EmailSection, TheRefreshMessageIsIgnoredWhileAnotherSectionIsShown)
{
    store(u"old"_s);
    openSection();
    store(u"new"_s);
    current = false;
    PostMailChanged(0);
    // The posted message is delivered here on purpose. Without this the unchanged list could
    // simply mean that the message had not arrived yet.
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    EXPECT_EQ(subjects(), QStringList{u"old"_s});
    current = true;
    PostMailChanged(0);
    EXPECT_TRUE(pollFor([this] { return subjects() == QStringList{u"new"_s, u"old"_s}; }));
}

TEST_F(EmailSection, MailArrivingInAnEmptyFolderBecomesTheCurrentMessage)
{
    openSection();
    // With no message the button is off, so finding it on later proves that the arrived message
    // became current without anyone selecting it.
    ASSERT_FALSE(frame->btnDelete->isEnabled());
    store(u"new"_s);
    PostMailChanged(0);
    ASSERT_TRUE(pollFor([this] { return subjects() == QStringList{u"new"_s}; }));
    EXPECT_TRUE(frame->btnDelete->isEnabled());
    EXPECT_TRUE(frame->btnReply->isEnabled());
}

TEST_F(EmailSection, TheButtonsFollowTheAccountAndTheMessages)
{
    struct Case
    {
        bool account;
        bool messages;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(int(c.account) * 10 + int(c.messages));
        db().exec(u"DELETE FROM xr_MailMessage"_s);
        if (c.messages)
            store(u"m"_s);
        // Handing account 3 to Pavel leaves Olga without one, while account rows still exist. The
        // state must therefore depend on the user's own accounts and not on the table being empty.
        db().exec(u"UPDATE xr_MailAccount SET Contact_id = :c WHERE id = 3"_s, {{u"c"_s, c.account ? 7 : 8}});
        openSection();
        for (QWidget *w : std::initializer_list<QWidget *>{frame->btnNew, frame->lblSendReceive,
                                                           frame->lblCreateFromTemplate, frame->lblRules})
            EXPECT_EQ(w->isEnabled(), c.account) << w->objectName().toStdString();
        for (QWidget *w : std::initializer_list<QWidget *>{frame->btnReply, frame->btnForward})
            EXPECT_EQ(w->isEnabled(), c.account && c.messages) << w->objectName().toStdString();
        for (QWidget *w : std::initializer_list<QWidget *>{frame->lblPrintMessage, frame->lblAddSender,
                                                           frame->btnDelete, frame->btnAddCompany})
            EXPECT_EQ(w->isEnabled(), c.messages) << w->objectName().toStdString();
        // The menu items follow the messages alone, whereas the reply and forward buttons above
        // need an account too. With messages but no account, miReply is on and btnReply is off.
        for (QAction *a : {frame->miOpen, frame->miReply, frame->miReplyAll, frame->miForward,
                           frame->miDelete, frame->miAddSender})
            EXPECT_EQ(a->isEnabled(), c.messages) << a->objectName().toStdString();
        // These commands stay on in all four cases, even for an empty folder and without an
        // account.
        for (QAction *a : {frame->miMarkRead, frame->miMarkUnreadAll, frame->miDeleteAll, frame->miAddGroup})
            EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
        // No company is linked to the message in any of the cases, so there is never one to
        // remove.
        EXPECT_FALSE(frame->btnDeleteCompany->isEnabled());
        EXPECT_EQ(frame->pnlAccountWarning->isHidden(), c.account);
    }
}

TEST_F(EmailSection, TheAccountWarningShowsItsWholeLink)
{
    db().exec(u"UPDATE xr_MailAccount SET Contact_id = 8 WHERE id = 3"_s);
    openSection();
    ASSERT_FALSE(frame->pnlAccountWarning->isHidden());
    EXPECT_EQ(frame->lblAccountLink->text(), u"account"_s);
    // Measured in the label's own font, so a size hint worked out for a different font would be
    // caught here.
    const int captionWidth = QFontMetrics(frame->lblAccountLink->font()).horizontalAdvance(u"account"_s);
    EXPECT_GE(frame->lblAccountLink->sizeHint().width(), captionWidth);
    EXPECT_EQ(frame->lblAccountLink->color(), QColor(0xff, 0xf4, 0xc2));
}

// Without an account the strip over the list shows its text and its link whole, in either language.
TEST_F(EmailSection, TheAccountWarningShowsItsWholeTextInBothLanguages)
{
    db().exec(u"UPDATE xr_MailAccount SET Contact_id = 8"_s);
    openSection();
    // The fixture puts no layout on the host, so the frame is given its size separately.
    host->resize(1400, 900);
    frame->resize(1400, 900);
    host->show();
    ASSERT_TRUE(frame->pnlAccountWarning->isVisibleTo(host.get()));
    auto &translator = morvane::i18n::translator();
    // English comes last because the final check expects the English link text. It also leaves the
    // shared translator in English, which the wording expected by other tests relies on.
    for (const auto language : {morvane::i18n::Language::Russian, morvane::i18n::Language::English}) {
        translator.setLanguage(language);
        // Captions and sizes may settle through later events, so the check repeats for up to two
        // seconds. On failure the captions still cut are printed.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return morvane::test::cutCaptions(frame->pnlAccountWarning).isEmpty(); }, 2000))
            << int(language) << ": "
            << morvane::test::cutCaptions(frame->pnlAccountWarning).join(u'\n').toStdString();
    }
    EXPECT_EQ(frame->lblAccountLink->text(), u"account"_s);
}

TEST_F(EmailSection, AddSenderToContactsHandsTheSenderAddressOnAfterYes)
{
    store(u"hello"_s);
    openSection();
    answer = mrNo;
    frame->AddSenderToContacts();
    // After No the callback has received nothing, although the question was asked. The box texts
    // at the end therefore hold it twice.
    EXPECT_EQ(added, QStringList{});
    answer = mrYes;
    frame->AddSenderToContacts();
    EXPECT_EQ(added, QStringList{u"ann@client.ru"_s});
    EXPECT_EQ(boxes, (QStringList{u"Do you wish to add the sender to contacts?"_s,
                                  u"Do you wish to add the sender to contacts?"_s}));
}

TEST_F(EmailSection, PrintMessagePrintsTheShownMessage)
{
    const qint64 id = store(u"hello"_s);
    openSection();
    ASSERT_FALSE(windows.viewers.empty());
    // No message was located by hand: opening the section already made the stored one current and
    // passed it to the viewer.
    ASSERT_EQ(windows.viewers.back()->shown, id);
    frame->PrintMessage();
    EXPECT_EQ(windows.viewers.back()->prints, 1);
}

TEST_F(EmailSection, MovingBindsTheIdsAndAnEmptySelectionMovesNothing)
{
    const qint64 a = store(u"a"_s);
    const qint64 b = store(u"b"_s);
    // An empty selection must not turn into an update without a condition on the id, which would
    // move both messages.
    email.MoveMessagesToGroup({}, 100);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE group_id = 100"_s), 0);
    email.MoveMessagesToGroup({a}, 100);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_MailMessage WHERE group_id = 100"_s), 1);
    EXPECT_EQ(
        db().scalar(u"SELECT group_id FROM xr_MailMessage WHERE id = :id"_s, {{u"id"_s, b}}).toLongLong(),
        incoming);
}

} // namespace

TEST_F(EmailSection, TheContactsTabHidesUnreadableContactsAndDeletesTheChosenLinkAfterTheQuestion)
{
    // Olga gets a read right for contact 10 and none for contact 9, while the message is linked to
    // both.
    db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (9, 'Secret', 0), (10, 'Open', 0);
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (10, 7, 1, 0);
)"_s);
    const qint64 m = store(u"linked"_s);
    db().exec(u"INSERT INTO xr_ContactInMessage (Subj_id, Message_id) VALUES (9, :m), (10, :m)"_s,
              {{u"m"_s, m}});
    // The names are not sorted here, so the list's own order is checked too: 'Secret' has the
    // lower id and yet comes after 'Open'.
    const auto names = [this] {
        QStringList list;
        const DataSet &links = *email.cdContactInMessage;
        for (int row = 0; links.isActive() && row < links.rowCount(); ++row)
            list << links.valueAt(row, links.field(u"ContactName"_s).index()).toString();
        return list;
    };
    // The administrator goes first so that the loop ends in the ordinary user's view. The deletion
    // below then starts from a list with 'Open' as its single row.
    for (const bool admin : {true, false}) {
        SCOPED_TRACE(admin);
        CurrentUserIsAdmin = admin;
        openSection();
        ASSERT_TRUE(frame->LocateMessage(m));
        frame->pcDetail->SetActivePage(frame->tsContact);
        frame->RefreshDetails();
        EXPECT_EQ(names(), admin ? (QStringList{u"Open"_s, u"Secret"_s}) : QStringList{u"Open"_s});
    }
    EXPECT_TRUE(frame->btnDeleteContact->isEnabled());
    answer = mrNo;
    // Here 1 means the contacts, as 0 means the companies in the call to AddLinks further down.
    EXPECT_FALSE(frame->DeleteLinks(1));
    answer = mrYes;
    EXPECT_TRUE(frame->DeleteLinks(1));
    EXPECT_EQ(boxes, (QStringList{u"Are you sure you want to delete selected contacts from message?"_s,
                                  u"Are you sure you want to delete selected contacts from message?"_s}));
    // The link to contact 9 survives, because the user could not see it and so could not choose
    // it.
    EXPECT_EQ(db().scalar(u"SELECT Subj_id FROM xr_ContactInMessage"_s).toLongLong(), 9);
    EXPECT_EQ(count(u"SELECT COUNT(*) FROM xr_ContactInMessage"_s), 1);
    // The button follows the visible list, which is empty now even though a link row remains in
    // the table.
    EXPECT_FALSE(frame->btnDeleteContact->isEnabled());
}

TEST_F(EmailSection, AnIncomingMessageOpensReadOnlyAndAnOutgoingOneForEditing)
{
    struct Case
    {
        int type;
        bool readOnly;
    };
    for (const Case c : {Case{mtIncoming, true}, Case{mtOutgoing, false}}) {
        SCOPED_TRACE(c.type);
        const qint64 id = store(u"open me"_s, -1, 7, c.type);
        openSection();
        // Both rounds store the same subject in the same folder, so the message is found by its
        // id.
        ASSERT_TRUE(frame->LocateMessage(id));
        frame->EditRecord();
        ASSERT_FALSE(windows.editors.empty());
        NotedEditor &editor = *windows.editors.back();
        EXPECT_EQ(editor.state.StoredMessageId, id);
        ASSERT_NE(editor.viewer, nullptr);
        // The cast holds because NotedWindows creates no other kind of viewer.
        EXPECT_EQ(static_cast<NotedViewer *>(editor.viewer)->readOnly, c.readOnly);
        EXPECT_EQ(static_cast<NotedViewer *>(editor.viewer)->shown, id);
        ForgetMessageEditor(&editor);
    }
}

TEST_F(EmailSection, AUserFolderRenamedInPlaceIsStored)
{
    openSection();
    QTreeView *view = frame->tlGroup->view();
    const QModelIndex node = frame->tlGroup->nodeOfKey(100);
    QStyleOptionViewItem option;
    // The editor is created and committed through the delegate, the way the tree does it for
    // in-place editing, but with no need for focus or key presses.
    const std::unique_ptr<QWidget> editor(view->itemDelegate()->createEditor(view->viewport(), option, node));
    auto *line = qobject_cast<QLineEdit *>(editor.get());
    ASSERT_NE(line, nullptr);
    line->setText(u"Partners"_s);
    view->itemDelegate()->setModelData(line, view->model(), node);
    // Read from the table itself, so the new name must have been stored at once and not just shown
    // in the tree.
    EXPECT_EQ(db().scalar(u"SELECT Name FROM xr_mailgroup WHERE id = 100"_s).toString(), u"Partners"_s);
    EXPECT_EQ(boxes, QStringList{});
}

TEST_F(EmailSection, AddOnTheCompaniesTabLinksEveryCompanyPickedInTheDictionary)
{
    db().exec(u"INSERT INTO xr_Company (id, Name) VALUES (31, 'Globex')"_s);
    const qint64 m = store(u"linked"_s);
    // The lambdas below keep references to this local data set. The registration must therefore be
    // cleared before the test ends, or it would refer to a destroyed object.
    DataSet companies;
    companies.setConnection(&db());
    companies.setSql(u"SELECT id, Name FROM xr_Company ORDER BY Name"_s);
    TDictionaryRegistration picker;
    picker.createWindow = [](QWidget *owner) { return new TdictTemplate(u"dictTestCompany"_s, owner); };
    picker.list = [&companies] { return &companies; };
    picker.prepare = [&companies](TdictTemplate &window) {
        if (!companies.isActive())
            companies.open();
        window.dsMain->setDataSet(&companies);
    };
    // AddLinks(0) looks for its companies under dictionary number 1, so this small window takes
    // the place of the full company dictionary.
    RegisterDictionary(1, std::move(picker));
    openSection();
    ASSERT_TRUE(frame->LocateMessage(m));
    frame->pcDetail->SetActivePage(frame->tsCompany);
    frame->RefreshDetails();
    ASSERT_TRUE(frame->btnAddCompany->isEnabled());
    whenModal([](QWidget &window) {
        auto &dictionary = static_cast<TdictTemplate &>(window);
        // Selects both rows, Acme and Globex, so that one OK has to produce two links, 30 and 31.
        dictionary.grdData->selectAll();
        dictionary.btnOK->click();
    });
    frame->AddLinks(0);
    ClearDictionaryRegistrations();
    const auto rows = db().query(
        u"SELECT Subj_id FROM xr_CompanyInMessage WHERE Message_id = :m ORDER BY Subj_id"_s, {{u"m"_s, m}});
    ASSERT_EQ(rows.rows.size(), 2u);
    EXPECT_EQ(rows.value(0, u"Subj_id"_s).toLongLong(), 30);
    EXPECT_EQ(rows.value(1, u"Subj_id"_s).toLongLong(), 31);
    EXPECT_TRUE(frame->btnDeleteCompany->isEnabled());
}

TEST_F(EmailSection, MarkingAllOfAFolderAsksFirstAndTheFolderCountsFollow)
{
    // Marks 1 and 4 both count as read, so the folder starts with an unread count of 0.
    const qint64 read = store(u"read"_s, -1, 7, mtIncoming, 1);
    const qint64 replied = store(u"replied"_s, -1, 7, mtIncoming, 4);
    openSection();
    const auto marks = [this, read, replied] {
        const auto mark = [this](qint64 id) {
            return db().scalar(u"SELECT mark FROM xr_MailMessage WHERE id = :id"_s, {{u"id"_s, id}}).toInt();
        };
        return std::pair{mark(read), mark(replied)};
    };
    // Reads the current row of the folder list, so it gives the count of the selected folder, here
    // incoming.
    const auto unread = [this] { return email.cdMailGroup->field(u"UnRead"_s).asInteger(); };
    ASSERT_EQ(unread(), 0);
    answer = mrNo;
    frame->MarkFolder(false);
    EXPECT_EQ(marks(), std::pair(1, 4));
    answer = mrYes;
    frame->MarkFolder(false);
    // Marking as unread turns 1 into 0 and 4 into 3. The two values stay distinct, so the replied
    // message can get its former mark back.
    EXPECT_EQ(marks(), std::pair(0, 3));
    EXPECT_EQ(unread(), 2);
    EXPECT_EQ(boxes, (QStringList{u"Mark all messages of the folder as unread?"_s,
                                  u"Mark all messages of the folder as unread?"_s}));
    ASSERT_TRUE(frame->LocateMessage(replied));
    frame->MarkSelected(true);
    // Marking as read takes 3 back to 4 and not to 1, and the other message keeps 0. The unread
    // count drops from 2 to 1.
    EXPECT_EQ(marks(), std::pair(0, 4));
    EXPECT_EQ(unread(), 1);
    // Updating the counts must not move the selection to another folder.
    EXPECT_EQ(frame->CurrentFolderId(), incoming);
}
