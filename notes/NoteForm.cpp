/*
 * Builds a note window and copies what the user changes in it to the note's row of the notes
 * table. The options object is shared by reference and gives access to the table, settings, tray
 * icon and mailer. Writes find the row afresh by the note's id inside guarded(), and nothing is
 * stored when the row is gone. m_editToRow holds back text writes while the window is being filled
 * or closed. The event filter moves the window and the mouse handlers resize it; both end in
 * WMEXITSIZEMOVE, which snaps and stores the bounds. Gaining or losing activation starts a fade
 * that the timer carries on.
 */
#include "NoteForm.h"

#include "AtomicSave.h"
#include "Colors.h"
#include "MapiControl.h"
#include "NoteMemo.h"
#include "NotesMessages.h"
#include "NotesSettings.h"
#include "NotesTable.h"
#include "SettingsForm.h"
#include "TrayIcon.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::controls::colorFromBgr;

namespace {

QIcon glyph(bool cross)
{
    QPixmap pixmap(18, 17);
    // The transparent ground lets the note's colour show through behind the lines.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.6));
    if (cross) {
        p.drawLine(5, 4, 13, 12);
        p.drawLine(13, 4, 5, 12);
    } else {
        // Three bars, at y = 4, 8 and 12.
        for (int y = 4; y <= 12; y += 4)
            p.drawLine(4, y, 14, y);
    }
    return QIcon(pixmap);
}

QToolButton *imageButton(bool cross, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(18, 17);
    button->setIconSize(QSize(18, 17));
    button->setIcon(glyph(cross));
    // Without focus the button leaves the cursor in the caption or the text when it is pressed.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// The options are kept by reference, so they must outlive the window. The order matters at the
// end: the text writes are switched on only once everything is built.
TfrmNote::TfrmNote(TfrmOptions &options, int id)
    // No parent window: the window manager would keep a note above its parent, the settings dialog.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), m_options(options), m_id(id)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The id in decimal serves as the title, and the message window below is published under the
    // same text.
    setWindowTitle(QString::number(id));
    setMinimumSize(100, 70);
    // Moves are needed without a pressed button too, because mouseMoveEvent picks the cursor shape
    // over the sizing band.
    setMouseTracking(true);

    m_captionBar = new QWidget(this);
    m_captionBar->setFixedHeight(17);
    m_menuImage = imageButton(false, m_captionBar);
    m_caption = new QLineEdit(m_captionBar);
    m_caption->setFrame(false);
    m_caption->setMaxLength(255);
    QFont captionFont(u"Tahoma"_s);
    captionFont.setPixelSize(11);
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    m_closeImage = imageButton(true, m_captionBar);
    auto *bar = new QHBoxLayout(m_captionBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    bar->addWidget(m_menuImage);
    bar->addWidget(m_caption, 1);
    bar->addWidget(m_closeImage);

    m_memo = new TNoteMemo(this);
    m_memo->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    // These margins leave the band free of child widgets, so a press there reaches the window's
    // own mouse handlers.
    layout->setContentsMargins(kFrame, kFrame, kFrame, kFrame);
    layout->setSpacing(0);
    layout->addWidget(m_captionBar);
    layout->addWidget(m_memo, 1);

    buildMenu();
    // The memo is a scroll area, whose mouse events go to its viewport, so the filter is set there
    // and not on the memo itself.
    for (QWidget *w :
         {static_cast<QWidget *>(m_captionBar), static_cast<QWidget *>(m_caption), m_memo->viewport()})
        w->installEventFilter(this);
    // This policy hands a right click on the bar to the parent, so the note's own menu opens there
    // as well.
    m_captionBar->setContextMenuPolicy(Qt::NoContextMenu);
    for (QWidget *w :
         {static_cast<QWidget *>(this), static_cast<QWidget *>(m_caption), static_cast<QWidget *>(m_memo)}) {
        // The custom policy replaces the standard edit menus of the caption and the text with the
        // note's menu.
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](QPoint pos) { m_menu->popup(w->mapToGlobal(pos)); });
    }
    connect(m_menuImage, &QToolButton::pressed, this, [this] { m_menu->popup(QCursor::pos()); });
    connect(m_closeImage, &QToolButton::clicked, this, &QWidget::close);
    // textChanged also fires when the program sets the text, so writeText checks m_editToRow
    // before it stores anything.
    connect(m_caption, &QLineEdit::textChanged, this,
            [this](const QString &text) { writeText(nfCaption, text); });
    connect(m_memo, &QPlainTextEdit::textChanged, this,
            [this] { writeText(nfNoteText, m_memo->noteText()); });

    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &TfrmNote::TimerTimer);

    // Closing is put off to the event loop because closeEvent unpublishes m_window, which is still
    // inside this handler when the message arrives.
    m_window.setHandler([this](quint32 message, morvane::messages::WParam, morvane::messages::LParam) {
        if (message == WM_RECREATETRANSPARENT)
            WMRECREATETRANSPARENT();
        else if (message == WM_CLOSE)
            QTimer::singleShot(0, this, &QWidget::close);
        return morvane::messages::LResult(0);
    });
    QString error;
    // A failure is only logged; the note still works on screen but is not published for messages.
    if (!m_window.publish(noteWindowClass(), windowTitle(), &error))
        qWarning("note %d: %s", id, qPrintable(error));
    m_editToRow = true;
}

TfrmNote::~TfrmNote() = default;

void TfrmNote::buildMenu()
{
    m_menu = new QMenu(this);
    // Creates an action that serves both as a menu item and as a keyboard shortcut of the window.
    auto add = [this](const QString &text, const QKeySequence &keys, auto slot) {
        QAction *action = m_menu->addAction(text);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The window must hold the action as well as the menu, so that the shortcut works while
        // the menu is closed.
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(u"Новая заметка"_s, QKeySequence(Qt::CTRL | Qt::Key_N),
        [this] { m_options.guarded([this] { m_options.ShowNote(m_options.CreateNote()); }); });
    m_menu->addSeparator();
    add(u"Сохранить как..."_s, QKeySequence(Qt::CTRL | Qt::Key_S), [this] { SaveAs(); });
    add(u"Удалить"_s, QKeySequence(Qt::CTRL | Qt::Key_Delete), [this] { DeleteNote(); });
    add(u"Отправить по e-mail"_s, QKeySequence(Qt::CTRL | Qt::Key_F), [this] { SendByMail(); });
    m_menu->addSeparator();
    // Copy, cut and paste chosen from the menu act on the text area, even when the menu was opened
    // over the caption.
    add(u"Копировать"_s, QKeySequence(Qt::CTRL | Qt::Key_C), [this] { m_memo->copy(); });
    add(u"Вырезать"_s, QKeySequence(Qt::CTRL | Qt::Key_X), [this] { m_memo->cut(); });
    add(u"Вставить"_s, QKeySequence(Qt::CTRL | Qt::Key_V), [this] { m_memo->paste(); });
    QMenu *colors = m_menu->addMenu(u"Цвет"_s);
    // An action group is exclusive by default, so one colour at most is ticked.
    auto *group = new QActionGroup(this);
    for (const TNoteColor &c : kNoteColors) {
        QAction *action = colors->addAction(QString::fromUtf16(c.name));
        action->setCheckable(true);
        // applyColor compares this number with m_color to find the item to tick.
        action->setData(c.color);
        group->addAction(action);
        m_colorActions << action;
        connect(action, &QAction::triggered, this, [this, color = c.color] { SetColor(color); });
    }
    m_stayOnTop = add(u"Отображать поверх других окон"_s, QKeySequence(Qt::CTRL | Qt::Key_U),
                      [this] { ChangeStayOnTop(); });
    // Qt flips the tick of a checkable action before it emits triggered, so ChangeStayOnTop
    // already reads the new state.
    m_stayOnTop->setCheckable(true);
    m_menu->addSeparator();
    add(u"Закрыть"_s, QKeySequence(Qt::ALT | Qt::Key_F4), [this] { close(); });
}

// Copies the row into the widgets. The row must be valid for the table; the method does not look
// it up by id.
void TfrmNote::LoadFromRow(int row)
{
    const TNotesTable &t = m_options.table();
    // The earlier state is put back at the end instead of plain true, so a window whose writes
    // were off stays that way.
    const bool wasEditing = m_editToRow;
    m_editToRow = false;
    QFont font = noteFont(t.value(row, nfFntName).toString());
    // Qt rejects a point size of zero or less, so a missing or bad size becomes 1.
    font.setPointSize(qMax(1, t.value(row, nfFontSize).toInt()));
    font.setBold(t.value(row, nfFontBold).toBool());
    font.setItalic(t.value(row, nfFontItalic).toBool());
    font.setUnderline(t.value(row, nfFontUnderline).toBool());
    m_memo->setFont(font);
    m_color = t.value(row, nfColor).toInt();
    applyColor();
    m_caption->setText(t.value(row, nfCaption).toString());
    m_memo->setNoteText(t.value(row, nfNoteText).toString());
    // setChecked does not emit triggered, so ChangeStayOnTop does not run and nothing is written;
    // the window flag therefore has to be applied by the next call.
    m_stayOnTop->setChecked(t.value(row, nfStayOnTop).toBool());
    applyStayOnTop();
    // SavePosition returns at once while this is set, so placing the window from the row cannot
    // write the bounds back.
    m_loadingPosition = true;
    setGeometry(t.value(row, nfLeft).toInt(), t.value(row, nfTop).toInt(),
                qMax(minimumWidth(), t.value(row, nfWidth).toInt()),
                qMax(minimumHeight(), t.value(row, nfHeight).toInt()));
    m_loadingPosition = false;
    m_editToRow = wasEditing;
}

// Puts m_color into the palette, which child widgets inherit, and moves the tick in the colour
// menu to the matching item. A colour that is not in the menu leaves every item unticked.
void TfrmNote::applyColor()
{
    const QColor color = colorFromBgr(m_color);
    QPalette pal = palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        pal.setColor(role, color);
    setPalette(pal);
    for (QAction *action : std::as_const(m_colorActions))
        action->setChecked(action->data().toInt() == m_color);
    update();
}

void TfrmNote::paintEvent(QPaintEvent *)
{
    // The sizing band in the note's colour instead of a system frame.
    QPainter(this).fillRect(rect(), colorFromBgr(m_color));
}

// Stores the caption or the text, as the field number says, at each change. The feedback call
// follows even when the note has no row.
void TfrmNote::writeText(int field, const QString &text)
{
    if (!m_editToRow)
        return;
    m_options.guarded([&] {
        const int row = m_options.table().locate(m_id);
        if (row >= 0) {
            m_options.table().setValue(row, NoteField(field), text);
            m_options.Post();
        }
        m_options.SendFeedBack();
    });
}

// The window takes the colour first, so it shows the choice whether or not a row is found to store
// it in.
void TfrmNote::SetColor(int color)
{
    m_color = color;
    applyColor();
    m_options.guarded([&] {
        const int row = m_options.table().locate(m_id);
        if (row >= 0) {
            m_options.table().setValue(row, nfColor, color);
            m_options.Post();
        }
    });
}

bool TfrmNote::stayOnTop() const
{
    return m_stayOnTop->isChecked();
}

void TfrmNote::applyStayOnTop()
{
    const bool on = stayOnTop();
    // Leaving early when the flag already matches spares the window a needless hide and show.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on)
        return;
    // Visibility is read before the flag changes, because the change hides the window. A note that
    // was not yet shown stays hidden, as when LoadFromRow runs before the first show.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on); // hides the window
    if (shown) {
        show();
        activateWindow();
    }
}

void TfrmNote::ChangeStayOnTop()
{
    applyStayOnTop();
    m_options.guarded([&] {
        const int row = m_options.table().locate(m_id);
        if (row >= 0) {
            m_options.table().setValue(row, nfStayOnTop, stayOnTop());
            m_options.Post();
        }
    });
}

// Stores the bounds of a visible note. The clamped rectangle goes to the row only; this method
// does not move the window itself.
void TfrmNote::SavePosition()
{
    if (m_loadingPosition || !isVisible())
        return;
    m_options.guarded([&] {
        const int row = m_options.table().locate(m_id);
        if (row < 0)
            return;
        const QRect g = m_options.bounds().clamp(geometry());
        TNotesTable &t = m_options.table();
        t.setValue(row, nfLeft, g.left());
        t.setValue(row, nfTop, g.top());
        t.setValue(row, nfHeight, g.height());
        t.setValue(row, nfWidth, g.width());
        m_options.Post();
    });
}

void TfrmNote::WMEXITSIZEMOVE()
{
    // Snapping comes before saving so that the row gets the rounded bounds: left 103, top 58, 207
    // by 131 becomes 100, 55, 205 by 130. The minimum size of 100 by 70 is itself a multiple of
    // five, so rounding cannot go below it.
    setGeometry(snapToFive(geometry()));
    SavePosition();
}

// Starts a fade, or with the setting off stops one under way and makes the note opaque at once.
void TfrmNote::MakeTransparent(bool fadeOut)
{
    if (!m_options.settings().makeTransparent) {
        m_timer.stop();
        m_fade.setBlend(255);
        setWindowOpacity(1.0);
        return;
    }
    // Only the direction is set here, so a fade that is reversed halfway goes on from the current
    // blend without a jump.
    m_fade.start(fadeOut);
    m_timer.start();
}

void TfrmNote::TimerTimer()
{
    if (!m_fade.tick(m_options.settings().transparentPercent))
        m_timer.stop();
    // The opacity is set after the last tick too, since that tick puts the blend on its resting
    // value. A blend of 127 gives an opacity of about 0.5.
    setWindowOpacity(m_fade.blend() / 255.0);
}

// Applies the current transparency settings on request: the note fades out even if it is active,
// or turns opaque when the setting is off.
void TfrmNote::WMRECREATETRANSPARENT()
{
    MakeTransparent(true);
}

void TfrmNote::changeEvent(QEvent *event)
{
    // An active note fades in to full opacity, and one that loses activation fades out.
    if (event->type() == QEvent::ActivationChange)
        MakeTransparent(!isActiveWindow());
    QWidget::changeEvent(event);
}

// Closing hides the note: its row stays, marked as not visible, while the window itself is freed.
// The tip explaining this appears only until hideTip is set.
void TfrmNote::closeEvent(QCloseEvent *event)
{
    if (m_options.settings().tips && !m_options.hideTip()) {
        m_options.tray().showBalloon(u"Заметка спрятана"_s,
                                     u"Заметка была не удалена, а спрятана. Вы всегда можете отобразить все "
                                     u"заметки кликнув левой кнопкой мыши по этой иконке."_s,
                                     TTrayIcon::BalloonIcon::Warning, 10000);
        m_options.setHideTip(true);
    }
    // Whatever still changes the caption or text after this point must not reach the row.
    m_editToRow = false;
    m_window.unpublish(); // the note may be shown again before this window is freed
    m_options.guarded([&] {
        const int row = m_options.table().locate(m_id);
        if (row >= 0) {
            m_options.table().setValue(row, nfVisible, false);
            m_options.Post();
        }
    });
    event->accept();
}

// Closes the window first, then deletes the row, so closeEvent still finds the row it marks as
// hidden.
void TfrmNote::DeleteNote()
{
    // Set before close(), or closeEvent could tell the user that the note was merely hidden.
    m_options.setHideTip(true);
    // The id and the options are taken into locals so that the deletion below does not lean on a
    // window that is closing.
    const int id = m_id;
    TfrmOptions &options = m_options;
    close(); // frees this window once control is back in the loop
    options.guarded([&] { options.DeleteNote(id); });
}

void TfrmNote::SaveAs()
{
    const QString path =
        m_options.chooseFile(this, true, u"Сохранить как"_s, u"Текстовый файл (*.txt)"_s, u"txt"_s);
    // An empty path means that no file was chosen.
    if (path.isEmpty())
        return;
    m_options.guarded([&] {
        QString error;
        // The file is UTF-8 with plain line feeds, unlike the CR LF text kept in the row, and gets
        // one line break added at its end.
        if (!morvane::files::saveAtomically(path, m_memo->toPlainText().toUtf8() + '\n', &error))
            throw std::runtime_error((path + u": "_s + error).toStdString());
    });
}

void TfrmNote::SendByMail()
{
    // The mailer is shared, so all its lists are emptied to keep recipients and files of an
    // earlier message out of this one.
    TMapiControl &mail = m_options.mailer();
    mail.ShowDialog = true;
    mail.Subject = m_caption->text();
    mail.Body = m_memo->toPlainText();
    mail.Recipients.clear();
    mail.CopyTo.clear();
    mail.BlindCopyTo.clear();
    mail.AttachedFiles.clear();
    mail.Sendmail();
}

// ---- moving and sizing ----------------------------------------------------------------------

Qt::Edges TfrmNote::edgesAt(QPoint pos) const
{
    // A corner gives two edges at once. With a width of 200 and a band of 4, x from 0 to 3 is the
    // left edge and 196 to 199 the right.
    Qt::Edges edges;
    if (pos.x() < kFrame)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - kFrame)
        edges |= Qt::RightEdge;
    if (pos.y() < kFrame)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - kFrame)
        edges |= Qt::BottomEdge;
    return edges;
}

bool TfrmNote::eventFilter(QObject *watched, QEvent *event)
{
    // A press on the caption bar drags at once; on the caption field or the text only once the
    // mouse has moved, so a click still places the cursor.
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The cast pointer is used only in the three mouse cases.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
            m_pressGlobal = mouse->globalPosition().toPoint();
            m_startBounds = geometry();
            m_drag = watched == m_captionBar ? Drag::Move : Drag::Pending;
            // Consuming the press keeps it from the bar; a pending press is passed on so that the
            // field can place its cursor.
            if (m_drag == Drag::Move)
                return true;
        }
        break;
    case QEvent::MouseMove:
        // With a drag distance of 10, moving 6 pixels across and 4 down is enough to turn the
        // press into a move.
        if (m_drag == Drag::Pending &&
            (mouse->globalPosition().toPoint() - m_pressGlobal).manhattanLength() >=
                QApplication::startDragDistance())
            m_drag = Drag::Move;
        if (m_drag == Drag::Move) {
            // The position is worked out from the bounds at the press, not from the last step, so
            // errors cannot add up. The event is consumed, so the drag selects no more text.
            move(m_startBounds.topLeft() + mouse->globalPosition().toPoint() - m_pressGlobal);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_drag == Drag::Move) {
            m_drag = Drag::None;
            WMEXITSIZEMOVE();
            return true;
        }
        // A press that never became a move ends here without snapping or saving.
        m_drag = Drag::None;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmNote::mousePressEvent(QMouseEvent *event)
{
    m_edges = edgesAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && m_edges) {
        m_drag = Drag::Resize;
        m_pressGlobal = event->globalPosition().toPoint();
        m_startBounds = geometry();
    }
}

void TfrmNote::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag != Drag::Resize) {
        const Qt::Edges edges = edgesAt(event->position().toPoint());
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        // Left with top and right with bottom compare equal and get the falling diagonal; the two
        // mixed corners get the rising one.
        if (horizontal && vertical)
            setCursor(bool(edges & Qt::LeftEdge) == bool(edges & Qt::TopEdge) ? Qt::SizeFDiagCursor
                                                                              : Qt::SizeBDiagCursor);
        else if (horizontal)
            setCursor(Qt::SizeHorCursor);
        else if (vertical)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        return;
    }
    const QPoint d = event->globalPosition().toPoint() - m_pressGlobal;
    // Each step starts from the bounds at the press, and only the dragged edges change, so the
    // opposite edges stay put.
    QRect r = m_startBounds;
    // QRect::right() is left + width - 1, hence the + 1. With left 100, right 299 and a minimum
    // width of 100, a drag of 150 to the right stops at left 200, exactly 100 wide.
    if (m_edges & Qt::LeftEdge)
        r.setLeft(qMin(r.left() + d.x(), r.right() - minimumWidth() + 1));
    if (m_edges & Qt::RightEdge)
        r.setRight(qMax(r.right() + d.x(), r.left() + minimumWidth() - 1));
    if (m_edges & Qt::TopEdge)
        r.setTop(qMin(r.top() + d.y(), r.bottom() - minimumHeight() + 1));
    if (m_edges & Qt::BottomEdge)
        r.setBottom(qMax(r.bottom() + d.y(), r.top() + minimumHeight() - 1));
    setGeometry(r);
}

// Only a resize ends here; the event filter ends the moves.
void TfrmNote::mouseReleaseEvent(QMouseEvent *)
{
    if (m_drag == Drag::Resize) {
        m_drag = Drag::None;
        WMEXITSIZEMOVE();
    }
}
