#pragma once

#include "Messages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QLocalServer;

namespace morvane::messages {

class MessageWindow;
class IncomingConnection;

// The receiving end of a published window: a user-only local server whose messages run on the
// main thread, in the order each sender sent them. Internal to the messages library.
int busyNoticeIntervalMs();

class WindowServer : public QObject
{
    Q_OBJECT
public:
    static std::unique_ptr<WindowServer> create(MessageWindow *window, const QString &className,
                                                const QString &caption, QString *error);
    ~WindowServer() override;

    // The window published in this process under that socket path, if any.
    static MessageWindow *localWindow(const QString &path);

    // For a sender that waits for a reply without the event loop: the descriptors to watch, and
    // the handling of one that became ready (new connection or incoming frames).
    static std::vector<int> pollDescriptors();
    static void service(int fd);
    // Tells the senders of messages still being handled that the handler is alive.
    static void pulseBusy();

private:
    WindowServer(MessageWindow *window, const QString &path);
    void acceptPending();
    void dropConnection(IncomingConnection *connection);

    QPointer<MessageWindow> m_window;
    QString m_path;
    QLocalServer *m_server = nullptr;
    QList<QPointer<IncomingConnection>> m_connections;
};

} // namespace morvane::messages
