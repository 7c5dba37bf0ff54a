#pragma once

#include "Messages.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace morvane::messages {

class MessageWindow;
class IncomingConnection;

// How often a window busy with a sent message tells its sender so.
int busyNoticeIntervalMs();

// The receiving end of a published window: a user-only listening socket whose messages run on the
// main thread, in the order each sender sent them. Internal to the messages library.
class WindowServer : public QObject
{
    Q_OBJECT
public:
    // Senders served at once by one window; more are turned away until one leaves.
    static constexpr int kMaxConnections = 32;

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
    WindowServer(MessageWindow *window, const QString &path, int listenFd);
    void acceptPending();
    void dropConnection(IncomingConnection *connection);

    QPointer<MessageWindow> m_window;
    QString m_path;
    int m_listenFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QList<QPointer<IncomingConnection>> m_connections;
};

} // namespace morvane::messages
