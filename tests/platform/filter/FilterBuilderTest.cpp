/*
 * Runs filter conditions through a FilterBuilder against real databases and compares the ids of
 * the contacts that come back, so the SQL is judged mainly by the rows it selects. Small helpers
 * describe fields and conditions, addFields registers the fields on a builder, and selectIds
 * renders a condition list, binds its parameters and joins the selected ids into one string. The
 * fixture class gives a test its own SQLite file and a clock that reads a date the test may
 * change. Other tests check the exact text, the operators on offer, the saved JSON form and a
 * subset of the cases on PostgreSQL.
 */
#include "FilterBuilder.h"
#include "Connection.h"
#include "PostgresServer.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace morvane::filter;
using O = Operator;

namespace {

// Contacts with tricky names and stamps around a year end, their properties and groups
// (tables in fixture.sql).
const char16_t *const kFixture = uR"(
INSERT INTO xr_Contact VALUES (1, 'Иванов', '2027-01-05 09:30:00', 100, 1, 10, 'первый', '09:00:00');
INSERT INTO xr_Contact VALUES (2, 'Петров', '2027-01-04 23:59:59', 250.5, 0, 10, NULL, '12:30:00');
INSERT INTO xr_Contact VALUES (3, 'O''Brien (x)', '2027-01-03 18:00:00', NULL, 0, 20, '', NULL);
INSERT INTO xr_Contact VALUES (4, '50%_off', '2026-12-28 00:00:00', 0, 1, NULL, 'x', '18:00:00');
INSERT INTO xr_Contact VALUES (5, ''' or 1=1 --', '2026-12-27 12:00:00', 7, NULL, 20, NULL, NULL);
INSERT INTO xr_Contact VALUES (6, '', NULL, 100, 0, NULL, NULL, NULL);
INSERT INTO xr_Contact VALUES (7, NULL, '2027-02-10 00:00:00', -1, 0, 30, NULL, NULL);
INSERT INTO xr_Contact VALUES (8, '50 off', '2027-01-31 23:00:00', 1, 0, 30, NULL, NULL);
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, StringValue) VALUES (1, 10, 'Acme (east)');
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, StringValue) VALUES (2, 10, 'beta)');
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, StringValue) VALUES (4, 10, NULL);
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, StringValue) VALUES (8, 10, 'C:\tmp_1');
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, IntValue) VALUES (1, 11, 5);
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, IntValue) VALUES (2, 11, 7);
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, IntValue) VALUES (3, 11, 9);
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, DateValue) VALUES (1, 12, '2027-01-01 00:00:00');
INSERT INTO xr_ContactInfo (Subj_id, InfoType_id, DateValue) VALUES (3, 12, '2026-06-01 00:00:00');
INSERT INTO xr_ContactInGroup VALUES (1, 100), (3, 100), (5, 200);
INSERT INTO xr_Rights VALUES (1, 9), (2, 9), (6, 9);
)";

// Describes a plain column of xr_Contact. The field's name is the table and column joined by a
// dot, so conditions have to say "xr_Contact.Name" and not just "Name".
Field column(const char16_t *name, Category category)
{
    Field f;
    f.table = u"xr_Contact"_s;
    f.column = QString::fromUtf16(name);
    f.name = f.table + u'.' + f.column;
    f.category = category;
    return f;
}

// Describes a value kept as a row of xr_ContactInfo instead of a contact column. The code is
// wrapped in percent signs to form the name, so "Firm" is addressed as "%Firm%". The type id picks
// the InfoType_id of the rows, and the tag is its negative, -10 for type 10.
Field property(const char16_t *code, qint64 typeId, int dataType, Category category)
{
    Field f;
    f.name = u'%' + QString::fromUtf16(code) + u'%';
    f.column = f.name;
    f.propertyTypeId = typeId;
    f.propertyDataType = dataType;
    f.category = category;
    f.tag = int(-typeId);
    return f;
}

// Describes a field that has no table or column of its own. The key, such as "#group_id#", serves
// as name and column alike, and the SQL has to come from a template set under "[].[#group_id#]".
Field placeholder(const char16_t *key, Category category)
{
    Field f;
    f.name = QString::fromUtf16(key);
    f.column = f.name;
    f.category = category;
    return f;
}

// Ids selected by the rendered conditions, optionally followed by a rights clause.
QString selectIds(morvane::db::Connection &db, FilterBuilder &builder,
                  const std::vector<Condition> &conditions, const QString &after = {})
{
    // Replaces whatever conditions the builder held, so one builder can serve a whole list of
    // cases without one case leaking into the next.
    builder.conditions = conditions;
    const SqlCondition sql = builder.render();
    // The values travel beside the text under the names the builder gave them. They are copied one
    // by one into the parameter type that the connection's query takes.
    morvane::db::Params params;
    for (auto it = sql.params.begin(); it != sql.params.end(); ++it)
        params.insert(it.key(), it.value());
    // The brackets keep an "or" inside the filter from escaping the clause in `after`, since AND
    // binds tighter than OR. They also mean that the list must hold at least one condition: an
    // empty one renders to empty text, and "WHERE ()" is a syntax error. ORDER BY makes the joined
    // ids comparable with a fixed string.
    const auto rows = db.query(
        u"SELECT id FROM xr_Contact WHERE ("_s + sql.text + u')' + after + u" ORDER BY id"_s, params);
    QStringList ids;
    for (const auto &row : rows.rows)
        ids << row[0].toString();
    return ids.join(u',');
}

// The fields of the fixture's contacts; the clock reads `today`.
void addFields(FilterBuilder &builder, const QDate &today)
{
    // The lambda keeps a reference to the caller's date, not a copy. A test can therefore move the
    // clock by assigning to that variable, but the variable has to live as long as the builder may
    // ask for the time; a temporary passed here would dangle.
    builder.setClock([&today] { return QDateTime(today, QTime(15, 0)); });
    // The subject is looked up from the contact's key and its property table, and the result is
    // dereferenced unchecked, so this pair has to stay among the known ones.
    builder.setSubject(*knownSubject(u"xr_Contact.id"_s, u"xr_ContactInfo"_s));
    builder.addField(column(u"Name", Category::Text));
    builder.addField(column(u"Note", Category::Memo));
    builder.addField(column(u"Amount", Category::Number));
    builder.addField(column(u"CreateDate", Category::DateTime));
    builder.addField(column(u"CallTime", Category::Time));
    builder.addField(column(u"isWorker", Category::Boolean));
    builder.addField(column(u"Company_id", Category::Lookup));
    builder.addField(property(u"Firm", 10, 1, Category::Text));
    builder.addField(property(u"Size", 11, 2, Category::Number));
    builder.addField(property(u"Since", 12, 4, Category::Date));
    builder.addField(placeholder(u"#group_id#", Category::ExtLookup));
    // #SIGN# and #VALUE# are replaced at rendering by the comparison sign and the parameter: equal
    // to 100 becomes "Group_id = :flt1" when it is the first value. The two blank entries are the
    // forms for empty and not empty, which this placeholder therefore does not offer.
    builder.setTemplate(
        u"[].[#group_id#]"_s,
        {u"xr_Contact.id in (Select Contact_id From xr_ContactInGroup where Group_id #SIGN# #VALUE#)"_s,
         {},
         {}});
}

// Owns the database and the builder of one test. GoogleTest builds a new object for each test, so
// conditions, templates or a date changed in one test do not reach another.
class FilterBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The counter is static because the fixture object is new for each test. It gives the
        // files different names, filter1.db, filter2.db and so on, so the rows inserted below
        // never meet the same primary keys from an earlier test of the run.
        static int n = 0;
        db = std::make_unique<morvane::db::Connection>(u"Provider=SQLite;Data Source="_s +
                                                       morvane::test::scratchDir() + u"/filter"_s +
                                                       QString::number(++n) + u".db"_s);
        db->execScript(QString::fromUtf16(kFixture));
        addFields(builder, today);
    }

    // Runs the conditions with the fixture's own connection and builder. What a test changed on
    // the builder beforehand, such as a template or the date, is in effect here; the builder's
    // previous conditions are lost.
    QString select(const std::vector<Condition> &conditions, const QString &after = {})
    {
        return selectIds(*db, builder, conditions, after);
    }

    std::unique_ptr<morvane::db::Connection> db;
    FilterBuilder builder;
    QDate today{2027, 1, 5}; // a Tuesday: last week runs from 28 December to 3 January
};

// Builds one condition. The join says how it is tied to the condition before it, so on the first
// of a list it does not show in the SQL. Neighbours that share a higher level are bracketed
// together: a at level 0, then b and c at level 1 with "and" and "or", reads a and (b or c).
Condition cond(const char16_t *field, Operator op, QVariantList values = {}, Join join = Join::And,
               int level = 0)
{
    return Condition{QString::fromUtf16(field), op, std::move(values), join, level};
}

// Builds a stamp in UTC. QDateTime compares instants, so an expected value in local time would
// differ from the UTC values of DateVariables wherever the machine's zone is not UTC.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC);
}

// One row of a test table: a label for the failure message, the conditions, and the ids expected
// in ascending order, joined by commas without spaces. An empty string expects no rows.
struct Case
{
    const char *what;
    std::vector<Condition> conditions;
    const char *ids;
};

// Goes through the field categories and operators, then through joins, nesting and the template,
// with today at 5 January 2027. The stored stamps lie close to day, week and month limits, so a
// bound that is off by a second or a day changes the list of ids.
TEST_F(FilterBuilderTest, EachCategorySelectsItsRows)
{
    const QString n = u"xr_Contact.Name"_s, amount = u"xr_Contact.Amount"_s;
    // NULL columns drop out of negative tests: "not in 100, 0" on Amount leaves out contact 3, and
    // "not equal 10" on Company_id leaves out 4 and 6. The letter in "not contain" is Cyrillic, so
    // the Latin o of "50%_off" does not count. "Last 7 days" ends yesterday: contact 1, stamped
    // today, is not expected, and neither is contact 4 at midnight on 28 December. "Not equal"
    // through the template turns the sign inside the sub-query, so it finds contact 5 in group 200
    // but none of the contacts that have no group.
    const std::vector<Case> cases = {
        {"contains ignores Cyrillic case", {cond(u"xr_Contact.Name", O::Contains, {u"ИВАН"_s})}, "1"},
        {"begins with", {cond(u"xr_Contact.Name", O::BeginsWith, {u"пет"_s})}, "2"},
        {"ends with", {cond(u"xr_Contact.Name", O::EndsWith, {u"ОВ"_s})}, "1,2"},
        {"not contain (Cyrillic о only)", {cond(u"xr_Contact.Name", O::NotContain, {u"о"_s})}, "3,4,5,6,8"},
        {"equal ignores case", {cond(u"xr_Contact.Name", O::Equal, {u"иванов"_s})}, "1"},
        {"not equal", {cond(u"xr_Contact.Name", O::NotEqual, {u"Иванов"_s})}, "2,3,4,5,6,8"},
        {"text empty is null or blank", {cond(u"xr_Contact.Name", O::Empty)}, "6,7"},
        {"text not empty", {cond(u"xr_Contact.Note", O::NotEmpty)}, "1,4"},
        {"text between", {cond(u"xr_Contact.Name", O::Between, {u"A"_s, u"P"_s})}, "3"},
        {"text in", {cond(u"xr_Contact.Name", O::In, {u"петров"_s, u"50 OFF"_s})}, "2,8"},
        {"text more", {cond(u"xr_Contact.Name", O::More, {u"П"_s})}, "2"},
        {"memo contains", {cond(u"xr_Contact.Note", O::Contains, {u"ПЕРВ"_s})}, "1"},
        {"number equal", {cond(u"xr_Contact.Amount", O::Equal, {100})}, "1,6"},
        {"number between", {cond(u"xr_Contact.Amount", O::Between, {0, 7})}, "4,5,8"},
        {"number less or equal", {cond(u"xr_Contact.Amount", O::LessOrEqual, {0.5})}, "4,7"},
        {"number in", {cond(u"xr_Contact.Amount", O::In, {250.5, -1})}, "2,7"},
        {"number not in", {cond(u"xr_Contact.Amount", O::NotIn, {100, 0})}, "2,5,7,8"},
        {"number empty", {cond(u"xr_Contact.Amount", O::Empty)}, "3"},
        {"empty in list", {cond(u"xr_Contact.Amount", O::In, {})}, ""},
        {"boolean true", {cond(u"xr_Contact.isWorker", O::Equal, {true})}, "1,4"},
        {"boolean false", {cond(u"xr_Contact.isWorker", O::Equal, {false})}, "2,3,6,7,8"},
        {"boolean empty", {cond(u"xr_Contact.isWorker", O::Empty)}, "5"},
        {"lookup not equal", {cond(u"xr_Contact.Company_id", O::NotEqual, {10})}, "3,5,7,8"},
        {"lookup not empty", {cond(u"xr_Contact.Company_id", O::NotEmpty)}, "1,2,3,5,7,8"},
        {"time after", {cond(u"xr_Contact.CallTime", O::MoreOrEqual, {QTime(12, 30)})}, "2,4"},
        {"time in", {cond(u"xr_Contact.CallTime", O::In, {QTime(9, 0), QTime(18, 0)})}, "1,4"},
        {"date-time on", {cond(u"xr_Contact.CreateDate", O::Equal, {at(2026, 12, 28)})}, "4"},
        {"on date takes the whole day",
         {cond(u"xr_Contact.CreateDate", O::OnDate, {QDate(2027, 1, 4)})},
         "2"},
        {"on or after", {cond(u"xr_Contact.CreateDate", O::MoreOrEqual, {at(2027, 1, 5)})}, "1,7,8"},
        {"date empty", {cond(u"xr_Contact.CreateDate", O::Empty)}, "6"},
        {"today", {cond(u"xr_Contact.CreateDate", O::Today)}, "1"},
        {"yesterday", {cond(u"xr_Contact.CreateDate", O::Yesterday)}, "2"},
        {"last week across the year end", {cond(u"xr_Contact.CreateDate", O::LastWeek)}, "3,4"},
        {"this week", {cond(u"xr_Contact.CreateDate", O::ThisWeek)}, "1,2"},
        {"last 7 days", {cond(u"xr_Contact.CreateDate", O::Last7Days)}, "2,3"},
        {"this month", {cond(u"xr_Contact.CreateDate", O::ThisMonth)}, "1,2,3,8"},
        {"last month", {cond(u"xr_Contact.CreateDate", O::LastMonth)}, "4,5"},
        {"next month", {cond(u"xr_Contact.CreateDate", O::NextMonth)}, "7"},
        {"and",
         {cond(u"xr_Contact.Amount", O::Equal, {100}), cond(u"xr_Contact.isWorker", O::Equal, {true})},
         "1"},
        {"or",
         {cond(u"xr_Contact.Amount", O::Equal, {7}),
          cond(u"xr_Contact.Name", O::Contains, {u"петр"_s}, Join::Or)},
         "2,5"},
        {"nested group: a and (b or c)",
         {cond(u"xr_Contact.isWorker", O::Equal, {false}),
          cond(u"xr_Contact.Company_id", O::Equal, {10}, Join::And, 1),
          cond(u"xr_Contact.Company_id", O::Equal, {30}, Join::Or, 1)},
         "2,7,8"},
        {"nested group: (a or b) and c",
         {cond(u"xr_Contact.Company_id", O::Equal, {10}, Join::And, 1),
          cond(u"xr_Contact.Company_id", O::Equal, {20}, Join::Or, 1),
          cond(u"xr_Contact.Amount", O::More, {50})},
         "1,2"},
        {"placeholder template", {cond(u"#group_id#", O::Equal, {100})}, "1,3"},
        {"placeholder template not equal", {cond(u"#group_id#", O::NotEqual, {100})}, "5"},
    };
    // EXPECT does not stop at a failure, so one run reports all the cases that differ, and the
    // label tells which entry of the table it was.
    for (const Case &c : cases)
        EXPECT_EQ(select(c.conditions), QString::fromLatin1(c.ids)) << c.what;
}

// Checks that relative dates are worked out from the clock at the time of rendering, and that
// month and week arithmetic carries over into another year.
TEST_F(FilterBuilderTest, DateVariablesFollowTheClock)
{
    // Assigning to the member is enough, because the builder's clock holds a reference to it. The
    // builder needs no new set-up.
    today = QDate(2026, 12, 15); // December: next month is January of the next year
    EXPECT_EQ(select({cond(u"xr_Contact.CreateDate", O::NextMonth)}), u"1,2,3,8"_s);
    // 15 December 2026 is a Tuesday, so next week starts on Monday the 21st. Contact 5, at noon on
    // Sunday the 27th, is in; contact 4, at midnight on the 28th, is just outside.
    EXPECT_EQ(select({cond(u"xr_Contact.CreateDate", O::NextWeek)}), u"5"_s); // 21..27 December
    // Weeks start on Monday. With Sunday counted as a first day, this date would open a new week
    // and the bounds below would be seven days later or start on a Sunday.
    const DateVariables v = DateVariables::at(QDate(2027, 1, 3));             // a Sunday belongs to its week
    EXPECT_EQ(v.thisWeek1, at(2026, 12, 28));
    // This bound is the last second of the week, 23:59:59, and not the midnight that follows it.
    // The stored stamps have whole seconds, so nothing falls between the two.
    EXPECT_EQ(v.lastWeekEnd, QDateTime(QDate(2026, 12, 27), QTime(23, 59, 59), Qt::UTC));
    // Here the bound is the day after the week: next week runs from 4 to 10 January, and this is
    // midnight on the 11th. It has to be used as an exclusive limit.
    EXPECT_EQ(v.nextWeek8, at(2027, 1, 11));
    EXPECT_EQ(v.lastMonth1, at(2026, 12, 1));
}

// Values that hold quotes, brackets, comment marks or LIKE wildcards must be compared as plain
// text. Several contacts carry such names themselves, so a literal match is shown by finding the
// right row and not just by getting no error.
TEST_F(FilterBuilderTest, HostileValuesStayLiteral)
{
    // The wildcard cases are chosen so that a pattern taken as such would find more. "50_" as a
    // pattern would match both "50%_off" and "50 off", yet no name begins with those three
    // characters. "%off" would match the same two, though "50%_off" really ends in "_off". In
    // "c:\_" a live underscore would match the t of "C:\tmp_1", so an empty result shows that it
    // stands for itself.
    const std::vector<Case> cases = {
        {"quote and bracket", {cond(u"xr_Contact.Name", O::Equal, {u"O'Brien (x)"_s})}, "3"},
        {"percent and underscore", {cond(u"xr_Contact.Name", O::Contains, {u"50%_"_s})}, "4"},
        {"underscore is no wildcard", {cond(u"xr_Contact.Name", O::BeginsWith, {u"50_"_s})}, ""},
        {"percent is no wildcard", {cond(u"xr_Contact.Name", O::EndsWith, {u"%off"_s})}, ""},
        {"escaped wildcards match themselves", {cond(u"xr_Contact.Name", O::EndsWith, {u"%_off"_s})}, "4"},
        {"injection text", {cond(u"xr_Contact.Name", O::Equal, {u"' or 1=1 --"_s})}, "5"},
        {"injection in a list", {cond(u"xr_Contact.Name", O::In, {u"') or (1=1"_s})}, ""},
        {"closing bracket in a pattern", {cond(u"xr_Contact.Name", O::Contains, {u"x)"_s})}, "3"},
        {"backslash", {cond(u"%Firm%", O::Contains, {u"c:\\TMP_"_s})}, "8"},
        {"backslash is no escape", {cond(u"%Firm%", O::Contains, {u"c:\\_"_s})}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(select(c.conditions), QString::fromLatin1(c.ids)) << c.what;

    // A rights clause after the bracketed filter still limits an "or" and a hostile value.
    const QString rights = u" AND xr_Contact.id IN (SELECT Contact_id FROM xr_Rights WHERE User_id = 9)"_s;
    // The filter alone selects contact 5 by name and 1, 2, 5, 6 and 8 by amount; user 9 has rights
    // to 1, 2 and 6. Without the brackets in selectIds the rights would limit just the amount
    // half, and contact 5 would come through by its name.
    EXPECT_EQ(select({cond(u"xr_Contact.Name", O::Contains, {u"' or 1=1 --"_s}),
                      cond(u"xr_Contact.Amount", O::More, {0}, Join::Or)},
                     rights),
              u"1,2,6"_s);
}

// A property is a row of xr_ContactInfo and not a column, so its condition is answered by looking
// up the contact's id in a sub-query on that table. The cases fix what happens to contacts that
// have no such row, or one with a NULL value.
TEST_F(FilterBuilderTest, PropertyConditionsAreSubQueries)
{
    // "Not in 5, 9" gives contact 2 alone: contacts without a Size row are not counted as
    // different. "Empty" includes them, and also contact 4, which has a Firm row whose value is
    // NULL. The case with two properties needs a sub-query for each, because a single row carries
    // one InfoType_id and could not meet both conditions. "More than b" includes "C:\tmp_1"
    // because case is ignored.
    const std::vector<Case> cases = {
        {"text with a closing bracket", {cond(u"%Firm%", O::Equal, {u"BETA)"_s})}, "2"},
        {"text contains a bracket", {cond(u"%Firm%", O::Contains, {u")"_s})}, "1,2"},
        {"text more", {cond(u"%Firm%", O::More, {u"b"_s})}, "2,8"},
        {"in on an integer property", {cond(u"%Size%", O::In, {5, 9})}, "1,3"},
        {"not in on an integer property", {cond(u"%Size%", O::NotIn, {5, 9})}, "2"},
        {"date on or after", {cond(u"%Since%", O::MoreOrEqual, {QDate(2027, 1, 1)})}, "1"},
        {"date between", {cond(u"%Since%", O::Between, {QDate(2026, 1, 1), QDate(2026, 12, 31)})}, "3"},
        {"empty: no value of the type", {cond(u"%Firm%", O::Empty)}, "3,4,5,6,7"},
        {"not empty", {cond(u"%Firm%", O::NotEmpty)}, "1,2,8"},
        {"two properties", {cond(u"%Size%", O::More, {4}), cond(u"%Since%", O::NotEmpty)}, "1,3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(select(c.conditions), QString::fromLatin1(c.ids)) << c.what;
}

// Pins the exact SQL, which the tests that compare rows cannot see. A change to brackets, spacing
// or parameter numbering fails here even if the selected rows stay the same.
TEST_F(FilterBuilderTest, RenderedTextAndParameters)
{
    builder.conditions = {cond(u"%Size%", O::In, {5, 9}), cond(u"#group_id#", O::Equal, {100}, Join::Or)};
    // Numbers follow the order in which values are bound, not their place in the text. The list
    // values 5 and 9 take flt1 and flt2, then the type id takes flt3 although it is written first.
    // Numbering runs on into the next condition, so the group value is flt4 and names stay unique
    // within one statement.
    const SqlCondition sql = builder.render();
    EXPECT_EQ(sql.text,
              u"(xr_Contact.id in (Select Subj_id from xr_ContactInfo where (InfoType_id = :flt3) and "
              u"(IntValue IN (:flt1, :flt2)))) or (xr_Contact.id in (Select Contact_id From "
              u"xr_ContactInGroup where Group_id = :flt4))"_s);
    // The map's keys have no colon; it appears in the SQL text alone.
    EXPECT_EQ(sql.params.value(u"flt1"_s), QVariant(5));
    EXPECT_EQ(sql.params.value(u"flt3"_s), QVariant(qint64(11)));
    EXPECT_EQ(sql.params.value(u"flt4"_s), QVariant(100));
    // No conditions give empty text and not a condition that is true for all rows. A caller has to
    // leave out its WHERE or AND in that case.
    builder.conditions.clear();
    EXPECT_EQ(builder.render().text, QString());
}

// The operators offered for a field depend on its category and, for placeholders, on the template:
// empty and not empty are offered when the template has text for them.
TEST_F(FilterBuilderTest, OperatorsOfPlaceholdersWithoutEmptyForms)
{
    // Joins the operator names in the order the builder offers them, so the comparisons below
    // check order as well as content. The looked-up field is dereferenced, so the name must be
    // registered.
    const auto ops = [this](const char16_t *name) {
        QStringList names;
        for (Operator op : builder.operatorsFor(*builder.field(QString::fromUtf16(name))))
            names << operatorName(op);
        return names.join(u' ');
    };
    builder.addField(placeholder(u"#source_id#", Category::Lookup));
    // A form that holds a single space counts as absent, just like the null strings of the
    // #group_id# template.
    builder.setTemplate(u"[].[#source_id#]"_s, {u"x #SIGN# #VALUE#"_s, u" "_s, u" "_s});
    EXPECT_EQ(ops(u"#source_id#"), u"equal notEqual in notIn"_s);
    // Setting a template again under the same key replaces the earlier one, and the offered
    // operators follow at once.
    builder.setTemplate(u"[].[#source_id#]"_s, {u"x #SIGN# #VALUE#"_s, u"a is null"_s, u"a is not null"_s});
    EXPECT_EQ(ops(u"#source_id#"), u"equal notEqual in notIn empty notEmpty"_s);
    EXPECT_EQ(ops(u"#group_id#"), u"equal notEqual"_s);
    EXPECT_EQ(ops(u"xr_Contact.isWorker"), u"equal empty notEmpty"_s);

    // Conditions can be assigned without passing through the offered list, so rendering checks
    // again. It throws instead of dropping the condition, which would silently widen the
    // selection.
    builder.conditions = {cond(u"#group_id#", O::Empty)};
    EXPECT_THROW(builder.render(), FilterError);
}

// Checks that saving and loading keep values of the various types, and that a load which fails at
// any point leaves the conditions already held as they were.
TEST_F(FilterBuilderTest, SavedSetsRoundTripAndDamagedOnesChangeNothing)
{
    // The list mixes JSON strings, numbers and booleans with dates, times and a condition that has
    // no values. The same operator and level mean nothing without the field's category: 250.5 and
    // 1e300 are valid amounts, while the loader refuses 1e300 as a lookup id further down.
    builder.conditions = {
        cond(u"xr_Contact.Name", O::Contains, {u"Ив'ан"_s}),
        cond(u"xr_Contact.CreateDate", O::Between, {at(2027, 1, 1, 8, 30), at(2027, 1, 2)}, Join::Or, 1),
        cond(u"xr_Contact.CreateDate", O::OnDate, {QDate(2027, 1, 4)}, Join::And, 1),
        cond(u"xr_Contact.CallTime", O::Equal, {QTime(9, 0)}),
        cond(u"xr_Contact.isWorker", O::Equal, {true}),
        cond(u"%Size%", O::In, {5, 9}),
        cond(u"xr_Contact.Amount", O::Equal, {250.5}),
        cond(u"xr_Contact.Amount", O::Equal, {1e300}),
        cond(u"xr_Contact.CreateDate", O::LastWeek)};
    const QByteArray saved = builder.save();
    const QString before = builder.render().text;
    // The copy brings the registered fields, subject and templates along, which load needs to
    // check names and operators. Its conditions are cleared so that the comparison below cannot
    // succeed on copied ones.
    FilterBuilder other = builder;
    other.conditions.clear();
    // ASSERT ends the test here, since comparing the output after a failed load would say nothing.
    ASSERT_TRUE(other.load(saved));
    EXPECT_EQ(other.save(), saved);
    EXPECT_EQ(other.render().text, before);

    // Clearing and loading happened on the copy, so this builder still holds its nine conditions.
    // Their saved form is the yardstick for "unchanged" in the loop.
    const QByteArray kept = builder.save();
    // Most entries are well-formed JSON with a single wrong part, so each reaches the check it is
    // named after. Values are tested against the field's category: "1 or 1=1" is text where a
    // number belongs, 1.5 and 1e300 are numbers but no ids, and "between" with one value lacks its
    // upper bound.
    const std::vector<std::pair<const char *, QByteArray>> damaged = {
        {"not json", "{\"version\":1,"},
        {"other version", R"({"version":2,"conditions":[]})"},
        {"unknown field",
         R"({"version":1,"conditions":[{"field":"xr_Contact.Passwd","operator":"equal","values":["a"],"join":"and","level":0}]})"},
        {"unknown operator",
         R"({"version":1,"conditions":[{"field":"xr_Contact.Name","operator":"like","values":["a"],"join":"and","level":0}]})"},
        {"operator not offered",
         R"({"version":1,"conditions":[{"field":"#group_id#","operator":"empty","values":[],"join":"and","level":0}]})"},
        {"number where text",
         R"({"version":1,"conditions":[{"field":"xr_Contact.Name","operator":"equal","values":[1],"join":"and","level":0}]})"},
        {"text where number",
         R"({"version":1,"conditions":[{"field":"xr_Contact.Amount","operator":"equal","values":["1 or 1=1"],"join":"and","level":0}]})"},
        {"bad date",
         R"({"version":1,"conditions":[{"field":"%Since%","operator":"equal","values":["2027-13-01"],"join":"and","level":0}]})"},
        {"fraction as lookup id",
         R"({"version":1,"conditions":[{"field":"xr_Contact.Company_id","operator":"equal","values":[1.5],"join":"and","level":0}]})"},
        {"lookup id beyond any integer",
         R"({"version":1,"conditions":[{"field":"xr_Contact.Company_id","operator":"equal","values":[1e300],"join":"and","level":0}]})"},
        {"missing value",
         R"({"version":1,"conditions":[{"field":"xr_Contact.Name","operator":"between","values":["a"],"join":"and","level":0}]})"},
        {"bad join",
         R"({"version":1,"conditions":[{"field":"xr_Contact.Name","operator":"equal","values":["a"],"join":"xor","level":0}]})"},
    };
    // The same builder takes all the damaged inputs in turn. Comparing its saved form after each
    // one shows which input had an effect, and a refusal must also give a reason.
    for (const auto &[what, bytes] : damaged) {
        QString reason;
        EXPECT_FALSE(builder.load(bytes, &reason)) << what;
        EXPECT_FALSE(reason.isEmpty()) << what;
        EXPECT_EQ(builder.save(), kept) << what;
    }
}

// Table and column names stand in the SQL text itself, where parameters cannot replace them, so
// they are checked when a field or subject is introduced and not when it is rendered.
TEST(FilterFields, ColumnsMustBePlainIdentifiers)
{
    FilterBuilder builder;
    Field f = column(u"Name", Category::Text);
    f.column = u"Name; drop table x"_s;
    EXPECT_THROW(builder.addField(f), FilterError);
    EXPECT_FALSE(knownSubject(u"xr_Contact.id"_s, u"xr_ContactInfo; --"_s));
    // The lookup ignores case but returns the spelling it knows, so the names that reach the SQL
    // are the builder's own and not the caller's.
    EXPECT_EQ(knownSubject(u"XR_COMPANY.ID"_s, u"xr_companyinfo"_s)->infoTable, u"xr_CompanyInfo"_s);
}

// The same conditions on the multi-user engine, with its column types.
TEST(FilterOnPostgres, ConditionsSelectTheSameRows)
{
    // Declared before the connection, so it is destroyed after it: the connection closes while the
    // server is still there.
    morvane::test::PostgresServer server;
    // GTEST_SKIP returns from the test, so a machine where the server cannot be started reports a
    // skipped test and not a failed one.
    if (!server.problem().isEmpty())
        GTEST_SKIP() << server.problem().toStdString();
    morvane::db::Connection db(server.connectionString());
    // The extension comes first because the table definitions use its type. Name and StringValue
    // are citext, which compares without regard to case, as the "equal ignores case" entry
    // expects. The same inserts as on SQLite follow the tables in one script.
    db.execScript(uR"(
CREATE EXTENSION IF NOT EXISTS citext;
CREATE TABLE xr_Contact (id integer PRIMARY KEY, Name citext, CreateDate timestamp(0) without time zone,
  Amount numeric(18,4), isWorker integer, Company_id integer, Note text, CallTime time(0));
CREATE TABLE xr_ContactInfo (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, Subj_id integer,
  InfoType_id integer, StringValue citext, IntValue integer, FloatValue double precision,
  DateValue timestamp(0) without time zone, DictValue_id integer);
CREATE TABLE xr_ContactInGroup (Contact_id integer, Group_id integer);
CREATE TABLE xr_Rights (Contact_id integer, User_id integer);
)"_s + QString::fromUtf16(kFixture));
    FilterBuilder builder;
    const QDate today(2027, 1, 5);
    // The date has to be a named variable: the builder's clock refers to it each time a relative
    // date such as LastWeek is rendered below.
    addFields(builder, today);
    // The expected ids are the same as for the matching conditions on SQLite. When a result
    // changes on purpose, both tables have to change together.
    const std::vector<Case> cases = {
        {"contains ignores Cyrillic case", {cond(u"xr_Contact.Name", O::Contains, {u"ИВАН"_s})}, "1"},
        {"equal ignores case", {cond(u"xr_Contact.Name", O::Equal, {u"иванов"_s})}, "1"},
        {"text in", {cond(u"xr_Contact.Name", O::In, {u"петров"_s, u"50 OFF"_s})}, "2,8"},
        {"escaped wildcards", {cond(u"xr_Contact.Name", O::EndsWith, {u"%_off"_s})}, "4"},
        {"underscore is no wildcard", {cond(u"xr_Contact.Name", O::BeginsWith, {u"50_"_s})}, ""},
        {"backslash", {cond(u"%Firm%", O::Contains, {u"c:\\TMP_"_s})}, "8"},
        {"backslash is no escape", {cond(u"%Firm%", O::Contains, {u"c:\\_"_s})}, ""},
        {"injection text", {cond(u"xr_Contact.Name", O::Equal, {u"' or 1=1 --"_s})}, "5"},
        {"text empty", {cond(u"xr_Contact.Name", O::Empty)}, "6,7"},
        {"number between", {cond(u"xr_Contact.Amount", O::Between, {0, 7})}, "4,5,8"},
        {"number in", {cond(u"xr_Contact.Amount", O::In, {250.5, -1})}, "2,7"},
        {"boolean true", {cond(u"xr_Contact.isWorker", O::Equal, {true})}, "1,4"},
        {"time in", {cond(u"xr_Contact.CallTime", O::In, {QTime(9, 0), QTime(18, 0)})}, "1,4"},
        {"on date", {cond(u"xr_Contact.CreateDate", O::OnDate, {QDate(2027, 1, 4)})}, "2"},
        {"last week across the year end", {cond(u"xr_Contact.CreateDate", O::LastWeek)}, "3,4"},
        {"next month", {cond(u"xr_Contact.CreateDate", O::NextMonth)}, "7"},
        {"property text with a bracket", {cond(u"%Firm%", O::Equal, {u"BETA)"_s})}, "2"},
        {"property in", {cond(u"%Size%", O::In, {5, 9})}, "1,3"},
        {"property date", {cond(u"%Since%", O::MoreOrEqual, {QDate(2027, 1, 1)})}, "1"},
        {"property empty", {cond(u"%Firm%", O::Empty)}, "3,4,5,6,7"},
        {"placeholder", {cond(u"#group_id#", O::Equal, {100})}, "1,3"},
        {"nested",
         {cond(u"xr_Contact.isWorker", O::Equal, {false}),
          cond(u"xr_Contact.Company_id", O::Equal, {10}, Join::And, 1),
          cond(u"xr_Contact.Company_id", O::Equal, {30}, Join::Or, 1)},
         "2,7,8"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectIds(db, builder, c.conditions), QString::fromLatin1(c.ids)) << c.what;
}

} // namespace
