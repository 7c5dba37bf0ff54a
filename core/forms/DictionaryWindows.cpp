/*
 * Registers six dictionary windows under fixed numbers, each with a factory for the window and a
 * function that yields its list.
 */
#include "DictionaryWindows.h"

#include "AddInfoDataModule.h"
#include "AddInfoTypeDict.h"
#include "CurrencyDict.h"
#include "DuplicateCompanyDict.h"
#include "DuplicateDataModule.h"
#include "DuplicateDict.h"
#include "ProductDict.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "SysInfoDict.h"

namespace {

// Window must derive from TdictTemplate and be constructible from its owner widget alone.
template <typename Window>
void registerWindow(int number, std::function<morvane::db::DataSet *()> list, bool modeless = false)
{
    TDictionaryRegistration r;
    r.createWindow = [](QWidget *owner) -> TdictTemplate * { return new Window(owner); };
    // The list is kept as a function, so the data module pointer is read when the list is asked
    // for and not at registration, when the module need not exist yet.
    r.list = std::move(list);
    r.modeless = modeless;
    RegisterDictionary(number, std::move(r));
}

} // namespace

void RegisterDictionaryWindows()
{
    registerWindow<TdictProduct>(16, [] { return dmSales->cdProduct; });
    registerWindow<TdictAddInfoType>(32, [] { return dmAddInfo->cdAddInfoType; });
    registerWindow<TdictSysInfo>(33, [] { return dmAddInfo->cdSysInfo; });
    registerWindow<TdictCurrency>(35, [] { return dmSales->cdCurrency; });
    // The duplicate windows are registered as modeless, unlike the four before them.
    registerWindow<TdictDuplicate>(
        44, [] { return dmDuplicate->cdDuplicate; }, true);
    registerWindow<TdictDuplicateCompany>(
        45, [] { return dmDuplicate->cdDuplicateCompany; }, true);
}
