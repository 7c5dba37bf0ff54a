#pragma once

// The HTML editor of the mail windows: the message window's body, the viewer's content and the
// template editor all embed it, and their buttons drive it through the routines below.

#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QVariant>

#include <functional>
#include <optional>

class QTextDocument;

class THtmlEditor : public QTextBrowser
{
    Q_OBJECT
public:
    explicit THtmlEditor(QWidget *parent = nullptr);

    // Browse mode shows the text read-only, links reported to the owner (anchorClicked) and never
    // followed by the editor; otherwise the user edits it.
    void SetBrowseMode(bool on);
    bool BrowseMode() const { return m_browseMode; }

    // The prompts of the commands run with the prompt flag; tests answer them. An empty answer or
    // nullopt cancels the command.
    std::function<QString()> AskPictureFile;
    std::function<QString()> AskSaveFile;
    std::function<std::optional<QString>(const QString &current)> AskLinkUrl;

    // Pictures come from local files only; nothing else is loaded (no remote pictures, no styles).
    // With resource folders set, only files inside them and the pictures inserted through the
    // Picture command are loaded.
    QVariant loadResource(int type, const QUrl &name) override;
    void SetResourceFolders(const QStringList &folders);
    void AddResourceFolder(const QString &folder);
    void AllowResourceFile(const QString &path);
    // The same folders and files as the other editor (a print copy of its document).
    void UseResourcesOf(const THtmlEditor &other);

private:
    bool resourceAllowed(const QString &path) const;

    bool m_browseMode = false;
    bool m_restricted = false;
    QStringList m_folders;        // canonical, with a trailing separator
    QSet<QString> m_allowedFiles; // canonical
};

// The editing commands of the message window's and the template editor's buttons.
enum class TEditorCommand {
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    Delete,
    SelectAll,
    Save,    // input: the file to write the document's HTML to
    Picture, // input: the picture file to insert at the cursor
    Line,    // a horizontal line at the cursor
    Link,    // input: the address the selection links to; empty removes the links
    JustifyLeft,
    JustifyCenter,
    JustifyRight,
    OrderedList,   // the selected paragraphs become a numbered list, or leave it
    UnorderedList, // the same with bullets
};

enum class TCommandValueType { Any, Integer, Boolean, String };

// The document the commands work on; none without an editor.
QTextDocument *GetCommandTarget(THtmlEditor *editor);

// Runs a command on the editor; with prompt the user is asked for the input (a file, an address)
// instead. True when it ran; false, doing nothing, without an editor, for a command that changes
// the text in browse mode, or when the prompt was cancelled. output gets the file or address used.
bool ExecEditorCommand(THtmlEditor *editor, TEditorCommand command, const QVariant &input = {},
                       bool prompt = false, QVariant *output = nullptr);

// Bold, italic and underline (booleans), font name (text), font size (1 to 7, as HTML sizes them)
// and font colour ("#rrggbb") of the selection, or of what is typed next without one. Sets the
// value only when it differs from the current one; nothing in browse mode.
void SetEditorCommandValue(THtmlEditor *editor, const QString &name, const QVariant &value);

// With enabled, whether the named command or style can be used now (a boolean); otherwise the
// style's current value on the selection, null when it is mixed or unknown, and for "JustifyLeft",
// "JustifyCenter", "JustifyRight", "InsertOrderedList" and "InsertUnorderedList" whether the
// paragraph at the cursor is so (a boolean). A null result becomes
// 0, false or an empty text for those types. False without an editor, the result left as it was.
bool QueryEditorCommand(THtmlEditor *editor, const QString &name, TCommandValueType type, QVariant &result,
                        bool enabled);
