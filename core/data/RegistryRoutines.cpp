/*
 * Gives access to the program's registry values through one shared Registry object. The integer
 * routines open a key by path for a single call, while the ReadSetting functions work on a key the
 * caller has already opened. The latter look at the stored type first and report an unusable value
 * as an empty optional.
 */
#include "RegistryRoutines.h"

using morvane::registry::Registry;
using morvane::registry::RegistryError;

Registry &ProgramRegistry()
{
    static Registry registry;
    return registry;
}

// If opening fails the constructor throws, so the destructor does not run and closeKey is not
// called for a key that was never opened.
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
    if (!key->valueExists(valueName))
        return defaultValue;
    return key->readInteger(valueName);
}

namespace {
// The read callback runs only after the stored type has matched, so a mismatch ends as nullopt
// before any typed read is tried.
template <typename T, typename Read>
std::optional<T> readTyped(Registry &registry, const QString &name, morvane::registry::ValueType type,
                           Read read)
{
    const auto stored = registry.valueType(name);
    if (!stored || *stored != type)
        return std::nullopt;
    return read();
}
} // namespace

std::optional<bool> ReadSettingBool(Registry &registry, const QString &name)
{
    const auto stored = registry.valueType(name);
    if (!stored)
        return std::nullopt;
    // Only a missing value gives nullopt; a value of another type gives a definite false.
    return *stored == morvane::registry::ValueType::Integer && registry.readBool(name);
}

std::optional<qint32> ReadSettingInteger(Registry &registry, const QString &name)
{
    return readTyped<qint32>(registry, name, morvane::registry::ValueType::Integer,
                             [&] { return registry.readInteger(name); });
}

std::optional<QString> ReadSettingString(Registry &registry, const QString &name)
{
    return readTyped<QString>(registry, name, morvane::registry::ValueType::String,
                              [&] { return registry.readString(name); });
}

std::optional<QDateTime> ReadSettingDateTime(Registry &registry, const QString &name)
{
    auto value = readTyped<QDateTime>(registry, name, morvane::registry::ValueType::DateTime,
                                      [&] { return registry.readQDateTime(name); });
    // A stored value of the right type can still hold no valid date, and is then treated as
    // missing.
    if (value && !value->isValid())
        return std::nullopt;
    return value;
}
