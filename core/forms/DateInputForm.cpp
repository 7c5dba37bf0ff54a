/*
 * Prompts for one day, with the editor's minimum date standing for no date. SetDate stores that
 * minimum when given an invalid date, and Date turns it back into an invalid one. The OK handler
 * relies on this to tell an empty entry from a real day.
 */
#include "DateInputForm.h"

#include "DBEditors.h"
#include "LocalizedDialogs.h"
#include "Translator.h"
#include "WebButton.h"

#include <QHBoxLayout>
#include <QLabel>

using morvane::i18n::msg;

TfrmDateInput::TfrmDateInput(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(QStringLiteral("frmDateInput"));
    lblDate = new QLabel(pnlControls);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    edtDate = new TDBDateEdit(pnlControls);
    edtDate->setObjectName(QStringLiteral("edtDate"));
    lblDate->setBuddy(edtDate);
    auto *row = new QHBoxLayout(pnlControls);
    row->addWidget(lblDate);
    row->addWidget(edtDate, 1);
    FocusControl = edtDate;
    // Runs after the label exists, since it sets the label's text.
    TfrmDateInput::Retranslate();
}

void TfrmDateInput::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(QStringLiteral("Date")));
    lblDate->setText(msg(QStringLiteral("eStartDate:")));
}

QDate TfrmDateInput::Date() const
{
    // The minimum day itself therefore cannot be returned as an entered date.
    return edtDate->date() <= edtDate->minimumDate() ? QDate() : edtDate->date();
}

void TfrmDateInput::SetDate(const QDate &date)
{
    edtDate->setDate(date.isValid() ? date : edtDate->minimumDate());
}

void TfrmDateInput::btnOKClick()
{
    // Moving the focus takes over a date still being typed.
    if (isVisible())
        btnOK->setFocus(Qt::OtherFocusReason);
    // Returning here keeps the base class's OK handling from running without a date.
    if (!Date().isValid()) {
        MessageDlgEx(msg(QStringLiteral("msgNeedDate")), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    TfrmEditTemplate::btnOKClick();
}
