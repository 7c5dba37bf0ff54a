/*
 * Checks the time view's items, byte stream, layout and painting through its public members. Times
 * are day numbers with the time of day as the fraction, built by at() from the base date D. Where
 * pixels matter, shape() first fixes the number of days and the client area, so that the expected
 * positions can be worked out by hand; the test then adds items and compares rectangles, hits or
 * rendered pixels. The data tests also look into the days' own lists, which have to follow when
 * items are added, moved, loaded or cleared.
 */
#include "RBTimeView.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

constexpr double D = 46000; // 2025-12-09

// at(1, 9, 30) is half past nine on the second day of a view that begins at D: D + 1 + 0.375 +
// 30/1440.
double at(int day, int hours, int minutes = 0)
{
    return D + day + hours / 24.0 + minutes / 1440.0;
}

// A view of the given days whose client area (without the scroll bar) is clientW by h.
void shape(TRBTimeView &view, int days, int clientW, int h)
{
    view.SetDateAndDaysCount(days, D);
    // The height is set first because it can decide whether a scroll bar takes up width. The
    // second resize adds the measured difference between width() and clientWidth(), so clientW
    // comes out exact with or without the bar.
    view.resize(100, h);
    view.resize(clientW + view.width() - view.clientWidth(), h);
}

QStringList texts(const std::vector<TRBTimeViewItem *> &items)
{
    QStringList out;
    for (auto *item : items)
        out << item->Text();
    return out;
}

TEST(TimeViewData, ItemLiesInTheDaysItCovers)
{
    // The end is exclusive: 22:00 to midnight lies in day 0 alone, while 22:00 to 02:00 also
    // reaches day 1. Add accepts an end before the start, but the item then lies in no day.
    struct Case
    {
        double start, end;
        QStringList inDays; // "0", "1" of a three-day view
    } cases[] = {
        {at(0, 10), at(0, 11), {u"0"_s}}, {at(0, 22), at(1, 2), {u"0"_s, u"1"_s}},
        {at(0, 22), at(1, 0), {u"0"_s}},  {at(0, 8), at(2, 9), {u"0"_s, u"1"_s, u"2"_s}},
        {at(1, 12), at(1, 0), {}}, // end before start, at midnight of its own day
    };
    for (const Case &c : cases) {
        TRBTimeView view;
        view.SetDateAndDaysCount(3, D);
        TRBTimeViewItem *item = view.Items().Add(u"x"_s, false, c.start, c.end);
        QStringList in;
        for (int d = 0; d < 3; ++d)
            if (std::find(view.Days(d)->Items.begin(), view.Days(d)->Items.end(), item) !=
                view.Days(d)->Items.end())
                in << QString::number(d);
        EXPECT_EQ(in, c.inDays) << c.start << " " << c.end;
    }
}

TEST(TimeViewData, DayCountsAndDateChanges)
{
    TRBTimeView view;
    int newDays = 0;
    view.OnNewDay = [&](TRBTimeView *, TRBTimeviewDay *) { ++newDays; };
    // The count is held within 1 to 31, so 0 and -3 give 1 and 40 gives 31.
    for (auto [asked, got] : {std::pair{0, 1}, {40, 31}, {-3, 1}, {7, 7}}) {
        view.SetDateAndDaysCount(asked, D);
        EXPECT_EQ(view.DaysCount(), got) << asked;
    }
    newDays = 0;
    TRBTimeviewDay *before = view.Days(0);
    view.setDate(D + 0.5); // same day with a time part: rebuilt
    EXPECT_EQ(newDays, 7);
    // The half day is dropped on storing, although it was enough to make the value differ from the
    // stored D and cause the rebuild.
    EXPECT_EQ(view.Date(), D);
    EXPECT_NE(view.Days(0), before);
    view.setDate(D); // equal value: nothing
    EXPECT_EQ(newDays, 7);
}

TEST(TimeViewData, BadInputAnswers)
{
    TRBTimeView view;
    view.SetDateAndDaysCount(2, D);
    // Returns an empty string when f throws nothing, so a missing exception shows up as a wrong
    // message.
    auto message = [](auto f) {
        try {
            f();
        } catch (const ETimeViewError &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    };
    EXPECT_EQ(message([&] { view.Items().Add(u"a"_s, false, -1, at(0, 1)); }), u"Invalid time range"_s);
    EXPECT_EQ(view.Items().Count(), 0);
    EXPECT_EQ(message([&] { view.Days(2); }), u"Index out of range"_s);
    // A negative date is an error, whereas a valid date outside the shown days gives nullptr: D +
    // 2 is just past a two-day view.
    EXPECT_EQ(message([&] { view.DayOfDate(-0.5); }), u"Invalid date"_s);
    EXPECT_EQ(view.DayOfDate(at(1, 23, 59)), view.Days(1));
    EXPECT_EQ(view.DayOfDate(D + 2), nullptr);

    TRBTimeViewItem *item = view.Items().Add(u"a"_s, false, at(0, 9), at(0, 10));
    // These setters ignore a bad value without throwing. A start equal to the 10:00 end, an end of
    // 08:00 before the 09:00 start and a reversed pair are each refused, so the item stays at
    // 09:00 to 10:00.
    item->setStartTime(at(0, 10));
    item->setEndTime(at(0, 8));
    item->SetTimes(at(0, 12), at(0, 11));
    EXPECT_EQ(item->StartTime(), at(0, 9));
    EXPECT_EQ(item->EndTime(), at(0, 10));
    // MoveTo keeps the length of one hour and takes the item from the list of day 0 to that of day
    // 1.
    item->MoveTo(at(1, 9));
    EXPECT_EQ(item->EndTime(), at(1, 10));
    EXPECT_EQ(view.Days(1)->Items.size(), 1u);
    EXPECT_TRUE(view.Days(0)->Items.empty());

    TRBTimeviewDay *day = view.Days(0);
    day->setBeginWork(day->EndWork());
    EXPECT_EQ(day->BeginWork(), 8.0 / 24);
    // Resolutions and lengths out of range are clamped, not refused: 90 becomes 60, 2 becomes 5
    // and 0 becomes 1.
    view.setItemDragResolution(90);
    view.setMinItemLength(2);
    view.setSelectResolution(0);
    EXPECT_EQ(view.ItemDragResolution(), 60);
    EXPECT_EQ(view.MinItemLength(), 5);
    EXPECT_EQ(view.SelectResolution(), 1);
}

TEST(TimeViewData, ClearFiresDeletionInOrder)
{
    TRBTimeView view;
    view.SetDateAndDaysCount(1, D);
    for (const char16_t *t : {u"one", u"two", u"three"})
        view.Items().Add(QString::fromUtf16(t), false, at(0, 9), at(0, 10));
    view.setSelectedItem(view.Items().Items(1));
    QStringList deleted;
    // The handler reads the item's text, so the item must still be alive when OnDeletion runs.
    view.OnDeletion = [&](TRBTimeView *, TRBTimeViewItem *item) { deleted << item->Text(); };
    view.Items().Clear();
    EXPECT_EQ(deleted, (QStringList{u"one"_s, u"two"_s, u"three"_s}));
    EXPECT_EQ(view.SelectedItem(), nullptr);
    EXPECT_TRUE(view.Days(0)->Items.empty());
}

// The exact bytes that WriteData must give for the two items of fillTwo. A mismatch means the
// stored format has changed. DamagedStreamLeavesItemsUnchanged patches copies by byte offset, so
// those offsets depend on this layout too.
const QByteArray Golden = QByteArray::fromHex("6e000000020000006e00000003000000d7e0e9000000001076e64000000000"
                                              "1876e640ffffff00ffffffff00f0f0f00000000700000000"
                                              "00000000000000006e00000000000000000000002076e640000000004076e6"
                                              "4000ff00005634120001f0f0f0000101ffffffff05000000"
                                              "0004030201");

void fillTwo(TRBTimeViewItems &items)
{
    items.Add(u"Чай"_s, false, D + 0.5, D + 0.75, 7);
    TRBTimeViewItem *b = items.Add(QString(), true, D + 1, D + 2, -1);
    b->setColor(0x00FF00);
    b->setFontColor(0x123456);
    b->setReminder(true);
    b->setPrivate(true);
    b->setExtraFlag(5);
    b->setExtraValue(0x01020304);
}

TEST(TimeViewStream, WritesAndReadsGoldenBytes)
{
    TRBTimeView view;
    view.SetDateAndDaysCount(3, D);
    fillTwo(view.Items());
    const QByteArray data = view.Items().WriteData();
    EXPECT_EQ(data.size(), 115);
    EXPECT_EQ(data.toHex(), Golden.toHex());

    TRBTimeView other;
    other.SetDateAndDaysCount(3, D);
    other.Items().ReadData(data);
    ASSERT_EQ(other.Items().Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(other.Items().Items(i)->SameAs(*view.Items().Items(i))) << i;
    EXPECT_EQ(other.Items().Items(1)->ExtraValue(), 0x01020304);
    EXPECT_EQ(other.Items().Items(1)->FontColor(), 0x123456);
    EXPECT_EQ(texts(other.Days(0)->Items), QStringList{u"Чай"_s});
    EXPECT_EQ(other.Days(1)->Items.size(), 1u);
    // DataStored tells whether the items differ from the given list: false for an equal copy, true
    // once a text is changed. Called without a list, it gives false for an empty view.
    EXPECT_FALSE(other.Items().DataStored(&view.Items()));
    other.Items().Items(0)->setText(u"Кофе"_s);
    EXPECT_TRUE(other.Items().DataStored(&view.Items()));

    TRBTimeView empty;
    EXPECT_FALSE(empty.Items().DataStored());
}

TEST(TimeViewStream, TextOutsideTheCodePageBecomesQuestionMark)
{
    TRBTimeView view;
    view.Items().Add(u"a漢b"_s, false, D, D + 0.1);
    TRBTimeView other;
    // Assign carries the text through a code page, so the character that has no place there
    // arrives as one question mark.
    other.Items().Assign(view.Items());
    EXPECT_EQ(other.Items().Items(0)->Text(), u"a?b"_s);
}

TEST(TimeViewStream, DamagedStreamLeavesItemsUnchanged)
{
    QByteArray hugeCount = Golden;
    hugeCount[4] = char(0xFF);
    hugeCount[5] = char(0xFF);
    QByteArray longText = Golden;
    longText[12] = char(0x70); // text length far beyond the stream
    QByteArray negativeCount = Golden;
    negativeCount[7] = char(0x80);
    for (const QByteArray &bad : {Golden.left(114), Golden.left(6), hugeCount, longText, negativeCount}) {
        TRBTimeView view;
        view.Items().Add(u"keep"_s, false, D, D + 0.1);
        int deleted = 0;
        view.OnDeletion = [&](TRBTimeView *, TRBTimeViewItem *) { ++deleted; };
        // ReadData has to find the damage before it touches the present items: the old item stays
        // and no deletion is announced.
        EXPECT_THROW(view.Items().ReadData(bad), ETimeViewError) << bad.size();
        ASSERT_EQ(view.Items().Count(), 1);
        EXPECT_EQ(view.Items().Items(0)->Text(), u"keep"_s);
        EXPECT_EQ(deleted, 0);
    }
}

TEST(TimeViewLayout, DayHeightFollowsMarks)
{
    TRBTimeView view;
    // The heights fit 20 pixels a mark: 48 half hours give 960, 96 quarter hours 1920, 288
    // five-minute marks 5760 and 24 hours 480.
    EXPECT_EQ(view.DayHeight(), 960);
    view.setRulerMarkMinutes(TRBTVRulerMarkMinutes::rmm15Minutes);
    EXPECT_EQ(view.DayHeight(), 1920);
    EXPECT_EQ(view.ItemDragResolution(), 15); // resolutions follow the marks
    view.setRulerMarkMinutes(TRBTVRulerMarkMinutes::rmm5Minutes);
    EXPECT_EQ(view.DayHeight(), 5760);
    view.setRulerMarkMinutes(TRBTVRulerMarkMinutes::rmm60Minutes);
    EXPECT_EQ(view.DayHeight(), 480);
}

TEST(TimeViewLayout, OverlappingItemsTakeColumns)
{
    TRBTimeView view;
    shape(view, 3, 650, 1200); // days 200 wide from x 50
    // Overlapping items stand side by side: b starts at 09:30 while a runs until 10:00, so b takes
    // column 1. c starts just as a ends and reuses column 0, which leaves the day with two
    // columns.
    auto *a = view.Items().Add(u"a"_s, false, at(0, 9), at(0, 10));
    auto *b = view.Items().Add(u"b"_s, false, at(0, 9, 30), at(0, 11));
    auto *c = view.Items().Add(u"c"_s, false, at(0, 10), at(0, 12));
    auto *d = view.Items().Add(u"d"_s, false, at(1, 9), at(1, 10));
    auto *e = view.Items().Add(u"e"_s, false, at(1, 9, 59), at(1, 11));
    TRBTimeviewDay *day0 = view.Days(0);
    EXPECT_EQ(day0->Left, 50);
    EXPECT_EQ(day0->Width, 200);
    EXPECT_EQ((std::array{a->Columns[0], b->Columns[0], c->Columns[0]}), (std::array{0, 1, 0}));
    EXPECT_EQ(day0->ColumnCount, 2);
    // One minute of overlap shares a column.
    EXPECT_EQ(e->Columns[1], 0);
    EXPECT_EQ(view.Days(1)->ColumnCount, 1);
    // Top space 40, caption 22: 09:00 is at 40 + 360 + 22 - 1.
    EXPECT_EQ(view.ItemRect(day0, a), (TRBTVRect{55, 421, 144, 461}));
    // Two columns share the day's 200 pixels, so b begins 100 pixels to the right of a. At 40
    // pixels an hour, 09:30 is 20 pixels below 09:00.
    EXPECT_EQ(view.ItemRect(day0, b), (TRBTVRect{155, 441, 244, 501}));
    EXPECT_EQ(view.ItemRect(view.Days(1), d), (TRBTVRect{255, 421, 444, 461}));
    EXPECT_EQ(view.ItemAt(day0, 100, 430), a);
    EXPECT_EQ(view.ItemAt(day0, 200, 450), b);
    EXPECT_EQ(view.ItemAt(day0, 100, 464), a); // 4 pixels below the box still hit
    EXPECT_EQ(view.ItemAt(day0, 144, 430), nullptr);
    // An x outside the days goes to the nearest one: 10 lies over the ruler and gives the first
    // day, 5000 the last.
    EXPECT_EQ(view.DayAtX(10), day0);
    EXPECT_EQ(view.DayAtX(300), view.Days(1));
    EXPECT_EQ(view.DayAtX(5000), view.Days(2));
}

TEST(TimeViewLayout, TopSpaceAndAllDayBoxes)
{
    TRBTimeView view;
    shape(view, 5, 650, 800); // days 120 wide from x 50
    view.Items().Add(u"timed"_s, false, at(0, 9), at(0, 10));
    EXPECT_EQ(view.TopSpaceHeight(), 40);
    auto *span = view.Items().Add(u"span"_s, true, D + 1, D + 4);
    view.Items().Add(u"x"_s, true, D + 2, D + 3);
    view.Items().Add(u"y"_s, true, D + 2, D + 3);
    EXPECT_EQ(view.TopSpaceHeight(), 80);
    // The rectangle covers the whole span although day 2 is passed in: days 1 to 3 run from x 170
    // to 530, less 3 pixels on the left and 2 on the right.
    EXPECT_EQ(view.ItemRect(view.Days(2), span), (TRBTVRect{173, 24, 528, 42}));
    EXPECT_EQ(view.Days(2)->AllDayCount, 3);
    QList<int> rows;
    for (auto *item : view.Days(2)->Items)
        rows << item->AllDayRow;
    EXPECT_EQ(rows, (QList<int>{0, 1, 2}));
    EXPECT_EQ(view.ItemAt(view.Days(3), 420, 30), span);
    EXPECT_EQ(view.ItemAt(view.Days(3), 420, 500), nullptr);
    view.setShowTopSpace(false);
    EXPECT_EQ(view.TopSpaceHeight(), 0);
}

TEST(TimeViewLayout, TimeAndPixels)
{
    TRBTimeView view;
    shape(view, 1, 300, 1200);
    EXPECT_EQ(view.TimeToY(1, 0), 61);
    EXPECT_EQ(view.TimeToY(1, 1), 1021);
    EXPECT_EQ(view.TimeToY(1, 0.99999), 1021);
    // The first argument is a step in minutes, to which the time is rounded down: 09:29 in steps
    // of 30 is placed at 09:00.
    EXPECT_EQ(view.TimeToY(30, 9.0 / 24 + 29.0 / 1440), 421);
    EXPECT_EQ(view.TimeToY(1, 12.5 / 24), 561);
    // A pixel is 1.5 minutes, so 13 pixels below 09:00 are 19.5 minutes: rounded down that gives
    // 540, to the nearest half hour 570. Six pixels are 9 minutes and go back to 540. Points
    // outside the day are clamped to 0 and 1440.
    struct Case
    {
        int y;
        int resolution;
        bool nearest;
        int minutes;
    } cases[] = {{62 + 360 + 13, 30, false, 540}, {62 + 360 + 13, 30, true, 570},
                 {62 + 360 + 6, 30, true, 540},   {0, 5, true, 0},
                 {5000, 30, false, 1440},         {62 + 960, 1, false, 1440}};
    for (const Case &c : cases)
        EXPECT_EQ(std::lround(view.YToTime(c.y, c.resolution, c.nearest) * 1440), c.minutes) << c.y;
}

TEST(TimeViewLayout, VerticalScrolling)
{
    TRBTimeView tall;
    shape(tall, 1, 300, 1200);
    tall.setVScrollPosition(100);
    EXPECT_EQ(tall.ScrollOffset(), 0);

    TRBTimeView view;
    shape(view, 1, 300, 400);
    // Without smooth scrolling the offset falls back to a full 20-pixel mark, 55 to 40, while the
    // scroll position keeps 55. The content is 62 + 960 = 1022 pixels high.
    view.SmoothScroll = false;
    view.setVScrollPosition(55);
    EXPECT_EQ(view.ScrollOffset(), 40);
    EXPECT_EQ(view.VScrollPosition(), 55);
    view.setVScrollPosition(5000);
    EXPECT_EQ(view.VScrollPosition(), 1022 - 400);
    view.SmoothScroll = true;
    view.ScrollToTime(7.5 / 24);
    EXPECT_EQ(view.ScrollOffset(), 300);
    EXPECT_EQ(view.TimeToY(1, 7.5 / 24), 61);
}

TEST(TimeViewLayout, RulerLabels)
{
    QStringList twelve, twentyFour;
    // Runs to 24 because the line that ends the day has its own label. In twelve-hour form 0 and
    // 12 carry AM and PM, but the closing midnight is a plain 12:00.
    for (int i = 0; i <= 24; ++i) {
        twelve << TRBTimeView::hourLineLabel(i, false, u"AM"_s, u"PM"_s);
        twentyFour << TRBTimeView::hourLineLabel(i, true, u"AM"_s, u"PM"_s);
    }
    EXPECT_EQ(twelve.mid(0, 3), (QStringList{u"12 AM"_s, u"01:00"_s, u"02:00"_s}));
    EXPECT_EQ(twelve.mid(11, 3), (QStringList{u"11:00"_s, u"12 PM"_s, u"01:00"_s}));
    EXPECT_EQ(twelve.mid(23), (QStringList{u"11:00"_s, u"12:00"_s}));
    EXPECT_EQ(twentyFour.mid(23), (QStringList{u"23:00"_s, u"24:00"_s}));

    TRBTimeView view;
    view.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_FALSE(view.uses24Hours());
    view.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_TRUE(view.uses24Hours());
    view.RulerTimeFormat = TRBTVTimeFormat::tf12Hours;
    EXPECT_FALSE(view.uses24Hours());
}

TEST(TimeViewLayout, ItemsMarksAboveAndBelow)
{
    TRBTimeView view;
    shape(view, 1, 300, 400);
    view.Items().Add(u"early"_s, false, at(0, 1), at(0, 2));
    EXPECT_EQ(view.itemsOutside(), std::pair(false, false));
    view.Items().Add(u"late"_s, false, at(0, 20), at(0, 21));
    EXPECT_EQ(view.itemsOutside(), std::pair(false, true));
    // Below the caption and top space 338 pixels remain, about eight and a half hours. From 12:00
    // the view reaches past 20:00, so the late item is partly visible and no longer counts as
    // below.
    view.ScrollToTime(12.0 / 24);
    EXPECT_EQ(view.itemsOutside(), std::pair(true, false));
}

TEST(TimeViewPaint, MarkImagesFromTheImageList)
{
    QPixmap red(8, 8);
    red.fill(Qt::red);
    QPixmap green(8, 8);
    green.fill(Qt::green);
    // Without a reminder the private mark moves up to the first place. Index -1 draws no image
    // even when the reminder is set, and white is the bare box.
    struct Case
    {
        bool reminder, isPrivate;
        int reminderIndex;
        QColor first, second; // at the first and the second image place
    } cases[] = {
        {true, true, 0, Qt::red, Qt::green},
        {false, true, 0, Qt::green, Qt::white},
        {true, false, -1, Qt::white, Qt::white},
    };
    for (const Case &c : cases) {
        TRBTimeView view;
        shape(view, 1, 300, 1200);
        view.Images = {red, green};
        view.ReminderImageIndex = c.reminderIndex;
        view.PrivateImageIndex = 1;
        auto *item = view.Items().Add(QString(), false, at(0, 9), at(0, 11));
        item->setReminder(c.reminder);
        item->setPrivate(c.isPrivate);
        QImage image(view.size(), QImage::Format_RGB32);
        view.render(&image);
        // The box starts at x 55 and y 421; images at x + 6 + 1, y + 2 and 9 pixels lower.
        EXPECT_EQ(image.pixelColor(64, 425), c.first) << c.reminder << c.isPrivate;
        EXPECT_EQ(image.pixelColor(64, 434), c.second) << c.reminder << c.isPrivate;
    }
}

TEST(TimeViewPaint, HourLabelsStayInsideTheRulerInAWideFace)
{
    // Twice these 14 pixels would be too wide for two digits beside the minutes.
    for (const int pixels : {9, 14}) {
        TRBTimeView view;
        shape(view, 1, 300, 600);
        view.RulerFont.setPixelSize(pixels);
        // White marks on a white ruler leave the digits as the dark pixels to count.
        view.RulerMarksColor = 0xFFFFFF;
        view.RulerColor = 0xFFFFFF;
        QImage image(view.size(), QImage::Format_RGB32);
        view.render(&image);
        const int top = view.CaptionHeight + view.TopSpaceHeight();
        // The hours are drawn in the place that begins at x 2: ink on that first column is a
        // digit cut off there.
        int cutInk = 0, hourInk = 0;
        for (int y = top; y < image.height(); ++y) {
            cutInk += qGray(image.pixel(2, y)) < 128;
            for (int x = 3; x < 20; ++x)
                hourInk += qGray(image.pixel(x, y)) < 128;
        }
        EXPECT_EQ(cutInk, 0) << pixels;
        // Without this check the test would also pass if no digits were drawn.
        EXPECT_GT(hourInk, 0) << pixels;
    }
}

} // namespace
