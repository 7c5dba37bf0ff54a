// The editing commands of the mail windows' HTML editor, as a table: a body, a selection, the
// command, and the body's structure afterwards.
#include "HtmlEditor.h"
#include "MessageQuote.h"
#include "TestSupport.h"
#include "Translator.h"

#include "LocalizedDialogs.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The document's paragraphs as a short markup: "ol:" or "ul:" for list items, "=c" and "=r" for
// centred and right aligned, "<hr>" for a ruler, and per piece of text <b>, <i>, <u>, <a href>,
// <font face size color> and <img>; paragraphs joined by " | ".
QString structure(const QTextDocument &document)
{
    // The result is plain text, so one string comparison checks paragraph order, list membership,
    // alignment and character formats at once. Each block gives exactly one piece, even an empty
    // one: "ab | <hr> | " ends in a separator because a blank paragraph follows the ruler.
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString text;
        // Any list style other than decimal counts as bullets. The mark is written per item, so
        // two items of one numbered list would read "ol:a | ol:b".
        if (const QTextList *list = block.textList())
            text += list->format().style() == QTextListFormat::ListDecimal ? u"ol:"_s : u"ul:"_s;
        // The mask drops the vertical bits. Left and justified paragraphs get no mark, so a plain
        // paragraph and one set back to the left read the same.
        const Qt::Alignment align = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            text += u"=c "_s;
        else if (align & Qt::AlignRight)
            text += u"=r "_s;
        // A ruler is a block that merely has this property; its width is not looked at.
        if (block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            text += u"<hr>"_s;
        // A fragment is a run of characters with one format, so "a <b>b</b>" is two fragments and
        // the tags fall exactly where the format changes.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (f.isImageFormat()) {
                // Only the file name is printed, which keeps the expected strings free of the
                // scratch folder. toLocalFile() is empty for anything but a file URL, so a picture
                // inserted under another kind of address would read "<img >".
                text +=
                    u"<img "_s + QFileInfo(QUrl(f.toImageFormat().name()).toLocalFile()).fileName() + u'>';
                // The text of an image fragment is just a placeholder character, so it must not be
                // added as well.
                continue;
            }
            QString open, close;
            // Opening tags are appended and closing tags prepended, which keeps them nested:
            // italic then underline gives "<i><u>" before the text and "</u></i>" after it.
            auto wrap = [&](const QString &tag, const QString &attributes = {}) {
                open += u'<' + tag + attributes + u'>';
                close.prepend(u"</"_s + tag + u'>');
            };
            // For a link only the address is printed. The underline and colour that links usually
            // carry would otherwise show up in every expected string with a link.
            if (f.isAnchor())
                wrap(u"a"_s, u" href="_s + f.anchorHref());
            else {
                // Weights above Bold count as bold too.
                if (f.fontWeight() >= QFont::Bold)
                    wrap(u"b"_s);
                if (f.fontItalic())
                    wrap(u"i"_s);
                if (f.fontUnderline())
                    wrap(u"u"_s);
                // Face, size and colour are gathered into one font tag in this fixed order, and
                // the tag is left out when none of them is set.
                QString font;
                if (!f.fontFamilies().toStringList().isEmpty())
                    font += u" face="_s + f.fontFamilies().toStringList().first();
                // The property is tested rather than the value, so a size is printed only where
                // the text sets one itself; text in the document's default size stays unmarked.
                // The colour below works the same way.
                if (f.hasProperty(QTextFormat::FontPointSize))
                    font += u" pt="_s + QString::number(f.fontPointSize());
                if (f.hasProperty(QTextFormat::ForegroundBrush))
                    font += u" color="_s + f.foreground().color().name();
                if (!font.isEmpty())
                    wrap(u"font"_s, font);
            }
            text += open + fragment.text() + close;
        }
        blocks << text;
    }
    return blocks.join(u" | "_s);
}

// Selects the first occurrence of the text; an empty one puts the cursor at the end.
void select(THtmlEditor &editor, const QString &what)
{
    // The search starts at the top of the document and the returned cursor has the match selected,
    // so a test body must hold the wanted text first at the place it means.
    QTextCursor cursor(editor.document());
    if (what.isEmpty()) {
        cursor.movePosition(QTextCursor::End);
    } else {
        cursor = editor.document()->find(what);
        // ASSERT_FALSE leaves only this helper, which is why it returns void. The test is marked
        // as failed, but the caller goes on with the cursor where it was.
        ASSERT_FALSE(cursor.isNull()) << what.toStdString();
    }
    // The cursor above is a separate object; the editor's own selection changes only when it is
    // handed back here.
    editor.setTextCursor(cursor);
}

// Gives each test an English user interface, a small real picture on disk, and a replacement for
// message boxes that records their text and answers OK, so no test waits for a click.
class HtmlEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tests compare message texts literally, so the language is fixed before any command
        // can show one.
        auto &translator = morvane::i18n::translator();
        translator.load(morvane::test::binDir() + u"/MorvaneCRM.mld"_s);
        translator.setLanguage(morvane::i18n::Language::English);
        // The lambda holds this fixture, so it must not outlive it: the earlier answerer is kept
        // here and put back in TearDown.
        previous = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes << request.text;
            return int(mrOk);
        });
        folder = morvane::test::scratchDir() + u"/HtmlEditor"_s;
        QDir().mkpath(folder);
        picture = folder + u"/logo.png"_s;
        // A valid PNG of 4 by 4 pixels. The picture test recognises it by that size, which a null
        // image cannot have.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(picture);
    }
    void TearDown() override { morvane::controls::setMessageBoxAnswerer(previous); }

    QString folder, picture;
    // Texts of the message boxes in the order shown. A test that expects an exact list clears it
    // first.
    QStringList boxes;
    morvane::controls::MessageBoxAnswerer previous;
};

using Step = std::function<bool(THtmlEditor &)>;
// Wraps a command as a table step whose result is the command's own, so a table row also demands
// that each of its commands reports success.
Step command(TEditorCommand c, const QVariant &input = {})
{
    // Captured by value, because the step runs long after the arguments of this call are gone.
    return [c, input](THtmlEditor &e) { return ExecEditorCommand(&e, c, input); };
}
// Wraps a style change as a table step. It reports success whatever happens, so a refused value
// can be seen only in the resulting structure: FontSize 9 must leave "abc" without a font tag.
Step style(const char16_t *name, const QVariant &value)
{
    // The name is kept as a bare pointer, so it has to be a string literal or something else that
    // lives as long as the step.
    return [name, value](THtmlEditor &e) {
        SetEditorCommandValue(&e, QString::fromUtf16(name), value);
        return true;
    };
}

} // namespace

TEST_F(HtmlEditorTest, CommandsChangeTheBodyAsTheButtonsSay)
{
    const struct
    {
        const char *name;
        QString html;
        QString selection;
        // Run in order on one editor. In the undo case the body goes from "abc" to "ac", back to
        // "abc", again to "ac", and ends as "abc".
        std::vector<Step> steps;
        QString expected;
    } cases[] = {
        {"bold", u"<p>hello world</p>"_s, u"world"_s, {style(u"Bold", true)}, u"hello <b>world</b>"_s},
        {"bold again changes nothing",
         u"<p>a <b>b</b></p>"_s,
         u"b"_s,
         {style(u"bold", true)},
         u"a <b>b</b>"_s},
        {"bold off", u"<p>a <b>b</b></p>"_s, u"b"_s, {style(u"Bold", false)}, u"a b"_s},
        {"italic and underline",
         u"<p>abc</p>"_s,
         u"b"_s,
         {style(u"Italic", true), style(u"Underline", true)},
         u"a<i><u>b</u></i>c"_s},
        {"font, size and colour",
         u"<p>abc</p>"_s,
         u"abc"_s,
         {style(u"FontName", u"Arial"_s), style(u"FontSize", 5), style(u"ForeColor", u"#ff0000"_s)},
         u"<font face=Arial pt=18 color=#ff0000>abc</font>"_s},
        {"a size out of range is ignored", u"<p>abc</p>"_s, u"abc"_s, {style(u"FontSize", 9)}, u"abc"_s},
        {"centre and right",
         u"<p>one</p><p>two</p>"_s,
         u"two"_s,
         {command(TEditorCommand::JustifyCenter)},
         u"one | =c two"_s},
        {"right then left",
         u"<p>one</p>"_s,
         u"one"_s,
         {command(TEditorCommand::JustifyRight), command(TEditorCommand::JustifyLeft)},
         u"one"_s},
        {"numbered list", u"<p>one</p>"_s, u"one"_s, {command(TEditorCommand::OrderedList)}, u"ol:one"_s},
        {"bullets replace numbers",
         u"<ol><li>one</li></ol>"_s,
         u"one"_s,
         {command(TEditorCommand::UnorderedList)},
         u"ul:one"_s},
        {"the same list again leaves it",
         u"<ul><li>one</li><li>two</li></ul>"_s,
         u"two"_s,
         {command(TEditorCommand::UnorderedList)},
         u"ul:one | two"_s},
        {"link on the selection",
         u"<p>see site</p>"_s,
         u"site"_s,
         {command(TEditorCommand::Link, u" https://firm.ru "_s)},
         u"see <a href=https://firm.ru>site</a>"_s},
        {"link without selection inserts the address",
         u"<p>see </p>"_s,
         QString(),
         {command(TEditorCommand::Link, u"mailto:a@b.ru"_s)},
         u"see <a href=mailto:a@b.ru>mailto:a@b.ru</a>"_s},
        {"an empty link removes it",
         u"<p><a href=\"https://x.ru\">x</a></p>"_s,
         u"x"_s,
         {command(TEditorCommand::Link, QString())},
         u"x"_s},
        {"line", u"<p>ab</p>"_s, QString(), {command(TEditorCommand::Line)}, u"ab | <hr> | "_s},
        {"delete the selection", u"<p>abc</p>"_s, u"b"_s, {command(TEditorCommand::Delete)}, u"ac"_s},
        {"undo and redo",
         u"<p>abc</p>"_s,
         u"b"_s,
         {command(TEditorCommand::Delete), command(TEditorCommand::Undo), command(TEditorCommand::Redo),
          command(TEditorCommand::Undo)},
         u"abc"_s},
        {"cut and paste",
         u"<p>ab <b>cd</b></p>"_s,
         u"cd"_s,
         {command(TEditorCommand::Cut),
          [](THtmlEditor &e) {
              // Moving to the start first makes the paste land before the remaining "ab ". Pasted
              // where it was cut, the text would look untouched and the row would prove nothing.
              e.moveCursor(QTextCursor::Start);
              return ExecEditorCommand(&e, TEditorCommand::Paste);
          }},
         u"<b>cd</b>ab "_s},
        {"copy keeps the text, select all and delete empties it",
         u"<p>ab</p>"_s,
         u"b"_s,
         {command(TEditorCommand::Copy), command(TEditorCommand::SelectAll), command(TEditorCommand::Delete),
          command(TEditorCommand::Paste)},
         u"b"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for each row, so no undo history, selection or format is carried over from
        // the row before.
        THtmlEditor editor;
        editor.setHtml(c.html);
        // Has to follow setHtml, since replacing the body resets the cursor.
        select(editor, c.selection);
        for (const Step &step : c.steps)
            EXPECT_TRUE(step(editor));
        EXPECT_EQ(structure(*editor.document()), c.expected);
    }
}

// Checks which resources the editor agrees to load for a body, and that the Picture command
// refuses a bad file with one message and no change to the text.
TEST_F(HtmlEditorTest, PicturesComeFromReadableFilesOnly)
{
    THtmlEditor editor;
    editor.setHtml(u"<p>ab</p>"_s);
    // The cursor goes to the end, so the picture is expected after "ab".
    select(editor, QString());
    QVariant used;
    // With false the path comes from the argument and no prompt is used. The last argument
    // receives the value the command worked with.
    EXPECT_TRUE(ExecEditorCommand(&editor, TEditorCommand::Picture, picture, false, &used));
    EXPECT_EQ(used.toString(), picture);
    EXPECT_EQ(structure(*editor.document()), u"ab<img logo.png>"_s);
    // The picture shows: the editor loads it from the file.
    const QVariant loaded = editor.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture));
    EXPECT_EQ(loaded.value<QImage>().size(), QSize(4, 4));
    // A remote address gives a null image: showing a body must not fetch anything from the
    // network.
    EXPECT_TRUE(editor.loadResource(QTextDocument::ImageResource, QUrl(u"https://tracker.example/p.png"_s))
                    .value<QImage>()
                    .isNull());
    // The file exists and was just loaded as an image, so it is the resource type alone that makes
    // the editor refuse here.
    EXPECT_TRUE(editor.loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(picture))
                    .toByteArray()
                    .isEmpty());
    // Nor does the document read the file itself once the editor refused it.
    EXPECT_TRUE(editor.document()
                    ->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(picture))
                    .toByteArray()
                    .isEmpty());
    // A full path without a scheme is a file; a relative one is not looked up in the working folder.
    EXPECT_EQ(editor.loadResource(QTextDocument::ImageResource, QUrl(picture)).value<QImage>().size(),
              QSize(4, 4));
    const QString previousFolder = QDir::currentPath();
    // The working folder is moved to where logo.png really is. Elsewhere the relative name would
    // fail simply because there is no such file, and the check would pass for the wrong reason.
    QDir::setCurrent(folder);
    EXPECT_TRUE(
        editor.loadResource(QTextDocument::ImageResource, QUrl(u"logo.png"_s)).value<QImage>().isNull());
    EXPECT_TRUE(editor.document()
                    ->resource(QTextDocument::ImageResource, QUrl(u"logo.png"_s))
                    .value<QImage>()
                    .isNull());
    // The working folder belongs to the whole process, so it is put back for the code that runs
    // after this.
    QDir::setCurrent(previousFolder);

    const QString notPicture = folder + u"/notes.txt"_s;
    QFile file(notPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain");
    file.close();
    // Two different failures with the same message: a readable file that is no picture, and a path
    // with no file behind it.
    for (const QString &path : {notPicture, folder + u"/missing.png"_s}) {
        SCOPED_TRACE(path.toStdString());
        // Emptied for each path, so the comparison below also proves that exactly one box was
        // shown.
        boxes.clear();
        EXPECT_FALSE(ExecEditorCommand(&editor, TEditorCommand::Picture, path));
        EXPECT_EQ(boxes, QStringList{u"The file \""_s + path + u"\" is not a picture or cannot be read."_s});
    }
    // Still the single picture from the beginning: the refused files left nothing in the body.
    EXPECT_EQ(structure(*editor.document()), u"ab<img logo.png>"_s);
}

// Replaces the three prompts with callbacks to check answered and cancelled prompts, then a
// failing save, then what remains possible in browse mode.
TEST_F(HtmlEditorTest, PromptsSaveAndBrowseMode)
{
    THtmlEditor editor;
    editor.setHtml(u"<p>hello <b>all</b></p>"_s);
    const QString saved = folder + u"/body.html"_s;
    editor.AskSaveFile = [&] { return saved; };
    editor.AskPictureFile = [] { return QString(); }; // cancelled
    // Cancelling is nullopt and not an empty string, because an empty address is a valid answer
    // that removes the link. The callback is given the link at the selection, which is empty here
    // as "all" is not a link.
    editor.AskLinkUrl = [](const QString &current) -> std::optional<QString> {
        EXPECT_EQ(current, QString());
        return std::nullopt;
    };
    QVariant used;
    // With true the prompt is asked, and the path it returned comes back in used.
    EXPECT_TRUE(ExecEditorCommand(&editor, TEditorCommand::Save, {}, true, &used));
    EXPECT_EQ(used.toString(), saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The saved file holds the markup Qt writes, where bold is a styled span and not a <b> tag,
    // hence the closing span after "all".
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(u"all</span>"_s));
    // The argument names a valid picture, yet the command fails: when a prompt is asked, its
    // cancellation outweighs the value passed in.
    EXPECT_FALSE(ExecEditorCommand(&editor, TEditorCommand::Picture, picture, true));
    select(editor, u"all"_s);
    EXPECT_FALSE(ExecEditorCommand(&editor, TEditorCommand::Link, u"https://x.ru"_s, true));
    EXPECT_EQ(structure(*editor.document()), u"hello <b>all</b>"_s);

    boxes.clear();
    // Without a prompt the path is used directly. Its folder does not exist, so the file cannot be
    // created and the command has to report that.
    EXPECT_FALSE(ExecEditorCommand(&editor, TEditorCommand::Save, folder + u"/no/such/folder/x.html"_s));
    ASSERT_EQ(boxes.size(), 1);
    // Only the start is compared; what follows the file name is left open.
    EXPECT_TRUE(boxes.first().startsWith(u"Cannot save the file \""_s)) << boxes.first().toStdString();

    // Browse mode: reading commands only.
    editor.SetBrowseMode(true);
    EXPECT_TRUE(editor.isReadOnly());
    // The order matters: SelectAll runs before the changing commands, so the whole body is
    // selected when they are tried, and one that slipped through would show in the structure
    // checked below.
    const struct
    {
        TEditorCommand command;
        bool runs;
    } commands[] = {{TEditorCommand::Copy, true},        {TEditorCommand::SelectAll, true},
                    {TEditorCommand::Delete, false},     {TEditorCommand::Cut, false},
                    {TEditorCommand::Line, false},       {TEditorCommand::JustifyCenter, false},
                    {TEditorCommand::OrderedList, false}};
    for (const auto &c : commands)
        EXPECT_EQ(ExecEditorCommand(&editor, c.command), c.runs) << int(c.command);
    // A style change returns nothing that is checked here, so its refusal is read from the
    // unchanged structure.
    SetEditorCommandValue(&editor, u"Italic"_s, true);
    EXPECT_EQ(structure(*editor.document()), u"hello <b>all</b>"_s);
    // Without an editor a command reports failure and the target is null, so callers need no check
    // of their own for these two calls.
    EXPECT_FALSE(ExecEditorCommand(nullptr, TEditorCommand::Copy));
    EXPECT_EQ(GetCommandTarget(nullptr), nullptr);
    EXPECT_EQ(GetCommandTarget(&editor), editor.document());
}

// Covers both uses of the query, chosen by its last argument: false asks for the value at the
// selection, true asks whether the command is available.
TEST_F(HtmlEditorTest, QueriesGiveValuesAndTheStatesOfTheButtons)
{
    THtmlEditor editor;
    // The requested type decides what an undecided answer looks like. Over partly bold text, Any
    // gives an invalid variant and Boolean gives false. Text without a size of its own counts as
    // size 3, and an unknown name asked for as an integer gives 0.
    const struct
    {
        const char *selection;
        const char16_t *name;
        TCommandValueType type;
        QVariant expected;
    } values[] = {
        {"bold", u"Bold", TCommandValueType::Boolean, true},
        {"plain", u"Bold", TCommandValueType::Boolean, false},
        {"in bold", u"Bold", TCommandValueType::Any, QVariant()}, // mixed
        {"in bold", u"Bold", TCommandValueType::Boolean, false},  // mixed as a boolean
        {"big", u"FontSize", TCommandValueType::Integer, 5},
        {"plain", u"FontSize", TCommandValueType::Integer, 3},
        {"plain", u"FontName", TCommandValueType::String, QString()},
        {"plain", u"NoSuchStyle", TCommandValueType::Integer, 0},
    };
    // The word "bold" occurs twice on purpose: searching for "bold" finds the first, wholly bold
    // one, while "in bold" spans plain and bold text. The 18 points of "big" are the size 5
    // expected above.
    editor.setHtml(u"<p>plain <b>bold</b> <span style=\"font-size:18pt\">big</span> in <b>bold</b></p>"_s);
    for (const auto &v : values) {
        SCOPED_TRACE(v.selection);
        select(editor, QString::fromLatin1(v.selection));
        // Starts with a value no row expects, so a query that wrote nothing would fail, including
        // in the mixed case, where the right answer is an invalid variant.
        QVariant result = u"unset"_s;
        ASSERT_TRUE(QueryEditorCommand(&editor, QString::fromUtf16(v.name), v.type, result, false));
        EXPECT_EQ(result, v.expected);
    }

    // The paragraph's alignment and list, for the toggles of a toolbar.
    const struct
    {
        const char *selection;
        const char16_t *name;
        bool expected;
    } paragraphs[] = {
        {"mid", u"JustifyCenter", true},        {"mid", u"JustifyLeft", false},
        {"end", u"JustifyRight", true},         {"one", u"InsertOrderedList", true},
        {"one", u"InsertUnorderedList", false}, {"dot", u"InsertUnorderedList", true},
        {"left", u"JustifyLeft", true},         {"left", u"InsertOrderedList", false},
    };
    // One paragraph for each alignment and list kind, each with a word of its own that select()
    // can find.
    editor.setHtml(u"<p align=center>mid</p><p align=right>end</p><ol><li>one</li></ol><ul><li>dot</li></ul>"
                   u"<p>left</p>"_s);
    for (const auto &p : paragraphs) {
        SCOPED_TRACE(p.selection);
        select(editor, QString::fromLatin1(p.selection));
        QVariant result;
        ASSERT_TRUE(QueryEditorCommand(&editor, QString::fromUtf16(p.name), TCommandValueType::Boolean,
                                       result, false));
        EXPECT_EQ(result, QVariant(p.expected)) << QString::fromUtf16(p.name).toStdString();
    }

    editor.setHtml(u"<p>abc</p>"_s);
    // With an empty history, Undo can become available later only through the Delete below.
    editor.document()->clearUndoRedoStacks();
    // The result starts invalid and so reads as false when the query writes nothing.
    auto enabled = [&](const char16_t *name) {
        QVariant result;
        QueryEditorCommand(&editor, QString::fromUtf16(name), TCommandValueType::Boolean, result, true);
        return result.toBool();
    };
    // Without a selection there is nothing to cut or copy, while Bold stays available.
    select(editor, QString());
    EXPECT_FALSE(enabled(u"Undo"));
    EXPECT_FALSE(enabled(u"Cut"));
    EXPECT_FALSE(enabled(u"Copy"));
    EXPECT_TRUE(enabled(u"Bold"));
    select(editor, u"b"_s);
    EXPECT_TRUE(enabled(u"Cut"));
    ExecEditorCommand(&editor, TEditorCommand::Delete);
    EXPECT_TRUE(enabled(u"Undo"));
    editor.SetBrowseMode(true);
    // The deletion is still in the history, so it is browse mode that switches Undo off here.
    EXPECT_FALSE(enabled(u"Undo"));
    EXPECT_FALSE(enabled(u"Bold"));
    EXPECT_TRUE(enabled(u"SelectAll"));

    // With no editor the query fails and leaves the caller's variable as it was.
    QVariant untouched = u"kept"_s;
    EXPECT_FALSE(QueryEditorCommand(nullptr, u"Bold"_s, TCommandValueType::Boolean, untouched, false));
    EXPECT_EQ(untouched, QVariant(u"kept"_s));
}

// Compares the exact markup, because text from a received message goes into it and must not turn
// into markup of its own.
TEST_F(HtmlEditorTest, TheQuotedHeaderEscapesTheAnsweredMessageAndJoinsToAndCopy)
{
    // Day, month, hour, minute and second are all single digits, so the expected "02.03.2026
    // 09:05:07" shows both the zero padding and the day-first order.
    const QDateTime received(QDate(2026, 3, 2), QTime(9, 5, 7));
    // The address is written in two encodings: percent-encoded in the href and HTML-escaped as
    // visible text, so a quote is %22 in one and &quot; in the other. The To line joins recipients
    // and copy with ";", and an empty one of the two adds no separator.
    const struct
    {
        TAnsweredMessage message;
        QString html;
    } cases[] = {
        {{u"<b>Anna</b> & Co"_s, u" anna\"<x>@mail.ru "_s, received, {}, {}, u"Price <list>"_s},
         u"<br><br>----- Source message -----<br>From: &lt;b&gt;Anna&lt;/b&gt; &amp; Co "
         u"[<a href=\"mailto:anna%22%3Cx%3E@mail.ru\">anna&quot;&lt;x&gt;@mail.ru</a>]<br>"
         u"Received: 02.03.2026 09:05:07<br>To: <br>Subject: Price &lt;list&gt;<br><br>"_s},
        {{u"Ann"_s, u"ann+sales@client.ru"_s, received, u"olga@firm.ru;desk@firm.ru"_s, u"boss@firm.ru"_s,
          u"Prices"_s},
         u"<br><br>----- Source message -----<br>From: Ann [<a href=\"mailto:ann%2Bsales@client.ru\">"
         u"ann+sales@client.ru</a>]<br>Received: 02.03.2026 09:05:07<br>"
         u"To: olga@firm.ru;desk@firm.ru;boss@firm.ru<br>Subject: Prices<br><br>"_s},
        {{u"Ann"_s, u"a@x.ru"_s, received, u" a@x.ru "_s, {}, u"S"_s},
         u"<br><br>----- Source message -----<br>From: Ann [<a href=\"mailto:a@x.ru\">a@x.ru</a>]<br>"
         u"Received: 02.03.2026 09:05:07<br>To: a@x.ru<br>Subject: S<br><br>"_s},
        {{u"Ann"_s, u"a@x.ru"_s, received, {}, u"b@x.ru"_s, u"S"_s},
         u"<br><br>----- Source message -----<br>From: Ann [<a href=\"mailto:a@x.ru\">a@x.ru</a>]<br>"
         u"Received: 02.03.2026 09:05:07<br>To: b@x.ru<br>Subject: S<br><br>"_s},
        // An address that tries to leave its attribute stays inside it.
        {{u"x"_s, u"a\"onclick=\"x@y"_s, received, {}, {}, {}},
         u"<br><br>----- Source message -----<br>From: x [<a href=\"mailto:a%22onclick%3D%22x@y\">"
         u"a&quot;onclick=&quot;x@y</a>]<br>Received: 02.03.2026 09:05:07<br>To: <br>Subject: <br><br>"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.html.toStdString());
        EXPECT_EQ(QuotedHeaderHtml(c.message), c.html);
    }
}

TEST_F(HtmlEditorTest, TheQuotedHeaderGoesAboveTheBodyLineByLine)
{
    // The sender's name holds tags so that the plain text below can show them arriving as
    // characters.
    TAnsweredMessage message{
        u"<b>Anna</b> & Co"_s, u"anna@mail.ru"_s, QDateTime(QDate(2026, 3, 2), QTime(9, 5, 7)),
        u"a@x.ru"_s,           u"b@x.ru"_s,       u"Price"_s};
    THtmlEditor editor;
    editor.setHtml(u"<p>The <b>old</b> text</p>"_s);
    QuoteAnsweredMessage(editor, message);
    // Line breaks within a paragraph and breaks between paragraphs are brought to the same
    // newline, so the comparison does not depend on which of them the header uses.
    const QStringList lines = editor.toPlainText().split(QChar::LineSeparator).join(u'\n').split(u'\n');
    EXPECT_EQ(lines, (QStringList{{},
                                  {},
                                  u"----- Source message -----"_s,
                                  u"From: <b>Anna</b> & Co [anna@mail.ru]"_s,
                                  u"Received: 02.03.2026 09:05:07"_s,
                                  u"To: a@x.ru;b@x.ru"_s,
                                  u"Subject: Price"_s,
                                  {},
                                  u"The old text"_s}));
    // Plain text cannot show formatting, so the structure is checked as well: the original body
    // must keep its bold word below the header.
    EXPECT_TRUE(structure(*editor.document()).endsWith(u"The <b>old</b> text"_s));
}
