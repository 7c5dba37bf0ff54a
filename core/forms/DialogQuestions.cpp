/*
 * Answers the data side's questions with modal dialogs. The constructor installs this object as
 * the answerer and keeps the one it displaced for the destructor to put back, so nested answerers
 * must be destroyed in reverse order of creation.
 */
#include "DialogQuestions.h"

#include "DateInputForm.h"
#include "LocalizedDialogs.h"

TDialogAnswerer::TDialogAnswerer()
    : ExecDateInput([](TfrmDateInput &dialog) { return dialog.exec(); }),
      m_previous(morvane::core::setAnswerer(this))
{
    morvane::controls::setMessageBoxGuard(&morvane::core::refuseQuestionInsideTransaction);
}

TDialogAnswerer::~TDialogAnswerer()
{
    morvane::core::setAnswerer(m_previous);
}

int TDialogAnswerer::answer(const morvane::core::Question &q)
{
    return MessageDlgEx(q.text, q.type, q.buttons, q.helpContext, q.defaultButton);
}

std::optional<QDate> TDialogAnswerer::answerDate(const QDate &proposed)
{
    TfrmDateInput &dialog = DateInput();
    dialog.SetDate(proposed);
    // Cancelling and accepting an invalid date both give nullopt, so the caller cannot tell them
    // apart.
    if (ExecDateInput(dialog) != mrOk || !dialog.Date().isValid())
        return std::nullopt;
    return dialog.Date();
}

TfrmDateInput &TDialogAnswerer::DateInput()
{
    if (!m_dateInput)
        m_dateInput = std::make_unique<TfrmDateInput>();
    return *m_dateInput;
}
