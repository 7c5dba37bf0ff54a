#pragma once

#include "RegistryError.h"
#include "RegistryFile.h"
#include "RegistryTree.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvane::registry {

// The per-user registry, rooted at what Windows calls HKEY_CURRENT_USER. Key paths are names
// joined by "\"; a path that begins with "\" starts at the root, any other at the open key
// (the root while none is open). Key and value names compare without regard to letter case
// and are listed as they were first spelled; a value name may contain "\".
// Reading a value of another type throws RegistryError, as does a damaged or unwritable file.
// Every change is written to the file at once, so other programs see it. Like the Windows
// registry object, an instance belongs to one thread; make one per thread or per use.
class Registry
{
public:
    explicit Registry(const QString &fileName = defaultFileName());

    // <XDG config folder>/Morvane/registry.json
    static QString defaultFileName();
    QString fileName() const { return m_file.fileName(); }

    // Opens the key, making it and its parents when canCreate; false when it is missing.
    bool openKey(const QString &key, bool canCreate);
    void closeKey();
    QString currentPath() const; // "Software\Morvane\CRM"; empty at the root

    bool keyExists(const QString &key);
    bool valueExists(const QString &name);
    std::optional<ValueType> valueType(const QString &name); // nullopt when missing
    QStringList valueNames();                                // of the open key, in order
    QStringList keyNames();                                  // its subkeys, in order

    QString readString(const QString &name); // empty when missing
    qint32 readInteger(const QString &name);
    bool readBool(const QString &name); // an integer that is not 0
    double readDateTime(const QString &name);
    QDateTime readQDateTime(const QString &name);
    QByteArray readBinary(const QString &name);

    void writeString(const QString &name, const QString &value);
    void writeInteger(const QString &name, qint32 value);
    void writeBool(const QString &name, bool value); // as the integer 1 or 0
    void writeDateTime(const QString &name, double value);
    void writeDateTime(const QString &name, const QDateTime &value);
    void writeBinary(const QString &name, const QByteArray &value);

    bool deleteValue(const QString &name); // false when it was missing
    bool deleteKey(const QString &key);    // with all its subkeys; false when it was missing

private:
    QStringList resolve(const QString &key) const;
    const RegistryValue &typedValue(const QString &name, ValueType type);
    void writeValue(RegistryValue value);

    RegistryFile m_file;
    QStringList m_current;
};

} // namespace morvane::registry
