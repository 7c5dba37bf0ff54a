#pragma once

// The suite's tabbed notebook: pages are child widgets, one of them active, with a tab strip drawn
// by an exchangeable painter chosen by Style. The strip lives in the control's own area; the pages
// fill the rest (the contents rectangle).

#include "WebPageControlTypes.h"

#include <QFont>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <vector>

class TCustomWebPageControl;
class TWebPageControlButtons;

// Raised for list positions outside the page list.
class EListError : public std::out_of_range
{
public:
    using std::out_of_range::out_of_range;
};

class TWebTabSheet : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
    Q_PROPERTY(bool Highlighted READ Highlighted WRITE SetHighlighted)
    Q_PROPERTY(int PageIndex READ PageIndex WRITE SetPageIndex)
    Q_PROPERTY(int TabIndex READ TabIndex)

public:
    // A page created with a page control as parent joins that control.
    explicit TWebTabSheet(QWidget *parent = nullptr);
    ~TWebTabSheet() override;

    TCustomWebPageControl *PageControl() const { return FPageControl; }
    void SetPageControl(TCustomWebPageControl *control);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool visible);
    bool TabShowing() const { return FTabShowing; }
    bool Highlighted() const { return FHighlighted; }
    void SetHighlighted(bool highlighted);
    // Position in the control's page list, -1 without a control.
    int PageIndex() const;
    // Moves the page in the list; raises EListError beyond the last page.
    void SetPageIndex(int index);
    // Position among the shown tabs, -1 when the tab is hidden.
    int TabIndex() const;
    // Showing a page of a control from outside makes it the active page.
    void setVisible(bool visible) override;

signals:
    void OnShow();
    void OnHide();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class TCustomWebPageControl;
    void UpdateTabShowing();

    TCustomWebPageControl *FPageControl = nullptr;
    QString FCaption;
    int FImageIndex = 0;
    bool FTabVisible = true;
    bool FTabShowing = false;
    bool FHighlighted = false;
};

// What an OnDrawTabEx handler gets: the page being drawn and a font it may change for the caption.
struct TWebDrawTabExRecord
{
    TWebTabSheet *Page = nullptr;
    QFont Font;
};

class TCustomWebPageControl : public QWidget
{
    Q_OBJECT

public:
    explicit TCustomWebPageControl(QWidget *parent = nullptr);
    ~TCustomWebPageControl() override;

    int GetPageCount() const { return static_cast<int>(FPages.size()); }
    TWebTabSheet *GetPage(int index) const;
    int PageIndexOf(const TWebTabSheet *page) const;
    TWebTabSheet *ActivePage() const { return FActivePage; }
    void SetActivePage(TWebTabSheet *page);
    int GetActivePageIndex() const;
    // An index outside the page list leaves no active page.
    void SetActivePageIndex(int index);

    // Tabs: the pages whose tab shows, in page order.
    int GetTabCount() const;
    TWebTabSheet *GetTab(int tabIndex) const;
    int GetTabIndex() const;
    void SetTabIndex(int tabIndex);

    TWebTabSheet *FindNextPage(TWebTabSheet *current, bool goForward, bool checkTabVisible) const;
    void SelectNextPage(bool goForward, bool checkTabVisible = true);

    // Adds the page at the end / takes it out of this control.
    void InsertPage(TWebTabSheet *page);
    void RemovePage(TWebTabSheet *page);

    void UpdateActivePage();
    void UpdateTabHighlights();
    // Replaces the painter by one of the current style, with fresh buttons.
    void CreateButtons();
    // Lays out the strip, sizes the page area and repaints.
    void RedrawButtons();
    // Asks OnChanging; allowed unless a handler refuses.
    bool CanChange(TWebTabSheet *newPage);

    TWebTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TWebTabPosition position);
    bool MultiLine() const { return FMultiLine; }
    // Ignored while the tabs are on the left or right, which are always multi-line.
    void SetMultiLine(bool multiLine);
    bool RaggedRight() const { return FRaggedRight; }
    void SetRaggedRight(bool ragged);
    bool ScrollOpposite() const { return FScrollOpposite; }
    void SetScrollOpposite(bool scrollOpposite);
    TWebTabStyle Style() const { return FStyle; }
    void SetStyle(TWebTabStyle style);
    bool HideButtons() const { return FHideButtons; }
    void SetHideButtons(bool hide);
    bool HotTrack() const { return FHotTrack; }
    void SetHotTrack(bool hotTrack);
    bool OwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool ownerDraw);
    // Fixed tab height / width in pixels, 0 = automatic; negative values become 0.
    int TabHeight() const { return FTabHeight; }
    void SetTabHeight(int height);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int width);
    // Tab images, all of the size of the first one.
    const QList<QPixmap> &Images() const { return FImages; }
    void SetImages(const QList<QPixmap> &images);

    TWebPageControlButtons *Painter() const { return FPainter.get(); }
    bool HasDrawTabHandler() const;
    bool HasDrawTabExHandler() const;
    QSize sizeHint() const override { return {200, 200}; }

signals:
    void OnChange();
    void OnChanging(TWebTabSheet *newPage, bool &allowChange);
    // A right click on the tab strip, with the cursor's screen position.
    void OnButtonPopup(QPoint screenPos, bool &handled);
    // With OwnerDraw on, draws tab tabIndex in rect instead of the painter.
    void OnDrawTab(QPainter *painter, int tabIndex, const QRect &rect, bool active);
    void OnDrawTabEx(TWebDrawTabExRecord &record);
    void OnGetImageIndex(int pageIndex, int &imageIndex);

protected:
    void ShowTab(TWebTabSheet *page, bool showing);
    void UpdateTab(TWebTabSheet *page);
    void Change();
    void DoChange();
    void ChangeActivePage(TWebTabSheet *page);

    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    friend class TWebTabSheet;
    void AttachPage(TWebTabSheet *page);
    void DetachPage(TWebTabSheet *page);
    void MovePage(TWebTabSheet *page, int index);
    bool IsOverStrip(QPoint point) const;
    void SwitchTo(TWebTabSheet *page);

    std::vector<TWebTabSheet *> FPages;
    TWebTabSheet *FActivePage = nullptr;
    QList<QPixmap> FImages;
    std::unique_ptr<TWebPageControlButtons> FPainter;
    bool FSwitchingPages = false;
    bool FCtrlTabPending = false;
    TWebTabPosition FTabPosition = dxtpTop;
    bool FMultiLine = false;
    bool FRaggedRight = false;
    TWebTabStyle FStyle = dxtsFlat;
    bool FHideButtons = false;
    bool FHotTrack = false;
    bool FOwnerDraw = false;
    bool FScrollOpposite = false;
    int FTabHeight = 0;
    int FTabWidth = 0;
};

class TWebPageControl : public TCustomWebPageControl
{
    Q_OBJECT
    Q_PROPERTY(int ActivePageIndex READ GetActivePageIndex WRITE SetActivePageIndex)
    Q_PROPERTY(bool MultiLine READ MultiLine WRITE SetMultiLine)
    Q_PROPERTY(bool RaggedRight READ RaggedRight WRITE SetRaggedRight)
    Q_PROPERTY(bool HideButtons READ HideButtons WRITE SetHideButtons)
    Q_PROPERTY(bool HotTrack READ HotTrack WRITE SetHotTrack)
    Q_PROPERTY(bool OwnerDraw READ OwnerDraw WRITE SetOwnerDraw)
    Q_PROPERTY(bool ScrollOpposite READ ScrollOpposite WRITE SetScrollOpposite)
    Q_PROPERTY(int TabHeight READ TabHeight WRITE SetTabHeight)
    Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)

public:
    using TCustomWebPageControl::TCustomWebPageControl;
};
