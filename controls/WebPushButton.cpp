/*
 * Turns mouse, Enter and Escape input into ordinary clicks, and each click into the dialog's
 * result. The constructor connects clicked to closeDialogWithResult, so a click from any source
 * ends there. For Escape, a cancel button installs itself as event filter on its window, and
 * setCancel and parent changes keep that filter on the right window. Hover and caption changes go
 * through virtual hooks that repaint by default.
 */
#include "WebPushButton.h"

#include <QDialog>
#include <QKeyEvent>

namespace morvane::controls {

WebPushButton::WebPushButton(QWidget *parent) : QPushButton(parent)
{
    // The default button stays the one the form chose; focus does not move it.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    resize(75, 25);
    // Connected in the constructor, this slot runs before slots connected to clicked later, so
    // those find the dialog already finished.
    connect(this, &QAbstractButton::clicked, this, &WebPushButton::closeDialogWithResult);
}

void WebPushButton::setCancel(bool cancel)
{
    m_cancel = cancel;
    watchWindowForEscape();
}

void WebPushButton::setAlignment(TWebAlignment alignment)
{
    m_format.alignment = alignment;
    captionFormatChanged();
}

// This name hides QWidget::setLayout, so installing a QLayout on the button needs the qualified
// call.
void WebPushButton::setLayout(TWebLayout layout)
{
    m_layout = layout;
    captionFormatChanged();
}

void WebPushButton::setWordWrap(bool wrap)
{
    m_format.wordWrap = wrap;
    captionFormatChanged();
}

void WebPushButton::setShowAccelChar(bool show)
{
    m_format.showAccelChar = show;
    captionFormatChanged();
}

QColor WebPushButton::fontColor() const
{
    return palette().color(QPalette::ButtonText);
}

// Sets both text roles to keep them in step; fontColor reads back only ButtonText.
void WebPushButton::setFontColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void WebPushButton::enterEvent(QEnterEvent *event)
{
    // The flag changes before hotChanged runs, so an override sees the new state through isHot.
    m_hot = true;
    hotChanged();
    QPushButton::enterEvent(event);
}

void WebPushButton::leaveEvent(QEvent *event)
{
    m_hot = false;
    hotChanged();
    QPushButton::leaveEvent(event);
}

void WebPushButton::keyPressEvent(QKeyEvent *event)
{
    // A focused button answers Enter itself, whichever button is the dialog's default.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        click();
        // Skipping the base call leaves the event accepted, so it does not travel on to the dialog
        // and click the default button as well.
        return;
    }
    QPushButton::keyPressEvent(event);
}

void WebPushButton::focusInEvent(QFocusEvent *event)
{
    QPushButton::focusInEvent(event);
    update();
}

void WebPushButton::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    update();
}

bool WebPushButton::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchWindowForEscape();
    return QPushButton::event(event);
}

bool WebPushButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && m_cancel && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A hidden or disabled cancel button lets Escape pass on to the window's own handling;
        // otherwise the true below stops that handling.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && isVisible() &&
            isEnabled()) {
            click();
            return true;
        }
    }
    return QPushButton::eventFilter(watched, event);
}

void WebPushButton::watchWindowForEscape()
{
    // A button without a parent is its own window and needs no filter.
    QWidget *target = m_cancel ? window() : nullptr;
    if (target == this)
        target = nullptr;
    if (target == m_watchedWindow)
        return;
    // The old window must lose the filter, or its Escape would still reach this button after a
    // move. The QPointer turns null if that window was destroyed first.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = target;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
}

void WebPushButton::closeDialogWithResult()
{
    // Zero means the button has no result and leaves the dialog open; with 2, the dialog's exec
    // returns 2.
    if (m_modalResult == 0)
        return;
    if (auto *dialog = qobject_cast<QDialog *>(window()))
        dialog->done(m_modalResult);
}

} // namespace morvane::controls
