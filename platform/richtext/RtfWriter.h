#pragma once

#include <QByteArray>

class QTextDocument;

namespace morvane::richtext {

// The document as RTF with what readRtf understands. Text is written as \u with a Windows-1251
// fallback, so that readers without Unicode still show Cyrillic.
QByteArray writeRtf(const QTextDocument &document);

} // namespace morvane::richtext
