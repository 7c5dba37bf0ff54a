#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "OptionsForm.h"
#include "Registry.h"
#include "SectionRegistry.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "TestSupport.h"
#include "Translator.h"

#include "ChangedFiles.h"
#include "GridTexts.h"
#include "IniFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using morvane::registry::Registry;
using namespace Qt::Literals::StringLiterals;

// Holds one main window at a time together with the recorders. No window exists until makeForm()
// is called, so a test can first put files in the folder or replace hooks.
class MainCommands : public testing::Test
{
protected:
    void SetUp() override
    {
        // The test's name makes the folder its own, so a logo or help file written by one test is
        // not found by another. The closing slash matters because file names are appended
        // directly.
        folder = morvane::test::scratchDir() + QLatin1Char('/') +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 QLatin1Char('/');
        QDir().mkpath(folder);
        QFile::copy(morvane::test::binDir() + QStringLiteral("/MorvaneCRM.mld"),
                    folder + QStringLiteral("MorvaneCRM.mld"));
        // Each box takes the next queued answer, and mrOk once the queue is empty. A test that
        // needs Yes or No must queue it before triggering the command; plain notices can be left
        // to the default.
        previous =
            morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
                boxes << r.text;
                return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
            });
        previousOpener = TfrmMain::DictionaryOpener;
        previousUrlOpener = TfrmMain::UrlOpener;
    }

    void TearDown() override
    {
        // The window goes first, while the hooks it was used with are still in place. The previous
        // ones return after that.
        form.reset();
        morvane::controls::setMessageBoxAnswerer(previous);
        TfrmMain::DictionaryOpener = previousOpener;
        TfrmMain::UrlOpener = previousUrlOpener;
        // The flag is global and some tests set it; left on, it would let the next test's user
        // pass as an administrator.
        CurrentUserIsAdmin = false;
    }

    TfrmMain &makeForm()
    {
        // The new window is built before the assignment deletes the old one, so both exist for a
        // moment. Pointers to the old window's bars and actions are invalid afterwards and must be
        // looked up again.
        form = std::make_unique<TfrmMain>(nullptr, folder);
        return *form;
    }

    // Searches the current window's whole object tree and gives null for an unknown name, so it
    // needs makeForm() first.
    QAction *action(const char *name) const { return form->findChild<QAction *>(QString::fromLatin1(name)); }

    QString folder;
    QStringList boxes;
    QList<int> answers;
    morvane::controls::MessageBoxAnswerer previous;
    std::function<void(int, bool)> previousOpener;
    std::function<bool(const QUrl &)> previousUrlOpener;
    std::unique_ptr<TfrmMain> form;
};

TEST_F(MainCommands, EveryDictionaryItemOpensItsNumberForBrowsing)
{
    QStringList opened;
    // Writes down the number, with " single" added when multi is false: (3, true) becomes "3" and
    // (2, false) becomes "2 single".
    TfrmMain::DictionaryOpener = [&](int number, bool multi) {
        opened << QStringLiteral("%1%2").arg(number).arg(multi ? QString() : QStringLiteral(" single"));
    };
    // The item for user directories refuses anyone else, as the end of this test shows, so the
    // walk through the menus needs an administrator.
    CurrentUserIsAdmin = true;
    makeForm();
    auto *lookups = form->findChild<QMenu *>(QStringLiteral("mnuLookups"));
    ASSERT_NE(lookups, nullptr);
    // Menu bar order: the dictionaries come between the sections and the tools.
    QStringList bar;
    // Hidden menus are left out, which is why the call-centre menu is missing from the expected
    // list.
    for (QAction *a : form->menuBar()->actions())
        if (a->menu() && a->isVisible())
            bar << a->menu()->objectName();
    EXPECT_EQ(bar,
              (QStringList{QStringLiteral("mnuFile"), QStringLiteral("mnuPart"), QStringLiteral("mnuLookups"),
                           QStringLiteral("Tools"), QStringLiteral("mnuHelp")}));
    QStringList items;
    for (QAction *subAction : lookups->actions()) {
        QMenu *sub = subAction->menu();
        ASSERT_NE(sub, nullptr);
        for (QAction *item : sub->actions()) {
            // Cleared before each trigger so that an entry shows just its own item's effect. An
            // item that opened nothing would end in "=", and one that opened two would list both
            // numbers with a comma.
            opened.clear();
            item->trigger();
            items << sub->objectName() + QLatin1Char('/') + item->objectName() + QLatin1Char('=') +
                         opened.join(QLatin1Char(','));
        }
    }
    // The lists are compared whole, so a moved, added or missing item fails the test just as a
    // wrong number does.
    const QStringList expected{
        u"mnuDirectory/Countries=3"_s,
        u"mnuDirectory/Regions=4"_s,
        u"mnuDirectory/Cities=6"_s,
        u"mnuDirectory/Banks=31"_s,
        u"mnuDirectory/E-mail accounts=28"_s,
        u"mnuDirectory/Information sources=10"_s,
        u"mnuDirectory/Phone types=5"_s,
        u"mnuDirectory/Loyalty reasons=41"_s,
        u"mnuDirectory/mnuAddInfoType=32"_s,
        u"mnuDirectory/User directories=47"_s,
        u"mnuContactDirectory/Contacts=14"_s,
        u"mnuContactDirectory/Contacts and groups=26"_s,
        u"mnuContactDirectory/Contact types=9"_s,
        u"mnuContactDirectory/Contact dates=11"_s,
        u"mnuContactDirectory/Positions=8"_s,
        u"mnuContactDirectory/Departments=7"_s,
        u"mnuCompanyDirectory/Companies=1"_s,
        u"mnuCompanyDirectory/Industries=2 single"_s,
        u"mnuCompanyDirectory/Account types=30"_s,
        u"mnuCompanyDirectory/Activity types=42"_s,
        u"mnuOpptDirectory/Opportunities=24"_s,
        u"mnuOpptDirectory/Opportunity types=38"_s,
        u"mnuOpptDirectory/Opportunity stage=12"_s,
        u"mnuOpptDirectory/Opportunity state=13"_s,
        u"mnuOpptDirectory/Roles in opportunity=15"_s,
        u"mnuOpptDirectory/Price types=36"_s,
        u"mnuOpptDirectory/Currencies=35"_s,
        u"mnuOpptDirectory/Taxes=37"_s,
        u"mnuOpptDirectory/Units=34"_s,
        u"mnuOpptDirectory/Products=16"_s,
        u"mnuMarketingDirectory/Campaigns=55 single"_s,
        u"mnuMarketingDirectory/Campaign types=51 single"_s,
        u"mnuMarketingDirectory/Campaign states=50 single"_s,
        u"mnuMarketingDirectory/Campaign stages=52 single"_s,
        u"mnuMarketingDirectory/Role in campaign=53 single"_s,
        u"mnuInvoiceDirectory/Invoice types=29"_s,
        u"mnuInvoiceDirectory/Invoice states=43"_s,
        u"mnuInvoiceDirectory/Payment types=49"_s,
        u"mnuTaskDirectory/Task states=23"_s,
        u"mnuTaskDirectory/Task types=18"_s,
        u"mnuTaskDirectory/Task priorities=27"_s,
        u"mnuTaskDirectory/Task results=19"_s,
        u"mnuTaskDirectory/Roles in task=25"_s,
    };
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(boxes.isEmpty());

    // Only the lists some folder registered can be chosen.
    RegisterDictionary(9, {});
    // The guard runs however the test ends. The registrations are global, and number 9 would
    // otherwise stay available to later tests.
    const auto forget = qScopeGuard([] { ClearDictionaryRegistrations(); });
    auto *contacts = form->findChild<QMenu *>(u"mnuContactDirectory"_s);
    // The menu updates its items when it is about to open, so the signal is sent by hand instead
    // of popping it up. Number 9 is "Contact types" in the list above, hence the single plus sign.
    emit contacts->aboutToShow();
    QStringList enabled;
    for (QAction *a : contacts->actions())
        enabled << a->objectName() + (a->isEnabled() ? u"+"_s : u"-"_s);
    EXPECT_EQ(enabled, (QStringList{u"Contacts-"_s, u"Contacts and groups-"_s, u"Contact types+"_s,
                                    u"Contact dates-"_s, u"Positions-"_s, u"Departments-"_s}));

    // A user who is no administrator is told instead.
    CurrentUserIsAdmin = false;
    opened.clear();
    // The item can still be triggered, since the refusal is made when the command runs. The text
    // must appear without the opener being called.
    action("User directories")->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(boxes,
              QStringList{u"Пользовательские справочники может просматривать только администратор."_s});
}

TEST_F(MainCommands, CommandsThisBuildDoesNotOfferOnlySaySo)
{
    makeForm();
    // The first three commands share one message about the version, while the database settings
    // give another one about the system.
    const struct
    {
        const char *name;
        QString box;
    } cases[] = {
        {"System information", u"Эта функция недоступна в данной версии программы."_s},
        {"mnuDublicate", u"Эта функция недоступна в данной версии программы."_s},
        {"Plugins", u"Эта функция недоступна в данной версии программы."_s},
        {"mnuDBSettings", u"Эта функция недоступна на данной системе."_s},
    };
    for (const auto &c : cases) {
        // Emptied in each round, so the comparison proves that a command shows exactly one box and
        // that it is its own.
        boxes.clear();
        ASSERT_NE(action(c.name), nullptr) << c.name;
        action(c.name)->trigger();
        EXPECT_EQ(boxes, QStringList{c.box}) << c.name;
    }
    // The File and Tools menus in their order; the language items switch the interface.
    QStringList file, tools;
    // Separators are written as a bar and sub menus by the menu's own object name, so the joined
    // string shows both order and grouping.
    for (QAction *a : form->findChild<QMenu *>(QStringLiteral("mnuFile"))->actions())
        file << (a->isSeparator() ? u"|"_s : a->menu() ? a->menu()->objectName() : a->objectName());
    for (QAction *a : form->findChild<QMenu *>(QStringLiteral("Tools"))->actions())
        tools << (a->isSeparator() ? u"|"_s : a->menu() ? a->menu()->objectName() : a->objectName());
    EXPECT_EQ(file.join(u' '), u"mnuNew bBack bForward bHome | mnuDublicate mnuDBSettings | mnuExit"_s);
    EXPECT_EQ(tools.join(u' '), u"General settings Call centre options System information Plugins "
                                u"mnuOptimizePhoneNumbers mnuLanguage | Clear settings"_s);
    action("mnuEnglish")->trigger();
    EXPECT_EQ(form->findChild<QMenu *>(QStringLiteral("Tools"))->title(), u"&Tools"_s);
    EXPECT_TRUE(action("mnuEnglish")->isChecked());
    // Switching back checks the other direction and also leaves the Russian interface that the
    // other tests here compare with.
    action("mnuRussian")->trigger();
    EXPECT_EQ(form->findChild<QMenu *>(QStringLiteral("Tools"))->title(), u"&Сервис"_s);
    EXPECT_FALSE(action("mnuEnglish")->isChecked());
}

// The grid's texts are read from the shared gridTexts(), so no grid has to be made: a change of
// language must replace the texts there. Three of the texts serve as samples.
TEST_F(MainCommands, GridTextsFollowTheInterfaceLanguage)
{
    makeForm();
    EXPECT_EQ(morvane::grid::gridTexts().groupPanelHint,
              u"Перетащите сюда заголовок колонки, чтобы сгруппировать по ней"_s);
    EXPECT_EQ(morvane::grid::gridTexts().bestFitAll, u"Подобрать ширину (все колонки)"_s);
    action("mnuEnglish")->trigger();
    EXPECT_EQ(morvane::grid::gridTexts().groupPanelHint,
              u"Drag a column header here to group by that column"_s);
    EXPECT_EQ(morvane::grid::gridTexts().alignLeft, u"Left"_s);
    action("mnuRussian")->trigger();
    EXPECT_EQ(morvane::grid::gridTexts().alignLeft, u"По левому краю"_s);
}

TEST_F(MainCommands, TheStatusBarEndsWithTheVersionInTheInterfaceLanguage)
{
    makeForm();
    auto *caption = form->findChild<QLabel *>(QStringLiteral("lblStatusCaption"));
    ASSERT_NE(caption, nullptr);
    // Right of the status text, where no section writes.
    QStatusBar *bar = form->statusBar();
    EXPECT_EQ(caption->parentWidget(), bar);
    form->resize(1000, 600);
    // The window is not shown, so the layout is activated by hand. Without that the positions
    // compared next might not yet reflect the new width.
    bar->layout()->activate();
    EXPECT_GT(caption->geometry().left(),
              form->findChild<QLabel *>(QStringLiteral("lblStatus"))->geometry().right());
    EXPECT_EQ(caption->text(), u"3.1.0.0 RUS для MS Access"_s);
    // Writing to the status text must leave the version caption alone, as the two are separate
    // labels.
    form->SetStatusText(u"Receiving messages"_s);
    EXPECT_EQ(caption->text(), u"3.1.0.0 RUS для MS Access"_s);
    // Just the preposition is translated: "для" turns into "for", while the number and "RUS" read
    // the same in both languages.
    action("mnuEnglish")->trigger();
    EXPECT_EQ(caption->text(), u"3.1.0.0 RUS for MS Access"_s);
    action("mnuRussian")->trigger();
}

TEST_F(MainCommands, OptimizingPhoneNumbersIsForAdministratorsAndShowsTheSectionAgain)
{
    makeForm();
    int runs = 0;
    // The real work is replaced by a counter, so the test sees whether the command ran and how
    // often.
    form->OptimizePhoneNumbers = [&runs] { ++runs; };
    form->UpdateCallCentreCommands();
    EXPECT_FALSE(action("mnuOptimizePhoneNumbers")->isEnabled());
    action("mnuOptimizePhoneNumbers")->trigger(); // disabled: nothing
    EXPECT_EQ(runs, 0);
    CurrentUserIsAdmin = true;
    // The commands' state is worked out in this call, so it is repeated after the flag has
    // changed. The earlier call left the item disabled, and triggering a disabled action does
    // nothing.
    form->UpdateCallCentreCommands();
    EXPECT_TRUE(action("mnuOptimizePhoneNumbers")->isEnabled());
    action("mnuOptimizePhoneNumbers")->trigger();
    EXPECT_EQ(runs, 1);
    // Without a call-centre client its menu and bar stay out of sight.
    EXPECT_FALSE(form->mnuCallCentre->menuAction()->isVisible());
    EXPECT_FALSE(action("Call centre options")->isEnabled());
}

TEST_F(MainCommands, HelpOpensTheProgramFoldersHelpFileOrSaysThereIsNone)
{
    QList<QUrl> openedUrls;
    // The address is recorded and true returned, so no outside program is started.
    TfrmMain::UrlOpener = [&](const QUrl &url) {
        openedUrls << url;
        return true;
    };
    makeForm();
    QAction *help = action("Morvane CRM Help");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->shortcut(), QKeySequence(Qt::Key_F1));
    // There is no help file yet: the command must name the full path it looked for and open
    // nothing.
    help->trigger();
    EXPECT_TRUE(openedUrls.isEmpty());
    EXPECT_EQ(boxes, QStringList{u"Файл справки "_s + folder + u"VexaHelp.chm не найден."_s});
    // An empty file is enough, since what counts here is that it exists. It is created after the
    // window, so the command has to look for it each time it is triggered.
    QFile file(folder + QStringLiteral("VexaHelp.chm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    help->trigger();
    EXPECT_EQ(openedUrls, QList<QUrl>{QUrl::fromLocalFile(folder + QStringLiteral("VexaHelp.chm"))});
    // Still the one box from the first attempt, so opening the file brought no further message.
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(MainCommands, LogoFromTheProgramFolderClosesTheNavigationBar)
{
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The picture must be in the folder before the window is made, because the bar is examined
    // right after that.
    ASSERT_TRUE(image.save(folder + QStringLiteral("Logo.bmp")));
    makeForm();
    auto *bar = form->findChild<QToolBar *>(QStringLiteral("MainToolbar"));
    QAction *last = bar->actions().last();
    EXPECT_TRUE(last->isVisible());
    // A widget placed in a tool bar is represented by an action; the bar gives back the widget
    // behind it, which must be the logo label.
    EXPECT_EQ(bar->widgetForAction(last), form->imgLogo);
    EXPECT_EQ(form->imgLogo->pixmap().size(), QSize(20, 10));
}

TEST_F(MainCommands, BarLayoutComesBackFromTheRegistry)
{
    makeForm();
    auto *bar = form->findChild<QToolBar *>(QStringLiteral("NewRecordBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(form->toolBarArea(bar), Qt::TopToolBarArea);
    // The bar is moved from its default place at the top, so that a layout that comes back can be
    // told from one that was never changed.
    form->addToolBar(Qt::LeftToolBarArea, bar);
    form->SaveBarLayout();
    makeForm();
    // The earlier pointer belonged to the deleted window, so the bar is looked up again. It starts
    // at the top: the saved place is applied by RestoreBarLayout(), not by making the window.
    bar = form->findChild<QToolBar *>(QStringLiteral("NewRecordBar"));
    EXPECT_EQ(form->toolBarArea(bar), Qt::TopToolBarArea);
    form->RestoreBarLayout();
    EXPECT_EQ(form->toolBarArea(bar), Qt::LeftToolBarArea);
}

TEST_F(MainCommands, ClearSettingsKeepsTheOtherProgramsKeysAndEndsTheProgram)
{
    // Creates the keys with a value in each, some that clearing must remove and some that it must
    // keep, and also a value directly on the CRM key.
    const auto fill = [] {
        Registry registry;
        registry.openKey(u"\\Software\\Morvane\\CRM"_s, true);
        registry.writeString(u"Top"_s, u"1"_s);
        for (const QString &key :
             {u"\\Software\\Morvane\\CRM\\fmCompany\\grdCompany"_s,
              u"\\Software\\Morvane\\CRM\\Options\\Notes"_s, u"\\Software\\Morvane\\CRM\\Options\\Televeer"_s,
              u"\\Software\\Morvane\\CRM\\Options\\Teleward"_s, u"\\Software\\Morvane\\CRM\\Options"_s,
              u"\\Software\\Morvane\\CRM\\NewNote"_s, u"\\Software\\Morvane\\Other"_s}) {
            registry.openKey(key, true);
            registry.writeString(u"Value"_s, u"x"_s);
        }
    };
    // Lists the keys that exist and then the value names found on the CRM and Options keys
    // themselves, so one string shows everything the test follows.
    const auto present = [] {
        Registry registry;
        QStringList keys;
        for (const QString &key :
             {u"\\Software\\Morvane\\CRM\\fmCompany"_s, u"\\Software\\Morvane\\CRM\\Options\\Notes"_s,
              u"\\Software\\Morvane\\CRM\\Options\\Televeer"_s,
              u"\\Software\\Morvane\\CRM\\Options\\Teleward"_s, u"\\Software\\Morvane\\CRM\\NewNote"_s,
              u"\\Software\\Morvane\\Other"_s})
            if (registry.keyExists(key))
                keys << key.mid(18);
        registry.openKey(u"\\Software\\Morvane\\CRM"_s, false);
        keys << registry.valueNames();
        registry.openKey(u"\\Software\\Morvane\\CRM\\Options"_s, false);
        keys << registry.valueNames();
        return keys.join(u' ');
    };
    fill();
    makeForm();
    form->show();
    // Answering No must leave all keys and values in place, the window open and the flag unset.
    answers = {mrNo};
    action("Clear settings")->trigger();
    EXPECT_EQ(present(), u"CRM\\fmCompany CRM\\Options\\Notes CRM\\Options\\Televeer CRM\\Options\\Teleward "
                         u"CRM\\NewNote Other Top Value"_s);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(TfrmMain::SettingsCleared());

    // Yes confirms the question and OK dismisses the notice that follows. Afterwards the window's
    // key and the values Top and Value are gone, but the sub keys of Options, NewNote and the
    // neighbouring program's key remain.
    answers = {mrYes, mrOk};
    boxes.clear();
    action("Clear settings")->trigger();
    EXPECT_EQ(present(),
              u"CRM\\Options\\Notes CRM\\Options\\Televeer CRM\\Options\\Teleward CRM\\NewNote Other"_s);
    EXPECT_EQ(boxes, (QStringList{u"Настройки окон, таблиц и панелей будут сброшены, а программа закроется. "
                                  u"Продолжить?"_s,
                                  u"Настройки сброшены. Программа будет закрыта."_s}));
    EXPECT_TRUE(TfrmMain::SettingsCleared());
    EXPECT_FALSE(form->isVisible());
    // Nothing of the bars is written on the way out.
    form->SaveBarLayout();
    EXPECT_FALSE(Registry().keyExists(u"\\Software\\Morvane\\CRM\\MainForm"_s));
}

TEST_F(MainCommands, AdvertisingCheckContactsOnlyTheHostTheSettingsName)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, so the test does not collide with a server
    // already running; the chosen number goes into the settings file below.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QList<QUrl> shown;
    makeForm();
    // Takes the address instead of showing the page, so the test can compare it.
    form->ShowAdvertisingPage = [&shown](const QUrl &url) { shown << url; };
    form->StartAdvertisingCheck(); // no key: nobody is contacted
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_TRUE(shown.isEmpty());

    // One check runs at a time: had the first one started, this one would not, and the only page
    // shown is this one's.
    morvane::ini::writeProfileString(folder + u"Settings.ini"_s, u"Advertising"_s, u"Host"_s,
                                     u"127.0.0.1:%1"_s.arg(server.serverPort()));
    form->StartAdvertisingCheck();
    // The check needs a running event loop. The wait ends as soon as a page is reported and gives
    // up after 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 30000));
    EXPECT_EQ(shown,
              QList<QUrl>{QUrl(u"https://127.0.0.1:%1/advertizing/demo.html"_s.arg(server.serverPort()))});
}

// Stores by recording which copies it was given.
class RecordingStore : public IChangedFileStore
{
public:
    // Keeps the bare file name, since the scratch folder differs from test to test, and reports
    // success without copying anything.
    bool StoreFileFromDisk(const TChangedFile &file) override
    {
        stored << QFileInfo(file.TempFileName).fileName();
        return true;
    }
    QStringList stored;
};

TEST_F(MainCommands, ClosingOffersToStoreTheChangedFilesFirst)
{
    RecordingStore store;
    // The recording store lives on this test's stack, so the previous pointer has to be back in
    // place before the function returns; the guard below sees to that.
    IChangedFileStore *previousStore = ChangedFileStore();
    SetChangedFileStore(&store);
    const auto restore = qScopeGuard([previousStore] { SetChangedFileStore(previousStore); });
    // Writes a real file into the scratch folder and reports it as changed, which is what makes
    // the next close ask its question.
    const auto changed = [this](const QString &name) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        ChangedFilesList()->AddChangedFile({folder + name, name, 7, u"xr_FileInCompany"_s, 3});
    };

    makeForm();
    form->close(); // nothing changed: nothing asked
    EXPECT_TRUE(boxes.isEmpty());

    // Each round gets a new window, because the previous one has been closed.
    makeForm();
    changed(u"a.txt"_s);
    answers = {mrNo};
    form->close();
    EXPECT_EQ(boxes, QStringList{u"Некоторые файлы были изменены. Сохранить их в базе данных?"_s});
    EXPECT_TRUE(store.stored.isEmpty());

    makeForm();
    // The same file was reported in the round answered No. It must still be stored just once now,
    // and the last file added comes first: b.txt, then a.txt.
    changed(u"a.txt"_s);
    changed(u"b.txt"_s);
    answers = {mrYes};
    form->close();
    EXPECT_EQ(store.stored, (QStringList{u"b.txt"_s, u"a.txt"_s}));
}

// A contacts section whose list is closed until the command asks for it.
class NewRecordCommands : public MainCommands
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, as makeForm() below needs its folder and message box hook.
        MainCommands::SetUp();
        for (const TSectionId id : {SectionId::Home, SectionId::Contacts}) {
            TSectionDef def;
            def.Id = id;
            def.WhenCurrent = TCurrentRule::GoOn;
            // A label stands in for the section's frame and belongs to the host. Recording the id
            // shows when the window really creates a frame.
            def.CreateFrame = [this, id](QWidget *host) {
                created << id;
                return new QLabel(host);
            };
            def.ShowAtRecord = [this](QWidget *, const QVariant &record) {
                located << record.toInt();
                return true;
            };
            // Notes which section was told and whether it was the current one, as "1 current" or
            // just "4".
            def.OptionsChanged = [this, id](QWidget *, bool current) {
                optionsChanged << u"%1%2"_s.arg(id).arg(current ? u" current"_s : QString());
            };
            if (id == SectionId::Contacts) {
                TNewRecordCommand command;
                command.Name = u"Create Contact"_s;
                // The callbacks read the fixture's fields at the time of the call, so a test can
                // change the list's state or the new id between two commands.
                command.ListOpen = [this] { return listOpen; };
                command.NotActiveKey = u"msgContactPageIsNotActive"_s;
                command.CantActivateKey = u"msgCantActivateContactPage"_s;
                // With activateOpens false the list stays closed after the request, which imitates
                // a section that cannot be opened.
                command.Activate = [this](QWidget *) { listOpen = activateOpens; };
                command.Create = [this] { return newId; };
                def.NewRecords << command;
            }
            Sections().Register(def);
        }
        makeForm();
        options = std::make_unique<TfrmOptions>(form.get());
        SetOptionsForm(options.get());
        // With this option set, the window asks whether to go to a record that was created from
        // another section.
        options->dxCheckGotoRecord->setChecked(true);
        form->ShowSection(SectionId::Home);
        // Showing Home has already created its frame, so the record is emptied and the tests see
        // just the frames made later.
        created.clear();
    }
    void TearDown() override
    {
        SetOptionsForm(nullptr);
        // The options form was made with the main window as its parent. It must go before the base
        // fixture deletes that window, or both the window and this pointer would delete it.
        options.reset();
        Sections().Unregister(SectionId::Home);
        Sections().Unregister(SectionId::Contacts);
        MainCommands::TearDown();
    }

    std::unique_ptr<TfrmOptions> options;
    bool listOpen = false, activateOpens = true;
    QVariant newId = 42;
    QList<TSectionId> created;
    QList<int> located;
    QStringList optionsChanged;
};

TEST_F(NewRecordCommands, SettingsChangedReachTheSectionsThatExist)
{
    // Home's frame exists from SetUp and this adds the one for Contacts, so two sections can be
    // told of a change.
    form->ShowSection(SectionId::Contacts);
    int reminders = 0;
    form->RestartTaskReminder = [&reminders] { ++reminders; };
    // ShowOptions() does not return until its dialog is closed, so the answer is queued beforehand
    // and delivered by the dialog's own event loop. The check on the active window keeps the timer
    // from closing anything else.
    const auto answerDialog = [this](bool ok) {
        QTimer::singleShot(0, [this, ok] {
            if (QApplication::activeModalWidget() == options.get())
                ok ? options->accept() : options->reject();
        });
    };
    answerDialog(false);
    EXPECT_FALSE(form->ShowOptions(0));
    EXPECT_TRUE(optionsChanged.isEmpty());
    EXPECT_EQ(reminders, 0);
    answerDialog(true);
    EXPECT_TRUE(form->ShowOptions(0));
    // Sorted first, because the test does not care in which order the sections are told. Contacts
    // is the current one here and gives "1 current"; Home gives "4".
    optionsChanged.sort();
    EXPECT_EQ(optionsChanged, (QStringList{u"1 current"_s, u"4"_s}));
    EXPECT_EQ(reminders, 1);
}

TEST_F(NewRecordCommands, ClosedListIsOpenedOnRequestAndTheNewRecordOffered)
{
    QAction *create = action("Create Contact");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->shortcut(), QKeySequence(u"Alt+2"_s));
    // No to the first question ends the command before any frame is created.
    answers = {mrNo};
    create->trigger();
    EXPECT_EQ(boxes, QStringList{u"Раздел контактов не открыт. Открыть его?"_s});
    EXPECT_TRUE(created.isEmpty());

    // Yes: the frame is made without being shown, the record made, the way to it offered.
    boxes.clear();
    // The first Yes opens the list and the second follows the offer to go to the record, which
    // takes the window to Contacts and passes id 42 to ShowAtRecord.
    answers = {mrYes, mrYes};
    create->trigger();
    EXPECT_EQ(boxes,
              (QStringList{u"Раздел контактов не открыт. Открыть его?"_s, u"Перейти к созданной записи?"_s}));
    EXPECT_EQ(created, QList<TSectionId>{SectionId::Contacts});
    EXPECT_EQ(located, QList<int>{42});
    EXPECT_EQ(form->CurrentSection(), SectionId::Contacts);

    // From its own section nothing is offered; a cancelled dialog offers nothing either.
    boxes.clear();
    // The list is open by now and Contacts is the current section, so neither question has a
    // reason to appear.
    create->trigger();
    // An empty id is what a cancelled dialog returns. Even from Home there must be no offer then,
    // and the located list keeps its single 42.
    newId = QVariant();
    form->ShowSection(SectionId::Home);
    create->trigger();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(located, QList<int>{42});
}

TEST_F(NewRecordCommands, ListThatStaysClosedStopsWithTheSectionsMessage)
{
    activateOpens = false;
    // One answer is enough: it agrees to open the list, and the failure notice after it takes the
    // default OK.
    answers = {mrYes};
    EXPECT_FALSE(form->NewRecord(u"Create Contact"_s));
    EXPECT_EQ(boxes, (QStringList{u"Раздел контактов не открыт. Открыть его?"_s,
                                  u"Не удалось открыть список контактов."_s}));
    EXPECT_EQ(form->CurrentSection(), SectionId::Home);
    // Answering No to the way there keeps the current section; unregistered commands do nothing.
    activateOpens = true;
    boxes.clear();
    // The list opens and the record is made, so the command succeeds although the user declines to
    // go there; nothing is located.
    answers = {mrYes, mrNo};
    EXPECT_TRUE(form->NewRecord(u"Create Contact"_s));
    EXPECT_EQ(form->CurrentSection(), SectionId::Home);
    EXPECT_TRUE(located.isEmpty());
    EXPECT_FALSE(form->NewRecord(u"Create Invoice"_s));
    QStringList bar;
    // Each entry is the action's name and its shortcut. The e-mail sub menu is listed by its
    // menu's name and has no shortcut, so its entry ends in "=".
    for (QAction *a : form->findChild<QToolBar *>(u"NewRecordBar"_s)->actions())
        bar << (a->menu() ? a->menu()->objectName() : a->objectName()) + QLatin1Char('=') +
                   a->shortcut().toString();
    EXPECT_EQ(bar.join(u' '),
              u"Create Company=Alt+1 Create Contact=Alt+2 Create Opportunity=Alt+3 "
              u"Create Campaign=Alt+4 Create Invoice=Alt+5 Create Task=Alt+6 mnuCreateEmail="_s);
    // Without an e-mail section neither of its commands, nor their sub menu, can be chosen.
    EXPECT_FALSE(form->findChild<QMenu *>(u"mnuCreateEmail"_s)->menuAction()->isEnabled());
    EXPECT_TRUE(action("Create Contact")->isEnabled());
    EXPECT_FALSE(action("Create Company")->isEnabled());
}

// The bar's e-mail button runs "Create E-Mail" when clicked; its menu holds both commands.
TEST_F(NewRecordCommands, TheBarsEmailButtonWritesAMessage)
{
    QStringList made;
    TSectionDef def;
    def.Id = SectionId::Email;
    def.CreateFrame = [](QWidget *host) { return new QLabel(host); };
    for (const char16_t *name : {u"Create E-Mail", u"Create E-Mail by template"}) {
        TNewRecordCommand command;
        command.Name = QString::fromUtf16(name);
        // The name is copied into the callback, because command is gone after its round of the
        // loop. The empty result counts as a cancelled dialog, so no offer to visit a record
        // follows.
        command.Create = [&made, n = command.Name] {
            made << n;
            return QVariant();
        };
        def.NewRecords << command;
    }
    Sections().Register(def);
    // The fixture's TearDown removes just Home and Contacts, so this section needs its own guard.
    // It runs before made goes out of scope, which the callbacks refer to.
    const auto unregister = qScopeGuard([] { Sections().Unregister(SectionId::Email); });
    // The section was registered after the window was made, so the window has to be told to enable
    // its commands.
    form->UpdateSectionCommands();
    QMenu *menu = form->findChild<QMenu *>(u"mnuCreateEmail"_s);
    ASSERT_NE(menu, nullptr);
    QToolButton *button = nullptr;
    // The bar creates its buttons itself, so the right one is recognised by its default action,
    // the one that stands for the menu.
    for (QToolButton *b : form->findChild<QToolBar *>(u"NewRecordBar"_s)->findChildren<QToolButton *>())
        if (b->defaultAction() == menu->menuAction())
            button = b;
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    // Clicking the button itself, not its arrow, must run the first command alone, without opening
    // a list or asking anything.
    button->click();
    EXPECT_EQ(made, QStringList{u"Create E-Mail"_s});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

} // namespace
