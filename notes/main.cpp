/*
 * Starts the notes program as a single instance: it looks for a running one, builds the tray icon
 * and the main window, publishes the command window and only then loads the notes and enters the
 * event loop.
 */
#include "LocalizedDialogs.h"
#include "NotesMessages.h"
#include "RemoteWindow.h"
#include "SettingsForm.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A second start leaves the running program alone.
    if (morvane::messages::FindWindow(notesWindowClass(), notesWindowCaption()))
        return 0;

    QApplication::setApplicationName(QStringLiteral("notes"));
    QApplication::setApplicationDisplayName(notesWindowCaption());
    // The program lives in the tray, so closing the last note must not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    // Declared before options, which keeps a pointer to it, and therefore destroyed after it.
    TSystemTrayIcon tray;
    TfrmOptions options(&tray, program, QCoreApplication::applicationDirPath());
    QString error;
    if (!options.publish(&error)) {
        // Another instance that won the race answers the commands; anything else stops the program.
        if (morvane::messages::FindWindow(notesWindowClass(), notesWindowCaption()))
            return 0;
        qCritical("notes: %s", qPrintable(error));
        MessageDlgEx(QStringLiteral("Программа не может принимать команды и будет закрыта.\n") + error,
                     mtError, {mbOK}, 0, mbOK);
        return 1;
    }
    options.start();
    return app.exec();
}
