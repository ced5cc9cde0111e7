/*
 * Frames messages over a stream socket: a 5-byte header of one kind byte and a 4-byte
 * little-endian payload length, then the payload. The blocking functions are for a side that can
 * wait. TFrameConnection sends and receives without blocking and polls in kSliceMs slices. Between
 * slices it asks the caller's TKeepWaiting whether to go on, and returns wrStopped when told no.
 * Bytes that arrive past the end of one frame stay in FBuffer for the next Read.
 */
#include "sandbox/FrameChannel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kHeaderBytes = 5;
constexpr qint64 kFirstReadBytes = qint64(64) << 10;

QByteArray Header(TFrameKind aKind, qint64 aLength)
{
    QByteArray header(kHeaderBytes, '\0');
    header[0] = char(aKind);
    // A length of 300 (0x12C) is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        header[1 + i] = char((quint64(aLength) >> (8 * i)) & 0xFF);
    return header;
}

qint64 PayloadLength(const char* aHeader)
{
    quint64 length = 0;
    for (int i = 0; i < 4; ++i)
        length |= quint64(static_cast<unsigned char>(aHeader[1 + i])) << (8 * i);
    return qint64(length);
}

bool KnownKind(char aKind)
{
    switch (static_cast<unsigned char>(aKind)) {
    case fkHello:
    case fkRequest:
    case fkOutcome:
    case fkWorker:
        return true;
    default:
        return false;
    }
}

bool ReadAll(int aFd, char* aData, qint64 aSize)
{
    while (aSize > 0) {
        // End of file (0) is a failure here, just like an error.
        const ssize_t got = ::read(aFd, aData, size_t(aSize));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        aData += got;
        aSize -= got;
    }
    return true;
}

bool SendAll(int aFd, const char* aData, qint64 aSize)
{
    while (aSize > 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
        const ssize_t sent = ::send(aFd, aData, size_t(aSize), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        aData += sent;
        aSize -= sent;
    }
    return true;
}

}  // namespace

bool ReadFrameBlocking(int aFd, TFrame& aFrame)
{
    char header[kHeaderBytes];
    // An unknown kind is refused before its length is trusted.
    if (!ReadAll(aFd, header, kHeaderBytes) || !KnownKind(header[0]))
        return false;
    const qint64 length = PayloadLength(header);
    if (length > kMaxFrameBytes)
        return false;
    aFrame.Kind = TFrameKind(static_cast<unsigned char>(header[0]));
    // The announced size is taken as the bytes arrive, never ahead of them.
    aFrame.Payload.clear();
    for (qint64 got = 0; got < length;) {
        // Steps grow with the bytes already read: a 1 MiB payload arrives in steps of 64 KiB, 64
        // KiB, 128 KiB, 256 KiB and 512 KiB. A false large length therefore costs memory only as
        // data really arrives.
        const qint64 step = std::min(length - got, std::max(got, kFirstReadBytes));
        aFrame.Payload.resize(got + step);
        if (!ReadAll(aFd, aFrame.Payload.data() + got, step))
            return false;
        got += step;
    }
    return true;
}

bool WriteFrameBlocking(int aFd, TFrameKind aKind, const QByteArray& aPayload)
{
    if (aPayload.size() > kMaxFrameBytes)
        return false;
    const QByteArray header = Header(aKind, aPayload.size());
    return SendAll(aFd, header.constData(), header.size()) && SendAll(aFd, aPayload.constData(), aPayload.size());
}

TWaitResult TFrameConnection::Write(TFrameKind aKind, const QByteArray& aPayload, const TKeepWaiting& aKeepWaiting)
{
    if (aPayload.size() > kMaxFrameBytes)
        return wrClosed;
    const QByteArray header = Header(aKind, aPayload.size());
    for (const QByteArray* part : {&header, &aPayload}) {
        const char* data = part->constData();
        qint64 left = part->size();
        while (left > 0) {
            const ssize_t sent = ::send(FFd, data, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                data += sent;
                left -= sent;
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return wrClosed;
            // Waits up to one slice for room. A timeout and readiness both lead to the
            // TKeepWaiting check, then the send is tried again.
            pollfd wait{FFd, POLLOUT, 0};
            ::poll(&wait, 1, kSliceMs);
            if ((wait.revents & (POLLERR | POLLHUP)) != 0)
                return wrClosed;
            if (!aKeepWaiting())
                return wrStopped;
        }
    }
    return wrDone;
}

// Returns true only when a whole frame is buffered. aMalformed is set as soon as a header with an
// unknown kind or an over-long length is present.
bool TFrameConnection::TakeBufferedFrame(TFrame& aFrame, bool& aMalformed)
{
    aMalformed = false;
    if (FBuffer.size() < kHeaderBytes)
        return false;
    const qint64 length = PayloadLength(FBuffer.constData());
    if (!KnownKind(FBuffer[0]) || length > FMaxPayload) {
        aMalformed = true;
        return false;
    }
    if (FBuffer.size() < kHeaderBytes + length)
        return false;
    aFrame.Kind = TFrameKind(static_cast<unsigned char>(FBuffer[0]));
    // Moving the buffer avoids copying a large payload; only the 5 header bytes are shifted out.
    if (FBuffer.size() == kHeaderBytes + length) {
        // the usual case: the buffer holds this frame alone, so it is handed over
        aFrame.Payload = std::move(FBuffer);
        aFrame.Payload.remove(0, kHeaderBytes);
        FBuffer = QByteArray();
    } else {
        // The bytes of following frames stay buffered for the next call.
        aFrame.Payload = FBuffer.mid(kHeaderBytes, length);
        FBuffer.remove(0, kHeaderBytes + length);
    }
    return true;
}

TWaitResult TFrameConnection::Read(TFrame& aFrame, const TKeepWaiting& aKeepWaiting)
{
    bool malformed = false;
    char chunk[1 << 16];
    // A long stream of bytes still gets asked between slices.
    auto nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSliceMs);
    for (;;) {
        if (TakeBufferedFrame(aFrame, malformed))
            return wrDone;
        if (malformed)
            return wrClosed;
        const ssize_t got = ::recv(FFd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            // Room grows with what has arrived, up to the frame's announced end:
            // a header alone reserves nothing.
            if (const qint64 needed = FBuffer.size() + got; FBuffer.capacity() < needed) {
                // The length comes from the buffer once it holds a header, or from this chunk when
                // the buffer is empty and the chunk holds one. Otherwise it is unknown, and only
                // the needed bytes are reserved.
                const char* header = FBuffer.size() >= kHeaderBytes ? FBuffer.constData()
                                     : FBuffer.isEmpty() && got >= kHeaderBytes ? chunk
                                                                                : nullptr;
                const qint64 frameEnd = header ? kHeaderBytes + PayloadLength(header) : needed;
                // Empty buffer, a 65,536-byte chunk, and a header announcing 10 MB: needed is
                // 65,536, frameEnd is 10,000,005, and max(65,536, min(10,000,005, 131,072))
                // reserves 131,072 bytes.
                FBuffer.reserve(std::max(needed, std::min(frameEnd, 2 * needed)));
            }
            FBuffer.append(chunk, got);
            if (const auto now = std::chrono::steady_clock::now(); now >= nextCheck) {
                nextCheck = now + std::chrono::milliseconds(kSliceMs);
                if (!aKeepWaiting())
                    return wrStopped;
            }
            continue;
        }
        // recv returns 0 only when the peer has closed its side.
        if (got == 0)
            return wrClosed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return wrClosed;
        pollfd wait{FFd, POLLIN, 0};
        if (::poll(&wait, 1, kSliceMs) > 0)
            continue;  // data, or a hang-up that recv reports
        // After an idle slice the caller is asked, and the next check is counted again from now.
        nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSliceMs);
        if (!aKeepWaiting())
            return wrStopped;
    }
}
