#include "SectionRoutines.h"
#include "Connection.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "TestSupport.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

QDateTime at(const char *text)
{
    return text ? QDateTime::fromString(QString::fromLatin1(text), u"dd.MM.yyyy hh:mm"_s) : QDateTime();
}

TEST(WidenPeriod, CoversTheRecordsDatesAndKeepsThePeriodsOtherEnd)
{
    const struct
    {
        const char *from, *to, *dateFrom, *dateTo;
        bool changed;
        const char *newFrom, *newTo;
    } cases[] = {
        // Today's period and a task later this week: the start stays.
        {"26.12.2026 00:00", "26.12.2026 23:59", "28.12.2026 10:00", "29.12.2026 12:00", true,
         "26.12.2026 00:00", "29.12.2026 12:00"},
        // A task in the past: the end stays.
        {"26.12.2026 00:00", "26.12.2026 23:59", "20.12.2026 10:00", "21.12.2026 12:00", true,
         "20.12.2026 10:00", "26.12.2026 23:59"},
        // Either date inside the period (its ends count): nothing changes.
        {"26.12.2026 00:00", "26.12.2026 23:59", "25.12.2026 10:00", "26.12.2026 00:00", false,
         "26.12.2026 00:00", "26.12.2026 23:59"},
        {"26.12.2026 00:00", "26.12.2026 23:59", "26.12.2026 23:59", "30.12.2026 00:00", false,
         "26.12.2026 00:00", "26.12.2026 23:59"},
        // A record that spans the whole period is not inside it: the period grows both ways.
        {"26.12.2026 00:00", "26.12.2026 23:59", "20.12.2026 00:00", "30.12.2026 00:00", true,
         "20.12.2026 00:00", "30.12.2026 00:00"},
        // A period that ends before it begins stays as it is.
        {"28.12.2026 00:00", "20.12.2026 00:00", "21.12.2026 00:00", "22.12.2026 00:00", false,
         "28.12.2026 00:00", "20.12.2026 00:00"},
        // An empty field: the record's dates.
        {nullptr, "26.12.2026 23:59", "01.12.2026 08:00", "02.12.2026 09:00", true, "01.12.2026 08:00",
         "02.12.2026 09:00"},
        {"26.12.2026 00:00", nullptr, "01.12.2026 08:00", "02.12.2026 09:00", true, "01.12.2026 08:00",
         "02.12.2026 09:00"},
    };
    for (const auto &c : cases) {
        QDateTime from = at(c.from), to = at(c.to);
        EXPECT_EQ(WidenPeriod(from, to, at(c.dateFrom), at(c.dateTo)), c.changed) << c.dateFrom;
        EXPECT_EQ(from, at(c.newFrom)) << c.dateFrom;
        EXPECT_EQ(to, at(c.newTo)) << c.dateFrom;
    }
    EXPECT_EQ(EarlierOf(at("01.01.2027 00:00"), at("01.01.2026 00:00")), at("01.01.2026 00:00"));
    EXPECT_EQ(LaterOf(at("01.01.2027 00:00"), at("01.01.2026 00:00")), at("01.01.2027 00:00"));
    // On a tie the first, which keeps its time zone.
    const QDateTime utc = at("01.01.2026 00:00").toUTC();
    EXPECT_EQ(EarlierOf(utc, at("01.01.2026 00:00")).timeSpec(), Qt::UTC);
    EXPECT_EQ(LaterOf(utc, at("01.01.2026 00:00")).timeSpec(), Qt::UTC);
}

// A list of items in groups; choosing a group filters the list, the root group shows it all.
class LocateRecordTest : public testing::Test
{
protected:
    void SetUp() override
    {
        db = std::make_unique<db::Connection>(
            u"Provider=SQLite;Data Source="_s +
            QDir(test::scratchDir())
                .filePath(QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                          u".db"_s));
        db->exec(u"CREATE TABLE xr_Item (id INTEGER PRIMARY KEY, Name VARCHAR(50), Group_id INTEGER)"_s);
        db->exec(u"INSERT INTO xr_Item VALUES (1, 'one', 10), (2, 'two', 11), (3, 'three', 10)"_s);
        db->exec(u"CREATE TABLE xr_ItemGroup (id INTEGER PRIMARY KEY, IsRoot INTEGER)"_s);
        db->exec(u"INSERT INTO xr_ItemGroup VALUES (10, 0), (11, 0), (12, 1)"_s);
        list.setConnection(db.get());
        list.setSql(u"SELECT id, Name, Group_id FROM xr_Item ORDER BY id"_s);
        list.open();
        groups.setConnection(db.get());
        groups.setSql(u"SELECT id, IsRoot FROM xr_ItemGroup ORDER BY id"_s);
        groups.afterScroll = [this](db::DataSet &g) {
            const bool root = g.field(u"IsRoot"_s).asInteger() == 1;
            list.setFilter(u"Group_id = %1"_s.arg(g.field(u"id"_s).asInteger()));
            list.setFiltered(!root);
        };
        groups.open();
        grid.setDataSet(&list);
    }

    std::unique_ptr<db::Connection> db;
    db::DataSet list, groups;
    grid::DataGrid grid;
};

TEST_F(LocateRecordTest, LooksInTheListThenInTheRootGroup)
{
    // Group 10 is current: items 1 and 3.
    ASSERT_EQ(list.recordCount(), 2);
    grid.selectAll();
    ASSERT_EQ(grid.selectedCount(), 2);
    EXPECT_TRUE(LocateRecord(&list, &groups, &grid, 3));
    EXPECT_EQ(grid.selectedCount(), 1); // the found row alone
    EXPECT_EQ(list.field(u"id"_s).asInteger(), 3);
    EXPECT_EQ(groups.field(u"id"_s).asInteger(), 10);

    // Item 2 is in another group: without the groups it stays hidden.
    EXPECT_FALSE(LocateRecord(&list, nullptr, &grid, 2));
    EXPECT_EQ(groups.field(u"id"_s).asInteger(), 10);
    EXPECT_TRUE(LocateRecord(&list, &groups, &grid, 2));
    EXPECT_EQ(groups.field(u"id"_s).asInteger(), 12);
    EXPECT_EQ(list.field(u"id"_s).asInteger(), 2);

    // A row that does not exist, and a closed list.
    EXPECT_FALSE(LocateRecord(&list, &groups, &grid, 99));
    list.close();
    EXPECT_FALSE(LocateRecord(&list, &groups, &grid, 1));
    EXPECT_FALSE(LocateRecord(nullptr, &groups, &grid, 1));
}

TEST_F(LocateRecordTest, FindsRowsInsideCollapsedGroupsOfTheGrid)
{
    groups.locate(u"IsRoot"_s, 1);
    grid.setGroupFields({u"Group_id"_s});
    EXPECT_TRUE(LocateRecord(&list, nullptr, &grid, 2));
    EXPECT_TRUE(grid.focusedNode().parent().isValid()); // the row, not its group
    EXPECT_TRUE(LocateRecord(&list, nullptr, &grid, 3));
    EXPECT_EQ(list.field(u"id"_s).asInteger(), 3);
}

} // namespace
