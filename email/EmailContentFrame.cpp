/*
 * Shows one mail message or template: an HTML view and a plain source page in a stack, with a list
 * of attachments beneath. ShowMessage reads a stored message, writes its parts to that message's
 * folder and hands the body to both pages, while ShowTemplate adds a template's document and files
 * for composing. ShownMessageId ties these together, since it selects the folder, the rows that
 * attachments are read from and the header used in print, so it has to be set before any of them
 * is used. Each list entry carries a path and a stored part id, and an id above zero means the
 * bytes come from the database rather than from the path. Dialogs, file opening and template
 * loading go through replaceable function members set in the constructor.
 */
#include "EmailContentFrame.h"
#include "MailTemplateContent.h"

#include "AttachWarningForm.h"
#include "ConnectionDataModule.h"
#include "EmailDataModule.h"
#include "Error.h"
#include "FileIcons.h"
#include "HtmlEditor.h"
#include "LocalizedDialogs.h"
#include "MailCodePages.h"
#include "MailRoutines.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

// Stands in wherever there is no body to show: at construction, for a message without content or
// that cannot be read, and for a template that yields no HTML.
const QString kEmptyMessageDocument =
    u"<HTML><STYLE>body {font-family:Arial;font-size: 10pt;color: black;background-color: #FFFFFF} P "
    u"{margin-top: 0;margin-bottom: 0;}</STYLE><BODY></BODY></HTML>"_s;

namespace {

// Data roles of a list entry. The path is kept as given to AddAttachment, and the id is kept as a
// string, which CheckNewAttachments relies on when it compares with "0".
constexpr int kPathRole = Qt::UserRole;
constexpr int kStoredIdRole = Qt::UserRole + 1;

morvane::db::Connection &db()
{
    return dmConnection->ADOConnection();
}

// The cp1251 byte of a character, or -1 when the page has none that a conversion could change.
int cp1251Byte(QChar c)
{
    // The Cyrillic letters U+0410 to U+044F are contiguous in both Unicode and cp1251, so an
    // offset is enough: U+0430 is 0x20 past U+0410 and gives 0xC0 + 0x20 = 0xE0. The two letters
    // outside that run, U+0401 and U+0451, have bytes of their own.
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u;
    if (u >= 0x0410 && u <= 0x044F)
        return 0xC0 + (u - 0x0410);
    if (u == 0x0401)
        return 0xA8;
    if (u == 0x0451)
        return 0xB8;
    return -1;
}

// The reverse of cp1251Byte for the bytes it can produce: 0xE0 gives 0x0410 + 0x20 = U+0430.
QChar fromCp1251(unsigned char b)
{
    if (b < 0x80)
        return QChar(char16_t(b));
    if (b >= 0xC0)
        return QChar(char16_t(0x0410 + (b - 0xC0)));
    if (b == 0xA8)
        return QChar(char16_t(0x0401));
    if (b == 0xB8)
        return QChar(char16_t(0x0451));
    // The remaining bytes from 0x80 to 0xBF become the replacement character. cp1251Byte answers
    // -1 for it, so a later conversion leaves it as it is.
    return QChar(char16_t(0xFFFD));
}

// A private folder that is a real folder, not a link placed where it should be.
bool makePrivateFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isSymLink() && !QFile::remove(folder))
        return false;
    if (!QDir().mkpath(folder))
        return false;
    // mkpath also succeeds for a folder that already exists, so the mode is set here in both cases
    // and an older folder with wider rights is narrowed to its owner.
    return ::chmod(QFile::encodeName(folder).constData(), 0700) == 0;
}

// Writes the bytes into the file (replacing a link or file of that name), owner-only and never
// executable.
bool writePrivateFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile collects the bytes in a temporary file and puts it in place at commit, so a failed
    // or short write leaves an existing file of that name as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    // The rights are set after the commit, on the final name. A failure here is reported as false
    // although the content is already in place.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A fresh empty file "folder base[n].ext" for n from 1, created at once so no two opens share it.
QString uniqueOpenTarget(const QString &folder, const QString &fileName)
{
    // Only the last suffix is split off, so the number lands just before it: "report.pdf" becomes
    // "report[1].pdf" and "a.tar.gz" becomes "a.tar[1].gz". A name without a suffix ends with the
    // bracket.
    const QFileInfo name(fileName);
    const QString base = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : u'.' + name.suffix();
    for (int n = 1; n < 100000; ++n) {
        // Folder and base are joined with nothing between them, so the folder has to end with a
        // separator.
        const QString path = u"%1%2[%3]%4"_s.arg(folder, base).arg(n).arg(suffix);
        // O_EXCL makes the test for an existing name and the creation a single step; testing first
        // and creating afterwards would let two opens pick the same number.
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // A taken name leads to the next number. Other errors, such as a folder that cannot be
        // written, would repeat for each number, so the search ends and the caller gets an empty
        // path.
        if (errno != EEXIST)
            break;
    }
    return {};
}

const QStringList &runnableTypes()
{
    // Built on the first call and shared afterwards.
    static const QStringList types = {u"application/x-executable"_s,
                                      u"application/x-pie-executable"_s,
                                      u"application/x-sharedlib"_s,
                                      u"application/x-shellscript"_s,
                                      u"application/x-desktop"_s,
                                      u"application/x-msdownload"_s,
                                      u"application/x-ms-dos-executable"_s,
                                      u"application/x-msi"_s,
                                      u"application/x-bat"_s,
                                      u"application/x-ms-shortcut"_s,
                                      u"application/x-java-archive"_s,
                                      u"application/x-java-jnlp-file"_s,
                                      u"application/x-appimage"_s,
                                      u"application/vnd.flatpak.ref"_s,
                                      u"application/x-perl"_s,
                                      u"text/x-python"_s,
                                      u"text/x-python3"_s,
                                      u"application/x-ruby"_s,
                                      u"text/x-tcl"_s,
                                      u"application/x-csh"_s,
                                      u"application/javascript"_s,
                                      u"text/javascript"_s,
                                      u"application/x-executable-script"_s};
    return types;
}

// Uses inherits rather than comparing names, so a type that derives from a listed one counts as
// well, and a listed type matches itself.
bool isRunnableType(const QMimeType &type)
{
    for (const QString &name : runnableTypes())
        if (type.inherits(name))
            return true;
    return false;
}

} // namespace

// Converts a text letter by letter through its cp1251 bytes. The kind is passed on to
// ConvertString unchanged.
QString ConvertShownText(const QString &text, int kind)
{
    QString result = text;
    for (QChar &c : result) {
        const int byte = cp1251Byte(c);
        // This covers ASCII and the -1 of characters without a byte here. Tags, attribute names
        // and entities are ASCII, so a whole HTML document can be passed in without its markup
        // changing.
        if (byte < 0x80)
            continue;
        // Each letter goes through as a string of one byte, and the first byte of the answer
        // replaces it, so the text keeps its length. The answer must not be empty, as at(0) needs
        // a byte.
        const QByteArray converted = ConvertString(QByteArray(1, char(byte)), kind);
        c = fromCp1251(static_cast<unsigned char>(converted.at(0)));
    }
    return result;
}

// Judges a file by three independent signs, and one is enough: the types its name suggests, the
// type its content shows, and a script's first two bytes. The file must already hold its content,
// or the last two tests have nothing to go on.
bool IsRunnableFile(const QString &path)
{
    const QMimeDatabase types;
    // A name can match several types when its suffix is ambiguous, so all of them are tried rather
    // than a single best guess.
    for (const QMimeType &type : types.mimeTypesForFileName(path))
        if (isRunnableType(type))
            return true;
    // Matching by content alone catches a program that carries a harmless looking suffix, which
    // the name test would pass over.
    if (isRunnableType(types.mimeTypeForFile(path, QMimeDatabase::MatchContent)))
        return true;
    // A script names its interpreter in its first line, whatever the file is called.
    QFile file(path);
    // A file that cannot be opened counts as not runnable in this last test.
    return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

// Builds the widgets first, then the menus, the connections and the default hooks. The closing
// calls come last because retranslate and UpdateEditMenu touch the actions, the editor and the
// attachment list, which all have to exist by then.
TfmEmailContent::TfmEmailContent(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"fmEmailContent"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(u"Splitter"_s);
    layout->addWidget(Splitter);

    pcContent = new QStackedWidget(Splitter);
    pcContent->setObjectName(u"pcContent"_s);
    tsContent = new QWidget(pcContent);
    tsContent->setObjectName(u"tsContent"_s);
    tsSource = new QWidget(pcContent);
    tsSource->setObjectName(u"tsSource"_s);
    pcContent->addWidget(tsContent);
    pcContent->addWidget(tsSource);
    HTML = new THtmlEditor(tsContent);
    HTML->setObjectName(u"HTML"_s);
    HTML->SetResourceFolders({});
    HTML->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *contentLayout = new QVBoxLayout(tsContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(HTML);
    Source = new QPlainTextEdit(tsSource);
    Source->setObjectName(u"Source"_s);
    auto *sourceLayout = new QVBoxLayout(tsSource);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    sourceLayout->addWidget(Source);
    // A second, hidden editor used just for printing, so that the printed header does not get into
    // the document on screen.
    PrintArea = new THtmlEditor(this);
    PrintArea->setObjectName(u"PrintArea"_s);
    PrintArea->SetResourceFolders({});
    PrintArea->SetBrowseMode(true);
    PrintArea->hide();

    pnlAttachment = new QWidget(Splitter);
    pnlAttachment->setObjectName(u"pnlAttachment"_s);
    lwAttachment = new QListWidget(pnlAttachment);
    lwAttachment->setObjectName(u"lwAttachment"_s);
    lwAttachment->setViewMode(QListView::IconMode);
    lwAttachment->setIconSize(QSize(32, 32));
    lwAttachment->setGridSize(QSize(180, 72));
    lwAttachment->setResizeMode(QListView::Adjust);
    lwAttachment->setMovement(QListView::Static);
    lwAttachment->setWordWrap(true);
    lwAttachment->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lwAttachment->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lwAttachment->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *attachLayout = new QVBoxLayout(pnlAttachment);
    attachLayout->setContentsMargins(0, 0, 0, 0);
    attachLayout->addWidget(lwAttachment);
    // Extra height goes to the content pane; the attachment pane keeps its size when the window
    // grows.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({400, 100});
    // Stays hidden until AddAttachment puts in a first entry.
    pnlAttachment->hide();

    pmEdit = new QMenu(this);
    pmEdit->setObjectName(u"pmEdit"_s);
    // Creates an action without text, since retranslate supplies the captions, and wraps its slot
    // in guarded like the other user actions here.
    const auto item = [this](QMenu *menu, const char *name, auto slot) {
        QAction *action = menu->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, morvane::guarded(slot));
        return action;
    };
    miCut = item(pmEdit, "miCut", [this] { editorCommand(int(TEditorCommand::Cut)); });
    miCopy = item(pmEdit, "miCopy", [this] { editorCommand(int(TEditorCommand::Copy)); });
    miPaste = item(pmEdit, "miPaste", [this] { editorCommand(int(TEditorCommand::Paste)); });
    miDelete = item(pmEdit, "miDelete", [this] { editorCommand(int(TEditorCommand::Delete)); });
    pmEdit->addSeparator();
    miSelectAll = item(pmEdit, "miSelectAll", [this] { editorCommand(int(TEditorCommand::SelectAll)); });
    pmEdit->addSeparator();
    miUndo = item(pmEdit, "miUndo", [this] { editorCommand(int(TEditorCommand::Undo)); });
    miRedo = item(pmEdit, "miRedo", [this] { editorCommand(int(TEditorCommand::Redo)); });
    pmEdit->addSeparator();
    miCharset = pmEdit->addMenu(QString());
    miCharset->setObjectName(u"miCharset"_s);
    miToKoi8 = item(miCharset, "miToKoi8", [this] { ConvertCharset(19); });
    miToWin1251 = item(miCharset, "miToWin1251", [this] { ConvertCharset(12); });

    pmAttachment = new QMenu(this);
    pmAttachment->setObjectName(u"pmAttachment"_s);
    miSaveAttach = item(pmAttachment, "miSaveAttach", [this] { SaveSelected(); });
    miOpenAttach = item(pmAttachment, "miOpenAttach", [this] { OpenSelected(); });
    pmAttachment->addSeparator();
    miSaveAll = item(pmAttachment, "miSaveAll", [this] { SaveAll(); });
    miOpenAll = item(pmAttachment, "miOpenAll", [this] { OpenAll(); });

    // The states are refreshed as a menu opens, because the clipboard or the selection may have
    // changed since the last update.
    for (QMenu *menu : {pmEdit, pmAttachment})
        connect(menu, &QMenu::aboutToShow, this, &TfmEmailContent::UpdateEditMenu);
    // The position arrives in the coordinates of the scrolling area's viewport, hence the mapping
    // through it for the popup.
    connect(HTML, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        UpdateEditMenu();
        pmEdit->popup(HTML->viewport()->mapToGlobal(at));
    });
    connect(lwAttachment, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        UpdateEditMenu();
        pmAttachment->popup(lwAttachment->viewport()->mapToGlobal(at));
    });
    // A double click asks whether to open or save, while the menu commands fix the action
    // beforehand.
    connect(lwAttachment, &QListWidget::itemDoubleClicked, this,
            morvane::guarded(
                [this](QListWidgetItem *item) { OpenOrSaveAttachment(lwAttachment->row(item), aaAsk); }));
    connect(lwAttachment, &QListWidget::itemSelectionChanged, this, &TfmEmailContent::UpdateEditMenu);
    connect(lwAttachment, &QListWidget::currentRowChanged, this, &TfmEmailContent::UpdateEditMenu);
    // Mouse events reach a scrolling widget through its viewport and key events through the widget
    // itself, so the filter has to sit on both.
    HTML->viewport()->installEventFilter(this);
    HTML->installEventFilter(this);
    lwAttachment->installEventFilter(this);

    // The defaults of the replaceable hooks. The code that calls them checks for an empty one and
    // then acts as if the user had cancelled, or for LoadTemplate as if the template were empty.
    AskSaveFile = [this](const QString &proposed) {
        // The dialog asks before a file is overwritten.
        return QFileDialog::getSaveFileName(this, msg(u"Save..."_s), proposed);
    };
    // Three outcomes: no value when the dialog is cancelled, true for open and false for save.
    AskOpenOrSave = [this](const QString &fileName) -> std::optional<bool> {
        TfrmAttachWarning dialog(this);
        dialog.SetFileName(fileName);
        if (dialog.exec() != mrOk)
            return std::nullopt;
        return dialog.OpenChosen();
    };
    OpenFile = [](const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    AskPrinter = [this](QPrinter &printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
    };
    LoadTemplate = [](qint64 templateId) {
        TTemplateContent content;
        content.Html = LoadTemplateDocument(templateId, nullptr, &content.Attachments);
        content.Folder = dmEmail->TemplateFilesFolder(templateId);
        return content;
    };

    // Captions are set again when the language changes, so a running window follows it.
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            &TfmEmailContent::retranslate);
    retranslate();
    HTML->setHtml(kEmptyMessageDocument);
    UpdateEditMenu();
}

TfmEmailContent::~TfmEmailContent() = default;

// Sets every caption from its key, both at construction and after a change of language. An action
// added to the menus needs an entry here, as it is created with an empty text.
void TfmEmailContent::retranslate()
{
    const std::pair<QAction *, const char16_t *> texts[] = {{miCut, u"Cut"},
                                                            {miCopy, u"Copy"},
                                                            {miPaste, u"Paste"},
                                                            {miDelete, u"Delete"},
                                                            {miSelectAll, u"Select all"},
                                                            {miUndo, u"Undo"},
                                                            {miRedo, u"Redo"},
                                                            {miToKoi8, u"Convert to KOI8-R"},
                                                            {miToWin1251, u"Convert to  Windows-1251"},
                                                            {miSaveAttach, u"Save..."},
                                                            {miOpenAttach, u"Open"},
                                                            {miSaveAll, u"Save all..."},
                                                            {miOpenAll, u"Open all"}};
    for (const auto &[action, key] : texts)
        action->setText(msg(QString::fromUtf16(key)));
    miCharset->setTitle(msg(u"Charset"_s));
}

// The editor's browse mode is the one place where the read-only state is kept, and readOnly reads
// it back from there. The menus are refreshed because the charset conversions are enabled by it.
void TfmEmailContent::SetReadOnly(bool on)
{
    HTML->SetBrowseMode(on);
    Source->setReadOnly(on);
    UpdateEditMenu();
}

bool TfmEmailContent::readOnly() const
{
    return HTML->BrowseMode();
}

void TfmEmailContent::SetOwnerWindow(IMessageEditorWindow *window)
{
    OwnerWindow = window;
}

void TfmEmailContent::ShowContentPage()
{
    pcContent->setCurrentWidget(tsContent);
}

QString TfmEmailContent::SourceText() const
{
    return Source->toPlainText();
}

void TfmEmailContent::SetSourceText(const QString &text)
{
    Source->setPlainText(text);
}

// Index 1 is the source page; any other index, out of range ones included, shows the content page.
void TfmEmailContent::ShowPage(int index)
{
    pcContent->setCurrentWidget(index == 1 ? tsSource : tsContent);
}

// Lists the entries in display order. An id that is not a number turns into 0, the value that
// marks a file not yet stored.
std::vector<TContentAttachment> TfmEmailContent::Attachments() const
{
    std::vector<TContentAttachment> files;
    for (int i = 0; i < AttachmentCount(); ++i)
        files.push_back({AttachmentPath(i), AttachmentStoredId(i).toLongLong()});
    return files;
}

// Depends on ShownMessageId at the moment of the call, so it gives the right folder only after
// ShowMessage has set the id.
QString TfmEmailContent::shownFolder()
{
    return dmEmail->MessageFilesFolder(ShownMessageId);
}

// Replaces all that is shown with the given message. An id of zero or less shows the empty
// document, and the grid may be null.
void TfmEmailContent::ShowMessage(qint64 messageId, QWidget *grid, bool withAttachmentFiles)
{
    ClearAttachments();
    HideAttachments();
    ShownMessageId = messageId;
    // Drops the folders of the message shown before, so that its pictures can no longer be picked
    // up by the new body.
    HTML->SetResourceFolders({});
    QString body = kEmptyMessageDocument;
    if (messageId > 0) {
        morvane::db::Params params{{u"message_id"_s, messageId}};
        QString sql = u"SELECT content FROM xr_mailmessage WHERE xr_mailmessage.id = :message_id"_s;
        // Other users than an administrator get the read condition added to the query itself, so a
        // message they may not read looks just like one that does not exist.
        if (!CurrentUserIsAdmin) {
            sql += u" AND "_s + TdmEmail::MessageReadRightCondition();
            params.insert(u"Contact_id"_s, CurrentUserId);
        }
        const auto rows = db().query(sql, params);
        if (rows.rows.empty()) {
            // Gone, or not the user's to read: nothing of it is written or shown.
            ShownMessageId = 0;
        } else {
            const QString folder = shownFolder();
            // Without the folder no pictures or attachments are loaded, yet the text of the
            // message is still shown.
            if (makePrivateFolder(folder)) {
                HTML->SetResourceFolders({folder});
                loadStoredMessage(messageId, withAttachmentFiles);
            }
            const QVariant content = rows.value(0, u"content"_s);
            // The stored body refers to its pictures through a macro in place of a folder. Putting
            // in this message's folder makes those references point at the files just written,
            // which is why the loading comes first.
            if (!content.isNull())
                body = content.toString().replace(kTempPathMacro, folder);
        }
    }
    HTML->setHtml(body);
    Source->setPlainText(body);
    UpdateEditMenu();
    if (grid) {
        grid->setFocus();
        grid->show();
    }
}

// Writes the inner pictures and fills the attachment list. The two kinds of part are told apart by
// isinner, and ordering by id keeps the list in the same order each time.
void TfmEmailContent::loadStoredMessage(qint64 messageId, bool withFiles)
{
    const QString folder = shownFolder();
    const auto pictures = db().query(u"SELECT filename, filecontent FROM xr_MailMessagePart "
                                     u"WHERE message_id = :M AND isinner = 1 ORDER BY id"_s,
                                     {{u"M"_s, messageId}});
    for (std::size_t i = 0; i < pictures.rows.size(); ++i) {
        const QString name = SafeFileNameComponent(pictures.value(i, u"filename"_s).toString());
        // A picture that cannot be written is left out; the next one is tried.
        writePrivateFile(folder + name, pictures.value(i, u"filecontent"_s).toByteArray());
    }
    const auto attachments = db().query(u"SELECT id, filename, filecontent FROM xr_MailMessagePart "
                                        u"WHERE message_id = :M AND isinner = 0 ORDER BY id"_s,
                                        {{u"M"_s, messageId}});
    for (std::size_t i = 0; i < attachments.rows.size(); ++i) {
        const QString path = folder + SafeFileNameComponent(attachments.value(i, u"filename"_s).toString());
        // An entry is added even when its file is not written, since its id is enough for
        // OpenOrSaveAttachment to read the content later. Two attachments of the same name share a
        // path but keep their own ids.
        AddAttachment(path, attachments.value(i, u"id"_s).toLongLong());
        // A missing picture is tolerated, but a caller that asked for the attachment files needs
        // them on disk, so here a failed write ends the loading with an error.
        if (withFiles && !writePrivateFile(path, attachments.value(i, u"filecontent"_s).toByteArray()))
            throw morvane::Error(morvane::i18n::msgFormat(u"msgMailPartNotWritten"_s, path));
    }
}

// Puts a template into the frame for editing. It replaces the body but adds to the attachments and
// resource folders already there; a caller wanting an empty list clears it first.
void TfmEmailContent::ShowTemplate(qint64 templateId)
{
    const TTemplateContent content = LoadTemplate ? LoadTemplate(templateId) : TTemplateContent{};
    if (!content.Folder.isEmpty())
        HTML->AddResourceFolder(content.Folder);
    const QString html = content.Html.isEmpty() ? kEmptyMessageDocument : content.Html;
    HTML->setHtml(html);
    Source->setPlainText(html);
    // The id 0 marks these as plain files on disk, which CheckNewAttachments will look for.
    for (const QString &path : content.Attachments)
        AddAttachment(path, 0);
    UpdateEditMenu();
}

// Returns what stands between the body tags: "<html><body class=x> Hi </body></html>" gives "Hi".
// The first opening and the last closing tag are used, in either letter case.
QString TfmEmailContent::BodyHtml() const
{
    const QString html = HTML->toHtml();
    const qsizetype open = html.indexOf(u"<body"_s, 0, Qt::CaseInsensitive);
    const qsizetype start = open < 0 ? -1 : html.indexOf(u'>', open);
    const qsizetype end = html.lastIndexOf(u"</body>"_s, -1, Qt::CaseInsensitive);
    // A missing tag leaves -1 in one of the positions. Text without a complete body element is
    // returned whole instead of being cut.
    if (start < 0 || end < start)
        return html;
    return html.mid(start + 1, end - start - 1).trimmed();
}

// Changes the HTML page alone; the source page keeps its text.
void TfmEmailContent::SetBodyHtml(const QString &html)
{
    HTML->setHtml(html);
}

// Empties the list but leaves the pane as it is, so callers hide it separately.
void TfmEmailContent::ClearAttachments()
{
    lwAttachment->clear();
    UpdateEditMenu();
}

int TfmEmailContent::AttachmentCount() const
{
    return lwAttachment->count();
}

// An index outside the list is ignored, because item returns null for it. The getters below answer
// such an index with an empty string.
void TfmEmailContent::SetAttachmentStoredId(int index, const QString &storedId)
{
    if (QListWidgetItem *item = lwAttachment->item(index))
        item->setData(kStoredIdRole, storedId);
}

QString TfmEmailContent::AttachmentPath(int index) const
{
    const QListWidgetItem *item = lwAttachment->item(index);
    return item ? item->data(kPathRole).toString() : QString();
}

QString TfmEmailContent::AttachmentStoredId(int index) const
{
    const QListWidgetItem *item = lwAttachment->item(index);
    return item ? item->data(kStoredIdRole).toString() : QString();
}

QString TfmEmailContent::AttachmentCaption(int index) const
{
    const QListWidgetItem *item = lwAttachment->item(index);
    return item ? item->text() : QString();
}

void TfmEmailContent::AddAttachment(const QString &path, qint64 storedPartId)
{
    // The size of a stored part comes from the database, because its file may not have been
    // written. Otherwise the file itself is measured.
    const qint64 size =
        storedPartId > 0 ? dmEmail->GetPartFileSize(storedPartId, false) : GetFileSizeBytes(path);
    const QString name = QFileInfo(path).fileName();
    // A negative size is shown as 0, so the caption still reads as a name with a size in brackets.
    auto *item = new QListWidgetItem(u"%1 (%2)"_s.arg(name, FormatThousands(std::max<qint64>(size, 0))));
    item->setData(kPathRole, path);
    item->setData(kStoredIdRole, QString::number(storedPartId));
    item->setIcon(QIcon(GetFileIcon(name, false)));
    lwAttachment->addItem(item);
    if (!AttachmentsShown())
        ShowAttachments();
    UpdateEditMenu();
}

void TfmEmailContent::ShowAttachments()
{
    pnlAttachment->show();
}

void TfmEmailContent::HideAttachments()
{
    pnlAttachment->hide();
}

bool TfmEmailContent::AttachmentsShown() const
{
    // Asks isHidden and not isVisible, because the latter is also false while the surrounding
    // window is not yet on screen.
    return !pnlAttachment->isHidden();
}

// Checks that the files still to be stored exist. It warns about the first missing one and returns
// false, without going on to the others.
bool TfmEmailContent::CheckNewAttachments()
{
    for (int i = 0; i < AttachmentCount(); ++i) {
        // Entries with another id than "0" are skipped, as their content does not depend on a file
        // at the path.
        if (AttachmentStoredId(i) != u"0"_s || QFileInfo(AttachmentPath(i)).isFile())
            continue;
        MessageDlgEx(morvane::i18n::msgFormat(u"File '%s' not exists."_s, AttachmentPath(i)), mtWarning,
                     {mbOK}, 0, mbOK);
        return false;
    }
    return true;
}

// Handles one entry from the question to the finished file: settle the action, fetch stored bytes,
// choose a target, write it, then open it if asked. It returns false on a cancel as well as on a
// failure, and eachAttachment stops at either.
bool TfmEmailContent::OpenOrSaveAttachment(int index, int action)
{
    if (index < 0 || index >= AttachmentCount())
        return false;
    const QString path = AttachmentPath(index);
    const QString fileName = QFileInfo(path).fileName();
    if (fileName.isEmpty())
        return false;
    bool ok = false;
    qint64 storedId = AttachmentStoredId(index).toLongLong(&ok);
    // An id that does not read as a number is treated like a file on disk, since the tests below
    // ask for an id above zero.
    if (!ok)
        storedId = -1;
    if (action == aaAsk) {
        const std::optional<bool> open = AskOpenOrSave ? AskOpenOrSave(fileName) : std::nullopt;
        if (!open)
            return false;
        action = *open ? aaOpen : aaSave;
    }
    QByteArray content;
    // The bytes are fetched before a target is chosen, so a missing part is reported before the
    // user is asked for a file name. The query also demands the shown message's id, so a part of
    // another message is not found.
    if (storedId > 0) {
        const auto rows = db().query(u"SELECT filecontent FROM xr_MailMessagePart WHERE id = :id AND "
                                     u"message_id = :M AND isinner = 0"_s,
                                     {{u"id"_s, storedId}, {u"M"_s, ShownMessageId}});
        if (rows.rows.empty()) {
            MessageDlgEx(msg(u"Can't find attach in the database."_s), mtError, {mbOK}, 0, mbOK);
            return false;
        }
        content = rows.value(0, u"filecontent"_s).toByteArray();
    }
    QString target;
    if (action == aaOpen) {
        // A file on disk is opened where it lies. A stored part gets a numbered copy for each
        // opening, so a copy still open in another program is not overwritten.
        if (storedId <= 0) {
            target = path;
        } else {
            const QString folder = shownFolder();
            target = makePrivateFolder(folder) ? uniqueOpenTarget(folder, fileName) : QString();
        }
    } else {
        target = AskSaveFile ? AskSaveFile(fileName) : QString();
        // An empty name means the dialog was cancelled, which needs no message. An empty target
        // further down is a failure and gets one.
        if (target.isEmpty())
            return false;
    }
    if (target.isEmpty()) {
        MessageDlgEx(morvane::i18n::msgFormat(u"msgMailPartNotWritten"_s, fileName), mtError, {mbOK}, 0,
                     mbOK);
        return false;
    }
    bool written = true;
    if (storedId > 0)
        written = writePrivateFile(target, content);
    else if (target != path)
        written = (!QFileInfo::exists(target) || QFile::remove(target)) && QFile::copy(path, target);
    if (!written) {
        MessageDlgEx(morvane::i18n::msgFormat(u"msgMailPartNotWritten"_s, target), mtError, {mbOK}, 0, mbOK);
        return false;
    }
    if (action != aaOpen)
        return true;
    // The test comes after writing because it reads the content as well as the name. It covers
    // files opened in place too.
    if (IsRunnableFile(target)) {
        // A file that would run a program is only ever saved.
        if (MessageDlgEx(morvane::i18n::msgFormat(u"msgAttachWouldRunSaveIt"_s, fileName), mtWarning,
                         {mbYes, mbNo}, 0, mbNo) != mrYes)
            return false;
        // The repeated call runs with the save action and returns before reaching this test, so it
        // goes one level deep at most. It asks for a new target and fetches the bytes again.
        return OpenOrSaveAttachment(index, aaSave);
    }
    return OpenFile && OpenFile(target);
}

// Works through the list in order and stops at the first false. With three entries and a cancel at
// the second, the first stays saved and the third is not touched. An empty choice counts as
// success.
bool TfmEmailContent::eachAttachment(bool selectedOnly, int action)
{
    for (int i = 0; i < AttachmentCount(); ++i) {
        if (selectedOnly && !lwAttachment->item(i)->isSelected())
            continue;
        if (!OpenOrSaveAttachment(i, action))
            return false;
    }
    return true;
}

bool TfmEmailContent::SaveSelected()
{
    return eachAttachment(true, aaSave);
}

// One question covers the whole selection; a runnable file still brings up its own warning
// afterwards.
bool TfmEmailContent::OpenSelected()
{
    if (MessageDlgEx(msg(u"Open selected attaches?"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) != mrYes)
        return false;
    return eachAttachment(true, aaOpen);
}

bool TfmEmailContent::SaveAll()
{
    return eachAttachment(false, aaSave);
}

bool TfmEmailContent::OpenAll()
{
    if (MessageDlgEx(msg(u"Open all attaches?"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) != mrYes)
        return false;
    return eachAttachment(false, aaOpen);
}

void TfmEmailContent::deleteSelectedAttachments()
{
    if (readOnly())
        return;
    // Deleting an item takes it out of the list widget. The loop runs over a separate list of
    // pointers, so the removals do not disturb it.
    for (QListWidgetItem *item : lwAttachment->selectedItems())
        delete item;
    lwAttachment->doItemsLayout();
    if (AttachmentCount() == 0)
        HideAttachments();
    UpdateEditMenu();
}

// Builds the block printed above the body. A stored message supplies its own fields; with id 0 the
// owner window's current entries are used, and without an owner there is no header. If the stored
// row is gone, the labels are printed with empty values.
QString TfmEmailContent::PrintHeader() const
{
    QString from, to, date, subject;
    if (ShownMessageId != 0) {
        const auto rows = db().query(
            u"SELECT messagedate, RTRIM(LTRIM(xr_mailmessage.sendername || '  ' || "
            u"xr_mailmessage.senderaddress)) "
            u"As FullStyle, Recipients, messagesubject FROM xr_mailmessage WHERE xr_mailmessage.id = :message_id"_s,
            {{u"message_id"_s, ShownMessageId}});
        if (!rows.rows.empty()) {
            from = rows.value(0, u"FullStyle"_s).toString();
            to = rows.value(0, u"Recipients"_s).toString();
            const QDateTime when = rows.value(0, u"messagedate"_s).toDateTime();
            date = QLocale().toString(when.date(), QLocale::ShortFormat) + u' ' +
                   when.time().toString(u"HH:mm:ss"_s);
            subject = rows.value(0, u"messagesubject"_s).toString();
        }
    } else if (OwnerWindow) {
        // The Account box's text, a blank and the account's address; nothing without an account.
        from = (OwnerWindow->AccountText() + u' ' + OwnerWindow->AccountAddress()).trimmed();
        const QString toText = OwnerWindow->To(), copy = OwnerWindow->Copy();
        // Joins the recipients with a semicolon only when both are filled: "A" and "B" give "A;B",
        // while one alone stands without a separator.
        to = !toText.isEmpty() && !copy.isEmpty() ? toText + u';' + copy : toText.isEmpty() ? copy : toText;
        const QDateTime now = QDateTime::currentDateTime();
        date =
            QLocale().toString(now.date(), QLocale::ShortFormat) + u' ' + now.time().toString(u"HH:mm:ss"_s);
        subject = OwnerWindow->Subject();
    } else {
        return {};
    }
    // The fields are the mail's own text, never markup.
    return u"<STRONG> От:&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; </STRONG>"_s + from.toHtmlEscaped() +
           u"</br><STRONG> Кому:&nbsp;&nbsp;&nbsp;&nbsp; </STRONG>"_s + to.toHtmlEscaped() +
           u"</br><STRONG> Дата:&nbsp;&nbsp;&nbsp;&nbsp; </STRONG>"_s + date.toHtmlEscaped() +
           u"</br><STRONG> Тема:&nbsp;&nbsp;&nbsp;&nbsp; </STRONG>"_s + subject.toHtmlEscaped() +
           u"</br></br><HR id=undefined SIZE=3></br>"_s;
}

// The resources have to be shared before setHtml, so that the pictures in the body can be found
// when the document is loaded.
void TfmEmailContent::PrintTo(QPrinter &printer)
{
    PrintArea->UseResourcesOf(*HTML);
    PrintArea->setHtml(PrintHeader() + BodyHtml());
    PrintArea->print(&printer);
}

// Prints nothing when the dialog is cancelled or no hook is set.
void TfmEmailContent::Print()
{
    QPrinter printer;
    if (AskPrinter && AskPrinter(printer))
        PrintTo(printer);
}

// Runs the command on the HTML editor and refreshes the menus at once, since a cut, paste or undo
// can change which commands apply.
void TfmEmailContent::editorCommand(int command)
{
    ExecEditorCommand(HTML, TEditorCommand(command), {}, true);
    UpdateEditMenu();
}

// Sets the enabled state of the menu entries from the editor, the read-only state and the list. It
// is called after most changes here and whenever a menu opens, so it should stay cheap and free of
// side effects.
void TfmEmailContent::UpdateEditMenu()
{
    // These are command names for the editor and are not translated; "SelectAll" differs from the
    // caption key "Select all".
    const std::pair<QAction *, const char16_t *> commands[] = {
        {miCut, u"Cut"},       {miCopy, u"Copy"},           {miPaste, u"Paste"},
        {miDelete, u"Delete"}, {miSelectAll, u"SelectAll"}, {miUndo, u"Undo"},
        {miRedo, u"Redo"}};
    for (const auto &[action, name] : commands) {
        // Starts out invalid, which toBool reads as false, so a command the query leaves
        // unanswered is disabled.
        QVariant enabled;
        QueryEditorCommand(HTML, QString::fromUtf16(name), TCommandValueType::Boolean, enabled, true);
        action->setEnabled(enabled.toBool());
    }
    // The conversions change only what is shown, so they are offered where nothing is stored.
    miToKoi8->setEnabled(readOnly());
    miToWin1251->setEnabled(readOnly());
    const bool current = lwAttachment->currentItem() != nullptr;
    miSaveAttach->setEnabled(current);
    miOpenAttach->setEnabled(current);
    miSaveAll->setEnabled(AttachmentCount() > 0);
    miOpenAll->setEnabled(AttachmentCount() > 0);
    // The formatting toolbar belongs to the owner window and matters only while the text can be
    // edited.
    if (!readOnly() && OwnerWindow)
        OwnerWindow->UpdateFormatToolbar();
}

// Does nothing in an editable frame, so converted text cannot end up in a message being written.
// The source page keeps the unconverted text.
void TfmEmailContent::ConvertCharset(int kind)
{
    if (!readOnly())
        return;
    HTML->setHtml(ConvertShownText(HTML->toHtml(), kind));
}

bool TfmEmailContent::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the attachment list is taken over completely. The key is consumed even in a
    // read-only frame, where deleteSelectedAttachments returns without removing anything.
    if (watched == lwAttachment && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        morvane::runGuarded([this] { deleteSelectedAttachments(); });
        return true;
    }
    // The release is when the caret or selection has settled. The event is only observed and goes
    // on to its normal handling.
    if ((watched == HTML || watched == HTML->viewport()) &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease))
        UpdateEditMenu();
    return QWidget::eventFilter(watched, event);
}

// Creates the frame inside the panel, which owns it as its parent and deletes it. With a null
// panel the frame has no parent, and the caller has to look after it.
IMessageContentFrame *MakeEmailContentFrame(QWidget *panel)
{
    auto *frame = new TfmEmailContent(panel);
    if (panel) {
        QLayout *layout = panel->layout();
        // A layout the panel already has is reused, because a widget can hold only one; a new one
        // is made without margins so the frame fills the panel.
        if (!layout) {
            layout = new QVBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(frame);
    }
    frame->show();
    return frame;
}
