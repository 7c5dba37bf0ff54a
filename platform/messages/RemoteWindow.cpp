#include "RemoteWindow.h"

#include "MessageWindow.h"
#include "RuntimeFolder.h"
#include "SocketIo.h"
#include "WindowServer.h"
#include "WireFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QThread>

#include <poll.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace morvane::messages {

namespace {

constexpr int kWriteTimeoutMs = 2000;
// Read in bounded bites: a receiver that floods its answers cannot fill memory.
constexpr qsizetype kReadChunk = 64 * wire::kFrameSize;

struct Outgoing
{
    int fd = -1;
    QByteArray buffer;
    // Sends on this connection still waiting (nested when a handler run during a wait sends
    // again), and replies that arrived for one of them while another was reading.
    QSet<quint32> waiting;
    QHash<quint32, wire::Frame> replies;
};

// One connection per target window, so that everything this program sends it stays in order.
QHash<QString, Outgoing> &outgoing()
{
    static QHash<QString, Outgoing> connections;
    return connections;
}

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void drop(const QString &path)
{
    auto it = outgoing().find(path);
    if (it != outgoing().end()) {
        io::closeFd(it->fd);
        outgoing().erase(it);
    }
}

// The open connection to `path`, made when there is none or the old one was closed by its peer.
Outgoing *connection(const QString &path)
{
    auto it = outgoing().find(path);
    if (it != outgoing().end()) {
        if (io::stillOpen(it->fd))
            return &*it;
        drop(path);
    }
    int fd = -1;
    if (io::connectTo(path, &fd) != io::ConnectResult::Connected)
        return nullptr;
    Outgoing fresh;
    fresh.fd = fd;
    return &*outgoing().insert(path, fresh);
}

// Writes the frame on the window's connection, reconnecting once: the cached connection may
// belong to a program that has since been restarted.
Outgoing *deliver(const QString &path, const wire::Frame &frame)
{
    const QByteArray bytes = wire::encode(frame);
    for (int attempt = 0; attempt < 2; ++attempt) {
        Outgoing *out = connection(path);
        if (!out)
            return nullptr;
        if (io::writeAll(out->fd, bytes, kWriteTimeoutMs))
            return out;
        drop(path);
    }
    return nullptr;
}

quint32 nextSequence()
{
    static quint32 sequence = 0;
    return ++sequence;
}

SendResult resultOf(const wire::Frame &reply)
{
    if (reply.status == wire::Status::HandlerFailed)
        return {SendStatus::HandlerFailed, 0};
    return {SendStatus::Ok, reply.wParam};
}

// Sorts the frames read so far; false on a frame that is not a valid answer.
bool takeFrames(Outgoing &out, quint32 sequence, bool &busySeen)
{
    while (out.buffer.size() >= wire::kFrameSize) {
        const std::optional<wire::Frame> frame = wire::decode(out.buffer.constData());
        out.buffer.remove(0, wire::kFrameSize);
        if (!frame || (frame->kind != wire::Kind::Reply && frame->kind != wire::Kind::Busy))
            return false;
        // Frames of sends no longer waited for (timed out) are dropped.
        if (!out.waiting.contains(frame->sequence))
            continue;
        if (frame->kind == wire::Kind::Busy)
            busySeen = busySeen || frame->sequence == sequence;
        else
            out.replies.insert(frame->sequence, *frame);
    }
    return true;
}

SendResult waitForReply(const QString &path, quint32 sequence, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    QElapsedTimer sinceBusyPulse;
    sinceBusyPulse.start();
    outgoing()[path].waiting.insert(sequence);
    for (;;) {
        // Looked up on every round: a handler run below may add or drop connections.
        auto it = outgoing().find(path);
        if (it == outgoing().end())
            return {SendStatus::Disconnected, 0};
        Outgoing &out = *it;
        bool busySeen = false;
        if (!takeFrames(out, sequence, busySeen)) {
            drop(path);
            return {SendStatus::ProtocolError, 0};
        }
        if (out.replies.contains(sequence)) {
            out.waiting.remove(sequence);
            return resultOf(out.replies.take(sequence));
        }
        if (busySeen)
            deadline.setRemainingTime(timeout);
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0) {
            out.waiting.remove(sequence);
            return {SendStatus::Timeout, 0};
        }

        // Our own windows stay answerable while we wait, and their senders hear that we live.
        if (sinceBusyPulse.elapsed() >= busyNoticeIntervalMs()) {
            WindowServer::pulseBusy();
            sinceBusyPulse.restart();
        }
        std::vector<pollfd> fds{{out.fd, POLLIN, 0}};
        for (int fd : WindowServer::pollDescriptors())
            fds.push_back({fd, POLLIN, 0});
        const int waitMs = int(qMin<qint64>(remaining, busyNoticeIntervalMs()));
        if (::poll(fds.data(), nfds_t(fds.size()), waitMs) < 0)
            continue;

        if (fds[0].revents && !io::readAvailable(out.fd, out.buffer, kReadChunk)) {
            bool ignored = false;
            if (takeFrames(out, sequence, ignored) && out.replies.contains(sequence)) {
                const wire::Frame reply = out.replies.take(sequence);
                drop(path);
                return resultOf(reply);
            }
            drop(path);
            return {SendStatus::Disconnected, 0};
        }
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents)
                WindowServer::service(fds[i].fd);
    }
}

} // namespace

RemoteWindow::RemoteWindow(QString className, QString caption, QString path)
    : m_className(std::move(className)), m_caption(std::move(caption)), m_path(std::move(path))
{}

QString SendResult::errorText() const
{
    switch (status) {
    case SendStatus::Ok:
        return {};
    case SendStatus::NoWindow:
        return u"The window does not exist."_s;
    case SendStatus::Timeout:
        return u"The window did not answer in time."_s;
    case SendStatus::Disconnected:
        return u"The window's program closed before answering."_s;
    case SendStatus::HandlerFailed:
        return u"The window failed to handle the message."_s;
    case SendStatus::ProtocolError:
        return u"The window sent an invalid answer."_s;
    case SendStatus::WrongThread:
        return u"Messages to other programs are sent from the main thread only."_s;
    }
    return {};
}

std::optional<RemoteWindow> FindWindow(const QString &className, const QString &caption)
{
    if (!onMainThread())
        return std::nullopt;
    const QString folder = windowSocketFolder();
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = windowSocketPath(folder, className, caption);
    if (!WindowServer::localWindow(path) && !connection(path))
        return std::nullopt;
    return RemoteWindow(className, caption, path);
}

SendResult SendMessage(const RemoteWindow &window, quint32 message, WParam wParam, LParam lParam,
                       std::chrono::milliseconds timeout)
{
    if (!onMainThread())
        return {SendStatus::WrongThread, 0};
    if (MessageWindow *local = WindowServer::localWindow(window.socketPath()))
        return {SendStatus::Ok, local->dispatch(message, wParam, lParam)};
    const quint32 sequence = nextSequence();
    if (!deliver(window.socketPath(),
                 {wire::Kind::Send, wire::Status::Handled, sequence, message, wParam, lParam}))
        return {SendStatus::NoWindow, 0};
    return waitForReply(window.socketPath(), sequence, timeout);
}

bool PostMessage(const RemoteWindow &window, quint32 message, WParam wParam, LParam lParam)
{
    if (!onMainThread())
        return false;
    if (MessageWindow *local = WindowServer::localWindow(window.socketPath()))
        return PostMessage(local, message, wParam, lParam);
    return deliver(window.socketPath(),
                   {wire::Kind::Post, wire::Status::Handled, 0, message, wParam, lParam}) != nullptr;
}

} // namespace morvane::messages
