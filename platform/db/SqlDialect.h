#pragma once

#include "Types.h"

#include <QStringList>

namespace morvane::db {

// A statement ready for one engine: the rewritten text and the names of its parameters
// (lower case, first use order, each once).
struct TranslatedSql
{
    QString sql;
    QStringList params;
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

    // A date-time as a literal of this engine: '2005-03-05 00:00:00' or TIMESTAMP '...'.
    QString dateTimeLiteral(const QDateTime &value) const;

private:
    Engine m_engine;
    Clock m_clock;
};

} // namespace morvane::db
