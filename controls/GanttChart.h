/*
 * Declares a chart whose bars are positioned by dates and row numbers, which the grid it holds
 * turns into coordinates. Getters read the grid directly and setters write to it and refresh the
 * view, so no second copy of these values can fall out of step. A plan bar reaches its companion
 * objects through plain pointers, and the chart creates them all through one factory method.
 */
#pragma once

// The Gantt chart: the diagram control over a time grid. Plan bars, their progress parts, end
// markers and actual-work bars are ordinary diagram objects laid out from the grid's dates.

#include "GanttTimeGrid.h"
#include "WebFlowChart.h"

class TGanttTdxCustomFlowChart;

class TGanttTdxFcObject : public TWebStyleFcObject
{
public:
    using TWebStyleFcObject::TWebStyleFcObject;

    // Set on plan bars and null where a part was not made; markers exist when AddBar was asked for
    // them. This class does not delete what they point to.
    TGanttTdxFcObject *ProgressBar = nullptr;
    TGanttTdxFcObject *StartMarker = nullptr;
    TGanttTdxFcObject *FinishMarker = nullptr;
    TGanttTdxFcObject *FactBar = nullptr;
    bool IsBar = false;
    // Percent, clamped to 0..100 by AddBar. A value set directly changes the progress bar's width
    // at the next relayout.
    int Progress = 0;
    QColor ProgressColor;
    int OwnerId = 0;
    // The grid row, read again at each relayout.
    int Line = 0;
    // Filled on the actual-work bar itself, not on the plan bar that AddFactBar was called on.
    double FactStart = 0;
    double FactFinish = 0;

    // Adds the actual-work bar under this plan bar.
    TGanttTdxFcObject *AddFactBar(double start, double finish);
    TGanttTdxFcObject *GetFactBar() const { return FactBar; }
};

class TGanttTdxCustomFlowChart : public TWebStyleCustomFlowChart
{
    Q_OBJECT

public:
    explicit TGanttTdxCustomFlowChart(QWidget *parent = nullptr);
    ~TGanttTdxCustomFlowChart() override;

    TGanttTdxFcObject *AddBar(int line, int progress, double start, double finish, bool withMarkers);
    void Clear() override;
    // Repositions the bars; RebuildChart also updates the extent and requests a repaint.
    void RelayoutBars();
    void RebuildChart();
    TCSetka &Grid() { return FGrid; }
    const TCSetka &Grid() const { return FGrid; }
    // Declared before FGrid, which points to it, so it is destroyed after the grid.
    QStringList LineCaptions;

    // Read when a bar is created; existing bars keep their colours.
    QColor DefaultWorkColor = Qt::blue;
    QColor DefaultFactColor = QColor(0, 0, 128);
    QColor DefaultProgressColor = Qt::green;

    bool ShowHorLines() const { return FGrid.ShowHorLines; }
    void SetShowHorLines(bool show);
    bool ShowVertLines() const { return FGrid.ShowVertLines; }
    void SetShowVertLines(bool show);
    int LeftBorderSize() const { return FGrid.LeftBorderSize; }
    void SetLeftBorderSize(int size);
    int LinesCount() const { return FGrid.LinesCount(); }
    void SetLinesCount(int count);
    int GetLinesCount() const { return LinesCount(); }
    int ScaleHeight() const { return FGrid.ScaleHeight; }
    void SetScaleHeight(int height);
    int LineHeight() const { return FGrid.LineHeight(); }
    void SetLineHeight(int height);
    double DateFrom() const { return FGrid.DateFrom(); }
    void SetDateFrom(double date);
    double DateTo() const { return FGrid.DateTo(); }
    void SetDateTo(double date);
    QString DateMask1() const { return FGrid.DateMask1; }
    void SetDateMask1(const QString &mask);
    QString DateMask2() const { return FGrid.DateMask2; }
    void SetDateMask2(const QString &mask);
    TcsScaleType ScaleType() const { return FGrid.ScaleType; }
    void SetScaleType(TcsScaleType type);
    // Colours and fonts of the grid: change them through Grid() and call GridChanged().
    void GridChanged();

    int RowTop(int row) const { return FGrid.RowTop(row); }

protected:
    std::unique_ptr<TWebStyleFcObject> CreateObjectInstance() override;
    void PaintBackground(QPainter &painter, bool copy) override;
    QRect ExtentOf(const QRect &items) const override;
    void Scrolled(int dx, int dy) override;

private:
    friend class TGanttTdxFcObject;
    TGanttTdxFcObject *NewRectangle(int left, int top, int width, int height, int shape = fcsRectangle);
    void LayoutBar(TcsBarRecord &record);

    TCSetka FGrid;
};

class TGanttTdxFlowChart : public TGanttTdxCustomFlowChart
{
    Q_OBJECT

public:
    using TGanttTdxCustomFlowChart::TGanttTdxCustomFlowChart;
};
