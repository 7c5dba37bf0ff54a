#pragma once

// The statistics charts of the companies, sales and contacts sections live in a library of their
// own beside the program, so that the program does not load Qt Charts (and the OpenGL libraries
// behind it) before a chart is first shown. The library takes everything else from the program;
// the two share this header: one C factory and an interface of virtual functions.

#include "Types.h"

#include <QString>

#include <functional>

class QWidget;

namespace morvane::db {
class Connection;
}

inline constexpr char kChartLibraryName[] = "libMorvaneCharts.so";
inline constexpr char kChartFactoryName[] = "MorvaneCreateChart";
// Raised whenever this header changes in a way a library built before would misread.
inline constexpr int kChartInterfaceVersion = 1;

enum class TChartKind : int {
    Companies = 1,
    Sales = 2,
    Contacts = 3,
};

// A section's statistics page: its widget belongs to the parent it was made with, and deleting
// the widget deletes the page.
class IChartPage
{
public:
    virtual QWidget *Widget() = 0;
    // Builds the chart chosen in its picker over the section's condition and the values it binds.
    virtual void Rebuild(const QString &condition, const morvane::db::Params &params) = 0;

protected:
    virtual ~IChartPage() = default;
};

// The library's one export: a new page, or null when the version or the kind is not the library's.
using TCreateChart = IChartPage *(*)(int version, int kind, morvane::db::Connection *db, int userId,
                                     QWidget *parent);

// A page of that kind made by the library in the program's folder; null with the translated reason
// in error when the library cannot be loaded.
IChartPage *CreateChartPage(TChartKind kind, morvane::db::Connection &db, int userId, QWidget *parent,
                            QString *error);
// The page whose widget this is, or null.
IChartPage *ChartPageOf(QWidget *widget);

// For the sections: the page's widget, or a label saying why there is none; the widget that one
// of these made among the direct children of parent, or null; and the page behind such a widget
// rebuilt (a label stays as it is).
QWidget *ChartPageWidget(TChartKind kind, morvane::db::Connection &db, int userId, QWidget *parent);
QWidget *FindChartPageWidget(QWidget *parent);
void RebuildChartPage(QWidget *widget, const QString &condition, const morvane::db::Params &params);

// What CreateChartPage makes the pages with; unset, the library. Returns the previous maker.
using TChartPageMaker = std::function<IChartPage *(TChartKind kind, morvane::db::Connection &db, int userId,
                                                   QWidget *parent, QString *error)>;
TChartPageMaker SetChartPageMaker(TChartPageMaker maker);
