/*
 * Checks how Translator looks up, formats and compares messages and how it switches languages, for
 * the most part on fresh instances filled through setTable(). A key without a row is shown itself,
 * and Russian texts serve until a language is chosen. One test uses the process-wide instance
 * behind msg() and msgFormat(), and leaves its table and language set there.
 */
#include "Translator.h"
#include "MessageTable.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace morvane::i18n;

namespace {

MessageTable sampleTable()
{
    MessageTable table;
    table.keys << u"msgHello"_s << u"msgCount"_s;
    // The texts are given in the order Russian, English.
    table.texts.insert(u"msgHello"_s, {u"Привет"_s, u"Hello"_s});
    table.texts.insert(u"msgCount"_s, {u"Строк: %d"_s, u"Rows: %d"_s});
    return table;
}

TEST(Translator, MissingKeyShowsTheKey)
{
    Translator translator;
    translator.setTable(sampleTable());
    EXPECT_EQ(translator.text(u"msgNoSuchKey"_s), u"msgNoSuchKey"_s);
    // A missing key still goes through formatting: it serves as the pattern itself, so its %s is
    // filled.
    EXPECT_EQ(translator.format(u"msgNoSuch %s"_s, u"x"_s), u"msgNoSuch x"_s);
    EXPECT_EQ(Translator().text(u"msgHello"_s), u"msgHello"_s);
}

// A table read from a file keeps its keys trimmed; the program asks with the blanks it shows.
TEST(Translator, KeyWithBlanksFindsItsTrimmedRow)
{
    // The table takes the way through its serialized form because the key loses its closing blank
    // there, while the text must keep its own.
    const TableResult read = parseDictionary(
        serializeDictionary([] {
            MessageTable table;
            table.keys << u"Show contact events "_s;
            table.texts.insert(u"Show contact events "_s,
                               {u"Показывать события контактов за "_s, u"Show contact events "_s});
            return table;
        }()),
        u"test.mld"_s);
    ASSERT_TRUE(read.errors.isEmpty()) << read.errors.join(u'\n').toStdString();
    Translator translator;
    translator.setTable(read.table);
    EXPECT_TRUE(translator.contains(u"Show contact events "_s));
    EXPECT_EQ(translator.text(u"Show contact events "_s), u"Показывать события контактов за "_s);
    EXPECT_EQ(translator.text(u"Show contact events"_s), u"Показывать события контактов за "_s);
    // The fallback gives the key back as it was asked for, not the trimmed form used for the
    // search.
    EXPECT_EQ(translator.text(u" msgNoSuchKey "_s), u" msgNoSuchKey "_s);
}

TEST(Translator, LanguageSwitchChangesTextsAndSignalsOnce)
{
    Translator translator;
    translator.setTable(sampleTable());
    // Before a language is chosen the native Russian texts show.
    EXPECT_EQ(translator.language(), Language::Initial);
    EXPECT_EQ(translator.text(u"msgHello"_s), u"Привет"_s);

    QSignalSpy spy(&translator, &Translator::languageChanged);
    // The overload for numbers takes 1 for English and 2 for Russian. Its result tells whether the
    // number was accepted; 0 and 3 are refused further down, with no signal and no change.
    EXPECT_TRUE(translator.setLanguage(1));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Language>(), Language::English);
    EXPECT_EQ(translator.text(u"msgHello"_s), u"Hello"_s);
    EXPECT_EQ(translator.format(u"msgCount"_s, 3), u"Rows: 3"_s);

    // Setting the language already in use must not signal again.
    translator.setLanguage(Language::English);
    EXPECT_EQ(spy.count(), 1);

    EXPECT_FALSE(translator.setLanguage(3));
    EXPECT_FALSE(translator.setLanguage(0));
    EXPECT_EQ(translator.language(), Language::English);
    EXPECT_EQ(spy.count(), 1);

    EXPECT_TRUE(translator.setLanguage(2));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(translator.text(u"msgHello"_s), u"Привет"_s);
}

TEST(Translator, ProcessWideInstanceServesTheShortForms)
{
    translator().setTable(sampleTable());
    translator().setLanguage(Language::English);
    EXPECT_EQ(msg(u"msgHello"_s), u"Hello"_s);
    EXPECT_EQ(msgFormat(u"msgCount"_s, 5), u"Rows: 5"_s);
    EXPECT_EQ(&translator(), &translator());
}

} // namespace

TEST(Translator, SameMessageMatchesAcrossLanguages)
{
    Translator translator;
    translator.setTable(sampleTable());
    // Two strings match when they belong to one message, be it as its key or as either text.
    // Strings outside the table match only when they are equal, letter case included.
    EXPECT_TRUE(translator.sameMessage(u"Привет"_s, u"Hello"_s));
    EXPECT_TRUE(translator.sameMessage(u"msgHello"_s, u"Hello"_s));
    EXPECT_TRUE(translator.sameMessage(u"other"_s, u"other"_s));
    EXPECT_FALSE(translator.sameMessage(u"Привет"_s, u"Rows: %d"_s));
    EXPECT_FALSE(translator.sameMessage(u"Hello"_s, u"hello"_s));
}

TEST(Translator, TextsGivesBothLanguagesWhateverIsShown)
{
    Translator translator;
    translator.setTable(sampleTable());
    translator.setLanguage(Language::English);
    EXPECT_EQ(translator.texts(u"msgHello"_s), (QStringList{u"Привет"_s, u"Hello"_s}));
    EXPECT_EQ(translator.texts(u" msgHello "_s), (QStringList{u"Привет"_s, u"Hello"_s}));
    // A missing key gives a list of one, so a caller cannot count on a second entry.
    EXPECT_EQ(translator.texts(u"msgMissing"_s), QStringList{u"msgMissing"_s});
}
