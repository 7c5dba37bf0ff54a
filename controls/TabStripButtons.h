#pragma once

// The tab strip of the page control: one painter per control lays out, hit-tests and paints one
// button per page whose tab shows. Everything is computed in strip terms (as if the tabs were on
// top: x along the strip, y across it from its outer edge) and mapped to the control's side.

#include "WebPageControlTypes.h"

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <memory>
#include <vector>

class QPainter;
class QPixmap;
class TCustomWebPageControl;
class TWebTabSheet;
class TWebPageControlButtons;

class TWebPageControlButton
{
public:
    TWebPageControlButton(TWebTabSheet *page, TWebPageControlButtons *painter);
    virtual ~TWebPageControlButton() = default;
    TWebPageControlButton(const TWebPageControlButton &) = delete;
    TWebPageControlButton &operator=(const TWebPageControlButton &) = delete;

    TWebTabSheet *Page() const { return FPage; }
    TWebPageControlButtons *Painter() const { return FPainter; }

    // The button's rectangle in strip terms, and mapped to control coordinates.
    QRect StripRect() const { return FRect; }
    void SetStripRect(const QRect &rect) { FRect = rect; }
    QRect Rect() const;
    int Width() const { return FWidth; }
    void SetWidth(int width) { FWidth = width; }
    int Row() const { return FRow; }
    void SetRow(int row) { FRow = row; }

    virtual void InternalPaint(QPainter &painter) = 0;
    virtual void DrawCaption(QPainter &painter, const QRect &stripRect);
    virtual void DrawImage(QPainter &painter, const QRect &stripRect);
    virtual int CalcButtonWidth() const;

    void Paint(QPainter &painter);
    bool IsInRect(QPoint point) const { return Rect().contains(point); }
    QString Caption() const;
    bool IsActive() const;
    bool IsFocused() const;
    bool IsHotTrack() const;
    int Index() const;
    bool IsVisible() const { return FRect.width() > 0; }
    void Empty();
    int GetRectHeight() const { return FRect.height(); }
    int GetRectWidth() const { return FRect.width(); }
    int GetBorderWidth() const;
    QRect GetCaptionRect() const;
    QRect GetImageRect() const;
    int GetImageIndex() const;
    int CalcButtonTextWidth() const;
    int ImageWidth() const;

protected:
    // Draws the caption centred in a rectangle given in control coordinates, rotated for side tabs.
    void DrawCentredCaption(QPainter &painter, const QRect &rect, const QColor &color) const;

private:
    TWebTabSheet *FPage;
    TWebPageControlButtons *FPainter;
    QRect FRect;
    int FWidth = 0;
    int FRow = 1;
};

class TWebPageControlButtons
{
public:
    // 0 idle, 1/2 left/right pressed, 3/4 pressed with the cursor outside, 5/6 hot.
    enum NavigatorState : unsigned char {
        nsIdle,
        nsLeftPressed,
        nsRightPressed,
        nsLeftPressedOutside,
        nsRightPressedOutside,
        nsLeftHot,
        nsRightHot
    };
    static constexpr int ScrollInterval = 150;

    explicit TWebPageControlButtons(TCustomWebPageControl *control);
    virtual ~TWebPageControlButtons();
    TWebPageControlButtons(const TWebPageControlButtons &) = delete;
    TWebPageControlButtons &operator=(const TWebPageControlButtons &) = delete;

    virtual int GetBorderWidth() const { return 2; }
    virtual int GetButtonHeight() const;
    virtual int GetButtonLines() const;
    virtual int GetButtonsHeight() const;
    virtual int GetButtonsWidth() const;
    virtual int GetButtonOffSet() const { return GetBorderWidth(); }
    // Insets of the page area (left, top, right, bottom) written for top tabs.
    virtual QMargins GetBorderOffset() const { return {}; }
    virtual void InternalPaintButton(QPainter &painter, TWebPageControlButton *button);
    virtual void FillFreeSpace(QPainter &painter);
    virtual void DrawFrame(QPainter &painter);
    virtual bool CanFocus() const { return true; }
    virtual bool NeedButtonsReplace() const { return true; }
    virtual bool NeedReadrawFullHotTrackButton() const { return false; }
    virtual bool NeedNavigatorButtonHotTrack() const { return false; }
    virtual void CalcViewInfo();
    virtual void CalcButtonsWidth();
    virtual void CalcButtonsRects();
    virtual void CalcNavigatorRect();
    virtual std::unique_ptr<TWebPageControlButton> NewButton(TWebTabSheet *page) = 0;
    virtual QRect CalcClientSize(const QRect &rect) const;
    virtual void Paint(QPainter &painter);
    virtual void InternalPaint(QPainter &painter);
    virtual void PaintNavigators(QPainter &painter) = 0;

    TCustomWebPageControl *PageControl() const { return FControl; }
    void CreateButtons();
    TWebPageControlButton *GetButton(int index) const;
    int GetCount() const { return static_cast<int>(FButtons.size()); }
    const QList<QPixmap> &GetImages() const;
    bool GetIsCustomDraw() const;
    int GetTabWidth() const;
    int GetTextHeight() const;
    int GetImageHeight() const;
    int GetControlWidth() const;
    int GetControlHeight() const;
    TWebPageControlButton *GetButtonByPage(const TWebTabSheet *page) const;
    QRect GetButtonsRect() const;
    TWebPageControlButton *GetButtonAtPt(QPoint point) const;
    TWebPageControlButton *GetActiveButton() const;
    TWebTabPosition GetTabPosition() const;
    void CreateButton(TWebTabSheet *page);
    void DeleteButton(TWebTabSheet *page);
    void MoveButton(TWebTabSheet *page);
    void ClearButtons()
    {
        FButtons.clear();
        FHotTrackButton = nullptr;
    }
    void EmptyButtons();

    int RowCount() const { return FRowCount; }
    int LeftButton() const { return FLeftButton; }
    void SetLeftButton(int index);
    void MakeActiveButtonVisible();
    bool IsButtonNavigatorVisible() const;
    bool IsLeftNavigatorButton(QPoint point) const;
    bool IsRightNavigatorButton(QPoint point) const;
    QRect LeftNavigatorRect() const { return ToControl(FLeftNavigator); }
    QRect RightNavigatorRect() const { return ToControl(FRightNavigator); }
    NavigatorState GetNavigatorState() const { return FNavigatorState; }
    void SetNavigatorState(NavigatorState state);
    bool IsScrollTimerRunning() const { return FScrollTimer.isActive(); }
    TWebPageControlButton *HotTrackButton() const { return FHotTrackButton; }
    void SetHotTrackButton(TWebPageControlButton *button);

    // Mouse on the strip, points in control coordinates.
    void LeftButtonDown(QPoint point);
    void LeftButtonUp();
    void MouseMove(QPoint point);
    void HotTrack(QPoint point);
    // One step of the navigator repeat: follows the last cursor point and scrolls while pressed.
    void ScrollTimerTick();

    // Strip terms to control coordinates for this control's tab position.
    QRect ToControl(const QRect &stripRect) const;
    // Fills a rectangle given in strip terms by its edges.
    void FillStrip(QPainter &painter, int left, int top, int right, int bottom, const QColor &color) const;
    // The font for captions: a drawTabEx handler's font while one is connected, else fallback.
    QFont CaptionFont(const QFont &fallback) const;

protected:
    void CalcButtonLines();
    void PrepareDC(QPainter &painter);
    void PaintButtons(QPainter &painter);
    void RepaintButton(TWebPageControlButton *button);
    void RepaintNavigators();
    void BeforeDrawTabEx(QPainter &painter, TWebPageControlButton *button);
    void AfterDrawTabEx(QPainter &painter);
    // The area from the left navigator to the strip's end, in control coordinates.
    QRect NavigatorArea() const;
    QRect FLeftNavigator;  // strip terms
    QRect FRightNavigator; // strip terms

private:
    TCustomWebPageControl *FControl;
    std::vector<std::unique_ptr<TWebPageControlButton>> FButtons;
    int FLeftButton = 0;
    NavigatorState FNavigatorState = nsIdle;
    QTimer FScrollTimer;
    int FRowCount = 1;
    TWebPageControlButton *FHotTrackButton = nullptr;
    QPoint FLastMousePoint{-1, -1};
    bool FHasDrawTabExFont = false;
    QFont FDrawTabExFont;
};

// Creates the painter of a style with the buttons of the control's shown tabs.
std::unique_ptr<TWebPageControlButtons> CreateTabStripPainter(TWebTabStyle style,
                                                              TCustomWebPageControl *control);
