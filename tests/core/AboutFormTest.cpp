#include "AboutForm.h"
#include "CoreFixtures.h"
#include "IniFile.h"
#include "ServiceRoutines.h"
#include "WebButton.h"
#include "WebLabel.h"

#include <QPlainTextEdit>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

TEST(AboutTest, ShowsTheVersionAndTheSupportAddressesAndActsOnTheirLinks)
{
    BuildVersionCaption(QStringLiteral("for"));
    const QString settings = morvane::test::scratchDir() + QStringLiteral("/Settings.ini");
    morvane::ini::writeProfileString(settings, QStringLiteral("Contacts"), QStringLiteral("email"),
                                     QStringLiteral("help@crm.test"));
    morvane::ini::writeProfileString(settings, QStringLiteral("Contacts"), QStringLiteral("url"),
                                     QStringLiteral("https://crm.test/support"));
    TfrmAbout dialog(nullptr, settings);
    QStringList mails, sites;
    dialog.StartMailClient = [&](const QString &mailto) {
        mails << mailto;
        return true;
    };
    dialog.ShowSiteSection = [&](const QString &url) { sites << url; };
    dialog.show();

    EXPECT_FALSE(dialog.btnCancel->isVisible());
    EXPECT_EQ(dialog.edtVersion->toPlainText().section(QLatin1Char('\n'), 0, 0), GetVersionCaption());
    EXPECT_TRUE(GetVersionCaption().endsWith(QStringLiteral("RUS for MS Access")));
    EXPECT_EQ(dialog.lblSupport->text(), QStringLiteral("help@crm.test"));
    EXPECT_EQ(dialog.lblwww->text(), QStringLiteral("https://crm.test/support"));

    dialog.lblSupport->click();
    ASSERT_EQ(mails.size(), 1);
    const QUrl mail(mails[0]);
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral("help@crm.test"));
    EXPECT_EQ(QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Вопрос по Morvane CRM ") + GetVersionCaption());

    dialog.lblwww->click();
    EXPECT_EQ(sites, QStringList{QStringLiteral("https://crm.test/support")});
    EXPECT_TRUE(dialog.isVisible());
    dialog.btnOK->click();
    EXPECT_EQ(dialog.result(), mrOk);
}

} // namespace

namespace {

// An empty or blank value counts as unset, so the built-in addresses show.
TEST(AboutTest, EmptyContactValuesFallBackToTheBuiltInAddresses)
{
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
