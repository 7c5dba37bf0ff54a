#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace morvane::db {

enum class Engine { SQLite, PostgreSQL };

// Value types of result columns and dataset fields.
// Currency holds exact amounts as Money (four decimals): declared "CURRENCY" or "MONEY" in the
// schema, or given by the field table of a data module.
enum class FieldType { Unknown, Integer, Float, String, Memo, Blob, DateTime, Currency };

// Named statement parameters, `:name` in the text; names match without regard to case.
using Params = QMap<QString, QVariant>;

// The wall clock used for DATE()/Now() in SQL texts; tests inject their own.
using Clock = std::function<QDateTime()>;

using Row = std::vector<QVariant>;

struct Column
{
    QString name;
    FieldType type = FieldType::Unknown;
};

// Rows read by a query, all in memory.
struct ResultSet
{
    std::vector<Column> columns;
    std::vector<Row> rows;

    // Column index by name without regard to case, -1 when absent.
    int indexOf(const QString &name) const;
    QVariant value(std::size_t row, const QString &column) const;
};

// Stored date-times have no zone. In memory they are wall-clock values held as UTC, which has no
// daylight-saving gaps: every stored value is valid whatever the local zone, and two values
// compare by their wall clocks.
QDateTime wallClock(const QDate &date, const QTime &time = QTime(0, 0));
// The same wall clock as a zone-less value (the clock the value shows, whatever its zone).
QDateTime wallClock(const QDateTime &value);

// Canonical text of a date-time in storage: its wall clock "YYYY-MM-DD HH:MM:SS".
QString canonicalDateTime(const QDateTime &value);
QString canonicalDate(const QDate &value);
// Reads canonical text back ("YYYY-MM-DD[ HH:MM:SS]", also with a 'T') as a wall-clock value;
// invalid when malformed.
QDateTime parseCanonicalDateTime(QStringView text);

} // namespace morvane::db
