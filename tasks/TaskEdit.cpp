/*
 * Runs the dialog that edits one task, the current row of dmTask->cdTask. When the form is shown,
 * LoadEditors() opens the lists, gives a new row its defaults and copies dates, reminders and
 * worked time into editors that are not bound to the row. Bound editors store an id in the row,
 * and a change handler then copies the matching name and dependent values beside it. OK runs
 * CheckAndStore(), which writes the unbound values back and sets ChecksPassed; the template's own
 * OK handling follows only if that is true. The list datasets belong to shared data modules, so
 * their current rows move during lookups, and FinishEdit() switches off the filters set here.
 */
#include "TaskEdit.h"

#include "ConnectionDataModule.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "SharedSettings.h"
#include "TaskDataModule.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// The format shows no seconds, in line with toMinute() and at(), which keep whole minutes only.
QTimeEdit *timeEditor(QWidget *parent, const QString &name)
{
    auto *editor = new QTimeEdit(parent);
    editor->setObjectName(name);
    editor->setDisplayFormat(u"HH:mm"_s);
    return editor;
}

TDateEdit *dateEditor(QWidget *parent, const QString &name)
{
    auto *editor = new TDateEdit(parent);
    editor->setObjectName(name);
    return editor;
}

// Drops seconds and milliseconds: 10:15:42 becomes 10:15:00. An invalid value stays invalid,
// because the hour of a null time is -1 and no valid time can be built from it.
QDateTime toMinute(const QDateTime &value)
{
    const QTime t = value.time();
    return QDateTime(value.date(), QTime(t.hour(), t.minute()));
}

// Joins the values of a date editor and a time editor, again without seconds, so that comparisons
// between start and end work on whole minutes.
QDateTime at(const QDate &date, const QTime &time)
{
    return QDateTime(date, QTime(time.hour(), time.minute()));
}

// Reads the rows by number instead of calling locate(), as the question is only whether the id is
// present. A list without an id column counts as not containing it.
bool isIdIn(const DataSet &list, const QVariant &id)
{
    const auto *key = list.findField(u"id"_s);
    for (int row = 0; key && row < list.rowCount(); ++row) {
        if (list.valueAt(row, key->index()) == id)
            return true;
    }
    return false;
}

void warn(const QString &key)
{
    MessageDlgEx(msg(key), mtWarning, {mbOK}, 0, mbOK);
}

} // namespace

// Builds the grid row by row and then connects the handlers. The data modules must exist
// beforehand, since their list datasets are taken from them here. The connection may be null: the
// additional-fields frame and the result query then use the one of dmConnection.
TfrmTaskEdit::TfrmTaskEdit(QWidget *parent, morvane::db::Connection *connection)
    : TfrmEditTemplate(parent), m_connection(connection)
{
    setObjectName(u"frmTaskEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    grid->setHorizontalSpacing(8);
    // The label stays empty for now. Its key is kept in m_labels, from which Retranslate() sets
    // the text.
    const auto label = [this](const char *key) {
        auto *l = new QLabel(pnlControls);
        m_labels.append({l, key});
        return l;
    };
    // Ties a combo to three things: the row's id field, the list it offers, and the event filter
    // that lets Delete clear it. The entry in m_lists is what setLookupName() later uses to find
    // the name for an id.
    const auto lookup = [this](const char *name, const char *field, DataSet *list, const QString &listField) {
        auto *combo = BoundEditor<TDBLookupComboBox>(name, field);
        combo->SetListSource(list, u"id"_s, listField);
        combo->installEventFilter(this);
        m_lists.insert(combo, list);
        return combo;
    };

    edtName = BoundEditor<TDBMemo>("edtName", "Name");
    edtName->setMaximumHeight(48);
    // Lets eventFilter() see Escape pressed in the memo and turn it into a click on Cancel.
    edtName->installEventFilter(this);
    grid->addWidget(label("eTaskName:"), 0, 0);
    grid->addWidget(edtName, 0, 1, 1, 3);

    // These four editors are not bound to the row. LoadEditors() fills them and CheckAndStore()
    // writes them back, so until then a changed date exists only in the editors.
    edtStartDate = dateEditor(pnlControls, u"edtStartDate"_s);
    edtStartTime = timeEditor(pnlControls, u"edtStartTime"_s);
    edtEndDate = dateEditor(pnlControls, u"edtEndDate"_s);
    edtEndTime = timeEditor(pnlControls, u"edtEndTime"_s);
    grid->addWidget(label("eBegin:"), 1, 0);
    grid->addWidget(EditorRow(pnlControls, {edtStartDate, edtStartTime}), 1, 1);
    grid->addWidget(label("eEnd:"), 1, 2);
    grid->addWidget(EditorRow(pnlControls, {edtEndDate, edtEndTime}), 1, 3);

    edtManager = lookup("edtManager", "Manager_ID", dmMain->cdContactLookup, u"Name"_s);
    btnManager = PickerButton(pnlControls, u"btnManager"_s);
    edtTaskState = lookup("edtTaskState", "TaskState_ID", dmTask->cdTaskState, u"Name"_s);
    btnTaskState = PickerButton(pnlControls, u"btnTaskState"_s);
    grid->addWidget(label("eResponsible:"), 2, 0);
    grid->addWidget(EditorRow(pnlControls, {edtManager, btnManager}), 2, 1);
    grid->addWidget(label("eState:"), 2, 2);
    grid->addWidget(EditorRow(pnlControls, {edtTaskState, btnTaskState}), 2, 3);

    edtPriority_id = lookup("edtPriority_id", "Priority_id", dmTask->cdTaskPriority, u"Name"_s);
    btnPriority_id = PickerButton(pnlControls, u"btnPriority_id"_s);
    // Results get a query of their own because the choice depends on the task's type and process
    // step. FilterTaskResults() supplies its connection and SQL, and it stays closed until then.
    qrTRes = new DataSet(this);
    qrTRes->setObjectName(u"qrTRes"_s);
    dsTRRes = new morvane::db::DataSource(qrTRes, this);
    edtResult = lookup("edtResult", "Result_id", qrTRes, u"Name"_s);
    m_lists.insert(edtResult, dmTask->cdTaskResult); // the result's name, whatever the filter
    btnResult = PickerButton(pnlControls, u"btnResult"_s);
    grid->addWidget(label("ePriority:"), 3, 0);
    grid->addWidget(EditorRow(pnlControls, {edtPriority_id, btnPriority_id}), 3, 1);
    grid->addWidget(label("eResult:"), 3, 2);
    m_resultRow = EditorRow(pnlControls, {edtResult, btnResult});
    grid->addWidget(m_resultRow, 3, 3);

    edtResultDetails = BoundEditor<TDBMemo>("edtResultDetails", "ResultDetails");
    edtResultDetails->setMaximumHeight(40);
    edtResultDetails->installEventFilter(this);
    lblCompleted = new QLabel(pnlControls);
    lblCompleted->setObjectName(u"lblCompleted"_s);
    // The stamp's room is kept from the start, so finishing a task does not widen the dialog.
    lblCompleted->setFixedWidth(lblCompleted->fontMetrics().horizontalAdvance(u"00.00.0000 00:00"_s) + 4);
    edtDonePecent = BoundEditor<TDBSpinEdit>("edtDonePecent", "DonePercent");
    edtDonePecent->setRange(0, 100);
    edtDonePecent->setDecimals(0);
    m_resultDetailsRow = EditorRow(pnlControls, {edtResultDetails});
    grid->addWidget(label("eResultDetails:"), 4, 0);
    grid->addWidget(m_resultDetailsRow, 4, 1);
    grid->addWidget(label("eActualCloseDate:"), 4, 2);
    grid->addWidget(EditorRow(pnlControls, {lblCompleted, label("eDone:"), edtDonePecent}), 4, 3);

    edtSale = lookup("edtSale", "Sale_id", dmSales->cdSaleLookup, u"Name"_s);
    btnSale = PickerButton(pnlControls, u"btnSale"_s);
    edtCompany = lookup("edtCompany", "Company_id", dmMain->cdCompanyLookup, u"Name"_s);
    btnCompany = PickerButton(pnlControls, u"btnCompany"_s);
    grid->addWidget(label("eProject:"), 5, 0);
    grid->addWidget(EditorRow(pnlControls, {edtSale, btnSale}), 5, 1);
    grid->addWidget(label("eCompany:"), 5, 2);
    grid->addWidget(EditorRow(pnlControls, {edtCompany, btnCompany}), 5, 3);

    edtMarketingEvent =
        lookup("edtMarketingEvent", "MarketingEvent_id", dmMarketing->cdEventLookup, u"Name"_s);
    btnMarketingEvent = PickerButton(pnlControls, u"btnMarketingEvent"_s);
    chbShowInShedule = BoundEditor<TDBCheckBox>("chbShowInShedule", "isAppointment");
    grid->addWidget(label("eMarketingEvent:"), 6, 0);
    grid->addWidget(EditorRow(pnlControls, {edtMarketingEvent, btnMarketingEvent}), 6, 1);
    grid->addWidget(chbShowInShedule, 6, 3);

    edtProcess_id = lookup("edtProcess_id", "Process_id", dmTask->cdProcess, u"Name"_s);
    edtProcessItem_id = lookup("edtProcessItem_id", "ProcessItem_id", dmTask->cdProcessItem, u"Name"_s);
    grid->addWidget(label("eProcess:"), 7, 0);
    grid->addWidget(edtProcess_id, 7, 1);
    grid->addWidget(label("eProcessElement:"), 7, 2);
    grid->addWidget(edtProcessItem_id, 7, 3);

    // Hidden until UpdateDurationHint() finds that the planned end differs from the duration of
    // the process step.
    pnlDateChange = new QWidget(pnlControls);
    pnlDateChange->setObjectName(u"pnlDateChange"_s);
    lblDuration = new QLabel(pnlDateChange);
    lblDuration->setObjectName(u"lblDuration"_s);
    lblCorrect = new TWebStyleLabel(pnlDateChange);
    lblCorrect->setObjectName(u"WebStyleLabel1"_s);
    auto *panelLine = new QHBoxLayout(pnlDateChange);
    panelLine->setContentsMargins(0, 0, 0, 0);
    panelLine->addWidget(lblDuration);
    panelLine->addWidget(lblCorrect);
    panelLine->addStretch();
    pnlDateChange->hide();
    grid->addWidget(pnlDateChange, 8, 0, 1, 4);

    // Together these hold RealWork, which the row stores in minutes: 135 is shown as 2 and 15.
    // Limiting the minutes to 59 gives each total one way of being written.
    edtRealH = new QSpinBox(pnlControls);
    edtRealH->setObjectName(u"edtRealH"_s);
    edtRealH->setRange(0, 999999);
    edtRealM = new QSpinBox(pnlControls);
    edtRealM->setObjectName(u"edtRealM"_s);
    edtRealM->setRange(0, 59);
    lblWorkedTime = new QLabel(pnlControls);
    lblWorkedTime->setObjectName(u"lblWorkedTime"_s);
    grid->addWidget(label("eActualWorkingTime:"), 9, 0);
    grid->addWidget(EditorRow(pnlControls, {edtRealH, label("h."), edtRealM, label("min.")}, 0), 9, 1);
    grid->addWidget(label("eOverallWorkingTime:"), 9, 2);
    grid->addWidget(lblWorkedTime, 9, 3);

    lblStatusChangedName = new QLabel(pnlControls);
    lblStatusChangedName->setObjectName(u"lblStatusChangedName"_s);
    lblStatusChangedAt = new QLabel(pnlControls);
    lblStatusChangedAt->setObjectName(u"lblStatusChangedAt"_s);
    grid->addWidget(label("eStatusChanged:"), 10, 0);
    grid->addWidget(EditorRow(pnlControls, {lblStatusChangedName, lblStatusChangedAt}), 10, 1);

    chbRemind = new QCheckBox(pnlControls);
    chbRemind->setObjectName(u"chbRemind"_s);
    edtRemindDate = dateEditor(pnlControls, u"edtRemindDate"_s);
    edtRemindTime = timeEditor(pnlControls, u"edtRemindTime"_s);
    chbRemindAuthor = new QCheckBox(pnlControls);
    chbRemindAuthor->setObjectName(u"chbRemindAuthor"_s);
    edtRemindAuthorDate = dateEditor(pnlControls, u"edtRemindAuthorDate"_s);
    edtRemindAuthorTime = timeEditor(pnlControls, u"edtRemindAuthorTime"_s);
    grid->addWidget(EditorRow(pnlControls, {chbRemind, edtRemindDate, edtRemindTime}, 0), 11, 0, 1, 2);
    grid->addWidget(EditorRow(pnlControls, {chbRemindAuthor, edtRemindAuthorDate, edtRemindAuthorTime}, 0),
                    11, 2, 1, 2);

    AddInfoEditor =
        new TfmAddInfoInner(connection ? *connection : dmConnection->ADOConnection(), pnlControls);
    AddInfoEditor->setObjectName(u"AddInfoEditor"_s);
    // The number under which RegisterTaskDictionaries() registers the task types.
    AddInfoEditor->TypeDictionary = 18;
    AddInfoEditor->DataType = 4;
    AddInfoEditor->TypeField = u"Type_id"_s;
    AddInfoEditor->TypeNameField = u"TypeName"_s;
    AddInfoEditor->SubjectSource = dsMainEdit;
    AddInfoEditor->TypeListSource = dmTask->dsTaskType;
    AddInfoEditor->SubjInfoTable = u"xr_TaskInfo"_s;
    AddInfoEditor->SubjInfoTypeTable = u"xr_AddInfoTaskType"_s;
    AddInfoEditor->FrameWidth = 698;
    AddInfoEditor->Column1EditLeft = 126;
    AddInfoEditor->Column2LabelLeft = 371;
    AddInfoEditor->Column2EditLeft = 474;
    // A type chosen inside the frame has to reach the row's TypeName and the list of results,
    // which TypeChange() takes care of.
    AddInfoEditor->OnTypeChange = [this](TfmAddInfoInner *) { TypeChange(); };
    AddInfoEditor->BindSubjectType();
    grid->addWidget(AddInfoEditor, 12, 0, 1, 4);
    grid->setRowStretch(13, 1);

    // QComboBox::activated is sent for a choice by the user, not when code sets the index, so
    // LoadEditors() calls the handlers itself. The handlers take the id from the row, not from the
    // combo, so the bound editor has to have stored it before they run.
    connect(edtManager, &QComboBox::activated, this, &TfrmTaskEdit::edtManagerChange);
    connect(edtTaskState, &QComboBox::activated, this, [this] { edtTaskStateChange(true); });
    connect(edtResult, &QComboBox::activated, this, [this] { setLookupName(edtResult, u"ResultName"_s); });
    connect(edtPriority_id, &QComboBox::activated, this,
            [this] { setLookupName(edtPriority_id, u"PriorityName"_s); });
    connect(edtCompany, &QComboBox::activated, this, [this] {
        CompanyFromSale = false; // the user chose the company himself
        setLookupName(edtCompany, u"CompanyName"_s);
    });
    connect(edtMarketingEvent, &QComboBox::activated, this,
            [this] { setLookupName(edtMarketingEvent, u"MarketingEventName"_s); });
    connect(edtSale, &QComboBox::activated, this, &TfrmTaskEdit::edtSaleChange);
    connect(edtProcess_id, &QComboBox::activated, this, &TfrmTaskEdit::edtProcessChange);
    connect(edtProcessItem_id, &QComboBox::activated, this, &TfrmTaskEdit::edtProcessItemChange);
    connect(btnTaskState, &QToolButton::clicked, this, &TfrmTaskEdit::PickState);
    connect(btnManager, &QToolButton::clicked, this, &TfrmTaskEdit::PickManager);
    connect(btnResult, &QToolButton::clicked, this, &TfrmTaskEdit::PickResult);
    connect(btnPriority_id, &QToolButton::clicked, this, &TfrmTaskEdit::PickPriority);
    connect(btnSale, &QToolButton::clicked, this, &TfrmTaskEdit::PickSale);
    connect(btnCompany, &QToolButton::clicked, this, &TfrmTaskEdit::PickCompany);
    connect(btnMarketingEvent, &QToolButton::clicked, this, &TfrmTaskEdit::PickMarketingEvent);
    connect(lblCorrect, &TWebStyleLabel::clicked, this, &TfrmTaskEdit::CorrectEndToDuration);
    connect(chbRemind, &QCheckBox::toggled, this, &TfrmTaskEdit::reminderChanged);
    connect(chbRemindAuthor, &QCheckBox::toggled, this, &TfrmTaskEdit::reminderChanged);
    // Unlike activated, dateChanged and timeChanged are also sent when code sets a new value.
    // Loading the four editors one after another therefore runs the hint on half-loaded values,
    // and edtProcessItemChange() runs it again once all are set.
    for (TDateEdit *date : {edtStartDate, edtEndDate})
        connect(date, &QDateEdit::dateChanged, this, &TfrmTaskEdit::UpdateDurationHint);
    for (QTimeEdit *time : {edtStartTime, edtEndTime})
        connect(time, &QTimeEdit::timeChanged, this, &TfrmTaskEdit::UpdateDurationHint);

    lblCorrect->setAutoSize(true);
    lblCorrect->loaded();
    // Called after every label and check box exists, since it writes to them. The class name makes
    // plain that this class's version runs, because a constructor cannot reach an override in a
    // derived class.
    TfrmTaskEdit::Retranslate();
    resize(714, std::max(475, minimumSizeHint().height()));
}

// The flag makes LoadProcessItems() return at once if it is called while the dialog is being torn
// down, before it touches the row or the steps.
TfrmTaskEdit::~TfrmTaskEdit()
{
    m_destroying = true;
}

// Null only when the task data module is absent. Methods that run while the dialog is open
// dereference the result directly and so rely on the module being there.
DataSet *TfrmTaskEdit::row() const
{
    return dmTask ? dmTask->cdTask : nullptr;
}

// True only while the row can take values. A dataset that is merely being browsed makes setRow()
// and the handlers leave it unchanged.
bool TfrmTaskEdit::editing() const
{
    const DataSet *ds = row();
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// Takes the time from the Clock callback where one is set, else from the system. Stamps, default
// dates and the checks against today all go through here, so they follow the same clock.
QDateTime TfrmTaskEdit::now() const
{
    return Clock ? Clock() : QDateTime::currentDateTime();
}

// Without a SectionCanWrite callback, writing is allowed.
bool TfrmTaskEdit::canWrite() const
{
    return !SectionCanWrite || SectionCanWrite();
}

// Does nothing when the row is not being edited or lacks the field. Callers depend on this: the
// same handlers run for a task that is only viewed, and optional columns need no test of their
// own.
void TfrmTaskEdit::setRow(const QString &field, const QVariant &value)
{
    if (!editing())
        return;
    if (morvane::db::Field *f = row()->findField(field))
        f->setValue(value);
}

// Copies the name belonging to the editor's id into the row's name field, so that both stay in
// step. A null id, an editor without a list or a list that is not open writes null, which is why
// the lists must be opened before this is called.
void TfrmTaskEdit::setLookupName(TDBLookupComboBox *editor, const QString &nameField)
{
    // From the list, not the editor's text: the editors follow the row only while shown.
    const auto list = m_lists.constFind(editor);
    const QVariant id = row() ? row()->field(editor->DataField()).value() : QVariant();
    if (list == m_lists.cend() || !*list || id.isNull() || !(*list)->isActive()) {
        setRow(nameField, QVariant());
        return;
    }
    setRow(nameField, (*list)->lookup(u"id"_s, {id}, u"Name"_s));
}

// The result and its details can be edited only for a task in a final state, and then only by a
// user who may write.
void TfrmTaskEdit::enableResult(bool finalState)
{
    // Their rows, since a bound editor enables itself again with every read of its field.
    const bool on = canWrite() && finalState;
    m_resultRow->setEnabled(on);
    m_resultDetailsRow->setEnabled(on);
}

// Moves the row into the editors, and the order matters: lists are opened first, then defaults are
// put into a new row, then the unbound editors are filled, and only then do the handlers for type,
// process and step run, as they read what was set before them.
void TfrmTaskEdit::LoadEditors()
{
    DataSet &task = *row();
    // While this is true, choosing a sale also fills in its company. It turns false as soon as the
    // user works with the company editor.
    CompanyFromSale = true;
    m_nameLocked = false;
    dsMainEdit->setDataSet(&task);
    dmSales->RefreshLookups();
    if (dmMarketing)
        dmMarketing->OpenEventLookup();
    if (isVisible() && edtName->isEnabled())
        edtName->setFocus();
    JustFinished = false;

    // Opened ahead of the lookups below, because setLookupName() writes a null name when its list
    // is closed.
    for (DataSet *list : {dmTask->cdTaskState, dmTask->cdTaskPriority, dmTask->cdTaskType,
                          dmTask->cdTaskResult, dmTask->cdProcess})
        if (!list->isActive())
            dmTask->Open(*list);
    // A status link puts the new state into the row before the dialog opens: the task was
    // finished when the state its edit began with is final.
    const morvane::db::Field &state = task.field(u"TaskState_ID"_s);
    const QVariant stateBefore = task.state() == DataSetState::Edit ? state.oldValue() : state.value();
    // For example, an edit that began in state 2 (isFinish 0) and now holds state 5 (isFinish 1)
    // gives false here, and FinishEdit() can then report the task as just finished. An inserted
    // row has no earlier state, so its current one is used.
    WasFinished = !stateBefore.isNull() &&
                  dmTask->cdTaskState->lookup(u"id"_s, {stateBefore}, u"isFinish"_s).toInt() == 1;
    if (dmTask->cdTaskState->locate(u"id"_s, state.value()))
        enableResult(dmTask->cdTaskState->field(u"isFinish"_s).asInteger() == 1);
    else
        enableResult(false);

    const QDateTime current = now();
    QDateTime start, end;
    // A value already in the new row is kept; most defaults below apply only to a field that is
    // null.
    if (task.state() == DataSetState::Insert) {
        task.field(u"isTask"_s).setValue(1);
        task.field(u"isAppointment"_s).setValue(SchedulePageShown && SchedulePageShown() ? 1 : 0);
        if (task.field(u"Manager_ID"_s).isNull())
            task.field(u"Manager_ID"_s).setValue(CurrentUserId);
        // Called after the manager is settled, so that the name and department copied into the row
        // belong to the final choice.
        edtManagerChange();
        // The default is whichever priority the list puts first.
        if (task.field(u"Priority_id"_s).isNull() && !dmTask->cdTaskPriority->isEmpty()) {
            dmTask->cdTaskPriority->first();
            task.field(u"Priority_id"_s).setValue(dmTask->cdTaskPriority->field(u"id"_s).value());
            setLookupName(edtPriority_id, u"PriorityName"_s);
        }
        if (task.field(u"TaskState_ID"_s).isNull()) {
            if (dmTask->cdTaskState->locate(u"isStart"_s, 1)) {
                task.field(u"TaskState_ID"_s).setValue(dmTask->cdTaskState->field(u"id"_s).value());
                // Passing true treats the default state like a choice by the user, which also
                // resets the result and the completion time. For a preset state the call below
                // passes false and leaves those two as the caller filled them.
                edtTaskStateChange(true);
            }
        } else {
            edtTaskStateChange(false);
        }
        if (task.field(u"Type_id"_s).isNull() && !dmTask->cdTaskType->isEmpty())
            task.field(u"Type_id"_s).setValue(dmTask->cdTaskType->field(u"id"_s).value());
        start = task.field(u"StartDateTime"_s).isNull()
                    ? toMinute(current)
                    : toMinute(task.field(u"StartDateTime"_s).asDateTime());
        // Without an end of its own, a new task gets five hours: a start of 09:20 gives 14:20.
        end = task.field(u"EndDateTime"_s).isNull() ? start.addSecs(5 * 3600)
                                                    : toMinute(task.field(u"EndDateTime"_s).asDateTime());
        const QDateTime alarm = task.field(u"AlarmDateTime"_s).asDateTime();
        const QDateTime authorAlarm = task.field(u"AlarmAuthorDateTime"_s).asDateTime();
        // A new task starts with this reminder off. An alarm time already in the row only prefills
        // the date and time, which otherwise take the task's start.
        chbRemind->setChecked(false);
        edtRemindDate->setDate((alarm.isValid() ? alarm : start).date());
        edtRemindTime->setTime((alarm.isValid() ? alarm : start).time());
        edtRemindAuthorDate->setDate((authorAlarm.isValid() ? authorAlarm : end).date());
        edtRemindAuthorTime->setTime((authorAlarm.isValid() ? authorAlarm : end).time());
        // The author is reminded by default only of tasks given to somebody else, and only if the
        // shared setting asks for it.
        chbRemindAuthor->setChecked(SharedSettings.SetAuthorReminder &&
                                    task.field(u"Manager_ID"_s).asLargeInt() != CurrentUserId);
        if (task.field(u"DonePercent"_s).isNull())
            task.field(u"DonePercent"_s).setValue(0);
    } else {
        // Keeps the name of an existing task when edtProcessItemChange() would otherwise replace
        // it with the name of the step.
        m_nameLocked = true;
        start = toMinute(task.field(u"StartDateTime"_s).asDateTime());
        end = toMinute(task.field(u"EndDateTime"_s).asDateTime());
        const QDateTime alarm = task.field(u"AlarmDateTime"_s).asDateTime();
        const QDateTime authorAlarm = task.field(u"AlarmAuthorDateTime"_s).asDateTime();
        chbRemind->setChecked(alarm.isValid());
        edtRemindDate->setDate((alarm.isValid() ? alarm : start).date());
        edtRemindTime->setTime((alarm.isValid() ? alarm : start).time());
        chbRemindAuthor->setChecked(authorAlarm.isValid());
        edtRemindAuthorDate->setDate((authorAlarm.isValid() ? authorAlarm : end).date());
        edtRemindAuthorTime->setTime((authorAlarm.isValid() ? authorAlarm : end).time());
    }
    edtStartDate->setDate(start.date());
    edtStartTime->setTime(start.time());
    edtEndDate->setDate(end.date());
    edtEndTime->setTime(end.time());
    // Never in a task the user may only read.
    const bool datesFree = canWrite() && (task.state() == DataSetState::Insert || CurrentUserIsAdmin ||
                                          SharedSettings.UserCanChangeTaskDate ||
                                          task.field(u"RecordCreator_id"_s).asLargeInt() == CurrentUserId);
    for (QWidget *editor :
         std::initializer_list<QWidget *>{edtStartDate, edtStartTime, edtEndDate, edtEndTime})
        editor->setEnabled(datesFree);

    // The order counts here. TypeChange() may clear a result that does not fit the type, so the
    // result's name is looked up afterwards. edtProcessChange() reloads the steps, and
    // edtProcessItemChange() then searches among them.
    TypeChange();
    setLookupName(edtResult, u"ResultName"_s);
    reminderChanged();
    edtProcessChange();
    edtProcessItemChange();
    // Only workers are offered as the responsible person. The contact list belongs to dmMain, so
    // FinishEdit() switches the filter off again.
    dmMain->cdContactLookup->setFilter(u"IsWorker=1"_s);
    dmMain->cdContactLookup->setFiltered(true);
    const HoursAndMinutes real = MinutesToHoursText(task.field(u"RealWork"_s).asInteger());
    edtRealH->setValue(real.hours);
    edtRealM->setValue(real.minutes);
    AddInfoEditor->LoadFieldsOfDialog(edtName->isEnabled());
    if (!PresetAddInfoValues.isEmpty())
        AddInfoEditor->SetValues(PresetAddInfoValues);
    SetEditControlsEnabled(AddInfoEditor, edtName->isEnabled());
    // An unfinished task has no completion time, and formatting an invalid QDateTime gives an
    // empty text, so the label stays blank.
    lblCompleted->setText(task.field(u"CompletedDateTime"_s).asDateTime().toString(u"dd.MM.yyyy HH:mm"_s));
    lblStatusChangedName->setText(task.field(u"StatusChangedName"_s).asString());
    lblStatusChangedAt->setText(
        task.field(u"StatusChangedAt"_s).asDateTime().toString(u"dd.MM.yyyy HH:mm"_s));

    // The state was set outside the dialog, so the stamps and completion fields still have to be
    // written as if the user had picked it here. The flag is cleared first, so the next load does
    // not stamp the row again.
    if (StateChangedFromSection) {
        StateChangedFromSection = false;
        edtTaskStateChange(true);
        if (edtResult->isVisible() && edtResult->isEnabled())
            edtResult->setFocus();
    }
    // Last, after the editors above were enabled: a step's task keeps the step's type.
    AddInfoEditor->SetSubjectTypeEnabled(edtName->isEnabled() && task.field(u"ProcessItem_id"_s).isNull());
}

// Copies the manager's name and department into the row. If the contact is not found or the list
// has no such column, the department already in the row stays.
void TfrmTaskEdit::edtManagerChange()
{
    setLookupName(edtManager, u"ResponsibleName"_s);
    DataSet *contacts = dmMain->cdContactLookup;
    const QVariant manager = row()->field(u"Manager_ID"_s).value();
    if (editing() && contacts->locate(u"id"_s, manager) && contacts->findField(u"DepartmentName"_s))
        setRow(u"DepartmentName"_s, contacts->field(u"DepartmentName"_s).value());
}

// Copies the state's name, colour and flags into the row and stamps who changed it and when. The
// copied isFinish matters later, as CheckAndStore() reads the row's flag and not the list. With
// byUser set, the completion fields follow the state too.
void TfrmTaskEdit::edtTaskStateChange(bool byUser)
{
    DataSet &task = *row();
    DataSet &states = *dmTask->cdTaskState;
    const bool found = states.locate(u"id"_s, task.field(u"TaskState_ID"_s).value());
    const bool finalState = found && states.field(u"isFinish"_s).asInteger() == 1;
    if (editing()) {
        setRow(u"StateName"_s, found ? states.field(u"Name"_s).value() : QVariant());
        for (const QString &name : {u"Color"_s, u"isStart"_s, u"isFinish"_s})
            setRow(name, found ? states.field(name).value() : QVariant());
        setRow(u"StatusChangedName"_s, CurrentUserName);
        setRow(u"StatusChangedBy_id"_s, CurrentUserId);
        setRow(u"StatusChangedAt"_s, now());
        lblStatusChangedName->setText(CurrentUserName);
        lblStatusChangedAt->setText(now().toString(u"dd.MM.yyyy HH:mm"_s));
    }
    // Outside the test for editing, so that the result editors also get the right status for a row
    // that is only viewed.
    enableResult(finalState);
    if (byUser && editing()) {
        // A final state means completed now and 100 percent. Any other state drops the result and
        // completion time but leaves DonePercent as it is.
        if (finalState) {
            setRow(u"CompletedDateTime"_s, now());
            setRow(u"DonePercent"_s, 100);
        } else {
            setRow(u"Result_id"_s, QVariant());
            setRow(u"ResultName"_s, QVariant());
            setRow(u"CompletedDateTime"_s, QVariant());
        }
        lblCompleted->setText(
            task.field(u"CompletedDateTime"_s).asDateTime().toString(u"dd.MM.yyyy HH:mm"_s));
    }
}

// Renews the type's name in the row, then the results that fit the type. With a null type the
// result list is left as it was.
void TfrmTaskEdit::TypeChange()
{
    DataSet &task = *row();
    const QVariant type = task.field(u"Type_id"_s).value();
    const bool found = dmTask->cdTaskType->locate(u"id"_s, type);
    setRow(u"TypeName"_s, found ? dmTask->cdTaskType->field(u"Name"_s).value() : QVariant());
    if (!type.isNull())
        FilterTaskResults();
}

// Decides which results the task may have. Without a step the type alone counts; if links lead
// away from the step, only results named by those links and belonging to the type are offered. A
// result already chosen that is no longer offered is cleared together with its name.
void TfrmTaskEdit::FilterTaskResults()
{
    DataSet &task = *row();
    StepHasNoLinks = false;
    // Closed first, because the connection and the SQL are both replaced before it is opened
    // again.
    qrTRes->close();
    qrTRes->setConnection(m_connection ? m_connection : &dmConnection->ADOConnection());
    // Both ids are the row's own integer columns.
    const QVariant typeValue = task.field(u"Type_id"_s).value();
    const QVariant stepValue = task.field(u"ProcessItem_id"_s).value();
    // The id goes through toLongLong() and back to text, so only a number can end up in the SQL. A
    // null id becomes an empty text, which leaves the type condition out: type 7 gives WHERE
    // (TaskType_id = 7), no type gives no condition.
    const QString type = typeValue.isNull() ? QString() : QString::number(typeValue.toLongLong());
    const QString typeFilter = type.isEmpty() ? QString() : u"WHERE (TaskType_id = "_s + type + u')';
    QString sql = u"SELECT xr_TaskResult.id, xr_TaskResult.Name FROM xr_TaskResult "_s + typeFilter +
                  u" ORDER BY xr_TaskResult.name "_s;
    if (!stepValue.isNull()) {
        const QString step = QString::number(stepValue.toLongLong());
        // Counts the links that start at this step. The answer picks the query and is also needed
        // by CheckAndStore().
        const qint64 links =
            qrTRes->connection()
                ->scalar(u"Select count(id) as cnt, -1 as id, '' as name from xr_ProcessItemLink WHERE "
                         u"StartItem_id = "_s +
                         step)
                .toLongLong();
        if (links != 0) {
            sql =
                u"SELECT xr_TaskResult.id, xr_TaskResult.Name FROM xr_TaskResult WHERE ((xr_TaskResult.id IN "
                u"(SELECT TaskResult_id FROM xr_ProcessItemLink WHERE StartItem_id = "_s +
                step + u")) OR NOT EXISTS (SELECT id FROM xr_ProcessItemLink WHERE StartItem_id = "_s + step +
                u"))"_s + (type.isEmpty() ? QString() : u" AND (TaskType_id = "_s + type + u')') +
                u" ORDER BY xr_TaskResult.name "_s;
        } else {
            // With no links no result can lead on from this step, so CheckAndStore() does not ask
            // about a missing one. The query by type alone stays in use.
            StepHasNoLinks = true;
        }
    }
    qrTRes->setSql(sql);
    qrTRes->open();
    QStringList ids;
    const auto *key = qrTRes->findField(u"id"_s);
    for (int r = 0; key && r < qrTRes->rowCount(); ++r)
        ids << u"id="_s + QString::number(qrTRes->valueAt(r, key->index()).toLongLong());
    // Puts the same choice on the shared result list: ids 4 and 9 give "id=4 or id=9". With
    // nothing to offer the filter becomes "id = -1" and not an empty text, which would set no
    // condition at all.
    dmTask->cdTaskResult->setFilter(ids.isEmpty() ? u"id = -1"_s : ids.join(u" or "_s));
    dmTask->cdTaskResult->setFiltered(true);
    const QVariant result = task.field(u"Result_id"_s).value();
    // Runs after the query is open, as the result is checked against the rows just fetched.
    if (!result.isNull() && !isIdIn(*qrTRes, result)) {
        setRow(u"Result_id"_s, QVariant());
        setRow(u"ResultName"_s, QVariant());
    }
}

// Reloads the steps for the row's process and clears a step that does not belong to it. For a row
// without a process that is not being edited, the loaded steps stay as they are.
void TfrmTaskEdit::LoadProcessItems()
{
    if (m_destroying)
        return;
    DataSet &task = *row();
    DataSet &steps = *dmTask->cdProcessItem;
    const QVariant process = task.field(u"Process_id"_s).value();
    if (process.isNull()) {
        if (!editing())
            return;
        // With no process, the steps are reopened with -1 as the process id, and the row's step
        // and its name are emptied.
        steps.close();
        steps.setParam(u"Process_id"_s, -1);
        dmTask->Open(steps);
        setRow(u"ProcessItem_id"_s, QVariant());
        setRow(u"ProcessItemName"_s, QVariant());
        return;
    }
    // The process is a query parameter, so the dataset is closed and opened again to fetch the
    // steps of the new one.
    steps.close();
    steps.setParam(u"Process_id"_s, process);
    dmTask->Open(steps);
    const QVariant step = task.field(u"ProcessItem_id"_s).value();
    if (!step.isNull() && !isIdIn(steps, step)) {
        setRow(u"ProcessItem_id"_s, QVariant());
        setRow(u"ProcessItemName"_s, QVariant());
    }
}

// Takes the company from the chosen sale as long as the user has not worked with the company
// editor. When the sale is emptied or not found, the company is emptied with it.
void TfrmTaskEdit::edtSaleChange()
{
    setLookupName(edtSale, u"SaleName"_s);
    if (!CompanyFromSale || !editing())
        return;
    DataSet &sales = *dmSales->cdSaleLookup;
    if (sales.locate(u"id"_s, row()->field(u"Sale_id"_s).value())) {
        setRow(u"Company_id"_s, sales.field(u"Company_id"_s).value());
        setRow(u"CompanyName"_s,
               sales.findField(u"CompanyName"_s) ? sales.field(u"CompanyName"_s).value() : QVariant());
    } else {
        setRow(u"Company_id"_s, QVariant());
        setRow(u"CompanyName"_s, QVariant());
    }
}

// Only reloads the steps. What depends on the chosen step itself is handled by
// edtProcessItemChange().
void TfrmTaskEdit::edtProcessChange()
{
    setLookupName(edtProcess_id, u"ProcessName"_s);
    LoadProcessItems();
}

// A process step fixes the task's type and, for a new task, its name. The type editor is therefore
// locked while a step is set and released when the step is emptied.
void TfrmTaskEdit::edtProcessItemChange()
{
    UpdateDurationHint();
    setLookupName(edtProcessItem_id, u"ProcessItemName"_s);
    DataSet &task = *row();
    const QVariant step = task.field(u"ProcessItem_id"_s).value();
    if (!step.isNull() && dmTask->cdProcessItem->locate(u"id"_s, step)) {
        setRow(u"Type_id"_s, dmTask->cdProcessItem->field(u"TaskType_id"_s).value());
        // Needed after Type_id is written, so that the type's name and the permitted results match
        // the step's type.
        TypeChange();
        if (!m_nameLocked)
            setRow(u"Name"_s, dmTask->cdProcessItem->field(u"Name"_s).value());
    }
    // The type may just have changed, and the additional fields depend on it, so they are loaded
    // again before the type editor is locked or released.
    AddInfoEditor->LoadFieldsOfDialog(edtName->isEnabled());
    AddInfoEditor->SetSubjectTypeEnabled(edtName->isEnabled() && step.isNull());
}

QDateTime TfrmTaskEdit::startTime() const
{
    return at(edtStartDate->date(), edtStartTime->time());
}

QDateTime TfrmTaskEdit::endTime() const
{
    return at(edtEndDate->date(), edtEndTime->time());
}

// The recommended time of the current step in minutes. No step, a closed list or an unknown id
// gives 0, which UpdateDurationHint() takes as no recommendation. The search moves the current row
// of the step list.
int TfrmTaskEdit::stepDuration() const
{
    DataSet &steps = *dmTask->cdProcessItem;
    const QVariant step = row() ? row()->field(u"ProcessItem_id"_s).value() : QVariant();
    if (step.isNull() || !steps.isActive() || !steps.locate(u"id"_s, step))
        return 0;
    return steps.field(u"duration"_s).asInteger();
}

// Returns early when nothing changes, because the hint is updated with each change of a date or
// time and would otherwise resize the dialog each time.
void TfrmTaskEdit::setDurationPanel(bool shown)
{
    if (shown == m_panelShown)
        return;
    m_panelShown = shown;
    pnlDateChange->setVisible(shown);
    // The panel's line on top of the height the editors need.
    const int base = std::max(475, minimumSizeHint().height());
    resize(width(), shown ? base + 25 : base);
}

// Shows the planned time between start and end, and offers the correction panel when a step's
// duration leads to another end.
void TfrmTaskEdit::UpdateDurationHint()
{
    if (!row())
        return;
    // Whole minutes from the start (no milliseconds) to the end (one millisecond on).
    const qint64 planned = startTime().msecsTo(endTime().addMSecs(1)) / 60000;
    // From 09:00 to 10:30 is 5,400,001 milliseconds with the extra one, which the whole division
    // turns into 90 minutes.
    lblWorkedTime->setText(MinutesToHoursText(int(planned)).text);
    const int duration = stepDuration();
    // With a start of 09:00 and a duration of 120, an end of 11:00 hides the panel and an end of
    // 12:00 shows it.
    const bool applies = duration > 0 && startTime().addSecs(qint64(duration) * 60) != endTime();
    setDurationPanel(applies);
    if (applies)
        lblDuration->setText(
            morvane::i18n::msgFormat(u"msgTaskExecutionRecommendedTime"_s, MinutesToDurationText(duration)));
}

// Moves the end to the start plus the step's duration. Date and time are both set because the end
// can fall on the next day: 23:00 plus 120 minutes is 01:00. The last call sees both new values,
// and the panel disappears.
void TfrmTaskEdit::CorrectEndToDuration()
{
    const QDateTime end = startTime().addSecs(qint64(stepDuration()) * 60);
    setRow(u"EndDateTime"_s, end);
    edtEndDate->setDate(end.date());
    edtEndTime->setTime(end.time());
    UpdateDurationHint();
}

// The date and time of a reminder can be edited only while its box is ticked and the user may
// write.
void TfrmTaskEdit::reminderChanged()
{
    const bool own = chbRemind->isChecked() && canWrite();
    const bool author = chbRemindAuthor->isChecked() && canWrite();
    edtRemindDate->setEnabled(own);
    edtRemindTime->setEnabled(own);
    edtRemindAuthorDate->setEnabled(author);
    edtRemindAuthorTime->setEnabled(author);
}

// Writes the unbound editors to the row and checks the whole. ChecksPassed starts as false and
// becomes true only at the end, so each early return refuses the OK. Values written before a
// failed check stay in the row, and the next OK writes them again from the editors.
void TfrmTaskEdit::CheckAndStore()
{
    DataSet &task = *row();
    ChecksPassed = false;
    // 2 hours and 15 minutes are stored as 135. This comes before the timer is handled below,
    // which adds to the stored value.
    setRow(u"RealWork"_s, edtRealH->value() * 60 + edtRealM->value());
    // A process without a step is refused.
    if (!task.field(u"Process_id"_s).isNull() && task.field(u"ProcessItem_id"_s).isNull()) {
        warn(u"msgTaskNeedSelectProcess"_s);
        return;
    }
    setRow(u"EndDateTime"_s, endTime());
    setRow(u"StartDateTime"_s, startTime());
    setRow(u"AlarmDateTime"_s,
           chbRemind->isChecked() ? QVariant(at(edtRemindDate->date(), edtRemindTime->time())) : QVariant());
    setRow(u"AlarmAuthorDateTime"_s, chbRemindAuthor->isChecked() ? QVariant(at(edtRemindAuthorDate->date(),
                                                                                edtRemindAuthorTime->time()))
                                                                  : QVariant());
    // At least one of the two flags must be set.
    if (task.field(u"isTask"_s).asInteger() == 0 && task.field(u"isAppointment"_s).asInteger() == 0) {
        warn(u"msgTaskNeedToDisplayTask"_s);
        return;
    }
    // An end equal to the start is accepted; only an earlier one is refused.
    if (endTime() < startTime()) {
        warn(u"msgTaskBeginDateMustBeLessThenEndDate"_s);
        FocusIfPossible(edtStartDate);
        return;
    }
    // Only dates are compared, so a time earlier today still passes. Administrators skip this
    // check, as do all users when the shared setting permits tasks in the past.
    if (!CurrentUserIsAdmin && !SharedSettings.UserCanCreateTaskInPast) {
        const QDate today = now().date();
        if (edtStartDate->date() < today) {
            warn(u"msgTaskBeginDateMustBeTodayOrGreater"_s);
            return;
        }
        if (edtEndDate->date() < today) {
            warn(u"msgTaskEndDateMustBeTodayOrGreater"_s);
            return;
        }
    }
    if (task.field(u"isFinish"_s).asInteger() == 1) {
        // A running timer stops with its whole minutes counted, as switching it off counts them.
        const QDateTime started = task.field(u"StartCounter"_s).asDateTime();
        // With 135 minutes stored, a timer started at 10:00:00 and a time of 10:07:50, the 470
        // seconds count as 7 minutes and RealWork becomes 142. Clearing StartCounter afterwards
        // marks the timer as stopped.
        if (started.isValid() && started < now())
            setRow(u"RealWork"_s, task.field(u"RealWork"_s).asInteger() + int(started.secsTo(now()) / 60));
        setRow(u"StartCounter"_s, QVariant());
    } else {
        // A task that is not in a final state keeps neither a result nor a completion time,
        // whatever the row held before.
        setRow(u"Result_id"_s, QVariant());
        setRow(u"CompletedDateTime"_s, QVariant());
        setRow(u"ResultName"_s, QVariant());
    }
    // The question below is left for one case: the result can be edited, the task belongs to a
    // step that has links, and no result is chosen. Anything else passes here.
    if (!edtResult->isEnabled() || task.field(u"ProcessItem_id"_s).isNull() ||
        !task.field(u"Result_id"_s).isNull() || StepHasNoLinks) {
        ChecksPassed = true;
        return;
    }
    const int answer = MessageDlgEx(
        morvane::i18n::msgFormat(u"msgProcessWillbeStoped"_s, task.field(u"ProcessName"_s).asString()),
        mtConfirmation, {mbYes, mbNo}, 0, mbYes);
    // Only No lets the OK go on. Yes, the default button, leaves the dialog open.
    ChecksPassed = answer == mrNo;
}

// The focus is moved and events are processed before the checks, since CheckAndStore() reads the
// row and would miss a value still waiting in an editor.
void TfrmTaskEdit::btnOKClick()
{
    if (isVisible()) {
        btnOK->setFocus();
        QApplication::processEvents(); // the focused editor hands its value to the row
    }
    CheckAndStore();
    if (!ChecksPassed)
        return;
    TfrmEditTemplate::btnOKClick();
    // While Cancel is disabled, done() refuses to close with anything but OK. That restriction
    // ends once an OK has gone through.
    btnCancel->setEnabled(true);
}

// QDialog sends Escape and the window's close button through done() too, so testing here covers
// those ways out as well as the Cancel button.
void TfrmTaskEdit::done(int result)
{
    if (result != mrOk && !btnCancel->isEnabled())
        return; // a task that must be finished by OK
    TfrmEditTemplate::done(result);
}

// Compares the state at the end with WasFinished from loading, so a task that was already finished
// is not reported again. The row is detached from the editors, and the filters on the two shared
// lists are switched off for other users of those lists.
void TfrmTaskEdit::FinishEdit()
{
    DataSet *task = row();
    if (task && dmTask->cdTaskState->locate(u"id"_s, task->field(u"TaskState_ID"_s).value()) &&
        dmTask->cdTaskState->field(u"isFinish"_s).asInteger() == 1 && !WasFinished)
        JustFinished = true;
    dmTask->cdTaskResult->setFiltered(false);
    dsMainEdit->setDataSet(nullptr);
    dmMain->cdContactLookup->setFiltered(false);
}

void TfrmTaskEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    LoadEditors();
}

// The reverse of FormShow(): the row and filters are released before the template closes the form.
void TfrmTaskEdit::FormClose()
{
    FinishEdit();
    TfrmEditTemplate::FormClose();
}

// The picker receives the row and the names of its id and name fields. After a positive return the
// handler reads the id from the row, as it does after a choice in the combo. The number is the one
// the dictionary is registered under.
void TfrmTaskEdit::PickState()
{
    if (PickDictionaryRecord(23, row(), u"TaskState_ID"_s, u"StateName"_s, true, false, true, 0) > 0)
        edtTaskStateChange(true);
}

void TfrmTaskEdit::PickManager()
{
    if (PickDictionaryRecord(14, row(), u"Manager_ID"_s, u"ResponsibleName"_s, true, false, true, 0) > 0)
        edtManagerChange();
}

// Filtering again drops a picked result that the task's type or step does not permit.
void TfrmTaskEdit::PickResult()
{
    if (PickDictionaryRecord(19, row(), u"Result_ID"_s, u"ResultName"_s, true, false, true, 0) > 0)
        FilterTaskResults();
}

// After a pick the name is taken once more from the priority list, provided the id is found there.
void TfrmTaskEdit::PickPriority()
{
    if (PickDictionaryRecord(27, row(), u"Priority_ID"_s, u"PriorityName"_s, true, false, true, 0) > 0 &&
        dmTask->cdTaskPriority->locate(u"id"_s, row()->field(u"Priority_id"_s).value()))
        setRow(u"PriorityName"_s, dmTask->cdTaskPriority->field(u"Name"_s).value());
}

// Gentler than edtSaleChange(): a sale without a company leaves the company in the row alone
// instead of emptying it.
void TfrmTaskEdit::PickSale()
{
    if (PickDictionaryRecord(24, row(), u"Sale_ID"_s, u"SaleName"_s, true, false, true, 0) <= 0 ||
        !CompanyFromSale)
        return;
    DataSet &sales = *dmSales->cdSaleLookup;
    if (!sales.locate(u"id"_s, row()->field(u"Sale_id"_s).value()))
        return;
    if (!sales.field(u"Company_id"_s).isNull())
        setRow(u"Company_id"_s, sales.field(u"Company_id"_s).value());
    if (sales.findField(u"CompanyName"_s) && !sales.field(u"CompanyName"_s).isNull())
        setRow(u"CompanyName"_s, sales.field(u"CompanyName"_s).value());
}

// Any return other than -1 counts as the user's own choice of company, so later sales no longer
// replace it.
void TfrmTaskEdit::PickCompany()
{
    if (PickDictionaryRecord(1, row(), u"company_id"_s, u"CompanyName"_s, true, false, true, 0) != -1)
        CompanyFromSale = false;
}

void TfrmTaskEdit::PickMarketingEvent()
{
    PickDictionaryRecord(55, row(), u"MarketingEvent_id"_s, u"MarketingEventName"_s, true, false, true, 0);
}

bool TfrmTaskEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // If Cancel is disabled the click has no effect, but the key is still consumed, so Escape
        // does nothing in that case.
        if (key->key() == Qt::Key_Escape && (watched == edtName || watched == edtResultDetails)) {
            btnCancel->click();
            return true;
        }
        auto *lookup = qobject_cast<TDBLookupComboBox *>(watched);
        // Delete empties a lookup, except for the state. Emptying the process, the step or the
        // sale also runs its handler, since other fields depend on it.
        if (lookup && lookup != edtTaskState && key->key() == Qt::Key_Delete && editing()) {
            setRow(lookup->DataField(), QVariant());
            if (lookup == edtProcess_id)
                edtProcessChange();
            else if (lookup == edtProcessItem_id)
                edtProcessItemChange();
            else if (lookup == edtSale)
                edtSaleChange();
            return true;
        }
        if (watched == edtCompany)
            CompanyFromSale = false; // typing in the company editor
    } else if (event->type() == QEvent::MouseButtonPress && watched == edtCompany) {
        CompanyFromSale = false; // clicking into the company editor
    }
    return TfrmEditTemplate::eventFilter(watched, event);
}

// Sets the captions from their keys, so running it again after a change of language renews them.
// The text of lblDuration is built in UpdateDurationHint() instead, as it contains a duration.
void TfrmTaskEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"Task"_s));
    for (const Label &l : m_labels)
        l.label->setText(msg(QString::fromLatin1(l.key)));
    chbShowInShedule->setText(msg(u"eShowInShedule"_s));
    chbRemind->setText(msg(u"eRemindToResponsible:"_s));
    chbRemindAuthor->setText(msg(u"eRemindToAuthor:"_s));
    lblCorrect->setText(msg(u"eClickHereToCorrect"_s));
}
