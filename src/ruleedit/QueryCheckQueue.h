#pragma once
// Query validity checks that may be slow (XQuery, and XPath that needs the
// XPath 3.1 engine, whose first use starts a script engine) run on one thread
// of their own, so typing never waits for them. Each client (a rule panel, the
// rule tester) has at most one request waiting: a newer text replaces an older
// one that has not started, and only the answer for a client's newest text is
// delivered.
//
// The check thread never looks at a client: it posts the bare answer to the
// thread that created the queue, and only there is the client's context looked
// up, so a panel freed meanwhile is simply not found.
//
// The thread keeps the query library's per-thread engine for the whole life of
// the queue, so the engine is created once.

#include "core/PostedCalls.h"
#include "core/ScrapRules.h"
#include "ruleedit/RuleValidity.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TQueryCheckQueue {
public:
    using TCheck = std::function<TRuleValidity(const QString& aQuery, TScrapQueryType aType)>;
    // Called on the thread that created the queue.
    using TAnswer = std::function<void(const TRuleValidity& aValidity)>;

    // aCheck defaults to CheckRuleValidity of a rule with that text and type.
    // Create the queue on the thread whose event loop takes the answers.
    explicit TQueryCheckQueue(TCheck aCheck = {});
    ~TQueryCheckQueue();  // drops waiting requests, waits for the running one
    TQueryCheckQueue(const TQueryCheckQueue&) = delete;
    TQueryCheckQueue& operator=(const TQueryCheckQueue&) = delete;

    // True for the types whose check may have to start the script engine.
    static bool MayBeSlow(TScrapQueryType aType);

    // Asks for the validity of aQuery on behalf of aClient. When the thread is
    // idle the caller waits up to aWaitMs for the answer and gets it back at
    // once; otherwise (or when it takes longer) the result is empty and
    // aAnswer runs later on this thread, provided aClient has asked nothing
    // newer, has not been forgotten and aContext still exists.
    std::optional<TRuleValidity> Check(int aClient, const QString& aQuery, TScrapQueryType aType, int aWaitMs,
                                       QObject* aContext, TAnswer aAnswer);
    // The answer for aQuery, waited for however busy or held the queue is (the
    // check before a run or a save): the check still runs on the queue's
    // thread, ahead of the waiting ones, so no script engine starts on the
    // caller's. Replaces the client's waiting request and answer.
    TRuleValidity Await(int aClient, const QString& aQuery, TScrapQueryType aType);
    // Forgets the client's waiting request and any answer still to come.
    void Forget(int aClient);

    // A number no other client of this queue has (panels take one each).
    int NewClient() { return ++FLastClient; }

    // While held, requests wait and nothing is checked: a page that is not
    // shown yet starts no script engine (start-up stays light).
    void Hold(bool bHeld);

    // True while no request waits or runs (tests, benchmarks).
    bool Idle() const;

private:
    // What the check thread sees of a request: no client object.
    struct TRequest {
        int Client = 0;
        quint64 Serial = 0;
        QString Query;
        TScrapQueryType Type = qtXPath;
    };
    // What waits for the answer; touched on the creating thread only.
    struct TPending {
        quint64 Serial = 0;
        QPointer<QObject> Context;
        TAnswer Answer;
    };

    void Run();
    void Answered(int aClient, quint64 aSerial, const TRuleValidity& aValidity);

    TCheck FCheck;
    // Answers are posted to it; freed after the thread has ended, which drops
    // answers still in the event queue.
    std::unique_ptr<TPostedCalls> FReceiver = std::make_unique<TPostedCalls>();
    QHash<int, TPending> FPending;

    mutable std::mutex FLock;
    std::condition_variable FWake;      // the thread: a request or the end
    std::condition_variable FAnswered;  // the waiting caller
    std::deque<TRequest> FWaiting;
    quint64 FLastSerial = 0;
    bool FBusy = false;
    bool FHeld = false;
    bool FStopping = false;
    quint64 FSyncSerial = 0;            // the request a caller waits for, 0 for none
    std::optional<TRuleValidity> FSyncResult;
    int FLastClient = 0;
    std::thread FThread;
};
