/*
 * Checks the byte format of memory tables from two sides: tables written by writeMemTable() are
 * compared with golden files or hex text, and streams are fed to readMemTable() to see which cells
 * come back. The notes helpers supply one shared table layout, while Bytes assembles by hand
 * streams with odd sizes, repeated names or damage. A stream is a header, one descriptor per
 * field, then rows up to the end of the data with no row count, so a single misjudged width shifts
 * everything behind it. The last tests cover the ANSI conversion, byte by byte.
 */
#include "MemTableStream.h"
#include "AnsiCodePage.h"
#include "DbError.h"
#include "TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <climits>
#include <limits>

using namespace morvane::db;
using namespace Qt::StringLiterals;

namespace {

QByteArray golden(const char *name)
{
    QFile file(QStringLiteral(MORVANE_GOLDEN_DIR "/%1/Notes.hex").arg(QLatin1String(name)));
    // ADD_FAILURE() marks the test as failed but does not stop it; the unopened file then yields
    // an empty array, so the caller's comparison fails as well.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing golden file " << name;
    // simplified() turns line breaks and tabs into single spaces, which replace() drops, so the
    // hex text may be wrapped and spaced freely.
    return QByteArray::fromHex(file.readAll().simplified().replace(' ', ""));
}

std::vector<MemField> notesFields()
{
    using T = MemFieldType;
    return {{u"Caption"_s, T::String, 255}, {u"NoteText"_s, T::Memo},      {u"Left"_s, T::Integer},
            {u"Top"_s, T::Integer},         {u"Height"_s, T::Integer},     {u"Width"_s, T::Integer},
            {u"Color"_s, T::Integer},       {u"StayOnTop"_s, T::Boolean},  {u"FntName"_s, T::String, 100},
            {u"FontBold"_s, T::Boolean},    {u"FontItalic"_s, T::Boolean}, {u"FontUnderline"_s, T::Boolean},
            {u"FontSize"_s, T::Integer},    {u"visible"_s, T::Boolean},    {u"ID"_s, T::Integer}};
}

MemTable twoNotes()
{
    // Cells are matched to notesFields() by position, so a change there must be made in both rows,
    // and the golden bytes and the offsets in the cut-short test depend on these values too. The
    // second row adds a negative number and a null boolean.
    MemTable t{notesFields(), {}};
    t.rows.push_back({u"21.12.2026 21:30:00"_s, u"Позвонить клиенту\r\nи отправить счёт"_s, 300, 236, 128,
                      200, 13434879, true, u"Comic Sans MS"_s, false, false, false, 10, true, 1});
    t.rows.push_back({u"Список"_s, u"x"_s, -5, 20, 70, 100, 15780518, false, u"Tahoma"_s, true, true, false,
                      12, QVariant(), 7});
    return t;
}

// Little builder for hand-made streams.
struct Bytes
{
    QByteArray b;
    // The type argument sets the width on the wire: put<qint16>(3) appends 03 00, put<qint32>(3)
    // appends 03 00 00 00. Calls should therefore name the type instead of leaving it to the
    // literal.
    template <typename T> Bytes &put(T v)
    {
        char raw[sizeof(T)];
        qToLittleEndian(v, raw);
        b.append(raw, sizeof(T));
        return *this;
    }
    Bytes &raw(QByteArrayView v)
    {
        b.append(v);
        return *this;
    }
    Bytes &descriptor(qint32 size, qint16 code, QByteArrayView name)
    {
        // The stored name length counts the closing zero: "ID" is written as length 3 and the
        // bytes 49 44 00. A descriptor thus takes 9 bytes plus the name. The zero needs its
        // explicit length of 1, since a view made from the bare literal would end before it.
        return put<qint32>(size)
            .put<qint16>(code)
            .put<qint16>(qint16(name.size() + 1))
            .raw(name)
            .raw(QByteArrayView("\0", 1));
    }
    // 15 bytes: three letters without a closing zero, the 8-byte version and the 4-byte field
    // count.
    Bytes &header(qint32 count) { return raw("Ver").put<double>(1.8).put<qint32>(count); }
};

} // namespace

TEST(MemTableStream, NotesTablesWriteTheGoldenBytesAndReadBack)
{
    MemTable empty{notesFields(), {}};
    const QByteArray emptyBytes = writeMemTable(empty);
    // 15 bytes of header, 15 descriptors of 9 bytes each (135) and 102 bytes of field names make
    // 252.
    EXPECT_EQ(emptyBytes.size(), 252);
    EXPECT_EQ(emptyBytes, golden("notes-empty"));

    const MemTable two = twoNotes();
    EXPECT_EQ(writeMemTable(two), golden("notes-two"));

    // The table starts with one row to show that reading a stream without rows clears what was
    // there. The same table then takes the second stream, so rows are replaced, not appended.
    MemTable back{notesFields(), {empty.emptyRow()}};
    readMemTable(golden("notes-empty"), back);
    EXPECT_TRUE(back.rows.empty());
    readMemTable(golden("notes-two"), back);
    EXPECT_EQ(back, two);
}

TEST(MemTableStream, EmptyValuesAndMemoSizes)
{
    MemTable t{{{u"Caption"_s, MemFieldType::String, 255}, {u"NoteText"_s, MemFieldType::Memo}}, {}};
    t.rows = {{u""_s, u""_s}, {QVariant(), u"a"_s}};
    const QByteArray bytes = writeMemTable(t);
    // Takes just the two rows from the end: a string of one zero byte is 4 + 1 bytes, an empty
    // memo is its 4-byte count alone, and the memo "a" is 4 + 1. A string's count includes its
    // closing zero, a memo has none, so an empty string counts 1 and an empty memo 0.
    const QByteArray rows = bytes.mid(bytes.size() - (5 + 4) - (5 + 5));
    EXPECT_EQ(rows.toHex(), QByteArray("0100000000"
                                       "00000000"
                                       "0100000000"
                                       "0100000061"));

    MemTable back{t.fields, {}};
    readMemTable(bytes, back);
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_FALSE(back.rows[0][0].isValid()); // an empty caption comes back null
    // A memo has no way to tell null from empty: both are a count of 0 and read back as an empty
    // string, where a string field reads back as null.
    EXPECT_EQ(back.rows[0][1], QVariant(QString()));
    EXPECT_EQ(back.rows[0][1].toString(), u""_s);
    EXPECT_EQ(back.rows[1][1], QVariant(u"a"_s));
}

TEST(MemTableStream, CellsOfAnotherTypeConvertAndTypedNullsWriteAsNull)
{
    using T = MemFieldType;
    MemTable t{{{u"S"_s, T::String, 10},
                {u"M"_s, T::Memo},
                {u"I"_s, T::Integer},
                {u"B"_s, T::Boolean},
                {u"F"_s, T::Float},
                {u"L"_s, T::LargeInt},
                {u"W"_s, T::Word},
                {u"H"_s, T::SmallInt},
                {u"X"_s, T::Blob}},
               {}};
    // Each cell holds another type than its field's.
    t.rows.push_back({42, 7, u"-12"_s, 2, u"2.5"_s, 9, -1, 70000, u"ab"_s});
    // Null values of the field's own type, as a query hands them out.
    t.rows.push_back({QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<QString>()),
                      QVariant(QMetaType::fromType<int>()), QVariant(QMetaType::fromType<bool>()),
                      QVariant(QMetaType::fromType<double>()), QVariant(QMetaType::fromType<qlonglong>()),
                      QVariant(QMetaType::fromType<int>()), QVariant(QMetaType::fromType<int>()),
                      QVariant(QMetaType::fromType<QByteArray>())});
    // A short row: the cells it lacks are null.
    t.rows.push_back({u"s"_s});
    const QByteArray bytes = writeMemTable(t);
    // All the cells behind S when null, 40 bytes. Fixed-size fields write a zero flag and still
    // fill their full width with zeros, so a null and a set value take the same space; memo and
    // blob write only a zero count.
    const QByteArray nullTail = "00000000"   // M
                                "0000000000" // I
                                "000000"     // B
                                "00"
                                "0000000000000000" // F
                                "00"
                                "0000000000000000" // L
                                "000000"           // W
                                "000000"           // H
                                "00000000";        // X
    // The null row is 5 + 40 = 45 bytes; the short row is 6 + 40 = 46, as "s" takes a count of 2,
    // the letter and the closing zero.
    EXPECT_EQ(bytes.right(45 + 46).toHex(), QByteArray("0100000000") + nullTail + "020000007300" + nullTail);

    MemTable back{t.fields, {}};
    readMemTable(bytes, back);
    // M and X come back empty instead of null because they carry no flag byte.
    const Row nullRow{QVariant(), u""_s,      QVariant(), QVariant(),  QVariant(),
                      QVariant(), QVariant(), QVariant(), QByteArray()};
    Row shortRow = nullRow;
    shortRow[0] = u"s"_s;
    ASSERT_EQ(back.rows.size(), 3u);
    // Numbers too wide for their field keep their low 16 bits: -1 in a Word reads as 65535, and
    // 70000 in a SmallInt as 70000 - 65536 = 4464. A boolean takes any nonzero number as true,
    // here 2.
    EXPECT_EQ(back.rows[0],
              (Row{u"42"_s, u"7"_s, -12, true, 2.5, qlonglong(9), 65535, 4464, QByteArray("ab")}));
    // QVariant compares numbers by value across integer types, so the row comparison alone would
    // not notice an int where a qlonglong belongs.
    EXPECT_EQ(back.rows[0][2].typeId(), QMetaType::Int);
    EXPECT_EQ(back.rows[0][5].typeId(), QMetaType::LongLong);
    EXPECT_EQ(back.rows[1], nullRow);
    EXPECT_EQ(back.rows[2], shortRow);
}

// Fixed-size values at their extremes keep their sign and width, whether they stand in the
// middle of the data or in its last bytes, and whether or not a skipped field splits their run.
TEST(MemTableStream, FixedSizeValuesKeepTheirSignAndWidthAnywhereInTheRow)
{
    using T = MemFieldType;
    const std::vector<MemField> fields{{u"H"_s, T::SmallInt},  {u"W"_s, T::Word},     {u"I"_s, T::Integer},
                                       {u"Gap"_s, T::Integer}, {u"L"_s, T::LargeInt}, {u"F"_s, T::Float},
                                       {u"B"_s, T::Boolean},   {u"A"_s, T::AutoInc}};
    MemTable t{fields, {}};
    const std::vector<Row> rows{
        {-32768, 65535, INT_MIN, 1, std::numeric_limits<qlonglong>::min(), -0.5, true, 1},
        {32767, 0, INT_MAX, 2, std::numeric_limits<qlonglong>::max(), 1e300, false, INT_MAX},
        {-1, 32768, -1, 3, qlonglong(-1), 0.0, true, -7},
    };
    t.rows = rows;
    // All fields here have a fixed size, so each row is 3 + 3 + 5 + 5 + 9 + 9 + 3 + 5 = 42 bytes
    // and the first one starts 3 * 42 bytes before the end.
    const QByteArray bytes = writeMemTable(t);
    // The first row: H, W, I, Gap, L, F, B, A, each behind its flag.
    EXPECT_EQ(bytes.mid(bytes.size() - 3 * 42, 42).toHex(), QByteArray("010080"
                                                                       "01ffff"
                                                                       "0100000080"
                                                                       "0101000000"
                                                                       "010000000000000080"
                                                                       "01000000000000e0bf"
                                                                       "010100"
                                                                       "0101000000"));

    MemTable all{fields, {}};
    readMemTable(bytes, all);
    EXPECT_EQ(all.rows, rows);

    // Without the gap the runs on either side of it still line up.
    MemTable gapless{{fields[0], fields[1], fields[2], fields[4], fields[5], fields[6], fields[7]}, {}};
    readMemTable(bytes, gapless);
    ASSERT_EQ(gapless.rows.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        Row expected = rows[r];
        expected.erase(expected.begin() + 3);
        EXPECT_EQ(gapless.rows[r], expected) << r;
    }
}

TEST(MemTableStream, RepeatedStringsReadBackAsWrittenAndAFieldNamedTwiceKeepsItsLastValue)
{
    // Neighbouring values are nearly alike on purpose: an exact repeat, the same length with
    // another last letter, a shorter prefix, and a repeat after a null. A reader that reused the
    // previous string after comparing only its length or its start would return the wrong one.
    MemTable w{
        {{u"Font"_s, MemFieldType::String, 20}},
        {{u"Tahoma"_s}, {u"Tahoma"_s}, {u"Tahomb"_s}, {u"Tahom"_s}, {QVariant()}, {u"Tahom"_s}, {u""_s}}};
    MemTable r{{{u"Font"_s, MemFieldType::String, 20}}, {}};
    readMemTable(writeMemTable(w), r);
    EXPECT_EQ(r.rows, (std::vector<Row>{{u"Tahoma"_s},
                                        {u"Tahoma"_s},
                                        {u"Tahomb"_s},
                                        {u"Tahom"_s},
                                        {QVariant()},
                                        {u"Tahom"_s},
                                        {QVariant()}}));

    Bytes s;
    // Names match without regard to case, so "N" and "n" both feed the one field N of the reader.
    s.header(3).descriptor(4, 3, "N").descriptor(0, 14, "T").descriptor(4, 3, "n");
    s.put<quint8>(1).put<qint32>(1).put<qint32>(2).raw("ab").put<quint8>(1).put<qint32>(3);
    // The second "n" is null here and does not wipe out the 4 read before it; in the first row the
    // later 3 replaces the 1.
    s.put<quint8>(1).put<qint32>(4).put<qint32>(0).put<quint8>(0).put<qint32>(0);
    MemTable t{{{u"T"_s, MemFieldType::Memo}, {u"N"_s, MemFieldType::Integer}}, {}};
    readMemTable(s.b, t);
    EXPECT_EQ(t.rows, (std::vector<Row>{{u"ab"_s, 3}, {u""_s, 4}}));
}

TEST(MemTableStream, ReaderMatchesByNameAndSkipsWhatItLacks)
{
    // The writer has an extra string and integer; the reader lacks them and `visible`, spells
    // `id` in small letters and lists its fields in another order.
    MemTable wide{{{u"Extra"_s, MemFieldType::String, 20},
                   {u"ID"_s, MemFieldType::Integer},
                   {u"Blob"_s, MemFieldType::Blob},
                   {u"Count"_s, MemFieldType::Integer},
                   {u"Caption"_s, MemFieldType::String, 255}},
                  {{u"skip me"_s, 4, QByteArray("\x01\x02", 2), 99, u"Заметка"_s},
                   {QVariant(), 5, QVariant(), QVariant(), QVariant()}}};
    MemTable narrow{{{u"caption"_s, MemFieldType::String, 10},
                     {u"id"_s, MemFieldType::Integer},
                     {u"visible"_s, MemFieldType::Boolean}},
                    {}};
    readMemTable(writeMemTable(wide), narrow);
    ASSERT_EQ(narrow.rows.size(), 2u);
    // The 4 and the caption come out right only if Extra, Blob and Count are stepped over by their
    // stored sizes. A field the stream lacks, here `visible`, is null in each row.
    EXPECT_EQ(narrow.rows[0], (Row{u"Заметка"_s, 4, QVariant()}));
    EXPECT_EQ(narrow.rows[1], (Row{QVariant(), 5, QVariant()}));

    // No field matched: no rows, whatever follows.
    MemTable other{{{u"Nothing"_s, MemFieldType::Integer}}, {}};
    readMemTable(writeMemTable(wide), other);
    EXPECT_TRUE(other.rows.empty());
}

TEST(MemTableStream, OverlongStringKeepsTheLargerBufferAndStaysInStep)
{
    // Stored size 6, reader size 8 (buffer 9), value of 19 characters.
    Bytes s;
    s.header(2).descriptor(6, 1, "Name").descriptor(4, 3, "N");
    // The count of 20 covers the 19 letters and the closing zero.
    s.put<qint32>(20).raw("abcdefghijklmnopqrs").raw(QByteArrayView("\0", 1)).put<quint8>(1).put<qint32>(42);
    MemTable t{{{u"Name"_s, MemFieldType::String, 8}, {u"N"_s, MemFieldType::Integer}}, {}};
    readMemTable(s.b, t);
    ASSERT_EQ(t.rows.size(), 1u);
    // The larger of 6 and 9 wins, so nine letters are kept, one more than the field's size of 8.
    // The 42 shows that all 20 bytes were consumed, not just the nine that were kept.
    EXPECT_EQ(t.rows[0], (Row{u"abcdefghi"_s, 42}));

    // The writer cuts a value to its field's length and at a zero character.
    MemTable w{{{u"Name"_s, MemFieldType::String, 3}}, {{u"abcdef"_s}, {QString(u"ab\0cd"_s)}}};
    // The reader's size of 50 leaves room for all six letters, so the cut to "abc" must have come
    // from the writer.
    MemTable r{{{u"Name"_s, MemFieldType::String, 50}}, {}};
    readMemTable(writeMemTable(w), r);
    EXPECT_EQ(r.rows, (std::vector<Row>{{u"abc"_s}, {u"ab"_s}}));
}

TEST(MemTableStream, StreamWithoutSignatureHasNoFlagBytes)
{
    Bytes s;
    // Without "Ver" the stream opens directly with the field count. A row is then 4 + 2 = 6 bytes,
    // the boolean being two bytes wide.
    s.put<qint32>(2).descriptor(4, 3, "ID").descriptor(2, 5, "visible");
    s.put<qint32>(3).put<quint16>(1).put<qint32>(-4).put<quint16>(0);
    MemTable t{{{u"ID"_s, MemFieldType::Integer}, {u"visible"_s, MemFieldType::Boolean}}, {}};
    readMemTable(s.b, t);
    EXPECT_EQ(t.rows, (std::vector<Row>{{3, true}, {-4, false}}));
}

TEST(MemTableStream, DamagedStreamsAreRefusedAndLeaveTheRowsAlone)
{
    const QByteArray good = golden("notes-two");
    Bytes hugeString;
    hugeString.header(1).descriptor(256, 1, "Caption").put<qint32>(0x7fffffff).raw("abc");
    Bytes hugeFieldCount;
    hugeFieldCount.header(1000000).descriptor(256, 1, "Caption");
    Bytes longName;
    // The name has 300 letters and no closing zero, and its length field says 300.
    longName.header(1).put<qint32>(4).put<qint16>(3).put<qint16>(300).raw(QByteArray(300, 'a'));
    Bytes negativeMemo;
    negativeMemo.header(1).descriptor(0, 14, "NoteText").put<qint32>(-1);
    Bytes wrongType;
    wrongType.header(1).descriptor(4, 3, "Caption").put<quint8>(1).put<qint32>(1);
    Bytes noNameLength;
    // A length of 0 does not even cover the closing zero, unlike the empty name below, whose
    // length is 1.
    noNameLength.header(1).put<qint32>(4).put<qint16>(3).put<qint16>(0).put<quint8>(1).put<qint32>(1);
    Bytes emptyName;
    emptyName.header(1).descriptor(4, 3, "").put<quint8>(1).put<qint32>(1);

    const struct
    {
        const char *name;
        QByteArray data;
        // An empty text is contained in any message, so for those cases only the common beginning
        // is checked.
        const char *message;
    } cases[] = {
        {"cut inside the last row", good.left(good.size() - 1), "ends at offset"},
        {"cut inside the header", good.left(100), "exceeds the data"},
        {"cut inside the version", good.left(6), "ends at offset"},
        {"oversized string count", hugeString.b, "exceeds the data"},
        {"oversized field count", hugeFieldCount.b, "exceeds the data"},
        {"name of 300 bytes", longName.b, ""},
        {"negative memo count", negativeMemo.b, "is negative"},
        {"field of another type", wrongType.b, "has the type 3, 1 expected"},
        {"name length of 0", noNameLength.b, ""},
        {"empty name", emptyName.b, "field 1 has no name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with rows in place, so the comparison at the end shows that a refused stream
        // changed nothing, even when its first row was readable, as in the cut inside the last
        // row.
        MemTable t = twoNotes();
        try {
            readMemTable(c.data, t);
            ADD_FAILURE() << "accepted";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().startsWith(u"The data is incorrect"_s)) << qPrintable(e.message());
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << qPrintable(e.message());
        }
        EXPECT_EQ(t, twoNotes());
    }
}

TEST(MemTableStream, StreamCutShortCanKeepItsCompleteRows)
{
    // The header is 252 bytes and the first row 131.
    const QByteArray good = golden("notes-two");
    // The first row ends at 252 + 131 = 383. A cut exactly there, or at 252 right behind the
    // header, counts as complete, because no row count tells that more should follow. One byte
    // less, 382, loses the whole row and returns false.
    const struct
    {
        qsizetype length;
        std::size_t rows;
        bool complete;
    } cases[] = {
        {good.size(), 2, true}, {good.size() - 1, 1, false}, {383, 1, true}, {382, 0, false}, {253, 0, false},
        {252, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        MemTable t = twoNotes();
        EXPECT_EQ(readMemTable(good.left(c.length), t, CutShort::KeepCompleteRows), c.complete);
        // Has to stop the test on a mismatch, since the loop below indexes rows up to the expected
        // count.
        ASSERT_EQ(t.rows.size(), c.rows);
        for (std::size_t i = 0; i < c.rows; ++i)
            EXPECT_EQ(t.rows[i], twoNotes().rows[i]);
    }

    // Damage other than a cut, and a cut inside the header, are refused all the same.
    QByteArray negative = good;
    // Offset 252 is the count of the first row's Caption. data() detaches the copy, so `good`
    // keeps its own bytes.
    qToLittleEndian<qint32>(-1, negative.data() + 252);
    for (const QByteArray &damaged : {good.left(100), negative}) {
        MemTable t = twoNotes();
        EXPECT_THROW(readMemTable(damaged, t, CutShort::KeepCompleteRows), DbError);
        EXPECT_EQ(t, twoNotes());
    }
}

TEST(MemTableStream, FilesAreReplacedWholeAndFailuresReported)
{
    const QString path = morvane::test::scratchDir() + u"/Notes.nlist"_s;
    saveMemTableToFile(twoNotes(), path);
    MemTable back{notesFields(), {}};
    loadMemTableFromFile(path, back);
    EXPECT_EQ(back, twoNotes());

    // Saving does not create the missing folder. Neither failure may touch `back`, which is
    // compared once more below.
    EXPECT_THROW(saveMemTableToFile(back, morvane::test::scratchDir() + u"/missing/Notes.nlist"_s), DbError);
    EXPECT_THROW(loadMemTableFromFile(morvane::test::scratchDir() + u"/none.nlist"_s, back), DbError);
    EXPECT_EQ(back, twoNotes());
}

TEST(AnsiCodePage, RussianTextRoundTripsAndForeignCharactersBecomeQuestionMarks)
{
    const QString text = u"Ёлка ёж №5 — «ок»"_s;
    const QByteArray bytes = toAnsi(text);
    // One byte per character, as in Windows-1251: the letter Ё is a8, ё is b8 and the number sign
    // is b9, all outside the block of basic letters that starts at c0.
    EXPECT_EQ(bytes.toHex(), QByteArray("a8ebeae020b8e620b935209720abeeeabb"));
    EXPECT_EQ(fromAnsi(bytes), text);
    // The emoji is two UTF-16 units but gives a single question mark; ü, missing from the code
    // page, gives the other.
    EXPECT_EQ(toAnsi(u"a€😀ü"_s), QByteArray("a\x88??"));
}

TEST(AnsiCodePage, LongRunsConvertLikeSingleCharacters)
{
    // Runs of sixteen ASCII characters and basic letters go another way than the rest.
    const struct
    {
        // Lengths are chosen around sixteen: 15 letters then ё, so the odd one closes the run, or
        // 15 ASCII characters then an emoji, so its surrogate pair straddles the boundary and must
        // still give one 3f. U+0450 and U+0400 sit right beside ё and Ё in Unicode but become
        // question marks. An embedded zero is converted like any other character.
        QString text;
        const char *hex;
    } cases[] = {
        {u"абвгдежзийклмнопрстуфхцчшщъыьэюя"_s,
         "e0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"},
        {u"АБВГДЕЖЗИЙКЛМНОП Zz"_s, "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf205a7a"},
        {u"абвгдежзийклмноё!"_s, "e0e1e2e3e4e5e6e7e8e9eaebecedeeb821"},
        {u"0123456789abcde😀x"_s, "303132333435363738396162636465"
                                 "3f78"},
        {u"0123456789abcdef\u0450\u0400Ъ"_s, "30313233343536373839616263646566"
                                             "3f3fda"},
        {QString(u"0123456789abcdef\0g"_s), "30313233343536373839616263646566"
                                            "0067"},
        // Characters of the table in the middle of a run, and a pair of surrogates inside one.
        {u"Счёт № 5 — «ок», ещё"_s, "d1f7b8f220b92035209720abeeeabb2c20e5f9b8"},
        {u"ab😀cdefghijklmnopq"_s, "61623f636465666768696a6b6c6d6e6f7071"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        const QByteArray bytes = toAnsi(c.text);
        EXPECT_EQ(bytes.toHex(), QByteArray(c.hex));
        // A question mark here stands for a character that was lost, so such text cannot be turned
        // back.
        if (!bytes.contains('?')) {
            EXPECT_EQ(fromAnsi(bytes), c.text);
        }
    }
}
