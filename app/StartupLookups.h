#pragma once

class TdmAddInfo;
class TdmInvoice;
class TdmMain;
class TdmMarketing;
class TdmSales;
class TdmTask;
class TfrmMain;

// The data modules whose reference lists the start-up opens.
struct TStartupLists
{
    TdmMain &main;
    TdmAddInfo &addInfo;
    TdmSales &sales;
    TdmTask &task;
    TdmInvoice &invoice;
    TdmMarketing &marketing;
};

// The start-up's lookup steps open the reference lists of the data modules, so the dialogs'
// lookups show the stored values from the first time they are opened.
void RegisterStartupLookups(TfrmMain &main, const TStartupLists &lists);
