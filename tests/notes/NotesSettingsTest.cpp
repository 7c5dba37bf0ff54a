/*
 * Checks that the notes options survive missing and bad registry values, that the text for a new
 * note is handed over once, and how the autostart entry and the note font are worked out. The
 * registry tests each open a JSON file of their own in the scratch folder. The autostart test
 * works on the real entry path and has to begin without an entry there.
 */
#include "NotesSettings.h"
#include "Registry.h"
#include "TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using morvane::registry::Registry;

TEST(NotesSettings, MissingAndOutOfRangeValuesKeepTheDefaults)
{
    Registry registry(morvane::test::scratchDir() + u"/settings-registry.json"_s);
    TNotesSettings settings;
    settings.load(registry);
    EXPECT_EQ(settings.defaultColorIndex, 3);
    EXPECT_EQ(settings.defaultColor(), 13434879);
    EXPECT_EQ(settings.fontName, u"Comic Sans MS"_s);

    registry.openKey(u"\\Software\\Morvane\\CRM\\Options\\Notes"_s, true);
    registry.writeBool(u"Tips"_s, false);
    // 9 is no valid colour index, so the load has to leave 3 standing while it takes the 30
    // percent from the same key.
    registry.writeInteger(u"NoteDefaultColor"_s, 9);
    registry.writeInteger(u"MakeTransparentPercent"_s, 30);
    registry.writeBool(u"FontBold"_s, true);
    registry.closeKey();
    settings.load(registry);
    EXPECT_FALSE(settings.tips);
    EXPECT_EQ(settings.defaultColorIndex, 3);
    EXPECT_EQ(settings.transparentPercent, 30);
    EXPECT_TRUE(settings.fontBold);

    // Index 0 is a valid choice and must not be taken for a missing value, which would give 3.
    settings.defaultColorIndex = 0;
    settings.save(registry);
    TNotesSettings again;
    again.load(registry);
    EXPECT_EQ(again.defaultColorIndex, 0);
    EXPECT_FALSE(again.tips);
}

TEST(NotesSettings, NewNoteTextIsTakenOnce)
{
    Registry registry(morvane::test::scratchDir() + u"/newnote-registry.json"_s);
    EXPECT_FALSE(takeNewNoteText(registry).has_value());
    registry.openKey(u"\\Software\\Morvane\\CRM\\NewNote"_s, true);
    registry.writeString(u"NoteText"_s, u"Позвонить"_s);
    registry.closeKey();
    // The first call uses the text up, so the next one finds as little as before the write.
    EXPECT_EQ(takeNewNoteText(registry), u"Позвонить"_s);
    EXPECT_FALSE(takeNewNoteText(registry).has_value());
}

TEST(NotesSettings, AutostartEntryStartsTheProgramByItsQuotedPath)
{
    const QString program = u"/opt/my \"crm\"/bin/notes"_s;
    EXPECT_TRUE(autostart::entryPath(program).endsWith(u"/autostart/notes.desktop"_s));
    // The program's own tests may have turned it on in this user's folder.
    QFile::remove(autostart::entryPath(program));
    EXPECT_FALSE(autostart::isEnabled(program));
    autostart::setEnabled(program, true);
    ASSERT_TRUE(autostart::isEnabled(program));
    QFile file(autostart::entryPath(program));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Two backslashes stand before each inner quote: one quotes it within the Exec argument, and
    // the desktop file's own string escaping doubles that one.
    EXPECT_TRUE(file.readAll().contains("Exec=\"/opt/my \\\\\"crm\\\\\"/bin/notes\"\n"));
    autostart::setEnabled(program, false);
    EXPECT_FALSE(autostart::isEnabled(program));
}

TEST(NotesSettings, NoteFontFallsBackToALookAlikeAndThePlainSansFace)
{
    const struct
    {
        QString family;
        QStringList installed, expected;
    } cases[] = {
        {u"Comic Sans MS"_s, {u"Comic Sans MS"_s, u"Comic Neue"_s}, {u"Comic Sans MS"_s, u"Sans Serif"_s}},
        {u"Comic Sans MS"_s, {u"Comic Neue"_s}, {u"Comic Neue"_s, u"Sans Serif"_s}},
        {u"comic sans ms"_s, {u"Comic Neue"_s}, {u"Comic Neue"_s, u"Sans Serif"_s}},
        {u"Comic Sans MS"_s, {}, {u"Sans Serif"_s}},
        {u"Tahoma"_s, {u"Comic Neue"_s}, {u"Sans Serif"_s}},
        {u"Georgia"_s, {u"Georgia"_s}, {u"Georgia"_s, u"Sans Serif"_s}},
        {QString(), {}, {u"Sans Serif"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.family + u" among "_s + c.installed.join(u", "_s)));
        // The lambda compares names exactly, so the lower-case row passes only if the look-alike
        // is found regardless of case. Tahoma has none and goes straight to Sans Serif though
        // Comic Neue is installed.
        EXPECT_EQ(noteFontFamilies(c.family, [&](const QString &f) { return c.installed.contains(f); }),
                  c.expected);
    }
}
