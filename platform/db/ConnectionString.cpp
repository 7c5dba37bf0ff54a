/*
 * Turns an ADO-style text into the settings that pick a database engine and reach it. parse() has
 * splitPairs() break the text into a map of lower-cased keys, reads the provider, and then takes
 * the parts that engine needs through firstOf(), which resolves the aliases of a key. Malformed
 * input ends in a DbError that quotes at most a key or the provider name. describe() goes the
 * other way and builds a display text from the parsed parts.
 */
#include "ConnectionString.h"

#include "DbError.h"

#include <QMap>

namespace morvane::db {

namespace {

// Splits "a=b; c='d;e'" into lower-cased keys and values.
QMap<QString, QString> splitPairs(const QString &text)
{
    // A key given twice keeps its last value, since insert() replaces: "Port=1;port=2" yields port
    // 2.
    QMap<QString, QString> pairs;
    QString previousKey;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        while (i < n && (text[i].isSpace() || text[i] == u';'))
            ++i;
        if (i >= n)
            break;
        // The key scan also stops at ";", so in "x;y=1" the entry "x" is reported instead of being
        // read as a key "x;y".
        const int keyStart = i;
        while (i < n && text[i] != u'=' && text[i] != u';')
            ++i;
        // The text without "=" may be part of a password that held a ";": name where it stands,
        // never the text itself.
        if (i >= n || text[i] != u'=')
            throw DbError(
                previousKey.isEmpty()
                    ? QStringLiteral("Malformed connection string: the first entry has no \"=\"")
                    : QStringLiteral("Malformed connection string: the entry after \"%1\" has no \"=\"")
                          .arg(previousKey));
        const QString key = text.mid(keyStart, i - keyStart).trimmed().toLower();
        ++i;
        // Spaces after "=" go first, so that a quote behind them still counts as an opening quote.
        while (i < n && text[i].isSpace() && text[i] != u';')
            ++i;
        QString value;
        if (i < n && (text[i] == u'\'' || text[i] == u'"')) {
            const QChar q = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == q) {
                    // A doubled quote stands for one: 'it''s' gives it's. A single one ends the
                    // value, and any ";" before it is plain text.
                    if (i + 1 < n && text[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                throw DbError(
                    QStringLiteral("Malformed connection string: unterminated quote in \"%1\"").arg(key));
            while (i < n && text[i] != u';') {
                if (!text[i].isSpace())
                    throw DbError(
                        QStringLiteral("Malformed connection string: text after the quoted value of \"%1\"")
                            .arg(key));
                ++i;
            }
        } else {
            const int valueStart = i;
            while (i < n && text[i] != u';')
                ++i;
            // Unquoted values lose their outer spaces and end at the first ";", so a value that
            // needs either must be quoted.
            value = text.mid(valueStart, i - valueStart).trimmed();
        }
        if (key.isEmpty())
            throw DbError(QStringLiteral("Malformed connection string: empty key"));
        pairs.insert(key, value);
        previousKey = key;
    }
    return pairs;
}

// The order of the keys is their priority, and they must be lower-case to match the map. A key
// that is present but empty still wins: "host=;server=db" gives an empty host.
QString firstOf(const QMap<QString, QString> &pairs, std::initializer_list<const char16_t *> keys)
{
    for (const char16_t *k : keys) {
        const auto it = pairs.find(QString::fromUtf16(k));
        if (it != pairs.end())
            return it.value();
    }
    return {};
}

} // namespace

ConnectionSettings ConnectionSettings::parse(const QString &connectionString)
{
    const QMap<QString, QString> pairs = splitPairs(connectionString);
    ConnectionSettings s;
    const QString provider = pairs.value(QStringLiteral("provider")).trimmed();
    // A missing or blank provider selects SQLite.
    if (provider.isEmpty() || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0 ||
        provider.compare(u"QSQLITE", Qt::CaseInsensitive) == 0) {
        s.engine = Engine::SQLite;
        s.dataSource = firstOf(pairs, {u"data source", u"datasource", u"database"});
        if (s.dataSource.isEmpty())
            throw DbError(QStringLiteral("Connection string names no Data Source"));
    } else if (provider.compare(u"PostgreSQL", Qt::CaseInsensitive) == 0 ||
               provider.compare(u"QPSQL", Qt::CaseInsensitive) == 0) {
        s.engine = Engine::PostgreSQL;
        s.host = firstOf(pairs, {u"host", u"server", u"data source"});
        s.database = firstOf(pairs, {u"database", u"initial catalog"});
        s.user = firstOf(pairs, {u"user id", u"user", u"uid", u"username"});
        s.password = firstOf(pairs, {u"password", u"pwd"});
        // An absent or empty port leaves 0 in place; other text must be a whole number from 1 to
        // 65535.
        const QString port = firstOf(pairs, {u"port"});
        if (!port.isEmpty()) {
            bool ok = false;
            s.port = port.toInt(&ok);
            if (!ok || s.port <= 0 || s.port > 65535)
                throw DbError(QStringLiteral("Connection string has an invalid Port"));
        }
        // Of the PostgreSQL parts only the database is required; host, user and password may stay
        // empty.
        if (s.database.isEmpty())
            throw DbError(QStringLiteral("Connection string names no Database"));
    } else {
        throw DbError(QStringLiteral("Unsupported database provider \"%1\"").arg(provider));
    }
    return s;
}

QString ConnectionSettings::describe() const
{
    if (engine == Engine::SQLite)
        return QStringLiteral("SQLite %1").arg(dataSource);
    // User "app", no host, port 5433 and database "crm" give "PostgreSQL app@localhost:5433/crm".
    // Both values go into one arg() call, so a "%2" within the user name is not replaced.
    QString text =
        QStringLiteral("PostgreSQL %1@%2").arg(user, host.isEmpty() ? QStringLiteral("localhost") : host);
    if (port)
        text += u':' + QString::number(port);
    return text + u'/' + database;
}

} // namespace morvane::db
