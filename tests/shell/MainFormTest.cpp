#include "MainForm.h"
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataModuleTestSupport.h"
#include "DialogQuestions.h"
#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "LoginForm.h"
#include "ModifyDataModule.h"
#include "OptionsForm.h"
#include "ProgressForm.h"
#include "SalesDataModule.h"
#include "SharedSettings.h"
#include "TestSupport.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A program folder of its own with the data modules the start-up uses.
class MainFormStartup : public testing::Test
{
protected:
    TDialogAnswerer answerer;
    void SetUp() override
    {
        folder = morvane::test::scratchDir() + QLatin1Char('/') +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 QLatin1Char('/');
        QDir().mkpath(folder);
        // The program's dictionary beside it, so the boxes carry their real (Russian) texts.
        QFile::copy(morvane::test::binDir() + QStringLiteral("/MorvaneCRM.mld"),
                    folder + QStringLiteral("MorvaneCRM.mld"));
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        dmAddInfo = &addInfo;
        previous =
            morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
                boxes << r.text;
                return answer;
            });
    }

    void TearDown() override
    {
        morvane::controls::setMessageBoxAnswerer(previous);
        dmAddInfo = nullptr;
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
    }

    // Shows the main window and runs the loop until it has closed itself.
    void runUntilClosed(TfrmMain &form)
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
    }

    QString folder;
    QStringList boxes;
    int answer = mrOk;
    morvane::controls::MessageBoxAnswerer previous;
    TdmConnection connection;
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    TdmAddInfo addInfo{connection, modify};

    QString settingsFile() const { return folder + QStringLiteral("Settings.ini"); }
    void useDatabase(const QString &file)
    {
        morvane::ini::writeProfileString(settingsFile(), QStringLiteral("Connection"),
                                         QStringLiteral("ConnectionString"),
                                         QStringLiteral("Provider=SQLite;Data Source=") + file);
    }
    // Runs the program's start of the window and answers its login; whether the window was up
    // when the login came and after a second start asked for it meanwhile.
    QList<bool> startAndShow(TfrmMain &form, bool ok)
    {
        QList<bool> visibleAtLogin;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget());
            if (!dialog || !visibleAtLogin.isEmpty())
                return;
            visibleAtLogin << form.isVisible();
            form.HandleMessage(TfrmMain::WM_SHOWMAINWINDOW, 0, 0);
            visibleAtLogin << form.isVisible();
            if (ok)
                dialog->btnOK->click();
            else
                dialog->reject();
        });
        timer.start(10);
        QTimer::singleShot(0, &form, &TfrmMain::StartAndShow);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !visibleAtLogin.isEmpty() && (form.Started() || !QApplication::activeModalWidget());
            },
            10000));
        QTest::qWait(50); // what the start posted on its way out
        return visibleAtLogin;
    }

    QStringList buildThroughLogin(bool ok);

    // Answers the login dialog as soon as it is up: OK for the administrator of a new database
    // (empty password), or Cancel.
    void answerLogin(QTimer &timer, bool ok, bool *shown)
    {
        QObject::connect(&timer, &QTimer::timeout, [ok, shown] {
            if (auto *dialog = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget())) {
                *shown = true;
                if (ok)
                    dialog->btnOK->click();
                else
                    dialog->reject();
            }
        });
        timer.start(10);
    }
};

// A start that fails before the login says why, exits non-zero and keeps its connection string; the
// interface language is written as at every close.
TEST_F(MainFormStartup, FailedConnectionSaysWhyExitsNonZeroAndKeepsTheLanguage)
{
    const struct
    {
        const char *name;
        const char *database; // nullptr: no Settings.ini at all
        const char *reason;
    } cases[] = {
        {"no settings", nullptr, "Не удалось прочитать строку подключения из файла "},
        {"zero-byte database", "empty.db", "База данных не содержит сведений о своей версии"},
        {"wrong version", "old.db", ""},
    };
    for (const auto &c : cases) {
        QFile::remove(settingsFile());
        boxes.clear();
        if (c.database) {
            const QString database = folder + QString::fromLatin1(c.database);
            if (QString::fromLatin1(c.name) == QLatin1String("zero-byte database")) {
                QFile empty(database);
                ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
            } else {
                morvane::db::Connection fresh(QStringLiteral("Provider=SQLite;Data Source=") + database);
                fresh.exec(QStringLiteral("UPDATE xr_Version SET version = 2.9"));
            }
            useDatabase(database);
        }
        const QString connectionBefore =
            morvane::ini::readProfileString(settingsFile(), QStringLiteral("Connection"),
                                            QStringLiteral("ConnectionString"), QStringLiteral("(none)"));
        TfrmMain form(nullptr, folder);
        runUntilClosed(form);
        ASSERT_FALSE(boxes.isEmpty()) << c.name;
        EXPECT_TRUE(boxes.last().startsWith(QStringLiteral("Не удалось подключиться к базе данных.\n") +
                                            QString::fromUtf8(c.reason)))
            << boxes.last().toStdString();
        if (QString::fromLatin1(c.name) == QLatin1String("wrong version")) {
            ASSERT_EQ(boxes.size(), 2);
            EXPECT_EQ(boxes[0],
                      QStringLiteral("Версия программы (3.1) не совпадает с версией базы данных (2.9)."));
        }
        EXPECT_EQ(form.ExitCode(), 1) << c.name;
        EXPECT_FALSE(form.Started());
        EXPECT_FALSE(connection.Connected());
        EXPECT_EQ(morvane::ini::readProfileString(settingsFile(), QStringLiteral("Connection"),
                                                  QStringLiteral("ConnectionString"),
                                                  QStringLiteral("(none)")),
                  connectionBefore)
            << c.name;
        EXPECT_EQ(morvane::ini::readProfileString(settingsFile(), QStringLiteral("Localization"),
                                                  QStringLiteral("Language")),
                  QStringLiteral("russian"))
            << c.name;
    }
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("empty.db")).size(), 0);
}

// Chosen from the menu, the language is in Settings.ini before the program closes (a program
// killed later starts in it again); the connection string stays as it was.
TEST_F(MainFormStartup, ALanguageChosenFromTheMenuIsWrittenAtOnce)
{
    useDatabase(QStringLiteral("MorvaneCRM.db"));
    TfrmMain form(nullptr, folder);
    const struct
    {
        const char *action;
        const char *stored;
        morvane::i18n::Language language;
    } cases[] = {
        {"mnuEnglish", "english", morvane::i18n::Language::English},
        {"mnuRussian", "russian", morvane::i18n::Language::Russian},
    };
    for (const auto &c : cases) {
        auto *action = form.findChild<QAction *>(QString::fromLatin1(c.action));
        ASSERT_NE(action, nullptr) << c.action;
        action->trigger();
        EXPECT_EQ(morvane::i18n::translator().language(), c.language) << c.action;
        EXPECT_EQ(morvane::ini::readProfileString(settingsFile(), QStringLiteral("Localization"),
                                                  QStringLiteral("Language")),
                  QString::fromLatin1(c.stored))
            << c.action;
    }
    EXPECT_EQ(morvane::ini::readProfileString(settingsFile(), QStringLiteral("Connection"),
                                              QStringLiteral("ConnectionString")),
              QStringLiteral("Provider=SQLite;Data Source=MorvaneCRM.db"));
}

TEST_F(MainFormStartup, CancelledLoginExitsWithoutErrorAfterConnectingToTheNewDatabase)
{
    useDatabase(QStringLiteral("MorvaneCRM.db"));
    TfrmMain form(nullptr, folder);
    QTimer timer;
    bool loginShown = false;
    answerLogin(timer, false, &loginShown);
    runUntilClosed(form);
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(form.Started());
    EXPECT_EQ(form.ExitCode(), 0);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("MorvaneCRM.db")));
    EXPECT_TRUE(QDir(folder + QStringLiteral("Logs")).exists());
    EXPECT_EQ(morvane::ini::readProfileString(settingsFile(), QStringLiteral("Localization"),
                                              QStringLiteral("Language")),
              QStringLiteral("russian"));
}

// The program's own start: the window stays unmapped through the login, also when a second start
// asks for it, and comes up once started; a cancelled login never shows it.
TEST_F(MainFormStartup, StartAndShowKeepsTheWindowDownThroughTheLogin)
{
    useDatabase(QStringLiteral("MorvaneCRM.db"));
    TfrmMain form(nullptr, folder);
    // What the login does not need is made once it is past, before the first step.
    QStringList order;
    form.AfterLogin = [&order] { order << QStringLiteral("after login"); };
    form.StartupStepHooks.push_back([&order](const QString &key) { order << key; });
    EXPECT_EQ(startAndShow(form, true), (QList<bool>{false, false}));
    EXPECT_TRUE(form.Started());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ExitCode(), 0);
    EXPECT_EQ(order.mid(0, 2),
              (QStringList{QStringLiteral("after login"), QStringLiteral("msgContactTypeOpens")}));
    EXPECT_EQ(order.count(QStringLiteral("after login")), 1);
}

TEST_F(MainFormStartup, StartAndShowNeverShowsTheWindowOfACancelledLogin)
{
    useDatabase(QStringLiteral("MorvaneCRM.db"));
    TfrmMain form(nullptr, folder);
    int afterLogin = 0;
    form.AfterLogin = [&afterLogin] { ++afterLogin; };
    EXPECT_EQ(startAndShow(form, false), (QList<bool>{false, false}));
    EXPECT_EQ(afterLogin, 0);
    EXPECT_FALSE(form.Started());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.ExitCode(), 0);
}

// A window made to be built later has no menus until the login dialog has painted; it is built
// once, while the dialog waits unanswered, also when the login is then cancelled, and before the
// first step. Returns what happened in order.
QStringList MainFormStartup::buildThroughLogin(bool ok)
{
    useDatabase(QStringLiteral("MorvaneCRM.db"));
    TfrmMain form(nullptr, folder, TfrmMain::TBuild::AfterLoginShown);
    QStringList order;
    if (!form.Built() && !form.findChild<QMenu *>(QStringLiteral("mnuFile")))
        order << QStringLiteral("made bare");
    form.OnBuilt = [&] {
        order << QStringLiteral("built");
        if (form.findChild<QMenu *>(QStringLiteral("mnuFile")))
            order << QStringLiteral("menus");
    };
    form.AfterLogin = [&order] { order << QStringLiteral("after login"); };
    // The dialog is answered only once the window is built behind it.
    bool answered = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *login = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget());
        if (!login || answered || !form.Built())
            return;
        answered = true;
        order << QStringLiteral("answered");
        if (ok)
            login->btnOK->click();
        else
            login->reject();
    });
    timer.start(10);
    QTimer::singleShot(0, &form, &TfrmMain::StartAndShow);
    if (!QTest::qWaitFor([&] { return answered && (form.Started() || !QApplication::activeModalWidget()); },
                         10000))
        order << QStringLiteral("never answered");
    QTest::qWait(50); // what the start posted on its way out
    if (form.Started())
        order << QStringLiteral("started");
    return order;
}

TEST_F(MainFormStartup, ALaterBuiltWindowIsBuiltWhileTheLoginWaits)
{
    EXPECT_EQ(
        buildThroughLogin(true),
        (QStringList{QStringLiteral("made bare"), QStringLiteral("built"), QStringLiteral("menus"),
                     QStringLiteral("answered"), QStringLiteral("after login"), QStringLiteral("started")}));
}

TEST_F(MainFormStartup, ALaterBuiltWindowIsBuiltForACancelledLoginToo)
{
    EXPECT_EQ(buildThroughLogin(false), (QStringList{QStringLiteral("made bare"), QStringLiteral("built"),
                                                     QStringLiteral("menus"), QStringLiteral("answered")}));
}

// A login answered before it ever painted still leaves the window built for the steps.
TEST_F(MainFormStartup, ALoginAnsweredBeforeItsFirstPaintStillFindsTheWindowBuilt)
{
    useDatabase(QStringLiteral("MorvaneCRM.db"));
    TfrmMain form(nullptr, folder, TfrmMain::TBuild::AfterLoginShown);
    int built = 0;
    form.OnBuilt = [&built] { ++built; };
    // Accepts the dialog from its show event, before any paint reaches it.
    struct AcceptOnShow : QObject
    {
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (auto *login = qobject_cast<TfrmLogin *>(watched); login && event->type() == QEvent::Show)
                QMetaObject::invokeMethod(login->btnOK, &QAbstractButton::click, Qt::QueuedConnection);
            return false;
        }
    } acceptOnShow;
    qApp->installEventFilter(&acceptOnShow);
    const auto remove = qScopeGuard([&] { qApp->removeEventFilter(&acceptOnShow); });
    QTimer::singleShot(0, &form, &TfrmMain::StartAndShow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Started(); }, 10000));
    EXPECT_EQ(built, 1);
    EXPECT_NE(form.findChild<QMenu *>(QStringLiteral("mnuFile")), nullptr);
}

TEST_F(MainFormStartup, StartUpAnnouncesEveryStepAndLoadsTheSharedSettings)
{
    const QString database = folder + QStringLiteral("crm.db");
    {
        morvane::db::Connection fresh(QStringLiteral("Provider=SQLite;Data Source=") + database);
        fresh.exec(QStringLiteral("INSERT INTO xr_SysInfo (Code, FieldDataType, IntValue) "
                                  "VALUES ('UserCanDeleteRecords', 5, 0)"));
    }
    useDatabase(database);
    SharedSettings = {};
    ASSERT_TRUE(SharedSettings.UserCanDeleteRecords);

    TfrmProgress progress(nullptr);
    frmProgress = &progress;
    const auto forget = qScopeGuard([] { frmProgress = nullptr; });
    TfrmMain form(nullptr, folder);
    QTimer timer;
    bool loginShown = false;
    answerLogin(timer, true, &loginShown);
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Started(); }, 10000));
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(progress.ProgressBar->value(), 28);
    EXPECT_EQ(progress.ProgressBar->maximum(), 28);
    EXPECT_EQ(progress.lblStatus->text(), QStringLiteral("Открытие домашней страницы..."));
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(SharedSettings.UserCanDeleteRecords);
    EXPECT_EQ(form.ExitCode(), 0);
    SharedSettings = {};

    // A section with a window that must be closed first (an open message, a dial tab) refuses
    // the close; then the question decides.
    TSectionDef busy;
    busy.Id = SectionId::Email;
    int asked = 0;
    busy.CanClose = [&asked] {
        ++asked;
        return false;
    };
    Sections().Register(busy);
    const auto unregister = qScopeGuard([] { Sections().Unregister(SectionId::Email); });
    EXPECT_FALSE(form.close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(boxes.isEmpty());
    Sections().Unregister(SectionId::Email);
    // The call-centre client's dial tab refuses it as well, with its message.
    auto *dial = new TWebTabSheet(form.pcExtra);
    form.DialSheet = dial;
    EXPECT_FALSE(form.close());
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Закройте все окна набора номера.")});
    delete dial;
    boxes.clear();
    answer = mrNo;
    EXPECT_FALSE(form.close());
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Вы действительно хотите закрыть программу?")});
    answer = mrYes;
    EXPECT_TRUE(form.close());
}

// The start-up window is the main window's transient, not above every window, so the login and
// the boxes shown during the start-up come up over it.
TEST_F(MainFormStartup, StartUpWindowDoesNotStayAboveTheDialogs)
{
    TfrmMain form(nullptr, folder);
    TfrmProgress progress(&form);
    EXPECT_FALSE(progress.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(progress.isWindow());
}

// The picture at the top of the start-up window: the blue mark and the name on white.
TEST_F(MainFormStartup, StartUpWindowShowsItsPicture)
{
    TfrmProgress progress(nullptr);
    const QLabel *picture = nullptr;
    for (const QLabel *label : progress.findChildren<QLabel *>())
        if (!label->pixmap().isNull())
            picture = label;
    ASSERT_NE(picture, nullptr);
    const QImage image = picture->pixmap().toImage();
    EXPECT_EQ(image.size(), QSize(360, 90));
    const struct
    {
        QPoint at;
        QRgb colour;
    } points[] = {
        {{20, 45}, 0xFF3E78B4},  {{30, 20}, 0xFF3E78B4}, // the mark
        {{40, 45}, 0xFFFFFFFF},                          // its letter
        {{100, 45}, 0xFF333333},                         // the name
        {{5, 5}, 0xFFFFFFFF},    {{355, 85}, 0xFFFFFFFF},
    };
    for (const auto &p : points)
        EXPECT_EQ(image.pixel(p.at), p.colour) << p.at.x() << "," << p.at.y();
}

TEST_F(MainFormStartup, AboutIsOnTheHelpMenu)
{
    TfrmMain form(nullptr, folder);
    auto *help = form.findChild<QMenu *>(QStringLiteral("mnuHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(form.menuBar()->actions().last()->menu(), help);
    QAction *about = help->findChild<QAction *>(QStringLiteral("mnuAbout"), Qt::FindDirectChildrenOnly);
    if (!about)
        about = form.findChild<QAction *>(QStringLiteral("mnuAbout"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(help->actions().contains(about));
    bool aboutShown = false;
    QTimer::singleShot(0, [&aboutShown] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            aboutShown = dialog->inherits("TfrmAbout");
            dialog->close();
        }
    });
    about->trigger();
    EXPECT_TRUE(aboutShown);
}

TEST_F(MainFormStartup, GeneralSettingsOnTheToolsMenuOpenTheOptionsOnTheFirstPage)
{
    TfrmMain form(nullptr, folder);
    TfrmOptions options(&form);
    SetOptionsForm(&options);
    const auto reset = qScopeGuard([] { SetOptionsForm(nullptr); });
    options.pcOptions->SetActivePageIndex(2);
    auto *tools = form.findChild<QMenu *>(QStringLiteral("Tools"));
    ASSERT_NE(tools, nullptr);
    QAction *command = form.findChild<QAction *>(QStringLiteral("General settings"));
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(tools->actions().contains(command));
    int shownPage = -1;
    QTimer::singleShot(0, [&] {
        if (QApplication::activeModalWidget() == &options) {
            shownPage = options.pcOptions->GetActivePageIndex();
            options.reject();
        }
    });
    command->trigger();
    EXPECT_EQ(shownPage, 0);
}

// Prices that include a tax need a default tax: without one the start-up warns.
class SystemSettingsTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        dmAddInfo = &addInfo;
        dmSales = &sales;
        saved = SharedSettings;
    }
    void TearDown() override
    {
        SharedSettings = saved;
        dmSales = nullptr;
        dmAddInfo = nullptr;
        DataModuleDatabaseTest::TearDown();
    }
    TdmAdmin admin{connection, modify};
    TdmAddInfo addInfo{connection, modify};
    TdmSales sales{connection, modify, admin};
    TSharedSettings saved;
};

TEST_F(SystemSettingsTest, PricesWithTaxWarnWhenNoTaxIsTheDefault)
{
    const struct
    {
        int includeTax;
        const char *taxes;
        bool warned;
    } cases[] = {
        {1, "", true},
        {1, "INSERT INTO xr_Tax (Name, FixedAmount, PercentAmount, IsDefault) VALUES ('VAT', 0, 20, 0)",
         true},
        {1, "UPDATE xr_Tax SET IsDefault = 1", false},
        {0, "DELETE FROM xr_Tax", false},
        {2, "", false},
    };
    db().exec(QStringLiteral("INSERT INTO xr_SysInfo (Code, FieldDataType, IntValue) "
                             "VALUES ('ProductPriceIncludeTax', 5, 0)"));
    QFile::copy(morvane::test::binDir() + QStringLiteral("/MorvaneCRM.mld"),
                folder + QStringLiteral("/MorvaneCRM.mld"));
    TfrmMain form(nullptr, folder);
    morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.taxes) + " flag " + std::to_string(c.includeTax));
        db().exec(QStringLiteral("UPDATE xr_SysInfo SET IntValue = %1").arg(c.includeTax));
        if (*c.taxes)
            db().exec(QString::fromLatin1(c.taxes));
        sales.cdTax->close(); // each start reads the taxes anew
        boxes.clear();
        form.LoadSystemSettings();
        EXPECT_EQ(boxes, c.warned
                             ? QStringList{QStringLiteral(
                                   "Product prices include a tax, but no tax is marked as the default one.")}
                             : QStringList{});
    }
}

} // namespace
