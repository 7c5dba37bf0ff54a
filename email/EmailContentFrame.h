#pragma once

// The viewer of one message or template: the body in the HTML editor (browse mode or editable),
// its source on a second page, the attachments as a list of file icons with open and save
// commands, and a hidden second editor that prints the body under a header. The e-mail section
// shows its current message in one; every message window edits its body in one.
//
// A received body is shown as Qt rich text: no script runs, nothing is loaded from the network,
// and pictures come only from the message's own private folder (or the template's) and from
// files inserted in this window. Links are never followed here.

#include "MessageEditorHost.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QSplitter;
class QStackedWidget;
class THtmlEditor;

// The empty document used wherever a body is missing.
extern const QString kEmptyMessageDocument;

// Shown text as if its Cyrillic letters had been decoded with another code page: the letters
// that windows-1251 holds are re-mapped by ConvertString of that kind (19 or 12), all else stays.
QString ConvertShownText(const QString &text, int kind);

// True for a file that opening would run: a program, a script or a desktop entry, by its name
// or by its content.
bool IsRunnableFile(const QString &path);

class TfmEmailContent : public QWidget, public IMessageContentFrame
{
    Q_OBJECT
public:
    explicit TfmEmailContent(QWidget *parent = nullptr);
    ~TfmEmailContent() override;

    // ---- IMessageContentFrame ----
    void SetReadOnly(bool readOnly) override;
    void SetOwnerWindow(IMessageEditorWindow *window) override;
    void ShowContentPage() override;
    void ShowMessage(qint64 messageId, QWidget *grid, bool withAttachmentFiles) override;
    void ShowTemplate(qint64 templateId) override;
    QString BodyHtml() const override;
    void SetBodyHtml(const QString &html) override;
    void ClearAttachments() override;
    int AttachmentCount() const override;
    void SetAttachmentStoredId(int index, const QString &storedId) override;
    THtmlEditor *HtmlEditor() override { return HTML; }
    QString SourceText() const override;
    void SetSourceText(const QString &text) override;
    // 0 the body, 1 the source.
    void ShowPage(int index) override;
    std::vector<TContentAttachment> Attachments() const override;

    // The file of an attachment row and its stored part id as text ("0" for a new file).
    QString AttachmentPath(int index) const;
    QString AttachmentStoredId(int index) const;
    QString AttachmentCaption(int index) const;

    void AddAttachment(const QString &path, qint64 storedPartId) override;
    void ShowAttachments();
    void HideAttachments();
    bool AttachmentsShown() const;
    // True when every new file (stored id "0") exists; else a warning names the first missing one.
    bool CheckNewAttachments() override;
    enum TAttachAction { aaOpen = 0, aaSave = 1, aaAsk = 2 };
    bool OpenOrSaveAttachment(int index, int action);
    // The attachment menu's commands; each stops at the first attachment that fails.
    bool SaveSelected();
    bool OpenSelected();
    bool SaveAll();
    bool OpenAll();

    // The header and body the print runs on, then the print dialog.
    void Print() override;
    // Prints to a printer set up already (no dialog).
    void PrintTo(QPrinter &printer);
    QString PrintHeader() const;

    void UpdateEditMenu();
    // The shown body re-read through a code-page conversion (19 or 12); browse mode only.
    void ConvertCharset(int kind);

    qint64 ShownMessageId = 0;
    IMessageEditorWindow *OwnerWindow = nullptr;

    THtmlEditor *HTML;
    THtmlEditor *PrintArea;
    QPlainTextEdit *Source;
    QStackedWidget *pcContent;
    QWidget *tsContent, *tsSource;
    QSplitter *Splitter;
    QWidget *pnlAttachment;
    QListWidget *lwAttachment;
    QMenu *pmEdit, *pmAttachment, *miCharset;
    QAction *miCut, *miCopy, *miPaste, *miDelete, *miSelectAll, *miUndo, *miRedo, *miToKoi8, *miToWin1251;
    QAction *miSaveAttach, *miOpenAttach, *miSaveAll, *miOpenAll;

    // What the viewer asks and starts; the defaults show dialogs and start the desktop's program.
    // The save target for a proposed file name; empty cancels.
    std::function<QString(const QString &proposedName)> AskSaveFile;
    // Open (true) or save (false) the named file; none cancels.
    std::function<std::optional<bool>(const QString &fileName)> AskOpenOrSave;
    // Opens the file in the desktop's program for its type.
    std::function<bool(const QString &path)> OpenFile;
    // Sets the printer up with the user; false cancels.
    std::function<bool(QPrinter &printer)> AskPrinter;
    // The body and attachments of a template for a new message; the store's routines by default.
    struct TTemplateContent
    {
        QString Html;
        QString Folder; // where its files were written
        QStringList Attachments;
    };
    std::function<TTemplateContent(qint64 templateId)> LoadTemplate;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void retranslate();
    void loadStoredMessage(qint64 messageId, bool withFiles);
    bool readOnly() const;
    QString shownFolder();
    void editorCommand(int command);
    bool eachAttachment(bool selectedOnly, int action);
    void deleteSelectedAttachments();
};

// The viewer as the program makes it on a host panel, filling the panel.
IMessageContentFrame *MakeEmailContentFrame(QWidget *panel);
