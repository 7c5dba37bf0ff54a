#pragma once

// The tasks section's list statement and its periods, apart from the frame so that the list's
// rules run without widgets: which tasks a period shows, for whom, under which rights.

#include "Types.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

struct TTaskListRequest
{
    bool allUsers = false;
    QVariant participantId; // the user picked in the participant filter
    bool admin = false;
    int userId = 0; // the current user, for the rights clause
    QDate from, to;
    bool allOverdue = false; // "All overdued"
    bool allFuture = false;  // "All future"
    QDateTime now;
};

struct TTaskListStatement
{
    QString sql;
    morvane::db::Params params;
};

// The whole statement: participant, then (for a non-administrator) the rights in their own
// parentheses, then the period with its widenings in theirs. Empty when a date is missing.
TTaskListStatement BuildTaskListStatement(const TTaskListRequest &request);

// The period pick list: 0 empty, 1 today, 2 yesterday, 3 tomorrow, 4 last week, 5 current week,
// 6 next week. Weeks run Monday to Sunday.
enum TTaskPeriod { tpNone, tpToday, tpYesterday, tpTomorrow, tpLastWeek, tpCurrentWeek, tpNextWeek };
std::optional<std::pair<QDate, QDate>> TaskPeriodDates(int period, const QDate &today);
// The first period 1..6 whose dates are from and to, else 0.
int TaskPeriodOfDates(const QDate &from, const QDate &to, const QDate &today);
