/*
 * Checks the month grid calculation of the calendar first, then the calendar widget itself. The
 * data tests call FillMonth with a month, a year and a context, and compare cells, week numbers
 * and neighbouring months with known dates. The widget tests share a fixture that supplies fake
 * timers and its own idea of today, and starts at March 2002, the month most expected dates are
 * taken from. At turns a date into a widget point and Drag sends press, moves and release there,
 * so the selection rules are reached through real mouse events. A date must be on display before
 * At can find it.
 */
#include "RBCalendar.h"
#include "DateFormat.h"
#include "FakeTimers.h"
#include "WidgetEvents.h"

#include <gtest/gtest.h>

namespace {

// One month with the cell its first day must take. The column counts from the chosen first
// weekday, not from a fixed Sunday, and both column and row start at 0.
struct FirstDayCase
{
    int year;
    int month;
    TRBCFirstWeekDay firstWeekDay;
    int column;
    int row;
};

class FirstDayTest : public testing::TestWithParam<FirstDayCase>
{
};

// Cells is indexed by column first and row second. Checking Date and Text together ties the number
// drawn to the date stored.
TEST_P(FirstDayTest, FirstOfMonthLandsInItsCell)
{
    const FirstDayCase &c = GetParam();
    TRBMonthData data;
    TRBMonthContext context;
    context.FirstWeekDay = c.firstWeekDay;
    FillMonth(data, c.month, c.year, context);
    EXPECT_EQ(data.Cells[size_t(c.column)][size_t(c.row)].Date, QDate(c.year, c.month, 1));
    EXPECT_EQ(data.Cells[size_t(c.column)][size_t(c.row)].Text, QStringLiteral("1"));
}

// 1 March 2002 is a Friday: five columns after Sunday, four after Monday. 1 September 2002 is a
// Sunday, which becomes the last column (6) when weeks start on Monday and the second (1) when
// they start on Saturday.
INSTANTIATE_TEST_SUITE_P(Months, FirstDayTest,
                         testing::Values(FirstDayCase{2002, 3, fwdSunday, 5, 0}, // a Friday
                                         FirstDayCase{2002, 3, fwdMonday, 4, 0},
                                         FirstDayCase{2002, 9, fwdSunday, 0, 0}, // a Sunday
                                         FirstDayCase{2002, 9, fwdMonday, 6, 0},
                                         FirstDayCase{2002, 9, fwdSaturday, 1, 0}));

// Covers the century rule: 1900 divides by 100 but not by 400 and has 28 days in February, while
// 2000 divides by 400 and has 29.
TEST(MonthDataTest, MonthLengths)
{
    const struct
    {
        int month, year, days;
    } cases[] = {{2, 2000, 29}, {2, 1900, 28}, {2, 2004, 29}, {2, 2001, 28}, {4, 2001, 30}, {12, 2001, 31}};
    for (const auto &c : cases)
        EXPECT_EQ(MonthDays(c.month, c.year), c.days) << c.month << '/' << c.year;
}

// The context leaves FirstWeekDay at its default, and the expected cells show weeks starting on
// Sunday: row 0 runs from 24 February to 2 March.
TEST(MonthDataTest, FieldsOfMarch2002)
{
    TRBMonthData data;
    TRBMonthContext context;
    context.Today = QDate(2002, 3, 12);
    context.Mark = [](QDate d) { return d.day() == 8; };
    FillMonth(data, 3, 2002, context);
    // Weekdays count from 1 for Sunday: 1 March is a Friday, so 6, and 31 March is a Sunday, so 1.
    EXPECT_EQ(data.FirstDayOfWeek, 6);
    EXPECT_EQ(data.LastDayOfWeek, 1);
    EXPECT_EQ(data.DaysInPrevMonth, 28);
    EXPECT_EQ(data.LastDate, QDate(2002, 3, 31));
    EXPECT_EQ(data.RowDates[0], QDate(2002, 2, 24)); // set although the cell shows nothing
    EXPECT_EQ(data.Cells[0][0].Flags, 0);
    // A hidden cell holds two spaces, not an empty string.
    EXPECT_EQ(data.Cells[0][0].Text, QStringLiteral("  "));
    EXPECT_EQ(data.Cells[5][1].Flags, rbcShown | rbcMarked); // 8 March
    EXPECT_EQ(data.Cells[2][2].Flags, rbcShown | rbcToday);  // 12 March
    // Sunday the 31st opens a sixth row, so this month uses every row of the grid.
    EXPECT_EQ(data.Cells[0][5].Date, QDate(2002, 3, 31));
}

// January must take its previous month from the year before, and December its next month from the
// year after. The same data object is filled twice, so the second call must overwrite what the
// first left.
TEST(MonthDataTest, NeighbouringMonthsWrapTheYear)
{
    TRBMonthData data;
    FillMonth(data, 1, 2003, {});
    EXPECT_EQ(data.PrevMonth, 12);
    EXPECT_EQ(data.PrevYear, 2002);
    EXPECT_EQ(data.DaysInPrevMonth, 31);
    FillMonth(data, 12, 2003, {});
    EXPECT_EQ(data.NextMonth, 1);
    EXPECT_EQ(data.NextYear, 2004);
}

TEST(MonthDataTest, WeekNumbersAndHiddenRows)
{
    TRBMonthData data;
    // February 2009 starts on a Sunday and has exactly four weeks.
    FillMonth(data, 2, 2009, {});
    // Rows without a shown day get an empty number. 1 January 2009 is a Thursday, so the first
    // Sunday row of that year is short and 1 February opens week 6.
    const char *expected[] = {"6", "7", "8", "9", "", ""};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(data.WeekNumbers[size_t(i)], QString::fromLatin1(expected[i])) << i;
    // A row across the new year counts in the year of its leftmost shown day.
    TRBMonthContext context;
    context.ShowNextDays = true;
    FillMonth(data, 12, 2002, context);
    EXPECT_EQ(data.Cells[2][4].Date, QDate(2002, 12, 31));
    // The row starts on Sunday 29 December 2002, 52 full weeks after the row that holds 1 January
    // 2002, which makes it week 53.
    EXPECT_EQ(data.WeekNumbers[4], QStringLiteral("53"));
    FillMonth(data, 1, 2003, {});
    // This is the same week as above, but the December days are hidden here. The leftmost shown
    // day is 1 January 2003, so the row becomes week 1.
    EXPECT_EQ(data.WeekNumbers[0], QStringLiteral("1"));
}

// ---- widget -----------------------------------------------------------------------------------

class CalendarTest : public testing::Test
{
protected:
    // Declared before the calendar, so it is destroyed after it: the calendar's timers come from
    // this object's factory.
    FakeTimers timers;
    // The calendar gets a function that reads this field at each call, so a test can assign
    // another day after SetUp.
    QDate today{2026, 12, 26};
    std::unique_ptr<TRBCalendar> cal;

    void SetUp() override
    {
        cal = std::make_unique<TRBCalendar>(nullptr, timers.Factory(), [this] { return today; });
        cal->SetYear(2002);
        cal->SetMonth(3);
    }

    // Widget point at the middle of the day's cell.
    QPoint At(QDate day) const
    {
        // Searches each displayed month for a cell that is both shown and holds the date. The flag
        // matters because hidden cells may carry no usable date. CellRect counts from the contents
        // area, so its top left corner is added to get a widget point.
        for (int r = 0; r < cal->MonthsInHeight(); ++r)
            for (int c = 0; c < cal->MonthsInWidth(); ++c)
                for (int i = 0; i < 6; ++i)
                    for (int j = 0; j < 7; ++j) {
                        const TRBDayCell &cell = cal->Months(c, r).Cells[size_t(j)][size_t(i)];
                        if ((cell.Flags & rbcShown) && cell.Date == day)
                            return cal->CellRect(c, r, j, i).center() + cal->contentsRect().topLeft();
                    }
        // Only records the failure and goes on. The caller then gets the point (0, 0), so later
        // expectations in the same test may fail as a consequence.
        ADD_FAILURE() << "not shown " << day.toString(Qt::ISODate).toStdString();
        return {};
    }

    // Presses on the first day, moves over the listed days and releases on the last one. With an
    // empty list it is a plain click. The modifiers go with every event, so Ctrl counts as held
    // throughout.
    void Drag(QDate from, std::initializer_list<QDate> over, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        sendMouse(cal.get(), QEvent::MouseButtonPress, At(from), Qt::LeftButton, Qt::LeftButton, mods);
        for (QDate d : over)
            sendMouse(cal.get(), QEvent::MouseMove, At(d), Qt::NoButton, Qt::LeftButton, mods);
        // Without moves the release happens where the press was.
        const QDate last = over.size() ? *(over.end() - 1) : from;
        sendMouse(cal.get(), QEvent::MouseButtonRelease, At(last), Qt::LeftButton, Qt::NoButton, mods);
    }

    std::pair<QDate, QDate> Sel() const { return {cal->SelStart(), cal->SelEnd()}; }
};

QDate march(int day)
{
    return QDate(2002, 3, day);
}

// While the size is fixed, resizing has no effect and the contents follow the number of months:
// one month is 7 * 16 + 20 = 132 wide, three are 396.
TEST_F(CalendarTest, DefaultSizeIsKeptWhileFixed)
{
    EXPECT_EQ(cal->contentsRect().size(), QSize(132, 131));
    cal->resize(300, 300);
    EXPECT_EQ(cal->contentsRect().size(), QSize(132, 131));
    cal->SetMonthsInWidth(3);
    EXPECT_EQ(cal->contentsRect().size(), QSize(396, 131));
    cal->SetFixedSize(false);
    cal->show();
    const QMargins m = cal->contentsMargins();
    // The margins are added so that the contents area offered is exactly 510 wide.
    cal->resize(3 * 170 + m.left() + m.right(), 131 + m.top() + m.bottom());
    // Each of the three months gives 20 pixels to the part beside its days. The remaining 450 over
    // 21 columns gives 21 whole pixels, and the contents then shrink to 501 instead of filling
    // 510.
    EXPECT_EQ(cal->DayWidth(), 21); // (510 - 60) div 21
    EXPECT_EQ(cal->contentsRect().size(), QSize(3 * (7 * 21 + 20), 131));
}

// Each row pairs a setter with its getter through member pointers. Values out of range are pulled
// to the nearest limit, so 13 becomes December and 0 January, rather than being refused or wrapped
// into another year.
TEST_F(CalendarTest, PropertiesAreClamped)
{
    const struct
    {
        void (TRBCalendar::*set)(int);
        int (TRBCalendar::*get)() const;
        int value;
        int stored;
    } cases[] = {
        {&TRBCalendar::SetMonthsInWidth, &TRBCalendar::MonthsInWidth, 0, 1},
        {&TRBCalendar::SetMonthsInWidth, &TRBCalendar::MonthsInWidth, 25, 10},
        {&TRBCalendar::SetMonthsInHeight, &TRBCalendar::MonthsInHeight, -2, 1},
        {&TRBCalendar::SetMonth, &TRBCalendar::Month, 13, 12},
        {&TRBCalendar::SetMonth, &TRBCalendar::Month, 0, 1},
        {&TRBCalendar::SetYear, &TRBCalendar::Year, 0, 1},
        {&TRBCalendar::SetYear, &TRBCalendar::Year, 12000, 9999},
        {&TRBCalendar::SetMaxSelections, &TRBCalendar::MaxSelections, -3, 0},
        {&TRBCalendar::SetPopupListDays, &TRBCalendar::PopupListDays, -1, 0},
    };
    for (const auto &c : cases) {
        (cal.get()->*c.set)(c.value);
        EXPECT_EQ((cal.get()->*c.get)(), c.stored) << c.value;
    }
}

TEST_F(CalendarTest, ThreeMonthsAcrossTheYear)
{
    std::vector<std::pair<QDate, QDate>> fired;
    cal->OnDatesChanged = [&](QDate a, QDate b) { fired.emplace_back(a, b); };
    cal->SetMonthsInWidth(3);
    cal->SetMonth(11);
    // One event for the wider view and one for the new first month. The range reported runs from
    // the first day of the first month to the last day of the last one.
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired.back(), std::make_pair(QDate(2002, 11, 1), QDate(2003, 1, 31)));
    EXPECT_EQ(cal->Months(1, 0).Month, 12);
    EXPECT_EQ(cal->Months(2, 0).Month, 1);
    EXPECT_EQ(cal->Months(2, 0).Year, 2003);
    cal->SetShowNextMonth(true); // recomputed without the event
    EXPECT_EQ(fired.size(), 2u);
}

// Four months are shown, March to June 2002. Days before the range may appear only in the first
// month and days after it only in the last; otherwise the same date would be shown twice.
TEST_F(CalendarTest, NeighbourDaysOnlyInTheCornerMonths)
{
    cal->SetMonthsInWidth(2);
    cal->SetMonthsInHeight(2);
    cal->SetShowPrevMonth(true);
    cal->SetShowNextMonth(true);
    // Counts the cells of the month in column c and row r that carry the flag.
    const auto count = [&](int c, int r, int flag) {
        int n = 0;
        for (const auto &column : cal->Months(c, r).Cells)
            for (const TRBDayCell &cell : column)
                n += (cell.Flags & flag) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count(0, 0, rbcPrevMonth), 5); // 24-28 February before a Friday
    EXPECT_EQ(count(0, 0, rbcNextMonth), 0);
    EXPECT_EQ(count(1, 0, rbcPrevMonth) + count(1, 0, rbcNextMonth) + count(0, 1, rbcPrevMonth), 0);
    EXPECT_EQ(count(1, 1, rbcPrevMonth), 0);
    EXPECT_EQ(count(1, 1, rbcNextMonth), 6); // 30 June 2002 opens the last row: 1-6 July
}

TEST_F(CalendarTest, SelectionKindsByDragging)
{
    // April has to be on display too, since some drags end on 2 April.
    cal->SetMonthsInWidth(2);
    // Every case presses on Sunday 10 March. A progressive drag selects days while it stays in
    // that week, takes the whole month once it reaches the 17th, and returns to days when it comes
    // back to the 14th. With a limit of five, the move to the 15th would make six days, so 10 to
    // 14 March stays. A week selection keeps the week of the press.
    const struct
    {
        TRBCSelectionKind kind;
        bool canSelectAnother;
        int maxSelections;
        std::vector<QDate> over;
        QDate start, end;
    } cases[] = {
        {skSingleDay, true, 0, {march(12), march(14)}, march(10), march(10)},
        {skProgressive, true, 0, {march(14)}, march(10), march(14)},
        {skProgressive, true, 0, {march(14), march(17)}, march(1), march(31)},
        {skProgressive, true, 0, {march(17), march(14)}, march(10), march(14)},
        {skFree, true, 0, {march(20), QDate(2002, 4, 2)}, march(10), QDate(2002, 4, 2)},
        {skFree, false, 0, {march(20), QDate(2002, 4, 2)}, march(10), march(20)},
        {skFree, true, 5, {march(14), march(15)}, march(10), march(14)},
        {skWeek, true, 0, {march(20)}, march(10), march(16)},
    };
    for (const auto &c : cases) {
        cal->SelectionKind = c.kind;
        cal->CanSelectAnother = c.canSelectAnother;
        cal->SetMaxSelections(c.maxSelections);
        cal->SetSelection(QDate(), QDate());
        int changes = 0;
        cal->OnSelectionChange = [&] { ++changes; };
        sendMouse(cal.get(), QEvent::MouseButtonPress, At(march(10)));
        for (QDate d : c.over)
            sendMouse(cal.get(), QEvent::MouseMove, At(d), Qt::NoButton, Qt::LeftButton);
        sendMouse(cal.get(), QEvent::MouseButtonRelease, At(c.over.back()), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(Sel(), std::make_pair(c.start, c.end)) << c.kind << ' ' << c.over.back().day();
        // One drag reports one change, however many days it passed over.
        EXPECT_EQ(changes, 1);
        // Dragging into April must not scroll the calendar.
        EXPECT_EQ(cal->Month(), 3);
    }
}

TEST_F(CalendarTest, WeekFromTheNumberBorder)
{
    // The x lies in the strip left of the days; only the y is taken from 13 March, to pick its
    // row, 10 to 16 March.
    const QPoint border(cal->contentsRect().left() + 4, At(march(13)).y());
    sendMouse(cal.get(), QEvent::MouseButtonPress, border);
    sendMouse(cal.get(), QEvent::MouseButtonRelease, border, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Sel(), std::make_pair(march(10), march(16)));
    cal->SetSelection(QDate(), QDate());
    cal->SideWeekSelect = false;
    sendMouse(cal.get(), QEvent::MouseButtonPress, border);
    sendMouse(cal.get(), QEvent::MouseButtonRelease, border, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(cal->SelStart().isValid());
}

TEST_F(CalendarTest, CtrlAddsAndRemovesDays)
{
    cal->MultiSelect = true;
    // A click without Ctrl replaces the whole selection, as the click on the 20th shows again
    // further down.
    Drag(march(10), {});
    Drag(march(12), {march(13)}, Qt::ControlModifier);
    EXPECT_EQ(cal->Selections(), (std::vector<QDate>{march(10), march(12), march(13)}));
    // The day pressed decides the direction of the whole drag: starting on an unselected day adds,
    // starting on a selected one removes.
    Drag(march(10), {}, Qt::ControlModifier);
    EXPECT_EQ(cal->Selections(), (std::vector<QDate>{march(12), march(13)}));
    Drag(march(13), {march(12)}, Qt::ControlModifier); // starts on a selected day: removes
    EXPECT_TRUE(cal->Selections().empty());
    Drag(march(20), {});
    EXPECT_EQ(cal->Selections(), (std::vector<QDate>{march(20)}));
    // The single selection is kept apart and comes back when MultiSelect goes off.
    cal->MultiSelect = false;
    EXPECT_FALSE(cal->SelStart().isValid());
}

TEST_F(CalendarTest, AddRangeRules)
{
    cal->MultiSelect = true;
    cal->SetMaxSelections(5);
    // The handler can refuse single days. A range then skips them instead of failing as a whole.
    cal->OnCanSelect = [](QDate d, bool &can) { can = d.dayOfWeek() != Qt::Sunday; };
    // Sunday the 3rd lies in this range, so the handler would let only five days through. The call
    // is refused all the same: the limit counts the days asked for, before the handler drops any.
    EXPECT_FALSE(cal->AddRange(march(1), march(6))); // six new days over the limit
    EXPECT_TRUE(cal->AddRange(march(9), march(11))); // 10 March is a Sunday
    EXPECT_EQ(cal->Selections(), (std::vector<QDate>{march(9), march(11)}));
    EXPECT_FALSE(cal->ReplaceRanges(march(1), march(6)));
    // The ends may come in reverse order. It also shows that the refused replacement left the 9th
    // and 11th selected.
    EXPECT_TRUE(cal->RemoveRange(march(11), march(9)));
    // Nothing is selected any more, and removing nothing returns false.
    EXPECT_FALSE(cal->RemoveRange(march(1), march(31)));
}

// The press itself makes the first step, from March to April, and the held button makes three more
// within the second. After the release time passes without effect.
TEST_F(CalendarTest, HoldingNextStepsFourMonthsInASecond)
{
    const QPoint next(cal->contentsRect().right() - 4, cal->contentsRect().top() + 4);
    sendMouse(cal.get(), QEvent::MouseButtonPress, next);
    EXPECT_EQ(cal->Month(), 4);
    timers.Advance(1000);
    EXPECT_EQ(cal->Month(), 7);
    sendMouse(cal.get(), QEvent::MouseButtonRelease, next, Qt::LeftButton, Qt::NoButton);
    timers.Advance(1000);
    EXPECT_EQ(cal->Month(), 7);
    const QPoint prev(cal->contentsRect().left() + 4, cal->contentsRect().top() + 4);
    sendMouse(cal.get(), QEvent::MouseButtonPress, prev);
    sendMouse(cal.get(), QEvent::MouseButtonRelease, prev, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(cal->Month(), 6);
}

TEST_F(CalendarTest, PopupChoosesTheMonthShownAtTheCaption)
{
    cal->SetMonthsInWidth(3);
    cal->SetMonth(1);
    // Lies on the caption of the third month, which is March here. The list must be centred on the
    // month under the mouse, not on the first one shown.
    const QPoint caption(cal->contentsRect().left() + 2 * cal->MonthWidth() + 30,
                         cal->contentsRect().top() + 8);
    sendMouse(cal.get(), QEvent::MouseButtonPress, caption);
    TRBCPopupListBox *list = cal->PopupListBox();
    ASSERT_TRUE(list->isVisible());
    // Three months either side of the clicked one: December 2001 to June 2002, with March at index
    // 3.
    ASSERT_EQ(list->ItemCount(), 7);
    EXPECT_EQ(list->ItemText(0), morvane::i18n::formatDate(QStringLiteral("mmmm yyyy"), QDate(2001, 12, 1)));
    EXPECT_EQ(list->ItemText(3), morvane::i18n::formatDate(QStringLiteral("mmmm yyyy"), march(1)));
    // The middle of item 5, which is May.
    const QPoint may(20, 1 + 5 * list->ItemHeight() + list->ItemHeight() / 2);
    sendMouse(list, QEvent::MouseMove, may, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(list->ItemIndex(), 5);
    sendMouse(list, QEvent::MouseButtonRelease, may, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(list->isVisible());
    // The chosen month takes the place of the clicked caption. May goes into the third column, so
    // the first month becomes 5 - 2 = 3.
    EXPECT_EQ(cal->Month(), 3);
    EXPECT_EQ(cal->Months(2, 0).Month, 5);
}

TEST_F(CalendarTest, PopupScrollsWhileTheMouseIsOutside)
{
    const QPoint caption(cal->contentsRect().left() + 60, cal->contentsRect().top() + 8);
    sendMouse(cal.get(), QEvent::MouseButtonPress, caption);
    TRBCPopupListBox *list = cal->PopupListBox();
    const int h = list->ItemHeight();
    // The further the mouse is above the list, the shorter the interval; just below the list the
    // slowest one applies again.
    const struct
    {
        int y;
        int interval;
    } cases[] = {{-1, 600}, {-(h + 1), 400}, {-(2 * h + 1), 200}, {-(3 * h), 50}, {list->height() + 2, 600}};
    for (const auto &c : cases) {
        sendMouse(list, QEvent::MouseMove, QPoint(10, c.y), Qt::NoButton, Qt::LeftButton);
        EXPECT_TRUE(list->ScrollTimer().Active());
        EXPECT_EQ(list->ScrollTimer().Interval(), c.interval) << c.y;
    }
    // Back to the 600 ms interval, so 1200 ms give two steps, from March to January.
    sendMouse(list, QEvent::MouseMove, QPoint(10, -1), Qt::NoButton, Qt::LeftButton);
    timers.Advance(1200);
    EXPECT_EQ(list->CenterDate(), QDate(2002, 1, 1));
    // Returning into the list stops the scrolling.
    sendMouse(list, QEvent::MouseMove, QPoint(10, 5), Qt::NoButton, Qt::LeftButton);
    EXPECT_FALSE(list->ScrollTimer().Active());
    sendMouse(list, QEvent::MouseButtonRelease, QPoint(10, -40), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(cal->Month(), 3); // released outside: nothing chosen
}

// GoToToday both selects the day and brings its month in. A single selected date exists only while
// MultiSelect is off.
TEST_F(CalendarTest, SelectedDateAndToday)
{
    QDate date;
    EXPECT_FALSE(cal->GetSelectedDate(date));
    cal->GoToToday();
    ASSERT_TRUE(cal->GetSelectedDate(date));
    EXPECT_EQ(date, today);
    EXPECT_EQ(cal->Year(), 2026);
    EXPECT_EQ(cal->Month(), 12);
    cal->MultiSelect = true;
    EXPECT_FALSE(cal->GetSelectedDate(date));
}

// The days of neighbouring months have to be shown, or At could not find 28 February in March, nor
// 2 March in February.
TEST_F(CalendarTest, GreyDayBringsItsMonthIn)
{
    cal->SetShowPrevMonth(true);
    cal->SetShowNextMonth(true);
    cal->SelectionKind = skSingleDay;
    Drag(QDate(2002, 2, 28), {});
    EXPECT_EQ(cal->Month(), 2);
    EXPECT_EQ(Sel(), std::make_pair(QDate(2002, 2, 28), QDate(2002, 2, 28)));
    Drag(QDate(2002, 3, 2), {});
    EXPECT_EQ(cal->Month(), 3);
}

TEST_F(CalendarTest, OtherButtonsDoNothing)
{
    sendMouse(cal.get(), QEvent::MouseButtonPress, At(march(10)), Qt::RightButton, Qt::RightButton);
    sendMouse(cal.get(), QEvent::MouseButtonRelease, At(march(10)), Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(cal->SelStart().isValid());
}

TEST_F(CalendarTest, MarkedTodayAndSelectedCellsArePainted)
{
    // Set after the calendar was built; the calendar asks for today again when it needs it.
    today = march(12);
    cal->SetOnMark([](QDate d, bool &mark) { mark = d.day() == 8; });
    cal->SetSelection(march(20), march(20));
    const QImage image = grabImage(cal.get());
    // The centre of a 16 pixel cell lies 7 pixels from its top left, so subtracting 7 gives the
    // corner, where today's red frame must be. The other two checks use the same corner: filled on
    // the selected 20th, white on the 21st.
    const QRect todayCell(At(march(12)) - QPoint(7, 7), QSize(16, 16));
    EXPECT_EQ(image.pixelColor(todayCell.topLeft()), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(At(march(20)) + QPoint(-7, -7)), cal->SelectionColor);
    EXPECT_EQ(image.pixelColor(At(march(21)) + QPoint(-7, -7)), QColor(Qt::white));
}

} // namespace
