#pragma once

// The dialogs that answer the data side's questions: the program's message form and the "Date"
// prompt. The program makes one for its whole run; while it lives it answers, and every message
// box of the forms is refused inside a write transaction as the data side's questions are.

#include "UserQuestions.h"

#include <functional>
#include <memory>

class TfrmDateInput;

class TDialogAnswerer : public morvane::core::Answerer
{
public:
    TDialogAnswerer();
    ~TDialogAnswerer() override; // gives the questions back to the answerer before it
    TDialogAnswerer(const TDialogAnswerer &) = delete;
    TDialogAnswerer &operator=(const TDialogAnswerer &) = delete;

    int answer(const morvane::core::Question &question) override;
    std::optional<QDate> answerDate(const QDate &proposed) override;

    // The one "Date" prompt, made when first needed and kept for the next question.
    TfrmDateInput &DateInput();
    // Shows the prompt modally; tests fill it in instead.
    std::function<int(TfrmDateInput &)> ExecDateInput;

private:
    morvane::core::Answerer *m_previous;
    std::unique_ptr<TfrmDateInput> m_dateInput;
};
