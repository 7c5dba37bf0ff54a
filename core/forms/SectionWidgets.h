#pragma once

// The pieces a section's frame builds its detail area from.

#include <QString>
#include <QStringList>

#include <vector>

class QBoxLayout;
class QDateEdit;
class QWidget;
class TCustomWebPageControl;
class TWebStyleButton;
class TWebTabSheet;

namespace morvane::grid {
class DataGrid;
}

// A page of the detail area, its widgets stacked edge to edge.
TWebTabSheet *AddDetailSheet(TCustomWebPageControl *pages, const QString &name);
// A list filling its page, its rows keyed by "id" and its layout kept under the registry path.
morvane::grid::DataGrid *AddTabGrid(TWebTabSheet *page, const QString &name, const QString &registryPath);
// A button of the parent, put in the layout.
TWebStyleButton *AddWebButton(QWidget *parent, QBoxLayout *layout, const QString &name);
// A right-aligned strip of buttons under a page's list, in the order of the names.
std::vector<TWebStyleButton *> AddTabButtons(TWebTabSheet *page, const QStringList &names);
// A date box of a section's period, in the side panel: its calendar drops down, and it writes the
// date in digits as the dialogs' date boxes do.
QDateEdit *AddPeriodDateBox(QWidget *parent, const QString &name);
