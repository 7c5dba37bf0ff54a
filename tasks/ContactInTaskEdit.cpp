/*
 * Lets the user edit one contact row of a task through two lookup combo boxes, each with a picker
 * button, and a memo. The row keeps both an id and its display name, so a choice in a combo box,
 * which sets the id, is followed by a handler that looks the name up in the same list and writes
 * it beside the id. The lists belong to dmMain and dmTask, which must exist before the form is
 * built.
 */
#include "ContactInTaskEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "Field.h"
#include "MainDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "TaskDataModule.h"
#include "Translator.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

// The name of the row's id from the list, while the row is edited.
void setWhileEditing(DataSet *row, const QString &idField, const QString &nameField, const DataSet &list)
{
    // Setting a field needs a row in Edit or Insert state, so a choice made while the row is only
    // browsed changes nothing.
    if (!row || (row->state() != DataSetState::Edit && row->state() != DataSetState::Insert))
        return;
    // The id must already be in the row here. A null id, or a list that is not open, clears the
    // name, so no name of an earlier choice stays beside the new id.
    const QVariant id = row->field(idField).value();
    row->field(nameField).setValue(id.isNull() || !list.isActive() ? QVariant()
                                                                   : list.lookup(u"id"_s, {id}, u"Name"_s));
}

} // namespace

TfrmContactInTaskEdit::TfrmContactInTaskEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmContactInTaskEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    edtPerson_id = BoundEditor<TDBLookupComboBox>("edtPerson_id", "Contact_id");
    edtPerson_id->SetListSource(dmMain->cdContactLookup, u"id"_s, u"Name"_s);
    edtTaskRole_id = BoundEditor<TDBLookupComboBox>("edtTaskRole_id", "TaskRole_id");
    edtTaskRole_id->SetListSource(dmTask->cdTaskRole, u"id"_s, u"Name"_s);
    btnPerson_id = PickerButton(pnlControls, u"btnPerson_id"_s);
    btnTaskRole_id = PickerButton(pnlControls, u"btnTaskRole_id"_s);
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    m_contact = new QLabel(pnlControls);
    m_role = new QLabel(pnlControls);
    m_description = new QLabel(pnlControls);
    grid->addWidget(m_contact, 0, 0);
    grid->addWidget(EditorRow(pnlControls, {edtPerson_id, btnPerson_id}), 0, 1);
    grid->addWidget(m_role, 1, 0);
    grid->addWidget(EditorRow(pnlControls, {edtTaskRole_id, btnTaskRole_id}), 1, 1);
    grid->addWidget(m_description, 2, 0, Qt::AlignTop);
    grid->addWidget(edtDescription, 2, 1);

    // QComboBox emits activated for a choice by the user, not for an index set from code, so
    // scrolling to another row does not rewrite the names.
    connect(edtPerson_id, &QComboBox::activated, this, &TfrmContactInTaskEdit::edtPersonChange);
    connect(edtTaskRole_id, &QComboBox::activated, this, &TfrmContactInTaskEdit::edtRoleChange);
    // A pick made here is no combo box choice, so the call is given the name field along with the
    // id field.
    connect(btnPerson_id, &QToolButton::clicked, this, [this] {
        PickDictionaryRecord(14, dsMainEdit->dataSet(), u"Contact_id"_s, u"ContactName"_s, true, false, true,
                             0);
    });
    connect(btnTaskRole_id, &QToolButton::clicked, this, [this] {
        PickDictionaryRecord(25, dsMainEdit->dataSet(), u"TaskRole_id"_s, u"RoleName"_s, true, false, true,
                             0);
    });
    resize(420, 220);
    TfrmContactInTaskEdit::Retranslate();
}

void TfrmContactInTaskEdit::edtPersonChange()
{
    setWhileEditing(dsMainEdit->dataSet(), u"Contact_id"_s, u"ContactName"_s, *dmMain->cdContactLookup);
}

void TfrmContactInTaskEdit::edtRoleChange()
{
    setWhileEditing(dsMainEdit->dataSet(), u"TaskRole_id"_s, u"RoleName"_s, *dmTask->cdTaskRole);
}

void TfrmContactInTaskEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // The role list may still be closed at this point; edtRoleChange would then find no name.
    if (!dmTask->cdTaskRole->isActive())
        dmTask->Open(*dmTask->cdTaskRole);
    FocusIfPossible(edtPerson_id);
}

void TfrmContactInTaskEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The title reuses the label's text without its last character, the colon: "Contact:" gives
    // "Contact". The translated text must not be empty.
    setWindowTitle(msg(u"eContact:"_s).chopped(1));
    m_contact->setText(msg(u"eContact:"_s));
    m_role->setText(msg(u"eRoleInTask:"_s));
    m_description->setText(msg(u"eDescription:"_s));
}
