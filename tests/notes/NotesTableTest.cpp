#include "NotesTable.h"
#include "NoteGeometry.h"

#include "DbError.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using morvane::db::Row;

namespace {

QByteArray golden(const char *name)
{
    QFile file(QStringLiteral(MORVANE_GOLDEN_DIR "/%1/Notes.hex").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing golden file " << name;
    return QByteArray::fromHex(file.readAll().simplified().replace(' ', ""));
}

const TNoteBounds desktop(QRect(0, 0, 1920, 1080));

} // namespace

// The notes keep their values as their own types: the golden file reads into them and writes
// back byte for byte, and each value comes out as the type the file gives it.
TEST(NotesTable, TheGoldenFileReadsIntoTypedNotesAndWritesBackTheSameBytes)
{
    TNotesTable t;
    ASSERT_TRUE(t.decode(golden("notes-two"), desktop));
    ASSERT_EQ(t.rowCount(), 2);
    const QVariant first[] = {u"21.12.2026 21:30:00"_s,
                              u"Позвонить клиенту\r\nи отправить счёт"_s,
                              300,
                              236,
                              128,
                              200,
                              13434879,
                              true,
                              u"Comic Sans MS"_s,
                              false,
                              false,
                              false,
                              10,
                              true,
                              1};
    const QVariant second[] = {u"Список"_s, u"x"_s, -5,   20,    70, 100,        15780518, false,
                               u"Tahoma"_s, true,   true, false, 12, QVariant(), 7};
    for (int f = 0; f < nfFieldCount; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(t.value(0, NoteField(f)), first[f]);
        EXPECT_EQ(t.value(0, NoteField(f)).typeId(), first[f].typeId());
        EXPECT_EQ(t.value(1, NoteField(f)), second[f]);
        EXPECT_EQ(t.value(1, NoteField(f)).typeId(), second[f].typeId());
    }
    EXPECT_EQ(t.encode(), golden("notes-two"));

    TNotesTable empty;
    EXPECT_TRUE(empty.decode(golden("notes-empty"), desktop));
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_EQ(empty.encode(), golden("notes-empty"));
}

TEST(NotesTable, ValuesSetOrAppendedTakeTheFieldsTypesAndNullsStayNull)
{
    TNotesTable t;
    Row row(nfFieldCount);
    row[nfID] = u"4"_s;
    row[nfVisible] = 1;
    row[nfCaption] = 12;
    row[nfLeft] = QVariant(QMetaType::fromType<int>()); // a typed null
    ASSERT_EQ(t.append(row), 0);
    EXPECT_EQ(t.value(0, nfID), QVariant(4));
    EXPECT_EQ(t.value(0, nfVisible), QVariant(true));
    EXPECT_EQ(t.value(0, nfCaption), QVariant(u"12"_s));
    EXPECT_FALSE(t.value(0, nfLeft).isValid());
    EXPECT_FALSE(t.value(0, nfNoteText).isValid());
    EXPECT_EQ(t.id(0), 4);

    t.setValue(0, nfNoteText, u""_s);
    EXPECT_EQ(t.value(0, nfNoteText), QVariant(u""_s));
    t.setValue(0, nfVisible, QVariant());
    EXPECT_FALSE(t.value(0, nfVisible).isValid());
    t.setValue(0, nfFontBold, true);
    EXPECT_EQ(t.value(0, nfFontBold), QVariant(true));

    // Null fields write as nulls and read back as nulls; the empty memo stays an empty text.
    TNotesTable back;
    back.decode(t.encode(), desktop);
    ASSERT_EQ(back.rowCount(), 1);
    EXPECT_FALSE(back.value(0, nfVisible).isValid());
    EXPECT_FALSE(back.value(0, nfFntName).isValid());
    EXPECT_FALSE(back.value(0, nfFontSize).isValid());
    EXPECT_EQ(back.value(0, nfNoteText), QVariant(u""_s));
    EXPECT_EQ(back.value(0, nfCaption), QVariant(u"12"_s));
    // Loading puts the note on the desktop, so its bounds are no longer null.
    EXPECT_EQ(back.value(0, nfLeft), QVariant(0));
    EXPECT_EQ(back.value(0, nfWidth), QVariant(TNoteBounds::kMinWidth));
}

TEST(NotesTable, RepeatedFontNamesReadBackAsWritten)
{
    TNotesTable t;
    const char *fonts[] = {"Tahoma", "Tahoma", "Tahomb", "Tahom", nullptr, "Tahom"};
    int id = 0;
    for (const char *font : fonts) {
        Row row(nfFieldCount);
        row[nfID] = ++id;
        if (font)
            row[nfFntName] = QString::fromLatin1(font);
        t.append(row);
    }
    TNotesTable back;
    back.decode(t.encode(), desktop);
    ASSERT_EQ(back.rowCount(), 6);
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(back.value(r, nfFntName), fonts[r] ? QVariant(QString::fromLatin1(fonts[r])) : QVariant())
            << r;
}

// Every edit of a text leaves the old one behind in the table's store until the store is tidied;
// the notes must keep their own texts through that, including a font name that loading shared
// between notes, and a removed note's texts must not come back.
TEST(NotesTable, TextsStayTheirNotesThroughManyEditsAndRemovals)
{
    TNotesTable source;
    for (int id = 1; id <= 3; ++id) {
        Row row(nfFieldCount);
        row[nfID] = id;
        row[nfCaption] = u"Заметка %1"_s.arg(id);
        row[nfFntName] = u"Tahoma"_s;
        source.append(row);
    }
    TNotesTable t;
    ASSERT_TRUE(t.decode(source.encode(), desktop));
    const QString longText(3000, u'ж');
    for (int i = 0; i < 20; ++i)
        t.setValue(1, nfNoteText, longText + QString::number(i));
    t.setValue(0, nfFntName, u"Arial"_s);
    t.remove(2);

    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.value(0, nfCaption), QVariant(u"Заметка 1"_s));
    EXPECT_EQ(t.value(0, nfFntName), QVariant(u"Arial"_s));
    EXPECT_EQ(t.value(0, nfNoteText), QVariant(u""_s));
    EXPECT_EQ(t.value(1, nfCaption), QVariant(u"Заметка 2"_s));
    EXPECT_EQ(t.value(1, nfNoteText), QVariant(longText + u"19"_s));
    EXPECT_EQ(t.value(1, nfFntName), QVariant(u"Tahoma"_s));

    TNotesTable back;
    ASSERT_TRUE(back.decode(t.encode(), desktop));
    ASSERT_EQ(back.rowCount(), 2);
    EXPECT_EQ(back.value(0, nfFntName), QVariant(u"Arial"_s));
    EXPECT_EQ(back.value(1, nfNoteText), QVariant(longText + u"19"_s));
    EXPECT_EQ(back.value(1, nfFntName), QVariant(u"Tahoma"_s));
    EXPECT_EQ(back.id(1), 2);
}

// The texts are kept in the file's code page: a character it lacks is a '?' at once, and the
// file cuts a caption to its 255 characters however long the table's is.
TEST(NotesTable, TextsAreKeptInTheCodePageAndTheFileCutsTheCaption)
{
    TNotesTable t;
    Row row(nfFieldCount);
    row[nfID] = 1;
    row[nfCaption] = QString(300, u'я');
    row[nfNoteText] = u"Ёж a😀ü\r\nь"_s;
    row[nfFntName] = u"Tahoma"_s;
    t.append(row);
    EXPECT_EQ(t.value(0, nfNoteText), QVariant(u"Ёж a??\r\nь"_s));
    EXPECT_EQ(t.value(0, nfCaption), QVariant(QString(300, u'я')));

    const QByteArray bytes = t.encode();
    // The caption's count right after the 252-byte header: 255 characters and the zero.
    EXPECT_EQ(bytes.mid(252, 4).toHex(), QByteArray("00010000"));
    EXPECT_EQ(bytes.mid(256 + 256, 4 + 9).toHex(), QByteArray("09000000a8e620613f3f0d0afc"));
    TNotesTable back;
    ASSERT_TRUE(back.decode(bytes, desktop));
    EXPECT_EQ(back.value(0, nfCaption), QVariant(QString(255, u'я')));
    EXPECT_EQ(back.value(0, nfNoteText), QVariant(u"Ёж a??\r\nь"_s));
    EXPECT_EQ(back.value(0, nfFntName), QVariant(u"Tahoma"_s));
}

// Loaded notes keep their texts where the stream had them; bytes that were only lent to the
// table must not be what the notes read from once the lender reuses them.
TEST(NotesTable, NotesDecodedFromLentBytesKeepTheirTexts)
{
    QByteArray buffer = golden("notes-two");
    TNotesTable t;
    ASSERT_TRUE(t.decode(QByteArray::fromRawData(buffer.constData(), buffer.size()), desktop));
    buffer.fill('x');
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.value(0, nfCaption), QVariant(u"21.12.2026 21:30:00"_s));
    EXPECT_EQ(t.value(1, nfNoteText), QVariant(u"x"_s));
    EXPECT_EQ(t.value(1, nfFntName), QVariant(u"Tahoma"_s));
    EXPECT_EQ(t.encode(), golden("notes-two"));
}
