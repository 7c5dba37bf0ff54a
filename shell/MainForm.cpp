/*
 * Runs the main window from start to close: it builds menus and panels, connects and logs in,
 * shows one section at a time, and asks before closing. Menus and panels are built once by
 * EnsureBuilt, either in the constructor or around the login dialog. FormShow then connects, logs
 * in and runs the startup steps, and sets m_started at the end; the close question and the saving
 * of the bar layout depend on that flag. Buttons, history and window messages all lead to
 * ShowSection, which looks the section up in the registry, makes its frame on first use and moves
 * m_current.
 */
#include "MainForm.h"
#include "OptionValues.h"

#include "AboutForm.h"
#include "AddInfoDataModule.h"
#include "AdminDataModule.h"
#include "BugReportForm.h"
#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "DbError.h"
#include "DestroyerLib.h"
#include "Error.h"
#include "ExtraFilesFrame.h"
#include "GridTexts.h"
#include "IniFile.h"
#include "LanguageSetting.h"
#include "LocalizedDialogs.h"
#include "LoginForm.h"
#include "MainDataModule.h"
#include "MessageWindow.h"
#include "NotesMessages.h"
#include "OptionsForm.h"
#include "PluginDataModule.h"
#include "ProgressForm.h"
#include "RemoteWindow.h"
#include "ServiceRoutines.h"
#include "StorageLib.h"
#include "TabStripButtons.h"
#include "Translator.h"
#include "TrayIcon.h"
#include "WebPageControl.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWindow>

using morvane::i18n::msg;
using morvane::i18n::msgFormat;

TfrmMain *frmMain = nullptr;

namespace {
// Bundles a reader and a writer for the settings file. Both closures hold their own copy of the
// path, so the result may outlive the folder argument. The folder must end with a slash, because
// the file name is appended directly.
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

// The connect step, the login step and the 26 keys of StartupStepKeys make 28. Each
// ShowStartupStep call moves the bar by one, so adding or removing a step means changing this
// number too.
constexpr int StartupStepCount = 28;

// The section buttons of the navigation bar, in their order, with their shortcuts.
struct TSectionButton
{
    // Serves both as the translation key of the caption and as the object name of the action.
    const char *name;
    TSectionId id;
    // An empty string leaves the button without a shortcut.
    const char *shortcut;
};
constexpr TSectionButton kSectionButtons[] = {
    {"bCompany", SectionId::Companies, "Ctrl+1"},
    {"bContact", SectionId::Contacts, "Ctrl+2"},
    {"bSales", SectionId::Sales, "Ctrl+3"},
    {"bMarketing", SectionId::Campaigns, "Ctrl+4"},
    {"bInvoice", SectionId::Invoices, "Ctrl+5"},
    {"bTask", SectionId::Tasks, "Ctrl+6"},
    {"bProcess", SectionId::Processes, "Ctrl+7"},
    {"bReport", SectionId::Reports, "Ctrl+8"},
    {"bNotes", SectionId::Notes, "Ctrl+9"},
    {"E-mail", SectionId::Email, "Ctrl+0"},
    {"bSite", SectionId::Site, ""},
};
} // namespace

// A folder passed in is made absolute and gets a closing slash, since file names are appended to
// m_folder as they are: "/opt/crm" becomes "/opt/crm/" and then "/opt/crm/Settings.ini".
TfrmMain::TfrmMain(QWidget *parent, const QString &programFolder, TBuild build)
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
        // The dictionary is asked first whether it has the key; without one the answer is an empty
        // string rather than a translation.
        const QString key = QStringLiteral("MsgDlg") + name;
        return morvane::i18n::translator().contains(key) ? msg(key) : QString();
    });
    connect(&translator, &morvane::i18n::Translator::languageChanged, this, &TfrmMain::OnLanguageChange);
    QString error;
    // A dictionary that cannot be loaded is only logged, and the start goes on.
    if (!translator.load(m_folder + QStringLiteral("MorvaneCRM.mld"), &error))
        qWarning("%s", qUtf8Printable(error));
    morvane::i18n::applyLanguageSetting(translator, programSettings(m_folder));
    // The caption is needed by the version check even when no language was chosen.
    OnLanguageChange();
    // Must follow OnLanguageChange: CreateMenus copies the version caption into the status bar,
    // and that caption has just been built there.
    if (build == TBuild::AtOnce)
        EnsureBuilt();

    // The host replaced here is kept so that the destructor can put it back.
    m_previousHost = SetExtraPanelHost(this);
    PluginConnector().SetShowTarget(this);
    RegisterChangedFilesList();
    QDir().mkpath(m_folder + QStringLiteral("Logs"));
    GetStorage()->Key = QStringLiteral("\\Software\\Morvane\\CRM\\Options");

    TaskTray = TrayIconFactory ? TrayIconFactory(this) : new TSystemTrayIcon(this);
    TaskTray->setHint(QStringLiteral("MV CRM Task timer"));
    // The handler is looked up at each press, so OnTaskTrayPressed may be assigned or replaced
    // after the window is made.
    connect(TaskTray, &TTrayIcon::pressed, this, [this] {
        if (OnTaskTrayPressed)
            OnTaskTrayPressed();
    });
}

// Read in the constructor, so it has to be set before the window is created. Left empty, the
// window makes a TSystemTrayIcon.
std::function<TTrayIcon *(QObject *owner)> TfrmMain::TrayIconFactory;

void TfrmMain::SetTaskTrayVisible(bool visible)
{
    if (!visible) {
        TaskTray->hide();
        return;
    }
    // The refresh sets the icon the tray shows.
    if (OnTaskTrayRefresh)
        OnTaskTrayRefresh();
    TaskTray->show();
}

TfrmMain::~TfrmMain()
{
    // Blocks until the background check has ended, before the members and child objects of the
    // window go.
    if (m_inetCheck)
        m_inetCheck->wait();
    // A start that failed or was cancelled may not have reached RestoreBarLayout; saving then
    // could replace the stored layout with the default one.
    if (m_started)
        SaveBarLayout();
    PluginConnector().SetShowTarget(nullptr);
    // The registry is not owned by this window, so the plug-in sections have to be taken out of it
    // here.
    for (const TSectionId id : m_pluginSections)
        Sections().Unregister(id);
    // Gives the frames back the host they had, unless another window took over meanwhile.
    UnregisterChangedFilesList();
    // The call returns the host that was active until now. If window B took over after this one,
    // the previous host is set for a moment, B comes back as the result, and the next lines make B
    // the host again.
    IExtraPanelHost *current = SetExtraPanelHost(m_previousHost);
    if (current != this)
        SetExtraPanelHost(current);
}

// Called while the window closes, so a settings file that cannot be written must not throw out of
// here and stop the closing.
void TfrmMain::StoreLanguage()
{
    try {
        morvane::i18n::storeLanguageSetting(morvane::i18n::translator(), programSettings(m_folder));
    } catch (const std::exception &e) {
        // The language stays as chosen for this run; only the next start does not know it.
        qWarning("interface language not stored: %s", e.what());
    }
}

// Runs in the constructor as well as on each language change. On that first run the status bar,
// menus and actions may not exist yet, hence the null check; the searches for child objects then
// simply find nothing to rename.
void TfrmMain::OnLanguageChange()
{
    BuildVersionCaption(msg(QStringLiteral("for")));
    if (m_statusCaption)
        m_statusCaption->setText(GetVersionCaption());
    // Every grid's own texts follow the interface language.
    morvane::grid::GridTexts texts;
    // Replaces a text only if the dictionary has its key, so a missing translation keeps the
    // default that GridTexts came with.
    const auto text = [](QString &target, const char *key) {
        const QString name = QString::fromLatin1(key);
        if (morvane::i18n::translator().contains(name))
            target = msg(name);
    };
    text(texts.groupPanelHint, "grdGroupPanelText");
    text(texts.columns, "Columns");
    text(texts.sortAscending, "Sort Ascending");
    text(texts.sortDescending, "Sort Descending");
    text(texts.groupByColumn, "Group by this column");
    text(texts.removeGrouping, "Remove grouping");
    text(texts.hideColumn, "Hide this column");
    text(texts.selectColumns, "Select columns...");
    text(texts.alignment, "Alignment");
    text(texts.alignLeft, "alLeft");
    text(texts.alignRight, "alRight");
    text(texts.alignCenter, "alCenter");
    text(texts.bestFit, "Best fit");
    text(texts.bestFitAll, "Best fit (All columns)");
    text(texts.summaryNone, "None");
    text(texts.summarySum, "SUM");
    text(texts.summaryMin, "MIN");
    text(texts.summaryMax, "MAX");
    text(texts.summaryCount, "Count");
    text(texts.summaryAverage, "AVG");
    text(texts.autoWidth, "Auto width");
    morvane::grid::setGridTexts(texts);
    // The menus and commands are named by their translation keys; the sections' own popup menus
    // and actions carry names that are no keys and translate themselves.
    const auto &dictionary = morvane::i18n::translator();
    for (QMenu *menu : findChildren<QMenu *>()) {
        // The property wins over the object name where the two differ: the file menu is named
        // "mnuFile" but its key is "File", while the "Tools" menu has no property and is found by
        // its name.
        const QString property = menu->property("msgKey").toString();
        const QString key = property.isEmpty() ? menu->objectName() : property;
        if (dictionary.contains(key))
            menu->setTitle(msg(key));
    }
    // The object name of an action is its translation key. Renaming an action therefore stops its
    // caption from following the language.
    for (QAction *action : findChildren<QAction *>())
        if (dictionary.contains(action->objectName()))
            action->setText(msg(action->objectName()));
    // A bar's title names it in the bars' menu.
    for (QToolBar *bar : findChildren<QToolBar *>()) {
        const QString key = bar->property("msgKey").toString();
        if (!key.isEmpty())
            bar->setWindowTitle(msg(key));
    }
}

// Called once, from EnsureBuilt. The order matters: the actions are made first, then put on the
// bar, then shared with the menus, and the last call enables them according to the registered
// sections.
void TfrmMain::CreateMenus()
{
    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(QStringLiteral("splExtra"));
    m_split->setHandleWidth(4);
    m_split->setChildrenCollapsible(false);
    m_host = new QStackedWidget(m_split);
    m_host->setObjectName(QStringLiteral("SectionHost"));
    m_host->addWidget(new QWidget(m_host)); // shown until the first section
    m_split->addWidget(m_host);
    CreateExtraPanel();
    setCentralWidget(m_split);
    m_statusProgress = new QProgressBar(this);
    m_statusProgress->setObjectName(QStringLiteral("FlatProgressBar"));
    m_statusProgress->setMaximumWidth(200);
    m_statusProgress->setTextVisible(false);
    m_statusProgress->hide();
    statusBar()->addWidget(m_statusProgress);
    m_statusText = new QLabel(this);
    m_statusText->setObjectName(QStringLiteral("lblStatus"));
    statusBar()->addWidget(m_statusText, 1);
    // The fixed caption at the right: the version, in the interface language like every caption.
    m_statusCaption = new QLabel(GetVersionCaption(), this);
    m_statusCaption->setObjectName(QStringLiteral("lblStatusCaption"));
    statusBar()->addPermanentWidget(m_statusCaption);
    statusBar()->setObjectName(QStringLiteral("Status bar"));

    // Makes a window-owned action whose name doubles as its translation key, which lets
    // OnLanguageChange find and rename it later.
    const auto makeAction = [this](const char *name, const QString &shortcut) {
        auto *action = new QAction(msg(QString::fromLatin1(name)), this);
        action->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty())
            action->setShortcut(QKeySequence(shortcut));
        return action;
    };
    QAction *back = makeAction("bBack", QStringLiteral("Alt+Left"));
    connect(back, &QAction::triggered, this, &TfrmMain::HistoryBack);
    QAction *forward = makeAction("bForward", QStringLiteral("Alt+Right"));
    connect(forward, &QAction::triggered, this, &TfrmMain::HistoryForward);

    m_sectionGroup = new QActionGroup(this);
    m_sectionGroup->setExclusive(true);
    // Adds the action to the exclusive group, so checking one section button unchecks the others,
    // and to m_sectionActions, through which ShowSection checks the button when the section is
    // opened by other means. The click handler copies the id because it outlives this call.
    const auto sectionAction = [&](const char *name, TSectionId id, const QString &shortcut) {
        QAction *action = makeAction(name, shortcut);
        action->setCheckable(true);
        m_sectionGroup->addAction(action);
        m_sectionActions.insert(id, action);
        connect(action, &QAction::triggered, this, [this, id] {
            if (id != SectionId::Site) {
                ShowSection(id);
                return;
            }
            // The start page; unset, the support site.
            const QString settings = m_folder + QStringLiteral("Settings.ini");
            const QString url = morvane::ini::readProfileString(settings, QStringLiteral("UserInfo"),
                                                                QStringLiteral("url"), {})
                                    .trimmed();
            ShowSiteSection(url.isEmpty() ? SupportContact(settings, QStringLiteral("url")) : url);
        });
        return action;
    };
    // Checked before a section is shown; the last startup step opens Home and makes it true.
    QAction *home = sectionAction("bHome", SectionId::Home, QStringLiteral("Ctrl+H"));
    home->setChecked(true);

    QToolBar *bar = addToolBar(msg(QStringLiteral("Main toolbar")));
    bar->setObjectName(QStringLiteral("MainToolbar"));
    bar->setProperty("msgKey", QStringLiteral("Main toolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->addAction(back);
    bar->addAction(home);
    bar->addAction(forward);
    // Collects the actions in bar order, Home first, for the section menu built further down.
    QList<QAction *> sections{home};
    for (const TSectionButton &button : kSectionButtons) {
        QAction *action = sectionAction(button.name, button.id, QString::fromLatin1(button.shortcut));
        bar->addAction(action);
        sections << action;
    }

    // The logo closes the bar; frame plug-in buttons go before it.
    imgLogo = new QLabel(bar);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    QPixmap logo(m_folder + QStringLiteral("Logo.jpg"));
    // The JPEG comes first and the bitmap is the fallback; if neither loads, the logo's place on
    // the bar is hidden.
    if (logo.isNull())
        logo = QPixmap(m_folder + QStringLiteral("Logo.bmp"));
    imgLogo->setPixmap(logo);
    // A widget on a tool bar is shown and hidden through the action returned here, not through the
    // widget itself, so the action is kept.
    m_logoAction = bar->addWidget(imgLogo);
    m_logoAction->setVisible(!logo.isNull());

    // Page keys for the current section, off while it takes none.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> pageKeys[] = {
        {Qt::Key_PageUp, Qt::NoModifier},
        {Qt::Key_PageDown, Qt::NoModifier},
        {Qt::Key_PageUp, Qt::ControlModifier},
        {Qt::Key_PageDown, Qt::ControlModifier},
    };
    // An enabled shortcut can take the key away from the focused widget, so these four start
    // disabled. ShowSection switches them on for sections that have a PageKeys handler.
    for (const auto &[key, modifiers] : pageKeys) {
        auto *action = new QAction(this);
        action->setShortcut(QKeySequence(modifiers | key));
        action->setEnabled(false);
        addAction(action);
        // The bindings are captured by initialiser: the clang of the tidy check cannot capture them by name.
        connect(action, &QAction::triggered, this, [this, key = key, modifiers = modifiers] {
            // Frame and definition are looked up when the key is pressed, so the same four actions
            // serve whichever section is current.
            const TSectionDef *def = Sections().Find(m_current);
            if (QWidget *frame = m_frames.value(m_current); frame && def && def->PageKeys)
                def->PageKeys(frame, key, modifiers);
        });
        m_pageKeys << action;
    }

    QMenu *file = menuBar()->addMenu(msg(QStringLiteral("File")));
    file->setObjectName(QStringLiteral("mnuFile"));
    file->setProperty("msgKey", QStringLiteral("File"));
    // The menu items are the bar's own actions, so each shortcut has one owner.
    file->addAction(back);
    file->addAction(forward);
    file->addAction(home);
    file->addSeparator();
    // Goes through close(), so leaving by the menu runs the same questions in closeEvent as the
    // window's close button.
    QAction *exit = file->addAction(msg(QStringLiteral("mnuExit")), this, &QWidget::close);
    exit->setObjectName(QStringLiteral("mnuExit"));
    QMenu *part = menuBar()->addMenu(msg(QStringLiteral("mnuPart")));
    part->setObjectName(QStringLiteral("mnuPart"));
    part->addActions(sections);
    QMenu *tools = menuBar()->addMenu(msg(QStringLiteral("Tools")));
    tools->setObjectName(QStringLiteral("Tools"));
    QAction *options =
        tools->addAction(msg(QStringLiteral("General settings")), this, [this] { ShowOptions(0); });
    options->setObjectName(QStringLiteral("General settings"));

    QMenu *help = menuBar()->addMenu(msg(QStringLiteral("mnuHelp")));
    help->setObjectName(QStringLiteral("mnuHelp"));
    QAction *about = help->addAction(msg(QStringLiteral("mnuAbout")), this, &TfrmMain::mnuAboutClick);
    about->setObjectName(QStringLiteral("mnuAbout"));
    CreateCommandMenus(file, tools, help);
    UpdateSectionCommands();
}

// Returns true only when the dialog was accepted and the new settings were passed on. With no
// dialog or a cancelled one it returns false and nothing is applied.
bool TfrmMain::ShowOptions(int pageIndex)
{
    if (!frmOptions)
        return false;
    // The dialog lists contacts, companies and workers.
    if (dmMain && dmConnection && dmConnection->Connected())
        dmMain->RefreshLookups();
    if (dmAdmin && dmConnection && dmConnection->Connected())
        dmAdmin->RefreshUserLists(0);
    if (!frmOptions->Execute(pageIndex))
        return false;
    SetTaskTrayVisible(frmOptions->Values().startTaskTimer);
    // Tells the sections that already have a frame about the new settings; the second argument
    // says whether that section is the one on screen.
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it)
        if (const TSectionDef *def = Sections().Find(it.key()); def && def->OptionsChanged)
            def->OptionsChanged(it.value(), it.key() == m_current);
    if (RestartTaskReminder)
        RestartTaskReminder();
    return true;
}

void TfrmMain::EnsureBuilt()
{
    if (m_built)
        return;
    // Set before the building starts, so a nested call, for instance from OnBuilt, returns at once
    // instead of creating the menus twice.
    m_built = true;
    CreateMenus();
    if (OnBuilt)
        OnBuilt();
    // Repeated after OnBuilt, whose handler may have registered sections or commands since
    // CreateMenus set the enabled states.
    UpdateSectionCommands();
}

// Brings the commands in line with the registry. It may be called before the menus are built:
// FormShow does so, and then the lookups find no actions and nothing happens.
void TfrmMain::UpdateSectionCommands()
{
    for (auto it = m_sectionActions.cbegin(); it != m_sectionActions.cend(); ++it)
        it.value()->setEnabled(Sections().Find(it.key()) != nullptr);
    // Here the key is the object name of a command and the value the section it creates a record
    // in. The command is offered when that section is registered and lists a new-record entry of
    // the same name.
    for (auto it = m_newRecordSections.cbegin(); it != m_newRecordSections.cend(); ++it) {
        const TSectionDef *def = Sections().Find(it.value());
        const bool offered =
            def && std::any_of(def->NewRecords.cbegin(), def->NewRecords.cend(),
                               [&](const TNewRecordCommand &c) { return c.Name == it.key(); });
        if (QAction *action = findChild<QAction *>(it.key()))
            action->setEnabled(offered);
    }
    // Comes last because it reads the enabled state of the items. The submenu is greyed when none
    // of them can be used, which includes an empty menu.
    if (QMenu *email = findChild<QMenu *>(QStringLiteral("mnuCreateEmail"))) {
        const QList<QAction *> items = email->actions();
        email->menuAction()->setEnabled(
            std::any_of(items.cbegin(), items.cend(), [](const QAction *a) { return a->isEnabled(); }));
    }
}

// Paints at once instead of waiting for the event loop, so the text appears even if the caller
// goes on to keep this thread busy. The label exists only after CreateMenus.
void TfrmMain::SetStatusText(const QString &text)
{
    m_statusText->setText(text);
    m_statusText->repaint();
}

// A max of 0 or less hides the bar and leaves its range alone; a range of 0 to 0 would turn it
// into a busy indicator. SetStatusProgress(50, 10) shows it one fifth full.
void TfrmMain::SetStatusProgress(int max, int position)
{
    if (max > 0) {
        m_statusProgress->setRange(0, max);
        m_statusProgress->setValue(position);
    }
    m_statusProgress->setVisible(max > 0);
    statusBar()->repaint();
}

// Adds the side panel as the second splitter child, hidden at first. Index 1 in the size lists
// used elsewhere is this panel and index 0 the section host.
void TfrmMain::CreateExtraPanel()
{
    pnlExtra = new QWidget(m_split);
    pnlExtra->setObjectName(QStringLiteral("pnlExtra"));
    auto *layout = new QVBoxLayout(pnlExtra);
    layout->setContentsMargins(0, 0, 0, 0);
    pcExtra = new TWebPageControl(pnlExtra);
    pcExtra->setObjectName(QStringLiteral("pcExtra"));
    pcExtra->SetMultiLine(true);
    layout->addWidget(pcExtra);
    m_split->addWidget(pnlExtra);
    // With stretch 1 against 0, widening the window gives the extra room to the section and the
    // panel keeps its width.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    pnlExtra->hide();
    // While a dial sheet is set, a change to another page is refused.
    connect(pcExtra, &TCustomWebPageControl::OnChanging, this, [this](TWebTabSheet *page, bool &allow) {
        if (DialSheet && page != DialSheet)
            allow = false;
    });
    connect(m_split, &QSplitter::splitterMoved, this, &TfrmMain::splExtraMoved);
    // A tab whose frame has a menu of its own shows it.
    connect(pcExtra, &TCustomWebPageControl::OnButtonPopup, this, [this](QPoint screenPos, bool &handled) {
        const TWebPageControlButton *button =
            pcExtra->Painter() ? pcExtra->Painter()->GetButtonAtPt(pcExtra->mapFromGlobal(screenPos))
                               : nullptr;
        TWebTabSheet *page = button ? button->Page() : nullptr;
        // Looks among the direct children of the tab page only, so a frame nested deeper is not
        // taken for the tab's own. Without a frame or a menu, handled stays as it was.
        auto *frame =
            page ? page->findChild<TfmExtraTemplate *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (frame && frame->TabMenu) {
            frame->TabMenu->popup(screenPos);
            handled = true;
        }
    });
}

// Narrowing is accepted at any width, widening only below half the window. In a window of 1000
// with the panel at 300, 450 passes and 550 does not; with the panel at 600, 550 passes because it
// is narrower.
bool TfrmMain::ExtraPanelWidthAccepted(int newWidth, int currentWidth, int windowWidth)
{
    return newWidth < currentWidth || newWidth < windowWidth / 2;
}

// Remembers an accepted width and undoes a refused one. With sizes 476 and 520, a remembered width
// of 300 and a window of 1000, the total of 996 is divided again into 696 and 300.
void TfrmMain::splExtraMoved()
{
    const QList<int> sizes = m_split->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (ExtraPanelWidthAccepted(sizes.value(1), m_extraWidth, width()))
        m_extraWidth = sizes.value(1);
    else
        m_split->setSizes({total - m_extraWidth, m_extraWidth});
}

void TfrmMain::SetExtraPanelVisible(bool visible)
{
    // isHidden() tells whether the panel itself was hidden; isVisible() would also be false while
    // the main window is not on screen, and this test would go wrong.
    if (visible == !pnlExtra->isHidden())
        return;
    pnlExtra->setVisible(visible);
    if (visible) {
        const QList<int> sizes = m_split->sizes();
        // Gives the panel its remembered width and the section the rest: a total of 900 with 300
        // remembered gives 600 and 300. If the total is smaller than the panel, the section gets 0
        // rather than a negative size.
        m_split->setSizes({std::max(0, sizes.value(0) + sizes.value(1) - m_extraWidth), m_extraWidth});
    }
}

void TfrmMain::CloseExtraTab(TfmExtraTemplate *frame)
{
    if (!frame)
        return;
    frame->ShowTab(false);
    // Read before the frame is handed over for destruction, so the frame is not touched after
    // that.
    TWebTabSheet *sheet = frame->Sheet;
    DestroyLater(frame);
    if (sheet)
        DestroyLater(sheet);
}

// Returns the frame of a section, making it on first use with the host as parent. An unknown
// section, one without a factory or a factory that yields nothing gives nullptr; the failure is
// not remembered, so the next call tries again.
QWidget *TfrmMain::EnsureSectionFrame(TSectionId id)
{
    if (QWidget *frame = m_frames.value(id))
        return frame;
    const TSectionDef *def = Sections().Find(id);
    if (!def || !def->CreateFrame)
        return nullptr;
    QWidget *frame = def->CreateFrame(m_host);
    if (!frame)
        return nullptr;
    m_host->addWidget(frame);
    m_frames.insert(id, frame);
    return frame;
}

// Makes a section current and, if asked, goes to a record in it. Returns false for an unregistered
// section or one whose frame could not be made; a record that is not found brings a message but
// still returns true.
bool TfrmMain::ShowSection(TSectionId id, const QVariant &recordId)
{
    const TSectionDef *def = Sections().Find(id);
    if (!def)
        return false;
    // Needed when the call comes from history or a window message rather than a click. setChecked
    // does not emit triggered, so this does not call ShowSection again.
    if (QAction *action = m_sectionActions.value(id))
        action->setChecked(true);
    const bool current = m_current == id;
    // Opening another section is recorded; opening the current one again is recorded only under
    // the Always rule.
    const bool record = def->History == THistoryRule::Always || !current;
    // Under the Stop rule a section already on screen is left as it is: no data call, no jump to
    // the record and no Shown call.
    if (current && def->WhenCurrent == TCurrentRule::Stop) {
        if (record)
            m_history.Push(id);
        return true;
    }
    // A section that could not be made leaves no entry.
    QWidget *frame = EnsureSectionFrame(id);
    if (!frame) {
        // The button of the requested section was checked above, so the one of the section still
        // on screen is checked again.
        if (QAction *action = m_sectionActions.value(m_current))
            action->setChecked(true);
        return false;
    }
    if (record)
        m_history.Push(id);
    // Data is enabled before the frame comes up and before ShowAtRecord, which looks for the
    // record in it.
    if (def->EnableData)
        def->EnableData(frame, true);
    if (!current) {
        // Must run before m_current changes, since HideCurrentSection finds the section to leave
        // through it. A negative value means no section has been shown yet.
        if (m_current >= 0)
            HideCurrentSection();
        m_host->setCurrentWidget(frame);
        m_current = id;
        for (QAction *key : m_pageKeys)
            key->setEnabled(bool(def->PageKeys));
    }
    // An id of 0 stands for no particular record, and the search is skipped.
    const bool hasRecord = RecordIdOf(recordId) != 0;
    if (hasRecord && def->ShowAtRecord && !def->ShowAtRecord(frame, recordId))
        MessageDlgEx(msg(QStringLiteral("msgRecordNotFound_FilterExists")), mtInformation, {mbOK}, 0, mbOK);
    if (def->Shown)
        def->Shown(frame, recordId);
    return true;
}

// Shows the error in a modal dialog that is made on first use and kept for later errors, so only
// its text changes.
void TfrmMain::AppException(const QString &message)
{
    if (!m_bugReport)
        m_bugReport = new TfrmBugReport(this, m_folder + QStringLiteral("Settings.ini"));
    m_bugReport->edtErrorText->setPlainText(message);
    m_bugReport->exec();
}

// May be called repeatedly: the window object is made once, a published one answers true straight
// away, and a failed attempt is tried again on the next call.
bool TfrmMain::PublishWindow(QString *error)
{
    if (!m_window)
        m_window = new morvane::messages::MessageWindow(
            [this](quint32 message, morvane::messages::WParam wParam, morvane::messages::LParam lParam) {
                return HandleMessage(message, wParam, lParam);
            },
            this);
    return m_window->isPublished() || m_window->publish(mainWindowClass(), mainWindowCaption(), error);
}

qint64 TfrmMain::HandleMessage(quint32 message, quint64 wParam, qint64 lParam)
{
    // These numbers are shared with the programs that send the messages, so they cannot be changed
    // on this side alone.
    constexpr quint32 WM_SHOWCONTACT = morvane::messages::WM_USER + 0x15;
    constexpr quint32 WM_SHOWCOMPANY = morvane::messages::WM_USER + 0x16;
    switch (message) {
    case WM_SHOWCONTACT:
        // wParam carries the contact's id and lParam the detail tab to open.
        ShowSection(SectionId::Contacts, TRecordRequest{{QStringLiteral("id"), qint64(wParam)},
                                                        {QStringLiteral("DetailTab"), int(lParam)}});
        return 0;
    case WM_SHOWCOMPANY:
        ShowSection(SectionId::Companies, qint64(wParam));
        return 0;
    case WM_SHOWMAINWINDOW: {
        // As it was before it was minimised, with the dialog it waits for, if any, on top. While
        // the start runs the window is not up yet: only the login or the start's box comes forward.
        if (!m_shownOnce || m_started || isVisible()) {
            // Clears only the minimised bit, so a window that was maximised before comes back
            // maximised.
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
            raise();
            activateWindow();
        }
        if (QWidget *modal = QApplication::activeModalWidget()) {
            modal->raise();
            modal->activateWindow();
        }
        return 0;
    }
    case WM_NOTESCHANGED:
        // If the notes were never opened there is no frame and nothing to reload.
        if (QWidget *frame = m_frames.value(SectionId::Notes))
            if (const TSectionDef *def = Sections().Find(SectionId::Notes); def && def->Reload)
                def->Reload(frame);
        return 0;
    default:
        return 0;
    }
}

// Looks for a window published under the same class and caption that PublishWindow uses and asks
// it to come forward. False means that none was found or that the message could not be posted.
bool TfrmMain::ShowRunningProgram()
{
    const auto window = morvane::messages::FindWindow(mainWindowClass(), mainWindowCaption());
    return window && morvane::messages::PostMessage(*window, WM_SHOWMAINWINDOW, 0, 0);
}

// Works on m_current, so it has to be called while that still names the section being left.
void TfrmMain::HideCurrentSection()
{
    SetStatusText({});
    if (QWidget *frame = m_frames.value(m_current)) {
        frame->hide();
        if (const TSectionDef *def = Sections().Find(m_current); def && def->EnableData)
            def->EnableData(frame, false);
    }
    // The description being typed belongs to the record of the section left.
    if (StorePendingDescription)
        StorePendingDescription();
}

void TfrmMain::GoToHistoryEntry(TSectionId id)
{
    if (id < 0)
        return;
    // Set while ShowSection runs, because that calls Push: it marks the visit as a step through
    // the history rather than a new one. The guard clears the flag on an exception too.
    m_history.Replaying = true;
    const auto done = qScopeGuard([this] { m_history.Replaying = false; });
    ShowSection(id);
}

void TfrmMain::ShowSiteSection(const QString &url)
{
    ShowSection(SectionId::Site, TRecordRequest{{QStringLiteral("Url"), url}});
}

void TfrmMain::HistoryBack()
{
    GoToHistoryEntry(m_history.Back());
}

void TfrmMain::HistoryForward()
{
    GoToHistoryEntry(m_history.Forward());
}

void TfrmMain::mnuAboutClick()
{
    TfrmAbout about(this, m_folder + QStringLiteral("Settings.ini"));
    about.ShowSiteSection = [this](const QString &url) { ShowSiteSection(url); };
    about.exec();
}

// The keys are both the captions of the steps and the names by which RunStartupSteps and the hooks
// recognise them. Order counts: shared settings come before plug-ins, plug-ins before their
// buttons, and the home page last.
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

void TfrmMain::ShowStartupStep(const QString &text, TStepPaint paint)
{
    if (frmProgress) {
        frmProgress->lblStatus->setText(text);
        // The bar repaints itself on every change; a step painted later paints it with its text.
        QProgressBar *bar = frmProgress->ProgressBar;
        // Updates are suspended only if they were enabled, so this function never switches on what
        // another caller had switched off. Switching them on again schedules a repaint for the
        // event loop instead of painting at once.
        const bool later = paint == TStepPaint::WithNextWindow && bar->updatesEnabled();
        if (later)
            bar->setUpdatesEnabled(false);
        bar->setValue(bar->value() + 1);
        if (later)
            bar->setUpdatesEnabled(true);
    }
    if (paint == TStepPaint::Now) {
        QCoreApplication::processEvents();
        // What follows may keep this thread busy for long (a locked or distant database), so the
        // step must be on the screen first: the window system maps a new window in its own time.
        if (frmProgress && frmProgress->isVisible())
            if (QWindow *window = frmProgress->windowHandle()) {
                // Polls every 2 ms for at most a second. A window that is never exposed, for
                // example a minimised one, would otherwise hold up the start for good.
                const QDeadlineTimer deadline(1000);
                while (!window->isExposed() && !deadline.hasExpired()) {
                    QThread::msleep(2);
                    QCoreApplication::processEvents();
                }
            }
    }
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Posted, so the show finishes before the start begins. The flag keeps later shows, such
        // as a return from the minimised state, from starting again.
        QTimer::singleShot(0, this, &TfrmMain::FormShow);
    }
}

// Runs the start before the window is visible and shows it only on success. Setting m_shownOnce
// first keeps the show() below from launching FormShow a second time through showEvent.
void TfrmMain::StartAndShow()
{
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    FormShow();
    if (m_started) {
        show();
        return;
    }
    // The close the start has posted finds the window never shown, which ends no event loop.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

// The start in fixed order: connect, log in, run the steps, then switch on reminder, tray and call
// commands. Each failure returns early with a close posted, so m_started stays false.
void TfrmMain::FormShow()
{
    UpdateSectionCommands();
    if (frmProgress) {
        frmProgress->ProgressBar->setRange(0, StartupStepCount);
        frmProgress->ProgressBar->setValue(0);
    }
    // The embedded database is opened while the windows are made: when it is open already, the
    // connect does not wait and its step is painted with the login.
    ShowStartupStep(msg(QStringLiteral("Connect to Database...")),
                    dmConnection->ConnectMayWait() ? TStepPaint::Now : TStepPaint::WithNextWindow);
    try {
        dmConnection->ConnectFromSettings(m_folder);
    } catch (const std::exception &e) {
        MessageDlgEx(msgFormat(QStringLiteral("msgfrmMainCantConnectToDB"), QString::fromUtf8(e.what())),
                     mtWarning, {mbOK}, 0, mbOK);
        FailStart();
        return;
    }
    ShowStartupStep(msg(QStringLiteral("Login...")), TStepPaint::WithNextWindow);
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
    if (RestartTaskReminder)
        RestartTaskReminder();
    StartAdvertisingCheck();
    if (const auto *options = morvane::core::CurrentOptions())
        SetTaskTrayVisible(options->startTaskTimer);
    // Set last. Until then closeEvent puts no confirmation question and the destructor leaves the
    // stored bar layout alone.
    m_started = true;
    UpdateCallCentreCommands();
}

// Returns false if a step fails, and the remaining steps are then skipped. Abort ends the start
// without a further box; other exceptions are shown through AppException first.
bool TfrmMain::RunStartupSteps()
{
    try {
        if (AfterLogin)
            AfterLogin();
        for (const QString &key : StartupStepKeys()) {
            ShowStartupStep(msg(key));
            // The hooks run before the window's own work for the same key, so a hook on the home
            // page step is done before Home is shown.
            for (const auto &hook : StartupStepHooks)
                hook(key);
            // The shared settings decide, among others, whether users may delete records.
            if (key == QLatin1String("msgOptionsDataOpens"))
                LoadSystemSettings();
            else if (key == QLatin1String("msgHomePageOpens"))
                ShowSection(SectionId::Home);
            // After the shared settings, which say whether plug-ins must be registered.
            if (key == QLatin1String("msgPluginOpens") && dmPlugin)
                dmPlugin->FindPlugins([](const QString &found) {
                    if (frmProgress) {
                        frmProgress->lblStatus->setText(found);
                        frmProgress->lblStatus->repaint();
                    }
                });
            else if (key == QLatin1String("msgFramePluginOpens")) {
                CreatePluginButtons();
                // Follows the creation of the plug-in buttons, because a layout can only be
                // applied to what already exists.
                RestoreBarLayout();
            }
        }
    } catch (const morvane::db::Abort &) {
        return false;
    } catch (const std::exception &e) {
        AppException(morvane::errorText(e));
        return false;
    }
    return true;
}

// Gives the program the exit code 1, which a cancelled login does not. The close is posted so that
// the caller can return first.
void TfrmMain::FailStart()
{
    m_exitCode = 1;
    QTimer::singleShot(0, this, &QWidget::close);
}

namespace {
// Runs a routine once, from the event loop, after the widget's first paint has been flushed.
class TAfterFirstPaint : public QObject
{
public:
    TAfterFirstPaint(QWidget &widget, std::function<void()> routine)
        : QObject(&widget), m_routine(std::move(routine))
    {
        widget.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_routine) {
            watched->removeEventFilter(this);
            // The filter sees the paint event before the widget handles it, so the routine is
            // posted to run after the painting. Exchanging it for an empty function keeps it from
            // being run twice.
            QTimer::singleShot(0, this, [routine = std::exchange(m_routine, nullptr)] { routine(); });
        }
        return false;
    }

private:
    std::function<void()> m_routine;
};
} // namespace

// Uses the time in which the user types to build the main window behind the dialog. Returns
// whether the login was accepted.
bool TfrmMain::Login()
{
    // The workers without their passwords; the dialog reads the chosen one's password itself.
    dmAdmin->RefreshUserLists(0);
    TfrmLogin login(dmAdmin->qrAdmUser, this);
    // Owned by the login dialog and destroyed with it.
    if (!m_built)
        new TAfterFirstPaint(login, [this] { EnsureBuilt(); });
    const bool accepted = login.exec() == mrOk;
    // Covers a dialog that closed before the posted build could run; otherwise it does nothing.
    // The window is built even when the login was refused.
    EnsureBuilt();
    return accepted;
}

// The questions that can refuse the close come first; only when all have passed are frames,
// settings and the database closed, so a refusal leaves the window fully usable.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Before the start has finished (a failed connection, a cancelled login) nothing is asked;
    // after the settings were cleared the sections were asked already.
    if (!m_clearing) {
        for (const TSectionId id : Sections().Ids()) {
            const TSectionDef *def = Sections().Find(id);
            if (def->CanClose && !def->CanClose()) {
                event->ignore();
                return;
            }
        }
        if (DialSheet) {
            MessageDlgEx(msg(QStringLiteral("You need to close all dial windows.")), mtInformation, {mbOK}, 0,
                         mbOK);
            event->ignore();
            return;
        }
        // The first check that returns false stops the close, and the later ones are not asked.
        for (const auto &check : CloseChecks)
            if (!check()) {
                event->ignore();
                return;
            }
    }
    if (m_started && !m_clearing) {
        if (MessageDlgEx(msg(QStringLiteral("msgReallyWantToCloseApplication?")), mtConfirmation,
                         {mbYes, mbNo}, 0, mbYes) != mrYes) {
            event->ignore();
            return;
        }
    }
    // Copies that desktop programs changed are offered for storing before the program goes.
    if (fmExtraFile && fmExtraFile->Sheet && fmExtraFile->Sheet->TabVisible() &&
        !fmExtraFile->Entries().empty() &&
        MessageDlgEx(msg(QStringLiteral("msgSomeFilesWereChanged")), mtConfirmation, {mbYes, mbNo}, 0,
                     mbYes) == mrYes)
        fmExtraFile->btnSaveAllClick();
    // Only sections with a frame have something to close. This comes before the database is
    // closed, since a frame may still need it to store its data.
    for (auto it = m_frames.cbegin(); it != m_frames.cend(); ++it) {
        const TSectionDef *def = Sections().Find(it.key());
        if (def && def->Close)
            def->Close(it.value());
    }
    StoreLanguage();
    if (frmProgress)
        frmProgress->close();
    // Last of the shutdown steps, after the file storing and the frames above have had their use
    // of the connection.
    if (dmConnection)
        dmConnection->Close();
    event->accept();
}
