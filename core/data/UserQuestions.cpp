/*
 * Passes questions to the one installed answerer, which is kept in a pointer shared by this code.
 * AskUser and AskDate both fetch it through answerer(), which checks for an open transaction
 * first, so a refused question never reaches the dialogs.
 */
#include "UserQuestions.h"

#include "Connection.h"
#include "Error.h"
#include "Translator.h"

#include <utility>

namespace {

morvane::core::Answerer *current = nullptr;

morvane::core::Answerer &answerer()
{
    morvane::core::refuseQuestionInsideTransaction();
    if (!current)
        throw morvane::Error(QStringLiteral("No one is set to answer the program's questions"));
    return *current;
}

} // namespace

// A caller can keep the returned pointer and put it back later.
morvane::core::Answerer *morvane::core::setAnswerer(Answerer *answerer)
{
    return std::exchange(current, answerer);
}

void morvane::core::refuseQuestionInsideTransaction()
{
    if (morvane::db::OpenTransactionCount() > 0)
        throw morvane::Error(morvane::i18n::msg(QStringLiteral("msgMessageBoxInsideTransaction")));
}

int AskUser(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
            TMsgDlgBtn defaultButton)
{
    return answerer().answer({text, type, buttons, defaultButton, helpContext});
}

std::optional<QDate> AskDate(const QDate &proposed)
{
    return answerer().answerDate(proposed);
}
