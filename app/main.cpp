// MorvaneCRM: builds the main window, the progress window and the data modules in their fixed
// order and runs the message loop; showing the main window connects and logs in.
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "MainDataModule.h"
#include "ModifyDataModule.h"
#include "MainForm.h"
#include "ProgressForm.h"

#include "Application.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <memory>

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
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
    auto modify = std::make_unique<TdmModify>(*dmConnection);
    dmModify = modify.get();
    auto admin = std::make_unique<TdmAdmin>(*dmConnection, *dmModify);
    dmAdmin = admin.get();
    auto mainData = std::make_unique<TdmMain>(*dmConnection, *dmModify, *dmAdmin);
    dmMain = mainData.get();
    auto addInfo = std::make_unique<TdmAddInfo>(*dmConnection, *dmModify);
    dmAddInfo = addInfo.get();

    frmProgress->lblStatus->setText(QStringLiteral("Инициализация..."));
    frmProgress->ProgressBar->setValue(0);
    frmProgress->show();

    // Sized to the screen as well, for window managers that ignore the maximised state.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        frmMain->setGeometry(screen->availableGeometry());
    frmMain->setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    frmMain->show();
    const int result = QApplication::exec();

    dmAddInfo = nullptr;
    dmMain = nullptr;
    dmAdmin = nullptr;
    dmModify = nullptr;
    dmConnection = nullptr;
    frmProgress = nullptr;
    frmMain = nullptr;
    return result;
}
