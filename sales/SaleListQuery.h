#pragma once

// The sales section's list statement and its periods, apart from the frame so that the list's
// rules run without widgets: which sales a period shows, under which rights and filter.

#include "Types.h"

#include <QDate>
#include <QString>

#include <optional>
#include <utility>

struct TSaleListRequest
{
    QDate from, to;
    bool showAllOpen = false; // "Show all open": unfinished sales of any period as well
    bool admin = false;
    int userId = 0; // the current user, for the rights clause
    // The filter frame's condition (no brackets) with the values it binds; empty for none.
    QString filterText;
    morvane::db::Params filterParams;
};

struct TSaleListStatement
{
    QString sql;   // the whole list statement
    QString where; // "WHERE " and the conditions: the statistics chart's condition
    morvane::db::Params params;
};

// The list: the period (widened to the open sales when asked), then for a non-administrator the
// rights and then the filter, each in its own parentheses.
TSaleListStatement BuildSaleListStatement(const TSaleListRequest &request);

// The period pick list: 0 empty, 1 today, 2 yesterday, 3 tomorrow, 4 last week, 5 current week,
// 6 next week, 7 last month, 8 current month, 9 next month, 10 last year, 11 current year,
// 12 next year. Weeks run Monday to Sunday.
std::optional<std::pair<QDate, QDate>> SalePeriodDates(int period, const QDate &today);
// The first period 1..12 whose dates are from and to, else 0.
int SalePeriodOfDates(const QDate &from, const QDate &to, const QDate &today);
