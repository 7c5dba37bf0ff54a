/*
 * Takes message tables along their whole path: tab-separated sources go through the generator
 * process into a dictionary, which a Translator loads and answers from. Other tests leave the
 * process out and call the serializer, the parser or the table reader directly. Test files go to
 * the scratch directory. Failed runs and loads are judged by what they leave behind as well as by
 * their error: the old dictionary file, or the texts the translator still answers with.
 */
#include "MessageTable.h"
#include "TestSupport.h"
#include "Translator.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace morvane::i18n;

namespace {

// Truncates a file that is already there, so a test can replace a table under the same path. The
// QFile closes on return, which flushes the bytes before the generator or a loader opens the path.
QString writeTable(const QString &name, const QByteArray &content)
{
    const QString path = morvane::test::scratchDir() + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    return path;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the generator to its end and returns its exit code, or -1 after a crash, so that a crash
// cannot pass for the refusal code 1. Pass null for errors when the error output does not matter.
int runGenerator(const QStringList &args, QString *errors)
{
    QProcess tool;
    tool.start(QString::fromLocal8Bit(MORVANE_MLDGEN), args);
    EXPECT_TRUE(tool.waitForFinished(30000));
    if (errors)
        *errors = QString::fromLocal8Bit(tool.readAllStandardError());
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

TEST(MessageTable, TwoTablesMergeIntoADictionaryThatLoads)
{
    // In these literals \t is the column separator, while \\t puts a backslash and a t into the
    // file, which must come out of the dictionary as a real tab. The comment and the blank line
    // must be passed over without an error.
    const QString a =
        writeTable(u"a.tsv"_s, "# comment\nmsgOne\tОдин\tOne\n\nmsgTab\tА\\tБ\\nВ\\\\Г\tA\\tB\\nC\\\\D\n");
    // The byte order mark must not become part of the key msgTwo, or the lookup below would miss
    // it. A backslash before S or M is no escape and stays, so \Software\Morvane is read as
    // written.
    const QString b = writeTable(
        u"b.tsv"_s, "\xEF\xBB\xBFmsgTwo\tДва %s\tTwo %s\r\nmsgPath\t\\Software\\Morvane\tkey \\Software\n");
    const QString mld = morvane::test::scratchDir() + u"/Merged.mld"_s;

    QString errors;
    ASSERT_EQ(runGenerator({mld, a, b}, &errors), 0) << errors.toStdString();

    Translator translator;
    QString error;
    ASSERT_TRUE(translator.load(mld, &error)) << error.toStdString();
    translator.setLanguage(Language::Russian);
    EXPECT_EQ(translator.text(u"msgOne"_s), u"Один"_s);
    EXPECT_EQ(translator.text(u"msgTab"_s), u"А\tБ\nВ\\Г"_s);
    EXPECT_EQ(translator.format(u"msgTwo"_s, u"x"_s), u"Два x"_s);
    EXPECT_EQ(translator.text(u"msgPath"_s), u"\\Software\\Morvane"_s);
    translator.setLanguage(Language::English);
    EXPECT_EQ(translator.text(u"msgTab"_s), u"A\tB\nC\\D"_s);
    EXPECT_EQ(translator.text(u"msgPath"_s), u"key \\Software"_s);
}

TEST(MessageTable, DictionaryRoundTripsKeysAndTextsWithControlCharacters)
{
    struct Case
    {
        const char16_t *key, *russian, *english;
    };
    // Real control characters stand beside backslashes that only look like escapes: C:\new\table
    // must not come back with a line break and a tab in it, nor a real carriage return as a
    // backslash and an r.
    const Case cases[] = {
        {u"msg\\Path", u"\\Software\\Morvane", u"C:\\new\\table"},
        {u"msgCr", u"строка\rдальше", u"line\r\nnext\r"},
        {u"msgEscapes", u"\\n is not \n", u"\\\\t\t\\"},
        {u"tab\tkey", u"а\tб", u"trailing backslash \\"},
        {u"msg\\r", u"\r", u"\\r\r"},
    };
    MessageTable table;
    for (const Case &c : cases) {
        const QString key = QString::fromUtf16(c.key);
        table.keys << key;
        table.texts.insert(key, {QString::fromUtf16(c.russian), QString::fromUtf16(c.english)});
    }
    const TableResult back = parseDictionary(serializeDictionary(table), u"round.mld"_s);
    ASSERT_TRUE(back.ok()) << back.errors.join(u'\n').toStdString();
    ASSERT_EQ(back.table.keys.size(), std::size(cases));
    // The index pairs parsed keys with the cases, so this also checks that the keys keep their
    // order.
    for (qsizetype i = 0; i < back.table.keys.size(); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(back.table.keys.at(i), QString::fromUtf16(c.key)) << i;
        const MessageTexts texts = back.table.texts.value(QString::fromUtf16(c.key));
        EXPECT_EQ(texts.russian, QString::fromUtf16(c.russian)) << i;
        EXPECT_EQ(texts.english, QString::fromUtf16(c.english)) << i;
    }
}

TEST(MessageTable, GeneratorRefusesBadTablesAndKeepsTheOldDictionary)
{
    const QString good = writeTable(u"good.tsv"_s, "msgOne\tОдин\tOne\n");
    const QString mld = morvane::test::scratchDir() + u"/Kept.mld"_s;
    // This run makes the output file whose bytes every refused run below must leave alone.
    ASSERT_EQ(runGenerator({mld, good}, nullptr), 0);
    const QByteArray before = readAll(mld);

    struct Bad
    {
        const char *name;
        QByteArray content;
        const char16_t *reason;
    };
    // dup.tsv is wrong only beside good.tsv, which already has msgOne; inner-dup.tsv repeats a key
    // within itself. The two tables that lack a language still have three columns, one of them
    // empty, while two-columns.tsv has no third column at all and so gets another message. The
    // bytes C0 and C1 never occur in UTF-8.
    const Bad cases[] = {
        {"dup.tsv", "msgOne\tСнова\tAgain\n", u"duplicate key \"msgOne\""},
        {"inner-dup.tsv", "msgX\tА\tA\nmsgX\tБ\tB\n", u"duplicate key \"msgX\""},
        {"no-english.tsv", "msgY\tТекст\t\n", u"needs both"},
        {"no-russian.tsv", "msgY\t\tText\n", u"needs both"},
        {"two-columns.tsv", "msgY\tТекст\n", u"found 2 column"},
        {"bad-utf8.tsv", "msgY\t\xC0\xC1\tText\n", u"not valid UTF-8"},
    };
    for (const Bad &c : cases) {
        const QString bad = writeTable(QString::fromLatin1(c.name), c.content);
        QString errors;
        EXPECT_EQ(runGenerator({mld, good, bad}, &errors), 1) << c.name;
        EXPECT_TRUE(errors.contains(QString::fromUtf16(c.reason))) << c.name << ": " << errors.toStdString();
        EXPECT_EQ(readAll(mld), before) << c.name;
    }
}

TEST(MessageTable, RepositoryTestTableIsValidAndCoversTheConnectionTexts)
{
    // Reads the source table directly, with no generator run and no dictionary in between.
    const TableResult table = readMessageTable(QStringLiteral(MORVANE_I18N_TESTDATA "/messages.tsv"));
    ASSERT_TRUE(table.ok()) << table.errors.join(u'\n').toStdString();
    Translator translator;
    translator.setTable(table.table);
    translator.setLanguage(Language::English);
    EXPECT_EQ(translator.format(u"msgErrorDBType"_s, u"MS Access"_s, u"MS SQL"_s),
              u"Database type mismatch: the program is built for MS Access, the database is MS SQL."_s);
    translator.setLanguage(Language::Russian);
    EXPECT_EQ(translator.text(u"for"_s), u"для"_s);
    // The blank after the colon counts: a reader that trimmed the texts would lose it.
    EXPECT_TRUE(translator.text(u"msgCommandExecuteCompleteError"_s).endsWith(u": "_s));
}

TEST(MessageTable, BuildPutsADictionaryBesideTheProgram)
{
    // The test environment may not carry the program folder; the build knows it.
    QString bin = morvane::test::binDir();
    if (bin.isEmpty())
        bin = QStringLiteral(MORVANE_BUILD_BIN_DIR);
    const QString path = bin + u"/MorvaneCRM.mld"_s;
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    Translator translator;
    QString error;
    EXPECT_TRUE(translator.load(path, &error)) << error.toStdString();
}

TEST(MessageTable, TheProgramsEnglishTextsAreSpelledRightWhereTheirKeysAreNot)
{
    QString bin = morvane::test::binDir();
    if (bin.isEmpty())
        bin = QStringLiteral(MORVANE_BUILD_BIN_DIR);
    Translator translator;
    ASSERT_TRUE(translator.load(bin + u"/MorvaneCRM.mld"_s));
    translator.setLanguage(Language::English);
    const struct
    {
        // The keys keep their misspelling because they are what the lookup asks for. With a key
        // corrected in the table alone, text() would find no row and show the misspelled key; only
        // the text may be put right. The blank before Today's belongs to the text.
        const char *key, *english;
    } cases[] = {
        {"Role in capaign", "Role in campaign"},
        {"Auto complete cals", "Auto complete calls"},
        {"Todays schedule", " Today's schedule"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(translator.text(QString::fromUtf8(c.key)), QString::fromUtf8(c.english)) << c.key;
}

TEST(MessageTable, DictionaryWithoutHeaderIsRefusedAndTheLoadedOneStays)
{
    Translator translator;
    MessageTable table;
    table.keys << u"msgOne"_s;
    table.texts.insert(u"msgOne"_s, {u"Один"_s, u"One"_s});
    translator.setTable(table);

    // The row would do in a source table, but a dictionary must open with its header line.
    const QString broken = writeTable(u"broken.mld"_s, "msgOne\tДругой\tOther\n");
    QString error;
    EXPECT_FALSE(translator.load(broken, &error));
    EXPECT_TRUE(error.contains(u"header"_s));
    EXPECT_FALSE(translator.load(morvane::test::scratchDir() + u"/missing.mld"_s, &error));
    // Neither failed load may touch the table set above; Другой here would mean that rows were
    // taken from the refused file.
    EXPECT_EQ(translator.text(u"msgOne"_s), u"Один"_s);
}

// The dictionary read ahead is what the load of its path gets; another path, or the same one
// again, is read when it is loaded, and a file that cannot be read fails alike either way.
TEST(MessageTable, TheDictionaryReadAheadIsTheOneItsLoadTakes)
{
    const QString first = writeTable(u"ahead.mld"_s, "MorvaneCRM.mld\t1\nmsgOne\tОдин\tOne\n");
    const QString second = writeTable(u"other.mld"_s, "MorvaneCRM.mld\t1\nmsgOne\tДругой\tOther\n");
    Translator translator;
    readDictionaryAhead(first);
    // The load of another path leaves the read for its own.
    ASSERT_TRUE(translator.load(second));
    EXPECT_EQ(translator.text(u"msgOne"_s), u"Другой"_s);
    ASSERT_TRUE(translator.load(first));
    EXPECT_EQ(translator.text(u"msgOne"_s), u"Один"_s);

    // The load above has already taken what was read ahead. With that read still pending, it would
    // be open which content the next load gets.
    writeTable(u"ahead.mld"_s, "MorvaneCRM.mld\t1\nmsgOne\tСнова\tAgain\n");
    ASSERT_TRUE(translator.load(first)); // nothing read ahead any more: the file as it is now
    EXPECT_EQ(translator.text(u"msgOne"_s), u"Снова"_s);

    const QString missing = morvane::test::scratchDir() + u"/gone.mld"_s;
    QString plain, readAhead;
    EXPECT_FALSE(translator.load(missing, &plain));
    readDictionaryAhead(missing);
    EXPECT_FALSE(translator.load(missing, &readAhead));
    // The error met while reading ahead must reach the caller of load() in the same words as that
    // of a direct load.
    EXPECT_EQ(readAhead, plain);
    EXPECT_EQ(translator.text(u"msgOne"_s), u"Снова"_s);
}

} // namespace
