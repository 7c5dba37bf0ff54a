#include "SiteFrame.h"

#include "HomeFrame.h"
#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "RegistryRoutines.h"
#include "SectionRegistry.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "WebLabel.h"
#include "WebPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QSurfaceFormat>
#include <QVBoxLayout>

#include <dlfcn.h>
#include <unistd.h>

// The web engine draws through OpenGL contexts that share one global context. Started before the
// application it makes that context itself (as Qt::AA_ShareOpenGLContexts would); loaded later, it
// uses the one that is there. Qt exports these two for that.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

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

QString &browserFolder()
{
    static QString folder;
    return folder;
}

void freeShareContext()
{
    QOpenGLContext *context = qt_gl_global_share_context();
    qt_gl_set_global_share_context(nullptr);
    delete context;
}

// Made only when the first browser is, so that a start that shows no page makes no OpenGL context.
// Set even when it cannot be created (no OpenGL here), as the engine's own start does: the engine
// then tells an invalid context from none and draws without OpenGL.
void shareOpenGLContexts()
{
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext; // freed when the application ends
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(freeShareContext);
    // The widgets that draw through OpenGL read the attribute to know the global context is there.
    // Qt warns that it belongs before the application, where it would make the context at every
    // start; here that is the point, so the one warning is not passed on.
    static QtMessageHandler previous = nullptr;
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &where, const QString &text) {
            if (type != QtWarningMsg || !text.contains(u"AA_ShareOpenGLContexts"_s))
                previous(type, where, text);
        });
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(previous);
}

// The factory of the library at a path, resolved once; the library stays loaded for the run.
TCreateBrowser browserFactory(const QString &path, QString *error)
{
    static QHash<QString, TCreateBrowser> factories;
    if (const auto found = factories.constFind(path); found != factories.cend())
        return *found;
    shareOpenGLContexts();
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        *error = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    const auto factory = reinterpret_cast<TCreateBrowser>(::dlsym(library, kBrowserFactoryName));
    if (!factory) {
        *error = QString::fromLocal8Bit(::dlerror());
        ::dlclose(library);
        return nullptr;
    }
    factories.insert(path, factory);
    return factory;
}

QLabel *noBrowserLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(u"lblNoBrowser"_s);
    label->setWordWrap(true);
    return label;
}

void registerInformationBrowser()
{
    THomeInformationBrowser &browser = HomeInformationBrowser();
    browser.Create = [](QWidget *parent) -> QWidget * { return new TInformationBrowser(parent); };
    browser.Load = [](QWidget *widget, const QUrl &url) {
        if (auto *information = dynamic_cast<TInformationBrowser *>(widget);
            information && information->Browser)
            information->Browser->SetUrl(url);
    };
}

} // namespace

void SetBrowserFolder(const QString &folder)
{
    browserFolder() = folder;
}

IBrowser *CreateBrowser(QWidget *parent, const TBrowserOptions &options, QString *error)
{
    if (!TfmSite::BrowserAvailable()) {
        *error = msg(u"msgBrowserNotAsRoot"_s);
        return nullptr;
    }
    const QString folder = browserFolder().isEmpty() ? ProgramFolder() : browserFolder();
    const QString path = QDir(folder).absoluteFilePath(QString::fromLatin1(kBrowserLibraryName));
    QString reason;
    IBrowser *browser = nullptr;
    if (const TCreateBrowser factory = browserFactory(path, &reason)) {
        browser = factory(kBrowserInterfaceVersion, parent, &options);
        if (!browser)
            reason = u"%1: %2"_s.arg(path, u"another version"_s);
    }
    if (!browser) {
        qWarning("The browser library cannot be used: %s", qUtf8Printable(reason));
        *error = morvane::i18n::msgFormat(u"msgBrowserNotLoaded"_s, reason);
    }
    return browser;
}

TInformationBrowser::TInformationBrowser(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TBrowserOptions options;
    options.ScrollBars = false;
    QString error;
    Browser = CreateBrowser(this, options, &error);
    if (Browser) {
        Browser->Widget()->setObjectName(u"wbInformation"_s);
        layout->addWidget(Browser->Widget());
    } else {
        lblNoBrowser = noBrowserLabel(error, this);
        layout->addWidget(lblNoBrowser);
    }
}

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
    return url.isValid() && IsWebScheme(url) && !url.host().isEmpty() ? url : QUrl();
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

    TBrowserOptions options;
    options.LinkHovered = [this](const QString &url) { statusText(url); };
    options.LoadProgress = [this](int percent) { progress(percent); };
    options.LoadFinished = [this](bool) { finished(); };
    QString error;
    Browser = CreateBrowser(pnlGridAndButtons, options, &error);
    if (!Browser) {
        lblNoBrowser = noBrowserLabel(error, pnlGridAndButtons);
        lblNoBrowser->setAlignment(Qt::AlignCenter);
        main->addWidget(lblNoBrowser, 1);
        edtLocation->setEnabled(false);
        btnGo->setEnabled(false);
        return;
    }
    EmbeddedWB = Browser->Widget();
    EmbeddedWB->setObjectName(u"EmbeddedWB"_s);
    main->addWidget(EmbeddedWB, 1);
}

TfmSite::~TfmSite()
{
    // The browser goes first: its callbacks reach this frame.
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
    if (Browser)
        Browser->SetUrl(url);
}

void TfmSite::GoBack()
{
    // No earlier page: nothing happens.
    if (Browser)
        Browser->Back();
}

void TfmSite::GoForward()
{
    if (Browser)
        Browser->Forward();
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
    edtLocation->setText(Browser->Url().toString());
    if (m_host.IsCurrent && m_host.IsCurrent() && m_host.SetStatusProgress)
        m_host.SetStatusProgress(0, 0);
    emit navigated(Browser->Url());
}

void RegisterSiteSection(const QString &programFolder)
{
    SetBrowserFolder(programFolder);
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
