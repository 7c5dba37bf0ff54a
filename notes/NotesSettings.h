#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

#include <array>
#include <optional>

namespace morvane::registry {
class Registry;
}

struct TNoteColor
{
    const char16_t *name;
    int color; // 0x00BBGGRR
};

// The colours offered for notes, in the order of the colour lists.
inline constexpr std::array<TNoteColor, 5> kNoteColors{{
    {u"Голубой", 15780518},
    {u"Бирюзовый", 13434828},
    {u"Розовый", 13421823},
    {u"Желтый", 13434879},
    {u"Белый", 16777215},
}};

// The notes program's options, under "\Software\Morvane\CRM\Options\Notes".
struct TNotesSettings
{
    bool tips = true;
    bool stayOnTop = true;
    bool makeTransparent = true;
    int transparentPercent = 50;
    int defaultColorIndex = 3;
    QString fontName = QStringLiteral("Comic Sans MS");
    int fontSize = 10;
    bool fontBold = false;
    bool fontItalic = false;
    bool fontUnderline = false;

    int defaultColor() const { return kNoteColors[defaultColorIndex].color; }

    // Values missing from the registry keep what the settings hold; values out of range are
    // refused the same way.
    void load(morvane::registry::Registry &registry);
    void save(morvane::registry::Registry &registry) const;
};

// The faces a note's text is drawn in, in order: the chosen face when the desktop has it, for the
// default "Comic Sans MS" its free look-alike in its place, and then the plain sans face, which
// also draws every letter the others lack (the look-alike has no Cyrillic ones).
QStringList noteFontFamilies(const QString &family, const std::function<bool(const QString &)> &installed);
// A font of those faces on this desktop.
QFont noteFont(const QString &family);

// The text the main program left for the next new note; the value is removed in any case.
std::optional<QString> takeNewNoteText(morvane::registry::Registry &registry);

// Starting with the desktop session: an entry in the user's autostart folder named after the
// program file, which starts the program by its full path.
namespace autostart {
QString entryPath(const QString &programPath);
bool isEnabled(const QString &programPath);
void setEnabled(const QString &programPath, bool enabled); // throws std::runtime_error
QString entryText(const QString &programPath);
} // namespace autostart
