/*
 * Checks reading, editing and saving of INI files, through IniFile objects and through profile
 * functions that take the path with each call. Parsing and editing are tested on text in memory,
 * with tables of input and expected result, and content() gives the bytes to compare. The later
 * tests use real files for encodings, failed writes and writers that share a file. There, edits
 * stay in the object until save(), which makes them again on the file as it is by then, so the
 * order of edits matters.
 */
#include "IniFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using morvane::ini::IniError;
using morvane::ini::IniFile;

namespace {

// The object gets no path, so its edits can be seen only through content() and the read methods.
IniFile fromText(const char *text)
{
    IniFile ini;
    ini.setContent(QByteArray(text));
    return ini;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// ASSERT_TRUE needs a function that returns void, and it leaves only this helper: the calling test
// goes on after a failed open. readBytes() returns a value and so uses EXPECT_TRUE.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString scratchFile(const QString &name)
{
    return morvane::test::scratchDir() + u'/' + name;
}

struct ReadCase
{
    const char *text;
    const char *section;
    const char *key;
    const char *expected; // nullptr: the key is missing, the default comes back
};

void PrintTo(const ReadCase &c, std::ostream *os)
{
    *os << '[' << c.section << "] " << c.key << " in \"" << c.text << '"';
}

class IniRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(IniRead, StringValue)
{
    const ReadCase &c = GetParam();
    const IniFile ini = fromText(c.text);
    const QString section = QString::fromUtf8(c.section), key = QString::fromUtf8(c.key);
    // Without this check, a missing key could not be told from one that holds the default text.
    EXPECT_EQ(ini.keyExists(section, key), c.expected != nullptr);
    EXPECT_EQ(ini.readString(section, key, u"<none>"_s).toStdString(), c.expected ? c.expected : "<none>");
}

// A line is split at its first equals sign, so ConnectionString gets Provider=SQLite;Data
// Source=a.db whole. Names match whatever their letter case, in Cyrillic too. Blanks around names
// and values go, but quotes and semicolons inside a value are part of it. Of repeated keys the
// first counts, even when the section is opened again: second and third are not seen.
INSTANTIATE_TEST_SUITE_P(
    Table, IniRead,
    testing::Values(ReadCase{"[Connection]\nConnectionString=Provider=SQLite;Data Source=a.db\n",
                             "Connection", "ConnectionString", "Provider=SQLite;Data Source=a.db"},
                    ReadCase{"[connection]\nCONNECTIONSTRING=x\n", "CONNECTION", "connectionString", "x"},
                    ReadCase{"[A]\n  Key  =   spaced value\t \n", "A", "Key", "spaced value"},
                    ReadCase{"[A]\nKey=\"quoted\", a;b=c\n", "A", "Key", "\"quoted\", a;b=c"},
                    ReadCase{"[A]\r\nKey=crlf\r\n", "A", "Key", "crlf"},
                    ReadCase{"\xEF\xBB\xBF[A]\nKey=bom\n", "A", "Key", "bom"},
                    ReadCase{"[Контакты]\nАдрес=Москва\n", "контакты", "АДРЕС", "Москва"},
                    ReadCase{"[A]\n;Key=commented\n", "A", "Key", nullptr},
                    ReadCase{"Key=before any section\n[A]\n", "A", "Key", nullptr},
                    ReadCase{"[A]\nKey=first\nKey=second\n[A]\nKey=third\n", "A", "Key", "first"},
                    ReadCase{"[A]\nKey=\n", "A", "Key", ""},
                    ReadCase{"[A]\nother=1\n[B]\nKey=b\n", "A", "Key", nullptr},
                    ReadCase{"[ Spaced ]\nKey=v\n", "Spaced", "Key", "v"},
                    ReadCase{"[A]\nno equals sign\n", "A", "no equals sign", nullptr},
                    ReadCase{"", "A", "Key", nullptr}));

struct IntegerCase
{
    const char *value;
    int expected; // with the default 42
};

void PrintTo(const IntegerCase &c, std::ostream *os)
{
    *os << '"' << c.value << '"';
}

class IniInteger : public testing::TestWithParam<IntegerCase>
{
};

TEST_P(IniInteger, LeadingDigitsOrDefault)
{
    // The value goes through the parser first, which already takes the outer blanks off.
    const IniFile ini = fromText((std::string("[A]\nN=") + GetParam().value + "\n").c_str());
    EXPECT_EQ(ini.readInteger(u"A"_s, u"N"_s, 42), GetParam().expected);
}

// An optional sign and the leading digits count and the rest is ignored: 12abc gives 12, while abc
// and a lone minus give the default 42. 2147483648 is one above the int range and gives 42 as
// well, not a clipped or wrapped number. The lowest int is written as a subtraction because the
// literal 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(Table, IniInteger,
                         testing::Values(IntegerCase{"17", 17}, IntegerCase{"-1", -1}, IntegerCase{"+5", 5},
                                         IntegerCase{"  12  ", 12}, IntegerCase{"12abc", 12},
                                         IntegerCase{"abc", 42}, IntegerCase{"", 42}, IntegerCase{"-", 42},
                                         IntegerCase{"2147483647", 2147483647},
                                         IntegerCase{"-2147483648", -2147483647 - 1},
                                         IntegerCase{"2147483648", 42},
                                         IntegerCase{"99999999999999999999", 42}));

TEST(IniFile, BoolIsWrittenAsOneOrZeroAndReadAsNonZero)
{
    IniFile ini = fromText("[A]\nT=5\nF=0\nG=yes\n");
    EXPECT_TRUE(ini.readBool(u"A"_s, u"T"_s, false));
    EXPECT_FALSE(ini.readBool(u"A"_s, u"F"_s, true));
    // The value yes holds no number, so the default passed in comes back, here true.
    EXPECT_TRUE(ini.readBool(u"A"_s, u"G"_s, true));
    EXPECT_FALSE(ini.readBool(u"A"_s, u"Missing"_s, false));
    ini.writeBool(u"A"_s, u"T"_s, false);
    ini.writeBool(u"A"_s, u"New"_s, true);
    // T is changed in its place and New is added at the end of the section; F and G keep their
    // text, even though yes is not a form that writeBool() would produce.
    EXPECT_EQ(ini.content(), QByteArray("[A]\nT=0\nF=0\nG=yes\nNew=1\n"));
}

TEST(IniFile, ListsSectionsAndKeysInFileOrderOnceEach)
{
    // With letter case ignored, B repeats b and ZETA repeats Zeta, so each name is listed once, in
    // its first spelling. The key c is not among the keys of zeta, because it stands in the second
    // block of that section.
    const IniFile ini = fromText("[Zeta]\nb=1\na=2\nB=3\n[alpha]\n[ZETA]\nc=4\n");
    EXPECT_EQ(ini.sections(), (QStringList{u"Zeta"_s, u"alpha"_s}));
    EXPECT_EQ(ini.keys(u"zeta"_s), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_TRUE(ini.keys(u"missing"_s).isEmpty());
    EXPECT_TRUE(ini.sectionExists(u"ALPHA"_s));
    EXPECT_FALSE(ini.sectionExists(u"beta"_s));
}

struct EditCase
{
    // It becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char *name;
    const char *before;
    std::function<void(IniFile &)> edit;
    const char *after;
};

void PrintTo(const EditCase &c, std::ostream *os)
{
    *os << c.name;
}

class IniEdit : public testing::TestWithParam<EditCase>
{
};

TEST_P(IniEdit, RewritesOnlyWhatChanged)
{
    IniFile ini = fromText(GetParam().before);
    GetParam().edit(ini);
    // The whole text is compared, so an edit that touches a neighbouring line, a comment or a line
    // ending fails too.
    EXPECT_EQ(ini.content().toStdString(), std::string(GetParam().after));
}

// A replaced line keeps its place and the file's spelling of the key but loses its blanks: "  key
// = old " becomes "key=new". Writing the value that is already there leaves the line alone. A new
// key goes after the last line of its section that is not blank, and a new section is set off by
// one blank line unless the file was empty. Added lines end as the file's own lines do, in LF or
// CR LF.
INSTANTIATE_TEST_SUITE_P(
    Table, IniEdit,
    testing::Values(
        EditCase{"NewFile", "", [](IniFile &i) { i.writeString(u"S"_s, u"K"_s, u"v"_s); }, "[S]\nK=v\n"},
        EditCase{"ReplaceKeepsSpellingAndPlace", "[S]\n; note\n  key = old \nNext=1\n",
                 [](IniFile &i) { i.writeString(u"s"_s, u"KEY"_s, u"new"_s); },
                 "[S]\n; note\nkey=new\nNext=1\n"},
        EditCase{"SameValueKeepsLineAsWritten", "[S]\n  key = old \n",
                 [](IniFile &i) { i.writeString(u"S"_s, u"key"_s, u"old"_s); }, "[S]\n  key = old \n"},
        EditCase{"NewKeyBeforeBlankLines", "[S]\nA=1\n\n\n[T]\nB=2\n",
                 [](IniFile &i) { i.writeInteger(u"S"_s, u"C"_s, -3); }, "[S]\nA=1\nC=-3\n\n\n[T]\nB=2\n"},
        EditCase{"NewSectionSetOffByBlankLine", "[S]\nA=1\n",
                 [](IniFile &i) { i.writeString(u"T"_s, u"B"_s, u"x;y=\"z\""_s); },
                 "[S]\nA=1\n\n[T]\nB=x;y=\"z\"\n"},
        EditCase{"EraseSectionTakesItsCommentsAndDuplicates",
                 "; head\n[A]\nx=1\n\n[Lines_0]\n; c\ny=2\n\n[B]\nz=3\n[lines_0]\nw=4\n",
                 [](IniFile &i) { i.eraseSection(u"LINES_0"_s); }, "; head\n[A]\nx=1\n\n[B]\nz=3\n"},
        EditCase{"EraseAndRewriteMovesSectionToEnd", "[A]\nx=1\n\n[B]\ny=2\n",
                 [](IniFile &i) {
                     // Once erased, A has no place any more, so the write finds no such section
                     // and appends it after B. Writing without the erase would have changed x
                     // where it stood.
                     i.eraseSection(u"A"_s);
                     i.writeString(u"A"_s, u"x"_s, u"5"_s);
                 },
                 "[B]\ny=2\n\n[A]\nx=5\n"},
        EditCase{"DeleteKey", "[A]\nx=1\ny=2\nX=3\n",
                 [](IniFile &i) {
                     // Takes out both x and X, since they are the same name. The second call names
                     // a section that is not there, which must neither throw nor create it.
                     i.deleteKey(u"a"_s, u"x"_s);
                     i.deleteKey(u"missing"_s, u"x"_s);
                 },
                 "[A]\ny=2\n"},
        EditCase{"CrLfAndBomKept", "\xEF\xBB\xBF[A]\r\nx=1\r\n",
                 [](IniFile &i) { i.writeString(u"A"_s, u"y"_s, u"Привет"_s); },
                 "\xEF\xBB\xBF[A]\r\nx=1\r\ny=Привет\r\n"},
        EditCase{"CarriageReturnInsideAValueIsWrittenAsRead", "[A]\r\nx=1\r\n",
                 [](IniFile &i) { i.writeString(u"A"_s, u"y"_s, u"12\r34"_s); },
                 "[A]\r\nx=1\r\ny=12\r34\r\n"},
        EditCase{"LastLineWithoutBreakGetsOne", "[A]\nx=1",
                 [](IniFile &i) { i.writeBool(u"A"_s, u"y"_s, true); }, "[A]\nx=1\ny=1\n"}),
    [](const testing::TestParamInfo<EditCase> &info) { return info.param.name; });

TEST(IniFile, RefusesNamesAndValuesThatCannotBeStored)
{
    IniFile ini;
    // Such section names would not read back as given: a bracket or a line break would end the
    // header early, and outer blanks would be trimmed off.
    for (const QString &section : {u""_s, u"a]b"_s, u"a\nb"_s, u" padded"_s})
        EXPECT_THROW(ini.writeString(section, u"K"_s, u"v"_s), IniError) << section.toStdString();
    // A key such as a=b would be split at its equals sign, and one that begins with a semicolon or
    // a bracket would be read as a comment or a section header.
    for (const QString &key : {u""_s, u"a=b"_s, u";k"_s, u"[k"_s, u"k\r"_s})
        EXPECT_THROW(ini.writeString(u"S"_s, key, u"v"_s), IniError) << key.toStdString();
    EXPECT_THROW(ini.writeString(u"S"_s, u"K"_s, u"two\nlines"_s), IniError);
    // A refusal must come before any change: the valid section name S must not be left behind with
    // nothing in it.
    EXPECT_TRUE(ini.content().isEmpty());
    EXPECT_THROW(ini.save(), IniError); // it has no file to go to
}

TEST(IniFile, StrayCarriageReturnsBeforeABreakGoSoARewriteReadsTheSame)
{
    IniFile ini;
    // The text mixes plain LF, a doubled carriage return before LF, and CR LF. It comes out with
    // LF throughout, and loading that result again must give the same bytes.
    ini.setContent("[A]\nKey=v\r\r\nNext=n\r\n");
    EXPECT_EQ(ini.content(), QByteArray("[A]\nKey=v\nNext=n\n"));
    IniFile again;
    again.setContent(ini.content());
    EXPECT_EQ(again.content(), ini.content());
}

TEST(IniFile, GoldenRewrite)
{
    const QString dir = QStringLiteral(INI_GOLDEN_DIR "/rewrite");
    const QString file = scratchFile(u"Lines.ini"_s);
    // The test edits a copy, so the golden input stays as it is. QFile::copy() does not overwrite,
    // so there must be no Lines.ini in the scratch directory yet.
    ASSERT_TRUE(QFile::copy(dir + u"/input.ini"_s, file));

    IniFile ini(file);
    // A container's save: its item sections go (letter case counts), then it writes them anew.
    for (const QString &section : ini.sections())
        if (section.startsWith(u"Lines_"_s))
            ini.eraseSection(section);
    ini.writeInteger(u"Lines_Items"_s, u"Count"_s, 1);
    ini.writeInteger(u"Lines_Items"_s, u"ItemID"_s, 7);
    ini.writeString(u"Lines_0"_s, u"Name"_s, u"Линия 0"_s);
    ini.writeBool(u"Lines_0"_s, u"Enabled"_s, true);
    ini.save();

    EXPECT_EQ(readBytes(file), readBytes(dir + u"/expected.ini"_s));
    // No temporary or lock file may stay beside the saved one. This needs a scratch directory free
    // of other tests' files.
    EXPECT_EQ(QDir(morvane::test::scratchDir()).entryList(QDir::Files), QStringList{u"Lines.ini"_s});
}

TEST(IniFile, MissingFileReadsEmptyAndSaveCreatesIt)
{
    const QString file = scratchFile(u"missing.ini"_s);
    // Reading a file that does not exist gives the defaults and must not create it, as the check
    // below shows.
    EXPECT_EQ(morvane::ini::readProfileString(file, u"A"_s, u"K"_s, u"def"_s), u"def"_s);
    EXPECT_EQ(morvane::ini::readProfileInteger(file, u"A"_s, u"N"_s, 3), 3);
    EXPECT_FALSE(QFile::exists(file));

    // Each call leaves a finished file behind, and the next must add to it: N joins K in the
    // section already there, and B follows after a blank line.
    morvane::ini::writeProfileString(file, u"A"_s, u"K"_s, u"v"_s);
    morvane::ini::writeProfileInteger(file, u"A"_s, u"N"_s, 12);
    morvane::ini::writeProfileBool(file, u"B"_s, u"On"_s, true);
    EXPECT_EQ(readBytes(file), QByteArray("[A]\nK=v\nN=12\n\n[B]\nOn=1\n"));
    EXPECT_TRUE(morvane::ini::readProfileBool(file, u"b"_s, u"on"_s, false));
    QFile::remove(file);
}

TEST(IniFile, WriteIntoFolderThatCannotHoldTheFileFailsClearly)
{
    const QString missing = scratchFile(u"no-such-folder/Settings.ini"_s);
    try {
        morvane::ini::writeProfileString(missing, u"A"_s, u"K"_s, u"v"_s);
        FAIL() << "no error";
    } catch (const IniError &e) {
        // The message must name the file. Only the end of the path is searched for, so the place
        // of the scratch directory does not matter.
        EXPECT_NE(std::string(e.what()).find("no-such-folder/Settings.ini"), std::string::npos);
    }

    // A folder that cannot hold files (a plain file stands where it should be), whoever runs this.
    const QString blocker = scratchFile(u"blocker"_s);
    // The blocker is itself a readable INI file, so its value can show afterwards that the refused
    // write left it alone.
    morvane::ini::writeProfileString(blocker, u"A"_s, u"K"_s, u"kept"_s);
    EXPECT_THROW(morvane::ini::writeProfileString(blocker + u"/Rules.ini"_s, u"A"_s, u"K"_s, u"v"_s),
                 IniError);
    EXPECT_EQ(morvane::ini::readProfileString(blocker, u"A"_s, u"K"_s), u"kept"_s);
    QFile::remove(blocker);
}

TEST(IniFile, WindowsCodePageFileIsReadAndWrittenBackInItsCodePage)
{
    const QString file = scratchFile(u"cp1251.ini"_s);
    // "[Контакты]\r\nАдрес=Москва, ул. Тверская\r\nN=4\r\n" in Windows-1251, with a "№".
    const QByteArray before(
        "[\xCA\xEE\xED\xF2\xE0\xEA\xF2\xFB]\r\n\xC0\xE4\xF0\xE5\xF1=\xCC\xEE\xF1\xEA\xE2\xE0, "
        "\xF3\xEB. \xD2\xE2\xE5\xF0\xF1\xEA\xE0\xFF \xB9 1\r\nN=4\r\n");
    writeBytes(file, before);

    IniFile ini(file);
    // Only the bytes can tell the code page. They are not valid UTF-8: CA would need a
    // continuation byte after it, and EE is none.
    EXPECT_EQ(ini.encoding(), IniFile::Encoding::Windows1251);
    EXPECT_EQ(ini.readString(u"контакты"_s, u"адрес"_s), u"Москва, ул. Тверская № 1"_s);
    ini.writeString(u"Контакты"_s, u"Город"_s, u"Санкт-Петербург «Ёлка»"_s);
    ini.save();
    // The old bytes stay as they were, and the new line follows in the same code page with CR LF;
    // the letter Ё, for one, is the single byte A8.
    EXPECT_EQ(readBytes(file),
              before +
                  QByteArray("\xC3\xEE\xF0\xEE\xE4=\xD1\xE0\xED\xEA\xF2-\xCF\xE5\xF2\xE5\xF0\xE1\xF3\xF0\xE3 "
                             "\xAB\xA8\xEB\xEA\xE0\xBB\r\n"));

    // A character the code page lacks is refused before anything changes.
    const QByteArray saved = readBytes(file);
    // The emoji takes two UTF-16 units and each of the Japanese characters one, so both kinds of
    // missing character are tried.
    for (const QString &text : {u"日本"_s, u"😀"_s})
        EXPECT_THROW(ini.writeString(u"Контакты"_s, u"Город"_s, text), IniError) << text.toStdString();
    EXPECT_THROW(ini.writeString(u"Ключ 日本"_s, u"K"_s, u"v"_s), IniError);
    // A refused write must leave no pending edit, or this save would carry it out.
    ini.save();
    EXPECT_EQ(readBytes(file), saved);
    EXPECT_EQ(IniFile(file).readString(u"Контакты"_s, u"Город"_s), u"Санкт-Петербург «Ёлка»"_s);
}

TEST(IniFile, SaveKeepsWhatAnotherWriterSavedSinceTheLoad)
{
    const QString file = scratchFile(u"shared.ini"_s);
    writeBytes(file, "[A]\nx=1\ny=2\n\n[Lines_0]\nName=old\n");
    // Both objects load the file before either one saves, so second goes on with x=1 and knows
    // nothing of section B.
    IniFile first(file), second(file);

    first.writeString(u"A"_s, u"x"_s, u"first"_s);
    first.writeString(u"B"_s, u"new"_s, u"1"_s);
    first.save();

    second.writeString(u"A"_s, u"z"_s, u"second"_s);
    second.deleteKey(u"A"_s, u"y"_s);
    // The order of these two edits must survive the save. Made again the other way round, the
    // erase would take the new Name with it.
    second.eraseSection(u"Lines_0"_s);
    second.writeString(u"Lines_0"_s, u"Name"_s, u"again"_s);
    second.save();

    // The edits of second land on the file as first left it: x=first and section B stay, z is
    // added and y goes. Lines_0 was erased and written anew, so it now stands at the end, after B.
    EXPECT_EQ(readBytes(file), QByteArray("[A]\nx=first\nz=second\n\n[B]\nnew=1\n\n[Lines_0]\nName=again\n"));
    EXPECT_EQ(second.readString(u"A"_s, u"x"_s), u"first"_s); // the saver sees the other's change
    second.save();                                            // nothing left to make again: the file stays
    EXPECT_EQ(readBytes(file), QByteArray("[A]\nx=first\nz=second\n\n[B]\nnew=1\n\n[Lines_0]\nName=again\n"));
}

TEST(IniFile, TwoProgramsWritingAtOnceKeepEveryKey)
{
    const QString file = scratchFile(u"Settings.ini"_s);
    QFile::remove(file);
    QProcess a, b;
    // Both processes write to the same file, with 300 keys each that differ by their letter. A
    // save that overwrote the other's work would leave fewer than 600 keys in the end.
    a.start(QStringLiteral(MORVANE_SAVE_WRITER), {u"ini"_s, file, u"A"_s, u"300"_s});
    b.start(QStringLiteral(MORVANE_SAVE_WRITER), {u"ini"_s, file, u"B"_s, u"300"_s});
    for (QProcess *p : {&a, &b}) {
        ASSERT_TRUE(p->waitForFinished(120'000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    const IniFile ini(file);
    const QStringList keys = ini.keys(u"Keys"_s);
    EXPECT_EQ(keys.size(), 600);
    for (const char *key : {"A0", "A299", "B0", "B299"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key;
    // The value must belong to its key as well: B17 has to carry the number 17.
    EXPECT_TRUE(ini.readString(u"Keys"_s, u"B17"_s).startsWith(u"value 17 "_s));
}

} // namespace
