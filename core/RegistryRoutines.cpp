/*
 * Reads and writes single integers below the program's registry key, opening the wanted subkey for
 * each call on the one Registry object that ProgramRegistry shares.
 */
#include "RegistryRoutines.h"

using morvane::registry::Registry;
using morvane::registry::RegistryError;

Registry &ProgramRegistry()
{
    // Built on the first call and kept until the program ends, so key users share its state.
    static Registry registry;
    return registry;
}

TOpenRegistryKey::TOpenRegistryKey(Registry &registry, const QString &path) : m_registry(registry)
{
    if (!m_registry.openKey(path, true))
        throw RegistryError("Cannot open the registry key " + path.toStdString());
}

namespace {
QString programKey(const QString &subKey)
{
    return ProgramRegistryKey + QLatin1Char('\\') + subKey;
}
} // namespace

void WriteRegistryInteger(const QString &subKey, const QString &valueName, int value)
{
    TOpenRegistryKey key(ProgramRegistry(), programKey(subKey));
    key->writeInteger(valueName, value);
}

int ReadRegistryInteger(const QString &subKey, const QString &valueName, int defaultValue)
{
    TOpenRegistryKey key(ProgramRegistry(), programKey(subKey));
    // A missing value is no error: the caller's default comes back and is not stored.
    if (!key->valueExists(valueName))
        return defaultValue;
    return key->readInteger(valueName);
}
