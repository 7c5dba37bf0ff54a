// The notes program's main window in a process of its own for the tests, whose message boxes stay
// open as for a user who does not answer them, and say on standard output that they opened.
// Usage: notes_peer FOLDER
#include "FakeTray.h"
#include "LocalizedDialogs.h"
#include "SettingsForm.h"

#include <QApplication>
#include <QEventLoop>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (app.arguments().size() < 2)
        return 64;
    const QString folder = app.arguments().at(1);
    morvane::controls::setMessageBoxAnswerer([](const morvane::controls::MessageBoxRequest &request) {
        std::printf("box: %s\n", request.text.toUtf8().constData());
        std::fflush(stdout);
        QEventLoop loop;
        loop.exec();
        return int(mrOk);
    });
    FakeTray tray;
    TfrmOptions options(&tray, folder + QStringLiteral("/notes"), folder);
    QString error;
    if (!options.publish(&error)) {
        std::printf("error: %s\n", error.toUtf8().constData());
        return 2;
    }
    options.start();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
