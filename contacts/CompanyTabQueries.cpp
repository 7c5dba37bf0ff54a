/*
 * Builds the SELECT texts for the records related to one company: its contacts, tasks, sales,
 * invoices, invoiced products and event memberships. Nothing is run here; the functions return
 * text, and whoever runs it binds the company as :company_id. With restricted set, a rights
 * condition is added to the end of the query, so rows the user may not read drop out. Sales have a
 * second mode that keeps such rows and masks their amounts instead, which brings further
 * parameters into the text.
 */
#include "CompanyTabQueries.h"

#include "AdminDataModule.h"

using namespace Qt::StringLiterals;

namespace company_tabs {

namespace {

// The condition goes on the very end of the text, so sql must already have a WHERE and end inside
// it: an ORDER BY or GROUP BY there would break the statement. A WHERE made of alternatives needs
// its own outer brackets, because AND binds tighter than OR. Unrestricted, sql comes back
// unchanged.
QString withRights(const QString &sql, bool restricted, const QString &table, const QString &rightsTable)
{
    return restricted ? sql + u" AND "_s + TdmAdmin::RightsClause(table, rightsTable) : sql;
}

// The user's read grant on the sale, own or through a group; an EXISTS test, so a sale with
// several grants is still one row.
const QString saleReadable =
    u"EXISTS (SELECT 1 FROM xr_admSaleRight WHERE xr_admSaleRight.Subj_id = xr_Sale.id "
    u"AND (xr_admSaleRight.CanRead = 1) AND ((xr_admSaleRight.Contact_id = :Contact_id) OR "
    u"(xr_admSaleRight.Group_id in (SELECT xr_ContactInGroup.Group_ID FROM xr_ContactInGroup "
    u"WHERE xr_ContactInGroup.Contact_id = :Contact_id))))"_s;

} // namespace

QString ContactsSql(bool restricted)
{
    // The lookups are outer joins, so a contact without a department or position is still listed,
    // with NULL names. The several Name columns need their aliases to be told apart in the result.
    return withRights(
        u"SELECT xr_Contact.Phone1, xr_Contact.IsAdmin AS isAdmin, xr_Contact.id, xr_Contact.Name, "
        u"xr_Contact.IsWorker AS isWorker, xr_Company.Name AS CompanyName, xr_Department.Name AS "
        u"DepartmentName, "
        u"xr_Contact.EMailAddress1, xr_Contact.EMailAddress2, xr_Position.Name AS PositionName, "
        u"xr_Contact.FullPositionName, xr_Contact.AccountManager_id "
        u"FROM ((xr_Contact LEFT OUTER JOIN xr_Company ON xr_Contact.Company_id = xr_Company.id) "
        u"LEFT OUTER JOIN xr_Department ON xr_Contact.Department_id = xr_Department.id) "
        u"LEFT OUTER JOIN xr_Position ON xr_Contact.Position_id = xr_Position.id "
        u"WHERE xr_Contact.Company_id = :company_id"_s,
        restricted, u"xr_Contact"_s, u"xr_admContactRight"_s);
}

QString TasksSql(bool restricted)
{
    // A task belongs to the company in three ways: one of its contacts takes part, one of its
    // contacts manages the task, or the task names the company itself. These are IN tests rather
    // than joins, so a task with three participants from the company does not become three rows.
    return withRights(
        u"SELECT DISTINCT xr_Task.ID AS Task_id, xr_Task.Name, xr_TaskType.Name AS TypeName, "
        u"xr_TaskState.Name AS StateName, xr_TaskResult.Name AS ResultName, xr_TaskPriority.Name AS "
        u"PriorityName, "
        u"Manager.Name AS ManagerName, xr_Department.Name AS DepartmentName, xr_Sale.Name AS SaleName, "
        u"xr_Task.StartDateTime, xr_Task.EndDateTime, xr_Task.CompletedDateTime, xr_Task.DonePercent, "
        u"xr_Task.isTask, xr_Task.isAppointment, xr_Task.StartCounter, xr_Task.Process_id AS Process_ID, "
        u"xr_Task.MarketingEvent_id, xr_Task.Sale_id, xr_Task.Manager_ID, xr_Task.RecordCreator_id, "
        u"xr_TaskState.Color AS color, xr_TaskState.isFinish "
        u"FROM xr_Task LEFT OUTER JOIN xr_TaskType ON xr_Task.Type_id = xr_TaskType.ID "
        u"LEFT OUTER JOIN xr_TaskState ON xr_Task.TaskState_ID = xr_TaskState.ID "
        u"LEFT OUTER JOIN xr_TaskResult ON xr_Task.Result_id = xr_TaskResult.ID "
        u"LEFT OUTER JOIN xr_TaskPriority ON xr_Task.Priority_id = xr_TaskPriority.ID "
        u"LEFT OUTER JOIN xr_Contact Manager ON xr_Task.Manager_ID = Manager.id "
        u"LEFT OUTER JOIN xr_Department ON Manager.Department_id = xr_Department.id "
        u"LEFT OUTER JOIN xr_Sale ON xr_Task.Sale_id = xr_Sale.id "
        u"WHERE ((xr_Task.ID IN (SELECT xr_ContactInTask.Task_id FROM xr_ContactInTask INNER JOIN xr_Contact "
        u"ON xr_ContactInTask.Contact_id = xr_Contact.id WHERE xr_Contact.Company_id = :company_id)) "
        u"OR (xr_Task.Manager_ID IN (SELECT xr_Contact.id FROM xr_Contact WHERE xr_Contact.Company_id = "
        u":company_id)) OR (xr_Task.Company_id = :company_id))"_s,
        restricted, u"xr_Task"_s, u"xr_admTaskRight"_s);
}

QString SaleAmountColumn(bool restricted, bool showAll)
{
    // Shown all, a sale the user may not read is listed, its amount is not.
    if (restricted && showAll)
        return u"CASE WHEN "_s + saleReadable + u" THEN xr_Sale.Amount END AS Amount"_s;
    // Reached both when the user is unrestricted and when unreadable sales are filtered out by
    // SalesSql, so no row needs masking.
    return u"xr_Sale.Amount"_s;
}

// Gives a readable flag and the amount as text. In the masked mode a readable sale has CanRead '1'
// and its amount in Amount1, while an unreadable one has CanRead NULL and the :NoAccess text in
// Amount1.
QString SaleAccessColumns(bool restricted, bool showAll)
{
    // The cast makes both branches of the CASE text, since :NoAccess stands in for a number. This
    // branch adds the parameters :NoAccess and :Contact_id, which the plain columns below do not
    // have.
    if (restricted && showAll)
        return u"CASE WHEN "_s + saleReadable + u" THEN '1' END AS CanRead, CASE WHEN "_s + saleReadable +
               u" THEN CAST(xr_Sale.Amount AS VARCHAR(30)) ELSE :NoAccess END AS Amount1"_s;
    return u"'1' AS CanRead, CAST(xr_Sale.Amount AS VARCHAR(30)) AS Amount1"_s;
}

// showAll matters just for a restricted user: with it every sale of the company is listed and
// amounts are masked, without it unreadable sales are left out.
QString SalesSql(bool restricted, bool showAll)
{
    // Both column helpers must get the same flags as the test below, or rows would be listed
    // unmasked. Their conditions refer to xr_Sale.id, so xr_Sale must stay unaliased in the FROM.
    const QString sql =
        u"SELECT xr_Sale.id, xr_Sale.Name, xr_Sale.StartDate, xr_Sale.CloseByDate, xr_Sale.Probability, "_s +
        SaleAmountColumn(restricted, showAll) +
        u", xr_Sale.Responsible_id, xr_SaleState.Name AS StateName, xr_SaleState.Color AS "
        u"color, "
        u"xr_SaleState.IsFinish AS isFinish, Responsible.Name AS ResponsibleName, "_s +
        SaleAccessColumns(restricted, showAll) +
        u" FROM (xr_Sale LEFT OUTER JOIN xr_SaleState ON xr_Sale.SaleState_id = xr_SaleState.id) "
        u"LEFT OUTER JOIN xr_Contact Responsible ON xr_Sale.Responsible_id = Responsible.id "
        u"WHERE xr_Sale.Company_id = :company_id"_s;
    // The rights clause is skipped here because it would remove the very rows the masked columns
    // are meant for.
    if (restricted && showAll)
        return sql;
    return withRights(sql, restricted, u"xr_Sale"_s, u"xr_admSaleRight"_s);
}

QString InvoicesSql(bool restricted)
{
    // The company may be on either side of the invoice, as Company_id or SupplierCompany_id.
    // Without the outer brackets the added rights condition would apply to the supplier side
    // alone, and invoices matched by Company_id would be listed whatever the rights.
    return withRights(
        u"SELECT xr_InvoiceInSale.id, xr_InvoiceInSale.InvoiceNumber, xr_InvoiceInSale.InvoiceDate, "
        u"xr_InvoiceInSale.PaymentDate, xr_InvoiceInSale.Amount, xr_InvoiceInSale.PaymentAmount, "
        u"xr_InvoiceInSale.Company_id, xr_InvoiceInSale.SupplierCompany_id, xr_InvoiceInSale.Responsible_id, "
        u"xr_InvoiceInSale.Contact_id, xr_InvoiceInSale.MarketingEvent_id, xr_InvoiceInSale.Sale_id, "
        u"xr_InvoiceType.Name AS InvoiceTypeName, xr_Currency.Name AS CurrencyName, "
        u"xr_InvoiceState.Name AS StateName, xr_InvoiceState.Color AS color, xr_InvoiceState.IsFinish AS "
        u"isFinish "
        u"FROM xr_InvoiceInSale LEFT OUTER JOIN xr_InvoiceType ON xr_InvoiceInSale.InvoiceType_id = "
        u"xr_InvoiceType.id LEFT OUTER JOIN xr_Currency ON xr_InvoiceInSale.Currency_id = xr_Currency.id "
        u"LEFT OUTER JOIN xr_InvoiceState ON xr_InvoiceInSale.InvoiceState_id = xr_InvoiceState.id "
        u"WHERE ((xr_InvoiceInSale.Company_id = :company_id) OR (xr_InvoiceInSale.SupplierCompany_id = "
        u":company_id))"_s,
        restricted, u"xr_InvoiceInSale"_s, u"xr_admInvoiceInSaleRight"_s);
}

QString ProductsSql(bool restricted)
{
    // One row per product line, not per invoice. A line has no company or rights of its own here:
    // both are taken from its invoice, so the join to xr_InvoiceInSale must stay.
    return withRights(
        u"SELECT xr_ProductInInvoice.*, xr_Product.Name AS ProductName, xr_Unit.Name AS UnitName, "
        u"xr_Currency.Name AS CurrencyName, xr_Tax.Name AS TaxName, xr_InvoiceInSale.InvoiceNumber, "
        u"xr_InvoiceInSale.PaymentDate, xr_InvoiceInSale.Company_id, xr_InvoiceInSale.SupplierCompany_id, "
        u"xr_InvoiceInSale.Responsible_id, xr_InvoiceInSale.Contact_id, xr_InvoiceInSale.MarketingEvent_id, "
        u"xr_InvoiceInSale.Sale_id FROM ((((xr_ProductInInvoice INNER JOIN xr_InvoiceInSale ON "
        u"xr_ProductInInvoice.Invoice_id = xr_InvoiceInSale.id) LEFT OUTER JOIN xr_Product ON "
        u"xr_ProductInInvoice.Product_id = xr_Product.id) LEFT OUTER JOIN xr_Unit ON "
        u"xr_ProductInInvoice.Unit_id = xr_Unit.id) LEFT OUTER JOIN xr_Currency ON "
        u"xr_ProductInInvoice.Currency_id = xr_Currency.id) LEFT OUTER JOIN xr_Tax ON "
        u"xr_ProductInInvoice.Tax_id = xr_Tax.id "
        u"WHERE ((xr_InvoiceInSale.Company_id = :company_id) OR (xr_InvoiceInSale.SupplierCompany_id = "
        u":company_id))"_s,
        restricted, u"xr_InvoiceInSale"_s, u"xr_admInvoiceInSaleRight"_s);
}

QString EventMembersSql(bool restricted)
{
    // Rights are checked on the marketing event, not on the membership row, so a restricted user
    // sees the company's membership just for events they may read.
    return withRights(
        u"SELECT xr_EventMember.id, xr_EventMember.Company_id, xr_EventMember.MarketingEvent_id, "
        u"xr_EventMember.HasResponse, xr_MarketingEvent.Name AS EventName, "
        u"xr_MarketingEvent.Responsible_id "
        u"FROM xr_EventMember INNER JOIN xr_MarketingEvent ON xr_EventMember.MarketingEvent_id = "
        u"xr_MarketingEvent.id WHERE xr_EventMember.Company_id = :company_id"_s,
        restricted, u"xr_MarketingEvent"_s, u"xr_admMarketingEventRight"_s);
}

} // namespace company_tabs
