#include "BugReportForm.h"
#include "IniFile.h"
#include "MainForm.h"
#include "ServiceRoutines.h"
#include "TestSupport.h"
#include "WebButton.h"
#include "WebLabel.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(BugReport, MailtoEncodesEverythingButUnreservedCharactersAndBreaksLinesWithCrLf)
{
    const struct
    {
        const char *subject;
        const char *body;
        const char *mailto;
    } cases[] = {
        {"A&B", "", "mailto:help@crm.test?subject=A%26B"},
        {"why?", "x=1&y=2#z", "mailto:help@crm.test?subject=why%3F&body=x%3D1%26y%3D2%23z"},
        {"100% + more", "a\nb\r\nc\rd",
         "mailto:help@crm.test?subject=100%25%20%2B%20more&body=a%0D%0Ab%0D%0Ac%0D%0Ad"},
        {"attach=/etc/passwd", "", "mailto:help@crm.test?subject=attach%3D%2Fetc%2Fpasswd"},
        {"Ошибка", "", "mailto:help@crm.test?subject=%D0%9E%D1%88%D0%B8%D0%B1%D0%BA%D0%B0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BuildMailto(QStringLiteral("help@crm.test"), QString::fromUtf8(c.subject),
                              QString::fromUtf8(c.body)),
                  QString::fromLatin1(c.mailto))
            << c.subject;
}

TEST(BugReport, OneDialogShowsEachErrorAndMailsItsText)
{
    BuildVersionCaption(QStringLiteral("for"));
    const QString folder = morvane::test::scratchDir() + QStringLiteral("/bugreport/");
    QDir().mkpath(folder);
    morvane::ini::writeProfileString(folder + QStringLiteral("Settings.ini"), QStringLiteral("Contacts"),
                                     QStringLiteral("email"), QStringLiteral("help@crm.test"));
    TfrmMain form(nullptr, folder);
    QStringList shown;
    QList<TfrmBugReport *> dialogs;
    QStringList mails, urls;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TfrmBugReport *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogs << dialog;
        shown << dialog->edtErrorText->toPlainText();
        dialog->StartMailClient = [&mails](const QString &mailto) {
            mails << mailto;
            return true;
        };
        dialog->OpenUrl = [&urls](const QString &url) {
            urls << url;
            return true;
        };
        dialog->btnSendErrorMessage->click();
        dialog->lblwww->click();
        EXPECT_TRUE(dialog->isVisible()); // sending keeps it open
        dialog->btnOK->click();
    });
    answer.start(10);
    form.AppException(QStringLiteral("first & worst\nline two"));
    form.AppException(QStringLiteral("second?"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("first & worst\nline two"), QStringLiteral("second?")}));
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_EQ(dialogs[0], dialogs[1]);
    EXPECT_EQ(dialogs[0], form.BugReport());
    const QString subject = QString::fromLatin1(
        QUrl::toPercentEncoding(QStringLiteral("Ошибка в Morvane CRM ") + GetVersionCaption()));
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(
        mails[0],
        QStringLiteral("mailto:help@crm.test?subject=") + subject +
            QStringLiteral("&body=%D0%A2%D0%B5%D0%BA%D1%81%D1%82%20%D0%BE%D1%88%D0%B8%D0%B1%D0%BA%D0%B8%3A"
                           "%0D%0Afirst%20%26%20worst%0D%0Aline%20two"));
    EXPECT_TRUE(mails[1].endsWith(QStringLiteral("%0D%0Asecond%3F"))) << mails[1].toStdString();
    // No url in Settings.ini: the built-in address.
    EXPECT_EQ(urls, (QStringList{QStringLiteral("https://www.morvane.example/"),
                                 QStringLiteral("https://www.morvane.example/")}));
}

} // namespace
