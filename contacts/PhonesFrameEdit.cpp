/*
 * Edits one phone row through two bound controls, the number and its type. The caller sets the
 * row's data set in dsMainEdit first; FormShow then opens the list of types and btnOKClick checks
 * the number before the base class takes over.
 */
#include "PhonesFrameEdit.h"

#include "CallCenterDm.h"
#include "DBEditors.h"
#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "SharedSettings.h"
#include "Translator.h"

#include <QGridLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

TfrmPhonesEdit::TfrmPhonesEdit(morvane::db::Connection &connection, QWidget *parent)
    : TfrmEditTemplate(parent)
{
    setObjectName(u"frmPhonesEdit"_s);
    cdPhoneType = new DataSet(this);
    cdPhoneType->setObjectName(u"cdPhoneType"_s);
    cdPhoneType->setConnection(&connection);
    cdPhoneType->setSql(u"SELECT id, Name FROM xr_PhoneType ORDER BY Name"_s);

    auto *grid = new QGridLayout(pnlControls);
    lblPhone = new QLabel(pnlControls);
    lblPhoneType = new QLabel(pnlControls);
    edtPhone = BoundEditor<TDBTextEdit>("edtPhone", "Phone");
    edtPhone->setMaxLength(30);
    edtPhone->SetPhoneMask(SharedSettings.PhoneMask);
    edtPhoneType = BoundEditor<TDBLookupComboBox>("edtPhoneType", "PhoneType_id");
    edtPhoneType->SetListSource(cdPhoneType, u"id"_s, u"Name"_s);
    grid->addWidget(lblPhone, 0, 0);
    grid->addWidget(edtPhone, 0, 1);
    grid->addWidget(lblPhoneType, 1, 0);
    grid->addWidget(edtPhoneType, 1, 1);
    grid->setColumnMinimumWidth(1, 200);
    // The field bound to the combo box is only the type's id, so the name shown in the grid is
    // copied by hand. The signal comes from a user's choice, not from code that sets the index,
    // and the row is written only while being edited or inserted.
    connect(edtPhoneType, &QComboBox::activated, this, [this] {
        DataSet *row = dsMainEdit->dataSet();
        if (row && (row->state() == DataSetState::Edit || row->state() == DataSetState::Insert))
            row->field(u"PhoneTypeName"_s).setValue(edtPhoneType->currentText());
    });
    Retranslate();
}

void TfrmPhonesEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // Covers a call that arrives before the labels are made.
    if (!lblPhone)
        return;
    lblPhone->setText(msg(u"Phone:"_s));
    lblPhoneType->setText(msg(u"Phone type:"_s));
}

void TfrmPhonesEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    // Opened at the first showing and reused while it stays active.
    if (!cdPhoneType->isActive())
        cdPhoneType->open();
    FocusIfPossible(edtPhone);
}

void TfrmPhonesEdit::btnOKClick()
{
    // Tests the normalised text, so input with characters but no usable number is refused too.
    if (NormalisePhone(edtPhone->text().trimmed()).isEmpty()) {
        MessageDlgEx(msg(u"You must specify phone number."_s), mtWarning, {mbOK}, 0, mbOK);
        FocusIfPossible(edtPhone);
        return;
    }
    TfrmEditTemplate::btnOKClick();
}
