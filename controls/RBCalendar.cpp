/*
 * Shows a block of months, lets the user page through them and select days or weeks with the
 * mouse, and offers a popup list for jumping to a month. UpdateMonths fills FMonths from FYear and
 * FMonth, UpdateSize works out the cell sizes, and both painting and hit testing read these
 * results, so a setter has to refresh whichever it affects. The selection is one range, FSelStart
 * to FSelEnd, or with MultiSelect the sorted list FSelections. A mouse press starts a selection,
 * moves extend it, and only the end of the gesture reports it through OnSelectionChange.
 */
#include "RBCalendar.h"

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include "DateFormat.h"

#include <algorithm>

namespace {

// The week-border cursor: an arrow pointing right, hot spot at its tip.
QCursor makeRightArrowCursor()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPolygon arrow({QPoint(15, 7), QPoint(8, 0), QPoint(8, 4), QPoint(1, 4), QPoint(1, 10),
                          QPoint(8, 10), QPoint(8, 14)});
    p.setPen(Qt::white);
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    // Painting has to end before the pixmap is handed on to the cursor.
    p.end();
    return QCursor(pixmap, 15, 7);
}

// The day is dropped and the result is the first of the month, so 31 March less one month is 1
// February and not an invalid 31 February.
QDate addMonths(QDate date, int count)
{
    int month = date.month();
    int year = date.year();
    AdvanceMonth(month, year, count);
    return QDate(year, month, 1);
}

} // namespace

// ---- popup list -------------------------------------------------------------------------------

TRBCPopupListBox::TRBCPopupListBox(TRBCalendar *calendar)
    : QWidget(calendar, Qt::Popup | Qt::FramelessWindowHint), FCalendar(calendar),
      FScrollTimer(calendar->Timers()())
{
    // The calendar's window should stay active while the list is up, because changeEvent treats
    // lost activation as the end of a mouse gesture.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    FFontHeight = QFontMetrics(calendar->font()).height();
    FItemHeight = FFontHeight + 4;
    FScrollTimer->OnTimer = [this] { ScrollTick(); };
    Resize(3);
}

// Room for listDays months on either side of the centre one, plus a pixel of border above and
// below. With a font height of 16 a row is 20, so 3 gives 7 rows and a height of 142.
void TRBCPopupListBox::Resize(int listDays)
{
    resize(FFontHeight * 10, FItemHeight * (2 * listDays + 1) + 2);
}

// The centre month lands at index days, earlier months above it and later ones below.
// PopupReleased counts on this layout when it turns an index back into a month.
void TRBCPopupListBox::Fill(QDate center)
{
    FCenterDate = center;
    const int days = FCalendar->PopupListDays();
    FItems.resize(size_t(2 * days + 1));
    for (int k = -days; k <= days; ++k)
        FItems[size_t(k + days)] =
            morvane::i18n::formatDate(QStringLiteral("mmmm yyyy"), addMonths(center, k));
    update();
}

void TRBCPopupListBox::Track(int y)
{
    const int h = height();
    // The list scrolls faster the further the pointer is outside, in steps of a whole row. With
    // rows of 20 pixels, a distance of 5 gives 600 ms, 25 gives 400, 45 gives 200, and from 60 on
    // it is 50.
    const auto interval = [this](int distance) {
        const int ms = 600 - distance / FItemHeight * 200;
        return ms > 0 ? ms : 50;
    };
    if (y < 0) {
        FScrollingUp = true;
        FScrollingDown = false;
        FScrollTimer->Start(interval(-y));
    } else if (y > h) {
        FScrollingDown = true;
        FScrollingUp = false;
        FScrollTimer->Start(interval(y - h));
    } else {
        FScrollingUp = FScrollingDown = false;
        FScrollTimer->Stop();
        // The 1 is the top border. The clamp keeps the border pixels and y == h on a real row.
        FItemIndex = std::clamp((y - 1) / FItemHeight, 0, ItemCount() - 1);
        update();
    }
}

// Each tick moves the list by one month and refills it around the new centre; the highlighted row
// keeps its index.
void TRBCPopupListBox::ScrollTick()
{
    if (FScrollingUp)
        Fill(addMonths(FCenterDate, -1));
    else if (FScrollingDown)
        Fill(addMonths(FCenterDate, 1));
}

void TRBCPopupListBox::mousePressEvent(QMouseEvent *event)
{
    // A press outside the list ends it like a release outside.
    if (!rect().contains(event->position().toPoint())) {
        FScrollTimer->Stop();
        FCalendar->PopupReleased(false, -1);
    }
}

// The list opens while the button is still down on a caption, so choosing is one press, drag and
// release.
void TRBCPopupListBox::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        Track(event->position().toPoint().y());
}

void TRBCPopupListBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    FScrollTimer->Stop();
    FScrollingUp = FScrollingDown = false;
    const QPoint p = event->position().toPoint();
    const bool inside = rect().contains(p);
    // The row comes from the release point, not from FItemIndex. A release outside passes -1,
    // which PopupReleased does not read when inside is false.
    FCalendar->PopupReleased(inside, inside ? std::clamp((p.y() - 1) / FItemHeight, 0, ItemCount() - 1) : -1);
}

void TRBCPopupListBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    // An outline drawn with a one-pixel pen reaches a pixel past the given width and height, hence
    // the - 1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(FCalendar->font());
    for (int i = 0; i < ItemCount(); ++i) {
        const QRect item(1, 1 + i * FItemHeight, width() - 2, FItemHeight);
        const bool selected = i == FItemIndex;
        p.fillRect(item, selected ? Qt::black : Qt::white);
        p.setPen(selected ? Qt::white : Qt::black);
        p.drawText(item, Qt::AlignCenter | Qt::TextSingleLine, FItems[size_t(i)]);
    }
}

// ---- calendar ---------------------------------------------------------------------------------

TRBCalendar::TRBCalendar(QWidget *parent, TControlTimerFactory timers, std::function<QDate()> today)
    : QFrame(parent), FTimers(std::move(timers)), FToday(std::move(today))
{
    // Today comes from the function passed in, here and in the other places that need it, so the
    // caller decides what date counts as today.
    const QDate now = FToday();
    FYear = now.year();
    FMonth = now.month();
    SelectionColor = palette().color(QPalette::Highlight);
    SelectionTextColor = palette().color(QPalette::HighlightedText);
    FWeekCursor = makeRightArrowCursor();
    FCursor = cursor();
    setMouseTracking(true);
    FRepeatTimer = FTimers();
    FRepeatTimer->OnTimer = [this] { RepeatTick(); };
    // The list takes its timer from Timers() and its row height from the calendar's font, so
    // FTimers has to be set by now. As a child widget it is deleted with the calendar.
    FPopup = new TRBCPopupListBox(this);
    UpdateFrame();
    UpdateSize();
    UpdateMonths(false);
}

TRBCalendar::~TRBCalendar() = default;

// Values outside 1 to 9999 are clamped. OnDatesChanged is called even if the year stays the same.
void TRBCalendar::SetYear(int year)
{
    FYear = std::clamp(year, 1, 9999);
    UpdateMonths(true);
    update();
}

void TRBCalendar::SetMonth(int month)
{
    FMonth = std::clamp(month, 1, 12);
    UpdateMonths(true);
    update();
}

// The limit of 10 also bounds the indexes with which UpdateMonths writes to FMonths. Sizes are
// updated first, so an OnDatesChanged handler already meets the new layout.
void TRBCalendar::SetMonthsInWidth(int count)
{
    FMonthsInWidth = std::clamp(count, 1, 10);
    UpdateSize();
    UpdateMonths(true);
    update();
}

void TRBCalendar::SetMonthsInHeight(int count)
{
    FMonthsInHeight = std::clamp(count, 1, 10);
    UpdateSize();
    UpdateMonths(true);
    update();
}

void TRBCalendar::SetFirstWeekDay(TRBCFirstWeekDay day)
{
    FFirstWeekDay = day;
    UpdateMonths(true);
    update();
}

// Decides which way sizes are derived: when fixed, the day size sets the size of the widget;
// otherwise the widget size sets the day size.
void TRBCalendar::SetFixedSize(bool fixed)
{
    FFixedSize = fixed;
    UpdateSize();
}

// Lasts only with a fixed size; otherwise UpdateSize works the width out again from the widget at
// once. The minimum of 1 keeps the divisions in the mouse code away from zero.
void TRBCalendar::SetDayWidth(int width)
{
    FDayWidth = std::max(width, 1);
    UpdateSize();
}

void TRBCalendar::SetDayHeight(int height)
{
    FDayHeight = std::max(height, 1);
    UpdateSize();
}

void TRBCalendar::SetBorderWidth(int width)
{
    FBorderWidth = std::max(width, 0);
    UpdateSize();
    update();
}

void TRBCalendar::SetCaptionHeight(int height)
{
    FCaptionHeight = std::max(height, 0);
    UpdateSize();
}

void TRBCalendar::SetTitlesHeight(int height)
{
    FTitlesHeight = std::max(height, 0);
    UpdateSize();
}

void TRBCalendar::SetBorderStyle(TRBCBorderStyle style)
{
    FBorderStyle = style;
    UpdateFrame();
}

void TRBCalendar::SetCtl3D(bool on)
{
    FCtl3D = on;
    UpdateFrame();
}

// Turning the flat border on overwrites the 3D setting and the border style. Turning it off does
// not bring the old ones back, so a plain single frame remains.
void TRBCalendar::SetFlatBorder(bool flat)
{
    FFlatBorder = flat;
    if (flat) {
        FCtl3D = false;
        FBorderStyle = bsSingle;
    }
    UpdateFrame();
}

void TRBCalendar::UpdateFrame()
{
    // The flat border wins over the style, and bsNone wins over the 3D setting. The frame takes
    // space from contentsRect, so the sizes are worked out again at the end.
    if (FFlatBorder) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(1);
    } else if (FBorderStyle == bsNone) {
        setFrameStyle(QFrame::NoFrame);
    } else if (FCtl3D) {
        setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        setLineWidth(2);
    } else {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }
    UpdateSize();
}

// Affects only the leading days of the first month shown. The displayed range stays the same, so
// OnDatesChanged is not called.
void TRBCalendar::SetShowPrevMonth(bool show)
{
    FShowPrevMonth = show;
    UpdateMonths(false);
    update();
}

void TRBCalendar::SetShowNextMonth(bool show)
{
    FShowNextMonth = show;
    UpdateMonths(false);
    update();
}

// 0 means no limit. Days already selected are not trimmed when the limit drops.
void TRBCalendar::SetMaxSelections(int count)
{
    FMaxSelections = std::max(count, 0);
}

void TRBCalendar::SetPopupListDays(int days)
{
    FPopupListDays = std::max(days, 0);
    FPopup->Resize(FPopupListDays);
}

// The cursor is also remembered, because mouseMoveEvent switches between it and the week cursor.
void TRBCalendar::SetCursor(const QCursor &cursor)
{
    FCursor = cursor;
    setCursor(cursor);
}

// Marks are worked out when the months are filled and painting only reads the stored flags, so a
// new handler needs a refill.
void TRBCalendar::SetOnMark(std::function<void(QDate, bool &)> handler)
{
    FOnMark = std::move(handler);
    UpdateMonths(false);
    update();
}

// c and r pick the month, j the weekday column and i the week row, in coordinates inside the
// frame. With a border of 24, caption 20, titles 18 and days of 20 by 16, column 2 of row 1 in the
// first month starts at x = 24 + 40 = 64 and y = 38 + 16 + 1 = 55.
QRect TRBCalendar::CellRect(int c, int r, int j, int i) const
{
    return QRect(c * FMonthWidth + FBorderWidth + j * FDayWidth,
                 r * FMonthHeight + FCaptionHeight + FTitlesHeight + i * FDayHeight + 1, FDayWidth,
                 FDayHeight);
}

void TRBCalendar::UpdateSize()
{
    // The resizing below comes back here through resizeEvent; the flag ends that second call at
    // once.
    if (FResizing)
        return;
    const QRect client = contentsRect();
    if (!FFixedSize) {
        // What the division leaves over is given up, and the widget shrinks to whole cells. One
        // month with a border of 10 in a client width of 305 gets days of 285 / 7 = 40, so the
        // month is 300 wide.
        FDayWidth = std::max(1, (client.width() - 2 * FBorderWidth * FMonthsInWidth) / (7 * FMonthsInWidth));
        FDayHeight = std::max(1, (client.height() - (FCaptionHeight + FTitlesHeight + 3) * FMonthsInHeight) /
                                     (6 * FMonthsInHeight));
    }
    FMonthWidth = 7 * FDayWidth + 2 * FBorderWidth;
    FMonthHeight = 6 * FDayHeight + FCaptionHeight + FTitlesHeight + 3;
    const QMargins frame = contentsMargins();
    const QSize size(FMonthsInWidth * FMonthWidth + frame.left() + frame.right(),
                     FMonthsInHeight * FMonthHeight + frame.top() + frame.bottom());
    FResizing = true;
    if (FFixedSize) {
        setFixedSize(size);
    } else {
        // Lifts the limits that an earlier setFixedSize left behind, which would otherwise hold
        // the widget at its old size.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(size);
    }
    FResizing = false;
}

// Refills all visible months from FYear and FMonth. With fire set, the new date range is reported
// as well.
void TRBCalendar::UpdateMonths(bool fire)
{
    FStartDate = QDate(FYear, FMonth, 1);
    int lastMonth = FMonth;
    int lastYear = FYear;
    // The last month is the count less one ahead of the first: six months from November 2023 end
    // in April 2024, so FEndDate is 30 April.
    AdvanceMonth(lastMonth, lastYear, FMonthsInWidth * FMonthsInHeight - 1);
    FEndDate = QDate(lastYear, lastMonth, MonthDays(lastMonth, lastYear));
    // Called before the cells are filled, so a handler can load the data that OnMark is asked for
    // during the filling.
    if (fire && OnDatesChanged)
        OnDatesChanged(FStartDate, FEndDate);

    TRBMonthContext context;
    context.FirstWeekDay = FFirstWeekDay;
    context.Today = FToday();
    if (FOnMark)
        context.Mark = [this](QDate day) {
            bool mark = false;
            FOnMark(day, mark);
            return mark;
        };
    int month = FMonth;
    int year = FYear;
    for (int r = 0; r < FMonthsInHeight; ++r)
        for (int c = 0; c < FMonthsInWidth; ++c) {
            // Days of neighbouring months appear only before the first and after the last month of
            // the block. Anywhere between, they would show a date that is already visible in its
            // own month.
            context.ShowPrevDays = FShowPrevMonth && c == 0 && r == 0;
            context.ShowNextDays = FShowNextMonth && c == FMonthsInWidth - 1 && r == FMonthsInHeight - 1;
            FillMonth(FMonths[size_t(c)][size_t(r)], month, year, context);
            AdvanceMonth(month, year, 1);
        }
}

// ---- selection --------------------------------------------------------------------------------

bool TRBCalendar::CanSelectDate(QDate date)
{
    // A date can be selected unless a handler says otherwise.
    bool can = true;
    if (OnCanSelect)
        OnCanSelect(date, can);
    return can;
}

// The binary search needs FSelections sorted, which AddRange maintains.
bool TRBCalendar::IsSelected(QDate date) const
{
    if (MultiSelect)
        return std::binary_search(FSelections.begin(), FSelections.end(), date);
    return FSelStart.isValid() && FSelStart <= date && date <= FSelEnd;
}

// Sets the single range without reporting it, and returns true only if it changed. The ends may
// come in either order, and an invalid one clears the selection. A range over the limit is refused
// and the old one stays; both ends count, so the 1st to the 7th is 6 + 1 = 7 days.
bool TRBCalendar::SetRange(QDate a, QDate b)
{
    if (a > b)
        std::swap(a, b);
    if (!a.isValid() || !b.isValid())
        a = b = QDate();
    if (a == FSelStart && b == FSelEnd)
        return false;
    if (FMaxSelections > 0 && a.isValid() && a.daysTo(b) + 1 > FMaxSelections)
        return false;
    FSelStart = a;
    FSelEnd = b;
    update();
    return true;
}

// SetRange plus the report, for changes made in one step. The mouse code calls SetRange itself,
// since it reports once at the end of the gesture.
bool TRBCalendar::SetSelection(QDate a, QDate b)
{
    if (!SetRange(a, b))
        return false;
    if (OnSelectionChange)
        OnSelectionChange();
    return true;
}

// Inserts the days between a and b into the sorted list, each at most once, and returns whether
// one was added. Days that OnCanSelect refuses are skipped, the others still go in.
bool TRBCalendar::AddRange(QDate a, QDate b)
{
    if (a > b)
        std::swap(a, b);
    if (FMaxSelections > 0) {
        // The limit refuses the range as a whole, and days already selected do not count twice.
        // With a limit of 5 and 3 days selected, a range of 4 that includes 2 of them brings 2 new
        // ones and fits.
        qint64 fresh = 0;
        for (QDate d = a; d <= b; d = d.addDays(1))
            fresh += std::binary_search(FSelections.begin(), FSelections.end(), d) ? 0 : 1;
        if (fresh + qint64(FSelections.size()) > FMaxSelections)
            return false;
    }
    bool added = false;
    for (QDate d = a; d <= b; d = d.addDays(1)) {
        const auto at = std::lower_bound(FSelections.begin(), FSelections.end(), d);
        if (at != FSelections.end() && *at == d)
            continue;
        if (FMaxSelections > 0 && int(FSelections.size()) >= FMaxSelections)
            continue;
        if (!CanSelectDate(d))
            continue;
        // The position is looked up again because CanSelectDate has run a handler in between; if
        // that changed the list, at would no longer be valid.
        FSelections.insert(std::lower_bound(FSelections.begin(), FSelections.end(), d), d);
        added = true;
    }
    update();
    return added;
}

bool TRBCalendar::RemoveRange(QDate a, QDate b)
{
    if (a > b)
        std::swap(a, b);
    const auto first = std::lower_bound(FSelections.begin(), FSelections.end(), a);
    // upper_bound points past b, so b itself is removed too.
    const auto last = std::upper_bound(FSelections.begin(), FSelections.end(), b);
    if (first == last)
        return false;
    FSelections.erase(first, last);
    update();
    return true;
}

bool TRBCalendar::ReplaceRanges(QDate a, QDate b)
{
    // Checked before the list is cleared, so a range that is too long leaves the old selection in
    // place.
    if (FMaxSelections > 0 && std::abs(a.daysTo(b)) + 1 > FMaxSelections)
        return false;
    FSelections.clear();
    update();
    return AddRange(a, b);
}

// Gives the earliest selected day in both modes; with MultiSelect that is the front of the sorted
// list. If nothing is selected, date is left untouched.
bool TRBCalendar::GetSelectedDate(QDate &date) const
{
    if (MultiSelect) {
        if (FSelections.empty())
            return false;
        date = FSelections.front();
        return true;
    }
    if (!FSelStart.isValid() || !FSelEnd.isValid())
        return false;
    date = FSelStart;
    return true;
}

void TRBCalendar::GoToToday()
{
    const QDate today = FToday();
    // The months move only if today is not visible yet.
    if (today < FStartDate || today > FEndDate) {
        FYear = today.year();
        FMonth = today.month();
        UpdateMonths(true);
        update();
    }
    SetSelection(today, today);
}

// Moves by one month, however many are shown, using the neighbour stored with the first one. Both
// values are read before UpdateMonths, which overwrites the entry that first refers to.
void TRBCalendar::GoPrevMonth()
{
    const TRBMonthData &first = FMonths[0][0];
    FMonth = first.PrevMonth;
    FYear = std::max(first.PrevYear, 1);
    UpdateMonths(true);
    update();
}

void TRBCalendar::GoNextMonth()
{
    const TRBMonthData &first = FMonths[0][0];
    // Stops at December 9999, the last month SetYear would allow.
    if (first.NextYear > 9999)
        return;
    FMonth = first.NextMonth;
    FYear = first.NextYear;
    UpdateMonths(true);
    update();
}

// Does nothing, and reports nothing, if that month already comes first.
void TRBCalendar::GoToMonth(QDate date)
{
    if (date.month() == FMonth && date.year() == FYear)
        return;
    FMonth = date.month();
    FYear = std::clamp(date.year(), 1, 9999);
    UpdateMonths(true);
    update();
}

// ---- mouse ------------------------------------------------------------------------------------

QPoint TRBCalendar::ClientPoint(QPointF widgetPoint) const
{
    // Removes the frame, so that points match the coordinates of CellRect and of the painting.
    return widgetPoint.toPoint() - contentsRect().topLeft();
}

bool TRBCalendar::InDayRows(int y) const
{
    // y counts from the top of the month. With caption 20, titles 18 and days of 16, a month is
    // 137 high and the rows take 39 to 134, exactly six times 16 pixels.
    return y >= FCaptionHeight + FTitlesHeight + 1 && y < FMonthHeight - 2;
}

void TRBCalendar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = ClientPoint(event->position());
    const int width = contentsRect().width();
    // The buttons lie on top of the captions, so they are tested before the caption popup.
    if (PrevMonthButton && QRect(0, 0, FCaptionHeight, FCaptionHeight).contains(pt)) {
        FPrevPressed = true;
        GoPrevMonth();
        // The first repeat waits longer than the later ones, for which RepeatTick sets 200 ms, so
        // a short click moves only one month.
        FRepeatTimer->Start(500);
    } else if (NextMonthButton &&
               QRect(width - FCaptionHeight, 0, FCaptionHeight, FCaptionHeight).contains(pt)) {
        FNextPressed = true;
        GoNextMonth();
        FRepeatTimer->Start(500);
    } else if (pt.x() >= 0 && pt.y() >= 0) {
        // The client area can be larger than the months; a point beyond them counts for the last
        // column or row.
        const int c = std::min(pt.x() / FMonthWidth, FMonthsInWidth - 1);
        const int r = std::min(pt.y() / FMonthHeight, FMonthsInHeight - 1);
        if (EnableCaptionPopup && pt.y() - r * FMonthHeight < FCaptionHeight)
            OpenPopup(c, r, event->globalPosition().toPoint());
        else if (SelectionKind != skNone)
            SelectAt(c, r, pt.x(), pt.y(), event->modifiers());
    }
    QFrame::mousePressEvent(event);
}

void TRBCalendar::SelectAt(int c, int r, int x, int y, Qt::KeyboardModifiers shift)
{
    const int xr = x - c * FMonthWidth;
    const int yr = y - r * FMonthHeight;
    // Both flags steer mouseMoveEvent and must not carry over from an earlier gesture.
    FAddMode = false;
    FWeekSelecting = false;
    if (!InDayRows(yr))
        return;
    const int i = std::clamp((yr - FCaptionHeight - FTitlesHeight - 1) / FDayHeight, 0, 5);
    const TRBMonthData &month = FMonths[size_t(c)][size_t(r)];
    const bool ctrl = shift & Qt::ControlModifier;
    // The left border, where the week numbers stand, selects whole weeks; with skWeek a press on a
    // day does so too.
    if ((xr >= 0 && xr <= FBorderWidth) || SelectionKind == skWeek) {
        if (!SideWeekSelect && SelectionKind != skWeek)
            return;
        FWeekSelecting = true;
        FAnchor = month.RowDates[size_t(i)];
        FCurrent = FAnchor.addDays(6);
        if (MultiSelect) {
            if (ctrl)
                AddRange(FAnchor, FCurrent);
            else
                ReplaceRanges(FAnchor, FCurrent);
        } else {
            SetRange(FAnchor, FCurrent);
        }
        FSelecting = true;
        return;
    }
    // The right border belongs to no day.
    if (xr >= FMonthWidth - FBorderWidth && xr < FMonthWidth)
        return;
    const int j = std::clamp((xr - FBorderWidth) / FDayWidth, 0, 6);
    const TRBDayCell &cell = month.Cells[size_t(j)][size_t(i)];
    // Returning before FSelecting is set means that a drag from an empty or refused cell selects
    // nothing.
    if (!(cell.Flags & rbcShown) || !CanSelectDate(cell.Date))
        return;
    FSelecting = true;
    FAnchor = FCurrent = cell.Date;
    if (MultiSelect && ctrl) {
        // The first day decides what a Ctrl drag does: from an unselected day it adds, from a
        // selected one it removes.
        FAddMode = !IsSelected(cell.Date);
        if (FAddMode)
            AddRange(cell.Date, cell.Date);
        else
            RemoveRange(cell.Date, cell.Date);
    } else if (MultiSelect) {
        ReplaceRanges(cell.Date, cell.Date);
    } else {
        SetRange(cell.Date, cell.Date);
    }
}

void TRBCalendar::mouseMoveEvent(QMouseEvent *event)
{
    QFrame::mouseMoveEvent(event);
    const QPoint pt = ClientPoint(event->position());
    if (!QRect(QPoint(0, 0), contentsRect().size()).contains(pt))
        return;
    const int c = std::min(pt.x() / FMonthWidth, FMonthsInWidth - 1);
    const int r = std::min(pt.y() / FMonthHeight, FMonthsInHeight - 1);
    const int xr = pt.x() - c * FMonthWidth;
    const int yr = pt.y() - r * FMonthHeight;
    if (xr >= 0 && xr <= FBorderWidth && yr > FCaptionHeight + FTitlesHeight && SideWeekSelect)
        setCursor(FWeekCursor);
    else
        setCursor(FCursor);

    // These two kinds keep what the press selected; only the cursor follows the pointer.
    if (!FSelecting || !InDayRows(yr) || SelectionKind == skSingleDay || SelectionKind == skWeek)
        return;
    const int i = std::clamp((yr - FCaptionHeight - FTitlesHeight - 1) / FDayHeight, 0, 5);
    const TRBMonthData &month = FMonths[size_t(c)][size_t(r)];
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if ((xr >= 0 && xr < FBorderWidth) || FWeekSelecting) {
        FCurrent = month.RowDates[size_t(i)];
        // Runs from the first day of the earlier week to the last day of the later one. Dragging
        // up from the week of 15 January to that of 1 January gives 1 to 21 January.
        const QDate a = FCurrent >= FAnchor ? FAnchor : FCurrent;
        const QDate b = FCurrent >= FAnchor ? FCurrent.addDays(6) : FAnchor.addDays(6);
        if (MultiSelect)
            ReplaceRanges(a, b);
        else
            SetRange(a, b);
        return;
    }
    if (xr >= FMonthWidth - FBorderWidth)
        return;
    const int j = std::clamp((xr - FBorderWidth) / FDayWidth, 0, 6);
    const TRBDayCell &cell = month.Cells[size_t(j)][size_t(i)];
    // Over an empty cell FCurrent keeps the last day passed.
    if (cell.Flags & rbcShown)
        FCurrent = cell.Date;
    if (!CanSelectAnother && (FCurrent.month() != FAnchor.month() || FCurrent.year() != FAnchor.year()))
        return;
    QDate a = FAnchor;
    QDate b = FCurrent;
    // From 7 days apart the selection jumps to the whole month under the pointer: 3 to 9 January
    // stays a range, 3 to 10 January becomes all of January.
    if (SelectionKind == skProgressive && std::abs(FAnchor.daysTo(FCurrent)) >= 7) {
        a = month.FirstDate;
        b = month.LastDate;
    }
    // Without Ctrl the range is set anew at each move, so it can shrink again. With Ctrl each move
    // adds or removes its range for good, and dragging back does not undo it.
    if (!MultiSelect)
        SetRange(a, b);
    else if (!ctrl)
        ReplaceRanges(a, b);
    else if (FAddMode)
        AddRange(a, b);
    else
        RemoveRange(a, b);
}

void TRBCalendar::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    if (FPrevPressed || FNextPressed) {
        FRepeatTimer->Stop();
        FPrevPressed = FNextPressed = false;
    }
    EndMouseSelection();
}

void TRBCalendar::EndMouseSelection()
{
    if (!FSelecting)
        return;
    // Cleared before the handler runs, so if that hides the calendar, CaptureLost does not report
    // the same gesture again.
    FSelecting = false;
    if (OnSelectionChange)
        OnSelectionChange();
    bool before;
    bool after;
    if (MultiSelect) {
        // A selection that lies wholly outside the visible months, made on the days of a
        // neighbouring month, brings that month into view. With February first, choosing 31
        // January moves back by one.
        before = std::max(FAnchor, FCurrent) < FStartDate;
        after = std::min(FAnchor, FCurrent) > FEndDate;
    } else {
        before = FSelEnd.isValid() && FSelEnd < FStartDate;
        after = FSelStart.isValid() && FSelStart > FEndDate;
    }
    if (before)
        GoPrevMonth();
    else if (after)
        GoNextMonth();
}

// Ends a gesture whose release may not arrive, because the window lost activation or the calendar
// was hidden. The selection made so far stays and is reported.
void TRBCalendar::CaptureLost()
{
    FRepeatTimer->Stop();
    FPrevPressed = FNextPressed = false;
    EndMouseSelection();
}

void TRBCalendar::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        CaptureLost();
    if (event->type() == QEvent::FontChange)
        update();
}

void TRBCalendar::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    CaptureLost();
}

void TRBCalendar::RepeatTick()
{
    // Set before the month changes: if a handler hides the calendar, the Stop in CaptureLost then
    // comes last and the repeating ends.
    FRepeatTimer->Start(200);
    if (FPrevPressed)
        GoPrevMonth();
    else if (FNextPressed)
        GoNextMonth();
}

void TRBCalendar::OpenPopup(int c, int r, QPoint globalPoint)
{
    FPopup->setFont(font());
    // Position of the clicked month in the block, row by row. In a block 3 wide, row 1 and column
    // 2 give 5, so with January first the list is centred on June.
    FPopupMonthIndex = r * FMonthsInWidth + c;
    FPopup->Fill(addMonths(QDate(FYear, FMonth, 1), FPopupMonthIndex));
    int py = globalPoint.y();
    const QScreen *screen = this->screen();
    const int screenHeight = screen ? screen->geometry().height() : 0;
    if (screenHeight > 0 && py + FPopup->height() > screenHeight)
        py = screenHeight - FPopup->height();
    // Centres the list on the click, so the pointer starts near the clicked month. On a screen
    // 1080 high, a click at 1000 with a list of 142 is first pulled up to 938, and the list starts
    // at 867.
    FPopup->move(globalPoint.x() - FPopup->width() / 2, py - FPopup->height() / 2);
    FPopup->show();
}

void TRBCalendar::PopupReleased(bool inside, int itemIndex)
{
    FPopup->hide();
    // The chosen month should appear where the caption was clicked, so the position in the block
    // is taken off again. With 3 months either side, centre June, position 5 and item 4, the shift
    // is 4 - 5 - 3 = -4: February comes first and July, the chosen month, stands at position 5.
    if (inside)
        GoToMonth(addMonths(FPopup->CenterDate(), itemIndex - FPopupMonthIndex - FPopupListDays));
}

void TRBCalendar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    UpdateSize();
}

// ---- painting ---------------------------------------------------------------------------------

void TRBCalendar::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    const QRect client = contentsRect();
    p.setClipRect(client);
    // From here on the origin is the inner corner of the frame, as in ClientPoint.
    p.translate(client.topLeft());
    p.fillRect(QRect(QPoint(0, 0), client.size()), Color);
    for (int r = 0; r < FMonthsInHeight; ++r)
        for (int c = 0; c < FMonthsInWidth; ++c) {
            PaintCaption(p, c, r);
            PaintTitles(p, c, r);
            PaintCells(p, c, r);
            PaintWeekNumbers(p, c, r);
            if (ShowDividers) {
                p.setPen(DividersColor);
                const int x = (c + 1) * FMonthWidth - 1;
                p.drawLine(x, r * FMonthHeight + FCaptionHeight, x, (r + 1) * FMonthHeight - 1);
            }
        }
    // The buttons come last because they cover parts of the first row's captions.
    PaintButtons(p);
}

void TRBCalendar::PaintCaption(QPainter &p, int c, int r)
{
    const TRBMonthData &m = FMonths[size_t(c)][size_t(r)];
    QRect rect(c * FMonthWidth, r * FMonthHeight, FMonthWidth, FCaptionHeight);
    // The handler replaces the whole caption, background included.
    if (CustomCaptionsDraw && OnCaptionDraw) {
        OnCaptionDraw(m.Month, m.Year, p, rect);
        return;
    }
    const QPalette &pal = palette();
    if (FlatLook) {
        p.fillRect(rect, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(rect.topLeft(), rect.topRight());
        p.drawLine(rect.topLeft(), rect.bottomLeft());
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
        p.drawLine(rect.topRight(), rect.bottomRight());
    } else {
        QRect face = rect.adjusted(0, 0, 1, 0);
        if (c == FMonthsInWidth - 1)
            face.adjust(0, 0, -1, 0);
        // Leaves the corners free for the page buttons, each as wide as the caption is high.
        if (c == 0 && r == 0 && PrevMonthButton)
            face.setLeft(face.left() + FCaptionHeight);
        if (c == FMonthsInWidth - 1 && r == 0 && NextMonthButton)
            face.setRight(face.right() - (FCaptionHeight - 1));
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = face;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
    }
    p.setFont(font());
    p.setPen(CaptionsColor);
    // The standalone form is the one used without a day; in languages such as Russian it differs
    // from the form in a full date.
    const QString text =
        QLocale().standaloneMonthName(m.Month, QLocale::LongFormat) + u' ' + QString::number(m.Year);
    p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(text, Qt::ElideRight, rect.width()));
}

void TRBCalendar::PaintTitles(QPainter &p, int c, int r)
{
    const TRBMonthData &m = FMonths[size_t(c)][size_t(r)];
    const int left = c * FMonthWidth;
    const int top = r * FMonthHeight;
    p.setFont(font());
    p.setPen(TitlesColor);
    for (int j = 0; j < 7; ++j) {
        const QRect rect(left + FBorderWidth + j * FDayWidth, top + FCaptionHeight, FDayWidth, FTitlesHeight);
        const int weekDay = (j + FFirstWeekDay) % 7; // 0 = Sunday
        if (CustomTitlesDraw && OnTitleDraw) {
            // The handler gets 1 for Sunday to 7 for Saturday, while QLocale::dayName below counts
            // from Monday as 1 to Sunday as 7.
            OnTitleDraw(m.Month, m.Year, weekDay + 1, p, rect);
            continue;
        }
        const QString name = QLocale().dayName(weekDay == 0 ? 7 : weekDay, QLocale::ShortFormat);
        // Set again for each title, since a handler may have left another pen in the painter.
        p.setPen(TitlesColor);
        p.drawText(rect, int(DayAlignment) | Qt::AlignVCenter | Qt::TextSingleLine, name.left(1));
    }
    if (ShowLines) {
        p.setPen(LinesColor);
        const int y = top + FCaptionHeight + FTitlesHeight - 1;
        p.drawLine(left + FBorderWidth - 1, y, left + FMonthWidth - FBorderWidth - 1, y);
    }
}

void TRBCalendar::PaintCells(QPainter &p, int c, int r)
{
    const TRBMonthData &m = FMonths[size_t(c)][size_t(r)];
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 7; ++j) {
            const TRBDayCell &cell = m.Cells[size_t(j)][size_t(i)];
            if (!(cell.Flags & rbcShown))
                continue;
            const QRect q = CellRect(c, r, j, i);
            QFont f = font();
            f.setBold(cell.Flags & rbcMarked);
            p.setFont(f);
            const bool selected = IsSelected(cell.Date);
            QColor brush = selected ? SelectionColor : Color;
            QColor text = selected ? SelectionTextColor : palette().color(QPalette::WindowText);
            // Days of neighbouring months keep their own text colour even when selected.
            if (cell.Flags & rbcPrevMonth)
                text = PrevMonthColor;
            if (cell.Flags & rbcNextMonth)
                text = NextMonthColor;
            p.setPen(text);
            p.setBrush(brush);
            // Pen, brush and font are ready before the handler is called. It draws the cell alone:
            // neither the selection background nor the today frame is added afterwards.
            if (CustomCellsDraw && OnCellDraw) {
                OnCellDraw(cell.Date, selected, cell.Flags & rbcMarked,
                           !(cell.Flags & (rbcPrevMonth | rbcNextMonth)), p, q);
                continue;
            }
            if (selected)
                p.fillRect(q, brush);
            p.drawText(q.adjusted(2, 2, -2, -2), int(DayAlignment) | Qt::AlignVCenter | Qt::TextSingleLine,
                       cell.Text);
            if ((cell.Flags & rbcToday) && ShowToday) {
                p.setPen(TodayColor);
                p.setBrush(Qt::NoBrush);
                p.drawRect(q.adjusted(0, 0, -1, -1));
            }
        }
}

void TRBCalendar::PaintWeekNumbers(QPainter &p, int c, int r)
{
    if (!ShowWeekNumbers)
        return;
    const TRBMonthData &m = FMonths[size_t(c)][size_t(r)];
    const int left = c * FMonthWidth;
    const int top = r * FMonthHeight;
    p.setFont(WeekNumbersFont);
    p.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < 6; ++i) {
        const int rowTop = top + FCaptionHeight + FTitlesHeight + i * FDayHeight;
        // The numbers stand in the left border, right-aligned, with space left for the line drawn
        // below.
        const QRect rect(QPoint(left, rowTop + 3), QPoint(left + FBorderWidth - 4, rowTop + FDayHeight - 2));
        p.drawText(rect, Qt::AlignRight | Qt::TextSingleLine, m.WeekNumbers[size_t(i)]);
    }
    if (ShowLines) {
        p.setPen(LinesColor);
        const int x = left + FBorderWidth - 2;
        p.drawLine(x, top + FCaptionHeight + FTitlesHeight - 1, x, top + FMonthHeight - 2);
    }
}

void TRBCalendar::PaintButtons(QPainter &p)
{
    const int width = contentsRect().width();
    const auto triangle = [&](QRect rect, bool left) {
        const int w = rect.width();
        const int h = rect.height();
        // Half of top plus bottom. For a caption 20 high the rectangle runs from 2 to 16 and is 15
        // wide, so the left triangle has its tip at (5, 9) and its base at x = 12.
        const int midY = (rect.top() + rect.top() + h) / 2;
        QPolygon shape;
        if (left)
            shape << QPoint(rect.left() + w / 4, midY)
                  << QPoint(rect.left() + w - w / 4 - 2, rect.top() + h / 8)
                  << QPoint(rect.left() + w - w / 4 - 2, rect.top() + h - h / 8);
        else
            shape << QPoint(rect.left() + w - w / 4, midY)
                  << QPoint(rect.left() + w / 4 + 2, rect.top() + h / 8)
                  << QPoint(rect.left() + w / 4 + 2, rect.top() + h - h / 8);
        p.setPen(palette().color(QPalette::ButtonText));
        p.setBrush(palette().color(QPalette::ButtonText));
        p.drawPolygon(shape);
    };
    const auto arrowFace = [&](QRect rect, QStyle::PrimitiveElement arrow) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = rect;
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &p, this);
        style()->drawPrimitive(arrow, &option, &p, this);
    };
    if (PrevMonthButton) {
        if (FlatLook)
            triangle(QRect(QPoint(2, 2), QPoint(FCaptionHeight - 4, FCaptionHeight - 4)), true);
        else
            arrowFace(QRect(-1, -1, FCaptionHeight + 1, FCaptionHeight + 1), QStyle::PE_IndicatorArrowLeft);
    }
    if (NextMonthButton) {
        if (FlatLook)
            triangle(QRect(QPoint(width - FCaptionHeight + 2, 2), QPoint(width - 4, FCaptionHeight - 4)),
                     false);
        else
            arrowFace(QRect(width - FCaptionHeight, -1, FCaptionHeight, FCaptionHeight + 1),
                      QStyle::PE_IndicatorArrowRight);
    }
}
