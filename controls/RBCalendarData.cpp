/*
 * Works out the 42 cells of a month block by date arithmetic. FillMonth finds the weekday of day 1
 * and the neighbouring months, then walks the grid and numbers each cell relative to day 1; text,
 * date and flags follow from that number. Months run from 1 to 12, and MonthDays needs that range
 * because it indexes a table.
 */
#include "RBCalendarData.h"

int MonthDays(int month, int year)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
        return 29;
    return days[month - 1];
}

int SundayBasedWeekDay(QDate date)
{
    // Qt counts Monday as 1 and Sunday as 7, so Sunday gives 7 % 7 + 1 = 1 and Saturday 6 + 1 = 7.
    return date.dayOfWeek() % 7 + 1;
}

void AdvanceMonth(int &month, int &year, int count)
{
    const int index = year * 12 + (month - 1) + count;
    // Division truncates toward zero, so a negative index is lowered by 11 to round down: index -1
    // gives year -1, month 12.
    year = index >= 0 ? index / 12 : (index - 11) / 12;
    month = index - year * 12 + 1;
}

void FillMonth(TRBMonthData &data, int month, int year, const TRBMonthContext &context)
{
    data.Month = month;
    data.Year = year;
    data.FirstDate = QDate(year, month, 1);
    data.FirstDayOfWeek = SundayBasedWeekDay(data.FirstDate);
    data.DaysInMonth = MonthDays(month, year);
    data.LastDate = data.FirstDate.addDays(data.DaysInMonth - 1);
    data.LastDayOfWeek = SundayBasedWeekDay(data.LastDate);
    data.PrevMonth = month;
    data.PrevYear = year;
    AdvanceMonth(data.PrevMonth, data.PrevYear, -1);
    data.NextMonth = month;
    data.NextYear = year;
    AdvanceMonth(data.NextMonth, data.NextYear, 1);
    data.DaysInPrevMonth = MonthDays(data.PrevMonth, data.PrevYear);

    const int w = context.FirstWeekDay;
    // Keeps day 1 in the top row. With Monday first (w = 1) and a month starting on Sunday (1),
    // the first cell gets n = -5 and day 1 lands in the last column; without the 7 the grid would
    // start at day 2.
    const int v = data.FirstDayOfWeek - w > 0 ? 0 : 7;
    for (int i = 0; i < 6; ++i) {
        bool rowShowsDay = false;
        QDate firstShown;
        for (int j = 0; j < 7; ++j) {
            TRBDayCell &cell = data.Cells[j][i];
            cell = TRBDayCell();
            const int n = j + 7 * i + w - data.FirstDayOfWeek + 2 - v;
            const QDate date = data.FirstDate.addDays(n - 1);
            int day = n;
            bool shown = true;
            if (n <= 0) {
                day = data.DaysInPrevMonth + n;
                shown = context.ShowPrevDays;
                cell.Flags = shown ? rbcShown | rbcPrevMonth : 0;
            } else if (n > data.DaysInMonth) {
                day = n - data.DaysInMonth;
                shown = context.ShowNextDays;
                cell.Flags = shown ? rbcShown | rbcNextMonth : 0;
            } else {
                cell.Flags = rbcShown;
            }
            if (shown) {
                cell.Text = QString::number(day);
                cell.TextLength = int(cell.Text.size());
                cell.Date = date;
                bool mark = false;
                if (context.Mark)
                    mark = context.Mark(date);
                if (mark)
                    cell.Flags |= rbcMarked;
                if (date == context.Today)
                    cell.Flags |= rbcToday;
                if (!rowShowsDay)
                    firstShown = date;
                rowShowsDay = true;
            }
            if (j == 0)
                data.RowDates[i] = date;
            if (j == 6) {
                data.WeekNumbers[i].clear();
                if (rowShowsDay) {
                    const QDate newYear(firstShown.year(), 1, 1);
                    // Counts from 1 January of the first shown day's year to the last column,
                    // shown or not: 7 January gives 6 / 7 + 1 = 1, 8 January gives 2.
                    data.WeekNumbers[i] = QString::number(newYear.daysTo(date) / 7 + 1);
                }
            }
        }
    }
}
