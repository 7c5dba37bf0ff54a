#include "RegistryRoutines.h"

#include "Registry.h"

using morvane::registry::Registry;
using morvane::registry::RegistryError;

Registry &ProgramRegistry()
{
    static Registry registry;
    return registry;
}

namespace {
// Opens the program's sub key; closed again when the object goes.
class ProgramKey
{
public:
    explicit ProgramKey(const QString &subKey)
        : m_registry(ProgramRegistry())
    {
        const QString path = ProgramRegistryKey + QLatin1Char('\\') + subKey;
        if (!m_registry.openKey(path, true))
            throw RegistryError("Cannot open the registry key " + path.toStdString());
    }
    ~ProgramKey() { m_registry.closeKey(); }
    Registry *operator->() { return &m_registry; }

private:
    Registry &m_registry;
};
} // namespace

void WriteRegistryInteger(const QString &subKey, const QString &valueName, int value)
{
    ProgramKey key(subKey);
    key->writeInteger(valueName, value);
}

int ReadRegistryInteger(const QString &subKey, const QString &valueName, int defaultValue)
{
    ProgramKey key(subKey);
    if (!key->valueExists(valueName))
        return defaultValue;
    return key->readInteger(valueName);
}
