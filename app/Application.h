#pragma once

#include <QApplication>

// The application object: an exception that escapes an event handler is shown to the user
// instead of ending the program; the silent abort shows nothing.
class TApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};
