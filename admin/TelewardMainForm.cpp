/*
 * Runs the administrator's window over a call-centre server. The constructor builds the pages,
 * reads the local settings and connects; ConnectToServer then subscribes to server events and
 * LoadServerPages copies the server's state into the controls. Edits mark the window through
 * SetModified, ApplySettings sends the values back and has the server save them, and
 * DiscardChanges makes the server reload its files. m_loading keeps values set by code from
 * counting as edits, and m_loaded turns on the checks made on a page change. Server events come in
 * as messages to WndProc, and closeEvent decides between staying, hiding to the tray and ending.
 */
#include "TelewardMainForm.h"
#include "TelewardMainFormParts.h"

#include "CallCenterCommonRoutines.h"
#include "CallCenterEventsLib.h"
#include "ConnectionStringForm.h"
#include "IniFile.h"
#include "StorageLib.h"
#include "TeleveerRoutines.h"
#include "TelewardRoutines.h"
#include "TrayIcon.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Stands in the memo for a connection string that must not be shown. The same text read back from
// the memo means "hidden", not a string to be sent.
const QString Secured = u"SECURED"_s;

QString MissingFolderText(const QString &folder)
{
    return u"Директория \"%1\" не существует на сервере."_s.arg(folder);
}

// Case does not matter, so "secured" typed by hand also counts as the hidden string.
bool IsSecured(const QString &text)
{
    return text.compare(Secured, Qt::CaseInsensitive) == 0;
}

// The memo may hold several lines while the server gets one string. Lines are joined with nothing
// between them: "A=1;" and "B=2" on two lines give "A=1;B=2".
QString WithoutLineBreaks(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

// Gives a disabled list the background of a button, so that it looks switched off. The colours
// come from the application's palette, not the list's own, which an earlier call may have changed;
// enabling thus brings the normal background back.
void SetListEnabled(QTreeWidget *list, bool enabled)
{
    list->setEnabled(enabled);
    QPalette palette = list->palette();
    const QPalette standard = QApplication::palette();
    palette.setColor(QPalette::Base, standard.color(enabled ? QPalette::Base : QPalette::Button));
    list->setPalette(palette);
}

// A server folder as the server keeps it: with its closing separator.
QString WithSeparator(const QString &folder)
{
    // An empty folder stays empty instead of turning into "/", the root, so callers can still test
    // for "no folder". "conf" becomes "conf/", and "conf/" is left alone.
    return folder.isEmpty() || folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

// The order of the steps matters: the pages must exist before the settings are read into them, and
// the settings must be in the controls before ConnectToServer takes the server type and name from
// there. The message handle sends its messages to WndProc of this object.
TfrmTelewardMain::TfrmTelewardMain(TTrayIcon *tray, bool trayAvailable, const QString &settingsFile,
                                   QWidget *parent)
    : QWidget(parent), m_tray(tray), m_trayAvailable(trayAvailable), m_settingsFile(settingsFile),
      m_handle(
          [this](quint32 message, qint64 wParam, qint64 lParam) { return WndProc(message, wParam, lParam); })
{
    setObjectName(u"frmTelewardMain"_s);
    setWindowTitle(u"Администратор Call Centre"_s);
    resize(900, 560);
    auto *layout = new QVBoxLayout(this);
    pcMain = new TWebPageControl(this);
    layout->addWidget(pcMain, 1);
    BuildConnectionPage();
    BuildGeneralPage();
    BuildRulesPage();
    BuildTranslateRulesPage();
    BuildOperatorsPage();
    BuildErrorsPage();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = Button(u"ОК"_s, this);
    btnOK->setDefault(true);
    btnCancel = Button(u"Отмена"_s, this);
    btnApply = Button(u"Применить"_s, this);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnApply);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmTelewardMain::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTelewardMain::CancelClick);
    connect(btnApply, &QPushButton::clicked, this, [this] { ApplySettings(); });
    // A plain QWidget does nothing on Escape by itself, unlike a dialog. Going through CancelClick
    // gives the key the same question about unapplied changes as the button.
    new QShortcut(QKeySequence(Qt::Key_Escape), this, [this] { CancelClick(); });
    connect(pcMain, &TCustomWebPageControl::OnChanging, this, &TfrmTelewardMain::PageChanging);

    ClearModified();
    pcMain->SetActivePage(tsConnection);
    LoadLocalSettings();
    ConnectToServer();
    // What has just been loaded is the starting state, so the window begins unmarked even if
    // filling the controls left a mark.
    ClearModified();
    BuildTray();
    // The key has to be set before the window is first shown, because showEvent reads the saved
    // layouts from this storage.
    GetStorage()->Key = u"\\Software\\Morvane\\CRM\\Options\\Teleward"_s;
    UpdateControlStates();
    // From here on PageChanging checks the folder and the database; until now it let page changes
    // through.
    m_loaded = true;
}

// The listeners are taken off while the connection still exists, and the connection is closed
// after that. A CallCenterError is logged here because an exception that leaves a destructor ends
// the program.
TfrmTelewardMain::~TfrmTelewardMain()
{
    UnsubscribeServerEvents();
    try {
        DoneCallCenter(CallCenter());
    } catch (const CallCenterError &) {
        LogIgnoredFailure("closing the call-centre connection");
    }
}

// Tells whether a connection was set up, not whether the server still answers. Calls made after a
// true result can therefore still throw.
bool TfrmTelewardMain::IsConnected() const
{
    return !CORBA::is_nil(CallCenter().environment);
}

// Ignored while m_loading is set, so that filling the controls from the file or the server does
// not look like the user's edit.
void TfrmTelewardMain::SetModified()
{
    if (m_loading)
        return;
    m_modified = true;
    btnApply->setEnabled(true);
}

// Clears the mark and the button alone. m_memoChanged stays as it is, so after an apply
// PageChanging may still send the string and connect the database.
void TfrmTelewardMain::ClearModified()
{
    m_modified = false;
    btnApply->setEnabled(false);
}

// Shows the text, or the placeholder when the encryption box is ticked, so that box must be set
// before the call. In the second case the text is not kept here; a caller that needs it later has
// to store it, as SetupConnectionString does.
void TfrmTelewardMain::SetMemoText(const QString &text)
{
    // The earlier value is put back rather than false, because LoadServerPages calls this with the
    // flag already on and goes on filling controls afterwards.
    const bool loading = m_loading;
    m_loading = true;
    mmConnectionString->setPlainText(cbCryptConnectionString->isChecked() ? Secured : text);
    mmConnectionString->moveCursor(QTextCursor::End);
    m_loading = loading;
}

QString TfrmTelewardMain::MemoText() const
{
    return WithoutLineBreaks(mmConnectionString->toPlainText());
}

QString TfrmTelewardMain::IniFilesFolder() const
{
    return WithSeparator(edIniFilesPath->text().trimmed());
}

// The controls' present values serve as defaults, so a missing key leaves its control unchanged. A
// ServerType of 1 selects the distributed server and any other number the local one.
void TfrmTelewardMain::LoadLocalSettings()
{
    try {
        const morvane::ini::IniFile ini(m_settingsFile);
        const bool loading = m_loading;
        m_loading = true;
        const int type =
            ini.readInteger(u"CallCenter"_s, u"ServerType"_s, rbDistributed->isChecked() ? 1 : 0);
        (type == 1 ? rbDistributed : rbLocal)->setChecked(true);
        edServerName->setText(ini.readString(u"CallCenter"_s, u"ServerName"_s, edServerName->text()));
        cbAutoRefreshOperators->setChecked(
            ini.readBool(u"CallCenter"_s, u"AutoRefreshOperators"_s, cbAutoRefreshOperators->isChecked()));
        m_loading = loading;
    } catch (const std::exception &failure) {
        ShowError(FailureText(failure));
    }
}

// A failure is shown but not returned, so ApplySettings goes on to the server's settings even when
// the local file could not be written.
void TfrmTelewardMain::SaveLocalSettings()
{
    try {
        morvane::ini::IniFile ini(m_settingsFile);
        ini.writeInteger(u"CallCenter"_s, u"ServerType"_s, rbDistributed->isChecked() ? 1 : 0);
        ini.writeString(u"CallCenter"_s, u"ServerName"_s, edServerName->text());
        ini.writeBool(u"CallCenter"_s, u"AutoRefreshOperators"_s, cbAutoRefreshOperators->isChecked());
        ini.save();
    } catch (const std::exception &failure) {
        ShowError(FailureText(failure));
    }
}

// Ends the earlier connection, then connects to the server chosen in the controls. Listeners go
// first, while the old server can still be told. On success the pages are filled; on failure
// everything is undone and the window stays disconnected.
void TfrmTelewardMain::ConnectToServer()
{
    UnsubscribeServerEvents();
    try {
        DoneCallCenter(CallCenter());
    } catch (const CallCenterError &) {
        LogIgnoredFailure("ending the earlier connection");
    }
    lblServerType->clear();
    const int type = rbDistributed->isChecked() ? 1 : 0;
    // The local server is reached under this computer's own name, and the name field counts for
    // the distributed type alone.
    const QString host = type == 1 ? edServerName->text().trimmed() : GetLocalComputerName();
    // With the distributed type chosen and no name entered there is nothing to connect to, which
    // is no error: the window stays disconnected without a message.
    if (host.isEmpty())
        return;
    QString failure;
    try {
        InitCallCenter(type, host, CallCenter());
        SubscribeServerEvents();
        // Reset after the connection has succeeded, so after a failed attempt ServerNameLeft still
        // sees the change and tries again.
        m_serverNameChanged = false;
        // The caption shows the type the server itself reports, not the one picked with the radio
        // buttons.
        switch (CallCenter().environment->GetServerType()) {
        case ::Local:
            lblServerType->setText(u"[Локальный]"_s);
            break;
        case Distributed:
            lblServerType->setText(u"[Распределенный]"_s);
            break;
        default:
            break;
        }
        LoadServerPages();
        return;
    } catch (const CORBA::Exception &error) {
        failure = FailureText(error);
    } catch (const std::exception &error) {
        failure = FailureText(error);
    }
    // Reached after a failure alone. The error may have come after InitCallCenter had succeeded,
    // for instance while the pages were being loaded, so listeners and connection may exist and
    // are taken down before the message is shown.
    UnsubscribeServerEvents();
    try {
        DoneCallCenter(CallCenter());
    } catch (const CallCenterError &) {
        LogIgnoredFailure("ending a failed connection");
    }
    lblServerType->clear();
    ShowError(u"Ошибка соединения с сервером Call Centre:\r\n"_s + failure);
}

// Begins by removing earlier listeners, so a repeated call does not leave two sets. Both servants
// get the window's message handle and the message numbers they are to use, which is how a server
// event ends up in WndProc.
void TfrmTelewardMain::SubscribeServerEvents()
{
    UnsubscribeServerEvents();
    Environment_ptr environment = CallCenter().environment.in();
    m_baseEvents = new TBaseEvents_Impl(&m_handle, WM_CCSERVERERROR, -1);
    BaseEvents_var baseListener = m_baseEvents->This();
    environment->SetBaseEventsListener(baseListener);
    // The three container events share one message, since the answer to each is the same: rebuild
    // the whole list of operators.
    m_containerEvents = new TContainerEvents_Impl(&m_handle, WM_CCOPERATORSCHANGED, WM_CCOPERATORSCHANGED,
                                                  WM_CCOPERATORSCHANGED);
    ContainerEvents_var containerListener = m_containerEvents->This();
    Operators_var operators = GetOperators();
    if (!CORBA::is_nil(operators))
        operators->SetContainerEventsListener(containerListener);
}

// Tells the server to drop both listeners and then frees the servants; in the other order the
// server could call an object that is gone. The two removals have their own handlers, so a CORBA
// failure in the first does not prevent the second or the freeing.
void TfrmTelewardMain::UnsubscribeServerEvents()
{
    Environment_ptr environment = CallCenter().environment.in();
    if (m_baseEvents && !CORBA::is_nil(environment)) {
        try {
            environment->SetBaseEventsListener(BaseEvents::_nil());
        } catch (const CORBA::Exception &) {
            LogIgnoredFailure("removing the server's error listener");
        }
    }
    if (m_containerEvents) {
        try {
            Operators_var operators = GetOperators();
            if (!CORBA::is_nil(operators))
                operators->SetContainerEventsListener(ContainerEvents::_nil());
        } catch (const CORBA::Exception &) {
            LogIgnoredFailure("removing the operators' listener");
        }
    }
    FreeServant(m_baseEvents);
    FreeServant(m_containerEvents);
}

// Copies the server's folder, database, rules and lists into the controls, with m_loading on
// throughout. Unsaved input in these controls is overwritten. Does nothing without a connection.
void TfrmTelewardMain::LoadServerPages()
{
    if (!IsConnected())
        return;
    Environment_ptr environment = CallCenter().environment.in();
    Database_var database = GetDatabase();
    Rules_var rules = GetRules();
    const bool loading = m_loading;
    m_loading = true;
    // Puts m_loading back on any way out, including a CORBA exception from the calls below.
    // Without that, a failed load would leave SetModified ignoring the user's edits.
    struct Restore
    {
        bool &flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{m_loading, loading};

    // The String_var owns the string the call returns and frees it at the end of its scope.
    CORBA::String_var folder = environment->GetIniFilesPath();
    edIniFilesPath->setText(ServerText(folder.in()));
    if (!CORBA::is_nil(database)) {
        // Must come before SetMemoText, which looks at this box to choose between the string and
        // the placeholder.
        cbCryptConnectionString->setChecked(database->GetCryptConnectionString());
        CORBA::String_var text = database->GetConnectionString();
        SetMemoText(ServerText(text.in()));
        // The memo now stands for the server's own string. A string chosen earlier is dropped too,
        // or the next apply would send it.
        m_memoChanged = false;
        m_chosenConnectionString.clear();
    }
    if (!CORBA::is_nil(rules)) {
        (rules->GetCallsDistributionType() == Order ? rbOrder : rbLoading)->setChecked(true);
        CORBA::String_var phone = rules->GetSystemPhoneNumber();
        edSystemPhoneNumber->setText(ServerText(phone.in()));
        cbRulesEnabled->setChecked(rules->GetEnabled());
    }
    FillRulesList();
    FillTranslateRulesList();
    FillLinesList();
    FillOperatorsList();
    // The path was filled in by code and is the server's own, so leaving the field must not load
    // the files again.
    m_iniFilesPathChanged = false;
}

// Works out the controls' states from the connection, the folder, the ticks and the selected rows.
// It keeps no state of its own, so it has to be called again after one of these changes.
void TfrmTelewardMain::UpdateControlStates()
{
    const bool connected = IsConnected();
    edServerName->setEnabled(rbDistributed->isChecked());
    // The server is asked, because the folder lies on its machine. If the question fails, the
    // folder counts as missing.
    bool folderExists = false;
    if (connected) {
        try {
            folderExists =
                CallCenter().environment->GetIsDirectoryExists(IniFilesFolder().toUtf8().constData());
        } catch (const CORBA::Exception &) {
            LogIgnoredFailure("asking whether the folder exists");
        }
    }
    // The connection string needs an existing folder as well as a connection; the other pages'
    // controls need the connection alone.
    for (QWidget *control : std::initializer_list<QWidget *>{cbCryptConnectionString, mmConnectionString,
                                                             btnSetupConnection, btnTestConnection})
        control->setEnabled(connected && folderExists);
    rbLoading->setEnabled(connected);
    rbOrder->setEnabled(connected);
    SetListEnabled(lvLines, connected);
    cbRulesEnabled->setEnabled(connected);
    // Switching the rules off locks their list and buttons. The translation rules further down do
    // not depend on this box.
    const bool rulesOn = connected && cbRulesEnabled->isChecked();
    SetListEnabled(lvRules, rulesOn);
    btnAddRule->setEnabled(rulesOn);
    const bool ruleSelected = rulesOn && lvRules->currentItem() != nullptr;
    btnEditRule->setEnabled(ruleSelected);
    btnDeleteRule->setEnabled(ruleSelected);

    SetListEnabled(lvTranslateRules, connected);
    btnAddTranslateRule->setEnabled(connected);
    const bool translateSelected = connected && lvTranslateRules->currentItem() != nullptr;
    btnEditTranslateRule->setEnabled(translateSelected);
    btnDeleteTranslateRule->setEnabled(translateSelected);
    // Whether the selected rule can move is the server's answer. Both buttons stay off when no
    // rule is selected or the answer cannot be had.
    bool canUp = false, canDown = false;
    if (translateSelected) {
        try {
            TranslateRule_var rule = ListItemTranslateRule(lvTranslateRules->currentItem());
            if (!CORBA::is_nil(rule)) {
                canUp = rule->GetCanMoveUp();
                canDown = rule->GetCanMoveDown();
            }
        } catch (const CORBA::Exception &) {
            LogIgnoredFailure("asking whether a rule can move");
        }
    }
    btnTranslateRuleUp->setEnabled(canUp);
    btnTranslateRuleDown->setEnabled(canDown);

    SetListEnabled(lvOperators, connected);
    btnRefreshOperators->setEnabled(connected);
    cbAutoRefreshOperators->setEnabled(connected);
    // Follows the mark and not the connection, since the local settings can be applied without a
    // server.
    btnApply->setEnabled(m_modified);
}

// Returns false silently without a connection, and with a message when the folder is missing.
// Switching to the connection page from inside PageChanging is possible because that page is let
// through at once. CORBA exceptions are left to the caller.
bool TfrmTelewardMain::CheckIniFilesDirectory()
{
    if (!IsConnected())
        return false;
    const QString folder = IniFilesFolder();
    if (CallCenter().environment->GetIsDirectoryExists(folder.toUtf8().constData()))
        return true;
    pcMain->SetActivePage(tsConnection);
    edIniFilesPath->setFocus();
    ShowError(MissingFolderText(folder));
    return false;
}

// Tests the string that would be sent. If the memo reads "SECURED" and no new string was chosen,
// the server's current one is tested instead, so the placeholder itself is not tried as a
// connection string.
bool TfrmTelewardMain::TestDatabaseConnection(bool showSuccess)
{
    Database_var database = GetDatabase();
    if (CORBA::is_nil(database))
        return false;
    QString text = StringToSend();
    if (text.isEmpty() && IsSecured(MemoText())) {
        CORBA::String_var current = database->GetConnectionString();
        text = ServerText(current.in());
    }
    CORBA::String_var error;
    if (database->TestConnection(text.toUtf8().constData(), error.out())) {
        // PageChanging passes false here, so a good connection does not interrupt the change of
        // page.
        if (showSuccess)
            ShowInfo(u"Успешное соединение с базой данных"_s);
        return true;
    }
    ShowError(u"Ошибка соединения с базой данных:\r\n"_s + ServerText(error.in()));
    return false;
}

// Lets the user onto the server's pages when the folder exists and the database can be connected.
void TfrmTelewardMain::PageChanging(TWebTabSheet *newPage, bool &allow)
{
    // The connection page stays open so that a bad setting can be corrected there, and the error
    // page so that errors can be read.
    if (!m_loaded || newPage == tsConnection || newPage == tsErrors)
        return;
    // Refused in advance, so the early returns and a caught exception below all keep the user on
    // the present page.
    allow = false;
    try {
        if (!IsConnected() || !CheckIniFilesDirectory() || !TestDatabaseConnection(false))
            return;
        Database_var database = GetDatabase();
        // With an unchanged string and a connected database there is nothing to send. Otherwise
        // the string goes to the server and the database is connected before the page opens.
        if (!m_memoChanged && database->GetConnected()) {
            allow = true;
            return;
        }
        // The one case not sent is "SECURED" with no new string chosen: the server then keeps its
        // own. A memo the user emptied is sent as an empty string.
        if (const QString text = StringToSend(); !text.isEmpty() || !IsSecured(MemoText()))
            database->SetConnectionString(text.toUtf8().constData());
        CORBA::String_var error;
        if (!database->SetConnected(true, error.out())) {
            ShowError(ServerText(error.in()));
            return;
        }
        m_memoChanged = false;
        allow = true;
    } catch (const CORBA::Exception &failure) {
        ShowError(FailureText(failure));
    }
}

// Saves the local settings, sends the controls' values to the server and has it write its files
// and then its registry. Without a connection the local part is all there is to save, and that
// counts as success.
bool TfrmTelewardMain::ApplySettings()
{
    SaveLocalSettings();
    if (!IsConnected()) {
        ClearModified();
        return true;
    }
    // Without a folder the server would forget its stored one and still save nothing.
    if (IniFilesFolder().isEmpty()) {
        pcMain->SetActivePage(tsConnection);
        edIniFilesPath->setFocus();
        ShowError(MissingFolderText(QString()));
        return false;
    }
    // Set at the very end of the step, so a return or an exception on the way leaves it false and
    // the window marked.
    bool saved = false;
    RunStep([&] {
        Environment_ptr environment = CallCenter().environment.in();
        const QString folder = IniFilesFolder();
        // Kept so that the server can be given its old folder back if the new one cannot be
        // written.
        CORBA::String_var previousFolder = environment->GetIniFilesPath();
        environment->SetIniFilesPath(folder.toUtf8().constData());
        Database_var database = GetDatabase();
        Rules_var rules = GetRules();
        if (!CORBA::is_nil(database)) {
            database->SetCryptConnectionString(cbCryptConnectionString->isChecked());
            if (const QString text = StringToSend(); !text.isEmpty() || !IsSecured(MemoText()))
                database->SetConnectionString(text.toUtf8().constData());
        }
        if (!CORBA::is_nil(rules)) {
            rules->SetCallsDistributionType(rbOrder->isChecked() ? Order : Loading);
            rules->SetSystemPhoneNumber(edSystemPhoneNumber->text().toUtf8().constData());
            rules->SetEnabled(cbRulesEnabled->isChecked());
        }
        // The files first: a folder that cannot be written leaves the server's stored folder as it was.
        if (!environment->SaveToIniFiles(folder.toUtf8().constData())) {
            // The error is read before the path is put back, so that the second call has no chance
            // to replace it.
            CORBA::String_var error = environment->GetLastError();
            environment->SetIniFilesPath(previousFolder.in());
            ShowError(ServerText(error.in()));
            return;
        }
        // The files are already written at this point. A failure here keeps the window marked, and
        // the next apply sends everything again.
        if (!environment->SaveToRegistry()) {
            CORBA::String_var error = environment->GetLastError();
            ShowError(ServerText(error.in()));
            return;
        }
        saved = true;
    });
    if (saved)
        ClearModified();
    return saved;
}

// Reconnects if the name was changed, not each time the field is left, because connecting drops
// the present connection and reloads the pages.
void TfrmTelewardMain::ServerNameLeft()
{
    if (m_serverNameChanged)
        ConnectToServer();
    UpdateControlStates();
}

void TfrmTelewardMain::IniFilesPathLeft()
{
    if (!m_iniFilesPathChanged)
        return;
    // Cleared before the work: a missing folder sets the focus to this field and shows a message,
    // which can take the focus away again and bring a second call. That call then returns at once.
    m_iniFilesPathChanged = false;
    RunStep([this] {
        const QString folder = IniFilesFolder();
        if (folder.isEmpty() || !CheckIniFilesDirectory())
            return;
        CallCenter().environment->LoadFromIniFiles(folder.toUtf8().constData());
        LoadServerPages();
        // LoadServerPages has just put the server's stored path into the field. The path entered
        // here is put back, as the server gets it as its own when the settings are applied.
        edIniFilesPath->setText(folder);
    });
    UpdateControlStates();
}

// Opens the editor with the string chosen earlier, the memo's text or, when that is hidden and
// nothing was chosen, the server's current string. A cancelled or unchanged edit leaves everything
// as it was.
void TfrmTelewardMain::SetupConnectionString()
{
    RunStep([this] {
        QString text = StringToSend();
        if (text.isEmpty() && IsSecured(MemoText())) {
            Database_var database = GetDatabase();
            if (!CORBA::is_nil(database)) {
                CORBA::String_var current = database->GetConnectionString();
                text = ServerText(current.in());
            }
        }
        const QString before = text;
        if (!EditConnectionString(this, text) || text == before)
            return;
        // While the memo hides the string, the chosen one is kept to be sent.
        m_chosenConnectionString = cbCryptConnectionString->isChecked() ? text : QString();
        SetMemoText(text);
        // SetMemoText works with m_loading on, so its change of the memo does not mark the window.
        // Both marks are therefore set by hand.
        m_memoChanged = true;
        SetModified();
    });
}

// An empty result has two meanings: the memo is empty, or it reads "SECURED" and nothing was
// chosen. Callers tell them apart with IsSecured(MemoText()).
QString TfrmTelewardMain::StringToSend() const
{
    const QString text = MemoText();
    return IsSecured(text) ? m_chosenConnectionString : text;
}

// The message number alone is used. It says what happened, and the handlers ask the server for the
// details.
morvane::messages::LResult TfrmTelewardMain::WndProc(quint32 message, qint64, qint64)
{
    if (message == WM_CCSERVERERROR)
        WMServerError();
    else if (message == WM_CCOPERATORSCHANGED)
        WMOperatorsChanged();
    return 0;
}

// Adds a row to the error log and shows a tray balloon. If the error text cannot be read, the
// event is still logged with its time.
void TfrmTelewardMain::WMServerError()
{
    QString text;
    try {
        if (IsConnected()) {
            CORBA::String_var error = CallCenter().environment->GetLastError();
            text = ServerText(error.in());
        }
    } catch (const CORBA::Exception &) {
        LogIgnoredFailure("reading the server's last error");
    }
    // A single blank stands for a missing text, so that the row and the balloon are not given an
    // empty one.
    if (text.isEmpty())
        text = u" "_s;
    const QDateTime now = QDateTime::currentDateTime();
    auto *item = new QTreeWidgetItem(lvErrorLog);
    item->setText(0, text);
    item->setIcon(0, ListImage(3));
    item->setText(1, now.date().toString(u"dd.MM.yyyy"_s));
    item->setText(2, now.time().toString(u"hh:mm:ss"_s));
    // Sorts by the message text, so equal errors stand together rather than in order of time.
    lvErrorLog->sortItems(0, Qt::AscendingOrder);
    m_tray->showBalloon(u"Ошибка сервера Call Centre [%1]"_s.arg(now.toString(u"dd.MM.yyyy hh:mm:ss"_s)),
                        text, TTrayIcon::BalloonIcon::Warning, 10000);
}

void TfrmTelewardMain::WMOperatorsChanged()
{
    if (cbAutoRefreshOperators->isChecked())
        RunStep([this] { FillOperatorsList(); });
}

// Hides the window after a successful apply; after a failure it stays open with its mark. hide()
// does not go through closeEvent, so no question is asked.
void TfrmTelewardMain::OkClick()
{
    if (ApplySettings())
        hide();
}

// The work is done in closeEvent: it asks about unapplied changes and then hides the window or
// ends the program.
void TfrmTelewardMain::CancelClick()
{
    close();
}

bool TfrmTelewardMain::ConfirmDiscard()
{
    if (!m_modified)
        return true;
    if (!AskConfirmation(
            u"Настройки Call Centre были изменены. Вы действительно хотите отменить внесенные изменения?"_s))
        return false;
    DiscardChanges();
    return true;
}

// Rule and line edits have already changed the server's objects, so resetting the controls would
// not undo them. The server reloads its files from its stored folder, not from the path in the
// field, and the pages are then filled anew.
void TfrmTelewardMain::DiscardChanges()
{
    RunStep([this] {
        if (IsConnected()) {
            Environment_ptr environment = CallCenter().environment.in();
            CORBA::String_var folder = environment->GetIniFilesPath();
            environment->LoadFromIniFiles(folder.in());
            LoadServerPages();
        }
    });
    ClearModified();
    UpdateControlStates();
}

// Has three outcomes: the window stays if the user keeps the changes, hides if there is a tray,
// and otherwise closes and ends the program.
void TfrmTelewardMain::closeEvent(QCloseEvent *event)
{
    // CloseForGood has set the flag, so the close is accepted without a question, and the signal
    // is left to that method.
    if (m_closingForGood) {
        event->accept();
        return;
    }
    if (!ConfirmDiscard()) {
        event->ignore();
        return;
    }
    if (m_trayAvailable) {
        event->ignore();
        hide();
        return;
    }
    m_closingForGood = true;
    m_tray->hide();
    event->accept();
    emit Terminated();
}

// Ends without asking about unapplied changes. The flag has to be set before close(), or
// closeEvent would ask and, with a tray, merely hide the window.
void TfrmTelewardMain::CloseForGood()
{
    m_closingForGood = true;
    m_tray->hide();
    close();
    emit Terminated();
}

void TfrmTelewardMain::ToggleVisible()
{
    if (isVisible()) {
        // Goes through close() instead of hide(), so unapplied changes are asked about here too.
        close();
        return;
    }
    show();
    // show() alone may leave the window behind those of other programs.
    raise();
    activateWindow();
}

// The names must match those in SaveLayouts, or a saved layout is not found again.
void TfrmTelewardMain::LoadLayouts()
{
    TStorage *storage = GetStorage();
    storage->LoadFormPlacement(this, u"MainForm"_s);
    storage->LoadListLayout(lvLines, u"MainFormLinesList"_s);
    storage->LoadListLayout(lvRules, u"MainFormRulesList"_s);
    storage->LoadListLayout(lvTranslateRules, u"MainFormTranslateRulesList"_s);
    storage->LoadListLayout(lvOperators, u"MainFormOperatorsList"_s);
    storage->LoadListLayout(lvErrorLog, u"MainFormErrorLogList"_s);
}

void TfrmTelewardMain::SaveLayouts()
{
    TStorage *storage = GetStorage();
    storage->SaveFormPlacement(this, u"MainForm"_s);
    storage->SaveListLayout(lvLines, u"MainFormLinesList"_s);
    storage->SaveListLayout(lvRules, u"MainFormRulesList"_s);
    storage->SaveListLayout(lvTranslateRules, u"MainFormTranslateRulesList"_s);
    storage->SaveListLayout(lvOperators, u"MainFormOperatorsList"_s);
    storage->SaveListLayout(lvErrorLog, u"MainFormErrorLogList"_s);
}

void TfrmTelewardMain::showEvent(QShowEvent *event)
{
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Loading then would undo the user's latest resizing, so layouts are read when the
    // program itself shows the window.
    if (!event->spontaneous())
        LoadLayouts();
    QWidget::showEvent(event);
}

void TfrmTelewardMain::hideEvent(QHideEvent *event)
{
    // Saves when the program hides the window, as on going to the tray, and not when the user
    // minimises it.
    if (!event->spontaneous())
        SaveLayouts();
    QWidget::hideEvent(event);
}
