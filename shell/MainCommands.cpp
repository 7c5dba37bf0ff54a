// The main window's commands that are not section switches: the dictionaries, the tools, help,
// the record creation from any section, the bar layout and the advertising check.
#include "MainForm.h"

#include "IniFile.h"
#include "LocalizedDialogs.h"
#include "OptionValues.h"
#include "Registry.h"
#include "RegistryError.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QThread>
#include <QToolBar>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <memory>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

// Root of the stored settings and the point where ClearProgramSettings starts. The bar layout lies
// below it, so clearing the settings removes the layout too.
const QString kProgramKey = QStringLiteral("\\Software\\Morvane\\CRM");
const QString kBarLayoutKey = QStringLiteral("\\Software\\Morvane\\CRM\\MainForm\\BarManager27-10");

// The dictionary items of the "mnuLookups" menu: sub menu, item, dictionary number.
struct TDictionaryItem
{
    // The menu and item texts serve both as message keys and as object names, so renaming one
    // changes the translation lookup as well as the name findChild would need. The number is what
    // FindDictionary and DictionaryOpener receive. The flag single turns off multiple selection,
    // and adminOnly is tested when the item is clicked.
    const char *menu;
    const char *item;
    int number;
    bool single = false;
    bool adminOnly = false;
};
// The order here is the order on screen: a sub menu is created when its first item is met, and
// later items with the same menu key join it.
constexpr TDictionaryItem kDictionaryItems[] = {
    {"mnuDirectory", "Countries", 3},
    {"mnuDirectory", "Regions", 4},
    {"mnuDirectory", "Cities", 6},
    {"mnuDirectory", "Banks", 31},
    {"mnuDirectory", "E-mail accounts", 28},
    {"mnuDirectory", "Information sources", 10},
    {"mnuDirectory", "Phone types", 5},
    {"mnuDirectory", "Loyalty reasons", 41},
    {"mnuDirectory", "mnuAddInfoType", 32},
    {"mnuDirectory", "User directories", 47, false, true},
    {"mnuContactDirectory", "Contacts", 14},
    {"mnuContactDirectory", "Contacts and groups", 26},
    {"mnuContactDirectory", "Contact types", 9},
    {"mnuContactDirectory", "Contact dates", 11},
    {"mnuContactDirectory", "Positions", 8},
    {"mnuContactDirectory", "Departments", 7},
    {"mnuCompanyDirectory", "Companies", 1},
    {"mnuCompanyDirectory", "Industries", 2, true},
    {"mnuCompanyDirectory", "Account types", 30},
    {"mnuCompanyDirectory", "Activity types", 42},
    {"mnuOpptDirectory", "Opportunities", 24},
    {"mnuOpptDirectory", "Opportunity types", 38},
    {"mnuOpptDirectory", "Opportunity stage", 12},
    {"mnuOpptDirectory", "Opportunity state", 13},
    {"mnuOpptDirectory", "Roles in opportunity", 15},
    {"mnuOpptDirectory", "Price types", 36},
    {"mnuOpptDirectory", "Currencies", 35},
    {"mnuOpptDirectory", "Taxes", 37},
    {"mnuOpptDirectory", "Units", 34},
    {"mnuOpptDirectory", "Products", 16},
    {"mnuMarketingDirectory", "Campaigns", 55, true},
    {"mnuMarketingDirectory", "Campaign types", 51, true},
    {"mnuMarketingDirectory", "Campaign states", 50, true},
    {"mnuMarketingDirectory", "Campaign stages", 52, true},
    {"mnuMarketingDirectory", "Role in campaign", 53, true},
    {"mnuInvoiceDirectory", "Invoice types", 29},
    {"mnuInvoiceDirectory", "Invoice states", 43},
    {"mnuInvoiceDirectory", "Payment types", 49},
    {"mnuTaskDirectory", "Task states", 23},
    {"mnuTaskDirectory", "Task types", 18},
    {"mnuTaskDirectory", "Task priorities", 27},
    {"mnuTaskDirectory", "Task results", 19},
    {"mnuTaskDirectory", "Roles in task", 25},
};

// The record-creation commands, in the order of the New menu, and the sections that run them.
struct TNewRecordItem
{
    // The name does three jobs: message key, object name, and the key by which NewRecord finds the
    // matching TNewRecordCommand in the section. A name without a counterpart there leaves a
    // command that creates nothing.
    const char *name;
    const char *shortcut;
    TSectionId section;
};
constexpr TNewRecordItem kNewRecordItems[] = {
    {"Create Company", "Alt+1", SectionId::Companies}, {"Create Contact", "Alt+2", SectionId::Contacts},
    {"Create Opportunity", "Alt+3", SectionId::Sales}, {"Create Campaign", "Alt+4", SectionId::Campaigns},
    {"Create Invoice", "Alt+5", SectionId::Invoices},  {"Create Task", "Alt+6", SectionId::Tasks},
};
// Both entries lead to the same section and differ only by name, which NewRecord uses to pick the
// right command. They are kept apart because they go into a sub menu of their own.
constexpr TNewRecordItem kNewEmailItems[] = {
    {"Create E-Mail", "Alt+0", SectionId::Email},
    {"Create E-Mail by template", "Shift+Alt+0", SectionId::Email},
};

// Keys that other programs of the suite keep below the program's key.
const QStringList &keptKeys()
{
    // Paths are relative to the program's key and are compared without regard to case. A parent
    // such as Options is not kept as a whole: clearBelow goes into it and spares just the listed
    // children.
    static const QStringList keys{
        QStringLiteral("Options\\Televeer"),
        QStringLiteral("Options\\Teleward"),
        QStringLiteral("Options\\Notes"),
        QStringLiteral("NewNote"),
    };
    return keys;
}

// Deletes what lies below key except the kept paths (relative to the program's key).
void clearBelow(morvane::registry::Registry &registry, const QString &key, const QString &relative)
{
    // A key that does not exist has nothing to clear. Passing false avoids creating it.
    if (!registry.openKey(key, false))
        return;
    // Values go even from a key that is only on the way to a kept one: those directly in Options
    // are deleted, while Options\Notes keeps its own.
    for (const QString &value : registry.valueNames())
        registry.deleteValue(value);
    // The names are collected before the loop because the recursion opens other keys on the same
    // registry object.
    const QStringList children = registry.keyNames();
    for (const QString &child : children) {
        const QString path = relative.isEmpty() ? child : relative + QLatin1Char('\\') + child;
        bool kept = false, holdsKept = false;
        for (const QString &keep : keptKeys()) {
            kept = kept || keep.compare(path, Qt::CaseInsensitive) == 0;
            // The added backslash makes the match end at a whole key name. "Options" is a prefix
            // of "Options\Notes" and is entered, whereas a child called "Option" matches nothing
            // and is deleted.
            holdsKept = holdsKept || keep.startsWith(path + QLatin1Char('\\'), Qt::CaseInsensitive);
        }
        if (kept)
            continue;
        if (holdsKept)
            clearBelow(registry, key + QLatin1Char('\\') + child, path);
        else
            registry.deleteKey(key + QLatin1Char('\\') + child);
    }
}

} // namespace

// Set once the stored settings are gone, so that SaveBarLayout does not write the layout back
// while the program closes. Being static, it holds for the whole process.
bool TfrmMain::s_settingsCleared = false;

// A replaceable function, so the dictionary menu can be run without opening the real dialog. It
// may be empty: the menu handler tests it before the call.
std::function<void(int, bool)> TfrmMain::DictionaryOpener = [](int number, bool multiSelect) {
    PickDictionaryRecord(number, nullptr, {}, {}, false, multiSelect, true, 0);
};

// The result matters: ShowHelp shows its message when this returns false.
std::function<bool(const QUrl &)> TfrmMain::UrlOpener = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};

// A registry error stops the walk and gives false; what was deleted before the error is not
// restored.
bool ClearProgramSettings()
{
    try {
        morvane::registry::Registry registry;
        clearBelow(registry, kProgramKey, {});
        return true;
    } catch (const morvane::registry::RegistryError &) {
        return false;
    }
}

// Adds its commands around actions that the three menus already hold, so it has to run after those
// are filled. The object names set here are the ones UpdateCallCentreCommands later searches for,
// which is why that call comes last.
void TfrmMain::CreateCommandMenus(QMenu *file, QMenu *tools, QMenu *help)
{
    const auto named = [](QAction *action, const char *name) {
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    CreateNewRecordCommands(file);
    // Commands this build does not offer; each says so.
    QAction *beforeExit = file->actions().value(file->actions().size() - 1);
    QAction *duplicates = named(new QAction(msg(QStringLiteral("mnuDublicate")), file), "mnuDublicate");
    connect(duplicates, &QAction::triggered, this,
            [this] { RunNotOffered(QStringLiteral("msgCantUseThisFunctionInMSAccess")); });
    QAction *dbSettings = named(new QAction(msg(QStringLiteral("mnuDBSettings")), file), "mnuDBSettings");
    connect(dbSettings, &QAction::triggered, this,
            [this] { RunNotOffered(QStringLiteral("msgThisFunctionIsOnlyUsedInWin2000")); });
    // Inserting before the last entry, and then a separator before it too, gives the two commands,
    // the separator and the former last entry in that order.
    file->insertActions(beforeExit, {duplicates, dbSettings});
    file->insertSeparator(beforeExit);

    // The dictionaries.
    QMenu *lookups = new QMenu(msg(QStringLiteral("mnuLookups")), this);
    lookups->setObjectName(QStringLiteral("mnuLookups"));
    menuBar()->insertMenu(tools->menuAction(), lookups);
    QHash<QString, QMenu *> subMenus;
    for (const TDictionaryItem &item : kDictionaryItems) {
        const QString menuName = QString::fromLatin1(item.menu);
        // The reference points into the hash, where a new key starts as a null pointer. Assigning
        // to sub therefore stores the new menu for the items that follow.
        QMenu *&sub = subMenus[menuName];
        if (!sub) {
            sub = lookups->addMenu(msg(menuName));
            sub->setObjectName(menuName);
        }
        QAction *action = sub->addAction(msg(QString::fromLatin1(item.item)));
        action->setObjectName(QString::fromLatin1(item.item));
        const int number = item.number;
        // A list no folder registered cannot be opened.
        connect(sub, &QMenu::aboutToShow, action,
                [action, number] { action->setEnabled(FindDictionary(number)); });
        const bool multi = !item.single, adminOnly = item.adminOnly;
        connect(action, &QAction::triggered, this, [number, multi, adminOnly] {
            // The right is read at the click and not when the menu is built, so the item itself
            // stays visible to other users, who get the warning.
            if (adminOnly && !CurrentUserIsAdmin) {
                MessageDlgEx(msg(QStringLiteral("msgOnlyAdminCanBrowseUserDictsInfo")), mtWarning, {mbOK}, 0,
                             mbOK);
                return;
            }
            if (DictionaryOpener)
                DictionaryOpener(number, multi);
        });
    }

    // Tools: after "General settings".
    QAction *callCentreOptions = tools->addAction(msg(QStringLiteral("Call centre options")), this, [this] {
        if (CallCentreOptions)
            CallCentreOptions();
        // Runs after the callback so that the menu, the bar and the enabled states reflect what it
        // may have changed.
        UpdateCallCentreCommands();
    });
    callCentreOptions->setObjectName(QStringLiteral("Call centre options"));
    QAction *sysInfo = tools->addAction(msg(QStringLiteral("System information")), this, [this] {
        RunNotOffered(QStringLiteral("msgCantUseThisFunctionInMSAccess"));
    });
    sysInfo->setObjectName(QStringLiteral("System information"));
    QAction *plugins = tools->addAction(msg(QStringLiteral("Plugins")), this, [this] {
        RunNotOffered(QStringLiteral("msgCantUseThisFunctionInMSAccess"));
    });
    plugins->setObjectName(QStringLiteral("Plugins"));
    QAction *optimize = tools->addAction(msg(QStringLiteral("mnuOptimizePhoneNumbers")), this,
                                         &TfrmMain::OptimizePhoneNumbersClick);
    optimize->setObjectName(QStringLiteral("mnuOptimizePhoneNumbers"));
    QMenu *language = tools->addMenu(msg(QStringLiteral("mnuLanguage")));
    language->setObjectName(QStringLiteral("mnuLanguage"));
    // An action group is exclusive by default, so ticking one language clears the other.
    auto *languages = new QActionGroup(language);
    // The outer lambda may capture by reference because it is used only within this method. The
    // handlers inside it outlive the method and therefore copy value.
    const auto languageItem = [&](const char *name, morvane::i18n::Language value) {
        QAction *action = language->addAction(msg(QString::fromLatin1(name)));
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        action->setChecked(morvane::i18n::translator().language() == value);
        languages->addAction(action);
        connect(action, &QAction::triggered, this, [this, value] {
            try {
                morvane::i18n::translator().setLanguage(value);
            } catch (const std::exception &e) {
                // a failed switch keeps the language shown
                qWarning("%s", e.what());
            }
            // Chosen is kept: a run that ends without closing (a crash, a kill) starts in it again.
            StoreLanguage();
        });
        // Moves the tick when the language is switched from elsewhere, not only through this menu.
        // The action is the context object, so the connection ends with it.
        connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, action,
                [action, value](morvane::i18n::Language now) { action->setChecked(now == value); });
    };
    languageItem("mnuRussian", morvane::i18n::Language::Russian);
    languageItem("mnuEnglish", morvane::i18n::Language::English);
    tools->addSeparator();
    QAction *clear = tools->addAction(msg(QStringLiteral("Clear settings")), this, &TfrmMain::ClearSettings);
    clear->setObjectName(QStringLiteral("Clear settings"));

    // The call-centre client fills these.
    mnuCallCentre = new QMenu(msg(QStringLiteral("ccCallCentre")), this);
    // The menu and the bar below start empty and are hidden by UpdateCallCentreCommands until they
    // hold actions. Both must exist before its first call, which uses them unchecked.
    mnuCallCentre->setObjectName(QStringLiteral("ccCallCentre"));
    menuBar()->insertMenu(help->menuAction(), mnuCallCentre);
    CallCentreBar = new QToolBar(msg(QStringLiteral("Call Centre")), this);
    // saveState and restoreState recognise a toolbar by its object name, so changing it makes a
    // stored layout lose track of this bar.
    CallCentreBar->setObjectName(QStringLiteral("Call Centre"));
    CallCentreBar->setProperty("msgKey", QStringLiteral("Call Centre"));
    addToolBar(CallCentreBar);

    QAction *helpFile = new QAction(msg(QStringLiteral("Morvane CRM Help")), help);
    helpFile->setObjectName(QStringLiteral("Morvane CRM Help"));
    helpFile->setShortcut(QKeySequence(Qt::Key_F1));
    connect(helpFile, &QAction::triggered, this, &TfrmMain::ShowHelp);
    help->insertAction(help->actions().value(0), helpFile);
    UpdateCallCentreCommands();
}

// Builds the New menu and its toolbar from the two tables and fills m_newRecordSections, which
// NewRecord needs to turn a command's name into a section.
void TfrmMain::CreateNewRecordCommands(QMenu *file)
{
    QMenu *newMenu = new QMenu(msg(QStringLiteral("mnuNew")), this);
    newMenu->setObjectName(QStringLiteral("mnuNew"));
    file->insertMenu(file->actions().value(0), newMenu);
    QToolBar *bar = new QToolBar(msg(QStringLiteral("mnuNew")), this);
    bar->setObjectName(QStringLiteral("NewRecordBar"));
    bar->setProperty("msgKey", QStringLiteral("mnuNew"));
    // A row of its own, so the navigation bar keeps its width.
    addToolBarBreak();
    addToolBar(bar);
    // Creates the action without placing it, because the same action goes into both the menu and
    // the bar. Its handler captures the name by value, as def is only a reference during the call.
    const auto item = [this](const TNewRecordItem &def, QWidget *owner) {
        auto *action = new QAction(msg(QString::fromLatin1(def.name)), owner);
        action->setObjectName(QString::fromLatin1(def.name));
        action->setShortcut(QKeySequence(QString::fromLatin1(def.shortcut)));
        const QString name = QString::fromLatin1(def.name);
        // Both e-mail names map to one section, so the map alone does not identify the command;
        // NewRecord compares the names again within the section.
        m_newRecordSections.insert(name, def.section);
        connect(action, &QAction::triggered, this, [this, name] { NewRecord(name); });
        return action;
    };
    for (const TNewRecordItem &def : kNewRecordItems) {
        // Menu and bar share one action, so the text, the shortcut and the enabled state cannot
        // differ between them.
        QAction *action = item(def, newMenu);
        newMenu->addAction(action);
        bar->addAction(action);
    }
    QMenu *email = newMenu->addMenu(msg(QStringLiteral("Create E-Mail")));
    email->setObjectName(QStringLiteral("mnuCreateEmail"));
    email->setProperty("msgKey", QStringLiteral("Create E-Mail"));
    for (const TNewRecordItem &def : kNewEmailItems)
        email->addAction(item(def, email));
    bar->addAction(email->menuAction());
    // The bar's button writes a message when clicked and offers both commands on its arrow.
    connect(email->menuAction(), &QAction::triggered, this,
            [this] { NewRecord(QStringLiteral("Create E-Mail")); });
}

// Looks up the section for the name and then the command of that name within the section. An
// unknown name, an unregistered section or a section without such a command gives false, with no
// message to the user.
bool TfrmMain::NewRecord(const QString &name)
{
    const auto section = m_newRecordSections.constFind(name);
    if (section == m_newRecordSections.cend())
        return false;
    const TSectionDef *def = Sections().Find(*section);
    if (!def)
        return false;
    for (const TNewRecordCommand &command : def->NewRecords)
        if (command.Name == name)
            return NewRecord(*section, command);
    return false;
}

// Makes sure the section's frame exists, runs the command and then offers to go to the new record.
// It returns true only if a record was created; declining the offer does not change that.
bool TfrmMain::NewRecord(TSectionId id, const TNewRecordCommand &command)
{
    if (!command.Create)
        return false;
    // A command without ListOpen does not depend on an open list and skips the question. Otherwise
    // a closed list is opened only with the user's consent, because that builds and activates the
    // section.
    if (command.ListOpen && !command.ListOpen()) {
        if (MessageDlgEx(msg(command.NotActiveKey), mtConfirmation, {mbYes, mbNo}, 0, mbYes) != mrYes)
            return false;
        QWidget *frame = EnsureSectionFrame(id);
        if (frame && command.Activate)
            command.Activate(frame);
        // Asked a second time because Activate may be missing or may fail to open the list; Create
        // must not run without the list it relies on.
        if (!command.ListOpen()) {
            MessageDlgEx(msg(command.CantActivateKey), mtWarning, {mbOK}, 0, mbOK);
            return false;
        }
    } else {
        EnsureSectionFrame(id);
    }
    const QVariant record = command.Create();
    // An invalid QVariant means that no record came into being, so there is nothing to go to.
    if (!record.isValid())
        return false;
    const auto *options = morvane::core::CurrentOptions();
    // Without options the record is still created, and only the offer to go to it is dropped.
    const bool offerGoTo = options && options->checkGotoRecord;
    // The question is skipped when the section is already the current one. The tests run from left
    // to right, so the dialog appears only if the first two pass.
    if (offerGoTo && m_current != id &&
        MessageDlgEx(msg(QStringLiteral("msgGotoCreatedRecord")), mtConfirmation, {mbYes, mbNo}, 0, mbYes) ==
            mrYes)
        ShowSection(id, record);
    return true;
}

void TfrmMain::RunNotOffered(const QString &key)
{
    MessageDlgEx(msg(key), mtInformation, {mbOK}, 0, mbOK);
}

void TfrmMain::OptimizePhoneNumbersClick()
{
    // UpdateCallCentreCommands disables the action on the same two conditions, but they were read
    // at its last run, so they are tested again here.
    if (!CurrentUserIsAdmin) {
        MessageDlgEx(msg(QStringLiteral("msgOnlyAdminCanOptimizePhoneNumbers")), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    if (!OptimizePhoneNumbers)
        return;
    OptimizePhoneNumbers();
    // The lists shown may hold the converted numbers.
    if (m_history.Index() >= 0)
        GoToHistoryEntry(m_history.List().at(m_history.Index()));
}

// Brings the call-centre menu and bar and two of the tools commands in line with the present
// state. It has to run again whenever actions are added or removed or a callback is set, since
// nothing in it watches for such changes.
void TfrmMain::UpdateCallCentreCommands()
{
    mnuCallCentre->menuAction()->setVisible(!mnuCallCentre->actions().isEmpty());
    // The bar needs both actions and its enabled state, so disabling it also hides it at the next
    // update.
    CallCentreBar->setVisible(!CallCentreBar->actions().isEmpty() && CallCentreBar->isEnabled());
    if (QAction *options = findChild<QAction *>(QStringLiteral("Call centre options")))
        options->setEnabled(bool(CallCentreOptions));
    if (QAction *optimize = findChild<QAction *>(QStringLiteral("mnuOptimizePhoneNumbers")))
        optimize->setEnabled(CurrentUserIsAdmin && OptimizePhoneNumbers);
    // Called last, so the listener sees the new visibility and enabled states.
    if (OnCallCentreCommandsUpdated)
        OnCallCentreCommandsUpdated();
}

void TfrmMain::ShowHelp()
{
    const QString file = m_folder + QStringLiteral("VexaHelp.chm");
    // The file name is appended without a separator, so m_folder has to end with one. The tests
    // stop at the first failure: a missing file is not passed to the opener, and an empty opener
    // is not called. Each of the failures leads to the same message.
    if (!QFileInfo(file).isFile() || !UrlOpener || !UrlOpener(QUrl::fromLocalFile(file)))
        MessageDlgEx(msgFormat(QStringLiteral("msgHelpFileNotFound"), file), mtInformation, {mbOK}, 0, mbOK);
}

void TfrmMain::ClearSettings()
{
    // Nothing is deleted until the user has agreed and the open sections have been asked, so
    // stopping at either point leaves the settings as they were.
    if (MessageDlgEx(msg(QStringLiteral("msgRestartToClearSettings")), mtConfirmation, {mbYes, mbNo}, 0,
                     mbYes) != mrYes)
        return;
    // A section that must stay open (an unsent message) keeps the settings as well.
    for (const TSectionId id : Sections().Ids()) {
        const TSectionDef *def = Sections().Find(id);
        // A section without CanClose does not object. The first one that refuses ends the command.
        if (def->CanClose && !def->CanClose())
            return;
    }
    if (!ClearProgramSettings())
        return;
    // Must be set before close(), or saving the layout on the way out would recreate the key just
    // deleted.
    s_settingsCleared = true;
    MessageDlgEx(msg(QStringLiteral("msgSettingsSuccessFullyCleared")), mtInformation, {mbOK}, 0, mbOK);
    m_clearing = true;
    close();
}

void TfrmMain::SaveBarLayout()
{
    if (s_settingsCleared)
        return;
    try {
        morvane::registry::Registry registry;
        // Passing true creates the key on the first save; RestoreBarLayout passes false and leaves
        // a missing key alone.
        registry.openKey(kBarLayoutKey, true);
        registry.writeBinary(QStringLiteral("State"), saveState());
    } catch (const morvane::registry::RegistryError &e) {
        qWarning("%s", e.what());
    }
}

// The toolbars must already exist, since restoreState applies the layout to bars it finds by
// object name.
void TfrmMain::RestoreBarLayout()
{
    try {
        morvane::registry::Registry registry;
        if (registry.openKey(kBarLayoutKey, false) && registry.valueExists(QStringLiteral("State")))
            restoreState(registry.readBinary(QStringLiteral("State")));
    } catch (const morvane::registry::RegistryError &e) {
        // a damaged layout leaves the bars where they are
        qWarning("%s", e.what());
    }
    // restoreState also brings back whether a bar was visible, so the call-centre bar may reappear
    // empty. Updating afterwards, even after an error, lets the present actions decide.
    UpdateCallCentreCommands();
}

namespace {

// Whether a TCP connection to the host opens within the time (after the name is looked up). Plain
// sockets: the program loads no network library for this one check.
bool tcpConnects(const QString &host, quint16 port, int timeoutMs)
{
    addrinfo hints{};
    // Accepts both IPv4 and IPv6 addresses; the loop below tries them in the order returned.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return false;
    // Owns the list from here on, so it is freed on each way out. The failure return above comes
    // first because there is no list to free then.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
    // One deadline serves all addresses: with 3000 ms, a first address that takes 1200 ms to fail
    // leaves 1800 ms for the rest. The name lookup before it is not limited, which is why this
    // belongs on a worker thread.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (const addrinfo *a = found; a; a = a->ai_next) {
        // Without SOCK_NONBLOCK, connect would wait for the system's own timeout and the deadline
        // would have no effect.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        bool connected = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
        // EINPROGRESS is the normal answer of a non-blocking socket whose connection is still
        // being set up. Another error rules out this address at once.
        if (!connected && errno == EINPROGRESS) {
            pollfd pending{fd, POLLOUT, 0};
            int ready = -1;
            do {
                // Recomputed on each round, so a poll interrupted by a signal resumes with the
                // time that is left, not the full wait. Once the time is up, ready becomes 0 and
                // the loop ends.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                ready = left.count() > 0 ? ::poll(&pending, 1, int(left.count())) : 0;
            } while (ready < 0 && errno == EINTR);
            int error = 0;
            socklen_t size = sizeof error;
            // A refused connection also makes the socket ready, so poll alone proves nothing; only
            // a SO_ERROR of 0 means that the connection stands.
            connected =
                ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        ::close(fd);
        if (connected)
            return true;
    }
    return false;
}

} // namespace

// Reads the host from Settings.ini, tests on a worker thread whether it can be reached, and hands
// the page back to the window's thread. The thread keeps a slow lookup or the wait of up to 3
// seconds from freezing the window.
void TfrmMain::StartAdvertisingCheck()
{
    const QString host =
        morvane::ini::readProfileString(m_folder + QStringLiteral("Settings.ini"),
                                        QStringLiteral("Advertising"), QStringLiteral("Host"), {})
            .trimmed();
    // Without a configured host there is no check, and a window that has already started one does
    // not start another.
    if (host.isEmpty() || m_inetCheck)
        return;
    const QUrl page(QStringLiteral("https://") + host + QStringLiteral("/advertizing/demo.html"),
                    QUrl::StrictMode);
    if (!page.isValid() || page.host().isEmpty())
        return;
    const QString name = page.host();
    // A host entry may carry its own port: "host:8443" yields the name "host" and port 8443, and
    // without one the HTTPS port 443 is used.
    const quint16 port = quint16(page.port(443));
    // The window may be destroyed while the check runs; the QPointer then turns null. It is tested
    // only in the queued call, on the thread where widgets live, so the window cannot vanish
    // between the test and the use.
    QPointer<TfrmMain> window(this);
    m_inetCheck.reset(QThread::create([window, name, port, page] {
        if (!tcpConnects(name, port, 3000))
            return;
        // Queued to qApp because widgets may be touched only on the main thread, and because qApp,
        // unlike the window, can be relied on as the receiver while the window may already be
        // closed.
        QMetaObject::invokeMethod(
            qApp,
            [window, page] {
                if (window && window->ShowAdvertisingPage)
                    window->ShowAdvertisingPage(page);
            },
            Qt::QueuedConnection);
    }));
    m_inetCheck->start();
}
