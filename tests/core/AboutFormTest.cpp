/*
 * These tests write contact settings to an ini file in the scratch folder, build the about window
 * on that path and check its labels and what clicks on them do. The file is written before the
 * window is constructed. In the first test the window's two hooks are replaced, so a click ends in
 * a local list instead of another program. The last test leaves the window's own mail control in
 * place and makes the launch fail through PATH.
 */
#include "AboutForm.h"
#include "CoreFixtures.h"
#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "MapiControl.h"
#include "ServiceRoutines.h"
#include "WebButton.h"
#include "WebLabel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

TEST(AboutTest, ShowsTheVersionAndTheSupportAddressesAndActsOnTheirLinks)
{
    // Called first because the version box and the mail subject are compared with
    // GetVersionCaption() further down.
    BuildVersionCaption(QStringLiteral("for"));
    const QString settings = morvane::test::scratchDir() + QStringLiteral("/Settings.ini");
    morvane::ini::writeProfileString(settings, QStringLiteral("Contacts"), QStringLiteral("email"),
                                     QStringLiteral("help@crm.test"));
    morvane::ini::writeProfileString(settings, QStringLiteral("Contacts"), QStringLiteral("url"),
                                     QStringLiteral("https://crm.test/support"));
    TfrmAbout dialog(nullptr, settings);
    QStringList sites;
    QList<QStringList> mails;
    // The control still comes from CreateMapiControl and just its launcher is swapped, so the
    // program name and arguments checked below are built by the real code. The launcher calls
    // finished(0) before it returns, so the list is filled by the time click() comes back.
    dialog.CreateMailControl = [&](QObject *owner) {
        TMapiControl *control = CreateMapiControl(owner);
        control->setLauncher([&](const QString &program, const QStringList &arguments, auto finished) {
            mails << (QStringList{program} + arguments);
            finished(0);
        });
        return control;
    };
    dialog.ShowSiteSection = [&](const QString &url) { sites << url; };
    dialog.show();

    EXPECT_FALSE(dialog.btnCancel->isVisible());
    // section(0, 0) keeps the text before the first line break, so further lines in the box do not
    // affect the comparison.
    EXPECT_EQ(dialog.edtVersion->toPlainText().section(QLatin1Char('\n'), 0, 0), GetVersionCaption());
    EXPECT_TRUE(GetVersionCaption().endsWith(QStringLiteral("RUS for MS Access")));
    EXPECT_EQ(dialog.lblSupport->text(), QStringLiteral("help@crm.test"));
    EXPECT_EQ(dialog.lblwww->text(), QStringLiteral("https://crm.test/support"));

    dialog.lblSupport->click();
    // ASSERT stops the test here, since mails[0] below would read past the end of an empty list.
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0],
              (QStringList{QStringLiteral("xdg-email"), QStringLiteral("--utf8"), QStringLiteral("--subject"),
                           QStringLiteral("Вопрос по Morvane CRM ") + GetVersionCaption(),
                           QStringLiteral("help@crm.test")}));

    dialog.lblwww->click();
    EXPECT_EQ(sites, QStringList{QStringLiteral("https://crm.test/support")});
    // Following the site link must leave the window open, while OK ends it with mrOk.
    EXPECT_TRUE(dialog.isVisible());
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), mrOk);
}

} // namespace

namespace {

// An empty or blank value counts as unset, so the built-in addresses show.
TEST(AboutTest, EmptyContactValuesFallBackToTheBuiltInAddresses)
{
    // The two keys fall back independently: in the second row the blank email gives the built-in
    // address while the url that was set is still shown.
    const struct
    {
        const char *email;
        const char *url;
        const char *shownEmail;
        const char *shownUrl;
    } cases[] = {
        {"", "", "support@morvane.example", "https://www.morvane.example/"},
        {"  ", "https://crm.test/", "support@morvane.example", "https://crm.test/"},
        {"help@crm.test", "", "help@crm.test", "https://www.morvane.example/"},
    };
    for (const auto &c : cases) {
        // The rows share one file, but both keys are rewritten in each pass, so no value carries
        // over from the row before.
        const QString settings = morvane::test::scratchDir() + QStringLiteral("/EmptyContacts.ini");
        morvane::ini::writeProfileString(settings, QStringLiteral("Contacts"), QStringLiteral("email"),
                                         QString::fromLatin1(c.email));
        morvane::ini::writeProfileString(settings, QStringLiteral("Contacts"), QStringLiteral("url"),
                                         QString::fromLatin1(c.url));
        TfrmAbout dialog(nullptr, settings);
        dialog.show();
        EXPECT_EQ(dialog.lblSupport->text(), QString::fromLatin1(c.shownEmail)) << c.email;
        EXPECT_EQ(dialog.lblwww->text(), QString::fromLatin1(c.shownUrl)) << c.url;
    }
}

} // namespace

namespace {

// The program's own mail control: without xdg-email on the path the user is told so.
TEST(AboutTest, AMissingMailProgramIsTold)
{
    const QString settings = morvane::test::scratchDir() + QStringLiteral("/NoMailProgram.ini");
    morvane::ini::writeProfileString(settings, QStringLiteral("Contacts"), QStringLiteral("email"),
                                     QStringLiteral("help@crm.test"));
    QStringList boxes;
    // The answerer is shared by the whole process, so the one in force is kept and put back at the
    // end; this lambda refers to a local list.
    const auto previous = morvane::controls::setMessageBoxAnswerer([&](const auto &request) {
        boxes << request.text;
        return int(mrOk);
    });
    const QByteArray path = qgetenv("PATH");
    // PATH now names a single folder with no programs in it, so xdg-email is not found even on a
    // machine that has it.
    qputenv("PATH", morvane::test::scratchDir().toUtf8() + "/no-such-folder");
    {
        // The inner block destroys the window while PATH and the answerer are still the test's
        // own.
        TfrmAbout dialog(nullptr, settings);
        dialog.show();
        dialog.lblSupport->click();
        const QDeadlineTimer deadline(10000);
        // The failed start may be reported through the event loop, so events are processed until a
        // box arrives. After ten seconds the loop gives up and the comparison below fails on an
        // empty list.
        while (boxes.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    qputenv("PATH", path);
    morvane::controls::setMessageBoxAnswerer(previous);
    EXPECT_EQ(boxes, QStringList{morvane::i18n::msg(QStringLiteral("msgMailProgramNotStarted"))});
}

} // namespace
