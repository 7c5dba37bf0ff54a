/*
 * Lays out, paints and hit-tests the tabs of a page control and turns mouse input into page
 * changes, scrolling and hot tracking. The painter owns the buttons, and each button reads the
 * control's font, images and state back through it. CalcViewInfo stores widths, rows and
 * rectangles that painting, hit tests and the navigator checks later read, so it has to run after
 * a change to the buttons, FLeftButton or the control's size. A button scrolled out of view has an
 * empty rectangle, and the other methods skip it on that basis.
 */
#include "TabStripButtons.h"

#include "TabStripColors.h"
#include "TabStripLayout.h"
#include "WebPageControl.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

using namespace morvane::controls::tabstrip;

// ---- button ------------------------------------------------------------------------------------

TWebPageControlButton::TWebPageControlButton(TWebTabSheet *page, TWebPageControlButtons *painter)
    : FPage(page), FPainter(painter)
{}

QRect TWebPageControlButton::Rect() const
{
    return FPainter->ToControl(FRect);
}

void TWebPageControlButton::Paint(QPainter &painter)
{
    // With custom drawing on, the OnDrawTab handler replaces InternalPaint for the whole tab, and
    // it gets the rectangle already mapped to control coordinates.
    if (FPainter->GetIsCustomDraw()) {
        TCustomWebPageControl *control = FPainter->PageControl();
        emit control->OnDrawTab(&painter, Index(), Rect(), IsActive());
    } else {
        InternalPaint(painter);
    }
}

QString TWebPageControlButton::Caption() const
{
    const QString caption = FPage->Caption();
    // An empty caption becomes one space, so CalcButtonTextWidth measures the advance of a space
    // instead of 0.
    return caption.isEmpty() ? QStringLiteral(" ") : caption;
}

bool TWebPageControlButton::IsActive() const
{
    return FPainter->PageControl()->ActivePage() == FPage;
}

bool TWebPageControlButton::IsFocused() const
{
    return IsActive() && FPainter->PageControl()->hasFocus();
}

bool TWebPageControlButton::IsHotTrack() const
{
    return FPainter->HotTrackButton() == this;
}

// Searches the painter's list by address, so the result follows every insert, delete or move. A
// button that is not in the list gives -1.
int TWebPageControlButton::Index() const
{
    for (int i = 0; i < FPainter->GetCount(); ++i)
        if (FPainter->GetButton(i) == this)
            return i;
    return -1;
}

// Marks the button as not laid out: the empty rectangle makes IsVisible false, and row 1 remains a
// valid index into rowUsed in CalcButtonsRects.
void TWebPageControlButton::Empty()
{
    FRect = QRect();
    FWidth = 0;
    FRow = 1;
}

int TWebPageControlButton::GetBorderWidth() const
{
    return FPainter->GetBorderWidth();
}

QRect TWebPageControlButton::GetImageRect() const
{
    return QRect(FRect.left(), FRect.top(), ImageWidth(), FRect.height());
}

QRect TWebPageControlButton::GetCaptionRect() const
{
    const int imageWidth = ImageWidth();
    return QRect(FRect.left() + imageWidth, FRect.top(), FRect.width() - imageWidth, FRect.height());
}

int TWebPageControlButton::GetImageIndex() const
{
    // The page's own index is the starting value for the signal, and whatever the variable holds
    // afterwards is returned. DrawImage therefore checks the range before it uses the result.
    int index = FPage->ImageIndex();
    emit FPainter->PageControl()->OnGetImageIndex(FPage->PageIndex(), index);
    return index;
}

int TWebPageControlButton::CalcButtonTextWidth() const
{
    return QFontMetrics(FPainter->PageControl()->font()).horizontalAdvance(Caption());
}

// Reserves the width of the first image, taken as the width of them all, plus a border on both
// sides: a 16 pixel image with border 2 takes 20. With no image list or a page index of -1 the
// caption starts at the button's left edge.
int TWebPageControlButton::ImageWidth() const
{
    const QList<QPixmap> &images = FPainter->GetImages();
    if (images.isEmpty() || FPage->ImageIndex() == -1)
        return 0;
    return images.first().width() + 2 * GetBorderWidth();
}

// A non-zero tab width fixes the button width whatever the caption, though never below the room
// for the image. Otherwise the parts add up: 50 pixels of text and an image area of 20 give 50 +
// 10 + 20 = 80.
int TWebPageControlButton::CalcButtonWidth() const
{
    const int tabWidth = FPainter->GetTabWidth();
    if (tabWidth != 0)
        return FPainter->GetImages().isEmpty() ? tabWidth : std::max(tabWidth, ImageWidth());
    return CalcButtonTextWidth() + 10 + ImageWidth();
}

void TWebPageControlButton::DrawCentredCaption(QPainter &painter, const QRect &rect,
                                               const QColor &color) const
{
    // The pen, clip, translation and rotation set below must not reach the next button, which is
    // painted with the same painter.
    painter.save();
    painter.setPen(color);
    painter.setBackgroundMode(Qt::TransparentMode);
    const TWebTabPosition position = FPainter->GetTabPosition();
    if (IsHorizontalTabPosition(position)) {
        const QString text =
            painter.fontMetrics().elidedText(Caption(), Qt::ElideRight, rect.width(), Qt::TextSingleLine);
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    } else {
        // Side tabs read upwards on the left and downwards on the right.
        painter.setClipRect(rect, Qt::IntersectClip);
        painter.translate(rect.center() + QPointF(0.5, 0.5));
        painter.rotate(position == dxtpLeft ? -90 : 90);
        // After the rotation the text runs along the tab's height, so width and height swap around
        // the new origin at the centre: a 24 by 80 tab gives the rectangle (-40, -12, 80, 24).
        // Side captions are clipped, not elided.
        const QRect turned(-rect.height() / 2, -rect.width() / 2, rect.height(), rect.width());
        painter.drawText(turned, Qt::AlignCenter | Qt::TextSingleLine, Caption());
    }
    painter.restore();
}

void TWebPageControlButton::DrawCaption(QPainter &painter, const QRect &stripRect)
{
    const QColor color = IsHotTrack() ? colorFromBgr(HighlightTextColor)
                                      : FPainter->PageControl()->palette().color(QPalette::ButtonText);
    DrawCentredCaption(painter, FPainter->ToControl(stripRect), color);
}

void TWebPageControlButton::DrawImage(QPainter &painter, const QRect &stripRect)
{
    const QList<QPixmap> &images = FPainter->GetImages();
    const int index = GetImageIndex();
    // The index may come from an OnGetImageIndex handler, so negative values and values past the
    // end of the list draw nothing.
    if (images.isEmpty() || index < 0 || index >= images.size())
        return;
    const QPixmap &image = images.at(index);
    const QRect target = FPainter->ToControl(stripRect);
    painter.drawPixmap(target.left() + (target.width() - image.width()) / 2,
                       target.top() + (target.height() - image.height()) / 2, image);
}

// ---- painter -----------------------------------------------------------------------------------

TWebPageControlButtons::TWebPageControlButtons(TCustomWebPageControl *control) : FControl(control)
{
    FScrollTimer.setInterval(ScrollInterval);
    // This class is not a QObject, so the timer itself serves as the context. The connection ends
    // with the timer, a member of the painter, and the captured pointer cannot outlive it.
    QObject::connect(&FScrollTimer, &QTimer::timeout, &FScrollTimer, [this] { ScrollTimerTick(); });
}

TWebPageControlButtons::~TWebPageControlButtons() = default;

// A non-zero TabHeight wins outright. Otherwise the taller of text and image decides: text of 16
// with border 2 needs 22, while a 24 pixel image needs 28, so the result is 28.
int TWebPageControlButtons::GetButtonHeight() const
{
    if (FControl->TabHeight() != 0)
        return FControl->TabHeight();
    return std::max(GetTextHeight() + 3 * GetBorderWidth(), GetImageHeight());
}

int TWebPageControlButtons::GetButtonLines() const
{
    return FControl->MultiLine() ? FRowCount : 1;
}

// Returns 0 for an empty or hidden strip, so that CalcClientSize leaves the whole area to the
// page. Otherwise each row adds its height and one border: 3 rows of 22 with border 2 take 72.
int TWebPageControlButtons::GetButtonsHeight() const
{
    if (FButtons.empty() || FControl->HideButtons())
        return 0;
    return (GetButtonHeight() + GetBorderWidth()) * GetButtonLines();
}

int TWebPageControlButtons::GetButtonsWidth() const
{
    const int extent = IsHorizontalTabPosition(GetTabPosition()) ? GetControlWidth() : GetControlHeight();
    return extent - 2 * GetButtonOffSet();
}

void TWebPageControlButtons::InternalPaintButton(QPainter &painter, TWebPageControlButton *button)
{
    // The two calls bracket the painting of one tab: the first may install a font for this tab,
    // and the second removes it before the next tab is drawn.
    BeforeDrawTabEx(painter, button);
    button->Paint(painter);
    AfterDrawTabEx(painter);
}

void TWebPageControlButtons::FillFreeSpace(QPainter &painter)
{
    painter.fillRect(GetButtonsRect(), FControl->palette().color(QPalette::Window));
}

void TWebPageControlButtons::DrawFrame(QPainter &) {}

// The order matters: rows are built from the widths, rectangles from widths and rows, and the
// navigators appear or not depending on where the first and last rectangles ended up.
void TWebPageControlButtons::CalcViewInfo()
{
    CalcButtonsWidth();
    CalcButtonLines();
    CalcButtonsRects();
    CalcNavigatorRect();
}

void TWebPageControlButtons::CalcButtonsWidth()
{
    if (FControl->MultiLine()) {
        for (auto &button : FButtons)
            button->SetWidth(button->CalcButtonWidth());
        return;
    }
    // Clears the rectangles of the previous layout. Without this, buttons scrolled out of view
    // would still count as visible, and would be painted and hit-tested at their old places.
    EmptyButtons();
    const int available = GetButtonsWidth();
    int sum = 0;
    // Measures from the first shown button until the strip is full. With 100 pixels available and
    // buttons of 40, the sums are 40, 80 and 120, so three are measured and the rest stay at width
    // 0.
    for (int i = FLeftButton; i < GetCount() && sum < available; ++i) {
        FButtons[i]->SetWidth(FButtons[i]->CalcButtonWidth());
        sum += FButtons[i]->Width();
    }
}

void TWebPageControlButtons::CalcButtonLines()
{
    if (!FControl->MultiLine()) {
        FRowCount = 1;
        for (auto &button : FButtons)
            button->SetRow(1);
        return;
    }
    // All rows show at once in this mode, so there is no scroll position to keep.
    FLeftButton = 0;
    std::vector<TWebButtonLine> lines;
    lines.reserve(FButtons.size());
    for (auto &button : FButtons)
        lines.push_back({button->Width(), 1});
    // The inner limit keeps the available width positive when the control is narrower than its
    // offsets. The outer one keeps one row when there are no buttons, for which CalcMultiLineRows
    // returns 0.
    FRowCount =
        std::max(1, CalcMultiLineRows(lines, std::max(1, GetButtonsWidth()), FControl->RaggedRight()));
    for (std::size_t i = 0; i < FButtons.size(); ++i) {
        FButtons[i]->SetWidth(lines[i].width);
        FButtons[i]->SetRow(lines[i].row);
    }
    const TWebPageControlButton *active = GetActiveButton();
    if (NeedButtonsReplace() && active && active->Row() != FRowCount) {
        // The row is copied first because the loop also changes the active button's own row. All
        // rows rotate together, which brings the active one last, next to the page, and keeps the
        // cyclic order of the others.
        const int activeRow = active->Row();
        for (auto &button : FButtons)
            button->SetRow(MoveRowLast(button->Row(), activeRow, FRowCount));
    }
}

void TWebPageControlButtons::CalcButtonsRects()
{
    const int offset = GetButtonOffSet();
    const int pitch = GetButtonHeight() + GetBorderWidth();
    const int available = GetButtonsWidth();
    const bool multiLine = FControl->MultiLine();
    // Holds the pixels already used in each row. Rows count from 1, so entry 0 stays unused and
    // the extra element makes FRowCount a valid index.
    std::vector<int> rowUsed(static_cast<std::size_t>(FRowCount) + 1, 0);
    for (int i = multiLine ? 0 : FLeftButton; i < GetCount(); ++i) {
        TWebPageControlButton *button = FButtons[i].get();
        const int row = button->Row();
        const int left = offset + rowUsed[row];
        const int right = left + button->Width();
        rowUsed[row] += button->Width();
        button->SetStripRect(QRect(left, (row - 1) * pitch, right - left, pitch));
        // The button that reaches the end is still placed, possibly cut off. Those after it keep
        // the empty rectangles from CalcButtonsWidth and so remain invisible.
        if (!multiLine && right >= available)
            break;
    }
}

void TWebPageControlButtons::CalcNavigatorRect()
{
    FLeftNavigator = FRightNavigator = QRect();
    if (!IsButtonNavigatorVisible())
        return;
    const int bw = GetBorderWidth();
    // The navigators are squares as high as the text plus two borders, except that the left one is
    // a pixel wider. With text 16, border 2, button height 22 and control width 200, top is 2 and
    // size is 20: the right one covers 180 to 200 and the left one 159 to 180.
    const int top = GetButtonHeight() - GetTextHeight() - 2 * bw;
    const int bottom = GetButtonsHeight() - bw;
    const int size = bottom - top;
    const int end = GetControlWidth();
    FRightNavigator = QRect(end - size, top, size, size);
    FLeftNavigator = QRect(end - size - (size + 1), top, size + 1, size);
}

QRect TWebPageControlButtons::CalcClientSize(const QRect &rect) const
{
    const QMargins border = GetBorderOffset();
    const QRect inset =
        dxOffsetRect(rect, GetTabPosition(), border.left(), border.top(), -border.right(), -border.bottom());
    // The offsets are written for top tabs, so the strip height goes in as the top offset and
    // dxOffsetRect applies it to the side where the tabs are.
    return dxOffsetRect(inset, GetTabPosition(), 0, GetButtonsHeight(), 0, 0);
}

void TWebPageControlButtons::Paint(QPainter &painter)
{
    if (FControl->HideButtons()) {
        FillFreeSpace(painter);
        DrawFrame(painter);
        return;
    }
    InternalPaint(painter);
}

void TWebPageControlButtons::InternalPaint(QPainter &painter)
{
    PrepareDC(painter);
    FillFreeSpace(painter);
    DrawFrame(painter);
    PaintNavigators(painter);
    // The navigators are already painted, and the last shown button may extend beneath them.
    // Excluding their area from the clip keeps the buttons from painting over them.
    if (IsButtonNavigatorVisible())
        painter.setClipRegion(QRegion(FControl->rect()).subtracted(QRegion(NavigatorArea())));
    PaintButtons(painter);
    painter.setClipping(false);
}

void TWebPageControlButtons::CreateButtons()
{
    ClearButtons();
    for (int i = 0; i < FControl->GetTabCount(); ++i)
        FButtons.push_back(NewButton(FControl->GetTab(i)));
}

TWebPageControlButton *TWebPageControlButtons::GetButton(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return FButtons[index].get();
}

const QList<QPixmap> &TWebPageControlButtons::GetImages() const
{
    return FControl->Images();
}

bool TWebPageControlButtons::GetIsCustomDraw() const
{
    return FControl->OwnerDraw() && FControl->HasDrawTabHandler();
}

int TWebPageControlButtons::GetTabWidth() const
{
    return FControl->TabWidth();
}

int TWebPageControlButtons::GetTextHeight() const
{
    return QFontMetrics(FControl->font()).height();
}

int TWebPageControlButtons::GetImageHeight() const
{
    if (FControl->Images().isEmpty())
        return 0;
    return FControl->Images().first().height() + 2 * GetBorderWidth();
}

int TWebPageControlButtons::GetControlWidth() const
{
    return FControl->width();
}

int TWebPageControlButtons::GetControlHeight() const
{
    return FControl->height();
}

TWebPageControlButton *TWebPageControlButtons::GetButtonByPage(const TWebTabSheet *page) const
{
    for (const auto &button : FButtons)
        if (button->Page() == page)
            return button.get();
    return nullptr;
}

QRect TWebPageControlButtons::GetButtonsRect() const
{
    const int extent = IsHorizontalTabPosition(GetTabPosition()) ? GetControlWidth() : GetControlHeight();
    return ToControl(QRect(0, 0, extent, GetButtonsHeight()));
}

TWebPageControlButton *TWebPageControlButtons::GetButtonAtPt(QPoint point) const
{
    for (const auto &button : FButtons)
        if (button->IsVisible() && button->IsInRect(point))
            return button.get();
    return nullptr;
}

TWebPageControlButton *TWebPageControlButtons::GetActiveButton() const
{
    return GetButtonByPage(FControl->ActivePage());
}

TWebTabPosition TWebPageControlButtons::GetTabPosition() const
{
    return FControl->TabPosition();
}

void TWebPageControlButtons::CreateButton(TWebTabSheet *page)
{
    if (GetButtonByPage(page))
        return;
    // The clamp keeps the insert position inside the list whatever index the page reports. A page
    // that already has a button was turned away above, so no page gets two.
    const int at = std::clamp(page->TabIndex(), 0, GetCount());
    FButtons.insert(FButtons.begin() + at, NewButton(page));
}

void TWebPageControlButtons::DeleteButton(TWebTabSheet *page)
{
    auto it =
        std::find_if(FButtons.begin(), FButtons.end(), [page](const auto &b) { return b->Page() == page; });
    if (it == FButtons.end())
        return;
    // Erasing destroys the button, so the hot pointer has to be dropped first. Otherwise
    // SetHotTrackButton would later repaint a deleted object.
    if (FHotTrackButton == it->get())
        FHotTrackButton = nullptr;
    FButtons.erase(it);
    // Keeps the scroll position on an existing button. The inner max gives an upper bound of 0 for
    // an empty list, since std::clamp needs its bounds in order.
    FLeftButton = std::clamp(FLeftButton, 0, std::max(0, GetCount() - 1));
}

void TWebPageControlButtons::MoveButton(TWebTabSheet *page)
{
    auto it =
        std::find_if(FButtons.begin(), FButtons.end(), [page](const auto &b) { return b->Page() == page; });
    if (it == FButtons.end())
        return;
    // Moves the same object instead of creating a new one, so a hot-track pointer to it stays
    // valid. The target index is applied after the removal: moving A to index 2 in A, B, C first
    // leaves B, C and then gives B, C, A.
    std::unique_ptr<TWebPageControlButton> button = std::move(*it);
    FButtons.erase(it);
    const int at = std::clamp(page->TabIndex(), 0, GetCount());
    FButtons.insert(FButtons.begin() + at, std::move(button));
}

void TWebPageControlButtons::EmptyButtons()
{
    for (auto &button : FButtons)
        button->Empty();
}

void TWebPageControlButtons::SetLeftButton(int index)
{
    // Callers pass FLeftButton plus or minus one without checking, so the ends are handled here:
    // -1 becomes 0, which is then no change and causes no redraw.
    index = std::clamp(index, 0, std::max(0, GetCount() - 1));
    if (index == FLeftButton)
        return;
    // Scrolling right stops once the last button lies wholly before the left navigator, as there
    // is nothing more to reveal. Scrolling left is not held back by this.
    if (index > FLeftButton && !FButtons.empty()) {
        const TWebPageControlButton *last = FButtons.back().get();
        const int lastRight = last->StripRect().left() + last->StripRect().width();
        if (last->IsVisible() && lastRight < FLeftNavigator.left())
            return;
    }
    FLeftButton = index;
    FControl->RedrawButtons();
}

// Changes FLeftButton without asking for a redraw, so the rectangles follow at the next
// CalcViewInfo. Button widths are measured afresh because those out of view are stored as 0.
void TWebPageControlButtons::MakeActiveButtonVisible()
{
    if (FControl->MultiLine())
        return;
    const TWebPageControlButton *active = GetActiveButton();
    if (!active)
        return;
    const int activeIndex = active->Index();
    if (activeIndex > FLeftButton) {
        int available = GetButtonsWidth();
        int total = 0;
        for (const auto &button : FButtons)
            total += button->CalcButtonWidth();
        // When the buttons do not all fit, room for the two navigators is set aside, estimated as
        // twice the strip height.
        if (total > available)
            available -= 2 * GetButtonsHeight();
        // Walks left from the active button until the room runs out. With 152 pixels, buttons of
        // 60 and index 4 active, 92 and then 32 remain, and index 2 no longer fits, so index 3
        // becomes the first button. If the walk reaches FLeftButton with room left, nothing
        // scrolls.
        for (int e = activeIndex; e >= FLeftButton; --e) {
            available -= FButtons[e]->CalcButtonWidth();
            if (available <= 0) {
                FLeftButton = available == 0 ? e : e + 1;
                break;
            }
        }
    } else if (activeIndex < FLeftButton) {
        FLeftButton = activeIndex;
    }
}

// Reads the stored rectangles, so the answer is that of the last layout. Navigators are needed as
// soon as the first or last button is out of view or the last one ends beyond the control's width.
bool TWebPageControlButtons::IsButtonNavigatorVisible() const
{
    if (FButtons.empty() || FControl->MultiLine() || FControl->HideButtons())
        return false;
    const TWebPageControlButton *first = FButtons.front().get();
    const TWebPageControlButton *last = FButtons.back().get();
    const int lastRight = last->StripRect().left() + last->StripRect().width();
    return !(first->IsVisible() && last->IsVisible() && GetControlWidth() >= lastRight);
}

bool TWebPageControlButtons::IsLeftNavigatorButton(QPoint point) const
{
    return IsButtonNavigatorVisible() && LeftNavigatorRect().contains(point);
}

bool TWebPageControlButtons::IsRightNavigatorButton(QPoint point) const
{
    return IsButtonNavigatorVisible() && RightNavigatorRect().contains(point);
}

void TWebPageControlButtons::SetNavigatorState(NavigatorState state)
{
    if (state == FNavigatorState)
        return;
    FNavigatorState = state;
    RepaintNavigators();
    // The timer keeps running in the pressed-outside states, so scrolling resumes when the cursor
    // returns to the navigator. It stops on idle.
    if ((state == nsLeftPressed || state == nsRightPressed) && !FScrollTimer.isActive())
        FScrollTimer.start();
    else if (state == nsIdle)
        FScrollTimer.stop();
}

void TWebPageControlButtons::SetHotTrackButton(TWebPageControlButton *button)
{
    if (button == FHotTrackButton)
        return;
    TWebPageControlButton *old = FHotTrackButton;
    // The new button is stored before the repaints are requested, since drawing asks IsHotTrack
    // which button is hot. Either pointer may be null, and RepaintButton ignores it.
    FHotTrackButton = button;
    RepaintButton(old);
    RepaintButton(button);
}

void TWebPageControlButtons::LeftButtonDown(QPoint point)
{
    FLastMousePoint = point;
    // Navigators are tested before buttons because a partly shown button can lie beneath them. The
    // first step is made right here, and the timer adds further ones every ScrollInterval
    // milliseconds.
    if (IsLeftNavigatorButton(point)) {
        SetNavigatorState(nsLeftPressed);
        SetLeftButton(FLeftButton - 1);
        return;
    }
    if (IsRightNavigatorButton(point)) {
        SetNavigatorState(nsRightPressed);
        SetLeftButton(FLeftButton + 1);
        return;
    }
    TWebPageControlButton *button = GetButtonAtPt(point);
    if (!button)
        return;
    // A click on the active tab has no page to change, so it moves the keyboard focus to the
    // control instead.
    if (button->IsActive()) {
        if (CanFocus() && !FControl->hasFocus())
            FControl->setFocus(Qt::MouseFocusReason);
        return;
    }
    FControl->SetActivePage(button->Page());
}

void TWebPageControlButtons::LeftButtonUp()
{
    SetNavigatorState(nsIdle);
}

void TWebPageControlButtons::MouseMove(QPoint point)
{
    FLastMousePoint = point;
    switch (FNavigatorState) {
    case nsLeftPressed:
        if (!IsLeftNavigatorButton(point))
            SetNavigatorState(nsLeftPressedOutside);
        break;
    case nsLeftPressedOutside:
        if (IsLeftNavigatorButton(point))
            SetNavigatorState(nsLeftPressed);
        break;
    case nsRightPressed:
        if (!IsRightNavigatorButton(point))
            SetNavigatorState(nsRightPressedOutside);
        break;
    case nsRightPressedOutside:
        if (IsRightNavigatorButton(point))
            SetNavigatorState(nsRightPressed);
        break;
    default:
        break;
    }
}

void TWebPageControlButtons::HotTrack(QPoint point)
{
    FLastMousePoint = point;
    // Relies on the enum order, in which the four pressed states are consecutive. While a
    // navigator is held, hot tracking must not overwrite its state, or the repeat would end.
    const bool pressed = FNavigatorState >= nsLeftPressed && FNavigatorState <= nsRightPressedOutside;
    if (pressed)
        return;
    if (FControl->HotTrack())
        SetHotTrackButton(GetButtonAtPt(point));
    if (NeedNavigatorButtonHotTrack()) {
        if (IsLeftNavigatorButton(point))
            SetNavigatorState(nsLeftHot);
        else if (IsRightNavigatorButton(point))
            SetNavigatorState(nsRightHot);
        else
            SetNavigatorState(nsIdle);
    }
}

void TWebPageControlButtons::ScrollTimerTick()
{
    if (FNavigatorState == nsIdle) {
        FScrollTimer.stop();
        return;
    }
    // Tests the last cursor point again because a scroll step may have changed or hidden the
    // navigators without the mouse moving. A step follows if the point is still on the pressed
    // one.
    MouseMove(FLastMousePoint);
    if (FNavigatorState == nsLeftPressed)
        SetLeftButton(FLeftButton - 1);
    else if (FNavigatorState == nsRightPressed)
        SetLeftButton(FLeftButton + 1);
}

QRect TWebPageControlButtons::ToControl(const QRect &stripRect) const
{
    // Buttons out of view and hidden navigators have a null rectangle. It is passed on as null
    // instead of being mapped to a position on the bottom or right edge.
    if (stripRect.isNull())
        return {};
    // The right and bottom edges are built from width and height because QRect::right() and
    // bottom() name the last pixel inside, one less than the exclusive edge MapStripRect expects.
    return MapStripRect(stripRect.left(), stripRect.top(), stripRect.left() + stripRect.width(),
                        stripRect.top() + stripRect.height(), GetTabPosition(), FControl->size());
}

void TWebPageControlButtons::FillStrip(QPainter &painter, int left, int top, int right, int bottom,
                                       const QColor &color) const
{
    if (right <= left || bottom <= top)
        return;
    painter.fillRect(MapStripRect(left, top, right, bottom, GetTabPosition(), FControl->size()), color);
}

QFont TWebPageControlButtons::CaptionFont(const QFont &fallback) const
{
    return FHasDrawTabExFont ? FDrawTabExFont : fallback;
}

void TWebPageControlButtons::PrepareDC(QPainter &painter)
{
    painter.setFont(FControl->font());
    painter.setPen(FControl->palette().color(QPalette::ButtonText));
    painter.setBrush(Qt::NoBrush);
}

void TWebPageControlButtons::PaintButtons(QPainter &painter)
{
    if (FControl->HideButtons())
        return;
    // The active button is held back and painted last, so whatever it draws across its neighbours
    // stays on top.
    TWebPageControlButton *active = GetActiveButton();
    for (const auto &button : FButtons)
        if (button.get() != active && button->IsVisible())
            InternalPaintButton(painter, button.get());
    if (active && active->IsVisible())
        InternalPaintButton(painter, active);
}

void TWebPageControlButtons::RepaintButton(TWebPageControlButton *button)
{
    if (!button || FControl->HideButtons())
        return;
    // Rect() is already in control coordinates, while the caption rectangle is in strip terms and
    // still has to be mapped.
    const QRect area = NeedReadrawFullHotTrackButton() ? button->Rect() : ToControl(button->GetCaptionRect());
    FControl->update(area);
}

void TWebPageControlButtons::RepaintNavigators()
{
    FControl->update(LeftNavigatorRect().united(RightNavigatorRect()));
}

void TWebPageControlButtons::BeforeDrawTabEx(QPainter &painter, TWebPageControlButton *button)
{
    if (!FControl->HasDrawTabExHandler())
        return;
    // The record starts with the control's font. Whatever font it holds after the signal applies
    // to this tab, through the painter and through CaptionFont, until AfterDrawTabEx resets both.
    TWebDrawTabExRecord record{button->Page(), FControl->font()};
    emit FControl->OnDrawTabEx(record);
    FDrawTabExFont = record.Font;
    FHasDrawTabExFont = true;
    painter.setFont(record.Font);
}

void TWebPageControlButtons::AfterDrawTabEx(QPainter &painter)
{
    if (!FHasDrawTabExFont)
        return;
    FHasDrawTabExFont = false;
    painter.setFont(FControl->font());
    painter.setPen(FControl->palette().color(QPalette::ButtonText));
}

QRect TWebPageControlButtons::NavigatorArea() const
{
    // Spans the full strip height, so a button beneath the navigators is also cut off above and
    // below them.
    const QRect strip(FLeftNavigator.left(), 0, GetControlWidth() - FLeftNavigator.left(),
                      GetButtonsHeight());
    return ToControl(strip);
}
