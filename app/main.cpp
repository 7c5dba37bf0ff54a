// MorvaneCRM: builds the main window, the progress window and the data modules in their fixed
// order and runs the message loop; showing the main window connects and logs in.
#include "ConnectionDataModule.h"
#include "MainForm.h"
#include "ProgressForm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MorvaneCRM"));
    QApplication::setApplicationDisplayName(QStringLiteral("Morvane CRM"));
    QApplication::setOrganizationName(QStringLiteral("Morvane"));

    // The main window comes first: closing it ends the program, and it uses no data module yet.
    auto mainForm = std::make_unique<TfrmMain>();
    frmMain = mainForm.get();
    auto progress = std::make_unique<TfrmProgress>();
    frmProgress = progress.get();
    auto connection = std::make_unique<TdmConnection>();
    dmConnection = connection.get();

    frmProgress->lblStatus->setText(QStringLiteral("Инициализация..."));
    frmProgress->ProgressBar->setValue(0);
    frmProgress->show();

    frmMain->setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    frmMain->show();
    const int result = QApplication::exec();

    dmConnection = nullptr;
    frmProgress = nullptr;
    frmMain = nullptr;
    return result;
}
