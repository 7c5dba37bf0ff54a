#pragma once

// Shared by the core dialog tests: a database in the test's scratch folder, the dictionary in
// English, and message boxes answered and recorded instead of shown.

#include "Connection.h"
#include "LocalizedDialogs.h"
#include "TestSupport.h"
#include "Translator.h"

#include <QStringList>

#include <memory>

namespace morvane::test {

class MessageRecorder
{
public:
    MessageRecorder()
    {
        m_previous =
            morvane::controls::setMessageBoxAnswerer([this](const morvane::controls::MessageBoxRequest &r) {
                texts << r.text;
                types << r.type;
                return int(mrOk);
            });
    }
    ~MessageRecorder() { morvane::controls::setMessageBoxAnswerer(m_previous); }

    QStringList texts;
    QList<TMsgDlgType> types;

private:
    morvane::controls::MessageBoxAnswerer m_previous;
};

inline void useEnglishDictionary()
{
    auto &translator = morvane::i18n::translator();
    translator.load(binDir() + QStringLiteral("/MorvaneCRM.mld"));
    translator.setLanguage(morvane::i18n::Language::English);
}

// A new database (full schema, one administrator without a password) in the scratch folder.
inline std::unique_ptr<morvane::db::Connection> newDatabase(const QString &name = QStringLiteral("crm.db"))
{
    return std::make_unique<morvane::db::Connection>(QStringLiteral("Provider=SQLite;Data Source=") +
                                                     scratchDir() + QLatin1Char('/') + name);
}

} // namespace morvane::test
