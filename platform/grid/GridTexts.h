#pragma once

#include <QObject>
#include <QString>

namespace morvane::grid {

// The texts every grid shows of its own: the group panel's prompt, the column chooser's caption
// and the header menu. One set for the whole program, so they follow the interface language.
struct GridTexts
{
    QString groupPanelHint = QStringLiteral("Drag a column header here to group by that column");
    QString columns = QStringLiteral("Columns");
    QString sortAscending = QStringLiteral("Sort Ascending");
    QString sortDescending = QStringLiteral("Sort Descending");
    QString groupByColumn = QStringLiteral("Group by this column");
    QString removeGrouping = QStringLiteral("Remove grouping");
    QString hideColumn = QStringLiteral("Hide this column");
    QString selectColumns = QStringLiteral("Select columns...");
    QString alignment = QStringLiteral("Alignment");
    QString alignLeft = QStringLiteral("Left");
    QString alignRight = QStringLiteral("Right");
    QString alignCenter = QStringLiteral("Center");
    QString bestFit = QStringLiteral("Best fit");
    QString bestFitAll = QStringLiteral("Best fit (All columns)");
    QString summaryNone = QStringLiteral("None");
    QString summarySum = QStringLiteral("SUM");
    QString summaryMin = QStringLiteral("MIN");
    QString summaryMax = QStringLiteral("MAX");
    QString summaryCount = QStringLiteral("Count");
    QString summaryAverage = QStringLiteral("AVG");
    QString autoWidth = QStringLiteral("Auto width");
};

const GridTexts &gridTexts();
// Grids that exist take the new texts at once.
void setGridTexts(const GridTexts &texts);

// Tells the grids of a change of the texts.
class GridTextsNotifier : public QObject
{
    Q_OBJECT
public:
    static GridTextsNotifier &instance();
signals:
    void changed();
};

} // namespace morvane::grid
