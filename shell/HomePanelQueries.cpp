/*
 * Builds the SQL text and the bound values of the home page's queries without running them. The
 * settings come from a replaceable provider, by default the session and the stored options, and
 * reach the builders as a plain argument, so the same settings and clock give the same query. A
 * builder composes its WHERE clause, adds the rights test for users who are not administrators,
 * and appends both to a fixed SELECT. A placeholder is bound in the same branch that adds its
 * text, so the SQL and Params must be changed together.
 */
#include "HomePanelQueries.h"

#include "AdminDataModule.h"
#include "OptionValues.h"
#include "ServiceRoutines.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

using namespace Qt::Literals::StringLiterals;
using morvane::db::wallClock;

namespace {

THomeSettings settingsFromSession()
{
    THomeSettings s;
    s.UserId = CurrentUserId;
    s.IsAdmin = CurrentUserIsAdmin;
    // Without an options object the defaults of THomeSettings stand: no overdue rows, 7 days of
    // contact dates, and blank sale dates, which SaleDate turns into today.
    if (const auto *options = morvane::core::CurrentOptions()) {
        s.DueTasks = options->dueTask;
        s.DueSales = options->dueSales;
        s.DateRange = options->homeDateRange;
        s.SaleDateBegin = options->saleDateBegin;
        s.SaleDateEnd = options->saleDateEnd;
    }
    return s;
}

// Keeps the one provider in use in a function-local static and returns it by reference, which lets
// SetHomeSettingsProvider swap it in place. It must not become empty, because CurrentHomeSettings
// calls it unchecked.
THomeSettingsProvider &provider()
{
    static THomeSettingsProvider current = settingsFromSession;
    return current;
}

// The span (start, end) meets the period :StartDate .. :EndDate: it covers its start or its
// end, or lies inside it.
QString overlap(const QString &start, const QString &end)
{
    // For a period of one day, a span from yesterday to tomorrow passes the first test, and one
    // from 09:00 to 10:00 passes the third. A NULL end makes no test true, so the row does not
    // match. The result is a bare chain of ORs: callers must put it in parentheses before joining
    // it with AND.
    return u"((%1 <= :StartDate) AND (:StartDate <= %2)) OR ((%1 <= :EndDate) AND (:EndDate <= %2)) OR "
           "((:StartDate <= %1) AND (%2 <= :EndDate))"_s.arg(start, end);
}

// Narrows a WHERE clause that already holds a condition, since the added text starts with AND. For
// an administrator neither the text nor the parameter is added.
void addRights(QString &where, THomeQuery &query, const THomeSettings &settings, const QString &table,
               const QString &rightsTable)
{
    if (settings.IsAdmin)
        return;
    where += u" AND "_s + TdmAdmin::RightsClause(table, rightsTable);
    query.Params.insert(u"Contact_id"_s, settings.UserId);
}

// The inner joins drop a task without a type or state; the left joins keep one that lacks a
// result, sale, process or the like. xr_Contact is joined twice, for the responsible person and,
// as xr_Contact_1, for the creator. The trailing space matters because the WHERE text is appended
// directly.
const QString kTaskSelect =
    u"SELECT xr_Task.ID AS id, xr_Task.StartCounter, xr_Task.RealWork, xr_Task.Name AS TaskName, "
    u"xr_Task.Type_id, "
    "xr_Task.Result_id, xr_Task.Sale_id, xr_Task.StartDateTime, xr_Task.EndDateTime, "
    "xr_Task.CompletedDateTime, "
    "xr_Task.AlarmDateTime, xr_Task.Priority_id, xr_Task.TaskState_ID, xr_Task.DonePercent, "
    "xr_Task.RecordCreator_id, xr_Task.CreateDate, xr_Task.RecordModifier_id, xr_Task.EditDate, "
    "xr_Task.Manager_ID, xr_Task.isTask, xr_Task.isAppointment, xr_TaskState.Name AS StateName, "
    "xr_TaskState.isFinish, xr_TaskState.isStart, xr_TaskState.Color AS color, xr_TaskResult.Name AS "
    "ResultName, "
    "xr_TaskType.Name AS TypeName, xr_Sale.Name AS SaleName, xr_Contact.Name AS ManagerName, "
    "xr_Department.Name AS DepartmentName, xr_TaskPriority.Name AS PriorityName, xr_Task.Process_id, "
    "xr_Task.ProcessItem_id, xr_ProcessItem.Name AS ProcessItemName, xr_Process.Name AS ProcessName, "
    "xr_Contact_1.Name AS CreatorName, "
    "xr_Task.MarketingEvent_id, xr_Task.Company_id, xr_Task.Name "
    "FROM xr_Task "
    "INNER JOIN xr_TaskType ON xr_TaskType.ID = xr_Task.Type_id "
    "INNER JOIN xr_TaskState ON xr_TaskState.ID = xr_Task.TaskState_ID "
    "LEFT JOIN xr_TaskResult ON xr_TaskResult.ID = xr_Task.Result_id "
    "LEFT JOIN xr_TaskPriority ON xr_TaskPriority.id = xr_Task.Priority_id "
    "LEFT JOIN xr_ProcessItem ON xr_ProcessItem.id = xr_Task.ProcessItem_id "
    "LEFT JOIN xr_Process ON xr_Process.id = xr_Task.Process_id "
    "LEFT JOIN xr_Contact ON xr_Contact.id = xr_Task.Manager_ID "
    "LEFT JOIN xr_Department ON xr_Department.id = xr_Contact.Department_id "
    "LEFT JOIN xr_Sale ON xr_Sale.id = xr_Task.Sale_id "
    "LEFT JOIN xr_Contact AS xr_Contact_1 ON xr_Contact_1.id = xr_Task.RecordCreator_id "_s;

} // namespace

// Returns the previous provider so that the caller can put it back later. An empty argument
// restores reading from the session, which keeps the stored function callable.
THomeSettingsProvider SetHomeSettingsProvider(THomeSettingsProvider next)
{
    return std::exchange(provider(), next ? std::move(next) : THomeSettingsProvider(settingsFromSession));
}

THomeSettings CurrentHomeSettings()
{
    return provider()();
}

namespace HomeQueries {

QDateTime Now(const THomeSettings &settings)
{
    return wallClock(settings.Now ? settings.Now() : QDateTime::currentDateTime());
}

// Surrounding blanks are dropped: " 05.03.2024 " gives 5 March 2024, while a blank text or
// "2024-03-05" gives today.
QDate SaleDate(const QString &text, const QDate &today)
{
    const QDate date = QDate::fromString(text.trimmed(), u"dd.MM.yyyy"_s);
    return date.isValid() ? date : today;
}

THomeQuery Tasks(const THomeSettings &settings, bool appointments)
{
    THomeQuery query;
    const QDateTime now = Now(settings);
    const QDate today = now.date();
    // The user takes part in the task or is responsible for it; a subquery lists each task once.
    QString where =
        (appointments ? u"WHERE xr_Task.isAppointment = 1"_s : u"WHERE xr_Task.isTask = 1"_s) +
        u" AND ((xr_Task.Manager_ID = :User_id) OR (xr_Task.ID IN (SELECT xr_ContactInTask.Task_id "
        "FROM xr_ContactInTask WHERE xr_ContactInTask.Contact_id = :User_id)))"_s;
    addRights(where, query, settings, u"xr_Task"_s, u"xr_admTaskRight"_s);
    // The second overlap uses the completion time, so a task planned for Monday to Tuesday but
    // completed on Thursday still shows on Thursday. While CompletedDateTime is NULL, only the
    // planned end can match.
    QString days = overlap(u"xr_Task.StartDateTime"_s, u"xr_Task.EndDateTime"_s) + u" OR "_s +
                   overlap(u"xr_Task.StartDateTime"_s, u"xr_Task.CompletedDateTime"_s);
    // Overdue tasks have no lower date limit: an unfinished one stays listed however old it is.
    // Appointments do not get this extension, and :Now is bound only when the text uses it.
    if (!appointments && settings.DueTasks) {
        days += u" OR ((xr_TaskState.isFinish<>1) AND (xr_Task.EndDateTime <= :Now))"_s;
        query.Params.insert(u"Now"_s, now);
    }
    // The parentheses keep the ORs in days from bypassing the participation and rights conditions
    // before them.
    query.Sql = kTaskSelect + where + u" AND ("_s + days + u") ORDER BY xr_Task.StartDateTime"_s;
    query.Params.insert(u"User_id"_s, settings.UserId);
    // Both bounds derive from the one reading of the clock above, so a call around midnight cannot
    // mix two days.
    query.Params.insert(u"StartDate"_s, wallClock(today, QTime(0, 0, 0)));
    query.Params.insert(u"EndDate"_s, wallClock(today, QTime(23, 59, 59)));
    return query;
}

// COALESCE turns the NULL that the left join leaves for an invoice without a state into 0, so 0 <>
// 1 keeps it; a bare NULL <> 1 would drop the row.
THomeQuery Invoices(const THomeSettings &settings)
{
    THomeQuery query;
    // An invoice without a state is not finished either.
    QString where = u"WHERE (COALESCE(xr_InvoiceState.IsFinish, 0) <> 1)"_s;
    addRights(where, query, settings, u"xr_InvoiceInSale"_s, u"xr_admInvoiceInSaleRight"_s);
    query.Sql =
        u"SELECT xr_InvoiceInSale.id, xr_InvoiceInSale.InvoiceType_id, xr_InvoiceType.Name AS "
        u"InvoiceTypeName, "
        "xr_InvoiceInSale.InvoiceDate, xr_InvoiceInSale.Amount, xr_InvoiceInSale.Description, "
        "xr_InvoiceInSale.Sale_id, xr_Sale.Name AS SaleName, xr_InvoiceInSale.PaymentDate, "
        "xr_InvoiceInSale.InvoiceNumber, xr_InvoiceInSale.PaymentAmount, xr_InvoiceInSale.Currency_id, "
        "xr_Currency.Name AS CurrencyName, xr_InvoiceInSale.Company_id, xr_Company.Name AS CompanyName, "
        "xr_InvoiceInSale.InvoiceState_id, xr_InvoiceState.Name AS StateName, xr_InvoiceState.IsStart, "
        "xr_InvoiceState.IsFinish AS isFinish, xr_InvoiceState.Color AS color, "
        "xr_InvoiceInSale.Responsible_id, "
        "xr_Contact.Name AS ManagerName, xr_InvoiceInSale.SupplierCompany_id, "
        "xr_InvoiceInSale.MarketingEvent_id, "
        "xr_InvoiceInSale.Contact_id "
        "FROM xr_InvoiceInSale "
        "LEFT JOIN xr_Contact ON xr_Contact.id = xr_InvoiceInSale.Responsible_id "
        "LEFT JOIN xr_Sale ON xr_Sale.id = xr_InvoiceInSale.Sale_id "
        "LEFT JOIN xr_Company ON xr_Company.id = xr_InvoiceInSale.Company_id "
        "LEFT JOIN xr_InvoiceType ON xr_InvoiceType.id = xr_InvoiceInSale.InvoiceType_id "
        "LEFT JOIN xr_InvoiceState ON xr_InvoiceState.id = xr_InvoiceInSale.InvoiceState_id "
        "LEFT JOIN xr_Currency ON xr_Currency.id = xr_InvoiceInSale.Currency_id "_s +
        where + u" ORDER BY xr_InvoiceInSale.InvoiceDate"_s;
    return query;
}

THomeQuery ContactDates(const THomeSettings &settings)
{
    THomeQuery query;
    // This year's occurrence, or next year's once this year's has passed; 29 February falls on
    // 28 February in other years.
    const QString thisYear = u"DATEADD('yyyy', - DATEDIFF('yyyy', date(), xr_ContactDate.ContactDate), "
                             "xr_ContactDate.ContactDate)"_s;
    // DATEDIFF counts from today's year to the stored one. For a date in 1980 seen in 2024 it
    // gives -44, so thisYear adds 44 years and lands in 2024, and this expression adds 1 + 44 = 45
    // and lands in 2025.
    const QString nextYear = u"DATEADD('yyyy', 1 - DATEDIFF('yyyy', date(), xr_ContactDate.ContactDate), "
                             "xr_ContactDate.ContactDate)"_s;
    const QString daysThis = u"DATEDIFF('d', date(), "_s + thisYear + u')';
    const QString daysNext = u"DATEDIFF('d', date(), "_s + nextYear + u')';
    // If this year's day was 3 days ago, daysThis is -3 and the count to next year's day is taken
    // instead; a date falling today stays at 0.
    const QString daysLeft = u"(CASE WHEN %1 >= 0 THEN %1 ELSE %2 END)"_s.arg(daysThis, daysNext);
    // Today counts as one of the days, so a DateRange of 7 accepts 0 to 6 days left.
    QString where = u"WHERE "_s + daysLeft + u" BETWEEN 0 AND :DateRange - 1"_s;
    addRights(where, query, settings, u"xr_Contact"_s, u"xr_admContactRight"_s);
    // ORDER BY 8 means the eighth selected column, DaysLeft. Adding or moving a column before it
    // changes the sort order unless that number is changed too.
    query.Sql =
        u"SELECT xr_ContactDate.id, xr_ContactDate.Contact_id, xr_ContactDate.ContactDate, "
        "xr_ContactDate.Description, xr_ContactDateType.Name AS EventName, xr_Contact.Name AS ContactName, "
        "xr_Contact.IsWorker, "_s +
        daysLeft +
        u" AS DaysLeft FROM xr_ContactDate "
        "INNER JOIN xr_ContactDateType ON xr_ContactDateType.id = xr_ContactDate.ContactDateType_id "
        "INNER JOIN xr_Contact ON xr_Contact.id = xr_ContactDate.Contact_id "_s +
        where + u" ORDER BY 8, xr_Contact.Name"_s;
    query.Params.insert(u"DateRange"_s, settings.DateRange);
    return query;
}

THomeQuery Sales(const THomeSettings &settings)
{
    THomeQuery query;
    const QDate today = Now(settings).date();
    QString period = overlap(u"xr_Sale.StartDate"_s, u"xr_Sale.CloseByDate"_s);
    if (settings.DueSales)
        period += u" OR ((xr_SaleState.IsFinish=0) AND (xr_Sale.ClosebyDate < DATE()-1))"_s;
    QString where = u"WHERE "_s;
    // The rights clause comes first here, so its AND follows it instead of leading as in
    // addRights. The period is then wrapped in parentheses to keep its ORs behind the rights test.
    if (!settings.IsAdmin) {
        where += TdmAdmin::RightsClause(u"xr_Sale"_s, u"xr_admSaleRight"_s) + u" AND "_s;
        query.Params.insert(u"Contact_id"_s, settings.UserId);
    }
    where += u'(' + period + u')';
    query.Sql =
        u"SELECT xr_Sale.id, xr_Sale.Name AS SaleName, xr_Sale.Company_id, xr_Company.Name AS CompanyName, "
        "xr_Sale.Probability, xr_Sale.StartDate, xr_Sale.CloseByDate, xr_Sale.ActualCloseDate, "
        "xr_Sale.SaleState_id, xr_SaleState.Name AS StateName, xr_SaleState.Color AS color, "
        "xr_SaleState.IsFinish AS isFinish, xr_Sale.Amount, xr_Sale.RecordCreator_id, xr_Sale.CreateDate, "
        "xr_Sale.RecordModifier_id, xr_Sale.EditDate, xr_Sale.Responsible_id, "
        "xr_Contact.Name AS ManagerName, xr_SaleType.Name AS SaleTypeName "
        "FROM xr_Sale "
        "LEFT JOIN xr_Company ON xr_Company.id = xr_Sale.Company_id "
        "LEFT JOIN xr_SaleState ON xr_SaleState.id = xr_Sale.SaleState_id "
        "LEFT JOIN xr_Contact ON xr_Contact.id = xr_Sale.Responsible_id "
        "LEFT JOIN xr_SaleType ON xr_SaleType.id = xr_Sale.SaleType_id "_s +
        where + u" ORDER BY xr_Sale.CloseByDate"_s;
    // The end day runs to 23:59:59, so a sale starting during that day still meets the period.
    // With both settings blank the period is today alone.
    query.Params.insert(u"StartDate"_s, wallClock(SaleDate(settings.SaleDateBegin, today), QTime(0, 0, 0)));
    query.Params.insert(u"EndDate"_s, wallClock(SaleDate(settings.SaleDateEnd, today), QTime(23, 59, 59)));
    return query;
}

} // namespace HomeQueries
