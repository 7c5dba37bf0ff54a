/*
 * Paints the four looks of the tab strip, each as a strip class paired with a button class.
 * CreateTabStripPainter picks the strip for a style and has it create its buttons, and the strip's
 * NewButton supplies the matching button type. While painting, a button reaches its strip through
 * Painter() for shared settings and for FillStrip and ToControl, which work in coordinates written
 * as if the tabs were on top. Edges handed to FillStrip are exclusive on the right and bottom,
 * while QRect's own are inclusive, hence the many one-pixel corrections.
 */
#include "TabStripStyles.h"

#include "TabStripColors.h"
#include "TabStripLayout.h"
#include "WebPageControl.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

#include <algorithm>

using namespace morvane::controls::tabstrip;

namespace {

// A one-pixel edge: top and left in one colour, bottom and right in the other.
void drawEdge(QPainter &painter, const QRect &rect, const QColor &topLeft, const QColor &bottomRight)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), topLeft);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), topLeft);
    // Drawn after the top and left lines, so the top-right and bottom-left corner pixels end up in
    // the bottomRight colour.
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
}

void drawFocusFrame(QPainter &painter, const QRect &rect, const QColor &color)
{
    painter.save();
    painter.setPen(QPen(color, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen makes drawRect cover one column and one row more than the rectangle's size,
    // so it is shrunk to keep the dots inside rect.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

// The navigator arrows of the flat strip: a filled triangle sized from the square's height.
void drawFlatArrow(QPainter &painter, const QRect &square, bool pointsLeft, const QColor &color)
{
    const int l = square.left();
    const int t = square.top();
    const int r = square.left() + square.width();
    const int b = square.top() + square.height();
    // The triangle is a pixels deep and 2 * a - 1 high. For a 13-pixel square at 0, s is 7, a is 4
    // and y is 3, so it covers rows 3 to 9 and leaves three rows free above and below. The minimum
    // of 3 keeps a visible arrow in very small squares.
    const int s = (b - t) - 6;
    const int a = std::max(3, (s - 1) / 2 + (s % 2 != 0 ? 1 : 0));
    const int y = (t + b - 2 * a + 1) / 2;
    QPolygon triangle;
    if (pointsLeft) {
        // The base lies 2 * a further right than for the other arrow, to match the left
        // navigator's frame, which is shifted right too. In a 13-pixel square at 0 the base is at
        // x 12 and the tip at 9.
        const int x = (l + r - a) / 2 + 2 * a;
        triangle << QPoint(x, y) << QPoint(x, y + 2 * a - 2) << QPoint(x - a + 1, y + a - 1);
    } else {
        const int x = (l + r - a) / 2;
        triangle << QPoint(x, y) << QPoint(x, y + 2 * a - 2) << QPoint(x + a - 1, y + a - 1);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Pen and brush share one colour, so the outline belongs to the triangle and its corner points
    // are its outermost pixels.
    painter.setPen(color);
    painter.setBrush(color);
    painter.drawPolygon(triangle);
    painter.restore();
}

// One past the last column, unlike QRect::right(): left 10 and width 5 give 15 here but 14 there.
// stripBottom does the same for rows.
int stripRight(const QRect &r)
{
    return r.left() + r.width();
}

int stripBottom(const QRect &r)
{
    return r.top() + r.height();
}

} // namespace

// ---- dxtsFlat ----------------------------------------------------------------------------------

int TWebPageControlNetFlatButtons::GetButtonHeight() const
{
    const int base = TWebPageControlButtons::GetButtonHeight();
    // The extra border width is added only when TabHeight is 0; otherwise the base class's height
    // stands unchanged.
    return PageControl()->TabHeight() == 0 ? base + GetBorderWidth() : base;
}

void TWebPageControlNetFlatButtons::FillFreeSpace(QPainter &painter)
{
    painter.fillRect(GetButtonsRect(), colorFromBgr(FaceColor));
}

void TWebPageControlNetFlatButtons::DrawFrame(QPainter &painter)
{
    if (GetButtonsHeight() == 0)
        return;
    const int rows = GetButtonLines();
    const int pitch = GetButtonHeight() + GetBorderWidth();
    const int along = IsHorizontalTabPosition(GetTabPosition()) ? GetControlWidth() : GetControlHeight();
    for (int k = 0; k < rows; ++k) {
        // Each row ends in a three-pixel band: one outline line with two light lines below it.
        // With a button height of 20 and a border width of 2 the pitch is 22, so two rows get
        // bands at 41 to 44 and 19 to 22, both ends exclusive.
        const int b = pitch * (rows - k);
        FillStrip(painter, 0, b - 3, along, b, colorFromBgr(ActiveTabColor));
        FillStrip(painter, 0, b - 3, along, b - 2, colorFromBgr(OutlineColor));
    }
}

void TWebPageControlNetFlatButtons::CalcNavigatorRect()
{
    // Cleared first, so hidden navigators do not keep the rectangles of an earlier layout.
    FLeftNavigator = FRightNavigator = QRect();
    if (!IsButtonNavigatorVisible())
        return;
    const int bw = GetBorderWidth();
    const int top = GetButtonHeight() - 2 * bw - 15;
    // The border widths cancel out, leaving 15 plus the difference between the strip's height and
    // one button's. With heights 24 and 22 and a border width of 2, top is 3 and size 17; in a
    // control 200 wide the right square starts at 183 and the left one at 162, four pixels apart.
    const int size = (GetButtonsHeight() - 2 * bw) - top;
    const int end = GetControlWidth();
    FRightNavigator = QRect(end - size, top, size, size);
    FLeftNavigator = QRect(end - size - 2 * bw - size, top, size, size);
}

std::unique_ptr<TWebPageControlButton> TWebPageControlNetFlatButtons::NewButton(TWebTabSheet *page)
{
    return std::make_unique<TWebPageControlNetFlatButton>(page, this);
}

void TWebPageControlNetFlatButtons::PaintNavigators(QPainter &painter)
{
    if (!IsButtonNavigatorVisible())
        return;
    const QPalette &pal = PageControl()->palette();
    const NavigatorState state = GetNavigatorState();
    const QRect left = LeftNavigatorRect();
    const QRect right = RightNavigatorRect();
    // The left frame is moved right by a third of its width to surround the off-centre left arrow.
    // A single state value covers both navigators, so at most one of them is pressed or hot.
    const struct
    {
        QRect square;
        QRect frame;
        bool pressed;
        bool hot;
        bool pointsLeft;
    } navigators[] = {
        {left, left.translated(left.width() / 3, 0).adjusted(2, 2, -2, -2), state == nsLeftPressed,
         state == nsLeftHot, true},
        {right, right.adjusted(2, 2, -2, -2), state == nsRightPressed, state == nsRightHot, false},
    };
    for (const auto &n : navigators) {
        // Swapping the dark and light sides makes the edge look sunken when pressed and raised
        // when hot; an idle navigator is just its arrow.
        if (n.pressed)
            drawEdge(painter, n.frame, pal.color(QPalette::Dark), pal.color(QPalette::Light));
        else if (n.hot)
            drawEdge(painter, n.frame, pal.color(QPalette::Light), pal.color(QPalette::Shadow));
        drawFlatArrow(painter, n.square.adjusted(1, 1, -1, -1), n.pointsLeft,
                      pal.color(n.pressed ? QPalette::HighlightedText : QPalette::ButtonText));
    }
}

void TWebPageControlNetFlatButton::InternalPaint(QPainter &painter)
{
    TWebPageControlButtons *strip = Painter();
    const QRect r = StripRect();
    const int l = r.left();
    const int t = r.top();
    const int rt = stripRight(r);
    const int b = stripBottom(r);
    const QColor light = colorFromBgr(ActiveTabColor);
    const QColor outline = colorFromBgr(OutlineColor);
    const bool active = IsActive();
    // The fill comes first because the outline below lies within it. It starts one pixel left of
    // the button, where the left outline goes.
    if (active)
        strip->FillStrip(painter, l - 1, t + 2, rt, b, light);
    // HideButtons drops the outline and the separators, but the active tab keeps its light fill.
    // An inactive tab has just a light separator on its right, ending two pixels higher than the
    // active outline.
    if (!strip->PageControl()->HideButtons()) {
        if (active) {
            strip->FillStrip(painter, rt - 1, t + 2, rt, b - 2, outline);
            strip->FillStrip(painter, l - 1, t + 2, l, b - 2, outline);
            strip->FillStrip(painter, l, t + 2, rt, t + 3, outline);
        } else {
            strip->FillStrip(painter, rt - 1, t + 2, rt, b - 4, light);
        }
    }
    DrawImage(painter, GetImageRect());

    const QRect c = GetCaptionRect();
    const int bw = GetBorderWidth();
    // QRect's two-point constructor takes inclusive corners. A caption rectangle at 10, 4 sized 50
    // by 16 with a border width of 2 becomes columns 12 to 59 and rows 8 to 18, so its last row is
    // left out.
    const QRect caption = strip->ToControl(
        QRect(QPoint(c.left() + 2, c.top() + 2 * bw), QPoint(stripRight(c) - 1, stripBottom(c) - 2)));
    const QColor color = Page()->Highlighted() ? colorFromBgr(HighlightTextColor)
                                               : Page()->palette().color(QPalette::WindowText);
    painter.save();
    painter.setFont(strip->CaptionFont(Page()->font()));
    if (IsHorizontalTabPosition(strip->GetTabPosition())) {
        painter.setPen(color);
        // The text brings its own background in the colour of the tab beneath it, and the clip
        // cuts a long caption at the rectangle's edge. The surrounding save and restore keep font,
        // clip and background mode from reaching later drawing.
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(active ? light : colorFromBgr(FaceColor));
        painter.setClipRect(caption, Qt::IntersectClip);
        painter.drawText(caption, Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, Caption());
    } else {
        DrawCentredCaption(painter, caption, color);
    }
    painter.restore();
}

// ---- dxtsTabs ----------------------------------------------------------------------------------

void TWebPageControlStandardButtons::DrawFrame(QPainter &painter)
{
    // For a 200 by 100 control this spans -1 to 199 and -1 to 99, so the outermost left line of
    // the panel falls outside the widget. The offset then moves the side facing the tabs inwards
    // by the strip's height, whichever side that is.
    const QRect whole(-1, -1, GetControlWidth() + 1, GetControlHeight() + 1);
    const QRect frame = dxOffsetRect(whole, GetTabPosition(), 0, GetButtonsHeight(), 0, 0);
    qDrawWinPanel(&painter, frame, PageControl()->palette(), false);
}

std::unique_ptr<TWebPageControlButton> TWebPageControlStandardButtons::NewButton(TWebTabSheet *page)
{
    return std::make_unique<TWebPageControlStandardButton>(page, this);
}

void TWebPageControlStandardButtons::PaintNavigators(QPainter &painter)
{
    if (!IsButtonNavigatorVisible())
        return;
    TCustomWebPageControl *control = PageControl();
    const NavigatorState state = GetNavigatorState();
    const struct
    {
        QRect rect;
        bool pressed;
        QStyle::PrimitiveElement arrow;
    } navigators[] = {{LeftNavigatorRect(), state == nsLeftPressed, QStyle::PE_IndicatorArrowLeft},
                      {RightNavigatorRect(), state == nsRightPressed, QStyle::PE_IndicatorArrowRight}};
    for (const auto &n : navigators) {
        const QBrush face = control->palette().button();
        qDrawWinButton(&painter, n.rect, control->palette(), n.pressed, &face);
        QStyleOption option;
        option.initFrom(control);
        // The inset keeps the arrow clear of the button's bevel, and the one-pixel shift makes it
        // move down and right with the pressed face.
        option.rect = n.rect.adjusted(3, 3, -3, -3).translated(n.pressed ? 1 : 0, n.pressed ? 1 : 0);
        control->style()->drawPrimitive(n.arrow, &option, &painter, control);
    }
}

QColor TWebPageControlStandardButtons::LightBrushColor() const
{
    const QColor face = PageControl()->palette().color(QPalette::Button);
    // Each channel is capped at 255, as QColor accepts no more: 240 becomes 255, while 200 becomes
    // 220.
    return QColor(std::min(255, face.red() + 20), std::min(255, face.green() + 20),
                  std::min(255, face.blue() + 20));
}

void TWebPageControlStandardButton::InternalPaint(QPainter &painter)
{
    TWebPageControlButtons *strip = Painter();
    TCustomWebPageControl *control = strip->PageControl();
    const QPalette &pal = control->palette();
    const int bw = GetBorderWidth();
    const TWebTabPosition position = strip->GetTabPosition();
    const bool active = IsActive();
    QRect r = StripRect();
    int l = r.left();
    int t = r.top();
    int rt = stripRight(r);
    int b = stripBottom(r);
    // The active tab widens over its neighbours by the border width on both sides and reaches
    // further towards the page. It also stands one border width taller than the rest: in a
    // multi-line strip by growing upwards, in a single-line strip because the inactive tabs start
    // lower.
    if (active) {
        l -= bw;
        rt += bw;
        b += bw - 1 + ((position == dxtpBottom || position == dxtpRight) ? 1 : 0);
        if (control->MultiLine())
            t -= bw;
        strip->FillStrip(painter, l, t, rt, b, pal.color(QPalette::Window));
    } else if (!control->MultiLine()) {
        t += bw;
    }
    // The corners are bevelled by single pixels. For l 0 and rt 60 the light left line is column
    // 0, the corner pixel column 1 and the top line columns 2 to 57; the shadow corner is column
    // 58 and the shadow side column 59, with the dark inner line in column 58 below the corner.
    strip->FillStrip(painter, l, t + 2, l + 1, b, pal.color(QPalette::Light));
    strip->FillStrip(painter, l + 1, t + 1, l + 2, t + 2, pal.color(QPalette::Light));
    strip->FillStrip(painter, l + 2, t, rt - 2, t + 1, pal.color(QPalette::Light));
    strip->FillStrip(painter, rt - 2, t + 1, rt - 1, t + 2, pal.color(QPalette::Shadow));
    strip->FillStrip(painter, rt - 1, t + 2, rt, b, pal.color(QPalette::Shadow));
    strip->FillStrip(painter, rt - 2, t + 2, rt - 1, b, pal.color(QPalette::Dark));

    DrawImage(painter, GetImageRect());
    DrawCaption(painter, active ? GetCaptionRect().translated(-2, -2) : GetCaptionRect());
    if (IsFocused())
        drawFocusFrame(painter,
                       strip->ToControl(QRect(QPoint(l, t), QPoint(rt - 1, b - 1))).adjusted(3, 3, -3, -3),
                       pal.color(QPalette::ButtonText));
}

// ---- dxtsButtons -------------------------------------------------------------------------------

int TWebPageControlBtnButtons::GetButtonHeight() const
{
    const int base = TWebPageControlButtons::GetButtonHeight();
    return PageControl()->TabHeight() == 0 ? base + 2 * GetBorderWidth() : base;
}

std::unique_ptr<TWebPageControlButton> TWebPageControlBtnButtons::NewButton(TWebTabSheet *page)
{
    return std::make_unique<TWebPageControlBtnButton>(page, this);
}

void TWebPageControlBtnButton::InternalPaint(QPainter &painter)
{
    // The cast holds because these buttons are created by TWebPageControlBtnButtons, which derives
    // from TWebPageControlStandardButtons; LightBrushColor is declared there.
    auto *strip = static_cast<TWebPageControlStandardButtons *>(Painter());
    const QPalette &pal = strip->PageControl()->palette();
    const QRect frame = Rect().adjusted(1, 1, -1, -1);
    qDrawWinPanel(&painter, frame, pal, IsActive());
    if (IsActive()) {
        // The panel's bevel is two pixels thick, so the fill and the focus frame start just inside
        // it.
        const QRect inside = frame.adjusted(2, 2, -2, -2);
        painter.fillRect(inside, strip->LightBrushColor());
        if (IsFocused())
            drawFocusFrame(painter, inside, pal.color(QPalette::ButtonText));
    }
    DrawImage(painter, GetImageRect());
    DrawCaption(painter, GetCaptionRect());
}

// ---- dxtsFlatButtons ---------------------------------------------------------------------------

std::unique_ptr<TWebPageControlButton> TWebPageControlFlatBtnButtons::NewButton(TWebTabSheet *page)
{
    return std::make_unique<TWebPageControlFlatBtnButton>(page, this);
}

int TWebPageControlFlatBtnButton::CalcButtonWidth() const
{
    const int base = TWebPageControlButton::CalcButtonWidth();
    // The four border widths are the margins InternalPaint takes off again: one before the frame
    // and three after it. A set tab width gets no such addition, so there the margins come out of
    // the caption's room.
    return Painter()->GetTabWidth() == 0 ? base + 4 * GetBorderWidth() : base;
}

void TWebPageControlFlatBtnButton::InternalPaint(QPainter &painter)
{
    auto *strip = static_cast<TWebPageControlStandardButtons *>(Painter());
    const QPalette &pal = strip->PageControl()->palette();
    const int bw = GetBorderWidth();
    const QRect r = StripRect();
    // With a border width of 2, a button covering columns 0 to 79 gets a frame from 2 to 73, which
    // leaves six columns at the end for the separator.
    const QRect frame = strip->ToControl(
        QRect(QPoint(r.left() + bw, r.top()), QPoint(stripRight(r) - 3 * bw - 1, stripBottom(r) - 1)));
    if (IsActive()) {
        qDrawWinPanel(&painter, frame, pal, true);
        const QRect inside = frame.adjusted(2, 2, -2, -2);
        painter.fillRect(inside, strip->LightBrushColor());
        if (IsFocused())
            drawFocusFrame(painter, inside, pal.color(QPalette::ButtonText));
    } else if (IsHotTrack()) {
        drawEdge(painter, frame, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    }
    const QRect edge = Rect().adjusted(1, 1, -1, -1);
    // A dark line beside a light one looks etched. The pair sits on the right edge for top and
    // bottom tabs, on the top edge for left tabs and on the bottom edge for right tabs.
    switch (strip->GetTabPosition()) {
    case dxtpTop:
    case dxtpBottom:
        painter.fillRect(QRect(edge.right() - 1, edge.top(), 1, edge.height()), pal.color(QPalette::Dark));
        painter.fillRect(QRect(edge.right(), edge.top(), 1, edge.height()), pal.color(QPalette::Light));
        break;
    case dxtpLeft:
        painter.fillRect(QRect(edge.left(), edge.top(), edge.width(), 1), pal.color(QPalette::Dark));
        painter.fillRect(QRect(edge.left(), edge.top() + 1, edge.width(), 1), pal.color(QPalette::Light));
        break;
    case dxtpRight:
        painter.fillRect(QRect(edge.left(), edge.bottom() - 1, edge.width(), 1), pal.color(QPalette::Dark));
        painter.fillRect(QRect(edge.left(), edge.bottom(), edge.width(), 1), pal.color(QPalette::Light));
        break;
    }
    DrawImage(painter, GetImageRect().translated(bw, 0));
    // Keeps the caption within the same margins as the frame; a change to either needs the other
    // and CalcButtonWidth changed with it.
    const QRect caption = GetCaptionRect().translated(bw, 0).adjusted(0, 0, -3 * bw, 0);
    DrawCaption(painter, caption);
}

// ---- factory -----------------------------------------------------------------------------------

std::unique_ptr<TWebPageControlButtons> CreateTabStripPainter(TWebTabStyle style,
                                                              TCustomWebPageControl *control)
{
    std::unique_ptr<TWebPageControlButtons> painter;
    switch (style) {
    case dxtsTabs:
        painter = std::make_unique<TWebPageControlStandardButtons>(control);
        break;
    case dxtsButtons:
        painter = std::make_unique<TWebPageControlBtnButtons>(control);
        break;
    case dxtsFlatButtons:
        painter = std::make_unique<TWebPageControlFlatBtnButtons>(control);
        break;
    case dxtsFlat:
        painter = std::make_unique<TWebPageControlNetFlatButtons>(control);
        break;
    }
    // Done once the painter is fully constructed: during a base class constructor, virtual calls
    // would not yet reach the chosen style's NewButton.
    painter->CreateButtons();
    return painter;
}
