#pragma once

// The web browser of the site section and of the home page's Information panel lives in a library
// of its own beside the program, so that the program neither loads the web engine nor makes its
// OpenGL context before a page is first shown. The program and the library share only this header:
// one C factory and an interface of virtual functions over Qt types.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

inline constexpr char kBrowserLibraryName[] = "libMorvaneBrowser.so";
inline constexpr char kBrowserFactoryName[] = "MorvaneCreateBrowser";
// Raised whenever this header changes in a way a library built before would misread.
inline constexpr int kBrowserInterfaceVersion = 1;

inline bool IsWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

struct TBrowserOptions
{
    bool ScrollBars = true;
    std::function<void(const QString &url)> LinkHovered;
    std::function<void(int percent)> LoadProgress;
    std::function<void(bool ok)> LoadFinished;
};

// A browser widget that loads only http and https pages (frames may also show about: pages),
// opens no windows, downloads nothing and keeps nothing on disk. Its widget belongs to the parent
// it was made with; deleting the widget deletes the browser.
class IBrowser
{
public:
    virtual QWidget *Widget() = 0;
    virtual void SetUrl(const QUrl &url) = 0;
    virtual QUrl Url() const = 0;
    virtual QString Title() const = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;

protected:
    virtual ~IBrowser() = default;
};

// The library's one export: a new browser, or null when the version is not the library's.
using TCreateBrowser = IBrowser *(*)(int version, QWidget *parent, const TBrowserOptions *options);
