// Mouse, keys, drags, editing and hints of the day-schedule view.

#include "RBTimeView.h"
#include "RBTimeViewEditor.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Times count in days, so 30 minutes are 30 / 1440, about 0.0208.
constexpr double Minute = 1.0 / 1440;
// Marks a drag as carrying an item. The payload is empty because the drag object itself is reached
// through g_dragObject.
const QString ItemMimeType = u"application/x-morvane-timeview-item"_s;

// The item being dragged with the toolkit's drag; the data never leaves the process.
TRBTimeViewItemDragObject *g_dragObject = nullptr;

class QtDragController final : public TRBTVDragController
{
public:
    void startDrag(TRBTimeView *source, TRBTimeViewItemDragObject *dragObject) override
    {
        // The view is the parent and the drag takes over the mime data, so nothing is deleted
        // here.
        auto *drag = new QDrag(source);
        auto *data = new QMimeData;
        data->setData(ItemMimeType, QByteArray());
        drag->setMimeData(data);
        // Set before exec, because the drag events of the target view arrive while exec is still
        // running. Clearing it afterwards makes the views ignore later drags that carry no item.
        g_dragObject = dragObject;
        m_dragging = true;
        drag->exec(Qt::MoveAction);
        m_dragging = false;
        g_dragObject = nullptr;
    }
    bool dragging() const override { return m_dragging; }

private:
    bool m_dragging = false;
};

double datePart(double t)
{
    // Drops the time of day: 45000.75, which is 18:00, becomes 45000.
    return std::floor(t);
}

} // namespace

// The built-in controller is created on the first call even when another one is passed, so null
// can fall back to it.
void TRBTimeView::setDragController(TRBTVDragController *controller)
{
    if (!m_ownDrag)
        m_ownDrag = std::make_unique<QtDragController>();
    m_drag = controller ? controller : m_ownDrag.get();
}

bool TRBTimeView::dragRunning() const
{
    // The flag covers a copy coming in from another view, where this view's own controller is not
    // the one dragging.
    return m_dragDropFlag || (m_drag && m_drag->dragging());
}

void TRBTimeView::stopScrollTimer()
{
    m_timers->stop(ScrollTimerId);
    // Cleared with the timer, so that a tick that still arrives scrolls nothing.
    m_scrollDirection = 0;
}

void TRBTimeView::stopEditTimer()
{
    m_timers->stop(EditTimerId);
}

// Selections.

void TRBTimeView::SetTimeSelection(TDateTimeValue start, TDateTimeValue end)
{
    // One negative bound empties the whole selection, so the two fields are never half set.
    if (start < 0 || end < 0)
        start = end = -1;
    // Pointer moves within the same step end here and fire no event.
    if (start == m_selStart && end == m_selEnd)
        return;
    m_selStart = start;
    m_selEnd = end;
    if (OnSelectionChanged)
        OnSelectionChanged(this, start, end);
    repaintView();
}

// Both days are included, so one selected day has first equal to last. Negative and unchanged
// values are treated as in SetTimeSelection.
void TRBTimeView::SetAllDaySelection(TDateTimeValue first, TDateTimeValue last)
{
    if (first < 0 || last < 0)
        first = last = -1;
    if (first == m_allDayFirst && last == m_allDayLast)
        return;
    m_allDayFirst = first;
    m_allDayLast = last;
    if (OnAllDaySelectionChanged)
        OnAllDaySelectionChanged(this, first, last);
    repaintView();
}

// Hover.

void TRBTimeView::hover(int x, int y)
{
    // Everything a press relies on is rebuilt here. Outside the days the zone stays None and a
    // press starts nothing.
    m_hoverDay = DayAtX(x);
    m_zone = Zone::None;
    m_hotItem = nullptr;
    m_dragDropFlag = false;
    m_editDue = false;
    TRBTimeviewDay *d = m_hoverDay;
    if (!d)
        return;
    Qt::CursorShape cursor = Qt::ArrowCursor;
    // Items are tested before the working-hour lines, so an item lying over such a line gets the
    // drag.
    if (TRBTimeViewItem *item = ItemAt(d, x, y)) {
        m_hotItem = item;
        const TRBTVRect r = ItemRect(d, item);
        // An edge reacts within 3 pixels: with the top at 100, y from 97 to 103 counts. The start
        // edge is tested first and wins on a very low item. Whole-day items run sideways, so their
        // edges are compared by x.
        if (!item->AllDay() && std::abs(r.top - y) < 4 && (DragOptions & doItemStart)) {
            m_zone = Zone::ItemStart;
            cursor = Qt::SizeVerCursor;
        } else if (item->AllDay() && std::abs(r.left - x) < 4 && (DragOptions & doItemStart)) {
            m_zone = Zone::ItemStart;
            cursor = Qt::SizeHorCursor;
        } else if (!item->AllDay() && std::abs(r.bottom - y) < 4 && (DragOptions & doItemEnd)) {
            m_zone = Zone::ItemEnd;
            cursor = Qt::SizeVerCursor;
        } else if (item->AllDay() && std::abs(r.right - x) < 4 && (DragOptions & doItemEnd)) {
            m_zone = Zone::ItemEnd;
            cursor = Qt::SizeHorCursor;
        } else {
            m_zone = Zone::ItemBody;
        }
    } else if (d->WorkDay() && std::abs(TimeToY(1, d->BeginWork()) - y) < 4 && (DragOptions & doBeginWork)) {
        m_zone = Zone::BeginWork;
        cursor = Qt::SizeVerCursor;
    } else if (d->WorkDay() && std::abs(TimeToY(1, d->EndWork()) - y) < 4 && (DragOptions & doEndWork)) {
        m_zone = Zone::EndWork;
        cursor = Qt::SizeVerCursor;
    } else if (y > CaptionHeight && y <= CaptionHeight + TopSpaceHeight()) {
        m_zone = Zone::TopSpace;
    } else if (y > CaptionHeight) {
        m_zone = Zone::TimeArea;
    } else {
        return;
    }
    // A read-only view offers no edge to drag.
    if (ReadOnly && cursor != Qt::ArrowCursor) {
        cursor = Qt::ArrowCursor;
        // Whatever lies under the edge takes over, so a press there still selects the item, the
        // day or the time.
        m_zone = m_hotItem ? Zone::ItemBody
                           : (y <= CaptionHeight + TopSpaceHeight() ? Zone::TopSpace : Zone::TimeArea);
    }
    setCursor(cursor);
}

// Press, move, release.

void TRBTimeView::mousePressEvent(QMouseEvent *event)
{
    setFocus();
    // Stopped first, so that a delay left over from an earlier click cannot open an editor during
    // this press. The open edit is then accepted, whichever button was pressed.
    stopEditTimer();
    EndEdit(true);
    if (event->button() != Qt::LeftButton)
        return;
    m_buttonDown = true;
    const QPoint pos = event->position().toPoint();
    m_mouse = pos;
    // Classifies the pointer position anew, as items or scrolling may have changed since the last
    // move.
    hover(pos.x(), pos.y());
    press(pos.x(), pos.y());
}

void TRBTimeView::press(int x, int y)
{
    TRBTimeviewDay *d = m_hoverDay;
    if (!d)
        return;
    switch (m_zone) {
    case Zone::BeginWork:
        m_operation = Operation::BeginWorkDrag;
        m_pressDay = d;
        if (OnDragBeginWork)
            OnDragBeginWork(this, d, TRBTVDragMode::dmStart);
        return;
    case Zone::EndWork:
        m_operation = Operation::EndWorkDrag;
        m_pressDay = d;
        if (OnDragEndWork)
            OnDragEndWork(this, d, TRBTVDragMode::dmStart);
        return;
    case Zone::ItemStart:
    case Zone::ItemEnd: {
        const bool start = m_zone == Zone::ItemStart;
        // Selected item, time selection and whole-day selection exclude one another, so a branch
        // that starts one clears the other two.
        SetTimeSelection(-1, -1);
        SetAllDaySelection(-1, -1);
        setSelectedItem(m_hotItem);
        m_operation = start ? Operation::ItemStartDrag : Operation::ItemEndDrag;
        auto &event = start ? OnDragItemStart : OnDragItemEnd;
        if (event)
            event(this, m_hotItem, TRBTVDragMode::dmStart);
        return;
    }
    case Zone::ItemBody:
        if (!(Options & tvoItemsSelection))
            return;
        SetTimeSelection(-1, -1);
        SetAllDaySelection(-1, -1);
        setSelectedItem(m_hotItem);
        m_pressDay = d;
        m_operation = Operation::ItemPressed;
        m_editDue = false;
        m_pressPoint = QPoint(x, y);
        if (OnDragItem)
            OnDragItem(this, m_hotItem, TRBTVDragMode::dmStart);
        // If the button is released before the delay ends, the tick opens the editor. If it is
        // still held, the tick just sets m_editDue and the release decides.
        m_timers->start(EditTimerId, EditTimerMs, [this] { editTimerTick(); });
        return;
    case Zone::TopSpace:
        setSelectedItem(nullptr);
        SetTimeSelection(-1, -1);
        m_operation = Operation::AllDaySelecting;
        m_allDayAnchor = d->Date;
        // Starts with the pressed day alone; moves then extend the selection from the anchor.
        SetAllDaySelection(m_allDayAnchor, m_allDayAnchor);
        return;
    case Zone::TimeArea: {
        if (!(Options & tvoTimeSelection))
            return;
        setSelectedItem(nullptr);
        SetAllDaySelection(-1, -1);
        const double t = YToTime(y, m_selectResolution, false) + d->Date;
        // A plain click already selects one full step: a time of 10:00 with a resolution of 30
        // selects 10:00 to 10:30.
        SetTimeSelection(t, t + m_selectResolution * Minute);
        m_timeAnchor = t;
        m_operation = Operation::TimeSelecting;
        return;
    }
    case Zone::None:
        return;
    }
}

void TRBTimeView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    m_mouse = pos;
    if (m_operation == Operation::None) {
        hover(pos.x(), pos.y());
        return;
    }
    // Zone and hot item stay as they were at the press; a full hover would lose the item when the
    // pointer runs ahead of its edge.
    m_hoverDay = DayAtX(pos.x());
    moveWithOperation(pos.x(), pos.y());
}

void TRBTimeView::moveWithOperation(int x, int y)
{
    if (m_operation == Operation::ItemPressed) {
        // Horizontal and vertical travel are added, so with a drag distance of 10, 4 pixels across
        // and 6 down start the drag.
        const int distance = std::abs(x - m_pressPoint.x()) + std::abs(y - m_pressPoint.y());
        if (distance >= QApplication::startDragDistance() && !(m_drag && m_drag->dragging()) &&
            (DragOptions & doItem) && !ReadOnly && m_hotItem) {
            // Set before startDrag, because a blocking drag handles its scroll ticks and drag
            // events inside that call.
            m_operation = Operation::DragDropMove;
            m_editDue = false;
            stopEditTimer();
            if (!m_drag)
                setDragController(nullptr);
            m_dragObject = std::make_unique<TRBTimeViewItemDragObject>(m_hotItem);
            // Kept for DragOver, which puts the item back here when the pointer leaves the view.
            m_startBeforeMove = m_hotItem->StartTime();
            m_drag->startDrag(this, m_dragObject.get());
            if (!m_drag->dragging() && m_operation == Operation::DragDropMove) {
                // The toolkit's drag ran to its end and swallowed the release.
                m_buttonDown = false;
                release();
            }
        }
        return;
    }
    if (m_operation != Operation::DragDropMove)
        operationStep(x, y);
}

void TRBTimeView::operationStep(int x, int y)
{
    // In a read-only view only the two kinds of selecting go on. The scroll timer calls this too,
    // so the check covers its ticks.
    if (ReadOnly && m_operation != Operation::TimeSelecting && m_operation != Operation::AllDaySelecting)
        return;
    switch (m_operation) {
    case Operation::BeginWorkDrag:
        workEdgeStep(x, y, true);
        break;
    case Operation::EndWorkDrag:
        workEdgeStep(x, y, false);
        break;
    case Operation::ItemStartDrag:
        itemEdgeStep(x, y, true);
        break;
    case Operation::ItemEndDrag:
        itemEdgeStep(x, y, false);
        break;
    case Operation::TimeSelecting:
        timeSelectStep(x, y);
        break;
    case Operation::AllDaySelecting:
        allDaySelectStep(x, y);
        break;
    case Operation::DragDropMove:
        moveStep(x, y);
        break;
    default:
        break;
    }
}

void TRBTimeView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_buttonDown = false;
    m_mouse = event->position().toPoint();
    release();
}

void TRBTimeView::release()
{
    // Cleared before the callbacks run, so a handler finds the view idle and may start something
    // else.
    const Operation op = m_operation;
    m_operation = Operation::None;
    switch (op) {
    case Operation::BeginWorkDrag:
    case Operation::EndWorkDrag:
        HideDragHint();
        stopScrollTimer();
        if (auto &event = op == Operation::BeginWorkDrag ? OnDragBeginWork : OnDragEndWork; event)
            event(this, m_pressDay, TRBTVDragMode::dmEnd);
        break;
    case Operation::ItemStartDrag:
    case Operation::ItemEndDrag:
        HideDragHint();
        stopScrollTimer();
        if (auto &event = op == Operation::ItemStartDrag ? OnDragItemStart : OnDragItemEnd; event)
            event(this, m_hotItem, TRBTVDragMode::dmEnd);
        break;
    case Operation::ItemPressed:
    case Operation::DragDropMove: {
        // A press that became a drag counts as moved even though the drag is over by now; it
        // neither edits nor, by default, clicks.
        const bool moved = op == Operation::DragDropMove || dragRunning();
        if ((ItemClickOnDrag || !moved) && OnItemClick && m_selectedItem)
            OnItemClick(this, m_selectedItem);
        // True after a long press. After a short click the flag is still false and the running
        // timer opens the editor later.
        if (m_editDue && !moved)
            EditItem(m_selectedItem, m_pressDay);
        if (op == Operation::DragDropMove) {
            HideDragHint();
            stopScrollTimer();
        }
        break;
    }
    case Operation::TimeSelecting:
    case Operation::AllDaySelecting:
        HideDragHint();
        stopScrollTimer();
        break;
    case Operation::None:
        break;
    }
}

void TRBTimeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    setFocus();
    // The first press of the double click started the edit delay; without this the editor would
    // open after the handler has run.
    stopEditTimer();
    EndEdit(true);
    // Uses the zone and item found by the preceding press, as no new hover is done here.
    if (m_zone == Zone::ItemBody && m_hotItem) {
        if (OnItemDblClick)
            OnItemDblClick(this, m_hotItem);
    } else if (OnDblClick) {
        OnDblClick(this);
    }
    event->accept();
}

void TRBTimeView::editTimerTick()
{
    // The timer repeats, so it is stopped here to act once per press.
    stopEditTimer();
    // While the button is held the press can still become a drag, so no editor is opened yet.
    if (m_buttonDown && ClickToEdit)
        m_editDue = true;
    else if (!dragRunning() && ClickToEdit)
        EditItem(m_selectedItem, m_pressDay);
}

// Steps of the running operation.

void TRBTimeView::showHintFor(const std::function<void(QString &, int &)> &ask, int x, int y)
{
    QString hint;
    // The width used when the handler leaves it alone.
    int width = 100;
    ask(hint, width);
    ShowDragHint(x, y, hint, width);
}

void TRBTimeView::itemEdgeStep(int x, int y, bool startEdge)
{
    TRBTimeViewItem *item = m_hotItem;
    TRBTimeviewDay *d = m_hoverDay;
    if (!item || !d)
        return;
    // Scrolls before the pointer is turned into a time, so the time fits the new scroll position.
    AutoScroll(x, y);
    // During a drag the pointer may be outside the widget; the clamp keeps it on the nearest
    // usable row.
    y = std::clamp(y, CaptionHeight, clientHeight() - 1);
    const int T = CaptionHeight + TopSpaceHeight();
    const double snap = m_itemsSnap * Minute;
    const double min = m_minItemLength * Minute;
    double t;
    // Dragging an edge above the time area turns the item into a whole-day one, and coming back
    // down makes it timed again. The scrolling that AutoScroll may just have begun is pointless up
    // there.
    if (y < T) {
        stopScrollTimer();
        item->setAllDay(true);
        const bool other = DragOptions & (startEdge ? doItemEndToOtherDay : doItemStartToOtherDay);
        t = other ? d->Date : datePart(item->StartTime());
    } else {
        item->setAllDay(false);
        const bool other = DragOptions & (startEdge ? doItemStartToOtherDay : doItemEndToOtherDay);
        t = YToTime(y, m_dragResolution, true) + (other ? d->Date : datePart(item->StartTime()));
        // A start edge jumps to the ends of other items and an end edge to their starts, so
        // neighbours meet without a gap. With a snap of 15, an edge at 10:10 pulls 10:00 to 10:10.
        // The 1e-9 lets a distance of exactly 15 minutes pass despite rounding.
        if (Options & tvoSnapItemToItem)
            for (TRBTimeViewItem *o : d->Items) {
                if (o == item)
                    continue;
                const double edge = startEdge ? o->EndTime() : o->StartTime();
                if (std::abs(edge - t) <= snap + 1e-9)
                    t = edge;
            }
        // Comes after the items, so the working-hour line has the last word when both are near.
        if ((Options & tvoSnapItemToWorkingHours) && d->WorkDay()) {
            const double w = d->Date + (startEdge ? d->BeginWork() : d->EndWork());
            if (std::abs(w - t) <= snap + 1e-9)
                t = w;
        }
    }
    // The minimum length is applied after snapping and wins over it: with an end at 11:00 and a
    // minimum of 30, a start dragged to 10:45 becomes 10:30.
    if (startEdge) {
        if (item->EndTime() - t < min)
            t = item->EndTime() - min;
        item->setStartTime(t);
    } else {
        if (t - item->StartTime() < min)
            t = item->StartTime() + min;
        item->setEndTime(t);
    }
    auto &hintEvent = startEdge ? OnItemStartDragHint : OnItemEndDragHint;
    if ((HintsOptions & (startEdge ? hoItemStartDrag : hoItemEndDrag)) && hintEvent)
        showHintFor(
            [&](QString &h, int &w) { hintEvent(this, item, item->StartTime(), item->EndTime(), h, w); }, x,
            y);
    if (auto &event = startEdge ? OnDragItemStart : OnDragItemEnd; event)
        event(this, item, TRBTVDragMode::dmDrag);
}

void TRBTimeView::workEdgeStep(int x, int y, bool begin)
{
    TRBTimeviewDay *p = m_pressDay;
    if (!p)
        return;
    AutoScroll(x, y);
    y = std::clamp(y, CaptionHeight, clientHeight() - 1);
    // No date is added, because working hours are stored as times within the day.
    double t = YToTime(y, m_dragResolution, true);
    const double min = m_minWorkingHours * Minute;
    // The dragged line gives way and the other stays: with work ending at 17:00 and a minimum of
    // 30, the beginning stops at 16:30.
    if (begin) {
        if (p->EndWork() - t < min)
            t = p->EndWork() - min;
        p->setBeginWork(t);
    } else {
        if (t - p->BeginWork() < min)
            t = p->BeginWork() + min;
        p->setEndWork(t);
    }
    auto &hintEvent = begin ? OnBeginWorkDragHint : OnEndWorkDragHint;
    if ((HintsOptions & (begin ? hoBeginWorkDrag : hoEndWorkDrag)) && hintEvent)
        showHintFor([&](QString &h, int &w) { hintEvent(this, p->BeginWork(), p->EndWork(), p, h, w); }, x,
                    y);
    if (auto &event = begin ? OnDragBeginWork : OnDragEndWork; event)
        event(this, p, TRBTVDragMode::dmDrag);
}

void TRBTimeView::timeSelectStep(int x, int y)
{
    TRBTimeviewDay *d = m_hoverDay;
    if (!d)
        return;
    AutoScroll(x, y);
    // Without multiple-day selection the pointer's day is ignored and the selection stays on the
    // day where it began.
    const double base = (Options & tvoMutipleDaySelection) ? d->Date : datePart(m_timeAnchor);
    const double u = YToTime(y, m_selectResolution, false);
    const double s = base + u;
    const double step = m_selectResolution * Minute;
    // The step under the anchor stays selected in both directions. From 10:00 with a step of 30,
    // moving to 9:00 selects 9:00 to 10:30, and moving to 11:00 selects 10:00 to 11:30. At the end
    // of the day no step is added, so the selection stops at midnight.
    if (s <= m_timeAnchor)
        SetTimeSelection(s, m_timeAnchor + step);
    else if (u >= 1)
        SetTimeSelection(m_timeAnchor, s);
    else
        SetTimeSelection(m_timeAnchor, s + step);
    if ((HintsOptions & hoSelection) && OnSelectionHint)
        showHintFor([&](QString &h, int &w) { OnSelectionHint(this, m_selStart, m_selEnd, h, w); }, x, y);
}

void TRBTimeView::allDaySelectStep(int x, int y)
{
    TRBTimeviewDay *d = m_hoverDay;
    if (!d)
        return;
    const double base = (Options & tvoMutipleDaySelection) ? d->Date : m_allDayAnchor;
    // Ordered by date, so dragging back from day 105 to day 103 gives 103 to 105.
    SetAllDaySelection(std::min(base, m_allDayAnchor), std::max(base, m_allDayAnchor));
    if ((HintsOptions & hoAllDaySelection) && OnAllDaySelectionHint)
        showHintFor(
            [&](QString &h, int &w) { OnAllDaySelectionHint(this, m_allDayFirst, m_allDayLast, h, w); }, x,
            y);
}

void TRBTimeView::AutoScroll(int x, int y)
{
    Q_UNUSED(x);
    const int T = CaptionHeight + TopSpaceHeight();
    int direction = 0;
    // The reacting strips are half a mark high. With marks of 20, a client height of 400 and the
    // time area starting at 22, y above 390 scrolls down and y below 32 scrolls up.
    if (y > clientHeight() - m_markHeight / 2)
        direction = 1;
    else if (y < T + m_markHeight / 2)
        direction = -1;
    if (direction == 0) {
        stopScrollTimer();
        return;
    }
    m_scrollDirection = direction;
    // The first step is taken at once and the timer does the rest. While it runs, further moves
    // just update the direction.
    if (!m_timers->running(ScrollTimerId)) {
        scrollBy(direction * m_markHeight);
        m_timers->start(ScrollTimerId, ScrollTimerMs, [this] { scrollTimerTick(); });
    }
}

void TRBTimeView::scrollTimerTick()
{
    if (m_scrollDirection == 0) {
        stopScrollTimer();
        return;
    }
    scrollBy(m_scrollDirection * m_markHeight);
    // Repeats the operation at the last pointer position, so an edge or selection follows the
    // times scrolling under a pointer that stands still.
    operationStep(m_mouse.x(), m_mouse.y());
}

// Drag and drop.

void TRBTimeView::moveStep(int x, int y)
{
    TRBTimeViewItem *h = m_hotItem;
    if (!h || ReadOnly)
        return;
    // Whole-day items lie above the time area, so scrolling would not help to place them.
    if (!h->AllDay())
        AutoScroll(x, y);
    // Taken at 10:30, an item starting at 10:00 has an offset of minus 30 minutes; with the
    // pointer at 14:30 it starts at 14:00.
    double t = YToTime(y, m_dragResolution, true) + m_grabOffset;
    if (DragOptions & doItemToOtherDay) {
        if (TRBTimeviewDay *d = DayAtX(x))
            t += d->Date;
    } else {
        // Keeps the item within its own day: a 6-hour item, 0.25 days long, can start no later
        // than 0.75, which is 18:00. One longer than a day starts at 0.
        t = std::clamp(t, 0.0, std::max(0.0, 1 - h->Duration())) + datePart(h->StartTime());
    }
    const int T = CaptionHeight + TopSpaceHeight();
    if (y > T) {
        if (h->AllDay()) {
            bool can = true;
            if (OnDragItemFromAllDay)
                OnDragItemFromAllDay(this, h, can);
            if (can)
                h->setAllDay(false);
        }
    } else if (!h->AllDay()) {
        bool can = true;
        if (OnDragItemToAllDay)
            OnDragItemToAllDay(this, h, can);
        if (can) {
            h->setAllDay(true);
            // AutoScroll may have started the timer above while the item was still timed. Later
            // moves skip AutoScroll for a whole-day item, so nothing in them would stop it.
            stopScrollTimer();
        }
    }
    h->MoveTo(t);
    // The hint is asked for 16 pixels lower than in the other drags, on top of the distance the
    // hint window adds itself.
    if ((HintsOptions & hoItemDrag) && OnItemDragHint)
        showHintFor([&](QString &s, int &w) { OnItemDragHint(this, h, h->StartTime(), h->EndTime(), s, w); },
                    x, y + 16);
    if (OnDragItem)
        OnDragItem(this, h, TRBTVDragMode::dmDrag);
}

void TRBTimeView::DragOver(TRBTimeViewItemDragObject *source, int x, int y, TRBTVDragState state)
{
    if (!source || !source->Item)
        return;
    m_mouse = QPoint(x, y);
    TRBTimeviewDay *d = DayAtX(x);
    TRBTimeViewItem *g = source->Item;
    const bool inside = x >= 0 && y >= 0 && x < clientWidth() && y < clientHeight();
    switch (state) {
    case TRBTVDragState::dsDragEnter:
        // An item that is not the hot one comes from elsewhere, so this view adds a copy and moves
        // that from now on.
        if (g != m_hotItem) {
            if (ReadOnly || !d)
                return;
            m_dragDropFlag = true;
            m_foreignCopy = true;
            m_editDue = false;
            stopEditTimer();
            // Keeps the time of day and takes the date under the pointer: 45000.375 entering over
            // day 45010 becomes 45010.375.
            const double start = d->Date + (g->StartTime() - datePart(g->StartTime()));
            TRBTimeViewItem *copy = m_items->Add(g->Text(), g->AllDay(), start, start + g->Duration());
            m_hotItem = copy;
            setSelectedItem(copy);
            m_grabOffset = 0;
            m_grabPending = false;
            copy->Dragging = true;
        } else {
            // Measured once per drag. The date subtracted here is the one moveStep adds back, so
            // both must test the same option.
            if (m_grabPending && d) {
                m_grabOffset = g->StartTime() - YToTime(y, m_dragResolution, true) -
                               ((DragOptions & doItemToOtherDay) ? d->Date : datePart(g->StartTime()));
                m_grabPending = false;
            }
            g->Dragging = true;
            update();
        }
        return;
    case TRBTVDragState::dsDragMove:
        m_hoverDay = d;
        moveStep(x, y);
        return;
    case TRBTVDragState::dsDragLeave:
        stopScrollTimer();
        if (!m_hotItem)
            return;
        if (m_foreignCopy) {
            // The pointer has really left, so the copy goes away. The pointers and flags are reset
            // before the deletion, so callbacks from it do not find the dying item as the hot one.
            if (!inside) {
                TRBTimeViewItem *copy = m_hotItem;
                m_hotItem = nullptr;
                m_foreignCopy = false;
                m_dragDropFlag = false;
                m_items->Delete(copy);
            } else {
                m_hotItem->Dragging = false;
                LayoutDays();
            }
            return;
        }
        m_hotItem->Dragging = false;
        HideDragHint();
        // A leave with the pointer still inside keeps the item where it was dragged; outside, it
        // returns to its start from before the drag.
        if (inside) {
            LayoutDays();
            update();
        } else {
            m_hotItem->MoveTo(m_startBeforeMove);
        }
        return;
    }
}

// The position is not needed, as the last move has already placed the item. The drag marks are
// cleared before the handler and the new layout see the item.
void TRBTimeView::DragDrop(TRBTimeViewItemDragObject *source, int, int)
{
    if (!source)
        return;
    HideDragHint();
    stopScrollTimer();
    if (m_hotItem)
        m_hotItem->Dragging = false;
    m_dragDropFlag = false;
    m_foreignCopy = false;
    if (OnDragItem && m_hotItem)
        OnDragItem(this, m_hotItem, TRBTVDragMode::dmEnd);
    LayoutDays();
    update();
    // The next drag has to measure its own grip.
    m_grabPending = true;
}

void TRBTimeView::dragEnterEvent(QDragEnterEvent *event)
{
    // A null drag object means that no item drag of this process is running, so the event is left
    // unaccepted.
    if (!g_dragObject || !event->mimeData()->hasFormat(ItemMimeType))
        return;
    event->acceptProposedAction();
    const QPoint pos = event->position().toPoint();
    DragOver(g_dragObject, pos.x(), pos.y(), TRBTVDragState::dsDragEnter);
}

void TRBTimeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!g_dragObject)
        return;
    event->acceptProposedAction();
    const QPoint pos = event->position().toPoint();
    DragOver(g_dragObject, pos.x(), pos.y(), TRBTVDragState::dsDragMove);
}

void TRBTimeView::dragLeaveEvent(QDragLeaveEvent *)
{
    if (!g_dragObject)
        return;
    // The leave event carries no position, so the cursor is asked, and DragOver uses it to tell
    // inside from outside.
    const QPoint pos = mapFromGlobal(QCursor::pos());
    DragOver(g_dragObject, pos.x(), pos.y(), TRBTVDragState::dsDragLeave);
}

void TRBTimeView::dropEvent(QDropEvent *event)
{
    if (!g_dragObject)
        return;
    event->acceptProposedAction();
    const QPoint pos = event->position().toPoint();
    DragDrop(g_dragObject, pos.x(), pos.y());
}

// Hints.

void TRBTimeView::ShowDragHint(int x, int y, const QString &hint, int hintWidth)
{
    // Created on first use as a child of the view and reused for the following moves, until
    // HideDragHint deletes it.
    if (!m_hint)
        m_hint = new TRBTimeViewHintWindow(this);
    m_hint->showAt(mapToGlobal(QPoint(x, y)), hint, hintWidth);
}

void TRBTimeView::HideDragHint()
{
    delete m_hint;
    m_hint = nullptr;
}

// Editing.

bool TRBTimeView::CanEditItem(TRBTimeViewItem *item)
{
    // Editing is allowed unless the handler says no. ReadOnly is checked by EditItem, not here.
    bool can = true;
    if (OnEditingItem)
        OnEditingItem(this, item, can);
    return can;
}

void TRBTimeView::ScrollItemIntoView(TRBTimeViewItem *item, TRBTimeviewDay *day)
{
    if (!item || !day || item->AllDay())
        return;
    const TRBTVRect r = ItemRect(day, item);
    const int T = CaptionHeight + TopSpaceHeight();
    // Scrolls just far enough: an item hidden above comes down to the top of the time area, and
    // one reaching below comes up to the bottom. One taller than the client is aligned by its top,
    // so its beginning shows.
    if (r.top < T)
        scrollBy(-(T - r.top));
    else if (r.bottom > clientHeight())
        scrollBy(r.height() > clientHeight() ? r.top - T : r.bottom - clientHeight());
}

bool TRBTimeView::EditItem(TRBTimeViewItem *item, TRBTimeviewDay *day)
{
    // Accepts the edit in progress, so two editors are not open at once.
    EndEdit(true);
    if (!item || item == m_editingItem || ReadOnly || !CanEditItem(item))
        return false;
    // Has to come before ItemRect below, since scrolling moves the item.
    ScrollItemIntoView(item, day);
    m_editingItem = item;
    m_editor = new TRBTVEditor(this, item->AllDay());
    m_editor->setColor(item->AllDay() ? AllDayItemSelectionColor : item->Color());
    QRect e = ItemRect(day, item).toQRect();
    // A timed item may be partly scrolled away; the editor is cut to the visible time area so that
    // it does not cover the caption or the top space.
    if (!item->AllDay()) {
        const int T = CaptionHeight + TopSpaceHeight();
        if (e.top() < T)
            e.setTop(T);
        if (e.bottom() > clientHeight() - 1)
            e.setBottom(clientHeight() - 1);
    }
    if (CustomEditing && OnGetEditRect)
        OnGetEditRect(this, day, item, e);
    m_editor->setGeometry(e);
    m_editor->setPlainText(item->Text());
    m_editor->show();
    m_editor->setFocus();
    m_editing = true;
    return true;
}

void TRBTimeView::EndEdit(bool accept)
{
    m_editing = false;
    TRBTimeViewItem *item = m_editingItem;
    // Cleared before handlers run or focus moves, so a nested call finds nothing left to end.
    m_editingItem = nullptr;
    if (!m_editor)
        return;
    QString text = m_editor->toPlainText();
    m_editor->hide();
    // Deferred, because the call may come while the editor is still handling an event.
    m_editor->deleteLater();
    m_editor = nullptr;
    if (!item)
        return;
    if (accept) {
        if (OnEditedItem)
            OnEditedItem(this, item, text);
        item->setText(text);
        // Once accepted, the item counts as an ordinary one, and cancelling a later edit no longer
        // deletes it.
        item->CreatedOnType = false;
    } else if (item->CreatedOnType) {
        m_discarding = true;
        // Cancelling the first edit of an item made by typing removes the item. Others just keep
        // their old text.
        m_items->Delete(item);
        m_discarding = false;
    }
    setFocus();
}

void TRBTimeView::postEndEdit(bool accept)
{
    // Queued, so the editor's key handler returns before the editor is closed. If the edit has
    // ended by then, EndEdit finds no editor and does nothing more.
    QMetaObject::invokeMethod(
        this, [this, accept] { EndEdit(accept); }, Qt::QueuedConnection);
}

// Creating by typing.

void TRBTimeView::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    // Keys without text, such as the arrows, go to the base class.
    if (text.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    QChar c = text.front();
    // The handler gets the character by reference, and what it leaves there is passed on.
    if (OnKeyPress)
        OnKeyPress(this, c);
    typeCharacter(c);
}

void TRBTimeView::typeCharacter(QChar c)
{
    // Control characters (Esc, Enter, Ctrl+Enter, Backspace, Tab) create nothing.
    if (m_editing || !CreateOnType || ReadOnly || c.isNull() || c.unicode() < 32)
        return;
    double start, end;
    bool allDay;
    // Something must be selected to say where the new item goes. A time selection is looked at
    // first, and without either kind nothing is created.
    if (m_selStart != -1 && m_selEnd != -1) {
        start = m_selStart;
        end = m_selEnd;
        allDay = false;
    } else if (m_allDayFirst != -1 && m_allDayLast != -1) {
        start = m_allDayFirst;
        end = m_allDayLast + 1;
        allDay = true;
    } else {
        return;
    }
    bool allow = true;
    if (OnCreateOnType)
        OnCreateOnType(this, start, end, allDay, allow);
    if (!allow)
        return;
    // The handler may have changed the times, and those values are used. The selection is cleared
    // once the item has taken its place.
    TRBTimeViewItem *item = m_items->Add(QString(), allDay, start, end);
    if (allDay)
        SetAllDaySelection(-1, -1);
    else
        SetTimeSelection(-1, -1);
    // Set before the editor opens, so that Escape can tell this item from an existing one.
    item->CreatedOnType = true;
    if (OnCreatedOnType)
        OnCreatedOnType(this, item);
    if (EditItem(item, DayOfDate(datePart(start))) && m_editor) {
        // The key that created the item becomes its first letter, and the cursor goes behind it so
        // that typing continues from there.
        m_editor->setPlainText(QString(c));
        m_editor->moveCursor(QTextCursor::End);
    }
}
