/*
 * Loads and saves the notes' settings in the registry, picks fonts, takes over the text of a new
 * note and switches the program's start at login. Values that are missing or out of range are
 * passed over while loading, so the settings object's own values act as defaults. Failures to
 * write or remove the autostart entry are thrown as runtime_error.
 */
#include "NotesSettings.h"

#include "AtomicSave.h"
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>

#include <stdexcept>

using namespace Qt::StringLiterals;
using morvane::registry::Registry;

namespace {

const QString kOptionsKey = u"\\Software\\Morvane\\CRM\\Options\\Notes"_s;
const QString kNewNoteKey = u"\\Software\\Morvane\\CRM\\NewNote"_s;

void readBool(Registry &r, const QString &name, bool &into)
{
    if (r.valueExists(name))
        into = r.readBool(name);
}

// A value outside low to high is ignored, not clamped: a stored percent of 5 with limits 10 and
// 100 leaves the field as it was.
void readInt(Registry &r, const QString &name, int &into, int low, int high)
{
    if (r.valueExists(name)) {
        const int value = r.readInteger(name);
        if (value >= low && value <= high)
            into = value;
    }
}

// A desktop entry's Exec argument: quoted, with the characters the format reserves escaped.
QString quotedExec(const QString &path)
{
    // For example /opt/a$b%c becomes "/opt/a\\$b%%c"; the percent sign is doubled because a single
    // one starts a field code.
    QString out = u"\""_s;
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u"\\\\"_s; // one backslash for the quoting, doubled for the string escape
        if (c == u'%')
            out += u'%';
        out += c;
    }
    return out + u'"';
}

} // namespace

void TNotesSettings::load(Registry &r)
{
    r.openKey(kOptionsKey, true);
    readBool(r, u"Tips"_s, tips);
    readBool(r, u"StayOnTop"_s, stayOnTop);
    readBool(r, u"MakeTransparent"_s, makeTransparent);
    readInt(r, u"MakeTransparentPercent"_s, transparentPercent, 10, 100);
    // Set before reading, so a missing or invalid index gives 3 even when the object held another;
    // the other fields keep their earlier values.
    defaultColorIndex = 3;
    readInt(r, u"NoteDefaultColor"_s, defaultColorIndex, 0, int(kNoteColors.size()) - 1);
    // An empty stored name would leave no font to ask for, so it is skipped.
    if (r.valueExists(u"FontName"_s) && !r.readString(u"FontName"_s).isEmpty())
        fontName = r.readString(u"FontName"_s);
    readInt(r, u"FontSize"_s, fontSize, 1, 1638);
    readBool(r, u"FontBold"_s, fontBold);
    readBool(r, u"FontItalic"_s, fontItalic);
    readBool(r, u"FontUnderline"_s, fontUnderline);
    r.closeKey();
}

// The value names must match those in load.
void TNotesSettings::save(Registry &r) const
{
    r.openKey(kOptionsKey, true);
    r.writeBool(u"Tips"_s, tips);
    r.writeBool(u"StayOnTop"_s, stayOnTop);
    r.writeBool(u"MakeTransparent"_s, makeTransparent);
    r.writeInteger(u"MakeTransparentPercent"_s, transparentPercent);
    r.writeInteger(u"NoteDefaultColor"_s, defaultColorIndex);
    r.writeString(u"FontName"_s, fontName);
    r.writeInteger(u"FontSize"_s, fontSize);
    r.writeBool(u"FontBold"_s, fontBold);
    r.writeBool(u"FontItalic"_s, fontItalic);
    r.writeBool(u"FontUnderline"_s, fontUnderline);
    r.closeKey();
}

// Lists the families in order of preference, ending with a general fallback. Where Comic Sans MS
// is missing but Comic Neue is installed, the result is Comic Neue, Sans Serif; another missing
// family gives Sans Serif alone.
QStringList noteFontFamilies(const QString &family, const std::function<bool(const QString &)> &installed)
{
    QStringList families;
    if (installed(family))
        families << family;
    else if (family.compare(u"Comic Sans MS"_s, Qt::CaseInsensitive) == 0 && installed(u"Comic Neue"_s))
        families << u"Comic Neue"_s;
    families << u"Sans Serif"_s;
    return families;
}

QFont noteFont(const QString &family)
{
    QFont font;
    font.setFamilies(noteFontFamilies(family, [](const QString &f) { return QFontDatabase::hasFamily(f); }));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Reading removes the value, so a text is handed over once. No value gives nullopt, which differs
// from a stored empty text.
std::optional<QString> takeNewNoteText(Registry &r)
{
    r.openKey(kNewNoteKey, true);
    std::optional<QString> text;
    if (r.valueExists(u"NoteText"_s)) {
        text = r.readString(u"NoteText"_s);
        r.deleteValue(u"NoteText"_s);
    }
    r.closeKey();
    return text;
}

namespace autostart {

// The entry is named after the program file, so /usr/bin/notes gives notes.desktop; renaming the
// program makes it look for another entry.
QString entryPath(const QString &programPath)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/autostart/"_s +
           QFileInfo(programPath).fileName() + u".desktop"_s;
}

bool isEnabled(const QString &programPath)
{
    // The file's presence alone is the state; its content is not read.
    return QFileInfo::exists(entryPath(programPath));
}

QString entryText(const QString &programPath)
{
    return u"[Desktop Entry]\nType=Application\nName=Заметки\nExec="_s + quotedExec(programPath) +
           u"\nX-GNOME-Autostart-enabled=true\n"_s;
}

void setEnabled(const QString &programPath, bool enabled)
{
    const QString path = entryPath(programPath);
    if (!enabled) {
        // Switching off when there is no entry is no error.
        if (QFileInfo::exists(path) && !QFile::remove(path))
            throw std::runtime_error(("Cannot remove " + path.toStdString()));
        return;
    }
    // The autostart folder may not exist yet for this user.
    QDir().mkpath(QFileInfo(path).path());
    QString error;
    if (!morvane::files::saveAtomically(path, entryText(programPath).toUtf8(), &error))
        throw std::runtime_error((u"Cannot write "_s + path + u": "_s + error).toStdString());
}

} // namespace autostart
