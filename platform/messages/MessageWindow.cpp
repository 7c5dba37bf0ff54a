/*
 * Brings messages to a window's handler on the window's own thread. PostMessage wraps one in a Qt
 * event that event() unpacks later, while SendMessage calls straight in or blocks until the other
 * thread has answered. Both paths meet in dispatch, which passes the message to handleMessage.
 */
#include "MessageWindow.h"

#include "WindowServer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace morvane::messages {

namespace {

class PostedMessage : public QEvent
{
public:
    // Registered once, on first use. Initialising a local static is thread-safe, which matters
    // because PostMessage may be called from any thread.
    static QEvent::Type eventType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

    PostedMessage(quint32 message, WParam wParam, LParam lParam)
        : QEvent(eventType()), message(message), wParam(wParam), lParam(lParam)
    {}

    const quint32 message;
    const WParam wParam;
    const LParam lParam;
};

} // namespace

MessageWindow::MessageWindow(QObject *parent) : QObject(parent) {}

MessageWindow::MessageWindow(Handler handler, QObject *parent)
    : QObject(parent), m_handler(std::move(handler))
{}

MessageWindow::~MessageWindow() = default;

void MessageWindow::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

bool MessageWindow::publish(const QString &className, const QString &caption, QString *error)
{
    // The old name is given up first, so a failed create leaves the window unpublished rather than
    // under its former name.
    unpublish();
    m_server = WindowServer::create(this, className, caption, error);
    return m_server != nullptr;
}

void MessageWindow::unpublish()
{
    m_server.reset();
}

LResult MessageWindow::dispatch(quint32 message, WParam wParam, LParam lParam)
{
    Q_ASSERT(QThread::currentThread() == thread());
    return handleMessage(message, wParam, lParam);
}

LResult MessageWindow::handleMessage(quint32 message, WParam wParam, LParam lParam)
{
    // A subclass that overrides this bypasses the handler unless it calls the base version.
    return m_handler ? m_handler(message, wParam, lParam) : 0;
}

bool MessageWindow::event(QEvent *event)
{
    if (event->type() == PostedMessage::eventType()) {
        const auto *posted = static_cast<PostedMessage *>(event);
        // The result is dropped, as the poster has long moved on.
        dispatch(posted->message, posted->wParam, posted->lParam);
        return true;
    }
    return QObject::event(event);
}

bool PostMessage(MessageWindow *window, quint32 message, WParam wParam, LParam lParam)
{
    if (!window)
        return false;
    // Posted events to one receiver keep their order; a destroyed window drops its pending ones.
    QCoreApplication::postEvent(window, new PostedMessage(message, wParam, lParam));
    return true;
}

LResult SendMessage(MessageWindow *window, quint32 message, WParam wParam, LParam lParam)
{
    if (!window)
        return 0;
    // A blocking queued call to the caller's own thread would deadlock, so this case is called
    // directly.
    if (QThread::currentThread() == window->thread())
        return window->dispatch(message, wParam, lParam);
    LResult result = 0;
    // Capturing by reference works because the caller's frame stays alive until the lambda has
    // run. The window's thread must be running its event loop, or the caller waits on.
    QMetaObject::invokeMethod(
        window, [&] { result = window->dispatch(message, wParam, lParam); }, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace morvane::messages
