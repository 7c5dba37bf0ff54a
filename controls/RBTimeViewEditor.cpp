/*
 * Handles the keys of the in-place editor and measures, places and paints the hint window. The
 * editor does not close itself: Enter and Escape ask the view to accept or discard, and the view
 * ends the edit later. The hint keeps its text between calls so that painting can draw it again.
 */
#include "RBTimeViewEditor.h"

#include "Colors.h"
#include "RBTimeView.h"

#include <QKeyEvent>
#include <QPainter>

using morvane::controls::colorFromBgr;

TRBTVEditor::TRBTVEditor(TRBTimeView *view, bool centred) : QPlainTextEdit(view), m_view(view)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setFont(view->font());
    if (centred) {
        QTextOption option = document()->defaultTextOption();
        option.setAlignment(Qt::AlignHCenter);
        document()->setDefaultTextOption(option);
    }
}

void TRBTVEditor::setColor(int bgr)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, colorFromBgr(bgr));
    setPalette(pal);
}

void TRBTVEditor::keyPressEvent(QKeyEvent *event)
{
    QChar typed = event->text().isEmpty() ? QChar() : event->text().front();
    if (event->key() == Qt::Key_Escape) {
        m_view->postEndEdit(false);
        typed = QChar(27);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Modifiers are not looked at, so Shift+Enter and Ctrl+Enter accept as well instead of
        // adding a line.
        m_view->postEndEdit(true);
        typed = QChar(0);
    } else {
        QPlainTextEdit::keyPressEvent(event);
    }
    if (m_view->OnKeyPress &&
        (!typed.isNull() || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        m_view->OnKeyPress(m_view, typed);
}

TRBTimeViewHintWindow::TRBTimeViewHintWindow(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Showing the hint must not take activation from the window in which the drag is going on.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void TRBTimeViewHintWindow::showAt(const QPoint &screenPoint, const QString &text, int width)
{
    const QFontMetrics fm(font());
    QRect r = fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
    r.setWidth(r.width() + 6);
    r.setHeight(r.height() + 2);
    // Centres the window 8 pixels right of the point: a width of 46 puts the left side at x - 15
    // and the middle at x + 8.
    const int left = screenPoint.x() + (16 - r.width()) / 2;
    const int top = screenPoint.y() + 16;
    m_textWidth = width;
    if (text != m_text) {
        m_text = text;
        update();
    }
    setGeometry(left, top, r.width(), r.height() + 4);
    show();
    raise();
}

void TRBTimeViewHintWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    p.setPen(palette().color(QPalette::ToolTipText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(colorFromBgr(0));
    // The 2-pixel inset on each side fits in the margins that showAt added, so the text wraps as
    // it was measured.
    p.drawText(rect().adjusted(2, 2, -2, -2), Qt::TextWordWrap, m_text);
}
