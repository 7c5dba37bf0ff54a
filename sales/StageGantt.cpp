/*
 * Draws the stages of chosen list records as dated bars and builds the tab that holds the chart
 * and its legend. FillStageGantt empties the chart, asks the source for each owner's stages in
 * turn and lets addStages append one line per stage. The earliest and latest dates run by
 * reference through all owners and set the chart's span at the end. Dates are day counts, the
 * whole part being the day and the fraction the time. The legend's colours must stay in step with
 * the colours addStages gives the bars.
 */
#include "StageGantt.h"

#include "DataSet.h"
#include "Field.h"
#include "GanttChart.h"
#include "SectionWidgets.h"
#include "WebPageControl.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>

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
    // Ending at the day's last millisecond gives a one-day stage a full day's width. A stage on
    // day 100 runs from 100 to just under 101, without touching the next day.
    return DayCountOfDate(at.date()) + 86399999.0 / 86400000.0;
}

// Keeps the time of day as a fraction: noon is 43200000 of 86400000 milliseconds, so it adds 0.5.
double dayCount(const QDateTime &at)
{
    return DayCountOfDate(at.date()) + at.time().msecsSinceStartOfDay() / 86400000.0;
}

void takeEarlier(double &accumulator, double value)
{
    // Zero means no date yet. Without that test the minimum would stay 0 for good: from 0, the
    // values 500 and 480 give 500 and then 480.
    accumulator = accumulator == 0 ? value : std::min(accumulator, value);
}

void takeLater(double &accumulator, double value)
{
    accumulator = accumulator == 0 ? value : std::max(accumulator, value);
}

void addStages(TGanttTdxFlowChart &chart, const DataSet &stages, qint64 ownerId, const QString &prefix,
               const TStageGanttSource &source, double &earliest, double &latest)
{
    int line = chart.GetLinesCount();
    chart.SetLinesCount(line + stages.recordCount());
    const auto at = [&](int row, const QString &name) {
        return stages.valueAt(row, stages.field(name).index());
    };
    for (int row = 0; row < stages.recordCount(); ++row) {
        const double start = startOfDay(at(row, u"DateBegin"_s).toDateTime());
        const double end = endOfDay(at(row, u"DateEnd"_s).toDateTime());
        takeEarlier(earliest, start);
        takeLater(latest, end);
        TGanttTdxFcObject *bar = chart.AddBar(line, 0, start, end, false);
        const int stageId = at(row, u"id"_s).toInt();
        bar->Tag = stageId;
        bar->Data = int(ownerId);
        const QString caption = at(row, source.CaptionField).toString();
        // The caption list does not grow with the line count, so it is padded until the index
        // exists. Writing past its end would be invalid.
        while (chart.LineCaptions.size() <= line)
            chart.LineCaptions << QString();
        chart.LineCaptions[line] = prefix.isEmpty() ? caption : prefix + u": "_s + caption;
        const QVariant actualBegin = at(row, u"ActualDateBegin"_s);
        const QVariant actualEnd = at(row, u"ActualDateEnd"_s);
        // 0x820000 and 0xff8080 as the chart's 0xBBGGRR colours.
        if (!actualBegin.isNull() && !actualEnd.isNull())
            bar->SetBkColor(QColor(0, 0, 130));
        else if (!actualBegin.isNull())
            bar->SetBkColor(QColor(128, 128, 255));
        if (!actualEnd.isNull()) {
            // An actual end without an actual begin borrows the planned begin, so the fact still
            // has a start.
            const QDateTime factStart =
                (actualBegin.isNull() ? at(row, u"DateBegin"_s) : actualBegin).toDateTime();
            QDateTime factEnd = actualEnd.toDateTime();
            // Work finished before its begin would give a reversed bar. With a planned begin on 10
            // May, no actual begin and an actual end on 7 May, the end moves to 10 May and the
            // fact covers that one day.
            if (factStart > factEnd)
                factEnd = factStart;
            const double from = startOfDay(factStart), to = endOfDay(factEnd);
            if (source.ShowFact) {
                TGanttTdxFcObject *fact = bar->AddFactBar(from, to);
                fact->Tag = stageId;
                fact->Data = int(ownerId);
            }
            // The span counts the actual dates even when their bars are not drawn, so switching
            // them on or off does not shift the date scale.
            takeEarlier(earliest, from);
            takeLater(latest, to);
        }
        ++line;
    }
}

// The look both sections give their chart: grey plans, green facts, a light date scale,
// grey week-ends and silver lines.
void designGantt(TGanttTdxFlowChart &chart)
{
    chart.DefaultWorkColor = QColor(128, 128, 128);
    chart.DefaultFactColor = QColor(0, 128, 0);
    chart.DefaultProgressColor = QColor(0, 255, 0);
    chart.SetShowHorLines(true);
    chart.SetShowVertLines(true);
    // A starting look for the still empty chart. FillStageGantt later sets its own line count,
    // line height and date masks, so changing those here affects only the time before the first
    // fill.
    chart.SetLinesCount(10);
    chart.SetScaleHeight(40);
    chart.SetLineHeight(24);
    chart.SetScaleType(stDay);
    chart.SetDateMask1(QStringLiteral("mmmm yyyy"));
    chart.SetDateMask2(QStringLiteral("dd"));
    TCSetka &grid = chart.Grid();
    grid.Scale1Color = QColor(0xB3, 0xBE, 0xE6); // 15122355
    grid.Scale2Color = Qt::white;
    grid.WeekEndColor = QColor(0xE8, 0xE8, 0xE8); // 15263976
    grid.PrimaryLinesColor = QColor(192, 192, 192);
    grid.SecondaryLinesColor = QColor(192, 192, 192);
    grid.Scale2SeparatorsColor = QColor(128, 128, 128);
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    grid.Scale2Font = font;
    grid.LeftBorderFont = font;
    // Bold is switched on after the two plain uses, so only the upper scale gets it.
    font.setBold(true);
    grid.Scale1Font = font;
    chart.GridChanged();
}

} // namespace

void FillStageGantt(TGanttTdxFlowChart &chart, const TStageGanttSource &source, const QDateTime &now)
{
    chart.hide();
    struct Show
    {
        // The destructor shows the chart again on every way out, even when opening an owner's
        // stages throws. Otherwise the chart would stay hidden.
        TGanttTdxFlowChart &chart;
        ~Show() { chart.show(); }
    } show{chart};
    chart.Clear();
    chart.SetLinesCount(0);
    chart.SetLineHeight(16);
    chart.LineCaptions.clear();
    chart.SetScaleType(stDay);
    chart.SetDateMask1(u"mmmm.yyyy"_s);
    chart.SetDateMask2(u"dd"_s);
    double earliest = 0, latest = 0;
    const DataSet &list = source.Owners;
    if (list.isActive()) {
        const int idIndex = list.field(u"id"_s).index();
        const int nameIndex = list.field(u"Name"_s).index();
        for (int row : source.Rows) {
            const QVariant id = list.valueAt(row, idIndex);
            const QVariant name = list.valueAt(row, nameIndex);
            // A row without an id or a name is passed over, and its stages are not opened.
            if (id.isNull() || name.isNull())
                continue;
            const qint64 ownerId = id.toLongLong();
            addStages(chart, source.OpenStages(ownerId), ownerId,
                      source.Prefixed ? name.toString() : QString(), source, earliest, latest);
        }
    }
    // Both values are still 0 when no stage was drawn. The chart then starts and ends at the
    // present moment instead of at day 0.
    if (earliest + latest > 0) {
        chart.SetDateFrom(earliest);
        chart.SetDateTo(latest);
    } else {
        chart.SetDateFrom(dayCount(now));
        chart.SetDateTo(dayCount(now));
    }
    chart.RebuildChart();
}

TStageGanttPage AddStageGanttPage(TCustomWebPageControl *pages, int captionWidth,
                                  const QList<TGanttLegend> &legendOrder)
{
    TStageGanttPage page;
    page.Sheet = AddDetailSheet(pages, QStringLiteral("tsGantt"));
    page.Chart = new TGanttTdxFlowChart(page.Sheet);
    page.Chart->setObjectName(QStringLiteral("GanttChart"));
    designGantt(*page.Chart);
    page.Chart->SetLeftBorderSize(captionWidth);
    page.Sheet->layout()->addWidget(page.Chart);
    auto *legend = new QWidget(page.Sheet);
    legend->setObjectName(QStringLiteral("pnlLegend"));
    auto *legendLayout = new QHBoxLayout(legend);
    legendLayout->setContentsMargins(6, 2, 6, 2);
    // Makes one caption and its coloured shape. The label gets only an object name here, no text.
    // The shape shows its colour through the palette's window role, which needs the automatic
    // background fill.
    const auto legendEntry = [&](const char *labelName, const char *shapeName, const QColor &color) {
        auto *caption = new QLabel(legend);
        caption->setObjectName(QString::fromLatin1(labelName));
        auto *shape = new QFrame(legend);
        shape->setObjectName(QString::fromLatin1(shapeName));
        shape->setFixedSize(30, 10);
        shape->setAutoFillBackground(true);
        QPalette palette = shape->palette();
        palette.setColor(QPalette::Window, color);
        shape->setPalette(palette);
        legendLayout->addWidget(caption);
        legendLayout->addWidget(shape);
        legendLayout->addSpacing(12);
        return shape;
    };
    // An entry left out of the order gets no widgets, and its pointer in the page stays null, so
    // callers must allow for that.
    for (const TGanttLegend entry : legendOrder)
        switch (entry) {
        case TGanttLegend::Complete:
            page.Complete = legendEntry("lblComplete", "shComplete", QColor(0, 0, 130));
            break;
        case TGanttLegend::InProgress:
            page.InProgress = legendEntry("lblInProgress", "shInProgress", QColor(128, 128, 255));
            break;
        case TGanttLegend::NotStarted:
            // Read from the chart, so designGantt must have set the default colours before the
            // legend is built.
            page.NotStarted = legendEntry("lblNotStarted", "shNotStarted", page.Chart->DefaultWorkColor);
            break;
        case TGanttLegend::Fact:
            page.Fact = legendEntry("lblFact", "shFact", page.Chart->DefaultFactColor);
            break;
        }
    legendLayout->addStretch(1);
    page.Sheet->layout()->addWidget(legend);
    return page;
}
