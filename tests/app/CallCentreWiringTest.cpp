// The companies section and the call-centre client as the program wires them into the main
// window: "Call to campany" follows the client's connection and opens its dial tab.
#include "CallCentreWiring.h"
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "CallCenterDialFrame.h"
#include "CallCenterDm.h"
#include "CallCentreServices.h"
#include "CompanyFrame.h"
#include "CompanySection.h"
#include "ConnectionDataModule.h"
#include "DataModuleTestSupport.h"
#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "LoginForm.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "ModifyDataModule.h"
#include "SalesDataModule.h"
#include "SectionRegistry.h"
#include "ServerHost.h"
#include "TestSupport.h"
#include "WebButton.h"
#include "WebLabel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace Qt::StringLiterals;

// The client library's export, linked into this test.
extern "C" ICallCentreClient *MorvaneCreateCallCentreClient(int version, const TCallCentreClientHost *host);

// Runs the companies section and the client inside a real main window over the base fixture's
// database. The data modules are members, and the program's global pointers are aimed at them for
// the length of one test. SetUp registers the client factory but doesn't connect anything: each
// test picks its settings and calls wire() itself.
class CallCentreWiring : public morvane::test::DataModuleDatabaseTest
{
protected:
    // The base class goes first because the connection and the folder come from it. The globals
    // are set before the form is built, so that code run by the window finds its data modules in
    // place.
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmMain = &main;
        dmAddInfo = &addInfo;
        dmSales = &sales;
        dmCallCenter = &phones;
        CurrentUserId = 1;
        CurrentUserIsAdmin = true;
        CurrentUserName = u"Administrator"_s;
        // Company 20 has its number twice: as typed, '495 555-12-34', and as digits, '4955551234'.
        // The two forms differ so that the dial test can tell which one reaches the dial tab.
        db().execScript(uR"(
INSERT INTO xr_PhoneType (id, Name) VALUES (1, 'Work');
INSERT INTO xr_TaskType (ID, Name) VALUES (1, 'Call');
INSERT INTO xr_Company (id, Name, Phone1) VALUES (20, 'Acme', '495 555-12-34');
INSERT INTO xr_CompanyPhone (Company_id, Phone, OptimizedPhone) VALUES (20, '495 555-12-34', '4955551234');
)"_s);
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"/MorvaneCRM.mld"_s);
        // The base folder has no closing slash, so one is added here for the form. The dictionary
        // has to be copied into that folder before this line.
        form = std::make_unique<TfrmMain>(nullptr, folder + u'/');
        frmMain = form.get();
        RegisterCompanySection(*form);
        SetCallCentreClientFactory(&MorvaneCreateCallCentreClient);
    }

    // Undoes SetUp from the outside in: the client is unwired while the form and the data modules
    // still exist, the form goes before the modules it works with, and the server outlives its
    // client. The globals are cleared last, before the base class takes the database down.
    void TearDown() override
    {
        UnwireCallCentre();
        SetCallCentreClientFactory(nullptr);
        form.reset();
        frmMain = nullptr;
        // The registration isn't owned by the form, so it is removed by hand; the next SetUp
        // registers the section again.
        Sections().Unregister(SectionId::Companies);
        server.reset();
        dmCallCenter = nullptr;
        dmSales = nullptr;
        dmAddInfo = nullptr;
        dmMain = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserIsAdmin = false;
        DataModuleDatabaseTest::TearDown();
    }

    // The client as Settings.ini beside the program has it.
    void wire(const QByteArray &televeer)
    {
        // The argument is the body of the [Televeer] section: key=value lines, each ended by a
        // newline.
        callcentre_test::writeFile(folder + u"/Settings.ini"_s, "[Televeer]\n" + televeer);
        WireCallCentre(folder + u"/Settings.ini"_s);
    }

    // Opens the section at company 20 and refreshes its buttons, since the label's state is read
    // right afterwards. The result may be null, so callers assert it. EXPECT is used here because
    // gtest's ASSERT macros need a function that returns void.
    TfmCompany *showCompanies()
    {
        EXPECT_TRUE(form->ShowSection(SectionId::Companies, 20));
        TfmCompany *section = CompanySection();
        if (section)
            section->UpdateButtons();
        return section;
    }

    // Declaration order matters: admin is passed to the constructors of main and sales, so it must
    // come before them.
    TdmAdmin admin{connection, modify};
    TdmMain main{connection, modify, admin};
    TdmAddInfo addInfo{connection, modify};
    TdmSales sales{connection, modify, admin};
    TdmCallCenter phones{connection, modify};
    std::unique_ptr<TfrmMain> form;
    // Stays null in tests that run without a server.
    std::unique_ptr<callcentre_test::ServerHost> server;
};

TEST_F(CallCentreWiring, CallToCompanyIsOfferedOnlyWhileTheClientIsOnAndConnected)
{
    // With the client off and no server started, the label has to stay disabled even though the
    // section stands on a company with a number.
    wire("Enabled=0\n");
    TfmCompany *section = showCompanies();
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->lblCallToCompany->isEnabled());
}

TEST_F(CallCentreWiring, CallToCompanyOpensTheDialTabOnTheCurrentCompany)
{
    // The server works on the same crm.db as the fixture and is started before wire(), because the
    // label is expected to be enabled without any waiting.
    server = std::make_unique<callcentre_test::ServerHost>(morvane::test::binDir(), folder + u"/crm.db"_s);
    wire("Enabled=1\nServerType=1\nServerName=127.0.0.1\nTapiDevice=0\n");
    TfmCompany *section = showCompanies();
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(section->lblCallToCompany->isEnabled());

    section->lblCallToCompany->click();
    TfmCallCenterDial *dial = TfmCallCenterDial::Current();
    ASSERT_NE(dial, nullptr);
    // Kind 3 is the one under which the dial tab holds the company, so the same 3 is used to ask
    // for the selected subject, 20.
    EXPECT_EQ(dial->GetDialKind(), 3);
    EXPECT_EQ(dial->SelectedSubjectId(3), 20);
    // The digits from OptimizedPhone are expected, not the typed '495 555-12-34'.
    EXPECT_EQ(dial->GetDialNumber(), u"4955551234"_s);

    // Once the server is gone the command is taken back.
    server.reset();
    // The loss is noticed with some delay, so the check is repeated. UpdateButtons is called
    // inside the loop because the label would otherwise keep the state of the last refresh.
    ASSERT_TRUE(callcentre_test::waitFor([&] {
        section->UpdateButtons();
        return !section->lblCallToCompany->isEnabled();
    }));
}

TEST_F(CallCentreWiring, TheNumberPromptOfARegisteredCallSpeaksTheProgramsLanguage)
{
    // The prompt service has to be set even when the client is switched off.
    wire("Enabled=0\n");
    ASSERT_TRUE(CallCentreServices().InputQuery);
    QStringList buttons;
    QString title;
    QTimer answer;
    // InputQuery doesn't return until its dialog is closed, so the answer comes from this timer,
    // which fires inside the dialog's own event loop. Ticks before the dialog is up do nothing.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the captions are collected, so that a later tick can't add them a second
        // time.
        answer.stop();
        title = dialog->windowTitle();
        // The ampersand that marks a shortcut key is dropped, so the comparison sees the bare
        // caption.
        for (const QPushButton *button : dialog->findChildren<QPushButton *>())
            buttons << button->text().remove(u'&');
        dialog->setTextValue(u"5551234"_s);
        dialog->accept();
    });
    answer.start(5);
    // Starts with a different value, which shows that the typed number really comes back through
    // the parameter.
    QString number = u"101"_s;
    EXPECT_TRUE(CallCentreServices().InputQuery(u"Входящий звонок"_s, u"Номер телефона"_s, number));
    EXPECT_EQ(number, u"5551234"_s);
    EXPECT_EQ(title, u"Входящий звонок"_s);
    // Sorted so that the order of the child widgets doesn't matter; the Latin "OK" comes before
    // the Cyrillic caption.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{u"OK"_s, u"Отмена"_s}));
}

// The program as it starts: the login connects the client, and the call-centre toolbar follows.
class CallCentreStarted : public testing::Test
{
protected:
    // Builds the surroundings of a first start: an emptied folder named after the running test,
    // the dictionary, and a Settings.ini with the connection string. The connection isn't opened
    // here; that is left to the login in start().
    void SetUp() override
    {
        folder = morvane::test::scratchDir() + u'/' +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) + u'/';
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"MorvaneCRM.mld"_s);
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmCallCenter = &phones;
        // Message boxes are recorded and answered with OK, so none of them can hold up the test.
        // The earlier answerer is kept for TearDown.
        previous =
            morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
                boxes << r.text;
                return int(mrOk);
            });
        database = folder + u"crm.db"_s;
        morvane::ini::writeProfileString(folder + u"Settings.ini"_s, u"Connection"_s, u"ConnectionString"_s,
                                         u"Provider=SQLite;Data Source="_s + database);
    }
    void TearDown() override
    {
        UnwireCallCentre();
        SetCallCentreClientFactory(nullptr);
        form.reset();
        frmMain = nullptr;
        server.reset();
        morvane::controls::setMessageBoxAnswerer(previous);
        dmCallCenter = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
        CurrentUserId = 0;
    }

    // Follows the program's order: window, factory, wiring, then show. The wiring must be in place
    // before the login, which is what connects the client. Settings.ini must be complete before
    // this call.
    void start()
    {
        form = std::make_unique<TfrmMain>(nullptr, folder);
        frmMain = form.get();
        SetCallCentreClientFactory(&MorvaneCreateCallCentreClient);
        WireCallCentre(folder + u"Settings.ini"_s);
        // The login dialog is modal, so a repeating timer presses its OK button once it is the
        // active window.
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
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmCallCenter phones{connection, modify};
    std::unique_ptr<TfrmMain> form;
    std::unique_ptr<callcentre_test::ServerHost> server;
};

TEST_F(CallCentreStarted, AStatusCommandThatFindsTheConnectionLostTakesTheCommandsBack)
{
    server = std::make_unique<callcentre_test::ServerHost>(morvane::test::binDir(), database);
    // Added key by key beside the [Connection] section that SetUp wrote, and before start() reads
    // the file.
    for (const auto &[key, value] :
         {std::pair{u"Enabled"_s, u"1"_s}, std::pair{u"ServerType"_s, u"1"_s},
          std::pair{u"ServerName"_s, u"127.0.0.1"_s}, std::pair{u"TapiDevice"_s, u"0"_s}})
        morvane::ini::writeProfileString(folder + u"Settings.ini"_s, u"Televeer"_s, key, value);
    start();
    QAction *ready = form->findChild<QAction *>(u"ccOperatorReady"_s);
    QAction *busy = form->findChild<QAction *>(u"ccOperatorBusy"_s);
    ASSERT_TRUE(ready && busy);
    ASSERT_FALSE(form->CallCentreBar->isHidden()) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(ready->isChecked());

    // The command is triggered right after the server goes, with no wait between, so it is the
    // command itself that has to find the connection lost.
    server.reset();
    busy->trigger();
    // The whole list is compared: the loss is reported once, and nothing else was shown since the
    // start.
    EXPECT_EQ(boxes, QStringList{u"Связь с сервером колл-центра потеряна."_s});
    EXPECT_TRUE(form->CallCentreBar->isHidden());
    EXPECT_FALSE(busy->isEnabled());
}
