#pragma once

#include <QStringList>

class QWidget;

namespace morvane::test {

// The texts a window shows of its own, each as "objectName: text": window titles, labels,
// buttons, group, tab and panel captions, column headings, fixed combo-box items, menus and
// placeholders, of the widget and all its children, shown or not. Typed values and data cells
// are not among them.
QStringList interfaceTexts(const QWidget *root);

// Those of interfaceTexts that hold a Cyrillic letter: after a switch to English, what did not
// follow it.
QStringList cyrillicTexts(const QWidget *root);

// Captions under root that do not show whole: buttons and labels narrower than their text needs, and
// scroll boxes whose content scrolls sideways; each as "objectName: why".
QStringList cutCaptions(const QWidget *root);

// A window made in Russian, switched to English and back to Russian.
struct LanguageSwitch
{
    QStringList english;   // its interface texts in English
    QStringList leftovers; // texts still Cyrillic in English, and texts not as before back in Russian
};
// Expects the program's dictionary loaded and the interface in Russian; leaves it in Russian.
LanguageSwitch switchToEnglishAndBack(const QWidget *window);

} // namespace morvane::test
