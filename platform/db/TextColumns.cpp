/*
 * Moves a SQLite file's human text off the collation CRMCI and keeps blob sort keys for its
 * indexed text columns. An open reads the layout, converts the file if a definition still names
 * CRMCI, then maintains the keys and derives the caller's lists from that same layout. Both steps
 * rewrite stored SQL through the tokenizer and do their writing in one immediate transaction that
 * an exception rolls back. The connection needs crmci_key and crmci_key_fits registered
 * beforehand. The check returned by the open goes back to markSortKeysChecked at the end, which
 * may leave a mark that spares the next open a full scan.
 */
#include "TextColumns.h"

#include "DbError.h"
#include "SqlTokenizer.h"

#include <QHash>
#include <QLoggingCategory>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace morvane::db {

namespace {

Q_LOGGING_CATEGORY(lcTextColumns, "morvane.db.textcolumns")

// The table each rebuilt table is laid out under until it takes the old one's name.
const QString kConverting = QStringLiteral("morvane_converting");

// One prepared statement, finalized with the object, which turns errors of prepare and step into
// DbError. It cannot be copied, since two owners would finalize the same handle twice. Only the
// first statement of the text is compiled, so callers pass one at a time.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql) : m_db(db)
    {
        const QByteArray text = sql.toUtf8();
        // A constructor that throws runs no destructor, and nothing is lost by that: SQLite leaves
        // the handle null when a prepare fails.
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_s, nullptr) != SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    ~Statement() { sqlite3_finalize(m_s); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const QString &value)
    {
        const QByteArray text = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the byte array
        // dies when this method returns. Parameters count from 1.
        sqlite3_bind_text(m_s, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement &bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_s, index, value);
        return *this;
    }
    // Runs the statement up to its next row. A statement that returns no rows does all its work in
    // the first call, which is why callers binding an UPDATE or INSERT call this once and ignore
    // the result.
    bool next()
    {
        const int rc = sqlite3_step(m_s);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw DbError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    // Columns count from 0, unlike parameters. An SQL NULL comes back as an empty string, so the
    // two cannot be told apart here.
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_s, column)),
                                 sqlite3_column_bytes(m_s, column));
    }
    qint64 integer(int column) const { return sqlite3_column_int64(m_s, column); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_s = nullptr;
};

// Steps to the end and drops any rows. The statement is finalized on return, so it is no longer
// open when a following DROP or COMMIT runs.
void run(sqlite3 *db, const QString &sql)
{
    Statement s(db, sql);
    while (s.next()) {
    }
}

qint64 rowCount(sqlite3 *db, const QString &sql)
{
    Statement s(db, sql);
    qint64 rows = 0;
    while (s.next())
        ++rows;
    return rows;
}

// First column of the first row; no row at all and a NULL both give 0.
qint64 scalar(sqlite3 *db, const QString &sql)
{
    Statement s(db, sql);
    return s.next() ? s.integer(0) : 0;
}

// An SQL identifier in double quotes with inner quotes doubled, so that a"b becomes "a""b". Names
// read from the schema go through here before they are put into a statement.
QString quoted(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Index of the first token at or after i that is not blank, or t.size() when none is left; callers
// must compare with the size before they index.
std::size_t nextSolid(const Tokens &t, std::size_t i)
{
    while (i < t.size() && t[i].isBlank())
        ++i;
    return i;
}

// Accepts the name bare or in one pair of quotes or brackets, in any letter case. Cutting one
// character from each end is enough, as the name looked for holds no quotes itself.
bool isProgramCollation(const Token &t)
{
    QString name = t.text;
    if (t.kind == TokenKind::QuotedString || t.kind == TokenKind::String || t.kind == TokenKind::Bracketed)
        name = name.mid(1, name.size() - 2);
    else if (t.kind != TokenKind::Word)
        return false;
    return name.compare(u"CRMCI", Qt::CaseInsensitive) == 0;
}

bool mentionsProgramCollation(const QString &sql)
{
    // A cheap text search spares most definitions the tokenizer. The tokens then decide: only a
    // COLLATE followed by the name counts, not a column or literal that merely contains the
    // letters.
    if (!sql.contains(u"CRMCI", Qt::CaseInsensitive))
        return false;
    const Tokens t = tokenize(sql);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!t[i].isWord(u"COLLATE"))
            continue;
        const std::size_t name = nextSolid(t, i + 1);
        if (name < t.size() && isProgramCollation(t[name]))
            return true;
    }
    return false;
}

struct SchemaObject
{
    QString type, name, table, sql;
};

// Tables, indexes, triggers and views with the SQL that made them. The indexes SQLite creates by
// itself for PRIMARY KEY and UNIQUE have no SQL and are left out; they come back with their table.
// The underscore is escaped because LIKE takes a bare one as any character.
std::vector<SchemaObject> schemaObjects(sqlite3 *db)
{
    std::vector<SchemaObject> objects;
    Statement s(db,
                QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                               "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY rowid"));
    while (s.next())
        objects.push_back({s.text(0), s.text(1), s.text(2), s.text(3)});
    return objects;
}

// The definition of a table under another name.
QString renamedTable(const QString &sql, const QString &name)
{
    // Steps over CREATE, an optional TEMP, TABLE, an optional IF NOT EXISTS and an optional schema
    // prefix, then replaces the name token alone. Columns, constraints and their order stay as
    // written, which the SELECT * in copyRows depends on.
    Tokens t = tokenize(sql);
    std::size_t i = nextSolid(t, 0); // CREATE
    i = nextSolid(t, i + 1);
    if (i < t.size() && (t[i].isWord(u"TEMP") || t[i].isWord(u"TEMPORARY")))
        i = nextSolid(t, i + 1);
    if (i >= t.size() || !t[i].isWord(u"TABLE"))
        throw DbError(QStringLiteral("Unexpected table definition: %1").arg(sql.left(80)));
    i = nextSolid(t, i + 1);
    if (i < t.size() && t[i].isWord(u"IF"))
        i = nextSolid(t, nextSolid(t, nextSolid(t, i + 1) + 1) + 1); // IF NOT EXISTS
    if (i + 2 < t.size() && t[i + 1].isSymbol(u"."))
        i += 2; // schema.table
    if (i >= t.size())
        throw DbError(QStringLiteral("Unexpected table definition: %1").arg(sql.left(80)));
    t[i] = {TokenKind::Word, quoted(name)};
    return joinTokens(t);
}

// Copies the rows with their keys: the row id is the key of a table without its own integer key.
QString copyRows(sqlite3 *db, const QString &from, const QString &to, const QString &definition)
{
    // Returns the INSERT statement without running it. The target must have the same columns in
    // the same order as the source.
    const QString select = QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(quoted(to), quoted(from));
    // A WITHOUT ROWID table has no row id to name, so the plain copy is the only one possible.
    if (definition.contains(u"WITHOUT", Qt::CaseInsensitive) &&
        definition.contains(u"ROWID", Qt::CaseInsensitive))
        return select;
    Statement info(db, QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1) ORDER BY cid"));
    info.bind(1, from);
    QStringList columns;
    int keys = 0;
    bool integerKey = false;
    while (info.next()) {
        columns << quoted(info.text(0));
        // pk is the column's place in the primary key counted from 1, and 0 outside it. integerKey
        // describes the last key column seen and so means something only when keys is 1.
        if (info.integer(2) > 0) {
            ++keys;
            integerKey = info.text(1).compare(u"INTEGER", Qt::CaseInsensitive) == 0;
        }
    }
    // A single INTEGER key is the row id itself, and SELECT * already carries it.
    if (keys == 1 && integerKey)
        return select;
    const QString list = columns.join(u", ");
    // Rows with row ids 3 and 9 in a table with a text key keep 3 and 9; without naming rowid the
    // empty copy would number them 1 and 2.
    return QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT rowid, %2 FROM %3")
        .arg(quoted(to), list, quoted(from));
}

// Does the conversion inside the caller's transaction, with foreign key enforcement already off;
// any DbError leaves the undoing to the caller. The schema is read again here, under the write
// lock, because an earlier look at it may be out of date.
int convertInTransaction(sqlite3 *db)
{
    const std::vector<SchemaObject> objects = schemaObjects(db);
    std::vector<const SchemaObject *> tables;
    bool any = false;
    for (const SchemaObject &o : objects) {
        const bool mentions = mentionsProgramCollation(o.sql);
        any = any || mentions;
        if (mentions && o.type == u"table")
            tables.push_back(&o);
    }
    if (!any)
        return 0; // another program converted it meanwhile
    // References that were broken before are tolerated and only an increase is refused: 3 before
    // and 3 after passes, 4 after throws.
    const qint64 brokenBefore = rowCount(db, QStringLiteral("PRAGMA foreign_key_check"));
    std::map<QString, qint64> counters;
    // sqlite_sequence exists only once a table with AUTOINCREMENT has been made, and selecting
    // from it earlier would fail. The counters are saved now because dropping a table deletes its
    // counter row.
    if (scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'")) > 0) {
        Statement s(db, QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
        while (s.next())
            counters[s.text(0)] = s.integer(1);
    }
    // A rename checks every trigger and view against the schema: they go first and come back last.
    for (const SchemaObject &o : objects) {
        if (o.type == u"trigger")
            run(db, QStringLiteral("DROP TRIGGER ") + quoted(o.name));
        else if (o.type == u"view")
            run(db, QStringLiteral("DROP VIEW ") + quoted(o.name));
    }
    QSet<QString> rebuilt;
    // The copy is filled under the spare name and renamed only after the old table is gone.
    // Renaming the old table out of the way instead would make SQLite change other tables'
    // references to follow it.
    for (const SchemaObject *table : tables) {
        const qint64 rows = scalar(db, QStringLiteral("SELECT count(*) FROM ") + quoted(table->name));
        run(db, renamedTable(withoutProgramCollation(table->sql, true), kConverting));
        run(db, copyRows(db, table->name, kConverting, table->sql));
        run(db, QStringLiteral("DROP TABLE ") + quoted(table->name));
        run(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(kConverting), quoted(table->name)));
        // Compares with the count taken before the copy; a difference throws and so undoes the
        // whole conversion.
        if (scalar(db, QStringLiteral("SELECT count(*) FROM ") + quoted(table->name)) != rows)
            throw DbError(QStringLiteral("The rows of %1 were not all copied").arg(table->name));
        rebuilt.insert(table->name);
    }
    for (const SchemaObject &o : objects) {
        if (o.type != u"index")
            continue;
        // Dropping a table drops its indexes too, so each one of a rebuilt table is made again
        // even if it never named CRMCI. On other tables only the indexes that name it are
        // replaced.
        if (rebuilt.contains(o.table)) {
            run(db, withoutProgramCollation(o.sql, false)); // went with its table
        } else if (mentionsProgramCollation(o.sql)) {
            run(db, QStringLiteral("DROP INDEX ") + quoted(o.name));
            run(db, withoutProgramCollation(o.sql, false));
        }
    }
    for (const SchemaObject &o : objects) {
        if (o.type == u"trigger" || o.type == u"view")
            run(db, withoutProgramCollation(o.sql, false));
    }
    // Keys are never given twice: the counter goes on from where it stood, not from the largest key.
    for (const QString &name : rebuilt) {
        const auto counter = counters.find(name);
        if (counter == counters.end())
            continue;
        // With a saved counter of 120 and a largest copied key of 95, the copy leaves the counter
        // at 95 and the next row would get 96; raised to 120, it gets 121. The condition on seq
        // keeps the counter from being lowered.
        Statement raise(db,
                        QStringLiteral("UPDATE sqlite_sequence SET seq = ?1 WHERE name = ?2 AND seq < ?1"));
        raise.bind(1, counter->second).bind(2, name);
        raise.next();
        // Covers a table that has no counter row after the copy, where the UPDATE finds nothing to
        // raise. NOT EXISTS keeps a second row from being added beside an existing one.
        Statement missing(db,
                          QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT ?2, ?1 "
                                         "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = ?2)"));
        missing.bind(1, counter->second).bind(2, name);
        missing.next();
    }
    if (rowCount(db, QStringLiteral("PRAGMA foreign_key_check")) > brokenBefore)
        throw DbError(QStringLiteral("A reference between the tables would no longer hold"));
    // Reads the schema as SQLite has stored it, so a definition the rewriting did not reach undoes
    // the conversion.
    if (namesProgramCollation(db))
        throw DbError(QStringLiteral("The schema still names the collation CRMCI"));
    return int(rebuilt.size());
}

// Called from catch blocks that rethrow. It logs a failure instead of throwing, so that the first
// error is the one the caller sees.
void rollBack(sqlite3 *db)
{
    if (sqlite3_get_autocommit(db))
        return; // SQLite already ended the transaction
    char *error = nullptr;
    if (sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, &error) != SQLITE_OK)
        qCCritical(lcTextColumns).noquote() << "Rollback of the conversion failed:" << error;
    sqlite3_free(error);
}

// Looks for fragments of type names, so BIGINT and DATETIME count as other types while TEXT,
// VARCHAR(50) and a missing type do not. The argument must already be in upper case.
bool isOtherThanText(const QString &upperType)
{
    for (const char *part :
         {"INT", "REAL", "FLOA", "DOUB", "NUM", "DEC", "BLOB", "DATE", "TIME", "BOOL", "MONEY", "CURRENCY"}) {
        if (upperType.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

struct ColumnInfo
{
    QString table, column, type; // type in upper case
};

std::vector<ColumnInfo> everyColumn(sqlite3 *db)
{
    std::vector<ColumnInfo> columns;
    // The type is upper-cased here: the program's upper() of SQL is Unicode-aware and costs a call
    // per column.
    Statement s(db, QStringLiteral("SELECT m.name, p.name, p.type FROM sqlite_master m "
                                   "JOIN pragma_table_info(m.name) p WHERE m.type = 'table'"));
    while (s.next())
        columns.push_back({s.text(0), s.text(1), s.text(2).toUpper()});
    return columns;
}

// The pointer leads into the vector passed in and holds only while that vector lives unchanged;
// null when the table has no such column.
const ColumnInfo *findColumn(const std::vector<ColumnInfo> &columns, const QString &table,
                             const QString &column)
{
    for (const ColumnInfo &c : columns) {
        if (c.table.compare(table, Qt::CaseInsensitive) == 0 &&
            c.column.compare(column, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// Takes null, so that the result of findColumn can be passed straight in. A prefix match lets a
// length follow the type, as in CITEXT(80).
bool isCaseInsensitive(const ColumnInfo *c)
{
    return c && c->type.startsWith(u"CITEXT");
}

QString keyName(const QString &column)
{
    return column + QStringLiteral("SortKey");
}

// An index to move to sort keys: its definition with the keys instead of the text.
struct IndexMove
{
    QString name, table, column, definition;
};

// Turns CREATE INDEX ix ON People (Name) into CREATE INDEX ix ON People ("NameSortKey") and leaves
// all other tokens alone. It declines an index on several columns, on an expression, with DESC or
// COLLATE after the column, or on a column that is not CITEXT. An index already moved is declined
// as well, since its column is a BLOB, so a later open does not move it again.
std::optional<IndexMove> indexMove(const std::vector<ColumnInfo> &columns, const QString &name,
                                   const QString &table, const QString &sql)
{
    Tokens t = tokenize(sql);
    std::size_t i = nextSolid(t, nextSolid(t, 0) + 1); // after CREATE
    if (i >= t.size() || !t[i].isWord(u"INDEX"))
        return std::nullopt; // UNIQUE: the text's own uniqueness stays
    std::size_t open = i;
    while (open < t.size() && !t[open].isSymbol(u"("))
        ++open;
    const std::size_t column = nextSolid(t, open + 1);
    const std::size_t close = column < t.size() ? nextSolid(t, column + 1) : t.size();
    // The token right after the column must close the list; a comma, a DESC or an opening
    // parenthesis there means more than one plain column.
    if (close >= t.size() || !t[close].isSymbol(u")") || t[column].kind != TokenKind::Word)
        return std::nullopt;
    const ColumnInfo *info = findColumn(columns, table, t[column].text);
    if (!isCaseInsensitive(info))
        return std::nullopt;
    t[column] = {TokenKind::Word, quoted(keyName(info->column))};
    return IndexMove{name, table, info->column, joinTokens(t)};
}

// The name comes back already quoted, ready for SQL; keptOf takes the quotes off again to compare
// it with the schema.
QString triggerName(const SortKeyColumn &k, const char *when)
{
    return quoted(QStringLiteral("morvane_sortkey_%1_%2_%3").arg(k.table, k.column, QLatin1String(when)));
}

QString unquoted(const QString &name)
{
    return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

// Temporary triggers of this connection write the keys of every row it inserts or renames.
void keepSortKeys(sqlite3 *db, const std::vector<SortKeyColumn> &keys)
{
    for (const SortKeyColumn &k : keys) {
        // The update sets only the key column, while the update trigger fires only for the text
        // column, so a trigger's own write does not set it off again.
        const QString update = QStringLiteral("UPDATE %1 SET %2 = crmci_key(NEW.%3) WHERE rowid = NEW.rowid")
                                   .arg(quoted(k.table), quoted(keyName(k.column)), quoted(k.column));
        // TEMP triggers end with the connection and are not stored in the file, where another
        // program without crmci_key would fail on them. IF NOT EXISTS makes a repeated call for
        // the same column harmless.
        run(db, QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER INSERT ON main.%2 BEGIN %3; END")
                    .arg(triggerName(k, "insert"), quoted(k.table), update));
        run(db,
            QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2 ON main.%3 BEGIN %4; END")
                .arg(triggerName(k, "update"), quoted(k.column), quoted(k.table), update));
    }
}

// The mark a connection that kept every key leaves behind (see markSortKeysChecked).
const QString kChecked = QStringLiteral("morvane_sort_keys_checked");

// SQLite's change counter of the file, which every write transaction outside WAL mode moves on;
// nothing for a file in WAL mode (the counter need not move there) or a database without a file.
// Read under a lock of the file, so that no writer is midway.
std::optional<qint64> changeCounter(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    // A database in memory has a file object without methods, which is why pMethods is tested
    // before the read.
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return std::nullopt;
    unsigned char header[10]; // from offset 18: the write and read versions, ..., the counter
    // An empty file gives a short read, which is not SQLITE_OK and so yields no counter.
    if (file->pMethods->xRead(file, header, sizeof header, 18) != SQLITE_OK)
        return std::nullopt;
    // Both version bytes are 1 for a rollback journal and 2 for WAL.
    if (header[0] != 1 || header[1] != 1)
        return std::nullopt;
    // The counter is stored at offset 24 with its highest byte first, which is header[6] here; the
    // bytes 00 00 01 2C give 300.
    return (qint64(header[6]) << 24) | (qint64(header[7]) << 16) | (qint64(header[8]) << 8) | header[9];
}

bool hasTable(sqlite3 *db, const QString &name)
{
    Statement s(db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1"));
    s.bind(1, name);
    return s.next() && s.integer(0) > 0;
}

// The counter the mark holds, when it was made by a collator of this version (the stamp is
// crmci_key(''), a check sum of the version); read under a lock.
std::optional<qint64> markedCounter(sqlite3 *db)
{
    // Selecting from a table that does not exist would throw, and a file that was never marked has
    // none.
    if (!hasTable(db, kChecked))
        return std::nullopt;
    Statement s(db,
                QStringLiteral("SELECT counter FROM %1 WHERE stamp = crmci_key('')").arg(quoted(kChecked)));
    if (!s.next())
        return std::nullopt;
    return s.integer(0);
}

// The file's layout as an open reads it once: every table's columns and the schema's objects.
struct Layout
{
    std::vector<ColumnInfo> columns;
    std::vector<SchemaObject> objects;
};

Layout readLayout(sqlite3 *db)
{
    return {everyColumn(db), schemaObjects(db)};
}

std::vector<SortKeyColumn> sortKeyColumnsOf(const std::vector<ColumnInfo> &columns)
{
    std::vector<SortKeyColumn> keys;
    for (const ColumnInfo &c : columns) {
        if (!c.column.endsWith(u"SortKey", Qt::CaseInsensitive) || !c.type.contains(u"BLOB"))
            continue;
        // Cuts the seven letters of SortKey, so NameSortKey leads to Name. A BLOB whose remaining
        // name is no CITEXT column of the same table is not taken for a key column.
        const ColumnInfo *text = findColumn(columns, c.table, c.column.chopped(7));
        if (isCaseInsensitive(text))
            keys.push_back({c.table, text->column});
    }
    return keys;
}

// The result names columns without their tables, so one name has to suit every table: Code
// declared CITEXT here and INTEGER there is dropped, while CITEXT here and TEXT there stays.
QSet<QString> caseInsensitiveOf(const std::vector<ColumnInfo> &columns)
{
    QSet<QString> insensitive, other;
    for (const ColumnInfo &c : columns) {
        if (c.type.startsWith(u"CITEXT"))
            insensitive.insert(c.column.toLower());
        else if (isOtherThanText(c.type))
            other.insert(c.column.toLower());
    }
    return insensitive.subtract(other);
}

// Those of the keys whose two triggers this connection has, in one read.
std::vector<SortKeyColumn> keptOf(sqlite3 *db, const std::vector<SortKeyColumn> &keys)
{
    QSet<QString> triggers;
    Statement s(db, QStringLiteral("SELECT name FROM sqlite_temp_master WHERE type = 'trigger'"));
    while (s.next())
        triggers.insert(s.text(0));
    std::vector<SortKeyColumn> kept;
    for (const SortKeyColumn &k : keys) {
        // Both triggers are required: with the insert trigger alone, a changed text would keep its
        // old key and sort in the wrong place.
        if (triggers.contains(unquoted(triggerName(k, "insert"))) &&
            triggers.contains(unquoted(triggerName(k, "update"))))
            kept.push_back(k);
    }
    return kept;
}

// Reads the layout again when it wrote the schema.
SortKeyCheck maintainSortKeys(sqlite3 *db, Layout &layout)
{
    // The keys already there stay current from now on, whatever else fails.
    SortKeyCheck check;
    std::vector<SortKeyColumn> keys;
    try {
        {
            // Preparing this fails when crmci_key is not registered, and that must show before the
            // triggers exist, since every insert into their tables would then fail.
            Statement probe(db, QStringLiteral("SELECT crmci_key('a')")); // registered with the collator
        }
        keys = sortKeyColumnsOf(layout.columns);
        keepSortKeys(db, keys);
    } catch (const std::exception &e) {
        qCWarning(lcTextColumns).noquote() << "The sort keys of the lists are not kept:" << errorText(e);
        return check;
    }
    try {
        // Only an index whose text names a case-insensitive column of its table can move; the
        // others are not tokenized.
        QHash<QString, QStringList> insensitiveByTable;
        for (const ColumnInfo &c : layout.columns) {
            if (isCaseInsensitive(&c))
                insensitiveByTable[c.table.toLower()] << c.column;
        }
        // A rough filter that may let too much through, for instance when the index's own name
        // contains the column's; indexMove makes the decision.
        const auto mayMove = [&insensitiveByTable](const SchemaObject &o) {
            const QStringList columns = insensitiveByTable.value(o.table.toLower());
            return std::any_of(columns.begin(), columns.end(), [&o](const QString &column) {
                return o.sql.contains(column, Qt::CaseInsensitive);
            });
        };
        std::vector<IndexMove> moves;
        for (const SchemaObject &o : layout.objects) {
            if (o.type == u"index" && mayMove(o)) {
                if (auto move = indexMove(layout.columns, o.name, o.table, o.sql))
                    moves.push_back(*move);
            }
        }
        // Key columns still to be created. Two indexes on the same text column ask for the same
        // key column, and adding it twice would fail, so duplicates are dropped here.
        std::vector<SortKeyColumn> added;
        for (const IndexMove &m : moves) {
            const SortKeyColumn key{m.table, m.column};
            const bool known = std::any_of(keys.begin(), keys.end(), [&key](const SortKeyColumn &k) {
                return k.table.compare(key.table, Qt::CaseInsensitive) == 0 &&
                       k.column.compare(key.column, Qt::CaseInsensitive) == 0;
            });
            if (!known && std::find(added.begin(), added.end(), key) == added.end())
                added.push_back(key);
        }
        // Whether at least one row has a key that does not fit its text. LIMIT 1 stops at the
        // first such row, so only a column in good order is read to the end.
        const auto stale = [db](const SortKeyColumn &k) {
            return scalar(db, QStringLiteral(
                                  "SELECT count(*) FROM (SELECT 1 FROM %1 WHERE NOT crmci_key_fits(%2, %3) "
                                  "LIMIT 1)")
                                  .arg(quoted(k.table), quoted(keyName(k.column)), quoted(k.column))) > 0;
        };
        // The mark, the counter and the version are read in one state of the file; a write by
        // another connection after it shows in the version at close.
        bool marked = false;
        run(db, QStringLiteral("BEGIN"));
        try {
            // BEGIN alone takes no lock; the first SELECT inside markedCounter does, and it lasts
            // until COMMIT. It must therefore come before changeCounter, which reads the file
            // directly.
            const std::optional<qint64> counter = markedCounter(db);
            // Without a mark the result is false even if the file gives no counter either, so two
            // empty values do not pass for a match.
            marked = counter && changeCounter(db) == counter;
            check.dataVersion = scalar(db, QStringLiteral("PRAGMA data_version"));
            run(db, QStringLiteral("COMMIT"));
        } catch (...) {
            rollBack(db);
            throw;
        }
        // An index to move means writing in any case, so nothing is scanned first. Otherwise a
        // valid mark skips the scan, and without one the columns are scanned until one proves
        // stale.
        const bool write = !moves.empty() || (!marked && std::any_of(keys.begin(), keys.end(), stale));
        if (!write) {
            check.current = true;
            return check;
        }
        // Takes the write lock at the start. The earlier scan does not decide which rows are
        // written: the UPDATE below tests each row again under this lock.
        run(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            // The order matters: the columns must exist before they are filled, and the indexes
            // come last so that each is built once over finished keys.
            for (const SortKeyColumn &k : added)
                run(db, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 BLOB")
                            .arg(quoted(k.table), quoted(keyName(k.column))));
            std::vector<SortKeyColumn> all = keys;
            all.insert(all.end(), added.begin(), added.end());
            for (const SortKeyColumn &k : all)
                run(db, QStringLiteral("UPDATE %1 SET %2 = crmci_key(%3) WHERE NOT crmci_key_fits(%2, %3)")
                            .arg(quoted(k.table), quoted(keyName(k.column)), quoted(k.column)));
            for (const IndexMove &m : moves) {
                // The new index takes the old one's name, so the old one has to go first.
                run(db, QStringLiteral("DROP INDEX ") + quoted(m.name));
                run(db, m.definition);
            }
            run(db, QStringLiteral("COMMIT"));
        } catch (...) {
            rollBack(db);
            throw;
        }
        // The caller derives the kept keys from this layout; without a new read, the columns just
        // added would be missing from it.
        if (!added.empty() || !moves.empty())
            layout = readLayout(db);
        keepSortKeys(db, added);
        // Set only after the triggers of the added columns are in place, since it also vouches for
        // this connection's later writes.
        check.current = true;
    } catch (const std::exception &e) {
        qCWarning(lcTextColumns).noquote() << "The sort keys of the lists were not renewed:" << errorText(e);
    }
    return check;
}

} // namespace

// Expects the check that openTextColumns returned for this same connection, as data_version values
// can be compared only within one connection. It leaves the busy timeout at 100 ms, so it belongs
// at the end of the connection's use.
void markSortKeysChecked(sqlite3 *db, const SortKeyCheck &check)
{
    if (!check.current || !sqlite3_get_autocommit(db))
        return;
    try {
        sqlite3_busy_timeout(db, 100); // a program that leaves waits for nobody
        run(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            // No other writer can commit now, and nothing of ours is written yet.
            const std::optional<qint64> counter = changeCounter(db);
            // data_version stays the same through this connection's own commits and changes when
            // another one has written.
            const bool alone = scalar(db, QStringLiteral("PRAGMA data_version")) == check.dataVersion;
            // When the mark already holds the present counter, nothing was written since and the
            // file is left untouched; writing anyway would change it at every close.
            if (!counter || !alone || markedCounter(db) == counter) {
                run(db, QStringLiteral("ROLLBACK"));
                return;
            }
            run(db, QStringLiteral(
                        "CREATE TABLE IF NOT EXISTS %1 (stamp BLOB NOT NULL, counter INTEGER NOT NULL)")
                        .arg(quoted(kChecked)));
            run(db, QStringLiteral("DELETE FROM ") + quoted(kChecked));
            // This commit moves the counter on by one.
            Statement mark(db, QStringLiteral("INSERT INTO %1 (stamp, counter) VALUES (crmci_key(''), ?1)")
                                   .arg(quoted(kChecked)));
            // With 41 read above, 42 is stored and this commit brings the file to 42, so the next
            // open finds them equal until someone writes. The mask follows the counter's 32 bits:
            // after 4294967295 comes 0.
            mark.bind(1, (*counter + 1) & 0xffffffff);
            mark.next();
            run(db, QStringLiteral("COMMIT"));
        } catch (...) {
            rollBack(db);
            throw;
        }
    } catch (const std::exception &e) {
        qCInfo(lcTextColumns).noquote() << "The sort keys were not marked as checked:" << errorText(e);
    }
}

std::vector<SortKeyColumn> sortKeyColumns(sqlite3 *db)
{
    return sortKeyColumnsOf(everyColumn(db));
}

std::vector<SortKeyColumn> keptSortKeyColumns(sqlite3 *db)
{
    return keptOf(db, sortKeyColumns(db));
}

QSet<QString> caseInsensitiveColumns(sqlite3 *db)
{
    return caseInsensitiveOf(everyColumn(db));
}

// Conversion comes first because it produces the CITEXT columns that the sort keys depend on.
OpenedTextColumns openTextColumns(sqlite3 *db)
{
    Layout layout = readLayout(db);
    const bool older = std::any_of(layout.objects.begin(), layout.objects.end(),
                                   [](const SchemaObject &o) { return mentionsProgramCollation(o.sql); });
    if (older) {
        convertProgramCollation(db);
        layout = readLayout(db);
    }
    OpenedTextColumns opened;
    // Must run before the two lines below: it creates the triggers that keptOf looks for and may
    // replace the layout that both read.
    opened.sortKeys = maintainSortKeys(db, layout);
    opened.caseInsensitive = caseInsensitiveOf(layout.columns);
    opened.keptSortKeys = keptOf(db, sortKeyColumnsOf(layout.columns));
    return opened;
}

bool namesProgramCollation(sqlite3 *db)
{
    for (const SchemaObject &o : schemaObjects(db)) {
        if (mentionsProgramCollation(o.sql))
            return true;
    }
    return false;
}

int convertProgramCollation(sqlite3 *db, const std::function<void()> &beforeCommit)
{
    if (!sqlite3_get_autocommit(db))
        throw DbError(QStringLiteral("The database cannot be converted inside a transaction"));
    const bool references = scalar(db, QStringLiteral("PRAGMA foreign_keys")) != 0;
    const QString restore = references ? QStringLiteral("PRAGMA foreign_keys = ON") : QString();
    int rebuilt = 0;
    try {
        // With enforcement on, DROP TABLE first deletes the table's rows, which could cascade into
        // the tables that refer to it.
        run(db,
            QStringLiteral("PRAGMA foreign_keys = OFF")); // a table is dropped before its copy takes its name
        // Taking the write lock now keeps other connections from changing the schema or rows
        // between the reading and the rebuilding.
        run(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            rebuilt = convertInTransaction(db);
            if (beforeCommit)
                beforeCommit();
            run(db, QStringLiteral("COMMIT"));
        } catch (...) {
            rollBack(db);
            throw;
        }
    } catch (const std::exception &e) {
        // Enforcement returns on the failing path as on the successful one, and only if it was on
        // before.
        if (references)
            run(db, restore);
        throw DbError(QStringLiteral("The text columns of the database could not be converted to this "
                                     "version; the file was left as it was: %1")
                          .arg(errorText(e)));
    }
    if (references)
        run(db, restore);
    if (rebuilt > 0)
        qCInfo(lcTextColumns).noquote() << "Converted the text columns of" << rebuilt << "tables";
    return rebuilt;
}

// In a table, Name TEXT COLLATE CRMCI NOT NULL becomes Name CITEXT NOT NULL; in an index, (Name
// COLLATE CRMCI) becomes (Name). The type changes only where TEXT stands directly before the
// COLLATE.
QString withoutProgramCollation(const QString &sql, bool tableDefinition)
{
    if (!sql.contains(u"CRMCI", Qt::CaseInsensitive))
        return sql;
    const Tokens t = tokenize(sql);
    Tokens out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::size_t name = t[i].isWord(u"COLLATE") ? nextSolid(t, i + 1) : t.size();
        if (name >= t.size() || !isProgramCollation(t[name])) {
            out.push_back(t[i]);
            continue;
        }
        // The blanks before COLLATE go with it, so no double space is left and the type, if there
        // is one, becomes the last token of out.
        while (!out.empty() && out.back().isBlank())
            out.pop_back();
        if (tableDefinition && !out.empty() && out.back().isWord(u"TEXT"))
            out.back().text = QStringLiteral("CITEXT");
        // Continues after the collation's name, which also skips the blanks between it and
        // COLLATE.
        i = name;
    }
    return joinTokens(out);
}

} // namespace morvane::db
