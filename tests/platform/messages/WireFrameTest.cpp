/*
 * Checks the byte layout of a wire frame and what decode refuses. One test encodes a frame, looks
 * at chosen bytes and decodes it again. The other starts from valid frames and spoils one byte at
 * a time, so that a refusal can be put down to that byte.
 */
#include "WireFrame.h"

#include <gtest/gtest.h>

using namespace morvane::messages::wire;

namespace {

TEST(WireFrame, RoundTripsEveryFieldLittleEndian)
{
    // The sequence has four different bytes, so its order shows: 0x01020304 is stored as 04 03 02
    // 01. The message 1027 is 0x0403 and becomes 03 04 00 00.
    const Frame in{Kind::Reply, Status::HandlerFailed, 0x01020304u, 1027, -2, qint64(0x7FFFFFFFFFFFFFFF)};
    const QByteArray bytes = encode(in);
    ASSERT_EQ(bytes.size(), kFrameSize);
    EXPECT_EQ(bytes.left(4), QByteArray("MVWM"));
    EXPECT_EQ(bytes.mid(8, 4), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(bytes.mid(12, 4), QByteArray("\x03\x04\x00\x00", 4));
    const std::optional<Frame> out = decode(bytes.constData());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->kind, in.kind);
    EXPECT_EQ(out->status, in.status);
    EXPECT_EQ(out->sequence, in.sequence);
    EXPECT_EQ(out->message, in.message);
    EXPECT_EQ(out->wParam, in.wParam);
    EXPECT_EQ(out->lParam, in.lParam);
}

TEST(WireFrame, RefusesBytesThatAreNotAFrame)
{
    const QByteArray good = encode({Kind::Send, Status::Handled, 1, 1025, 0, 0});
    ASSERT_TRUE(decode(good.constData()));
    struct Corruption
    {
        int offset;
        char value;
        const char *what;
    };
    const Corruption cases[] = {
        {0, 'X', "magic"},      {4, 2, "version"},          {5, 0, "kind 0"},
        {5, 9, "unknown kind"}, {6, 1, "status on a send"}, {7, 1, "reserved byte"},
    };
    for (const Corruption &c : cases) {
        QByteArray bad = good;
        bad[c.offset] = c.value;
        EXPECT_FALSE(decode(bad.constData())) << c.what;
    }
    // A reply is used here because a send accepts no status but Handled.
    QByteArray badStatus = encode({Kind::Reply, Status::Handled, 1, 0, 0, 0});
    badStatus[6] = 7;
    EXPECT_FALSE(decode(badStatus.constData()));
}

} // namespace
