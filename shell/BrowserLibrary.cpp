// The browser library: the only code that links the web engine. The program loads it by its full
// path the first time a page is shown.
#include "SiteBrowser.h"

#include <QQuickWindow>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

namespace {

// Only web pages, no windows of their own.
class TSitePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (IsWebScheme(url) || (!isMainFrame && url.scheme() == QLatin1String("about")))
            return true;
        qWarning("The site browser refused %s", qUtf8Printable(url.toDisplayString()));
        return false;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
};

class TBrowser final : public QWidget, public IBrowser
{
public:
    TBrowser(QWidget *parent, const TBrowserOptions &options) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The view is made before the profile, so that it (and its page) goes first.
        m_view = new QWebEngineView(this);
        // A private profile: nothing of the browsing is written to disk, nothing is downloaded.
        auto *profile = new QWebEngineProfile(this);
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });
        QWebEngineSettings *settings = profile->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
        auto *page = new TSitePage(profile, m_view);
        m_view->setPage(page);
        page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, options.ScrollBars);
        layout->addWidget(m_view);
        if (options.LinkHovered)
            connect(page, &QWebEnginePage::linkHovered, this, options.LinkHovered);
        if (options.LoadProgress)
            connect(page, &QWebEnginePage::loadProgress, this, options.LoadProgress);
        if (options.LoadFinished)
            connect(page, &QWebEnginePage::loadFinished, this, options.LoadFinished);
    }
    ~TBrowser() override { delete m_view; }

    QWidget *Widget() override { return this; }
    void SetUrl(const QUrl &url) override
    {
        if (IsWebScheme(url))
            m_view->setUrl(url);
    }
    QUrl Url() const override { return m_view->url(); }
    QString Title() const override { return m_view->title(); }
    void Back() override { m_view->back(); }
    void Forward() override { m_view->forward(); }

private:
    QWebEngineView *m_view = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT IBrowser *MorvaneCreateBrowser(int version, QWidget *parent,
                                                        const TBrowserOptions *options)
{
    if (version != kBrowserInterfaceVersion || !options)
        return nullptr;
    // Started before the application, the web engine would set this itself: its views draw
    // through the scene graph, which must use OpenGL to share the program's global context.
    static const bool sceneGraphReady = [] {
        if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        return true;
    }();
    Q_UNUSED(sceneGraphReady);
    return new TBrowser(parent, *options);
}
