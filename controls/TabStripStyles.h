#pragma once

// The four tab strip looks. dxtsFlat is the one the suite's forms use; the other three are plain
// renderings of classic tabs, push buttons and flat buttons.

#include "TabStripButtons.h"

#include <QColor>

// dxtsFlat: light active tab with a grey outline on a face-coloured strip.
class TWebPageControlNetFlatButton : public TWebPageControlButton
{
public:
    using TWebPageControlButton::TWebPageControlButton;
    void InternalPaint(QPainter &painter) override;
};

class TWebPageControlNetFlatButtons : public TWebPageControlButtons
{
public:
    using TWebPageControlButtons::TWebPageControlButtons;
    int GetButtonHeight() const override;
    int GetButtonOffSet() const override { return 3 * GetBorderWidth(); }
    void FillFreeSpace(QPainter &painter) override;
    void DrawFrame(QPainter &painter) override;
    bool CanFocus() const override { return false; }
    bool NeedNavigatorButtonHotTrack() const override { return true; }
    void CalcNavigatorRect() override;
    std::unique_ptr<TWebPageControlButton> NewButton(TWebTabSheet *page) override;
    void PaintNavigators(QPainter &painter) override;
};

// dxtsTabs: classic raised tabs with a raised frame around the page.
class TWebPageControlStandardButton : public TWebPageControlButton
{
public:
    using TWebPageControlButton::TWebPageControlButton;
    void InternalPaint(QPainter &painter) override;
};

class TWebPageControlStandardButtons : public TWebPageControlButtons
{
public:
    using TWebPageControlButtons::TWebPageControlButtons;
    QMargins GetBorderOffset() const override { return {1, 1, 2, 2}; }
    void DrawFrame(QPainter &painter) override;
    std::unique_ptr<TWebPageControlButton> NewButton(TWebTabSheet *page) override;
    void PaintNavigators(QPainter &painter) override;
    // Button face lightened by 20 in each channel, for the pressed buttons of the button styles.
    QColor LightBrushColor() const;
};

// dxtsButtons: raised push buttons, the active one sunken.
class TWebPageControlBtnButton : public TWebPageControlButton
{
public:
    using TWebPageControlButton::TWebPageControlButton;
    void InternalPaint(QPainter &painter) override;
};

class TWebPageControlBtnButtons : public TWebPageControlStandardButtons
{
public:
    using TWebPageControlStandardButtons::TWebPageControlStandardButtons;
    int GetButtonHeight() const override;
    int GetButtonOffSet() const override { return 0; }
    QMargins GetBorderOffset() const override { return {}; }
    void DrawFrame(QPainter &) override {}
    bool NeedButtonsReplace() const override { return false; }
    std::unique_ptr<TWebPageControlButton> NewButton(TWebTabSheet *page) override;
};

// dxtsFlatButtons: flat buttons with etched separators, sunken when active.
class TWebPageControlFlatBtnButton : public TWebPageControlButton
{
public:
    using TWebPageControlButton::TWebPageControlButton;
    void InternalPaint(QPainter &painter) override;
    int CalcButtonWidth() const override;
};

class TWebPageControlFlatBtnButtons : public TWebPageControlBtnButtons
{
public:
    using TWebPageControlBtnButtons::TWebPageControlBtnButtons;
    bool NeedReadrawFullHotTrackButton() const override { return true; }
    std::unique_ptr<TWebPageControlButton> NewButton(TWebTabSheet *page) override;
};
