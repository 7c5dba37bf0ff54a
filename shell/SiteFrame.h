#pragma once

// The web-site section: a small browser inside the main window with an address line, Back and
// Forward. Only http and https pages load; pages get no bridge into the program and cannot read
// local files.

#include "BaseFrameTemplate.h"

#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWebEngineProfile;
class QWebEngineView;
class TWebStyleLabel;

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
    QWebEngineView *EmbeddedWB = nullptr; // null when the browser is not available
    QLabel *lblNoBrowser = nullptr;

signals:
    void navigated(const QUrl &url);

private:
    void statusText(const QString &text);
    void progress(int percent);
    void finished();

    TSiteStatusHost m_host;
    QWebEngineProfile *m_profile = nullptr;
};

// Registers the site section: each show that makes it current reads the start address ("url" of
// [UserInfo] in the program folder's Settings.ini) unless an address is given, and navigates
// when that is not empty.
void RegisterSiteSection(const QString &programFolder);
