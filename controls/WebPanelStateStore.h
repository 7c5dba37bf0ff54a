#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace morvane::controls {

// Where collapsible panels remember whether they are open and their open height: the
// per-user registry (keys below HKEY_CURRENT_USER) in the programs.
class WebPanelStateStore
{
public:
    virtual ~WebPanelStateStore() = default;
    // Creates the key when it is missing.
    virtual void ensureKey(const QString &key) = 0;
    virtual std::optional<int> readInteger(const QString &key, const QString &name) = 0;
    virtual void writeInteger(const QString &key, const QString &name, int value) = 0;
};

// The store every panel uses: the per-user registry unless replaced; null reads and writes nothing.
void setWebPanelStateStore(std::shared_ptr<WebPanelStateStore> store);
std::shared_ptr<WebPanelStateStore> webPanelStateStore();

} // namespace morvane::controls
