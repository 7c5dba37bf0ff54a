#pragma once

#include "Messages.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace morvane::messages {

class WindowServer;

// A hidden window that receives messages: posted and sent ones inside the process, and, once
// published under a class name and caption, those of the suite's other programs.
// Derive and override handleMessage, or give a handler.
class MessageWindow : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<LResult(quint32 message, WParam wParam, LParam lParam)>;

    explicit MessageWindow(QObject *parent = nullptr);
    explicit MessageWindow(Handler handler, QObject *parent = nullptr);
    ~MessageWindow() override;

    void setHandler(Handler handler);

    // Makes the window reachable by FindWindow(className, caption) from programs of the same user.
    // Fails (with `error` set) when a running program already has a window of that name or the
    // user's runtime folder is unsafe. Only on the main thread.
    bool publish(const QString &className, const QString &caption, QString *error = nullptr);
    void unpublish();
    bool isPublished() const { return m_server != nullptr; }

    // Runs the handler now, on the caller's thread (which must be the window's).
    LResult dispatch(quint32 message, WParam wParam, LParam lParam);

protected:
    virtual LResult handleMessage(quint32 message, WParam wParam, LParam lParam);
    bool event(QEvent *event) override;

private:
    Handler m_handler;
    std::unique_ptr<WindowServer> m_server;
};

} // namespace morvane::messages
