/*
 * Turns a QTextDocument into RTF bytes, body first and header second. The font and colour tables
 * are filled while the paragraphs are written, each font and colour getting its index on first
 * use, so the tables can be put out only when the body is complete. Writer holds these tables and
 * the bullet flag for one document; writeRtf creates it, runs it once and drops it.
 */
#include "RtfWriter.h"

#include "AnsiCodePage.h"
#include "RtfUnits.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <cmath>

namespace morvane::richtext {
namespace {

// Adds no delimiter, so the caller must go on with a character that cannot be read as part of the
// number.
void appendNumber(QByteArray &out, const char *word, qint64 value)
{
    out.append('\\').append(word).append(QByteArray::number(value));
}

// Text as RTF: ASCII as it is, everything else as \u with its Windows-1251 byte (or '?') for
// readers that skip \u.
void appendText(QByteArray &out, QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out.append('\\').append(char(c));
        } else if (c == u'\t') {
            out.append("\\tab ");
        } else if (c == 0x2028 || c == 0x2029) {
            out.append("\\line ");
        } else if (c == 0x00A0) {
            out.append("\\~");
        } else if (c >= 0x20 && c < 0x80) {
            out.append(char(c));
        } else if (c >= 0x80 && c != 0xFFFC) {
            appendNumber(out, "u", c < 0x8000 ? qint64(c) : qint64(c) - 0x10000);
            const QByteArray fallback = morvane::db::toAnsi(QStringView(&ch, 1));
            if (fallback.size() == 1 && uchar(fallback[0]) >= 0x80)
                out.append("\\'").append(QByteArray::number(uchar(fallback[0]), 16).rightJustified(2, '0'));
            else
                out.append('?');
        }
    }
}

class Writer
{
public:
    explicit Writer(const QTextDocument &document) : m_document(document)
    {
        m_defaultFamily = document.defaultFont().family();
        // The point size is negative for a font that was sized in pixels.
        m_defaultPoints = document.defaultFont().pointSizeF() > 0 ? document.defaultFont().pointSizeF() : 12;
        // Takes index 0 for the default family, which \deff0 in the header refers to.
        fontIndex(m_defaultFamily);
    }

    QByteArray write();

private:
    int fontIndex(const QString &family);
    int colourIndex(const QColor &colour);
    void appendCharFormat(QByteArray &out, const QTextCharFormat &format);
    void appendParagraph(QByteArray &out, const QTextBlock &block);

    const QTextDocument &m_document;
    QString m_defaultFamily;
    qreal m_defaultPoints = 12;
    QStringList m_fonts;
    QList<QRgb> m_colours;
    bool m_hasBullets = false;
};

int Writer::fontIndex(const QString &family)
{
    qsizetype index = m_fonts.indexOf(family);
    if (index < 0) {
        index = m_fonts.size();
        m_fonts.append(family);
    }
    return int(index);
}

// Index 0 of the table is the automatic colour.
int Writer::colourIndex(const QColor &colour)
{
    // Transparency is not part of this value, so colours that differ only in alpha share one
    // entry.
    const QRgb rgb = colour.rgb();
    qsizetype index = m_colours.indexOf(rgb);
    if (index < 0) {
        index = m_colours.size();
        m_colours.append(rgb);
    }
    return int(index) + 1;
}

// A run starts from \plain and states its whole format, so nothing carries over from the run
// before and a property that is off needs no word.
void Writer::appendCharFormat(QByteArray &out, const QTextCharFormat &format)
{
    QString family;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        family = families.first();
    if (family.isEmpty())
        family = m_defaultFamily;
    const qreal points = format.fontPointSize() > 0 ? format.fontPointSize() : m_defaultPoints;

    out.append("\\plain");
    appendNumber(out, "f", fontIndex(family));
    // \fs counts half points: 10.5 points become \fs21.
    appendNumber(out, "fs", std::lround(points * 2));
    if (format.fontWeight() >= QFont::DemiBold)
        out.append("\\b");
    if (format.fontItalic())
        out.append("\\i");
    if (format.fontUnderline())
        out.append("\\ul");
    if (format.foreground().style() != Qt::NoBrush)
        appendNumber(out, "cf", colourIndex(format.foreground().color()));
    if (format.background().style() != Qt::NoBrush)
        appendNumber(out, "highlight", colourIndex(format.background().color()));
    // Ends the last control word; without the space, text that follows could be read as part of
    // it.
    out.append(' ');
}

void Writer::appendParagraph(QByteArray &out, const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    const QTextList *list = block.textList();
    double left = format.leftMargin() * kTwipsPerPixel;
    double first = format.textIndent() * kTwipsPerPixel;

    // Clears what the previous paragraph set, which is why left alignment and zero indents below
    // write nothing.
    out.append("\\pard");
    if (list != nullptr) {
        m_hasBullets = true;
        // With list indent 1, an indent width of 40 pixels and no margins, left is 40 * 15 = 600
        // and first is -360, giving \li600 and \fi-360.
        left += list->format().indent() * m_document.indentWidth() * kTwipsPerPixel;
        first -= kBulletHangTwips;
        out.append("\\ls1");
    }
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment == Qt::AlignHCenter)
        out.append("\\qc");
    else if (alignment == Qt::AlignRight)
        out.append("\\qr");
    else if (alignment == Qt::AlignJustify)
        out.append("\\qj");
    if (std::lround(left) != 0)
        appendNumber(out, "li", std::lround(left));
    if (std::lround(format.rightMargin() * kTwipsPerPixel) != 0)
        appendNumber(out, "ri", std::lround(format.rightMargin() * kTwipsPerPixel));
    if (std::lround(first) != 0)
        appendNumber(out, "fi", std::lround(first));
    out.append(' ');

    if (list != nullptr) {
        // The bullet is repeated as text for readers that do not use the list tables.
        out.append("{\\listtext");
        appendCharFormat(out, block.charFormat());
        out.append("\\u8226\\'95\\tab}");
    }
    bool empty = true;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.text().isEmpty())
            continue;
        empty = false;
        appendCharFormat(out, fragment.charFormat());
        appendText(out, fragment.text());
    }
    // An empty line keeps its size from the paragraph mark.
    if (empty)
        appendCharFormat(out, block.charFormat());
    out.append("\\par\n");
}

QByteArray Writer::write()
{
    QByteArray body;
    for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
        appendParagraph(body, block);

    QByteArray out("{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl");
    for (int i = 0; i < m_fonts.size(); ++i) {
        out.append("{\\f").append(QByteArray::number(i)).append("\\fnil\\fcharset204 ");
        appendText(out, m_fonts[i]);
        out.append(";}");
    }
    out.append("}\n{\\colortbl;");
    for (const QRgb rgb : std::as_const(m_colours)) {
        appendNumber(out, "red", qRed(rgb));
        appendNumber(out, "green", qGreen(rgb));
        appendNumber(out, "blue", qBlue(rgb));
        out.append(';');
    }
    out.append("}\n");
    // All list paragraphs share the one override \ls1 defined here, so the tables are written
    // once, and only if a paragraph refers to them.
    if (m_hasBullets) {
        out.append(
            "{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc23\\leveljc0"
            "\\levelfollow0\\levelstartat1{\\leveltext\\'01\\u8226\\'95;}{\\levelnumbers;}\\fi-360\\li720}"
            "\\listid1}}\n{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n");
    }
    out.append(body);
    out.append("}\n");
    return out;
}

} // namespace

QByteArray writeRtf(const QTextDocument &document)
{
    return Writer(document).write();
}

} // namespace morvane::richtext
