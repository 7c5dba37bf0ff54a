/*
 * Checks the in-memory data set: opening a query into typed fields, moving, editing, filtering,
 * searching, and reading stored values back. A data set loads its rows through a connection and
 * then works on its own copy, so a post or a remove changes only memory unless an event handler
 * writes to the database. An edit goes from browse state to edit or insert state, then ends by
 * post or cancel, with the before and after events around each step. The fixture prepares the
 * connection and the query but leaves the data set closed, so each test can set fields, handlers
 * and SQL before it opens.
 */
#include "DataSet.h"
#include "Connection.h"
#include "DataSource.h"
#include "DbError.h"
#include "Fixture.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

using namespace morvane::db;

namespace {

// Gives each test a new database with four known rows, sorted by Code: A1, B2, C3, D4. The
// expected values below are worked out from the table in SetUp.
class DataSetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = morvane::db::test::openFresh();
        // Removes the seed row of the schema so that only the rows below count.
        db->exec(QStringLiteral("DELETE FROM xr_Fixture"));
        const struct
        {
            const char *name;
            const char *code;
            double amount;
            int qty;
            // A null pointer here is bound as an empty QVariant and stored as NULL; C3 is the row
            // without a date.
            const char *date;
        } rows[] = {
            {"Иванов", "A1", 10.5, 2, "2005-03-05 00:00:00"},
            {"Петров", "B2", 20, 1, "2005-03-06 10:00:00"},
            {"иванова", "C3", 30, 3, nullptr},
            {"Smith", "D4", 0, 0, "2006-01-01 00:00:00"},
        };
        for (const auto &r : rows) {
            db->exec(QStringLiteral("INSERT INTO xr_Fixture (Name, Code, Amount, Qty, StartDate) VALUES (:n, "
                                    ":c, :a, :q, :d)"),
                     {{QStringLiteral("n"), QString::fromUtf8(r.name)},
                      {QStringLiteral("c"), QString::fromUtf8(r.code)},
                      {QStringLiteral("a"), r.amount},
                      {QStringLiteral("q"), r.qty},
                      {QStringLiteral("d"), r.date ? QVariant(QString::fromLatin1(r.date)) : QVariant()}});
        }
        ds.setConnection(db.get());
        ds.setSql(
            QStringLiteral("SELECT id, Name, Code, Amount, Qty, StartDate FROM xr_Fixture ORDER BY Code"));
    }

    // Lists the codes of the visible rows in order, then returns to the row it started from. It
    // really moves, so it posts a pending edit and runs the scroll events; call it in browse
    // state.
    QStringList codes()
    {
        QStringList out;
        const auto mark = ds.bookmark();
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.field(QStringLiteral("Code")).asString();
        ds.gotoBookmark(mark);
        return out;
    }

    // Declared before the data set so that it is destroyed after it, as the data set holds only a
    // plain pointer to it.
    std::unique_ptr<Connection> db;
    DataSet ds;
};

} // namespace

TEST_F(DataSetTest, OpensTypedFieldsAndWalksRows)
{
    ds.open();
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(ds.bof());
    // The reference is to the field, not to a row; its value follows the current row. Names are
    // matched without regard to case.
    Field &amount = ds.field(QStringLiteral("AMOUNT"));
    EXPECT_EQ(amount.dataType(), FieldType::Float);
    EXPECT_DOUBLE_EQ(amount.asFloat(), 10.5);
    EXPECT_EQ(ds.field(QStringLiteral("qty")).asInteger(), 2);
    EXPECT_EQ(ds.field(QStringLiteral("Name")).asString(), QStringLiteral("Иванов"));
    EXPECT_EQ(ds.field(QStringLiteral("StartDate")).asDateTime(),
              QDateTime(QDate(2005, 3, 5), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("A1"), QStringLiteral("B2"), QStringLiteral("C3"),
                                    QStringLiteral("D4")}));
    ds.last();
    // last() sets eof at once, whereas stepping onto the last row with next() does not. Otherwise
    // the loop in codes() would stop before D4.
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.recNo(), 4);
    ds.prior();
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("C3"));
    // The row C3 has no date. A null value reads as 0 when asked for as a number, without an
    // error.
    EXPECT_TRUE(ds.field(QStringLiteral("StartDate")).isNull());
    EXPECT_EQ(ds.field(QStringLiteral("StartDate")).asInteger(), 0);
    // findField answers a missing name with a null pointer, field throws.
    EXPECT_EQ(ds.findField(QStringLiteral("nosuch")), nullptr);
    EXPECT_THROW(ds.field(QStringLiteral("nosuch")), DbError);
    ds.close();
    EXPECT_FALSE(ds.isActive());
    // The field objects stay after closing and read as null.
    EXPECT_TRUE(ds.field(QStringLiteral("Name")).isNull());
}

TEST_F(DataSetTest, ParametersAndBeforeOpenShapeTheQuery)
{
    ds.setSql(QStringLiteral("SELECT id, Code FROM xr_Fixture WHERE Qty >= :MinQty"));
    ds.setParam(QStringLiteral("minqty"), 2);
    // Replaces the 2 set above. With Qty >= 1 the rows A1, B2 and C3 pass; with 2 the row B2 would
    // be missing.
    ds.setParam(QStringLiteral("MINQTY"), 1); // same parameter, other letter case
    // Runs before the query is sent, so the SQL set here is what gets executed. The tag stops the
    // ORDER BY from being added again on a later open.
    ds.beforeOpen = [](DataSet &d) {
        if (d.tag() == 0) {
            d.setSql(d.sql() + QStringLiteral(" ORDER BY Code DESC"));
            d.setTag(1);
        }
    };
    ds.open();
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("C3"), QStringLiteral("B2"), QStringLiteral("A1")}));
    ds.close();
    // An exception from the handler passes through open and leaves the data set closed.
    ds.beforeOpen = [](DataSet &) { throw Abort(); };
    EXPECT_THROW(ds.open(), Abort);
    EXPECT_FALSE(ds.isActive());
}

TEST_F(DataSetTest, FieldPropertiesSurviveReopenAndDeclaredFieldsMustExist)
{
    Field &name = ds.addField(QStringLiteral("Name"), FieldType::String);
    name.setTag(2);
    name.setDisplayLabel(QStringLiteral("Имя"));
    name.setSize(10);
    ds.open();
    // Code was not declared; opening created it from the query. Its properties must survive a
    // refresh just like those of a declared field.
    ds.field(QStringLiteral("Code")).setTag(3);
    ds.refresh();
    // Still the same object, so references and pointers to fields stay valid when the query is run
    // again.
    EXPECT_EQ(&ds.field(QStringLiteral("name")), &name);
    EXPECT_EQ(name.tag(), 2);
    EXPECT_EQ(ds.field(QStringLiteral("Code")).tag(), 3);
    EXPECT_EQ(name.displayLabel(), QStringLiteral("Имя"));
    // Without a label of its own a field shows its name.
    EXPECT_EQ(ds.field(QStringLiteral("Qty")).displayLabel(), QStringLiteral("Qty"));
    ds.close();
    // The query no longer returns Name, which was declared above, so opening fails instead of
    // leaving a field without a column.
    ds.setSql(QStringLiteral("SELECT id, Code FROM xr_Fixture"));
    EXPECT_THROW(ds.open(), DbError);
    EXPECT_FALSE(ds.isActive());
    EXPECT_EQ(name.tag(), 2);
}

TEST_F(DataSetTest, CalculatedAndLookupFields)
{
    // A local data set that hides the codes() helper of the fixture within this test.
    DataSet codes;
    codes.setConnection(db.get());
    codes.setSql(QStringLiteral("SELECT Code, Name FROM xr_Fixture"));
    codes.open();
    ds.addField(QStringLiteral("PrSumm"), FieldType::Float, FieldKind::Calculated);
    // Searches the other data set for a row whose Code equals the Code of the current row and
    // takes Name from it: A1 gives "Иванов".
    ds.addField(QStringLiteral("NameOfCode"), FieldType::String, FieldKind::Lookup)
        .setLookup(&codes, QStringLiteral("Code"), QStringLiteral("Code"), QStringLiteral("Name"));
    ds.onCalcFields = [](DataSet &d) {
        d.field(QStringLiteral("PrSumm"))
            .setValue(d.field(QStringLiteral("Amount")).asFloat() *
                      d.field(QStringLiteral("Qty")).asInteger());
    };
    ds.open();
    // 10.5 * 2 for the first row.
    EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("PrSumm")).asFloat(), 21.0);
    // Rows count from 0 here, so 2 is the row C3 with 30 * 3. The value is calculated for that row
    // without moving to it.
    EXPECT_DOUBLE_EQ(ds.valueAt(2, ds.field(QStringLiteral("PrSumm")).index()).toDouble(), 90.0);
    EXPECT_EQ(ds.field(QStringLiteral("NameOfCode")).asString(), QStringLiteral("Иванов"));
    EXPECT_THROW(ds.field(QStringLiteral("PrSumm")).setValue(1), DbError);
    ds.edit();
    ds.field(QStringLiteral("Qty")).setValue(4);
    // The calculation runs again on each change, before any post: 10.5 * 4.
    EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("PrSumm")).asFloat(), 42.0);
    ds.field(QStringLiteral("Code")).setValue(QStringLiteral("B2"));
    // The lookup follows the unposted Code as well.
    EXPECT_EQ(ds.field(QStringLiteral("NameOfCode")).asString(), QStringLiteral("Петров"));
    // The data set is in edit state here, so it is the kind of field that refuses the value.
    EXPECT_THROW(ds.field(QStringLiteral("NameOfCode")).setValue(QStringLiteral("x")), DbError);
    ds.cancel();
    // Cancelling brings Qty back to 2, and the calculated field follows.
    EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("PrSumm")).asFloat(), 21.0);
}

// Records the order of events for one insert. The database write happens in beforePost, before the
// row is accepted in memory, so a failed write can still stop the post.
TEST_F(DataSetTest, InsertPostRunsEventsInOrderAndNeverWritesByItself)
{
    QStringList events;
    ds.beforeInsert = [&](DataSet &) { events << QStringLiteral("beforeInsert"); };
    // Defaults for a new row are set here, when the data set is already in insert state and takes
    // values.
    ds.afterInsert = [&](DataSet &d) {
        events << QStringLiteral("afterInsert");
        d.field(QStringLiteral("Qty")).setValue(1);
        d.field(QStringLiteral("Name")).setValue(QString());
    };
    ds.beforePost = [&](DataSet &d) {
        events << QStringLiteral("beforePost");
        // What the record writer does: write the row, read its key back.
        db->exec(QStringLiteral("INSERT INTO xr_Fixture (Code, Qty) VALUES (:Code, :Qty)"),
                 {{QStringLiteral("Code"), d.field(QStringLiteral("Code")).value()},
                  {QStringLiteral("Qty"), d.field(QStringLiteral("Qty")).value()}});
        // The key from the database becomes part of the row being posted, so afterPost below
        // already sees it.
        d.field(QStringLiteral("id")).setValue(db->identity());
    };
    ds.afterPost = [&](DataSet &d) {
        events << QStringLiteral("afterPost:") + d.field(QStringLiteral("id")).asString();
    };
    ds.afterScroll = [&](DataSet &) { events << QStringLiteral("afterScroll"); };
    ds.open();
    // Drops what opening recorded, so the list starts with the move below.
    events.clear();
    ds.next();
    // Inserts before the current row B2, so the new row takes position 2.
    ds.insert();
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    EXPECT_EQ(ds.recNo(), 2);
    // A row that is not posted yet is not counted.
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.field(QStringLiteral("Qty")).asInteger(), 1);
    ds.field(QStringLiteral("Code")).setValue(QStringLiteral("AB"));
    ds.post();
    const qint64 id = db->scalar(QStringLiteral("SELECT max(id) FROM xr_Fixture")).toLongLong();
    // The first scroll comes from next(), the second from the insert. Compare before calling
    // codes(), since its walk would add more scroll events.
    EXPECT_EQ(events, (QStringList{QStringLiteral("afterScroll"), QStringLiteral("beforeInsert"),
                                   QStringLiteral("afterInsert"), QStringLiteral("afterScroll"),
                                   QStringLiteral("beforePost"),
                                   QStringLiteral("afterPost:") + QString::number(id)}));
    EXPECT_EQ(ds.recordCount(), 5);
    // The new row stays where it was inserted; posting does not move it.
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("A1"), QStringLiteral("AB"), QStringLiteral("B2"),
                                    QStringLiteral("C3"), QStringLiteral("D4")}));

    // Without a handler a post only changes memory.
    ds.beforePost = nullptr;
    // Adds at the end, which makes it record 6 after the five rows above.
    ds.append();
    ds.field(QStringLiteral("Code")).setValue(QStringLiteral("ZZ"));
    ds.post();
    EXPECT_EQ(ds.recNo(), 6);
    ds.edit();
    ds.field(QStringLiteral("Code")).setValue(QStringLiteral("A1-new"));
    ds.first(); // moving posts the edit
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    // Neither the posted row nor the posted edit reached the table.
    EXPECT_EQ(
        db->scalar(QStringLiteral("SELECT count(*) FROM xr_Fixture WHERE Code IN ('ZZ', 'A1-new')")).toInt(),
        0);
}

TEST_F(DataSetTest, FailedOrAbortedOperationsLeaveTheDataSetAsItWas)
{
    ds.open();
    // Imitates a write to the database that fails during a post.
    ds.beforePost = [](DataSet &) { throw DbError(QStringLiteral("UNIQUE constraint failed")); };
    ds.edit();
    ds.field(QStringLiteral("Name")).setValue(QStringLiteral("Сидоров"));
    EXPECT_THROW(ds.post(), DbError);
    // The data set stays in edit state with the typed value, so the user can correct it and post
    // again or cancel.
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    EXPECT_EQ(ds.field(QStringLiteral("Name")).asString(), QStringLiteral("Сидоров"));
    ds.cancel();
    EXPECT_EQ(ds.field(QStringLiteral("Name")).asString(), QStringLiteral("Иванов"));

    ds.beforeDelete = [](DataSet &) { throw Abort(); };
    // The handler runs before the row is taken out, so the count and the current row stay as they
    // were.
    EXPECT_THROW(ds.remove(), Abort);
    EXPECT_EQ(ds.recordCount(), 4);
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("A1"));

    ds.beforeDelete = nullptr;
    int afterDelete = 0;
    ds.afterDelete = [&](DataSet &) { ++afterDelete; };
    ds.next();
    ds.remove();
    EXPECT_EQ(afterDelete, 1);
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("A1"), QStringLiteral("C3"), QStringLiteral("D4")}));
    // After a removal the row that followed becomes current: C3 after B2.
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("C3"));

    ds.beforeInsert = [](DataSet &) { throw Abort(); };
    // Thrown before a row is added, so the state is still browse.
    EXPECT_THROW(ds.append(), Abort);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
    ds.beforeInsert = nullptr;
    ds.append();
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 3);
}

// An edit runs its events around the state change, an aborted one stays in browse state, and a
// field answers what the row held when its edit began.
TEST_F(DataSetTest, EditEventsAndOldValues)
{
    // Declared by hand; the other fields come from the query.
    ds.addField(QStringLiteral("StartDate"), FieldType::DateTime);
    ds.open();
    QStringList events;
    ds.beforeEdit = [&](DataSet &d) {
        // The state is recorded as its number, 1 for browse and 2 for edit, which shows on which
        // side of the change each event runs.
        events << QStringLiteral("before ") + QString::number(int(d.state()));
    };
    ds.afterEdit = [&](DataSet &d) { events << QStringLiteral("after ") + QString::number(int(d.state())); };
    Field &name = ds.field(QStringLiteral("Name"));
    Field &start = ds.field(QStringLiteral("StartDate"));
    ds.edit();
    ds.edit(); // already editing: no second round
    EXPECT_EQ(events, (QStringList{QStringLiteral("before 1"), QStringLiteral("after 2")}));
    name.setValue(QStringLiteral("Сидоров"));
    start.clear();
    // The old value is the one from the start of the edit, however often the field changes after
    // that.
    EXPECT_EQ(name.oldValue().toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(start.oldValue().toDateTime(), QDateTime(QDate(2005, 3, 5), QTime(0, 0)));
    EXPECT_TRUE(start.isNull());
    ds.post();
    // A post makes the new value the old one for whatever comes next.
    EXPECT_EQ(name.oldValue().toString(), QStringLiteral("Сидоров"));
    ds.append();
    // A new row held nothing before, so its old values are null.
    EXPECT_TRUE(name.oldValue().isNull());
    ds.cancel();

    ds.beforeEdit = [](DataSet &) { throw Abort(); };
    EXPECT_THROW(ds.edit(), Abort);
    EXPECT_EQ(ds.state(), DataSetState::Browse);
}

TEST_F(DataSetTest, ValuesAreCheckedAgainstFieldRules)
{
    // Size is a limit in characters. "Слишком" has 7 letters, one too many, and is refused as a
    // whole instead of being cut.
    ds.addField(QStringLiteral("Name"), FieldType::String).setSize(6);
    ds.open();
    Field &name = ds.field(QStringLiteral("Name"));
    EXPECT_THROW(name.setValue(QStringLiteral("x")), DbError); // browse state
    ds.edit();
    EXPECT_THROW(name.setValue(QStringLiteral("Слишком")), DbError);
    EXPECT_THROW(ds.field(QStringLiteral("Qty")).setValue(QStringLiteral("many")), DbError);
    EXPECT_THROW(ds.field(QStringLiteral("StartDate")).setValue(QStringLiteral("soon")), DbError);
    // A date without a time is taken as midnight of that day.
    ds.field(QStringLiteral("StartDate")).setValue(QDate(2007, 1, 2));
    EXPECT_EQ(ds.field(QStringLiteral("StartDate")).asString(), QStringLiteral("2007-01-02 00:00:00"));
    // Spaces around a number in text are ignored.
    ds.field(QStringLiteral("Qty")).setValue(QStringLiteral(" 12 "));
    EXPECT_EQ(ds.field(QStringLiteral("Qty")).asInteger(), 12);
    ds.field(QStringLiteral("Code")).setReadOnly(true);
    EXPECT_THROW(ds.field(QStringLiteral("Code")).setValue(QStringLiteral("Q")), DbError);
    name.setRequired(true);
    // Emptying a required field is allowed while editing; only the post checks it. Otherwise the
    // user could not clear the field to type a new value.
    name.setValue(QString());
    EXPECT_THROW(ds.post(), DbError);
    EXPECT_EQ(ds.state(), DataSetState::Edit);
    name.setValue(QStringLiteral("Ок"));
    ds.post();
    EXPECT_EQ(name.asString(), QStringLiteral("Ок"));
    // A read-only data set refuses to begin an edit or a removal, not just to store values.
    ds.setReadOnly(true);
    EXPECT_THROW(ds.edit(), DbError);
    EXPECT_THROW(ds.remove(), DbError);
}

TEST_F(DataSetTest, LocateAndLookup)
{
    ds.open();
    // The whole value must match, so "Иванов" in the first row is passed over. Ignoring case works
    // for Cyrillic letters too.
    EXPECT_TRUE(ds.locate(QStringLiteral("Name"), QStringLiteral("ИВАНОВА"), DataSet::CaseInsensitive));
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("C3"));
    // A search that fails leaves the current row alone.
    EXPECT_FALSE(ds.locate(QStringLiteral("Name"), QStringLiteral("ИВАНОВА")));
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("C3"));
    // With PartialKey the value need only match the beginning of the field: "Пет" finds "Петров".
    EXPECT_TRUE(ds.locate(QStringLiteral("Name"), QStringLiteral("Пет"), DataSet::PartialKey));
    EXPECT_EQ(ds.recNo(), 2);
    // Several fields are separated by ";" and take their values from the list in the same order.
    EXPECT_TRUE(ds.locate(QStringLiteral("Qty;Code"), {3, QStringLiteral("C3")}));
    // Both values exist, 2 in A1 and C3 in its own row, but no single row has both.
    EXPECT_FALSE(ds.locate(QStringLiteral("Qty;Code"), {2, QStringLiteral("C3")}));
    // A null value finds the row whose field is NULL.
    EXPECT_TRUE(ds.locate(QStringLiteral("StartDate"), QVariant()));
    // Text that holds a number matches an integer field.
    EXPECT_TRUE(ds.locate(QStringLiteral("id"),
                          QStringLiteral("%1").arg(ds.field(QStringLiteral("id")).asInteger())));
    EXPECT_TRUE(ds.locate(QStringLiteral("StartDate"), QDateTime(QDate(2005, 3, 6), QTime(10, 0))));
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("B2"));
    // Unlike locate, lookup only returns a value. The current row stays at 2, and null means that
    // nothing was found.
    EXPECT_EQ(ds.lookup(QStringLiteral("Code"), {QStringLiteral("D4")}, QStringLiteral("Name")).toString(),
              QStringLiteral("Smith"));
    EXPECT_TRUE(ds.lookup(QStringLiteral("Code"), {QStringLiteral("none")}, QStringLiteral("Name")).isNull());
    EXPECT_EQ(ds.recNo(), 2);
    // Two fields but one value: a caller's mistake, reported as an error and not as "not found".
    EXPECT_THROW(ds.locate(QStringLiteral("Qty;Code"), QVariantList{1}), DbError);
}

TEST_F(DataSetTest, FilterExpressions)
{
    ds.open();
    const struct
    {
        const char *filter;
        QStringList expected;
    } cases[] = {
        {"Code = 'B2'", {QStringLiteral("B2")}},
        {"Code <> 'B2' AND Qty > 1", {QStringLiteral("A1"), QStringLiteral("C3")}},
        {"Qty = 0 OR Amount >= 30", {QStringLiteral("C3"), QStringLiteral("D4")}},
        {"Name LIKE 'Иван*'", {QStringLiteral("A1")}},
        {"StartDate IS NULL", {QStringLiteral("C3")}},
        {"NOT (StartDate IS NOT NULL) OR [Code] = \"D4\"", {QStringLiteral("C3"), QStringLiteral("D4")}},
        {"StartDate >= #3/6/2005# AND StartDate < #1/1/2006#", {QStringLiteral("B2")}},
        {"Amount < 10.6 AND Amount > -1", {QStringLiteral("A1"), QStringLiteral("D4")}},
        {"Name LIKE '%ова' OR Name = 'O''Brien'", {QStringLiteral("C3")}},
    };
    ds.setFiltered(true);
    // Both "*" and "%" stand for any text in LIKE. Dates between "#" signs are month/day/year, so
    // #3/6/2005# is 6 March and B2, at 10:00 that day, passes. Matching respects case here, which
    // is why 'Иван*' finds A1 but not "иванова" in C3.
    for (const auto &k : cases) {
        ds.setFilter(QString::fromUtf8(k.filter));
        EXPECT_EQ(codes(), k.expected) << k.filter;
    }
    ds.setFilter(QStringLiteral("Name LIKE 'иван*'"));
    // The same pattern in small letters now matches "Иванов" as well as "иванова".
    ds.setFilterCaseInsensitive(true);
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("A1"), QStringLiteral("C3")}));
    EXPECT_EQ(ds.recordCount(), 2);
    // A posted row that no longer passes leaves the view.
    ds.edit();
    ds.field(QStringLiteral("Name")).setValue(QStringLiteral("Сидоров"));
    ds.post();
    EXPECT_EQ(codes(), QStringList{QStringLiteral("C3")});

    ds.setFilter(QString());
    // Odd quantities only: B2 has 1 and C3 has 3.
    ds.onFilterRecord = [](DataSet &d) { return d.field(QStringLiteral("Qty")).asInteger() % 2 == 1; };
    // Switching the filter off and on applies the new handler to the rows already loaded.
    ds.setFiltered(false);
    ds.setFiltered(true);
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("B2"), QStringLiteral("C3")}));
    ds.setFiltered(false);
    // Filtering only hides rows; all four are back, the edited one included.
    EXPECT_EQ(ds.recordCount(), 4);

    // Syntax and field names are checked when the filter is set, even though filtering is off at
    // this point.
    for (const char *bad :
         {"Code =", "Code = 'x' AND", "(Code = 'x'", "Code ~ 1", "Nosuch = 1", "Code = 'open"})
        EXPECT_THROW(ds.setFilter(QString::fromUtf8(bad)), DbError) << bad;
}

TEST_F(DataSetTest, NotifiesDataSourcesUnlessControlsAreDisabled)
{
    DataSource source(&ds);
    QSignalSpy reset(&source, &DataSource::dataSetChanged);
    QSignalSpy scrolled(&source, &DataSource::scrolled);
    QSignalSpy state(&source, &DataSource::stateChanged);
    QSignalSpy record(&source, &DataSource::recordChanged);
    ds.open();
    EXPECT_EQ(reset.count(), 1);
    // Forgets any scroll signal from opening, so the next count belongs to next() alone.
    scrolled.clear();
    ds.next();
    ASSERT_EQ(scrolled.count(), 1);
    EXPECT_EQ(scrolled.takeFirst().at(0).toInt(), 1);
    ds.edit();
    ds.field(QStringLiteral("Qty")).setValue(7);
    ASSERT_EQ(record.count(), 1);
    // The signal carries the field that changed, so a control can update only itself.
    EXPECT_EQ(record.takeFirst().at(0).value<Field *>(), &ds.field(QStringLiteral("Qty")));
    ds.post();
    EXPECT_EQ(state.count(), 3); // browse on open, edit, browse

    reset.clear();
    scrolled.clear();
    int afterScroll = 0;
    ds.afterScroll = [&](DataSet &) { ++afterScroll; };
    ds.disableControls();
    // The calls nest. Two disables need two enables, and only the last one sends a signal.
    ds.disableControls();
    ds.last();
    ds.first();
    ds.enableControls();
    EXPECT_EQ(reset.count(), 0);
    ds.enableControls();
    // One reset stands for both moves; the single scroll signals are dropped, not kept for later.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(scrolled.count(), 0);
    EXPECT_EQ(afterScroll, 2); // events still run

    source.setEnabled(false);
    ds.next();
    EXPECT_EQ(scrolled.count(), 0);
    // A source that is switched on again sends a reset, so its controls catch up with the move
    // they missed.
    source.setEnabled(true);
    EXPECT_EQ(reset.count(), 2);
}

TEST_F(DataSetTest, BookmarksAndRefreshKeepThePosition)
{
    ds.open();
    ds.setRecNo(3);
    const auto mark = ds.bookmark();
    ds.first();
    EXPECT_TRUE(ds.gotoBookmark(mark));
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("C3"));
    // Removes C3, the row the bookmark points to. Going back to it must then answer false and not
    // land on a neighbour.
    ds.remove();
    EXPECT_FALSE(ds.bookmarkValid(mark));
    EXPECT_FALSE(ds.gotoBookmark(mark));

    // Written behind the data set's back. A0 sorts before all the others and will shift them by
    // one.
    db->exec(QStringLiteral("INSERT INTO xr_Fixture (Name, Code) VALUES ('new', 'A0')"));
    ds.setRecNo(2);
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("B2"));
    ds.setTag(12345);
    ds.refresh();
    EXPECT_EQ(ds.recordCount(), 5); // the deleted row was only gone from memory
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("B2"));
    // The refresh finds B2 again by the row and not by its number: after A0 and A1 it is now
    // record 3.
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(ds.tag(), 12345);
    // There are five records, and a number past the end is an error, not a move to the last one.
    EXPECT_THROW(ds.setRecNo(9), DbError);
}

TEST_F(DataSetTest, EditOfAnEmptyDataSetInserts)
{
    ds.setSql(QStringLiteral("SELECT id, Code FROM xr_Fixture WHERE 1 = 0"));
    ds.open();
    EXPECT_TRUE(ds.isEmpty());
    // With no rows both ends are true at once, and the record number is 0.
    EXPECT_TRUE(ds.eof() && ds.bof());
    EXPECT_EQ(ds.recNo(), 0);
    EXPECT_THROW(ds.remove(), DbError);
    // There is no row to edit, so a new one is begun, which the post below then adds.
    ds.edit();
    EXPECT_EQ(ds.state(), DataSetState::Insert);
    ds.field(QStringLiteral("Code")).setValue(QStringLiteral("N"));
    ds.post();
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST_F(DataSetTest, ExpressionColumnsTakeTheTypeOfTheirValues)
{
    // None of these columns has a declared type, so each type must come from the value in the row.
    ds.setSql(QStringLiteral("SELECT x'00ff41' AS b, 1 + 1 AS two, 1.5 AS r, NULL AS n, 'Ёж' AS t"));
    ds.open();
    EXPECT_EQ(ds.field(QStringLiteral("b")).dataType(), FieldType::Blob);
    // The length is given because the first byte is zero and would end the text at once.
    EXPECT_EQ(ds.field(QStringLiteral("b")).asBytes(), QByteArray("\x00\xff\x41", 3));
    EXPECT_EQ(ds.field(QStringLiteral("two")).dataType(), FieldType::Integer);
    EXPECT_EQ(ds.field(QStringLiteral("two")).asInteger(), 2);
    EXPECT_EQ(ds.field(QStringLiteral("r")).dataType(), FieldType::Float);
    EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("r")).asFloat(), 1.5);
    // A NULL shows no type at all, so the field falls back to String.
    EXPECT_EQ(ds.field(QStringLiteral("n")).dataType(), FieldType::String);
    EXPECT_TRUE(ds.field(QStringLiteral("n")).isNull());
    EXPECT_EQ(ds.field(QStringLiteral("t")).asString(), QStringLiteral("Ёж"));
}

// Integers are kept in the fewest bytes that hold them and texts with a short length where they
// fit one: each width, at both ends, reads back as it was.
TEST_F(DataSetTest, ValuesOfEveryStoredWidthReadBackAsTheyWere)
{
    // Each pair of lines stands on the two sides of a limit: 127 and 128 for one signed byte,
    // 32767 and 32768 for two, 2147483647 and 2147483648 for four, and the ends of the eight-byte
    // range.
    const struct
    {
        const char *sql;
        qint64 value;
    } integers[] = {
        {"127", 127},
        {"-128", -128},
        {"128", 128},
        {"-129", -129},
        {"32767", 32767},
        {"-32768", -32768},
        {"32768", 32768},
        {"-32769", -32769},
        {"2147483647", 2147483647LL},
        {"-2147483648", -2147483648LL},
        {"2147483648", 2147483648LL},
        {"-2147483649", -2147483649LL},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
    };
    QStringList columns;
    // Names the columns i0, i1 and so on, in table order, so the index of the field below is also
    // the index in the table.
    for (const auto &i : integers)
        columns << QStringLiteral("%1 AS i%2").arg(QLatin1String(i.sql)).arg(columns.size());
    // The lengths 255 and 256 are the last that fits one byte and the first that does not, for
    // text and for bytes. The empty text is the lower end.
    columns << QStringLiteral("'' AS t0") << QStringLiteral("printf('%.255c', 'x') AS t255")
            << QStringLiteral("printf('%.256c', 'y') AS t256") << QStringLiteral("zeroblob(255) AS b255")
            << QStringLiteral("randomblob(256) AS b256") << QStringLiteral("-0.25 AS r")
            << QStringLiteral("NULL AS n");
    // The same row twice: the second reads back correctly only if the whole length of the first
    // was counted right.
    ds.setSql(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
              QStringLiteral(" UNION ALL SELECT ") + columns.join(QStringLiteral(", ")));
    ds.open();
    ASSERT_EQ(ds.recordCount(), 2);
    for (ds.first(); !ds.eof(); ds.next()) {
        for (std::size_t i = 0; i < std::size(integers); ++i)
            EXPECT_EQ(ds.fieldAt(int(i)).asLargeInt(), integers[i].value) << integers[i].sql;
        // An empty and a null QString compare equal, so this line does not tell the two apart.
        EXPECT_EQ(ds.field(QStringLiteral("t0")).asString(), QString());
        EXPECT_EQ(ds.field(QStringLiteral("t255")).asString(), QString(255, QLatin1Char('x')));
        EXPECT_EQ(ds.field(QStringLiteral("t256")).asString(), QString(256, QLatin1Char('y')));
        EXPECT_EQ(ds.field(QStringLiteral("b255")).asBytes(), QByteArray(255, '\0'));
        // The bytes are random, so only their number can be compared.
        EXPECT_EQ(ds.field(QStringLiteral("b256")).asBytes().size(), 256);
        EXPECT_DOUBLE_EQ(ds.field(QStringLiteral("r")).asFloat(), -0.25);
        EXPECT_TRUE(ds.field(QStringLiteral("n")).isNull());
    }
}

TEST_F(DataSetTest, BookmarksSurviveInsertsAndRemovalsAroundThem)
{
    ds.open();
    ds.setRecNo(2);
    // Bookmarks are taken at records 2 and 4, before rows are added and removed in front of them.
    const auto b2 = ds.bookmark();
    ds.setRecNo(4);
    const auto d4 = ds.bookmark();
    ds.first();
    ds.insert();
    ds.field(QStringLiteral("Code")).setValue(QStringLiteral("A0"));
    ds.post();
    const auto a0 = ds.bookmark();
    // The new row must get a mark of its own, not one that is already in use.
    EXPECT_NE(a0, b2);
    EXPECT_NE(a0, d4);
    // B2 has moved from record 2 to record 3, yet its mark still leads to it.
    ASSERT_TRUE(ds.gotoBookmark(b2));
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("B2"));
    ds.remove();
    ASSERT_TRUE(ds.gotoBookmark(d4));
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("D4"));
    ASSERT_TRUE(ds.gotoBookmark(a0));
    EXPECT_EQ(ds.field(QStringLiteral("Code")).asString(), QStringLiteral("A0"));
    // The mark of the removed row stays invalid even though other rows have taken its position.
    EXPECT_FALSE(ds.bookmarkValid(b2));
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("A0"), QStringLiteral("A1"), QStringLiteral("C3"),
                                    QStringLiteral("D4")}));
}

// Rows are packed into blocks that grow up to huge pages; values at every block boundary and a
// row larger than any block must read back whole.
TEST_F(DataSetTest, LongResultsReadBackAcrossStorageBlocks)
{
    const int rows = 30000;
    // Each row can be worked out from its number i: a text of 200 digits, a number that needs more
    // than 32 bits, and NULL in the last column except for row 15000, which holds 3,000,000 bytes.
    ds.setSql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "SELECT i AS id, printf('%0200d', i) AS t, i * 4294967296 AS big, "
                             "CASE WHEN i = 15000 THEN zeroblob(3000000) END AS b FROM n")
                  .arg(rows));
    ds.open();
    ASSERT_EQ(ds.recordCount(), rows);
    int i = 0;
    for (ds.first(); !ds.eof(); ds.next()) {
        ++i;
        // ASSERT stops at the first wrong row, where EXPECT could print thousands of failures.
        ASSERT_EQ(ds.field(QStringLiteral("id")).asInteger(), i);
        ASSERT_EQ(ds.field(QStringLiteral("t")).asString(),
                  QStringLiteral("%1").arg(i, 200, 10, QLatin1Char('0')));
        // Shifting by 32 bits is the multiplication by 4294967296 in the query.
        ASSERT_EQ(ds.field(QStringLiteral("big")).asLargeInt(), qint64(i) << 32);
        // NULL reads as an empty byte array, hence the 0 for the other rows.
        ASSERT_EQ(ds.field(QStringLiteral("b")).asBytes().size(), i == 15000 ? 3000000 : 0);
    }
    // Shows that the walk really reached the end and did not stop early.
    EXPECT_EQ(i, rows);
}

TEST_F(DataSetTest, CurrencyFieldsHoldExactAmounts)
{
    // The type comes from the declaration in the schema or from the field table.
    db->exec(QStringLiteral("CREATE TABLE xr_Price (id INTEGER PRIMARY KEY, Price CURRENCY, Rate REAL)"));
    // The third price is text on purpose. SQLite stores it as it is, because column types do not
    // force a value.
    db->exec(QStringLiteral("INSERT INTO xr_Price VALUES (1, 0.1, 1.025), (2, 3, NULL), (3, 'x', 0)"));
    DataSet prices;
    prices.setConnection(db.get());
    prices.setSql(QStringLiteral("SELECT id, Price, Rate FROM xr_Price ORDER BY id"));
    // The column is declared REAL, and the field declared here overrides that.
    prices.addField(QStringLiteral("Rate"), FieldType::Currency);
    prices.open();
    Field &price = prices.field(QStringLiteral("Price"));
    Field &rate = prices.field(QStringLiteral("Rate"));
    EXPECT_EQ(price.dataType(), FieldType::Currency);
    EXPECT_TRUE(isMoney(price.value()));
    // An amount counts in units of one ten-thousandth: 0.1 is 1000 units, and 1.025 below is
    // 10250.
    EXPECT_EQ(price.asMoney(), Money::fromUnits(1000));
    EXPECT_EQ(rate.asMoney(), Money::fromUnits(10250));
    EXPECT_EQ(price.asString(), QStringLiteral("0.1"));
    // The exact product is 1.07625. An amount keeps four decimals, and the result must be 1.0762,
    // not 1.0763.
    EXPECT_EQ((Money::fromString(u"1.05") * rate.asMoney()).toString(), QStringLiteral("1.0762"));
    prices.next();
    EXPECT_EQ(price.asMoney(), Money::fromInt(3));
    EXPECT_TRUE(rate.isNull());
    prices.next();
    EXPECT_EQ(price.value(), QVariant(QStringLiteral("x"))); // stored text that is no amount stays text
    // The text can be read as a value, but asking for an amount throws instead of answering 0.
    EXPECT_THROW(price.asMoney(), DbError);

    struct Case
    {
        QVariant given;
        qint64 units;
        // For a refused value the units are not looked at.
        bool refused = false;
    } cases[] = {
        {QStringLiteral("1,0762"), 10762},
        {QStringLiteral(" 12.5 "), 125000},
        {2.675, 26750},
        {QVariant(7), 70000},
        {Money::fromUnits(-5).toVariant(), -5},
        {QStringLiteral("1.00005"), 0, true}, // a fifth decimal is refused, not rounded away
        {QStringLiteral("lots"), 0, true},
    };
    prices.first();
    prices.edit();
    for (const Case &c : cases) {
        // Adds the given value to each failure message of this round.
        SCOPED_TRACE(c.given.toString().toStdString());
        if (c.refused) {
            EXPECT_THROW(price.setValue(c.given), DbError);
            continue;
        }
        price.setValue(c.given);
        EXPECT_TRUE(isMoney(price.value()));
        EXPECT_EQ(price.asMoney(), Money::fromUnits(c.units));
    }
    // An empty text clears the amount to null; it does not become 0.
    price.setValue(QString());
    EXPECT_TRUE(price.isNull());
    // Drops all the values tried above, so the first row holds 0.1 again for the searches below.
    prices.cancel();

    // An integer and a text are compared with the field as amounts, so 3 and "0.1" both find their
    // rows.
    EXPECT_TRUE(prices.locate(QStringLiteral("Price"), 3));
    EXPECT_EQ(prices.recNo(), 2);
    EXPECT_TRUE(prices.locate(QStringLiteral("Price"), QStringLiteral("0.1")));
    EXPECT_EQ(prices.recNo(), 1);
    prices.setFilter(QStringLiteral("Price > 0.5"));
    prices.setFiltered(true);
    // Only the price 3 passes: 0.1 is too small, and the text "x" is no amount.
    EXPECT_EQ(prices.recordCount(), 1);

    // A bound amount is stored as the number it is.
    db->exec(QStringLiteral("UPDATE xr_Price SET Rate = :r WHERE id = 2"),
             {{QStringLiteral("r"), Money::fromString(u"1.0762").toVariant()}});
    // typeof shows how SQLite stored the value: a number, neither text nor a count of units.
    const ResultSet stored =
        db->query(QStringLiteral("SELECT typeof(Rate), Rate FROM xr_Price WHERE id = 2"));
    EXPECT_EQ(stored.rows[0][0].toString(), QStringLiteral("real"));
    EXPECT_DOUBLE_EQ(stored.rows[0][1].toDouble(), 1.0762);
}

// Stored times have no zone, so they must come back digit for digit even where the local clock
// skips or repeats an hour.
TEST_F(DataSetTest, WallClockTimesStayDateTimesInEveryZone)
{
    // Switches the process to this zone, as the cases below depend on its clock changes.
    morvane::test::LocalZone berlin("Europe/Berlin");
    // 02:30 on 2024-03-31 does not exist in Berlin (the clocks jump from 02:00 to 03:00); 02:30 on
    // 2024-10-27 exists twice.
    db->exec(QStringLiteral("INSERT INTO xr_Fixture (Code, StartDate) VALUES ('G1', '2024-03-31 02:30:00')"));
    ds.open();
    ASSERT_TRUE(ds.locate(QStringLiteral("Code"), QStringLiteral("G1")));
    Field &start = ds.field(QStringLiteral("StartDate"));
    // The type must stay a date and time, although this local time does not exist, and not fall
    // back to text.
    EXPECT_EQ(start.value().typeId(), QMetaType::QDateTime);
    EXPECT_EQ(start.asDateTime().date(), QDate(2024, 3, 31));
    // Not moved to an hour outside the gap, such as 03:30.
    EXPECT_EQ(start.asDateTime().time(), QTime(2, 30));
    EXPECT_EQ(start.asString(), QStringLiteral("2024-03-31 02:30:00"));
    EXPECT_TRUE(ds.locate(QStringLiteral("StartDate"), QStringLiteral("2024-03-31 02:30:00")));
    // All three times lie in the skipped hour, so the comparison works only on the plain clock
    // readings: 02:00 < 02:30 < 02:45.
    ds.setFilter(QStringLiteral("StartDate > #3/31/2024 02:00# AND StartDate < #3/31/2024 02:45#"));
    ds.setFiltered(true);
    EXPECT_EQ(codes(), QStringList{QStringLiteral("G1")});
    ds.setFiltered(false);

    const struct
    {
        QVariant given;
        const char *stored;
    } cases[] = {
        {QStringLiteral("2024-03-31 02:15:00"), "2024-03-31 02:15:00"},
        {QDateTime(QDate(2024, 10, 27), QTime(2, 30)), "2024-10-27 02:30:00"},
        {QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC), "2024-07-01 12:00:00"},
        {QDate(2024, 3, 31), "2024-03-31 00:00:00"},
    };
    ASSERT_TRUE(ds.locate(QStringLiteral("Code"), QStringLiteral("G1")));
    ds.edit();
    // The clock reading is kept whatever the zone of the given value: 12:00 UTC is stored as
    // 12:00, not as 14:00, the summer time in Berlin.
    for (const auto &c : cases) {
        start.setValue(c.given);
        EXPECT_EQ(start.value().typeId(), QMetaType::QDateTime) << c.stored;
        EXPECT_EQ(start.asString(), QString::fromLatin1(c.stored));
    }
    start.setValue(QStringLiteral("2024-03-31 02:30:00"));
    // Takes the value of the field and binds it for another row, which tests the way from the
    // field back into the database.
    db->exec(QStringLiteral("UPDATE xr_Fixture SET StartDate = :d WHERE Code = 'A1'"),
             {{QStringLiteral("d"), start.value()}});
    // Undoes only the edit of G1 in memory; the update of A1 is already in the table.
    ds.cancel();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT StartDate FROM xr_Fixture WHERE Code = 'A1'")).toString(),
              QStringLiteral("2024-03-31 02:30:00"));
}
