#include "StartupLookups.h"

#include "AddInfoDataModule.h"
#include "DataSet.h"
#include "MainDataModule.h"
#include "MainForm.h"

#include <initializer_list>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

void RegisterStartupLookups(TfrmMain &main, TdmMain &mainData, TdmAddInfo &addInfo)
{
    main.StartupStepHooks.push_back([&mainData, &addInfo](const QString &key) {
        const auto open = [&mainData](std::initializer_list<DataSet *> lists) {
            for (DataSet *list : lists)
                mainData.Open(*list);
        };
        if (key == u"msgContactTypeOpens"_s) {
            open({mainData.cdContactType});
            addInfo.Open(*addInfo.cdLoyaltyType);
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
        else if (key == u"msgContactOpens"_s)
            open({mainData.cdContactLookup});
    });
}
