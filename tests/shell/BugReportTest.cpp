/*
 * Drives the main form's error dialog from a timer while the dialog is open, with the mail program
 * and the browser replaced by recorders. Each AppException call waits until the timer finds the
 * active modal dialog, copies its text, clicks the mail button and the site link, and closes it
 * with OK. The lists filled on the way are compared at the end. Settings.ini is written before the
 * form is made on the same folder and supplies the recipient.
 */
#include "BugReportForm.h"
#include "IniFile.h"
#include "MainForm.h"
#include "MapiControl.h"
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
    QList<QStringList> mails;
    QStringList urls;
    QTimer answer;
    // A tick that finds no bug report dialog does nothing, so the timer may run before, between
    // and after the two errors.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<TfrmBugReport *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogs << dialog;
        shown << dialog->edtErrorText->toPlainText();
        dialog->CreateMailControl = [&mails](QObject *owner) {
            TMapiControl *control = CreateMapiControl(owner);
            // Records the program and its arguments as one list, starts nothing, and reports the
            // end at once with 0.
            control->setLauncher(
                [&mails](const QString &program, const QStringList &arguments, auto finished) {
                    mails << (QStringList{program} + arguments);
                    finished(0);
                });
            return control;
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
    // Must be running before the first AppException, which returns only when the dialog has been
    // closed.
    answer.start(10);
    form.AppException(QStringLiteral("first & worst\nline two"));
    form.AppException(QStringLiteral("second?"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("first & worst\nline two"), QStringLiteral("second?")}));
    ASSERT_EQ(dialogs.size(), 2);
    // The same object serves both errors, so its text has to be replaced each time.
    EXPECT_EQ(dialogs[0], dialogs[1]);
    EXPECT_EQ(dialogs[0], form.BugReport());
    const QString subject = QStringLiteral("Ошибка в Morvane CRM ") + GetVersionCaption();
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0], (QStringList{QStringLiteral("xdg-email"), QStringLiteral("--utf8"),
                                     QStringLiteral("--subject"), subject, QStringLiteral("--body"),
                                     QStringLiteral("Текст ошибки:\nfirst & worst\nline two"),
                                     QStringLiteral("help@crm.test")}));
    // Index 5 is the body: the program is 0, "--utf8" 1, "--subject" 2, the subject 3 and "--body"
    // 4.
    EXPECT_EQ(mails[1][5], QStringLiteral("Текст ошибки:\nsecond?"));
    // No url in Settings.ini: the built-in address.
    EXPECT_EQ(urls, (QStringList{QStringLiteral("https://www.morvane.example/"),
                                 QStringLiteral("https://www.morvane.example/")}));
}

} // namespace
