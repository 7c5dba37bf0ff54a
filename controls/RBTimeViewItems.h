/*
 * Declares schedule items, the collection that owns them and the day columns that point to them.
 * Items are created by the collection's Add and reach the view through their owner. Times are
 * fractions of a day counted in days, so 8.0 / 24 is 08:00. Days and the drag object hold plain
 * pointers, which are valid only until the item is deleted.
 */
#pragma once

#include "Error.h"

// The data of the day-schedule view: items, their collection with its byte stream, day columns.

#include "RBTimeViewTypes.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

class TRBTimeViewItems;

class ETimeViewError : public morvane::Error
{
public:
    using Error::Error;
};

// One entry of the schedule. Setters that affect the display notify the view themselves, and the
// time setters also keep the day lists current, so outside code should change values through them.
class TRBTimeViewItem
{
public:
    ~TRBTimeViewItem();
    // Days refer to an item by its address, so a copy would be a stranger to them; Assign
    // transfers the values instead.
    TRBTimeViewItem(const TRBTimeViewItem &) = delete;
    TRBTimeViewItem &operator=(const TRBTimeViewItem &) = delete;

    TRBTimeView *view() const;

    QString Text() const { return m_text; }
    void setText(const QString &text);
    TDateTimeValue StartTime() const { return m_start; }
    void setStartTime(TDateTimeValue value);
    TDateTimeValue EndTime() const { return m_end; }
    void setEndTime(TDateTimeValue value);
    void SetTimes(TDateTimeValue start, TDateTimeValue end);
    void MoveTo(TDateTimeValue start);
    TDateTimeValue Duration() const { return m_end - m_start; }
    int Color() const { return m_color; }
    void setColor(int color);
    int FontColor() const { return m_fontColor; }
    void setFontColor(int color) { m_fontColor = color; }
    bool AllDay() const { return m_allDay; }
    void setAllDay(bool on);
    int AllDayColor() const { return m_allDayColor; }
    void setAllDayColor(int color);
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool Reminder() const { return m_reminder; }
    void setReminder(bool on);
    bool Private() const { return m_private; }
    void setPrivate(bool on);
    QString ExtraText() const { return m_extraText; }
    void setExtraText(const QString &text) { m_extraText = text; }
    quint8 ExtraFlag() const { return m_extraFlag; }
    void setExtraFlag(quint8 flag) { m_extraFlag = flag; }
    int ExtraValue() const { return m_extraValue; }
    void setExtraValue(int value) { m_extraValue = value; }
    bool Selected() const;

    // Tests overlap with the day from date to date + 1, both ends exclusive. An item from 10.5 to
    // 11.0 is in day 10 (11 > 10.5 and 10 < 11) but not in day 11, since 11 < 11 fails: ending at
    // midnight does not reach into the next day.
    bool IsInDay(TDateTimeValue date) const { return date + 1 > m_start && date < m_end; }
    TRBTimeviewDay *FirstDay() const;
    TRBTimeviewDay *LastDay() const;
    void Assign(const TRBTimeViewItem &source);
    bool SameAs(const TRBTimeViewItem &other) const;

    // Layout and drag state, never streamed.
    bool Dragging = false;
    bool CreatedOnType = false;
    int AllDayRow = -1;
    std::array<int, 35> Columns{};

private:
    friend class TRBTimeViewItems;
    // Private so that items come into being only inside the collection, which stores and owns
    // them.
    explicit TRBTimeViewItem(TRBTimeViewItems *owner) : m_owner(owner) {}
    void timesChanged();
    void repaint() const;

    // Not owned and used without a null check; the collection owns the item and so outlives it.
    TRBTimeViewItems *m_owner;
    QString m_text;
    TDateTimeValue m_start = 8.0 / 24;
    TDateTimeValue m_end = 10.0 / 24;
    int m_color = rbtv::clWindow;
    int m_fontColor = -1;
    bool m_allDay = false;
    int m_allDayColor = rbtv::clBtnFace;
    int m_tag = 0;
    bool m_reminder = false;
    bool m_private = false;
    QString m_extraText;
    quint8 m_extraFlag = 0;
    int m_extraValue = 0;
};

class TRBTimeViewItems
{
public:
    explicit TRBTimeViewItems(TRBTimeView *view) : m_view(view) {}
    ~TRBTimeViewItems();
    TRBTimeViewItems(const TRBTimeViewItems &) = delete;
    TRBTimeViewItems &operator=(const TRBTimeViewItems &) = delete;

    TRBTimeView *view() const { return m_view; }

    // Throws ETimeViewError "Invalid time range" for a negative start or end.
    TRBTimeViewItem *Add(const QString &text, bool allDay, TDateTimeValue start, TDateTimeValue end,
                         int tag = 0);
    int Count() const { return int(m_items.size()); }
    // Throws std::out_of_range for a bad index; a negative one becomes a huge unsigned value and
    // is caught too.
    TRBTimeViewItem *Items(int index) const { return m_items.at(std::size_t(index)).get(); }
    TRBTimeViewItem *First() const { return m_items.empty() ? nullptr : m_items.front().get(); }
    int indexOf(const TRBTimeViewItem *item) const;
    // Destroys one item: closes its editor, clears the selection, fires the deletion event.
    void Delete(TRBTimeViewItem *item);

    // Calls nest, and each needs its EndUpdate, also when an exception leaves the block.
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }
    void Clear();
    // Needed when the set of days or their dates change, as a new day starts with an empty list.
    void UpdateDays();
    void UpdateDays(TRBTimeViewItem *item);
    void Assign(const TRBTimeViewItems &source);

    QByteArray WriteData() const;
    // Checks the whole stream first: a short or damaged one throws ETimeViewError and the items
    // stay as they were.
    void ReadData(const QByteArray &data);
    // Whether "Data" is written: without an ancestor when there are items, else when they differ.
    bool DataStored(const TRBTimeViewItems *ancestor = nullptr) const;

private:
    // May be null: the collection then works as plain data, with no day lists and no
    // notifications.
    TRBTimeView *m_view;
    // Held by pointer so that an item's address survives growth of the vector; the day lists
    // depend on it.
    std::vector<std::unique_ptr<TRBTimeViewItem>> m_items;
    int m_updateCount = 0;
};

// One column of the view: a date, its position, its working hours and the items that overlap it.
class TRBTimeviewDay
{
public:
    TRBTimeviewDay(TRBTimeView *view, TDateTimeValue date) : m_view(view), Date(date) {}

    TRBTimeView *view() const { return m_view; }
    bool WorkDay() const { return m_workDay; }
    void setWorkDay(bool on);
    TDateTimeValue BeginWork() const { return m_beginWork; }
    void setBeginWork(TDateTimeValue value);
    TDateTimeValue EndWork() const { return m_endWork; }
    void setEndWork(TDateTimeValue value);
    void invalidate() const;

private:
    TRBTimeView *m_view;

public:
    TDateTimeValue Date;
    int Left = 0;
    int Width = 0;
    // Not owned. UpdateDays fills it in the order items are found to overlap, not by time, and
    // Delete removes an item from it before freeing it.
    std::vector<TRBTimeViewItem *> Items;
    int ColumnCount = 0;
    int AllDayCount = 0;

private:
    bool m_workDay = false;
    // Defaults are 08:00 to 17:30; the setters keep begin strictly below end.
    TDateTimeValue m_beginWork = 8.0 / 24;
    TDateTimeValue m_endWork = 17.5 / 24;
};

// Carries one item while it is dragged.
class TRBTimeViewItemDragObject
{
public:
    explicit TRBTimeViewItemDragObject(TRBTimeViewItem *item) : Item(item) {}
    // Not owned, so it must not be used once the item has been deleted.
    TRBTimeViewItem *Item;
};
