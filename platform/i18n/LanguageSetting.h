#pragma once

#include "Translator.h"

#include <functional>

namespace morvane::i18n {

// The interface language kept in Settings.ini, section "Localization", key "Language".
// The caller supplies the ini access, so this code does not depend on how the file is read.
struct IniAccess
{
    // (section, key, default) -> value
    std::function<QString(const QString &, const QString &, const QString &)> read;
    // (section, key, value)
    std::function<void(const QString &, const QString &, const QString &)> write;
};

// "russian" -> Russian, "english" -> English in any letter case; anything else -> Initial.
Language languageFromSetting(const QString &value);
// English -> "english", Russian -> "russian", Initial -> empty (nothing is written).
QString settingFromLanguage(Language language);

// At start: reads the value (default "russian") and sets the language it names; an unknown value
// leaves the translator's language as it is. Returns the language read.
Language applyLanguageSetting(Translator &translator, const IniAccess &ini);

// At close: writes the translator's language back, or nothing while none was chosen.
void storeLanguageSetting(const Translator &translator, const IniAccess &ini);

} // namespace morvane::i18n
