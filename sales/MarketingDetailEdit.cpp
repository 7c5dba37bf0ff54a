/*
 * Implements three forms that each edit the current row of one campaign detail list: a stage, a
 * team member or a product. A choice in a combo, the picker button and the Delete key all act on
 * an id and the name shown beside it, so that the row stays readable before it is loaded again.
 * FormShow brings the lookup lists up to date. The stage form also puts a filter on the shared
 * template list, which FormClose has to lift, and it checks its date ranges before the base form's
 * OK handling runs.
 */
#include "MarketingDetailEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "MainDataModule.h"
#include "MarketingDataModule.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// Guards the writes made by the helpers below: a row that is merely being browsed, or a missing
// data set, is left alone.
bool editing(const DataSet *row)
{
    return row && (row->state() == DataSetState::Edit || row->state() == DataSetState::Insert);
}

// The lookup's text goes into the row's name field.
void copyName(DataSet *row, TDBLookupComboBox *editor, const QString &nameField)
{
    // The name field comes from a join, so it would keep the old text until the list is loaded
    // again. With no key selected the name becomes null, whatever text the combo shows.
    if (editing(row))
        row->field(nameField).setValue(editor->KeyValue().isNull() ? QVariant() : editor->currentText());
}

// Delete in a lookup clears its value; true when the key was taken.
bool clearedByDelete(QObject *watched, QEvent *event, DataSet *row,
                     std::initializer_list<std::pair<TDBLookupComboBox *, const char16_t *>> lookups)
{
    // The event type is tested first because the cast to QKeyEvent is valid only for a key event.
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Delete ||
        !editing(row))
        return false;
    for (const auto &[combo, name] : lookups) {
        // A disabled combo is passed over, so Delete cannot empty a field the form has locked.
        if (watched != combo || !combo->isEnabled())
            continue;
        // Id and name are cleared together; otherwise the old name would stay beside an empty id.
        row->field(combo->DataField()).clear();
        row->field(QString::fromUtf16(name)).clear();
        return true;
    }
    return false;
}

} // namespace

// Needs dmMarketing with its lists in place, since the form binds to them here. The lists
// themselves need not be open yet; FormShow sees to the templates.
TfrmEventStageInEvent::TfrmEventStageInEvent(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmEventStageInEvent"_s);
    dsMainEdit->setDataSet(dmMarketing->cdEventStageInEvent);
    auto *grid = new QGridLayout(pnlControls);
    edtEventStage = BoundEditor<TDBLookupComboBox>("edtEventStage", "EventStage_id");
    edtEventStage->SetListSource(dmMarketing->cdEventStage, u"id"_s, u"Name"_s);
    edtEventStage->installEventFilter(this);
    btnEventStage = PickerButton(pnlControls, u"btnEventStage"_s);
    edtDateBegin = BoundEditor<TDBDateEdit>("edtDateBegin", "DateBegin");
    edtDateEnd = BoundEditor<TDBDateEdit>("edtDateEnd", "DateEnd");
    edtActualDateBegin = BoundEditor<TDBDateEdit>("edtActualDateBegin", "ActualDateBegin");
    edtActualDateEnd = BoundEditor<TDBDateEdit>("edtActualDateEnd", "ActualDateEnd");
    m_stage = new QLabel(pnlControls);
    m_begin = new QLabel(pnlControls);
    m_end = new QLabel(pnlControls);
    m_actualBegin = new QLabel(pnlControls);
    m_actualEnd = new QLabel(pnlControls);
    grid->addWidget(m_stage, 0, 0);
    grid->addWidget(EditorRow(pnlControls, {edtEventStage, btnEventStage}), 0, 1);
    grid->addWidget(m_begin, 1, 0);
    grid->addWidget(edtDateBegin, 1, 1);
    grid->addWidget(m_end, 2, 0);
    grid->addWidget(edtDateEnd, 2, 1);
    grid->addWidget(m_actualBegin, 3, 0);
    grid->addWidget(edtActualDateBegin, 3, 1);
    grid->addWidget(m_actualEnd, 4, 0);
    grid->addWidget(edtActualDateEnd, 4, 1);
    // The activated signal comes from a choice by the user and not from a change made in code, so
    // loading a row into the form does not write to its name field.
    connect(edtEventStage, &QComboBox::activated, this, &TfrmEventStageInEvent::edtEventStageChange);
    // The picker is given both field names, as a record chosen there has to set the id and the
    // name just as the combo does.
    connect(btnEventStage, &QToolButton::clicked, this, [this] {
        PickDictionaryRecord(52, dsMainEdit->dataSet(), u"EventStage_id"_s, u"EventStageName"_s, true, false,
                             true, 0);
    });
    resize(380, 230);
    // Virtual calls in a constructor do not reach a derived class, and the qualified name makes
    // that plain. It fills the labels, which are created without text.
    TfrmEventStageInEvent::Retranslate();
}

void TfrmEventStageInEvent::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The title reuses the label's text without its last character, the colon. A translation of
    // this text must therefore end in exactly one such character.
    setWindowTitle(msg(u"eEventStage:"_s).chopped(1));
    m_stage->setText(msg(u"eEventStage:"_s));
    m_begin->setText(msg(u"eStartDate:"_s));
    m_end->setText(msg(u"eCloseDate:"_s));
    m_actualBegin->setText(msg(u"eActStartDate:"_s));
    m_actualEnd->setText(msg(u"eActCloseDate:"_s));
}

void TfrmEventStageInEvent::edtEventStageChange()
{
    copyName(dsMainEdit->dataSet(), edtEventStage, u"EventStageName"_s);
}

void TfrmEventStageInEvent::FormShow()
{
    TfrmEditTemplate::FormShow();
    DataSet &templates = *dmMarketing->cdEventStage;
    // Opened just when needed; a list that is already active is reused as it stands.
    if (!templates.isActive())
        dmMarketing->Open(templates);
    // Only the stages of the campaign's type; a campaign without one offers none.
    const DataSet *row = dsMainEdit->dataSet();
    qint64 type = row ? row->field(u"EventType_id"_s).value().toLongLong() : 0;
    const DataSet &events = *dmMarketing->cdMarketingEvent;
    // A newly inserted row has no joined type yet, so its EventType_id reads as 0. The type is
    // then taken from the current row of the campaign list, provided that list is open and not
    // empty.
    if (type == 0 && events.isActive() && !events.isEmpty())
        type = events.field(u"EventType_id"_s).value().toLongLong();
    templates.setFilter(u"EventType_id = "_s + QString::number(type));
    templates.setFiltered(true);
    // Set again now that the filter is on, because the constructor's call was made before it.
    edtEventStage->SetListSource(&templates, u"id"_s, u"Name"_s);
}

void TfrmEventStageInEvent::FormClose()
{
    TfrmEditTemplate::FormClose();
    // The template list is shared through the module, so a filter left behind would hide the
    // stages of other types from whoever uses the list next.
    dmMarketing->cdEventStage->setFiltered(false);
    dmMarketing->cdEventStage->setFilter(QString());
}

void TfrmEventStageInEvent::btnOKClick()
{
    // Moving the focus to the button takes it from the editor still being typed in, so that its
    // text can reach the row before the dates are compared.
    if (isVisible() && btnOK->isEnabled())
        btnOK->setFocus(Qt::OtherFocusReason);
    if (const DataSet *row = dsMainEdit->dataSet()) {
        const auto reversed = [row](const char16_t *from, const char16_t *to) {
            const QVariant begin = row->field(QString::fromUtf16(from)).value();
            const QVariant end = row->field(QString::fromUtf16(to)).value();
            // An empty date at either end passes, and so do equal dates, which make a stage of one
            // day. A begin on Tuesday with an end on Monday is refused.
            return !begin.isNull() && !end.isNull() && begin.toDateTime() > end.toDateTime();
        };
        // Returning here skips the base handler, so the row is not saved and the user can correct
        // the dates. Planned dates are checked first, and one message is shown at a time.
        if (reversed(u"DateBegin", u"DateEnd")) {
            MessageDlgEx(msg(u"msgNeedValidDateRange"_s), mtWarning, {mbOK}, 0, mbOK);
            return;
        }
        if (reversed(u"ActualDateBegin", u"ActualDateEnd")) {
            MessageDlgEx(msg(u"msgNeedValidActualDateRange"_s), mtWarning, {mbOK}, 0, mbOK);
            return;
        }
    }
    TfrmEditTemplate::btnOKClick();
}

bool TfrmEventStageInEvent::eventFilter(QObject *watched, QEvent *event)
{
    // The null test covers an event that arrives before the combo exists. Returning true consumes
    // the Delete key; other events go on to the base form.
    if (edtEventStage &&
        clearedByDelete(watched, event, dsMainEdit->dataSet(), {{edtEventStage, u"EventStageName"}}))
        return true;
    return TfrmEditTemplate::eventFilter(watched, event);
}

// The two lookups come from different modules: contacts from dmMain, roles from dmMarketing. Both
// modules must exist before the form is built.
TfrmEventTeamEdit::TfrmEventTeamEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmEventTeamEdit"_s);
    dsMainEdit->setDataSet(dmMarketing->cdEventTeam);
    auto *grid = new QGridLayout(pnlControls);
    edtPerson_id = BoundEditor<TDBLookupComboBox>("edtPerson_id", "Contact_id");
    edtPerson_id->SetListSource(dmMain->cdContactLookup, u"id"_s, u"Name"_s);
    btnPerson = PickerButton(pnlControls, u"btnPerson"_s);
    edtRole_id = BoundEditor<TDBLookupComboBox>("edtRole_id", "EventRole_id");
    edtRole_id->SetListSource(dmMarketing->cdEventRole, u"id"_s, u"Name"_s);
    btnRole = PickerButton(pnlControls, u"btnRole"_s);
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    for (TDBLookupComboBox *combo : {edtPerson_id, edtRole_id})
        combo->installEventFilter(this);
    m_person = new QLabel(pnlControls);
    m_role = new QLabel(pnlControls);
    m_description = new QLabel(pnlControls);
    grid->addWidget(m_person, 0, 0);
    grid->addWidget(EditorRow(pnlControls, {edtPerson_id, btnPerson}), 0, 1);
    grid->addWidget(m_role, 1, 0);
    grid->addWidget(EditorRow(pnlControls, {edtRole_id, btnRole}), 1, 1);
    grid->addWidget(m_description, 2, 0, Qt::AlignTop);
    grid->addWidget(edtDescription, 2, 1);
    connect(edtPerson_id, &QComboBox::activated, this, &TfrmEventTeamEdit::edtPersonChange);
    connect(edtRole_id, &QComboBox::activated, this, &TfrmEventTeamEdit::edtRoleChange);
    connect(btnPerson, &QToolButton::clicked, this, [this] {
        PickDictionaryRecord(14, dsMainEdit->dataSet(), u"Contact_id"_s, u"ContactName"_s, true, false, true,
                             0);
    });
    connect(btnRole, &QToolButton::clicked, this, [this] {
        PickDictionaryRecord(53, dsMainEdit->dataSet(), u"EventRole_id"_s, u"RoleName"_s, true, false, true,
                             0);
    });
    resize(420, 260);
    TfrmEventTeamEdit::Retranslate();
}

void TfrmEventTeamEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"eRoleInEvent:"_s).chopped(1));
    m_person->setText(msg(u"eContact:"_s));
    m_role->setText(msg(u"eRoleInEvent:"_s));
    m_description->setText(msg(u"Description:"_s));
}

void TfrmEventTeamEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // Contacts can change elsewhere in the program, so their lookup is refreshed at each showing,
    // while the roles are loaded just when their list is still closed.
    dmMain->RefreshLookups();
    if (!dmMarketing->cdEventRole->isActive())
        dmMarketing->Open(*dmMarketing->cdEventRole);
}

void TfrmEventTeamEdit::edtPersonChange()
{
    copyName(dsMainEdit->dataSet(), edtPerson_id, u"ContactName"_s);
}

void TfrmEventTeamEdit::edtRoleChange()
{
    copyName(dsMainEdit->dataSet(), edtRole_id, u"RoleName"_s);
}

bool TfrmEventTeamEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Testing the role combo is enough for both: it is created after the person combo, so once it
    // exists the other does too.
    if (edtRole_id && clearedByDelete(watched, event, dsMainEdit->dataSet(),
                                      {{edtPerson_id, u"ContactName"}, {edtRole_id, u"RoleName"}}))
        return true;
    return TfrmEditTemplate::eventFilter(watched, event);
}

TfrmProductInEventEdit::TfrmProductInEventEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmProductInEventEdit"_s);
    dsMainEdit->setDataSet(dmMarketing->cdProductInEvent);
    auto *grid = new QGridLayout(pnlControls);
    edtProduct = BoundEditor<TDBLookupComboBox>("edtProduct", "Product_id");
    edtProduct->SetListSource(dmSales->cdProductLookup, u"id"_s, u"Name"_s);
    edtProduct->installEventFilter(this);
    btnProduct = PickerButton(pnlControls, u"btnProduct"_s);
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    m_product = new QLabel(pnlControls);
    m_description = new QLabel(pnlControls);
    grid->addWidget(m_product, 0, 0);
    grid->addWidget(EditorRow(pnlControls, {edtProduct, btnProduct}), 0, 1);
    grid->addWidget(m_description, 1, 0, Qt::AlignTop);
    grid->addWidget(edtDescription, 1, 1);
    connect(edtProduct, &QComboBox::activated, this, &TfrmProductInEventEdit::edtProductChange);
    connect(btnProduct, &QToolButton::clicked, this, [this] {
        DataSet *row = dsMainEdit->dataSet();
        // The row's present product is handed to the picker, where the other pickers in these
        // forms pass 0. Without a row, or with no product chosen yet, it is 0 here as well.
        const qint64 current = row ? row->field(u"Product_id"_s).value().toLongLong() : 0;
        PickDictionaryRecord(16, row, u"Product_id"_s, u"ProductName"_s, true, false, true, current);
    });
    resize(420, 220);
    TfrmProductInEventEdit::Retranslate();
}

void TfrmProductInEventEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"eProduct:"_s).chopped(1));
    m_product->setText(msg(u"eProduct:"_s));
    m_description->setText(msg(u"eDescription:"_s));
}

void TfrmProductInEventEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // The product lookup belongs to the sales module, so that module does the refreshing, and
    // dmSales must be set before this form is used.
    dmSales->RefreshLookups();
}

void TfrmProductInEventEdit::edtProductChange()
{
    copyName(dsMainEdit->dataSet(), edtProduct, u"ProductName"_s);
}

bool TfrmProductInEventEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Clears the product's id and name on Delete in the same way as the other forms. Product_id is
    // a required field, so another product has to be chosen before the row is complete.
    if (edtProduct && clearedByDelete(watched, event, dsMainEdit->dataSet(), {{edtProduct, u"ProductName"}}))
        return true;
    return TfrmEditTemplate::eventFilter(watched, event);
}
