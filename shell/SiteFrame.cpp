#include "SiteFrame.h"

#include "HomeFrame.h"
#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "RegistryRoutines.h"
#include "SectionRegistry.h"
#include "Translator.h"
#include "WebLabel.h"
#include "WebPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using morvane::i18n::msg;

namespace {

// A caption shown with a leading space, in the current language.
template <typename W> W *spacedText(W *widget, const QString &key)
{
    morvane::i18n::keepTranslated(widget, key,
                                  [widget](const QString &text) { widget->setText(u' ' + text.trimmed()); });
    return widget;
}

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http"_s || scheme == u"https"_s;
}

// Only web pages, no windows of their own.
class TSitePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isWebScheme(url) || (!isMainFrame && url.scheme() == u"about"_s))
            return true;
        qWarning("The site browser refused %s", qUtf8Printable(url.toDisplayString()));
        return false;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
};

// A private profile: nothing of the browsing is written to disk, nothing is downloaded.
QWebEngineProfile *privateProfile(QObject *owner)
{
    auto *profile = new QWebEngineProfile(owner);
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                     [](QWebEngineDownloadRequest *download) { download->cancel(); });
    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    return profile;
}

// The home page's Information panel: the same rules, no scroll bars. The view is made before
// the profile, so that it (and its page) goes first.
class TInformationBrowser : public QWidget
{
public:
    explicit TInformationBrowser(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        View = new QWebEngineView(this);
        View->setObjectName(u"wbInformation"_s);
        QWebEngineProfile *profile = privateProfile(this);
        View->setPage(new TSitePage(profile, View));
        View->page()->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        layout->addWidget(View);
    }
    QWebEngineView *View;
};

void registerInformationBrowser()
{
    THomeInformationBrowser &browser = HomeInformationBrowser();
    browser.Create = [](QWidget *parent) -> QWidget * {
        if (!TfmSite::BrowserAvailable()) {
            auto *label = morvane::i18n::translatedText(new QLabel(parent), u"msgBrowserNotAsRoot"_s);
            label->setWordWrap(true);
            return label;
        }
        return new TInformationBrowser(parent);
    };
    browser.Load = [](QWidget *widget, const QUrl &url) {
        if (auto *browser = dynamic_cast<TInformationBrowser *>(widget); browser && isWebScheme(url))
            browser->View->setUrl(url);
    };
}

} // namespace

bool TfmSite::BrowserAvailable()
{
    return ::geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
}

QUrl TfmSite::WebAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // A bare host name means a web page; anything naming another scheme stays that scheme.
    const bool hasScheme = trimmed.contains(u"://"_s) ||
                           trimmed.startsWith(u"file:"_s, Qt::CaseInsensitive) ||
                           trimmed.startsWith(u"javascript:"_s, Qt::CaseInsensitive) ||
                           trimmed.startsWith(u"data:"_s, Qt::CaseInsensitive);
    const QUrl url = hasScheme ? QUrl(trimmed) : QUrl(u"http://"_s + trimmed);
    return url.isValid() && isWebScheme(url) && !url.host().isEmpty() ? url : QUrl();
}

TfmSite::TfmSite(QWidget *owner, TSiteStatusHost host)
    : TfmBaseTemplate(owner, u"fmSite"_s), m_host(std::move(host))
{
    morvane::i18n::translatedText(lblFrameCaption, u"fcSite"_s);
    morvane::i18n::translatedText(lblFrameCaptionShadow, u"fcSite"_s);
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(32, 32));
    pnlActions->setRegistryPath(ProgramRegistryKey + u"\\Site\\Actions"_s);
    auto *actions = new QVBoxLayout(sbActions->widget());
    lblBack = new TWebStyleLabel(sbActions->widget());
    spacedText(lblBack, u"Back"_s);
    lblForward = new TWebStyleLabel(sbActions->widget());
    spacedText(lblForward, u"Forward"_s);
    actions->addWidget(lblBack);
    actions->addWidget(lblForward);
    actions->addStretch();
    connect(lblBack, &QPushButton::clicked, this, &TfmSite::GoBack);
    connect(lblForward, &QPushButton::clicked, this, &TfmSite::GoForward);

    auto *main = new QVBoxLayout(pnlGridAndButtons);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(2);
    auto *address = new QHBoxLayout;
    address->setContentsMargins(2, 2, 2, 0);
    edtLocation = new QLineEdit(pnlGridAndButtons);
    edtLocation->setObjectName(u"edtLocation"_s);
    btnGo = new QPushButton(u"..."_s, pnlGridAndButtons);
    btnGo->setObjectName(u"btnGo"_s);
    address->addWidget(edtLocation, 1);
    address->addWidget(btnGo);
    main->addLayout(address);
    connect(edtLocation, &QLineEdit::returnPressed, this, [this] { Navigate(edtLocation->text()); });
    connect(btnGo, &QPushButton::clicked, this, [this] { Navigate(edtLocation->text()); });

    if (!BrowserAvailable()) {
        lblNoBrowser = morvane::i18n::translatedText(new QLabel(pnlGridAndButtons), u"msgBrowserNotAsRoot"_s);
        lblNoBrowser->setObjectName(u"lblNoBrowser"_s);
        lblNoBrowser->setAlignment(Qt::AlignCenter);
        lblNoBrowser->setWordWrap(true);
        main->addWidget(lblNoBrowser, 1);
        edtLocation->setEnabled(false);
        btnGo->setEnabled(false);
        return;
    }
    m_profile = privateProfile(this);
    EmbeddedWB = new QWebEngineView(pnlGridAndButtons);
    EmbeddedWB->setObjectName(u"EmbeddedWB"_s);
    EmbeddedWB->setPage(new TSitePage(m_profile, EmbeddedWB));
    main->addWidget(EmbeddedWB, 1);
    QWebEnginePage *page = EmbeddedWB->page();
    connect(page, &QWebEnginePage::linkHovered, this, &TfmSite::statusText);
    connect(page, &QWebEnginePage::loadProgress, this, &TfmSite::progress);
    connect(page, &QWebEnginePage::loadFinished, this, &TfmSite::finished);
}

TfmSite::~TfmSite()
{
    // The page goes before its profile.
    delete EmbeddedWB;
}

void TfmSite::Navigate(const QString &address)
{
    if (address.trimmed().isEmpty())
        return;
    edtLocation->setText(address);
    const QUrl url = WebAddress(address);
    if (!url.isValid()) {
        MessageDlgEx(morvane::i18n::msgFormat(u"msgOnlyWebAddresses"_s, address), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    if (EmbeddedWB)
        EmbeddedWB->setUrl(url);
}

void TfmSite::GoBack()
{
    // No earlier page: nothing happens.
    if (EmbeddedWB)
        EmbeddedWB->back();
}

void TfmSite::GoForward()
{
    if (EmbeddedWB)
        EmbeddedWB->forward();
}

void TfmSite::statusText(const QString &text)
{
    if (m_host.IsCurrent && m_host.IsCurrent() && m_host.SetStatusText)
        m_host.SetStatusText(text);
}

void TfmSite::progress(int percent)
{
    if (!m_host.IsCurrent || !m_host.IsCurrent())
        return;
    if (m_host.SetStatusText)
        m_host.SetStatusText(QString::number(percent) + u'%');
    if (m_host.SetStatusProgress)
        m_host.SetStatusProgress(100, percent);
}

void TfmSite::finished()
{
    edtLocation->setText(EmbeddedWB->url().toString());
    if (m_host.IsCurrent && m_host.IsCurrent() && m_host.SetStatusProgress)
        m_host.SetStatusProgress(0, 0);
    emit navigated(EmbeddedWB->url());
}

void RegisterSiteSection(const QString &programFolder)
{
    registerInformationBrowser();
    TSectionDef site;
    site.Id = SectionId::Site;
    site.History = THistoryRule::WhenNotCurrent;
    site.WhenCurrent = TCurrentRule::Stop;
    site.CreateFrame = [](QWidget *host) {
        TSiteStatusHost status;
        status.IsCurrent = [] { return frmMain && frmMain->CurrentSection() == SectionId::Site; };
        status.SetStatusText = [](const QString &text) {
            if (frmMain)
                frmMain->SetStatusText(text);
        };
        status.SetStatusProgress = [](int max, int position) {
            if (frmMain)
                frmMain->SetStatusProgress(max, position);
        };
        return new TfmSite(host, status);
    };
    // Shown only when the section becomes current: a second click does not navigate again.
    site.Shown = [programFolder](QWidget *frame, const QVariant &address) {
        QString url = address.toString();
        if (url.isEmpty())
            url = morvane::ini::readProfileString(programFolder + u"Settings.ini"_s, u"UserInfo"_s, u"url"_s,
                                                  {});
        static_cast<TfmSite *>(frame)->Navigate(url);
    };
    Sections().Register(site);
}
