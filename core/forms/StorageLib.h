#pragma once

#include <QSize>
#include <QString>

class QTreeView;
class QWidget;

// Keeps forms' window state, position and size in the registry, each below Key + "\" + its
// storage name as "WindowState" (0 normal, 1 minimized, 2 maximized), "Left", "Top", "Width"
// and "Height".
class TStorage
{
public:
    QString Key; // set by the main window at start-up

    // Values that are missing or unreadable leave the form as it is; the bounds are read only
    // for a normal window. Other failures are shown, and the form keeps its placement.
    void LoadFormPlacement(QWidget *form, const QString &storageName);
    void SaveFormPlacement(QWidget *form, const QString &storageName);

    // A list's column widths below Key + "\" + storageName as "<storageName>_Column<i>Width";
    // a width that is missing or unreadable stays as it is.
    void LoadListLayout(QTreeView *list, const QString &storageName);
    void SaveListLayout(QTreeView *list, const QString &storageName);
};

// The storage, created on the first call.
TStorage *GetStorage();

// A window's first size: wanted, but no larger than the screen it opens on, frame and all.
QSize ScreenFittedSize(const QWidget &window, QSize wanted);
