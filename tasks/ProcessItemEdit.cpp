/*
 * Edits one step or one link of a business process, and turns a step row into its chart caption.
 * The editors work on the current row of dsMainEdit, but the two time values pass through
 * ShowMinutesAsUnit when the step dialog shows and through StoreMinutesFromUnit when a number or
 * unit changes or OK is pressed. Lookup texts are also copied into the row's name fields, which is
 * where the caption reads them. The handlers here write only while the data set is in Edit or
 * Insert state, and m_showing holds them back while the dialog fills itself.
 */
#include "ProcessItemEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "ServiceRoutines.h"
#include "TaskDataModule.h"
#include "Translator.h"
#include "WebButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// Minutes in one minute, hour, day, week and month. The position is also the index in the unit
// list, so both must keep the same order. A month is a twelfth of 365 days: 365 * 1440 / 12 =
// 43800.
constexpr std::array<int, 5> unitFactors = {1, 60, 1440, 10080, 43800};

// A null data set counts as not editing, so callers can pass dsMainEdit->dataSet() unchecked.
bool editing(const morvane::db::DataSet *ds)
{
    return ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
}

// Spaces around the number are allowed and so is a minus sign; an empty text, "1.5" or a value too
// large for an int is refused.
bool isInteger(const QString &text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

// The box must be made editable here, because a QComboBox has a lineEdit() only then and the
// constructor connects to it.
void fillNumberList(QComboBox *number)
{
    number->setEditable(true);
    number->addItems({u"1"_s, u"2"_s, u"3"_s, u"5"_s, u"10"_s, u"15"_s, u"20"_s, u"30"_s});
}

// A field the data set does not have reads as an empty text, the same as a null one, so the
// caption leaves it out instead of failing.
QString fieldText(const morvane::db::DataSet &ds, const QString &name)
{
    const morvane::db::Field *f = ds.findField(name);
    return f ? f->value().toString() : QString();
}

} // namespace

// Tries the units from month down to hour and takes the first that divides without a remainder.
// 120 shows as 2 hours and 20160 as 2 weeks, while 90 is no whole number of hours and stays 90
// minutes.
void ShowMinutesAsUnit(QComboBox *number, QComboBox *unit, int minutes)
{
    int index = 0;
    // Zero is divisible by every factor and would come out as 0 months, so it skips the search and
    // keeps the minutes.
    if (minutes != 0) {
        for (int i = int(unitFactors.size()) - 1; i > 0; --i) {
            if (minutes % unitFactors[size_t(i)] == 0) {
                index = i;
                break;
            }
        }
    }
    // Both boxes stay silent while they are filled, so that showing a value does not set off the
    // handlers that store one.
    const QSignalBlocker numberBlock(number);
    const QSignalBlocker unitBlock(unit);
    number->setEditText(QString::number(minutes / unitFactors[size_t(index)]));
    unit->setCurrentIndex(index);
}

// Multiplies the number by the factor of the chosen unit: 3 with the unit at index 2 (days) gives
// 3 * 1440 = 4320 minutes.
bool StoreMinutesFromUnit(QComboBox *number, QComboBox *unit, morvane::db::Field &field)
{
    const QString text = number->currentText();
    if (!isInteger(text)) {
        MessageDlgEx(morvane::i18n::msgFormat(u"msgInvalidNumber"_s, text), mtWarning, {mbOK}, 0, mbOK);
        return false;
    }
    // A unit box with nothing selected has index -1, which the bound turns into 0, so the number
    // is then taken as minutes.
    const int index = qBound(0, unit->currentIndex(), int(unitFactors.size()) - 1);
    field.setValue(text.trimmed().toInt() * unitFactors[size_t(index)]);
    return true;
}

// Builds the caption line by line: type and name, then the responsible person, then the duration
// in brackets with the delay added inside them when it is not 0. The sale state and stages follow
// only where they are filled in. It reads the joined name fields and not the ids, so those names
// must be up to date.
QString BuildProcessItemCaption(const morvane::db::DataSet &step)
{
    QString caption = fieldText(step, u"TaskTypeName"_s) + u": "_s + fieldText(step, u"Name"_s) + u"\r\n"_s;
    caption += msg(u"Resp."_s) + u": "_s + fieldText(step, u"ResponsibleName"_s) + u"\n\r"_s;
    caption += u"("_s + MinutesToDurationText(step.field(u"duration"_s).value().toInt());
    const int delay = step.field(u"TaskDelay"_s).value().toInt();
    if (delay != 0)
        caption += u" "_s + msg(u"msgin(hour)"_s) + u" "_s + MinutesToDurationText(delay);
    caption += u")"_s;
    const std::array<std::pair<QString, QString>, 3> marks = {{
        {u"SaleStateName"_s, u"Change opportuity state to"_s},
        {u"SaleStageName"_s, u"Start stage"_s},
        {u"StopStageName"_s, u"End stage"_s},
    }};
    // The extra line break before the marks is added only if at least one of them has a value; a
    // step without any ends at the closing bracket.
    bool any = false;
    for (const auto &[name, key] : marks)
        any = any || !fieldText(step, name).isEmpty();
    if (!any)
        return caption;
    caption += u"\n\r"_s;
    for (const auto &[name, key] : marks) {
        const QString value = fieldText(step, name);
        if (!value.isEmpty())
            caption += msg(key) + u" \""_s + value + u"\"\n\r"_s;
    }
    return caption;
}

TfrmProcessItemEdit::TfrmProcessItemEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmProcessItemEdit"_s);
    auto *outer = new QVBoxLayout(pnlControls);
    outer->setContentsMargins(0, 0, 0, 0);
    pnlTypeLocked = new QLabel(pnlControls);
    pnlTypeLocked->setObjectName(u"pnlTypeLocked"_s);
    pnlTypeLocked->setWordWrap(true);
    pnlTypeLocked->setFrameShape(QFrame::StyledPanel);
    pnlTypeLocked->hide();
    outer->addWidget(pnlTypeLocked);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);

    edtName = BoundEditor<TDBTextEdit>("edtName", "Name");
    lcbResponsible = BoundEditor<TDBLookupComboBox>("lcbResponsible", "responsible_id");
    lcbTaskType = BoundEditor<TDBLookupComboBox>("lcbTaskType", "TaskType_id");
    lcbSaleState = BoundEditor<TDBLookupComboBox>("lcbSaleState", "SaleState_id");
    lcbStartStage = BoundEditor<TDBLookupComboBox>("lcbStartStage", "SaleStage_id");
    lcbFinishStage = BoundEditor<TDBLookupComboBox>("lcbFinishStage", "StopStage_id");
    if (dmMain)
        lcbResponsible->SetListSource(dmMain->cdContactLookup, u"id"_s, u"Name"_s);
    if (dmTask)
        lcbTaskType->SetListSource(dmTask->cdTaskType, u"ID"_s, u"Name"_s);
    if (dmSales) {
        lcbSaleState->SetListSource(dmSales->cdSaleState, u"id"_s, u"Name"_s);
        lcbStartStage->SetListSource(dmSales->cdSaleStage, u"id"_s, u"TypeStageName"_s);
        lcbFinishStage->SetListSource(dmSales->cdSaleStage, u"id"_s, u"TypeStageName"_s);
    }
    // The joined names follow the lookups, so the caption shows them before the list is read again.
    const std::pair<TDBLookupComboBox *, QString> names[] = {{lcbResponsible, u"ResponsibleName"_s},
                                                             {lcbTaskType, u"TaskTypeName"_s},
                                                             {lcbSaleState, u"SaleStateName"_s},
                                                             {lcbStartStage, u"SaleStageName"_s},
                                                             {lcbFinishStage, u"StopStageName"_s}};
    for (const auto &[lookup, field] : names) {
        connect(lookup, &QComboBox::currentTextChanged, this, [this, field](const QString &text) {
            // The data set is asked for at each change and not captured, as the dialog may be
            // given another one after it is built.
            morvane::db::DataSet *ds = dsMainEdit->dataSet();
            // Texts that change while the dialog is being shown are not edits and must not reach
            // the row. The comparison avoids writing a value the field already holds, and an
            // emptied lookup stores null, not an empty text.
            if (editing(ds) && !m_showing && ds->field(field).value().toString() != text)
                ds->field(field).setValue(text.isEmpty() ? QVariant() : QVariant(text));
        });
    }

    auto makeNumber = [this](const char *name) {
        auto *box = new QComboBox(pnlControls);
        box->setObjectName(QString::fromLatin1(name));
        fillNumberList(box);
        return box;
    };
    auto makeUnit = [this](const char *name) {
        auto *box = new QComboBox(pnlControls);
        box->setObjectName(QString::fromLatin1(name));
        // Five empty entries, one for each factor; Retranslate puts the words in, so a change of
        // language keeps the selected index.
        box->addItems({QString(), QString(), QString(), QString(), QString()});
        return box;
    };
    cbInTime = makeNumber("cbInTime");
    cbInTimeUnit = makeUnit("cbInTimeUnit");
    cbDoAfter = makeNumber("cbDoAfter");
    cbDoAfterUnit = makeUnit("cbDoAfterUnit");
    const std::tuple<QComboBox *, QComboBox *, const char *> numbers[] = {
        {cbInTime, cbInTimeUnit, "duration"}, {cbDoAfter, cbDoAfterUnit, "TaskDelay"}};
    // A typed number is stored when its editing finishes, one picked from the list when it is
    // activated. A change of unit stores the number again, since the same number now means other
    // minutes.
    for (const auto &[number, unit, field] : numbers) {
        connect(number->lineEdit(), &QLineEdit::editingFinished, this,
                [this, number, unit, field] { storeNumber(number, unit, field); });
        connect(number, &QComboBox::activated, this,
                [this, number, unit, field] { storeNumber(number, unit, field); });
        connect(unit, &QComboBox::activated, this,
                [this, number, unit, field] { storeNumber(number, unit, field); });
    }

    btnResponsible = PickerButton(pnlControls, u"btnResponsible"_s);
    btnTaskType = PickerButton(pnlControls, u"btnTaskType"_s);
    btnSaleState = PickerButton(pnlControls, u"btnSaleState"_s);
    btnStartStage = PickerButton(pnlControls, u"btnStartStage"_s);
    btnFinishStage = PickerButton(pnlControls, u"btnFinishStage"_s);
    const std::tuple<QToolButton *, int, TDBLookupComboBox *, QString, QString> pickers[] = {
        {btnResponsible, 14, lcbResponsible, u"Responsible_ID"_s, u"ResponsibleName"_s},
        {btnTaskType, 18, lcbTaskType, u"TaskType_id"_s, u"TaskTypeName"_s},
        {btnSaleState, 13, lcbSaleState, u"SaleState_id"_s, u"SaleStateName"_s},
        {btnStartStage, 12, lcbStartStage, u"SaleStage_id"_s, u"SaleStageName"_s},
        {btnFinishStage, 12, lcbFinishStage, u"StopStage_id"_s, u"StopStageName"_s}};
    for (const auto &[button, dictionary, lookup, idField, nameField] : pickers)
        connect(button, &QToolButton::clicked, this, [this, dictionary, lookup, idField, nameField] {
            pick(dictionary, lookup, idField, nameField);
        });
    // The task type is left out, so the Delete key does not clear it.
    for (TDBLookupComboBox *lookup : {lcbResponsible, lcbSaleState, lcbStartStage, lcbFinishStage})
        lookup->installEventFilter(this);

    QWidget *rows[] = {edtName,
                       EditorRow(pnlControls, {lcbResponsible, btnResponsible}),
                       EditorRow(pnlControls, {lcbTaskType, btnTaskType}),
                       EditorRow(pnlControls, {cbInTime, cbInTimeUnit}),
                       EditorRow(pnlControls, {cbDoAfter, cbDoAfterUnit}),
                       EditorRow(pnlControls, {lcbSaleState, btnSaleState}),
                       EditorRow(pnlControls, {lcbStartStage, btnStartStage}),
                       EditorRow(pnlControls, {lcbFinishStage, btnFinishStage})};
    // The row number ties each editor to its label, and Retranslate fills the labels by the same
    // number. A new row needs its place in rows, in m_labels and in the keys there.
    for (int row = 0; row < 8; ++row) {
        m_labels[row] = new QLabel(pnlControls);
        grid->addWidget(m_labels[row], row, 0);
        grid->addWidget(rows[row], row, 1);
    }
    m_labels[0]->setBuddy(edtName);
    FocusControl = edtName;
    // Connected to pressed, which comes before clicked, so a bad number is already restored when
    // the click leads to reject(), which would otherwise refuse to close.
    connect(btnCancel, &QAbstractButton::pressed, this, [this] { btnCancelClick(); });
    resize(537, 328);
    Retranslate();
}

void TfrmProcessItemEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // Without the unit boxes there is nothing to label yet.
    if (!cbDoAfterUnit)
        return;
    const char *keys[] = {"eName:",    "eResponsible:",          "eTaskType:",   "eInTime:",
                          "eDoAfter:", "eChangeProjectStateTo:", "eStartStage:", "eFinishStage:"};
    for (int i = 0; i < 8; ++i)
        m_labels[i]->setText(msg(QString::fromLatin1(keys[i])));
    const char *units[] = {"minutes", "hour(s)", "day(s)", "week(s)", "month(s)"};
    for (QComboBox *unit : {cbInTimeUnit, cbDoAfterUnit})
        for (int i = 0; i < 5; ++i)
            unit->setItemText(i, msg(QString::fromLatin1(units[i])));
    pnlTypeLocked->setText(msg(u"msgTypeLockedByLinks"_s));
}

// The choice is kept in m_typeEditable, so it can be made before the dialog is shown and FormShow
// can apply it again. The window is 34 pixels taller (362 against 328) while the explaining panel
// is visible.
void TfrmProcessItemEdit::SetTypeEditable(bool editable)
{
    m_typeEditable = editable;
    lcbTaskType->setEnabled(editable);
    btnTaskType->setEnabled(editable);
    pnlTypeLocked->setVisible(!editable);
    resize(width(), editable ? 328 : 362);
}

// Everything between the two changes of m_showing fills the editors from the row; the handlers of
// the lookups and numbers write nothing meanwhile.
void TfrmProcessItemEdit::FormShow()
{
    m_showing = true;
    TfrmEditTemplate::FormShow();
    if (dmMain) {
        // Only contacts marked as workers are offered. The list belongs to dmMain and not to this
        // dialog, so FormClose has to switch the filter off again.
        dmMain->cdContactLookup->setFilter(u"IsWorker=1"_s);
        dmMain->cdContactLookup->setFiltered(true);
    }
    if (morvane::db::DataSet *ds = dsMainEdit->dataSet()) {
        ShowMinutesAsUnit(cbInTime, cbInTimeUnit, ds->field(u"duration"_s).value().toInt());
        ShowMinutesAsUnit(cbDoAfter, cbDoAfterUnit, ds->field(u"TaskDelay"_s).value().toInt());
    }
    // The base show enables every editor; the type follows the step's links.
    SetTypeEditable(m_typeEditable);
    m_showing = false;
}

void TfrmProcessItemEdit::FormClose()
{
    TfrmEditTemplate::FormClose();
    if (dmMain)
        dmMain->cdContactLookup->setFiltered(false);
}

void TfrmProcessItemEdit::pick(int dictionary, TDBLookupComboBox *lookup, const QString &idField,
                               const QString &nameField)
{
    morvane::db::DataSet *ds = dsMainEdit->dataSet();
    // The picker button is ignored when the row is not being edited or its lookup is disabled, so
    // a locked type cannot be changed this way either.
    if (!editing(ds) || !lookup->isEnabled())
        return;
    PickDictionaryRecord(dictionary, ds, idField, nameField, true, false, true, 0);
}

bool TfrmProcessItemEdit::eventFilter(QObject *watched, QEvent *event)
{
    auto *lookup = qobject_cast<TDBLookupComboBox *>(watched);
    if (lookup && lookup != lcbTaskType && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        morvane::db::DataSet *ds = dsMainEdit->dataSet();
        // DataField() names the id field of the lookup, so one handler serves all the lookups that
        // have this filter.
        if (editing(ds) && lookup->isEnabled())
            ds->field(lookup->DataField()).setValue(QVariant());
        // The key is swallowed even when nothing was cleared, so that it does not go on to edit
        // the text of the lookup.
        return true;
    }
    return TfrmEditTemplate::eventFilter(watched, event);
}

void TfrmProcessItemEdit::storeNumber(QComboBox *number, QComboBox *unit, const char *field)
{
    morvane::db::DataSet *ds = dsMainEdit->dataSet();
    if (m_showing || !editing(ds))
        return;
    if (!StoreMinutesFromUnit(number, unit, ds->field(QString::fromLatin1(field))))
        return;
}

// Checks the texts on the screen and not the fields, which keep their last good values while a bad
// text stands in the box.
bool TfrmProcessItemEdit::numbersValid() const
{
    return isInteger(cbInTime->currentText()) && isInteger(cbDoAfter->currentText());
}

void TfrmProcessItemEdit::btnOKClick()
{
    if (!numbersValid()) {
        MessageDlgEx(msg(u"msgNeedValuesForFields"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    // Both values are stored once more, because a typed number may not have finished its editing
    // yet. The check above guarantees that neither call meets a bad number, and the base OK
    // handling comes last so that it finds the row complete.
    storeNumber(cbInTime, cbInTimeUnit, "duration");
    storeNumber(cbDoAfter, cbDoAfterUnit, "TaskDelay");
    TfrmEditTemplate::btnOKClick();
}

// Replaces only the text that is not an integer, using the minutes still in the field; a valid
// number is left as it stands. The closing itself is not done here.
void TfrmProcessItemEdit::btnCancelClick()
{
    // A bad number is put back from its field, so that the dialog can close.
    morvane::db::DataSet *ds = dsMainEdit->dataSet();
    if (!ds)
        return;
    if (!isInteger(cbInTime->currentText()))
        ShowMinutesAsUnit(cbInTime, cbInTimeUnit, ds->field(u"duration"_s).value().toInt());
    if (!isInteger(cbDoAfter->currentText()))
        ShowMinutesAsUnit(cbDoAfter, cbDoAfterUnit, ds->field(u"TaskDelay"_s).value().toInt());
}

// Also covers ways of closing that do not press the Cancel button, such as the Escape key, where
// no number has been restored first.
void TfrmProcessItemEdit::reject()
{
    if (!numbersValid()) {
        MessageDlgEx(msg(u"msgNeedValuesForFields"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    TfrmEditTemplate::reject();
}

TfrmProcessItemLinkEdit::TfrmProcessItemLinkEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmProcessItemLinkEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    lcbResult = BoundEditor<TDBLookupComboBox>("lcbResult", "TaskResult_id");
    if (dmTask) {
        // The link dialog binds itself to the link rows here, while the step dialog leaves its
        // data set to be given from outside.
        dsMainEdit->setDataSet(dmTask->cdProcessItemLink);
        lcbResult->SetListSource(dmTask->cdTaskResult, u"ID"_s, u"Name"_s);
    }
    connect(lcbResult, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        morvane::db::DataSet *ds = dsMainEdit->dataSet();
        // Keeps the joined result name in step with the chosen result, as the step dialog does for
        // its lookups; an equal text is not written again.
        if (editing(ds) && ds->field(u"TaskResultName"_s).value().toString() != text)
            ds->field(u"TaskResultName"_s).setValue(text.isEmpty() ? QVariant() : QVariant(text));
    });
    btnResult = PickerButton(pnlControls, u"btnResult"_s);
    connect(btnResult, &QToolButton::clicked, this, [this] {
        morvane::db::DataSet *ds = dsMainEdit->dataSet();
        if (editing(ds))
            PickDictionaryRecord(19, ds, u"TaskResult_ID"_s, u"TaskResultName"_s, true, false, true, 0);
    });
    m_label = new QLabel(pnlControls);
    m_label->setBuddy(lcbResult);
    grid->addWidget(m_label, 0, 0);
    grid->addWidget(EditorRow(pnlControls, {lcbResult, btnResult}), 0, 1);
    FocusControl = lcbResult;
    Retranslate();
}

void TfrmProcessItemLinkEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
}

void TfrmProcessItemLinkEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    if (m_label)
        m_label->setText(msg(u"eResult:"_s));
}
