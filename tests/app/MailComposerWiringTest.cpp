// The sections' mail through the composer the program registers: "Send e-mail" of a contact and a
// task's notification each queue one message with its macros filled.
#include "MailComposerWiring.h"
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "ContactPersonFrame.h"
#include "ContactSection.h"
#include "DataGrid.h"
#include "DataModuleTestSupport.h"
#include "DictionaryTemplate.h"
#include "EmailDataModule.h"
#include "EmailMessageEdit.h"
#include "MailComposer.h"
#include "MailWindowRoutines.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "MessageEditorHost.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "TaskDataModule.h"
#include "TaskFrame.h"
#include "TaskSection.h"
#include "TestMessageViewer.h"
#include "WebButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Takes the place of a message viewer without drawing anything. It keeps the id of the last
// message it was told to show, and reports an empty body and no attachments.
class NullViewer : public IMessageContentFrame
{
public:
    void SetReadOnly(bool) override {}
    void SetOwnerWindow(IMessageEditorWindow *) override {}
    void ShowContentPage() override {}
    void ShowMessage(qint64 messageId, QWidget *, bool) override { shown = messageId; }
    void ShowTemplate(qint64) override {}
    QString BodyHtml() const override { return {}; }
    void SetBodyHtml(const QString &) override {}
    void ClearAttachments() override {}
    int AttachmentCount() const override { return 0; }
    void SetAttachmentStoredId(int, const QString &) override {}
    qint64 shown = 0;
};

// A message window that notes how it was shown and when it goes.
class CountingEditor : public IMessageEditorWindow
{
public:
    explicit CountingEditor(std::vector<QString> &log) : m_log(log) {}
    // The entry written here is how a test learns that the window was deleted. The log is held by
    // reference, so it has to outlive the window.
    ~CountingEditor() override { m_log.push_back(u"freed"_s); }
    TMessageEditorState &State() override { return state; }
    QString To() const override { return to; }
    QString Copy() const override { return {}; }
    QString BlindCopy() const override { return {}; }
    void SetTo(const QString &t) override { to = t; }
    void SetCopy(const QString &) override {}
    void SetBlindCopy(const QString &) override {}
    void SetSubject(const QString &t) override { m_log.push_back(u"subject "_s + t); }
    void SetPriority(int) override {}
    QWidget *MessagePanel() override { return nullptr; }
    // Hands out the pointer itself by reference, so the code that creates a viewer can store it in
    // the window. The window doesn't delete it.
    IMessageContentFrame *&Viewer() override { return viewer; }
    // Returns at once even when modal, as if the user had closed the window immediately. The id is
    // read from the state at this moment, so the log shows what had been stored before the window
    // opened.
    void ShowWindow(bool modal) override
    {
        m_log.push_back(u"shown "_s + QString::number(state.StoredMessageId) + (modal ? u" modal"_s : u""_s));
    }
    TMessageEditorState state;
    QString to;
    IMessageContentFrame *viewer = nullptr;

private:
    std::vector<QString> &m_log;
};

// Makes the two doubles above and keeps what the tests read afterwards: the log shared by the
// windows, and the viewers.
class CountingWindows : public IMailWindowFactory
{
public:
    // The window is handed over as a bare pointer and the factory keeps no copy, so whoever asked
    // for it has to delete it.
    IMessageEditorWindow *CreateMessageEditor() override { return new CountingEditor(log); }
    IMessageContentFrame *CreateContentFrame(QWidget *) override
    {
        // The factory owns the viewers, so a test can still read one after the window that used it
        // has been freed.
        viewers.push_back(std::make_unique<NullViewer>());
        return viewers.back().get();
    }
    IMessageEditorWindow *EditorOfPanel(QWidget *) override { return nullptr; }
    std::vector<QString> log;
    std::vector<std::unique_ptr<NullViewer>> viewers;
};

} // namespace

// Drives the composer from real sections and data modules and then reads the result from the
// message tables. SetUp builds the form, then the composer on top of it, then registers the
// contact and task sections. The tests send through a section's button or method, call the current
// composer directly, or use the message window on its own.
class MailComposerWiring : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmAddInfo = &addInfo;
        dmSales = &sales;
        dmTask = &tasks;
        dmMarketing = &marketing;
        dmCallCenter = &phones;
        dmEmail = &email;
        // User 1 ties the seed rows together: contact 1 has the sender's address, the default mail
        // account belongs to that contact, and template 5 has it as owner.
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
        CurrentUserName = u"Administrator"_s;
        db().execScript(uR"(
UPDATE xr_Contact SET EMailAddress1 = 'admin@firm.ru' WHERE id = 1;
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_TaskState (ID, Name, isFinish, isStart) VALUES (1, 'Open', 0, 1);
INSERT INTO xr_TaskPriority (id, Name, OrderNumber) VALUES (1, 'Normal', 1);
INSERT INTO xr_Contact (id, Name, Dear, Sex, EMailAddress1) VALUES (10, 'Ann Smith', 'Ann', 'Female', 'ann@x.ru');
INSERT INTO xr_MailAccount (Contact_id, address, sendername, pop3server, pop3port, pop3username, smtpserver,
                            smtpport, isdefault) VALUES (1, 'admin@firm.ru', 'Admin', 'pop', 110, 'a', 'smtp', 25, 1);
INSERT INTO xr_MailMessageTemplate (id, Name, Subject, Content, Owner_id) VALUES
  (5, 'Hello', 'Greetings', '<HTML>Dear #TONAME#, #SEX=Female:madam##SEX=Male:sir# (#TOADDR#)</HTML>', 1);
)"_s);
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        frmMain = form.get();
        // Constructing the object is what makes it the current composer; no separate call
        // registers it.
        composer = std::make_unique<TMailComposerWiring>(email, form.get());
        RegisterContactSection();
        RegisterTaskSection(*form);
    }

    void TearDown() override
    {
        // The composer holds the form it was given, so it is destroyed first, and while the e-mail
        // module is still reachable.
        composer.reset();
        form.reset();
        frmMain = nullptr;
        // Both sections are taken out of the shared registry so that the next test can register
        // them against its own form.
        for (TSectionId id : {SectionId::Contacts, SectionId::Tasks})
            Sections().Unregister(id);
        dmEmail = nullptr;
        dmCallCenter = nullptr;
        dmMarketing = nullptr;
        dmTask = nullptr;
        dmSales = nullptr;
        dmAddInfo = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // Turns a single value into text, which is why the tests compare counts with "1" and not with
    // a number.
    QString query(const QString &sql) { return db().scalar(sql).toString(); }
    QString queued(const QString &columns)
    {
        // Returns one value, so callers join several columns with '|' in SQL; one NULL column
        // would make the whole text empty. The column list goes into the statement as it is and
        // has to be a literal from the test.
        return query(
            u"SELECT "_s + columns +
            u" FROM xr_MailMessage m JOIN xr_mailgroup g ON g.id = m.group_id WHERE g.SysCode = 35"_s);
    }

    // Declared in the order of their dependencies: tasks refers to admin and sales, so both must
    // be built before it and destroyed after it.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmAddInfo addInfo{connection, modify};
    TdmSales sales{connection, modify, admin};
    TdmTask tasks{connection, modify, admin, sales};
    TdmMarketing marketing{connection, modify};
    TdmCallCenter phones{connection, modify};
    TdmEmail email{connection, modify, admin};
    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<TMailComposerWiring> composer;
};

TEST_F(MailComposerWiring, TheProgramRegistersItsComposer)
{
    EXPECT_EQ(morvane::core::CurrentMailComposer(), composer.get());
    // Once destroyed, the composer must no longer be the current one, or later callers would reach
    // freed memory.
    composer.reset();
    EXPECT_EQ(morvane::core::CurrentMailComposer(), nullptr);
}

TEST_F(MailComposerWiring, SendEmailOfAContactQueuesOneMessageFromTheTemplate)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Contacts, 10));
    TfmContact *contacts = ContactFrame();
    ASSERT_NE(contacts, nullptr);
    contacts->UpdateButtons();
    // Asserted so that a button left disabled fails here and not further down as a missing
    // message.
    ASSERT_TRUE(contacts->btnSendEmail->isEnabled());
    // The templates dictionary is not the section's; its pick is the one double here.
    contacts->Mail.PickTemplate = [] { return 5; };
    // With the template on and the edit window off, the click queues the message without opening
    // an editor. The pick of 5 is the seeded 'Hello' template.
    contacts->chUseTemplate->setChecked(true);
    contacts->chShowEditWindow->setChecked(false);
    contacts->btnSendEmail->click();
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM xr_MailMessage"_s), u"1"_s);
    // #TONAME# gives 'Ann', from Dear and not from Name. Her sex is Female, so the first #SEX
    // macro leaves 'madam' and the Male one leaves nothing; #TOADDR# gives her address. The
    // recipient list ends with a semicolon even for one address.
    EXPECT_EQ(queued(u"m.messagesubject || '|' || m.content || '|' || m.Recipients"_s),
              u"Greetings|<HTML>Dear Ann, madam (ann@x.ru)</HTML>|ann@x.ru;"_s);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(MailComposerWiring, ATasksNotificationQueuesOneMessageToItsPeople)
{
    // The angle brackets in the name are there for the escaping checks below. Manager and creator
    // are both contact 1, so the two roles must lead to one address and not to the same address
    // twice.
    db().exec(
        u"INSERT INTO xr_Task (ID, Name, Type_id, TaskState_ID, Priority_id, Manager_ID, StartDateTime, "
        u"EndDateTime, isTask, isAppointment, RecordCreator_id) VALUES (61, 'Call <Ann>', 1, 1, 1, 1, "
        u"'2026-02-02 09:00:00', '2026-02-03 18:00:00', 1, 1, 1)"_s);
    // The period from 1 to 4 February encloses the task, which runs from the 2nd to the 3rd.
    form->ShowTaskSection(61, 1, QDateTime(QDate(2026, 2, 1), QTime(0, 0)),
                          QDateTime(QDate(2026, 2, 4), QTime(0, 0)));
    TfmTask *section = TaskFrame();
    ASSERT_NE(section, nullptr);
    // Makes sure the task list is open and stands on task 61 before the notification is sent.
    ASSERT_TRUE(tasks.cdTask->isActive());
    ASSERT_EQ(tasks.cdTask->field(u"id"_s).value().toInt(), 61);
    section->SendTaskByEmail();
    EXPECT_EQ(query(u"SELECT COUNT(*) FROM xr_MailMessage"_s), u"1"_s);
    // The subject is plain text and keeps the brackets as typed, while the HTML body must carry
    // them as &lt; and &gt;.
    EXPECT_EQ(queued(u"m.messagesubject || '|' || m.Recipients"_s), u"Call <Ann>|admin@firm.ru;"_s);
    const QString content = queued(u"m.content"_s);
    EXPECT_TRUE(content.contains(u"Call &lt;Ann&gt;"_s)) << content.toStdString();
    // Exactly one message box is expected; its Russian text says that the message has been sent.
    EXPECT_EQ(boxes, QStringList{u"Сообщение отправлено."_s});
}

TEST_F(MailComposerWiring, EditingStoresADraftAndOpensItInTheMessageWindow)
{
    CountingWindows windows;
    SetMailWindows(&windows);
    // Declared after the factory, so it runs before the factory is destroyed, and also when an
    // ASSERT leaves the test early. Otherwise the global would point at a dead local object.
    const auto restore = qScopeGuard([] { SetMailWindows(nullptr); });
    morvane::core::MailComposer *mail = morvane::core::CurrentMailComposer();
    // The last argument asks for a modal window; the second call below passes false there and its
    // log entry lacks 'modal'.
    const qint64 modalId = mail->ComposeMessage(u"ann@x.ru"_s, u"Offer"_s, u"<HTML>#TONAME#</HTML>"_s, {},
                                                {{u"#TONAME#"_s, u"Ann"_s}}, {}, true, true);
    ASSERT_GT(modalId, 0);
    // An edited message waits in the group with SysCode 26, not in the group with code 35 that
    // queued() reads.
    EXPECT_EQ(query(u"SELECT g.SysCode FROM xr_MailMessage m JOIN xr_mailgroup g ON g.id = m.group_id"_s),
              u"26"_s);
    const QString id = QString::number(modalId);
    // The modal window goes once it is closed; one that is not modal stays.
    EXPECT_EQ(windows.log,
              (std::vector<QString>{u"subject Offer"_s, u"shown "_s + id + u" modal"_s, u"freed"_s}));
    // The modal window is already deleted, but its viewer belongs to the factory and can still be
    // asked which message it showed.
    ASSERT_EQ(windows.viewers.size(), 1u);
    EXPECT_EQ(windows.viewers[0]->shown, modalId);

    windows.log.clear();
    // This time no 'freed' entry may follow: the call returns while the window stays open.
    const qint64 second = mail->ComposeMessage(u"ann@x.ru"_s, u"Offer"_s, {}, {}, {}, {}, true, false);
    EXPECT_EQ(windows.log, (std::vector<QString>{u"subject Offer"_s, u"shown "_s + QString::number(second)}));
    // The open window is the test's to clean up. It is forgotten before it is deleted, so the list
    // of editors never holds a dead pointer, and deleted while the factory lives, because its
    // destructor writes to the factory's log.
    IMessageEditorWindow *open = CurrentMessageEditor();
    ForgetMessageEditor(open);
    delete open;
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

// The message window's recipient buttons pick from the program's contacts dictionary, several rows
// at once, each row's first address or else its second.
TEST_F(MailComposerWiring, TheMessageWindowsCopyButtonTakesTheContactsPickedInTheDictionary)
{
    // Bob has just a second address and Zed has none, which covers the fallback and the row that
    // must add nothing.
    db().exec(u"INSERT INTO xr_Contact (id, Name, EMailAddress1, EMailAddress2) VALUES "
              u"(11, 'Bob', '', 'bob@home.ru'), (12, 'Zed', '', '')"_s);
    TfrmEmailMessageEdit window;
    // The viewer is stored through the reference that Viewer() returns, before the window is
    // shown, and has the window's message panel as its parent.
    window.Viewer() = new TestMessageViewer(window.MessagePanel(), folder + u"/view/"_s);
    window.show();
    window.SetCopy(u"boss@firm.ru"_s);
    QTimer pick;
    // The click further down blocks while the modal dictionary is open. The timer keeps firing
    // inside that dialog's own event loop, so it must be started before the click; ticks that find
    // no dictionary do nothing.
    QObject::connect(&pick, &QTimer::timeout, [] {
        if (auto *dictionary = qobject_cast<TdictTemplate *>(QApplication::activeModalWidget())) {
            dictionary->grdData->selectAll();
            dictionary->btnOK->click();
        }
    });
    pick.start(10);
    window.btnCopy->click();
    // The address already in the field stays first and the picked ones are appended: contact 1,
    // Ann, then Bob's second address. Zed leaves no empty entry and there is no semicolon at the
    // end.
    EXPECT_EQ(window.Copy(), u"boss@firm.ru;admin@firm.ru;ann@x.ru;bob@home.ru"_s);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}
