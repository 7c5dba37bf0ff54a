/*
 * Checks how SqlDialect turns query text with #date# literals, TOP, IIf, bracketed names and
 * similar forms into SQL for SQLite and PostgreSQL, and whether the SQLite result gives the
 * intended answers. The translator tests compare output text and need no database. The later ones
 * open their own connection through openFresh(), run statements on it and compare values, so no
 * rows pass from one test to another. They also cover what the SQLite connection adds to the
 * engine: calendar functions, case-insensitive Cyrillic comparison and ordering, and decimal sums.
 * Where a result depends on today's date, a fixed clock is passed in.
 */
#include "SqlDialect.h"
#include "DbError.h"
#include "Fixture.h"
#include "SqlTokenizer.h"

#include <QCollator>

#include <gtest/gtest.h>

using namespace morvane::db;

namespace {

// The expected texts below are built on this moment: date() becomes 2026-12-21 00:00:00 and Now()
// becomes 2026-12-21 10:30:45. The 600 milliseconds are there to show that the fraction is cut
// off, not rounded up to 46 seconds. Changing the value means changing those texts as well.
const QDateTime fixedNow(QDate(2026, 12, 21), QTime(10, 30, 45, 600));
Clock fixedClock()
{
    // The lambda needs no capture because fixedNow has static storage, so the clock can outlive
    // this call.
    return [] { return fixedNow; };
}

// One row of the translation table: a single input with the exact text wanted from both engines.
// The members are plain pointers to string literals, which live as long as the program, so copying
// a row is cheap and leaves nothing to free.
struct DialectCase
{
    // Label for failure output; it plays no part in the comparison.
    const char *id;
    const char *input;
    // Compared as a whole string, so blanks, letter case and a trailing semicolon count too. The
    // two blanks in "DateValue  >" have to survive translation.
    const char *sqlite;
    const char *postgres;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// DialectCase. Without it a failing case would be shown as the raw bytes of the struct instead of
// its label.
void PrintTo(const DialectCase &c, std::ostream *os)
{
    *os << c.id;
}

// Dates between # signs are read month first, so #3/5/2005# is 5 March. Two-digit years split by
// century: 05 gives 2005 and 30 gives 1930. DATE()-1 is worked out during translation and appears
// as the finished literal 2026-12-20. One string literal in a chain of + turns the whole chain
// into ||, while a + b with no string in it stays an addition. TOP 5 moves to the end of its own
// sub-select as LIMIT 5, ahead of the closing parenthesis.
const DialectCase dialectCases[] = {
    {"D1 date literal", "SELECT * FROM t WHERE d > #3/5/2005#",
     "SELECT * FROM t WHERE d > '2005-03-05 00:00:00'",
     "SELECT * FROM t WHERE d > TIMESTAMP '2005-03-05 00:00:00'"},
    {"D1 with time", "SELECT #12/21/1980 2:05 PM#, #1/2/2003 23:59:58#",
     "SELECT '1980-12-21 14:05:00', '2003-01-02 23:59:58'",
     "SELECT TIMESTAMP '1980-12-21 14:05:00', TIMESTAMP '2003-01-02 23:59:58'"},
    {"D2 two-digit year, blank inside", "DateValue  > # 03/05/05# AND x < #1/1/30#",
     "DateValue  > '2005-03-05 00:00:00' AND x < '1930-01-01 00:00:00'",
     "DateValue  > TIMESTAMP '2005-03-05 00:00:00' AND x < TIMESTAMP '1930-01-01 00:00:00'"},
    {"D3 DateDiff with double-quoted unit", "(DateDiff (\"d\", xr_Task.StartDateTime, #3/2/2005#)=0)",
     "(DateDiff ('d', xr_Task.StartDateTime, '2005-03-02 00:00:00')=0)",
     "(DateDiff ('d', xr_Task.StartDateTime, TIMESTAMP '2005-03-02 00:00:00')=0)"},
    {"D4 birthday window",
     "DATEDIFF('d', date(), DATEADD('yyyy', - DATEDIFF('yyyy', date(), ContactDate), ContactDate))",
     "DATEDIFF('d', '2026-12-21 00:00:00', DATEADD('yyyy', - DATEDIFF('yyyy', '2026-12-21 00:00:00', "
     "ContactDate), ContactDate))",
     "DATEDIFF('d', TIMESTAMP '2026-12-21 00:00:00', DATEADD('yyyy', - DATEDIFF('yyyy', TIMESTAMP "
     "'2026-12-21 00:00:00', ContactDate), ContactDate))"},
    {"D5 DATE() minus days", "xr_Sale.ClosebyDate < DATE()-1 OR x >= Date() + 7",
     "xr_Sale.ClosebyDate < '2026-12-20 00:00:00' OR x >= '2026-12-28 00:00:00'",
     "xr_Sale.ClosebyDate < TIMESTAMP '2026-12-20 00:00:00' OR x >= TIMESTAMP '2026-12-28 00:00:00'"},
    {"D9 CONVERT style 104 and plain",
     "SELECT CONVERT(varchar(250), d, 104), CONVERT(varchar(250), n) FROM t",
     "SELECT strftime('%d.%m.%Y', d), CAST(n AS TEXT) FROM t",
     "SELECT to_char(d, 'DD.MM.YYYY'), CAST(n AS varchar(250)) FROM t"},
    {"I1 identity", "SELECT @@identity as ID", "SELECT last_insert_rowid() as ID", "SELECT lastval() as ID"},
    {"I4 TOP", "SELECT TOP 1 version, type FROM xr_Version", "SELECT version, type FROM xr_Version LIMIT 1",
     "SELECT version, type FROM xr_Version LIMIT 1"},
    {"I4 TOP in a sub-select", "SELECT * FROM a WHERE id IN (SELECT TOP 5 id FROM b WHERE x = 1) AND y = 2;",
     "SELECT * FROM a WHERE id IN (SELECT id FROM b WHERE x = 1 LIMIT 5) AND y = 2;",
     "SELECT * FROM a WHERE id IN (SELECT id FROM b WHERE x = 1 LIMIT 5) AND y = 2;"},
    {"S1 + on strings, whole chain",
     "SELECT m.sendername + '  ' + m.senderaddress As FullStyle, 0.0+(SELECT 1) AS n, a + b AS s",
     "SELECT m.sendername || '  ' || m.senderaddress As FullStyle, 0.0+(SELECT 1) AS n, a + b AS s",
     "SELECT m.sendername || '  ' || m.senderaddress As FullStyle, 0.0+(SELECT 1) AS n, a + b AS s"},
    {"S1 inside calls", "RTRIM(LTRIM(t.Name + ': ' + s.Name)) AS TypeStageName",
     "RTRIM(LTRIM(t.Name || ': ' || s.Name)) AS TypeStageName",
     "RTRIM(LTRIM(t.Name || ': ' || s.Name)) AS TypeStageName"},
    {"S2 Jet LIKE escapes", "Name LIKE '%50[%][_]off''s%'", "Name LIKE '%50\\%\\_off''s%' ESCAPE '\\'",
     "Name ILIKE '%50\\%\\_off''s%' ESCAPE '\\'"},
    {"S2 backslash in pattern", "Path NOT LIKE 'C:\\tmp[%]'", "Path NOT LIKE 'C:\\\\tmp\\%' ESCAPE '\\'",
     "Path NOT ILIKE 'C:\\\\tmp\\%' ESCAPE '\\'"},
    {"S3 other LIKE", "code like :Code AND p LIKE \"%\" + num", "code like :code AND p LIKE '%' || num",
     "code ILIKE :code ESCAPE '' AND p ILIKE '%' || num ESCAPE ''"},
    {"S3 explicit ESCAPE kept", "a LIKE 'x!%' ESCAPE '!'", "a LIKE 'x!%' ESCAPE '!'",
     "a ILIKE 'x!%' ESCAPE '!'"},
    {"S4 double-quoted strings", "[xr_Contact].[Name] LIKE \"%ив\"\"'%\"", "xr_Contact.Name LIKE '%ив\"''%'",
     "xr_Contact.Name ILIKE '%ив\"''%' ESCAPE ''"},
    {"S5 bracketed names", "SELECT [xr_Contact].[Name], [Full Name] FROM [xr_Contact]",
     "SELECT xr_Contact.Name, \"full name\" FROM xr_Contact",
     "SELECT xr_Contact.Name, \"full name\" FROM xr_Contact"},
    {"S7 literals untouched", "SELECT 'it''s #3/5/2005# [%] + @@identity TOP 1 :p \"d\" IIf(a,b,c)' AS x",
     "SELECT 'it''s #3/5/2005# [%] + @@identity TOP 1 :p \"d\" IIf(a,b,c)' AS x",
     "SELECT 'it''s #3/5/2005# [%] + @@identity TOP 1 :p \"d\" IIf(a,b,c)' AS x"},
    {"C3 UCase/LCase", "WHERE UCASE(x.Name) LIKE UCASE(:n) OR LCase(a) = 'b'",
     "WHERE UCASE(x.Name) LIKE UCASE(:n) OR LCase(a) = 'b'",
     "WHERE upper(x.Name) ILIKE upper(:n) ESCAPE '' OR lower(a) = 'b'"},
    {"F3 IIf nested", "SELECT IIf(a > 1, IIf(b, 'x', 'y'), Nz(c, 0)) FROM t",
     "SELECT CASE WHEN a > 1 THEN CASE WHEN b THEN 'x' ELSE 'y' END ELSE COALESCE(c, 0) END FROM t",
     "SELECT CASE WHEN a > 1 THEN CASE WHEN b THEN 'x' ELSE 'y' END ELSE COALESCE(c, 0) END FROM t"},
    {"F3 Access functions",
     "SELECT IsNull(a, 'n'), Len(s), Mid(s, 2, 3), Left(s, 4), InStr(s, 'q'), a & b, True, False, Now(), "
     "GETDATE()",
     "SELECT COALESCE(a, 'n'), length(s), substr(s, 2, 3), substr(s, 1, 4), InStr(s, 'q'), a || b, 1, 0, "
     "'2026-12-21 10:30:45', '2026-12-21 10:30:45'",
     "SELECT COALESCE(a, 'n'), length(s), substr(s, 2, 3), substr(s, 1, 4), strpos(s, 'q'), a || b, 1, 0, "
     "TIMESTAMP '2026-12-21 10:30:45', TIMESTAMP '2026-12-21 10:30:45'"},
    {"J1 ORDER BY after UNION",
     "SELECT Name FROM xr_Contact UNION SELECT Name FROM xr_Company ORDER BY xr_Contact.Name DESC",
     "SELECT Name FROM xr_Contact UNION SELECT Name FROM xr_Company ORDER BY Name DESC NULLS LAST",
     "SELECT Name FROM xr_Contact UNION SELECT Name FROM xr_Company ORDER BY Name DESC NULLS LAST"},
    {"J2 NULL order", "SELECT * FROM t ORDER BY 9, t.b ASC, lower(c) DESC LIMIT 3",
     "SELECT * FROM t ORDER BY 9 NULLS FIRST, t.b ASC NULLS FIRST, lower(c) DESC NULLS LAST LIMIT 3",
     "SELECT * FROM t ORDER BY 9 NULLS FIRST, t.b ASC NULLS FIRST, lower(c) DESC NULLS LAST LIMIT 3"},
    {"J2 sub-select order and existing NULLS",
     "SELECT (SELECT x FROM u ORDER BY y) FROM t ORDER BY a NULLS LAST",
     "SELECT (SELECT x FROM u ORDER BY y NULLS FIRST) FROM t ORDER BY a NULLS LAST",
     "SELECT (SELECT x FROM u ORDER BY y NULLS FIRST) FROM t ORDER BY a NULLS LAST"},
    {"J10 parameters in lower case", "WHERE g = :GroupID AND d BETWEEN :S AND :E AND x::text = 'a'",
     "WHERE g = :groupid AND d BETWEEN :s AND :e AND x::text = 'a'",
     "WHERE g = :groupid AND d BETWEEN :s AND :e AND x::text = 'a'"},
    {"Comments and nothing to translate", "-- note: it's [x] #t#\nSELECT a /* TOP 1 */ FROM b WHERE c = 1",
     "-- note: it's [x] #t#\nSELECT a /* TOP 1 */ FROM b WHERE c = 1",
     "-- note: it's [x] #t#\nSELECT a /* TOP 1 */ FROM b WHERE c = 1"},
};

// Empty fixture whose purpose is to give the TEST_P below its parameter type; the translators are
// built inside the test body.
class DialectTable : public ::testing::TestWithParam<DialectCase>
{
};

} // namespace

TEST_P(DialectTable, TranslatesForEachEngine)
{
    // Several differences between the expected texts come from the engines' defaults. PostgreSQL's
    // LIKE respects case, hence ILIKE, and it treats backslash as an escape character unless told
    // otherwise, hence ESCAPE '' where SQLite needs nothing. NULLs sort first in SQLite and last
    // in PostgreSQL for an ascending order, so the order is written out for both: NULLS FIRST when
    // ascending, NULLS LAST when descending.
    const DialectCase &c = GetParam();
    // The literals hold UTF-8, including Cyrillic in the S4 case, so they are decoded explicitly.
    const QString input = QString::fromUtf8(c.input);
    // EXPECT, not ASSERT, lets the PostgreSQL check run even when the SQLite text is wrong, so one
    // run shows both results.
    EXPECT_EQ(SqlDialect(Engine::SQLite, fixedClock()).translate(input).sql, QString::fromUtf8(c.sqlite));
    EXPECT_EQ(SqlDialect(Engine::PostgreSQL, fixedClock()).translate(input).sql,
              QString::fromUtf8(c.postgres));
}

// Runs the test once per row of dialectCases. A new row in the table is picked up without any
// change here.
INSTANTIATE_TEST_SUITE_P(SqlDialect, DialectTable, ::testing::ValuesIn(dialectCases));

// Name and Code compare without regard to case: every use of them as a value asks for CRMCI.
TEST(SqlDialect, CaseInsensitiveColumnsAskForTheCollationWhereTheyAreValues)
{
    // COLLATE CRMCI belongs where a column is compared, ordered, grouped or made distinct. It
    // stays away from names that are not values: insert column lists, the left side of SET,
    // aliases, USING, and columns of CREATE INDEX. In "SET Name = :n, Code = Name" just the last
    // Name gets it. A column with its own COLLATE keeps that one.
    const struct
    {
        const char *what;
        const char *input;
        // A result expression that gains a collation also gains an alias with its former text, as
        // in max(Code COLLATE CRMCI) AS "max(Code)". SQLite commonly names an unaliased column
        // after its expression, so without the alias callers that look up results by name would
        // see a different name.
        const char *sqlite;
    } cases[] = {
        {"comparisons and order", "SELECT id FROM t WHERE Name = :n AND t.Code <> 'x' ORDER BY t.Name DESC",
         "SELECT id FROM t WHERE Name COLLATE CRMCI = :n AND t.Code COLLATE CRMCI <> 'x' "
         "ORDER BY t.Name COLLATE CRMCI DESC NULLS LAST"},
        {"plain result columns stay as they are, expressions keep their names",
         "SELECT t.Name, t.Code AS c, Name = :n, max(Code), count(DISTINCT Name) AS k, id FROM t",
         "SELECT t.Name, t.Code AS c, Name COLLATE CRMCI = :n AS \"Name = :n\", max(Code COLLATE CRMCI) AS "
         "\"max(Code)\", count(DISTINCT Name COLLATE CRMCI) AS k, id FROM t"},
        {"result columns ordered by position or alias", "SELECT t.Name, t.Code AS c FROM t ORDER BY 1, c",
         "SELECT t.Name COLLATE CRMCI AS Name, t.Code COLLATE CRMCI AS c FROM t ORDER BY 1 NULLS FIRST, c "
         "NULLS "
         "FIRST"},
        {"inside other calls and operators plain text as before",
         "SELECT upper(Name), Name || '!' AS x FROM t WHERE UPPER(t.Name) > UPPER(:p) OR 'a' || Code = :c "
         "ORDER BY lower(Name)",
         "SELECT upper(Name), Name || '!' AS x FROM t WHERE UPPER(t.Name) > UPPER(:p) OR 'a' || Code = :c "
         "ORDER BY lower(Name) NULLS FIRST"},
        {"parentheses, lists and casts are no calls",
         "SELECT id FROM t WHERE (Name) = :n AND :c IN (Code, 'x')",
         "SELECT id FROM t WHERE (Name COLLATE CRMCI) = :n AND :c IN (Code COLLATE CRMCI, 'x')"},
        {"distinct, in, between, group",
         "SELECT DISTINCT Name FROM t WHERE Code IN ('a', 'b') OR Name BETWEEN :a AND :b GROUP BY Name",
         "SELECT DISTINCT Name COLLATE CRMCI AS Name FROM t WHERE Code COLLATE CRMCI IN ('a', 'b') OR Name "
         "COLLATE CRMCI BETWEEN :a AND :b GROUP BY Name COLLATE CRMCI"},
        {"union ordered by name", "SELECT Name FROM a UNION SELECT Name FROM b ORDER BY Name",
         "SELECT Name COLLATE CRMCI AS Name FROM a UNION SELECT Name COLLATE CRMCI AS Name FROM b "
         "ORDER BY Name COLLATE CRMCI NULLS FIRST"},
        {"sub-selects and case",
         "SELECT CASE WHEN Name = 'a' THEN 1 END AS f FROM t WHERE Name IN (SELECT Code FROM u WHERE u.Name "
         "= "
         "t.Name)",
         "SELECT CASE WHEN Name COLLATE CRMCI = 'a' THEN 1 END AS f FROM t WHERE Name COLLATE CRMCI IN "
         "(SELECT "
         "Code COLLATE CRMCI AS Code FROM u WHERE u.Name COLLATE CRMCI = t.Name COLLATE CRMCI)"},
        {"insert columns", "INSERT INTO t (Name, Code) VALUES (:n, :c)",
         "INSERT INTO t (Name, Code) VALUES (:n, :c)"},
        {"insert from a select", "INSERT INTO main.t (Name) SELECT Code FROM u WHERE Name = 'x'",
         "INSERT INTO main.t (Name) SELECT Code FROM u WHERE Name COLLATE CRMCI = 'x'"},
        {"update targets", "UPDATE t SET Name = :n, Code = Name WHERE Code = :c",
         "UPDATE t SET Name = :n, Code = Name COLLATE CRMCI WHERE Code COLLATE CRMCI = :c"},
        {"aliases, using, explicit collations and calls",
         "SELECT a.x AS Name, count(*) Code, code(1), 'Name = x' FROM t a JOIN u USING (Name) WHERE a.Name "
         "COLLATE NOCASE = 'q'",
         "SELECT a.x AS Name, count(*) Code, code(1), 'Name = x' FROM t a JOIN u USING (Name) WHERE a.Name "
         "COLLATE NOCASE = 'q'"},
        {"named sub-queries", "WITH Name (Code) AS (SELECT 1) SELECT x FROM Name WHERE Code = 1",
         "WITH Name (Code) AS (SELECT 1) SELECT x FROM Name WHERE Code COLLATE CRMCI = 1"},
        {"schema statements", "CREATE INDEX ix ON t (Name)", "CREATE INDEX ix ON t (Name)"},
    };
    SqlDialect sqlite(Engine::SQLite, fixedClock());
    SqlDialect postgres(Engine::PostgreSQL, fixedClock());
    // The names are given in lower case, yet they must match Name, Code and t.Code in the queries.
    // Both translators get the same list, so the PostgreSQL check below shows that the engine, not
    // a missing setting, keeps the collation out.
    for (SqlDialect *d : {&sqlite, &postgres})
        d->setCaseInsensitiveColumns({QStringLiteral("name"), QStringLiteral("code")});
    for (const auto &c : cases) {
        const QString input = QString::fromUtf8(c.input);
        // Converted to std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(sqlite.translate(input).sql.toStdString(), std::string(c.sqlite)) << c.what;
        // PostgreSQL's citext columns need nothing of the kind.
        EXPECT_EQ(postgres.translate(input).sql.contains(u"CRMCI"), false) << c.what;
    }
}

// The contacts' names have sort keys: an order by them is an order by the keys, which an index serves.
TEST(SqlDialect, ListsOrderedByANameWithSortKeysAreOrderedByTheKeys)
{
    // The key column may replace the name only where the name clearly belongs to the keyed table.
    // With two tables in FROM and a bare Name, with a result column that is merely called Name, or
    // with an expression such as lower(Name), the order stays on the name itself. With a qualifier
    // the alias decides: m.Name becomes m.NameSortKey.
    const struct
    {
        const char *what;
        const char *input;
        // A compound select can be ordered only by its result columns, so the key has to be added
        // to the branches as an extra column. UNION ALL allows that, and a branch whose table has
        // no keys computes them with crmci_key(Name). Plain UNION does not, because the added
        // column would take part in removing duplicates. The extra column appears in the result,
        // so its consumers receive one column more than they asked for.
        const char *sqlite;
    } cases[] = {
        {"the only table", "SELECT id FROM xr_Contact WHERE IsWorker = 1 ORDER BY Name",
         "SELECT id FROM xr_Contact WHERE IsWorker = 1 ORDER BY NameSortKey NULLS FIRST"},
        {"qualified, inside nested joins",
         "SELECT xr_Contact.id FROM (xr_Contact LEFT JOIN xr_Company ON xr_Company.id = "
         "xr_Contact.Company_id) "
         "ORDER BY xr_Contact.Name DESC, xr_Company.Name",
         "SELECT xr_Contact.id FROM (xr_Contact LEFT JOIN xr_Company ON xr_Company.id = "
         "xr_Contact.Company_id) "
         "ORDER BY xr_Contact.NameSortKey DESC NULLS LAST, xr_Company.Name COLLATE CRMCI NULLS FIRST"},
        {"by an alias of the table",
         "SELECT c.id FROM xr_Contact AS c JOIN xr_Contact m ON m.id = c.AccountManager_id ORDER BY m.Name",
         "SELECT c.id FROM xr_Contact AS c JOIN xr_Contact m ON m.id = c.AccountManager_id ORDER BY "
         "m.NameSortKey "
         "NULLS FIRST"},
        {"a result column of that name", "SELECT Code AS Name FROM xr_Contact ORDER BY Name",
         "SELECT Code AS Name FROM xr_Contact ORDER BY Name COLLATE CRMCI NULLS FIRST"},
        {"a name of two tables", "SELECT xr_Contact.id FROM xr_Contact, xr_Company ORDER BY Name",
         "SELECT xr_Contact.id FROM xr_Contact, xr_Company ORDER BY Name COLLATE CRMCI NULLS FIRST"},
        {"an expression", "SELECT id FROM xr_Contact ORDER BY lower(Name)",
         "SELECT id FROM xr_Contact ORDER BY lower(Name) NULLS FIRST"},
        {"distinct", "SELECT DISTINCT Name FROM xr_Contact ORDER BY Name",
         "SELECT DISTINCT Name COLLATE CRMCI AS Name FROM xr_Contact ORDER BY Name COLLATE CRMCI NULLS "
         "FIRST"},
        {"union all of the keyed names",
         "SELECT id, Name FROM xr_Contact WHERE id < 3 UNION ALL SELECT c.id, c.Name AS Name FROM xr_Contact "
         "c "
         "ORDER BY xr_Contact.Name",
         "SELECT id, Name COLLATE CRMCI AS Name , NameSortKey AS NameSortKey FROM xr_Contact WHERE id < 3 "
         "UNION ALL "
         "SELECT c.id, c.Name COLLATE CRMCI AS Name , c.NameSortKey AS NameSortKey FROM xr_Contact c ORDER "
         "BY "
         "NameSortKey NULLS FIRST"},
        {"union, whose rows the keys would tell apart",
         "SELECT id, Name FROM xr_Contact UNION SELECT id, Name FROM xr_Contact ORDER BY Name",
         "SELECT id, Name COLLATE CRMCI AS Name FROM xr_Contact UNION SELECT id, Name COLLATE CRMCI AS Name "
         "FROM "
         "xr_Contact ORDER BY Name COLLATE CRMCI NULLS FIRST"},
        {"a branch whose names have no keys makes them",
         "SELECT id, Name FROM xr_Contact UNION ALL SELECT id, Name FROM xr_Company ORDER BY Name",
         "SELECT id, Name COLLATE CRMCI AS Name , NameSortKey AS NameSortKey FROM xr_Contact UNION ALL "
         "SELECT id, "
         "Name COLLATE CRMCI AS Name , crmci_key(Name) AS NameSortKey FROM xr_Company ORDER BY NameSortKey "
         "NULLS "
         "FIRST"},
        {"no branch with keys",
         "SELECT id, Name FROM xr_Company UNION ALL SELECT id, Name FROM xr_Company ORDER BY Name",
         "SELECT id, Name COLLATE CRMCI AS Name FROM xr_Company UNION ALL SELECT id, Name COLLATE CRMCI AS "
         "Name FROM "
         "xr_Company ORDER BY Name COLLATE CRMCI NULLS FIRST"},
        {"a branch without that column",
         "SELECT id, Name FROM xr_Contact UNION ALL SELECT id, 'x' FROM xr_Company ORDER BY Name",
         "SELECT id, Name COLLATE CRMCI AS Name FROM xr_Contact UNION ALL SELECT id, 'x' FROM xr_Company "
         "ORDER BY "
         "Name COLLATE CRMCI NULLS FIRST"},
    };
    SqlDialect sqlite(Engine::SQLite, fixedClock());
    // Both settings are needed together: a name without a sort key, such as xr_Company.Name, still
    // falls back to CRMCI ordering.
    sqlite.setCaseInsensitiveColumns({QStringLiteral("name"), QStringLiteral("code")});
    // Maps a table to those of its columns that have keys, written in lower case although the
    // queries say xr_Contact and Name. Here xr_Company is left out on purpose of the cases that
    // need a table without keys.
    sqlite.setSortKeys({{QStringLiteral("xr_contact"), {QStringLiteral("name")}}});
    for (const auto &c : cases)
        EXPECT_EQ(sqlite.translate(QString::fromUtf8(c.input)).sql.toStdString(), std::string(c.sqlite))
            << c.what;
}

TEST(SqlDialect, RefusesUnfilledTemplatesAndUnsupportedFunctions)
{
    const SqlDialect d(Engine::SQLite, fixedClock());
    // In order: template marks that were not filled in, a date with month 13 and day 40, an
    // unsupported function, TOP without a number, IIf with two arguments instead of three, a
    // CONVERT style other than 104, a string that is not closed, and a parenthesis that is not
    // closed. The translator has to throw for these, not pass the text on to the engine.
    for (const char *sql : {"WHERE a #SIGN# #VALUE#", "WHERE x = #13/40/2005#", "SELECT Format(d, 'yyyy')",
                            "SELECT TOP x FROM t", "SELECT IIf(a, b)", "SELECT CONVERT(varchar(10), d, 103)",
                            "SELECT 'open", "SELECT (a"}) {
        EXPECT_THROW(d.translate(QString::fromUtf8(sql)), DbError) << sql;
    }
}

TEST(SqlDialect, ReportsEachParameterOnce)
{
    // No clock is passed, since the text contains no date function.
    const auto t =
        SqlDialect(Engine::SQLite).translate(QStringLiteral("x = :DateBegin OR y = :datebegin OR z = :End"));
    // Names come back in lower case and in order of first use. DateBegin and datebegin fold to the
    // same name, so three placeholders yield two entries. Callers that bind values must use the
    // lower-case form.
    EXPECT_EQ(t.params, (QStringList{QStringLiteral("datebegin"), QStringLiteral("end")}));
}

TEST(SqlTokenizer, SplitsScriptsOutsideLiteralsAndTriggerBodies)
{
    // Semicolons sit in four places where they must not split: a string default, a line comment, a
    // trigger body between BEGIN and END, and a function body between $$ marks. The doubled
    // semicolon at the end would add an empty statement if empty ones were kept.
    const auto parts = splitStatements(
        QStringLiteral("CREATE TABLE a (x TEXT DEFAULT ';');\n-- c;\nCREATE TRIGGER t AFTER INSERT ON a "
                       "BEGIN UPDATE a SET x = 'y'; END;\n"
                       "CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END $$ LANGUAGE plpgsql;;"));
    // ASSERT stops the test here on a wrong count, because the lines below index into parts.
    ASSERT_EQ(parts.size(), 3u);
    // The comment before the trigger is dropped, and so is the semicolon that ends it, while the
    // one inside its body stays.
    EXPECT_EQ(parts[1], QStringLiteral("CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x = 'y'; END"));
    EXPECT_TRUE(parts[2].endsWith(QStringLiteral("LANGUAGE plpgsql")));
}

// The SQLite forms really run and mean what the file-database texts meant.
TEST(SqlDialect, SqliteOutputsRunWithTheirMeaning)
{
    // The clock goes to the connection, since two of the queries below use date() and expect
    // results for 2026-12-21.
    auto c = morvane::db::test::openFresh(fixedClock());
    // Row A holds a literal % and _ in its name, and row B has an x in their place. Both start on
    // 5 March, B at 10:00, so a date range must include the time of day to count two rows.
    c->exec(QStringLiteral(
        "INSERT INTO xr_Fixture (Name, Code, StartDate) VALUES ('50%_off''s', 'A', '2005-03-05 00:00:00')"));
    c->exec(QStringLiteral(
        "INSERT INTO xr_Fixture (Name, Code, StartDate) VALUES ('50xoff''s', 'B', '2005-03-05 10:00:00')"));
    // Expected values rely on a third row, with code S0, that is present before the two inserts:
    // it makes the count 3, sorts last by Code and comes first by StartDate. Adding fixture rows
    // can therefore change several results here.
    const struct
    {
        // '10' + 5 gives the text 105, because a string literal turns + into a concatenation.
        // Len(Mid('abcdef', 2, 3)) + InStr('abc', 'c') has no string operand of its own and stays
        // a sum: 3 + 3 = 6. DATEDIFF by 'yyyy' subtracts the years, 2026 - 1972 = 54.
        const char *sql;
        QVariant expected;
    } cases[] = {
        {"SELECT count(*) FROM xr_Fixture WHERE StartDate >= #3/5/2005# AND StartDate < #3/6/2005#", 2},
        {"SELECT Code FROM xr_Fixture WHERE Name LIKE '%50[%][_]off''s%'", QStringLiteral("A")},
        {"SELECT Code FROM xr_Fixture WHERE Name NOT LIKE '%[%]%' AND Code <> 'S0'", QStringLiteral("B")},
        {"SELECT 'a' + 'b' + Code FROM xr_Fixture WHERE Code = 'A'", QStringLiteral("abA")},
        {"SELECT '10' + 5", QStringLiteral("105")},
        {"SELECT 0.0 + (SELECT count(*) FROM xr_Fixture)", 3.0},
        {"SELECT DateDiff(\"d\", StartDate, #3/7/2005#) FROM xr_Fixture WHERE Code = 'B'", 2},
        {"SELECT DATEDIFF('yyyy', '1972-02-29 00:00:00', date())", 54},
        {"SELECT DATE()-1", QStringLiteral("2026-12-20 00:00:00")},
        {"SELECT TOP 1 Code FROM xr_Fixture ORDER BY Code DESC", QStringLiteral("S0")},
        {"SELECT IIf(count(*) > 2, 'many', 'few') FROM xr_Fixture", QStringLiteral("many")},
        {"SELECT CONVERT(varchar(250), StartDate, 104) FROM xr_Fixture WHERE Code = 'A'",
         QStringLiteral("05.03.2005")},
        {"SELECT Code FROM xr_Fixture WHERE Code = 'B' UNION SELECT Code FROM xr_Fixture WHERE Code = 'A' "
         "ORDER BY xr_Fixture.Code",
         QStringLiteral("A")},
        {"SELECT Code FROM xr_Fixture ORDER BY StartDate, Code", QStringLiteral("S0")},
        {"SELECT Len(Mid('abcdef', 2, 3)) + InStr('abc', 'c')", 6},
        {"SELECT Nz(NULL, True)", 1},
    };
    for (const auto &k : cases) {
        const QVariant got = c->scalar(QString::fromUtf8(k.sql));
        // Compared as text, so an int in the table equals the 64-bit integer that a database
        // returns, and 3.0 compares as "3".
        EXPECT_EQ(got.toString(), k.expected.toString()) << k.sql;
    }
}

// DateAdd keeps the calendar: 29 February moves to 28 February in a common year.
TEST(SqlDialect, SqliteDateFunctionsFollowTheCalendar)
{
    // No clock is needed, as the dates are written out in the queries.
    auto c = morvane::db::test::openFresh();
    const struct
    {
        // Days are counted by calendar date, not by elapsed hours: two seconds across midnight
        // give 1, and twelve hours back across it give -1. The unit is accepted in either case. In
        // the birthday query the inner DATEDIFF is -54, its negation adds 54 years to 1972-02-29,
        // which lands on 2026-02-28, and the outer difference is 0.
        const char *sql;
        QVariant expected;
    } cases[] = {
        {"SELECT dateadd('yyyy', 1, '2004-02-29 10:11:12')", QStringLiteral("2005-02-28 10:11:12")},
        {"SELECT dateadd('d', -1, '2005-03-01')", QStringLiteral("2005-02-28 00:00:00")},
        {"SELECT datediff('D', '2005-03-02 23:59:59', '2005-03-03 00:00:01')", 1},
        {"SELECT datediff('d', '2005-03-03 00:00:00', '2005-03-02 12:00:00')", -1},
        {"SELECT datediff('d', NULL, '2005-03-02') IS NULL", 1},
        // Birthday on 29 Feb is "today" on 28 Feb of a common year.
        {"SELECT DATEDIFF('d', '2026-02-28 00:00:00', DATEADD('yyyy', - DATEDIFF('yyyy', '2026-02-28 "
         "00:00:00', "
         "'1972-02-29 00:00:00'), '1972-02-29 00:00:00'))",
         0},
    };
    for (const auto &k : cases)
        EXPECT_EQ(c->scalar(QString::fromUtf8(k.sql)).toString(), k.expected.toString()) << k.sql;
    // A unit the functions do not support, text that is no date, and an ESCAPE of two characters
    // must surface as DbError. A NULL or a made-up number instead would silently change which rows
    // a filter returns.
    for (const char *bad : {"SELECT datediff('m', '2005-03-02', '2005-04-02')",
                            "SELECT dateadd('d', 1, 'soon')", "SELECT 'a' LIKE 'a' ESCAPE 'xy'"})
        EXPECT_THROW(c->scalar(QString::fromUtf8(bad)), DbError) << bad;
}

TEST(SqliteExtensions, CyrillicCaseInsensitiveCompareAndRussianOrder)
{
    auto c = morvane::db::test::openFresh();
    // CITEXT as the declared type is what gives the column its case-insensitive comparison; the
    // queries below name no collation themselves.
    c->exec(QStringLiteral("CREATE TABLE names (id INTEGER PRIMARY KEY, Name CITEXT)"));
    // Inserted out of order and with mixed case, so the sorted result cannot come from insertion
    // order or from comparing bytes.
    const QStringList names = {QStringLiteral("Яблоко"), QStringLiteral("apple"),
                               QStringLiteral("Ёлка"),   QStringLiteral("ель"),
                               QStringLiteral("Ежик"),   QStringLiteral("banana"),
                               QStringLiteral("ёж"),     QStringLiteral("Арбуз"),
                               QStringLiteral("Елка"),   QStringLiteral("Иванов Иван")};
    for (const QString &n : names)
        c->exec(QStringLiteral("INSERT INTO names (Name) VALUES (:n)"), {{QStringLiteral("n"), n}});
    // Runs a query with its one parameter :v bound to the value and collects the first column of
    // the rows found. Returning the whole list lets the checks below catch extra matches as well
    // as missing ones.
    auto single = [&](const char *sql, const QString &value) {
        const ResultSet r = c->query(QString::fromUtf8(sql), {{QStringLiteral("v"), value}});
        QStringList found;
        for (const Row &row : r.rows)
            found << row[0].toString();
        return found;
    };
    EXPECT_EQ(single("SELECT Name FROM names WHERE Name LIKE :v", QStringLiteral("%иван%")),
              QStringList{QStringLiteral("Иванов Иван")});
    EXPECT_EQ(single("SELECT Name FROM names WHERE Name = :v", QStringLiteral("ИВАНОВ ИВАН")),
              QStringList{QStringLiteral("Иванов Иван")});
    // The column stands on the right here, so its collation has to apply when the left operand is
    // a bound value that has none.
    EXPECT_EQ(single("SELECT Name FROM names WHERE :v = Name", QStringLiteral("ЯБЛОКО")),
              QStringList{QStringLiteral("Яблоко")});
    // е and ё stay different letters.
    EXPECT_EQ(single("SELECT Name FROM names WHERE Name = :v", QStringLiteral("елка")),
              QStringList{QStringLiteral("Елка")});
    // SQLite's built-in upper() changes ASCII letters alone, so this result needs the connection's
    // own versions.
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT upper('ёжик') || lcase('ИВАН')")).toString(),
              QStringLiteral("ЁЖИКиван"));
    // Matching against NULL must yield NULL, not false. The statement groups as (NULL LIKE 'a') IS
    // NULL, so a false result would give 0.
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT NULL LIKE 'a' IS NULL")).toInt(), 1);

    const ResultSet ordered =
        c->query(QStringLiteral("SELECT Name FROM names WHERE Name <> 'Иванов Иван' ORDER BY Name"));
    QStringList order;
    for (const Row &row : ordered.rows)
        order << row[0].toString();
    // Cyrillic comes before Latin, and case has no influence. The letters е and ё count as the
    // same at first and are told apart only when the rest is equal. So ёж precedes Ежик because it
    // is shorter, Елка precedes Ёлка on the tie, and ель follows both because к sorts before ь.
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("Арбуз"), QStringLiteral("ёж"), QStringLiteral("Ежик"),
                           QStringLiteral("Елка"), QStringLiteral("Ёлка"), QStringLiteral("ель"),
                           QStringLiteral("Яблоко"), QStringLiteral("apple"), QStringLiteral("banana")}));
}

// Letters that differ in case only are one value for DISTINCT, GROUP BY, UNION, IN and joins; a
// plain text column keeps them apart, and the order by alias or position is the collation's.
TEST(SqliteExtensions, CaseVariantsAreOneValueWhereverValuesMeet)
{
    auto c = morvane::db::test::openFresh();
    // Word compares without regard to case and Other is plain text. Both receive the same value,
    // so a difference in results comes from the column type.
    c->exec(QStringLiteral("CREATE TABLE words (id INTEGER PRIMARY KEY, Word CITEXT, Other TEXT)"));
    for (const QString &w : {QStringLiteral("Ёж"), QStringLiteral("ЁЖ"), QStringLiteral("ёж"),
                             QStringLiteral("еж"), QStringLiteral("Apple"), QStringLiteral("APPLE")})
        c->exec(QStringLiteral("INSERT INTO words (Word, Other) VALUES (:w, :w)"),
                {{QStringLiteral("w"), w}});
    // The six words form three groups: three spellings of ёж, one еж and two of apple. IN
    // therefore finds 3 + 2 = 5 rows, and the join pairs the members within each group, 3*3 + 1*1
    // + 2*2 = 14. The join compares with a TEXT column on the right; SQLite takes the collation of
    // the left operand, so swapping the sides would change the count.
    const struct
    {
        const char *sql;
        int expected;
    } counts[] = {
        {"SELECT count(*) FROM (SELECT DISTINCT Word FROM words)", 3},
        {"SELECT count(*) FROM (SELECT Word FROM words GROUP BY Word)", 3},
        {"SELECT count(*) FROM (SELECT Word FROM words UNION SELECT Word FROM words WHERE id = 1)", 3},
        {"SELECT count(*) FROM words WHERE Word IN ('ЁЖ', 'apple')", 5},
        {"SELECT count(*) FROM words WHERE Other = 'ёж'", 1},
        {"SELECT count(*) FROM words w JOIN words v ON w.Word = v.Other", 14},
    };
    for (const auto &k : counts)
        EXPECT_EQ(c->scalar(QString::fromUtf8(k.sql)).toInt(), k.expected) << k.sql;
    // Rows 4 and 5 are еж and Apple. A comparison by bytes would put Apple first, so this order
    // shows that the collation also reaches an ORDER BY that names an alias or a position.
    for (const char *sql : {"SELECT Word AS w FROM words WHERE id IN (4, 5) ORDER BY w",
                            "SELECT Word FROM words WHERE id IN (4, 5) ORDER BY 1"}) {
        QStringList order;
        for (const Row &row : c->query(QString::fromUtf8(sql)).rows)
            order << row[0].toString();
        EXPECT_EQ(order, (QStringList{QStringLiteral("еж"), QStringLiteral("Apple")})) << sql;
    }
}

// The collation compares stored UTF-8 directly; it must order every text as QCollator does.
TEST(SqliteExtensions, CollationAgreesWithQCollator)
{
    auto c = morvane::db::test::openFresh();
    QCollator collator(QLocale(QLocale::Russian, QLocale::Russia));
    // Must match the collation under test; with the default setting, a and A would compare as
    // different and the expected values would be wrong.
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Chosen to strain a comparison that works on raw UTF-8: Latin and Cyrillic look-alikes, ё as
    // one character and as е plus a combining mark, punctuation and blanks, a zero-width space, ß
    // against SS, a character outside the 16-bit range, and digits inside text. The first entry is
    // a null QString: the pair with itself expects 0, which the query yields only if the value is
    // bound as empty text, since SQL NULL would fall through to ELSE 1.
    const QStringList texts = {QString(),
                               QStringLiteral(" "),
                               QStringLiteral("a"),
                               QStringLiteral("A"),
                               QStringLiteral("а"),
                               QStringLiteral("А"),
                               QStringLiteral("е"),
                               QStringLiteral("ё"),
                               QStringLiteral("Ё"),
                               QStringLiteral("е\u0308"),
                               QStringLiteral("ель"),
                               QStringLiteral("Ель"),
                               QStringLiteral("ёлка"),
                               QStringLiteral("abc"),
                               QStringLiteral("ABD"),
                               QStringLiteral("a-b"),
                               QStringLiteral("a b"),
                               QStringLiteral("ab"),
                               QStringLiteral("10"),
                               QStringLiteral("9"),
                               QStringLiteral("Straße"),
                               QStringLiteral("STRASSE"),
                               QStringLiteral("\u200B"),
                               QStringLiteral("\u200Ba"),
                               QStringLiteral("😀"),
                               QStringLiteral("Иванов Иван 10"),
                               QStringLiteral("иванов иван 9"),
                               QStringLiteral("№5"),
                               QStringLiteral("«ок»")};
    // COLLATE binds more tightly than the comparison, so it attaches to :b and governs both tests.
    // The three branches reduce the outcome to 0, -1 or 1.
    const QString sql = QStringLiteral(
        "SELECT CASE WHEN :a = :b COLLATE CRMCI THEN 0 WHEN :a < :b COLLATE CRMCI THEN -1 ELSE 1 END");
    // Runs through the pairs in both directions and each text with itself, 29 * 29 = 841
    // comparisons, so an order that contradicts itself when the sides are swapped is caught too.
    for (const QString &a : texts) {
        for (const QString &b : texts) {
            const int expected = collator.compare(a, b);
            const int got = c->scalar(sql, {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}}).toInt();
            // QCollator promises no more than the sign of its result, so it is reduced to -1, 0 or
            // 1 before comparing.
            EXPECT_EQ(got, (expected > 0) - (expected < 0)) << a.toStdString() << " vs " << b.toStdString();
        }
    }
}

// Sums over money that a binary REAL sum misses: each compared with the exact amount, as the
// filters' "Sum(...) #SIGN# #VALUE#" conditions compare.
TEST(SqliteExtensions, SumAddsDecimalsExactly)
{
    auto c = morvane::db::test::openFresh();
    // The REAL column stores the integer 1 of group 7 as 1.0, so that group also sums as floating
    // point.
    c->exec(QStringLiteral("CREATE TABLE amounts (id INTEGER PRIMARY KEY, grp INTEGER, v REAL)"));
    // Added in plain doubles, 0.1 + 0.2 gives 0.30000000000000004, and ten times 0.1 falls just
    // short of 1. In group 5 the 1 is lost entirely, because 1e16 + 1 rounds back to 1e16 and the
    // total would be 0. Group 8 mixes in NULLs, which the sum has to skip.
    const struct
    {
        int group;
        std::vector<QVariant> values;
        // Kept as text and converted once, which gives the double nearest to the exact decimal.
        // The sum must hit that very double.
        const char *exact;
    } cases[] = {
        {1, {0.1, 0.2}, "0.3"},
        {2, {1.1, 2.2}, "3.3"},
        {3, {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, "1"},
        {4, {0.3, -0.1, -0.2}, "0"},
        {5, {1e16, 1.0, -1e16}, "1"},
        {6, {1000.1, 0.15, 0.05}, "1000.3"},
        {7, {qlonglong(1), 0.1, 0.2}, "1.3"},
        {8, {QVariant(), 0.7, QVariant(), 0.1}, "0.8"},
    };
    for (const auto &k : cases)
        for (const QVariant &v : k.values)
            c->exec(QStringLiteral("INSERT INTO amounts (grp, v) VALUES (:g, :v)"),
                    {{QStringLiteral("g"), k.group}, {QStringLiteral("v"), v}});
    for (const auto &k : cases) {
        const Params p{{QStringLiteral("g"), k.group},
                       {QStringLiteral("x"), QString::fromLatin1(k.exact).toDouble()}};
        // The comparison happens inside SQL with a plain =, without tolerance, so an error in the
        // last bit fails. The message prints 17 significant digits, enough to tell neighbouring
        // doubles apart.
        EXPECT_EQ(
            c->scalar(QStringLiteral("SELECT (SELECT Sum(v) FROM amounts WHERE grp = :g) = :x"), p).toInt(),
            1)
            << "group " << k.group << " sums to "
            << c->scalar(QStringLiteral("SELECT printf('%.17g', sum(v)) FROM amounts WHERE grp = :g"), p)
                   .toString()
                   .toStdString();
    }
    // The window form gives the same digits.
    EXPECT_EQ(
        c->scalar(QStringLiteral(
                      "SELECT DISTINCT sum(v) OVER (PARTITION BY grp) = 3.3 FROM amounts WHERE grp = 2"))
            .toInt(),
        1);
}

TEST(SqliteExtensions, SumKeepsTheBuiltInsTypesAndNulls)
{
    auto c = morvane::db::test::openFresh();
    // The column v has no declared type, so SQLite stores values as given: integers stay integers
    // and '2.5' stays text. A typed column would convert them first and hide what sum() does with
    // mixed input.
    c->exec(QStringLiteral("CREATE TABLE n (grp INTEGER, v)"));
    c->exec(
        QStringLiteral("INSERT INTO n VALUES (1, 2), (1, 40), (2, NULL), (3, 9223372036854775807), (3, 1), "
                       "(4, '2.5'), (4, 1)"));
    // Integers alone give an integer, and one non-integer value makes the total real: '2.5' + 1 is
    // 3.5. A group with nothing but NULL and a group with no rows both give NULL, not 0, so
    // coalesce() in the last case falls back to 'none'.
    const struct
    {
        const char *sql;
        const char *expected;
    } cases[] = {
        {"SELECT typeof(sum(v)) || ' ' || sum(v) FROM n WHERE grp = 1", "integer 42"},
        {"SELECT sum(v) IS NULL FROM n WHERE grp = 2", "1"},
        {"SELECT sum(v) IS NULL FROM n WHERE grp = 99", "1"},
        {"SELECT typeof(sum(v)) || ' ' || sum(v) FROM n WHERE grp = 4", "real 3.5"},
        {"SELECT count(*) || ':' || coalesce(sum(v), 'none') FROM n WHERE grp = 2 GROUP BY grp", "1:none"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(c->scalar(QString::fromUtf8(k.sql)).toString().toStdString(), std::string(k.expected))
            << k.sql;
    // Group 3 adds 1 to the largest 64-bit integer. That must raise an error, as the built-in
    // sum() does, and not wrap around or turn into an approximate real.
    EXPECT_THROW(c->scalar(QStringLiteral("SELECT sum(v) FROM n WHERE grp = 3")), DbError);
}
