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
#include "MarketingDataModule.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"

#include <QCheckBox>

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;

namespace {

double startOfDay(const QDateTime &at)
{
    return DayCountOfDate(at.date());
}

// 23:59:59.999 of the day.
double endOfDay(const QDateTime &at)
{
    return DayCountOfDate(at.date()) + 86399999.0 / 86400000.0;
}

double dayCount(const QDateTime &at)
{
    return DayCountOfDate(at.date()) + at.time().msecsSinceStartOfDay() / 86400000.0;
}

void takeEarlier(double &accumulator, double value)
{
    accumulator = accumulator == 0 ? value : std::min(accumulator, value);
}

void takeLater(double &accumulator, double value)
{
    accumulator = accumulator == 0 ? value : std::max(accumulator, value);
}

} // namespace

QList<int> TfmMarketing::SelectedSourceRows() const
{
    QList<int> rows;
    if (!HasEvents())
        return rows;
    QModelIndexList nodes = grdData->selectedNodes();
    if (nodes.size() < 2)
        nodes = {grdData->focusedNode()};
    std::set<int> seen;
    for (const QModelIndex &node : std::as_const(nodes))
        for (int row : grdData->sourceRowsUnder(node))
            if (seen.insert(row).second)
                rows << row;
    return rows;
}

void TfmMarketing::BuildGantt()
{
    if (OptionsLoading || !dmMarketing)
        return;
    GanttChart->hide();
    struct Show
    {
        TGanttTdxFlowChart *chart;
        ~Show() { chart->show(); }
    } show{GanttChart};
    GanttChart->Clear();
    GanttChart->SetLinesCount(0);
    GanttChart->SetLineHeight(16);
    GanttChart->LineCaptions.clear();
    GanttChart->SetScaleType(stDay);
    GanttChart->SetDateMask1(u"mmmm.yyyy"_s);
    GanttChart->SetDateMask2(u"dd"_s);
    double earliest = 0, latest = 0;
    const DataSet &list = *dmMarketing->cdMarketingEvent;
    const bool anySelected = grdData->selectedCount() > 0;
    if (list.isActive()) {
        const int idIndex = list.field(u"id"_s).index();
        const int nameIndex = list.field(u"Name"_s).index();
        for (int row : SelectedSourceRows()) {
            const QVariant id = list.valueAt(row, idIndex);
            const QVariant name = list.valueAt(row, nameIndex);
            if (id.isNull() || name.isNull())
                continue;
            addStagesToGantt(id.toLongLong(), anySelected ? name.toString() : QString(), earliest, latest);
        }
    }
    if (earliest + latest > 0) {
        GanttChart->SetDateFrom(earliest);
        GanttChart->SetDateTo(latest);
    } else {
        GanttChart->SetDateFrom(dayCount(Now()));
        GanttChart->SetDateTo(dayCount(Now()));
    }
    GanttChart->RebuildChart();
}

void TfmMarketing::addStagesToGantt(qint64 eventId, const QString &prefix, double &earliest, double &latest)
{
    DataSet &stages = *dmMarketing->cdEventStageInEvent;
    stages.close();
    stages.setParam(u"Event_id"_s, eventId);
    dmMarketing->Open(stages);
    int line = GanttChart->GetLinesCount();
    GanttChart->SetLinesCount(line + stages.recordCount());
    const auto at = [&](int row, const QString &name) {
        return stages.valueAt(row, stages.field(name).index());
    };
    for (int row = 0; row < stages.recordCount(); ++row) {
        const double start = startOfDay(at(row, u"DateBegin"_s).toDateTime());
        const double end = endOfDay(at(row, u"DateEnd"_s).toDateTime());
        takeEarlier(earliest, start);
        takeLater(latest, end);
        TGanttTdxFcObject *bar = GanttChart->AddBar(line, 0, start, end, false);
        const int stageId = at(row, u"id"_s).toInt();
        bar->Tag = stageId;
        bar->Data = int(eventId);
        const QString caption = at(row, u"EventStageName"_s).toString();
        while (GanttChart->LineCaptions.size() <= line)
            GanttChart->LineCaptions << QString();
        GanttChart->LineCaptions[line] = prefix.isEmpty() ? caption : prefix + u": "_s + caption;
        const QVariant actualBegin = at(row, u"ActualDateBegin"_s);
        const QVariant actualEnd = at(row, u"ActualDateEnd"_s);
        // 0x820000 and 0xff8080 as the chart's 0xBBGGRR colours.
        if (!actualBegin.isNull() && !actualEnd.isNull())
            bar->SetBkColor(QColor(0, 0, 130));
        else if (!actualBegin.isNull())
            bar->SetBkColor(QColor(128, 128, 255));
        if (!actualEnd.isNull()) {
            const QDateTime factStart =
                (actualBegin.isNull() ? at(row, u"DateBegin"_s) : actualBegin).toDateTime();
            QDateTime factEnd = actualEnd.toDateTime();
            if (factStart > factEnd)
                factEnd = factStart;
            const double from = startOfDay(factStart), to = endOfDay(factEnd);
            if (dxShowFact->isChecked()) {
                TGanttTdxFcObject *fact = bar->AddFactBar(from, to);
                fact->Tag = stageId;
                fact->Data = int(eventId);
            }
            takeEarlier(earliest, from);
            takeLater(latest, to);
        }
        ++line;
    }
}

bool TfmMarketing::GanttClicked(const QPoint &point)
{
    TWebStyleFcObject *object = GanttChart->GetObjectAt(point.x(), point.y());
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
    UpdateButtons();
    TfrmEditTemplate *dialog = StageDialog ? StageDialog() : nullptr;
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
