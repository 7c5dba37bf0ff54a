#pragma once

#include "Messages.h"

#include <QString>

#include <chrono>
#include <optional>

namespace morvane::messages {

// A window published by a program of the suite (possibly this one), found by class name and caption.
class RemoteWindow
{
public:
    const QString &className() const { return m_className; }
    const QString &caption() const { return m_caption; }
    const QString &socketPath() const { return m_path; }

private:
    friend std::optional<RemoteWindow> FindWindow(const QString &, const QString &);
    RemoteWindow(QString className, QString caption, QString path);
    QString m_className;
    QString m_caption;
    QString m_path;
};

enum class SendStatus {
    Ok,
    NoWindow,      // no live window of that name
    Timeout,       // the window did not answer in time
    Disconnected,  // the window's program went away before answering
    HandlerFailed, // the window's handler raised; the result is 0
    ProtocolError, // the answer was not a valid frame
    WrongThread,   // messages between programs go from the main thread only
};

struct SendResult
{
    SendStatus status = SendStatus::NoWindow;
    LResult result = 0;
    bool ok() const { return status == SendStatus::Ok; }
    QString errorText() const;
};

// How long a send waits for an answer; a receiver still busy with it (a dialog open in its
// handler) extends the wait each time it says so, a hung or dead one does not.
constexpr std::chrono::milliseconds kDefaultSendTimeout{5000};

// How often a window busy with a sent message tells its sender so (process-wide; 1 s by default).
void setBusyNoticeInterval(std::chrono::milliseconds interval);

// A handle when a live window of that class and caption exists for this user.
std::optional<RemoteWindow> FindWindow(const QString &className, const QString &caption);

// Sends and waits for the result. While waiting, messages sent to this program's own published
// windows are handled (a receiver may send back before it answers); posted messages and user
// input wait until the send returns. Main thread only.
SendResult SendMessage(const RemoteWindow &window, quint32 message, WParam wParam, LParam lParam,
                       std::chrono::milliseconds timeout = kDefaultSendTimeout);

// Hands the message over and returns; messages from one program arrive in the order sent.
// False when the window is gone. Main thread only.
bool PostMessage(const RemoteWindow &window, quint32 message, WParam wParam, LParam lParam);

} // namespace morvane::messages
