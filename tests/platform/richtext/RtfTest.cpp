/*
 * Tests reading Rich Text into a QTextDocument and writing it back. describe reduces a document to
 * one line, so a single string comparison covers its text, paragraph formats and character
 * formats. The read tests feed RTF to readRtf and expect malformed input to raise RtfError and
 * leave the document alone. The write tests build a document with a cursor and mostly send it
 * through writeRtf and readRtf into a second document, while the last one compares the written
 * bytes themselves.
 */
#include "RtfError.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using morvane::richtext::readRtf;
using morvane::richtext::RtfError;
using morvane::richtext::writeRtf;

namespace {

// One line per document: paragraphs split by " / ", each with its [paragraph formats] and every
// fragment's text followed by its {character formats}.
QString describe(const QTextDocument &document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        QStringList para;
        // The mask drops the vertical flags, which would spoil the comparisons. Left alignment
        // adds no mark, so a paragraph without brackets is left aligned, has no margins or indent
        // and is in no list.
        const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        if (alignment == Qt::AlignHCenter)
            para << u"c"_s;
        else if (alignment == Qt::AlignRight)
            para << u"r"_s;
        else if (alignment == Qt::AlignJustify)
            para << u"j"_s;
        if (format.leftMargin() != 0)
            para << u"L"_s + QString::number(format.leftMargin());
        if (format.rightMargin() != 0)
            para << u"R"_s + QString::number(format.rightMargin());
        if (format.textIndent() != 0)
            para << u"F"_s + QString::number(format.textIndent());
        // Any list counts here, whatever its marker style.
        if (block.textList() != nullptr)
            para << u"bullet"_s;
        QString text = para.isEmpty() ? QString() : u"["_s + para.join(u' ') + u"]"_s;
        // A fragment is a run of text with one format, so neighbouring pieces with equal formats
        // share one pair of braces. An empty paragraph has no fragments and adds no text, as in
        // "a{12} /  / b{12}".
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat chars = fragment.charFormat();
            QStringList attrs;
            // An unset family gives an empty list. Only the first family is shown, so differences
            // in the fallback families go unnoticed.
            const QStringList families = chars.fontFamilies().toStringList();
            if (!families.isEmpty())
                attrs << families.first();
            // An unset size reads as 0 and is left out, which is why text inserted without a
            // format shows as "old{}".
            if (chars.fontPointSize() > 0)
                attrs << QString::number(chars.fontPointSize());
            if (chars.fontWeight() >= QFont::Bold)
                attrs << u"b"_s;
            if (chars.fontItalic())
                attrs << u"i"_s;
            if (chars.fontUnderline())
                attrs << u"u"_s;
            // The brush style tells a colour that was set from none at all. Asking for the colour
            // alone would show unset text as black.
            if (chars.foreground().style() != Qt::NoBrush)
                attrs << u"fg"_s + chars.foreground().color().name();
            if (chars.background().style() != Qt::NoBrush)
                attrs << u"bg"_s + chars.background().color().name();
            text += fragment.text() + u"{"_s + attrs.join(u' ') + u"}"_s;
        }
        blocks << text;
    }
    // Even an empty document has one block, so it comes out as an empty string.
    return blocks.join(u" / "_s);
}

QString read(QByteArrayView rtf)
{
    QTextDocument document;
    readRtf(rtf, document);
    return describe(document);
}

// One document and its expected description. The name becomes part of the test name, so it has to
// stay unique once its spaces and punctuation have turned into underscores.
struct ReadCase
{
    const char *name;
    const char *rtf;
    const char16_t *expected;
};

// Font sizes in RTF are half points, so fs31 gives 15.5, and text without a size gets 12. Indents
// are twips, 15 to a pixel: li720 gives 48 and fi-240 gives -16. List paragraphs show 40 less, so
// li720 gives L8 and li1320 gives L48. A negative first-line indent reaches no further than the
// left margin: li30 with fi-900 gives L2 F-2, not F-60. In the fallback cases uc sets how many
// characters after a u code are skipped.
const ReadCase kReadCases[] = {
    {"font table and size",
     R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}}\fs20 A\f1\fs31 B\par})",
     u"A{Arial 10}B{Times New Roman 15.5}"},
    {"fonts without groups", R"({\rtf1{\fonttbl\f0\fnil Courier;\f1\fnil Arial;}\f1 x})", u"x{Arial 12}"},
    {"bold italic underline on and off", R"({\rtf1 a\b b\i c\b0\ul d\i0\ulnone e\ul f\ul0 g})",
     u"a{12}b{12 b}c{12 b i}d{12 i u}e{12}f{12 u}g{12}"},
    {"underline kinds and underline colour", R"({\rtf1\uldb a\plain\ulc2 b})", u"a{12 u}b{12}"},
    {"groups restore formats", R"({\rtf1 {\b\i bold} plain})", u"bold{12 b i} plain{12}"},
    {"colour table with automatic entry",
     R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green128\blue0;}\cf1 r\cf2\highlight1 g\cf0\cb2 a\chcbpat0 n})",
     u"r{12 fg#ff0000}g{12 fg#008000 bg#ff0000}a{12 bg#008000}n{12}"},
    {"colour index outside the table", R"({\rtf1{\colortbl;\red1\green2\blue3;}\cf7 x})", u"x{12}"},
    {"alignment and indents", R"({\rtf1\pard\qc\li720\ri360\fi-240 a\par\pard\qr b\par\qj c\par\pard d\par})",
     u"[c L48 R24 F-16]a{12} / [r]b{12} / [j]c{12} / d{12}"},
    {"indents that would leave the page", R"({\rtf1\li-720\ri-15\fi-1440 a\par\li30\fi-900 b})",
     u"a{12} / [L2 F-2]b{12}"},
    {"word lists",
     R"({\rtf1{\*\listtable{\list\listid1{\listlevel\levelnfc23}}}{\listtext\'b7\tab}\pard\ls1\li720\fi-360 one\par{\listtext\'b7\tab}two\par\pard three\par})",
     u"[L8 bullet]one{12} / [L8 bullet]two{12} / three{12}"},
    {"old style bullets",
     R"({\rtf1{\pntext\f1\'b7\tab}{\*\pn\pnlvlblt\pnf1\pnindent0{\pntxtb\'b7}}\fi-360\li1320 item\par\pard after})",
     u"[L48 bullet]item{12} / after{12}"},
    {"code page escapes", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2 \'a8\'b8})", u"Привет Ёё{12}"},
    {"font charset over the document code page",
     R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fnil\fcharset0 Arial;}{\f1\fnil\fcharset204 Arial Cyr;}}\f0 \'e9\f1 \'e9})",
     u"é{Arial 12}й{Arial Cyr 12}"},
    {"font code page word", R"({\rtf1{\fonttbl{\f0\cpg1251 \'c0\'f0;}}\f0 \'c0})", u"А{Ар 12}"},
    {"unicode with one fallback", R"({\rtf1\uc1\u1055?\u1088\'f0 !})", u"Пр !{12}"},
    {"unicode without and with two fallbacks", R"({\rtf1\uc0\u1044\uc2\u1072\'e0\'e0 x})", u"Да x{12}"},
    {"negative unicode and control words as fallbacks", R"({\rtf1\u-3913\tab x\u8364\par y})",
     u"\uf0b7x€y{12}"},
    // U+FFFC would stand for an embedded object the document does not have.
    {"object replacement character dropped", R"({\rtf1 a\u-4?b})", u"ab{12}"},
    {"fallback stops at the group end", R"({\rtf1\uc5{\u1041 a}b})", u"Бb{12}"},
    {"skipped destinations",
     R"({\rtf1{\*\generator W;}{\stylesheet{\s0 Normal;}}{\info{\title T}}{\*\unknown x{y}}{\pict\pngblip 89504e47}a{\header h}\zzz b})",
     u"ab{12}"},
    {"binary data skipped", "{\\rtf1 a\\bin3 }{x b}", u"a b{12}"},
    {"field shows its result", R"({\rtf1{\field{\*\fldinst HYPERLINK "http://x"}{\fldrslt link}} z})",
     u"link z{12}"},
    {"symbols", R"({\rtf1 \{\}\\ a\tab b\line c\~d\emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})",
     u"{}\\ a\tb\u2028c\u00a0d—–•‘’“”{12}"},
    {"empty paragraphs and no trailing one", R"({\rtf1 a\par\par b\par})", u"a{12} /  / b{12}"},
    {"escaped line break is a paragraph", "{\\rtf1 a\\\nb}", u"a{12} / b{12}"},
    {"plain and pard reset", R"({\rtf1\qc\b\fs40 a\par\pard\plain b})", u"[c]a{20 b} / b{12}"},
    {"plain goes back to the default font",
     R"({\rtf1\deff1{\fonttbl{\f0 Arial;}{\f1 Courier;}}\f0 a\plain b})", u"a{Arial 12}b{Courier 12}"},
    {"broken hex escape is dropped", R"({\rtf1 a\'zzb\'4})", u"azzb{12}"},
    {"sizes clamped", R"({\rtf1\fs999999 a\fs0 b})", u"a{1638}b{12}"},
    {"empty document", R"({\rtf1})", u""},
    {"editor header with alternative font name",
     R"({\rtf1\ansi\ansicpg1251\deff0\deflang1049{\fonttbl{\f0\fnil\fcharset204{\*\fname Sans;}MS Sans Serif;}}\viewkind4\uc1\pard\lang1049\f0\fs16 \'d2\'e5\'ea\'f1\'f2\par})",
     u"Текст{MS Sans Serif 8}"},
};

// Carries only the parameter type. The plain TEST cases below have the same suite name but do not
// use this class, and the table's cases run under Cases/RtfRead.
class RtfRead : public testing::TestWithParam<ReadCase>
{
};

TEST_P(RtfRead, TextAndFormats)
{
    const ReadCase &c = GetParam();
    // The view made from a C string ends at the first zero byte, so input with embedded zeros
    // needs a test of its own.
    EXPECT_EQ(read(c.rtf), QString::fromUtf16(c.expected));
}

// GoogleTest takes only letters, digits and underscores in parameter names, so each other
// character of the case name is replaced.
INSTANTIATE_TEST_SUITE_P(Cases, RtfRead, testing::ValuesIn(kReadCases), [](const auto &info) {
    std::string name = info.param.name;
    // The cast to uchar matters because isalnum is undefined for negative char values.
    for (char &ch : name)
        if (!std::isalnum(uchar(ch)))
            ch = '_';
    return name;
});

TEST(RtfRead, MalformedInputIsRefusedAndTheDocumentKept)
{
    // The bin case announces far more bytes than follow and must count as cut off. The case with
    // 100000 braces would exhaust the stack of a reader that recursed for each group without a
    // limit, and the one with 200 shows that the limit is much lower.
    const struct
    {
        QByteArray rtf;
        const char *message;
    } cases[] = {
        {"", "The file is not in Rich Text Format."},
        {"plain text {\\rtf1 x}", "The file is not in Rich Text Format."},
        {"{\\rtf1 abc", "The Rich Text file is incomplete: it ends inside a group."},
        {"{\\rtf1 {\\b abc}", "The Rich Text file is incomplete: it ends inside a group."},
        {"{\\rtf1 abc\\", "The Rich Text file is incomplete: it ends inside a group."},
        {"{\\rtf1 a\\bin999999999 xyz}", "The Rich Text file is incomplete: it ends inside a group."},
        {"{\\rtf1 {\\b a}} b}", "The Rich Text file has an unbalanced closing brace."},
        {"{\\rtf1 " + QByteArray(100000, '{') + QByteArray(100000, '}') + "}",
         "The Rich Text file nests groups too deeply."},
        {"{\\rtf1 " + QByteArray(200, '{') + "x" + QByteArray(200, '}') + "}",
         "The Rich Text file nests groups too deeply."},
    };
    for (const auto &c : cases) {
        // The document starts with text, so a reader that cleared or filled it before finding the
        // error would be caught below.
        QTextDocument document(u"keep"_s);
        try {
            readRtf(c.rtf, document);
            // Records the failure without leaving the test, so the remaining cases still run.
            // left(40) keeps the huge inputs out of the message.
            ADD_FAILURE() << "accepted " << c.rtf.left(40).constData();
        } catch (const RtfError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.rtf.left(40).constData();
        }
        EXPECT_EQ(document.toPlainText(), u"keep"_s);
    }
}

TEST(RtfRead, PaddingAfterTheEndIsAccepted)
{
    // The explicit length keeps the zero bytes: 9 for the group, 2 for the line break, 1 for the
    // space, the two written zeros and the literal's own terminator make 15.
    EXPECT_EQ(read(QByteArray("{\\rtf1 a}\r\n \0\0", 15)), u"a{12}"_s);
}

TEST(RtfRead, NestingJustUnderTheLimitIsRead)
{
    // The outer group and 198 inner ones make 199 open at once, which must pass, while 200 inner
    // ones are refused above. The bold set at the innermost level shows that the reader really got
    // there.
    EXPECT_EQ(read("{\\rtf1 " + QByteArray(198, '{') + "\\b x" + QByteArray(198, '}') + "}"), u"x{12 b}"_s);
}

TEST(RtfRead, HugeFallbackCountSkipsOnlyToTheGroupEnd)
{
    // The skip after the u code would run for billions of characters but has to end with its
    // group. That swallows "abc", the paragraph break and "def", and keeps " ghi".
    EXPECT_EQ(read(R"({\rtf1{\uc2147483647\u1055 abc\par def} ghi})"), u"П ghi{12}"_s);
    // The count is back to 1 after the group, so only "e" is skipped after the second code. That
    // code is far out of range and ends up as U+8000, which is -32768 in 16 bits.
    EXPECT_EQ(read(R"({\rtf1{\uc99999999999999\u1055 abc} d\u-99999999999 e})"), u"П d\u8000{12}"_s);
}

TEST(RtfRead, ReplacesTheWholeDocumentAsOneUndoStep)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    // The old paragraph is a list item, so list membership left behind by the reader would show in
    // the description of the new text.
    cursor.createList(QTextListFormat::ListDisc);
    cursor.insertText(u"old"_s);
    readRtf(R"({\rtf1 new\par second})", document);
    EXPECT_EQ(describe(document), u"new{12} / second{12}"_s);
    // A single undo has to bring back both the text and the list. If reading took several undo
    // steps, this would stop at a state in between.
    document.undo();
    EXPECT_EQ(describe(document), u"[bullet]old{}"_s);
}

// Lets a format be built inside a call. Whatever the callback does not set stays unset, so the
// writer has to fill it in from the document.
QTextCharFormat chars(const std::function<void(QTextCharFormat &)> &set)
{
    QTextCharFormat format;
    set(format);
    return format;
}

TEST(RtfWrite, RoundTripKeepsEachFormat)
{
    // Properties the text does not set come back as Sans 10, the document's default font, because
    // the file has to state them. "Big" sets only a size and so returns as Sans 20.5.
    const struct
    {
        const char *name;
        std::function<void(QTextCursor &)> build;
        const char16_t *expected;
    } cases[] = {
        {"fonts and sizes",
         [](QTextCursor &c) {
             c.insertText(u"Arial"_s, chars([](auto &f) {
                              f.setFontFamilies({u"Arial"_s});
                              f.setFontPointSize(9);
                          }));
             c.insertText(u"Big"_s, chars([](auto &f) { f.setFontPointSize(20.5); }));
         },
         u"Arial{Arial 9}Big{Sans 20.5}"},
        {"styles",
         [](QTextCursor &c) {
             c.insertText(u"b"_s, chars([](auto &f) { f.setFontWeight(QFont::Bold); }));
             c.insertText(u"i"_s, chars([](auto &f) { f.setFontItalic(true); }));
             c.insertText(u"u"_s, chars([](auto &f) { f.setFontUnderline(true); }));
         },
         u"b{Sans 10 b}i{Sans 10 i}u{Sans 10 u}"},
        {"colours",
         [](QTextCursor &c) {
             c.insertText(u"red"_s, chars([](auto &f) { f.setForeground(QColor(255, 0, 0)); }));
             c.insertText(u"on teal"_s, chars([](auto &f) {
                              f.setForeground(QColor(255, 0, 0));
                              f.setBackground(QColor(0, 128, 128));
                          }));
             // Plain text straight after coloured text shows that the colours are switched off
             // again in the file.
             c.insertText(u"auto"_s, QTextCharFormat());
         },
         u"red{Sans 10 fg#ff0000}on teal{Sans 10 fg#ff0000 bg#008080}auto{Sans 10}"},
        {"alignment and indents",
         [](QTextCursor &c) {
             QTextBlockFormat f;
             f.setAlignment(Qt::AlignHCenter);
             f.setLeftMargin(30);
             f.setRightMargin(12);
             f.setTextIndent(-6);
             c.setBlockFormat(f);
             c.insertText(u"centre"_s);
             // Starting from a fresh format drops the margins and indent of the centred paragraph.
             f = QTextBlockFormat();
             f.setAlignment(Qt::AlignRight);
             c.insertBlock(f);
             c.insertText(u"right"_s);
             c.insertBlock(QTextBlockFormat());
             c.insertText(u"left"_s);
         },
         u"[c L30 R12 F-6]centre{Sans 10} / [r]right{Sans 10} / left{Sans 10}"},
        {"bullets",
         [](QTextCursor &c) {
             c.insertText(u"plain"_s);
             QTextBlockFormat indented;
             indented.setLeftMargin(20);
             c.insertBlock(indented);
             // The current paragraph becomes the first item and keeps its margin of 20. It must
             // return as L20, so the indent of the list itself may not be mixed into the margin.
             c.createList(QTextListFormat::ListDisc);
             c.insertText(u"one"_s);
             // Without a format the new block takes over that of the current one, list membership
             // included, so "two" becomes the second item. The fresh format two lines further on
             // leaves the list.
             c.insertBlock();
             c.insertText(u"two"_s);
             c.insertBlock(QTextBlockFormat());
             c.insertText(u"after"_s);
         },
         u"plain{Sans 10} / [L20 bullet]one{Sans 10} / [L20 bullet]two{Sans 10} / after{Sans 10}"},
        {"cyrillic, symbols and other scripts",
         [](QTextCursor &c) {
             // Braces and the backslash are RTF syntax and need escaping, and the emoji takes two
             // UTF-16 units that must be joined again on reading.
             c.insertText(u"Съешь ещё {этих} \\ мягких\tбулок€ 日本 😀"_s);
             // The line separator and the no-break space belong to the paragraph and must not
             // split it.
             c.insertText(u"\u2028x\u00a0y"_s);
         },
         u"Съешь ещё {этих} \\ мягких\tбулок€ 日本 😀\u2028x\u00a0y{Sans 10}"},
        {"empty lines",
         [](QTextCursor &c) {
             c.insertText(u"a"_s);
             // The size of this empty line does not show in the description, as an empty block has
             // no fragments. EmptyLineSizeSurvives checks it.
             c.insertBlock(QTextBlockFormat(), chars([](auto &f) { f.setFontPointSize(16); }));
             c.insertBlock(QTextBlockFormat(), QTextCharFormat());
         },
         u"a{Sans 10} /  / "},
    };
    for (const auto &c : cases) {
        QTextDocument original;
        // A fixed default font makes the expected texts independent of the machine's own.
        original.setDefaultFont(QFont(u"Sans"_s, 10));
        QTextCursor cursor(&original);
        c.build(cursor);

        QTextDocument copy;
        // The copy keeps its own default font, so any Sans 10 found in it was carried by the
        // written RTF.
        readRtf(writeRtf(original), copy);
        EXPECT_EQ(describe(copy), QString::fromUtf16(c.expected)) << c.name;
    }
}

TEST(RtfWrite, EmptyLineSizeSurvives)
{
    QTextDocument original;
    original.setDefaultFont(QFont(u"Sans"_s, 10));
    QTextCursor cursor(&original);
    cursor.insertText(u"a"_s);
    cursor.insertBlock(QTextBlockFormat(), chars([](auto &f) { f.setFontPointSize(16); }));

    QTextDocument copy;
    readRtf(writeRtf(original), copy);
    ASSERT_EQ(copy.blockCount(), 2);
    // An empty block has no text to carry a format, so the size is looked up in the format of the
    // block itself.
    EXPECT_EQ(copy.lastBlock().charFormat().fontPointSize(), 16);
}

TEST(RtfWrite, WritesCyrillicForReadersWithAndWithoutUnicode)
{
    QTextDocument document;
    document.setDefaultFont(QFont(u"Arial"_s, 10));
    QTextCursor cursor(&document);
    cursor.insertText(u"Пё{日}가"_s, chars([](auto &f) { f.setFontWeight(QFont::Bold); }));
    // Each character is written as a signed 16-bit number followed by one fallback, as uc1
    // announces. П is 1055 with the code page 1251 byte cf, while 日 is not in that page and falls
    // back to a question mark. 가 is 44032, too large for the signed range, so it becomes 44032 -
    // 65536 = -21504. The font size is in half points, so 10 is written as fs20.
    EXPECT_EQ(
        writeRtf(document),
        QByteArray("{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n"
                   "{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}\n"
                   "{\\colortbl;}\n"
                   "\\pard \\plain\\f0\\fs20\\b \\u1055\\'cf\\u1105\\'b8\\{\\u26085?\\}\\u-21504?\\par\n"
                   "}\n"));
}

} // namespace
