#pragma once

// The queries of the home page's panels: today's tasks and schedule, outstanding invoices,
// contact dates and nearest sales, with their bound values. No widgets: the panels and the
// benchmark share them.

#include "Types.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <functional>

// What the panels read from the user's session and general settings.
struct THomeSettings
{
    int UserId = 0;
    bool IsAdmin = false;
    bool DueTasks = false; // "Always show overdue tasks"
    bool DueSales = false; // "Always show overdue projects"
    int DateRange = 7;     // days of contact dates shown, today included
    QString SaleDateBegin; // "dd.MM.yyyy"; unreadable counts as today
    QString SaleDateEnd;
    morvane::db::Clock Now; // the computer's clock when empty
};

// The session's and the general settings' present values (tests replace the provider).
using THomeSettingsProvider = std::function<THomeSettings()>;
THomeSettingsProvider SetHomeSettingsProvider(THomeSettingsProvider provider);
THomeSettings CurrentHomeSettings();

struct THomeQuery
{
    QString Sql;
    morvane::db::Params Params;
};

namespace HomeQueries {

QDateTime Now(const THomeSettings &settings);
// The sale period of the settings as days (an unreadable date counts as today).
QDate SaleDate(const QString &text, const QDate &today);

// Today's tasks (appointment false) or today's schedule (true) of the user.
THomeQuery Tasks(const THomeSettings &settings, bool appointments);
// Unfinished invoices of every user the rights let through.
THomeQuery Invoices(const THomeSettings &settings);
// Contact dates whose next occurrence (this year or next) lies within the range from today.
THomeQuery ContactDates(const THomeSettings &settings);
// Sales whose span meets the settings' period (and overdue ones when asked).
THomeQuery Sales(const THomeSettings &settings);

} // namespace HomeQueries
