#pragma once

// What the main window's source files share.

#include <QIcon>
#include <QString>

class QPushButton;
class QWidget;

// The images of the operators' states (0 ready, 1 busy, 2 pause) and of an error (3).
QIcon ListImage(int index);

// A web-style push button of the window.
QPushButton *Button(const QString &text, QWidget *parent);
