/*
 * Runs the window in which a mail message is written, read and answered. The constructor builds
 * bars and fields once; showEvent then unlocks or locks them by Editable(), which asks the HTML
 * editor inside m_viewer. Commands travel from a toolbar action to that editor, and
 * UpdateFormatToolbar brings the editor's state back, with UpdatingFormat keeping the two from
 * answering each other. Toolbar layout and window placement are read on show and written on hide.
 * An accepted close emits WindowClosed, which also ends the event loop of a modal ShowWindow.
 */
#include "EmailMessageEdit.h"

#include "AdminDataModule.h"
#include "ConnectionDataModule.h"
#include "EmailDataModule.h"
#include "HtmlEditor.h"
#include "LocalizedDialogs.h"
#include "MailWindowRoutines.h"
#include "ModalResult.h"
#include "RegistryRoutines.h"
#include "ServiceRoutines.h"
#include "StorageLib.h"
#include "Translator.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;
using morvane::i18n::translatedText;

namespace {

const QString kPlacementName = u"EmailMessageEditForm"_s;
const QString kBarsKey = ProgramRegistryKey + u"\\EmailForm\\BarManager27-5"_s;
const QString kBarsValue = u"State"_s;
const QColor kReadOnlyColor(0xE4, 0xE4, 0xE4);
constexpr int kAddressRows = 15;

// Loaded by ChangePage when the source page is blank, so an emptied message still has its font and
// paragraphs without margins.
const QString kEmptyDocument =
    u"<HTML><STYLE>body {font-family:Arial;font-size: 10pt;color: black;background-color: #FFFFFF} P "
    u"{margin-top: 0;margin-bottom: 0;}</STYLE><BODY></BODY></HTML>"_s;

// Draws a letter over a bar 14 pixels wide and 4 high in the given colour. An invalid colour gives
// a black bar, which buildBars relies on for the button's first icon.
QIcon colorIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, 16, 12), Qt::AlignCenter, u"A"_s);
    painter.fillRect(QRect(1, 12, 14, 4), color.isValid() ? color : QColor(Qt::black));
    return QIcon(pixmap);
}

// Small drawn icons, so the format buttons stay narrow without an icon theme.
QPixmap blankPixmap()
{
    QPixmap pixmap(16, 16);
    // A new pixmap's pixels are undefined until it is filled, so this has to precede any drawing.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon letterIcon(const QString &letter, bool bold, bool italic, bool underline)
{
    QPixmap pixmap = blankPixmap();
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

// Draws five lines, 14 and 9 pixels wide in turn, at heights 2, 5, 8, 11 and 14. The long ones
// start at 1 for every alignment; the short ones show the difference, starting at 1 for left, (16
// - 9) / 2 = 3 for centre and 15 - 9 = 6 for right.
QIcon alignIcon(Qt::Alignment align)
{
    QPixmap pixmap = blankPixmap();
    QPainter painter(&pixmap);
    for (int line = 0; line < 5; ++line) {
        const int width = line % 2 ? 9 : 14;
        const int left = align & Qt::AlignHCenter ? (16 - width) / 2
                         : align & Qt::AlignRight ? 15 - width
                                                  : 1;
        painter.fillRect(QRect(left, 2 + line * 3, width, 1), Qt::black);
    }
    return QIcon(pixmap);
}

// Draws three entries at heights 2, 7 and 12, each a line with a digit or a small square before
// it. The digit's box starts two pixels higher so that the number centres on its line.
QIcon listIcon(bool ordered)
{
    QPixmap pixmap = blankPixmap();
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(6);
    painter.setFont(font);
    for (int item = 0; item < 3; ++item) {
        const int y = 2 + item * 5;
        if (ordered)
            painter.drawText(QRect(0, y - 2, 5, 6), Qt::AlignCenter, QString::number(item + 1));
        else
            painter.fillRect(QRect(1, y, 2, 2), Qt::black);
        painter.fillRect(QRect(6, y, 9, 1), Qt::black);
    }
    return QIcon(pixmap);
}

// High priority is a red exclamation mark, low priority a blue downward arrow.
QIcon priorityIcon(bool high)
{
    QPixmap pixmap = blankPixmap();
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(14);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(high ? QColor(Qt::red) : QColor(Qt::blue));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, high ? u"!"_s : QString(QChar(0x2193)));
    return QIcon(pixmap);
}

} // namespace

// One object for the whole program, built at the first call. It is returned by reference, so what
// one caller sets on it every later caller sees.
TMessageEditHost &MessageEditHost()
{
    static TMessageEditHost host;
    return host;
}

TfrmEmailMessageEdit::TfrmEmailMessageEdit(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(u"frmEmailMessageEdit"_s);
    // Its own top-level window, so it stays usable beside the main window.
    setWindowFlag(Qt::Window);
    // The window frees itself once closed, so code that opened it without modality must not keep a
    // plain pointer. ShowWindow switches this off for a modal run.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(ScreenFittedSize(*this, QSize(1100, 700)));
    // Bars and fields come first, because retranslate and UpdateCaption write to widgets of both.
    buildBars();
    buildFields();
    retranslate();
    // With this as the context object, the connection ends together with the window.
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { retranslate(); });
    // Esc closes from any field, the body too.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Window scope makes the shortcut work whichever child has the focus.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { close(); });
    UpdateCaption();
}

TfrmEmailMessageEdit::~TfrmEmailMessageEdit()
{
    ForgetMessageEditor(this);
}

void TfrmEmailMessageEdit::buildBars()
{
    // Adds an action with no text and lets translatedText supply it from the key. Toggle actions
    // are checkable, so their triggered signal carries the new state.
    const auto action = [this](QToolBar *bar, const QString &key, const QString &name, bool toggle = false) {
        auto *a = bar->addAction(QString());
        a->setObjectName(name);
        a->setCheckable(toggle);
        translatedText(a, key);
        return a;
    };
    barGeneral = addToolBar(QString());
    // saveState and restoreState recognise a toolbar by its object name. Renaming one loses its
    // place in layouts already stored.
    barGeneral->setObjectName(u"barGeneral"_s);
    actSend = action(barGeneral, u"MailEditSend"_s, u"actSend"_s);
    actClose = action(barGeneral, u"MailEditClose"_s, u"actClose"_s);
    barGeneral->addSeparator();
    actSave = action(barGeneral, u"MailEditSave"_s, u"actSave"_s);
    actPrint = action(barGeneral, u"MailEditPrint"_s, u"actPrint"_s);
    barGeneral->addSeparator();
    actHighPriority = action(barGeneral, u"MailEditHighPriority"_s, u"actHighPriority"_s, true);
    actLowPriority = action(barGeneral, u"MailEditLowPriority"_s, u"actLowPriority"_s, true);
    barGeneral->addSeparator();
    actAttach = action(barGeneral, u"MailEditAttachFiles"_s, u"actAttach"_s);
    barGeneral->addSeparator();
    actReply = action(barGeneral, u"MailEditReply"_s, u"actReply"_s);
    actReplyAll = action(barGeneral, u"MailEditReplyAll"_s, u"actReplyAll"_s);
    actForward = action(barGeneral, u"MailEditForward"_s, u"actForward"_s);
    barGeneral->addSeparator();
    barGeneral->addWidget(translatedText(new QLabel(barGeneral), u"MailEditAccount"_s));
    cbAccount = new QComboBox(barGeneral);
    cbAccount->setObjectName(u"cbAccount"_s);
    cbAccount->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    barGeneral->addWidget(cbAccount);

    const QStyle *s = style();
    actSend->setIcon(s->standardIcon(QStyle::SP_ArrowRight));
    actClose->setIcon(s->standardIcon(QStyle::SP_DialogCloseButton));
    actSave->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
    actAttach->setIcon(s->standardIcon(QStyle::SP_FileIcon));
    barGeneral->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    addToolBarBreak();
    barStandard = addToolBar(QString());
    barStandard->setObjectName(u"barStandard"_s);
    actCut = action(barStandard, u"MailEditCut"_s, u"actCut"_s);
    actCopy = action(barStandard, u"MailEditCopy"_s, u"actCopy"_s);
    actPaste = action(barStandard, u"MailEditPaste"_s, u"actPaste"_s);
    barStandard->addSeparator();
    actUndo = action(barStandard, u"MailEditUndo"_s, u"actUndo"_s);
    actRedo = action(barStandard, u"MailEditRedo"_s, u"actRedo"_s);
    barStandard->addSeparator();
    actPicture = action(barStandard, u"MailEditPicture"_s, u"actPicture"_s);
    actLine = action(barStandard, u"MailEditLine"_s, u"actLine"_s);
    actLink = action(barStandard, u"MailEditLink"_s, u"actLink"_s);

    addToolBarBreak();
    barFormatting = addToolBar(QString());
    barFormatting->setObjectName(u"barFormatting"_s);
    cbFont = new QComboBox(barFormatting);
    cbFont->setObjectName(u"cbFont"_s);
    // Editable, so the box can also show a font that is not among the installed families.
    cbFont->setEditable(true);
    cbFont->setInsertPolicy(QComboBox::NoInsert);
    cbFont->setMinimumContentsLength(14);
    barFormatting->addWidget(cbFont);
    cbFontSize = new QComboBox(barFormatting);
    cbFontSize->setObjectName(u"cbFontSize"_s);
    // Sizes 1 to 7, as in HTML's font element. UpdateFormatToolbar finds an entry by its text, so
    // the items have to stay plain numbers.
    for (int size = 1; size <= 7; ++size)
        cbFontSize->addItem(QString::number(size));
    barFormatting->addWidget(cbFontSize);
    btnFontColor = new QToolButton(barFormatting);
    btnFontColor->setObjectName(u"btnFontColor"_s);
    btnFontColor->setIcon(colorIcon(QColor()));
    // A click opens the colour menu at once; the button has no action of its own.
    btnFontColor->setPopupMode(QToolButton::InstantPopup);
    auto *colors = new QMenu(btnFontColor);
    translatedText(colors->addAction(QString()), u"MailEditAutoColor"_s)->setData(QColor(Qt::black));
    for (const auto color : {Qt::black, Qt::darkRed, Qt::darkGreen, Qt::darkYellow, Qt::darkBlue,
                             Qt::darkMagenta, Qt::darkCyan, Qt::gray, Qt::lightGray, Qt::red, Qt::green,
                             Qt::yellow, Qt::blue, Qt::magenta, Qt::cyan, Qt::white})
        colors->addAction(colorIcon(color), QColor(color).name())->setData(QColor(color));
    // Carries no colour in its data, unlike the other entries, so the menu's handler recognises it
    // by pointer.
    QAction *custom = translatedText(colors->addAction(QString()), u"MailEditCustomColor"_s);
    btnFontColor->setMenu(colors);
    barFormatting->addWidget(btnFontColor);
    barFormatting->addSeparator();
    actBold = action(barFormatting, u"MailEditBold"_s, u"actBold"_s, true);
    actItalic = action(barFormatting, u"MailEditItalic"_s, u"actItalic"_s, true);
    actUnderline = action(barFormatting, u"MailEditUnderline"_s, u"actUnderline"_s, true);
    barFormatting->addSeparator();
    actJustifyLeft = action(barFormatting, u"MailEditJustifyLeft"_s, u"actJustifyLeft"_s, true);
    actJustifyCenter = action(barFormatting, u"MailEditJustifyCenter"_s, u"actJustifyCenter"_s, true);
    actJustifyRight = action(barFormatting, u"MailEditJustifyRight"_s, u"actJustifyRight"_s, true);
    barFormatting->addSeparator();
    actOrder = action(barFormatting, u"MailEditOrder"_s, u"actOrder"_s, true);
    actUnorder = action(barFormatting, u"MailEditUnorder"_s, u"actUnorder"_s, true);
    actBold->setIcon(letterIcon(u"B"_s, true, false, false));
    actItalic->setIcon(letterIcon(u"I"_s, false, true, false));
    actUnderline->setIcon(letterIcon(u"U"_s, false, false, true));
    actJustifyLeft->setIcon(alignIcon(Qt::AlignLeft));
    actJustifyCenter->setIcon(alignIcon(Qt::AlignHCenter));
    actJustifyRight->setIcon(alignIcon(Qt::AlignRight));
    actOrder->setIcon(listIcon(true));
    actUnorder->setIcon(listIcon(false));
    barFormatting->setToolButtonStyle(Qt::ToolButtonIconOnly);
    actHighPriority->setIcon(priorityIcon(true));
    actLowPriority->setIcon(priorityIcon(false));
    // Narrows these four to their icons. It has to follow the bar's own setToolButtonStyle, which
    // would set the buttons back to text beside icon.
    for (QAction *a : {actHighPriority, actLowPriority, actClose, actSave})
        if (auto *button = qobject_cast<QToolButton *>(barGeneral->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);

    connect(actSend, &QAction::triggered, this, [this] { Send(); });
    connect(actClose, &QAction::triggered, this, [this] { close(); });
    connect(actSave, &QAction::triggered, this, [this] {
        if (m_viewer)
            ExecEditorCommand(m_viewer->HtmlEditor(), TEditorCommand::Save, {}, true);
    });
    connect(actPrint, &QAction::triggered, this, [this] {
        if (m_viewer)
            m_viewer->Print();
    });
    // At most one of the two priorities is down.
    connect(actHighPriority, &QAction::triggered, this, [this](bool on) {
        // setChecked does not emit triggered, so releasing the other button does not start its
        // handler. Clicking a button that is down releases it and leaves neither priority set.
        if (on)
            actLowPriority->setChecked(false);
        UpdatePriorityStrip();
    });
    connect(actLowPriority, &QAction::triggered, this, [this](bool on) {
        if (on)
            actHighPriority->setChecked(false);
        UpdatePriorityStrip();
    });
    connect(actAttach, &QAction::triggered, this, [this] { AttachFiles(); });
    connect(actReply, &QAction::triggered, this, [this] { answer(emReply); });
    connect(actReplyAll, &QAction::triggered, this, [this] { answer(emReplyAll); });
    connect(actForward, &QAction::triggered, this, [this] { answer(emForward); });
    // Serves the user's choice. FillAccounts blocks this signal while it refills the box and calls
    // selectAccount itself.
    connect(cbAccount, &QComboBox::currentIndexChanged, this, [this](int index) { selectAccount(index); });

    const std::pair<QAction *, TEditorCommand> commands[] = {
        {actCut, TEditorCommand::Cut},           {actCopy, TEditorCommand::Copy},
        {actPaste, TEditorCommand::Paste},       {actUndo, TEditorCommand::Undo},
        {actRedo, TEditorCommand::Redo},         {actPicture, TEditorCommand::Picture},
        {actLine, TEditorCommand::Line},         {actLink, TEditorCommand::Link},
        {actOrder, TEditorCommand::OrderedList}, {actUnorder, TEditorCommand::UnorderedList},
    };
    for (const auto &[a, command] : commands) {
        // Copy and Link leave the format toolbar as it is; after the other commands it is read
        // again from the editor.
        const bool sync = a != actCopy && a != actLink;
        // The command is captured by value, because the array is gone by the time the button is
        // clicked.
        connect(a, &QAction::triggered, this, [this, command, sync] { runCommand(command, sync); });
    }
    // The alignments are one command each; the toggles then show where the paragraph stands.
    const std::pair<QAction *, TEditorCommand> alignments[] = {
        {actJustifyLeft, TEditorCommand::JustifyLeft},
        {actJustifyCenter, TEditorCommand::JustifyCenter},
        {actJustifyRight, TEditorCommand::JustifyRight}};
    for (const auto &[a, command] : alignments)
        connect(a, &QAction::triggered, this, [this, command] { runCommand(command, true); });
    const std::pair<QAction *, QString> styles[] = {
        {actBold, u"Bold"_s}, {actItalic, u"Italic"_s}, {actUnderline, u"Underline"_s}};
    // The button's new state is passed as a value, so the style is set on or off and not merely
    // flipped.
    for (const auto &[a, name] : styles)
        connect(a, &QAction::triggered, this, [this, name](bool on) {
            if (m_viewer)
                SetEditorCommandValue(m_viewer->HtmlEditor(), name, on);
        });
    connect(cbFont, &QComboBox::textActivated, this, [this](const QString &text) {
        // The flag keeps a font shown by UpdateFormatToolbar from being sent back to the editor as
        // if the user had chosen it.
        if (m_viewer && !UpdatingFormat)
            SetEditorCommandValue(m_viewer->HtmlEditor(), u"FontName"_s, text);
    });
    connect(cbFontSize, &QComboBox::textActivated, this, [this](const QString &text) {
        if (m_viewer && !UpdatingFormat)
            SetEditorCommandValue(m_viewer->HtmlEditor(), u"FontSize"_s, text);
    });
    connect(colors, &QMenu::triggered, this, [this, custom](QAction *chosen) {
        if (chosen == custom) {
            const QColor color = QColorDialog::getColor(Qt::black, this);
            // A cancelled colour dialog returns an invalid colour, and the text keeps the one it
            // has.
            if (color.isValid())
                setFontColor(color);
        } else {
            setFontColor(chosen->data().value<QColor>());
        }
    });
}

void TfrmEmailMessageEdit::buildFields()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *grid = new QGridLayout;
    // Builds one address row and stores its button and box in the members passed by reference, so
    // the same code makes To, Copy and Bcc.
    const auto field = [&](int row, QPushButton *&button, QComboBox *&edit, const QString &name,
                           const QString &key) {
        button = translatedText(new QPushButton(central), key);
        button->setObjectName(u"btn"_s + name);
        edit = new QComboBox(central);
        edit->setObjectName(u"edt"_s + name);
        edit->setEditable(true);
        edit->setInsertPolicy(QComboBox::NoInsert);
        edit->setMaxVisibleItems(kAddressRows);
        edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(button, row, 0);
        grid->addWidget(edit, row, 1);
        // The captured edit is a copy of the pointer, made after it was assigned, so the click
        // reaches this row's box although the parameter itself is gone.
        connect(button, &QPushButton::clicked, this, [this, edit] { PickRecipients(edit); });
    };
    field(0, btnTo, edtTo, u"To"_s, u"MailEditTo"_s);
    field(1, btnCopy, edtCopy, u"Copy"_s, u"MailEditCopyTo"_s);
    field(2, btnBcc, edtBcc, u"Bcc"_s, u"MailEditBcc"_s);
    grid->addWidget(translatedText(new QLabel(central), u"MailEditSubject"_s), 3, 0, Qt::AlignRight);
    edtSubject = new QLineEdit(central);
    edtSubject->setObjectName(u"edtSubject"_s);
    grid->addWidget(edtSubject, 3, 1);
    layout->addLayout(grid);
    // Keeps the window title in step while the subject is typed, and also when SetSubject fills
    // it.
    connect(edtSubject, &QLineEdit::textChanged, this, [this] { UpdateCaption(); });

    lblPriority = new QLabel(central);
    lblPriority->setObjectName(u"lblPriority"_s);
    lblPriority->setAutoFillBackground(true);
    lblPriority->setStyleSheet(
        u"QLabel { background-color: #FFFFE1; border: 1px solid #A0A0A0; padding: 3px; }"_s);
    lblPriority->hide();
    layout->addWidget(lblPriority);

    pcMessage = new QTabBar(central);
    pcMessage->setObjectName(u"pcMessage"_s);
    // Tab 0 is the message and tab 1 its source; ChangePage and retranslate depend on this order.
    // The texts are filled in by retranslate.
    pcMessage->addTab(QString());
    pcMessage->addTab(QString());
    layout->addWidget(pcMessage);
    // Connected after the tabs were added, because adding the first tab already changes the
    // current index and would call ChangePage during construction.
    connect(pcMessage, &QTabBar::currentChanged, this, [this](int index) { ChangePage(index); });

    m_panel = new QWidget(central);
    m_panel->setObjectName(u"pnlMessage"_s);
    auto *panelLayout = new QVBoxLayout(m_panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the panel all height that the fields, strip and tabs leave over.
    layout->addWidget(m_panel, 1);
    setCentralWidget(central);
}

// Sets the texts that were not given a key through translatedText. The priority strip and the
// caption depend on the window's state, so they are worked out again instead of being set from one
// key.
void TfrmEmailMessageEdit::retranslate()
{
    barGeneral->setWindowTitle(msg(u"MailEditGeneral"_s));
    barStandard->setWindowTitle(msg(u"MailEditStandard"_s));
    barFormatting->setWindowTitle(msg(u"MailEditFormatting"_s));
    cbFont->setToolTip(msg(u"MailEditFont"_s));
    cbFontSize->setToolTip(msg(u"MailEditFontSize"_s));
    btnFontColor->setToolTip(msg(u"MailEditFontColor"_s));
    pcMessage->setTabText(0, msg(u"MailEditPageMessage"_s));
    pcMessage->setTabText(1, msg(u"MailEditPageSource"_s));
    UpdatePriorityStrip();
    UpdateCaption();
}

// ---- IMessageEditorWindow ----

QString TfrmEmailMessageEdit::To() const
{
    return edtTo->currentText();
}

QString TfrmEmailMessageEdit::Copy() const
{
    return edtCopy->currentText();
}

QString TfrmEmailMessageEdit::BlindCopy() const
{
    return edtBcc->currentText();
}

void TfrmEmailMessageEdit::SetTo(const QString &text)
{
    edtTo->setEditText(text);
}

void TfrmEmailMessageEdit::SetCopy(const QString &text)
{
    edtCopy->setEditText(text);
}

void TfrmEmailMessageEdit::SetBlindCopy(const QString &text)
{
    edtBcc->setEditText(text);
}

void TfrmEmailMessageEdit::SetSubject(const QString &text)
{
    edtSubject->setText(text);
}

QString TfrmEmailMessageEdit::Subject() const
{
    return edtSubject->text();
}

QString TfrmEmailMessageEdit::AccountText() const
{
    return cbAccount->currentText();
}

// 1 is high and 5 is low; any other value, such as 3, releases both buttons. setChecked does not
// emit triggered, so the strip has to be updated here.
void TfrmEmailMessageEdit::SetPriority(int priority)
{
    actHighPriority->setChecked(priority == 1);
    actLowPriority->setChecked(priority == 5);
    UpdatePriorityStrip();
}

// Without modality this returns as soon as the window is up. A modal run blocks in a loop of its
// own until the window has closed, and the caller then still owns the object.
void TfrmEmailMessageEdit::ShowWindow(bool modal)
{
    if (!modal) {
        show();
        raise();
        activateWindow();
        return;
    }
    // The caller frees a window it ran modally.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // closeEvent emits this only for an accepted close, so a refused one keeps the loop running.
    connect(this, &TfrmEmailMessageEdit::WindowClosed, &loop, &QEventLoop::quit);
    // Ends the loop as well when the window is destroyed without having been closed; otherwise the
    // call would never return.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

// ---- Showing and the controls ----

bool TfrmEmailMessageEdit::Editable() const
{
    // Without a viewer or an editor the window counts as read-only, so the controls stay locked
    // until there is something to edit.
    THtmlEditor *editor = m_viewer ? m_viewer->HtmlEditor() : nullptr;
    return editor && !editor->BrowseMode();
}

void TfrmEmailMessageEdit::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A spontaneous event comes from the window system, for example when a minimised window is
    // restored. Going on would move the caret and focus and load the stored layout over the
    // present one.
    if (event->spontaneous())
        return;
    // Switches whole toolbars on or off. UpdateFormatToolbar has to come later, because it narrows
    // Cut, Copy, Paste, Undo and Redo to what the editor allows at the moment.
    UpdateControls();
    if (Editable()) {
        FillAddresses();
        UpdateFormatToolbar();
        // The toolbar follows the caret, also when it moves by the editor's own keys.
        THtmlEditor *editor = m_viewer->HtmlEditor();
        // Remembers which editor is already connected, so showing the window again does not
        // connect it twice and update the toolbar twice per move.
        if (m_followedEditor != editor) {
            m_followedEditor = editor;
            connect(editor, &QTextEdit::cursorPositionChanged, this, [this] { UpdateFormatToolbar(); });
            connect(editor, &QTextEdit::selectionChanged, this, [this] { UpdateFormatToolbar(); });
        }
    }
    UpdatePriorityStrip();
    if (THtmlEditor *editor = m_viewer ? m_viewer->HtmlEditor() : nullptr) {
        editor->setFocus();
        // textCursor returns a copy, so the moved cursor has to be handed back to take effect.
        QTextCursor cursor = editor->textCursor();
        cursor.movePosition(QTextCursor::Start);
        editor->setTextCursor(cursor);
    }
    // A message being written starts in the recipient field, overriding the focus given to the
    // body just above; one that is only read keeps it in the body.
    if (edtTo->isVisible() && edtTo->isEnabled() && Editable())
        edtTo->setFocus();
    UpdateCaption();
    try {
        // The bars exist and have their names by now, which restoreState needs. Without a stored
        // value they keep the layout buildBars gave them, and a registry failure is only logged so
        // that the window still opens.
        TOpenRegistryKey key(ProgramRegistry(), kBarsKey);
        if (key->valueExists(kBarsValue))
            restoreState(key->readBinary(kBarsValue));
    } catch (const std::exception &e) {
        qWarning("The message window's toolbars keep their layout: %s", e.what());
    }
    GetStorage()->LoadFormPlacement(this, kPlacementName);
}

void TfrmEmailMessageEdit::hideEvent(QHideEvent *event)
{
    // The counterpart of showEvent: minimising is spontaneous and stores nothing, while closing or
    // hiding the window does.
    if (!event->spontaneous()) {
        GetStorage()->SaveFormPlacement(this, kPlacementName);
        try {
            TOpenRegistryKey key(ProgramRegistry(), kBarsKey);
            key->writeBinary(kBarsValue, saveState());
        } catch (const std::exception &e) {
            // A layout that cannot be written is only logged, so it does not get in the way of
            // closing.
            qWarning("The message window's toolbar layout is not kept: %s", e.what());
        }
    }
    QMainWindow::hideEvent(event);
}

void TfrmEmailMessageEdit::UpdateControls()
{
    const bool editable = Editable();
    for (QAction *a : {actSend, actHighPriority, actLowPriority, actAttach})
        a->setEnabled(editable);
    cbAccount->setEnabled(editable);
    // The bars' action lists include those addWidget made for the font boxes and the colour
    // button, so these are switched along with the rest.
    for (QToolBar *bar : {barStandard, barFormatting})
        for (QAction *a : bar->actions())
            a->setEnabled(editable);
    for (QPushButton *button : {btnTo, btnCopy, btnBcc})
        button->setEnabled(editable);
    for (QComboBox *edit : {edtTo, edtCopy, edtBcc}) {
        // Read-only instead of disabled, so the addresses can still be selected and copied. The
        // grey base colour marks the state, and going back to editable restores the application's
        // own colour.
        edit->lineEdit()->setReadOnly(!editable);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base,
                         editable ? QApplication::palette().color(QPalette::Base) : kReadOnlyColor);
        edit->setPalette(palette);
    }
    edtSubject->setReadOnly(!editable);
    QPalette palette = edtSubject->palette();
    palette.setColor(QPalette::Base,
                     editable ? QApplication::palette().color(QPalette::Base) : kReadOnlyColor);
    edtSubject->setPalette(palette);
    for (QAction *a : {actSave, actPrint, actClose})
        a->setEnabled(true);
    // Answering needs an incoming message that is already stored, since answer passes its id to
    // the new editor. A draft or an outgoing message has these three switched off.
    const bool reply = m_state.StoredMessageId > 0 && m_state.MessageType == mtIncoming;
    for (QAction *a : {actReply, actReplyAll, actForward})
        a->setEnabled(reply);

    // clear also empties the edit line, so the text is kept and put back after the families are
    // loaded.
    const QString font = cbFont->currentText();
    cbFont->clear();
    cbFont->addItems(QFontDatabase::families());
    cbFont->setEditText(font);
    FillAccounts();
}

// Lists the accounts and chooses one: the preselected account if it is listed, else the first one
// marked as default, else none. With accounts 4, 7 and 9 and 7 as default, the index is 1; a
// PreselectAccountId of 9 makes it 2, and one of 12, which is not listed, leaves it at 1.
void TfrmEmailMessageEdit::FillAccounts()
{
    morvane::db::DataSet &accounts = *dmEmail->cdAccount;
    if (!accounts.isActive())
        dmEmail->OpenAccounts();
    // Clearing and filling the box changes its index, and each change would run selectAccount on a
    // half-filled list. The signal is therefore blocked, and selectAccount is called by hand at
    // the end.
    const QSignalBlocker block(cbAccount);
    cbAccount->clear();
    int selected = -1;
    for (int row = 0; row < accounts.recordCount(); ++row) {
        const auto value = [&](const QString &name) {
            return accounts.valueAt(row, accounts.field(name).index());
        };
        // The account id goes along as item data; findData below and selectAccount identify the
        // account by it and not by its position.
        cbAccount->addItem(
            u"%1 (%2)"_s.arg(value(u"sendername"_s).toString(), value(u"address"_s).toString()),
            value(u"id"_s));
        if (value(u"isdefault"_s).toInt() == 1 && selected < 0)
            selected = cbAccount->count() - 1;
    }
    if (m_state.PreselectAccountId > 0) {
        const int preselected = cbAccount->findData(m_state.PreselectAccountId);
        if (preselected >= 0)
            selected = preselected;
    }
    cbAccount->setCurrentIndex(selected);
    selectAccount(selected);
}

// Copies the chosen account's id, name and address into the window. The row is found by id, so the
// box need not match the dataset row for row. With no choice, only m_accountAddress is emptied.
void TfrmEmailMessageEdit::selectAccount(int index)
{
    morvane::db::DataSet &accounts = *dmEmail->cdAccount;
    const qint64 id = index >= 0 ? cbAccount->itemData(index).toLongLong() : 0;
    for (int row = 0; id > 0 && row < accounts.recordCount(); ++row) {
        if (accounts.valueAt(row, accounts.field(u"id"_s).index()).toLongLong() != id)
            continue;
        AccountId = id;
        SenderName = accounts.valueAt(row, accounts.field(u"sendername"_s).index()).toString();
        SenderAddress = accounts.valueAt(row, accounts.field(u"address"_s).index()).toString();
        m_accountAddress = SenderAddress;
        return;
    }
    if (index < 0)
        m_accountAddress.clear();
}

void TfrmEmailMessageEdit::FillAddresses()
{
    // Only the addresses of the contacts and companies the user may read.
    QString contacts, companies;
    morvane::db::Params params;
    // For an administrator the query runs without a rights clause and without the parameter.
    if (!CurrentUserIsAdmin) {
        contacts = u" and "_s + TdmAdmin::RightsClause(u"xr_Contact"_s, u"xr_admContactRight"_s);
        companies = u" and "_s + TdmAdmin::RightsClause(u"xr_Company"_s, u"xr_admCompanyRight"_s);
        params.insert(u"Contact_id"_s, CurrentUserId);
    }
    // Each contact has two address columns, so contacts are read twice and need their rights
    // clause in both parts. union drops repeats between the three parts: an address shared by a
    // contact and a company is offered once. Null and empty addresses are left out.
    const QString sql =
        u"select distinct EMailAddress1 as EMail from xr_Contact where (EMailAddress1 is not null) and "
        u"(EMailAddress1 <> '')"_s +
        contacts +
        u" union select distinct EMailAddress2 as EMail from xr_Contact where (EMailAddress2 is not null) "
        u"and (EMailAddress2 <> '')"_s +
        contacts +
        u" union select distinct EMailAddress as EMail from xr_Company where (EMailAddress is not null) and "
        u"(EMailAddress <> '')"_s +
        companies;
    QStringList addresses;
    const auto rows = dmConnection->ADOConnection().query(sql, params);
    for (std::size_t i = 0; i < rows.rows.size(); ++i)
        addresses << rows.value(i, u"EMail"_s).toString();
    for (QComboBox *edit : {edtTo, edtCopy, edtBcc}) {
        // Clearing the box also wipes what is typed in it. The recipients, possibly set before the
        // window was shown, are kept and put back.
        const QString text = edit->currentText();
        edit->clear();
        edit->addItems(addresses);
        edit->setEditText(text);
    }
}

void TfrmEmailMessageEdit::UpdatePriorityStrip()
{
    const bool high = actHighPriority->isChecked();
    lblPriority->setVisible(high || actLowPriority->isChecked());
    // With neither button down the low priority text is set too, but the strip is hidden then.
    lblPriority->setText(msg(high ? u"MailEditHighPriorityInfo"_s : u"MailEditLowPriorityInfo"_s));
}

void TfrmEmailMessageEdit::UpdateCaption()
{
    const QString subject = edtSubject->text();
    setWindowTitle(msg(u"MailEditMessage"_s) + u" - "_s +
                   (subject.isEmpty() ? msg(u"MailEditEmptySubject"_s) : subject));
}

// ---- Editing ----

void TfrmEmailMessageEdit::runCommand(TEditorCommand command, bool syncAfter)
{
    THtmlEditor *editor = m_viewer ? m_viewer->HtmlEditor() : nullptr;
    QVariant used;
    // used receives the value the command worked with, which for Picture is the file's path. Only
    // a picture that was really inserted is noted, by its absolute path, so different spellings of
    // one relative path do not count as separate files.
    if (ExecEditorCommand(editor, command, {}, true, &used) && command == TEditorCommand::Picture)
        m_insertedPictures.insert(QFileInfo(used.toString()).absoluteFilePath());
    if (syncAfter)
        UpdateFormatToolbar();
}

// Called for a colour the user picked. UpdateFormatToolbar sets the icon directly instead, so
// showing the colour at the caret does not recolour the text.
void TfrmEmailMessageEdit::setFontColor(const QColor &color)
{
    btnFontColor->setIcon(colorIcon(color));
    if (m_viewer && !UpdatingFormat)
        SetEditorCommandValue(m_viewer->HtmlEditor(), u"ForeColor"_s, color.name());
}

void TfrmEmailMessageEdit::UpdateFormatToolbar()
{
    THtmlEditor *editor = m_viewer ? m_viewer->HtmlEditor() : nullptr;
    if (!editor)
        return;
    // From here to the end of the method the font handlers and setFontColor send nothing to the
    // editor. Every way out below this line has to clear the flag, or the font controls would stop
    // working.
    UpdatingFormat = true;
    QVariant value;
    // Text without a font of its own shows in the editor's.
    if (QueryEditorCommand(editor, u"FontName"_s, TCommandValueType::String, value, false))
        cbFont->setEditText(value.toString().isEmpty() ? editor->document()->defaultFont().family()
                                                       : value.toString());
    // A size that is not in the list gives index -1, which leaves the box blank instead of showing
    // a wrong number.
    if (QueryEditorCommand(editor, u"FontSize"_s, TCommandValueType::Integer, value, false))
        cbFontSize->setCurrentIndex(cbFontSize->findText(QString::number(value.toInt())));
    if (QueryEditorCommand(editor, u"ForeColor"_s, TCommandValueType::String, value, false))
        btnFontColor->setIcon(colorIcon(QColor::fromString(value.toString())));
    const std::pair<QAction *, QString> toggles[] = {
        {actBold, u"Bold"_s},
        {actItalic, u"Italic"_s},
        {actUnderline, u"Underline"_s},
        {actJustifyLeft, u"JustifyLeft"_s},
        {actJustifyRight, u"JustifyRight"_s},
        {actJustifyCenter, u"JustifyCenter"_s},
        {actOrder, u"InsertOrderedList"_s},
        {actUnorder, u"InsertUnorderedList"_s},
    };
    // When a query fails the button keeps its last state. setChecked does not emit triggered, so
    // no command is run by this.
    for (const auto &[a, name] : toggles)
        if (QueryEditorCommand(editor, name, TCommandValueType::Boolean, value, false))
            a->setChecked(value.toBool());
    // Copy is looked up under Cut's name, so the two are switched together.
    const std::pair<QAction *, QString> enabled[] = {{actCut, u"Cut"_s},
                                                     {actCopy, u"Cut"_s},
                                                     {actPaste, u"Paste"_s},
                                                     {actUndo, u"Undo"_s},
                                                     {actRedo, u"Redo"_s}};
    for (const auto &[a, name] : enabled)
        if (QueryEditorCommand(editor, name, TCommandValueType::Boolean, value, true))
            a->setEnabled(value.toBool());
    UpdatingFormat = false;
}

// Carries the text across when the page changes. Going to the message page loads the source into
// the editor; going to the source page writes the editor's HTML there, so changes made on either
// side survive the switch.
void TfrmEmailMessageEdit::ChangePage(int index)
{
    // Choosing the page already shown must not convert again, as that would overwrite newer text
    // with the other page's older copy.
    if (!m_viewer || index == m_page)
        return;
    THtmlEditor *editor = m_viewer->HtmlEditor();
    if (editor) {
        if (index == 0) {
            const QString source = m_viewer->SourceText();
            editor->setHtml(source.trimmed().isEmpty() ? kEmptyDocument : source);
        } else {
            m_viewer->SetSourceText(editor->toHtml());
        }
    }
    m_page = index;
    m_viewer->ShowPage(index);
}

void TfrmEmailMessageEdit::AttachFiles()
{
    if (!m_viewer)
        return;
    const QStringList files = QFileDialog::getOpenFileNames(this, msg(u"MailEditAttachFiles"_s), QString(),
                                                            msg(u"MailEditAttachFilter"_s));
    // A cancelled dialog gives an empty list and nothing happens. Folders and files that have
    // vanished since are skipped, and the path is made absolute so that it does not depend on the
    // current directory.
    for (const QString &file : files)
        if (QFileInfo(file).isFile())
            m_viewer->AddAttachment(QFileInfo(file).absoluteFilePath(), 0);
}

// Opens a further editor for the stored message; this window stays open.
void TfrmEmailMessageEdit::answer(int mode)
{
    OpenMessageEditor(m_state.StoredMessageId, 0, false, mode, false);
}

// ---- Closing ----

void TfrmEmailMessageEdit::keyPressEvent(QKeyEvent *event)
{
    // Esc that no field took, while the window is not the active one for its shortcut.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TfrmEmailMessageEdit::closeEvent(QCloseEvent *event)
{
    // A refused close is ignored, which keeps the window open and WindowClosed silent.
    if (!closeRequested()) {
        event->ignore();
        return;
    }
    event->accept();
    QMainWindow::closeEvent(event);
    // Emitted last, once the close is certain. The object still exists at this point, because
    // WA_DeleteOnClose takes effect only after this handler has returned.
    emit WindowClosed();
}
