#pragma once

// The base of the tool frames on the main window's extra panel: each lives on a tab sheet of
// the panel's page control, shows and hides its tab (the panel is shown while any tab is),
// offers a message strip with an icon, and is released safely while one of its own operations
// is still running.

#include "Types.h"

#include <QFrame>
#include <QList>
#include <QPixmap>

#include <memory>
#include <utility>

class QComboBox;
class QLabel;
class QMenu;
class TfmExtraTemplate;
class TWebFlatPanel;
class TWebTabSheet;

// What the main window does for the extra panel; it registers itself once it exists.
class IExtraPanelHost
{
public:
    virtual ~IExtraPanelHost() = default;
    virtual void SetExtraPanelVisible(bool visible) = 0;
    // Hides the frame's tab and frees the frame and its sheet after the current event.
    virtual void CloseExtraTab(TfmExtraTemplate *frame) = 0;
};
// Null until the main window registers; then the frames use the host. Returns the previous one.
IExtraPanelHost *SetExtraPanelHost(IExtraPanelHost *host);

class TfmExtraTemplate : public QFrame
{
    Q_OBJECT
public:
    // Creates the frame on the sheet, fills the sheet with it, hides the message, then runs the
    // descendant's InitTab.
    template <class Frame, class... Args> static Frame *CreateOnSheet(TWebTabSheet *sheet, Args &&...args)
    {
        auto *frame = new Frame(sheet, std::forward<Args>(args)...);
        frame->InitTab();
        return frame;
    }

    TWebTabSheet *Sheet;
    QMenu *TabMenu = nullptr; // popped up over the tab by the main window
    quint8 MessageKind = 0;   // 0: no message
    int BusyCount = 0;
    bool ReleasePending = false;

    TWebFlatPanel *pnlMessage;
    QLabel *lblMessage;
    QLabel *imgMessage;
    QList<QPixmap> imgsMessageType; // icons of the message kinds 1, 2, ...

    virtual void UpdateControls() = 0;
    virtual void InitTab() = 0;
    // One item per row: the name field's text, the id field's value as the item's data.
    // Values reach the SQL text only as the bound parameters; a failed query keeps the list.
    virtual void FillListFromSql(QComboBox *editor, const QString &sql, const morvane::db::Params &params,
                                 const QString &idField, const QString &nameField);
    virtual void ShowTab(bool visible);
    virtual void BeginBusy();
    virtual void EndBusy();
    // While busy only marks the release; otherwise the main window closes the tab.
    virtual void ReleaseFrame();

    void SetTabCaption(const QString &caption);
    void SetTabHighlighted(bool highlighted);
    void SetTabImageIndex(int index);
    void SetMessageText(const QString &text);
    void SetMessageKind(quint8 kind);

protected:
    explicit TfmExtraTemplate(TWebTabSheet *sheet);
    void resizeEvent(QResizeEvent *event) override;
    void FrameResize();
};
