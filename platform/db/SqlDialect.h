#pragma once

#include "Types.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>
#include <mutex>

namespace morvane::db {

// A statement ready for one engine: the rewritten text and the names of its parameters
// (lower case, first use order, each once).
struct TranslatedSql
{
    QString sql;
    QStringList params;
    bool changesSchema = false; // CREATE, ALTER or DROP
};

// Rewrites the program's SQL (written in the file-database dialect) into what the engine
// speaks, with the same meaning. Nothing inside string literals changes except LIKE escapes.
// Throws DbError for unfilled templates (#...# that is no date) and unsupported functions.
class SqlDialect
{
public:
    explicit SqlDialect(Engine engine, Clock clock = {});

    Engine engine() const { return m_engine; }
    void setClock(Clock clock);
    QDateTime now() const;

    TranslatedSql translate(const QString &sql) const;

    // Columns (names in lower case) whose text compares, sorts and groups without regard to case:
    // the schema declares them CITEXT. A SQLite file names no collation of the program's own, so
    // that the standard shell can check, repair and copy it; instead every use of such a column
    // in a statement asks for CRMCI here.
    void setCaseInsensitiveColumns(QSet<QString> lowerCaseNames);
    const QSet<QString> &caseInsensitiveColumns() const { return *m_caseInsensitive; }

    // Tables (lower case) and their columns (lower case) with a column of sort keys beside them:
    // a SQLite select ordered by such a column is ordered by its keys (column + "SortKey"), which
    // sort as CRMCI does and which an index can serve.
    using SortKeys = QHash<QString, QSet<QString>>;
    void setSortKeys(SortKeys keys);

    // A date-time as a literal of this engine: '2005-03-05 00:00:00' or TIMESTAMP '...'.
    QString dateTimeLiteral(const QDateTime &value) const;

private:
    void forget(); // the translations made so far

    Engine m_engine;
    Clock m_clock;
    // Translations of texts that did not depend on the clock: lists reopen the same texts.
    mutable QHash<QString, TranslatedSql> m_cache;
    mutable std::mutex m_cacheMutex;
    std::shared_ptr<const QSet<QString>> m_caseInsensitive;
    std::shared_ptr<const SortKeys> m_sortKeys;
};

} // namespace morvane::db
