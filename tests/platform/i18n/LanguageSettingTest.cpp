/*
 * Checks how the interface language passes between a Translator and the Localization/Language
 * entry of the settings. FakeIni keeps entries in a map and hands out an IniAccess made of two
 * lambdas, so no settings file is touched. One test applies each stored spelling to a fresh
 * translator; the other applies and stores in turn on one translator and one map.
 */
#include "LanguageSetting.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace morvane::i18n;

namespace {

// Settings.ini stand-in: "Section/Key" -> value.
struct FakeIni
{
    QMap<QString, QString> values;
    // Both lambdas capture this, so the FakeIni must outlive the IniAccess it returns.
    IniAccess access()
    {
        return {[this](const QString &s, const QString &k, const QString &d) {
                    return values.value(s + u'/' + k, d);
                },
                [this](const QString &s, const QString &k, const QString &v) { values[s + u'/' + k] = v; }};
    }
};

TEST(LanguageSetting, ReadsTheLanguageWithRussianAsDefault)
{
    struct Case
    {
        // nullopt leaves the entry out, which gives Russian, whereas an unknown name such as
        // german gives Initial.
        std::optional<QString> stored;
        Language expected;
    };
    const Case cases[] = {
        {std::nullopt, Language::Russian}, {u"russian"_s, Language::Russian},
        {u"English"_s, Language::English}, {u"ENGLISH"_s, Language::English},
        {u"german"_s, Language::Initial},  {u""_s, Language::Initial},
    };
    for (const Case &c : cases) {
        FakeIni ini;
        if (c.stored)
            ini.values[u"Localization/Language"_s] = *c.stored;
        Translator translator;
        EXPECT_EQ(applyLanguageSetting(translator, ini.access()), c.expected)
            << c.stored.value_or(u"<none>"_s).toStdString();
        EXPECT_EQ(translator.language(), c.expected);
    }
}

TEST(LanguageSetting, WritesBackOnlyAChosenLanguage)
{
    FakeIni ini;
    ini.values[u"Localization/Language"_s] = u"German"_s;
    Translator translator;
    applyLanguageSetting(translator, ini.access());
    // The language is still Initial here, so the store must leave German as it stands, capital
    // letter included.
    storeLanguageSetting(translator, ini.access());
    EXPECT_EQ(ini.values.value(u"Localization/Language"_s), u"German"_s);

    translator.setLanguage(Language::English);
    storeLanguageSetting(translator, ini.access());
    EXPECT_EQ(ini.values.value(u"Localization/Language"_s), u"english"_s);
    translator.setLanguage(Language::Russian);
    storeLanguageSetting(translator, ini.access());
    EXPECT_EQ(ini.values.value(u"Localization/Language"_s), u"russian"_s);
}

} // namespace
