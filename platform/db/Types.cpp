/*
 * Looks up query results by column name and keeps date-times as zone-less wall clocks. wallClock()
 * stamps a clock reading as UTC, canonicalDateTime() writes it as text and
 * parseCanonicalDateTime() reads it back through wallClock(), so parsed and in-memory values
 * compare alike. ResultSet::value() finds its column through indexOf() and throws DbError when the
 * column or row does not exist.
 */
#include "Types.h"

#include "DbError.h"

namespace morvane::db {

DbError::DbError(const QString &message, const QString &constraint) : Error(message), m_constraint(constraint)
{}

int ResultSet::indexOf(const QString &name) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QVariant ResultSet::value(std::size_t row, const QString &column) const
{
    const int c = indexOf(column);
    if (c < 0)
        throw DbError(QStringLiteral("Column \"%1\" not found").arg(column));
    if (row >= rows.size())
        throw DbError(QStringLiteral("Row %1 out of range").arg(row));
    return rows[row][std::size_t(c)];
}

QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QDateTime wallClock(const QDateTime &value)
{
    if (!value.isValid() || value.timeSpec() == Qt::UTC)
        return value;
    // Restamps the reading without converting it: 14:30 at +03:00 becomes 14:30 UTC, not 11:30.
    return QDateTime(value.date(), value.time(), Qt::UTC);
}

QString canonicalDateTime(const QDateTime &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString canonicalDate(const QDate &value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

namespace {
// Gives -1 at the first character that is not an ASCII digit. The caller must have checked that
// the range lies within the text.
int digits(QStringView t, int from, int count)
{
    int v = 0;
    for (int i = from; i < from + count; ++i) {
        const QChar c = t[i];
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}
} // namespace

QDateTime parseCanonicalDateTime(QStringView t)
{
    if (t.size() < 10 || t[4] != u'-' || t[7] != u'-')
        return {};
    const int y = digits(t, 0, 4), m = digits(t, 5, 2), d = digits(t, 8, 2);
    const QDate date(y, m, d);
    // The signs are tested as well because QDate accepts negative years, so a failed year of -1
    // could pass isValid().
    if (y < 0 || m < 0 || d < 0 || !date.isValid())
        return {};
    if (t.size() == 10)
        return wallClock(date);
    if (t.size() < 19 || (t[10] != u' ' && t[10] != u'T') || t[13] != u':' || t[16] != u':')
        return {};
    const int h = digits(t, 11, 2), mi = digits(t, 14, 2), s = digits(t, 17, 2);
    const QTime time(h, mi, s);
    if (h < 0 || mi < 0 || s < 0 || !time.isValid())
        return {};
    return wallClock(date, time);
}

} // namespace morvane::db
