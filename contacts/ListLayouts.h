#pragma once

// The columns of the companies and contacts lists and of their detail tabs, as users see them:
// captions from the dialogs that edit the fields, keys and the lists' own flags out of sight.

#include "ListColumns.h"

TListLayout CompanyListLayout();
TListLayout ContactListLayout();
// A detail tab's grid, by the grid's object name; an empty layout for another grid.
TListLayout CompanyTabLayout(const QString &grid);
TListLayout ContactTabLayout(const QString &grid);
// An invoice's product lines from the quantity on, as the invoice's lines and a company's
// products show them.
std::vector<TListColumn> InvoiceLineColumns();
