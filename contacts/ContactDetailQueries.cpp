/*
 * Builds the SQL text and the matching parameters for three lists of one contact's records;
 * running them is left to the caller. Each query brackets its own conditions, and withRights
 * appends the rights condition for a user who is not an administrator. The sales query leaves that
 * step out when such a user is to see every sale, and lets the columns from company_tabs hide the
 * amounts instead.
 */
#include "ContactDetailQueries.h"

#include "AdminDataModule.h"
#include "CompanyTabQueries.h"
#include "Translator.h"

using namespace Qt::StringLiterals;

namespace {

// The sql passed in must end in a WHERE clause whose alternatives stand in brackets: AND binds
// tighter than OR, so without them the rights would restrict just the last alternative. For an
// administrator neither the clause nor :Contact_id is added, which keeps the parameters in step
// with the text.
TDetailQuery withRights(QString sql, const QString &table, const QString &rightsTable, qint64 contactId,
                        bool isAdmin, qint64 userId)
{
    TDetailQuery q;
    q.params.insert(u"Detail_id"_s, contactId);
    if (!isAdmin) {
        sql += u" AND "_s + TdmAdmin::RightsClause(table, rightsTable);
        q.params.insert(u"Contact_id"_s, userId);
    }
    q.sql = sql;
    return q;
}

} // namespace

TDetailQuery ContactSalesQuery(qint64 contactId, bool isAdmin, qint64 userId, bool showAll)
{
    const QString sql =
        u"SELECT xr_Sale.id, xr_Sale.Name, xr_Sale.StartDate, "_s +
        company_tabs::SaleAmountColumn(!isAdmin, showAll) +
        u", xr_Sale.Company_id, "
        u"xr_Company.Name AS CompanyName, xr_SaleState.Name AS SaleStateName, xr_SaleState.IsFinish, "
        u"xr_SaleState.Color, xr_Sale.Responsible_id, Responsible.Name AS ResponsibleName, "_s +
        company_tabs::SaleAccessColumns(!isAdmin, showAll) +
        u" FROM xr_Sale LEFT OUTER JOIN xr_Company ON xr_Sale.Company_id = xr_Company.id "
        u"LEFT OUTER JOIN xr_SaleState ON xr_Sale.SaleState_id = xr_SaleState.id "
        u"LEFT OUTER JOIN xr_Contact Responsible ON xr_Sale.Responsible_id = Responsible.id "
        u"WHERE ((xr_Sale.Responsible_id = :Detail_id) OR (xr_Sale.id IN (SELECT xr_ContactInSale.Sale_id "
        u"FROM "
        u"xr_ContactInSale WHERE xr_ContactInSale.Contact_id = :Detail_id)))"_s;
    // No rights clause here, or the unreadable sales would drop out of the list. The access
    // columns still match the user's grants, so :Contact_id is bound along with the :NoAccess
    // text.
    if (!isAdmin && showAll) {
        return {sql,
                {{u"Detail_id"_s, contactId},
                 {u"Contact_id"_s, userId},
                 {u"NoAccess"_s, morvane::i18n::msg(u"no access"_s)}}};
    }
    return withRights(sql, u"xr_Sale"_s, u"xr_admSaleRight"_s, contactId, isAdmin, userId);
}

TDetailQuery ContactTasksQuery(qint64 contactId, bool isAdmin, qint64 userId)
{
    // Participants are matched in a sub-query, so a task with several of them is listed once.
    return withRights(
        u"SELECT xr_Task.ID AS Task_id, xr_Task.Name, xr_Task.StartDateTime, xr_Task.EndDateTime, "
        u"xr_Task.Manager_ID, "
        u"Manager.Name AS ManagerName, xr_TaskType.Name AS TypeName, xr_TaskState.Name AS StateName, "
        u"xr_TaskState.isFinish, xr_TaskState.isStart, xr_TaskState.Color, xr_Task.Company_id, "
        u"xr_Task.Sale_id, "
        u"xr_Task.Process_id FROM xr_Task LEFT OUTER JOIN xr_TaskType ON xr_Task.Type_id = xr_TaskType.id "
        u"LEFT OUTER JOIN xr_TaskState ON xr_Task.TaskState_ID = xr_TaskState.ID "
        u"LEFT OUTER JOIN xr_Contact Manager ON xr_Task.Manager_ID = Manager.id "
        u"WHERE ((xr_Task.Manager_ID = :Detail_id) OR (xr_Task.ID IN (SELECT xr_ContactInTask.Task_id FROM "
        u"xr_ContactInTask WHERE xr_ContactInTask.Contact_id = :Detail_id)))"_s,
        u"xr_Task"_s, u"xr_admTaskRight"_s, contactId, isAdmin, userId);
}

// One bracketed OR over the invoice's own columns needs no sub-query: an invoice whose contact and
// responsible are the same person still gives one row.
TDetailQuery ContactInvoicesQuery(qint64 contactId, bool isAdmin, qint64 userId)
{
    return withRights(
        u"SELECT xr_InvoiceInSale.id, xr_InvoiceInSale.InvoiceNumber, xr_InvoiceInSale.InvoiceDate, "
        u"xr_InvoiceInSale.PaymentDate, xr_InvoiceInSale.Amount, xr_InvoiceInSale.PaymentAmount, "
        u"xr_InvoiceInSale.Company_id, xr_Company.Name AS CompanyName, xr_InvoiceInSale.Contact_id, "
        u"xr_InvoiceInSale.Responsible_id, xr_InvoiceInSale.Sale_id FROM xr_InvoiceInSale "
        u"LEFT OUTER JOIN xr_Company ON xr_InvoiceInSale.Company_id = xr_Company.id "
        u"WHERE ((xr_InvoiceInSale.Contact_id = :Detail_id) OR (xr_InvoiceInSale.Responsible_id = :Detail_id))"_s,
        u"xr_InvoiceInSale"_s, u"xr_admInvoiceInSaleRight"_s, contactId, isAdmin, userId);
}
