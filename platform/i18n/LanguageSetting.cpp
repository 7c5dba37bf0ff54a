/*
 * Converts between the stored language word and the language value, and carries it between the
 * settings and the translator. Reading and writing go through the same section and key, so a
 * stored language is found again at the next start.
 */
#include "LanguageSetting.h"

using namespace Qt::StringLiterals;

namespace morvane::i18n {

namespace {
const QString kSection = u"Localization"_s;
const QString kKey = u"Language"_s;
const QString kRussian = u"russian"_s;
const QString kEnglish = u"english"_s;
} // namespace

Language languageFromSetting(const QString &value)
{
    const QString lower = value.toLower();
    if (lower == kRussian)
        return Language::Russian;
    if (lower == kEnglish)
        return Language::English;
    return Language::Initial;
}

QString settingFromLanguage(Language language)
{
    switch (language) {
    case Language::English:
        return kEnglish;
    case Language::Russian:
        return kRussian;
    case Language::Initial:
        break;
    }
    return {};
}

Language applyLanguageSetting(Translator &translator, const IniAccess &ini)
{
    const Language language = languageFromSetting(ini.read(kSection, kKey, kRussian));
    // Initial stands for an unknown word here, and passing it on would undo a language already
    // set.
    if (language != Language::Initial)
        translator.setLanguage(language);
    return language;
}

void storeLanguageSetting(const Translator &translator, const IniAccess &ini)
{
    const QString value = settingFromLanguage(translator.language());
    // With no language chosen the write is skipped, so the stored value, even an unknown one,
    // stays untouched.
    if (!value.isEmpty())
        ini.write(kSection, kKey, value);
}

} // namespace morvane::i18n
