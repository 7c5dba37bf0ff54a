#pragma once

// Answers the data side's questions from a script in place of the user and keeps what was asked;
// installed while it lives. For tests that link the core's data library.

#include "UserQuestions.h"

#include <QList>
#include <QStringList>

#include <deque>

namespace morvane::test {

class ScriptedAnswerer : public morvane::core::Answerer
{
public:
    ScriptedAnswerer() : m_previous(morvane::core::setAnswerer(this)) {}
    ~ScriptedAnswerer() override { morvane::core::setAnswerer(m_previous); }
    ScriptedAnswerer(const ScriptedAnswerer &) = delete;
    ScriptedAnswerer &operator=(const ScriptedAnswerer &) = delete;

    int answer(const morvane::core::Question &q) override
    {
        asked << q.text;
        types << q.type;
        if (answers.empty())
            return emptyAnswer;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QDate> answerDate(const QDate &proposed) override
    {
        proposedDates << proposed;
        return enteredDate;
    }

    std::deque<int> answers;          // taken in order
    int emptyAnswer = mrOk;           // once they are used up
    std::optional<QDate> enteredDate; // the date prompt's answer; empty cancels it
    QStringList asked;
    QList<TMsgDlgType> types;
    QList<QDate> proposedDates;

private:
    morvane::core::Answerer *m_previous;
};

} // namespace morvane::test
