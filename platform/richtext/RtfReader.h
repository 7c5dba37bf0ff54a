#pragma once

#include <QByteArrayView>

class QTextDocument;

namespace morvane::richtext {

// Replaces the document's content by the RTF text, as one undo step: paragraphs, fonts and sizes,
// bold, italic, underline, text and background colours, alignment, the left, right and first-line
// indents and bullets. Text in 8-bit code pages (\ansicpg, \fcharset, \cpg) and \u characters are
// decoded; other control words and groups are skipped. Throws RtfError for a text that is not RTF,
// is truncated, has unbalanced braces or nests too deeply; the document is then left as it was.
void readRtf(QByteArrayView rtf, QTextDocument &document);

} // namespace morvane::richtext
