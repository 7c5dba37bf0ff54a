// The stages of the selected campaigns on the Gantt chart, a bar's stage opened in its dialog
// and the chart's print preview.
#include "MarketingFrame.h"

#include "ChartReportLink.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "EditTemplate.h"
#include "Field.h"
#include "GanttChart.h"
#include "GridSelection.h"
#include "MarketingDataModule.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "StageGantt.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

// Draws the stages of the chosen campaigns as bars and leads a click on a bar back to its stage
// row. Drawing and clicking share one stage dataset, which is reopened for one campaign at a time,
// so neither can rely on what the other left in it. A posted edit redraws the chart.
QList<int> TfmMarketing::SelectedSourceRows() const
{
    return HasEvents() ? SelectedOrFocusedSourceRows(*grdData) : QList<int>();
}

void TfmMarketing::BuildGantt()
{
    if (OptionsLoading || !dmMarketing)
        return;
    FillStageGantt(*GanttChart,
                   {*dmMarketing->cdMarketingEvent, SelectedSourceRows(), grdData->selectedCount() > 0,
                    u"EventStageName"_s, dxShowFact->isChecked(),
                    [this](qint64 id) -> const DataSet & {
                        // Each call reopens the same dataset and returns a reference to it, so the
                        // rows of one campaign must be read before the next is asked for.
                        DataSet &stages = *dmMarketing->cdEventStageInEvent;
                        stages.close();
                        stages.setParam(u"Event_id"_s, id);
                        dmMarketing->Open(stages);
                        return stages;
                    }},
                   Now());
}

bool TfmMarketing::GanttClicked(const QPoint &point)
{
    TWebStyleFcObject *object = GanttChart->GetObjectAt(point.x(), point.y());
    // A Tag of 0 marks an object with no stage behind it; otherwise Tag holds the stage id and
    // Data the campaign id.
    if (!object || object->Tag == 0)
        return false;
    const int stageId = object->Tag;
    const qint64 eventId = object->Data;
    DataSet &stages = *dmMarketing->cdEventStageInEvent;
    stages.close();
    stages.setParam(u"Event_id"_s, eventId);
    dmMarketing->Open(stages);
    if (grdStage->dataSet() != &stages)
        grdStage->setDataSet(&stages);
    // Comes after the reopening, because the edit button's state is tested just below.
    UpdateButtons();
    TfrmEditTemplate *dialog = StageDialog ? StageDialog() : nullptr;
    // The locate also puts the cursor on the clicked stage, the row the grid's edit then works on.
    if (!stages.locate(u"id"_s, stageId) || !btnEditStage->isEnabled() || !dialog)
        return false;
    // The bar's campaign decides the write right, not the list's focused row.
    const bool posted = EditGridRecord(
        dialog, u"Изменить стадию в воздействии"_s, grdStage, [this] { UpdateButtons(); },
        !eventMayWrite(eventId));
    if (posted)
        BuildGantt();
    return posted;
}

void TfmMarketing::PrintGantt()
{
    GanttChart->SetLeftEdge(0);
    TGanttChartReportLink link(GanttChart);
    link.Preview(GanttChart);
}
