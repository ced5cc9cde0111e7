/*
 * Runs query checks on one worker thread. Requests sit in FWaiting under FLock, and Run takes them
 * from the front and runs FCheck with the lock released. The result then goes either to a caller
 * blocked in Check or Await, matched through FSyncSerial, or through FReceiver to Answered on the
 * creating thread. Every request gets a fresh serial, and FPending keeps the newest serial and
 * callback per client on the creating thread only, so a late answer with an old serial is dropped.
 * Hold pauses everything except the request a caller is blocked on.
 */
#include "ruleedit/QueryCheckQueue.h"

#include <chrono>

namespace {

TRuleValidity DefaultCheck(const QString& aQuery, TScrapQueryType aType)
{
    // Only the query text and type are set; every other field of the rule keeps its default.
    TScrapRule rule;
    rule.Query = aQuery;
    rule.QueryType = aType;
    return CheckRuleValidity(rule);
}

}  // namespace

// FThread is the last member, so all the others exist before Run starts on the new thread. An
// empty aCheck is replaced by DefaultCheck.
TQueryCheckQueue::TQueryCheckQueue(TCheck aCheck)
    : FCheck(aCheck ? std::move(aCheck) : TCheck(DefaultCheck)), FThread([this] { Run(); })
{
}

TQueryCheckQueue::~TQueryCheckQueue()
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FStopping = true;
        // With FWaiting cleared under the lock, Run sees only FStopping once its current check
        // ends, and join returns after that check.
        FWaiting.clear();
    }
    FWake.notify_all();
    FThread.join();
}

bool TQueryCheckQueue::MayBeSlow(TScrapQueryType aType)
{
    return aType == qtXPath || aType == qtXQuery;
}

std::optional<TRuleValidity> TQueryCheckQueue::Check(int aClient, const QString& aQuery, TScrapQueryType aType,
                                                     int aWaitMs, QObject* aContext, TAnswer aAnswer)
{
    std::unique_lock<std::mutex> lock(FLock);
    // Computed before the new request is queued. A synchronous wait is tried only when nothing
    // runs, waits or is held, so the worker starts on this request at once.
    const bool idle = !FHeld && !FBusy && FWaiting.empty();
    const quint64 serial = ++FLastSerial;
    // QHash::insert replaces the client's older pending entry, so only the newest serial can be
    // delivered.
    FPending.insert(aClient, TPending{serial, aContext, std::move(aAnswer)});
    // the client's older request that has not started is of no use any more
    for (auto it = FWaiting.begin(); it != FWaiting.end();)
        it = it->Client == aClient ? FWaiting.erase(it) : it + 1;
    FWaiting.push_back(TRequest{aClient, serial, aQuery, aType});
    FWake.notify_one();
    if (!idle || aWaitMs <= 0)
        return std::nullopt;

    FSyncSerial = serial;
    FSyncResult.reset();
    // For example, with aWaitMs 50 and a 200 ms check, the wait times out and FSyncSerial returns
    // to 0 under the lock. Run later posts the result to aAnswer instead.
    FAnswered.wait_for(lock, std::chrono::milliseconds(aWaitMs), [&] { return FSyncResult.has_value(); });
    FSyncSerial = 0;  // from now on the answer comes as an event
    std::optional<TRuleValidity> result = std::move(FSyncResult);
    FSyncResult.reset();
    // A result returned directly must not also arrive as an event, so the pending entry goes.
    if (result)
        FPending.remove(aClient);
    return result;
}

TRuleValidity TQueryCheckQueue::Await(int aClient, const QString& aQuery, TScrapQueryType aType)
{
    // FPending is touched outside the lock because only the creating thread uses it. Removing the
    // entry first stops any earlier asynchronous answer from reaching the client.
    FPending.remove(aClient);
    std::unique_lock<std::mutex> lock(FLock);
    for (auto it = FWaiting.begin(); it != FWaiting.end();)
        it = it->Client == aClient ? FWaiting.erase(it) : it + 1;
    const quint64 serial = ++FLastSerial;
    // Put at the front and marked through FSyncSerial, so Run takes it next even while held. A
    // check already running finishes first.
    FWaiting.push_front(TRequest{aClient, serial, aQuery, aType});
    FSyncSerial = serial;
    FSyncResult.reset();
    FWake.notify_one();
    FAnswered.wait(lock, [&] { return FSyncResult.has_value(); });
    FSyncSerial = 0;
    TRuleValidity result = std::move(*FSyncResult);
    FSyncResult.reset();
    return result;
}

void TQueryCheckQueue::Forget(int aClient)
{
    FPending.remove(aClient);
    std::lock_guard<std::mutex> lock(FLock);
    for (auto it = FWaiting.begin(); it != FWaiting.end();)
        it = it->Client == aClient ? FWaiting.erase(it) : it + 1;
}

void TQueryCheckQueue::Hold(bool bHeld)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        FHeld = bHeld;
    }
    // notify_all wakes a held thread that is waiting on FWake, so a released queue resumes at
    // once.
    FWake.notify_all();
}

bool TQueryCheckQueue::Idle() const
{
    std::lock_guard<std::mutex> lock(FLock);
    // FHeld plays no part here: a held queue with requests waiting does not count as idle.
    return !FBusy && FWaiting.empty();
}

void TQueryCheckQueue::Run()
{
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        // a held queue still answers the request a caller waits for
        FWake.wait(lock, [&] {
            return FStopping ||
                   (!FWaiting.empty() && (!FHeld || (FSyncSerial != 0 && FWaiting.front().Serial == FSyncSerial)));
        });
        if (FStopping)
            return;
        TRequest request = std::move(FWaiting.front());
        FWaiting.pop_front();
        FBusy = true;
        // The lock is released during the check so callers can queue, replace or forget requests
        // meanwhile. FBusy tells Check that the thread is not idle.
        lock.unlock();
        TRuleValidity validity = FCheck(request.Query, request.Type);
        lock.lock();
        FBusy = false;
        // A caller still blocked gets the result directly. After its timeout FSyncSerial is 0, and
        // the result goes the asynchronous way.
        if (FSyncSerial == request.Serial) {
            FSyncResult = std::move(validity);
            FAnswered.notify_all();
            continue;
        }
        // Only the numbers and the answer travel; the creating thread decides
        // whether anyone still wants it.
        FReceiver->Post([this, client = request.Client, serial = request.Serial, validity = std::move(validity)] {
            Answered(client, serial, validity);
        });
    }
}

void TQueryCheckQueue::Answered(int aClient, quint64 aSerial, const TRuleValidity& aValidity)
{
    const auto it = FPending.constFind(aClient);
    if (it == FPending.cend() || it->Serial != aSerial)
        return;  // forgotten, or a newer text was asked for
    // take removes the entry, so an answer is delivered at most once. A null Context means the
    // object was destroyed, and the answer is then skipped.
    const TPending pending = FPending.take(aClient);
    if (pending.Context && pending.Answer)
        pending.Answer(aValidity);
}
