/*
 * Holds one process-wide panel state store, created as a registry-backed one on first use and
 * replaceable by the setter. Each registry call opens its key afresh, so no handle is kept between
 * calls.
 */
#include "WebPanelStateStore.h"

#include "Registry.h"
#include "RegistryError.h"

#include <utility>

namespace morvane::controls {

namespace {

// The per-user registry, as the programs keep their panel states.
class RegistryPanelStateStore final : public WebPanelStateStore
{
public:
    void ensureKey(const QString &key) override
    {
        registry::Registry reg;
        reg.openKey(key, true);
    }

    std::optional<int> readInteger(const QString &key, const QString &name) override
    {
        // The key is opened without creating it, so a missing key or value gives nullopt and
        // reading leaves no empty keys behind.
        registry::Registry reg;
        if (!reg.openKey(key, false) || !reg.valueExists(name))
            return std::nullopt;
        return reg.readInteger(name);
    }

    void writeInteger(const QString &key, const QString &name, int value) override
    {
        registry::Registry reg;
        reg.openKey(key, true);
        reg.writeInteger(name, value);
    }
};

// Returns a reference so that the setter can replace the shared pointer itself.
std::shared_ptr<WebPanelStateStore> &currentStore()
{
    static std::shared_ptr<WebPanelStateStore> store = std::make_shared<RegistryPanelStateStore>();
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
