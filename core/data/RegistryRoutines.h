#pragma once

// The per-user registry values of the main program, under "\Software\Morvane\CRM\".

#include <QDateTime>
#include <QString>

#include "Registry.h"

#include <optional>

// The program's registry object, rooted at HKEY_CURRENT_USER; main thread only.
morvane::registry::Registry &ProgramRegistry();

// The key of the program's own values, with a leading and no trailing backslash.
inline const QString ProgramRegistryKey = QStringLiteral("\\Software\\Morvane\\CRM");

// Opens a key (created when missing) for one use and closes it when it goes; a key that cannot
// be opened raises RegistryError.
class TOpenRegistryKey
{
public:
    TOpenRegistryKey(morvane::registry::Registry &registry, const QString &path);
    ~TOpenRegistryKey() { m_registry.closeKey(); }
    TOpenRegistryKey(const TOpenRegistryKey &) = delete;
    TOpenRegistryKey &operator=(const TOpenRegistryKey &) = delete;

    morvane::registry::Registry *operator->() { return &m_registry; }

private:
    morvane::registry::Registry &m_registry;
};

// Write and read an integer in ProgramRegistryKey + "\" + subKey (created when missing).
// A value of another type or a registry file that cannot be read or written raises RegistryError.
void WriteRegistryInteger(const QString &subKey, const QString &valueName, int value);
int ReadRegistryInteger(const QString &subKey, const QString &valueName, int defaultValue);

// Reads of the open key for settings: a missing value, or one stored with another type, gives
// the fallback; a Boolean of another type reads as false.
std::optional<bool> ReadSettingBool(morvane::registry::Registry &registry, const QString &name);
std::optional<qint32> ReadSettingInteger(morvane::registry::Registry &registry, const QString &name);
std::optional<QString> ReadSettingString(morvane::registry::Registry &registry, const QString &name);
std::optional<QDateTime> ReadSettingDateTime(morvane::registry::Registry &registry, const QString &name);
