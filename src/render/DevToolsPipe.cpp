/*
 * Speaks the browser's debugging protocol over a pair of pipes. Send gives each command an id,
 * registers awaited ids in FPending, and writes the JSON followed by a NUL byte. The reader thread
 * started in the constructor splits incoming bytes at each NUL. Dispatch then either fills the
 * pending slot of the matching id or appends the event to its session's queue. Callers wait on
 * FChanged under FMutex (Call, NextEvent) or poll with TakeReply. Close marks the channel closed,
 * answers every open slot with its reason, and wakes the reader through the wake pipe. FWriteMutex
 * only keeps whole messages from interleaving.
 */
#include "render/DevToolsPipe.h"

#include <QJsonDocument>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// How often a waiting call looks at its cancel flag.
constexpr auto kPollStep = std::chrono::milliseconds(20);
// A message larger than this (a page's DOM is far smaller) ends the channel.
constexpr qsizetype kMaxMessageBytes = qsizetype(512) << 20;

// Waits are cut into 20 ms steps because setting a cancel flag does not notify FChanged. With a
// deadline 5 s away, for example, a set flag is still seen within about 20 ms.
TSteadyTime NextWake(TSteadyTime aDeadline)
{
    return std::min(aDeadline, std::chrono::steady_clock::now() + kPollStep);
}

}  // namespace

TDevToolsPipe::TDevToolsPipe(int aWriteFd, int aReadFd) : FWriteFd(aWriteFd), FReadFd(aReadFd)
{
    // Without the wake pipe the reader polls only the answers pipe. Close cannot wake it then, and
    // it ends only when the browser closes its end.
    if (::pipe2(FWakeFds, O_CLOEXEC) != 0)
        FWakeFds[0] = FWakeFds[1] = -1;
    FReader = std::thread([this] { ReadLoop(); });
}

TDevToolsPipe::~TDevToolsPipe()
{
    // Close must come before join: the wake byte makes the reader's poll return, and without it
    // the join could wait on the browser forever. The descriptors are closed only after the reader
    // has stopped using them.
    Close(QStringLiteral("browser closed"));
    if (FReader.joinable())
        FReader.join();
    for (const int fd : {FWriteFd, FReadFd, FWakeFds[0], FWakeFds[1]})
        if (fd >= 0)
            ::close(fd);
}

void TDevToolsPipe::Close(const QString& aReason)
{
    {
        std::lock_guard lock(FMutex);
        // Only the first reason is kept. A later Close does not overwrite it, so every call made
        // after closing sees that first reason.
        if (!FClosed) {
            FClosed = true;
            FCloseReason = aReason;
        }
        // Slots that already hold an answer keep it; only slots still waiting get the close
        // reason.
        for (auto& [id, reply] : FPending)
            if (!reply)
                reply = TDevToolsReply{false, {}, FCloseReason};
    }
    FChanged.notify_all();
    if (FWakeFds[1] >= 0) {
        const char byte = 1;
        // One byte is enough, because the reader stops as soon as the wake pipe is readable. A
        // failed write is ignored, since FClosed is already set.
        [[maybe_unused]] const ssize_t n = ::write(FWakeFds[1], &byte, 1);
    }
}

bool TDevToolsPipe::Closed() const
{
    std::lock_guard lock(FMutex);
    return FClosed;
}

bool TDevToolsPipe::Write(const QByteArray& aMessage)
{
    std::lock_guard lock(FWriteMutex);
    const char* data = aMessage.constData();
    qsizetype left = aMessage.size();
    while (left > 0) {
        const ssize_t n = ::write(FWriteFd, data, size_t(left));
        // write can take only part of a message, so the loop sends the rest; an interrupted write
        // is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

int TDevToolsPipe::Send(const QString& aMethod, const QJsonObject& aParams, const QString& aSessionId, bool bAwaited)
{
    int id;
    {
        std::lock_guard lock(FMutex);
        if (FClosed)
            return 0;
        // Ids start at 1, so 0 can mean that nothing was sent.
        id = FNextId++;
        // The slot exists before the message is written, so an answer that arrives at once finds
        // it in Dispatch.
        if (bAwaited)
            FPending[id];
    }
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("method"), aMethod},
                        {QStringLiteral("params"), aParams}};
    if (!aSessionId.isEmpty())
        message.insert(QStringLiteral("sessionId"), aSessionId);
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\0');
    if (!Write(bytes)) {
        Close(QStringLiteral("browser closed"));
        // A failed write closes the channel, and Close has already answered the slot with the
        // reason. An awaited sender still gets its id so it can collect that answer; a posted
        // command gets 0.
        return bAwaited ? id : 0;
    }
    return id;
}

int TDevToolsPipe::Begin(const QString& aMethod, const QJsonObject& aParams, const QString& aSessionId)
{
    return Send(aMethod, aParams, aSessionId, true);
}

std::optional<TDevToolsReply> TDevToolsPipe::TakeReply(int aId)
{
    std::lock_guard lock(FMutex);
    const auto it = FPending.find(aId);
    // An id that is not in the map, because it was abandoned or taken already, is answered as
    // failed with the current close reason.
    if (it == FPending.end())
        return TDevToolsReply{false, {}, FCloseReason};
    if (!it->second)
        return std::nullopt;
    TDevToolsReply reply = std::move(*it->second);
    FPending.erase(it);
    return reply;
}

void TDevToolsPipe::Abandon(int aId)
{
    std::lock_guard lock(FMutex);
    FPending.erase(aId);
}

void TDevToolsPipe::Post(const QString& aMethod, const QJsonObject& aParams, const QString& aSessionId)
{
    Send(aMethod, aParams, aSessionId, false);
}

TDevToolsReply TDevToolsPipe::Call(const QString& aMethod, const QJsonObject& aParams, const QString& aSessionId,
                                   TSteadyTime aDeadline, const std::atomic<bool>* aCancel)
{
    const int id = Send(aMethod, aParams, aSessionId, true);
    std::unique_lock lock(FMutex);
    // Send returns 0 only when the channel was already closed, so the close reason, read under the
    // lock, is the answer.
    if (id == 0)
        return {false, {}, FCloseReason};
    for (;;) {
        auto it = FPending.find(id);
        // The slot is still in the map at this point: Close fills slots but never removes them,
        // and Dispatch drops answers only for ids that are already gone.
        if (it->second) {
            TDevToolsReply reply = std::move(*it->second);
            FPending.erase(it);
            return reply;
        }
        // Cancel and deadline are checked after the answer, so an answer that arrived in time
        // wins. Erasing the slot makes Dispatch drop a late answer.
        if (aCancel && aCancel->load()) {
            FPending.erase(it);
            return {false, {}, QStringLiteral("cancelled")};
        }
        if (std::chrono::steady_clock::now() >= aDeadline) {
            FPending.erase(it);
            return {false, {}, QStringLiteral("timed out")};
        }
        FChanged.wait_until(lock, NextWake(aDeadline));
    }
}

void TDevToolsPipe::OpenSession(const QString& aSessionId, const QString& aTargetId)
{
    std::lock_guard lock(FMutex);
    FSessions[aSessionId].TargetId = aTargetId;
}

void TDevToolsPipe::ForgetSession(const QString& aSessionId)
{
    std::lock_guard lock(FMutex);
    FSessions.erase(aSessionId);
}

std::optional<TDevToolsEvent> TDevToolsPipe::NextEvent(const QString& aSessionId, TSteadyTime aDeadline,
                                                       const std::atomic<bool>* aCancel)
{
    std::unique_lock lock(FMutex);
    for (;;) {
        const auto it = FSessions.find(aSessionId);
        // A session that was never opened, or was already forgotten, yields nothing at once.
        if (it == FSessions.end())
            return std::nullopt;
        // Queued events are returned before the closed check, so events that arrived before the
        // channel ended are still delivered.
        if (!it->second.Events.empty()) {
            TDevToolsEvent event = std::move(it->second.Events.front());
            it->second.Events.pop_front();
            return event;
        }
        // A deadline of now turns this into a non-blocking take, which PageRender uses to drain
        // its queue.
        if (FClosed || (aCancel && aCancel->load()) || std::chrono::steady_clock::now() >= aDeadline)
            return std::nullopt;
        FChanged.wait_until(lock, NextWake(aDeadline));
    }
}

void TDevToolsPipe::Dispatch(const QByteArray& aMessage)
{
    // Malformed JSON, or JSON that is not an object, becomes an empty object and is dropped.
    QJsonObject message = QJsonDocument::fromJson(aMessage).object();
    if (message.isEmpty())
        return;
    std::lock_guard lock(FMutex);
    // Answers carry an id; events do not.
    if (const QJsonValue id = message.value(QStringLiteral("id")); !id.isUndefined()) {
        const auto it = FPending.find(id.toInt());
        if (it == FPending.end())
            return;  // posted, or its caller gave up
        TDevToolsReply reply;
        if (const QJsonObject error = message.value(QStringLiteral("error")).toObject(); !error.isEmpty()) {
            reply.Error = error.value(QStringLiteral("message")).toString();
        } else {
            reply.Ok = true;
            reply.Result = message.value(QStringLiteral("result")).toObject();
        }
        // The parts handed over share the message's data: this thread lets go
        // of its share before the caller can read them, so that the caller's
        // is the last.
        message = QJsonObject();
        it->second = std::move(reply);
        FChanged.notify_all();
        return;
    }
    TDevToolsEvent event{message.value(QStringLiteral("method")).toString(),
                         message.value(QStringLiteral("params")).toObject()};
    QString session = message.value(QStringLiteral("sessionId")).toString();
    if (session.isEmpty()) {
        // The browser's own word about a target: the session of that target hears it.
        if (event.Method == QLatin1String("Target.detachedFromTarget")) {
            session = event.Params.value(QStringLiteral("sessionId")).toString();
        } else if (event.Method == QLatin1String("Target.targetCrashed")) {
            const QString target = event.Params.value(QStringLiteral("targetId")).toString();
            for (const auto& [id, known] : FSessions)
                if (known.TargetId == target)
                    session = id;
        }
    }
    const auto it = FSessions.find(session);
    // Events for sessions nobody opened are dropped, so queues exist only for open sessions.
    if (session.isEmpty() || it == FSessions.end())
        return;
    message = QJsonObject();
    it->second.Events.push_back(std::move(event));
    FChanged.notify_all();
}

void TDevToolsPipe::ReadLoop()
{
    QByteArray buffer;
    char chunk[65536];
    for (;;) {
        // poll waits without a timeout on both the answers pipe and the wake pipe; a readable wake
        // pipe means Close was called.
        pollfd fds[2] = {{FReadFd, POLLIN, 0}, {FWakeFds[0], POLLIN, 0}};
        const int ready = ::poll(fds, FWakeFds[0] >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || (fds[1].revents & POLLIN))
            break;
        const ssize_t n = ::read(FReadFd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        // The search for NUL starts at the old end, since the old bytes held none. For example,
        // buffer "ab" plus chunk "c\0d" gives start 2 and a NUL at 3. The message "abc" is
        // dispatched, and "d" is kept for the next read.
        qsizetype start = buffer.size();
        buffer.append(chunk, n);
        qsizetype from = 0;
        for (qsizetype end; (end = buffer.indexOf('\0', start)) >= 0; start = from = end + 1)
            Dispatch(buffer.mid(from, end - from));
        buffer.remove(0, from);
        // Only an unfinished message remains at this point, so this caps a single message at 512
        // MiB. Past that the reader stops and the channel closes.
        if (buffer.size() > kMaxMessageBytes)
            break;
    }
    // Whatever ended the loop, the channel is closed here, so no caller goes on waiting for an
    // answer that can no longer come.
    Close(QStringLiteral("browser closed"));
}
