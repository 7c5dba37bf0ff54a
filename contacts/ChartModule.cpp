// The charts library: the only code that links Qt Charts. The program loads it by its full path
// the first time a statistics page is shown.
#include "ChartPages.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) IChartPage *
MorvaneCreateChart(int version, int kind, morvane::db::Connection *db, int userId, QWidget *parent)
{
    if (version != kChartInterfaceVersion || !db)
        return nullptr;
    return MakeChartPage(kind, *db, userId, parent);
}

static_assert(std::is_same_v<decltype(&MorvaneCreateChart), TCreateChart>);
