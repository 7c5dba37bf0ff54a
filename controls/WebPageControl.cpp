/*
 * Keeps an ordered list of pages, shows one of them at a time and hands the tab strip to a
 * replaceable painter. Pages join and leave through SetPageControl, which calls AttachPage and
 * DetachPage. A requested switch first asks CanChange, then runs SwitchTo and ChangeActivePage,
 * which moves the focus and raises OnChange. Changes to the strip end in RedrawButtons, which lays
 * out the tabs, turns the space left over into contents margins and fits the pages into it. A
 * page's FTabShowing is true only while it is attached and its tab is visible, and tab indexes
 * count just those pages.
 */
#include "WebPageControl.h"

#include "TabStripButtons.h"
#include "WebPageControlStrs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QtDebug>

#include <algorithm>

namespace {

// Runs a page's show/hide handlers; a failing handler is reported and does not stop the switch.
template <typename Emit> void runPageHandler(const TWebTabSheet *page, Emit emitSignal)
{
    // Only exceptions derived from std::exception stop here; others travel on into Qt's event
    // delivery.
    try {
        emitSignal();
    } catch (const std::exception &error) {
        qCritical().noquote() << page->objectName() << QString::fromUtf8(error.what());
    }
}

// Focuses the first control of a page that takes focus by Tab; false when it has none.
bool focusFirstControl(QWidget *page)
{
    // The focus chain is a ring through the whole window, so widgets outside the page must be
    // filtered out and the walk ends on coming back to the page.
    for (QWidget *w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(page) &&
            (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

} // namespace

// ---- page ---------------------------------------------------------------------------------------

TWebTabSheet::TWebTabSheet(QWidget *parent) : QWidget(parent)
{
    // An explicit hide keeps Qt from showing the page together with its parent. FPageControl is
    // still null here, so the call goes straight to QWidget.
    setVisible(false);
    if (auto *control = qobject_cast<TCustomWebPageControl *>(parent))
        SetPageControl(control);
}

TWebTabSheet::~TWebTabSheet()
{
    // Runs while the page is still a complete TWebTabSheet, so DetachPage can hide it and activate
    // another. When the control dies first, its destructor has already cleared this pointer.
    if (FPageControl)
        FPageControl->DetachPage(this);
}

void TWebTabSheet::SetPageControl(TCustomWebPageControl *control)
{
    if (control == FPageControl)
        return;
    // The old control must let go before the parent changes. With a null control the page ends up
    // without a parent, and its deletion is then up to the caller.
    if (FPageControl)
        FPageControl->DetachPage(this);
    setParent(control);
    if (control)
        control->AttachPage(this);
}

void TWebTabSheet::SetCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    if (FPageControl && FTabShowing)
        FPageControl->UpdateTab(this);
}

void TWebTabSheet::SetImageIndex(int index)
{
    if (index == FImageIndex)
        return;
    FImageIndex = index;
    if (FPageControl && FTabShowing)
        FPageControl->UpdateTab(this);
}

void TWebTabSheet::SetTabVisible(bool visible)
{
    if (visible == FTabVisible)
        return;
    FTabVisible = visible;
    UpdateTabShowing();
}

void TWebTabSheet::SetHighlighted(bool highlighted)
{
    if (highlighted == FHighlighted)
        return;
    FHighlighted = highlighted;
    if (FPageControl)
        FPageControl->RedrawButtons();
}

int TWebTabSheet::PageIndex() const
{
    return FPageControl ? FPageControl->PageIndexOf(this) : -1;
}

void TWebTabSheet::SetPageIndex(int index)
{
    if (FPageControl)
        FPageControl->MovePage(this, index);
}

int TWebTabSheet::TabIndex() const
{
    if (!FPageControl || !FTabShowing)
        return -1;
    // Counts the showing tabs in front of this page: with pages A, B and C where B's tab is
    // hidden, C has page index 2 but tab index 1.
    int tabIndex = 0;
    for (int i = 0; i < FPageControl->GetPageCount(); ++i) {
        const TWebTabSheet *page = FPageControl->GetPage(i);
        if (page == this)
            return tabIndex;
        if (page->FTabShowing)
            ++tabIndex;
    }
    return -1;
}

void TWebTabSheet::setVisible(bool visible)
{
    // Showing a page from outside becomes a request to activate it, which OnChanging can refuse.
    // FSwitchingPages marks the control's own show() call, made while FActivePage still names the
    // old page; without it the two would call each other endlessly.
    if (visible && FPageControl && !FPageControl->FSwitchingPages && FPageControl->ActivePage() != this) {
        FPageControl->SetActivePage(this);
        return;
    }
    QWidget::setVisible(visible);
}

void TWebTabSheet::UpdateTabShowing()
{
    const bool showing = FPageControl && FTabVisible;
    if (showing == FTabShowing)
        return;
    // Stored before ShowTab, because hiding a tab leads to UpdateActivePage, which reads this flag
    // to decide whether the page may stay active.
    FTabShowing = showing;
    if (FPageControl)
        FPageControl->ShowTab(this, showing);
}

void TWebTabSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt also sends show events when the control or its window appears, so OnShow is not limited
    // to page switches.
    runPageHandler(this, [this] { emit OnShow(); });
}

void TWebTabSheet::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    runPageHandler(this, [this] { emit OnHide(); });
}

// ---- control ------------------------------------------------------------------------------------

TCustomWebPageControl::TCustomWebPageControl(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    // Promises Qt that every pixel is painted, which paintEvent keeps by filling the whole
    // rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(200, 200);
    FPainter = CreateTabStripPainter(FStyle, this);
}

TCustomWebPageControl::~TCustomWebPageControl()
{
    // The pages outlive the list only as children being destroyed; they must not call back.
    for (TWebTabSheet *page : FPages) {
        page->FPageControl = nullptr;
        page->FTabShowing = false;
    }
    FPages.clear();
    FActivePage = nullptr;
    FPainter.reset();
}

TWebTabSheet *TCustomWebPageControl::GetPage(int index) const
{
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return FPages[static_cast<std::size_t>(index)];
}

int TCustomWebPageControl::PageIndexOf(const TWebTabSheet *page) const
{
    const auto it = std::find(FPages.begin(), FPages.end(), page);
    return it == FPages.end() ? -1 : static_cast<int>(it - FPages.begin());
}

void TCustomWebPageControl::SetActivePage(TWebTabSheet *page)
{
    if (page && page->PageControl() != this)
        return;
    // Null is accepted and means that no page is shown. The question is asked even for the page
    // already active; ChangeActivePage then does nothing.
    if (!CanChange(page))
        return;
    SwitchTo(page);
}

// Switches without asking OnChanging, which DetachPage needs because a page that is leaving cannot
// stay active.
void TCustomWebPageControl::SwitchTo(TWebTabSheet *page)
{
    ChangeActivePage(page);
    FPainter->MakeActiveButtonVisible();
    RedrawButtons();
}

int TCustomWebPageControl::GetActivePageIndex() const
{
    return FActivePage ? PageIndexOf(FActivePage) : -1;
}

void TCustomWebPageControl::SetActivePageIndex(int index)
{
    // An index out of range gives a null page, so it clears the active page unless OnChanging
    // refuses.
    SetActivePage(GetPage(index));
}

int TCustomWebPageControl::GetTabCount() const
{
    return static_cast<int>(
        std::count_if(FPages.begin(), FPages.end(), [](auto *p) { return p->TabShowing(); }));
}

TWebTabSheet *TCustomWebPageControl::GetTab(int tabIndex) const
{
    int shown = 0;
    for (TWebTabSheet *page : FPages) {
        if (!page->TabShowing())
            continue;
        if (shown == tabIndex)
            return page;
        ++shown;
    }
    return nullptr;
}

int TCustomWebPageControl::GetTabIndex() const
{
    return FActivePage ? FActivePage->TabIndex() : -1;
}

void TCustomWebPageControl::SetTabIndex(int tabIndex)
{
    SetActivePage(GetTab(tabIndex));
}

TWebTabSheet *TCustomWebPageControl::FindNextPage(TWebTabSheet *current, bool goForward,
                                                  bool checkTabVisible) const
{
    const int count = GetPageCount();
    if (count == 0)
        return nullptr;
    // An unknown or null current page starts at the end opposite to the direction, so the first
    // step lands on page 0 going forward or on the last page going back.
    int start = PageIndexOf(current);
    if (start == -1)
        start = goForward ? count - 1 : 0;
    int i = start;
    do {
        // Adding count keeps the backward step from going negative: with three pages, going back
        // from 0 gives (0 + 3 - 1) % 3 = 2. The starting page is tested last, so it is returned
        // when no other page qualifies.
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        TWebTabSheet *page = FPages[static_cast<std::size_t>(i)];
        if (!checkTabVisible || page->TabVisible())
            return page;
    } while (i != start);
    return nullptr;
}

void TCustomWebPageControl::SelectNextPage(bool goForward, bool checkTabVisible)
{
    TWebTabSheet *page = FindNextPage(FActivePage, goForward, checkTabVisible);
    if (page && page != FActivePage && CanChange(page))
        SwitchTo(page);
}

void TCustomWebPageControl::InsertPage(TWebTabSheet *page)
{
    if (page)
        page->SetPageControl(this);
}

void TCustomWebPageControl::RemovePage(TWebTabSheet *page)
{
    if (page && page->PageControl() == this)
        page->SetPageControl(nullptr);
}

void TCustomWebPageControl::AttachPage(TWebTabSheet *page)
{
    FPages.push_back(page);
    // Must precede UpdateTabShowing, which treats a page without a control as having no tab.
    page->FPageControl = this;
    page->UpdateTabShowing();
    page->setGeometry(contentsRect());
    if (!FActivePage)
        SetActivePage(page);
    else
        RedrawButtons();
}

void TCustomWebPageControl::DetachPage(TWebTabSheet *page)
{
    // The successor is looked up while the page still has its place in the list. The search goes
    // forward and wraps, so removing C from A, B, C activates A, whereas hiding C's tab activates
    // B.
    TWebTabSheet *next = FindNextPage(page, true, true);
    if (next == page)
        next = nullptr;
    FPainter->DeleteButton(page);
    // Cleared directly instead of through UpdateTabShowing, which would run UpdateActivePage and
    // its OnChanging question in the middle of the removal.
    page->FTabShowing = false;
    page->FPageControl = nullptr;
    FPages.erase(std::remove(FPages.begin(), FPages.end(), page), FPages.end());
    // Only the removal of the shown page changes which page is shown.
    if (page == FActivePage) {
        // With the pointer cleared, ChangeActivePage no longer touches the leaving page, so it is
        // hidden here. When there is no successor, that method sees null equal to null and
        // OnChange is not raised.
        FActivePage = nullptr;
        if (!page->isHidden())
            page->hide();
        SwitchTo(next);
    } else {
        RedrawButtons();
    }
}

void TCustomWebPageControl::MovePage(TWebTabSheet *page, int index)
{
    const int last = GetPageCount() - 1;
    if (index < 0 || index > last)
        throw EListError(SPageIndexError().arg(index).arg(last).toStdString());
    const int from = PageIndexOf(page);
    if (from == index)
        return;
    // The index is the final position, counted after the page is taken out: moving A to 2 in A, B,
    // C, D leaves B, C, D and then B, C, A, D.
    FPages.erase(FPages.begin() + from);
    FPages.insert(FPages.begin() + index, page);
    if (page->TabShowing())
        FPainter->MoveButton(page);
    RedrawButtons();
}

void TCustomWebPageControl::ShowTab(TWebTabSheet *page, bool showing)
{
    if (showing) {
        FPainter->CreateButton(page);
        RedrawButtons();
    } else {
        FPainter->DeleteButton(page);
        RedrawButtons();
        UpdateActivePage();
    }
}

void TCustomWebPageControl::UpdateTab(TWebTabSheet *)
{
    RedrawButtons();
}

void TCustomWebPageControl::UpdateActivePage()
{
    TWebTabSheet *target = FActivePage;
    if (FActivePage && !FActivePage->TabShowing()) {
        // Looks for the nearest showing tab to the right, then to the left: if B is hidden in A,
        // B, C, D, the order is C, D, A. Null remains when no tab shows. OnChanging can still
        // refuse, and the page then stays active without a tab.
        target = nullptr;
        const int at = PageIndexOf(FActivePage);
        for (int i = at + 1; i < GetPageCount() && !target; ++i)
            if (FPages[static_cast<std::size_t>(i)]->TabShowing())
                target = FPages[static_cast<std::size_t>(i)];
        for (int i = at - 1; i >= 0 && !target; --i)
            if (FPages[static_cast<std::size_t>(i)]->TabShowing())
                target = FPages[static_cast<std::size_t>(i)];
    }
    // Re-asking for the page that is already shown would change nothing.
    if (target != FActivePage)
        SetActivePage(target);
}

void TCustomWebPageControl::UpdateTabHighlights()
{
    RedrawButtons();
}

void TCustomWebPageControl::CreateButtons()
{
    FPainter = CreateTabStripPainter(FStyle, this);
    RedrawButtons();
}

void TCustomWebPageControl::RedrawButtons()
{
    // The painter does not exist yet early in construction and is gone once the destructor has
    // reset it.
    if (!FPainter)
        return;
    FPainter->CalcViewInfo();
    const QRect area = FPainter->CalcClientSize(rect());
    // Uses left plus width because QRect::right() is one less. In a control of 200 by 200, a
    // client area at (4, 24) sized 192 by 172 gives margins of 4, 24, 4 and 4. IsOverStrip relies
    // on these margins.
    setContentsMargins(area.left(), area.top(), width() - (area.left() + area.width()),
                       height() - (area.top() + area.height()));
    for (TWebTabSheet *page : FPages)
        page->setGeometry(contentsRect());
    update();
}

bool TCustomWebPageControl::CanChange(TWebTabSheet *newPage)
{
    bool allow = true;
    // The handler answers through allow; with none connected it stays true and the switch goes
    // ahead.
    emit OnChanging(newPage, allow);
    return allow;
}

void TCustomWebPageControl::Change()
{
    // The tab index is -1 when nothing is active or the active page has no tab, so a page
    // activated without a tab is left in place.
    if (GetTabIndex() >= 0)
        UpdateActivePage();
}

void TCustomWebPageControl::DoChange()
{
    Change();
    emit OnChange();
}

void TCustomWebPageControl::ChangeActivePage(TWebTabSheet *page)
{
    if (page == FActivePage)
        return;
    TWebTabSheet *old = FActivePage;
    // Lets the show() below pass through TWebTabSheet::setVisible. FActivePage changes only after
    // both pages have been handled, so OnShow and OnHide handlers still see the previous page as
    // active, while OnChange sees the new one.
    FSwitchingPages = true;
    const QWidget *focus = QApplication::focusWidget();
    // Taken before anything is shown or hidden. Focus moves only if it was inside the old page, so
    // a switch made from elsewhere does not steal it.
    const bool oldHadFocus = old && focus && (focus == old || old->isAncestorOf(focus));
    if (page) {
        page->setGeometry(contentsRect());
        page->raise();
        page->show();
        // Falls back from the first control that accepts Tab to the page itself, then to the page
        // control.
        if (oldHadFocus && !focusFirstControl(page)) {
            if (page->focusPolicy() != Qt::NoFocus)
                page->setFocus();
            else
                setFocus();
        }
    } else if (oldHadFocus) {
        setFocus();
    }
    // Hidden last: hiding a widget that holds the focus makes Qt pick the next one by itself, and
    // the new page already covers the old.
    if (old)
        old->hide();
    FSwitchingPages = false;
    FActivePage = page;
    DoChange();
}

void TCustomWebPageControl::SetTabPosition(TWebTabPosition position)
{
    if (position == FTabPosition)
        return;
    FTabPosition = position;
    // Vertical strips are always multi-line. SetMultiLine refuses changes while the strip is
    // vertical, and the flag stays on after a return to a horizontal position.
    if (!IsHorizontalTabPosition(position))
        FMultiLine = true;
    RedrawButtons();
}

void TCustomWebPageControl::SetMultiLine(bool multiLine)
{
    if (multiLine == FMultiLine || !IsHorizontalTabPosition(FTabPosition))
        return;
    FMultiLine = multiLine;
    RedrawButtons();
}

void TCustomWebPageControl::SetRaggedRight(bool ragged)
{
    if (ragged == FRaggedRight)
        return;
    FRaggedRight = ragged;
    // Affects only multi-line layout, so otherwise the value is just stored for later.
    if (FMultiLine)
        RedrawButtons();
}

void TCustomWebPageControl::SetScrollOpposite(bool scrollOpposite)
{
    if (scrollOpposite == FScrollOpposite)
        return;
    FScrollOpposite = scrollOpposite;
    if (FMultiLine)
        RedrawButtons();
}

void TCustomWebPageControl::SetStyle(TWebTabStyle style)
{
    if (style == FStyle)
        return;
    FStyle = style;
    CreateButtons();
}

void TCustomWebPageControl::SetHideButtons(bool hide)
{
    if (hide == FHideButtons)
        return;
    FHideButtons = hide;
    RedrawButtons();
}

void TCustomWebPageControl::SetHotTrack(bool hotTrack)
{
    FHotTrack = hotTrack;
}

void TCustomWebPageControl::SetOwnerDraw(bool ownerDraw)
{
    if (ownerDraw == FOwnerDraw)
        return;
    FOwnerDraw = ownerDraw;
    RedrawButtons();
}

void TCustomWebPageControl::SetTabHeight(int height)
{
    // Clamped before the comparison, so -5 on a height of 0 counts as no change.
    height = std::max(0, height);
    if (height == FTabHeight)
        return;
    FTabHeight = height;
    RedrawButtons();
}

void TCustomWebPageControl::SetTabWidth(int width)
{
    width = std::max(0, width);
    if (width == FTabWidth)
        return;
    FTabWidth = width;
    RedrawButtons();
}

void TCustomWebPageControl::SetImages(const QList<QPixmap> &images)
{
    FImages = images;
    RedrawButtons();
}

bool TCustomWebPageControl::HasDrawTabHandler() const
{
    // isSignalConnected is protected in QObject, so code outside the class needs this wrapper to
    // ask.
    return isSignalConnected(QMetaMethod::fromSignal(&TCustomWebPageControl::OnDrawTab));
}

bool TCustomWebPageControl::HasDrawTabExHandler() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TCustomWebPageControl::OnDrawTabEx));
}

bool TCustomWebPageControl::IsOverStrip(QPoint point) const
{
    // Everything outside the contents rectangle counts as strip, its border included. With margins
    // of 4, 24, 4 and 4, the point (100, 10) is over it and (100, 100) is not.
    return !FHideButtons && rect().contains(point) && !contentsRect().contains(point);
}

void TCustomWebPageControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    FPainter->Paint(painter);
}

void TCustomWebPageControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    RedrawButtons();
}

void TCustomWebPageControl::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        RedrawButtons();
}

namespace {

bool isCtrlTab(const QKeyEvent *key)
{
    // Qt usually reports Tab with Shift held as Key_Backtab, so both key codes are accepted.
    return (key->modifiers() & Qt::ControlModifier) &&
           (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab);
}

} // namespace

void TCustomWebPageControl::keyPressEvent(QKeyEvent *event)
{
    if (isCtrlTab(event)) {
        // Already acted on when the key was offered as a shortcut.
        if (FCtrlTabPending)
            FCtrlTabPending = false;
        else
            SelectNextPage(!(event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier)),
                           true);
        event->accept();
        return;
    }
    // Arrows belong to the control only while it has the focus itself, not bubbled up from a page.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Unlike Ctrl+Tab, the arrows do not wrap: on the last of three pages, Right gives 3 and fails
    // the range check. The key is accepted all the same, so no parent acts on it.
    if (hasFocus() && !ctrl && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const int index = GetActivePageIndex();
        if (index >= 0) {
            const int next = event->key() == Qt::Key_Left ? index - 1 : index + 1;
            if (next >= 0 && next < GetPageCount())
                SetActivePage(GetPage(next));
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TCustomWebPageControl::event(QEvent *event)
{
    // Ctrl+Tab is offered to the focused widget and its parents before any of them sees the key
    // press, so the switch happens here even when a control inside the page would eat the key.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isCtrlTab(key)) {
            // Tells keyPressEvent that this key has already switched the page; without it one
            // press would move two pages.
            FCtrlTabPending = true;
            SelectNextPage(!(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier)), true);
            // Accepting the override makes Qt deliver the key as an ordinary press instead of
            // triggering a shortcut bound to it.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TCustomWebPageControl::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (!IsOverStrip(point)) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        FPainter->LeftButtonDown(point);
    } else if (event->button() == Qt::RightButton) {
        bool handled = false;
        emit OnButtonPopup(event->globalPosition().toPoint(), handled);
    }
    event->accept();
}

void TCustomWebPageControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a double click in place of the second press, so fast clicks on the strip would
    // otherwise lose every second one.
    mousePressEvent(event);
}

void TCustomWebPageControl::mouseReleaseEvent(QMouseEvent *event)
{
    // Passed on wherever the pointer is, since a press begun on the strip may be released outside
    // it.
    if (event->button() == Qt::LeftButton)
        FPainter->LeftButtonUp();
    QWidget::mouseReleaseEvent(event);
}

void TCustomWebPageControl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    FPainter->MouseMove(point);
    // The point (-1, -1) lies outside the control and stands for no tab under the mouse.
    // leaveEvent sends it too, because no further move arrives once the pointer has left.
    FPainter->HotTrack(IsOverStrip(point) ? point : QPoint(-1, -1));
    QWidget::mouseMoveEvent(event);
}

void TCustomWebPageControl::leaveEvent(QEvent *event)
{
    FPainter->HotTrack(QPoint(-1, -1));
    QWidget::leaveEvent(event);
}

void TCustomWebPageControl::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click on the strip only raises OnButtonPopup.
    if (IsOverStrip(event->pos())) {
        event->accept();
        return;
    }
    QWidget::contextMenuEvent(event);
}

void TCustomWebPageControl::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Focus needs only a repaint; the tab layout is not computed again.
    update();
}

void TCustomWebPageControl::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
