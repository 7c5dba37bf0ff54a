#pragma once

// The Gantt chart of the stages of the records selected in a section's list: one line a stage,
// the planned bar with the actual one under it. The sales and campaigns sections draw it alike.

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QFrame;
class TCustomWebPageControl;
class TGanttTdxFlowChart;
class TWebTabSheet;

namespace morvane::db {
class DataSet;
}

struct TStageGanttSource
{
    const morvane::db::DataSet &Owners; // the list, with "id" and "Name"
    QList<int> Rows;                    // the owners' rows to draw
    bool Prefixed = false;              // a line's caption starts with its owner's name
    QString CaptionField;               // the stage's name in the stages' set
    bool ShowFact = false;              // the actual bars are drawn
    // The owner's stages, opened.
    std::function<const morvane::db::DataSet &(qint64 ownerId)> OpenStages;
};

// Draws the chart afresh; with no dated stage it spans `now`. A bar's Tag is its stage's id and
// its Data its owner's id.
void FillStageGantt(TGanttTdxFlowChart &chart, const TStageGanttSource &source, const QDateTime &now);

// The chart's tab: the chart over its legend of four coloured shapes.
struct TStageGanttPage
{
    TWebTabSheet *Sheet = nullptr;
    TGanttTdxFlowChart *Chart = nullptr;
    QFrame *Complete = nullptr, *InProgress = nullptr, *NotStarted = nullptr, *Fact = nullptr;
};
enum class TGanttLegend { Complete, InProgress, NotStarted, Fact };

// Adds the tab "tsGantt" to the pages; the legend shows its entries in the order given.
TStageGanttPage AddStageGanttPage(TCustomWebPageControl *pages, int captionWidth,
                                  const QList<TGanttLegend> &legendOrder);
