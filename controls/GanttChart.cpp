/*
 * Places plan, progress, marker and actual-work bars over a time grid by turning dates and rows
 * into pixels. AddBar and AddFactBar first widen the date range where needed, then create the
 * objects; RelayoutBars recalculates the grid and runs LayoutBar on each record when dates or
 * sizes change. LayoutBar must keep to the same arithmetic as the two creating methods, or bars
 * would jump at the next relayout. The grid's Bars records tie the two sides together by pointing
 * at the plan bars.
 */
#include "GanttChart.h"

#include <QPainter>

#include <algorithm>

TGanttTdxFcObject *TGanttTdxFcObject::AddFactBar(double start, double finish)
{
    auto *chart = static_cast<TGanttTdxCustomFlowChart *>(Owner());
    // The range grows before any x is computed, since a new range shifts the dates' positions. A
    // widened end gets one spare unit here, while AddBar widens exactly to its dates.
    if (chart->DateTo() < finish)
        chart->SetDateTo(finish + 1);
    if (chart->DateFrom() > start)
        chart->SetDateFrom(start - 1);
    const TCSetka &grid = chart->Grid();
    // The plan bar moves to the top of its row to make room below. In a 40-pixel row it is 20 high
    // and goes from 10 to 0, and the actual-work bar takes 20 to 40.
    SetTop(grid.RowTop(Line));
    if (ProgressBar)
        ProgressBar->SetTop(Top() + Height() / 4);
    const int left = grid.XOfDate(start) + grid.LeftBorderSize;
    const int top = Top() + Height();
    FactBar = chart->NewRectangle(left, top, grid.XOfDate(finish) - grid.XOfDate(start),
                                  grid.RowTop(Line + 1) - top);
    FactBar->SetBkColor(chart->DefaultFactColor);
    // LayoutBar recomputes the bar's x and width from these dates.
    FactBar->FactStart = start;
    FactBar->FactFinish = finish;
    return FactBar;
}

TGanttTdxCustomFlowChart::TGanttTdxCustomFlowChart(QWidget *parent) : TWebStyleCustomFlowChart(parent)
{
    SetGeneralDrags(true);
    SetOptions(0);
    FGrid.LeftBorderSize = 80;
    // The grid reads the chart's own list through this pointer.
    FGrid.Captions = &LineCaptions;
    FGrid.CaptionColor = Color();
    FGrid.DrawEnabled = true;
}

TGanttTdxCustomFlowChart::~TGanttTdxCustomFlowChart()
{
    // The base destructor runs after this body, when the Gantt part is gone; clearing the handlers
    // keeps them from being called then.
    OnDeletion = nullptr;
    OnSelected = nullptr;
}

std::unique_ptr<TWebStyleFcObject> TGanttTdxCustomFlowChart::CreateObjectInstance()
{
    // NewRectangle's downcast relies on this type.
    return std::make_unique<TGanttTdxFcObject>(this);
}

TGanttTdxFcObject *TGanttTdxCustomFlowChart::NewRectangle(int left, int top, int width, int height, int shape)
{
    return static_cast<TGanttTdxFcObject *>(CreateObject(left, top, width, height, shape));
}

TGanttTdxFcObject *TGanttTdxCustomFlowChart::AddBar(int line, int progress, double start, double finish,
                                                    bool withMarkers)
{
    FGrid.Recalculate();
    progress = std::clamp(progress, 0, 100);
    if (DateTo() < finish)
        SetDateTo(finish);
    if (DateFrom() > start)
        SetDateFrom(start);
    FGrid.AddBarRecord(line, DefaultWorkColor, start, finish, DefaultProgressColor, progress, withMarkers);
    // The new record is the last one. Until its Bar is set below, LayoutBar skips it.
    TcsBarRecord &record = *FGrid.Bars.back();
    const int rowHeight = RowTop(line + 1) - RowTop(line);
    // A quarter of the row stays free above and below. Rounding goes to the bar: a 42-pixel row
    // gives q 10 and a bar 22 high.
    const int q = rowHeight / 4;
    TGanttTdxFcObject *bar = NewRectangle(FGrid.XOfDate(start) + FGrid.LeftBorderSize, RowTop(line) + q,
                                          FGrid.XOfDate(finish) - FGrid.XOfDate(start), rowHeight - 2 * q);
    bar->Progress = progress;
    bar->ProgressColor = DefaultProgressColor;
    bar->SetBkColor(DefaultWorkColor);
    bar->Line = line;
    bar->IsBar = true;
    record.Bar = bar;
    // Multiplying before dividing matters, because progress / 100 in integers is 0 below 100. 30
    // percent of a 150-pixel bar gives 45.
    bar->ProgressBar = NewRectangle(bar->Left(), bar->Top() + bar->Height() / 4,
                                    progress * bar->Width() / 100, bar->Height() / 2);
    bar->ProgressBar->SetBkColor(DefaultProgressColor);
    if (withMarkers) {
        const int h = bar->Height();
        bar->StartMarker = NewRectangle(bar->Left(), bar->Top() + h - 1, 2 * h, h, fcsTriangle);
        // The finish marker is set back by its own width, so it ends at the bar's right edge.
        bar->FinishMarker =
            NewRectangle(bar->Left() + bar->Width() - 2 * h, bar->Top() + h - 1, 2 * h, h, fcsTriangle);
        bar->StartMarker->SetBkColor(bar->BkColor());
        bar->FinishMarker->SetBkColor(bar->BkColor());
    }
    viewport()->update();
    return bar;
}

void TGanttTdxCustomFlowChart::LayoutBar(TcsBarRecord &record)
{
    auto *bar = static_cast<TGanttTdxFcObject *>(record.Bar);
    if (!bar)
        return;
    record.X1 = FGrid.XOfDate(record.Start);
    record.X2 = FGrid.XOfDate(record.Finish);
    const int line = bar->Line;
    const int rowHeight = RowTop(line + 1) - RowTop(line);
    const int q = rowHeight / 4;
    // A plan bar with actual work below it sits at the row's top, otherwise in the middle.
    const int top = bar->FactBar ? RowTop(line) : RowTop(line) + q;
    bar->SetBounds(record.X1 + FGrid.LeftBorderSize, top, record.X2 - record.X1, rowHeight - 2 * q);
    const int h = bar->Height();
    if (bar->ProgressBar)
        bar->ProgressBar->SetBounds(bar->Left(), bar->Top() + h / 4, bar->Progress * bar->Width() / 100,
                                    h / 2);
    // Counted from the row and not from bar->Top(), so the markers stay put when an actual-work
    // bar pushes the plan bar up: 10 + 20 - 1 = 29 in a 40-pixel row.
    const int markerTop = RowTop(line) + q + h - 1;
    if (bar->StartMarker)
        bar->StartMarker->SetBounds(bar->Left(), markerTop, 2 * h, h);
    if (bar->FinishMarker)
        bar->FinishMarker->SetBounds(bar->Left() + bar->Width() - 2 * h, markerTop, 2 * h, h);
    if (TGanttTdxFcObject *fact = bar->FactBar) {
        const int factTop = bar->Top() + h;
        fact->SetBounds(FGrid.XOfDate(fact->FactStart) + FGrid.LeftBorderSize, factTop,
                        FGrid.XOfDate(fact->FactFinish) - FGrid.XOfDate(fact->FactStart),
                        RowTop(line + 1) - factTop);
    }
}

void TGanttTdxCustomFlowChart::RelayoutBars()
{
    BeginUpdate();
    // LayoutBar reads row tops and date positions, so the grid is recalculated first.
    FGrid.Recalculate();
    for (auto &record : FGrid.Bars)
        LayoutBar(*record);
    EndUpdate();
}

void TGanttTdxCustomFlowChart::RebuildChart()
{
    RelayoutBars();
    FGrid.Recalculate();
    UpdateExtent();
    viewport()->update();
}

void TGanttTdxCustomFlowChart::Clear()
{
    // The records hold raw pointers to bars, so they go before the base class clears its objects.
    FGrid.Bars.clear();
    FGrid.DrawEnabled = false;
    viewport()->update();
    TWebStyleCustomFlowChart::Clear();
}

void TGanttTdxCustomFlowChart::GridChanged()
{
    FGrid.Recalculate();
    UpdateExtent();
    viewport()->update();
}

void TGanttTdxCustomFlowChart::SetShowHorLines(bool show)
{
    if (show == FGrid.ShowHorLines)
        return;
    FGrid.ShowHorLines = show;
    GridChanged();
}

void TGanttTdxCustomFlowChart::SetShowVertLines(bool show)
{
    if (show == FGrid.ShowVertLines)
        return;
    FGrid.ShowVertLines = show;
    GridChanged();
}

void TGanttTdxCustomFlowChart::SetLeftBorderSize(int size)
{
    if (size == FGrid.LeftBorderSize)
        return;
    FGrid.LeftBorderSize = size;
    // The x of each bar includes the left border, so the bars move along with the grid.
    RelayoutBars();
    GridChanged();
}

void TGanttTdxCustomFlowChart::SetLinesCount(int count)
{
    if (count == FGrid.LinesCount())
        return;
    FGrid.SetLinesCount(count);
    GridChanged();
}

void TGanttTdxCustomFlowChart::SetScaleHeight(int height)
{
    if (height == FGrid.ScaleHeight)
        return;
    FGrid.ScaleHeight = height;
    GridChanged();
}

void TGanttTdxCustomFlowChart::SetLineHeight(int height)
{
    if (height == FGrid.LineHeight())
        return;
    FGrid.SetLineHeight(height);
    RelayoutBars();
    GridChanged();
}

void TGanttTdxCustomFlowChart::SetDateFrom(double date)
{
    FGrid.SetDateFrom(date);
    RelayoutBars();
    GridChanged();
}

void TGanttTdxCustomFlowChart::SetDateTo(double date)
{
    FGrid.SetDateTo(date);
    RelayoutBars();
    GridChanged();
}

void TGanttTdxCustomFlowChart::SetDateMask1(const QString &mask)
{
    FGrid.DateMask1 = mask;
    RelayoutBars();
    GridChanged();
}

void TGanttTdxCustomFlowChart::SetDateMask2(const QString &mask)
{
    FGrid.DateMask2 = mask;
    RelayoutBars();
    GridChanged();
}

void TGanttTdxCustomFlowChart::SetScaleType(TcsScaleType type)
{
    if (type == FGrid.ScaleType)
        return;
    FGrid.ScaleType = type;
    RelayoutBars();
    GridChanged();
}

QRect TGanttTdxCustomFlowChart::ExtentOf(const QRect &items) const
{
    // Leaves ten pixels of room at the right and bottom; an empty extent stays empty.
    return items.isEmpty() ? items : items.adjusted(0, 0, 10, 10);
}

void TGanttTdxCustomFlowChart::Scrolled(int dx, int dy)
{
    // The grid draws in client coordinates and must follow the scrolling itself, or it would drift
    // away from the bars.
    FGrid.OffsetX += dx;
    FGrid.OffsetY += dy;
}

void TGanttTdxCustomFlowChart::PaintBackground(QPainter &painter, bool copy)
{
    painter.save();
    // The grid draws in client coordinates; the painter is in scrolled chart coordinates.
    painter.translate(LeftEdge(), TopEdge());
    if (copy)
        painter.fillRect(QRect(-10, -10, FGrid.GridWidth + FGrid.LeftBorderSize + 40, FGrid.GridHeight + 40),
                         Color());
    FGrid.CaptionColor = Color();
    FGrid.Canvas = &painter;
    // Draw can raise the line height, which the comparison below detects. The rebuild is queued
    // with the chart as context, so Qt drops it if the chart is destroyed first.
    const int lineHeight = FGrid.LineHeight();
    FGrid.Draw();
    // The painter is valid for this call alone, so the grid must not keep it.
    FGrid.Canvas = nullptr;
    painter.restore();
    // A caption too tall for its row raised the rows while they were drawn: the bars and the
    // grid's height follow once this paint is over, so that each caption stays beside its bars.
    if (FGrid.LineHeight() != lineHeight)
        QMetaObject::invokeMethod(
            this, [this] { RebuildChart(); }, Qt::QueuedConnection);
}
