/*
 * Filters the events of the whole application and, when a modal window is shown, sets the
 * stay-on-top flag on its native window.
 */
#include "ModalWindows.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

class TModalWindowsOnTop : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            // The window's own flags stay: changing them would hide and show it again.
            if (widget->isWindow() && widget->windowModality() != Qt::NonModal)
                if (QWindow *window = widget->windowHandle())
                    window->setFlag(Qt::WindowStaysOnTopHint, true);
        }
        // The base filter returns false, so the event still reaches its receiver.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void KeepModalWindowsOnTop(QApplication &application)
{
    // The application is the filter's parent and deletes it.
    application.installEventFilter(new TModalWindowsOnTop(&application));
}
