/*
 * Lays out, scrolls and paints a view of one or more day columns with a time ruler, an all-day
 * strip on top and timed items below. SetDateAndDaysCount builds the days, LayoutDays gives them
 * their columns and the items their rows and columns, and ItemRect turns that into pixels for both
 * painting and hit testing. TimeToY and YToTime share m_dayHeight, m_scrollOffset and the top
 * strip's height, so a setter that changes one of these must refresh the scroll range and layout
 * before repainting. Layout and repainting are held back while the item list is in an update.
 */
#include "RBTimeView.h"

#include "Colors.h"
#include "DateFormat.h"
#include "DayCountDateTime.h"
#include "RBTimeViewEditor.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>

#include <cmath>
#include <map>

using namespace Qt::StringLiterals;
using morvane::controls::colorFromBgr;

namespace {

// Nearest integer, halves to the even neighbour.
int R(double x)
{
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2 and 3.5
    // gives 4.
    return int(std::nearbyint(x));
}

// Keeps at most one repeating timer per id. The timers are children of the owner, and the map only
// refers to them, so an id is running exactly as long as it has an entry.
class QtTimerSource final : public TRBTVTimerSource
{
public:
    explicit QtTimerSource(QObject *owner) : m_owner(owner) {}
    void start(int id, int ms, std::function<void()> tick) override
    {
        // Restarting an id replaces its timer; otherwise the old one would go on ticking with no
        // entry left to stop it.
        stop(id);
        auto *timer = new QTimer(m_owner);
        QObject::connect(timer, &QTimer::timeout, m_owner, std::move(tick));
        timer->start(ms);
        m_timers[id] = timer;
    }
    void stop(int id) override
    {
        if (auto it = m_timers.find(id); it != m_timers.end()) {
            it->second->stop();
            // Deletion is deferred because a tick may stop its own timer, which must not be
            // destroyed while it is still emitting its signal.
            it->second->deleteLater();
            m_timers.erase(it);
        }
    }
    bool running(int id) const override { return m_timers.count(id) > 0; }

private:
    QObject *m_owner;
    std::map<int, QTimer *> m_timers;
};

// The built-in item marks: a yellow field, black frame, a triangle and three dots.
QPixmap itemsMark(bool up)
{
    QPixmap pm(20, 8);
    pm.fill(QColor(255, 255, 0));
    QPainter p(&pm);
    p.setPen(Qt::black);
    // An outline drawn with a one pixel pen reaches one pixel beyond the given width and height,
    // so 19 by 7 fills the 20 by 8 pixmap exactly.
    p.drawRect(0, 0, 19, 7);
    p.setBrush(Qt::black);
    const QPolygon tri = up ? QPolygon({QPoint(3, 5), QPoint(9, 5), QPoint(6, 2)})
                            : QPolygon({QPoint(3, 2), QPoint(9, 2), QPoint(6, 5)});
    p.drawPolygon(tri);
    for (int x : {12, 14, 16})
        p.drawPoint(x, 5);
    return pm;
}

TDateTimeValue today()
{
    // The whole part of a day count is the day and the fraction is the time, so rounding down
    // gives midnight.
    return std::floor(morvane::registry::toDayCount(QDateTime::currentDateTime()));
}

QDate dateOf(TDateTimeValue value)
{
    // Day 0 is 30 December 1899, so 2.5 gives 1 January 1900. Rounding down rather than truncating
    // keeps times on negative days on their own date.
    return QDate(1899, 12, 30).addDays(qint64(std::floor(value)));
}

void fillRect(QPainter &p, int l, int t, int r, int b, int bgr)
{
    // The right and bottom edges are exclusive, and an empty or reversed area draws nothing.
    // Callers rely on this when scrolling or narrow columns leave no room.
    if (r > l && b > t)
        p.fillRect(QRect(l, t, r - l, b - t), colorFromBgr(bgr));
}

// Meant for horizontal and vertical lines: a horizontal one is shortened in x, anything else in y.
void line(QPainter &p, int x1, int y1, int x2, int y2, int bgr)
{
    p.setPen(colorFromBgr(bgr));
    // Lines exclude their end point, as the toolkit's do.
    if (y1 == y2)
        p.drawLine(x1, y1, x2 - 1, y2);
    else
        p.drawLine(x1, y1, x2, y2 - 1);
}

} // namespace

TRBTimeView::TRBTimeView(QWidget *parent) : QWidget(parent), m_items(std::make_unique<TRBTimeViewItems>(this))
{
    RulerFont = QFont(u"Arial"_s);
    RulerFont.setStyleHint(QFont::SansSerif);
    RulerFont.setPointSize(8);
    ItemsAboveMark = itemsMark(true);
    ItemsBelowMark = itemsMark(false);
    // The built-in source is used until setTimerSource names another one.
    m_ownTimers = std::make_unique<QtTimerSource>(this);
    m_timers = m_ownTimers.get();
    m_bar = new QScrollBar(Qt::Vertical, this);
    // Qt has already moved the slider position when this signal arrives, but not yet the value.
    // The handler applies its own step sizes, one mark for a line and three for a page, and then
    // overwrites Qt's position.
    connect(m_bar, &QScrollBar::actionTriggered, this, [this](int action) {
        EndEdit(true);
        setFocus();
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            scrollBy(m_markHeight);
            break;
        case QAbstractSlider::SliderSingleStepSub:
            scrollBy(-m_markHeight);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            scrollBy(3 * m_markHeight);
            break;
        case QAbstractSlider::SliderPageStepSub:
            scrollBy(-3 * m_markHeight);
            break;
        case QAbstractSlider::SliderToMinimum:
            setVScrollPosition(0);
            break;
        case QAbstractSlider::SliderToMaximum:
            setVScrollPosition(scrollMaximum());
            break;
        case QAbstractSlider::SliderMove:
            setVScrollPosition(m_bar->sliderPosition());
            break;
        default:
            return;
        }
        // Needed even when nothing scrolled: at a limit m_thumb stays as it was and
        // setVScrollPosition leaves the bar alone, so Qt's own step would otherwise remain.
        m_bar->setSliderPosition(m_thumb);
    });
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    // Qt no longer clears the background before painting, so paintTo has to fill the whole client
    // area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
    // The day height must be known before the first layout, which divides by it and derives the
    // scroll range from it.
    recomputeDayHeight();
    SetDateAndDaysCount(1, today());
}

TRBTimeView::~TRBTimeView()
{
    // The items are cleared while the view is still fully working, so notifications about them can
    // be handled normally. Only then is m_destroying set, which stops layout and repainting during
    // the rest of the teardown.
    m_items->Clear();
    m_destroying = true;
    m_items.reset();
    delete m_hint;
}

void TRBTimeView::setTimerSource(TRBTVTimerSource *source)
{
    // The view does not take ownership of the source, which must stay alive while it is in use.
    // Null goes back to the built-in timers.
    m_timers = source ? source : m_ownTimers.get();
}

// Data.

TRBTimeviewDay *TRBTimeView::Days(int index) const
{
    // The returned day belongs to the view and lives only until SetDateAndDaysCount next rebuilds
    // the list.
    if (index < 0 || index >= DaysCount())
        throw ETimeViewError("Index out of range");
    return m_days[std::size_t(index)].get();
}

int TRBTimeView::dayIndex(const TRBTimeviewDay *day) const
{
    for (int i = 0; i < DaysCount(); ++i)
        if (m_days[std::size_t(i)].get() == day)
            return i;
    return -1;
}

void TRBTimeView::setDate(TDateTimeValue date)
{
    if (date != m_date)
        SetDateAndDaysCount(DaysCount(), date);
}

void TRBTimeView::setDaysCount(int count)
{
    SetDateAndDaysCount(count, m_date);
}

// Replaces all day objects, so pointers to the old ones become invalid. The count is held to 1 to
// 31 and the date is cut to midnight. Editing and both selections end first, while the days they
// refer to still exist.
void TRBTimeView::SetDateAndDaysCount(int count, TDateTimeValue date)
{
    count = std::clamp(count, 1, 31);
    if (date == m_date && count == DaysCount())
        return;
    EndEdit(true);
    // A selection made for other days would have no day column to create an item in.
    SetTimeSelection(-1, -1);
    SetAllDaySelection(-1, -1);
    m_date = std::floor(date);
    // The update count keeps item notifications from laying out or repainting while the days are
    // being exchanged.
    m_items->BeginUpdate();
    // These point into the list that is about to be cleared.
    m_hoverDay = nullptr;
    m_pressDay = nullptr;
    m_days.clear();
    for (int i = 0; i < count; ++i)
        m_days.push_back(std::make_unique<TRBTimeviewDay>(this, m_date + i));
    m_items->UpdateDays();
    m_items->EndUpdate();
    // Must come after EndUpdate, since LayoutDays returns at once during an update. It also comes
    // before OnNewDay, so a handler finds the columns already placed.
    LayoutDays();
    if (OnNewDay)
        for (auto &day : m_days)
            OnNewDay(this, day.get());
}

TRBTimeviewDay *TRBTimeView::DayOfDate(TDateTimeValue date) const
{
    if (date < 0)
        throw ETimeViewError("Invalid date");
    // Each day covers its midnight up to, but not including, the next one: 10.0 and 10.99 belong
    // to day 10, 11.0 to day 11. A date outside the shown days gives null, a negative one an
    // exception.
    for (auto &day : m_days)
        if (day->Date <= date && date < day->Date + 1)
            return day.get();
    return nullptr;
}

void TRBTimeView::setSelectedItem(TRBTimeViewItem *item)
{
    if (item == m_selectedItem)
        return;
    m_selectedItem = item;
    repaintView();
}

void TRBTimeView::itemsChanged()
{
    // m_destroying is tested first because m_items is already null while the destructor's reset
    // deletes the list. During an update nothing happens here.
    if (m_destroying || m_items->UpdateCount() > 0)
        return;
    LayoutDays();
    repaintView();
}

void TRBTimeView::repaintView()
{
    if (!m_destroying && m_items->UpdateCount() == 0)
        update();
}

void TRBTimeView::DoDeletion(TRBTimeViewItem *item)
{
    if (OnDeletion)
        OnDeletion(this, item);
}

// Drops the references the view holds to an item that is going away. Editing is ended first, while
// the item can still be used, unless the edit is already being discarded. A running drag keeps its
// object but loses the item, and the deletion event comes last, when the view no longer points to
// the item.
void TRBTimeView::itemDestroying(TRBTimeViewItem *item)
{
    if (item == m_editingItem && !m_discarding)
        EndEdit(true);
    if (item == m_selectedItem)
        setSelectedItem(nullptr);
    if (item == m_hotItem)
        m_hotItem = nullptr;
    if (m_dragObject && m_dragObject->Item == item)
        m_dragObject->Item = nullptr;
    DoDeletion(item);
}

void TRBTimeView::itemColorChanged(TRBTimeViewItem *item)
{
    // An open editor follows the item's colour; an all-day item uses the selection colour, as
    // paintItem does for a selected one.
    if (item == m_editingItem && m_editor)
        m_editor->setColor(item->AllDay() ? AllDayItemSelectionColor : item->Color());
}

// Properties.

void TRBTimeView::setShowRuler(bool on)
{
    ShowRuler = on;
    LayoutDays();
    repaintView();
}

void TRBTimeView::setRulerWidth(int width)
{
    // Ruler changes only shift and resize the columns sideways, so the scroll range stays valid
    // and is not recomputed.
    RulerWidth = width;
    LayoutDays();
    repaintView();
}

void TRBTimeView::setCaptionHeight(int height)
{
    CaptionHeight = height;
    LayoutDays();
    UpdateScrollInfo();
    repaintView();
}

void TRBTimeView::setShowTopSpace(bool on)
{
    ShowTopSpace = on;
    LayoutDays();
    UpdateScrollInfo();
    repaintView();
}

int TRBTimeView::MarkMinutes() const
{
    // The order must match the enum, whose value is the index. Each entry divides 60, so an hour
    // is a whole number of marks.
    static constexpr int minutes[] = {5, 6, 10, 15, 30, 60};
    return minutes[int(m_markMinutes)];
}

void TRBTimeView::recomputeDayHeight()
{
    // For 30 minute marks of 20 pixels this is 2 * 20 * 24 = 960. The result is a multiple of 24,
    // which lets the ruler place hours without rounding.
    m_dayHeight = (60 / MarkMinutes()) * m_markHeight * 24;
}

void TRBTimeView::setRulerMarkMinutes(TRBTVRulerMarkMinutes marks)
{
    if (marks == m_markMinutes)
        return;
    m_markMinutes = marks;
    recomputeDayHeight();
    if (Options & tvoAutoTimeScaleAdjust) {
        // With this option the editing steps and minimum lengths follow the ruler, all in minutes.
        m_selectResolution = m_dragResolution = m_minItemLength = m_minWorkingHours = MarkMinutes();
    }
    UpdateScrollInfo();
    LayoutDays();
    repaintView();
    if (OnTimeScaleChanged)
        OnTimeScaleChanged(this);
}

void TRBTimeView::setRulerMarkHeight(int height)
{
    // Must not reach 0: the height is a divisor when scrolling snaps to marks and the step of the
    // painting loops, which would never end.
    m_markHeight = std::max(1, height);
    recomputeDayHeight();
    UpdateScrollInfo();
    LayoutDays();
    repaintView();
}

bool TRBTimeView::uses24Hours() const
{
    if (RulerTimeFormat == TRBTVTimeFormat::tf24Hours)
        return true;
    if (RulerTimeFormat == TRBTVTimeFormat::tf12Hours)
        return false;
    // Without a fixed format the locale decides: an "a" in its short time format stands for the
    // AM/PM text.
    return !locale().timeFormat(QLocale::ShortFormat).contains(u'a', Qt::CaseInsensitive);
}

// Geometry.

int TRBTimeView::clientWidth() const
{
    return std::max(0, width() - m_bar->sizeHint().width());
}

// Takes a time as a fraction of a day and returns a widget y coordinate, rounded down to the
// resolution: 10:47 at 30 minutes is drawn at 10:30. Times outside 0 to 1 are clamped. The final
// -1 puts the result on the same pixel row as the ruler's mark lines.
int TRBTimeView::TimeToY(int resolution, TDateTimeValue time) const
{
    time = std::clamp(time, 0.0, 1.0);
    int hours, minutes;
    // Less than a second before the end counts as 24:00, so an item that ends at midnight reaches
    // the bottom of the day.
    if (1.0 - time < 1.0 / 86400) {
        hours = 24;
        minutes = 0;
    } else {
        // Rounding to milliseconds first keeps a fraction stored slightly too low from losing a
        // whole minute, such as 9:20 turning into 9:19.
        const qint64 ms = qint64(std::nearbyint(time * 86400000.0));
        hours = int(ms / 3600000);
        minutes = int(ms / 60000 % 60);
    }
    resolution = std::max(1, resolution);
    const int m = resolution * ((hours * 60 + minutes) / resolution);
    return TopSpaceHeight() + R(double(m) * m_dayHeight / 1440) + CaptionHeight - m_scrollOffset - 1;
}

TDateTimeValue TRBTimeView::YToTime(int y, int resolution, bool nearest) const
{
    resolution = std::max(1, resolution);
    int m = R(double(y - CaptionHeight - TopSpaceHeight() + m_scrollOffset) * 1440 / m_dayHeight);
    m = std::clamp(m, 0, 1440);
    // With 15 minute steps, minute 53 becomes (53 + 7) / 15 * 15 = 60 when rounding to the
    // nearest, but 45 when rounding down.
    m = nearest ? ((m + resolution / 2) / resolution) * resolution : (m / resolution) * resolution;
    // Hour 24 is returned as exactly 1, the end of the day.
    if (m / 60 == 24)
        return 1;
    return (m / 60) / 24.0 + (m % 60) / 1440.0;
}

TRBTimeviewDay *TRBTimeView::DayAtX(int x) const
{
    if (m_days.empty())
        return nullptr;
    // A point beyond the last column, even over the scroll bar, counts as the last day, and one
    // left of the columns as the first. This keeps a result available when the mouse leaves the
    // day area. On a shared edge the left day wins.
    if (x >= clientWidth())
        return m_days.back().get();
    for (auto &day : m_days)
        if (day->Left <= x && x <= day->Left + day->Width)
            return day.get();
    return m_days.front().get();
}

// Gives the item's box within one day in widget coordinates, or an empty default box if the day or
// item is missing. An all-day item gets a single box from its first to its last day, whichever day
// is passed. It relies on the rows and columns set by LayoutDays.
TRBTVRect TRBTimeView::ItemRect(TRBTimeviewDay *day, TRBTimeViewItem *item) const
{
    TRBTVRect r;
    if (!day || !item)
        return r;
    const int gap = DaysGapWidth;
    if (item->AllDay()) {
        TRBTimeviewDay *first = item->FirstDay();
        TRBTimeviewDay *last = item->LastDay();
        if (!first || !last)
            return r;
        r.left = first->Left + 3;
        r.right = last->Left + last->Width - 2;
        r.top = CaptionHeight + m_markHeight * item->AllDayRow + 2;
        r.bottom = CaptionHeight + m_markHeight * (item->AllDayRow + 1);
        return r;
    }
    // A timed item is cut at the day's borders: one from 22:00 to 02:00 runs from 22:00 to 1 on
    // its first day and from 0 to 02:00 on the next.
    const double s = item->StartTime() >= day->Date ? item->StartTime() - std::floor(item->StartTime()) : 0;
    const double e = day->Date + 1 > item->EndTime() ? item->EndTime() - std::floor(item->EndTime()) : 1;
    r.top = TimeToY(1, s);
    r.bottom = TimeToY(1, e);
    const int cover = (Options & tvoShowDaysGapCover) ? gap - 1 : 0;
    // A dragged item takes the whole column width, since layoutDay leaves it out when sharing
    // columns.
    if (item->Dragging) {
        r.left = day->Left + cover;
        r.right = day->Left + day->Width - gap;
        return r;
    }
    const int index = dayIndex(day);
    const int c = index >= 0 && index < 35 ? item->Columns[std::size_t(index)] : 0;
    const float cw = float(day->Width) / float(std::max(1, day->ColumnCount));
    // Both edges are rounded from the same float width, so neighbours meet exactly: 100 pixels in
    // three columns split at 33 and 67.
    r.left = R(c * cw) + day->Left + cover;
    r.right = R((c + 1) * cw) + day->Left - gap;
    return r;
}

TRBTimeViewItem *TRBTimeView::ItemAt(TRBTimeviewDay *day, int x, int y) const
{
    if (!day)
        return nullptr;
    // Only all-day items can be hit in the top area and only timed ones below it, so a timed item
    // scrolled under the strip is not found there.
    const bool topPart = y <= CaptionHeight + TopSpaceHeight();
    for (TRBTimeViewItem *item : day->Items) {
        TRBTVRect r = ItemRect(day, item);
        // Four extra pixels above and below make the edges easier to catch. If boxes overlap, the
        // first item in the day's list wins.
        r.top -= 4;
        r.bottom += 4;
        if (r.contains(x, y) && item->AllDay() == topPart)
            return item;
    }
    return nullptr;
}

void TRBTimeView::LayoutDays()
{
    if (m_destroying || m_items->UpdateCount() > 0 || m_days.empty())
        return;
    float x = ShowRuler ? float(RulerWidth) : 0.f;
    const float w = (float(clientWidth()) - x) / float(DaysCount());
    // Rows are cleared for all items before any day is laid out. layoutDay then gives an item a
    // row on the first day that holds it, and later days keep that row so its box stays straight.
    for (int i = 0; i < m_items->Count(); ++i)
        m_items->Items(i)->AllDayRow = -1;
    int most = 1;
    for (int i = 0; i < DaysCount(); ++i) {
        TRBTimeviewDay *day = m_days[std::size_t(i)].get();
        // The exact position is carried on in x and only the edges are rounded, so columns join
        // without gaps: 100 pixels over three days give widths 33, 34 and 33.
        day->Left = R(x);
        x += w;
        day->Width = R(x) - day->Left;
        layoutDay(i);
        most = std::max(most, day->AllDayCount);
    }
    // One row more than the fullest day needs, and at least two: three all-day items with 20 pixel
    // marks give 80 pixels.
    const int height = (most + 1) * m_markHeight;
    if (height != m_topSpaceHeight && !m_inLayout) {
        m_topSpaceHeight = height;
        // A new strip height changes the scroll range, so the layout runs once more. The flag
        // stops that inner run from starting another.
        m_inLayout = true;
        UpdateScrollInfo();
        LayoutDays();
        m_inLayout = false;
        repaintView();
    }
}

void TRBTimeView::layoutDay(int index)
{
    TRBTimeviewDay *day = m_days[std::size_t(index)].get();
    const std::size_t di = std::size_t(std::min(index, 34));
    auto &items = day->Items;
    day->AllDayCount = 0;
    for (TRBTimeViewItem *item : items) {
        item->Columns[di] = 0;
        if (!item->AllDay())
            continue;
        ++day->AllDayCount;
        if (item->AllDayRow != -1)
            continue;
        int row = 0;
        // Takes the lowest row not used by another all-day item of this day. The break leaves
        // before row is incremented.
        for (bool taken = true; taken; ++row) {
            taken = std::any_of(items.begin(), items.end(), [&](TRBTimeViewItem *o) {
                return o != item && o->AllDay() && o->AllDayRow == row;
            });
            if (!taken)
                break;
        }
        item->AllDayRow = row;
    }
    day->ColumnCount = 1;
    constexpr double minute = 1.0 / 1440;
    // Each timed item takes the first column free of clashes with the items before it, so the list
    // order decides the result. For 9:00-10:00, 9:30-10:30 and 10:00-11:00 the columns are 0, 1
    // and 0, and the day needs two.
    for (std::size_t k = 1; k < items.size(); ++k) {
        TRBTimeViewItem *p = items[k];
        if (p->AllDay() || p->Dragging)
            continue;
        int c = 0;
        for (bool clash = true; clash;) {
            clash = false;
            for (std::size_t j = 0; j < k && !clash; ++j) {
                TRBTimeViewItem *q = items[j];
                // Times must overlap by more than a minute to clash, so items that merely touch
                // can share a column despite small rounding errors.
                clash = !q->AllDay() && !q->Dragging && q->Columns[di] == c &&
                        p->StartTime() + minute < q->EndTime() && p->EndTime() - minute > q->StartTime();
            }
            if (clash)
                ++c;
        }
        p->Columns[di] = c;
        day->ColumnCount = std::max(day->ColumnCount, c + 1);
    }
}

int TRBTimeView::scrollMaximum() const
{
    // The full height of caption, top strip and day, less what the window shows; 0 if everything
    // fits.
    return std::max(0, m_dayHeight + CaptionHeight + TopSpaceHeight() - clientHeight());
}

void TRBTimeView::UpdateScrollInfo()
{
    const int visible = clientHeight() - CaptionHeight - TopSpaceHeight();
    if (visible < m_dayHeight) {
        m_scrollMax = m_dayHeight;
        m_scrollOffset = std::min(m_scrollOffset, m_dayHeight);
    } else {
        m_scrollMax = 0;
        m_scrollOffset = 0;
    }
    m_bar->setPageStep(visible + 1);
    m_bar->setSingleStep(m_markHeight);
    // The day height less the visible part equals scrollMaximum, so the bar and setVScrollPosition
    // agree on the last position.
    m_bar->setRange(0, m_scrollMax > 0 ? std::max(0, m_scrollMax - visible) : 0);
    // Applies the limits again, as a taller window can leave the old offset beyond the new end.
    setVScrollPosition(m_scrollOffset);
}

void TRBTimeView::setVScrollPosition(int position)
{
    position = std::clamp(position, 0, scrollMaximum());
    // Without smooth scrolling the drawn offset snaps down to a whole mark while the thumb keeps
    // the exact position: position 47 with 20 pixel marks draws at 40. This lets a slow thumb drag
    // advance smoothly.
    const int offset = SmoothScroll ? position : position - position % m_markHeight;
    if (offset != m_scrollOffset) {
        m_scrollOffset = offset;
        repaintView();
    }
    if (position != m_thumb) {
        m_thumb = position;
        const QSignalBlocker block(m_bar);
        m_bar->setValue(position);
    }
}

void TRBTimeView::scrollBy(int delta)
{
    // Steps start from the drawn offset, not the thumb, so they go from mark to mark.
    setVScrollPosition(m_scrollOffset + delta);
}

void TRBTimeView::ScrollToTime(TDateTimeValue time)
{
    time = std::clamp(time, 0.0, 1.0);
    int total;
    if (1.0 - time < 1.0 / 86400)
        total = 1440;
    else {
        const qint64 ms = qint64(std::nearbyint(time * 86400000.0));
        total = int(ms / 60000);
    }
    // Brings the time to the upper edge of the day area as far as the range allows: 8:00 in a 960
    // pixel day gives 480 * 960 / 1440 = 320.
    setVScrollPosition(R(double(total) * m_dayHeight / 1440));
}

std::pair<bool, bool> TRBTimeView::itemsOutside() const
{
    const int top = CaptionHeight + TopSpaceHeight();
    bool above = false, below = false;
    for (auto &day : m_days)
        for (TRBTimeViewItem *item : day->Items) {
            // All-day items do not scroll, so they are never out of sight in this sense. A timed
            // item counts only when it is wholly outside.
            if (item->AllDay())
                continue;
            const TRBTVRect r = ItemRect(day.get(), item);
            above = above || r.bottom <= top;
            below = below || r.top > clientHeight();
        }
    return {above, below};
}

QString TRBTimeView::hourLineLabel(int i, bool h24, const QString &am, const QString &pm)
{
    const auto two = [](int n) { return QString::number(n).rightJustified(2, u'0') + u":00"_s; };
    if (h24)
        return two(i);
    if (i == 0)
        return u"12 "_s + am;
    if (i == 12)
        return u"12 "_s + pm;
    // In 12 hour form 13 gives 01:00 and 24 gives 12:00; only midnight at 0 and noon carry the
    // AM/PM text.
    return two(i > 12 ? i - 12 : i);
}

void TRBTimeView::resizeEvent(QResizeEvent *)
{
    const int w = m_bar->sizeHint().width();
    m_bar->setGeometry(width() - w, 0, w, height());
    UpdateScrollInfo();
    LayoutDays();
}

// Painting.

void TRBTimeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintTo(p);
}

void TRBTimeView::paintTo(QPainter &p)
{
    p.fillRect(QRect(0, 0, clientWidth(), clientHeight()), colorFromBgr(Color));
    paintRuler(p);
    for (auto &day : m_days)
        paintDay(p, day.get());
}

// Wraps the text into as many lines as fit the height and shortens the last one if more follows.
// Line positions are collected first and drawn afterwards, because only then is it known which
// line is the last.
void TRBTimeView::drawTextBox(QPainter &p, const QString &text, const QRect &rect, bool centred) const
{
    if (rect.width() <= 0 || rect.height() <= 0 || text.isEmpty())
        return;
    const QFontMetrics fm(p.font());
    QTextLayout layout(text, p.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> lines;
    int used = 0;
    bool more = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        // The first line is kept even if the box is too low for it, so some text is still drawn.
        if (used + fm.height() > rect.height() && !lines.isEmpty()) {
            more = true;
            break;
        }
        lines.append({line.textStart(), line.textLength()});
        used += fm.height();
    }
    layout.endLayout();
    int y = rect.top();
    for (int i = 0; i < lines.size(); ++i) {
        QString piece = text.mid(lines[i].first, lines[i].second);
        // The last line is rebuilt from all the remaining text, so the ellipsis shows that more
        // follows instead of the line ending at its wrap point.
        if (i == lines.size() - 1 && more)
            piece = fm.elidedText(text.mid(lines[i].first).simplified(), Qt::ElideRight, rect.width());
        piece = piece.trimmed();
        const QRect lr(rect.left(), y, rect.width(), fm.height());
        p.drawText(lr, (centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop | Qt::TextSingleLine,
                   piece);
        y += fm.height();
    }
}

void TRBTimeView::paintRuler(QPainter &p)
{
    if (!ShowRuler)
        return;
    const int T = TopSpaceHeight() + CaptionHeight;
    const int W = RulerWidth;
    const int H = clientHeight();
    if ((CustomDrawOptions & cdoRuler) && OnDrawRuler) {
        OnDrawRuler(this, p, QRect(0, 0, W, H), m_scrollOffset);
        return;
    }
    fillRect(p, 0, T, W, H, RulerColor);
    p.setFont(RulerFont);
    const int wm = QFontMetrics(RulerFont).horizontalAdvance(u"MM"_s);
    const bool h24 = uses24Hours();
    const QString am = locale().amText(), pm = locale().pmText();
    const auto text = [&](int l, int t, int r, int b, int flags, const QString &s) {
        // The pen is set for each text because line() leaves it in the mark colour.
        p.setPen(Qt::black);
        p.drawText(QRect(l, t, r - l, b - t), flags | Qt::TextSingleLine, s);
    };
    if (m_markMinutes == TRBTVRulerMarkMinutes::rmm60Minutes) {
        for (int i = 0; i <= 24; ++i) {
            const int y = T + i * m_markHeight - m_scrollOffset - 1;
            line(p, 4, y, W - 4, y, RulerMarksColor);
            text(4, y + 2, W - 4, y + m_markHeight - 2, Qt::AlignRight | Qt::AlignVCenter,
                 hourLineLabel(i, h24, am, pm));
        }
    } else {
        QFont big = RulerFont;
        // A font sized in points reports a pixel size of -1, so the doubling has to use whichever
        // unit is set.
        if (big.pixelSize() > 0)
            big.setPixelSize(big.pixelSize() * 2);
        else
            big.setPointSizeF(big.pointSizeF() * 2);
        // A face wider than the designed one would push the hours out past the ruler's left edge:
        // such a face is made smaller until two digits fit their place.
        const int hourWidth = W - wm - 8 - 2;
        for (int px = QFontInfo(big).pixelSize();
             px > 6 && QFontMetrics(big).horizontalAdvance(u"00"_s) > hourWidth;)
            big.setPixelSize(--px);
        const int hh = m_dayHeight / 24;
        p.setFont(big);
        for (int i = 0; i < 24; ++i) {
            const int y = T + i * hh - m_scrollOffset - 1;
            line(p, 4, y, W - 4, y, RulerMarksColor);
            const int hour = h24 || i == 0 || i == 12 ? (i == 0 && !h24 ? 12 : i) : (i > 12 ? i - 12 : i);
            text(2, y + 2, W - wm - 8, y + 2 * m_markHeight - 2, Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(hour).rightJustified(2, u'0'));
        }
        p.setFont(RulerFont);
        for (int i = 0; i < 24; ++i) {
            const int y = T + i * hh - m_scrollOffset - 1;
            QString small = u"00"_s;
            if (!h24) {
                // The topmost fully shown hour carries AM or PM, so the half of the day is clear
                // after scrolling. With 40 pixel hours and offset 100 that is hour 3, since 120 >=
                // 100 but 80 < 100.
                const bool firstShown = i * hh - m_scrollOffset >= 0 && (i - 1) * hh - m_scrollOffset < 0;
                if (firstShown)
                    small = i < 12 ? am : pm;
                else if (i == 0)
                    small = am;
                else if (i == 12)
                    small = pm;
            }
            text(W - wm - 4, y + 2, W - 4, y + m_markHeight, Qt::AlignHCenter | Qt::AlignVCenter, small);
        }
        for (int k = 0; k < m_dayHeight; k += m_markHeight) {
            const int y = T + k - m_scrollOffset - 1;
            line(p, W - wm - 4, y, W - 4, y, RulerMarksColor);
        }
    }
    if (Options & (tvoItemsAboveMark | tvoItemsBelowMark)) {
        const auto [above, below] = itemsOutside();
        if (above && !ItemsAboveMark.isNull())
            p.drawPixmap(W - ItemsAboveMark.width(), T, ItemsAboveMark);
        if (below && !ItemsBelowMark.isNull())
            p.drawPixmap(W - ItemsBelowMark.width(), H - ItemsBelowMark.height(), ItemsBelowMark);
    }
    // Painted after the hours to cover digits and lines that have scrolled up into the top area.
    fillRect(p, 0, 0, W, T, RulerColor);
    line(p, 4, T - 1, W - 4, T - 1, RulerMarksColor);
}

// Paints from back to front: gap and background bands, time lines, timed items, top strip, all-day
// items and caption. The later layers cover timed items that have scrolled up beneath them, so
// this order must stay.
void TRBTimeView::paintDay(QPainter &p, TRBTimeviewDay *d)
{
    const int gap = DaysGapWidth;
    const int T = CaptionHeight + TopSpaceHeight();
    const int H = clientHeight();
    const int L = d->Left, R_ = d->Left + d->Width;
    p.save();
    p.setClipRect(QRect(L, 0, d->Width, H));
    if ((CustomDrawOptions & cdoDays) && OnDrawDay)
        OnDrawDay(this, p, d, QRect(L, T, d->Width, H - T), m_scrollOffset);
    fillRect(p, L, T - m_scrollOffset, L + gap, T + m_dayHeight - m_scrollOffset, DaysGapColor);
    line(p, L, T - m_scrollOffset, L, T + m_dayHeight - m_scrollOffset, rbtv::clBlack);
    line(p, L + gap - 1, T - m_scrollOffset, L + gap - 1, T + m_dayHeight - m_scrollOffset, rbtv::clBlack);
    if (d->WorkDay())
        fillRect(p, L + gap, TimeToY(1, d->BeginWork()), R_, TimeToY(1, d->EndWork()), WorkingHoursColor);
    // A value of -1 means no selection. The rest finds days the selection touches and cuts it to
    // them, so a selection over midnight is drawn in parts.
    if (m_selStart != -1 && m_selEnd != -1 && m_selStart < d->Date + 1 && m_selEnd >= d->Date) {
        const double s = m_selStart >= d->Date ? m_selStart - d->Date : 0;
        const double e = d->Date + 1 > m_selEnd ? m_selEnd - d->Date : 1;
        fillRect(p, L + gap, TimeToY(1, s), R_, TimeToY(1, e), TimeSelectionColor);
    }
    if (ShowTimeLines)
        for (int k = 0; k < m_dayHeight; k += m_markHeight) {
            const int y = TopSpaceHeight() + k + m_markHeight + CaptionHeight - m_scrollOffset - 1;
            line(p, L + gap, y, R_, y, TimeLinesColor);
        }
    for (TRBTimeViewItem *item : d->Items)
        if (!item->AllDay() && item != m_selectedItem && !item->Dragging)
            paintItem(p, d, item);
    // The selected item comes last so that its grips and frame lie over its neighbours.
    if (m_selectedItem && !m_selectedItem->AllDay() &&
        std::find(d->Items.begin(), d->Items.end(), m_selectedItem) != d->Items.end())
        paintItem(p, d, m_selectedItem);
    if (ShowTopSpace) {
        const QRect top(L, CaptionHeight, d->Width, TopSpaceHeight());
        if ((CustomDrawOptions & cdoTopSpace) && OnDrawTopSpace)
            OnDrawTopSpace(this, p, d, top);
        else {
            // Both ends are included, unlike the half-open time of a day.
            const bool inAllDaySel = m_allDayFirst != -1 && m_allDayLast != -1 && d->Date >= m_allDayFirst &&
                                     d->Date <= m_allDayLast;
            fillRect(p, L, CaptionHeight, R_, T, inAllDaySel ? AllDaySelectionColor : TopSpaceColor);
            line(p, L, CaptionHeight, L, T, rbtv::clBlack);
            line(p, L + 1, T - 1, R_, T - 1, RulerMarksColor);
        }
    }
    p.restore();
    // A box over several days is drawn across their columns.
    for (TRBTimeViewItem *item : d->Items)
        if (item->AllDay())
            paintItem(p, d, item);
    p.save();
    p.setClipRect(QRect(L, 0, d->Width, H));
    paintCaption(p, d);
    p.restore();
}

void TRBTimeView::paintCaption(QPainter &p, TRBTimeviewDay *d)
{
    const QRect r(d->Left, 0, d->Width, CaptionHeight - 1);
    if ((CustomDrawOptions & cdoCaptions) && OnDrawCaption) {
        OnDrawCaption(this, p, r, d);
        return;
    }
    const int L = r.left(), T = 0, Rr = d->Left + d->Width, B = CaptionHeight - 1;
    fillRect(p, L, T, Rr, B, rbtv::clBtnFace);
    line(p, L, T, Rr, T, rbtv::clBtnHighlight);
    line(p, L, T, L, B, rbtv::clBtnHighlight);
    line(p, L, B - 1, Rr, B - 1, rbtv::clBtnShadow);
    line(p, Rr - 1, T, Rr - 1, B, rbtv::clBtnShadow);
    line(p, L, B, Rr, B, rbtv::cl3DDkShadow);
    p.setFont(font());
    const QFontMetrics fm(font());
    const QRect tr(L + 2, T + 1, d->Width - 4, CaptionHeight - 3);
    const QDate date = dateOf(d->Date);
    QString text = morvane::i18n::formatDate(LongCaptionFormat, date, locale());
    // Tries ever shorter date formats until one fits; if even the short one is too wide, it is cut
    // with an ellipsis.
    if (fm.horizontalAdvance(text) > tr.width())
        text = morvane::i18n::formatDate(MediumCaptionFormat, date, locale());
    if (fm.horizontalAdvance(text) > tr.width())
        text = morvane::i18n::formatDate(ShortCaptionFormat, date, locale());
    p.setPen(Qt::black);
    p.drawText(tr, Qt::AlignCenter | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, tr.width()));
}

void TRBTimeView::paintItem(QPainter &p, TRBTimeviewDay *d, TRBTimeViewItem *item)
{
    const TRBTVRect r = ItemRect(d, item);
    const int gap = DaysGapWidth;
    const bool selected = item == m_selectedItem;
    const int colour =
        !item->AllDay() ? item->Color() : (selected ? AllDayItemSelectionColor : item->AllDayColor());
    p.save();
    // An all-day box may reach beyond this column, so only timed items are clipped to it.
    if (!item->AllDay())
        p.setClipRect(QRect(d->Left, 0, d->Width, clientHeight()));
    p.setPen(Qt::black);
    p.setBrush(colorFromBgr(colour));
    // The handler finds pen and brush already set and replaces the whole default drawing of the
    // item.
    if ((CustomDrawOptions & cdoItems) && OnDrawItem) {
        OnDrawItem(this, p, item, r.toQRect());
        p.restore();
        return;
    }
    const auto framed = [&](int l, int t, int rr, int b, int bgr) {
        if (rr <= l || b <= t)
            return;
        p.setPen(Qt::black);
        p.setBrush(colorFromBgr(bgr));
        // The outline adds one pixel to each dimension, so subtracting one keeps the frame inside
        // the exclusive right and bottom edges.
        p.drawRect(QRect(l, t, rr - l - 1, b - t - 1));
    };
    if (selected && !item->AllDay()) {
        // Two strips above and below the box mark the selected timed item.
        framed(r.left - gap + 1, r.top - gap, r.right, r.top + 1, ItemSelectionColor);
        framed(r.left - gap + 1, r.bottom - 1, r.right, r.bottom + gap, ItemSelectionColor);
    }
    framed(r.left, r.top, r.right, r.bottom, colour);
    if (!item->AllDay()) {
        const int index = dayIndex(d);
        if ((Options & tvoShowDaysGapCover) && index >= 0 && index < 35 &&
            item->Columns[std::size_t(index)] != 0)
            fillRect(p, r.left - gap + 1, r.top, r.left + 1, r.bottom, DaysGapCoverColor);
        // Marks the item's time span in the gap at the day's left edge, whatever column the item
        // itself is in.
        fillRect(p, d->Left, r.top, d->Left + gap, r.bottom, DaysGapCoverColor);
    }
    TRBTVRect t = r;
    t.left = r.left + gap - 1;
    const auto image = [this](int index) {
        // An index outside the list gives a null pixmap, which the code below treats as no icon.
        return index >= 0 && index < Images.size() ? Images[index] : QPixmap();
    };
    const QPixmap reminderImage = item->Reminder() ? image(ReminderImageIndex) : QPixmap();
    const QPixmap privateImage = item->Private() ? image(PrivateImageIndex) : QPixmap();
    const bool reminder = !reminderImage.isNull();
    const bool priv = !privateImage.isNull();
    // Both icons share one column as wide as the wider of them, and the text starts to its right
    // but never beyond the box.
    if (reminder || priv)
        t.left = std::min(t.right, t.left + std::max(reminderImage.width(), privateImage.width()) + 2);
    p.setFont(font());
    p.setPen(Qt::black);
    drawTextBox(p, item->Text(), QRect(t.left + 3, t.top + 2, t.width() - 6, t.height() - 4), item->AllDay());
    if (reminder || priv) {
        // Replaces the day's clip, so icons taller than a short item do not spill out of its box.
        // The restore below brings the former clip back.
        p.setClipRect(QRect(r.left, r.top, t.left - r.left, r.bottom - 1 - r.top));
        const int x = r.left + gap + 1;
        int y = r.top + 2;
        if (reminder) {
            p.drawPixmap(x, y, reminderImage);
            y += reminderImage.height() + 1;
        }
        if (priv)
            p.drawPixmap(x, y, privateImage);
    }
    p.restore();
}
