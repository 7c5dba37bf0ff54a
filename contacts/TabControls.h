#pragma once

// What the detail tabs' grids and button bars share: the keys of the list and the bar's buttons,
// whose commands report their errors and then set the buttons' state again.

#include "Error.h"
#include "WebButton.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class QKeyEvent;

namespace morvane::db {
class Connection;
}
namespace morvane::grid {
class DataGrid;
}

// Delete runs the Delete button, Ctrl+A selects every row, F5 runs refresh (its error reported).
// True when the key was one of them.
bool HandleTabGridKey(const QKeyEvent *key, morvane::grid::DataGrid *grid, QAbstractButton *deleteButton,
                      const std::function<void()> &refresh);

// One edit dialog of its kind for the program, made on first use and owned by the tab that made it.
template <class Dialog> Dialog *SharedTabDialog(morvane::db::Connection &connection, QWidget *owner)
{
    static QPointer<Dialog> dialog;
    if (!dialog)
        dialog = new Dialog(connection, owner);
    return dialog;
}

// Adds a button named name to bar; a click runs command on tab, reports its error and calls the
// tab's UpdateButtons.
template <class Tab>
void AddTabButton(QHBoxLayout *bar, QWidget *buttonParent, Tab *tab, TWebStyleButton *&target,
                  const QString &name, void (Tab::*command)())
{
    target = new TWebStyleButton(buttonParent);
    target->setObjectName(name);
    bar->addWidget(target);
    QObject::connect(target, &QAbstractButton::clicked, tab, [tab, command] {
        morvane::runGuarded(command, tab);
        tab->UpdateButtons();
    });
}
