// The program's database file and the standard sqlite3 shell: a file the program made and
// filled, and one of an earlier version that the program converts when it opens it.
#include "AdminDataModule.h"
#include "DataModuleTestSupport.h"
#include "MainDataModule.h"
#include "Schema.h"
#include "SqliteExtensions.h"

#include <QFile>

#include <sqlite3.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// Every row of every table, in key order, as text; the sort keys the program adds are left out.
std::map<QString, QStringList> everyRow(const QString &path)
{
    // Reads through a plain SQLite connection of its own, so the result doesn't depend on the
    // program's data layer, which is what the test checks.
    std::map<QString, QStringList> tables;
    sqlite3 *db = nullptr;
    // Read-only, so that taking the picture of an old file can't change or convert it.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // An old file names the program's collation in its columns, so this connection has to know it
    // too.
    morvane::db::registerSqliteExtensions(db);
    QStringList names;
    sqlite3_stmt *s = nullptr;
    // The list also contains SQLite's own sqlite_sequence, which the comparison has to leave out.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &s,
                       nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    for (const QString &name : names) {
        // Ordering by rowid makes two readings comparable line by line. It needs tables that have
        // a rowid.
        const QByteArray sql = "SELECT * FROM \"" + name.toUtf8() + "\" ORDER BY rowid";
        sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
        // The entry is made before the first row is read, so an empty table is in the map too and
        // its loss would be noticed.
        QStringList &rows = tables[name];
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                // The conversion adds these columns, so with them the rows before and after could
                // not be equal.
                if (QByteArrayView(sqlite3_column_name(s, c)).endsWith("SortKey"))
                    continue;
                // NULL becomes "-" and an empty string an empty cell, so a conversion that turned
                // one into the other would show up.
                cells << (sqlite3_column_type(s, c) == SQLITE_NULL
                              ? u"-"_s
                              : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c))));
            }
            rows << cells.join(u'|');
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return tables;
}

class DatabaseFileTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    QString file() const { return folder + u"/crm.db"_s; }

    // How SQLite runs the list: each step of its plan.
    QString planOf(morvane::db::DataSet &list)
    {
        // Column 3 of EXPLAIN QUERY PLAN holds the text of a step. The list's own SQL and
        // parameters are used, so the plan is that of the query the program would run.
        QStringList steps;
        for (const auto &row : db().query(u"EXPLAIN QUERY PLAN "_s + list.sql(), list.params()).rows)
            steps << row[3].toString();
        return steps.join(u" / "_s);
    }

    // Opens the contact list through new data modules over the fixture's connection and returns
    // the names in the list's order, with "-" for a missing name. The admin flag is set before the
    // modules are made.
    QStringList contactList()
    {
        CurrentUserIsAdmin = true;
        TdmAdmin admin{connection, modify};
        TdmMain main{connection, modify, admin};
        main.Open(*main.cdContact);
        QStringList names;
        for (main.cdContact->first(); !main.cdContact->eof(); main.cdContact->next())
            names << (main.cdContact->field(u"Name"_s).isNull()
                          ? u"-"_s
                          : main.cdContact->field(u"Name"_s).asString());
        return names;
    }
};

} // namespace

TEST_F(DatabaseFileTest, TheShellChecksAndCopiesAFileTheProgramMadeAndFilled)
{
    db().execScript(uR"(
INSERT INTO xr_Country (Name) VALUES ('Россия');
INSERT INTO xr_City (Name, Country_id) VALUES ('Москва', 1);
INSERT INTO xr_Company (Name, FullName, City_id) VALUES ('Ромашка', 'ООО «Ромашка»', 1), ('Beta', NULL, NULL);
)"_s);
    // Chosen for the sort order. Ё has a lower code than А, so a comparison by code would put
    // Ёлкин before Арбузов, and the small и of иванова would part it from Иванов. The last, empty
    // variant is stored as NULL.
    for (const QVariant &name : {QVariant(u"Иванов"_s), QVariant(u"иванова"_s), QVariant(u"Ёлкин"_s),
                                 QVariant(u"Арбузов"_s), QVariant(u"Smith"_s), QVariant()})
        db().exec(u"INSERT INTO xr_Contact (Name, Company_id, IsWorker, IsAdmin) VALUES (:n, 1, 0, 0)"_s,
                  {{u"n"_s, name}});
    db().exec(
        u"INSERT INTO xr_ContactPhone (Phone, OptimizedPhone, Contact_id) VALUES ('+7 (495) 1', '74951', 2)"_s);
    db().exec(u"INSERT INTO xr_report (Name, Code, ReportGroup_id) VALUES ('Отчёт', 'r1', 1)"_s);
    // The list sorts in the Russian order, without regard to case.
    EXPECT_EQ(contactList(), (QStringList{u"-"_s, u"Арбузов"_s, u"Ёлкин"_s, u"Иванов"_s, u"иванова"_s,
                                          u"Administrator"_s, u"Smith"_s}));
    EXPECT_EQ(count(u"SELECT count(*) FROM xr_report WHERE Code = 'R1'"_s), 1);
    // The sorted lists are read in the order of an index, not sorted afterwards.
    {
        // The lists aren't opened here; planOf only takes their SQL.
        TdmAdmin admin{connection, modify};
        TdmMain main{connection, modify, admin};
        for (const auto &[list, index] :
             {std::pair{main.cdContact, u"SCAN xr_Contact USING INDEX IX_xr_Contact_Name"_s},
              std::pair{main.cdCompany, u"SCAN xr_Company USING INDEX IX_xr_Company_Name"_s}}) {
            const QString plan = planOf(*list);
            EXPECT_TRUE(plan.startsWith(index)) << plan.toStdString();
            // SQLite names a temporary B-tree in the plan when it has to sort rows itself, so its
            // absence shows that the index alone gives the order.
            EXPECT_FALSE(plan.contains(u"TEMP B-TREE"_s)) << plan.toStdString();
        }
    }

    // The shell has to cope with the file without the program. VACUUM rewrites the whole database
    // and prints nothing, so the single "ok" comes from the integrity check.
    const auto checked = morvane::test::runSqliteShell(file(), u"PRAGMA integrity_check; VACUUM;"_s);
    EXPECT_EQ(checked.output, u"ok\n"_s);
    EXPECT_EQ(checked.exitCode, 0);
    // Россия and Франция make the count 2. Beta comes first because the shell compares by code,
    // where Latin stands before Cyrillic; the program's own order has Cyrillic first.
    const auto used = morvane::test::runSqliteShell(
        file(), u"INSERT INTO xr_Country (Name) VALUES ('Франция'); SELECT count(*) FROM xr_Country; "
                u"SELECT Name FROM xr_Company ORDER BY Name LIMIT 1;"_s);
    EXPECT_EQ(used.output, u"2\nBeta\n"_s);
    EXPECT_EQ(used.exitCode, 0);
}

TEST_F(DatabaseFileTest, AFileOfTheEarlierLayoutOpensConvertedWithEveryRow)
{
    // Builds the old file by hand beside the fixture's crm.db, notes its rows, lets the program
    // open it and compares the rows afterwards. The inner block closes the raw connection before
    // anything else opens the file.
    const QString old = folder + u"/old.db"_s;
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(old).constData(), &raw), SQLITE_OK);
        morvane::db::registerSqliteExtensions(raw);
        // SQLite keeps this setting per connection, so it must be switched on here for the rows
        // below to be checked.
        sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        QString script;
        // The scripts are joined in the order given. The added semicolon ends a last statement
        // that has none, so it can't run into the next script.
        for (const QString &path : morvane::db::schemaScripts(morvane::db::Engine::SQLite)) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            script += QString::fromUtf8(f.readAll()) + u";\n"_s;
        }
        // The earlier layout declared every human text column with the program's collation.
        ASSERT_GT(script.count(u"CITEXT"_s), 100);
        // Turns the present schema into the earlier one. The count above guards this step: if the
        // scripts stopped using CITEXT, nothing would be replaced and the test would convert
        // nothing.
        script.replace(u"CITEXT"_s, u"TEXT COLLATE CRMCI"_s);
        // The new file already has contact 1, so these four get 2 to 5. The fifth is deleted to
        // leave a used key behind. Passwd is NULL in one row and empty in others, so that both
        // have to survive.
        script += uR"(
INSERT INTO xr_Country (Name) VALUES ('Россия'), ('Deutschland');
INSERT INTO xr_City (Name, Country_id) VALUES ('Москва', 1);
INSERT INTO xr_Company (Name, FullName, City_id, Phone1) VALUES ('Ромашка', 'ООО «Ромашка»', 1, '+7 495 1'), ('Beta', NULL, NULL, NULL);
INSERT INTO xr_Contact (Name, Company_id, City_id, IsWorker, Passwd) VALUES
  ('Иванов Иван', 1, 1, 0, ''), (NULL, 2, NULL, 0, NULL), ('ёлкин', NULL, NULL, 0, ''), ('Временный', NULL, NULL, 0, '');
DELETE FROM xr_Contact WHERE Name = 'Временный';
INSERT INTO xr_ContactPhone (Phone, OptimizedPhone, Contact_id) VALUES ('+7 (495) 123', '7495123', 2);
INSERT INTO xr_admContactRight (Subj_id, Contact_id, CanRead, CanWrite) VALUES (2, 1, 1, 1);
INSERT INTO xr_report (Name, Code, ReportGroup_id) VALUES ('Отчёт', 'R1', 1);
INSERT INTO xr_admReportRight (Subj_id, Contact_id, CanRead) VALUES (1, 1, 1);
)"_s;
        char *error = nullptr;
        ASSERT_EQ(sqlite3_exec(raw, script.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
            << error;
        sqlite3_close(raw);
    }
    // Taken after the raw connection is closed and before the program opens the file.
    const auto before = everyRow(old);
    // Contact 1 and the three inserted contacts that were not deleted.
    ASSERT_EQ(before.at(u"xr_Contact"_s).size(), 4);

    boxes.clear();
    // A second connection module, because the fixture's own one is open on crm.db. Its error boxes
    // go into the same list, and opening is expected to leave that list empty.
    TdmConnection program;
    program.ShowErrorBox = [this](const QString &text) { boxes.push_back(text); };
    program.Open(u"Provider=SQLite;Data Source="_s + old);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    morvane::db::Connection &c = program.ADOConnection();
    // No table, index or other object may still name the collation, since a program without it
    // could not use such an object.
    EXPECT_EQ(c.scalar(u"SELECT count(*) FROM sqlite_master WHERE instr(upper(sql), 'CRMCI') > 0"_s).toInt(),
              0);
    // The row was stored as 'ёлкин'. SQLite by itself ignores case for ASCII letters only, so
    // finding it shows that the converted column still compares the program's way.
    EXPECT_EQ(c.scalar(u"SELECT id FROM xr_Contact WHERE Name = 'ЁЛКИН'"_s).toInt(), 4);
    // Report 99 and, below, contact 99 don't exist: the foreign keys must still be enforced after
    // the conversion.
    EXPECT_THROW(c.exec(u"INSERT INTO xr_admReportRight (Subj_id, Contact_id, CanRead) VALUES (99, 1, 1)"_s),
                 morvane::db::DbError);
    EXPECT_THROW(c.exec(u"INSERT INTO xr_ContactPhone (Phone, Contact_id) VALUES ('1', 99)"_s),
                 morvane::db::DbError);
    c.exec(u"INSERT INTO xr_Contact (Name) VALUES ('Новый')"_s);
    EXPECT_EQ(c.identity(), 6); // the deleted fifth key is not given again
    // The trial row is removed again, so that the contacts can be compared with the earlier
    // reading.
    c.exec(u"DELETE FROM xr_Contact WHERE id = 6"_s);
    // Closed before the file is read again and given to the shell.
    program.Close();

    const auto after = everyRow(old);
    // Goes by the tables of the old file; at() throws if one is gone. sqlite_sequence is left out
    // because the trial contact moved its counter from 5 to 6.
    for (const auto &[table, rows] : before) {
        if (table != u"sqlite_sequence"_s) {
            EXPECT_EQ(after.at(table), rows) << table.toStdString();
        }
    }
    EXPECT_EQ(after.at(u"xr_Contact"_s).size(), 4);
    // Index 2 is the third row by key, contact 3, whose name is NULL; it must not have become an
    // empty string.
    EXPECT_TRUE(after.at(u"xr_Contact"_s)[2].startsWith(u"3|-|"_s))
        << after.at(u"xr_Contact"_s)[2].toStdString();
    const auto checked = morvane::test::runSqliteShell(old, u"PRAGMA integrity_check; VACUUM;"_s);
    EXPECT_EQ(checked.output, u"ok\n"_s);
    EXPECT_EQ(checked.exitCode, 0);
}
