/*
 * Holds the tree operations of the registry and its conversion to and from JSON text. Lookups,
 * insertions and removals go through one case-insensitive search, so they agree on which names are
 * the same. Writing walks the keys recursively; reading does the same but checks each object's
 * shape, value ranges and duplicate names, and throws at the first problem rather than returning
 * part of a tree.
 */
#include "RegistryTree.h"

#include "RegistryError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace morvane::registry {

namespace {

// fromJson accepts exactly this number, so raising it makes files written before unreadable unless
// the reader learns the older number too.
constexpr int FormatVersion = 1;
const QString FormatName = u"Morvane registry"_s;

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A linear search that works on const and non-const lists of keys or values alike; it returns the
// list's end when nothing matches.
template <typename List> auto findByName(List &list, const QString &name)
{
    return std::find_if(list.begin(), list.end(),
                        [&](const auto &item) { return sameName(item.name, name); });
}

// Names compare by their case folding, as sameName does.
bool insertNew(QSet<QString> &seen, const QString &name)
{
    // The set grows only for a name not yet in it: after "CRM", "crm" folds to the same text, the
    // size stays 1 and the answer is false.
    const qsizetype before = seen.size();
    seen.insert(name.toCaseFolded());
    return seen.size() != before;
}

[[noreturn]] void damaged(const QString &why)
{
    throw RegistryError(why.toStdString());
}

QJsonObject keyToJson(const RegistryKey &key)
{
    QJsonArray values;
    for (const RegistryValue &v : key.values) {
        QJsonObject o{{u"name"_s, v.name}, {u"type"_s, typeName(v.type())}};
        std::visit(
            [&](const auto &data) {
                using T = std::decay_t<decltype(data)>;
                // JSON has no raw bytes, so binary data goes out as base64 text; the other types
                // are stored as they are. The type name beside them is what tells an integer from
                // a date, as both are JSON numbers.
                if constexpr (std::is_same_v<T, QByteArray>)
                    o[u"data"_s] = QString::fromLatin1(data.toBase64());
                else
                    o[u"data"_s] = data;
            },
            v.data);
        values.append(o);
    }
    QJsonArray keys;
    for (const RegistryKey &k : key.keys)
        keys.append(keyToJson(k));
    return {{u"name"_s, key.name}, {u"values"_s, values}, {u"keys"_s, keys}};
}

RegistryValue valueFromJson(const QJsonValue &json)
{
    if (!json.isObject())
        damaged(u"a value is not an object"_s);
    const QJsonObject o = json.toObject();
    const QJsonValue name = o.value(u"name"_s), type = o.value(u"type"_s), data = o.value(u"data"_s);
    if (!name.isString() || !type.isString())
        damaged(u"a value has no name or type"_s);
    RegistryValue value{name.toString(), {}};
    const QString t = type.toString();
    // The type name and the kind of JSON data must both fit. An "integer" whose data is a string
    // matches no branch and ends in the last one.
    if (t == typeName(ValueType::String) && data.isString()) {
        value.data = data.toString();
    } else if (t == typeName(ValueType::Integer) && data.isDouble()) {
        // JSON numbers arrive as doubles. 2147483647 passes, while 2147483648 and 1.5 are refused;
        // the check must come before the cast, which is undefined for a double outside the range.
        const double d = data.toDouble();
        if (d != std::trunc(d) || d < std::numeric_limits<qint32>::min() ||
            d > std::numeric_limits<qint32>::max())
            damaged(u"the integer value \"%1\" is out of range"_s.arg(value.name));
        value.data = qint32(d);
    } else if (t == typeName(ValueType::DateTime) && data.isDouble()) {
        value.data = data.toDouble();
    } else if (t == typeName(ValueType::Binary) && data.isString()) {
        // Without the abort option Qt skips characters that are not base64 and would return
        // altered bytes with no error.
        auto decoded = QByteArray::fromBase64Encoding(data.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            damaged(u"the binary value \"%1\" is not base64"_s.arg(value.name));
        value.data = *decoded;
    } else {
        damaged(u"the value \"%1\" has an unknown type or wrong data"_s.arg(value.name));
    }
    return value;
}

RegistryKey keyFromJson(const QJsonValue &json)
{
    if (!json.isObject())
        damaged(u"a key is not an object"_s);
    const QJsonObject o = json.toObject();
    if (!o.value(u"name"_s).isString() || !o.value(u"values"_s).isArray() || !o.value(u"keys"_s).isArray())
        damaged(u"a key lacks its name, values or subkeys"_s);
    RegistryKey key{o.value(u"name"_s).toString(), {}, {}};
    // Duplicates are found through a set, as a key may hold many thousands of values.
    const QJsonArray values = o.value(u"values"_s).toArray(), keys = o.value(u"keys"_s).toArray();
    // One set serves both loops, so it is reserved for the longer list.
    QSet<QString> seen;
    seen.reserve(std::max(values.size(), keys.size()));
    key.values.reserve(values.size());
    for (const QJsonValue &v : values) {
        RegistryValue value = valueFromJson(v);
        if (!insertNew(seen, value.name))
            damaged(u"the value \"%1\" appears twice in key \"%2\""_s.arg(value.name, key.name));
        key.values.push_back(std::move(value));
    }
    // Values and subkeys are separate name spaces: a value and a subkey of one key may both be
    // called "Users".
    seen.clear();
    key.keys.reserve(keys.size());
    for (const QJsonValue &k : keys) {
        // The child's name is checked here and not inside the recursive call, so the root may be
        // nameless. Below it, an empty name or one with a backslash could not be told apart in a
        // path joined by backslashes.
        RegistryKey child = keyFromJson(k);
        if (child.name.isEmpty() || child.name.contains(u'\\'))
            damaged(u"a subkey of \"%1\" has an invalid name"_s.arg(key.name));
        if (!insertNew(seen, child.name))
            damaged(u"the subkey \"%1\" appears twice in key \"%2\""_s.arg(child.name, key.name));
        key.keys.push_back(std::move(child));
    }
    return key;
}

} // namespace

QString typeName(ValueType type)
{
    // These words are stored in the file; changing one makes the values already written under it
    // unreadable.
    switch (type) {
    case ValueType::String:
        return u"string"_s;
    case ValueType::Integer:
        return u"integer"_s;
    case ValueType::DateTime:
        return u"datetime"_s;
    case ValueType::Binary:
        return u"binary"_s;
    }
    return {};
}

// The pointer leads into the vector of subkeys, so adding or removing a subkey of this key can
// leave it dangling.
const RegistryKey *RegistryKey::child(const QString &name) const
{
    const auto it = findByName(keys, name);
    return it == keys.end() ? nullptr : &*it;
}

RegistryKey *RegistryKey::child(const QString &name)
{
    // Casting const away is allowed because this overload is only called on a key that is not
    // const.
    return const_cast<RegistryKey *>(std::as_const(*this).child(name));
}

// The reference holds until the next subkey is added to or removed from this same key; going on to
// create keys below the returned one does not disturb it.
RegistryKey &RegistryKey::childOrNew(const QString &name)
{
    if (RegistryKey *existing = child(name))
        return *existing;
    keys.push_back({name, {}, {}});
    return keys.back();
}

bool RegistryKey::removeChild(const QString &name)
{
    const auto it = findByName(keys, name);
    if (it == keys.end())
        return false;
    // Subkeys are held by value, so the whole branch below goes with it.
    keys.erase(it);
    return true;
}

const RegistryValue *RegistryKey::value(const QString &name) const
{
    const auto it = findByName(values, name);
    return it == values.end() ? nullptr : &*it;
}

// The data is replaced as a whole, its type included: an integer set over a string turns the value
// into an integer at the same place in the list.
void RegistryKey::setValue(RegistryValue value)
{
    const auto it = findByName(values, value.name);
    if (it == values.end())
        values.push_back(std::move(value));
    else
        it->data = std::move(value.data); // the name keeps its first spelling, as on Windows
}

bool RegistryKey::removeValue(const QString &name)
{
    const auto it = findByName(values, name);
    if (it == values.end())
        return false;
    values.erase(it);
    return true;
}

// An empty path gives this key itself; the walk stops with null at the first part that is missing.
const RegistryKey *RegistryKey::find(const QStringList &path) const
{
    const RegistryKey *key = this;
    for (const QString &part : path)
        if (!(key = key->child(part)))
            return nullptr;
    return key;
}

RegistryKey *RegistryKey::find(const QStringList &path)
{
    return const_cast<RegistryKey *>(std::as_const(*this).find(path));
}

QByteArray toJson(const RegistryKey &root)
{
    const QJsonObject file{
        {u"format"_s, FormatName}, {u"version"_s, FormatVersion}, {u"root"_s, keyToJson(root)}};
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

RegistryKey fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (doc.isNull())
        damaged(error.errorString() + u" at offset "_s + QString::number(error.offset));
    // An array at the top gives an empty object here, which the format check then refuses.
    const QJsonObject file = doc.object();
    if (file.value(u"format"_s).toString() != FormatName)
        damaged(u"it is not a registry file"_s);
    // A missing or non-numeric version reads as 0 and is refused as well.
    if (file.value(u"version"_s).toInt() != FormatVersion)
        damaged(u"it has the format version %1, not %2"_s.arg(file.value(u"version"_s).toInt())
                    .arg(FormatVersion));
    return keyFromJson(file.value(u"root"_s));
}

} // namespace morvane::registry
