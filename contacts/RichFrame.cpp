/*
 * Edits the formatted Description of one record at a time in a single editor widget that is moved
 * between pages. ShowDescriptionTab stores the pending text of the former record, adopts the new
 * page, loads the row and only then allows saving; SaveDescriptionTab writes HTML back when the
 * text was modified, and also runs when the editor loses the focus. Tool bar and ruler change the
 * text through the editor, and UpdateToolbar copies the format at the cursor back into them, with
 * m_updating keeping that copy from counting as a command. Files are exchanged as RTF or plain
 * text.
 */
#include "RichFrame.h"

#include "Connection.h"
#include "ConnectionDataModule.h"
#include "LocalizedDialogs.h"
#include "RtfError.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "Translator.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using morvane::i18n::msg;
using namespace Qt::StringLiterals;

namespace {

// The tables whose rows carry a Description, as the sections name them.
const std::array<QString, 6> kTables{u"xr_company"_s, u"xr_contact"_s,        u"xr_task"_s,
                                     u"xr_sale"_s,    u"xr_MarketingEvent"_s, u"xr_product"_s};

const QString kFileFilter = u"Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt)"_s;

struct NamedColour
{
    unsigned value;       // 0x00BBGGRR
    const char16_t *name; // message key
};

const NamedColour kColours[] = {
    {0, u"Rich text: Black"},        {128, u"Rich text: Maroon"},       {32768, u"Rich text: Green"},
    {32896, u"Rich text: Olive"},    {8388608, u"Rich text: Navy"},     {8388736, u"Rich text: Purple"},
    {8421376, u"Rich text: Teal"},   {8421504, u"Rich text: Gray"},     {12632256, u"Rich text: Silver"},
    {255, u"Rich text: Red"},        {65280, u"Rich text: Lime"},       {65535, u"Rich text: Yellow"},
    {16711680, u"Rich text: Blue"},  {16711935, u"Rich text: Fuchsia"}, {16776960, u"Rich text: Aqua"},
    {16777215, u"Rich text: White"},
};

// Red is the lowest byte: 128 gives (128, 0, 0), maroon, and 8388608, which is 0x800000, gives (0,
// 0, 128), navy.
QColor fromBgr(unsigned value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace

// Resolves only data: URLs, the form InsertImage embeds pictures in, whatever the case of the
// scheme; for another scheme the document gets an empty variant from here.
QVariant TRichDocument::loadResource(int type, const QUrl &name)
{
    if (name.scheme().compare(u"data"_s, Qt::CaseInsensitive) == 0)
        return QTextDocument::loadResource(type, name);
    return {};
}

TRichEditor::TRichEditor(QWidget *parent) : QTextEdit(parent)
{
    setDocument(new TRichDocument(this));
    // Tab types a tab character; moving the focus would also store the description through
    // focusLost.
    setTabChangesFocus(false);
}

QVariant TRichEditor::loadResource(int type, const QUrl &name)
{
    if (name.scheme().compare(u"data"_s, Qt::CaseInsensitive) == 0)
        return QTextEdit::loadResource(type, name);
    return {};
}

void TRichEditor::resizeEvent(QResizeEvent *event)
{
    // The text keeps 6 pixels from the left and right edges, which the ruler's markers count on.
    setViewportMargins(6, 0, 6, 0);
    document()->setDocumentMargin(0);
    QTextEdit::resizeEvent(event);
}

// Accepts only http and https links with a host; a mailto: or file: link, or an http one without a
// host, returns false and goes nowhere. True means accepted, even when no OpenLink is set to
// follow it.
bool TRichEditor::ClickLink(const QString &href)
{
    const QUrl url(href);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty())
        return false;
    if (OpenLink)
        OpenLink(url);
    return true;
}

void TRichEditor::InsertImage(const QImage &image)
{
    // Embedded as a data: URL so that the picture travels with the text.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    QTextImageFormat format;
    format.setName(u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64()));
    format.setWidth(image.width());
    format.setHeight(image.height());
    textCursor().insertImage(format);
}

// QTextEdit's canPaste asks here, so this also makes the Paste button available for a picture on
// the clipboard.
bool TRichEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void TRichEditor::insertFromMimeData(const QMimeData *source)
{
    if (source->hasImage()) {
        InsertImage(qvariant_cast<QImage>(source->imageData()));
        return;
    }
    // Pasted HTML may point at files or the network: only its text and formats are kept.
    QTextEdit::insertFromMimeData(source);
}

// focusLost makes TfrmRich store the description. Opening a menu or switching to another window
// does not count; moving to another field of the same window by Tab or mouse does.
void TRichEditor::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    // A box of our own (a failed save) takes the focus too; saving again then would only repeat it.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        emit focusLost();
}

void TRichEditor::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QString href = anchorAt(event->position().toPoint());
        if (!href.isEmpty())
            ClickLink(href);
    }
}

TRichRuler::TRichRuler(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(22);
    // Without tracking, moves arrive only while a button is held, so mouseMoveEvent sees drags and
    // not mere hovering.
    setMouseTracking(false);
}

// Works out a marker's left edge from the block's margins, the counterpart of Drop. With width
// 400, left margin 40, first-line indent 20 and right margin 0 the edges are 62 for FirstLine, 42
// for Left and 386 for Right.
int TRichRuler::MarkerLeft(Marker marker, const QTextBlockFormat &format, int width)
{
    // The editor's text starts 6 pixels in; the markers' points sit 2 pixels right of their left edge
    // (4 pixels in, less the ruler's own 2).
    switch (marker) {
    case FirstLine:
        return int(format.leftMargin() + format.textIndent()) + 2;
    case Left:
        return int(format.leftMargin()) + 2;
    case Right:
        return width - int(format.rightMargin() + 8) - 6;
    }
    return 0;
}

// Turns a dropped marker back into margins. markerLeft + offset is where the marker's tip stands,
// and an offset of 4 undoes MarkerLeft exactly: Left at 42 gives 42 + 4 - 6 = 40, and Right at 386
// in width 400 gives 400 + 4 - 386 - 2 - 16 = 0. Positions beyond either edge are held at 0.
QTextBlockFormat TRichRuler::Drop(Marker marker, int markerLeft, int offset, int width,
                                  QTextBlockFormat format)
{
    // Taken before the margin changes, since the Left case needs the old start of the first line.
    const double first = format.leftMargin() + format.textIndent();
    const double at = std::max(0, markerLeft + offset - 6);
    switch (marker) {
    case FirstLine:
        // May be negative: with a left margin of 40 and the marker at 0 the indent is -40, so the
        // first line starts left of the others.
        format.setTextIndent(at - format.leftMargin());
        break;
    case Left:
        // The first line stays where it is.
        format.setLeftMargin(at);
        // With margin 40 and indent 20 the first line starts at 60; moving the margin to 24 makes
        // the indent 36, and 24 + 36 is still 60.
        format.setTextIndent(first - at);
        break;
    case Right:
        format.setRightMargin(std::max(0, width + offset - markerLeft - 2 - 16));
        break;
    }
    return format;
}

// Stores the format and places the markers by it. During a drag only the format is stored, so that
// a toolbar update does not pull the marker from under the mouse.
void TRichRuler::ShowFormat(const QTextBlockFormat &format)
{
    m_format = format;
    if (m_dragged < 0) {
        for (int marker = FirstLine; marker <= Right; ++marker)
            m_left[marker] = MarkerLeft(Marker(marker), format, width());
    }
    update();
}

void TRichRuler::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ShowFormat(m_format);
}

void TRichRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(2, height() / 2, width() - 4, height() / 2);
    // Ticks start at 6, where the editor's text begins: a width of 100 gives 6, 30, 54 and 78.
    for (int x = 6; x < width() - 6; x += 24)
        painter.drawLine(x, height() / 2 - 2, x, height() / 2 + 2);
    painter.setBrush(palette().color(QPalette::Button));
    // Draws a marker 8 pixels high. At the fixed height of 22 the upper one points down to 8 and
    // the lower ones up to 14, either side of the line at 11.
    const auto triangle = [&](int left, bool down) {
        const int y = down ? 0 : height();
        const int tip = down ? 8 : height() - 8;
        const QPoint points[] = {{left, y}, {left + kMarkerWidth, y}, {left + kMarkerWidth / 2, tip}};
        painter.drawPolygon(points, 3);
    };
    triangle(m_left[FirstLine], true);
    triangle(m_left[Left], false);
    triangle(m_left[Right], false);
}

// The upper half takes only the FirstLine marker, the lower half only Left and Right; where those
// two overlap, Left is found first. A press that hits no marker starts no drag.
void TRichRuler::mousePressEvent(QMouseEvent *event)
{
    const int x = event->position().toPoint().x();
    const bool top = event->position().y() < height() / 2;
    for (int marker = FirstLine; marker <= Right; ++marker) {
        if ((marker == FirstLine) != top)
            continue;
        if (x >= m_left[marker] && x < m_left[marker] + kMarkerWidth) {
            m_dragged = marker;
            m_offset = kMarkerWidth / 2;
            // The marker jumps so that its middle lies under the pointer; Drop gets the same
            // offset and so works from the pointer's own position.
            m_left[marker] = x - m_offset;
            update();
            return;
        }
    }
}

void TRichRuler::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragged < 0)
        return;
    m_left[m_dragged] = event->position().toPoint().x() - m_offset;
    update();
}

void TRichRuler::mouseReleaseEvent(QMouseEvent *)
{
    if (m_dragged < 0)
        return;
    const auto marker = Marker(m_dragged);
    // Cleared before Changed and ShowFormat run, as ShowFormat does not place markers while a drag
    // is on.
    m_dragged = -1;
    const QTextBlockFormat format = Drop(marker, m_left[marker], m_offset, width(), m_format);
    if (Changed)
        Changed(format);
    ShowFormat(format);
}

TfrmRich::TfrmRich(morvane::db::Connection &connection, QWidget *parent)
    : QWidget(parent), m_connection(connection)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A tool bar folds what does not fit behind its extension button, so a narrow tab stays narrow.
    auto *bar = new QToolBar(this);
    bar->setObjectName(u"tbRich"_s);
    layout->addWidget(bar);
    Ruler = new TRichRuler(this);
    Editor = new TRichEditor(this);
    layout->addWidget(Ruler);
    layout->addWidget(Editor);
    // The format built here holds just three properties, so the merge leaves alignment, lists and
    // line spacing of the selected paragraphs alone.
    Ruler->Changed = [this](const QTextBlockFormat &indents) {
        QTextBlockFormat format;
        format.setLeftMargin(indents.leftMargin());
        format.setTextIndent(indents.textIndent());
        format.setRightMargin(indents.rightMargin());
        Editor->textCursor().mergeBlockFormat(format);
        UpdateToolbar();
    };

    // Captions are message keys; a button with keys of its own names them in its hint.
    const auto button = [&](const QString &key, bool checkable, const QString &keys = {}) {
        auto *b = new QToolButton(this);
        morvane::i18n::keepTranslated(b, key, [b, keys](const QString &text) {
            b->setText(text);
            b->setToolTip(keys.isEmpty() ? text : text + u" ("_s + keys + u')');
        });
        b->setCheckable(checkable);
        bar->addWidget(b);
        return b;
    };
    auto *open = button(u"Rich text: Open..."_s, false);
    open->setShortcut(QKeySequence(u"Ctrl+O"_s));
    connect(open, &QToolButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, {}, {}, kFileFilter);
        if (!path.isEmpty())
            OpenFile(path);
    });
    auto *save = button(u"Rich text: Save"_s, false);
    save->setShortcut(QKeySequence(u"Ctrl+S"_s));
    connect(save, &QToolButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(this, {}, {}, kFileFilter);
        if (!path.isEmpty())
            SaveFile(path);
    });

    const auto command = [&](const QString &text, const QString &keys, auto slot) {
        auto *b = button(text, false, keys);
        if (!keys.isEmpty())
            b->setShortcut(QKeySequence(keys));
        connect(b, &QToolButton::clicked, Editor, slot);
        return b;
    };
    m_cut = command(u"Rich text: Cut"_s, u"Ctrl+X"_s, &QTextEdit::cut);
    m_copy = command(u"Rich text: Copy"_s, u"Ctrl+C"_s, &QTextEdit::copy);
    m_paste = command(u"Rich text: Paste"_s, u"Ctrl+V"_s, &QTextEdit::paste);
    m_undo = command(u"Rich text: Undo"_s, u"Ctrl+Z"_s, &QTextEdit::undo);
    m_redo = command(u"Rich text: Redo"_s, QString(), &QTextEdit::redo);
    connect(Editor, &QTextEdit::copyAvailable, m_cut, &QWidget::setEnabled);
    connect(Editor, &QTextEdit::copyAvailable, m_copy, &QWidget::setEnabled);
    connect(Editor, &QTextEdit::undoAvailable, m_undo, &QWidget::setEnabled);
    connect(Editor, &QTextEdit::redoAvailable, m_redo, &QWidget::setEnabled);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TfrmRich::UpdateCommands);
    connect(Editor, &TRichEditor::focusLost, this, [this] { SaveDescriptionTab(); });

    auto *picture = button(u"Rich text: Paste Picture"_s, false);
    connect(picture, &QToolButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getOpenFileName(this, {}, {}, u"Images (*.png *.jpg *.jpeg *.bmp *.gif)"_s);
        if (!path.isEmpty())
            PastePicture(path);
    });
    auto *print = button(u"Rich text: Print"_s, false);
    print->setShortcut(QKeySequence(u"Ctrl+P"_s));
    connect(print, &QToolButton::clicked, this, [this] {
        QPrinter printer;
        printer.setDocName(QApplication::applicationName());
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted)
            Editor->document()->print(&printer);
    });

    m_font = new QFontComboBox(this);
    bar->addWidget(m_font);
    // Also fires when UpdateToolbar sets the box; MergeFormat then does nothing, or moving the
    // cursor would reformat text.
    connect(m_font, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        QTextCharFormat format;
        format.setFontFamilies({font.family()});
        MergeFormat(format);
    });
    m_size = new QSpinBox(this);
    m_size->setRange(1, 1638);
    bar->addWidget(m_size);
    connect(m_size, &QSpinBox::valueChanged, this, [this](int size) {
        QTextCharFormat format;
        format.setFontPointSize(size);
        MergeFormat(format);
    });

    const auto colourButton = [&](const QString &key, bool background) {
        auto *b = button(key, false);
        b->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(b);
        auto *group = new QActionGroup(menu);
        const auto add = [&](QAction *action, const QColor &colour) {
            action->setCheckable(true);
            action->setData(colour);
            group->addAction(action);
        };
        for (const auto &colour : kColours) {
            QPixmap swatch(20, 12);
            swatch.fill(fromBgr(colour.value));
            QAction *item = menu->addAction(QIcon(swatch), QString());
            add(morvane::i18n::translatedText(item, QString::fromUtf16(colour.name)), fromBgr(colour.value));
        }
        add(morvane::i18n::translatedText(menu->addAction(QString()), u"Rich text: (auto)"_s),
            palette().color(background ? QPalette::Base : QPalette::Text));
        connect(group, &QActionGroup::triggered, this, [this, background](QAction *action) {
            QTextCharFormat format;
            if (background)
                format.setBackground(action->data().value<QColor>());
            else
                format.setForeground(action->data().value<QColor>());
            MergeFormat(format);
        });
        // Ticks the entry equal to the colour at the cursor. setChecked emits no triggered, so
        // opening the menu changes no text.
        connect(menu, &QMenu::aboutToShow, this, [this, group, background] {
            const QTextCharFormat format = Editor->currentCharFormat();
            const QColor current = background ? format.background().color() : format.foreground().color();
            for (QAction *action : group->actions())
                action->setChecked(action->data().value<QColor>() == current);
        });
        b->setMenu(menu);
    };
    colourButton(u"Rich text: Color"_s, false);
    colourButton(u"Rich text: Background"_s, true);

    // The style keys work while the editor has the focus, as its buttons do.
    const auto styleButton = [&](const QString &key, const QString &keys) {
        QToolButton *b = button(key, true, keys);
        auto *shortcut = new QShortcut(QKeySequence(keys), Editor);
        // WidgetShortcut limits the keys to the editor's own focus; they click the button, so
        // keyboard and mouse both go through its toggled handler.
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, b, &QToolButton::click);
        return b;
    };
    m_bold = styleButton(u"Rich text: Bold"_s, u"Ctrl+B"_s);
    connect(m_bold, &QToolButton::toggled, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        MergeFormat(format);
    });
    m_italic = styleButton(u"Rich text: Italic"_s, u"Ctrl+I"_s);
    connect(m_italic, &QToolButton::toggled, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontItalic(on);
        MergeFormat(format);
    });
    m_underline = styleButton(u"Rich text: Underline"_s, u"Ctrl+U"_s);
    connect(m_underline, &QToolButton::toggled, this, [this](bool on) {
        QTextCharFormat format;
        format.setFontUnderline(on);
        MergeFormat(format);
    });
    m_left = button(u"Rich text: Align Left"_s, true);
    m_center = button(u"Rich text: Center"_s, true);
    m_right = button(u"Rich text: Align Right"_s, true);
    // clicked, unlike toggled, is not emitted by setChecked, so UpdateToolbar can set these three
    // without realigning the text.
    connect(m_left, &QToolButton::clicked, this, [this] { SetAlignment(Qt::AlignLeft); });
    connect(m_center, &QToolButton::clicked, this, [this] { SetAlignment(Qt::AlignHCenter); });
    connect(m_right, &QToolButton::clicked, this, [this] { SetAlignment(Qt::AlignRight); });
    m_bullets = button(u"Rich text: Bullets"_s, true);
    morvane::i18n::keepTranslated(m_bullets, u"Rich text: Enter bullet mode"_s,
                                  [this](const QString &text) { m_bullets->setToolTip(text); });
    connect(m_bullets, &QToolButton::toggled, this, [this](bool on) {
        // setChecked in UpdateToolbar emits toggled as well; without this, moving the cursor into
        // or out of a list would make or break one.
        if (m_updating)
            return;
        QTextCursor cursor = Editor->textCursor();
        if (on) {
            cursor.createList(QTextListFormat::ListDisc);
        } else if (QTextList *list = cursor.currentList()) {
            list->remove(cursor.block());
            // Leaving the list moves its indent into the paragraph, so the indent is reset to
            // bring the text back to the margin.
            QTextBlockFormat format = cursor.blockFormat();
            format.setIndent(0);
            cursor.setBlockFormat(format);
        }
    });

    connect(Editor, &QTextEdit::cursorPositionChanged, this, &TfrmRich::UpdateToolbar);
    connect(Editor, &QTextEdit::currentCharFormatChanged, this, &TfrmRich::UpdateToolbar);
    // Stays disabled until ShowDescriptionTab has found a row to edit.
    setEnabled(false);
}

void TfrmRich::UpdateCommands()
{
    const bool selected = Editor->textCursor().hasSelection();
    m_cut->setEnabled(selected);
    m_copy->setEnabled(selected);
    m_paste->setEnabled(Editor->canPaste());
    m_undo->setEnabled(Editor->document()->isUndoAvailable());
    m_redo->setEnabled(Editor->document()->isRedoAvailable());
}

// Applies the properties set in format to the selection, or without one to what is typed next;
// other properties stay as they were.
void TfrmRich::MergeFormat(const QTextCharFormat &format)
{
    if (m_updating)
        return;
    Editor->mergeCurrentCharFormat(format);
}

void TfrmRich::SetAlignment(Qt::Alignment alignment)
{
    if (m_updating)
        return;
    Editor->setAlignment(alignment);
    UpdateToolbar();
}

void TfrmRich::UpdateToolbar()
{
    // Setting the controls makes some of them emit the signals that normally carry a user's
    // command, so the flag stays up until the whole copy is done.
    m_updating = true;
    const QTextCharFormat format = Editor->currentCharFormat();
    m_bold->setChecked(format.fontWeight() >= QFont::Bold);
    m_italic->setChecked(format.fontItalic());
    m_underline->setChecked(format.fontUnderline());
    const QFont font = format.font();
    m_font->setCurrentFont(font);
    m_size->setValue(font.pointSize() > 0 ? font.pointSize() : int(format.fontPointSize()));
    const Qt::Alignment alignment = Editor->alignment();
    m_left->setChecked(alignment & Qt::AlignLeft);
    m_center->setChecked(alignment & Qt::AlignHCenter);
    m_right->setChecked(alignment & Qt::AlignRight);
    m_bullets->setChecked(Editor->textCursor().currentList() != nullptr);
    Ruler->ShowFormat(Editor->textCursor().blockFormat());
    m_updating = false;
}

void TfrmRich::ShowError(const QString &text)
{
    MessageDlgEx(text, mtError, {mbOK}, 0, mbOK);
}

// Requires one of the names in kTables, matched with its exact case; another throws
// std::invalid_argument, after the save of the former text. A null sheet leaves the editor on its
// present page. An id without a row leaves it empty and disabled.
void TfrmRich::ShowDescriptionTab(QWidget *sheet, const QString &tableName, qint64 recordId)
{
    // Must come first: the save writes to the row that m_table and m_id still name.
    SaveDescriptionTab();
    const auto known = std::find(kTables.begin(), kTables.end(), tableName);
    if (known == kTables.end())
        throw std::invalid_argument("no description in table " + tableName.toStdString());
    if (sheet && parentWidget() != sheet) {
        setParent(sheet);
        if (!sheet->layout()) {
            auto *layout = new QVBoxLayout(sheet);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        sheet->layout()->addWidget(this);
    }
    // setParent hides a widget, so it has to be shown again.
    show();
    m_table = *known;
    m_id = recordId;
    // Off while the text is replaced, so that nothing is stored under the new id before its own
    // text is loaded, nor if the query throws.
    m_editing = false;
    // A table name cannot be a bound parameter, so it is joined in, from kTables; the id is bound.
    const auto row = m_connection.query(u"select id, Description from "_s + m_table + u" where id = :id"_s,
                                        {{u"id"_s, recordId}});
    Editor->clear();
    Editor->document()->setDefaultFont(QApplication::font());
    if (row.rows.empty()) {
        setEnabled(false);
        return;
    }
    // Text without markup is taken as plain; once edited it is stored as HTML, because the save
    // uses toHtml.
    const QString text = row.value(0, u"Description"_s).toString();
    if (Qt::mightBeRichText(text))
        Editor->setHtml(text);
    else
        Editor->setPlainText(text);
    // Loading is not an edit: the text counts as unmodified and Undo cannot go back past it.
    Editor->document()->setModified(false);
    Editor->document()->clearUndoRedoStacks();
    QTextCharFormat font;
    font.setFont(QApplication::font(), QTextCharFormat::FontPropertiesSpecifiedOnly);
    Editor->mergeCurrentCharFormat(font);
    m_editing = true;
    UpdateCommands();
    setEnabled(true);
    UpdateToolbar();
}

// Returns true when nothing had to be stored, as well as after a successful update. On failure it
// tells the user, returns false and leaves the text modified, so the next call tries again.
bool TfrmRich::SaveDescriptionTab()
{
    if (!m_editing || !Editor->document()->isModified())
        return true;
    try {
        m_connection.exec(u"update "_s + m_table + u" set Description = :d where id = :id"_s,
                          {{u"d"_s, Editor->toHtml()}, {u"id"_s, m_id}});
    } catch (const std::exception &error) {
        ShowError(msg(u"The description could not be saved: %1"_s).arg(QString::fromUtf8(error.what())));
        return false;
    }
    Editor->document()->setModified(false);
    return true;
}

// Replaces the whole text with a file's: a path ending in .txt, in upper or lower case, is read as
// text in the local 8-bit encoding, anything else as RTF. A file that cannot be opened or parsed
// is reported and gives false.
bool TfrmRich::OpenFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(msg(u"Cannot read the file %1: %2"_s).arg(path, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    try {
        if (path.endsWith(u".txt"_s, Qt::CaseInsensitive)) {
            Editor->setPlainText(QString::fromLocal8Bit(bytes));
        } else {
            // Read into a scratch document first so that a refused file leaves the text untouched.
            QTextDocument scratch;
            morvane::richtext::readRtf(bytes, scratch);
            QTextCursor cursor(Editor->document());
            cursor.select(QTextCursor::Document);
            cursor.insertFragment(QTextDocumentFragment(&scratch));
        }
    } catch (const morvane::richtext::RtfError &error) {
        ShowError(
            msg(u"The file %1 is not a readable RTF file: %2"_s).arg(path, QString::fromUtf8(error.what())));
        return false;
    }
    // Marks the text as changed so that the next SaveDescriptionTab stores what was opened.
    Editor->document()->setModified(true);
    return true;
}

bool TfrmRich::PastePicture(const QString &path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        ShowError(msg(u"Cannot read the file %1: %2"_s).arg(path, reader.errorString()));
        return false;
    }
    Editor->InsertImage(image);
    return true;
}

// Exports a copy; the modified flag is left alone, so the record's own save still happens.
bool TfrmRich::SaveFile(const QString &path)
{
    QFile file(path);
    // Converted before the file is opened, since WriteOnly empties an existing one: an exception
    // here leaves it intact.
    const QByteArray bytes = path.endsWith(u".txt"_s, Qt::CaseInsensitive)
                                 ? Editor->toPlainText().toLocal8Bit()
                                 : morvane::richtext::writeRtf(*Editor->document());
    // A short write or a failed flush counts as a failure too, as on a full disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        ShowError(msg(u"Cannot write the file %1: %2"_s).arg(path, file.errorString()));
        return false;
    }
    return true;
}

namespace {
// Goes with the page it was put on when that page's window is freed; the next use makes another.
QPointer<TfrmRich> theRich;
} // namespace

// Needs dmConnection to exist on first use. The widget starts without a parent; ShowDescriptionTab
// gives it one.
TfrmRich *frmRich()
{
    // Lives until the program ends; it moves between the sections' pages.
    if (!theRich)
        theRich = new TfrmRich(dmConnection->ADOConnection());
    return theRich;
}

void ShowDescriptionTab(QWidget *sheet, const QString &tableName, qint64 recordId)
{
    frmRich()->ShowDescriptionTab(sheet, tableName, recordId);
}

// Does not create an editor just to save: with none there is nothing pending, which counts as
// success.
bool SaveDescriptionTab()
{
    return !theRich || theRich->SaveDescriptionTab();
}
