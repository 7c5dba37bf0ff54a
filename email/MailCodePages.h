#pragma once

// Re-mapping of the Russian letters of 8-bit text between five Cyrillic code pages.

#include <QByteArray>

// Kinds 1..20 pair cp866, iso-8859-5, koi8-r, x-mac-cyrillic and windows-1251 (from, to) in that
// order, skipping the identical pairs; any other kind leaves the bytes unchanged. Bytes that are
// not one of the 64 letters А..я of the source page (Ё and ё among them) stay as they are.
QByteArray ConvertString(const QByteArray &text, int kind);
