/*
 * Builds the standard parts of a section's detail area, each parented to the widget it is given,
 * which then owns it. AddDetailSheet comes first because it gives the page the layout that
 * AddTabGrid and AddTabButtons add to. Those two stack in call order, so the grid has to be added
 * before the buttons to stand above them.
 */
#include "SectionWidgets.h"

#include "DataGrid.h"
#include "DateFormat.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::grid::DataGrid;

TWebTabSheet *AddDetailSheet(TCustomWebPageControl *pages, const QString &name)
{
    auto *sheet = new TWebTabSheet(pages);
    sheet->setObjectName(name);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    return sheet;
}

DataGrid *AddTabGrid(TWebTabSheet *page, const QString &name, const QString &registryPath)
{
    auto *grid = new DataGrid(page);
    grid->setObjectName(name);
    grid->setKeyField(u"id"_s);
    grid->setRegistryPath(registryPath);
    page->layout()->addWidget(grid);
    return grid;
}

TWebStyleButton *AddWebButton(QWidget *parent, QBoxLayout *layout, const QString &name)
{
    auto *button = new TWebStyleButton(parent);
    button->setObjectName(name);
    layout->addWidget(button);
    return button;
}

// The stretch goes in before the buttons and pushes them to the right. The result matches the
// names by index.
std::vector<TWebStyleButton *> AddTabButtons(TWebTabSheet *page, const QStringList &names)
{
    auto *strip = new QWidget(page);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addStretch(1);
    std::vector<TWebStyleButton *> buttons;
    for (const QString &name : names)
        buttons.push_back(AddWebButton(strip, layout, name));
    page->layout()->addWidget(strip);
    return buttons;
}

// The format follows the box's locale at creation; a later locale change does not update it.
QDateEdit *AddPeriodDateBox(QWidget *parent, const QString &name)
{
    auto *box = new QDateEdit(parent);
    box->setObjectName(name);
    box->setCalendarPopup(true);
    box->setDisplayFormat(morvane::i18n::numericDateFormat(box->locale()));
    return box;
}
