#pragma once

#include "Messages.h"

#include <QByteArray>

#include <optional>

namespace morvane::messages::wire {

// One message between programs: a fixed 32-byte frame, little-endian:
// "MVWM", version 1, kind, status, 0, sequence (u32), message (u32), wParam (i64), lParam (i64).
// A reply carries the sender's sequence and the result in wParam.
enum class Kind : quint8 {
    Send = 1,  // wants a Reply
    Post = 2,  // one-way
    Reply = 3, // answer to a Send
    Busy = 4,  // the receiver is still handling the Send of that sequence (keeps the sender waiting)
};

enum class Status : quint8 {
    Handled = 0,
    HandlerFailed = 1, // the receiver's handler raised; the result is 0
};

struct Frame
{
    Kind kind = Kind::Post;
    Status status = Status::Handled;
    quint32 sequence = 0;
    quint32 message = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
};

constexpr qsizetype kFrameSize = 32;

QByteArray encode(const Frame &frame);

// A frame from exactly kFrameSize bytes; nothing when the bytes are not a valid frame.
std::optional<Frame> decode(const char *data);

} // namespace morvane::messages::wire
