// The shared settings as the main window takes them after the login.
#include "MainForm.h"

#include "AddInfoDataModule.h"
#include "DataSet.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "SalesDataModule.h"
#include "SharedSettings.h"
#include "Translator.h"

using morvane::db::DataSet;

namespace {

// The lookup needs an open data set, so cdTax is opened if necessary and stays open. A null id
// means that no row has IsDefault 1.
bool defaultTaxExists()
{
    DataSet &taxes = *dmSales->cdTax;
    if (!taxes.isActive())
        dmSales->Open(taxes);
    return !taxes.lookup(QStringLiteral("IsDefault"), {1}, QStringLiteral("id")).isNull();
}

} // namespace

void TfrmMain::LoadSystemSettings()
{
    // Comes first because the steps below read SharedSettings.
    if (dmAddInfo)
        dmAddInfo->LoadSharedSettings();
    MarkRequiredFields();
    // dmSales is tested before defaultTaxExists() dereferences it, and the taxes are looked up
    // only when prices include tax.
    if (SharedSettings.ProductPriceIncludeTax && dmSales && !defaultTaxExists())
        MessageDlgEx(morvane::i18n::msg(QStringLiteral("msgDefaultTaxInProductIsNotSet")), mtWarning, {mbOK},
                     0, mbOK);
}

void TfrmMain::MarkRequiredFields()
{
    if (dmMain) {
        MarkObligatoryFields(*dmMain->cdContact, SharedSettings.ObligatoryContactFields);
        MarkObligatoryFields(*dmMain->cdCompany, SharedSettings.ObligatoryCompanyFields);
    }
    if (dmSales)
        MarkObligatoryFields(*dmSales->cdSale, SharedSettings.ObligatoryOpportunityFields);
    // The hooks run even when a data module above is absent.
    for (const auto &hook : RequiredFieldHooks)
        hook();
}
