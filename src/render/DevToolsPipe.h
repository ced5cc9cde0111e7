#pragma once
// The browser's debugging channel over two pipes: commands go out as JSON, each
// followed by a NUL byte, and answers and events come back the same way. A
// reader thread splits the stream, hands each answer to the call that waits for
// it (matched by id) and keeps the events of every attached session in a queue
// of their own, so that events which arrive while an answer is awaited are not
// lost.

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using TSteadyTime = std::chrono::steady_clock::time_point;

struct TDevToolsReply {
    bool Ok = false;
    QJsonObject Result;
    QString Error;  // the browser's error message, "cancelled", "timed out" or "browser closed"
};

struct TDevToolsEvent {
    QString Method;
    QJsonObject Params;
};

class TDevToolsPipe {
public:
    // Takes both descriptors (it closes them): commands are written to
    // aWriteFd, answers read from aReadFd.
    TDevToolsPipe(int aWriteFd, int aReadFd);
    ~TDevToolsPipe();  // closes the pipes and joins the reader
    TDevToolsPipe(const TDevToolsPipe&) = delete;
    TDevToolsPipe& operator=(const TDevToolsPipe&) = delete;

    // Sends a command (to a session when aSessionId is not empty) and waits for
    // its answer until aDeadline; a set aCancel flag, Close and the browser's end
    // answer it early. Thread-safe.
    TDevToolsReply Call(const QString& aMethod, const QJsonObject& aParams = {}, const QString& aSessionId = {},
                        TSteadyTime aDeadline = TSteadyTime::max(), const std::atomic<bool>* aCancel = nullptr);
    // A command whose answer is collected later with TakeReply (while events
    // of its session are handled, e.g. paused requests during a navigation);
    // 0 when the channel is closed.
    int Begin(const QString& aMethod, const QJsonObject& aParams, const QString& aSessionId);
    // The answer once it came (or the channel closed); then the id is done.
    std::optional<TDevToolsReply> TakeReply(int aId);
    // Forgets an id whose answer is no longer wanted.
    void Abandon(int aId);
    // Sends a command whose answer nobody waits for.
    void Post(const QString& aMethod, const QJsonObject& aParams, const QString& aSessionId);

    // Events of a session are kept from OpenSession to ForgetSession; the
    // browser's own Target.targetCrashed and Target.detachedFromTarget are put
    // into the queue of the session they concern too.
    void OpenSession(const QString& aSessionId, const QString& aTargetId);
    void ForgetSession(const QString& aSessionId);
    // The next event of the session; none when aDeadline passed, aCancel was
    // set or the channel ended first.
    std::optional<TDevToolsEvent> NextEvent(const QString& aSessionId, TSteadyTime aDeadline,
                                            const std::atomic<bool>* aCancel = nullptr);

    // Every waiting call is answered with aReason at once, and so is every later one.
    void Close(const QString& aReason);
    // The browser closed its end, or Close was called.
    bool Closed() const;

private:
    struct TSession {
        QString TargetId;
        std::deque<TDevToolsEvent> Events;
    };
    void ReadLoop();
    void Dispatch(const QByteArray& aMessage);
    bool Write(const QByteArray& aMessage);
    int Send(const QString& aMethod, const QJsonObject& aParams, const QString& aSessionId, bool bAwaited);

    int FWriteFd;
    int FReadFd;
    int FWakeFds[2] = {-1, -1};  // ends the reader's wait on Close
    std::mutex FWriteMutex;
    mutable std::mutex FMutex;
    std::condition_variable FChanged;
    int FNextId = 1;
    std::map<int, std::optional<TDevToolsReply>> FPending;  // awaited ids; a value once answered
    std::map<QString, TSession> FSessions;
    bool FClosed = false;
    QString FCloseReason;
    std::thread FReader;
};
