#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace morvane::registry {

enum class ValueType { String, Integer, DateTime, Binary };

struct RegistryValue
{
    QString name;
    std::variant<QString, qint32, double, QByteArray> data; // in the order of ValueType

    ValueType type() const { return ValueType(data.index()); }
};

// One key with its values and subkeys in the order they were made. Names compare without
// regard to letter case and keep the spelling they were made with.
struct RegistryKey
{
    QString name;
    std::vector<RegistryValue> values;
    std::vector<RegistryKey> keys;

    const RegistryKey *child(const QString &name) const;
    RegistryKey *child(const QString &name);
    RegistryKey &childOrNew(const QString &name);
    bool removeChild(const QString &name);

    const RegistryValue *value(const QString &name) const;
    void setValue(RegistryValue value); // in place when the name is there, else at the end
    bool removeValue(const QString &name);

    const RegistryKey *find(const QStringList &path) const;
    RegistryKey *find(const QStringList &path);
};

// The file text of a tree and back; fromJson throws RegistryError on a text it did not write.
QByteArray toJson(const RegistryKey &root);
RegistryKey fromJson(const QByteArray &json);

QString typeName(ValueType type);

} // namespace morvane::registry
