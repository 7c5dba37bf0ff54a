/*
 * Fills a schedule view with one item per task row and paints those items. FillTimeViewFromTasks
 * turns dates into day counts, whose whole part is the day and whose fraction is the time, and
 * stores each task's state in the item's colours and its private and reminder flags;
 * DrawTimeViewItem reads them back to choose fill and font. The working week comes from
 * TimeViewSettings, while the present time comes from RowColorSettings, so schedule and lists
 * judge overdue tasks by the same clock.
 */
#include "ServiceRoutinesTimeView.h"

#include "Colors.h"
#include "DataSet.h"
#include "DayCountDateTime.h"
#include "ServiceRoutinesRowColors.h"

#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;
using morvane::controls::colorFromBgr;
using morvane::registry::toDayCount;

namespace {

// Fraction of the day: 09:00 is 32400000 ms, which gives 0.375.
double timeOfDay(const QTime &time)
{
    return time.msecsSinceStartOfDay() / 86400000.0;
}

double timeOfDay(double value)
{
    return value - std::floor(value);
}

void setWorkingHours(TRBTimeviewDay &day, double begin, double end)
{
    // The setters refuse an end not after the start, so move the side that keeps them apart first.
    if (begin >= day.EndWork()) {
        // Going from 09:00-18:00 to 19:00-23:00, a start of 19:00 would lie past the old end of
        // 18:00, so the end goes to 23:00 first.
        day.setEndWork(end);
        day.setBeginWork(begin);
    } else {
        day.setBeginWork(begin);
        day.setEndWork(end);
    }
}

} // namespace

TTimeViewSettings &TimeViewSettings()
{
    static TTimeViewSettings settings;
    return settings;
}

void SetTimeViewScale(TRBTimeView &view, int index)
{
    if (index < 0 || index > 5)
        return;
    view.setRulerMarkMinutes(TRBTVRulerMarkMinutes(index));
}

void FillTimeViewFromTasks(TRBTimeView &view, morvane::db::DataSet &tasks, TDateTimeValue firstDay,
                           TDateTimeValue endDay)
{
    // The loop below moves the dataset's cursor, so the current task's id is kept to return to it
    // afterwards.
    const QVariant remembered =
        tasks.isActive() && !tasks.isEmpty() ? tasks.field(u"id"_s).value() : QVariant();
    // 23:59 as 1439/1440, the ceiling for the minimum: with no tasks the view scrolls to the start
    // of work.
    double earliest = (23 * 60 + 59) / 1440.0;
    const TTimeViewSettings &settings = TimeViewSettings();
    tasks.disableControls();
    TRBTimeViewItems &items = view.Items();
    items.BeginUpdate();
    // Runs on success and on failure, so both paths pair BeginUpdate and disableControls with
    // their counterparts. The row is located again before the controls are enabled, and the item
    // is then picked by the id that is really current; with no current row the selection is
    // cleared.
    const auto finish = [&] {
        items.EndUpdate();
        view.ScrollToTime(std::min(timeOfDay(settings.startTime()), earliest));
        if (!remembered.isNull())
            tasks.locate(u"id"_s, remembered);
        tasks.enableControls();
        const QVariant current =
            tasks.isActive() && !tasks.isEmpty() ? tasks.field(u"id"_s).value() : QVariant();
        TRBTimeViewItem *selected = nullptr;
        for (int i = 0; !current.isNull() && i < items.Count() && !selected; ++i)
            if (items.Items(i)->Tag() == current.toInt())
                selected = items.Items(i);
        view.setSelectedItem(selected);
    };
    try {
        items.Clear();
        // Rounded, so a difference such as 6.9999999 still gives 7 days.
        view.SetDateAndDaysCount(int(std::nearbyint(endDay - firstDay)), firstDay);
        const double now = toDayCount(RowColorSettings().now());
        auto &name = tasks.field(u"Name"_s);
        auto &start = tasks.field(u"StartDateTime"_s);
        auto &end = tasks.field(u"EndDateTime"_s);
        auto &id = tasks.field(u"ID"_s);
        auto &finished = tasks.field(u"isFinish"_s);
        auto &color = tasks.field(u"Color"_s);
        auto &counter = tasks.field(u"StartCounter"_s);
        for (tasks.first(); !tasks.eof(); tasks.next()) {
            const double s = toDayCount(start.value().toDateTime());
            // A task without an end becomes an item of zero length and is not marked overdue.
            const double e = end.isNull() ? s : toDayCount(end.value().toDateTime());
            TRBTimeViewItem *item = items.Add(name.value().toString(), false, s, e, id.value().toInt());
            earliest = std::min(earliest, timeOfDay(s));
            if (!end.isNull() && e < now && !(!finished.isNull() && finished.value().toInt() == 1))
                item->setColor(clScheduleOverdue);
            item->setFontColor(color.isNull() ? 0 : color.value().toInt());
            item->setPrivate(true);
            item->setReminder(!counter.isNull());
        }
        view.Color = clScheduleBackground;
        view.WorkingHoursColor = clScheduleWorkingHours;
        const double begin = timeOfDay(settings.startTime()), stop = timeOfDay(settings.endTime());
        for (int i = 0; i < view.DaysCount(); ++i) {
            TRBTimeviewDay &day = *view.Days(i);
            // Day 0 is 30 December 1899; day 2 is thus 1 January 1900, a Monday, for which
            // dayOfWeek gives 1.
            const QDate date = QDate(1899, 12, 30).addDays(qint64(day.Date));
            day.setWorkDay(settings.workDay(date.dayOfWeek()));
            setWorkingHours(day, begin, stop);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void DrawTimeViewItem(TRBTimeView &view, QPainter &canvas, TRBTimeViewItem &item, const QRect &rect)
{
    // An overdue task keeps its colour; every other filled item is private and drawn light grey.
    int fill = item.Color();
    if (view.SelectedItem() == &item)
        fill = clScheduleItemSelected;
    else if (item.Private() && item.Color() != clScheduleOverdue)
        fill = clScheduleItem;
    canvas.save();
    canvas.setPen(Qt::black);
    canvas.setBrush(colorFromBgr(fill));
    // With a one-pixel pen drawRect covers one pixel more each way than the rectangle's size,
    // hence the -1.
    canvas.drawRect(rect.adjusted(0, 0, -1, -1));
    const QRect text = rect.adjusted(4, 4, -2, -2);
    QFont font = view.font();
    font.setBold(item.Reminder());
    canvas.setFont(font);
    canvas.setPen(colorFromBgr(item.FontColor() < 0 ? 0 : item.FontColor()));
    view.drawTextBox(canvas, item.Text(), text, false);
    canvas.restore();
}
