/*
 * Lets the user edit the call centre settings on three tabs and applies them to the call processor
 * on OK. The constructor builds the tabs and loads them from the processor; after that the edits
 * live only in the controls until ApplyOptions copies them to the settings. The list of lines is
 * the exception: reading it from another server disconnects the processor while the dialog is
 * still open. m_processorReleased records this, so that ApplyOptions connects anew and
 * RestoreConnection can go back to the line held before. LinesListStale tells whether the lines
 * must be fetched again.
 */
#include "CallCenterOptionsForm.h"

#include "CallCenterCommonRoutines.h"
#include "CallCenterForms.h"
#include "CallCentreServices.h"
#include "CallDetailsFrame.h"
#include "CallProcessor.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "TeleveerRoutines.h"
#include "Translator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

// The list of each box: the SQL of its rows (id and Name); results follow their column's type.
const std::array<QString, 6> Sources = {
    u"SELECT id, Name FROM xr_PhoneType ORDER BY Name"_s,
    u"SELECT id, Name FROM xr_TaskType ORDER BY Name"_s,
    u"SELECT id, Name FROM xr_TaskPriority ORDER BY OrderNumber"_s,
    u"SELECT id, Name FROM xr_TaskState WHERE IsFinish = 1 ORDER BY Name"_s,
    u"SELECT id, Name FROM xr_TaskResult WHERE TaskType_id = :Type ORDER BY Name"_s,
    u"SELECT id, Name FROM xr_TaskRole ORDER BY Name"_s,
};

// The query runs before the box is cleared, so a failing query leaves the old items. Signals are
// blocked because filling would otherwise look like a user's choice and, for a task type box,
// reload the results. The box ends with nothing selected; callers follow with SelectId.
void FillBox(QComboBox *box, const QString &sql, const morvane::db::Params &params)
{
    const morvane::db::ResultSet rows = dmConnection->ADOConnection().query(sql, params);
    const QSignalBlocker blocker(box);
    box->clear();
    for (size_t i = 0; i < rows.rows.size(); ++i)
        box->addItem(rows.value(i, u"Name"_s).toString(), rows.value(i, u"id"_s).toInt());
    box->setCurrentIndex(-1);
}

// An id that is not in the list gives findData's -1, which clears the selection. No signal is
// sent, so a caller that selects a task type must load its results itself.
void SelectId(QComboBox *box, int id)
{
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(id));
}

// CallCenterError carries its message as text(); other exceptions offer only what(), read here as
// UTF-8.
QString FailureText(const std::exception &failure)
{
    if (const auto *own = dynamic_cast<const CallCenterError *>(&failure))
        return own->text();
    return QString::fromUtf8(failure.what());
}

QString LoadingFailure(const QString &reason)
{
    return msg(u"Error loading TAPI devices list"_s) + u":\n"_s + reason;
}

} // namespace

TfrmCallCenterOptions::TfrmCallCenterOptions(QWidget *parent) : TfrmEditTemplate(parent)
{
    using morvane::i18n::translatedText;
    using morvane::i18n::translatedTitle;
    setObjectName(u"frmCallCenterOptions"_s);
    morvane::i18n::keepTranslated(this, u"Call Centre options"_s,
                                  [this](const QString &text) { setWindowTitle(text); });
    auto *layout = new QVBoxLayout(pnlControls);
    pcOptions = new QTabWidget(pnlControls);
    pcOptions->setObjectName(u"pcOptions"_s);
    layout->addWidget(pcOptions);

    // General
    auto *general = new QWidget;
    general->setObjectName(u"tcGeneral"_s);
    auto *generalLayout = new QVBoxLayout(general);
    auto *centre = translatedTitle(new QGroupBox(general), u"Call Centre"_s);
    auto *centreLayout = new QVBoxLayout(centre);
    cbEnableCallCenter = translatedText(new QCheckBox(centre), u"Activate call centre functions"_s);
    cbEnableCallCenter->setObjectName(u"cbEnableCallCenter"_s);
    centreLayout->addWidget(cbEnableCallCenter);
    auto *server = translatedTitle(new QGroupBox(general), u"Call centre server"_s);
    server->setObjectName(u"grpServer"_s);
    auto *serverLayout = new QFormLayout(server);
    // Radio buttons exclude each other among siblings, so the two server types share a parent of
    // their own.
    auto *types = new QWidget(server);
    auto *typesLayout = new QHBoxLayout(types);
    typesLayout->setContentsMargins(0, 0, 0, 0);
    rbServerTypeLocal = translatedText(new QRadioButton(types), u"ccServerTypeLocal"_s);
    rbServerTypeLocal->setObjectName(u"rbServerTypeLocal"_s);
    rbServerTypeDistributed = translatedText(new QRadioButton(types), u"ccServerTypeDistributed"_s);
    rbServerTypeDistributed->setObjectName(u"rbServerTypeDistributed"_s);
    typesLayout->addWidget(rbServerTypeLocal);
    typesLayout->addWidget(rbServerTypeDistributed);
    serverLayout->addRow(translatedText(new QLabel(server), u"ccServerType:"_s), types);
    lblServerName = translatedText(new QLabel(server), u"ccServerName:"_s);
    edServerName = new QLineEdit(server);
    edServerName->setObjectName(u"edServerName"_s);
    serverLayout->addRow(lblServerName, edServerName);
    auto *device = translatedTitle(new QGroupBox(general), u"TAPI device settings"_s);
    auto *deviceLayout = new QFormLayout(device);
    edtTapiDevices = new TCallPickBox(device);
    edtTapiDevices->setEditable(false);
    edtTapiDevices->setObjectName(u"edtTapiDevices"_s);
    deviceLayout->addRow(translatedText(new QLabel(device), u"TAPI Device:"_s), edtTapiDevices);
    // Stays hidden except while lines are being fetched.
    lblLoadingWarning = translatedText(new QLabel(device), u"Loaidng TAPI devices list. Please wait..."_s);
    lblLoadingWarning->setObjectName(u"lblLoadingWarning"_s);
    lblLoadingWarning->hide();
    deviceLayout->addRow(lblLoadingWarning);
    generalLayout->addWidget(centre);
    generalLayout->addWidget(server);
    generalLayout->addWidget(device);
    generalLayout->addStretch(1);
    // The tab starts without a caption, which the callback below supplies. It finds the tab by its
    // page, not by a fixed index.
    pcOptions->addTab(general, QString());
    morvane::i18n::keepTranslated(general, u"ccGeneral"_s, [this, page = general](const QString &text) {
        pcOptions->setTabText(pcOptions->indexOf(page), text);
    });

    // Calls
    auto *calls = new QWidget;
    calls->setObjectName(u"tcCalls"_s);
    auto *callsLayout = new QVBoxLayout(calls);
    auto *registerBox = translatedTitle(new QGroupBox(calls), u"When call register set"_s);
    auto *columns = new QHBoxLayout(registerBox);
    // Captions and object names follow the order of Sources, and the same position is used in the
    // saved dictionaryIds. Reordering one list alone would put ids into the wrong boxes.
    const std::array<QString, 6> captions = {u"Phone type:"_s,    u"Task Type:"_s,
                                             u"Task Priority:"_s, u"Task Status:"_s,
                                             u"Task Result:"_s,   u"Contact Role in Task:"_s};
    const std::array<const char *, 6> names = {"PhoneType", "TaskType",   "TaskPriority",
                                               "TaskState", "TaskResult", "TaskContactRole"};
    for (int column = 0; column < 2; ++column) {
        auto *group = translatedTitle(new QGroupBox(registerBox),
                                      column == 0 ? u"Incoming call"_s : u"Outgoing call"_s);
        auto *form = new QFormLayout(group);
        for (int i = 0; i < 6; ++i) {
            auto *box = new QComboBox(group);
            box->setMinimumWidth(150);
            box->setObjectName((column == 0 ? u"edtIncomingCall"_s : u"edtOutgoingCall"_s) +
                               QString::fromLatin1(names[size_t(i)]));
            form->addRow(translatedText(new QLabel(group), captions[size_t(i)]), box);
            // Both columns share one flat array: incoming calls take 0 to 5 and outgoing calls 6
            // to 11. The outgoing task result, column 1 and i 4, is thus at 1 * 6 + 4 = 10.
            edtDictionaries[size_t(column * 6 + i)] = box;
        }
        columns->addWidget(group);
        // Position 1 is the task type, on which the result list of the same column depends. The
        // connection serves the user's changes only, since FillBox and SelectId block the signal.
        connect(edtDictionaries[size_t(column * 6 + 1)], &QComboBox::currentIndexChanged, this,
                [this, column] { LoadTaskResults(column); });
    }
    auto *complete = translatedTitle(new QGroupBox(calls), u"When call complete"_s);
    auto *completeLayout = new QVBoxLayout(complete);
    cbSwitchToPause = translatedText(new QCheckBox(complete), u"Switch status to pause on"_s);
    cbSwitchToPause->setObjectName(u"cbSwitchToPause"_s);
    completeLayout->addWidget(cbSwitchToPause);
    callsLayout->addWidget(registerBox);
    callsLayout->addWidget(complete);
    callsLayout->addStretch(1);
    pcOptions->addTab(calls, QString());
    morvane::i18n::keepTranslated(calls, u"ccCalls"_s, [this, page = calls](const QString &text) {
        pcOptions->setTabText(pcOptions->indexOf(page), text);
    });

    // Other
    auto *other = new QWidget;
    other->setObjectName(u"tsOther"_s);
    auto *otherLayout = new QVBoxLayout(other);
    auto *otherBox = translatedTitle(new QGroupBox(other), u"Other Call Centre options"_s);
    auto *otherBoxLayout = new QVBoxLayout(otherBox);
    // Captures by reference, which holds because it is called only inside this constructor.
    auto check = [&](const char *name, const QString &caption) {
        auto *box = translatedText(new QCheckBox(otherBox), caption);
        box->setObjectName(QString::fromLatin1(name));
        otherBoxLayout->addWidget(box);
        return box;
    };
    cbShowTrayToolTip = check("cbShowTrayToolTip", u"Show tray tool tips"_s);
    cbFixInnerIncomingCalls = check("cbFixInnerIncomingCalls", u"Fix inner incoming calls"_s);
    cbFixInnerOutgoingCalls = check("cbFixInnerOutgoingCalls", u"Fix inner outgoing calls"_s);
    cbAutoCompleteCalls = check("cbAutoCompleteCalls", u"Auto complete cals"_s);
    otherLayout->addWidget(otherBox);
    otherLayout->addStretch(1);
    pcOptions->addTab(other, QString());
    morvane::i18n::keepTranslated(other, u"ccOther"_s, [this, page = other](const QString &text) {
        pcOptions->setTabText(pcOptions->indexOf(page), text);
    });

    for (QCheckBox *box : {cbEnableCallCenter, cbSwitchToPause, cbShowTrayToolTip, cbFixInnerIncomingCalls,
                           cbFixInnerOutgoingCalls, cbAutoCompleteCalls})
        connect(box, &QCheckBox::toggled, this, &TfrmCallCenterOptions::UpdateEnabling);
    // Lines are fetched only when the list is opened or the server name is finished, not at each
    // keystroke, since every fetch goes to the server.
    connect(edtTapiDevices, &TCallPickBox::DroppedDown, this, [this] {
        if (LinesListStale)
            ReloadLines();
    });
    // editingFinished also comes when the field merely loses focus; the stale flag keeps that from
    // causing a reload when nothing was edited.
    connect(edServerName, &QLineEdit::editingFinished, this, [this] {
        if (LinesListStale)
            ReloadLines();
    });
    // textEdited and clicked report user input only. The setText and setChecked calls in
    // LoadFromProcessor therefore do not empty the list of lines.
    connect(edServerName, &QLineEdit::textEdited, this, &TfrmCallCenterOptions::ServerValuesEdited);
    connect(rbServerTypeLocal, &QRadioButton::clicked, this, &TfrmCallCenterOptions::ServerValuesEdited);
    connect(rbServerTypeDistributed, &QRadioButton::clicked, this,
            &TfrmCallCenterOptions::ServerValuesEdited);

    resize(560, 420);
    // Must precede the loading, because a successful FillLines clears the flag. With no server
    // environment it stays set, and the first drop-down tries again.
    LinesListStale = true;
    LoadFromProcessor();
    // toggled is sent only when a box changes its state, so loading alone would not always bring
    // the enabling up to date.
    UpdateEnabling();
}

TfrmCallCenterOptions::~TfrmCallCenterOptions() = default;

// Pages are numbered in the order in which the constructor adds them; UpdateEnabling relies on the
// same three positions.
void TfrmCallCenterOptions::SetActivePage(int pageIndex)
{
    pcOptions->setCurrentIndex(pageIndex);
}

int TfrmCallCenterOptions::EditedServerType() const
{
    return rbServerTypeDistributed->isChecked() ? 1 : 0;
}

// The index is tested first because the data of an empty selection would convert to 0, which could
// pass for an id.
int TfrmCallCenterOptions::SelectedId(QComboBox *box) const
{
    return box->currentIndex() >= 0 ? box->currentData().toInt() : -1;
}

void TfrmCallCenterOptions::LoadFromProcessor()
{
    // A live connection is kept as it is; a lost one (the server went away and came back) is
    // made again from the settings, or the operator could not get his line back at all.
    TCallProcessor *processor = GetCallProcessor();
    if (processor->Settings().enabled && !processor->IsConnected(true))
        processor->LoadSettings();
    const CallProcessorSettings &s = processor->Settings();
    cbEnableCallCenter->setChecked(s.enabled);
    (s.serverType != 0 ? rbServerTypeDistributed : rbServerTypeLocal)->setChecked(true);
    edServerName->setText(s.serverName);
    // Kept for two uses: selecting the current line in the list, and reconnecting to it if the
    // dialog is cancelled after a disconnect.
    m_lineBefore = processor->GetLineDeviceId();
    if (!CORBA::is_nil(CallCenter().environment))
        FillLines(true);
    for (int column = 0; column < 2; ++column)
        for (int i = 0; i < 6; ++i) {
            const size_t index = size_t(column * 6 + i);
            if (i == 4)
                continue; // the results follow the type chosen
            FillBox(edtDictionaries[index], Sources[size_t(i)], {});
            SelectId(edtDictionaries[index], s.dictionaryIds[index]);
            // The results can be queried only once the type is selected, so this follows SelectId.
            // For outgoing calls, box 7 decides what box 10 lists.
            if (i == 1)
                LoadTaskResults(column);
        }
    // The saved results are selected in a second pass, when both result boxes have their rows;
    // before that findData would find nothing.
    for (int column = 0; column < 2; ++column)
        SelectId(edtDictionaries[size_t(column * 6 + 4)], s.dictionaryIds[size_t(column * 6 + 4)]);
    cbSwitchToPause->setChecked(s.switchToPause);
    cbShowTrayToolTip->setChecked(s.showTrayToolTip);
    cbFixInnerIncomingCalls->setChecked(s.fixInnerIncomingCalls);
    cbFixInnerOutgoingCalls->setChecked(s.fixInnerOutgoingCalls);
    cbAutoCompleteCalls->setChecked(s.autoCompleteCalls);
}

// The chosen result survives a change of type if the new type also lists it; otherwise the box is
// left empty. With no type selected the query gets -1 as its type.
void TfrmCallCenterOptions::LoadTaskResults(int column)
{
    QComboBox *results = edtDictionaries[size_t(column * 6 + 4)];
    const int chosen = SelectedId(results);
    FillBox(results, Sources[4], {{u"Type"_s, SelectedId(edtDictionaries[size_t(column * 6 + 1)])}});
    SelectId(results, chosen);
}

// Clears the old lines before asking the server, so a failure never leaves them looking current.
// The stale flag drops only after the last line has been added; when the server fails, it stays as
// it was and the next drop-down retries.
void TfrmCallCenterOptions::FillLines(bool selectCurrent)
{
    lblLoadingWarning->show();
    // The calls below block the event loop, so the notice has to be painted at once or it would
    // not appear in time.
    lblLoadingWarning->repaint();
    {
        const QSignalBlocker blocker(edtTapiDevices);
        edtTapiDevices->clear();
    }
    try {
        Lines_var lines = CallCenter().environment->GetLines();
        lines->SortByName();
        const CORBA::Long count = lines->GetItemsCount();
        const QSignalBlocker blocker(edtTapiDevices);
        for (CORBA::Long i = 0; i < count; ++i)
            edtTapiDevices->addItem(QString::fromUtf8(CORBA::String_var(lines->GetItemName(i)).in()),
                                    int(lines->GetItemID(i)));
        LinesListStale = false;
    } catch (const CORBA::Exception &failure) {
        lblLoadingWarning->hide();
        MessageDlgEx(LoadingFailure(CorbaFailureText(failure)), mtError, {mbOK}, 0, mbOK);
    }
    lblLoadingWarning->hide();
    const QSignalBlocker blocker(edtTapiDevices);
    // m_lineBefore is an id of the server connected when the dialog opened. It is looked up only
    // if the caller asks for it; otherwise the user has to pick a line.
    edtTapiDevices->setCurrentIndex(selectCurrent ? edtTapiDevices->findData(m_lineBefore) : -1);
}

void TfrmCallCenterOptions::ReloadLines()
{
    TCallProcessor *processor = GetCallProcessor();
    const CallProcessorSettings &s = processor->Settings();
    const bool sameServer = EditedServerType() == s.serverType && edServerName->text() == s.serverName &&
                            !CORBA::is_nil(CallCenter().environment);
    if (sameServer) {
        FillLines(true);
        return;
    }
    lblLoadingWarning->show();
    lblLoadingWarning->repaint();
    try {
        // Another server's lines: the operator leaves the old server first.
        processor->Disconnect();
        // Set straight after the disconnect and before the new server is tried, so that the
        // processor is connected again on OK or Cancel even if InitCallCenter fails.
        m_processorReleased = true;
        // Uses the values in the controls; the processor's settings still hold the old server,
        // which is what a cancel needs.
        InitCallCenter(EditedServerType(), edServerName->text(), CallCenter());
    } catch (const std::exception &failure) {
        lblLoadingWarning->hide();
        MessageDlgEx(LoadingFailure(FailureText(failure)), mtError, {mbOK}, 0, mbOK);
        // The list stays empty and stale, so opening it again makes another attempt.
        return;
    } catch (const CORBA::Exception &failure) {
        lblLoadingWarning->hide();
        MessageDlgEx(LoadingFailure(CorbaFailureText(failure)), mtError, {mbOK}, 0, mbOK);
        return;
    }
    // Line ids of the old server mean nothing here, so none is preselected.
    FillLines(false);
}

// The listed lines belong to the server named before the edit, so they go at once. Until a reload
// SelectedId gives -1 for the line.
void TfrmCallCenterOptions::ServerValuesEdited()
{
    const QSignalBlocker blocker(edtTapiDevices);
    edtTapiDevices->clear();
    LinesListStale = true;
    UpdateEnabling();
}

// Works in passes from coarse to fine: first all controls on the three pages follow the main
// switch, then the exceptions are set. The pages themselves are not touched, so the tabs can still
// be viewed when the functions are off.
void TfrmCallCenterOptions::UpdateEnabling()
{
    const bool enabled = cbEnableCallCenter->isChecked();
    // findChildren also returns nested children; those that are windows of their own, such as a
    // combo box's popup, are left alone.
    for (QWidget *page : {pcOptions->widget(0), pcOptions->widget(1), pcOptions->widget(2)})
        for (QWidget *control : page->findChildren<QWidget *>())
            if (control != cbEnableCallCenter && !control->isWindow())
                control->setEnabled(enabled);
    // Group boxes hold their controls: the switch's own box stays on.
    cbEnableCallCenter->parentWidget()->setEnabled(true);
    cbEnableCallCenter->setEnabled(true);
    // Has to come after the loop, which has just enabled every control. With the functions on and
    // a local server, the name field is switched on there and off again here.
    const bool distributed = enabled && rbServerTypeDistributed->isChecked();
    edServerName->setEnabled(distributed);
    lblServerName->setEnabled(distributed);
}

void TfrmCallCenterOptions::ApplyOptions()
{
    TCallProcessor *processor = GetCallProcessor();
    CallProcessorSettings &s = processor->Settings();
    // Compared before the assignments below, because s refers to the processor's own settings and
    // the old values are gone afterwards.
    const bool changed = cbEnableCallCenter->isChecked() != s.enabled || EditedServerType() != s.serverType ||
                         edServerName->text() != s.serverName;
    // Connect receives only the line, so the server values are put into the settings before it is
    // called.
    s.enabled = cbEnableCallCenter->isChecked();
    s.serverType = EditedServerType();
    s.serverName = edServerName->text();
    const int line = SelectedId(edtTapiDevices);
    try {
        // A new connection is made only if the switch or server changed or the dialog disconnected
        // the processor. If Connect returns false, the method ends early: the commands are
        // updated, but the dictionary ids and check boxes are not copied and SaveSettings is not
        // called.
        if ((changed || m_processorReleased) && !processor->Connect(line)) {
            m_processorReleased = false;
            if (auto &update = CallCentreServices().UpdateCallCentreCommands)
                update();
            return;
        }
        m_processorReleased = false;
        // Also covers the case where only the line was changed and no new connection was needed.
        processor->SelectLine(line);
        for (size_t i = 0; i < edtDictionaries.size(); ++i)
            s.dictionaryIds[i] = SelectedId(edtDictionaries[i]);
        s.switchToPause = cbSwitchToPause->isChecked();
        s.showTrayToolTip = cbShowTrayToolTip->isChecked();
        s.fixInnerIncomingCalls = cbFixInnerIncomingCalls->isChecked();
        s.fixInnerOutgoingCalls = cbFixInnerOutgoingCalls->isChecked();
        s.autoCompleteCalls = cbAutoCompleteCalls->isChecked();
        // Comes last, so an exception in any earlier step skips the saving.
        processor->SaveSettings();
    } catch (const CORBA::Exception &failure) {
        processor->Host()->ShowError(CorbaFailureText(failure));
    } catch (const std::exception &failure) {
        processor->Host()->ShowError(FailureText(failure));
    }
    // Runs after a reported failure as well, since the connection may have changed by then. The
    // hook may be empty and is tested before the call.
    if (auto &update = CallCentreServices().UpdateCallCentreCommands)
        update();
}

// Does nothing unless ReloadLines disconnected the processor. ApplyOptions has not run, so the
// settings still name the former server.
void TfrmCallCenterOptions::RestoreConnection()
{
    if (!m_processorReleased)
        return;
    m_processorReleased = false;
    GetCallProcessor()->Connect(m_lineBefore);
}

// Exactly one of the two follow-ups runs, and closing by any way other than OK counts as a cancel.
// The result tells how the dialog was closed, not whether the options could be applied:
// ApplyOptions shows its CORBA and standard exceptions itself.
bool ShowOptionsDialog(int pageIndex)
{
    TfrmCallCenterOptions dialog;
    dialog.SetActivePage(pageIndex);
    const bool ok = dialog.exec() == mrOk;
    if (ok)
        dialog.ApplyOptions();
    else
        dialog.RestoreConnection();
    return ok;
}
