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
#include "SalesDataModule.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "Translator.h"
#include "WebButton.h"

#include <QCheckBox>
#include <QTreeView>

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

double dayCount(const QDateTime &at)
{
    return DayCountOfDate(at.date()) + at.time().msecsSinceStartOfDay() / 86400000.0;
}

double startOfDay(const QDateTime &at)
{
    return DayCountOfDate(at.date());
}

// 23:59:59.999 of the day.
double endOfDay(const QDateTime &at)
{
    return DayCountOfDate(at.date()) + 86399999.0 / 86400000.0;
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

QList<int> TfmSales::SelectedSourceRows() const
{
    QList<int> rows;
    if (!HasSales())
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

void TfmSales::BuildGantt()
{
    if (GanttSuspended || !dmSales)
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
    const DataSet &list = *dmSales->cdSale;
    const bool anySelected = grdData->selectedCount() > 0;
    if (list.isActive()) {
        const int idIndex = list.field(u"id"_s).index();
        const int nameIndex = list.field(u"Name"_s).index();
        for (int row : SelectedSourceRows()) {
            const QVariant id = list.valueAt(row, idIndex);
            const QVariant name = list.valueAt(row, nameIndex);
            if (id.isNull() || name.isNull())
                continue;
            AddSaleStagesToGantt(id.toLongLong(), anySelected ? name.toString() : QString(), latest,
                                 earliest);
        }
    }
    if (latest + earliest > 0) {
        GanttChart->SetDateFrom(earliest);
        GanttChart->SetDateTo(latest);
    } else {
        GanttChart->SetDateFrom(dayCount(Now()));
        GanttChart->SetDateTo(dayCount(Now()));
    }
    GanttChart->RebuildChart();
}

void TfmSales::AddSaleStagesToGantt(qint64 saleId, const QString &prefix, double &latestEnd,
                                    double &earliestStart)
{
    DataSet &stages = *dmSales->cdSaleStageInSale;
    stages.close();
    stages.setParam(u"Sale_id"_s, saleId);
    dmSales->Open(stages);
    int line = GanttChart->GetLinesCount();
    GanttChart->SetLinesCount(line + stages.recordCount());
    const auto at = [&](int row, const QString &name) {
        return stages.valueAt(row, stages.field(name).index());
    };
    for (int row = 0; row < stages.recordCount(); ++row) {
        const double start = startOfDay(at(row, u"DateBegin"_s).toDateTime());
        const double end = endOfDay(at(row, u"DateEnd"_s).toDateTime());
        takeEarlier(earliestStart, start);
        takeLater(latestEnd, end);
        TGanttTdxFcObject *bar = GanttChart->AddBar(line, 0, start, end, false);
        const int stageId = at(row, u"id"_s).toInt();
        bar->Tag = stageId;
        bar->Data = int(saleId);
        const QString caption = at(row, u"SaleStageName"_s).toString();
        while (GanttChart->LineCaptions.size() <= line)
            GanttChart->LineCaptions << QString();
        GanttChart->LineCaptions[line] = prefix.isEmpty() ? caption : prefix + u": "_s + caption;
        const QVariant actualBegin = at(row, u"ActualDateBegin"_s);
        const QVariant actualEnd = at(row, u"ActualDateEnd"_s);
        if (!actualBegin.isNull() && !actualEnd.isNull())
            bar->SetBkColor(QColor(0, 0, 130));
        else if (!actualBegin.isNull())
            bar->SetBkColor(QColor(128, 128, 255));
        if (!actualEnd.isNull()) {
            QDateTime factStart = (actualBegin.isNull() ? at(row, u"DateBegin"_s) : actualBegin).toDateTime();
            QDateTime factEnd = actualEnd.toDateTime();
            if (factStart > factEnd)
                factEnd = factStart;
            const double from = startOfDay(factStart), to = endOfDay(factEnd);
            if (dxShowFact->isChecked()) {
                TGanttTdxFcObject *fact = bar->AddFactBar(from, to);
                fact->Tag = stageId;
                fact->Data = int(saleId);
            }
            takeEarlier(earliestStart, from);
            takeLater(latestEnd, to);
        }
        ++line;
    }
}

bool TfmSales::GanttClicked(const QPoint &point)
{
    TWebStyleFcObject *object = GanttChart->GetObjectAt(point.x(), point.y());
    if (!object || object->Tag == 0)
        return false;
    const int stageId = object->Tag;
    const int saleId = object->Data;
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
    dmSales->GenerateSaleStages(list.field(u"id"_s).value().toLongLong(),
                                list.field(u"SaleType_id"_s).value().toLongLong(),
                                list.field(u"StartDate"_s).value().toDateTime().date());
    RefreshDetails();
}
