// The stages of the selected sales on the Gantt chart, a bar's stage opened in its dialog, the
// chart's print preview and the stages generated from the sale's type.
#include "SalesFrame.h"

#include "AdminDataModule.h"
#include "ChartReportLink.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "Field.h"
#include "FilterFrameTemplate.h"
#include "GanttChart.h"
#include "GridSelection.h"
#include "SalesDataModule.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "StageGantt.h"
#include "Translator.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QTreeView>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

// With no sales the list is empty, so BuildGantt still clears the chart and draws no bars.
// Otherwise it holds source rows, which index the sale list's data directly, not the grid's
// visible order.
QList<int> TfmSales::SelectedSourceRows() const
{
    return HasSales() ? SelectedOrFocusedSourceRows(*grdData) : QList<int>();
}

void TfmSales::BuildGantt()
{
    if (GanttSuspended || !dmSales)
        return;
    // Captions start with the sale's name only when rows are really selected. With just a focused
    // row the chart shows one sale, and the bare stage names are enough.
    FillStageGantt(*GanttChart,
                   {*dmSales->cdSale, SelectedSourceRows(), grdData->selectedCount() > 0, u"SaleStageName"_s,
                    dxShowFact->isChecked(),
                    [this](qint64 id) -> const DataSet & {
                        // One data set serves every sale in turn, so the returned reference shows
                        // a sale's stages only until the next call. After the fill it still holds
                        // the last sale opened.
                        DataSet &stages = *dmSales->cdSaleStageInSale;
                        stages.close();
                        stages.setParam(u"Sale_id"_s, id);
                        dmSales->Open(stages);
                        return stages;
                    }},
                   Now());
}

bool TfmSales::GanttClicked(const QPoint &point)
{
    TWebStyleFcObject *object = GanttChart->GetObjectAt(point.x(), point.y());
    if (!object || object->Tag == 0)
        return false;
    const int stageId = object->Tag;
    const int saleId = object->Data;
    // The shared stage set may hold another sale's stages after a fill, so it is reopened for the
    // clicked bar's sale before the stage is looked up.
    DataSet &stages = *dmSales->cdSaleStageInSale;
    stages.close();
    stages.setParam(u"Sale_id"_s, saleId);
    dmSales->Open(stages);
    if (grdStage->dataSet() != &stages)
        grdStage->setDataSet(&stages);
    UpdateButtons();
    if (!stages.locate(u"id"_s, stageId) || !btnEditStage->isEnabled())
        return false;
    // The bar's sale decides the write right, not the list's focused row.
    const bool mayWrite =
        CurrentUserIsAdmin || dmAdmin->GetRecordRight(u"xr_admSaleRight"_s, saleId, CurrentUserId) > 1;
    const bool posted = EditGridRecord(
        dialogOf(StageDialog), msg(u"msgChangeStageInProject"_s), grdStage, [this] { UpdateButtons(); },
        !mayWrite);
    // Changed dates can move the bar or the chart's whole span, so everything is redrawn.
    if (posted)
        BuildGantt();
    return posted;
}

namespace {
std::function<void(TGanttTdxFlowChart *)> &ganttPreviewer()
{
    static std::function<void(TGanttTdxFlowChart *)> previewer = [](TGanttTdxFlowChart *chart) {
        TGanttChartReportLink link(chart);
        link.Preview(chart);
    };
    return previewer;
}
} // namespace

void TfmSales::PrintGantt()
{
    GanttChart->SetLeftEdge(0);
    ganttPreviewer()(GanttChart);
}

void TfmSales::GenerateStages()
{
    if (!HasSales())
        return;
    const DataSet &list = *dmSales->cdSale;
    // Uses the list's current record alone, however many rows are selected. An empty type goes on
    // as 0, and the start date loses its time of day.
    dmSales->GenerateSaleStages(list.field(u"id"_s).value().toLongLong(),
                                list.field(u"SaleType_id"_s).value().toLongLong(),
                                list.field(u"StartDate"_s).value().toDateTime().date());
    RefreshDetails();
}
