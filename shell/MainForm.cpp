#include "MainForm.h"

#include "AboutForm.h"
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "DbError.h"
#include "Error.h"
#include "IniFile.h"
#include "LanguageSetting.h"
#include "LocalizedDialogs.h"
#include "LoginForm.h"
#include "PluginDataModule.h"
#include "ProgressForm.h"
#include "ServiceRoutines.h"
#include "StorageLib.h"
#include "Translator.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>

using morvane::i18n::msg;
using morvane::i18n::msgFormat;

TfrmMain *frmMain = nullptr;

namespace {
morvane::i18n::IniAccess programSettings(const QString &folder)
{
    const QString path = folder + QStringLiteral("Settings.ini");
    return {[path](const QString &section, const QString &key, const QString &def) {
                return morvane::ini::readProfileString(path, section, key, def);
            },
            [path](const QString &section, const QString &key, const QString &value) {
                morvane::ini::writeProfileString(path, section, key, value);
            }};
}

constexpr int StartupStepCount = 28;
} // namespace

TfrmMain::TfrmMain(QWidget *parent, const QString &programFolder)
    : QMainWindow(parent),
      m_folder(programFolder.isEmpty() ? ProgramFolder()
                                       : QDir(programFolder).absolutePath() + QLatin1Char('/'))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Morvane CRM"));
    setMinimumWidth(790);

    auto &translator = morvane::i18n::translator();
    // The message boxes speak the interface language too.
    morvane::controls::setMessageBoxTextTranslator([](const QString &name, const QString &) {
        const QString key = QStringLiteral("MsgDlg") + name;
        return morvane::i18n::translator().contains(key) ? msg(key) : QString();
    });
    connect(&translator, &morvane::i18n::Translator::languageChanged, this, &TfrmMain::OnLanguageChange);
    QString error;
    if (!translator.load(m_folder + QStringLiteral("MorvaneCRM.mld"), &error))
        qWarning("%s", qUtf8Printable(error));
    morvane::i18n::applyLanguageSetting(translator, programSettings(m_folder));
    // The caption is needed by the version check even when no language was chosen.
    OnLanguageChange();
    CreateMenus();

    QDir().mkpath(m_folder + QStringLiteral("Logs"));
    GetStorage()->Key = QStringLiteral("\\Software\\Morvane\\CRM\\Options");
}

void TfrmMain::OnLanguageChange()
{
    BuildVersionCaption(msg(QStringLiteral("for")));
    if (auto *help = findChild<QMenu *>(QStringLiteral("mnuHelp")))
        help->setTitle(msg(QStringLiteral("mnuHelp")));
    if (auto *about = findChild<QAction *>(QStringLiteral("mnuAbout")))
        about->setText(msg(QStringLiteral("mnuAbout")));
}

void TfrmMain::CreateMenus()
{
    QMenu *help = menuBar()->addMenu(msg(QStringLiteral("mnuHelp")));
    help->setObjectName(QStringLiteral("mnuHelp"));
    QAction *about = help->addAction(msg(QStringLiteral("mnuAbout")), this, &TfrmMain::mnuAboutClick);
    about->setObjectName(QStringLiteral("mnuAbout"));
}

void TfrmMain::mnuAboutClick()
{
    TfrmAbout about(this, m_folder + QStringLiteral("Settings.ini"));
    about.exec();
}

const QStringList &TfrmMain::StartupStepKeys()
{
    static const QStringList keys{
        QStringLiteral("msgContactTypeOpens"),   QStringLiteral("msgPhoneTypeOpens"),
        QStringLiteral("msgDepartmentOpens"),    QStringLiteral("msgCountryOpens"),
        QStringLiteral("msgCityOpens"),          QStringLiteral("msgRegionOpens"),
        QStringLiteral("msgPositionOpens"),      QStringLiteral("msgIndustryOpens"),
        QStringLiteral("msgSourceOpens"),        QStringLiteral("msgContactDateTypeOpens"),
        QStringLiteral("msgCompanyTypeOpens"),   QStringLiteral("msgBankOpens"),
        QStringLiteral("msgActivityTypeOpens"),  QStringLiteral("msgAccountOpens"),
        QStringLiteral("msgTaskTypeOpens"),      QStringLiteral("msgContactOpens"),
        QStringLiteral("msgTaxOpens"),           QStringLiteral("msgInvoicePaymentTypeOpens"),
        QStringLiteral("msgProjectTypeOpens"),   QStringLiteral("msgOptionsDataOpens"),
        QStringLiteral("msgEmailSettingsOpens"), QStringLiteral("msgCustomDictOpens"),
        QStringLiteral("msgAddInfoOpens"),       QStringLiteral("msgPluginOpens"),
        QStringLiteral("msgFramePluginOpens"),   QStringLiteral("msgHomePageOpens"),
    };
    return keys;
}

void TfrmMain::ShowStartupStep(const QString &text)
{
    if (frmProgress) {
        frmProgress->lblStatus->setText(text);
        frmProgress->ProgressBar->setValue(frmProgress->ProgressBar->value() + 1);
    }
    QCoreApplication::processEvents();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        QTimer::singleShot(0, this, &TfrmMain::FormShow);
    }
}

void TfrmMain::FormShow()
{
    if (frmProgress) {
        frmProgress->ProgressBar->setRange(0, StartupStepCount);
        frmProgress->ProgressBar->setValue(0);
    }
    ShowStartupStep(msg(QStringLiteral("Connect to Database...")));
    try {
        dmConnection->ConnectFromSettings(m_folder);
    } catch (const std::exception &e) {
        MessageDlgEx(msgFormat(QStringLiteral("msgfrmMainCantConnectToDB"), QString::fromUtf8(e.what())),
                     mtWarning, {mbOK}, 0, mbOK);
        FailStart();
        return;
    }
    m_connected = true;
    ShowStartupStep(msg(QStringLiteral("Login...")));
    if (!Login()) {
        QTimer::singleShot(0, this, &QWidget::close); // a choice, not a failure
        return;
    }
    if (!RunStartupSteps()) {
        FailStart();
        return;
    }
    if (frmProgress)
        frmProgress->close();
    m_started = true;
}

bool TfrmMain::RunStartupSteps()
{
    try {
        for (const QString &key : StartupStepKeys()) {
            ShowStartupStep(msg(key));
            // The shared settings decide, among others, whether users may delete records.
            if (key == QLatin1String("msgOptionsDataOpens") && dmAddInfo)
                dmAddInfo->LoadSharedSettings();
            // After the shared settings, which say whether plug-ins must be registered.
            if (key == QLatin1String("msgPluginOpens") && dmPlugin)
                dmPlugin->FindPlugins(frmProgress ? frmProgress->lblStatus : nullptr);
        }
    } catch (const morvane::db::Abort &) {
        return false;
    } catch (const std::exception &e) {
        MessageDlgEx(morvane::errorText(e), mtError, {mbOK}, 0, mbOK);
        return false;
    }
    return true;
}

void TfrmMain::FailStart()
{
    m_exitCode = 1;
    QTimer::singleShot(0, this, &QWidget::close);
}

bool TfrmMain::Login()
{
    // The workers without their passwords; the dialog reads the chosen one's password itself.
    dmAdmin->RefreshUserLists(0);
    TfrmLogin login(dmAdmin->qrAdmUser, this);
    return login.exec() == mrOk;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // A start that never reached a database leaves Settings.ini as it found it.
    if (m_connected)
        morvane::i18n::storeLanguageSetting(morvane::i18n::translator(), programSettings(m_folder));
    if (frmProgress)
        frmProgress->close();
    if (dmConnection)
        dmConnection->Close();
    event->accept();
}
