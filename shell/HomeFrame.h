#pragma once

// The home page: the greeting, today's date, the work-area size choices and the three-column
// arrangement of the panels (the five built-in ones and those of plug-ins).

#include "BaseFrameTemplate.h"
#include "PluginDataModule.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;
class TfmHPTemplate;
class THomeLayout;
class TWebStyleLabel;

namespace morvane::db {
class Connection;
}

// What the home page needs of the plug-in module; the defaults use dmPlugin. Tests replace it.
struct THomePlugins
{
    std::function<bool()> ListOpen;
    std::function<std::vector<TPluginRecord>()> List;
    std::function<std::intptr_t(int id)> Load;
    std::function<void *(std::intptr_t handle, const char *name)> Proc;
    std::function<void(const QString &line, const QString &section)> Log;
};
THomePlugins &HomePlugins();

// The browser of the Information panel, given by the site section's library (the home page's own
// library holds no browser). Without it the panel stays hidden.
struct THomeInformationBrowser
{
    std::function<QWidget *(QWidget *parent)> Create;
    std::function<void(QWidget *browser, const QUrl &url)> Load;
};
THomeInformationBrowser &HomeInformationBrowser();

class TfmHome : public TfmBaseTemplate
{
    Q_OBJECT
public:
    TfmHome(QWidget *owner, morvane::db::Connection &db);
    ~TfmHome() override;

    bool DeleteRecord() override { return false; }

    // Every built-in panel's RefreshData; with plug-ins on each plug-in panel's RefreshData export.
    void RefreshAllPanels();

    // 0 Single, 1 one and a half, 2 Double, 3 Triple: the scroll range for an extent of the
    // main area (0: no scrolling).
    static int WorkAreaRange(int choice, int extent);
    void SetWorkAreaWidth(int choice);
    void SetWorkAreaHeight(int choice);
    // The present ranges of the scroll box.
    QSize WorkAreaRanges() const;

    void SetCustomizing(bool on);
    // Shows the Information panel with the page (the advertising check found one).
    void ShowInformationPage(const QUrl &url);
    QWidget *InformationBrowser = nullptr;

    QLabel *lblDate = nullptr;
    QLabel *lblUserName = nullptr;
    TWebStyleLabel *lblRefresh = nullptr;
    TWebStyleLabel *lblCustomize = nullptr;
    QComboBox *cbWorkAreaWidth = nullptr;
    QComboBox *cbWorkAreaHeight = nullptr;
    QWidget *pnlInformation = nullptr;
    QScrollArea *sbMain = nullptr;
    THomeLayout *dxLayoutControl = nullptr;
    std::vector<TfmHPTemplate *> Panels;

    // A plug-in's panel and the window its ShowWindow export returned.
    struct TPluginPanel
    {
        QString itemName;
        std::intptr_t handle = 0;
        QWidget *panel = nullptr;
        QPointer<QWidget> window;
    };
    std::vector<TPluginPanel> PluginPanels;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void Retranslate() override;

private:
    void createPluginPanels();
    void applyWorkArea();

    int m_width = 0;
    int m_height = 0;
};

class TdmConnection;
// Registers the home section with the main window's sections; its frame uses the connection
// open at that time.
void RegisterHomeSection(TdmConnection &connection);
