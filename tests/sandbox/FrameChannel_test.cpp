#include "sandbox/FrameChannel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Private writable memory of this process (VmData): what a reservation takes
// before a byte of it is touched.
qint64 DataBytes()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    char line[256];
    long long kilobytes = -1;
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmData: %lld kB", &kilobytes) == 1)
            break;
    if (status)
        std::fclose(status);
    return qint64(kilobytes) * 1024;
}

struct TSocketPair {
    TSocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Fd), 0); }
    ~TSocketPair()
    {
        ::close(Fd[0]);
        ::close(Fd[1]);
    }
    // A header announcing aLength payload bytes, then aSent of them.
    void SendStart(TFrameKind aKind, quint32 aLength, int aSent) const
    {
        QByteArray bytes(1, char(aKind));
        for (int i = 0; i < 4; ++i)
            bytes += char((aLength >> (8 * i)) & 0xFF);
        bytes += QByteArray(aSent, 'x');
        ASSERT_EQ(::send(Fd[1], bytes.constData(), size_t(bytes.size()), 0), bytes.size());
    }
    int Fd[2] = {-1, -1};
};

constexpr quint32 kAlmostAGiB = (quint32(1) << 30) - 1;

}  // namespace

// A frame's header says how long it is; room is taken as its bytes arrive, so
// a header and a trickle take no gigabyte on either side.
TEST(FrameChannel, AnAnnouncedSizeIsNotTakenAheadOfTheBytes)
{
    {
        TSocketPair pair;
        pair.SendStart(fkOutcome, kAlmostAGiB, 100);
        TFrameConnection connection(pair.Fd[0]);
        const qint64 before = DataBytes();
        TFrame frame;
        int asked = 0;
        EXPECT_EQ(connection.Read(frame, [&] { return ++asked < 3; }), wrStopped);
        EXPECT_LT(DataBytes() - before, qint64(64) << 20);
    }
    {
        TSocketPair pair;
        pair.SendStart(fkRequest, kAlmostAGiB, 100);
        ::shutdown(pair.Fd[1], SHUT_WR);
        TFrame frame;
        EXPECT_FALSE(ReadFrameBlocking(pair.Fd[0], frame));
        EXPECT_LT(frame.Payload.capacity(), qsizetype(1) << 20);
    }
}

TEST(FrameChannel, FramesAboveTheConnectionsBoundAreRefused)
{
    TSocketPair pair;
    const auto keepWaiting = [] { return true; };
    pair.SendStart(fkOutcome, 100, 100);
    pair.SendStart(fkOutcome, 101, 0);
    TFrameConnection connection(pair.Fd[0], 100);
    TFrame frame;
    ASSERT_EQ(connection.Read(frame, keepWaiting), wrDone);
    EXPECT_EQ(frame.Payload, QByteArray(100, 'x'));
    EXPECT_EQ(connection.Read(frame, keepWaiting), wrClosed);
}
