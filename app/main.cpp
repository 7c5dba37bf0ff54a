// MorvaneCRM: builds the main window, the progress window and the data modules in their fixed
// order and runs the message loop; showing the main window connects and logs in.
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "CallCenterDm.h"
#include "CallCentreWiring.h"
#include "CheckerDataModule.h"
#include "CompanySection.h"
#include "ConnectionDataModule.h"
#include "ContactSection.h"
#include "CoreDictionaries.h"
#include "DbError.h"
#include "DialogQuestions.h"
#include "DuplicateDataModule.h"
#include "EmailDataModule.h"
#include "EmailDictionaries.h"
#include "EmailSection.h"
#include "EmailWiring.h"
#include "Error.h"
#include "HomeFrame.h"
#include "InvoiceDataModule.h"
#include "InvoiceSection.h"
#include "MailComposerWiring.h"
#include "MainDataModule.h"
#include "MainForm.h"
#include "MarketingDataModule.h"
#include "MarketingSection.h"
#include "MessageWindow.h"
#include "ModifyDataModule.h"
#include "NotesFrame.h"
#include "OptionsForm.h"
#include "PluginDataModule.h"
#include "ProcessSection.h"
#include "ProductDetailPages.h"
#include "ProgressForm.h"
#include "ReminderWiring.h"
#include "ReportDataModule.h"
#include "ReportSections.h"
#include "SaleSection.h"
#include "SalesDataModule.h"
#include "SalesDictionaries.h"
#include "ServiceDictionaryRoutines.h"
#include "ServicePluginRoutines.h"
#include "ServiceRoutines.h"
#include "SiteFrame.h"
#include "StartupLookups.h"
#include "SystemDictionary.h"
#include "TaskDataModule.h"
#include "TaskDictionaries.h"
#include "TaskSection.h"
#include "TaskTray.h"
#include "Translator.h"

#include "Application.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <fontconfig/fontconfig.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <thread>

namespace {

// The global data modules, created in dependency order (each takes the ones it uses) and
// freed in reverse when the program ends. The connect and the login use the first three; the
// rest are made while the login waits for the user.
struct TDataModules
{
    TDataModules()
    {
        dmConnection = &connection;
        dmModify = &modify;
        dmAdmin = &admin;
    }
    ~TDataModules()
    {
        rest.reset();
        dmAdmin = nullptr;
        dmModify = nullptr;
        dmConnection = nullptr;
    }
    TDataModules(const TDataModules &) = delete;
    TDataModules &operator=(const TDataModules &) = delete;

    struct TRest
    {
        TRest(TdmConnection &connection, TdmModify &modify, TdmAdmin &admin)
            : main{connection, modify, admin}, addInfo{connection, modify}, sales{connection, modify, admin},
              task{connection, modify, admin, sales}, email{connection, modify, admin}, checker{connection},
              invoice{connection, modify, nullptr, &admin}, marketing{connection, modify, nullptr, &admin},
              plugin{connection, modify}, duplicate{connection, modify, admin},
              callCenter{connection, modify}, report{connection, modify}
        {
            dmMain = &main;
            dmAddInfo = &addInfo;
            dmSales = &sales;
            dmTask = &task;
            dmEmail = &email;
            dmChecker = &checker;
            dmInvoice = &invoice;
            dmMarketing = &marketing;
            dmPlugin = &plugin;
            dmDuplicate = &duplicate;
            dmCallCenter = &callCenter;
            dmReport = &report;
        }
        ~TRest()
        {
            dmReport = nullptr;
            dmCallCenter = nullptr;
            dmDuplicate = nullptr;
            dmPlugin = nullptr;
            dmMarketing = nullptr;
            dmInvoice = nullptr;
            dmChecker = nullptr;
            dmEmail = nullptr;
            dmTask = nullptr;
            dmSales = nullptr;
            dmAddInfo = nullptr;
            dmMain = nullptr;
        }
        TRest(const TRest &) = delete;
        TRest &operator=(const TRest &) = delete;

        TdmMain main;
        TdmAddInfo addInfo;
        TdmSales sales;
        TdmTask task;
        TdmEmail email;
        TdmChecker checker;
        TdmInvoice invoice;
        TdmMarketing marketing;
        TdmPlugin plugin;
        TdmDuplicate duplicate;
        TdmCallCenter callCenter;
        TdmReport report;
    };
    TRest &MakeRest() { return rest.emplace(connection, modify, admin); }

    TdmConnection connection;
    TdmModify modify{connection};
    TdmAdmin admin{connection, modify};
    std::optional<TRest> rest;
};

} // namespace

int main(int argc, char **argv)
{
    // The dictionary beside the program is read while the application connects to its display.
    morvane::i18n::readDictionaryAhead(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() +
                                       QStringLiteral("/MorvaneCRM.mld"));
    // Fontconfig reads its configuration and font caches meanwhile as well: the first text the
    // windows measure finds them read.
    std::thread fontconfig([] { FcInit(); });
    TApplication app(argc, argv);
    fontconfig.join();
    QApplication::setApplicationName(QStringLiteral("MorvaneCRM"));
    QApplication::setApplicationDisplayName(QStringLiteral("Morvane CRM"));
    QApplication::setOrganizationName(QStringLiteral("Morvane"));
    // One program per user: a second start brings the running one to the front and ends.
    if (TfrmMain::ShowRunningProgram())
        return 0;
    // The embedded database opens while the windows are built; the start-up's connect takes it.
    TConnectionAhead connectionAhead(ProgramFolder());

    // The main window comes first: closing it ends the program, and it uses no data module yet.
    // Its menus and bars, and what the sections add to them, are made while the login waits.
    auto mainForm = std::make_unique<TfrmMain>(nullptr, QString(), TfrmMain::TBuild::AfterLoginShown);
    frmMain = mainForm.get();
    auto progress = std::make_unique<TfrmProgress>(frmMain);
    frmProgress = progress.get();
    // The data modules ask the user through the program's dialogs.
    TDialogAnswerer answerer;
    TDataModules dataModules;
    dataModules.connection.SetConnectionAhead(&connectionAhead);
    // The general settings dialog is not needed before the login: it is made and read once the
    // user has logged in, before the steps that use its values.
    std::unique_ptr<TfrmOptions> options;
    frmMain->AfterLogin = [&options] {
        options = std::make_unique<TfrmOptions>(frmMain);
        SetOptionsForm(options.get());
        frmOptions->SetPhoneTypeList(dmMain->cdPhoneType);
        frmOptions->LoadSettings();
    };
    std::unique_ptr<TTaskTrayMenu> trayMenu;
    std::unique_ptr<TTaskTray> tray;
    std::unique_ptr<TReminderWiring> reminders;
    std::unique_ptr<TEmailWiring> mail;
    std::unique_ptr<TMailComposerWiring> composer;
    frmMain->OnBuilt = [&] {
        TDataModules::TRest &rest = dataModules.MakeRest();
        RegisterStartupLookups(
            *frmMain, {rest.main, rest.addInfo, rest.sales, rest.task, rest.invoice, rest.marketing});
        dmPlugin->MainWindow = frmMain;
        dmPlugin->Connector = &PluginConnector();
        // The duplicate check asks the main window to show a found record.
        dmChecker->MainWindow = frmMain->PublishedWindow();
        // The task timer in the tray works on the task rows of the tasks module.
        trayMenu = std::make_unique<TTaskTrayMenu>(*frmMain->TaskTray, [&](const TTrayTaskItem &item) {
            try {
                tray->ToggleTask(item);
            } catch (const morvane::db::Abort &) {
                return; // the writer has already said why
            } catch (const std::exception &e) {
                frmMain->AppException(morvane::errorText(e));
            }
        });
        tray = std::make_unique<TTaskTray>(
            rest.task, *trayMenu, [] { return QDateTime::currentDateTime(); },
            [](qint64 taskId, const QVariant &userId, const QDateTime &from, const QDateTime &to) {
                ShowTaskFromTray(*frmMain, taskId, userId, from, to);
            });
        frmMain->OnTaskTrayPressed = [&] {
            try {
                tray->ShowTaskTrayMenu();
            } catch (const std::exception &e) {
                frmMain->AppException(morvane::errorText(e));
            }
        };
        frmMain->OnTaskTrayRefresh = [&] { tray->Refresh(); };
        // Every folder registers the dictionaries of its lists; the system dictionary table reads them.
        SetDictionaryOwner(frmMain);
        RegisterCoreDictionaries();
        RegisterTaskDictionaries();
        RegisterSalesDictionaries();
        RegisterEmailDictionaries();
        RegisterCompanySection(*frmMain);
        RegisterTaskSection(*frmMain);
        RegisterSaleSection(*frmMain);
        RegisterInvoiceSection(*frmMain);
        RegisterEmailSection(*frmMain);
        RegisterMarketingSection(*frmMain);
        RegisterProcessSection(frmMain);
        BuildLookupList();
        RegisterContactSection();
        RegisterProductDetailPages();
        // The report filter pages offer the data modules' lists by name.
        RegisterReportSections(*frmMain, *dmConnection, *dmReport, *dmAdmin, [&rest](const QString &name) {
            for (QObject *module : std::initializer_list<QObject *>{&rest.main, &rest.sales, &rest.task,
                                                                    &rest.invoice, &rest.marketing})
                if (auto *list = module->findChild<morvane::db::DataSet *>(name))
                    return list;
            return static_cast<morvane::db::DataSet *>(nullptr);
        });
        RegisterNotesSection(ProgramFolder());
        RegisterHomeSection(*dmConnection);
        RegisterSiteSection(ProgramFolder());
        WireCallCentre(ProgramFolder() + QStringLiteral("Settings.ini"));
        // The reminders: their window and sound on the task data module, checked from the start.
        reminders = std::make_unique<TReminderWiring>(*frmMain, *dmTask);
        // The mail: the user's accounts and options at their start-up steps, the send/receive window.
        mail = std::make_unique<TEmailWiring>(*frmMain, *dmEmail);
        // The sections' mail: messages composed through the e-mail data module.
        composer = std::make_unique<TMailComposerWiring>(*dmEmail, frmMain);
    };

    frmProgress->lblStatus->setText(QStringLiteral("Инициализация..."));
    frmProgress->ProgressBar->setValue(0);

    // Sized to the screen as well, for window managers that ignore the maximised state; the login
    // is centred on it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        frmMain->setGeometry(screen->availableGeometry());
    frmMain->setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    // The notes program tells the main window of its changes. A program started at the same
    // time that published first is shown instead.
    QString publishError;
    const bool published = frmMain->PublishWindow(&publishError);
    int exitCode = 0;
    if (published || !TfrmMain::ShowRunningProgram()) {
        if (!published)
            qWarning("%s", qUtf8Printable(publishError));
        frmProgress->show();
        QTimer::singleShot(0, frmMain, &TfrmMain::StartAndShow);
        const int result = QApplication::exec();
        exitCode = result != 0 ? result : frmMain->ExitCode();
    }
    UnwireCallCentre();
    // The windows go before the lists they show.
    composer.reset();
    mail.reset();
    reminders.reset();
    tray.reset();
    trayMenu.reset();
    FreeDictionaryWindows();
    ClearLookupList();
    // What the windows stored on their way out goes as well.
    if (TfrmMain::SettingsCleared())
        ClearProgramSettings();

    frmProgress = nullptr;
    frmMain = nullptr;
    return exitCode;
}
