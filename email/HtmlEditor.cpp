/*
 * Runs the editing commands of an HTML editing widget and reports the state its buttons show.
 * ExecEditorCommand carries out a command and SetEditorCommandValue applies a style, both refusing
 * changes in browse mode; QueryEditorCommand reads the state back by name. Pictures pass through
 * loadResource, which checks their paths against the folders and files held in the editor.
 * SetResourceFolders empties both lists, so single files have to be allowed after it.
 */
#include "HtmlEditor.h"

#include "LocalizedDialogs.h"
#include "Translator.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QInputDialog>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <array>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

// Points of the HTML font sizes 1 to 7.
constexpr std::array<qreal, 7> kFontSizePoints = {8, 10, 12, 14, 18, 24, 36};

// A command not listed here counts as changing the text, so a new one is refused in browse mode
// until it is added.
bool changesText(TEditorCommand command)
{
    switch (command) {
    case TEditorCommand::Copy:
    case TEditorCommand::SelectAll:
    case TEditorCommand::Save:
        return false;
    default:
        return true;
    }
}

// Qt holds an HTML size as an offset from 3, so +1 gives 4 and -2 gives 1, kept within 1 to 7.
// Without an offset the nearest entry of the point table is taken; on a tie the smaller stays, so
// 16 points, equally far from 14 and 18, gives size 4. A format with neither counts as 3.
int fontSizeOf(const QTextCharFormat &format)
{
    if (format.hasProperty(QTextFormat::FontSizeAdjustment))
        return std::clamp(format.intProperty(QTextFormat::FontSizeAdjustment) + 3, 1, 7);
    if (!format.hasProperty(QTextFormat::FontPointSize))
        return 3;
    const qreal points = format.fontPointSize();
    int best = 0;
    for (int i = 1; i < int(kFontSizePoints.size()); ++i)
        if (std::abs(kFontSizePoints[i] - points) < std::abs(kFontSizePoints[best] - points))
            best = i;
    return best + 1;
}

QVariant styleValue(const QTextCharFormat &format, const QString &name)
{
    if (name.compare(u"Bold"_s, Qt::CaseInsensitive) == 0)
        return format.fontWeight() >= QFont::Bold;
    if (name.compare(u"Italic"_s, Qt::CaseInsensitive) == 0)
        return format.fontItalic();
    if (name.compare(u"Underline"_s, Qt::CaseInsensitive) == 0)
        return format.fontUnderline();
    if (name.compare(u"FontName"_s, Qt::CaseInsensitive) == 0) {
        const QStringList families = format.fontFamilies().toStringList();
        return families.isEmpty() ? QVariant() : QVariant(families.first());
    }
    if (name.compare(u"FontSize"_s, Qt::CaseInsensitive) == 0)
        return fontSizeOf(format);
    if (name.compare(u"ForeColor"_s, Qt::CaseInsensitive) == 0)
        return format.hasProperty(QTextFormat::ForegroundBrush) ? QVariant(format.foreground().color().name())
                                                                : QVariant();
    return {};
}

// The style's value over the whole selection, null when the characters differ; without a
// selection the value typing would get.
QVariant selectionValue(const QTextEdit &editor, const QString &name)
{
    const QTextCursor cursor = editor.textCursor();
    if (!cursor.hasSelection())
        return styleValue(cursor.charFormat(), name);
    QVariant common;
    // The flag is needed because null is a real answer: a first character without a colour
    // followed by a red one must count as mixed, not as red.
    bool first = true;
    for (int pos = cursor.selectionStart(); pos < cursor.selectionEnd(); ++pos) {
        QTextCursor at(editor.document());
        at.setPosition(pos + 1); // the format of the character before the position
        const QVariant value = styleValue(at.charFormat(), name);
        if (first) {
            common = value;
            first = false;
        } else if (value != common) {
            return {};
        }
    }
    return common;
}

// Whether the paragraph at the cursor is aligned so, or in such a list; nullopt for other names.
std::optional<QVariant> paragraphValue(const QTextEdit &editor, const QString &name)
{
    auto is = [&](const char16_t *command) { return name.compare(command, Qt::CaseInsensitive) == 0; };
    const Qt::Alignment align = editor.alignment() & Qt::AlignHorizontal_Mask;
    const QTextList *list = editor.textCursor().currentList();
    // Left is what remains when no other alignment is set, so a paragraph without an explicit
    // alignment counts as left.
    if (is(u"JustifyLeft"))
        return !(align & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify));
    if (is(u"JustifyCenter"))
        return bool(align & Qt::AlignHCenter);
    if (is(u"JustifyRight"))
        return bool(align & Qt::AlignRight);
    // Qt numbers its list styles downwards, from disc at -1 to decimal at -4 and the letter and
    // Roman styles below that, so this takes in the numbered styles and the next test the bullets.
    if (is(u"InsertOrderedList"))
        return list && list->format().style() <= QTextListFormat::ListDecimal;
    if (is(u"InsertUnorderedList"))
        return list && list->format().style() > QTextListFormat::ListDecimal;
    return std::nullopt;
}

// Has to name the same styles as styleValue and styleFormat; one left out here is reported as not
// available by QueryEditorCommand.
bool isStyleName(const QString &name)
{
    for (const char16_t *style : {u"Bold", u"Italic", u"Underline", u"FontName", u"FontSize", u"ForeColor"})
        if (name.compare(style, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Builds a format holding just the named property, so merging it leaves the text's other styles
// alone. An unknown name, a size outside 1 to 7 or an unreadable colour gives nullopt, and nothing
// is changed. Size 5 is entry 4 of the table, 18 points.
std::optional<QTextCharFormat> styleFormat(const QString &name, const QVariant &value)
{
    QTextCharFormat format;
    if (name.compare(u"Bold"_s, Qt::CaseInsensitive) == 0)
        format.setFontWeight(value.toBool() ? QFont::Bold : QFont::Normal);
    else if (name.compare(u"Italic"_s, Qt::CaseInsensitive) == 0)
        format.setFontItalic(value.toBool());
    else if (name.compare(u"Underline"_s, Qt::CaseInsensitive) == 0)
        format.setFontUnderline(value.toBool());
    else if (name.compare(u"FontName"_s, Qt::CaseInsensitive) == 0)
        format.setFontFamilies(QStringList{value.toString()});
    else if (name.compare(u"FontSize"_s, Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const int size = value.toInt(&ok);
        if (!ok || size < 1 || size > 7)
            return std::nullopt;
        format.setFontPointSize(kFontSizePoints[std::size_t(size - 1)]);
    } else if (name.compare(u"ForeColor"_s, Qt::CaseInsensitive) == 0) {
        const QColor color = value.typeId() == QMetaType::QColor ? value.value<QColor>()
                                                                 : QColor::fromString(value.toString());
        if (!color.isValid())
            return std::nullopt;
        format.setForeground(color);
    } else {
        return std::nullopt;
    }
    return format;
}

// The list at the cursor decides: one of the same style loses the selected paragraphs, one of
// another style is restyled as a whole, and without a list a new one is made. The edit block makes
// it a single undo step.
void toggleList(QTextEdit &editor, QTextListFormat::Style style)
{
    QTextCursor cursor = editor.textCursor();
    QTextList *list = cursor.currentList();
    cursor.beginEditBlock();
    if (list && list->format().style() == style) {
        // Leaving the list: every selected paragraph of it becomes a plain one.
        const QTextBlock first = editor.document()->findBlock(cursor.selectionStart());
        const QTextBlock last = editor.document()->findBlock(cursor.selectionEnd());
        for (QTextBlock block = first; block.isValid(); block = block.next()) {
            if (QTextList *own = block.textList())
                own->remove(block);
            QTextCursor at(block);
            // Read only after the removal, as an earlier format would still name the list and put
            // the block back into it. Removal also passes the list's indent on to the block, hence
            // the 0.
            QTextBlockFormat format = block.blockFormat();
            format.setIndent(0);
            at.setBlockFormat(format);
            if (block == last)
                break;
        }
    } else if (list) {
        QTextListFormat format = list->format();
        format.setStyle(style);
        list->setFormat(format);
    } else {
        cursor.createList(style);
    }
    cursor.endEditBlock();
}

bool insertPicture(THtmlEditor &editor, const QString &path)
{
    const QFileInfo file(path);
    QImageReader reader(path);
    if (!file.isFile() || !reader.canRead()) {
        MessageDlgEx(msg(u"msgMailPictureCannotBeRead"_s).arg(path), mtWarning, {mbOK}, 0, mbOK);
        return false;
    }
    // Has to come before the insertion: the document gets the picture through loadResource, which
    // refuses a file not yet allowed once the editor is restricted.
    editor.AllowResourceFile(file.absoluteFilePath());
    QTextImageFormat image;
    image.setName(QUrl::fromLocalFile(file.absoluteFilePath()).toString());
    editor.textCursor().insertImage(image);
    return true;
}

bool saveDocument(THtmlEditor &editor, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure at
    // any of the three steps leaves an existing file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(editor.toHtml().toUtf8()) >= 0 && file.commit())
        return true;
    MessageDlgEx(msg(u"msgMailCantSaveFile"_s).arg(path, file.errorString()), mtError, {mbOK}, 0, mbOK);
    return false;
}

void insertLine(QTextEdit &editor)
{
    QTextCursor cursor = editor.textCursor();
    cursor.beginEditBlock();
    QTextBlockFormat ruler;
    // Qt keeps a horizontal line as a property of a block, here at full width. The plain block
    // inserted after it receives the text typed next, which would otherwise join the ruler's
    // block.
    ruler.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                      QTextLength(QTextLength::PercentageLength, 100));
    cursor.insertBlock(ruler);
    cursor.insertBlock(QTextBlockFormat());
    cursor.endEditBlock();
    editor.setTextCursor(cursor);
}

// With an address the selection takes on the link format, or the address itself is inserted as
// linked text when nothing is selected. An empty address takes the links off, fragment by
// fragment, because each has its own format to keep.
void setLink(QTextEdit &editor, const QString &url)
{
    QTextCursor cursor = editor.textCursor();
    cursor.beginEditBlock();
    if (url.isEmpty()) {
        // Each linked piece of the selection loses the link and the look it had as a link.
        const int start = cursor.selectionStart(), end = cursor.selectionEnd();
        for (QTextBlock block = editor.document()->findBlock(start);
             block.isValid() && block.position() <= end; block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Only the overlap is touched: a selection from 5 to 12 and a fragment from 8 to
                // 18 give 8 to 12. Without an overlap, from is not below to and the fragment is
                // skipped.
                const int from = std::max(start, fragment.position());
                const int to = std::min(end, fragment.position() + fragment.length());
                QTextCharFormat format = fragment.charFormat();
                if (from >= to || !format.isAnchor())
                    continue;
                // The properties are cleared and the whole format is set again, since a merge can
                // add or change properties but not remove them. A colour or underline the user
                // gave the linked text goes too.
                for (int property : {int(QTextFormat::IsAnchor), int(QTextFormat::AnchorHref),
                                     int(QTextFormat::AnchorName), int(QTextFormat::ForegroundBrush),
                                     int(QTextFormat::TextUnderlineStyle), int(QTextFormat::FontUnderline)})
                    format.clearProperty(property);
                QTextCursor piece(editor.document());
                piece.setPosition(from);
                piece.setPosition(to, QTextCursor::KeepAnchor);
                piece.setCharFormat(format);
            }
    } else {
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(url);
        link.setFontUnderline(true);
        link.setForeground(QColor(Qt::blue));
        if (cursor.hasSelection())
            cursor.mergeCharFormat(link);
        else
            cursor.insertText(url, link);
    }
    cursor.endEditBlock();
}

QString currentLink(const QTextEdit &editor)
{
    QTextCursor cursor = editor.textCursor();
    // A cursor reports the format of the character before it, so for a selection starting at 4,
    // position 5 reads the first selected character.
    if (cursor.hasSelection())
        cursor.setPosition(cursor.selectionStart() + 1);
    return cursor.charFormat().anchorHref();
}

} // namespace

THtmlEditor::THtmlEditor(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(u"HtmlEditor"_s);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // QTextBrowser starts out read-only, so editing has to be switched on.
    SetBrowseMode(false);
    AskPictureFile = [this] {
        return QFileDialog::getOpenFileName(this, msg(u"Picture"_s), QString(),
                                            msg(u"msgMailPictureFilter"_s));
    };
    AskSaveFile = [this] {
        return QFileDialog::getSaveFileName(this, msg(u"Save"_s), QString(), msg(u"msgMailHtmlFilter"_s));
    };
    // Cancel gives nullopt and changes nothing, while OK on an empty line gives an empty text,
    // which removes the link. The two must stay distinct.
    AskLinkUrl = [this](const QString &current) -> std::optional<QString> {
        bool ok = false;
        const QString url =
            QInputDialog::getText(this, msg(u"Link"_s), msg(u"eURL:"_s), QLineEdit::Normal, current, &ok);
        return ok ? std::optional<QString>(url.trimmed()) : std::nullopt;
    };
}

void THtmlEditor::SetBrowseMode(bool on)
{
    m_browseMode = on;
    setReadOnly(on);
    setUndoRedoEnabled(!on);
    // Set last because setReadOnly puts flags of its own in place, which would leave links dead in
    // browse mode. Switching undo off above also empties the history, so a return to editing
    // starts with none.
    setTextInteractionFlags(on ? Qt::TextBrowserInteraction : Qt::TextEditorInteraction);
}

QVariant THtmlEditor::loadResource(int type, const QUrl &name)
{
    // A refusal is an empty value, not a null one: on a null one the document would read a local
    // file itself.
    if (type != QTextDocument::ImageResource)
        return QVariant(QByteArray(""));
    // A file named by its full path (the bodies' pictures in the temporary folder); a relative name
    // would depend on the program's working folder.
    const QString path = name.isLocalFile()        ? name.toLocalFile()
                         : name.scheme().isEmpty() ? name.path()
                                                   : QString();
    // A file URL or a name without a scheme gives a path; any other scheme, such as http, leaves
    // it empty and is refused. Until folders are set the editor is not restricted, and any full
    // path passes.
    if (path.isEmpty() || QFileInfo(path).isRelative() || (m_restricted && !resourceAllowed(path)))
        return QVariant(QImage());
    return QVariant(QImage(path));
}

// Starts the limits afresh, dropping the files allowed earlier as well. An empty list does not
// lift the limit: no picture is loaded until a folder or file is added.
void THtmlEditor::SetResourceFolders(const QStringList &folders)
{
    m_restricted = true;
    m_folders.clear();
    m_allowedFiles.clear();
    for (const QString &folder : folders)
        AddResourceFolder(folder);
}

void THtmlEditor::AddResourceFolder(const QString &folder)
{
    m_restricted = true;
    // A folder that does not exist has no canonical path and is left out, though the limit still
    // applies. The trailing slash keeps the prefix test in resourceAllowed from finding
    // "/tmp/mail2/a.png" inside "/tmp/mail".
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty())
        m_folders << (canonical.endsWith(u'/') ? canonical : canonical + u'/');
}

// Adds nothing when the file does not exist yet, and does not switch the limit on by itself.
void THtmlEditor::AllowResourceFile(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        m_allowedFiles.insert(canonical);
}

// Copies the state of this moment; folders or files added to the other editor later are not picked
// up.
void THtmlEditor::UseResourcesOf(const THtmlEditor &other)
{
    m_restricted = other.m_restricted;
    m_folders = other.m_folders;
    m_allowedFiles = other.m_allowedFiles;
}

bool THtmlEditor::resourceAllowed(const QString &path) const
{
    // Links are resolved first, so a link inside a folder cannot reach a file outside it.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    if (m_allowedFiles.contains(canonical))
        return true;
    for (const QString &folder : m_folders)
        if (canonical.startsWith(folder))
            return true;
    return false;
}

QTextDocument *GetCommandTarget(THtmlEditor *editor)
{
    return editor ? editor->document() : nullptr;
}

bool ExecEditorCommand(THtmlEditor *editor, TEditorCommand command, const QVariant &input, bool prompt,
                       QVariant *output)
{
    if (!editor || (editor->BrowseMode() && changesText(command)))
        return false;
    QString value = input.toString();
    // Gets the file for Save and Picture. With prompt the answer replaces the input; an empty
    // value, asked for or passed in, stops the command before any file is touched.
    auto asked = [&](const std::function<QString()> &ask) {
        if (prompt && ask)
            value = ask();
        return !value.isEmpty();
    };
    switch (command) {
    case TEditorCommand::Undo:
        editor->undo();
        break;
    case TEditorCommand::Redo:
        editor->redo();
        break;
    case TEditorCommand::Cut:
        editor->cut();
        break;
    case TEditorCommand::Copy:
        editor->copy();
        break;
    case TEditorCommand::Paste:
        editor->paste();
        break;
    case TEditorCommand::Delete: {
        QTextCursor cursor = editor->textCursor();
        if (cursor.hasSelection())
            cursor.removeSelectedText();
        else
            cursor.deleteChar();
        editor->setTextCursor(cursor);
        break;
    }
    case TEditorCommand::SelectAll:
        editor->selectAll();
        break;
    case TEditorCommand::Save:
        if (!asked(editor->AskSaveFile) || !saveDocument(*editor, value))
            return false;
        break;
    case TEditorCommand::Picture:
        if (!asked(editor->AskPictureFile) || !insertPicture(*editor, value))
            return false;
        break;
    case TEditorCommand::Line:
        insertLine(*editor);
        break;
    case TEditorCommand::Link:
        // Asked apart from the files because an empty address is valid here and removes the links;
        // only nullopt cancels.
        if (prompt && editor->AskLinkUrl) {
            const std::optional<QString> url = editor->AskLinkUrl(currentLink(*editor));
            if (!url)
                return false;
            value = *url;
        }
        setLink(*editor, value.trimmed());
        break;
    case TEditorCommand::JustifyLeft:
        // AlignAbsolute keeps left as left in right-to-left paragraphs, where Qt would otherwise
        // swap the sides.
        editor->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case TEditorCommand::JustifyCenter:
        editor->setAlignment(Qt::AlignHCenter);
        break;
    case TEditorCommand::JustifyRight:
        editor->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case TEditorCommand::OrderedList:
        toggleList(*editor, QTextListFormat::ListDecimal);
        break;
    case TEditorCommand::UnorderedList:
        toggleList(*editor, QTextListFormat::ListDisc);
        break;
    }
    if (output)
        *output = value;
    return true;
}

void SetEditorCommandValue(THtmlEditor *editor, const QString &name, const QVariant &value)
{
    if (!editor || editor->BrowseMode())
        return;
    const std::optional<QTextCharFormat> format = styleFormat(name, value);
    if (!format)
        return;
    // Compared first so that setting the value already there adds no undo step. Reading the new
    // value back out of the built format gives both sides the same form: a red QColor becomes
    // "#ff0000", and size 5 becomes 18 points and 5 again. A mixed selection has no valid current
    // value, so the style is applied to all of it.
    QVariant current;
    QueryEditorCommand(editor, name, TCommandValueType::Any, current, false);
    if (current.isValid() && styleValue(*format, name) == current)
        return;
    editor->mergeCurrentCharFormat(*format);
}

bool QueryEditorCommand(THtmlEditor *editor, const QString &name, TCommandValueType type, QVariant &result,
                        bool enabled)
{
    if (!editor)
        return false;
    QVariant value;
    if (enabled) {
        // Here the lists go by "OrderedList" and "UnorderedList", while their values below are
        // asked for as "InsertOrderedList" and "InsertUnorderedList". An unknown name leaves the
        // value null, which the Boolean type turns into false.
        const bool editable = !editor->BrowseMode();
        const bool selected = editor->textCursor().hasSelection();
        const QTextDocument *document = editor->document();
        auto is = [&](const char16_t *command) { return name.compare(command, Qt::CaseInsensitive) == 0; };
        if (is(u"Undo"))
            value = editable && document->isUndoAvailable();
        else if (is(u"Redo"))
            value = editable && document->isRedoAvailable();
        else if (is(u"Cut"))
            value = editable && selected;
        else if (is(u"Copy"))
            value = selected;
        else if (is(u"Paste"))
            value = editable && editor->canPaste();
        else if (is(u"SelectAll") || is(u"Save"))
            value = true;
        else if (is(u"Delete") || is(u"Picture") || is(u"Line") || is(u"Link") || is(u"JustifyLeft") ||
                 is(u"JustifyCenter") || is(u"JustifyRight") || is(u"OrderedList") || is(u"UnorderedList") ||
                 isStyleName(name))
            value = editable;
    } else if (std::optional<QVariant> paragraph = paragraphValue(*editor, name)) {
        value = *paragraph;
    } else {
        value = selectionValue(*editor, name);
    }
    // The type only picks what replaces a null; a value that is present keeps its own type. Any
    // leaves the null, which lets SetEditorCommandValue tell a mixed selection from a false one.
    if (value.isNull()) {
        switch (type) {
        case TCommandValueType::Integer:
            value = 0;
            break;
        case TCommandValueType::Boolean:
            value = false;
            break;
        case TCommandValueType::String:
            value = QString();
            break;
        case TCommandValueType::Any:
            break;
        }
    }
    result = value;
    return true;
}
