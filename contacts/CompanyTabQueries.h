#pragma once

// The queries of the company detail tabs. Each takes :company_id; a restricted one (a user who
// is not an administrator) also :Contact_id, and the sales query :NoAccess.

#include <QString>

namespace company_tabs {

QString ContactsSql(bool restricted);
QString TasksSql(bool restricted);
// showAll: the setting "ShowAllSalesInDetail"; a restricted user then sees every sale, those he
// may not read with "no access" as amount.
QString SalesSql(bool restricted, bool showAll);
// The column Amount of a list over xr_Sale: null for a sale a restricted user with showAll may not
// read, so no grid or export of the list holds it.
QString SaleAmountColumn(bool restricted, bool showAll);
// The columns CanRead and Amount1 of a list over xr_Sale: for a restricted user with showAll, null
// and :NoAccess for a sale he may not read (his grants are matched on :Contact_id).
QString SaleAccessColumns(bool restricted, bool showAll);
QString InvoicesSql(bool restricted);
// The lines of the company's invoices, customer or supplier, that the user may read.
QString ProductsSql(bool restricted);
// The campaigns whose audience holds the company, those the user may read.
QString EventMembersSql(bool restricted);

} // namespace company_tabs
