#pragma once

// The lists of the contacts section's sales, tasks and invoices tabs: the records of one contact
// (bound as :Detail_id) that the user (bound as :Contact_id) may see, each record once.

#include "Types.h"

#include <QString>

struct TDetailQuery
{
    QString sql;
    morvane::db::Params params;
};

// Sales the contact is responsible for or takes part in. With showAll a user sees every such
// sale, those he may not read with CanRead null and Amount1 "no access"; otherwise only those he may read.
TDetailQuery ContactSalesQuery(qint64 contactId, bool isAdmin, qint64 userId, bool showAll);
// Tasks the contact is responsible for or takes part in.
TDetailQuery ContactTasksQuery(qint64 contactId, bool isAdmin, qint64 userId);
// Invoices whose contact or responsible is the contact.
TDetailQuery ContactInvoicesQuery(qint64 contactId, bool isAdmin, qint64 userId);
