#pragma once

// The month data of the calendar: which day each of the 7 x 6 cells of a month block shows,
// computed without any widget so that the layout rules can be checked on their own.

#include <QDate>
#include <QString>

#include <array>
#include <functional>

enum TRBCFirstWeekDay { fwdSunday, fwdMonday, fwdTuesday, fwdWednesday, fwdThursday, fwdFriday, fwdSaturday };

// Cell flags.
inline constexpr int rbcShown = 1;
inline constexpr int rbcToday = 2;
inline constexpr int rbcMarked = 4;
inline constexpr int rbcPrevMonth = 8;
inline constexpr int rbcNextMonth = 16;

struct TRBDayCell
{
    QString Text = QStringLiteral("  ");
    int TextLength = 2;
    int Flags = 0;
    QDate Date;
};

struct TRBMonthData
{
    int Month = 1;
    int Year = 1;
    QDate FirstDate;
    QDate LastDate;
    int FirstDayOfWeek = 1; // 1 = Sunday .. 7 = Saturday
    int LastDayOfWeek = 1;
    int DaysInMonth = 31;
    int DaysInPrevMonth = 31;
    int PrevMonth = 12;
    int PrevYear = 0;
    int NextMonth = 2;
    int NextYear = 1;
    std::array<std::array<TRBDayCell, 6>, 7> Cells; // [column][row]
    std::array<QDate, 6> RowDates;
    std::array<QString, 6> WeekNumbers;
};

// What a month block needs to know of its calendar.
struct TRBMonthContext
{
    TRBCFirstWeekDay FirstWeekDay = fwdSunday;
    bool ShowPrevDays = false; // only true for the first block with ShowPrevMonth
    bool ShowNextDays = false; // only true for the last block with ShowNextMonth
    QDate Today;
    std::function<bool(QDate)> Mark;
};

int MonthDays(int month, int year);
// Weekday as 1 = Sunday .. 7 = Saturday.
int SundayBasedWeekDay(QDate date);
void FillMonth(TRBMonthData &data, int month, int year, const TRBMonthContext &context);
// The month that lies `count` months after (month, year); count may be negative.
void AdvanceMonth(int &month, int &year, int count);
