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
#include <QWebEngineHistory>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Two linked pages on a free loopback port.
class PageServer : public QObject
{
public:
    PageServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    const QByteArray request = socket->readAll();
                    const QByteArray path = request.split(' ').value(1);
                    const QByteArray name = path == "/b" ? "B" : "A";
                    const QByteArray body = "<html><head><title>" + name + "</title></head><body>Page " +
                                            name + " <a href='/b'>to b</a></body></html>";
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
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
        morvane::i18n::translator().load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s);
        morvane::i18n::translator().setLanguage(morvane::i18n::Language::English);
        previousAnswerer = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes << request.text;
            return int(mrOk);
        });
        host.IsCurrent = [this] { return current; };
        host.SetStatusText = [this](const QString &text) { texts << text; };
        host.SetStatusProgress = [this](int max, int position) {
            progress << u"%1/%2"_s.arg(position).arg(max);
        };
    }
    void TearDown() override { morvane::controls::setMessageBoxAnswerer(previousAnswerer); }

    // Loads and waits until the page is there.
    bool load(TfmSite &site, const std::function<void()> &start)
    {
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

TEST_F(SiteFrame, TheAddressLineFollowsBackAndForward)
{
    TfmSite site(nullptr, host);
    site.resize(800, 600);
    site.show();
    ASSERT_NE(site.EmbeddedWB, nullptr);
    ASSERT_TRUE(load(site, [&] { site.Navigate(server.url("/a")); }));
    EXPECT_EQ(site.edtLocation->text(), server.url("/a"));
    site.edtLocation->setText(server.url("/b"));
    ASSERT_TRUE(load(site, [&] { site.btnGo->click(); }));
    EXPECT_EQ(site.EmbeddedWB->title(), u"B"_s);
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
    current = false;
    ASSERT_TRUE(load(site, [&] { site.Navigate(server.url("/a")); }));
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_TRUE(progress.isEmpty());

    current = true;
    ASSERT_TRUE(load(site, [&] { site.Navigate(server.url("/b")); }));
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.last(), u"100%"_s);
    EXPECT_EQ(progress.last(), u"0/0"_s);
    EXPECT_TRUE(progress.contains(u"100/100"_s));
}

TEST_F(SiteFrame, AnEmptyAddressDoesNothingAndOtherSchemesAreRefused)
{
    TfmSite site(nullptr, host);
    site.Navigate(u"   "_s);
    EXPECT_TRUE(site.EmbeddedWB->url().isEmpty());
    EXPECT_TRUE(boxes.isEmpty());

    site.Navigate(u"file:///etc/passwd"_s);
    EXPECT_EQ(
        boxes,
        QStringList{
            u"The address file:///etc/passwd is not opened: only http and https addresses are allowed."_s});
    EXPECT_TRUE(site.EmbeddedWB->url().isEmpty());

    // A page cannot lead the browser to a local file either.
    ASSERT_TRUE(load(site, [&] { site.Navigate(server.url("/a")); }));
    QSignalSpy finished(site.EmbeddedWB->page(), &QWebEnginePage::loadFinished);
    site.EmbeddedWB->page()->runJavaScript(u"window.location.href = 'file:///etc/passwd';"_s);
    finished.wait(2000);
    EXPECT_EQ(site.EmbeddedWB->url().toString(), server.url("/a"));
}

TEST_F(SiteFrame, WithoutTheSandboxAsRootTheSectionSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root is refused";
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    TfmSite site(nullptr, host);
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EXPECT_EQ(site.EmbeddedWB, nullptr);
    ASSERT_NE(site.lblNoBrowser, nullptr);
    EXPECT_EQ(site.lblNoBrowser->text(),
              u"The built-in browser does not run as root: log in as an ordinary user."_s);
    site.Navigate(server.url("/a"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(SiteFrame, TheSiteButtonNavigatesOnlyWhenTheSectionBecomesCurrent)
{
    const QString folder = morvane::test::scratchDir() + u"/site/"_s;
    QDir().mkpath(folder);
    QFile ini(folder + u"Settings.ini"_s);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[UserInfo]\r\nurl=" + server.url("/a").toUtf8() + "\r\n");
    ini.close();
    QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"MorvaneCRM.mld"_s);
    TfrmMain form(nullptr, folder);
    RegisterSiteSection(folder);
    ASSERT_TRUE(form.ShowSection(SectionId::Site));
    auto *site = qobject_cast<TfmSite *>(form.EnsureSectionFrame(SectionId::Site));
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->edtLocation->text(), server.url("/a"));
    site->edtLocation->setText(u"typed"_s);
    // Already current: no new navigation.
    ASSERT_TRUE(form.ShowSection(SectionId::Site));
    EXPECT_EQ(site->edtLocation->text(), u"typed"_s);
    Sections().Unregister(SectionId::Site);
}

TEST_F(SiteFrame, TheAdvertisingPageShowsInTheHomePagesInformationPanel)
{
    const QString folder = morvane::test::scratchDir() + u"/information/"_s;
    QDir().mkpath(folder);
    QFile::copy(morvane::test::binDir() + u"/MorvaneCRM.mld"_s, folder + u"MorvaneCRM.mld"_s);
    morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + folder + u"crm.db"_s);
    TfrmMain form(nullptr, folder);
    frmMain = &form;
    TdmConnection unopened; // the frame is made below, not by the section
    RegisterHomeSection(unopened);
    RegisterSiteSection(folder);
    TfmHome home(nullptr, db);
    EXPECT_TRUE(home.pnlInformation->isHidden());
    home.ShowInformationPage(QUrl(server.url("/a")));
    EXPECT_FALSE(home.pnlInformation->isHidden());
    auto *view = home.InformationBrowser->findChild<QWebEngineView *>();
    ASSERT_NE(view, nullptr);
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_EQ(view->title(), u"A"_s);
    // Only web pages.
    home.ShowInformationPage(QUrl(u"file:///etc/passwd"_s));
    EXPECT_EQ(view->url().toString(), server.url("/a"));
    EXPECT_TRUE(form.ShowAdvertisingPage);
    frmMain = nullptr;
    Sections().Unregister(SectionId::Site);
    Sections().Unregister(SectionId::Home);
}

} // namespace
