/*
 * Runs SQL against SQLite or PostgreSQL behind one interface. A query or exec is rewritten by the
 * dialect, its parameters are normalised and checked against the names the translation found, and
 * then it goes to the sqlite3 calls directly or to QSqlQuery. Rows are collected into a ResultSet
 * or pushed to a RowSink. Impl holds the connection, the dialect and the transaction depth, which
 * turns nested begins into savepoints. After a schema change the dialect must learn again which
 * columns compare without case, so exec, query and execScript see to that.
 */
#include "Connection.h"

#include "DbError.h"
#include "Money.h"
#include "Schema.h"
#include "SqlTokenizer.h"
#include "SqliteExtensions.h"
#include "TextColumns.h"

#include <QAtomicInt>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUrl>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <unordered_map>

namespace morvane::db {

namespace {

Q_LOGGING_CATEGORY(lcConnection, "morvane.db.connection")

// The PostgreSQL client library is not linked: Qt's driver plug-in brings it, and only a connection
// that names PostgreSQL loads that (with Kerberos, LDAP and TLS behind it). The few calls that read
// a result of the driver are resolved from the copy the driver loaded.
struct TLibPq
{
    // decltype takes the exact signatures from the header without calling the functions, so
    // nothing here has to be linked.
    decltype(&PQntuples) ntuples = nullptr;
    decltype(&PQnfields) nfields = nullptr;
    decltype(&PQgetisnull) getisnull = nullptr;
    decltype(&PQgetvalue) getvalue = nullptr;
};

// Null while no libpq is in the process (then no result of the driver is either).
const TLibPq *loadedLibPq()
{
    // The answer of the first call is kept for good, null included, so the first call must come
    // after the driver has loaded libpq. postgresWallClock sees to that by asking only when it
    // holds a result of the driver.
    static const TLibPq pq = [] {
        TLibPq calls;
        // The major version of the client library's interface, the same since PostgreSQL 8.2.
        void *library = ::dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
        // RTLD_NOLOAD only finds a copy already in the process, so a second libpq is never loaded
        // from here.
        if (!library)
            return calls;
        // The library handle is not closed again, which keeps these addresses valid even if the
        // plug-in is unloaded.
        calls.ntuples = reinterpret_cast<decltype(&PQntuples)>(::dlsym(library, "PQntuples"));
        calls.nfields = reinterpret_cast<decltype(&PQnfields)>(::dlsym(library, "PQnfields"));
        calls.getisnull = reinterpret_cast<decltype(&PQgetisnull)>(::dlsym(library, "PQgetisnull"));
        calls.getvalue = reinterpret_cast<decltype(&PQgetvalue)>(::dlsym(library, "PQgetvalue"));
        return calls;
    }();
    return pq.ntuples && pq.nfields && pq.getisnull && pq.getvalue ? &pq : nullptr;
}

QAtomicInt connectionCounter;
// Counts the connections with an open transaction on this thread, not the nesting levels. Being
// per thread, it stays right only when a transaction ends on the thread that began it.
thread_local int openTransactions = 0;

// The value as it is stored: dates as canonical text, flags as integers.
QVariant storageValue(const QVariant &v)
{
    // A null of any type becomes an invalid variant, which is bound as NULL.
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return canonicalDateTime(v.toDateTime());
    case QMetaType::QDate:
        return canonicalDate(v.toDate());
    case QMetaType::QTime:
        // Milliseconds of a time are dropped.
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return isMoney(v) ? QVariant(v.value<Money>().toDouble()) : v;
    }
}

FieldType typeFromDeclaration(const char *decl)
{
    // The tests below look for parts of the declared type, and the first hit wins: "TIMESTAMP" is
    // a DateTime through TIME, "BIGINT" an Integer through INT, and "varchar(50)" gets as far as
    // CHAR. SQLite gives no declared type for an expression such as count(*); it stays Unknown
    // until inferTypes looks at the values.
    if (!decl)
        return FieldType::Unknown;
    const QByteArray t = QByteArray(decl).toUpper();
    if (t.contains("MONEY") || t.contains("CURRENCY"))
        return FieldType::Currency;
    if (t.contains("DATE") || t.contains("TIME"))
        return FieldType::DateTime;
    if (t.contains("INT") || t.contains("BOOL"))
        return FieldType::Integer;
    if (t.contains("MEMO") || t.contains("CLOB"))
        return FieldType::Memo;
    if (t.contains("CHAR") || t.contains("TEXT"))
        return FieldType::String;
    if (t.contains("BLOB"))
        return FieldType::Blob;
    if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB") || t.contains("NUM") ||
        t.contains("DEC"))
        return FieldType::Float;
    return FieldType::Unknown;
}

// Goes by the type id alone, so an empty variant of a known type is typed too; runQt relies on
// this when it asks about a column before it has read a row.
FieldType typeFromValue(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return FieldType::DateTime;
    default:
        return FieldType::String;
    }
}

// Puts bound names in lower case and refuses names given twice.
Params normalise(const Params &params)
{
    Params out;
    for (auto it = params.begin(); it != params.end(); ++it) {
        // ":ID" and "id" both become "id", so giving both counts as binding one parameter twice.
        QString name = it.key().toLower();
        if (name.startsWith(u':'))
            name.remove(0, 1);
        if (out.contains(name))
            throw DbError(QStringLiteral("Parameter :%1 is bound twice").arg(name));
        out.insert(name, it.value());
    }
    return out;
}

void checkParams(const TranslatedSql &sql, const Params &params)
{
    // Checked in both directions, so a misspelt name fails here and does not silently bind
    // nothing. Names are compared as they stand, which is why the callers pass what normalise
    // returned.
    for (const QString &name : sql.params) {
        if (!params.contains(name))
            throw DbError(QStringLiteral("Parameter :%1 has no value").arg(name));
    }
    for (auto it = params.begin(); it != params.end(); ++it) {
        if (!sql.params.contains(it.key()))
            throw DbError(QStringLiteral("Parameter :%1 does not occur in the statement").arg(it.key()));
    }
}

// With is_transparent and std::equal_to<> the map can be searched by a string_view, so a hit in
// TextCache builds no std::string.
struct ViewHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
};

// Remembers the decoded texts of one column. Equal bytes get a copy of the same variant, and the
// copies share the string data. The cache watches its own success and switches itself off for
// columns whose values seldom repeat, where hashing and storing keys would be pure cost.
class TextCache
{
public:
    QVariant value(const char *text, std::size_t size)
    {
        if (m_off)
            return QVariant(QString::fromUtf8(text, qsizetype(size)));
        const std::string_view key(text, size);
        ++m_tries;
        if (const auto it = m_seen.find(key); it != m_seen.end()) {
            ++m_hits;
            return it->second;
        }
        QVariant v(QString::fromUtf8(text, qsizetype(size)));
        // From the 256th lookup on, at least a quarter must be hits. With 64 hits of 256 the cache
        // stays, since 64 * 4 is not below 256; with 63 it is emptied and stays off. The test runs
        // on a miss only.
        if (m_tries >= 256 && m_hits * 4 < m_tries) {
            m_off = true;
            m_seen.clear();
        } else if (m_seen.size() < 4096) {
            // A full cache takes no new texts but goes on answering for the 4096 it holds.
            m_seen.emplace(std::string(key), v);
        }
        return v;
    }

private:
    std::unordered_map<std::string, QVariant, ViewHash, std::equal_to<>> m_seen;
    int m_tries = 0;
    int m_hits = 0;
    bool m_off = false;
};

// Reads the current row of a statement that scanSqlite owns and steps. The views that text and
// blob return point into SQLite's memory and become invalid with the next step, so a sink must
// copy what it wants to keep.
class SqliteReader final : public RowReader
{
public:
    explicit SqliteReader(sqlite3_stmt *s) : m_s(s) {}
    Kind kind(int c) const override
    {
        switch (sqlite3_column_type(m_s, c)) {
        case SQLITE_INTEGER:
            return Kind::Integer;
        case SQLITE_FLOAT:
            return Kind::Real;
        case SQLITE_TEXT:
            return Kind::Text;
        case SQLITE_BLOB:
            return Kind::Blob;
        default:
            return Kind::Null;
        }
    }
    qint64 integer(int c) const override { return sqlite3_column_int64(m_s, c); }
    double real(int c) const override { return sqlite3_column_double(m_s, c); }
    QByteArrayView text(int c) const override
    {
        // The text is fetched before its length: the first call may convert the value to UTF-8,
        // and the byte count must be that of the converted form.
        const char *data = reinterpret_cast<const char *>(sqlite3_column_text(m_s, c));
        return QByteArrayView(data, sqlite3_column_bytes(m_s, c));
    }
    QByteArrayView blob(int c) const override
    {
        const char *data = static_cast<const char *>(sqlite3_column_blob(m_s, c));
        return QByteArrayView(data, sqlite3_column_bytes(m_s, c));
    }
    // One call into the statement per cell: each sqlite3_column_* call costs as much as
    // reading the value itself. The value is used on this thread before the next step only.
    void read(Cell *cells, int count) const override
    {
        for (int c = 0; c < count; ++c) {
            Cell &cell = cells[c];
            sqlite3_value *v = sqlite3_column_value(m_s, c);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                cell.kind = Kind::Integer;
                cell.integer = sqlite3_value_int64(v);
                break;
            case SQLITE_FLOAT:
                cell.kind = Kind::Real;
                cell.real = sqlite3_value_double(v);
                break;
            case SQLITE_TEXT: {
                cell.kind = Kind::Text;
                const char *data = reinterpret_cast<const char *>(sqlite3_value_text(v));
                cell.bytes = QByteArrayView(data, sqlite3_value_bytes(v));
                break;
            }
            case SQLITE_BLOB: {
                cell.kind = Kind::Blob;
                const char *data = static_cast<const char *>(sqlite3_value_blob(v));
                cell.bytes = QByteArrayView(data, sqlite3_value_bytes(v));
                break;
            }
            default:
                cell.kind = Kind::Null;
            }
        }
    }

private:
    sqlite3_stmt *m_s;
};

// Reads rows that Qt SQL already turned into values.
class VariantReader final : public RowReader
{
public:
    void setRow(const Row *row)
    {
        // Only the pointer is kept, so the row must live as long as it is read.
        m_row = row;
        m_text.resize(row->size());
    }
    Kind kind(int c) const override
    {
        const QVariant &v = (*m_row)[std::size_t(c)];
        if (v.isNull())
            return Kind::Null;
        switch (typeFromValue(v)) {
        case FieldType::Integer:
            return Kind::Integer;
        case FieldType::Float:
            return Kind::Real;
        case FieldType::Blob:
            return Kind::Blob;
        // Dates and times count as Text as well: bytes() delivers them in the form storageValue
        // gives them, as text.
        default:
            return Kind::Text;
        }
    }
    qint64 integer(int c) const override { return (*m_row)[std::size_t(c)].toLongLong(); }
    double real(int c) const override { return (*m_row)[std::size_t(c)].toDouble(); }
    QByteArrayView text(int c) const override { return bytes(c); }
    QByteArrayView blob(int c) const override { return bytes(c); }

private:
    QByteArrayView bytes(int c) const
    {
        const QVariant v = storageValue((*m_row)[std::size_t(c)]);
        QByteArray &buffer = m_text[std::size_t(c)];
        buffer = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        return buffer;
    }

    const Row *m_row = nullptr;
    // One buffer per column lets the views of several columns be held together. A view lasts until
    // its column is read again. The buffers are mutable because the reading methods are const.
    mutable std::vector<QByteArray> m_text;
};

// Collects rows as values; texts that repeat within a column (cities, types, states) share
// one string, since each decoded string costs an allocation.
class ResultSetSink final : public RowSink
{
public:
    explicit ResultSetSink(ResultSet &out) : m_out(out) {}
    void columns(const std::vector<Column> &columns) override
    {
        m_out.columns = columns;
        // The number of caches is also the number of cells that row() reads, so columns() has to
        // be called before the first row.
        m_caches.resize(columns.size());
    }
    void row(const RowReader &r) override
    {
        Row row;
        row.reserve(m_caches.size());
        for (int c = 0; c < int(m_caches.size()); ++c) {
            switch (r.kind(c)) {
            case RowReader::Kind::Integer:
                row.emplace_back(qlonglong(r.integer(c)));
                break;
            case RowReader::Kind::Real:
                row.emplace_back(r.real(c));
                break;
            case RowReader::Kind::Text: {
                const QByteArrayView b = r.text(c);
                row.push_back(m_caches[std::size_t(c)].value(b.data(), std::size_t(b.size())));
                break;
            }
            case RowReader::Kind::Blob:
                row.emplace_back(r.blob(c).toByteArray());
                break;
            default:
                row.emplace_back();
            }
        }
        m_out.rows.push_back(std::move(row));
    }

private:
    ResultSet &m_out;
    std::vector<TextCache> m_caches;
};

class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
        // SQLite compiles the first statement only and points tail at the rest. "SELECT 1; "
        // passes, while "SELECT 1; SELECT 2" is refused, because the second statement would
        // otherwise be ignored without a word.
        if (tail && *tail) {
            const QString rest = QString::fromUtf8(tail);
            for (const Token &t : tokenize(rest)) {
                if (!t.isBlank() && !t.isSymbol(u";"))
                    throw DbError(QStringLiteral("Only one statement can run at a time"));
            }
        }
        // Text that holds nothing but blanks or comments compiles with success and yields a null
        // statement.
        if (!m_stmt)
            throw DbError(QStringLiteral("Empty SQL statement"));
    }
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }
    sqlite3_stmt *get() const { return m_stmt; }

    void bind(const Params &params)
    {
        // SQLite numbers parameters from 1 and gives a repeated name one number, so a name used
        // twice in the statement is bound once.
        const int count = sqlite3_bind_parameter_count(m_stmt);
        for (int i = 1; i <= count; ++i) {
            const char *raw = sqlite3_bind_parameter_name(m_stmt, i);
            // The name comes with its prefix character: ":id" is looked up as "id".
            const QString name = raw ? QString::fromUtf8(raw + 1) : QString();
            const auto it = params.find(name);
            if (it == params.end())
                throw DbError(QStringLiteral("Parameter :%1 has no value").arg(name));
            bindOne(i, storageValue(it.value()));
        }
    }

private:
    void bindOne(int i, const QVariant &v)
    {
        int rc = SQLITE_OK;
        if (v.isNull()) {
            rc = sqlite3_bind_null(m_stmt, i);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::UChar:
                rc = sqlite3_bind_int64(m_stmt, i, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(m_stmt, i, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                // SQLITE_TRANSIENT below makes SQLite copy the bytes; this local array is gone
                // before the statement is stepped.
                const QByteArray b = v.toByteArray();
                rc =
                    sqlite3_bind_blob64(m_stmt, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text64(m_stmt, i, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            }
            }
        }
        if (rc != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace

// The general way, through the virtual getters; SqliteReader replaces it with a faster one. Only
// the member that belongs to the kind is set, and the others keep what the cell held before, so
// callers must look at kind first.
void RowReader::read(Cell *cells, int count) const
{
    for (int c = 0; c < count; ++c) {
        Cell &cell = cells[c];
        cell.kind = kind(c);
        switch (cell.kind) {
        case Kind::Integer:
            cell.integer = integer(c);
            break;
        case Kind::Real:
            cell.real = real(c);
            break;
        case Kind::Text:
            cell.bytes = text(c);
            break;
        case Kind::Blob:
            cell.bytes = blob(c);
            break;
        default:
            break;
        }
    }
}

FieldType typeOfKind(RowReader::Kind kind)
{
    switch (kind) {
    case RowReader::Kind::Integer:
        return FieldType::Integer;
    case RowReader::Kind::Real:
        return FieldType::Float;
    case RowReader::Kind::Blob:
        return FieldType::Blob;
    case RowReader::Kind::Text:
        return FieldType::String;
    // A null cell says nothing about the type of its column.
    default:
        return FieldType::Unknown;
    }
}

struct Connection::Impl
{
    ConnectionSettings settings;
    QString name;
    QSqlDatabase db;
    // Borrowed from the Qt driver, which closes it. Once the connection is open, null means
    // PostgreSQL, and methods such as run, raw and begin choose their way by it.
    sqlite3 *sqlite = nullptr;
    SqlDialect dialect;
    bool createdNew = false;
    // 0 means no transaction, 1 a plain one, and each level above that is a savepoint. At depth 3
    // the savepoints morvane_level_1 and morvane_level_2 are open.
    int depth = 0;
    // What opening the file found out about the sort keys, kept until the destructor hands it to
    // markSortKeysChecked.
    SortKeyCheck sortKeys;

    Impl(const ConnectionSettings &s, Clock clock) : settings(s), dialect(s.engine, std::move(clock)) {}

    QString errorText(const QSqlError &e) const
    {
        // The server's own words come first; Qt's text stands in when the driver has none.
        QString text = e.databaseText();
        if (text.isEmpty())
            text = e.text();
        return text.trimmed();
    }

    // Adds the name of the unique index that SQLite leaves out of its message.
    DbError sqliteError(int rc)
    {
        const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite));
        // The extended code tells a unique violation from the other constraint failures, which
        // share one primary code.
        if (sqlite3_extended_errcode(sqlite) != SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_OK)
            return DbError(message);
        const QString index = uniqueIndexFor(message);
        if (index.isEmpty())
            return DbError(message, QStringLiteral("unique"));
        return DbError(QStringLiteral("%1 (index %2)").arg(message, index), index);
    }

    QString uniqueIndexFor(const QString &message)
    {
        const QString marker = QStringLiteral("UNIQUE constraint failed: ");
        const int at = int(message.indexOf(marker));
        if (at < 0)
            return {};
        QStringList columns;
        QString table;
        // From "UNIQUE constraint failed: clients.name, clients.city" this takes the table clients
        // and the columns name and city. A part without a dot names no column, and the search is
        // given up.
        for (const QString &part : message.mid(at + marker.size()).split(u',')) {
            const QString qualified = part.trimmed();
            const int dot = int(qualified.indexOf(u'.'));
            if (dot < 0)
                return {};
            table = qualified.left(dot);
            columns << qualified.mid(dot + 1).toLower();
        }
        // Both column lists are sorted and in lower case, so neither the order in the message nor
        // that in the index matters.
        std::sort(columns.begin(), columns.end());
        auto quoted = [](QString s) { return u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"'; };
        try {
            const ResultSet indexes = rawQuery(QStringLiteral("PRAGMA index_list(%1)").arg(quoted(table)));
            for (std::size_t r = 0; r < indexes.rows.size(); ++r) {
                if (indexes.value(r, QStringLiteral("unique")).toInt() != 1)
                    continue;
                const QString index = indexes.value(r, QStringLiteral("name")).toString();
                const ResultSet info = rawQuery(QStringLiteral("PRAGMA index_info(%1)").arg(quoted(index)));
                QStringList indexColumns;
                for (std::size_t i = 0; i < info.rows.size(); ++i)
                    indexColumns << info.value(i, QStringLiteral("name")).toString().toLower();
                std::sort(indexColumns.begin(), indexColumns.end());
                if (indexColumns == columns)
                    return index;
            }
        } catch (const DbError &e) {
            // The constraint stays unnamed; the violation itself is still reported.
            qCWarning(lcConnection).noquote() << "Cannot name the violated index:" << e.message();
        }
        return {};
    }

    ResultSet rawQuery(const QString &sql)
    {
        ResultSet r;
        // Goes past the dialect and the parameter checks, so the SQL must already be SQLite's own.
        runSqlite(sql, {}, &r);
        return r;
    }

    int scanSqlite(const QString &sql, const Params &params, RowSink *sink)
    {
        SqliteStatement st(sqlite, sql);
        st.bind(params);
        sqlite3_stmt *s = st.get();
        const int columnCount = sqlite3_column_count(s);
        if (sink) {
            std::vector<Column> columns(static_cast<std::size_t>(columnCount));
            for (int c = 0; c < columnCount; ++c) {
                columns[std::size_t(c)].name = QString::fromUtf8(sqlite3_column_name(s, c));
                columns[std::size_t(c)].type = typeFromDeclaration(sqlite3_column_decltype(s, c));
            }
            // Sent before the first step, so a sink learns the columns even when no row follows.
            sink->columns(columns);
        }
        const SqliteReader reader(s);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            // Without a sink the rows are still stepped through, because the statement finishes
            // its work only when it reaches SQLITE_DONE.
            if (sink)
                sink->row(reader);
        }
        if (rc != SQLITE_DONE)
            throw sqliteError(rc);
        // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE, so after a SELECT
        // it would repeat an older number; a statement with result columns therefore reports 0.
        return columnCount == 0 ? sqlite3_changes(sqlite) : 0;
    }

    int runSqlite(const QString &sql, const Params &params, ResultSet *out)
    {
        if (!out)
            return scanSqlite(sql, params, nullptr);
        ResultSetSink sink(*out);
        scanSqlite(sql, params, &sink);
        inferTypes(*out);
        return 0;
    }

    static void inferTypes(ResultSet &r)
    {
        for (std::size_t c = 0; c < r.columns.size(); ++c) {
            if (r.columns[c].type != FieldType::Unknown)
                continue;
            // The first value that is not null decides. With no rows, or nulls only, the column
            // stays a String.
            r.columns[c].type = FieldType::String;
            for (const Row &row : r.rows) {
                if (!row[c].isNull()) {
                    r.columns[c].type = typeFromValue(row[c]);
                    break;
                }
            }
        }
    }

    int runQt(const QString &sql, const Params &params, ResultSet *out)
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok;
        // Text without parameters is sent without preparing it; BEGIN, SAVEPOINT and the like,
        // which come with an empty list, take this way.
        if (params.isEmpty()) {
            ok = q.exec(sql);
        } else {
            ok = q.prepare(sql);
            if (ok) {
                for (auto it = params.begin(); it != params.end(); ++it)
                    q.bindValue(u':' + it.key(), storageValue(it.value()));
                ok = q.exec();
            }
        }
        if (!ok)
            throw DbError(errorText(q.lastError()), uniqueConstraintOf(q.lastError()));
        // A SELECT reports 0 here, the same as on the SQLite side.
        if (!out)
            return q.isSelect() ? 0 : q.numRowsAffected();
        const QSqlRecord record = q.record();
        out->columns.resize(std::size_t(record.count()));
        for (int c = 0; c < record.count(); ++c) {
            out->columns[std::size_t(c)].name = record.fieldName(c);
            out->columns[std::size_t(c)].type = typeFromValue(QVariant(record.field(c).metaType()));
            if (record.field(c).metaType().id() == QMetaType::QString)
                out->columns[std::size_t(c)].type = FieldType::String;
        }
        while (q.next()) {
            Row row(static_cast<std::size_t>(record.count()));
            for (int c = 0; c < record.count(); ++c) {
                QVariant v = q.value(c);
                if (v.typeId() == QMetaType::Bool)
                    v = v.toBool() ? 1 : 0;
                else if (record.field(c).metaType().id() == QMetaType::QDateTime)
                    v = postgresWallClock(q, c);
                // A typed null becomes an invalid variant, the form ResultSetSink uses for a null
                // cell, so callers see one kind of null from both engines.
                row[std::size_t(c)] = v.isNull() ? QVariant() : v;
            }
            out->rows.push_back(std::move(row));
        }
        return 0;
    }

    // Qt reads a timestamp as local time, which a daylight-saving gap leaves invalid; the
    // column's text is the wall clock that was stored.
    static QVariant postgresWallClock(const QSqlQuery &q, int column)
    {
        // The driver hands out a variant that holds a PGresult pointer, and constData() points at
        // that pointer, hence the extra dereference below. The type name is compared first because
        // the cast itself checks nothing.
        const QVariant handle = q.result()->handle();
        const PGresult *result = handle.isValid() && qstrcmp(handle.typeName(), "pg_result*") == 0
                                     ? *static_cast<PGresult *const *>(handle.constData())
                                     : nullptr;
        const TLibPq *pq = result ? loadedLibPq() : nullptr;
        if (!pq)
            return wallClock(q.value(column).toDateTime());
        const int rows = pq->ntuples(result);
        const int row = rows == 1 ? 0 : q.at(); // one result per row when read row by row
        // The row and column are checked against the result before its text is read, and a null
        // cell gives an invalid variant.
        if (row < 0 || row >= rows || column >= pq->nfields(result) || pq->getisnull(result, row, column))
            return {};
        const QDateTime value = parseCanonicalDateTime(QString::fromUtf8(pq->getvalue(result, row, column)));
        // Text that the parser does not accept falls back to the value Qt read.
        return value.isValid() ? QVariant(value) : QVariant(wallClock(q.value(column).toDateTime()));
    }

    static QString uniqueConstraintOf(const QSqlError &e)
    {
        // PostgreSQL: duplicate key value violates unique constraint "name"
        if (e.nativeErrorCode() != QLatin1String("23505"))
            return {};
        // The text between the first two double quotes is the name: a message ending in
        // "clients_name_key" gives clients_name_key. Without such a pair both positions are -1 and
        // the plain word "unique" is returned.
        const QString text = e.databaseText();
        const int open = int(text.indexOf(u'"'));
        const int close = open >= 0 ? int(text.indexOf(u'"', open + 1)) : -1;
        return close > open ? text.mid(open + 1, close - open - 1) : QStringLiteral("unique");
    }

    int run(const QString &sql, const Params &params, ResultSet *out)
    {
        // By default SQLite undoes only the failed statement and keeps the transaction, so no
        // savepoint is needed here.
        if (sqlite)
            return runSqlite(sql, params, out);
        // Outside a transaction PostgreSQL commits each statement by itself and would refuse a
        // SAVEPOINT.
        if (depth == 0)
            return runQt(sql, params, out);
        // A failed statement aborts a whole PostgreSQL transaction; keep the rest of it usable.
        runQt(QStringLiteral("SAVEPOINT morvane_statement"), {}, nullptr);
        try {
            const int n = runQt(sql, params, out);
            runQt(QStringLiteral("RELEASE SAVEPOINT morvane_statement"), {}, nullptr);
            return n;
        } catch (const DbError &) {
            // ROLLBACK TO undoes the work but leaves the savepoint defined; without the RELEASE
            // after it each failed statement would leave one behind.
            runQt(QStringLiteral("ROLLBACK TO SAVEPOINT morvane_statement"), {}, nullptr);
            runQt(QStringLiteral("RELEASE SAVEPOINT morvane_statement"), {}, nullptr);
            throw;
        }
    }

    int translated(const QString &sql, const Params &params, ResultSet *out)
    {
        const TranslatedSql t = dialect.translate(sql);
        const Params bound = normalise(params);
        checkParams(t, bound);
        const int changed = run(t.sql, bound, out);
        // Done after the statement has run, because the columns are read back from the changed
        // schema.
        if (t.changesSchema)
            learnTextColumns();
        return changed;
    }

    // The columns the dialect compares without regard to case, read from the schema.
    void learnTextColumns()
    {
        if (sqlite)
            learnTextColumns(caseInsensitiveColumns(sqlite), keptSortKeyColumns(sqlite));
    }

    void learnTextColumns(QSet<QString> caseInsensitive, const std::vector<SortKeyColumn> &kept)
    {
        dialect.setCaseInsensitiveColumns(std::move(caseInsensitive));
        // Maps each table to the set of its sort-key columns, both in lower case.
        SqlDialect::SortKeys keys;
        for (const SortKeyColumn &k : kept)
            keys[k.table.toLower()].insert(k.column.toLower());
        dialect.setSortKeys(std::move(keys));
    }

    // A file of an earlier version names the program's collation in its schema, which the
    // standard shell cannot open: its tables are converted before anything else reads them.
    // Then the sorted lists get their sort keys.
    void prepareSqlite()
    {
        OpenedTextColumns opened = openTextColumns(sqlite);
        sortKeys = opened.sortKeys;
        learnTextColumns(std::move(opened.caseInsensitive), opened.keptSortKeys);
    }

    void raw(const QString &sql)
    {
        // Sends the text as it is, without the dialect and without the savepoint that run() puts
        // around a statement. Transaction commands depend on this: a COMMIT inside that savepoint
        // would end the transaction and make the RELEASE fail.
        if (sqlite)
            runSqlite(sql, {}, nullptr);
        else
            runQt(sql, {}, nullptr);
    }

    // Opens the file as it is; an existing file must really be a database before anything is
    // written to it.
    void openSqlite(const QString &path, bool checkHeader, bool existingOnly = false)
    {
        if (checkHeader) {
            const QFileInfo info(path);
            if (!info.isFile())
                throw DbError(QStringLiteral("%1 is not a database file").arg(path));
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                throw DbError(
                    QStringLiteral("Cannot open the database file %1: %2").arg(path, file.errorString()));
            // A SQLite file starts with these 15 characters and a zero byte; the length of 16 is
            // given so that the zero is compared too. An empty file passes, since SQLite takes it
            // for a database with nothing in it.
            const QByteArray header = file.read(16);
            if (!header.isEmpty() && header != QByteArray("SQLite format 3\0", 16))
                throw DbError(QStringLiteral("%1 is not a database file").arg(path));
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        if (existingOnly) {
            // SQLite's own "mode=rw" fails instead of creating a file that went away meanwhile.
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
            // Encoding keeps characters of the path from being read as URI syntax: "a?b.db"
            // becomes "a%3Fb.db". The slashes stay as they are.
            db.setDatabaseName(QStringLiteral("file:") +
                               QString::fromLatin1(QUrl::toPercentEncoding(path, "/")) +
                               QStringLiteral("?mode=rw"));
        } else {
            db.setDatabaseName(path);
        }
        if (!db.open())
            throw DbError(
                QStringLiteral("Cannot open the database %1: %2").arg(path, errorText(db.lastError())));
        const QVariant handle = db.driver()->handle();
        // The variant holds a pointer to the handle, so both its type name and the handle behind
        // it are checked before use.
        if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 ||
            !*static_cast<sqlite3 *const *>(handle.constData()))
            throw DbError(QStringLiteral("The SQLite driver gives no connection handle"));
        // From here on the sqlite3 calls work on the driver's own connection, so this program and
        // the driver must use the same SQLite library.
        sqlite = *static_cast<sqlite3 *const *>(handle.constData());
        // A statement waits up to 20 seconds for a lock held by another program before it fails as
        // busy.
        sqlite3_busy_timeout(sqlite, 20000);
        registerSqliteExtensions(sqlite);
        // SQLite keeps this switch per connection, so it has to be set at each opening.
        runSqlite(QStringLiteral("PRAGMA foreign_keys = ON"), {}, nullptr);
        // SQLite opens a file without reading it; this first look at the schema makes a damaged
        // file fail here and not in some later statement.
        rawQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }

    void close()
    {
        // Also called when opening failed halfway, so each step must work on a connection that
        // never opened. The db member is emptied before removeDatabase, which wants no
        // QSqlDatabase object left that refers to the name.
        sqlite = nullptr;
        if (db.isValid())
            db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    void openPostgres()
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        if (!db.isValid())
            throw DbError(QStringLiteral("The PostgreSQL driver is not available"));
        // An empty host or a port of 0 is not passed on, which leaves the choice to the client
        // library's defaults.
        if (!settings.host.isEmpty())
            db.setHostName(settings.host);
        if (settings.port)
            db.setPort(settings.port);
        db.setDatabaseName(settings.database);
        db.setUserName(settings.user);
        db.setPassword(settings.password);
        db.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble); // numeric(p,s) as numbers, not text
        if (!db.open())
            throw DbError(QStringLiteral("Cannot connect to %1: %2")
                              .arg(settings.describe(), errorText(db.lastError())));
        // Makes a backslash inside '...' an ordinary character, as it is in SQLite, so one literal
        // means the same on both engines.
        raw(QStringLiteral("SET standard_conforming_strings = on"));
    }
};

Connection::Connection(const QString &connectionString, Clock clock, MissingFile missing)
    : d(std::make_unique<Impl>(ConnectionSettings::parse(connectionString), std::move(clock)))
{
    // Qt's connection names are shared by the whole process, and a library that carries its own
    // copy of this code (the call-centre server in the main program) counts from 0 too: the
    // address of this copy's counter keeps the two sets of names apart.
    d->name = QStringLiteral("morvane_db_%1_%2")
                  .arg(quintptr(&connectionCounter), 0, 16)
                  .arg(connectionCounter.fetchAndAddRelaxed(1));
    try {
        if (d->settings.engine == Engine::PostgreSQL) {
            d->openPostgres();
        } else if (d->settings.dataSource == QLatin1String(":memory:")) {
            d->openSqlite(d->settings.dataSource, false);
            d->createdNew = true;
            // The schema comes before prepareSqlite, which reads the text columns from the
            // finished tables.
            createSchema(*this);
            d->prepareSqlite();
        } else {
            const QString &path = d->settings.dataSource;
            const bool refuseMissing = missing == MissingFile::Refuse;
            if (!QFileInfo::exists(path)) {
                if (refuseMissing)
                    throw DbError(QStringLiteral("The database file %1 does not exist").arg(path));
                // False means that another program created the file in the meantime; it is then
                // opened and upgraded like any existing one.
                d->createdNew = createDatabaseFile(path);
            }
            // With refuseMissing the file is opened in a mode that creates nothing, which covers a
            // file that disappears after the check above.
            d->openSqlite(path, true, refuseMissing);
            d->prepareSqlite();
            // A file of an earlier version gets the tables and indexes added since.
            if (!d->createdNew)
                upgradeSchema(*this);
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, so the Qt connection has to be
        // removed here.
        d->close();
        throw;
    }
}

// Lays the new database out under a temporary name beside the target, readable by the user only,
// and moves it into place only when no other program got there first; a file another program
// created is never touched. Returns false when the other program's database is there instead.
bool Connection::createDatabaseFile(const QString &path)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".new-XXXXXX";
    // mkostemp writes the chosen letters over the X's, so temporary holds the real name
    // afterwards. The file sits beside the target because a rename works only within one file
    // system.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        throw DbError(QStringLiteral("Cannot create the database file %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    const QString temporaryPath = QFile::decodeName(temporary);
    try {
        d->openSqlite(temporaryPath, false);
        createSchema(*this);
        // Closing lets SQLite finish with the file before it moves, and frees the Qt connection
        // name, which the constructor uses again to open the final path.
        d->close();
    } catch (...) {
        d->close();
        ::unlink(temporary.constData());
        throw;
    }
    // The test for an existing name and the move are one step here, so no other program can slip
    // its file in between.
    int rc = ::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EINVAL) {
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        rc = ::link(temporary.constData(), target.constData());
        if (rc == 0)
            ::unlink(temporary.constData());
    }
    // Saved now because the unlink below may set errno anew.
    const int error = errno;
    if (rc == 0)
        return true;
    ::unlink(temporary.constData());
    if (error == EEXIST)
        return false;
    throw DbError(QStringLiteral("Cannot create the database file %1: %2")
                      .arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

Connection::~Connection()
{
    // An exception must not leave a destructor, so a failed rollback ends in the log.
    try {
        while (d->depth > 0)
            rollback();
    } catch (const DbError &e) {
        qCCritical(lcConnection).noquote() << "Rollback on close failed:" << e.message();
    }
    // Needs the handle, so it comes before close(), and it waits until no transaction is open. A
    // rollback that failed inside nested levels leaves the depth above 0, and the mark is then
    // left out.
    if (d->sqlite && d->depth == 0)
        markSortKeysChecked(d->sqlite, d->sortKeys);
    d->close();
}

Engine Connection::engine() const
{
    return d->settings.engine;
}
QString Connection::description() const
{
    return d->settings.describe();
}
bool Connection::createdNew() const
{
    return d->createdNew;
}
QSqlDatabase Connection::database() const
{
    // Returns a copy that refers to the same connection. Callers should let go of it before this
    // object closes, because Qt expects no copies to be left when the connection is removed.
    return d->db;
}
sqlite3 *Connection::sqliteHandle() const
{
    // Null for PostgreSQL; writeBlob and readBlob use this to choose between chunks and the whole
    // value.
    return d->sqlite;
}
void Connection::moveToThread(QThread *thread)
{
    // Qt ties a connection to the thread of its driver. An object can only be pushed away from its
    // own thread, so call this on the thread that uses the connection now, and between
    // transactions, as their counter is per thread.
    if (d->db.isValid() && d->db.driver())
        d->db.driver()->moveToThread(thread);
}
const SqlDialect &Connection::dialect() const
{
    return d->dialect;
}
void Connection::setClock(Clock clock)
{
    d->dialect.setClock(std::move(clock));
}

int Connection::exec(const QString &sql, const Params &params)
{
    return d->translated(sql, params, nullptr);
}

ResultSet Connection::query(const QString &sql, const Params &params)
{
    ResultSet r;
    d->translated(sql, params, &r);
    return r;
}

void Connection::scan(const QString &sql, const Params &params, RowSink &sink)
{
    // The same preparation as in translated(), but the columns are not learned again afterwards,
    // so this is for statements that read.
    const TranslatedSql t = d->dialect.translate(sql);
    const Params bound = normalise(params);
    checkParams(t, bound);
    if (d->sqlite) {
        // SQLite rows go to the sink as they are stepped. The other way below collects all rows
        // first, so its memory grows with the result.
        d->scanSqlite(t.sql, bound, &sink);
        return;
    }
    ResultSet r;
    d->run(t.sql, bound, &r);
    sink.columns(r.columns);
    VariantReader reader;
    for (const Row &row : r.rows) {
        reader.setRow(&row);
        sink.row(reader);
    }
}

QVariant Connection::scalar(const QString &sql, const Params &params)
{
    const ResultSet r = query(sql, params);
    // No row gives an invalid variant, which a caller testing isNull cannot tell from a null value
    // in the row.
    if (r.rows.empty() || r.columns.empty())
        return {};
    return r.rows.front().front();
}

qint64 Connection::identity()
{
    // Neither engine knows @@identity; it depends on the translation in query(), so raw() would
    // not do here.
    const ResultSet r = query(QStringLiteral("SELECT @@identity as ID"));
    return r.rows.empty() ? 0 : r.value(0, QStringLiteral("id")).toLongLong();
}

int OpenTransactionCount()
{
    return openTransactions;
}

void Connection::begin()
{
    // SQLite: a deferred transaction that reads first cannot take the write lock while another
    // program commits, and fails at once without waiting; taking it up front makes it wait.
    const QString outer = d->sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
    // Depth 0 starts a real transaction; at depth 1 the next level becomes morvane_level_1, at
    // depth 2 morvane_level_2.
    d->raw(d->depth == 0 ? outer : QStringLiteral("SAVEPOINT morvane_level_%1").arg(d->depth));
    // Raised only after the statement went through, so a failed BEGIN leaves both counters right.
    if (++d->depth == 1)
        ++openTransactions;
}

void Connection::beginReadOnly()
{
    if (d->depth != 0)
        throw DbError(QStringLiteral("A read-only transaction cannot start inside an open transaction"));
    // SQLite's plain BEGIN takes no lock until the first read and does not itself forbid writing;
    // PostgreSQL refuses writes in such a transaction.
    d->raw(d->sqlite ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN READ ONLY"));
    ++d->depth;
    ++openTransactions;
}

void Connection::commit()
{
    if (d->depth == 0)
        throw DbError(QStringLiteral("No transaction to commit"));
    const int level = d->depth - 1;
    d->raw(level == 0 ? QStringLiteral("COMMIT")
                      : QStringLiteral("RELEASE SAVEPOINT morvane_level_%1").arg(level));
    // A COMMIT that fails throws before this, so the level still counts as open and can be rolled
    // back.
    if (--d->depth == 0)
        --openTransactions;
}

void Connection::rollback()
{
    if (d->depth == 0)
        throw DbError(QStringLiteral("No transaction to roll back"));
    const int level = d->depth - 1;
    // Lowered before the SQL is sent, the reverse of commit(): a level whose rollback fails counts
    // as finished and is not rolled back a second time.
    if (--d->depth == 0)
        --openTransactions;
    if (level == 0) {
        d->raw(QStringLiteral("ROLLBACK"));
    } else {
        // This undoes the work of the level but keeps the savepoint, which the next statement
        // removes.
        d->raw(QStringLiteral("ROLLBACK TO SAVEPOINT morvane_level_%1").arg(level));
        d->raw(QStringLiteral("RELEASE SAVEPOINT morvane_level_%1").arg(level));
    }
}

int Connection::transactionDepth() const
{
    return d->depth;
}

void Connection::execScript(const QString &script)
{
    // A script that changes no table (the upgrade scripts at each open) leaves the columns as known.
    const auto schemaVersion = [this]() -> QVariant {
        if (!d->sqlite)
            return {};
        // SQLite raises this number with each change of the schema, so equal values before and
        // after mean that the tables are the same.
        const ResultSet version = d->rawQuery(QStringLiteral("PRAGMA schema_version"));
        return version.rows.empty() ? QVariant() : version.rows.front().at(0);
    };
    const QVariant before = schemaVersion();
    // The statements skip the dialect, so a script must be written in the engine's own SQL. No
    // transaction is opened here: if one fails, those before it stay unless the caller has opened
    // one.
    for (const QString &statement : splitStatements(script))
        d->raw(statement);
    if (!before.isValid() || schemaVersion() != before)
        d->learnTextColumns();
}

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    // If this throws, the object never came to be and its destructor does not run, so nothing is
    // rolled back that was not begun.
    m_connection.begin();
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    // This may run while another exception is on its way, and a second one leaving the destructor
    // would end the program.
    try {
        m_connection.rollback();
    } catch (const DbError &e) {
        qCCritical(lcConnection).noquote() << "Rollback failed:" << e.message();
    }
}

void Transaction::commit()
{
    if (!m_open)
        throw DbError(QStringLiteral("Transaction already finished"));
    // m_open is cleared only after success, so when the commit throws, the destructor still rolls
    // the transaction back.
    m_connection.commit();
    m_open = false;
}

} // namespace morvane::db
