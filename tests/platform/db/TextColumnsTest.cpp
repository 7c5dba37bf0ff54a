/*
 * Drives the conversion of text columns to CITEXT and the sort keys kept beside them, using real
 * database files in a scratch folder. A test builds a file, either through openRaw, which bypasses
 * the Connection class, or through a Connection, then closes it and opens it again, because
 * conversion, moving an index to the keys and renewing stale keys happen at open. Results are read
 * back as text lines by rows, through the sqlite shell, or straight from the bytes of the file.
 * Handles are closed before the next party opens the file, except where a test wants two of them
 * at once.
 */
#include "TextColumns.h"
#include "Connection.h"
#include "DataSet.h"
#include "DbError.h"
#include "Fixture.h"
#include "SqliteExtensions.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace morvane::db;

namespace {

// Tables laid out the way the program did before its text columns became CITEXT: collated
// columns, an index on one and an index naming the collation itself, a table keyed by its row id,
// a trigger, a view, a deleted last key, Cyrillic and NULLs.
const char *const kOldLayout = R"(
CREATE TABLE xr_Kind (id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE CRMCI NOT NULL UNIQUE);
CREATE TABLE xr_Person (id INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT COLLATE CRMCI, Note TEXT,
  Kind_id INTEGER REFERENCES xr_Kind (id), Boss_id INTEGER REFERENCES xr_Person (id));
CREATE INDEX IX_xr_Person_Name ON xr_Person (Name);
CREATE TABLE xr_Log (id INTEGER PRIMARY KEY AUTOINCREMENT,
  Person_id INTEGER NOT NULL REFERENCES xr_Person (id) ON DELETE CASCADE, Text TEXT);
CREATE INDEX IX_xr_Log_Text ON xr_Log (Text COLLATE CRMCI);
CREATE TABLE xr_Tag (Word TEXT COLLATE CRMCI, Person_id INTEGER REFERENCES xr_Person (id));
CREATE TRIGGER tr_Person AFTER INSERT ON xr_Person
BEGIN
  INSERT INTO xr_Log (Person_id, Text) VALUES (new.id, 'added ' || new.Name);
END;
CREATE VIEW v_Person AS SELECT p.Name, k.Name AS Kind FROM xr_Person p LEFT JOIN xr_Kind k ON k.id = p.Kind_id
  ORDER BY p.Name COLLATE CRMCI;
INSERT INTO xr_Kind (Name) VALUES ('Клиент'), ('Partner');
INSERT INTO xr_Person (Name, Note, Kind_id, Boss_id) VALUES ('Иванов', 'первый', 1, NULL), (NULL, NULL, NULL, 1),
  ('ёжик', 'Ёж', 2, 1), ('Петров', '', 1, 3), ('Удалён', NULL, NULL, NULL);
DELETE FROM xr_Log WHERE Person_id = 5;
DELETE FROM xr_Person WHERE id = 5;
INSERT INTO xr_Tag (rowid, Word, Person_id) VALUES (7, 'VIP', 1), (9, NULL, 4);
)";

// Opens or creates the file through the plain SQLite API, so nothing is converted and no keys are
// renewed. The caller owns the handle and must pass it to sqlite3_close.
sqlite3 *openRaw(const QString &path)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    // Comes before any statement: the old layout names the CRMCI collation, and SQLite refuses
    // such a definition on a connection where that collation is not registered.
    registerSqliteExtensions(db);
    // Enforcement is a setting of the connection, not of the file, and SQLite leaves it off by
    // default. The test of a failed conversion reads it back as 1.
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return db;
}

QString oldFile()
{
    // Counts the calls in this process, so two tests never share a file: the first gets old1.db,
    // the second old2.db.
    static int n = 0;
    const QString path = morvane::test::scratchDir() + QStringLiteral("/old%1.db").arg(++n);
    sqlite3 *db = openRaw(path);
    char *error = nullptr;
    // SQLite sets error only on failure and allocates the text itself, hence the sqlite3_free
    // below, which accepts null.
    EXPECT_EQ(sqlite3_exec(db, kOldLayout, nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    // A file that cannot be read gives an empty array, the same as an empty file. A caller
    // comparing two results has to rule that out first, or two failed reads would count as equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns each row into one string with its cells joined by a bar, in the order the query returns
// them, so a whole result compares as a string list.
QStringList rows(Connection &c, const char *sql)
{
    QStringList out;
    for (const Row &row : c.query(QString::fromUtf8(sql)).rows) {
        QStringList cells;
        // NULL becomes a dash while an empty string stays empty, which keeps the two apart: the
        // row of Петров reads 4|Петров||1|3, with an empty Note, and the nameless row reads
        // 2|-|-|-|1.
        for (const QVariant &v : row)
            cells << (v.isNull() ? QStringLiteral("-") : v.toString());
        out << cells.join(u'|');
    }
    return out;
}

} // namespace

TEST(TextColumns, AnOlderFileIsConvertedAtOpenKeepingRowsKeysReferencesIndexesTriggersAndViews)
{
    // Four persons are left in it with ids 1 to 4. Id 5 was used and deleted, so the AUTOINCREMENT
    // counter of xr_Person stands at 5, one above the highest key present.
    const QString path = oldFile();
    // What an administrator met: the shell cannot even check the file.
    EXPECT_TRUE(morvane::test::runSqliteShell(path, QStringLiteral("PRAGMA integrity_check;"))
                    .output.contains(u"no such collation sequence: CRMCI"));
    {
        // Opening is the whole conversion; nothing else is called. The block bounds the life of
        // the connection, so the file is closed before the shell gets it below.
        Connection c(QStringLiteral("Data Source=") + path);
        EXPECT_FALSE(c.createdNew());
        // Looks through the stored text of tables, indexes, triggers and views alike. The
        // automatic index of a UNIQUE column has NULL there and drops out of the count by itself.
        EXPECT_EQ(c.scalar(QStringLiteral(
                               "SELECT count(*) FROM sqlite_master WHERE instr(upper(sql), 'CRMCI') > 0"))
                      .toInt(),
                  0);
        EXPECT_EQ(rows(c, "SELECT id, Name, Note, Kind_id, Boss_id FROM xr_Person ORDER BY id"),
                  (QStringList{QStringLiteral("1|Иванов|первый|1|-"), QStringLiteral("2|-|-|-|1"),
                               QStringLiteral("3|ёжик|Ёж|2|1"), QStringLiteral("4|Петров||1|3")}));
        EXPECT_EQ(rows(c, "SELECT id, Name FROM xr_Kind ORDER BY id"),
                  (QStringList{QStringLiteral("1|Клиент"), QStringLiteral("2|Partner")}));
        // The trigger wrote these rows when the persons were inserted. Row 2 is NULL because
        // 'added ' joined to a NULL name gives NULL. Had the trigger fired again during the
        // conversion, there would be more than four rows.
        EXPECT_EQ(rows(c, "SELECT id, Person_id, Text FROM xr_Log ORDER BY id"),
                  (QStringList{QStringLiteral("1|1|added Иванов"), QStringLiteral("2|2|-"),
                               QStringLiteral("3|3|added ёжик"), QStringLiteral("4|4|added Петров")}));
        // xr_Tag has no key column of its own, so its row ids are kept only if they are copied by
        // name. A copy of the declared columns alone would number these rows 1 and 2 instead of 7
        // and 9.
        EXPECT_EQ(rows(c, "SELECT rowid, Word, Person_id FROM xr_Tag ORDER BY rowid"),
                  (QStringList{QStringLiteral("7|VIP|1"), QStringLiteral("9|-|4")}));
        // Only the collated column changes its type; Note stays TEXT. The sort key is added after
        // the declared columns, so their positions do not move.
        EXPECT_EQ(rows(c, "SELECT name, type FROM pragma_table_info('xr_Person') ORDER BY cid"),
                  (QStringList{QStringLiteral("id|INTEGER"), QStringLiteral("Name|CITEXT"),
                               QStringLiteral("Note|TEXT"), QStringLiteral("Kind_id|INTEGER"),
                               QStringLiteral("Boss_id|INTEGER"), QStringLiteral("NameSortKey|BLOB")}));
        // The index of the names serves the names' order through their sort keys.
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'IX_xr_Person_Name'"))
                      .toString(),
                  QStringLiteral("CREATE INDEX IX_xr_Person_Name ON xr_Person (\"NameSortKey\")"));
        // NULL sorts first, and ё sorts next to е, ahead of И. By code point ёжик would come last,
        // since ё lies after the capital letters.
        EXPECT_EQ(rows(c, "SELECT Name FROM xr_Person ORDER BY xr_Person.Name"),
                  (QStringList{QStringLiteral("-"), QStringLiteral("ёжик"), QStringLiteral("Иванов"),
                               QStringLiteral("Петров")}));
        // Referenced table, column and delete rule of each reference.
        const auto references = [&c](const char *table) {
            QStringList out;
            const ResultSet r = c.query(QStringLiteral("SELECT * FROM pragma_foreign_key_list(:t)"),
                                        {{QStringLiteral("t"), QString::fromUtf8(table)}});
            for (const Row &row : r.rows)
                out << row[2].toString() + u'|' + row[3].toString() + u'|' + row[6].toString();
            // Sorted so that the comparison does not depend on the order in which SQLite lists the
            // references.
            out.sort();
            return out;
        };
        EXPECT_EQ(references("xr_Log"), QStringList{QStringLiteral("xr_Person|Person_id|CASCADE")});
        EXPECT_EQ(references("xr_Person"), (QStringList{QStringLiteral("xr_Kind|Kind_id|NO ACTION"),
                                                        QStringLiteral("xr_Person|Boss_id|NO ACTION")}));
        // The automatic index stands for the UNIQUE rule of xr_Kind: SQLite makes it from the
        // table definition, so its presence shows the rule was carried over.
        EXPECT_EQ(
            rows(c, "SELECT type, name FROM sqlite_master WHERE type <> 'table' ORDER BY type, name"),
            (QStringList{QStringLiteral("index|IX_xr_Log_Text"), QStringLiteral("index|IX_xr_Person_Name"),
                         QStringLiteral("index|sqlite_autoindex_xr_Kind_1"),
                         QStringLiteral("trigger|tr_Person"), QStringLiteral("view|v_Person")}));

        // The trigger fires, the counter goes on after the deleted key, the view reads.
        c.exec(QStringLiteral("INSERT INTO xr_Person (Name) VALUES ('Сидоров')"));
        // The highest id present is 4, so a counter rebuilt from the rows would hand out 5 again.
        // Carrying the stored 5 over gives 6.
        EXPECT_EQ(c.identity(), 6);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT Text FROM xr_Log WHERE Person_id = 6")).toString(),
                  QStringLiteral("added Сидоров"));
        // Four old persons and the new one. The left join keeps those without a kind, so the view
        // loses no row.
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM v_Person")).toInt(), 5);
        // Uniqueness and references hold; text compares without regard to case.
        EXPECT_THROW(c.exec(QStringLiteral("INSERT INTO xr_Kind (Name) VALUES ('Partner')")), DbError);
        // The kinds present are 1 and 2, so 99 refers to nothing.
        EXPECT_THROW(c.exec(QStringLiteral("INSERT INTO xr_Person (Kind_id) VALUES (99)")), DbError);
        // SQLite's built-in NOCASE folds only the ASCII letters, so a match on Cyrillic shows the
        // program's own comparison at work. The next line does the same for IN.
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT id FROM xr_Person WHERE Name = 'ИВАНОВ'")).toInt(), 1);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT count(*) FROM xr_Tag WHERE Word IN ('vip')")).toInt(), 1);
    }
    // The shell lacks the program's collation, so this passes only if no definition needs it any
    // more. VACUUM rebuilds the whole file and prints nothing, which leaves the ok of the
    // integrity check as the entire output.
    const auto shell = morvane::test::runSqliteShell(path, QStringLiteral("PRAGMA integrity_check; VACUUM;"));
    EXPECT_EQ(shell.output, QStringLiteral("ok\n"));
    EXPECT_EQ(shell.exitCode, 0);
    // A second open finds nothing left to convert.
    Connection again(QStringLiteral("Data Source=") + path);
    // The counter moved to 6 with the insert above, and opening the file again neither resets nor
    // advances it.
    EXPECT_EQ(
        again.scalar(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'xr_Person'")).toInt(), 6);
}

// Stops a conversion at its last moment and checks three things: the error tells the user the file
// is unchanged, the connection is usable as before, and the file is the same byte for byte.
TEST(TextColumns, AConversionThatFailsLeavesTheFileAsItWas)
{
    const QString path = oldFile();
    const QByteArray before = bytesOf(path);
    // Guards the comparison at the end, which would also hold between two unreadable files.
    ASSERT_FALSE(before.isEmpty());
    sqlite3 *db = openRaw(path);
    try {
        // The callback throws once the work is done but not yet committed, so a complete
        // conversion has to be rolled back.
        convertProgramCollation(db, [] { throw DbError(QStringLiteral("stopped before the commit")); });
        ADD_FAILURE() << "the conversion went through";
    } catch (const DbError &e) {
        // The message opens with what became of the file and ends with the cause, so the text of
        // the original error must survive the wrapping.
        EXPECT_TRUE(e.message().contains(u"left as it was")) << e.what();
        EXPECT_TRUE(e.message().endsWith(u"stopped before the commit")) << e.what();
    }
    // The schema as this connection sees it still names the old collation.
    EXPECT_TRUE(namesProgramCollation(db));
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA foreign_keys", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1); // references are enforced again
    sqlite3_finalize(s);
    sqlite3_close(db);
    // Compared after the close, when nothing of this connection can still be on its way to the
    // file. Even the change counter in the header must not have moved.
    EXPECT_EQ(bytesOf(path), before);
}

// An index on a case-insensitive column is made on the column's sort keys, which stay those of
// the text through this program's writes and are renewed after another program's at the next open.
TEST(TextColumns, SortKeysServeTheOrderAndFollowEveryWrite)
{
    // The ids matter further down: ёж is 1, Арбуз 2, apple 3, Ель 4 and the NULL 5.
    const QString path = test::freshDatabasePath();
    const QString source = QStringLiteral("Data Source=") + path;
    {
        Connection made(source);
        made.execScript(QStringLiteral(
            "CREATE TABLE xr_Word (id INTEGER PRIMARY KEY AUTOINCREMENT, Word CITEXT);"
            "CREATE INDEX IX_xr_Word ON xr_Word (Word);"
            "INSERT INTO xr_Word (Word) VALUES ('ёж'), ('Арбуз'), ('apple'), ('Ель'), (NULL)"));
    }
    const char *ordered = "SELECT Word FROM xr_Word ORDER BY Word";
    {
        // The index was declared on Word; at this second open its definition names the key column
        // instead.
        Connection c(source);
        EXPECT_EQ(
            c.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'IX_xr_Word'")).toString(),
            QStringLiteral("CREATE INDEX IX_xr_Word ON xr_Word (\"WordSortKey\")"));
        // In this order NULL comes first, Cyrillic goes before Latin, and ё counts as е, so ёж
        // precedes Ель because ж precedes л.
        EXPECT_EQ(rows(c, ordered),
                  (QStringList{QStringLiteral("-"), QStringLiteral("Арбуз"), QStringLiteral("ёж"),
                               QStringLiteral("Ель"), QStringLiteral("apple")}));
        const QStringList plan = rows(c, "EXPLAIN QUERY PLAN SELECT Word FROM xr_Word ORDER BY Word");
        // A single step means SQLite reads the rows in index order; a separate sort would add a
        // second line to the plan.
        EXPECT_EQ(plan.size(), 1);
        EXPECT_TRUE(plan.join(u' ').contains(u"USING INDEX IX_xr_Word")) << plan.join(u' ').toStdString();
        // Both kinds of write are tried, since a new row needs a key made and a changed one needs
        // its key replaced: Яблоко must leave the Latin place that apple held.
        c.exec(QStringLiteral("INSERT INTO xr_Word (Word) VALUES ('Борщ')"));
        c.exec(QStringLiteral("UPDATE xr_Word SET Word = 'Яблоко' WHERE Word = 'apple'"));
        EXPECT_EQ(rows(c, ordered),
                  (QStringList{QStringLiteral("-"), QStringLiteral("Арбуз"), QStringLiteral("Борщ"),
                               QStringLiteral("ёж"), QStringLiteral("Ель"), QStringLiteral("Яблоко")}));
        // The keys are no value a list shows.
        DataSet all;
        all.setConnection(&c);
        all.setSql(QStringLiteral("SELECT * FROM xr_Word"));
        all.open();
        EXPECT_FALSE(all.field(QStringLiteral("WordSortKey")).visible());
        EXPECT_TRUE(all.field(QStringLiteral("Word")).visible());
    }
    // Another program writes without keeping the keys.
    sqlite3 *other = openRaw(path);
    // The new row gets no key, and row 2 keeps the key of Арбуз though it now says Ягода. Ordered
    // by those keys, Ягода would still stand near the top.
    sqlite3_exec(
        other, "INSERT INTO xr_Word (Word) VALUES ('Вишня'); UPDATE xr_Word SET Word = 'Ягода' WHERE id = 2",
        nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // This open has to notice the foreign write and renew the keys before the first query. Ягода
    // then moves to the end.
    Connection again(source);
    EXPECT_EQ(rows(again, ordered),
              (QStringList{QStringLiteral("-"), QStringLiteral("Борщ"), QStringLiteral("Вишня"),
                           QStringLiteral("ёж"), QStringLiteral("Ель"), QStringLiteral("Яблоко"),
                           QStringLiteral("Ягода")}));
    const auto shell = morvane::test::runSqliteShell(path, QStringLiteral("PRAGMA integrity_check;"));
    EXPECT_EQ(shell.output, QStringLiteral("ok\n"));
}

namespace {

// Sorting is how these tests see the keys: a stale or absent key shows up as a word in the wrong
// place.
const char *const kWords = "SELECT Word FROM xr_Word ORDER BY Word";

// A file with a list of words in a sorted index, left by the program with its keys current.
QString wordFile()
{
    const QString path = test::freshDatabasePath();
    {
        Connection made(QStringLiteral("Data Source=") + path);
        made.execScript(QStringLiteral(
            "CREATE TABLE xr_Word (id INTEGER PRIMARY KEY AUTOINCREMENT, Word CITEXT);"
            "CREATE INDEX IX_xr_Word ON xr_Word (Word);"
            "INSERT INTO xr_Word (Word) VALUES ('ёж'), ('Арбуз'), ('apple'), ('Ель'), (NULL)"));
    }
    Connection keyed(QStringLiteral("Data Source=") + path); // moves the index to the keys
    return path;
}

// Runs one or more statements on a raw connection and closes it, so the file is written without
// the program's upkeep of the keys.
void otherProgram(const QString &path, const QString &sql)
{
    sqlite3 *other = openRaw(path);
    char *error = nullptr;
    EXPECT_EQ(sqlite3_exec(other, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(other);
}

// SQLite's file change counter, big-endian at offset 24 of the header.
qint64 headerCounter(const QString &path)
{
    const QByteArray b = bytesOf(path);
    // Four bytes from offset 24 need a file of at least 28; a shorter or unreadable one gives -1.
    // The casts to uchar keep bytes above 127 from turning negative, and the first byte is widened
    // before its shift. Bytes 0, 0, 1, 2 give 258.
    return b.size() < 28
               ? -1
               : (qint64(uchar(b[24])) << 24) | (uchar(b[25]) << 16) | (uchar(b[26]) << 8) | uchar(b[27]);
}

} // namespace

// Another program's write is never taken for none, however it wrote: the keys of its rows are
// made at the next open.
TEST(TextColumns, TheKeysOfAnotherProgramsRowsAreMadeHoweverItWrote)
{
    const QString rename = QStringLiteral("UPDATE xr_Word SET Word = 'Ягода' WHERE id = 2;");
    const QString write = QStringLiteral("INSERT INTO xr_Word (Word) VALUES ('Вишня');") + rename;
    struct Case
    {
        const char *name;
        // Statements for the other program, run while our connection is open or after it has
        // closed. An empty string skips that moment.
        QString whileOpen, afterClose;
        bool forgeMark = false; // afterClose gets the counter its commit will leave as %1
    };
    // The cases differ in what they do to the change counter. In WAL mode SQLite need not advance
    // it for a commit. Under an exclusive lock it advances once, so the CREATE TABLE uses that up
    // and the later writes leave no trace in it. The last case makes the stored counter agree with
    // the header, so that only the stamp differs.
    const Case cases[] = {
        {"after the program closed", {}, write},
        {"while the program was open", write, {}},
        {"in WAL mode",
         {},
         QStringLiteral("PRAGMA journal_mode = WAL;") + write +
             QStringLiteral("PRAGMA journal_mode = DELETE;")},
        {"holding the file exclusively",
         {},
         QStringLiteral("PRAGMA locking_mode = EXCLUSIVE; CREATE TABLE other (a);") + write},
        {"marking it as a collator of another version",
         {},
         QStringLiteral("BEGIN; INSERT INTO xr_Word (Word) VALUES ('Вишня');") + rename +
             QStringLiteral("UPDATE morvane_sort_keys_checked SET stamp = x'00', counter = %1; COMMIT;"),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = wordFile();
        const QString source = QStringLiteral("Data Source=") + path;
        {
            Connection ours(source);
            // Our own write comes first, so the program has fresh keys to vouch for. When the
            // other program writes before this connection closes, the close must not vouch for
            // those rows too.
            ours.exec(QStringLiteral("INSERT INTO xr_Word (Word) VALUES ('Борщ')"));
            if (!c.whileOpen.isEmpty())
                otherProgram(path, c.whileOpen);
        }
        // The forged statements run in one transaction, which advances the counter by one; hence
        // the header's present value plus 1.
        if (!c.afterClose.isEmpty())
            otherProgram(path, c.forgeMark ? c.afterClose.arg(headerCounter(path) + 1) : c.afterClose);
        Connection again(source);
        // Вишня needs a new key and Ягода a renewed one. The word apple was not touched and stays
        // last, after the Cyrillic.
        EXPECT_EQ(rows(again, kWords),
                  (QStringList{QStringLiteral("-"), QStringLiteral("Борщ"), QStringLiteral("Вишня"),
                               QStringLiteral("ёж"), QStringLiteral("Ель"), QStringLiteral("Ягода"),
                               QStringLiteral("apple")}));
    }
}

// The mark spares the check only while SQLite's counter stands where it was left: here a row is
// renamed behind SQLite's back (the counter put back), and its stale key is trusted.
TEST(TextColumns, AFileNobodyWroteSinceTheProgramLeftItIsNotCheckedAgain)
{
    const QString path = wordFile();
    const qint64 left = headerCounter(path);
    sqlite3 *raw = openRaw(path);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT counter FROM morvane_sort_keys_checked", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // Storing the mark is itself a write to the file, so it must hold the number the header
    // carries after that write, not before it.
    EXPECT_EQ(sqlite3_column_int64(s, 0), left);
    sqlite3_finalize(s);
    sqlite3_close(raw);

    otherProgram(path, QStringLiteral("UPDATE xr_Word SET Word = 'Ягода' WHERE id = 2"));
    // One statement outside a transaction is one commit, so the counter moves by exactly one.
    EXPECT_EQ(headerCounter(path), left + 1);
    {
        QFile file(path);
        // ReadWrite keeps the contents; WriteOnly alone would truncate the database.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(24);
        // The same big-endian order that headerCounter reads; each cast keeps the lowest byte of
        // the shifted value.
        const char counter[4] = {char(left >> 24), char(left >> 16), char(left >> 8), char(left)};
        file.write(counter, 4);
    }
    Connection c(QStringLiteral("Data Source=") + path);
    // Ягода stands where Арбуз stood, by its old key. Had the open checked the rows, it would come
    // after Ель.
    EXPECT_EQ(rows(c, kWords),
              (QStringList{QStringLiteral("-"), QStringLiteral("Ягода"), QStringLiteral("ёж"),
                           QStringLiteral("Ель"), QStringLiteral("apple")}));
}

// The set holds column names without their tables, in lower case, so a name qualifies only if no
// table gives it a type other than text.
TEST(TextColumns, ANameOfAnotherTypeInSomeTableIsNeverCollated)
{
    auto c = test::openFresh();
    c->execScript(QStringLiteral("CREATE TABLE a (Title CITEXT, Code CITEXT, Remark TEXT);"
                                 "CREATE TABLE b (Code INTEGER, Title TEXT, Remark CITEXT)"));
    // Title is CITEXT in one table and TEXT in the other, which is allowed. Code is INTEGER in b
    // and drops out.
    EXPECT_EQ(c->dialect().caseInsensitiveColumns(),
              (QSet<QString>{QStringLiteral("title"), QStringLiteral("remark")}));
    // DATETIME TEXT counts as another type although it contains the word TEXT. The same connection
    // must also notice the new table, so a set worked out earlier may not be reused.
    c->exec(QStringLiteral("CREATE TABLE d (Remark DATETIME TEXT)"));
    EXPECT_EQ(c->dialect().caseInsensitiveColumns(), QSet<QString>{QStringLiteral("title")});
}

TEST(TextColumns, TheCollationIsStrippedFromDefinitionsOnly)
{
    // With true, a text type and its collation together become CITEXT, whatever the case or
    // quoting of the name. Another collation stays, and so does the same wording inside a string
    // literal.
    EXPECT_EQ(
        withoutProgramCollation(
            QStringLiteral("CREATE TABLE t (a TEXT COLLATE CRMCI NOT NULL, b text collate "
                           "\"crmci\", c TEXT COLLATE NOCASE, d TEXT DEFAULT 'COLLATE CRMCI')"),
            true),
        QStringLiteral("CREATE TABLE t (a CITEXT NOT NULL, b CITEXT, c TEXT COLLATE NOCASE, d TEXT DEFAULT "
                       "'COLLATE CRMCI')"));
    // With false only the clause is removed, as an index lists columns without types.
    EXPECT_EQ(withoutProgramCollation(QStringLiteral("CREATE INDEX i ON t (a COLLATE CRMCI, b)"), false),
              QStringLiteral("CREATE INDEX i ON t (a, b)"));
}
