/*
 * Offers typed reads and writes of named values under one current key, on top of a tree of keys
 * held by m_file. Between calls only the path of that key is kept, in m_current, and each
 * operation looks it up again from the root, because another program may have changed the tree.
 * Reads go through root(), changes through a function passed to change(). Call openKey first to
 * work below the root; value names always refer to the current key, while key names may be
 * relative or absolute.
 */
#include "Registry.h"

#include "DayCountDateTime.h"

#include <QStandardPaths>

#include <cmath>

using namespace Qt::StringLiterals;

namespace morvane::registry {

namespace {

QString joined(const QStringList &path)
{
    return path.join(u'\\');
}

RegistryError missingKey(const QStringList &path)
{
    return RegistryError((u"The registry key \"\\"_s + joined(path) + u"\" does not exist"_s).toStdString());
}

} // namespace

Registry::Registry(const QString &fileName) : m_file(fileName) {}

QString Registry::defaultFileName()
{
    // The generic location is the one shared by programs, with no application name added, so
    // different programs of the user reach the same file.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           u"/Morvane/registry.json"_s;
}

// A leading backslash starts at the root, anything else at the current key. With A current, "B\C"
// gives A, B, C and "\B" gives B. Empty parts are dropped, so doubled or trailing backslashes do
// not matter, an empty key means the current one and "\" the root.
QStringList Registry::resolve(const QString &key) const
{
    QStringList path = key.startsWith(u'\\') ? QStringList() : m_current;
    path += key.split(u'\\', Qt::SkipEmptyParts);
    return path;
}

// A false result leaves the current key as it was. With canCreate, the missing levels are made
// along the whole path and existing ones are reused.
bool Registry::openKey(const QString &key, bool canCreate)
{
    const QStringList path = resolve(key);
    if (!m_file.root().find(path)) {
        if (!canCreate)
            return false;
        m_file.change([&](RegistryKey &root) {
            RegistryKey *k = &root;
            for (const QString &part : path)
                k = &k->childOrNew(part);
            return true;
        });
    }
    // Keep the spelling the keys were made with.
    m_current.clear();
    // Walks the tree again instead of reusing the earlier lookup, to collect the stored names
    // level by level.
    const RegistryKey *k = &m_file.root();
    for (const QString &part : path) {
        k = k->child(part);
        if (!k)
            throw missingKey(path); // removed by another program in between
        m_current << k->name;
    }
    return true;
}

// Goes back to the root; an empty path is the root, not "no key".
void Registry::closeKey()
{
    m_current.clear();
}

QString Registry::currentPath() const
{
    return joined(m_current);
}

bool Registry::keyExists(const QString &key)
{
    return m_file.root().find(resolve(key)) != nullptr;
}

bool Registry::valueExists(const QString &name)
{
    return valueType(name).has_value();
}

// Gives nothing both when the value is missing and when the current key itself is gone; typedValue
// throws a separate error for each.
std::optional<ValueType> Registry::valueType(const QString &name)
{
    const RegistryKey *key = m_file.root().find(m_current);
    const RegistryValue *value = key ? key->value(name) : nullptr;
    return value ? std::optional(value->type()) : std::nullopt;
}

QStringList Registry::valueNames()
{
    QStringList names;
    if (const RegistryKey *key = m_file.root().find(m_current))
        for (const RegistryValue &v : key->values)
            names << v.name;
    return names;
}

QStringList Registry::keyNames()
{
    QStringList names;
    if (const RegistryKey *key = m_file.root().find(m_current))
        for (const RegistryKey &k : key->keys)
            names << k.name;
    return names;
}

// Checks the type before the readers take the data out, so a mismatch becomes a RegistryError that
// names both types. The reference points into the tree of m_file; the readers copy from it at
// once, and it should not be kept across another call.
const RegistryValue &Registry::typedValue(const QString &name, ValueType type)
{
    const RegistryKey *key = m_file.root().find(m_current);
    if (!key)
        throw missingKey(m_current);
    const RegistryValue *value = key->value(name);
    const QString where = u"The registry value \"%1\" of \"\\%2\""_s.arg(name, joined(m_current));
    if (!value)
        throw RegistryError((where + u" does not exist"_s).toStdString());
    if (value->type() != type)
        throw RegistryError(
            u"%1 holds %2 data, not %3 data"_s.arg(where, typeName(value->type()), typeName(type))
                .toStdString());
    return *value;
}

// Unlike the other readers, a missing value gives a null string instead of an error. A value of
// another type still throws.
QString Registry::readString(const QString &name)
{
    if (!valueExists(name))
        return {};
    return std::get<QString>(typedValue(name, ValueType::String).data);
}

qint32 Registry::readInteger(const QString &name)
{
    return std::get<qint32>(typedValue(name, ValueType::Integer).data);
}

// Booleans are stored as integers: any number but 0 reads as true, and writeBool stores 1 or 0.
bool Registry::readBool(const QString &name)
{
    return readInteger(name) != 0;
}

double Registry::readDateTime(const QString &name)
{
    return std::get<double>(typedValue(name, ValueType::DateTime).data);
}

QDateTime Registry::readQDateTime(const QString &name)
{
    // The number itself is returned unchecked by readDateTime; only the conversion here turns one
    // outside the supported years into an error.
    const double days = readDateTime(name);
    const QDateTime value = fromDayCount(days);
    if (!value.isValid())
        throw RegistryError(u"The registry value \"%1\" of \"\\%2\" is damaged: %3 is not a date-time"_s
                                .arg(name, joined(m_current), QString::number(days, 'g', 17))
                                .toStdString());
    return value;
}

QByteArray Registry::readBinary(const QString &name)
{
    return std::get<QByteArray>(typedValue(name, ValueType::Binary).data);
}

// Looks the key up inside the change, in the tree being changed. A current key that has been
// removed is not made again; the write throws.
void Registry::writeValue(RegistryValue value)
{
    m_file.change([&](RegistryKey &root) {
        RegistryKey *key = root.find(m_current);
        if (!key)
            throw missingKey(m_current);
        key->setValue(std::move(value));
        return true;
    });
}

void Registry::writeString(const QString &name, const QString &value)
{
    writeValue({name, value});
}

void Registry::writeInteger(const QString &name, qint32 value)
{
    writeValue({name, value});
}

void Registry::writeBool(const QString &name, bool value)
{
    writeInteger(name, value ? 1 : 0);
}

void Registry::writeDateTime(const QString &name, double value)
{
    // The file cannot hold an infinity or NaN: it would be damaged for every reader.
    if (!std::isfinite(value))
        throw RegistryError(
            (u"Cannot store a date-time that is not a finite number as the registry value \""_s + name + u'"')
                .toStdString());
    writeValue({name, value});
}

// Checks the range that the overload for plain numbers does not, then stores the day count:
// 1899-12-31 12:00 becomes 1.5.
void Registry::writeDateTime(const QString &name, const QDateTime &value)
{
    if (!inDayCountRange(value))
        throw RegistryError(
            (u"Cannot store an invalid date-time or one outside the years 1 to 9999 as the registry value \""_s +
             name + u'"')
                .toStdString());
    writeDateTime(name, toDayCount(value));
}

void Registry::writeBinary(const QString &name, const QByteArray &value)
{
    writeValue({name, value});
}

bool Registry::deleteValue(const QString &name)
{
    // Spares a change to the file when there is nothing to remove. The value is looked up again
    // inside the change, as it may be gone by then.
    if (!valueExists(name))
        return false;
    bool removed = false;
    m_file.change([&](RegistryKey &root) {
        RegistryKey *key = root.find(m_current);
        return removed = key && key->removeValue(name);
    });
    return removed;
}

// The root cannot be deleted, as its path is empty. Otherwise the last part is removed from its
// parent: for "\A\B", B from A. m_current is not adjusted, so after deleting the current key, open
// or close a key before writing again.
bool Registry::deleteKey(const QString &key)
{
    QStringList path = resolve(key);
    if (path.isEmpty() || !keyExists(key))
        return false;
    const QString last = path.takeLast();
    bool removed = false;
    m_file.change([&](RegistryKey &root) {
        RegistryKey *parent = root.find(path);
        // Both records the outcome for the caller and tells change() whether anything was removed.
        return removed = parent && parent->removeChild(last);
    });
    return removed;
}

} // namespace morvane::registry
