/*
 * Keeps schedule items, the day columns that list them and the view in step, and turns a
 * collection into bytes and back. A change to an item's times or all-day state goes through
 * timesChanged, which corrects the day lists before the view hears of it. Removal runs through
 * Delete, so the view and the day lists let go of an item before it is freed. ReadData parses
 * every record into plain structs before it touches the collection, and Assign copies by way of
 * the same bytes.
 */
#include "RBTimeViewItems.h"

#include "AnsiCodePage.h"
#include "RBTimeView.h"

#include <QtEndian>

#include <cstring>

using namespace Qt::StringLiterals;

// Items.

TRBTimeViewItem::~TRBTimeViewItem() = default;

TRBTimeView *TRBTimeViewItem::view() const
{
    return m_owner->view();
}

void TRBTimeViewItem::repaint() const
{
    if (view())
        view()->repaintView();
}

// The day lists come first, so they already match the new times when itemsChanged reaches the
// view.
void TRBTimeViewItem::timesChanged()
{
    m_owner->UpdateDays(this);
    if (view())
        view()->itemsChanged();
}

void TRBTimeViewItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    repaint();
}

// Start stays strictly before end, and a value that breaks this is silently ignored. Moving
// 08:00-10:00 to 11:00-12:00 start first fails, since 11:00 is not before 10:00; SetTimes checks
// the new pair together.
void TRBTimeViewItem::setStartTime(TDateTimeValue value)
{
    if (value == m_start || value >= m_end)
        return;
    m_start = value;
    timesChanged();
}

void TRBTimeViewItem::setEndTime(TDateTimeValue value)
{
    if (value == m_end || value <= m_start)
        return;
    m_end = value;
    timesChanged();
}

void TRBTimeViewItem::SetTimes(TDateTimeValue start, TDateTimeValue end)
{
    if ((start == m_start && end == m_end) || start >= end)
        return;
    m_start = start;
    m_end = end;
    timesChanged();
}

// The end is worked out before SetTimes changes anything, so the length stays: 08:00-10:00 moved
// to 09:00 ends at 11:00.
void TRBTimeViewItem::MoveTo(TDateTimeValue start)
{
    if (start != m_start)
        SetTimes(start, start + Duration());
}

void TRBTimeViewItem::setColor(int color)
{
    if (color == m_color)
        return;
    m_color = color;
    if (view())
        view()->itemColorChanged(this);
    repaint();
}

void TRBTimeViewItem::setAllDay(bool on)
{
    if (on == m_allDay)
        return;
    m_allDay = on;
    timesChanged();
}

void TRBTimeViewItem::setAllDayColor(int color)
{
    if (color == m_allDayColor)
        return;
    m_allDayColor = color;
    repaint();
}

void TRBTimeViewItem::setReminder(bool on)
{
    if (on == m_reminder)
        return;
    m_reminder = on;
    repaint();
}

void TRBTimeViewItem::setPrivate(bool on)
{
    if (on == m_private)
        return;
    m_private = on;
    repaint();
}

bool TRBTimeViewItem::Selected() const
{
    return view() && view()->SelectedItem() == this;
}

// Searches the view's columns from index 0 up, so an item that began before the first column
// yields that column, not its real start day. Null without a view or when no column overlaps the
// item.
TRBTimeviewDay *TRBTimeViewItem::FirstDay() const
{
    TRBTimeView *v = view();
    for (int i = 0; v && i < v->DaysCount(); ++i)
        if (IsInDay(v->Days(i)->Date))
            return v->Days(i);
    return nullptr;
}

TRBTimeviewDay *TRBTimeViewItem::LastDay() const
{
    TRBTimeView *v = view();
    for (int i = v ? v->DaysCount() - 1 : -1; i >= 0; --i)
        if (IsInDay(v->Days(i)->Date))
            return v->Days(i);
    return nullptr;
}

// Copies values only; the owner and the layout and drag fields stay. Direct writes give one
// notification at the end and let start and end change together, with no half-way pair to be
// refused.
void TRBTimeViewItem::Assign(const TRBTimeViewItem &source)
{
    m_text = source.m_text;
    m_start = source.m_start;
    m_end = source.m_end;
    m_color = source.m_color;
    m_fontColor = source.m_fontColor;
    m_allDay = source.m_allDay;
    m_allDayColor = source.m_allDayColor;
    m_reminder = source.m_reminder;
    m_private = source.m_private;
    m_tag = source.m_tag;
    m_extraFlag = source.m_extraFlag;
    m_extraText = source.m_extraText;
    m_extraValue = source.m_extraValue;
    timesChanged();
}

bool TRBTimeViewItem::SameAs(const TRBTimeViewItem &other) const
{
    return m_text == other.m_text && m_tag == other.m_tag && m_color == other.m_color &&
           m_start == other.m_start && m_end == other.m_end && m_allDay == other.m_allDay &&
           m_reminder == other.m_reminder;
}

// The collection.

TRBTimeViewItems::~TRBTimeViewItems()
{
    // Goes through Delete rather than letting the vector free the items, so the view is told of
    // each and the day lists drop their pointers. A view that is set must still have usable days
    // at this point.
    while (!m_items.empty())
        Delete(m_items.front().get());
}

int TRBTimeViewItems::indexOf(const TRBTimeViewItem *item) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return int(i);
    return -1;
}

TRBTimeViewItem *TRBTimeViewItems::Add(const QString &text, bool allDay, TDateTimeValue start,
                                       TDateTimeValue end, int tag)
{
    if (start < 0 || end < 0)
        throw ETimeViewError("Invalid time range");
    m_items.push_back(std::unique_ptr<TRBTimeViewItem>(new TRBTimeViewItem(this)));
    TRBTimeViewItem *item = m_items.back().get();
    item->m_text = text;
    // Written directly because setStartTime would compare with the default end of 10:00 and refuse
    // a start at 11:00.
    item->m_start = start;
    item->m_end = end;
    item->m_allDay = allDay;
    item->m_tag = tag;
    item->timesChanged();
    return item;
}

void TRBTimeViewItems::Delete(TRBTimeViewItem *item)
{
    const int index = indexOf(item);
    if (index < 0)
        return;
    // The order matters: the view is told while the item is still whole, then the raw pointers
    // leave the day lists, then the erase frees the item, and itemsChanged comes when neither
    // m_items nor a day names it.
    if (m_view)
        m_view->itemDestroying(item);
    if (m_view) {
        for (int d = 0; d < m_view->DaysCount(); ++d)
            std::erase(m_view->Days(d)->Items, item);
    }
    m_items.erase(m_items.begin() + index);
    if (m_view)
        m_view->itemsChanged();
}

void TRBTimeViewItems::EndUpdate()
{
    // Only the step from 1 to 0 notifies the view; a surplus EndUpdate leaves the counter at 0 and
    // does nothing.
    if (m_updateCount > 0 && --m_updateCount == 0 && m_view)
        m_view->itemsChanged();
}

void TRBTimeViewItems::Clear()
{
    // Called from ReadData, the counter goes 1, 2, 1 here, so only the outer EndUpdate notifies
    // after the refill.
    BeginUpdate();
    while (!m_items.empty())
        Delete(m_items.front().get());
    EndUpdate();
}

// Adds or removes the item in each day as its times require. The lookup before push_back prevents
// double entries, so repeated calls change nothing.
void TRBTimeViewItems::UpdateDays(TRBTimeViewItem *item)
{
    if (!m_view)
        return;
    for (int d = 0; d < m_view->DaysCount(); ++d) {
        auto &list = m_view->Days(d)->Items;
        const bool listed = std::find(list.begin(), list.end(), item) != list.end();
        const bool inDay = item->IsInDay(m_view->Days(d)->Date);
        if (inDay && !listed)
            list.push_back(item);
        else if (!inDay && listed)
            std::erase(list, item);
    }
}

void TRBTimeViewItems::UpdateDays()
{
    for (auto &item : m_items)
        UpdateDays(item.get());
}

void TRBTimeViewItems::Assign(const TRBTimeViewItems &source)
{
    BeginUpdate();
    try {
        // The bytes are complete before ReadData clears anything, so a collection can also be
        // assigned to itself.
        ReadData(source.WriteData());
    } catch (...) {
        // Without this the counter would stay raised after a failure and day columns would no
        // longer invalidate themselves.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

bool TRBTimeViewItems::DataStored(const TRBTimeViewItems *ancestor) const
{
    if (!ancestor)
        return Count() > 0;
    if (ancestor->Count() != Count())
        return true;
    for (int i = 0; i < Count(); ++i)
        if (!Items(i)->SameAs(*ancestor->Items(i)))
            return true;
    return false;
}

// The stream: little-endian, texts in the ANSI code page without terminators.

namespace {

constexpr qint32 StreamVersion = 110;

void putInt(QByteArray &out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putDouble(QByteArray &out, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToLittleEndian(bits, b);
    out.append(b, 8);
}

void putText(QByteArray &out, const QString &text)
{
    // The prefix counts encoded bytes, not QString characters, so it is taken after the
    // conversion; Reader::text relies on that.
    const QByteArray bytes = morvane::db::toAnsi(text);
    putInt(out, qint32(bytes.size()));
    out.append(bytes);
}

struct StreamRecord
{
    QString text, extraText;
    double start = 0, end = 0;
    qint32 color = 0, fontColor = 0, allDayColor = 0, tag = 0, extraValue = 0;
    bool allDay = false, reminder = false, isPrivate = false, hasExtraValue = false;
    quint8 extraFlag = 0;
};

// A read cursor that checks the remaining length before each access. It keeps a reference, so the
// byte array must outlive it.
class Reader
{
public:
    explicit Reader(const QByteArray &data) : m_data(data) {}
    qsizetype left() const { return m_data.size() - m_pos; }
    void need(qsizetype n) const
    {
        // A length read from the stream can be negative, which left() < n alone would let through.
        if (n < 0 || left() < n)
            throw ETimeViewError("The schedule data is damaged: it ends before its last item");
    }
    qint32 int32()
    {
        need(4);
        const qint32 v = qFromLittleEndian<qint32>(m_data.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    quint8 byte()
    {
        need(1);
        return quint8(m_data[m_pos++]);
    }
    bool flag() { return byte() != 0; }
    double dbl()
    {
        need(8);
        const quint64 bits = qFromLittleEndian<quint64>(m_data.constData() + m_pos);
        m_pos += 8;
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    QString text()
    {
        const qint32 n = int32();
        need(n);
        const QString s = morvane::db::fromAnsi(QByteArrayView(m_data.constData() + m_pos, n));
        m_pos += n;
        return s;
    }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray TRBTimeViewItems::WriteData() const
{
    QByteArray out;
    putInt(out, StreamVersion);
    putInt(out, qint32(m_items.size()));
    for (const auto &item : m_items) {
        // Each record carries its own version because ReadData decides per record whether an extra
        // value follows. An item takes 52 bytes plus its two texts; an empty collection is just
        // the 8 header bytes.
        putInt(out, StreamVersion);
        putText(out, item->m_text);
        putDouble(out, item->m_start);
        putDouble(out, item->m_end);
        putInt(out, item->m_color);
        putInt(out, item->m_fontColor);
        out.append(char(item->m_allDay ? 1 : 0));
        putInt(out, item->m_allDayColor);
        out.append(char(item->m_reminder ? 1 : 0));
        out.append(char(item->m_private ? 1 : 0));
        putInt(out, item->m_tag);
        out.append(char(item->m_extraFlag));
        putText(out, item->m_extraText);
        putInt(out, item->m_extraValue);
    }
    return out;
}

void TRBTimeViewItems::ReadData(const QByteArray &data)
{
    Reader in(data);
    in.int32();
    const qint32 count = in.int32();
    // The smallest record is 48 bytes (no texts, no extra value).
    if (count < 0 || count > in.left() / 48)
        throw ETimeViewError("The schedule data is damaged: its item count does not fit its length");
    // The check above bounds this allocation by the data really present: with 100 bytes left, 100
    // / 48 admits at most 2 records.
    std::vector<StreamRecord> records{std::size_t(count)};
    for (StreamRecord &r : records) {
        const qint32 version = in.int32();
        r.text = in.text();
        r.start = in.dbl();
        r.end = in.dbl();
        r.color = in.int32();
        r.fontColor = in.int32();
        r.allDay = in.flag();
        r.allDayColor = in.int32();
        r.reminder = in.flag();
        r.isPrivate = in.flag();
        r.tag = in.int32();
        r.extraFlag = in.byte();
        r.extraText = in.text();
        // A record of another version ends after its extra text, and its extra value stays 0.
        r.hasExtraValue = version == StreamVersion;
        if (r.hasExtraValue)
            r.extraValue = in.int32();
        // Tested here because the second loop writes the times past Add's own check, and because
        // the old items are still in place.
        if (r.start < 0 || r.end < 0)
            throw ETimeViewError("Invalid time range");
    }
    BeginUpdate();
    Clear();
    for (const StreamRecord &r : records) {
        TRBTimeViewItem *item = Add(QString(), false, 0, 0, 0);
        item->m_text = r.text;
        item->m_start = r.start;
        item->m_end = r.end;
        item->m_color = r.color;
        item->m_fontColor = r.fontColor;
        item->m_allDay = r.allDay;
        item->m_allDayColor = r.allDayColor;
        item->m_reminder = r.reminder;
        item->m_private = r.isPrivate;
        item->m_tag = r.tag;
        item->m_extraFlag = r.extraFlag;
        item->m_extraText = r.extraText;
        item->m_extraValue = r.extraValue;
        // Add placed the item by its temporary times 0 to 0, so the day lists need correcting once
        // the real times are in.
        UpdateDays(item);
    }
    EndUpdate();
}

// Day columns.

void TRBTimeviewDay::invalidate() const
{
    // Silent during a batch, when the outermost EndUpdate calls itemsChanged instead.
    if (m_view && m_view->Items().UpdateCount() == 0)
        m_view->update(QRect(Left, 0, Width, m_view->clientHeight()));
}

void TRBTimeviewDay::setWorkDay(bool on)
{
    if (on == m_workDay)
        return;
    m_workDay = on;
    invalidate();
}

void TRBTimeviewDay::setBeginWork(TDateTimeValue value)
{
    // Begin stays strictly before end, so order matters: to go from 08:00-17:30 to 18:00-20:00,
    // set the end first, or 18:00 is refused. The handler runs after the new value is stored.
    if (value == m_beginWork || value >= m_endWork)
        return;
    m_beginWork = value;
    invalidate();
    if (m_view && m_view->OnChangeBeginWork)
        m_view->OnChangeBeginWork(m_view, this);
}

void TRBTimeviewDay::setEndWork(TDateTimeValue value)
{
    if (value == m_endWork || value <= m_beginWork)
        return;
    m_endWork = value;
    invalidate();
    if (m_view && m_view->OnChangeEndWork)
        m_view->OnChangeEndWork(m_view, this);
}
