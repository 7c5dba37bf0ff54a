#pragma once

// The time grid under a Gantt chart: turns dates into x positions and rows into y positions,
// keeps one record per bar and draws the two-band date scale, week-end shading, the lines and the
// row captions. Dates are day counts (days since 30 December 1899, the fraction the time of day).

#include <QColor>
#include <QDate>
#include <QFont>
#include <QPoint>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

class QPainter;
class TWebStyleFcObject;

enum TcsScaleType { stMonth, stDay, stHour };

struct TcsBarRecord
{
    double Start = 0;
    double Finish = 0;
    int X1 = 0;
    int X2 = 0;
    int Line = 0;
    int Progress = 0;
    bool WithMarkers = false;
    QColor WorkColor;
    QColor ProgressColor;
    int Number = 0;
    TWebStyleFcObject *Bar = nullptr;
};

class TCSetka
{
public:
    static constexpr int MaxSeparators = 1024;

    TCSetka();

    double DateFrom() const { return FDateFrom; }
    double DateTo() const { return FDateTo; }
    // Both are stored rounded to the nearest whole day (halves to the even day).
    void SetDateFrom(double date);
    void SetDateTo(double date);
    QString DateMask1 = QStringLiteral("dd.mm.yyyy");
    QString DateMask2 = QStringLiteral("dd");
    TcsScaleType ScaleType = stDay;
    int LinesCount() const { return FLinesCount; }
    void SetLinesCount(int count);
    int LineHeight() const { return FLineHeight; }
    void SetLineHeight(int height);
    int ScaleHeight = 60;
    int LeftBorderSize = 0;
    int ColWidth = 20;
    int GridWidth = 320;
    int GridHeight = 200;
    QColor Scale1Color = QColor(0xA6, 0xCA, 0xF0);
    QColor Scale2Color = Qt::cyan;
    QColor WeekEndColor = Qt::magenta;
    QColor PrimaryLinesColor = Qt::black;
    QColor SecondaryLinesColor = QColor(128, 128, 128);
    QColor Scale2SeparatorsColor = Qt::red;
    QFont Scale1Font;
    QFont Scale2Font;
    QFont LeftBorderFont;
    QColor CaptionColor = Qt::white;
    bool ShowHorLines = true;
    bool ShowVertLines = true;
    bool DrawEnabled = false;
    int OffsetX = 0;
    int OffsetY = 0;
    std::array<int, MaxSeparators> Separators{};
    int SeparatorCount = 0;
    int BarCounter = 0;
    QPainter *Canvas = nullptr;
    const QStringList *Captions = nullptr;
    std::vector<std::unique_ptr<TcsBarRecord>> Bars;

    int XOfDate(double date) const;
    double NextDate(double date) const;
    int RowTop(int row) const { return ScaleHeight + row * FLineHeight; }
    int AddBarRecord(int line, const QColor &workColor, double start, double finish,
                     const QColor &progressColor, int progress, bool withMarkers);
    void Recalculate();
    void Draw();

private:
    void DrawScale();
    void DrawCaptions();
    void DrawVerticalLines();
    void DrawHorizontalLines();
    void AddSeparator(int x);
    // Grid coordinates start right of the left border, shifted by the scroll offsets.
    QPoint GridOrigin() const;
    void GridLine(int x1, int y1, int x2, int y2);

    double FDateFrom;
    double FDateTo;
    int FLinesCount = 10;
    int FLineHeight = 0;
};

// Helpers between day counts and calendar dates.
QDate DateOfDayCount(double days);
double DayCountOfDate(const QDate &date);
