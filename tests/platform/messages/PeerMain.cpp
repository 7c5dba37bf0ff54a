// A second program for the tests: publishes one window and answers the test's messages.
// Usage: messages_peer CLASS CAPTION [BUSY_MS [REPLY_CLASS REPLY_CAPTION]]
#include "MessageWindow.h"
#include "RemoteWindow.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <QTimer>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

#include "PeerProtocol.h"

using namespace morvane::messages;

// Prints a line that starts with "ready" or "error:", by which the starting test learns whether
// the window is up. Returns 64 when the class or caption is missing and 2 when publishing fails.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 64;
    if (args.size() > 3)
        setBusyNoticeInterval(std::chrono::milliseconds(args.at(3).toInt()));
    // The reply window is taken only when both its class and caption are given, which makes six
    // arguments with the program name.
    const QString replyClass = args.size() > 5 ? args.at(4) : QString();
    const QString replyCaption = args.size() > 5 ? args.at(5) : QString();

    QList<WParam> posted;
    MessageWindow window([&](quint32 message, WParam w, LParam l) -> LResult {
        switch (message) {
        case peer::Combine:
            return w * 1000 + l;
        case peer::AskBack: {
            const auto back = FindWindow(replyClass, replyCaption);
            if (!back)
                return -1;
            const SendResult r = SendMessage(*back, peer::Callback, w, 0);
            // With w = 5 and a callback that answers 50 this returns 51. The values -1 and -2 tell
            // a missing reply window from a failed send.
            return r.ok() ? r.result + 1 : -2;
        }
        case peer::Record:
            posted.append(w);
            return 0;
        case peer::RecordedInOrder:
            // Each value is compared with its position, so a lost, repeated or swapped message
            // gives -1.
            for (qsizetype i = 0; i < posted.size(); ++i)
                if (posted.at(i) != i)
                    return -1;
            return posted.size();
        case peer::Crash:
            ::_exit(3);
        case peer::HoldInDialog: {
            // Stands for a message box open inside the handler: the event loop runs on.
            QEventLoop loop;
            QTimer::singleShot(int(w), &loop, &QEventLoop::quit);
            loop.exec();
            return 7;
        }
        case peer::Throw:
            throw std::runtime_error("refused");
        case peer::Quit:
            // The quit is left to the event loop so that the handler can still return its answer.
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
            return 1;
        default:
            return 0;
        }
    });
    QString error;
    if (!window.publish(args.at(1), args.at(2), &error)) {
        std::printf("error: %s\n", error.toLocal8Bit().constData());
        return 2;
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush the waiting test would not see the line
    // while exec runs.
    std::fflush(stdout);
    return app.exec();
}
