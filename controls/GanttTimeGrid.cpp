/*
 * Turns a date range into a pixel grid and paints it as a date scale above the rows of a chart.
 * Dates go through XOfDate and are stepped by NextDate, which both follow ScaleType, while
 * Recalculate derives the column width and grid size they and the painting rely on. Draw keeps a
 * fixed order: Recalculate, then DrawScale, which fills the backgrounds and collects the
 * Separators, then the two line passes, which draw over those fills and read that list. Draw does
 * nothing until Canvas is set and DrawEnabled is true, and AddBarRecord switches the latter on.
 */
#include "GanttTimeGrid.h"

#include "DateFormat.h"

#include <QDate>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QDate dayZero()
{
    return QDate(1899, 12, 30);
}

double wholeDay(double date)
{
    return std::nearbyint(date);
}

QString formatted(const QString &mask, double date)
{
    return morvane::i18n::formatDate(mask, DateOfDayCount(date));
}

} // namespace

// Floors, so a time of day stays on its own date: 45292.75 is 1 January 2024, as 45292 is. Counts
// below zero go down too, so -0.25 gives 29 December 1899.
QDate DateOfDayCount(double days)
{
    return dayZero().addDays(qint64(std::floor(days)));
}

// Undoes DateOfDayCount for whole days. An invalid date gives 0, because QDate::daysTo returns 0
// for it.
double DayCountOfDate(const QDate &date)
{
    return double(dayZero().daysTo(date));
}

TCSetka::TCSetka()
{
    // The default range starts on 1 January of the current year. Scale1Font is copied once below,
    // so a later change of Scale2Font does not reach it.
    FDateFrom = DayCountOfDate(QDate(QDate::currentDate().year(), 1, 1));
    FDateTo = FDateFrom + 90;
    Scale1Font = Scale2Font;
    Scale1Font.setPointSizeF(Scale2Font.pointSizeF() + 2);
    Scale1Font.setBold(true);
}

void TCSetka::SetDateFrom(double date)
{
    FDateFrom = wholeDay(date);
}

void TCSetka::SetDateTo(double date)
{
    FDateTo = wholeDay(date);
}

void TCSetka::SetLinesCount(int count)
{
    FLinesCount = std::max(count, 0);
}

void TCSetka::SetLineHeight(int height)
{
    FLineHeight = std::clamp(height, 0, 32767);
}

// The result counts from the left edge of the grid, without the scroll offsets. It depends on
// ColWidth, so Recalculate has to run after a change of font or mask.
int TCSetka::XOfDate(double date) const
{
    const double d = date - FDateFrom;
    switch (ScaleType) {
    case stHour:
        // Rounding to whole hours removes the error that builds up when NextDate adds 1.0 / 24
        // again and again. With ColWidth 20, half a day after the start is 12 hours, so x is 240.
        return int(std::nearbyint(d * 24)) * ColWidth;
    case stDay:
        return int(std::nearbyint(d * ColWidth));
    case stMonth:
        break;
    }
    // A day takes a whole number of pixels, at least 1, so longer months get wider columns:
    // ColWidth 60 gives 2 pixels a day, 62 for January and 60 for April.
    const int m = ColWidth / 28;
    return int(std::nearbyint(d)) * (m == 0 ? 1 : m);
}

double TCSetka::NextDate(double date) const
{
    switch (ScaleType) {
    case stHour:
        return date + 1.0 / 24;
    case stDay:
        return date + 1;
    case stMonth:
        break;
    }
    // QDate::addMonths shortens a day that the next month lacks: 31 January steps to 28 or 29
    // February, and the next step starts from there. The time of day is split off and added back.
    const double day = std::floor(date);
    return DayCountOfDate(DateOfDayCount(day).addMonths(1)) + (date - day);
}

// Returns the number of the new bar, counted from 1. Recalculate comes before XOfDate because it
// sets ColWidth and puts a reversed range in order. It does not revisit X1 and X2 of stored bars,
// so range, scale type and lower font should be set before bars are added.
int TCSetka::AddBarRecord(int line, const QColor &workColor, double start, double finish,
                          const QColor &progressColor, int progress, bool withMarkers)
{
    DrawEnabled = true;
    Recalculate();
    auto record = std::make_unique<TcsBarRecord>();
    record->Start = start;
    record->Finish = finish;
    record->X1 = XOfDate(start);
    record->X2 = XOfDate(finish);
    record->Line = line;
    record->Progress = progress;
    record->WithMarkers = withMarkers;
    record->WorkColor = workColor;
    record->ProgressColor = progressColor;
    record->Number = ++BarCounter;
    Bars.push_back(std::move(record));
    return BarCounter;
}

void TCSetka::Recalculate()
{
    if (FDateTo < FDateFrom)
        std::swap(FDateFrom, FDateTo);
    GridHeight = FLinesCount * FLineHeight + ScaleHeight;
    // The unit width comes from the font alone, so bars placed before the first paint already
    // line up with the grid.
    ColWidth = QFontMetrics(Scale2Font).horizontalAdvance(DateMask2) + 8;
    switch (ScaleType) {
    case stMonth: {
        const QDate to = DateOfDayCount(FDateTo);
        // FDateTo - day + 1 is the first of the last month, and NextDate takes it to the first of
        // the month after. A range ending on 10 March so ends where 1 April starts.
        GridWidth = XOfDate(NextDate(FDateTo - to.day() + 1));
        break;
    }
    case stDay:
        GridWidth = XOfDate(FDateTo);
        break;
    case stHour:
        GridWidth = XOfDate(FDateTo) + ColWidth;
        break;
    }
}

void TCSetka::Draw()
{
    if (!DrawEnabled || !Canvas)
        return;
    Recalculate();
    DrawScale();
    DrawVerticalLines();
    DrawHorizontalLines();
}

void TCSetka::AddSeparator(int x)
{
    // Boundaries past the table get no line.
    if (SeparatorCount < MaxSeparators)
        Separators[size_t(SeparatorCount++)] = x;
}

void TCSetka::DrawCaptions()
{
    QPainter &p = *Canvas;
    p.save();
    p.setFont(LeftBorderFont);
    const QFontMetrics fm(LeftBorderFont);
    // Reads FLineHeight at each call, so the drawing loop below already uses a height raised after
    // the measuring loop.
    const auto rowRect = [&](int i) {
        const int left = OffsetX + 2;
        return QRect(QPoint(left, RowTop(i) + OffsetY),
                     QPoint(left + LeftBorderSize - 1, RowTop(i + 1) + OffsetY - 2));
    };
    const int count = Captions ? int(Captions->size()) : 0;
    int tallest = 0;
    for (int i = 0; i < count; ++i)
        tallest = std::max(tallest, fm.boundingRect(rowRect(i), Qt::TextWordWrap, Captions->at(i)).height());
    if (FLineHeight <= tallest)
        FLineHeight = tallest;
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(CaptionColor);
    for (int i = 0; i < count; ++i)
        p.drawText(rowRect(i), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Captions->at(i));
    p.restore();
}

QPoint TCSetka::GridOrigin() const
{
    return QPoint(OffsetX + LeftBorderSize, OffsetY);
}

void TCSetka::GridLine(int x1, int y1, int x2, int y2)
{
    Canvas->drawLine(QPoint(x1, y1) + GridOrigin(), QPoint(x2, y2) + GridOrigin());
}

void TCSetka::DrawScale()
{
    QPainter &p = *Canvas;
    p.save();
    const int h2 = ScaleHeight / 2;
    const QPoint origin = GridOrigin();
    // x2 and y2 are exclusive. A QRect made from two corners includes both, hence the - 1.
    const auto fill = [&](int x1, int y1, int x2, int y2, const QColor &c) {
        p.fillRect(QRect(QPoint(x1, y1) + origin, QPoint(x2 - 1, y2 - 1) + origin), c);
    };
    // y is the top of the text, while drawText expects the baseline, so the ascent is added.
    const auto text = [&](int x, int y, const QString &s, const QFont &font, const QColor &background) {
        p.setFont(font);
        p.setPen(Qt::black);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(background);
        p.drawText(QPoint(x, y + QFontMetrics(font).ascent()) + origin, s);
    };
    SeparatorCount = 0;
    DrawCaptions();
    fill(0, 0, GridWidth, h2, Scale1Color);
    fill(0, h2 + 1, GridWidth, ScaleHeight, Scale2Color);

    // A separator falls where this text differs between neighbouring units. On the day scale,
    // 31.01 to 01.02 changes the key from "01" to "02".
    const QString keyMask = ScaleType == stMonth ? QStringLiteral("yyyy")
                            : ScaleType == stDay ? QStringLiteral("mm")
                                                 : QStringLiteral("dd");
    double g = FDateFrom;
    QString key = formatted(keyMask, g);
    QString upper = formatted(DateMask1, g);
    int l = XOfDate(g);
    const QFontMetrics lowerMetrics(Scale2Font);
    const QFontMetrics upperMetrics(Scale1Font);
    const auto unitColumn = [&](double at, int x0) {
        QColor brush = Scale2Color;
        const int weekDay = DateOfDayCount(at).dayOfWeek();
        if (ScaleType != stMonth && (weekDay == Qt::Saturday || weekDay == Qt::Sunday)) {
            brush = WeekEndColor;
            fill(x0, h2, XOfDate(NextDate(at)) + 1, GridHeight, brush);
        }
        const QString lower = formatted(DateMask2, at);
        const int y = (h2 - lowerMetrics.height()) / 2 + h2 - 1;
        text(x0 + (ColWidth - lowerMetrics.horizontalAdvance(lower)) / 2, y, lower, Scale2Font, brush);
    };
    const auto upperCaption = [&](int from, int to) {
        const int width = upperMetrics.horizontalAdvance(upper);
        if (lowerMetrics.horizontalAdvance(upper) + 2 < to - from)
            text(from + (to - from - width) / 2, (h2 - upperMetrics.height()) / 2 - 1, upper, Scale1Font,
                 Scale1Color);
    };
    unitColumn(g, 0);
    while (FDateTo > g) {
        g = NextDate(g);
        const int r = XOfDate(g);
        if (r >= GridWidth)
            break;
        unitColumn(g, r);
        const QString next = formatted(keyMask, g);
        if (next != key) {
            AddSeparator(r);
            key = next;
            // upperCaption reads upper by reference, so the finished period is captioned before
            // upper takes the text of the new one.
            upperCaption(l, r);
            upper = formatted(DateMask1, g);
            l = r;
        }
    }
    upper = formatted(DateMask1, g);
    if (l != GridWidth)
        upperCaption(l, GridWidth);
    p.restore();
}

void TCSetka::DrawVerticalLines()
{
    QPainter &p = *Canvas;
    p.save();
    const int h2 = ScaleHeight / 2;
    const double end = NextDate(FDateTo);
    const auto eachUnit = [&](auto draw) {
        for (double g = FDateFrom; g < end; g = NextDate(g)) {
            const int c = XOfDate(g);
            if (c > GridWidth)
                break;
            draw(c);
        }
    };
    if (ShowVertLines) {
        p.setPen(QPen(SecondaryLinesColor, 1));
        eachUnit([&](int c) { GridLine(c, ScaleHeight + 1, c, GridHeight); });
    }
    p.setPen(QPen(Scale2SeparatorsColor, 1));
    eachUnit([&](int c) { GridLine(c, h2 + 1, c, ScaleHeight); });
    // The wide lines come after the thin ones and so stay on top where they meet.
    p.setPen(QPen(PrimaryLinesColor, 2));
    GridLine(-LeftBorderSize, 0, -LeftBorderSize, GridHeight);
    GridLine(GridWidth, 0, GridWidth, GridHeight);
    for (int i = 0; i < SeparatorCount; ++i)
        GridLine(Separators[size_t(i)], 0, Separators[size_t(i)], GridHeight);
    p.restore();
}

void TCSetka::DrawHorizontalLines()
{
    QPainter &p = *Canvas;
    p.save();
    const int h2 = ScaleHeight / 2;
    // With a row height of 0, y would not move and the loop would not end.
    if (ShowHorLines && FLineHeight > 0) {
        p.setPen(QPen(SecondaryLinesColor, 1));
        for (int y = ScaleHeight; y < GridHeight; y += FLineHeight)
            GridLine(-LeftBorderSize, y, GridWidth, y);
    }
    p.setPen(QPen(PrimaryLinesColor, 2));
    GridLine(0, 0, 0, GridHeight);
    GridLine(-LeftBorderSize, 0, GridWidth, 0);
    GridLine(0, h2, GridWidth, h2);
    GridLine(-LeftBorderSize, ScaleHeight, GridWidth, ScaleHeight);
    GridLine(-LeftBorderSize, GridHeight, GridWidth, GridHeight);
    p.restore();
}
