/*
 * Keeps one robots.txt answer per origin and a next-start time per origin, both under one mutex.
 * RulesFor lets the first asker fetch outside the lock while later askers wait on the condition
 * variable. WaitForHostTurn combines the crawl-delay wait with the pool's request turn.
 * RobotsRulesFromResponse maps a fetch outcome to rules.
 */
#include "engine/RobotsGate.h"

#include "net/RequestUrl.h"

#include <algorithm>
#include <chrono>

QString TRobotsGate::RobotsUrl(const QString& aURL)
{
    const QString origin = RequestOrigin(aURL);
    return origin.isEmpty() ? QString() : origin + QStringLiteral("/robots.txt");
}

std::optional<TRobotsRules> TRobotsGate::RulesFor(const QString& aURL, const TFetchFn& aFetch,
                                                  const TCancelledFn& aCancelled)
{
    const QString origin = RequestOrigin(aURL);
    if (origin.isEmpty())
        return TRobotsRules::AllowAll();  // no host: the request fails on its own
    {
        std::unique_lock lock(FLock);
        // try_emplace inserts a not-ready entry for the first asker only; any later asker finds
        // the existing entry and waits.
        const auto [it, inserted] = FEntries.try_emplace(origin);
        if (!inserted) {
            while (!it->second.Ready) {
                if (aCancelled())
                    return std::nullopt;
                // The timed wait lets the cancel flag be checked every 20 ms even when no notify
                // comes.
                FReady.wait_for(lock, std::chrono::milliseconds(20));
            }
            return it->second.Rules;
        }
    }
    // This worker fetches; the entry stays not ready meanwhile.
    TRobotsRules rules = TRobotsRules::DisallowAll();
    bool fetched = false;
    // A throwing fetch leaves fetched false, so rules stay DisallowAll.
    try {
        rules = aFetch(origin + QStringLiteral("/robots.txt"));
        fetched = true;
    } catch (...) {
    }
    const std::lock_guard lock(FLock);
    TEntry& entry = FEntries[origin];
    // An uncancelled failure publishes DisallowAll as the origin's answer; only a cancelled,
    // unanswered fetch removes the entry, so the next asker fetches again.
    if (fetched || !aCancelled()) {
        entry.Rules = rules;
        entry.Ready = true;
    } else {
        FEntries.erase(origin);  // cancelled before an answer: nobody waits for one now
    }
    FReady.notify_all();
    if (!fetched && aCancelled())
        return std::nullopt;
    return rules;
}

TDateTime TRobotsGate::HostFreeAt(const QString& aURL, TDateTime aNow)
{
    const std::lock_guard lock(FLock);
    const auto it = FHostNextStart.find(RequestOrigin(aURL));
    return it == FHostNextStart.end() ? aNow : std::max(it->second, aNow);
}

bool TRobotsGate::ClaimHostStart(const QString& aURL, int aCrawlDelayMs, TDateTime aNow)
{
    const QString origin = RequestOrigin(aURL);
    const std::lock_guard lock(FLock);
    // A host never claimed gets a value-initialised next start here.
    TDateTime& next = FHostNextStart[origin];
    if (aNow < next)
        return false;
    // With a 1000 ms delay and aNow T, the host's next start becomes T + 1000; a negative delay
    // counts as 0.
    next = aNow + std::max(0, aCrawlDelayMs);
    return true;
}

bool WaitForHostTurn(TURLTaskInfoPool& aPool, TRobotsGate& aGate, const QString& aURL, int aCrawlDelayMs,
                     const TCancelledFn& aCancelled)
{
    for (;;) {
        // With a crawl delay, the host's free time is waited out before a pool turn is taken.
        if (aCrawlDelayMs > 0
            && !WaitUntil(aPool.Clock(), aGate.HostFreeAt(aURL, aPool.Clock().Now()), aCancelled))
            return false;
        if (!WaitForRequestTurn(aPool, aCancelled))
            return false;
        // The host is claimed at the moment the turn is granted; if another request claimed it
        // since, the loop waits again.
        if (aCrawlDelayMs <= 0 || aGate.ClaimHostStart(aURL, aCrawlDelayMs, aPool.Clock().Now()))
            return true;
    }
}

TRobotsRules RobotsRulesFromResponse(bool aTransferred, long aStatus, const QByteArray& aBody,
                                     const QString& aUserAgent)
{
    // For example, no transfer or a 503 disallows everything, a 404 or a 301 allows everything,
    // and a 200 is parsed.
    if (!aTransferred || aStatus >= 500 || aStatus < 200)
        return TRobotsRules::DisallowAll();
    if (aStatus >= 400)
        return TRobotsRules::AllowAll();
    if (aStatus >= 300)
        return TRobotsRules::AllowAll();  // redirects beyond the limit: as unavailable
    return TRobotsRules::Parse(aBody, aUserAgent);
}
