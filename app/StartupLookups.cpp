/*
 * Adds one hook to the main window's start-up steps that turns a step's message key into the
 * opening of reference lists. The main window runs the hook with a key, and the chain of
 * comparisons picks the data module and the sets that belong to it. Most keys open a single list,
 * and a key that matches none does nothing, so other hooks can handle it.
 */
#include "StartupLookups.h"

#include "AddInfoDataModule.h"
#include "DataSet.h"
#include "InvoiceDataModule.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "TaskDataModule.h"

#include <initializer_list>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

// The hook keeps its own copy of lists, but that copy holds references, so the data modules must
// exist whenever a step runs.
void RegisterStartupLookups(TfrmMain &main, const TStartupLists &lists)
{
    main.StartupStepHooks.push_back([lists](const QString &key) {
        TdmMain &mainData = lists.main;
        // Serves the main data module only; sets of the other modules are opened through their own
        // Open, as in the branches below.
        const auto open = [&mainData](std::initializer_list<DataSet *> sets) {
            for (DataSet *set : sets)
                mainData.Open(*set);
        };
        // This step does more than its key says: it also opens the loyalty types and the event
        // lookup, and refreshes the main module's lookups last.
        if (key == u"msgContactTypeOpens"_s) {
            open({mainData.cdContactType});
            lists.addInfo.Open(*lists.addInfo.cdLoyaltyType);
            lists.marketing.OpenEventLookup();
            mainData.RefreshLookups();
        } else if (key == u"msgPhoneTypeOpens"_s)
            open({mainData.cdPhoneType});
        else if (key == u"msgDepartmentOpens"_s)
            open({mainData.cdDepartment});
        else if (key == u"msgCountryOpens"_s)
            open({mainData.cdCountry});
        else if (key == u"msgCityOpens"_s)
            open({mainData.cdCity});
        else if (key == u"msgRegionOpens"_s)
            open({mainData.cdRegion});
        else if (key == u"msgPositionOpens"_s)
            open({mainData.cdPosition});
        else if (key == u"msgIndustryOpens"_s)
            open({mainData.cdIndustry});
        else if (key == u"msgSourceOpens"_s)
            open({mainData.cdSource});
        else if (key == u"msgContactDateTypeOpens"_s)
            open({mainData.cdContactDateType});
        else if (key == u"msgCompanyTypeOpens"_s)
            open({mainData.cdCompanyType});
        else if (key == u"msgBankOpens"_s)
            open({mainData.cdBank});
        else if (key == u"msgActivityTypeOpens"_s)
            open({mainData.cdActivityType});
        else if (key == u"msgTaskTypeOpens"_s)
            lists.task.Open(*lists.task.cdTaskType);
        else if (key == u"msgContactOpens"_s)
            open({mainData.cdContactLookup});
        else if (key == u"msgTaxOpens"_s)
            lists.sales.Open(*lists.sales.cdTax);
        else if (key == u"msgInvoicePaymentTypeOpens"_s) {
            // One step covers two lists; there is no separate key for the invoice states.
            lists.invoice.Open(*lists.invoice.cdInvoicePaymentType);
            lists.invoice.Open(*lists.invoice.cdInvoiceState);
        } else if (key == u"msgProjectTypeOpens"_s)
            lists.sales.Open(*lists.sales.cdSaleType);
        else if (key == u"msgCustomDictOpens"_s)
            lists.addInfo.Open(*lists.addInfo.cdCustomDictionary);
        else if (key == u"msgAddInfoOpens"_s)
            lists.addInfo.Open(*lists.addInfo.cdAddInfoType);
    });
}
