#include "TelewardMainForm.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QDir>
#include <QSystemTrayIcon>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Teleward"));
    // The window hides to the tray; the program ends when the window goes for good.
    QApplication::setQuitOnLastWindowClosed(false);

    TSystemTrayIcon tray;
    TfrmTelewardMain form(
        &tray, QSystemTrayIcon::isSystemTrayAvailable(),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Settings.ini")));
    QObject::connect(&form, &TfrmTelewardMain::Terminated, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    form.show();
    return app.exec();
}
