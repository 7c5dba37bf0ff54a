#pragma once

// The task schedules of the tasks section and the home page: the ruler scale picker, the fill
// from a task list with the user's working week, and the owner-draw of an item.

#include "RBTimeView.h"

#include <QTime>

#include <functional>

class QPainter;

namespace morvane::db {
class DataSet;
}

// The working week and hours of the general settings ("ch1".."ch7", "edtStartTime", "edtEndTime");
// the options dialog sets these.
struct TTimeViewSettings
{
    // dayOfWeek 1 is Monday, 7 Sunday.
    std::function<bool(int dayOfWeek)> workDay = [](int dayOfWeek) { return dayOfWeek <= 5; };
    std::function<QTime()> startTime = [] { return QTime(9, 0); };
    std::function<QTime()> endTime = [] { return QTime(18, 0); };
};
TTimeViewSettings &TimeViewSettings();

inline constexpr int clScheduleItem = 0xF2F2F2;
inline constexpr int clScheduleItemSelected = 0xFFD7D7;
inline constexpr int clScheduleBackground = 0xCDD9DD;
inline constexpr int clScheduleWorkingHours = 0xD9E5E9;
inline constexpr int clScheduleOverdue = 0xDFDFFF;

// 0..5 give marks of 5, 6, 10, 15, 30 and 60 minutes; other indexes change nothing.
void SetTimeViewScale(TRBTimeView &view, int index);
// The tasks of the days firstDay up to endDay (exclusive). The view and the dataset stay usable
// when a row cannot be read; the error then reaches the caller.
void FillTimeViewFromTasks(TRBTimeView &view, morvane::db::DataSet &tasks, TDateTimeValue firstDay,
                           TDateTimeValue endDay);
void DrawTimeViewItem(TRBTimeView &view, QPainter &canvas, TRBTimeViewItem &item, const QRect &rect);
