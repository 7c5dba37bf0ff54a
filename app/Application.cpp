/*
 * Brings failures to the user by one route: notify catches standard exceptions from event
 * delivery, and the reporter set in the constructor picks the main window or, while there is none,
 * a plain message box.
 */
#include "Application.h"

#include "Error.h"
#include "LocalizedDialogs.h"
#include "MainForm.h"
#include "ProgramStyle.h"

#include <QStyleFactory>

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setStyle(new TProgramStyle(QStyleFactory::create(style()->name())));
    morvane::setErrorReporter([](const QString &text) {
        if (frmMain)
            frmMain->AppException(text);
        else
            MessageDlgEx(text, mtError, {mbOK}, 0, mbOK);
    });
}

TApplication::~TApplication()
{
    morvane::setErrorReporter({});
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        morvane::reportError(e); // logged and shown; a silent abort is neither
    }
    // An event whose handler threw counts as not handled.
    return false;
}
