#pragma once

#include <QtGlobal>

namespace morvane::messages {

// A window message: its number and two parameters; the receiver answers with a result.
using WParam = qint64;
using LParam = qint64;
using LResult = qint64;

// The first message number free for a program's own use.
constexpr quint32 WM_USER = 0x0400;

class MessageWindow;

// Queues the message for the window's thread and returns at once; messages to one window are
// handled in the order posted. Safe from any thread. False when there is no window.
bool PostMessage(MessageWindow *window, quint32 message, WParam wParam, LParam lParam);

// Handles the message and returns the window's result: directly on the window's own thread,
// otherwise the caller waits until the window's thread has handled it. 0 when there is no window.
LResult SendMessage(MessageWindow *window, quint32 message, WParam wParam, LParam lParam);

} // namespace morvane::messages
