#include "MainForm.h"
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "LoginForm.h"
#include "ModifyDataModule.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A program folder of its own with the data modules the start-up uses.
class MainFormStartup : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = morvane::test::scratchDir() + QLatin1Char('/') +
                 QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                 QLatin1Char('/');
        QDir().mkpath(folder);
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
        previous =
            morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
                boxes << r.text;
                return int(mrOk);
            });
    }

    void TearDown() override
    {
        morvane::controls::setMessageBoxAnswerer(previous);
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
    morvane::controls::MessageBoxAnswerer previous;
    TdmConnection connection;
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
};

TEST_F(MainFormStartup, WithoutSettingsItSaysSoAndClosesWithoutAsking)
{
    TfrmMain form(nullptr, folder);
    runUntilClosed(form);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("msgfrmMainCantConnectToDB"))) << boxes[0].toStdString();
    EXPECT_FALSE(form.Started());
    EXPECT_FALSE(connection.Connected());
    // The close still writes the interface language back.
    EXPECT_EQ(morvane::ini::readProfileString(folder + QStringLiteral("Settings.ini"),
                                              QStringLiteral("Localization"), QStringLiteral("Language")),
              QStringLiteral("russian"));
}

TEST_F(MainFormStartup, CancelledLoginClosesAfterConnectingToTheNewDatabase)
{
    morvane::ini::writeProfileString(folder + QStringLiteral("Settings.ini"), QStringLiteral("Connection"),
                                     QStringLiteral("ConnectionString"),
                                     QStringLiteral("Provider=SQLite;Data Source=MorvaneCRM.db"));
    TfrmMain form(nullptr, folder);
    // Answer the login dialog with Cancel as soon as it is up.
    QTimer cancel;
    bool loginShown = false;
    QObject::connect(&cancel, &QTimer::timeout, [&loginShown] {
        if (auto *dialog = qobject_cast<TfrmLogin *>(QApplication::activeModalWidget())) {
            loginShown = true;
            dialog->reject();
        }
    });
    cancel.start(10);
    runUntilClosed(form);
    EXPECT_TRUE(loginShown);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(form.Started());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("MorvaneCRM.db")));
    EXPECT_TRUE(QDir(folder + QStringLiteral("Logs")).exists());
}

} // namespace
