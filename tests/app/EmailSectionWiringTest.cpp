// The e-mail section as the program registers it: shown at a message, its own filter, the refresh
// the send/receive window posts, the close refused while a message window is open and the New
// menu's "Create E-Mail" commands.
#include "EmailSection.h"

#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "ContactSection.h"
#include "DataModuleTestSupport.h"
#include "DataSet.h"
#include "DictionaryTemplate.h"
#include "EditTemplate.h"
#include "EmailDataModule.h"
#include "EmailFilterFrame.h"
#include "EmailFrame.h"
#include "EmailMessageEdit.h"
#include "Field.h"
#include "MailOptions.h"
#include "MailReceiverForm.h"
#include "MailWindowRoutines.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MessageEditorHost.h"
#include "OptionValues.h"
#include "SalesDataModule.h"
#include "SalesDictionaries.h"
#include "SectionRegistry.h"
#include "ServiceDictionaryRoutines.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Takes the place of a message window without any widget. It keeps a real state object for the
// mail routines to work on and counts how often it is shown; the addresses and the subject given
// to it are dropped.
class NotedEditor : public IMessageEditorWindow
{
public:
    TMessageEditorState &State() override { return state; }
    QString To() const override { return {}; }
    QString Copy() const override { return {}; }
    QString BlindCopy() const override { return {}; }
    void SetTo(const QString &) override {}
    void SetCopy(const QString &) override {}
    void SetBlindCopy(const QString &) override {}
    void SetSubject(const QString &) override {}
    void SetPriority(int) override {}
    QWidget *MessagePanel() override { return nullptr; }
    // Returns a reference to the pointer, so the caller can set it; that is why the viewer is a
    // member although it starts as null.
    IMessageContentFrame *&Viewer() override { return viewer; }
    void ShowWindow(bool) override { ++shows; }

    TMessageEditorState state;
    IMessageContentFrame *viewer = nullptr;
    int shows = 0;
};

// Hands out noted editors and keeps them, so a test can look at a window after the routines have
// opened it. The factory owns them: pointers given to the routines stay valid while it lives, even
// when the vector grows.
class NotedWindows : public IMailWindowFactory
{
public:
    IMessageEditorWindow *CreateMessageEditor() override
    {
        editors.push_back(std::make_unique<NotedEditor>());
        return editors.back().get();
    }
    IMessageContentFrame *CreateContentFrame(QWidget *) override { return nullptr; }
    IMessageEditorWindow *EditorOfPanel(QWidget *) override { return nullptr; }
    std::vector<std::unique_ptr<NotedEditor>> editors;
};

// Registers the section in a real main window, with mail windows that are only noted. User 7 has
// one account and one private folder with two messages, which the tests show, refresh and open.
class EmailSectionWiring : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmEmail = &email;
        dmMain = &main;
        dmAddInfo = &addInfo;
        dmSales = &sales;
        // The factory is in place before the section is registered and before a test can open a
        // message.
        SetMailWindows(&windows);
        CurrentUserId = 7;
        // Account 3 and folder 100 both belong to user 7, who is set as the current user above.
        db().execScript(uR"(
INSERT INTO xr_Contact (id, Name, IsWorker) VALUES (7, 'Olga', 1);
INSERT INTO xr_MailAccount (id, Contact_id, address, sendername, pop3server, pop3port, pop3username, smtpserver,
  smtpport, isdefault) VALUES (3, 7, 'olga@firm.ru', 'Olga', 'pop', 110, 'olga', 'smtp', 25, 1);
INSERT INTO xr_mailgroup (id, Parent_id, Name, IsPrivate, Owner_id, SysCode) VALUES (100, 1, 'Clients', 1, 7, 330);
)"_s);
        // Stored through the data module, so the messages get their keys, recipients and dates the
        // way the program writes them.
        first = store(u"first"_s, 100);
        second = store(u"second"_s, 100);
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        frmMain = form.get();
        // The tests compare English captions and messages, so the language is fixed before the
        // section is registered.
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        RegisterEmailSection(*form);
    }
    // Takes back what the tests leave in program-wide places: the open editors, the options, the
    // mail hosts' callbacks, the sections and the dictionaries. These outlive the fixture and
    // would otherwise point into it during the next test.
    void TearDown() override
    {
        // The editors still exist here, because the factory member owns them. They are forgotten
        // now so that the list of open windows keeps no pointer to one of them.
        for (const auto &editor : windows.editors)
            ForgetMessageEditor(editor.get());
        morvane::core::SetCurrentOptions(nullptr);
        // One test switches the internal client off; the setting is put back for the tests that
        // follow.
        MailOptions().UseInternalMailClient = true;
        form.reset();
        frmMain = nullptr;
        MailReceiverHost() = {};
        MessageEditHost() = {};
        // Contacts is registered by a single test, but it is removed here in any case.
        for (TSectionId id : {SectionId::Email, SectionId::Contacts})
            Sections().Unregister(id);
        SetMailWindows(nullptr);
        ClearDictionaryRegistrations();
        dmSales = nullptr;
        dmAddInfo = nullptr;
        dmMain = nullptr;
        dmEmail = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        DataModuleDatabaseTest::TearDown();
    }

    // Saves an incoming message from Ann to Olga's account and returns its key. The counter puts
    // each message a minute after the one before, the first at 9:01 and the second at 9:02, so no
    // two share a time.
    qint64 store(const QString &subject, qint64 folderId)
    {
        TMessageHeader h;
        h.MessageDate = QDateTime(QDate(2026, 3, 2), QTime(9, 0)).addSecs(60 * ++stored);
        h.Account_id = 3;
        h.Group_id = folderId;
        h.MessageType = mtIncoming;
        h.SenderName = u"Ann"_s;
        h.SenderAddress = u"ann@client.ru"_s;
        h.Subject = subject;
        return email.SaveMessage(h, {}, {{1, u"olga@firm.ru"_s}}, {});
    }
    // Counts as 0 while the list is closed, so it can be polled during a refresh.
    int listRows() { return email.cdMailList->isActive() ? email.cdMailList->rowCount() : 0; }

    TdmAdmin admin{connection, modify};
    TdmEmail email{connection, modify, admin};
    TdmMain main{connection, modify, admin};
    TdmAddInfo addInfo{connection, modify};
    TdmSales sales{connection, modify, admin};
    NotedWindows windows;
    std::unique_ptr<TfrmMain> form;
    qint64 first = 0, second = 0;
    int stored = 0;
};

} // namespace

TEST_F(EmailSectionWiring, TheSectionOpensAtAMessageAndAShowOfItWhileCurrentStops)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Email, first));
    TfmEmail *frame = EmailFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(form->CurrentSection(), SectionId::Email);
    // The test names only the message; the frame has to find its folder by itself.
    EXPECT_EQ(frame->CurrentFolderId(), 100);
    EXPECT_EQ(frame->CurrentMessageId(), first);
    EXPECT_NE(qobject_cast<TfmEmailFilter *>(frame->FilterFrame()), nullptr);
    // The last two parts of the path are compared, so the folder the program runs in doesn't
    // matter.
    EXPECT_EQ(TfmEmail::LastFilterFileName().section(u'/', -2), u"Logs/LastEmailFilter.flt"_s);

    // The section is already current, so this call succeeds but leaves the user where he was: the
    // first message stays selected.
    ASSERT_TRUE(form->ShowSection(SectionId::Email, second));
    EXPECT_EQ(frame->CurrentMessageId(), first);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(EmailSectionWiring, TheSendReceiveWindowsRefreshReachesTheShownSection)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Email, first));
    ASSERT_EQ(listRows(), 2);
    // Saved past the frame, so its list can reach 3 rows only through the refresh asked for below.
    store(u"third"_s, 100);
    ASSERT_TRUE(MailReceiverHost().MailChanged);
    MailReceiverHost().MailChanged();
    // The refresh is posted; on a loaded machine its turn may come late.
    EXPECT_TRUE(morvane::test::waitFor([&] { return listRows() == 3; }, 30000)) << listRows();
}

// A message window's store refreshes the shown section the same way.
TEST_F(EmailSectionWiring, AStoredMessageRefreshesTheShownSection)
{
    ASSERT_TRUE(form->ShowSection(SectionId::Email, first));
    ASSERT_EQ(listRows(), 2);
    store(u"third"_s, 100);
    // Registering the section has to set this callback; it is checked before the call.
    ASSERT_TRUE(MessageEditHost().MessageStored);
    MessageEditHost().MessageStored();
    // The refresh is posted; on a loaded machine its turn may come late.
    EXPECT_TRUE(morvane::test::waitFor([&] { return listRows() == 3; }, 30000)) << listRows();
}

TEST_F(EmailSectionWiring, ClosingIsRefusedWhileAMessageWindowIsOpen)
{
    // The test asks the registered definition, which is where the section's refusal to close is
    // kept.
    const TSectionDef *def = Sections().Find(SectionId::Email);
    ASSERT_NE(def, nullptr);
    ASSERT_TRUE(def->CanClose);
    EXPECT_TRUE(def->CanClose());
    IMessageEditorWindow *open = OpenMessageEditor(first, 0, true, emOpen, false);
    ASSERT_NE(open, nullptr);
    // Read after the opening, which may show the window itself. The one show expected on top of it
    // comes from the refused close, which brings the window forward.
    const int shows = windows.editors.back()->shows;
    EXPECT_FALSE(def->CanClose());
    EXPECT_EQ(boxes, QStringList{u"You need to close all e-mail editing windows."_s});
    EXPECT_EQ(windows.editors.back()->shows, shows + 1);
    // Once the window is taken off the list of open ones, the close is allowed again.
    ForgetMessageEditor(open);
    EXPECT_TRUE(def->CanClose());
}

TEST_F(EmailSectionWiring, CreateEmailOpensAWindowWithoutTheGoToQuestion)
{
    // The option that asks whether to go to a new record is on, so an empty list of boxes shows
    // that the question is skipped for mail.
    morvane::core::OptionValues options;
    options.checkGotoRecord = true;
    morvane::core::SetCurrentOptions(&options);
    // False is expected although a window opens: it tells that no record was made, not that the
    // command failed.
    EXPECT_FALSE(form->NewRecord(u"Create E-Mail"_s));
    ASSERT_EQ(windows.editors.size(), 1u);
    // A zero key means the window holds a message that isn't stored yet.
    EXPECT_EQ(windows.editors.back()->state.StoredMessageId, 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();

    // With the internal client off, the template command has to give its message and open nothing,
    // so the number of windows stays at 1.
    MailOptions().UseInternalMailClient = false;
    EXPECT_FALSE(form->NewRecord(u"Create E-Mail by template"_s));
    EXPECT_EQ(boxes,
              QStringList{u"A message by template can be made only in the program's own mail client."_s});
    EXPECT_EQ(windows.editors.size(), 1u);
}

TEST_F(EmailSectionWiring, AddSenderToContactsMakesTheContactInTheContactsSectionsDialog)
{
    // The dialog belongs to the contacts section, so that section has to be registered for this
    // test as well.
    RegisterContactSection();
    ASSERT_TRUE(form->ShowSection(SectionId::Email, first));
    // The question has to be answered Yes, or the command would stop there. The texts are still
    // collected for the check below.
    morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
        boxes.push_back(request.text);
        return int(mrYes);
    });
    QString address;
    QTimer confirm;
    // AddSenderToContacts runs the edit dialog modally, so the dialog is filled in from this
    // timer. The address is read before anything is changed, to show what the program itself put
    // there; the name is then written straight into the dialog's row.
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TfrmEditTemplate *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        confirm.stop();
        morvane::db::DataSet &row = *dialog->dsMainEdit->dataSet();
        address = row.field(u"EMailAddress1"_s).asString();
        row.field(u"Name"_s).setValue(u"Ann Petrova"_s);
        dialog->btnOK->click();
    });
    confirm.start(5);
    EmailFrame()->AddSenderToContacts();
    EXPECT_EQ(boxes.value(0), u"Do you wish to add the sender to contacts?"_s);
    // Making the contact leads the user to the contacts section.
    EXPECT_EQ(form->CurrentSection(), SectionId::Contacts);
    EXPECT_EQ(address, u"ann@client.ru"_s);
    EXPECT_EQ(
        count(
            u"SELECT COUNT(*) FROM xr_Contact WHERE Name = 'Ann Petrova' AND EMailAddress1 = 'ann@client.ru'"_s),
        1);
}

// "Add..." on the sales tab picks through dictionary 24 as the sales registration makes it: the
// sales the user may read are offered, and the one picked is linked to the message.
TEST_F(EmailSectionWiring, TheSalesTabAddsTheSalePickedInTheSalesDictionary)
{
    // User 7 is responsible for all three sales but may read only 3 and 5. 'Secret' has no right
    // row, so it must be missing from the dictionary.
    db().execScript(uR"(
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Direct');
INSERT INTO xr_Sale (id, Name, StartDate, SaleType_id, CurrencyRate, Responsible_id) VALUES
  (3, 'Boiler', '2026-03-01', 1, 1, 7), (4, 'Secret', '2026-03-01', 1, 1, 7), (5, 'Pump', '2026-03-01', 1, 1, 7);
INSERT INTO xr_admSaleRight (Subj_id, Contact_id, CanRead) VALUES (3, 7, 1), (5, 7, 1);
)"_s);
    RegisterSalesDictionaries();
    ASSERT_TRUE(form->ShowSection(SectionId::Email, first));
    TfmEmail *frame = EmailFrame();
    ASSERT_NE(frame, nullptr);
    // The tab is made active and its details are read before the button is checked, since its
    // state belongs to the shown tab.
    frame->pcDetail->SetActivePage(frame->tsProject);
    frame->RefreshDetails();
    ASSERT_TRUE(frame->btnAddSale->isEnabled());
    QString title;
    QStringList offered;
    auto *timer = new QTimer(frame);
    // The dictionary is modal, so it is worked from a timer. The pointer is captured by value and
    // the rest by reference, which holds because the click below doesn't return before the dialog
    // is closed.
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *dictionary = qobject_cast<TdictTemplate *>(QApplication::activeModalWidget());
        if (!dictionary)
            return;
        timer->stop();
        title = dictionary->windowTitle();
        // The walk leaves the list past its last row, so sale 5 is located again before OK takes
        // the current row.
        morvane::db::DataSet &list = *dictionary->dsMain->dataSet();
        for (list.first(); !list.eof(); list.next())
            offered << list.field(u"Name"_s).asString();
        list.locate(u"id"_s, 5);
        dictionary->btnOK->click();
    });
    timer->start(5);
    frame->btnAddSale->click();
    EXPECT_EQ(title, u"Projects"_s);
    EXPECT_EQ(offered, (QStringList{u"Boiler"_s, u"Pump"_s}));
    // The linked keys are joined into one string, so a second link would show as "5,5" or "3,5".
    EXPECT_EQ(db().scalar(u"SELECT group_concat(Subj_id) FROM xr_SaleInMessage WHERE Message_id = :m"_s,
                          {{u"m"_s, first}})
                  .toString(),
              u"5"_s);
    // The tab's own list has to show the new link without a further refresh.
    ASSERT_EQ(email.cdSaleInMessage->rowCount(), 1);
    EXPECT_EQ(email.cdSaleInMessage->field(u"Name"_s).asString(), u"Pump"_s);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}
