/*
 * Tests a registry kept in a JSON file, where keys form a tree addressed by backslash-separated
 * paths and hold typed, ordered values. Values are written through one Registry and read through
 * another on the same file, which makes them pass through the disk, and two objects on one file
 * stand for two programs. freshFile gives a test its own folder, emptied first. Dates are also
 * covered in their number form, as days from 30 December 1899 with the time of day as a fraction.
 */
#include "Registry.h"
#include "DayCountDateTime.h"
#include "FileLock.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::StringLiterals;
using morvane::registry::Registry;
using morvane::registry::RegistryError;
using morvane::registry::ValueType;

namespace {

QString freshFile(const QString &name)
{
    const QString folder = morvane::test::scratchDir() + u'/' + name;
    // Removes what an earlier run left. The folder does not exist afterwards, so whoever writes
    // the file first has to create it.
    QDir(folder).removeRecursively();
    return folder + u"/registry.json"_s;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(Registry, DefaultFileIsInTheUsersConfigFolder)
{
    // Relies on XDG_CONFIG_HOME being set for the test run, since the expected path is built from
    // it.
    EXPECT_EQ(Registry::defaultFileName(),
              QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + u"/Morvane/registry.json"_s);
}

TEST(Registry, EveryValueTypeRoundTripsThroughTheFile)
{
    const QString file = freshFile(u"types"_s);
    // The explicit length keeps the zero bytes at both ends; a conversion from a plain C string
    // would stop at the first one.
    const QByteArray layout("\x00\x01\xFFgrid\x00", 8);
    const QDateTime when(QDate(2026, 3, 14), QTime(15, 9, 26, 535));
    {
        Registry reg(file);
        ASSERT_TRUE(reg.openKey(u"\\Software\\Morvane\\CRM\\Options"_s, true));
        reg.writeString(u"TempPath"_s, u"/tmp/CRM_temp/ «ё»"_s);
        // A backslash separates keys in a path, but in the name of a value it is an ordinary
        // character.
        reg.writeString(u"\\"_s, u"page 27"_s);
        reg.writeString(QString(), u"default value"_s);
        // The literal 2147483648 does not fit an int, so the smallest int is written as a
        // subtraction.
        reg.writeInteger(u"Left"_s, -2147483647 - 1);
        reg.writeInteger(u"Width"_s, 2147483647);
        reg.writeBool(u"Opened"_s, true);
        reg.writeBool(u"Closed"_s, false);
        reg.writeDateTime(u"edtFrom"_s, 46095.123456789012);
        reg.writeDateTime(u"edtTo"_s, when);
        reg.writeBinary(u"Layout"_s, layout);
        reg.writeBinary(u"Empty"_s, QByteArray());
    }
    Registry reg(file);
    // No key is open in this new object, so the path starts at the root even without a leading
    // backslash.
    ASSERT_TRUE(reg.openKey(u"Software\\Morvane\\CRM\\Options"_s, false));
    EXPECT_EQ(reg.readString(u"TempPath"_s), u"/tmp/CRM_temp/ «ё»"_s);
    EXPECT_EQ(reg.readString(u"\\"_s), u"page 27"_s);
    EXPECT_EQ(reg.readString(QString()), u"default value"_s);
    EXPECT_EQ(reg.readInteger(u"Left"_s), -2147483647 - 1);
    EXPECT_EQ(reg.readInteger(u"Width"_s), 2147483647);
    EXPECT_TRUE(reg.readBool(u"Opened"_s));
    EXPECT_FALSE(reg.readBool(u"Closed"_s));
    // A bool has no type of its own in the registry and is stored as an integer.
    EXPECT_EQ(reg.valueType(u"Opened"_s), ValueType::Integer);
    // Compared without tolerance: the text in the file has to keep every digit the double needs.
    EXPECT_EQ(reg.readDateTime(u"edtFrom"_s), 46095.123456789012);
    EXPECT_EQ(reg.readQDateTime(u"edtTo"_s), when);
    EXPECT_EQ(reg.readBinary(u"Layout"_s), layout);
    EXPECT_EQ(reg.readBinary(u"Empty"_s), QByteArray());
    // Names come back in the order in which they were first written, not sorted.
    EXPECT_EQ(reg.valueNames(),
              (QStringList{u"TempPath"_s, u"\\"_s, QString(), u"Left"_s, u"Width"_s, u"Opened"_s, u"Closed"_s,
                           u"edtFrom"_s, u"edtTo"_s, u"Layout"_s, u"Empty"_s}));
    // Per-user settings stay private to their owner.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(QFileInfo(file).absolutePath()) & others, QFile::Permissions());
}

TEST(Registry, ValueOfAnotherTypeIsAClearError)
{
    Registry reg(freshFile(u"mismatch"_s));
    reg.openKey(u"\\Software\\Morvane\\CRM\\LoginForm"_s, true);
    reg.writeString(u"Password"_s, u"x"_s);
    reg.writeInteger(u"UserID"_s, 7);
    reg.writeDateTime(u"When"_s, 1.5);
    reg.writeBinary(u"Blob"_s, "ab");

    EXPECT_THROW(reg.readInteger(u"Password"_s), RegistryError);
    EXPECT_THROW(reg.readBool(u"Password"_s), RegistryError);
    EXPECT_THROW(reg.readString(u"UserID"_s), RegistryError);
    EXPECT_THROW(reg.readDateTime(u"UserID"_s), RegistryError);
    EXPECT_THROW(reg.readBinary(u"When"_s), RegistryError);
    EXPECT_THROW(reg.readInteger(u"Blob"_s), RegistryError);
    try {
        // Lookup ignores letter case, so this finds "Password", while the error text repeats the
        // name as the caller spelled it.
        reg.readInteger(u"password"_s);
        FAIL() << "no error";
    } catch (const RegistryError &e) {
        EXPECT_STREQ(e.what(), "The registry value \"password\" of \"\\Software\\Morvane\\CRM\\LoginForm\" "
                               "holds string data, not integer data");
    }
    // A missing string reads empty; a missing number has nothing to give.
    EXPECT_EQ(reg.readString(u"Missing"_s), QString());
    EXPECT_THROW(reg.readInteger(u"Missing"_s), RegistryError);
    // A write of another type replaces the value in its place.
    reg.writeInteger(u"Password"_s, 1);
    EXPECT_EQ(reg.readInteger(u"Password"_s), 1);
    // The value keeps its first place in the list, which shows that it was replaced and not
    // removed and added again.
    EXPECT_EQ(reg.valueNames().first(), u"Password"_s);
}

TEST(Registry, PathsIgnoreLetterCaseAndKeepTheirFirstSpelling)
{
    Registry reg(freshFile(u"paths"_s));
    // Opening without permission to create must leave nothing behind, not even the first part of
    // the path.
    EXPECT_FALSE(reg.openKey(u"\\Software\\Morvane"_s, false));
    EXPECT_FALSE(reg.keyExists(u"Software"_s));

    ASSERT_TRUE(reg.openKey(u"\\Software\\Morvane\\CRM\\fmContact\\grdTask"_s, true));
    // The other letter case and the trailing backslash still lead into the keys made above. Only
    // Options is new, and it keeps the spelling given here.
    ASSERT_TRUE(reg.openKey(u"\\SOFTWARE\\morvane\\crm\\Options\\"_s, true));
    EXPECT_EQ(reg.currentPath(), u"Software\\Morvane\\CRM\\Options"_s);
    reg.writeInteger(u"WindowState"_s, 2);

    // Without a leading "\" a path goes on from the open key.
    ASSERT_TRUE(reg.openKey(u"Teleward"_s, true));
    EXPECT_EQ(reg.currentPath(), u"Software\\Morvane\\CRM\\Options\\Teleward"_s);
    // A failed open leaves the key that was open before in use.
    EXPECT_FALSE(reg.openKey(u"Missing"_s, false));
    EXPECT_EQ(reg.currentPath(), u"Software\\Morvane\\CRM\\Options\\Teleward"_s);

    // With no key open, paths without a leading backslash start at the root again.
    reg.closeKey();
    EXPECT_TRUE(reg.keyExists(u"software\\MORVANE\\Crm\\options\\teleward"_s));
    ASSERT_TRUE(reg.openKey(u"software\\morvane\\crm"_s, false));
    EXPECT_EQ(reg.keyNames(), (QStringList{u"fmContact"_s, u"Options"_s}));
    ASSERT_TRUE(reg.openKey(u"\\software\\morvane\\crm\\options"_s, false));
    EXPECT_EQ(reg.readInteger(u"windowstate"_s), 2);
    EXPECT_TRUE(reg.valueExists(u"WINDOWSTATE"_s));
}

TEST(Registry, DeletesValuesAndKeysWithTheirSubkeys)
{
    Registry reg(freshFile(u"delete"_s));
    reg.openKey(u"\\Software\\Morvane\\CRM\\Options\\CallCenter\\PhonesHystory"_s, true);
    reg.writeString(u"Phone_0"_s, u"101"_s);
    reg.writeString(u"Phone_1"_s, u"102"_s);
    EXPECT_TRUE(reg.deleteValue(u"PHONE_0"_s));
    // The name differs from the deleted one only in letter case, so there is nothing left to
    // delete and the result is false.
    EXPECT_FALSE(reg.deleteValue(u"Phone_0"_s));
    EXPECT_EQ(reg.valueNames(), QStringList{u"Phone_1"_s});

    reg.closeKey();
    reg.openKey(u"\\Software\\Morvane\\Other"_s, true);
    reg.writeInteger(u"Kept"_s, 1);
    reg.closeKey();
    // Removes the whole subtree but not the neighbouring key, whose value is read at the end.
    EXPECT_TRUE(reg.deleteKey(u"\\Software\\Morvane\\CRM"_s));
    EXPECT_FALSE(reg.deleteKey(u"\\Software\\Morvane\\CRM"_s));
    EXPECT_FALSE(reg.keyExists(u"\\Software\\Morvane\\CRM\\Options"_s));
    EXPECT_FALSE(reg.deleteKey(u"\\"_s)); // the root stays
    ASSERT_TRUE(reg.openKey(u"\\Software\\Morvane\\Other"_s, false));
    EXPECT_EQ(reg.readInteger(u"Kept"_s), 1);
}

TEST(Registry, WritingToAKeyThatAnotherProgramDeletedFails)
{
    const QString file = freshFile(u"deleted"_s);
    Registry notes(file), main(file);
    notes.openKey(u"\\Software\\Morvane\\CRM\\NewNote"_s, true);
    main.deleteKey(u"\\Software\\Morvane\\CRM"_s);
    // The object notes still has the deleted key open. Reading then finds no value, while writing
    // throws and does not bring the key back, as the last check confirms.
    EXPECT_FALSE(notes.valueExists(u"NoteText"_s));
    EXPECT_THROW(notes.writeString(u"NoteText"_s, u"x"_s), RegistryError);
    EXPECT_FALSE(main.keyExists(u"\\Software\\Morvane\\CRM\\NewNote"_s));
}

TEST(Registry, TwoProgramsWritingInTurnKeepEachOthersValues)
{
    const QString file = freshFile(u"shared"_s);
    Registry main(file), notes(file);
    main.openKey(u"\\Software\\Morvane\\CRM\\Options"_s, true);
    notes.openKey(u"\\Software\\Morvane\\CRM\\NewNote"_s, true);
    EXPECT_FALSE(notes.valueExists(u"NoteText"_s)); // both hold the file in memory now

    // Each write follows a change made through the other object. A writer that saved the tree it
    // had in memory, without reading the file again, would lose the other's latest value.
    for (int i = 0; i < 3; ++i) {
        main.writeInteger(u"Round"_s + QString::number(i), i);
        notes.writeString(u"NoteText"_s, u"note %1"_s.arg(i));
    }
    main.writeString(u"Last"_s, u"main"_s);

    EXPECT_EQ(notes.readString(u"NoteText"_s), u"note 2"_s);
    main.openKey(u"\\Software\\Morvane\\CRM\\NewNote"_s, false);
    EXPECT_EQ(main.readString(u"NoteText"_s), u"note 2"_s); // the other's write is seen
    notes.openKey(u"\\Software\\Morvane\\CRM\\Options"_s, false);
    EXPECT_EQ(notes.valueNames(), (QStringList{u"Round0"_s, u"Round1"_s, u"Round2"_s, u"Last"_s}));

    Registry admin(file);
    admin.openKey(u"\\Software\\Morvane\\CRM"_s, false);
    EXPECT_EQ(admin.keyNames(), (QStringList{u"Options"_s, u"NewNote"_s}));
}

TEST(Registry, WaitsForTheLockOfAnotherProgram)
{
    const QString file = freshFile(u"locked"_s);
    // Creates the file first, so that the lock is the only obstacle in what follows.
    Registry(file).openKey(u"\\Software"_s, true);
    morvane::files::FileLock other(file + u".lock"_s);
    ASSERT_EQ(other.lock(0), morvane::files::FileLock::Result::Locked);

    morvane::registry::RegistryFile impatient(file, 0);
    // Must throw as long as other holds the lock; the same object succeeds once the lock is
    // released.
    EXPECT_THROW(impatient.change([](auto &) { return true; }), RegistryError);
    other.unlock();
    EXPECT_NO_THROW(impatient.change([](morvane::registry::RegistryKey &root) {
        root.childOrNew(u"Later"_s);
        return true;
    }));
    // A separate Registry reads the file, which shows that the change was saved and not just made
    // in memory.
    EXPECT_TRUE(Registry(file).keyExists(u"\\Later"_s));
}

TEST(Registry, DamagedFileIsAClearErrorAndIsNeverWrittenOver)
{
    // In order: text that breaks off, a list at the top level, an unknown version, an integer that
    // holds text, two value names that differ only in letter case, and two key names that do so in
    // Cyrillic, so ignoring case has to work beyond ASCII.
    const QByteArray texts[] = {
        QByteArray("{\"format\": \"Morvane registry\", \"version\": 1, \"root\": {"),
        QByteArray("[1, 2, 3]"),
        QByteArray("{\"format\": \"Morvane registry\", \"version\": 9, \"root\": {}}"),
        QByteArray("{\"format\": \"Morvane registry\", \"version\": 1, \"root\": "
                   "{\"name\": \"\", \"keys\": [], \"values\": [{\"name\": \"A\", "
                   "\"type\": \"integer\", \"data\": \"text\"}]}}"),
        QByteArray("{\"format\": \"Morvane registry\", \"version\": 1, \"root\": "
                   "{\"name\": \"\", \"keys\": [], \"values\": [{\"name\": \"Name\", \"type\": \"integer\", "
                   "\"data\": 1}, {\"name\": \"B\", \"type\": \"integer\", \"data\": 2}, "
                   "{\"name\": \"NAME\", \"type\": \"integer\", \"data\": 3}]}}"),
        QByteArray("{\"format\": \"Morvane registry\", \"version\": 1, \"root\": "
                   "{\"name\": \"\", \"values\": [], \"keys\": [{\"name\": \"Ключ\", \"keys\": [], "
                   "\"values\": []}, {\"name\": \"КЛЮЧ\", \"keys\": [], \"values\": []}]}}")};
    int i = 0;
    for (const QByteArray &text : texts) {
        const QString file = freshFile(u"damaged%1"_s.arg(i++));
        writeBytes(file, text);
        // Stands outside the try block, because the damage is expected to show at the first access
        // and not on construction.
        Registry reg(file);
        try {
            reg.keyExists(u"\\Software"_s);
            ADD_FAILURE() << "no error for " << text.constData();
        } catch (const RegistryError &e) {
            EXPECT_NE(std::string(e.what()).find("is damaged"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(file.toStdString()), std::string::npos);
        }
        // Permission to create a key must not lead to a new file in place of the damaged one; the
        // byte comparison below confirms that it is unchanged.
        EXPECT_THROW(reg.openKey(u"\\Software"_s, true), RegistryError);
        EXPECT_THROW(reg.writeString(u"x"_s, u"y"_s), RegistryError);
        EXPECT_EQ(readBytes(file), text);
    }
}

TEST(Registry, EmptyFileIsAnEmptyRegistry)
{
    const QString file = freshFile(u"emptyfile"_s);
    writeBytes(file, QByteArray());
    Registry reg(file);
    EXPECT_TRUE(reg.keyNames().isEmpty());
    ASSERT_TRUE(reg.openKey(u"\\Software"_s, true));
    // A second object reads the file from disk, so the new key must have been saved.
    EXPECT_TRUE(Registry(file).keyExists(u"Software"_s));
}

TEST(DayCountDateTime, ConvertsBothWays)
{
    // Before day zero the whole part counts back in days, but the fraction still counts forward
    // from midnight: -1.25 is 29 December at 06:00, and -2.75 is 28 December at 18:00.
    const struct
    {
        QDateTime dateTime;
        double days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(0, 0)), 2.0},
        {QDateTime(QDate(2000, 1, 1), QTime(12, 0)), 36526.5},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(1899, 12, 28), QTime(18, 0)), -2.75},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(morvane::registry::toDayCount(c.dateTime), c.days) << c.days;
        EXPECT_EQ(morvane::registry::fromDayCount(c.days), c.dateTime) << c.days;
    }
    // A fraction a hair below midnight rounds to the next day, not to 24:00.
    EXPECT_EQ(morvane::registry::fromDayCount(1.0 - 1e-12), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    // An invalid date has no day count, so it is refused before anything is stored.
    EXPECT_THROW(Registry(freshFile(u"invalid"_s)).writeDateTime(u"x"_s, QDateTime()), RegistryError);
}

TEST(DayCountDateTime, StoredNumberOutsideTheYearsOneTo9999IsADamagedValue)
{
    Registry reg(freshFile(u"farout"_s));
    ASSERT_TRUE(reg.openKey(u"\\Software\\Dates"_s, true));
    // The first two cases lie on the first and last allowed day at noon, and the next two are one
    // day beyond each end. 9.3e18 is just above the largest 64-bit integer, about 9.22e18, so the
    // range must be checked before the number becomes an integer.
    const struct
    {
        double days;
        QDateTime expected; // invalid: refused as damaged
    } cases[] = {
        {-693'593.5, QDateTime(QDate(1, 1, 1), QTime(12, 0))},
        {2'958'465.5, QDateTime(QDate(9999, 12, 31), QTime(12, 0))},
        {-693'594.0, {}},
        {2'958'466.0, {}},
        {1e300, {}},
        {-1e300, {}},
        {9.3e18, {}},
    };
    for (const auto &c : cases) {
        // The overload that takes a number stores finite values outside the date range too, which
        // is how the damaged values get into the file.
        reg.writeDateTime(u"When"_s, c.days);
        if (c.expected.isValid()) {
            EXPECT_EQ(reg.readQDateTime(u"When"_s), c.expected) << c.days;
            continue;
        }
        try {
            reg.readQDateTime(u"When"_s);
            ADD_FAILURE() << "accepted " << c.days;
        } catch (const RegistryError &e) {
            EXPECT_NE(std::string(e.what()).find("\"When\" of \"\\Software\\Dates\" is damaged"),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(reg.readDateTime(u"When"_s), c.days); // the stored number stays as it is
    }

    // Numbers the file cannot hold, and dates it cannot give back, are refused before writing.
    reg.writeDateTime(u"Kept"_s, 1.5);
    // JSON has no form for infinity or NaN, so such a number could not be read back.
    for (const double bad :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(reg.writeDateTime(u"Kept"_s, bad), RegistryError) << bad;
    EXPECT_THROW(reg.writeDateTime(u"Kept"_s, QDateTime(QDate(10000, 1, 1), QTime(0, 0))), RegistryError);
    // Reads the file afresh to show that the refused writes left the earlier 1.5 in place.
    Registry again(reg.fileName());
    ASSERT_TRUE(again.openKey(u"\\Software\\Dates"_s, false));
    EXPECT_EQ(again.readDateTime(u"Kept"_s), 1.5);
}

} // namespace
