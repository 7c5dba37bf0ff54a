/*
 * Runs the browser section with the real browser library against a small web server in the same
 * process. The fixture points the program at the library, loads the English texts and replaces
 * message boxes with a recorder, all before a test builds its TfmSite. The frame reports status
 * and progress through the TSiteStatusHost callbacks, which the fixture collects in lists. A page
 * load is asynchronous, so tests start it inside load() or wait for a condition, and the event
 * loop that runs meanwhile serves both browser and server. The last tests place the section in the
 * main window and the home page.
 */
#include "SiteFrame.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "HomeFrame.h"
#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "ModalResult.h"
#include "TestSupport.h"
#include "Translator.h"
#include "WebLabel.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two linked pages on a free loopback port, and one that tries to lead the browser to a local file
// before it goes on to the second page.
class PageServer : public QObject
{
public:
    PageServer()
    {
        // Port 0 lets the system choose, so runs side by side do not collide; url() asks for the
        // number afterwards.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    // The path is the second word of the request line: "GET /b HTTP/1.1" gives
                    // "/b". Any path other than /b and /file gets page A.
                    const QByteArray path = request.split(' ').value(1);
                    const QByteArray name = path == "/b" ? "B" : path == "/file" ? "F" : "A";
                    // The local address is tried first. The move to /b 300 ms later gives the test
                    // a definite end to wait for.
                    const QByteArray script =
                        path == "/file" ? "<script>location.href = 'file:///etc/passwd';"
                                          "setTimeout(function() { location.href = '/b'; }, 300);</script>"
                                        : "";
                    const QByteArray body = "<html><head><title>" + name + "</title>" + script +
                                            "</head><body>Page " + name +
                                            " <a href='/b'>to b</a></body></html>";
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes after the written data has gone out, so the answer is not cut off.
                    socket->disconnectFromHost();
                });
                // Without this the sockets would pile up as children of the server until it is
                // destroyed.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const char *path) const
    {
        return u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(QLatin1String(path));
    }

private:
    QTcpServer m_server;
};

class SiteFrame : public testing::Test
{
protected:
    void SetUp() override
    {
        // Root cannot run the browser's sandbox; this test process only goes without it.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // The browser library as the program loads it, from the build's program folder.
        SetBrowserFolder(morvane::test::binDir());
        morvane::i18n::translator().load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s);
        // The tests compare English texts.
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        // A real message box would wait for a user. This one notes the text and answers OK at
        // once; the old answerer is kept so that TearDown can put it back.
        previousAnswerer = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes << request.text;
            return int(mrOk);
        });
        // The callbacks read the fixture's members when they are called, so a test can change
        // current after its frame is built.
        host.IsCurrent = [this] { return current; };
        host.SetStatusText = [this](const QString &text) { texts << text; };
        // The arguments come as maximum and position but are noted as position/maximum, so a full
        // bar reads "100/100".
        host.SetStatusProgress = [this](int max, int position) {
            progress << u"%1/%2"_s.arg(position).arg(max);
        };
    }
    // The answerer holds a pointer to this fixture, so it must be gone before the fixture is.
    void TearDown() override { morvane::controls::setMessageBoxAnswerer(previousAnswerer); }

    // Loads and waits until the page is there.
    bool load(TfmSite &site, const std::function<void()> &start)
    {
        // wait() counts signals that arrive while it runs, so start() should only set the load
        // going. The result is false if nothing arrives within 20 seconds.
        QSignalSpy spy(&site, &TfmSite::navigated);
        start();
        return spy.wait(20000);
    }

    PageServer server;
    TSiteStatusHost host;
    bool current = true;
    QStringList texts, progress, boxes;
    morvane::controls::MessageBoxAnswerer previousAnswerer;
};

// Needs no browser, so it is a plain test without the fixture. Spaces around the text are dropped,
// a missing scheme becomes http, and the scheme and host come out in lower case. Whatever may not
// load, including http without a host, gives an empty address.
TEST(SiteAddress, OnlyWebAddressesLoad)
{
    const struct
    {
        const char *text;
        const char *url;
    } cases[] = {
        {"http://example.org/a?b=1", "http://example.org/a?b=1"},
        {"https://example.org", "https://example.org"},
        {"  example.org/path ", "http://example.org/path"},
        {"HTTPS://Example.org/", "https://example.org/"},
        {"file:///etc/passwd", ""},
        {"FILE:/etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"data:text/html,hi", ""},
        {"ftp://example.org/x", ""},
        {"http://", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TfmSite::WebAddress(QString::fromLatin1(c.text)).toString(), QString::fromLatin1(c.url))
            << c.text;
}

// Walks a history of two pages: /a, then /b through the Go button, back to /a and forward to /b.
// Each step waits for its page before the address line is read.
TEST_F(SiteFrame, TheAddressLineFollowsBackAndForward)
{
    TfmSite site(nullptr, host);
    site.resize(800, 600);
    site.show();
    ASSERT_NE(site.Browser, nullptr);
    ASSERT_TRUE(load(site, [&] { site.Navigate(server.url("/a")); }));
    EXPECT_EQ(site.edtLocation->text(), server.url("/a"));
    site.edtLocation->setText(server.url("/b"));
    ASSERT_TRUE(load(site, [&] { site.btnGo->click(); }));
    EXPECT_EQ(site.Browser->Title(), u"B"_s);
    ASSERT_TRUE(load(site, [&] { site.lblBack->click(); }));
    EXPECT_EQ(site.edtLocation->text(), server.url("/a"));
    ASSERT_TRUE(load(site, [&] { site.lblForward->click(); }));
    EXPECT_EQ(site.edtLocation->text(), server.url("/b"));
    // No later page: nothing happens.
    site.GoForward();
    EXPECT_EQ(site.edtLocation->text(), server.url("/b"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(SiteFrame, StatusAndProgressReachTheStatusBarOnlyWhileCurrent)
{
    TfmSite site(nullptr, host);
    // The page still loads while another section is current; just the reports to the status bar
    // are held back.
    current = false;
    ASSERT_TRUE(load(site, [&] { site.Navigate(server.url("/a")); }));
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_TRUE(progress.isEmpty());

    current = true;
    ASSERT_TRUE(load(site, [&] { site.Navigate(server.url("/b")); }));
    ASSERT_FALSE(texts.isEmpty());
    // The bar reaches 100/100 and is then cleared with 0/0, so the last progress entry is not the
    // full one, while the text stays at 100%.
    EXPECT_EQ(texts.last(), u"100%"_s);
    EXPECT_EQ(progress.last(), u"0/0"_s);
    EXPECT_TRUE(progress.contains(u"100/100"_s));
}

TEST_F(SiteFrame, AnEmptyAddressDoesNothingAndOtherSchemesAreRefused)
{
    TfmSite site(nullptr, host);
    // Blanks count as no address, which is passed over without a message.
    site.Navigate(u"   "_s);
    EXPECT_TRUE(site.Browser->Url().isEmpty());
    EXPECT_TRUE(boxes.isEmpty());

    site.Navigate(u"file:///etc/passwd"_s);
    EXPECT_EQ(
        boxes,
        QStringList{
            u"The address file:///etc/passwd is not opened: only http and https addresses are allowed."_s});
    EXPECT_TRUE(site.Browser->Url().isEmpty());

    // A page cannot lead the browser to a local file either: it stays until the page moves on.
    QList<QUrl> shown;
    // Collects the address of every page the frame reports, so that a short visit to a local file
    // would be noticed too.
    QObject::connect(&site, &TfmSite::navigated, &site, [&](const QUrl &url) { shown << url; });
    site.Navigate(server.url("/file"));
    // Arriving at /b shows that the page's script ran to its second step, after the attempt at the
    // local file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return site.Browser->Url() == QUrl(server.url("/b")); }, 20000));
    for (const QUrl &url : shown)
        EXPECT_NE(url.scheme(), u"file"_s) << url.toString().toStdString();
    EXPECT_EQ(shown.first().toString(), server.url("/file"));
}

TEST_F(SiteFrame, WithoutTheSandboxAsRootTheSectionSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root is refused";
    // The variable is taken away just while the frame is built, since that is when the browser is
    // created or refused. It is set again at once for the tests that follow.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    TfmSite site(nullptr, host);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EXPECT_EQ(site.Browser, nullptr);
    EXPECT_EQ(site.EmbeddedWB, nullptr);
    ASSERT_NE(site.lblNoBrowser, nullptr);
    EXPECT_EQ(site.lblNoBrowser->text(),
              u"The built-in browser does not run as root: log in as an ordinary user."_s);
    // Without a browser, navigating does nothing and shows no message: the label already gives the
    // reason.
    site.Navigate(server.url("/a"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(SiteFrame, WithoutItsLibraryTheSectionAndTheInformationPanelSayWhy)
{
    // An empty folder makes loading fail. SetUp sets the proper folder again for the next test.
    const QString empty = morvane::test::scratchDir() + u"/no-browser"_s;
    QDir().mkpath(empty);
    SetBrowserFolder(empty);
    TfmSite site(nullptr, host);
    EXPECT_EQ(site.Browser, nullptr);
    ASSERT_NE(site.lblNoBrowser, nullptr);
    EXPECT_TRUE(site.lblNoBrowser->text().startsWith(u"The built-in browser cannot be loaded: "_s))
        << site.lblNoBrowser->text().toStdString();
    // The message includes the full path that was tried, so the user can see which file is absent.
    EXPECT_TRUE(site.lblNoBrowser->text().contains(empty + u"/libMorvaneBrowser.so"_s));
    EXPECT_FALSE(site.edtLocation->isEnabled());
    site.Navigate(server.url("/a"));
    EXPECT_TRUE(boxes.isEmpty());

    // The home page's panel loads the same library and so has to give the same reason.
    TInformationBrowser information(nullptr);
    EXPECT_EQ(information.Browser, nullptr);
    ASSERT_NE(information.lblNoBrowser, nullptr);
    EXPECT_EQ(information.lblNoBrowser->text(), site.lblNoBrowser->text());
}

TEST_F(SiteFrame, TheSiteButtonNavigatesOnlyWhenTheSectionBecomesCurrent)
{
    const QString folder = morvane::test::scratchDir() + u"/site/"_s;
    QDir().mkpath(folder);
    QFile ini(folder + u"Settings.ini"_s);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[UserInfo]\r\nurl=" + server.url("/a").toUtf8() + "\r\n");
    // Closed before the window is made, so that the settings are on disk when they are read.
    ini.close();
    // A program folder of its own: the section loads the browser library found beside the settings.
    for (const QString &name : {u"MorvaneCRM.mld"_s, QString::fromLatin1(kBrowserLibraryName)})
        ASSERT_TRUE(QFile::copy(morvane::test::binDir() + u'/' + name, folder + name));
    TfrmMain form(nullptr, folder);
    RegisterSiteSection(folder);
    ASSERT_TRUE(form.ShowSection(SectionId::Site));
    auto *site = qobject_cast<TfmSite *>(form.EnsureSectionFrame(SectionId::Site));
    ASSERT_NE(site, nullptr);
    ASSERT_NE(site->Browser, nullptr);
    // Showing the section is enough to start the navigation to the address from the settings, and
    // the address line has it at once.
    EXPECT_EQ(site->edtLocation->text(), server.url("/a"));
    // A marker: a second navigation would overwrite it with the address from the settings.
    site->edtLocation->setText(u"typed"_s);
    // Already current: no new navigation.
    ASSERT_TRUE(form.ShowSection(SectionId::Site));
    EXPECT_EQ(site->edtLocation->text(), u"typed"_s);
    // The register of sections is shared and outlives this window, so the entry must not stay for
    // later tests.
    Sections().Unregister(SectionId::Site);
}

TEST_F(SiteFrame, TheAdvertisingPageShowsInTheHomePagesInformationPanel)
{
    const QString folder = morvane::test::scratchDir() + u"/information/"_s;
    QDir().mkpath(folder);
    // QFile::copy does not overwrite, so the folder must not hold these files already.
    for (const QString &name : {u"MorvaneCRM.mld"_s, QString::fromLatin1(kBrowserLibraryName)})
        ASSERT_TRUE(QFile::copy(morvane::test::binDir() + u'/' + name, folder + name));
    // Declared before the home frame, which is given a reference to it, so that it is destroyed
    // after the frame.
    morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + folder + u"crm.db"_s);
    TfrmMain form(nullptr, folder);
    frmMain = &form;
    TdmConnection unopened; // the frame is made below, not by the section
    RegisterHomeSection(unopened);
    RegisterSiteSection(folder);
    TfmHome home(nullptr, db);
    // isHidden() tells the panel's own state. isVisible() would be false in any case, because the
    // home frame itself is not shown.
    EXPECT_TRUE(home.pnlInformation->isHidden());
    home.ShowInformationPage(QUrl(server.url("/a")));
    EXPECT_FALSE(home.pnlInformation->isHidden());
    auto *information = dynamic_cast<TInformationBrowser *>(home.InformationBrowser);
    ASSERT_NE(information, nullptr);
    ASSERT_NE(information->Browser, nullptr);
    // The title arrives with the page, so it shows that the page was really loaded and not just
    // requested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return information->Browser->Title() == u"A"_s; }, 20000));
    // Only web pages.
    home.ShowInformationPage(QUrl(u"file:///etc/passwd"_s));
    // The refused address leaves the earlier page in place.
    EXPECT_EQ(information->Browser->Url().toString(), server.url("/a"));
    EXPECT_TRUE(form.ShowAdvertisingPage);
    // The global pointer must not outlive the window, which is a local of this test.
    frmMain = nullptr;
    Sections().Unregister(SectionId::Site);
    Sections().Unregister(SectionId::Home);
}

} // namespace
