/*
 * Converts a Frame to its fixed-size wire form and back, independent of the host's byte order.
 * encode writes whatever it is given, while decode checks the header before it fills a Frame, so a
 * receiver sees only known kinds and statuses.
 */
#include "WireFrame.h"

#include <QtEndian>

#include <cstring>

namespace morvane::messages::wire {

namespace {
constexpr char kMagic[4] = {'M', 'V', 'W', 'M'};
constexpr quint8 kVersion = 1;
} // namespace

QByteArray encode(const Frame &frame)
{
    // The zero fill also sets byte 7, which encode never writes and decode requires to be 0.
    QByteArray out(kFrameSize, '\0');
    char *p = out.data();
    std::memcpy(p, kMagic, 4);
    p[4] = char(kVersion);
    p[5] = char(frame.kind);
    p[6] = char(frame.status);
    qToLittleEndian<quint32>(frame.sequence, p + 8);
    qToLittleEndian<quint32>(frame.message, p + 12);
    qToLittleEndian<qint64>(frame.wParam, p + 16);
    qToLittleEndian<qint64>(frame.lParam, p + 24);
    return out;
}

std::optional<Frame> decode(const char *data)
{
    if (std::memcmp(data, kMagic, 4) != 0 || quint8(data[4]) != kVersion || data[7] != 0)
        return std::nullopt;
    const auto kind = quint8(data[5]);
    const auto status = quint8(data[6]);
    // Checked before the cast to Kind: 0 and 5 are rejected. A kind added after Busy needs this
    // bound moved.
    if (kind < quint8(Kind::Send) || kind > quint8(Kind::Busy))
        return std::nullopt;
    // Only a reply reports a status.
    if (status > quint8(Status::HandlerFailed) || (status != 0 && kind != quint8(Kind::Reply)))
        return std::nullopt;
    Frame frame;
    frame.kind = Kind(kind);
    frame.status = Status(status);
    frame.sequence = qFromLittleEndian<quint32>(data + 8);
    frame.message = qFromLittleEndian<quint32>(data + 12);
    frame.wParam = qFromLittleEndian<qint64>(data + 16);
    frame.lParam = qFromLittleEndian<qint64>(data + 24);
    return frame;
}

} // namespace morvane::messages::wire
