/*
 * Lets the user write a mail template. Name, description, subject and private mark are bound to
 * the edited row, while body, pictures and attachments stay in the form until they are saved.
 * BeginEdit opens a session and loads the body, and pageChanged carries the text between the
 * message page and the HTML source page. On saving, TemplateContent has to run before SaveParts,
 * because it collects the pictures SaveParts stores; EndEdit comes last, as it clears them. The
 * allowed picture paths, filled by BeginEdit and InsertPicture, decide which local images
 * StorePictures keeps.
 */
#include "EmailTemplateEdit.h"

#include "DBEditors.h"
#include "DataSet.h"
#include "EmailDataModule.h"
#include "Error.h"
#include "Field.h"
#include "FileIcons.h"
#include "HtmlEditor.h"
#include "LocalizedDialogs.h"
#include "MailRoutines.h"
#include "MailTemplateContent.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <set>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

// Full path of the attachment's file; SaveParts reads the content from there.
constexpr int kPathRole = Qt::UserRole;
// Id of the stored part row, or 0 for a file chosen in this session. CheckNewAttachments tests
// only items with 0, and AddAttachment picks its way of finding the size by it.
constexpr int kStoredIdRole = Qt::UserRole + 1;

// The local file an image source names, empty for anything else (a web address, a stored mark).
QString localPictureFile(const QString &source)
{
    if (source.startsWith(u"file:"_s, Qt::CaseInsensitive)) {
        const QString path = QUrl(source).toLocalFile();
        return path.isEmpty() ? source.mid(7) : path;
    }
    // An absolute path without a scheme is taken as it stands. A relative name falls through to
    // the empty result, and StorePictures then leaves its tag untouched.
    if (source.startsWith(u'/'))
        return source;
    return {};
}

// Turns the escapes of an HTML attribute back into plain characters, so that the value can be
// compared with real file paths.
QString decodedAttribute(QString value)
{
    // The ampersand has to come last. The text &amp;lt; stands for the literal &lt; and comes out
    // so; with &amp; replaced first it would become &lt; early and then wrongly turn into a bare
    // less-than sign.
    return value.replace(u"&quot;"_s, u"\""_s)
        .replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&amp;"_s, u"&"_s);
}

// "name.png", "name[2].png", ... : the first not taken yet.
QString freeName(const QString &fileName, const std::set<QString> &taken)
{
    // Names are compared in lower case, so A.png and a.png count as the same. The caller has to
    // put lower-case names into taken, otherwise a clash goes unnoticed.
    if (!taken.contains(fileName.toLower()))
        return fileName;
    const QFileInfo info(fileName);
    // The suffix keeps its dot and is only the part after the last one: for a.tar.gz it is .gz,
    // which leaves a.tar as the base and gives a.tar[2].gz. A name without a suffix gets the
    // number at its end.
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString base = info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - suffix.size());
    // Counting starts at 2 because the bare name stands for the first. The loop ends, since taken
    // is finite and each round tries a new name.
    for (int n = 2;; ++n) {
        const QString candidate = base + u'[' + QString::number(n) + u']' + suffix;
        if (!taken.contains(candidate.toLower()))
            return candidate;
    }
}

// A small picture of a tool strip command: a letter or a few strokes.
QIcon glyph(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(40, 40, 40), 1.5));
    draw(painter);
    // Painting is finished before the pixmap goes into the icon, so the icon gets the complete
    // picture.
    painter.end();
    return QIcon(pixmap);
}

// Draws the letter in the very style its command sets, such as a bold B; the size is in pixels so
// that it fits the 16-pixel square whatever the screen resolution.
QIcon letterGlyph(const QString &letter, bool bold, bool italic, bool underline)
{
    return glyph([&](QPainter &painter) {
        QFont font = painter.font();
        font.setPixelSize(14);
        font.setBold(bold);
        font.setItalic(italic);
        font.setUnderline(underline);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    });
}

// Four lines set left, centred or right.
QIcon justifyGlyph(Qt::Alignment align)
{
    return glyph([align](QPainter &painter) {
        for (int i = 0; i < 4; ++i) {
            // Long and short lines alternate, as it is the short ones that show the side. With
            // width 8 the left end is at 1 for left, (16 - 8) / 2 = 4 for centred and 15 - 8 = 7
            // for right.
            const int width = i % 2 ? 8 : 14;
            const int left = align & Qt::AlignHCenter ? (16 - width) / 2
                             : align & Qt::AlignRight ? 15 - width
                                                      : 1;
            painter.drawLine(left, 3 + i * 3, left + width, 3 + i * 3);
        }
    });
}

// Three rows at heights 3, 8 and 13, each a stroke with a number before it for an ordered list or
// a dot for an unordered one.
QIcon listGlyph(bool ordered)
{
    return glyph([ordered](QPainter &painter) {
        QFont font = painter.font();
        font.setPixelSize(6);
        painter.setFont(font);
        for (int i = 0; i < 3; ++i) {
            const int y = 3 + i * 5;
            if (ordered)
                painter.drawText(QRect(0, y - 3, 5, 6), Qt::AlignCenter, QString::number(i + 1));
            else
                painter.drawEllipse(QPointF(2.5, y), 1, 1);
            painter.drawLine(7, y, 15, y);
        }
    });
}

// Reads the whole file for storing in the database. A file that cannot be opened throws, because
// an empty result would look the same as a file that really is empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw morvane::Error(msgFormat(u"msgTemplateFileUnreadable"_s, path));
    return file.readAll();
}

} // namespace

// Builds all the controls in code and connects them. Buttons appear on the strip in the order in
// which they are created here, and captions stay empty until Retranslate at the end.
TfrmEmailTemplateEdit::TfrmEmailTemplateEdit(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmEmailTemplateEdit"_s);
    setSizeGripEnabled(true);

    m_nameLabel = new QLabel(pnlControls);
    m_descriptionLabel = new QLabel(pnlControls);
    m_subjectLabel = new QLabel(pnlControls);
    eName = BoundEditor<TDBTextEdit>("eName", "Name");
    eDescription = BoundEditor<TDBMemo>("eDescription", "Description");
    eDescription->setMaximumHeight(54);
    eSubject = BoundEditor<TDBTextEdit>("eSubject", "Subject");
    ePrivateTemplate = BoundEditor<TDBCheckBox>("ePrivateTemplate", "IsPrivate");
    m_nameLabel->setBuddy(eName);
    m_descriptionLabel->setBuddy(eDescription);
    m_subjectLabel->setBuddy(eSubject);

    tbEditor = new QToolBar(pnlControls);
    tbEditor->setObjectName(u"tbEditor"_s);
    tbEditor->setIconSize(QSize(16, 16));
    tbEditor->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Adds a command to the strip without text or icon; both are set later. Checkable ones show
    // the state of the text at the cursor, which UpdateToolbar keeps current.
    auto action = [this](const char *name, bool checkable = false) {
        QAction *a = tbEditor->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    actPicture = action("actPicture");
    btnFontColor = new QToolButton(tbEditor);
    btnFontColor->setObjectName(u"btnFontColor"_s);
    btnFontColor->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tbEditor->addWidget(btnFontColor);
    actBold = action("actBold", true);
    actItalic = action("actItalic", true);
    actUnderline = action("actUnderline", true);
    tbEditor->addSeparator();
    actJustifyLeft = action("actJustifyLeft", true);
    actJustifyCenter = action("actJustifyCenter", true);
    actJustifyRight = action("actJustifyRight", true);
    // A QActionGroup is exclusive by default, so checking one alignment unchecks the other two.
    auto *justify = new QActionGroup(this);
    for (QAction *a : {actJustifyLeft, actJustifyCenter, actJustifyRight})
        justify->addAction(a);
    tbEditor->addSeparator();
    actOrder = action("actOrder", true);
    actUnorder = action("actUnorder", true);
    // One of the two or neither.
    auto *lists = new QActionGroup(this);
    lists->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    lists->addAction(actOrder);
    lists->addAction(actUnorder);
    actLine = action("actLine");
    tbEditor->addSeparator();
    actBold->setIcon(letterGlyph(u"B"_s, true, false, false));
    actItalic->setIcon(letterGlyph(u"I"_s, false, true, false));
    actUnderline->setIcon(letterGlyph(u"U"_s, false, false, true));
    actJustifyLeft->setIcon(justifyGlyph(Qt::AlignLeft));
    actJustifyCenter->setIcon(justifyGlyph(Qt::AlignHCenter));
    actJustifyRight->setIcon(justifyGlyph(Qt::AlignRight));
    actOrder->setIcon(listGlyph(true));
    actUnorder->setIcon(listGlyph(false));
    actLine->setIcon(glyph([](QPainter &painter) { painter.drawLine(1, 8, 15, 8); }));
    actPicture->setIcon(glyph([](QPainter &painter) {
        painter.drawRect(1, 3, 14, 10);
        painter.drawLine(2, 12, 6, 7);
        painter.drawLine(6, 7, 9, 10);
        painter.drawLine(9, 10, 11, 8);
        painter.drawLine(11, 8, 14, 12);
    }));
    // The formatting commands show their pictures only; the others also their names.
    for (QAction *a : {actBold, actItalic, actUnderline, actJustifyLeft, actJustifyCenter, actJustifyRight,
                       actOrder, actUnorder, actLine})
        if (auto *button = qobject_cast<QToolButton *>(tbEditor->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    pmMacros = new QMenu(this);
    pmMacros->setObjectName(u"pmMacros"_s);
    btnMacros = new QToolButton(tbEditor);
    btnMacros->setObjectName(u"btnMacros"_s);
    btnMacros->setMenu(pmMacros);
    btnMacros->setPopupMode(QToolButton::InstantPopup);
    tbEditor->addWidget(btnMacros);
    actAttach = action("actAttach");
    actLink = action("actLink");
    for (QAction *a : {actAttach, actLink})
        if (auto *button = qobject_cast<QToolButton *>(tbEditor->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cbFont = new QComboBox(tbEditor);
    cbFont->setObjectName(u"cbFont"_s);
    cbFont->addItems(QFontDatabase::families());
    cbFont->setMaximumWidth(160);
    tbEditor->addWidget(cbFont);
    cbFontSize = new QComboBox(tbEditor);
    cbFontSize->setObjectName(u"cbFontSize"_s);
    for (int size = 1; size <= 7; ++size)
        cbFontSize->addItem(QString::number(size));
    tbEditor->addWidget(cbFontSize);

    pcBody = new QTabWidget(pnlControls);
    pcBody->setObjectName(u"pcBody"_s);
    tsMessage = new QWidget(pcBody);
    tsSource = new QWidget(pcBody);
    pcBody->addTab(tsMessage, QString());
    pcBody->addTab(tsSource, QString());
    sptAttachments = new QSplitter(Qt::Horizontal, tsMessage);
    eMessage = new THtmlEditor(sptAttachments);
    eMessage->setObjectName(u"eMessage"_s);
    lvAttachments = new QListWidget(sptAttachments);
    lvAttachments->setObjectName(u"lvAttachments"_s);
    lvAttachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Lets eventFilter see the keys pressed in the list, which is how Delete removes attachments.
    lvAttachments->installEventFilter(this);
    sptAttachments->addWidget(eMessage);
    sptAttachments->addWidget(lvAttachments);
    sptAttachments->setStretchFactor(0, 3);
    sptAttachments->setStretchFactor(1, 1);
    sptAttachments->setSizes({540, 180});
    (new QVBoxLayout(tsMessage))->addWidget(sptAttachments);
    eSource = new QPlainTextEdit(tsSource);
    eSource->setObjectName(u"eSource"_s);
    eSource->setContextMenuPolicy(Qt::CustomContextMenu);
    (new QVBoxLayout(tsSource))->addWidget(eSource);

    pmEdit = new QMenu(this);
    pmEdit->setObjectName(u"pmEdit"_s);
    // The command travels as an int and is turned back into a TEditorCommand in runEditCommand, so
    // all items of this menu share one handler.
    auto menuItem = [this](const char *name, int command) {
        QAction *a = pmEdit->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, command] { runEditCommand(command); });
        return a;
    };
    miCut = menuItem("miCut", int(TEditorCommand::Cut));
    miCopy = menuItem("miCopy", int(TEditorCommand::Copy));
    miPaste = menuItem("miPaste", int(TEditorCommand::Paste));
    miDelete = menuItem("miDelete", int(TEditorCommand::Delete));
    miSelectAll = menuItem("miSelectAll", int(TEditorCommand::SelectAll));
    pmEdit->addSeparator();
    miUndo = menuItem("miUndo", int(TEditorCommand::Undo));
    miRedo = menuItem("miRedo", int(TEditorCommand::Redo));
    pmEdit->addSeparator();
    pmEditMacros = pmEdit->addMenu(QString());
    pmEditMacros->setObjectName(u"pmEditMacros"_s);
    // What Paste, Undo and the others may do can change without the cursor moving, for instance
    // when the clipboard changes, so the items are enabled anew each time the menu opens.
    connect(pmEdit, &QMenu::aboutToShow, this, &TfrmEmailTemplateEdit::UpdateToolbar);

    // One item per macro of the data module's table, in both menus.
    if (dmEmail)
        for (int i = 0; i < int(dmEmail->Macros.size()); ++i)
            for (QMenu *menu : {pmMacros, pmEditMacros}) {
                const auto &m = dmEmail->Macros[std::size_t(i)];
                QAction *item = menu->addAction(u"%1 (%2)"_s.arg(m.Caption, m.Macro));
                // The item remembers the macro's index, not its text; InsertMacro looks it up at
                // the click and ignores an index outside the table. Without the data module both
                // menus stay empty.
                connect(item, &QAction::triggered, this, [this, i] { InsertMacro(i); });
            }

    auto *grid = new QGridLayout(pnlControls);
    grid->addWidget(m_nameLabel, 0, 0);
    grid->addWidget(eName, 0, 1);
    grid->addWidget(ePrivateTemplate, 0, 2);
    grid->addWidget(m_descriptionLabel, 1, 0, Qt::AlignTop);
    grid->addWidget(eDescription, 1, 1, 1, 2);
    grid->addWidget(m_subjectLabel, 2, 0);
    grid->addWidget(eSubject, 2, 1, 1, 2);
    grid->addWidget(tbEditor, 3, 0, 1, 3);
    grid->addWidget(pcBody, 4, 0, 1, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);

    eMessage->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(eMessage, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmEdit->popup(eMessage->viewport()->mapToGlobal(pos)); });
    // The source page offers just the macros on a right click, because the commands of pmEdit work
    // on eMessage, not on the source text.
    connect(eSource, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmMacros->popup(eSource->viewport()->mapToGlobal(pos)); });
    connect(eMessage, &QTextEdit::cursorPositionChanged, this, &TfrmEmailTemplateEdit::UpdateToolbar);
    connect(eMessage, &QTextEdit::selectionChanged, this, &TfrmEmailTemplateEdit::UpdateToolbar);
    // Connected only after both pages are filled: adding the first tab to a QTabWidget already
    // emits currentChanged, and pageChanged would then use eSource before it exists.
    connect(pcBody, &QTabWidget::currentChanged, this, &TfrmEmailTemplateEdit::pageChanged);

    // Ties a button to a command on the message text. The strip is refreshed afterwards, since a
    // click toggles a checkable button by itself while the text may have ended up in another
    // state.
    auto command = [this](QAction *a, TEditorCommand c) {
        connect(a, &QAction::triggered, this, [this, c] {
            morvane::runGuarded([&] { ExecEditorCommand(eMessage, c, {}, true); });
            UpdateToolbar();
        });
    };
    command(actLine, TEditorCommand::Line);
    command(actLink, TEditorCommand::Link);
    command(actJustifyLeft, TEditorCommand::JustifyLeft);
    command(actJustifyCenter, TEditorCommand::JustifyCenter);
    command(actJustifyRight, TEditorCommand::JustifyRight);
    command(actOrder, TEditorCommand::OrderedList);
    command(actUnorder, TEditorCommand::UnorderedList);
    connect(actPicture, &QAction::triggered, this, &TfrmEmailTemplateEdit::InsertPicture);
    // These three pass the button's new checked state on as the value, so the text follows the
    // button. The name is captured as name = name because a structured binding cannot be captured
    // directly before C++20.
    for (auto [a, name] : {std::pair{actBold, u"Bold"_s}, std::pair{actItalic, u"Italic"_s},
                           std::pair{actUnderline, u"Underline"_s}})
        connect(a, &QAction::triggered, this, [this, name = name](bool on) {
            if (!m_syncing)
                SetEditorCommandValue(eMessage, name, on);
        });
    // textActivated fires only on a choice by the user. When UpdateToolbar sets the boxes from the
    // text, nothing is written back into the document.
    connect(cbFont, &QComboBox::textActivated, this,
            [this](const QString &font) { SetEditorCommandValue(eMessage, u"FontName"_s, font); });
    connect(cbFontSize, &QComboBox::textActivated, this,
            [this](const QString &size) { SetEditorCommandValue(eMessage, u"FontSize"_s, size); });
    connect(btnFontColor, &QToolButton::clicked, this, &TfrmEmailTemplateEdit::ChooseFontColor);
    connect(actAttach, &QAction::triggered, this, &TfrmEmailTemplateEdit::Attach);

    // A cancelled file dialog returns an empty list, so Attach adds nothing.
    AskAttachFiles = [this] { return QFileDialog::getOpenFileNames(this, msg(u"Attach"_s)); };
    // A cancelled colour dialog returns an invalid colour, which is passed on as no value;
    // ChooseFontColor then keeps the colour it has.
    AskColor = [this](const QColor &current) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(current, this);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };

    lvAttachments->hide();
    paintColorGlyph();
    FocusControl = eName;
    resize(760, 560);
    Retranslate();
}

TfrmEmailTemplateEdit::~TfrmEmailTemplateEdit() = default;

void TfrmEmailTemplateEdit::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    // Without pcBody the constructor has not built the controls yet, and the texts below would go
    // to null pointers. The constructor calls this method itself once everything exists.
    if (!pcBody)
        return;
    m_nameLabel->setText(msg(u"eName:"_s));
    m_descriptionLabel->setText(msg(u"eDescription:"_s));
    m_subjectLabel->setText(msg(u"Subject:"_s));
    ePrivateTemplate->setText(msg(u"ePrivateTemplate"_s));
    pcBody->setTabText(0, msg(u"eMessage"_s));
    pcBody->setTabText(1, msg(u"eSource"_s));
    actPicture->setText(msg(u"Picture"_s));
    btnFontColor->setText(msg(u"Font color"_s));
    btnFontColor->setToolTip(btnFontColor->text());
    actBold->setText(msg(u"Bold"_s));
    actItalic->setText(msg(u"Italic"_s));
    actUnderline->setText(msg(u"Underline"_s));
    actJustifyLeft->setText(msg(u"Justify left"_s));
    actJustifyCenter->setText(msg(u"Justify center"_s));
    actJustifyRight->setText(msg(u"Justify right"_s));
    actOrder->setText(msg(u"Order"_s));
    actUnorder->setText(msg(u"Unorder"_s));
    actLine->setText(msg(u"Line"_s));
    btnMacros->setText(msg(u"Macroses"_s));
    actAttach->setText(msg(u"Attach"_s));
    actLink->setText(msg(u"Link"_s));
    actLink->setToolTip(msg(u"Insert hyperlink"_s));
    cbFont->setToolTip(msg(u"Font"_s));
    cbFontSize->setToolTip(msg(u"Font size"_s));
    miCut->setText(msg(u"Cut"_s));
    miCopy->setText(msg(u"Copy"_s));
    miPaste->setText(msg(u"Paste"_s));
    miDelete->setText(msg(u"Delete"_s));
    miSelectAll->setText(msg(u"Select all"_s));
    miUndo->setText(msg(u"Undo"_s));
    miRedo->setText(msg(u"Redo"_s));
    pmEditMacros->setTitle(msg(u"Macroses"_s));
}

// Starts a session with the body of the given template, which need not be the row being edited: a
// copy takes its body from another one. An id of 0 or less has no folder to take pictures from.
void TfrmEmailTemplateEdit::BeginEdit(qint64 sourceTemplateId)
{
    m_session = true;
    m_pictures.clear();
    QStringList pictures;
    const QString document = LoadTemplateDocument(sourceTemplateId, &pictures);
    // Besides what is inserted now, pictures come only from the template's own folder.
    eMessage->SetResourceFolders(
        sourceTemplateId > 0 ? QStringList{dmEmail->TemplateFilesFolder(sourceTemplateId)} : QStringList{});
    // Pictures the body already shows are allowed from the start, otherwise StorePictures would
    // drop them at the next save. Paths are made absolute here as in InsertPicture and
    // StorePictures, because they are compared as exact strings.
    m_allowedPictures.clear();
    for (const QString &picture : std::as_const(pictures))
        m_allowedPictures << QFileInfo(picture).absoluteFilePath();
    // Comes after SetResourceFolders, so that the editor knows the folder by the time the document
    // asks for its pictures.
    LoadDocument(document);
}

// Closes the session and forgets its pictures. Anything still needed from m_pictures has to be
// stored by SaveParts before this.
void TfrmEmailTemplateEdit::EndEdit()
{
    m_session = false;
    m_allowedPictures.clear();
    m_pictures.clear();
}

// Compares the data set object itself, not the id of a row: true while a session is open and the
// dialog is bound to this very list.
bool TfrmEmailTemplateEdit::EditsRow(const DataSet &list) const
{
    return m_session && dsMainEdit->dataSet() == &list;
}

// Puts a document into the message page and brings the strip in line with it at once, without
// relying on the editor to signal a cursor move.
void TfrmEmailTemplateEdit::LoadDocument(const QString &html)
{
    eMessage->setHtml(html);
    UpdateToolbar();
}

// Sets who may change the private mark and fills the attachment list from the database. The list
// is cleared first, so nothing from an earlier showing remains.
void TfrmEmailTemplateEdit::FormShow()
{
    TfrmEditTemplate::FormShow();
    pcBody->setCurrentWidget(tsMessage);
    DataSet *ds = dsMainEdit->dataSet();
    const bool editing = ds && (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert);
    // Only administrators keep public templates.
    ePrivateTemplate->DataBinding().setLocked(!CurrentUserIsAdmin);
    // For other users the mark is written straight into the field, as their check box is locked.
    // This happens only in the Edit or Insert state, so merely showing a row does not change it.
    if (!CurrentUserIsAdmin && editing)
        ds->field(u"IsPrivate"_s).setValue(1);
    ePrivateTemplate->setEnabled(CurrentUserIsAdmin && editing);

    lvAttachments->clear();
    const morvane::db::Field *id = ds ? ds->findField(u"id"_s) : nullptr;
    // A row without an id has no stored parts yet, and its list starts empty.
    if (id && !id->isNull() && dmEmail) {
        const qint64 templateId = id->asLargeInt();
        const QString folder = dmEmail->TemplateFilesFolder(templateId);
        // Only parts with IsInner = 0 are attachments; those with 1 are pictures of the body,
        // which SaveParts marks that way and which the message itself shows.
        const auto rows = ds->connection()->query(
            u"select id, FileName from xr_MailMessageTemplatePart where Template_id = :Template_id and "
            u"IsInner = 0 ORDER BY id"_s,
            {{u"Template_id"_s, templateId}});
        for (std::size_t i = 0; i < rows.rows.size(); ++i)
            AddAttachment(folder + QFileInfo(rows.value(i, u"FileName"_s).toString()).fileName(),
                          rows.value(i, u"id"_s).toLongLong());
    }
    // Needed for a template without attachments too: AddAttachment is never called then, and the
    // list could stay visible from the last showing.
    layoutAttachments();
}

// When a new attachment is missing, the inherited handling of OK does not run, and the user can
// remove the file from the list or put it back.
void TfrmEmailTemplateEdit::btnOKClick()
{
    if (!CheckNewAttachments())
        return;
    TfrmEditTemplate::btnOKClick();
}

// Stops at the first newly chosen file that no longer exists and names it in a message.
// Attachments already stored are passed over, and an empty list is accepted.
bool TfrmEmailTemplateEdit::CheckNewAttachments()
{
    for (int i = 0; i < lvAttachments->count(); ++i) {
        const QListWidgetItem *item = lvAttachments->item(i);
        if (item->data(kStoredIdRole).toLongLong() != 0)
            continue;
        const QString path = item->data(kPathRole).toString();
        if (!QFileInfo(path).isFile()) {
            MessageDlgEx(msgFormat(u"File '%s' not exists."_s, path), mtWarning, {mbOK}, 0, mbOK);
            return false;
        }
    }
    return true;
}

void TfrmEmailTemplateEdit::AddAttachment(const QString &path, qint64 storedId)
{
    // A stored part is measured by its id through the data module, a new file on disk. A negative
    // size is shown as 0.
    const qint64 size =
        storedId > 0 && dmEmail ? dmEmail->GetPartFileSize(storedId, true) : GetFileSizeBytes(path);
    auto *item = new QListWidgetItem(
        u"%1 (%2)"_s.arg(QFileInfo(path).fileName(), FormatThousands(std::max<qint64>(size, 0))),
        lvAttachments);
    item->setData(kPathRole, path);
    item->setData(kStoredIdRole, storedId);
    item->setIcon(QIcon(GetFileIcon(path, true)));
    layoutAttachments();
}

void TfrmEmailTemplateEdit::RemoveSelectedAttachments()
{
    // Deleting a QListWidgetItem also takes it out of its list, and selectedItems returns a
    // separate list, so the loop is not disturbed. Files on disk stay; a stored part is left out
    // when SaveParts writes the parts again.
    qDeleteAll(lvAttachments->selectedItems());
    layoutAttachments();
}

// Hides the list while it is empty, which gives the whole width of the splitter to the message.
void TfrmEmailTemplateEdit::layoutAttachments()
{
    lvAttachments->setVisible(lvAttachments->count() > 0);
}

void TfrmEmailTemplateEdit::Attach()
{
    if (!AskAttachFiles)
        return;
    // Folders and vanished files are skipped. The rest are added with id 0, which marks them as
    // new for CheckNewAttachments.
    for (const QString &file : AskAttachFiles())
        if (QFileInfo(file).isFile())
            AddAttachment(QFileInfo(file).absoluteFilePath(), 0);
}

void TfrmEmailTemplateEdit::InsertPicture()
{
    QVariant used;
    bool inserted = false;
    morvane::runGuarded(
        [&] { inserted = ExecEditorCommand(eMessage, TEditorCommand::Picture, {}, true, &used); });
    // The command reports through used which file it took. Its path has to be allowed here, or
    // StorePictures would cut the picture out of the body when saving.
    if (inserted && !used.toString().isEmpty())
        m_allowedPictures << QFileInfo(used.toString()).absoluteFilePath();
    UpdateToolbar();
}

void TfrmEmailTemplateEdit::InsertMacro(int index)
{
    if (!dmEmail || index < 0 || index >= int(dmEmail->Macros.size()))
        return;
    const QString text = dmEmail->Macros[std::size_t(index)].InsertText;
    // The source page takes the macro as plain text at its cursor, and the message page is left
    // alone; it gets the text when the user changes pages or saves.
    if (pcBody->currentWidget() == tsSource) {
        eSource->insertPlainText(text);
        return;
    }
    // On the message page the macro goes in by way of the clipboard, so the editor treats it like
    // any pasted text. The clipboard holds the macro afterwards.
    QApplication::clipboard()->setText(text);
    eMessage->paste();
    UpdateToolbar();
}

// The dialog opens on m_fontColor, which is both the last colour picked and, through
// UpdateToolbar, the colour of the text at the cursor.
void TfrmEmailTemplateEdit::ChooseFontColor()
{
    if (AskColor)
        if (const std::optional<QColor> chosen = AskColor(m_fontColor)) {
            m_fontColor = *chosen;
            paintColorGlyph();
        }
    SetEditorCommandValue(eMessage, u"ForeColor"_s, m_fontColor.name());
}

void TfrmEmailTemplateEdit::paintColorGlyph()
{
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, u"A"_s);
    // Both corners belong to the QRect, so the bar under the letter covers columns 1 to 15 and
    // rows 12 to 15.
    painter.fillRect(QRect(QPoint(1, 12), QPoint(15, 15)), m_fontColor);
    painter.end();
    btnFontColor->setIcon(QIcon(glyph));
}

void TfrmEmailTemplateEdit::runEditCommand(int command)
{
    morvane::runGuarded([&] { ExecEditorCommand(eMessage, TEditorCommand(command), {}, true); });
    UpdateToolbar();
}

// Reads the format at the cursor and shows it on the strip and in the edit menu. It runs on every
// cursor or selection change in the message and after the commands.
void TfrmEmailTemplateEdit::UpdateToolbar()
{
    if (!eMessage)
        return;
    // While this is set, the handlers of bold, italic and underline do not write to the text, so
    // showing a state cannot change the document.
    m_syncing = true;
    QVariant value;
    QueryEditorCommand(eMessage, u"FontName"_s, TCommandValueType::String, value, false);
    // A text in the document's own font names none.
    const int font = value.toString().isEmpty() ? -1 : cbFont->findText(value.toString());
    cbFont->setCurrentIndex(font);
    QueryEditorCommand(eMessage, u"FontSize"_s, TCommandValueType::Integer, value, false);
    cbFontSize->setCurrentText(value.toInt() > 0 ? value.toString() : QString());
    QueryEditorCommand(eMessage, u"ForeColor"_s, TCommandValueType::String, value, false);
    // An empty or unreadable colour is not valid and leaves the last one in place. The icon is
    // painted again only when the colour really differs, as this runs at every cursor move.
    if (QColor color = QColor::fromString(value.toString()); color.isValid() && color != m_fontColor) {
        m_fontColor = color;
        paintColorGlyph();
    }
    for (auto [a, name] : {std::pair{actBold, u"Bold"_s}, std::pair{actItalic, u"Italic"_s},
                           std::pair{actUnderline, u"Underline"_s}}) {
        QueryEditorCommand(eMessage, name, TCommandValueType::Boolean, value, false);
        a->setChecked(value.toBool());
    }
    const Qt::Alignment align = eMessage->alignment();
    actJustifyCenter->setChecked(align & Qt::AlignHCenter);
    actJustifyRight->setChecked(align & Qt::AlignRight);
    // Left is shown whenever the text is neither centred nor set right, so one of the three is
    // checked for justified text as well.
    actJustifyLeft->setChecked(!(align & (Qt::AlignHCenter | Qt::AlignRight)));
    const QTextList *list = eMessage->textCursor().currentList();
    const auto style = list ? list->format().style() : QTextListFormat::ListStyleUndefined;
    actOrder->setChecked(style == QTextListFormat::ListDecimal);
    // Any list that is not decimal counts as unordered. Outside a list there is no style, and both
    // buttons are off.
    actUnorder->setChecked(list && style != QTextListFormat::ListDecimal);
    for (auto [item, name] :
         {std::pair{miCut, u"Cut"_s}, std::pair{miCopy, u"Copy"_s}, std::pair{miPaste, u"Paste"_s},
          std::pair{miDelete, u"Delete"_s}, std::pair{miSelectAll, u"SelectAll"_s},
          std::pair{miUndo, u"Undo"_s}, std::pair{miRedo, u"Redo"_s}}) {
        QueryEditorCommand(eMessage, name, TCommandValueType::Boolean, value, true);
        item->setEnabled(value.toBool());
    }
    m_syncing = false;
}

// Carries the text to the page just opened: the message is rebuilt from the source, or the source
// is written from the message. Blank source is replaced by the empty template document.
void TfrmEmailTemplateEdit::pageChanged(int index)
{
    if (pcBody->widget(index) == tsMessage) {
        const QString source = eSource->toPlainText();
        LoadDocument(IsNotBlank(source) ? source : kEmptyTemplateDocument);
    } else {
        eSource->setPlainText(eMessage->toHtml());
    }
}

bool TfrmEmailTemplateEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lvAttachments && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        RemoveSelectedAttachments();
        // True ends the handling here, so the list itself does not get the Delete key.
        return true;
    }
    return TfrmEditTemplate::eventFilter(watched, event);
}

// Rewrites the local images of a body to the temporary path macro plus a file name, and lists the
// files to store under those names. Web addresses and marks already stored stay as they are; local
// files that are missing or not allowed lose their tag.
QString TfrmEmailTemplateEdit::StorePictures(const QString &html, const QStringList &allowed,
                                             std::vector<TStoredPicture> &pictures)
{
    static const QRegularExpression image(u"<img\\b[^>]*>"_s, QRegularExpression::CaseInsensitiveOption);
    // A value in double quotes lands in group 1, one in single quotes in group 2.
    static const QRegularExpression source(u"\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    pictures.clear();
    std::set<QString> taken;
    QString result;
    // Everything before this position in html is dealt with. A tag that is left alone does not
    // move it, so its text is copied together with whatever follows.
    qsizetype copied = 0;
    for (auto it = image.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch tag = it.next();
        const QRegularExpressionMatch src = source.match(tag.captured());
        if (!src.hasMatch())
            continue;
        // An empty value leaves group 1 without length and selects group 2, which is empty too; no
        // local file results and the tag is kept.
        const int group = src.capturedLength(1) > 0 ? 1 : 2;
        const QString file = localPictureFile(decodedAttribute(src.captured(group)));
        if (file.isEmpty())
            continue;
        result += html.mid(copied, tag.capturedStart() - copied);
        // Moved past the tag before the check below, so a refused picture vanishes while the text
        // around it stays.
        copied = tag.capturedEnd();
        const QString path = QFileInfo(file).absoluteFilePath();
        if (!allowed.contains(path) || !QFileInfo(path).isFile())
            continue; // a picture from anywhere else is not taken into the template
        // A picture used several times is stored once, and all its tags name the same file.
        // Different files with equal names are told apart: /a/x.png becomes x.png and /b/x.png
        // becomes x[2].png.
        auto known = std::find_if(pictures.begin(), pictures.end(),
                                  [&](const TStoredPicture &p) { return p.path == path; });
        if (known == pictures.end()) {
            const QString name = freeName(QFileInfo(path).fileName(), taken);
            taken.insert(name.toLower());
            pictures.push_back({path, name});
            // push_back may move the elements and make known invalid, so it is set again to the
            // entry just added.
            known = std::prev(pictures.end());
        }
        QString rewritten = tag.captured();
        // The positions count from the start of the tag, because source was matched against the
        // tag's own text. Only the value between the quotes changes; width, height and other
        // attributes survive.
        rewritten.replace(src.capturedStart(group), src.capturedLength(group), kTempPathMacro + known->name);
        result += rewritten;
    }
    result += html.mid(copied);
    return result;
}

// Gives the body to be saved and fills m_pictures on the way. SaveParts depends on this list, so
// the body has to be taken first.
QString TfrmEmailTemplateEdit::TemplateContent()
{
    // The source page's text is what the user sees last.
    if (pcBody->currentWidget() == tsSource) {
        const QString source = eSource->toPlainText();
        eMessage->setHtml(IsNotBlank(source) ? source : kEmptyTemplateDocument);
    }
    return StorePictures(eMessage->toHtml(), m_allowedPictures, m_pictures);
}

// Writes all parts of the template anew: the old ones are reset, then the pictures and the listed
// attachments are added. An attachment removed from the list is therefore simply not written
// again.
void TfrmEmailTemplateEdit::SaveParts(qint64 templateId)
{
    if (!dmEmail)
        return;
    dmEmail->ResetTemplateParts(templateId);
    DataSet &parts = *dmEmail->cdMailTemplatePart;
    auto store = [&](const QString &path, const QString &name, int inner) {
        if (!QFileInfo(path).isFile())
            return; // gone since it was chosen
        parts.append();
        parts.field(u"Template_id"_s).setValue(templateId);
        parts.field(u"IsInner"_s).setValue(inner);
        parts.field(u"FileName"_s).setValue(name);
        parts.field(u"FileContent"_s).setValue(readFile(path));
        parts.post();
    };
    // The names come from StorePictures and have to stay unchanged, as the body refers to the
    // pictures by them.
    for (const TStoredPicture &picture : m_pictures)
        store(picture.path, picture.name, 1);
    for (int i = 0; i < lvAttachments->count(); ++i) {
        const QString path = lvAttachments->item(i)->data(kPathRole).toString();
        store(path, QFileInfo(path).fileName(), 0);
    }
}
