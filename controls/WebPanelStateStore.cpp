#include "WebPanelStateStore.h"

#include <utility>

namespace morvane::controls {

namespace {
std::shared_ptr<WebPanelStateStore> &currentStore()
{
    static std::shared_ptr<WebPanelStateStore> store;
    return store;
}
} // namespace

void setWebPanelStateStore(std::shared_ptr<WebPanelStateStore> store)
{
    currentStore() = std::move(store);
}

std::shared_ptr<WebPanelStateStore> webPanelStateStore()
{
    return currentStore();
}

} // namespace morvane::controls
