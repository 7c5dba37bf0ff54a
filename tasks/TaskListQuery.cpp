/*
 * Turns a task list request into SQL text with named parameters, and translates between period
 * numbers and date pairs. The statement grows piece by piece in a fixed order, and an optional
 * condition adds its parameters under the same test that adds its text. The two period functions
 * mirror each other: the reverse lookup tries the dates of one period after another until a pair
 * matches.
 */
#include "TaskListQuery.h"

#include "AdminDataModule.h"
#include "TaskDataModule.h"
#include "Translator.h"

using namespace Qt::StringLiterals;

TTaskListStatement BuildTaskListStatement(const TTaskListRequest &request)
{
    TTaskListStatement statement;
    if (!request.from.isValid() || !request.to.isValid())
        return statement;
    // Each condition added before the period ends in AND, so the period has to come last to
    // complete the expression.
    QString sql = TdmTask::TaskListSelect(!request.admin);
    if (!request.allUsers) {
        sql +=
            u"((xr_ContactInTask.contact_id = :Participant_id) OR (xr_Task.manager_id = :Participant_id)) AND "_s;
        statement.params.insert(u"Participant_id"_s, request.participantId.toInt());
    }
    // The rights stand apart from the widenings: an overdue task the user may not read stays out.
    if (!request.admin) {
        sql += TdmAdmin::RightsClause(u"xr_Task"_s, u"xr_admTaskRight"_s) + u" AND "_s;
        statement.params.insert(u"Contact_id"_s, request.userId);
        statement.params.insert(u"NoAccess"_s, morvane::i18n::msg(u"no access"_s));
    }
    QString period = TdmTask::PeriodClause();
    if (request.allFuture)
        period += u" OR (xr_Task.EndDateTime >= :Now)"_s;
    if (request.allOverdue)
        period += u" OR ((xr_TaskState.isFinish<>1) and (xr_Task.EndDateTime <= :Now))"_s;
    sql += u'(' + period + u')';
    statement.params.insert(u"S"_s, QDateTime(request.from, QTime(0, 0)));
    // Both ends belong to the period: a single day runs from 00:00:00 to 23:59:59.
    statement.params.insert(u"E"_s, QDateTime(request.to, QTime(23, 59, 59)));
    if (request.allFuture || request.allOverdue)
        statement.params.insert(u"Now"_s, request.now);
    statement.sql = sql;
    return statement;
}

std::optional<std::pair<QDate, QDate>> TaskPeriodDates(int period, const QDate &today)
{
    // dayOfWeek gives 1 for Monday and 7 for Sunday, so a Wednesday goes back 2 days and a Sunday
    // 6, to the Monday of the week it closes.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    switch (period) {
    case tpToday:
        return std::pair{today, today};
    case tpYesterday:
        return std::pair{today.addDays(-1), today.addDays(-1)};
    case tpTomorrow:
        return std::pair{today.addDays(1), today.addDays(1)};
    case tpLastWeek:
        return std::pair{monday.addDays(-7), monday.addDays(-1)};
    case tpCurrentWeek:
        return std::pair{monday, monday.addDays(6)};
    case tpNextWeek:
        return std::pair{monday.addDays(7), monday.addDays(13)};
    default:
        return std::nullopt;
    }
}

int TaskPeriodOfDates(const QDate &from, const QDate &to, const QDate &today)
{
    for (int period = tpToday; period <= tpNextWeek; ++period) {
        const auto dates = TaskPeriodDates(period, today);
        if (dates && dates->first == from && dates->second == to)
            return period;
    }
    return tpNone;
}
