/*
 * Reads RTF bytes into a QTextDocument in two stages. The parser walks the input once with a stack
 * of group states, gathers raw bytes until they can be decoded together, and collects paragraphs
 * of equally formatted runs plus font and colour tables. After that readRtf turns those into block
 * and character formats and inserts them through a cursor. Pending bytes have to be flushed before
 * any change of group, destination or formatting, because they belong to the state in force when
 * they were read.
 */
#include "RtfReader.h"

#include "AnsiCodePage.h"
#include "RtfError.h"
#include "RtfUnits.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace morvane::richtext {
namespace {

// Real documents nest a few dozen groups at most; the limit keeps hostile input from growing the stack.
constexpr int kMaxDepth = 200;
// Word's own bounds for indents (22 inches) and font sizes (1638 points), in twips and half-points.
constexpr int kMaxIndent = 31680;
constexpr int kMaxHalfPoints = 3276;

// Decides what happens to the bytes of a group. Nested groups inherit it, so everything inside a
// skipped group is skipped too.
enum class Dest { Text, FontTable, ColorTable, Bullet, Skip };

// Font and colours are kept as table numbers and looked up only after parsing. The default size of
// 24 half-points is 12 points; font -1 matches no table entry, since negative entries are not
// stored. Equality decides whether text joins the previous run.
struct CharProps
{
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int foreground = 0; // colour table index; 0 and unknown ones are the automatic colour
    int background = 0;
    bool operator==(const CharProps &) const = default;
};

// Indents are in twips as they stand in the file. The first-line indent is relative to the left
// one and may be negative, for a hanging line.
struct ParaProps
{
    Qt::Alignment alignment = Qt::AlignLeft;
    int left = 0;
    int right = 0;
    int first = 0;
    bool bullet = false;
};

// What a group inherits on opening and gives back on closing: openGroup pushes a copy and
// closeGroup drops it, so formatting set inside braces ends with them.
struct State
{
    Dest dest = Dest::Text;
    CharProps chars;
    ParaProps para;
    int skipAfterUnicode = 1;
};

struct Run
{
    QString text;
    CharProps props;
};

// mark holds the character properties in force at the paragraph's end. It becomes the block's own
// character format, which gives a paragraph without runs its font and height.
struct Paragraph
{
    ParaProps props;
    CharProps mark;
    std::vector<Run> runs;
};

struct Font
{
    QString name;
    int codePage = 0; // 0: the document's
};

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Maps an \fcharset number to a code page, for example 204 to 1251. Zero for the others means no
// page of the font's own, so its text falls back to the document's.
int codePageOfCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return 0;
    }
}

// Each call starts a fresh decoder, so a multi-byte character has to arrive whole in bytes. Page
// 1252 is looked up as "windows-1252" and 866 as "IBM866". Where Qt has no such codec, the bytes
// are read as Latin-1, one character each, instead of failing.
QString decode(QByteArrayView bytes, int codePage)
{
    if (codePage == 1251)
        return morvane::db::fromAnsi(bytes);
    QByteArray name;
    switch (codePage) {
    case 932:
        name = "Shift_JIS";
        break;
    case 936:
        name = "GBK";
        break;
    case 949:
        name = "windows-949";
        break;
    case 950:
        name = "Big5";
        break;
    case 10000:
        name = "macintosh";
        break;
    case 437:
    case 850:
    case 866:
        name = "IBM" + QByteArray::number(codePage);
        break;
    default:
        name = "windows-" + QByteArray::number(codePage);
    }
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

// Serves one parse: parse() moves the paragraphs out, while the font and colour tables stay for
// charFormat to read. It holds only a view of the input, so the bytes have to outlive it.
class Parser
{
public:
    explicit Parser(QByteArrayView input) : m_in(input) {}

    std::vector<Paragraph> parse();
    const std::vector<QColor> &colours() const { return m_colours; }
    const QHash<int, Font> &fonts() const { return m_fonts; }

private:
    State &state() { return m_stack.back(); }
    void openGroup();
    void closeGroup();
    void controlWord(QByteArrayView word, bool hasParam, int param);
    void controlSymbol(char symbol);
    void textByte(char byte);
    void textChars(QStringView chars);
    void flushBytes();
    void commitFont();
    void endParagraph();
    bool consumeSkip();
    int currentCodePage() const;
    void skipBinary(int count);

    QByteArrayView m_in;
    qsizetype m_pos = 0;
    std::vector<State> m_stack;
    bool m_ignorable = false;
    int m_skipCount = 0;
    int m_codePage = 1252;
    int m_defaultFont = 0;

    QHash<int, Font> m_fonts;
    // The font table entry being read, -1 between entries. These are parser members, not group
    // state, so a group nested in an entry leaves them in place.
    int m_fontEntry = -1;
    int m_fontEntryCharset = -1;
    int m_fontEntryCodePage = 0;
    QByteArray m_fontName;

    std::vector<QColor> m_colours;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colourGiven = false;

    // Text bytes waiting to be decoded, all in m_bytesCodePage. Collecting them lets a character
    // written as two escapes decode as one: \'82\'a0 in page 932 gives a single kana.
    QByteArray m_bytes;
    int m_bytesCodePage = 0;
    std::vector<Paragraph> m_paragraphs;
    Paragraph m_current;
};

std::vector<Paragraph> Parser::parse()
{
    qsizetype start = 0;
    while (start < m_in.size() && (m_in[start] == ' ' || m_in[start] == '\r' || m_in[start] == '\n'))
        ++start;
    if (!m_in.sliced(start).startsWith("{\\rtf"))
        throw RtfError(QStringLiteral("The file is not in Rich Text Format."));
    m_pos = start;

    while (m_pos < m_in.size()) {
        const char c = m_in[m_pos++];
        if (c == '{') {
            openGroup();
        } else if (c == '}') {
            closeGroup();
            if (m_stack.empty()) {
                // Writers pad the end with blanks or zero bytes; anything else is a brace too many.
                for (; m_pos < m_in.size(); ++m_pos) {
                    const char rest = m_in[m_pos];
                    if (rest != ' ' && rest != '\r' && rest != '\n' && rest != '\t' && rest != '\0')
                        throw RtfError(QStringLiteral("The Rich Text file has an unbalanced closing brace."));
                }
                break;
            }
        } else if (c == '\\') {
            if (m_pos >= m_in.size())
                break;
            const char next = m_in[m_pos];
            if (!isLetter(next)) {
                ++m_pos;
                controlSymbol(next);
                continue;
            }
            const qsizetype wordStart = m_pos;
            while (m_pos < m_in.size() && isLetter(m_in[m_pos]))
                ++m_pos;
            const QByteArrayView word = m_in.sliced(wordStart, m_pos - wordStart);
            bool negative = false;
            // A hyphen is a sign only when a digit follows; otherwise it stays in the input and is
            // read as text.
            if (m_pos + 1 < m_in.size() && m_in[m_pos] == '-' && isDigit(m_in[m_pos + 1])) {
                negative = true;
                ++m_pos;
            }
            bool hasParam = false;
            qint64 value = 0;
            while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
                hasParam = true;
                // The cap keeps a long row of digits from overflowing. It still lets -2147483648
                // through, and the clamp below turns +2147483648 into INT_MAX.
                value = std::min<qint64>(value * 10 + (m_in[m_pos] - '0'), qint64(1) << 31);
                ++m_pos;
            }
            // One space only ends the control word. A second one is text, so "\b  x" yields a
            // space and then x.
            if (m_pos < m_in.size() && m_in[m_pos] == ' ')
                ++m_pos;
            value = std::clamp<qint64>(negative ? -value : value, INT_MIN, INT_MAX);
            controlWord(word, hasParam, int(value));
        } else if (c != '\r' && c != '\n') {
            textByte(c);
        }
    }
    if (!m_stack.empty())
        throw RtfError(QStringLiteral("The Rich Text file is incomplete: it ends inside a group."));

    // Text after the last \par still forms a paragraph, but a file ending in \par gets no extra
    // empty one. An input with no text at all yields one empty paragraph, so the result has at
    // least one entry.
    if (!m_current.runs.empty() || m_paragraphs.empty())
        m_paragraphs.push_back(std::move(m_current));
    return std::move(m_paragraphs);
}

void Parser::openGroup()
{
    // The pending bytes belong to the outer group and go out before its state is copied.
    flushBytes();
    if (int(m_stack.size()) >= kMaxDepth)
        throw RtfError(QStringLiteral("The Rich Text file nests groups too deeply."));
    m_stack.push_back(m_stack.empty() ? State() : m_stack.back());
    m_skipCount = 0;
    m_ignorable = false;
}

void Parser::closeGroup()
{
    flushBytes();
    // An entry closed without its semicolon still counts.
    if (state().dest == Dest::FontTable)
        commitFont();
    m_stack.pop_back();
    m_skipCount = 0;
    m_ignorable = false;
}

// A character after \u that stands in for it is dropped; true when this one was.
bool Parser::consumeSkip()
{
    if (m_skipCount <= 0)
        return false;
    --m_skipCount;
    return true;
}

// The current font's own page wins over the document's. The font table therefore has to come
// before text that depends on it, as bytes are tagged with a page when they are read.
int Parser::currentCodePage() const
{
    const auto font = m_fonts.constFind(m_stack.back().chars.font);
    if (font != m_fonts.cend() && font->codePage != 0)
        return font->codePage;
    return m_codePage;
}

// A negative count skips nothing and one past the end stops at the end, so m_pos stays within the
// input.
void Parser::skipBinary(int count)
{
    m_pos += std::clamp<qsizetype>(count, 0, m_in.size() - m_pos);
}

void Parser::controlSymbol(char symbol)
{
    if (symbol == '*') {
        m_ignorable = true;
        return;
    }
    if (state().dest == Dest::Skip)
        return;
    if (symbol == '\'') {
        int value = 0;
        int digits = 0;
        while (digits < 2 && m_pos < m_in.size() && hexValue(m_in[m_pos]) >= 0) {
            value = value * 16 + hexValue(m_in[m_pos++]);
            ++digits;
        }
        // A broken escape is dropped; whatever follows it is read as text.
        if (digits == 2)
            textByte(char(value));
        else
            consumeSkip();
        return;
    }
    if (consumeSkip())
        return;
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        textByte(symbol);
        break;
    case '~':
        textChars(u"\u00A0");
        break;
    case '-':
        textChars(u"\u00AD");
        break;
    case '_':
        textChars(u"\u2011");
        break;
    case '\n':
    case '\r':
        controlWord("par", false, 0);
        break;
    default:
        break;
    }
}

void Parser::controlWord(QByteArrayView word, bool hasParam, int param)
{
    State &s = state();
    const bool ignorable = std::exchange(m_ignorable, false);
    // Comes before the Skip test because the raw data may contain braces and backslashes. In a
    // skipped picture they would otherwise be taken for groups and upset the nesting.
    if (word == "bin") {
        flushBytes();
        skipBinary(param);
        return;
    }
    if (s.dest == Dest::Skip)
        return;

    if (word == "u") {
        flushBytes();
        if (consumeSkip())
            return;
        // Values above 32767 come negative; anything out of 16 bits is clamped. Control characters
        // are dropped, and so is U+FFFC, which a document takes for an embedded object.
        const int value = std::clamp(param, -32768, 65535);
        const char16_t unit = char16_t(value < 0 ? value + 65536 : value);
        if ((unit >= 0x20 || unit == u'\t') && unit != QChar::ObjectReplacementCharacter)
            textChars(QStringView(&unit, 1));
        m_skipCount = s.skipAfterUnicode;
        return;
    }
    if (consumeSkip())
        return;
    // Has to run before the destination or formatting changes below. In "a\b c" the a would
    // otherwise become bold, and after a switch to another destination textChars would discard it.
    flushBytes();

    // Destinations
    if (word == "fonttbl") {
        s.dest = Dest::FontTable;
        return;
    }
    if (word == "colortbl") {
        s.dest = Dest::ColorTable;
        return;
    }
    // Tested before the ignorable check, as are the two tables, so the starred form {\*\pn ...} is
    // still read.
    if (word == "pn") {
        s.dest = Dest::Bullet;
        return;
    }
    // A field shows its result; its instruction is skipped with the other destinations.
    if (word == "field" || word == "fldrslt")
        return;
    static const QByteArrayView skipped[] = {
        "stylesheet", "info",    "pict",    "object",   "header",     "headerl",
        "headerr",    "headerf", "footer",  "footerl",  "footerr",    "footerf",
        "footnote",   "fldinst", "pntext",  "listtext", "listtable",  "listoverridetable",
        "nonshppict", "shp",     "xe",      "tc",       "annotation", "pntxta",
        "pntxtb",     "revtbl",  "rsidtbl", "filetbl",  "template",   "generator",
        "themedata"};
    // Destinations that have no place in the text, along with any starred word not handled above.
    // Only the current group is marked, so reading resumes at its closing brace.
    if (ignorable || std::find(std::begin(skipped), std::end(skipped), word) != std::end(skipped)) {
        s.dest = Dest::Skip;
        return;
    }

    if (s.dest == Dest::FontTable) {
        if (word == "f") {
            m_fontEntry = param;
            m_fontEntryCharset = -1;
            m_fontEntryCodePage = 0;
            m_fontName.clear();
        } else if (word == "fcharset") {
            m_fontEntryCharset = param;
        } else if (word == "cpg") {
            m_fontEntryCodePage = param;
        }
        return;
    }
    // Components are only gathered here; the semicolon seen by textByte stores the colour. Other
    // words return early so that they do not mark a colour as given.
    if (s.dest == Dest::ColorTable) {
        const int component = std::clamp(param, 0, 255);
        if (word == "red")
            m_red = component;
        else if (word == "green")
            m_green = component;
        else if (word == "blue")
            m_blue = component;
        else
            return;
        m_colourGiven = true;
        return;
    }
    if (s.dest == Dest::Bullet) {
        // The enclosing paragraph is a list item; the numbered kinds show as bullets too.
        if ((word == "pnlvlblt" || word == "pnlvlbody") && m_stack.size() >= 2)
            m_stack[m_stack.size() - 2].para.bullet = true;
        return;
    }

    // A toggle without a number switches on, as does any number but 0: \b and \b1 start bold, \b0
    // ends it.
    const bool on = !hasParam || param != 0;
    CharProps &ch = s.chars;
    ParaProps &para = s.para;
    // Sections, pages and table rows all just end the paragraph. With \cell read as a tab below, a
    // table row comes out as one line of tab-separated cells.
    if (word == "par" || word == "sect" || word == "page" || word == "row") {
        endParagraph();
    } else if (word == "line") {
        textChars(u"\u2028");
    } else if (word == "tab" || word == "cell") {
        textChars(u"\t");
    } else if (word == "emdash") {
        textChars(u"\u2014");
    } else if (word == "endash") {
        textChars(u"\u2013");
    } else if (word == "bullet") {
        textChars(u"\u2022");
    } else if (word == "lquote") {
        textChars(u"\u2018");
    } else if (word == "rquote") {
        textChars(u"\u2019");
    } else if (word == "ldblquote") {
        textChars(u"\u201C");
    } else if (word == "rdblquote") {
        textChars(u"\u201D");
    } else if (word == "emspace") {
        textChars(u"\u2003");
    } else if (word == "enspace") {
        textChars(u"\u2002");
    } else if (word == "ansi") {
        m_codePage = 1252;
    } else if (word == "mac") {
        m_codePage = 10000;
    } else if (word == "pc") {
        m_codePage = 437;
    } else if (word == "pca") {
        m_codePage = 850;
    } else if (word == "ansicpg") {
        m_codePage = param;
    } else if (word == "deff") {
        // Also sets the current font, so text before the first \f or \plain uses the default one.
        // The number may precede the font table, since names are looked up after parsing.
        m_defaultFont = param;
        ch.font = param;
    } else if (word == "uc") {
        s.skipAfterUnicode = std::max(param, 0);
    } else if (word == "plain") {
        ch = CharProps();
        ch.font = m_defaultFont;
    } else if (word == "f") {
        ch.font = param;
    } else if (word == "fs") {
        // A missing, zero or negative size falls back to 24 half-points, which is 12 points.
        ch.halfPoints = hasParam && param > 0 ? std::min(param, kMaxHalfPoints) : 24;
    } else if (word == "b") {
        ch.bold = on;
    } else if (word == "i") {
        ch.italic = on;
    } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "ulwave" ||
               word == "uldash" || word == "uldashd" || word == "uldashdd" || word == "ulth" ||
               word == "ulthd" || word == "ulthdash" || word == "ulldash" || word == "ulhwave") {
        ch.underline = on;
    } else if (word == "ulnone") {
        ch.underline = false;
    } else if (word == "cf") {
        ch.foreground = param;
    } else if (word == "highlight" || word == "cb" || word == "chcbpat") {
        ch.background = param;
    } else if (word == "pard") {
        para = ParaProps();
    } else if (word == "ql") {
        para.alignment = Qt::AlignLeft;
    } else if (word == "qr") {
        para.alignment = Qt::AlignRight;
    } else if (word == "qc") {
        para.alignment = Qt::AlignHCenter;
    } else if (word == "qj") {
        para.alignment = Qt::AlignJustify;
    } else if (word == "li" || word == "lin") {
        para.left = std::clamp(param, -kMaxIndent, kMaxIndent);
    } else if (word == "ri" || word == "rin") {
        para.right = std::clamp(param, -kMaxIndent, kMaxIndent);
    } else if (word == "fi") {
        para.first = std::clamp(param, -kMaxIndent, kMaxIndent);
    } else if (word == "ls") {
        para.bullet = param > 0;
    }
}

// Routes one byte by destination. In the text, line breaks and other control bytes are dropped and
// a tab bypasses decoding; the rest wait in m_bytes.
void Parser::textByte(char byte)
{
    const Dest dest = state().dest;
    if (dest == Dest::Skip || dest == Dest::Bullet)
        return;
    if (dest == Dest::ColorTable) {
        if (byte == ';') {
            // A semicolon with no component before it stores an invalid colour, which stands for
            // the automatic one. So {\colortbl;\red255\green0\blue0;} puts automatic at index 0
            // and red at 1, which \cf1 selects.
            m_colours.push_back(m_colourGiven ? QColor(m_red, m_green, m_blue) : QColor());
            m_red = m_green = m_blue = 0;
            m_colourGiven = false;
        }
        return;
    }
    if (dest == Dest::FontTable) {
        if (m_fontEntry < 0)
            return;
        if (byte == ';')
            commitFont();
        else
            m_fontName.append(byte);
        return;
    }
    if (consumeSkip())
        return;
    if (byte == '\t') {
        flushBytes();
        textChars(u"\t");
        return;
    }
    if (uchar(byte) < 0x20)
        return;
    const int codePage = currentCodePage();
    if (!m_bytes.isEmpty() && codePage != m_bytesCodePage)
        flushBytes();
    m_bytesCodePage = codePage;
    m_bytes.append(byte);
}

// Runs at the semicolon and again at the closing brace. Resetting m_fontEntry makes the second
// call do nothing and drops stray bytes after the semicolon. A repeated font number replaces the
// earlier entry.
void Parser::commitFont()
{
    if (m_fontEntry < 0)
        return;
    int codePage = m_fontEntryCodePage;
    // An explicit \cpg wins over the charset. If neither gives a page, the name is decoded in the
    // document's page and 0 is stored, so the font's text follows the document as well.
    if (codePage == 0 && m_fontEntryCharset >= 0)
        codePage = codePageOfCharset(m_fontEntryCharset);
    const QString name = decode(m_fontName, codePage != 0 ? codePage : m_codePage).trimmed();
    m_fonts.insert(m_fontEntry, Font{name, codePage});
    m_fontEntry = -1;
}

void Parser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    const QString text = decode(m_bytes, m_bytesCodePage);
    // Cleared before the hand-over because textChars calls flushBytes itself; with the bytes still
    // there the two would call each other without end.
    m_bytes.clear();
    textChars(text);
}

void Parser::textChars(QStringView chars)
{
    if (state().dest != Dest::Text || chars.isEmpty())
        return;
    flushBytes();
    const State &s = state();
    m_current.props = s.para;
    // A new run starts only when the character properties differ from the last run's, so text
    // split by escapes or by groups that change nothing stays in one run.
    if (m_current.runs.empty() || !(m_current.runs.back().props == s.chars))
        m_current.runs.push_back(Run{QString(), s.chars});
    m_current.runs.back().text.append(chars);
}

// The properties in force at the paragraph's end apply to all of it, replacing those textChars
// noted along the way; the noted ones count only for a last paragraph without \par.
void Parser::endParagraph()
{
    if (state().dest != Dest::Text)
        return;
    m_current.props = state().para;
    m_current.mark = state().chars;
    m_paragraphs.push_back(std::move(m_current));
    m_current = Paragraph();
}

// Sets only what the file gives. An unknown or unnamed font and a colour index of 0, out of range
// or marked automatic leave the property unset, so the document's default shows. Odd half-points
// survive: 21 gives 10.5 points.
QTextCharFormat charFormat(const CharProps &props, const Parser &parser)
{
    QTextCharFormat format;
    const auto font = parser.fonts().constFind(props.font);
    if (font != parser.fonts().cend() && !font->name.isEmpty())
        format.setFontFamilies(QStringList{font->name});
    format.setFontPointSize(props.halfPoints / 2.0);
    if (props.bold)
        format.setFontWeight(QFont::Bold);
    if (props.italic)
        format.setFontItalic(true);
    if (props.underline)
        format.setFontUnderline(true);
    const auto &colours = parser.colours();
    if (props.foreground > 0 && size_t(props.foreground) < colours.size() &&
        colours[props.foreground].isValid())
        format.setForeground(colours[props.foreground]);
    if (props.background > 0 && size_t(props.background) < colours.size() &&
        colours[props.background].isValid())
        format.setBackground(colours[props.background]);
    return format;
}

QTextBlockFormat blockFormat(const ParaProps &props, qreal listIndent)
{
    QTextBlockFormat format;
    format.setAlignment(props.alignment);
    qreal left = props.left / kTwipsPerPixel;
    qreal first = props.first / kTwipsPerPixel;
    if (props.bullet) {
        // The list's own indent places the text; the bullet hangs left of it.
        left -= listIndent;
        // The hang is added back because the list draws the bullet outside the text; a first-line
        // indent of exactly minus kBulletHangTwips comes out as 0.
        first = (props.first + kBulletHangTwips) / kTwipsPerPixel;
    }
    left = std::max<qreal>(left, 0);
    format.setLeftMargin(left);
    format.setRightMargin(std::max<qreal>(props.right / kTwipsPerPixel, 0));
    // Keeps the first line from starting left of the block's area: a left margin of 20 with a
    // first-line indent of -30 gives -20. The margin has to be clamped to 0 beforehand for this
    // limit to hold.
    format.setTextIndent(std::max(first, -left));
    return format;
}

} // namespace

// Replaces the document's whole content. Parsing finishes before the document is touched, so an
// RtfError leaves it as it was, and the edit block makes the replacement a single undo step.
void readRtf(QByteArrayView rtf, QTextDocument &document)
{
    Parser parser(rtf);
    const std::vector<Paragraph> paragraphs = parser.parse();

    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // The one block left after clearing can still belong to a list of the old content, so it is
    // taken out before the first paragraph reuses it.
    if (QTextList *list = cursor.currentList())
        list->remove(cursor.block());
    QTextList *list = nullptr;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const Paragraph &paragraph = paragraphs[i];
        const QTextBlockFormat format = blockFormat(paragraph.props, document.indentWidth());
        const QTextCharFormat mark = charFormat(paragraph.mark, parser);
        if (i == 0) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(mark);
        } else {
            cursor.insertBlock(format, mark);
        }
        // Neighbouring bullet paragraphs share one list, and an ordinary paragraph ends it, so the
        // next bullet starts a new one. The list is created with Qt's default indent of one step,
        // the indentWidth() that blockFormat subtracts.
        if (paragraph.props.bullet) {
            if (list != nullptr)
                list->add(cursor.block());
            else
                list = cursor.createList(QTextListFormat::ListDisc);
        } else {
            list = nullptr;
        }
        for (const Run &run : paragraph.runs)
            cursor.insertText(run.text, charFormat(run.props, parser));
    }
    cursor.endEditBlock();
}

} // namespace morvane::richtext
