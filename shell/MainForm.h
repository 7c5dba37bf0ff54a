#pragma once

#include "ChangedFiles.h"
#include "ExtraFrameTemplate.h"
#include "Messages.h"
#include "PluginDataModule.h"
#include "SectionRegistry.h"
#include "ServicePluginRoutines.h"

#include <QHash>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QThread;
class QToolBar;
class QUrl;
class QActionGroup;
class QLabel;
namespace morvane::messages {
class MessageWindow;
}
class QProgressBar;
class QSplitter;
class TWebPageControl;
class TWebTabSheet;
class QStackedWidget;
class TfrmBugReport;
class TTrayIcon;
class TfmExtraFile;

// The application's main form: it connects to the database when it is first shown.
// What the main window uses of the plug-in module for the plug-ins that are sections.
struct TFramePluginModule
{
    std::function<std::vector<TPluginRecord>()> List;
    std::function<std::intptr_t(int id)> Load; // 0 when the plug-in cannot be loaded
    std::function<void *(std::intptr_t handle, const char *name)> Proc;
};

class TfrmMain : public QMainWindow, public IExtraPanelHost, public IConnectorShowTarget
{
    Q_OBJECT
public:
    // When the menus, bars, panels and status bar are made: at once, or once the login dialog has
    // painted, so that the user sees it sooner (the window is not shown before the login anyway).
    enum class TBuild { AtOnce, AfterLoginShown };
    // programFolder holds Settings.ini, MorvaneCRM.mld and Logs; the running program's folder by default.
    explicit TfrmMain(QWidget *parent = nullptr, const QString &programFolder = {},
                      TBuild build = TBuild::AtOnce);
    ~TfrmMain() override;

    // Puts a step's text into the progress window and advances its bar, painted at once or, when
    // nothing after it waits, with the next window's first paint.
    enum class TStepPaint { Now, WithNextWindow };
    void ShowStartupStep(const QString &text, TStepPaint paint = TStepPaint::Now);

    // The start-up sequence before the window is mapped, so that the user sees the progress
    // window and the login first; the window comes up with its home page, or the program ends.
    void StartAndShow();
    bool Started() const { return m_started; }
    // The program's exit code: non-zero once the start-up has failed.
    int ExitCode() const { return m_exitCode; }
    // The start-up texts announced after the login, in their order.
    static const QStringList &StartupStepKeys();
    // Reads the shared settings, makes the fields their Obligatory lists name required and warns
    // when product prices include a tax while no tax is the default one.
    void LoadSystemSettings();
    // Marks the fields of the contact, company and sale lists that their Obligatory lists name, then
    // runs RequiredFieldHooks.
    void MarkRequiredFields();

    // Brings a registered section (and, when given, one of its records) to the front by the
    // section's history and already-current rules; false when the section is not registered.
    bool ShowSection(TSectionId id, const QVariant &recordId = {});
    // Stores the shared description editor's pending text; run whenever a section is left.
    std::function<void()> StorePendingDescription;
    // The web-site section at the address ("Url" of its request; empty keeps its page).
    void ShowSiteSection(const QString &url);
    void HistoryBack();
    void HistoryForward();
    const TNavigationHistory &History() const { return m_history; }
    TSectionId CurrentSection() const { return m_current; }
    // The frame of a section, made on first use; null for an unregistered one.
    QWidget *EnsureSectionFrame(TSectionId id);
    // Enables the bar buttons and menu items of the registered sections only.
    void UpdateSectionCommands();
    // The bar button and menu item of a section; null for an id without one.
    QAction *SectionAction(TSectionId id) const { return m_sectionActions.value(id); }

    // Shows the general settings on the page of that index; true when closed with OK. After OK
    // the tray icon follows its option and the sections that exist are told (the current one
    // knowing it is).
    bool ShowOptions(int pageIndex);
    // Restarts the task reminder; run after the start-up and after the settings changed.
    std::function<void()> RestartTaskReminder;

    // Opens a dictionary window for browsing and editing (several rows selectable or one).
    static std::function<void(int number, bool multiSelect)> DictionaryOpener;
    // Opens a file or an address with the desktop's handler; false when nothing handles it.
    static std::function<bool(const QUrl &url)> UrlOpener;
    // The help file of the program folder, or a message that there is none.
    void ShowHelp();
    // A section's "Create ..." command run from the current section: the list opened on request,
    // the record made by the section, then (when the options say so) the way to it offered.
    // False when nothing was created.
    bool NewRecord(TSectionId id, const TNewRecordCommand &command);
    // The command of that name as the section registered it; false when there is none.
    bool NewRecord(const QString &name);
    // Asks, then clears the user's settings and ends the program.
    void ClearSettings();
    // True once the settings were cleared: nothing may write them again before the program ends.
    static bool SettingsCleared() { return s_settingsCleared; }
    // Toolbar positions, kept in the registry.
    void SaveBarLayout();
    void RestoreBarLayout();
    QLabel *imgLogo = nullptr;
    // Looks for the advertising page of the host that Settings.ini names ([Advertising] Host,
    // "name" or "name:port"); when it answers, the address goes to ShowAdvertisingPage.
    void StartAdvertisingCheck();
    std::function<void(const QUrl &url)> ShowAdvertisingPage;

    // The plug-ins that are sections of their own: a bar button each (unless plug-ins are off),
    // a panel made on the first click. The module is the plug-in data module unless replaced.
    static TFramePluginModule FramePlugins;
    void CreatePluginButtons();
    QIcon DefaultPluginGlyph() const { return m_defaultGlyph; }
    // The shows the plug-ins ask for through the connector.
    void ShowPluginSection(std::intptr_t libraryHandle) override;
    void ShowCompanySection(int id) override;
    void ShowContactSection(int id) override;
    void ShowSalesSection(int id) override;
    void ShowMarketingSection(int id) override;
    void ShowInvoiceSection(int id, const QDateTime &dateBegin, const QDateTime &dateEnd) override;
    void ShowTaskSection(int id, int contactId, const QDateTime &dateBegin,
                         const QDateTime &dateEnd) override;

    // The call-centre client fills the menu and the bar and says what the options command does;
    // both stay hidden while they are empty.
    QMenu *mnuCallCentre = nullptr;
    QToolBar *CallCentreBar = nullptr;
    std::function<void()> CallCentreOptions;
    // Turns the phone columns of contacts and companies into phone rows (administrators only).
    std::function<void()> OptimizePhoneNumbers;
    // Enables the commands that depend on the call-centre client and on the user's rights.
    void UpdateCallCentreCommands();
    // Run at the end of every refresh of those commands.
    std::function<void()> OnCallCentreCommandsUpdated;

    void SetStatusText(const QString &text);
    // Max > 0 shows the progress indicator at Position of Max; 0 hides it.
    void SetStatusProgress(int max, int position);

    // The extra panel on the right: a page control of tool tabs beside every section.
    void SetExtraPanelVisible(bool visible) override;
    // Hides the frame's tab; the frame and its sheet are freed once the current event is over.
    void CloseExtraTab(TfmExtraTemplate *frame) override;
    // Whether the panel may take a new width: narrowing always, widening below half the window.
    static bool ExtraPanelWidthAccepted(int newWidth, int currentWidth, int windowWidth);
    TWebPageControl *pcExtra = nullptr;
    QWidget *pnlExtra = nullptr;
    // The "Changed files" tab, made on first use, shown or hidden; the files tabs' reports show it.
    void ShowChangedFilesTab(bool visible);
    TfmExtraFile *fmExtraFile = nullptr;
    // Publishes the window to the suite's other programs (the notes program) as "TfrmMain".
    bool PublishWindow(QString *error = nullptr);
    // The window behind PublishWindow; null before the first call.
    morvane::messages::MessageWindow *PublishedWindow() const { return m_window; }
    // The window's message handler: 1045/1046 show a contact/company, 1026 reloads the notes,
    // WM_SHOWMAINWINDOW brings the window to the front.
    qint64 HandleMessage(quint32 message, quint64 wParam, qint64 lParam);
    static constexpr quint32 WM_SHOWMAINWINDOW = morvane::messages::WM_USER + 0x17;
    // A second start: asks the running program's window to come to the front; false when no
    // program of this user has it.
    static bool ShowRunningProgram();
    // The call-centre client's dial tab while it is open: no other tab may be chosen meanwhile.
    QPointer<TWebTabSheet> DialSheet;
    // The application's error handler: the error dialog, made once, with this message.
    void AppException(const QString &message);
    TfrmBugReport *BugReport() const { return m_bugReport; }

    // The task-timer tray icon, made by TrayIconFactory. The tasks module says what a press on
    // it and a refresh of its task list do.
    TTrayIcon *TaskTray = nullptr;
    std::function<void()> OnTaskTrayPressed;
    std::function<void()> OnTaskTrayRefresh;
    static std::function<TTrayIcon *(QObject *owner)> TrayIconFactory;
    // Shows or hides the icon; a shown icon reloads its task list.
    void SetTaskTrayVisible(bool visible);

    // Run once the window is built (see TBuild): the sections, dictionaries and wirings that add
    // to its menus and bars.
    std::function<void()> OnBuilt;
    // Builds the window now unless it is built; the login's return always finds it built.
    void EnsureBuilt();
    bool Built() const { return m_built; }
    // Run once the user has logged in, before the first start-up step: builds what the login
    // does not need.
    std::function<void()> AfterLogin;
    // Run at every start-up step after its text is shown, with the step's key ("msgAccountOpens"):
    // the subsystems load there what the step names. An exception fails the start.
    std::vector<std::function<void(const QString &key)>> StartupStepHooks;
    // Asked before the program closes, after the sections; false (having shown why) keeps it running.
    std::vector<std::function<bool()>> CloseChecks;
    // Mark the fields of the sections' own lists that their Obligatory lists name, once the shared
    // settings are read.
    std::vector<std::function<void()>> RequiredFieldHooks;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    // Runs the login dialog; false unless a worker logged in.
    bool Login();
    void OnLanguageChange();
    // Writes the interface language to Settings.ini, or nothing while none was chosen.
    void StoreLanguage();
    void CreateMenus();
    void CreateCommandMenus(QMenu *file, QMenu *tools, QMenu *help);
    void CreateNewRecordCommands(QMenu *file);
    void RunNotOffered(const QString &key);
    void OptimizePhoneNumbersClick();
    // Runs the steps after the login; false (and the error shown) when one fails.
    bool RunStartupSteps();
    void FailStart();
    void mnuAboutClick();
    void GoToHistoryEntry(TSectionId id);
    void HideCurrentSection();
    void CreateExtraPanel();
    void splExtraMoved();
    void RegisterChangedFilesList();
    void UnregisterChangedFilesList();

    QString m_folder;
    bool m_started = false;
    int m_exitCode = 0;
    bool m_shownOnce = false;
    bool m_built = false;
    TNavigationHistory m_history;
    TSectionId m_current = -1;
    QStackedWidget *m_host = nullptr;
    QLabel *m_statusText = nullptr;
    QLabel *m_statusCaption = nullptr;
    QActionGroup *m_sectionGroup = nullptr;
    QHash<TSectionId, QAction *> m_sectionActions;
    QHash<TSectionId, QWidget *> m_frames;
    TfrmBugReport *m_bugReport = nullptr;
    QProgressBar *m_statusProgress = nullptr;
    QSplitter *m_split = nullptr;
    int m_extraWidth = 300;
    IExtraPanelHost *m_previousHost = nullptr;
    morvane::messages::MessageWindow *m_window = nullptr;
    std::unique_ptr<IChangedFilesList> m_changedFiles;
    QHash<QString, TSectionId> m_newRecordSections;
    QAction *m_logoAction = nullptr;
    QIcon m_defaultGlyph;
    QList<QAction *> m_pageKeys;
    QList<TSectionId> m_pluginSections;
    std::unique_ptr<QThread> m_inetCheck;
    bool m_clearing = false;
    static bool s_settingsCleared;
};

// Removes the user's settings below "\Software\Morvane\CRM" except the keys of the call-centre
// library, the administrator program and the notes program; false when the registry could not
// be written.
bool ClearProgramSettings();

extern TfrmMain *frmMain;
