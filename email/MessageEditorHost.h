#pragma once

// What the mail routines need of the message window and of the message viewer. The e-mail
// section's windows implement these and register a factory; the routines only fill them.

#include <QString>

class QWidget;
class IMessageEditorWindow;

// The viewer frame: one message or template in an HTML control, its source and its attachments.
class IMessageContentFrame
{
public:
    virtual ~IMessageContentFrame() = default;
    // Browse mode of the HTML control and read-only state of the source memo.
    virtual void SetReadOnly(bool readOnly) = 0;
    virtual void SetOwnerWindow(IMessageEditorWindow *window) = 0;
    // Makes the content page current.
    virtual void ShowContentPage() = 0;
    // Loads a stored message; with files, its attachments are written to the temporary folder.
    virtual void ShowMessage(qint64 messageId, QWidget *grid, bool withAttachmentFiles) = 0;
    virtual void ShowTemplate(qint64 templateId) = 0;
    // The inner HTML of the document's body, and its replacement.
    virtual QString BodyHtml() const = 0;
    virtual void SetBodyHtml(const QString &html) = 0;
    virtual void ClearAttachments() = 0;
    virtual int AttachmentCount() const = 0;
    // The stored part id of an attachment row as text, "0" for a new file.
    virtual void SetAttachmentStoredId(int index, const QString &storedId) = 0;
};

// The state of a message window that OpenMessageEditor sets.
struct TMessageEditorState
{
    int Mode = 0;               // 0 open, 1 reply, 2 reply to all, 3 forward
    qint64 StoredFolderId = -1; // the folder of the message opened from; -1 for none
    int MessageType = 450;      // messagetype of that message
    qint64 SourceMessageId = 0; // the message opened from, 0 for a new one
    qint64 PreselectAccountId = 0;
    int Mark = 0;               // mark the stored message will get
    qint64 StoredMessageId = 0; // the row a save overwrites, 0 to insert
    bool OpenedStored = false;  // shows a stored message for editing
};

class IMessageEditorWindow
{
public:
    virtual ~IMessageEditorWindow() = default;
    virtual TMessageEditorState &State() = 0;
    virtual QString To() const = 0;
    virtual QString Copy() const = 0;
    virtual QString BlindCopy() const = 0;
    virtual void SetTo(const QString &text) = 0;
    virtual void SetCopy(const QString &text) = 0;
    virtual void SetBlindCopy(const QString &text) = 0;
    virtual void SetSubject(const QString &text) = 0;
    // Presses "High priority" for 1 and "Low priority" for 5.
    virtual void SetPriority(int priority) = 0;
    // The panel the viewer is made in, and the viewer once it is there.
    virtual QWidget *MessagePanel() = 0;
    virtual IMessageContentFrame *&Viewer() = 0;
    virtual void ShowWindow(bool modal) = 0;
    // What the viewer prints for a message not stored yet: the Account box's text, a blank and
    // the account's address (empty without an account), and the Subject field.
    virtual QString SenderText() const { return {}; }
    virtual QString Subject() const { return {}; }
    // Brings the window's editing toolbar into line with the editor's selection.
    virtual void UpdateToolbar() {}
};

class IMailWindowFactory
{
public:
    virtual ~IMailWindowFactory() = default;
    // A new message window owned by the main window.
    virtual IMessageEditorWindow *CreateMessageEditor() = 0;
    // A viewer made on the panel, filling it.
    virtual IMessageContentFrame *CreateContentFrame(QWidget *panel) = 0;
    // The message window whose panel this is, or null.
    virtual IMessageEditorWindow *EditorOfPanel(QWidget *panel) = 0;
};

// The program's windows; null until the e-mail section registers them.
IMailWindowFactory *MailWindows();
void SetMailWindows(IMailWindowFactory *factory);
