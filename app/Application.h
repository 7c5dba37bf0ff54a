#pragma once

#include <QApplication>

// The application object: an exception that escapes an event handler is shown to the user
// instead of ending the program; the silent abort shows nothing. Failures that the platform
// layers report (reportError) go to the same message box.
class TApplication : public QApplication
{
public:
    TApplication(int &argc, char **argv);
    ~TApplication() override;
    bool notify(QObject *receiver, QEvent *event) override;
};
