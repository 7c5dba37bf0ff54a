#pragma once

// How the data side asks the user: a question with buttons, a warning, an error, a date. The
// program hands over the one who answers (the dialogs) once at start; tests hand over a script.
// No question is asked while a write transaction is open: the asking raises instead, since a box
// waiting for the user there would keep every other program's writers waiting.

#include "MessageDlgKinds.h"

#include <QDate>
#include <QString>

#include <optional>

namespace morvane::core {

struct Question
{
    QString text; // already translated
    TMsgDlgType type = mtInformation;
    TMsgDlgButtons buttons;
    TMsgDlgBtn defaultButton = mbOK;
    int helpContext = 0;
};

class Answerer
{
public:
    virtual ~Answerer() = default;
    // The modal result of the button chosen.
    virtual int answer(const Question &question) = 0;
    // The day entered in the "Date" prompt, starting from proposed; empty when cancelled.
    virtual std::optional<QDate> answerDate(const QDate &proposed) = 0;
};

// Sets who answers (not owned); returns the previous one. Without one every question raises.
Answerer *setAnswerer(Answerer *answerer);

// Raises when a write transaction is open; the forms call it before their own boxes too.
void refuseQuestionInsideTransaction();

} // namespace morvane::core

// The data side's message box: the arguments of the forms' MessageDlgEx, the same result.
int AskUser(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
            TMsgDlgBtn defaultButton);
std::optional<QDate> AskDate(const QDate &proposed);
