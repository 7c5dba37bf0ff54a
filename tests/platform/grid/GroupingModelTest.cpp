/*
 * Checks two models that arrange the rows of a flat dataset: one sorts and groups them, the other
 * hangs them under parents named by a field. Each test fills a table, puts a DataSetModel over the
 * dataset and the tested model over that, then compares the resulting order or tree, often after
 * editing the dataset to see the change come through. Source rows are counted from 0 in dataset
 * order, while the expected trees show ids.
 */
#include "GroupingModel.h"
#include "GridFixture.h"
#include "TreeListModel.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace morvane;
using namespace morvane::grid;
using namespace Qt::StringLiterals;

namespace {

QStringList column(const GroupingModel &m, const QModelIndex &parent, int col)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r)
        out << m.index(r, col, parent).data().toString();
    return out;
}

} // namespace

TEST(GroupingModelTest, SortsTextByCollationIgnoringCaseWithNullsFirst)
{
    fixture::ItemTable t(
        QStringLiteral("(1, 'в', 3, 1.5), (2, 'Б', 1, NULL), (3, NULL, 2, 0.5), (4, 'а', 10, 2.5), "
                       "(5, 'ё', 4, 3), (6, 'Е', 5, 3)"));
    db::DataSetModel source(&t.ds);
    GroupingModel m(&source);
    // The tester listens to the model's signals and checks its structure at each change, aborting
    // on the first inconsistency, so it must exist before the model is sorted, grouped or fed with
    // edits.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(column(m, {}, 0), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                             QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}));
    m.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(column(m, {}, 1), (QStringList{QString(), QStringLiteral("а"), QStringLiteral("Б"),
                                             QStringLiteral("в"), QStringLiteral("Е"), QStringLiteral("ё")}));
    m.sort(1, Qt::DescendingOrder); // nulls last
    EXPECT_EQ(column(m, {}, 1), (QStringList{QStringLiteral("ё"), QStringLiteral("Е"), QStringLiteral("в"),
                                             QStringLiteral("Б"), QStringLiteral("а"), QString()}));
    m.sort(2, Qt::DescendingOrder); // numbers by value, not as text
    EXPECT_EQ(column(m, {}, 2).first(), QStringLiteral("10"));
    EXPECT_EQ(column(m, {}, 2).last(), QStringLiteral("1"));
    // Column -1 drops the sorting and brings back the dataset's order.
    m.sort(-1);
    EXPECT_EQ(m.sourceRowsInOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// The grid sorts and groups texts as the database orders them: Cyrillic before Latin, case
// ignored, е and ё apart but next to each other.
TEST(GroupingModelTest, SortsAndGroupsAsTheDatabaseOrders)
{
    fixture::ItemTable t(QStringLiteral("(1, 'Ёлка', 0, 0), (2, 'ель', 0, 0), (3, 'apple', 0, 0), "
                                        "(4, 'Ежик', 0, 0), (5, 'ёж', 0, 0), (6, 'Арбуз', 0, 0), "
                                        "(7, 'елка', 0, 0), (8, 'ЁЖ', 0, 0), (9, 'Apple', 0, 0), "
                                        "(10, 'banana', 0, 0), (11, 'Яблоко', 0, 0), (12, 'ЕЛЬ', 0, 0)"));
    const auto ids = [&t](const char *sql) {
        QStringList out;
        for (const db::Row &row : t.db->query(QString::fromUtf8(sql)).rows)
            out << row[0].toString();
        return out;
    };
    // Case and the difference between е and ё count only when the texts are otherwise equal or not
    // at all. So ёж (5) and ЁЖ (8) come before Ежик (4), being shorter with the same letters, and
    // елка (7) comes before Ёлка (1), where only е against ё decides. Texts that differ in case
    // alone, such as 2 and 12, follow their ids.
    const QStringList sorted = {u"6"_s, u"5"_s,  u"8"_s,  u"4"_s, u"7"_s, u"1"_s,
                                u"2"_s, u"12"_s, u"11"_s, u"3"_s, u"9"_s, u"10"_s};
    // The twelve rows fall into nine groups, because the pairs 5 and 8, 2 and 12, 3 and 9 differ
    // only in case. Each group is named by its smallest id.
    const QStringList groups = {u"6"_s, u"5"_s, u"4"_s, u"7"_s, u"1"_s, u"2"_s, u"11"_s, u"3"_s, u"10"_s};
    EXPECT_EQ(ids("SELECT id FROM xr_Item ORDER BY Name, id"), sorted);
    EXPECT_EQ(ids("SELECT min(id) FROM xr_Item GROUP BY Name ORDER BY Name"), groups);

    db::DataSetModel source(&t.ds);
    GroupingModel m(&source);
    m.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(column(m, {}, 0), sorted);
    // With the sorting dropped, the order of the groups must come from the grouping itself.
    m.sort(-1);
    m.setGroupFields({QStringLiteral("Name")});
    QStringList firstOfGroup;
    // Rows inside a group keep the dataset's order, which is by id, so the first child has the
    // group's smallest id, the same value that min(id) gives in the query.
    for (int r = 0; r < m.rowCount(); ++r)
        firstOfGroup << m.index(0, 0, m.index(r, 0)).data().toString();
    EXPECT_EQ(firstOfGroup, groups);
}

TEST(GroupingModelTest, EqualTextsKeepTheirOrderBothWays)
{
    fixture::ItemTable t(QStringLiteral("(1, 'b', 0, 0), (2, 'A', 0, 0), (3, 'a', 0, 0), (4, 'B', 0, 0)"));
    db::DataSetModel source(&t.ds);
    GroupingModel m(&source);
    m.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(column(m, {}, 0), (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1"),
                                             QStringLiteral("4")}));
    // Descending reverses the groups of equal texts but not the rows within them: b and B stay as
    // 1, 4. Simply reading the ascending list backwards would give 4, 1, 3, 2.
    m.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(column(m, {}, 0), (QStringList{QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("2"),
                                             QStringLiteral("3")}));
}

TEST(GroupingModelTest, GroupRowsStandForTheirRowsAndFollowChanges)
{
    fixture::ItemTable t(
        QStringLiteral("(5, 'x', 1, 1), (6, 'Y', 2, 2), (7, 'X', 3, 3), (8, 'y', 4, 4), (9, 'x', 5, 5)"));
    db::DataSetModel source(&t.ds);
    GroupingModel m(&source);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setGroupFields({QStringLiteral("Name")});
    ASSERT_EQ(m.rowCount(), 2); // x/X and Y/y fall together
    const QModelIndex x = m.index(0, 0);
    EXPECT_TRUE(m.isGroupRow(x));
    // A group row has no row of its own in the dataset, hence -1; the rows it stands for are asked
    // for separately. Ids 5, 7 and 9 are source rows 0, 2 and 4.
    EXPECT_EQ(m.sourceRow(x), -1);
    EXPECT_TRUE(x.data().toString().startsWith(QStringLiteral("Name: ")));
    EXPECT_EQ(m.sourceRowsUnder(x), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(m.rowCount(x), 3);
    EXPECT_EQ(m.index(1, 2, x).data().toString(), QStringLiteral("3"));
    // The child is taken from column 2, yet its parent must be the group's index in column 0, as
    // Qt's item models expect.
    EXPECT_EQ(m.parent(m.index(1, 2, x)), x);
    EXPECT_EQ(m.indexOfSourceRow(2).parent(), x);

    // Descending on the grouped column turns the groups round.
    m.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(m.sourceRowsUnder(m.index(0, 0)), (std::vector<int>{1, 3}));

    m.setGroupSummaries({{QStringLiteral("Qty"), SummaryKind::Sum, {}}}, QStringLiteral(", "));
    m.setGroupSummariesVisible(true);
    // The descending sort is still in force, so y is the first group and x the second. The Qty
    // values of x are 1, 3 and 5, which makes 9.
    EXPECT_EQ(m.index(1, 2).data().toString(), QStringLiteral("SUM=9"));

    // Two levels, then a dataset change rebuilds the tree.
    m.setGroupFields({QStringLiteral("Name"), QStringLiteral("Price")});
    // The second group is still x, and its three different prices give three inner groups.
    // Deleting the last dataset row, id 9 with price 5, leaves two.
    EXPECT_EQ(m.rowCount(m.index(1, 0)), 3);
    t.ds.last();
    t.ds.remove();
    EXPECT_EQ(m.rowCount(m.index(1, 0)), 2);
    t.ds.append(); // a new row without a name heads its own group
    EXPECT_EQ(m.rowCount(), 3);
    t.ds.cancel();
    EXPECT_EQ(m.rowCount(), 2);
    // Closing the dataset must empty the model, and opening it again must rebuild the groups from
    // the four rows left.
    t.ds.close();
    EXPECT_EQ(m.rowCount(), 0);
    t.ds.open();
    EXPECT_EQ(m.rowCount(), 2);
}

namespace {

// Group rows with their children in braces, data rows by id.
std::string tree(const GroupingModel &m, const QModelIndex &parent = {})
{
    // Calls itself for each group row, so the nesting of the braces shows the depth. A group Name:
    // a that holds an inner group Qty: 1 with the row of id 1 reads "Name: a{Qty: 1{1}}".
    QStringList parts;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        if (m.isGroupRow(i))
            parts << i.data().toString() + u'{' + QString::fromStdString(tree(m, i)) + u'}';
        else
            parts << i.data().toString();
    }
    return parts.join(u' ').toStdString();
}

} // namespace

TEST(GroupingModelTest, GroupsNestUnderTheirOwnOuterValue)
{
    struct Case
    {
        const char *rows;
        QStringList fields;
        const char *expected;
    };
    const Case cases[] = {
        {"(1, 'a', 1, 1), (2, 'b', 1, 1), (3, 'a', 2, 1)",
         {QStringLiteral("Name"), QStringLiteral("Qty")},
         "Name: a{Qty: 1{1} Qty: 2{3}} Name: b{Qty: 1{2}}"},
        // Two outer groups share the inner key 7: each gets its own inner group.
        {"(1, 'b', 7, 1), (2, 'a', 7, 1), (3, 'b', 7, 2)",
         {QStringLiteral("Name"), QStringLiteral("Qty")},
         "Name: a{Qty: 7{2}} Name: b{Qty: 7{1 3}}"},
        {"(1, 'b', 7, 1), (2, 'a', 7, 2), (3, 'a', 7, 1)",
         {QStringLiteral("Qty"), QStringLiteral("Name"), QStringLiteral("Price")},
         "Qty: 7{Name: a{Price: 1{3} Price: 2{2}} Name: b{Price: 1{1}}}"},
    };
    for (const Case &c : cases) {
        fixture::ItemTable t(QString::fromUtf8(c.rows));
        db::DataSetModel source(&t.ds);
        GroupingModel m(&source);
        m.setGroupFields(c.fields);
        EXPECT_EQ(tree(m), c.expected) << c.rows;
    }
}

TEST(GroupingModelTest, GroupsOrderAndTotalsFollowPostedEdits)
{
    fixture::ItemTable t(QStringLiteral("(1, 'x', 1, 1), (2, 'y', 2, 2), (3, 'x', 3, 3), (4, 'y', 4, 4)"));
    db::DataSetModel source(&t.ds);
    GroupingModel m(&source);
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setGroupFields({QStringLiteral("Name")});
    // Sorting by a column that isn't grouped orders the rows inside each group and leaves the
    // groups by name: x holds 3 before 1, as their Qty values are 3 and 1.
    m.sort(2, Qt::DescendingOrder);
    m.setGroupSummaries({{QStringLiteral("Qty"), SummaryKind::Sum, {}}}, QStringLiteral(", "));
    m.setGroupSummariesVisible(true);
    // The top-level rows are the group rows while grouping is on, and column 2 shows their Qty
    // summary.
    auto totals = [&] { return column(m, {}, 2); };
    ASSERT_EQ(tree(m), "Name: x{3 1} Name: y{4 2}");

    // Row 1 moves from x to y; its new Qty puts it first there.
    t.ds.locate(QStringLiteral("id"), 1);
    t.ds.edit();
    t.ds.field(QStringLiteral("Name")).setValue(QStringLiteral("y"));
    t.ds.field(QStringLiteral("Qty")).setValue(9);
    EXPECT_EQ(tree(m), "Name: x{3 1} Name: y{4 2}") << "moves only when posted";
    t.ds.post();
    EXPECT_EQ(tree(m), "Name: x{3} Name: y{1 4 2}");
    // Group x keeps only id 3 with Qty 3; y now has 9, 4 and 2, which makes 15.
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("SUM=3"), QStringLiteral("SUM=15")}));

    // A posted insert joins its group in order.
    t.ds.append();
    t.ds.field(QStringLiteral("id")).setValue(5);
    t.ds.field(QStringLiteral("Name")).setValue(QStringLiteral("x"));
    t.ds.field(QStringLiteral("Qty")).setValue(5);
    t.ds.post();
    // The new Qty 5 is above the 3 of id 3, so the inserted row comes first in x and raises the
    // total from 3 to 8.
    EXPECT_EQ(tree(m), "Name: x{5 3} Name: y{1 4 2}");
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("SUM=8"), QStringLiteral("SUM=15")}));

    // A delete takes the row and its share of the total away.
    t.ds.locate(QStringLiteral("id"), 4);
    t.ds.remove();
    EXPECT_EQ(tree(m), "Name: x{5 3} Name: y{1 2}");
    EXPECT_EQ(totals(), (QStringList{QStringLiteral("SUM=8"), QStringLiteral("SUM=11")}));

    // Without grouping, the sorted order follows an edit too.
    m.setGroupFields({});
    t.ds.locate(QStringLiteral("id"), 2);
    t.ds.edit();
    t.ds.field(QStringLiteral("Qty")).setValue(100);
    t.ds.post();
    // The descending sort on Qty outlives the removal of the grouping: the values are now 100, 9,
    // 5 and 3 for ids 2, 1, 5 and 3.
    EXPECT_EQ(tree(m), "2 1 5 3");
}

TEST(TreeListModelTest, BuildsParentsAndCutsLoops)
{
    // 1 root; 2 and 3 under 1; 4 under 3; 5 names a missing parent; 6 and 7 point at each other.
    fixture::ItemTable t(QStringLiteral("(1, 'a', NULL, 0), (2, 'b', 1, 0), (3, 'c', 1, 0), (4, 'd', 3, 0), "
                                        "(5, 'e', 99, 0), (6, 'f', 7, 0), (7, 'g', 6, 0)"));
    db::DataSetModel source(&t.ds);
    // Qty serves as the parent field here: it holds the id of the row above, and NULL marks a
    // root.
    TreeListModel m(&source, QStringLiteral("id"), QStringLiteral("Qty"));
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList top;
    for (int r = 0; r < m.rowCount(); ++r)
        top << m.index(r, 1).data().toString();
    // A row whose parent id 99 doesn't exist is kept as a root. In the loop of f and g the link is
    // cut at f, the first of the two, so no row is lost.
    EXPECT_EQ(top, (QStringList{QStringLiteral("a"), QStringLiteral("e"), QStringLiteral("f")}));
    const QModelIndex c = m.indexOfSourceRow(2);
    EXPECT_EQ(m.parent(c), m.indexOfSourceRow(0));
    EXPECT_EQ(m.sourceRow(m.index(0, 0, c)), 3);
    EXPECT_EQ(m.sourceRow(m.index(0, 0, m.index(2, 0))), 6); // g hangs under f

    // Moving a row to another parent rebuilds the tree.
    t.ds.locate(QStringLiteral("id"), 4);
    t.ds.edit();
    t.ds.field(QStringLiteral("Qty")).setValue(2);
    t.ds.post();
    // Id 4 is source row 3, and its new parent, id 2, is source row 1.
    EXPECT_EQ(m.parent(m.indexOfSourceRow(3)), m.indexOfSourceRow(1));
}
