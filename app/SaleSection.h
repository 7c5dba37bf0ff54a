#pragma once

#include <QtGlobal>

class TfmSales;
class TfrmMain;

// Enters the sales section, its "Create Opportunity" and the companies' new sale; the section is
// made on first use.
void RegisterSaleSection(TfrmMain &main);
// TfrmMain.NewSale: a sale of the company (-1 for none) through the section, made and loaded when
// its list is closed; after OK the offer to show it. True when one was stored.
bool NewSaleOfCompany(TfrmMain &main, qint64 companyId);
