#pragma once

// The web-site section: a small browser inside the main window with an address line, Back and
// Forward. Only http and https pages load; pages get no bridge into the program and cannot read
// local files. The browser itself comes from the browser library beside the program
// (SiteBrowser.h), loaded the first time a page is shown.

#include "BaseFrameTemplate.h"
#include "SiteBrowser.h"

#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TWebStyleLabel;

// The folder the browser library is loaded from: the program folder unless RegisterSiteSection
// names another.
void SetBrowserFolder(const QString &folder);
// A new browser; the library is loaded the first time. Null with the reason when the browser cannot
// run here (as root with its sandbox on) or its library cannot be loaded.
IBrowser *CreateBrowser(QWidget *parent, const TBrowserOptions &options, QString *error);

// Where the browser's status and progress go: the main window's status bar while the site
// section is current. Tests replace it.
struct TSiteStatusHost
{
    std::function<bool()> IsCurrent;
    std::function<void(const QString &text)> SetStatusText;
    std::function<void(int max, int position)> SetStatusProgress;
};

class TfmSite : public TfmBaseTemplate
{
    Q_OBJECT
public:
    TfmSite(QWidget *owner, TSiteStatusHost host);
    ~TfmSite() override;

    bool DeleteRecord() override { return false; }

    // The browser cannot start as root with its sandbox on; the section then shows a message.
    static bool BrowserAvailable();
    // An address the browser may load: http or https (a bare host gets http); invalid otherwise.
    static QUrl WebAddress(const QString &text);

    // Writes the address into the address line and loads it; another scheme is refused with a
    // message. An empty address does nothing.
    void Navigate(const QString &address);
    void GoBack();
    void GoForward();

    TWebStyleLabel *lblBack = nullptr;
    TWebStyleLabel *lblForward = nullptr;
    QLineEdit *edtLocation = nullptr;
    QPushButton *btnGo = nullptr;
    IBrowser *Browser = nullptr;    // null when the browser is not available
    QWidget *EmbeddedWB = nullptr;  // its widget
    QLabel *lblNoBrowser = nullptr; // in its place, saying why

signals:
    void navigated(const QUrl &url);

private:
    void statusText(const QString &text);
    void progress(int percent);
    void finished();

    TSiteStatusHost m_host;
};

// The browser of the home page's Information panel: the same rules, no scroll bars.
class TInformationBrowser : public QWidget
{
public:
    explicit TInformationBrowser(QWidget *parent);
    IBrowser *Browser = nullptr; // null when the browser is not available
    QLabel *lblNoBrowser = nullptr;
};

// Registers the site section: each show that makes it current reads the start address ("url" of
// [UserInfo] in the program folder's Settings.ini) unless an address is given, and navigates
// when that is not empty.
void RegisterSiteSection(const QString &programFolder);
