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
    // The start time for the next request to aURL's host under its crawl delay
    // (aNow when the host has none or its last start is long enough ago), and
    // that start reserved.
    TDateTime ReserveHostStart(const QString& aURL, int aCrawlDelayMs, TDateTime aNow);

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

// What a robots.txt answer means: 2xx its rules, 4xx everything allowed, 5xx
// or no answer at all everything disallowed.
TRobotsRules RobotsRulesFromResponse(bool aTransferred, long aStatus, const QByteArray& aBody,
                                     const QString& aUserAgent);
