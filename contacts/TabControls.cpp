/*
 * Maps three list shortcuts to a delete click, select-all and a guarded refresh, and tells the
 * caller whether the key was used.
 */
#include "TabControls.h"

#include "DataGrid.h"

#include <QKeyEvent>

bool HandleTabGridKey(const QKeyEvent *key, morvane::grid::DataGrid *grid, QAbstractButton *deleteButton,
                      const std::function<void()> &refresh)
{
    if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
        if (deleteButton->isEnabled())
            deleteButton->click();
        // Delete counts as handled even while the button is disabled.
        return true;
    }
    if (key->matches(QKeySequence::SelectAll)) {
        grid->selectAll();
        return true;
    }
    if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
        morvane::runGuarded(refresh);
        return true;
    }
    return false;
}
