/*
 * Checks how a time view is filled from a table of tasks: its days, items, colours, selection and
 * scroll position, and how the items are drawn. The fixture writes tasks into a scratch SQLite
 * table, opens them as a dataset and hands both view and dataset to FillTimeViewFromTasks(). The
 * clock is fixed at Tuesday noon, so whether a task is overdue does not depend on the day of the
 * run. Colours and working hours come from process-wide settings, which are saved before each test
 * and put back after it.
 */
#include "Connection.h"
#include "DataSet.h"
#include "ServiceRoutinesRowColors.h"
#include "ServiceRoutinesTimeView.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

// Whole days since 30 December 1899, with the time of day as the fraction: Monday + 0.1 is 02:24
// on that Monday.
constexpr double Monday = 45999; // 2025-12-08
const QDateTime kNow(QDate(2025, 12, 9), QTime(12, 0));

struct TimeViewFill : ::testing::Test
{
    void SetUp() override
    {
        // Copies of the shared settings; TearDown writes them back, so a test may replace any of
        // their functions.
        savedColors = RowColorSettings();
        savedWeek = TimeViewSettings();
        RowColorSettings().now = [] { return kNow; };
        db = std::make_unique<db::Connection>(u"Provider=SQLite;Data Source="_s +
                                              QDir(morvane::test::scratchDir()).filePath(u"schedule.db"_s));
        // The database file lies in the scratch folder and may still hold the table of an earlier
        // test.
        db->exec(u"DROP TABLE IF EXISTS tasks"_s);
        // The dates are kept as text; open() declares them as DateTime fields.
        db->exec(u"CREATE TABLE tasks (ID INTEGER, Name VARCHAR(50), StartDateTime VARCHAR(20), "
                 u"EndDateTime VARCHAR(20), isFinish INTEGER, Color INTEGER, StartCounter INTEGER)"_s);
        view.resize(400, 600);
    }
    void TearDown() override
    {
        RowColorSettings() = savedColors;
        TimeViewSettings() = savedWeek;
    }
    // Arguments left out are empty variants and go into the row as NULL. A task without an end, a
    // colour or a counter is made this way.
    void add(int id, const QString &name, const QString &start, const QVariant &end,
             const QVariant &finished = {}, const QVariant &color = {}, const QVariant &counter = {})
    {
        db->exec(u"INSERT INTO tasks VALUES (:i, :n, :s, :e, :f, :c, :t)"_s, {{u"i"_s, id},
                                                                              {u"n"_s, name},
                                                                              {u"s"_s, start},
                                                                              {u"e"_s, end},
                                                                              {u"f"_s, finished},
                                                                              {u"c"_s, color},
                                                                              {u"t"_s, counter}});
    }
    // Builds a new dataset on each call, which destroys the previous one and ends any reference to
    // it. The DateTime fields are declared before the dataset is opened, and just for the full
    // column list; a shorter list is read as it comes.
    db::DataSet &open(const QString &columns = u"*"_s)
    {
        ds = std::make_unique<db::DataSet>();
        ds->setConnection(db.get());
        ds->setSql(u"SELECT %1 FROM tasks ORDER BY ID"_s.arg(columns));
        if (columns == u"*"_s) {
            ds->addField(u"StartDateTime"_s, db::FieldType::DateTime);
            ds->addField(u"EndDateTime"_s, db::FieldType::DateTime);
        }
        ds->open();
        return *ds;
    }

    TRowColorSettings savedColors;
    TTimeViewSettings savedWeek;
    // Declared before the dataset, so it is destroyed after it: the dataset holds a plain pointer
    // to this connection.
    std::unique_ptr<db::Connection> db;
    std::unique_ptr<db::DataSet> ds;
    TRBTimeView view;
};

// The picker's index selects the minutes between two marks. An index outside the list, such as 6
// or -1, gives 60.
TEST_F(TimeViewFill, ScalePicker)
{
    struct Case
    {
        int index;
        int minutes;
    } cases[] = {{0, 5}, {1, 6}, {2, 10}, {3, 15}, {4, 30}, {5, 60}, {6, 60}, {-1, 60}};
    for (const Case &c : cases) {
        SetTimeViewScale(view, c.index);
        EXPECT_EQ(view.MarkMinutes(), c.minutes) << c.index;
    }
}

TEST_F(TimeViewFill, TasksBecomeItemsOverTheWorkingWeek)
{
    // Ended on Monday at 11:00, before the fixed noon of Tuesday, and is not finished: overdue.
    add(1, u"Звонок"_s, u"2025-12-08 10:00:00"_s, u"2025-12-08 11:00:00"_s, 0, 255);
    // Also ended before now, at 08:30, but is finished, so it stays white. Its counter of 5 turns
    // the reminder on.
    add(2, u"Встреча"_s, u"2025-12-09 07:30:00"_s, u"2025-12-09 08:30:00"_s, 1, {}, 5);
    add(3, u"Отчёт"_s, u"2025-12-10 13:00:00"_s, {});
    db::DataSet &tasks = open();
    // The current row decides which item is selected. The fill walks through the rows and has to
    // return to this one.
    tasks.locate(u"ID"_s, 2);
    // Days are numbered from Monday as 1, so Monday and Wednesday are working days and Tuesday is
    // not.
    TimeViewSettings().workDay = [](int day) { return day == 1 || day == 3; };
    TimeViewSettings().startTime = [] { return QTime(8, 0); };
    TimeViewSettings().endTime = [] { return QTime(19, 30); };
    // The end date is exclusive: Monday to Monday + 3 gives three days.
    FillTimeViewFromTasks(view, tasks, Monday, Monday + 3);

    ASSERT_EQ(view.DaysCount(), 3);
    ASSERT_EQ(view.Items().Count(), 3);
    const TRBTimeViewItem &call = *view.Items().Items(0);
    EXPECT_EQ(call.Text(), u"Звонок"_s);
    EXPECT_EQ(call.Tag(), 1);
    // The bytes run blue, green, red: 0xDFDFFF is red 255, green 223, blue 223, the fill the
    // drawing test expects.
    EXPECT_EQ(call.Color(), 0xDFDFFF); // ended before now, not finished
    EXPECT_EQ(call.FontColor(), 255);
    EXPECT_TRUE(call.Private());
    EXPECT_FALSE(call.Reminder());
    const TRBTimeViewItem &meeting = *view.Items().Items(1);
    EXPECT_EQ(meeting.Color(), 0xFFFFFF); // finished
    EXPECT_EQ(meeting.FontColor(), 0);
    EXPECT_TRUE(meeting.Reminder());
    EXPECT_EQ(view.Items().Items(2)->Color(), 0xFFFFFF); // no end: never overdue
    EXPECT_EQ(view.SelectedItem(), &meeting);
    EXPECT_EQ(tasks.field(u"ID"_s).value().toInt(), 2);
    EXPECT_FALSE(tasks.controlsDisabled());

    QList<bool> workDays;
    for (int i = 0; i < 3; ++i)
        workDays << view.Days(i)->WorkDay();
    EXPECT_EQ(workDays, (QList<bool>{true, false, true}));
    // Working hours are fractions of a day. Times 1440 and rounded they are whole minutes: 480 for
    // 08:00 and 1170 for 19:30.
    EXPECT_EQ(std::lround(view.Days(0)->BeginWork() * 1440), 8 * 60);
    EXPECT_EQ(std::lround(view.Days(0)->EndWork() * 1440), 19 * 60 + 30);
    EXPECT_EQ(view.Color, 0xCDD9DD);
    EXPECT_EQ(view.WorkingHoursColor, 0xD9E5E9);
    // The 07:30 task is earlier than the working day: it is at the top.
    EXPECT_EQ(view.ScrollOffset(), 300);
}

TEST_F(TimeViewFill, OneDayAndTheWorkingDayStart)
{
    add(1, u"a"_s, u"2025-12-08 10:00:00"_s, u"2025-12-08 11:00:00"_s, 1);
    FillTimeViewFromTasks(view, open(), Monday, Monday + 1);
    EXPECT_EQ(view.DaysCount(), 1);
    EXPECT_TRUE(view.Days(0)->WorkDay());
    EXPECT_EQ(std::lround(view.Days(0)->EndWork() * 1440), 18 * 60);
    // An hour is 40 pixels high: 9 * 40 = 360. The 300 of the test above is 7.5 * 40, that is
    // 07:30.
    EXPECT_EQ(view.ScrollOffset(), 360);                         // 09:00
    // The task lies outside the shown Saturday. It still becomes an item, but no day holds it.
    FillTimeViewFromTasks(view, open(), Monday + 5, Monday + 6); // a Saturday
    EXPECT_FALSE(view.Days(0)->WorkDay());
    EXPECT_EQ(view.Items().Count(), 1);
    EXPECT_TRUE(view.Days(0)->Items.empty());
}

TEST_F(TimeViewFill, FailingDatasetLeavesBothUsable)
{
    add(1, u"a"_s, u"2025-12-08 10:00:00"_s, u"2025-12-08 11:00:00"_s);
    db::DataSet &tasks = open(u"ID, StartDateTime"_s); // no "Name"
    // An item from before the fill, which must be gone even though the fill fails.
    view.Items().Add(u"old"_s, false, Monday, Monday + 0.1);
    EXPECT_ANY_THROW(FillTimeViewFromTasks(view, tasks, Monday, Monday + 2));
    // An update left open would show as a count above 0.
    EXPECT_EQ(view.Items().UpdateCount(), 0);
    EXPECT_EQ(view.Items().Count(), 0);
    EXPECT_FALSE(tasks.controlsDisabled());
    EXPECT_EQ(view.ScrollOffset(), 360);
    // A new item reaches its day at once, so the view was laid out and takes changes again.
    view.Items().Add(u"new"_s, false, Monday, Monday + 0.1);
    EXPECT_EQ(view.Days(0)->Items.size(), 1u);
}

TEST_F(TimeViewFill, DrawsOverdueSelectedAndPrivateItems)
{
    add(1, u"late"_s, u"2025-12-08 10:00:00"_s, u"2025-12-08 11:00:00"_s, 0);
    add(2, u"done"_s, u"2025-12-08 12:00:00"_s, u"2025-12-08 13:00:00"_s, 1);
    add(3, u"picked"_s, u"2025-12-08 14:00:00"_s, u"2025-12-08 15:00:00"_s, 1);
    db::DataSet &tasks = open();
    // Makes the third task the selected one; the selection colour then shows in place of its own.
    tasks.locate(u"ID"_s, 3);
    FillTimeViewFromTasks(view, tasks, Monday, Monday + 1);
    QImage image(40, 40, QImage::Format_RGB32);
    struct Case
    {
        int item;
        QColor fill;
    } cases[] = {{0, QColor(255, 223, 223)}, {1, QColor(242, 242, 242)}, {2, QColor(215, 215, 255)}};
    for (const Case &c : cases) {
        image.fill(Qt::white);
        QPainter p(&image);
        DrawTimeViewItem(view, p, *view.Items().Items(c.item), QRect(0, 0, 40, 40));
        p.end();
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black)) << c.item;
        // A point inside the black frame, near the lower left corner, where just the fill is
        // expected.
        EXPECT_EQ(image.pixelColor(2, 38), c.fill) << c.item;
    }
}

} // namespace
