#pragma once
// robots.txt for one run: fetched once per scheme, host and port (the first
// worker that needs it fetches, the others wait for its answer), and the
// spacing of request starts that a Crawl-delay asks for that host only.

#include "core/Clock.h"
#include "engine/RequestTurn.h"
#include "net/RobotsTxt.h"

#include <QString>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

class TRobotsGate {
public:
    using TFetchFn = std::function<TRobotsRules(const QString& aRobotsUrl)>;

    // The rules for aURL's origin; aFetch is called for the first asker only.
    // None when cancelled while waiting for another worker's fetch.
    std::optional<TRobotsRules> RulesFor(const QString& aURL, const TFetchFn& aFetch,
                                         const TCancelledFn& aCancelled);
    // When aURL's host may next be asked under its crawl delay (aNow when it
    // may be asked now).
    TDateTime HostFreeAt(const QString& aURL, TDateTime aNow);
    // A request to aURL's host starts at aNow if the host is free then: true,
    // and the host's next start lies aCrawlDelayMs later. False when another
    // request to it started less than its delay ago.
    bool ClaimHostStart(const QString& aURL, int aCrawlDelayMs, TDateTime aNow);

    // "scheme://host:port/robots.txt" of an address; empty without a host.
    static QString RobotsUrl(const QString& aURL);

private:
    struct TEntry {
        bool Ready = false;
        TRobotsRules Rules;
    };
    std::mutex FLock;
    std::condition_variable FReady;
    std::map<QString, TEntry> FEntries;
    std::map<QString, TDateTime> FHostNextStart;
};

// The run's next request turn (WaitForRequestTurn) that is also aURL's host's
// turn under aCrawlDelayMs: the host is claimed at the moment the request
// goes out, so the spacing holds whatever the pool's pacing added. A turn lost
// to another request to the host is given up and the wait starts again. False
// when cancelled.
bool WaitForHostTurn(TURLTaskInfoPool& aPool, TRobotsGate& aGate, const QString& aURL, int aCrawlDelayMs,
                     const TCancelledFn& aCancelled);

// What a robots.txt answer means: 2xx its rules, 4xx everything allowed, 5xx
// or no answer at all everything disallowed.
TRobotsRules RobotsRulesFromResponse(bool aTransferred, long aStatus, const QByteArray& aBody,
                                     const QString& aUserAgent);
