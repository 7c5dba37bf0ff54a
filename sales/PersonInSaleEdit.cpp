/*
 * Edits one contact of a sale, with the role and a description. The row holds the ids together
 * with display texts (ContactName, Phone1, SaleRoleName), so a choice in a lookup box also copies
 * the texts that belong to the new id into the row. The texts come from the lookup lists in dmMain
 * and dmSales, and they are written just while the row is in Edit or Insert.
 */
#include "PersonInSaleEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "Field.h"
#include "MainDataModule.h"
#include "SalesDataModule.h"
#include "ServiceDictionaryRoutines.h"
#include "Translator.h"

#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

namespace {

bool editing(const DataSet *row)
{
    return row && (row->state() == DataSetState::Edit || row->state() == DataSetState::Insert);
}

QVariant lookupOf(const DataSet &list, const QVariant &id, const QString &field)
{
    // A null id or a list that isn't open gives a null value. Clearing the contact therefore
    // clears ContactName and Phone1 with it.
    return id.isNull() || !list.isActive() ? QVariant() : list.lookup(u"id"_s, {id}, field);
}

} // namespace

TfrmContactInSaleEdit::TfrmContactInSaleEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmContactInSaleEdit"_s);
    auto *grid = new QGridLayout(pnlControls);
    edtPerson_id = BoundEditor<TDBLookupComboBox>("edtPerson_id", "Contact_id");
    edtPerson_id->SetListSource(dmMain->cdContactLookup, u"id"_s, u"Name"_s);
    edtRole_id = BoundEditor<TDBLookupComboBox>("edtRole_id", "SaleRole_id");
    edtRole_id->SetListSource(dmSales->cdSaleRole, u"id"_s, u"Name"_s);
    btnPerson_id = PickerButton(pnlControls, u"btnPerson_id"_s);
    btnRole_id = PickerButton(pnlControls, u"btnRole_id"_s);
    edtDescription = BoundEditor<TDBMemo>("edtDescription", "Description");
    m_contact = new QLabel(pnlControls);
    m_role = new QLabel(pnlControls);
    m_description = new QLabel(pnlControls);
    grid->addWidget(m_contact, 0, 0);
    grid->addWidget(EditorRow(pnlControls, {edtPerson_id, btnPerson_id}), 0, 1);
    grid->addWidget(m_role, 1, 0);
    grid->addWidget(EditorRow(pnlControls, {edtRole_id, btnRole_id}), 1, 1);
    grid->addWidget(m_description, 2, 0, Qt::AlignTop);
    grid->addWidget(edtDescription, 2, 1);

    // activated comes from a choice by the user and not from a change made in code, so loading a
    // row doesn't overwrite its stored texts.
    connect(edtPerson_id, &QComboBox::activated, this, &TfrmContactInSaleEdit::edtPerson_idChange);
    connect(edtRole_id, &QComboBox::activated, this, &TfrmContactInSaleEdit::edtRole_idChange);
    // The picker is given ContactName but not Phone1, so after a pick, a result above 0,
    // edtPerson_idChange fetches the phone as well. The role has no such extra field, and its
    // picker needs no follow-up.
    connect(btnPerson_id, &QToolButton::clicked, this, [this] {
        if (PickDictionaryRecord(14, dsMainEdit->dataSet(), u"Contact_id"_s, u"ContactName"_s, true, false,
                                 true, 0) > 0)
            edtPerson_idChange();
    });
    connect(btnRole_id, &QToolButton::clicked, this, [this] {
        PickDictionaryRecord(15, dsMainEdit->dataSet(), u"SaleRole_id"_s, u"SaleRoleName"_s, true, false,
                             true, 0);
    });
    resize(420, 220);
    TfrmContactInSaleEdit::Retranslate();
}

void TfrmContactInSaleEdit::edtPerson_idChange()
{
    DataSet *row = dsMainEdit->dataSet();
    if (!editing(row))
        return;
    const QVariant id = row->field(u"Contact_id"_s).value();
    row->field(u"ContactName"_s).setValue(lookupOf(*dmMain->cdContactLookup, id, u"Name"_s));
    row->field(u"Phone1"_s).setValue(lookupOf(*dmMain->cdContactLookup, id, u"Phone1"_s));
}

void TfrmContactInSaleEdit::edtRole_idChange()
{
    DataSet *row = dsMainEdit->dataSet();
    if (editing(row))
        row->field(u"SaleRoleName"_s)
            .setValue(lookupOf(*dmSales->cdSaleRole, row->field(u"SaleRole_id"_s).value(), u"Name"_s));
}

void TfrmContactInSaleEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // The role list must be open before a role is chosen, or lookupOf would return null and
    // SaleRoleName would end up empty.
    if (!dmSales->cdSaleRole->isActive())
        dmSales->Open(*dmSales->cdSaleRole);
    FocusIfPossible(edtPerson_id);
}

void TfrmContactInSaleEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // The title reuses the label's text less its last character: "Contact:" becomes "Contact".
    setWindowTitle(msg(u"eContact:"_s).chopped(1));
    m_contact->setText(msg(u"eContact:"_s));
    m_role->setText(msg(u"eRoleInProject:"_s));
    m_description->setText(msg(u"eDescription:"_s));
}
