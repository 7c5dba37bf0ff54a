/*
 * Checks free helper functions for texts, dates, phone masks, files, version captions and icons,
 * one test for each topic and without a common fixture. Those that need files work under the
 * scratch folder of the test support. MakeTempFileName creates the file whose name it returns, so
 * repeated calls affect one another and the order of cases in its tables matters. The default
 * locale is shared by the whole process, so the date test puts it back.
 */
#include "ServiceRoutines.h"
#include "FileIcons.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// In a LIKE pattern a wildcard in brackets stands for itself, and a doubled quote is one quote
// inside an SQL literal. Thus % becomes [%], _ becomes [_] and ' becomes ''.
TEST(ServiceRoutines, EscapeLikePatternBracketsWildcardsAndDoublesQuotes)
{
    EXPECT_EQ(EscapeLikePattern(QStringLiteral("50%_off's")), QStringLiteral("50[%][_]off''s"));
    EXPECT_EQ(EscapeLikePattern(QString()), QString());
}

// Three spaces show the difference: a single pass would replace the first pair and leave two
// spaces, while a new search finds that pair as well and leaves one.
TEST(ServiceRoutines, ReplaceAllSearchesAgainFromTheStart)
{
    QString text = QStringLiteral("a  b   c");
    ReplaceAll(text, QStringLiteral("  "), QStringLiteral(" "));
    EXPECT_EQ(text, QStringLiteral("a b c"));
}

// A unit is used when it divides the minutes without remainder: 20160 is 2 times 10080, hence two
// weeks, but 90 is no whole number of hours and stays in minutes. A month counts as 43800 minutes,
// a twelfth of 365 days. Zero would divide by every unit and is given in minutes.
TEST(ServiceRoutines, DurationTextPicksTheLargestExactUnit)
{
    const struct
    {
        int minutes;
        const char *text;
    } cases[] = {{43800, "1 мес."}, {20160, "2 нед."}, {2880, "2 дн."},  {120, "2 ч."},
                 {90, "90 мин."},   {0, "0 мин."},     {87600, "2 мес."}};
    for (const auto &c : cases)
        EXPECT_EQ(MinutesToDurationText(c.minutes), QString::fromUtf8(c.text)) << c.minutes;
}

TEST(ServiceRoutines, HoursTextOmitsZeroHours)
{
    EXPECT_EQ(MinutesToHoursText(45).text, QStringLiteral("45 мин."));
    // 125 is 2 times 60 plus 5; the parts are returned beside the text.
    const HoursAndMinutes r = MinutesToHoursText(125);
    EXPECT_EQ(r.text, QStringLiteral("2 ч. 5 мин."));
    EXPECT_EQ(r.hours, 2);
    EXPECT_EQ(r.minutes, 5);
}

// Messages name dates in the locale's short form, in digits where that form would name the month.
TEST(ServiceRoutines, ShortDatesInTheLocalesFormOrInDigits)
{
    // A default-constructed QLocale is a copy of the current default, kept to be restored at the
    // end.
    const QLocale previous;
    const struct
    {
        QLocale locale;
        const char *expected;
    } cases[] = {
        {QLocale::c(), "28.12.2026"},
        {QLocale(QLocale::Russian, QLocale::Russia), "28.12.2026"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "12/28/26"},
    };
    for (const auto &c : cases) {
        QLocale::setDefault(c.locale);
        EXPECT_EQ(FormatShortDate(QDateTime(QDate(2026, 12, 28), QTime(15, 30))),
                  QString::fromLatin1(c.expected))
            << c.locale.name().toStdString();
    }
    QLocale::setDefault(previous);
}

// Each 9 of the mask wants a digit, so an unfilled place "_" or a text that is too short fails.
// The mask "(+7)" has no such place and lets "12" through.
TEST(ServiceRoutines, PhoneMatchesMask)
{
    const QString mask = QStringLiteral("999-99");
    EXPECT_TRUE(PhoneMatchesMask(QStringLiteral("123-45"), mask));
    EXPECT_FALSE(PhoneMatchesMask(QStringLiteral("123-4_"), mask));
    EXPECT_FALSE(PhoneMatchesMask(QStringLiteral("12"), mask));
    EXPECT_TRUE(PhoneMatchesMask(QStringLiteral("12"), QStringLiteral("(+7)")));
}

TEST(ServiceRoutines, FileCrc32OfKnownContentAndErrors)
{
    const QString dir = morvane::test::scratchDir();
    QFile abc(dir + QStringLiteral("/abc.txt"));
    ASSERT_TRUE(abc.open(QIODevice::WriteOnly));
    abc.write("abc");
    // Closing flushes the buffered bytes; otherwise the checksum could be taken of an incomplete
    // file.
    abc.close();
    const FileChecksum sum = FileCrc32(abc.fileName());
    // The standard CRC-32 of "abc".
    EXPECT_EQ(sum.crc, 0x352441C2u);
    EXPECT_EQ(sum.size, 3);
    EXPECT_FALSE(sum.readError);

    QFile empty(dir + QStringLiteral("/empty.txt"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(FileCrc32(empty.fileName()).crc, 0u);

    // A file that cannot be opened is reported by an exception, not through readError.
    EXPECT_THROW(FileCrc32(dir + QStringLiteral("/missing.txt")), std::runtime_error);
}

// What remains of a stored name is its last part after a slash or backslash; if that is empty or
// "..", the name "file" is used. The cases share a folder, so the order counts: ".." takes "file",
// the empty name then gets "file[1]" and "dir/" gets "file[2]".
TEST(ServiceRoutines, TempFileNameStaysInsideTheFolder)
{
    const QString folder = morvane::test::scratchDir() + QStringLiteral("/temp");
    const struct
    {
        const char *stored;
        const char *made;
    } cases[] = {{"../../x", "x"},    {"/etc/passwd", "passwd"},          {"a/b", "b"},
                 {"..", "file"},      {"c:\\docs\\plan.doc", "plan.doc"}, {"", "file[1]"},
                 {"dir/", "file[2]"}, {"report.doc", "report.doc"}};
    for (const auto &c : cases) {
        const QString path = MakeTempFileName(folder, QString::fromUtf8(c.stored));
        EXPECT_EQ(path, folder + QLatin1Char('/') + QString::fromUtf8(c.made)) << c.stored;
        // The mask drops the separate owner bits that Qt reports and keeps those of user, group
        // and others, so the comparison also proves that the last two have no access.
        EXPECT_EQ(QFile(path).permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser)
            << c.stored;
    }
    EXPECT_EQ(QFile(folder).permissions() & 0x0777,
              QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

TEST(ServiceRoutines, TempFileNameNeverDeletesAnExistingFile)
{
    const QString folder = morvane::test::scratchDir() + QStringLiteral("/temp");
    QDir().mkpath(folder);
    QFile taken(folder + QStringLiteral("/note.txt"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("kept");
    taken.close();
    // A folder occupies a name just as a file does, so number 1 is taken and the first free one is
    // 2.
    QDir().mkpath(folder + QStringLiteral("/note[1].txt"));

    EXPECT_EQ(MakeTempFileName(folder, QStringLiteral("note.txt")), folder + QStringLiteral("/note[2].txt"));
    EXPECT_EQ(MakeTempFileName(folder, QStringLiteral("note.txt")), folder + QStringLiteral("/note[3].txt"));
    // Without an extension the number goes to the end of the name.
    EXPECT_EQ(MakeTempFileName(folder, QStringLiteral("README")), folder + QStringLiteral("/README"));
    EXPECT_EQ(MakeTempFileName(folder, QStringLiteral("README")), folder + QStringLiteral("/README[1]"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("kept"));
}

// A name may take 255 bytes, counted in UTF-8. 251 letters and ".txt" make 255; "я" takes two
// bytes, so 125 of them and ".docx" make 255 too. The same name again needs three more bytes for
// "[1]", which leaves 247 and so 123 letters.
TEST(ServiceRoutines, TempFileNameFitsTheDiskKeepingItsExtension)
{
    const QString folder = morvane::test::scratchDir() + QStringLiteral("/long");
    const struct
    {
        QString stored;
        QString made;
    } cases[] = {
        {QString(300, u'a') + QStringLiteral(".txt"), QString(251, u'a') + QStringLiteral(".txt")},
        {QString(130, u'я') + QStringLiteral(".docx"), QString(125, u'я') + QStringLiteral(".docx")},
        {QString(130, u'я') + QStringLiteral(".docx"), QString(123, u'я') + QStringLiteral("[1].docx")},
        // An "extension" too long to be one is shortened with the rest.
        {QStringLiteral("x.") + QString(300, u'b'), QStringLiteral("x.") + QString(253, u'b')},
    };
    for (const auto &c : cases) {
        const QString path = MakeTempFileName(folder, c.stored);
        EXPECT_EQ(path, folder + QLatin1Char('/') + c.made) << c.stored.size();
        EXPECT_TRUE(QFile::exists(path)) << c.stored.size();
    }
}

TEST(ServiceRoutines, VersionCaptionNamesTheDatabaseKind)
{
    // Must come first, as it builds the caption that GetVersionCaption() returns.
    BuildVersionCaption(QStringLiteral("for"));
    EXPECT_TRUE(GetVersionCaption().endsWith(QStringLiteral("RUS for MS Access")))
        << GetVersionCaption().toStdString();
    EXPECT_TRUE(GetVersionCaption().startsWith(ProgramFileVersion()));
    EXPECT_GT(ProgramVersion, 0.0);
    // A number without a name of its own is shown as it is.
    EXPECT_EQ(DatabaseKindName(7), QStringLiteral("kind 7"));
}

TEST(ServiceRoutines, FileIconByNameAloneInTwoSizes)
{
    const QString name = morvane::test::scratchDir() + QStringLiteral("/not-there.pdf");
    const QPixmap small = GetFileIcon(name, true);
    const QPixmap large = GetFileIcon(name, false);
    ASSERT_FALSE(small.isNull());
    ASSERT_FALSE(large.isNull());
    EXPECT_LE(small.width(), 16);
    EXPECT_GT(large.width(), small.width());
    // Looking up the icon must not create the file.
    EXPECT_FALSE(QFile::exists(name));
}
