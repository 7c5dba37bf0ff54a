/*
 * Turns the telephone line's events and the user's clicks into call tabs, the dial tab and task
 * records. An incoming or connected outgoing call passes through ShowCallDetails, which opens a
 * tab filled from a TCallDetails; CompleteCall later turns such a record into a company, contact,
 * phone rows and a task, in that order. The hold type and task id of a call are kept as notes on
 * the line itself, so they are read back through CORBA each time. Changes of hold leave pending
 * echoes in m_holdEchoes, which the line's later events use up. Nearly every path ends by choosing
 * which tab to bring forward.
 */
#include "CallHandling.h"

#include "CallCenterCommonRoutines.h"
#include "CallCenterDialFrame.h"
#include "CallCenterDm.h"
#include "CallCenterForms.h"
#include "Connection.h"
#include "ConnectionDataModule.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "ServiceRoutines.h"
#include "Translator.h"
#include "WebPageControl.h"

#include <QLocale>
#include <QPointer>
#include <QTime>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

// A null pointer from the line becomes an empty string.
QString text(const char *value)
{
    return QString::fromUtf8(value ? value : "");
}

// The processor's line while it is connected; nil otherwise.
Line_ptr ConnectedLine()
{
    TCallProcessor *processor = GetCallProcessor();
    return processor->IsConnected(false) ? processor->GetLine() : Line::_nil();
}

// Runs a line operation; a failure of the line is logged and gives the fallback.
template <class F, class T> T OnLine(F operation, T fallback)
{
    // The result type is that of the fallback, so passing false makes the whole call a bool. A nil
    // line gives the fallback without a log entry. Only CORBA exceptions are caught here; others
    // pass on to the caller.
    try {
        Line_ptr line = ConnectedLine();
        if (CORBA::is_nil(line))
            return fallback;
        return operation(line);
    } catch (const CORBA::Exception &failure) {
        CallCenterLogError(u"A line operation failed: "_s + CorbaFailureText(failure));
        return fallback;
    }
}

// Handles of zero or less belong to no call of the line and read as an empty note. The String_var
// owns the text returned by the line and frees it once the QString copy is made.
QString CallNote(int call, const char *name)
{
    if (call <= 0)
        return {};
    return OnLine([&](Line_ptr line) { return text(CORBA::String_var(line->GetCallNote(call, name)).in()); },
                  QString());
}

// An empty value serves as clearing the note, since the number readers below treat empty text as
// no value. Handles of zero or less are ignored.
void SetCallNote(int call, const char *name, const QString &value)
{
    if (call <= 0)
        return;
    OnLine([&](Line_ptr line) { return line->SetCallNote(call, name, value.toUtf8().constData()); }, false);
}

// The other side's number into the call's empty number field of a tab of the given direction,
// unless it is an outer line's own number.
void FillConnectedNumber(TfmCallDetails *frame, int call, int direction)
{
    // A number already in the tab is never replaced, and a tab of the other direction is left
    // alone. FillCalledNumber passes 1 and FillCallerNumber passes 0, so each acts just on its own
    // kind of call.
    if (!frame || frame->Direction != direction || !frame->Number.isEmpty())
        return;
    const QString number = OnLine(
        [&](Line_ptr line) { return text(CORBA::String_var(line->GetConnectedID(call)).in()); }, QString());
    Lines_var lines = GetCallCenterLines();
    if (!CORBA::is_nil(lines) && lines->GetIsOuterLinePhoneNumber(number.toUtf8().constData()))
        return;
    frame->SetNumber(number);
}

bool Confirmed(const QString &text)
{
    return MessageDlgEx(text, mtConfirmation, {mbYes, mbNo}, 0, mbYes) == mrYes;
}

void Warn(const QString &text)
{
    MessageDlgEx(text, mtWarning, {mbOK}, 0, mbOK);
}

// The setting of the call's direction: phone type 0, task type 1, priority 2, state 3,
// result 4, contact role 5.
int DirectionSetting(quint8 direction, int index)
{
    // The ids lie in one array, six for incoming calls followed by six for outgoing ones. The
    // result setting (4) is therefore at 0 + 4 = 4 for an incoming call and at 6 + 4 = 10 for an
    // outgoing one.
    return GetCallProcessor()->Settings().dictionaryIds[size_t((direction == 0 ? 0 : 6) + index)];
}

} // namespace

// A missing, empty or non-numeric note counts as 0, not held, and so does a line that is not
// connected.
int GetHoldType(int call)
{
    bool ok = false;
    const int type = CallNote(call, "HoldType").trimmed().toInt(&ok);
    return ok ? type : 0;
}

// Gives -1 when the call has no task yet, which makes CompleteCall create one instead of editing.
qint64 GetCallTaskId(int call)
{
    bool ok = false;
    const qint64 id = CallNote(call, "TaskID").trimmed().toLongLong(&ok);
    return ok ? id : -1;
}

void SetCallTaskId(int call, qint64 taskId)
{
    // An id below 1 clears the note, so GetCallTaskId then answers -1.
    SetCallNote(call, "TaskID", taskId >= 1 ? QString::number(taskId) : QString());
}

// Takes the first row and returns its fields in the order asked for. With no row it returns false
// and leaves the caller's values as they were.
bool ReadQueryValues(const QString &sql, const morvane::db::Params &params, const QStringList &fields,
                     QVariantList &values)
{
    const morvane::db::ResultSet result = dmConnection->ADOConnection().query(sql, params);
    if (result.rows.empty())
        return false;
    values.clear();
    for (const QString &field : fields) {
        QVariant value = result.value(0, field);
        // A null of any column type becomes an invalid QVariant, so callers can test with
        // isValid(); DialTask does so for a task without a company.
        if (value.isNull())
            value = QVariant();
        else if (value.typeId() == QMetaType::QByteArray)
            value = QString::fromUtf8(value.toByteArray());
        values << value;
    }
    return true;
}

bool ReadTaskValues(qint64 taskId, const QStringList &fields, QVariantList &values)
{
    return ReadQueryValues(u"SELECT * FROM xr_Task WHERE ID = :ID"_s, {{u"ID"_s, taskId}}, fields, values);
}

bool TaskExists(qint64 taskId)
{
    return dmConnection->ADOConnection()
               .scalar(u"SELECT COUNT(*) FROM xr_Task WHERE ID = :ID"_s, {{u"ID"_s, taskId}})
               .toLongLong() == 1;
}

TCallHandling &CallHandling()
{
    static TCallHandling handling;
    return handling;
}

TfmCallCenterDial *TCallHandling::DialFrame() const
{
    return TfmCallCenterDial::Current();
}

// While the dial tab is open it is merely updated and no call tab is brought in front of it.
// Without it, the most relevant call tab comes forward.
void TCallHandling::RefreshCallFrames()
{
    for (TfmCallDetails *frame : TfmCallDetails::Frames())
        frame->UpdateControls();
    if (TfmCallCenterDial *dial = DialFrame())
        dial->UpdateControls();
    else
        ActivateBestCallTab();
}

void TCallHandling::CallDeallocated(int call, bool askToRegister)
{
    if (!askToRegister)
        return;
    if (TfmCallDetails *frame = FindCallDetails(call))
        frame->AskRegisterCall();
}

void TCallHandling::FillCalledNumber(int call)
{
    FillConnectedNumber(FindCallDetails(call), call, 1);
}

void TCallHandling::FillCallerNumber(int call)
{
    FillConnectedNumber(FindCallDetails(call), call, 0);
}

void TCallHandling::IncomingCall(int call)
{
    HandleIncomingCall(call);
}

void TCallHandling::IncomingCallCounted(int call)
{
    // The operator's status and the call's direction are checked before the counter goes up, so
    // outgoing calls and calls arriving while not Ready are not counted. If counting fails, the
    // call is not handled further.
    TCallProcessor *processor = GetCallProcessor();
    if (!processor->IsConnected(true))
        return;
    try {
        if (processor->GetOperator()->GetStatus() != OperatorReady ||
            !processor->GetLine()->GetCallIsIncoming(call))
            return;
        processor->GetOperator()->IncCallsCount();
    } catch (const CORBA::Exception &failure) {
        CallCenterLogError(u"Counting a call: "_s + CorbaFailureText(failure));
        return;
    }
    HandleIncomingCall(call);
}

void TCallHandling::HandleIncomingCall(int call)
{
    TCallProcessor *processor = GetCallProcessor();
    if (!processor->IsConnected(true))
        return;
    QString number;
    try {
        Operator_ptr self = processor->GetOperator();
        // An operator who is not Ready gets no balloon and no tab.
        if (self->GetStatus() != OperatorReady)
            return;
        Line_ptr line = processor->GetLine();
        number = text(CORBA::String_var(line->GetTrueCallerID(call)).in());
        // The balloon announces a call that still waits for an answer. This method also runs for
        // the answer itself, when the call is connected and a second balloon would be noise.
        if (!line->GetCallIsConnected(call) && processor->Settings().showTrayToolTip)
            processor->Host()->ShowTrayBalloon(
                msg(u"Incoming call"_s),
                msgFormat(u"New incoming call resieved from \"%s\" at \"%s\""_s, number,
                          QLocale().toString(QTime::currentTime(), QLocale::LongFormat)),
                10);
        if (IsInternalNumber(number) && !processor->Settings().fixInnerIncomingCalls)
            return;
        // The call's later events (its answer) come here too; the dial tab may then be this
        // call's own transfer, opened meanwhile.
        if (!FindCallDetails(call))
            CloseDialFrame(0, true);
        Lines_var lines = GetCallCenterLines();
        // The returned operator reference belongs to the caller; wrapping it in an Operator_var
        // releases it at once.
        if (!CORBA::is_nil(lines))
            Operator_var(lines->SetLastContact(number.toUtf8().constData(), self));
    } catch (const CORBA::Exception &failure) {
        CallCenterLogError(u"An incoming call: "_s + CorbaFailureText(failure));
        return;
    }
    // A repeated event for a call that already has a tab refreshes its number and nothing else,
    // keeping what the user has entered.
    if (TfmCallDetails *frame = FindCallDetails(call)) {
        frame->SetNumber(number);
        return;
    }
    TCallDetails details;
    details.Call = call;
    details.Direction = 0;
    details.Number = number;
    ShowCallDetails(details);
}

// Replaces the dial tab by a new call tab and returns it, or returns null when the main window has
// supplied no way to make a sheet.
TfmCallDetails *TCallHandling::ShowCallDetails(const TCallDetails &details)
{
    CloseDialFrame(0, true);
    TCallCentreServices &services = CallCentreServices();
    if (!services.NewExtraSheet)
        return nullptr;
    auto *frame = TfmExtraTemplate::CreateOnSheet<TfmCallDetails>(services.NewExtraSheet());
    // BeginBusy must be matched by EndBusy on both ways out, so a failure while filling ends the
    // busy state before it is thrown on.
    frame->BeginBusy();
    frame->ShowTab(true);
    try {
        frame->FillFromDetails(details);
    } catch (...) {
        frame->EndBusy();
        throw;
    }
    frame->EndBusy();
    return frame;
}

void TCallHandling::Redirection(int call)
{
    ClearDialTarget();
    QString number = OnLine(
        [&](Line_ptr line) { return text(CORBA::String_var(line->GetRedirectionID(call)).in()); }, QString());
    if (number.isEmpty())
        number = msg(u"Not detected"_s);
    TfmCallCenterDial *dial = DialFrame();
    // Kinds 2 and 3 are messages that must stay readable, such as the busy message set by
    // OutgoingCallBusy, so a redirection does not overwrite them.
    if (!dial || dial->MessageKind == 2 || dial->MessageKind == 3)
        return;
    dial->SetMessageText(msgFormat(u"Call is redirected to \"%s\""_s, number));
    dial->SetMessageKind(1);
}

void TCallHandling::Handset(int call)
{
    // A call held for transfer (type 2) does not count here: its user lifts the handset to dial
    // the person who is to receive it. Type 0 also covers calls without a hold note.
    if (FindCallTabByHoldType({0, 1}))
        return; // a call is in progress
    if (TfmCallCenterDial *dial = DialFrame()) {
        dial->Call = call;
        dial->SetMessageKind(0);
        dial->UpdateControls();
        return;
    }
    OpenDialFrame(call, 0, -1, QString(), -1);
}

void TCallHandling::OutgoingCall(int call)
{
    const QString number = OnLine(
        [&](Line_ptr line) { return text(CORBA::String_var(line->GetCalledID(call)).in()); }, QString());
    TfmCallCenterDial *dial = DialFrame();
    if (!dial) {
        OpenDialFrame(call, 0, -1, number, -1);
        return;
    }
    dial->Call = call;
    dial->SetMessageKind(0);
    // The number from the line is shown only for dial kind 0. With an employee, contact or company
    // selected, the tab keeps the number it has.
    if (dial->GetDialKind() == 0 && !number.isEmpty())
        dial->SetNumber(number);
    dial->UpdateControls();
}

void TCallHandling::OutgoingCallBusy(int call)
{
    ClearDialTarget();
    const QString number = OnLine(
        [&](Line_ptr line) { return text(CORBA::String_var(line->GetCalledID(call)).in()); }, QString());
    if (!DialFrame())
        OpenDialFrame(call, 0, -1, number, -1);
    // The frame is looked up again because OpenDialFrame may have been unable to create one.
    TfmCallCenterDial *dial = DialFrame();
    if (!dial)
        return;
    dial->SetMessageText(msg(u"Number is busy"_s));
    // Kind 2 also protects the tab from the unforced CloseDialFrame in CallFinished, so the
    // message outlives the end of the busy call.
    dial->SetMessageKind(2);
    if (dial->GetDialKind() == 0 && !number.isEmpty())
        dial->SetNumber(number);
    dial->UpdateControls();
}

void TCallHandling::OutgoingCallConnected(int call)
{
    TCallProcessor *processor = GetCallProcessor();
    QString number;
    try {
        if (!CORBA::is_nil(processor->GetOperator()))
            processor->GetOperator()->IncCallsCount();
        CloseDialFrame(0, true);
        number =
            OnLine([&](Line_ptr line) { return text(CORBA::String_var(line->GetConnectedID(call)).in()); },
                   QString());
    } catch (const CORBA::Exception &failure) {
        CallCenterLogError(u"An outgoing call: "_s + CorbaFailureText(failure));
        return;
    }
    if (IsInternalNumber(number) && !processor->Settings().fixInnerOutgoingCalls)
        return;
    TCallDetails details;
    details.Call = call;
    details.Direction = 1;
    details.Number = number;
    // The target was set when dialling began; -1 means none. Kinds 1 (employee) and 2 (contact)
    // both hold a contact id, as employees are contacts marked as workers, while any other kind is
    // taken as a company. It is copied before ClearDialTarget so that the next call does not
    // inherit it.
    if (DialTargetSubjectId != -1) {
        if (DialTargetKind == 1 || DialTargetKind == 2)
            details.ContactId = DialTargetSubjectId;
        else
            details.CompanyId = DialTargetSubjectId;
    }
    ClearDialTarget();
    if (TfmCallDetails *frame = FindCallDetails(call))
        frame->FillFromDetails(details);
    else
        ShowCallDetails(details);
}

namespace {
bool CallIsHeld(int call)
{
    return OnLine([&](Line_ptr line) { return line->GetCallIsHeld(call); }, false);
}
} // namespace

// The line answers the user's own hold, transfer and release with its events, later than the clicks
// that caused them: such an echo is taken off and changes nothing, since a later click may already
// have changed the call again. Only the events of changes made elsewhere (on the telephone) count.
bool TCallHandling::TakeHoldEcho(int call, int holdType)
{
    // Each expected event is listed once by its hold type. After a hold and a quick release the
    // list is {1, 0}: the event for 1 leaves {0}, the event for 0 empties it and the call's entry
    // goes. A further event of either type then counts as a change made on the telephone.
    const auto pending = m_holdEchoes.find(call);
    if (pending == m_holdEchoes.end() || !pending->removeOne(holdType))
        return false;
    if (pending->isEmpty())
        m_holdEchoes.erase(pending);
    return true;
}

void TCallHandling::SetCallHold(int call, int holdType)
{
    // An echo needs just a redraw, since the click already did the work. Any other event is acted
    // on if the line still reports the call as held.
    if (TakeHoldEcho(call, holdType))
        RefreshCallFrames();
    else if (CallIsHeld(call))
        ChangeCallHold(call, holdType);
}

void TCallHandling::UnholdCall(int call)
{
    if (TakeHoldEcho(call, 0)) {
        // The note tells whether the release is still the latest wish. If the user released and
        // then pressed transfer, the note is 2 when the echo of 0 arrives, and the dial tab opened
        // for that transfer must stay.
        if (GetHoldType(call) == 0)
            CloseDialFrame(0, true);
        RefreshCallFrames();
        return;
    }
    // A release event is out of date if the call is held again by now.
    if (CallIsHeld(call))
        return;
    CloseDialFrame(0, true);
    ChangeCallHold(call, 0);
}

void TCallHandling::ChangeCallHold(int call, int holdType)
{
    if (holdType == 1 || holdType == 2) {
        // The note is written before the line is asked, so an event that arrives early already
        // finds the new type.
        SetCallNote(call, "HoldType", QString::number(holdType));
        const bool requested = OnLine(
            [&](Line_ptr line) {
                // A call that is already held just changes its type, for example from 1 to 2. The
                // line is not asked, so no echo is recorded; waiting for one would swallow a later
                // genuine event.
                if (line->GetCallIsHeld(call))
                    return false;
                if (holdType == 1)
                    return bool(line->Hold(call));
                CORBA::Long consultation = 0;
                return bool(line->SetupTransfer(call, consultation));
            },
            false);
        if (requested)
            m_holdEchoes[call].append(holdType);
    } else {
        SetCallNote(call, "HoldType", QString());
        // When the release came from the telephone the call is no longer held, so no request goes
        // out and no echo is expected.
        if (OnLine([&](Line_ptr line) { return line->GetCallIsHeld(call) && line->Unhold(call); }, false))
            m_holdEchoes[call].append(0);
    }
    // A transfer needs a second number, so an empty dial tab opens, tied to no call yet. It must
    // exist before the refresh below, which would otherwise bring a call tab forward.
    if (holdType == 2)
        OpenDialFrame(0, 0, -1, QString(), -1);
    RefreshCallFrames();
}

void TCallHandling::CallFinished(int call)
{
    // Echoes that never came must not be matched against a later call with the same handle.
    m_holdEchoes.remove(call);
    CloseDialFrame(call, false);
    RefreshCallFrames();
}

// Reuses the dial tab if there is one, so at most one is opened from here. A subject or task id of
// -1 means none, and call 0 means that the line has no call for it yet.
void TCallHandling::OpenDialFrame(int call, int kind, qint64 subjectId, const QString &number, qint64 taskId)
{
    TfmCallCenterDial *dial = DialFrame();
    if (!dial) {
        TCallCentreServices &services = CallCentreServices();
        if (!services.NewExtraSheet)
            return;
        dial = TfmExtraTemplate::CreateOnSheet<TfmCallCenterDial>(services.NewExtraSheet());
    }
    dial->Call = call;
    // The kind goes first, then the subject of that kind, then the number. An empty number leaves
    // the field to what the selection made of it.
    dial->SetDialKind(kind);
    if (kind == 1)
        dial->SelectEmployee(subjectId);
    else if (kind == 2)
        dial->SelectContact(subjectId);
    else if (kind == 3)
        dial->SelectCompany(subjectId);
    if (!number.isEmpty())
        dial->SetNumber(number);
    dial->TaskId = taskId;
    dial->ShowTab(true);
}

void TCallHandling::CloseDialFrame(int call, bool force)
{
    if (TfmCallCenterDial *dial = DialFrame()) {
        // Call 0 matches whichever call the tab has. With dial tab call 7, a request for 5 leaves
        // it open even when forced; a request for 7 or 0 closes it, unless it is unforced and the
        // tab shows message kind 2 or 3.
        const bool stays = (call != 0 && call != dial->Call) ||
                           (!force && (dial->MessageKind == 2 || dial->MessageKind == 3));
        if (!stays)
            dial->ReleaseFrame();
    }
    ActivateBestCallTab();
}

void TCallHandling::DialTask(qint64 taskId)
{
    auto &db = dmConnection->ADOConnection();
    int kind = 0;
    qint64 subject = -1;
    QString number;
    QVariantList values;
    const morvane::db::Params task{{u"Task"_s, taskId}};
    // The task's first contact, by link id, is preferred and dialled as an employee (1) if marked
    // as a worker, else as a contact (2). Without a contact the task's company is used (3). If the
    // task is not found either, the dial tab opens with kind 0 and no number.
    if (ReadQueryValues(
            u"SELECT xr_ContactInTask.Contact_id AS Contact_id, xr_Contact.IsWorker AS IsWorker "
            u"FROM xr_ContactInTask INNER JOIN xr_Contact ON xr_Contact.id = xr_ContactInTask.Contact_id "
            u"WHERE xr_ContactInTask.Task_id = :Task ORDER BY xr_ContactInTask.ID"_s,
            task, {u"Contact_id"_s, u"IsWorker"_s}, values) &&
        values[0].toLongLong() > 0) {
        subject = values[0].toLongLong();
        kind = values[1].toInt() == 1 ? 1 : 2;
        // The phone with the lowest id is taken; a subject without phones gives an empty number.
        number = db.scalar(u"SELECT OptimizedPhone FROM xr_ContactPhone WHERE Contact_id = :Id ORDER BY id"_s,
                           {{u"Id"_s, subject}})
                     .toString();
    } else if (ReadTaskValues(taskId, {u"Company_id"_s}, values)) {
        kind = 3;
        subject = values[0].isValid() ? values[0].toLongLong() : 0;
        number = db.scalar(u"SELECT OptimizedPhone FROM xr_CompanyPhone WHERE Company_id = :Id ORDER BY id"_s,
                           {{u"Id"_s, subject}})
                     .toString();
    }
    OpenDialFrame(0, kind, subject, number, taskId);
}

void TCallHandling::SetDialTarget(int kind, qint64 subjectId, const QString &number)
{
    DialTargetKind = kind;
    DialTargetSubjectId = subjectId;
    DialTargetNumber = number;
}

// Makes sure a list page is open before a record is added through it. The user is asked first, and
// the page is checked again after the attempt; the failure warning appears only if the user
// agreed. A missing open check counts as not open.
bool TCallHandling::EnsureList(const std::function<bool()> &open, const std::function<void()> &ensure,
                               const QString &question, const QString &failure)
{
    if (open && open())
        return true;
    if (!Confirmed(msg(question)))
        return false;
    if (ensure)
        ensure();
    if (open && open())
        return true;
    Warn(msg(failure));
    return false;
}

bool TCallHandling::CreateCompany(TCallDetails &details)
{
    TCallCentreServices &s = CallCentreServices();
    if (!EnsureList(s.CompanyListOpen, s.EnsureCompanyFrame, u"msgCompanyPageIsNotActive"_s,
                    u"msgCantActivateCompanyPage"_s) ||
        !s.NewCompany)
        return false;
    const qint64 id = s.NewCompany(details.CompanyName);
    if (id <= 0)
        return false;
    // The new id goes back into the caller's details, so a contact created next is attached to
    // this company and the task refers to it.
    details.CompanyId = id;
    return true;
}

bool TCallHandling::CreateContact(TCallDetails &details)
{
    TCallCentreServices &s = CallCentreServices();
    if (!EnsureList(s.ContactListOpen, s.EnsureContactFrame, u"msgContactPageIsNotActive"_s,
                    u"msgCantActivateContactPage"_s) ||
        !s.NewContact)
        return false;
    // A contact without a company is passed -1, whatever zero or negative value the details hold.
    const qint64 id = s.NewContact(details.ContactName, details.CompanyId > 0 ? details.CompanyId : -1);
    if (id <= 0)
        return false;
    details.ContactId = id;
    return true;
}

void TCallHandling::AddPhone(const TCallDetails &details)
{
    if (details.ContactId <= 0 && details.CompanyId <= 0)
        return;
    // Phone rows need a valid phone type for the call's direction. The user gets one chance to
    // choose it in the options; the setting is then read anew, so the row below uses the new
    // choice.
    if (!dmCallCenter->PhoneTypeExists(DirectionSetting(details.Direction, 0))) {
        Warn(msg(u"ccInitialConfigurationNotComplete."_s));
        // Still no phone type after OK: a row without a valid type is not written either.
        if (!ShowOptionsDialog(1) || !dmCallCenter->PhoneTypeExists(DirectionSetting(details.Direction, 0))) {
            Warn(msg(u"New phone not added."_s));
            return;
        }
    }
    const QString digits = NormalisePhone(details.Number);
    QVariantMap values{{u"Phone"_s, digits},
                       {u"OptimizedPhone"_s, digits},
                       {u"PhoneType_id"_s, DirectionSetting(details.Direction, 0)}};
    if (details.ContactId > 0) {
        values.insert(dmCallCenter->Kind(0).keyField, details.ContactId);
        dmCallCenter->WritePhoneRow(0, values, false, true);
        // The same map serves both rows, so the contact's key is taken out before the company's
        // row is written.
        values.remove(dmCallCenter->Kind(0).keyField);
    }
    if (details.CompanyId > 0) {
        values.insert(dmCallCenter->Kind(1).keyField, details.CompanyId);
        dmCallCenter->WritePhoneRow(1, values, false, true);
    }
}

// Returns the new task's id, or -1 when the task page cannot be used.
qint64 TCallHandling::CreateTask(const TCallDetails &details)
{
    TCallCentreServices &s = CallCentreServices();
    if (!EnsureList(s.TaskListOpen, s.EnsureTaskFrame, u"msgTaskPageIsNotActive"_s,
                    u"msgCantActivateTaskPage"_s) ||
        !s.AppendTask)
        return -1;
    TCallTask task;
    task.name = details.Subject;
    task.description = details.Content;
    task.typeId = DirectionSetting(details.Direction, 1);
    task.priorityId = DirectionSetting(details.Direction, 2);
    task.stateId = DirectionSetting(details.Direction, 3);
    task.resultId = DirectionSetting(details.Direction, 4);
    task.roleId = DirectionSetting(details.Direction, 5);
    task.managerId = CurrentUserId;
    task.start = details.StartedAt;
    task.end = details.EndedAt;
    // Whole minutes, with the remainder dropped: 125 seconds give 2, and a call under a minute
    // gives 0.
    task.realWork = int(details.StartedAt.secsTo(details.EndedAt) / 60);
    task.companyId = details.CompanyId > 0 ? details.CompanyId : -1;
    task.contactId = details.ContactId > 0 ? details.ContactId : -1;
    task.addInfo = details.AddInfoValues;
    return s.AppendTask(task);
}

bool TCallHandling::EditTask(qint64 taskId, const TCallDetails &details)
{
    TCallCentreServices &s = CallCentreServices();
    if (!EnsureList(s.TaskListOpen, s.EnsureTaskFrame, u"msgTaskPageIsNotActive"_s,
                    u"msgCantActivateTaskPage"_s) ||
        !s.EditTask)
        return false;
    // Only the texts and the additional information are passed on; the times, company and contact
    // of the details are not.
    return s.EditTask(taskId, details.Subject, details.Content, details.AddInfoValues);
}

bool TCallHandling::CompleteCall(TCallDetails details)
{
    // The details are this method's own copy, which the steps fill in with new ids. The company
    // comes first so the contact can belong to it, and both come before the phone and the task
    // that refer to them.
    if (details.CreateCompany)
        CreateCompany(details);
    if (details.CreateContact)
        CreateContact(details);
    if (details.AddPhone)
        AddPhone(details);
    TCallProcessor *processor = GetCallProcessor();
    // The status before the call comes back afterwards: an operator on Pause stays on Pause.
    int before = OperatorReady;
    try {
        // If there is no connection or the status cannot be read, Ready is what gets requested at
        // the end.
        if (processor->IsConnected(true))
            before = processor->GetOperator()->GetStatus();
    } catch (const CORBA::Exception &failure) {
        CallCenterLogError(u"Reading the operator status: "_s + CorbaFailureText(failure));
    }
    // Pause keeps new calls from opening tabs while the task is being written, because
    // HandleIncomingCall turns away an operator who is not Ready.
    processor->AutoChangeStatus(OperatorPause);
    // A call registered by hand has a negative handle and thus no notes, so it always gets a new
    // task.
    qint64 taskId = GetCallTaskId(details.Call);
    if (taskId > 0)
        EditTask(taskId, details);
    else
        taskId = CreateTask(details);
    // The log entry ties the task to a call of the line, so it is skipped for calls registered by
    // hand.
    if (taskId > 0 && details.Call > 0)
        OnLine(
            [&](Line_ptr line) { return line->WriteLog(LogTaskCreated, details.Call, CORBA::Long(taskId)); },
            false);
    processor->AutoChangeStatus(before);
    return true;
}

void TCallHandling::RegisterIncomingCall()
{
    TCallCentreServices &s = CallCentreServices();
    // The last number entered is offered again; cancelling the question changes nothing.
    QString number = m_lastTypedNumber;
    if (!s.InputQuery || !s.InputQuery(msg(u"Incoming call"_s), msg(u"Phone number"_s), number))
        return;
    m_lastTypedNumber = number;
    // Negative handles: such a tab is never taken for a call of the line.
    TCallDetails details;
    details.Call = -(++m_incomingCounter);
    details.Direction = 0;
    details.Number = number;
    details.ContactId = -1;
    details.CompanyId = -1;
    ShowCallDetails(details);
}

void TCallHandling::DialFromSection(int kind, qint64 subjectId)
{
    OpenDialFrame(0, kind, subjectId, QString(), -1);
}

// The oldest visible tab with this handle wins. Hidden tabs are passed over, so their calls count
// as having no tab.
TfmCallDetails *TCallHandling::FindCallDetails(int call)
{
    for (TfmCallDetails *frame : TfmCallDetails::Frames())
        if (frame->Call == call && frame->Sheet->TabVisible())
            return frame;
    return nullptr;
}

TfmCallDetails *TCallHandling::FindCallDetailsBySheet(const QWidget *sheet)
{
    for (TfmCallDetails *frame : TfmCallDetails::Frames())
        if (frame->Sheet == sheet && frame->Sheet->TabVisible())
            return frame;
    return nullptr;
}

TfmCallDetails *TCallHandling::FindActiveCallTab()
{
    // Tabs registered by hand have negative handles and are skipped without asking the line.
    for (TfmCallDetails *frame : TfmCallDetails::Frames())
        if (frame->Call > 0 && frame->Sheet->TabVisible() &&
            OnLine([&](Line_ptr line) { return bool(line->GetCallIsActive(frame->Call)); }, false))
            return frame;
    return nullptr;
}

TfmCallDetails *TCallHandling::FindCallTabByHoldType(std::initializer_list<int> holdTypes)
{
    for (TfmCallDetails *frame : TfmCallDetails::Frames()) {
        if (frame->Call <= 0 || !frame->Sheet->TabVisible())
            continue;
        if (std::find(holdTypes.begin(), holdTypes.end(), GetHoldType(frame->Call)) == holdTypes.end())
            continue;
        // A finished call can leave its tab open, and its unreadable note would count as type 0.
        // Asking whether the call still exists keeps such a tab from being taken for a call in
        // progress.
        if (OnLine([&](Line_ptr line) { return bool(line->GetIsCallExists(frame->Call)); }, false))
            return frame;
    }
    return nullptr;
}

void TCallHandling::ActivateBestCallTab()
{
    // The call being spoken on comes first, then one waiting for transfer, then one on hold. If
    // none is found, the present tab stays in front.
    TfmCallDetails *best = FindActiveCallTab();
    if (!best)
        best = FindCallTabByHoldType({2});
    if (!best)
        best = FindCallTabByHoldType({1});
    if (best)
        best->ShowTab(true);
}
