#pragma once
// The option values a run reads, as they stand on the options page when read.

#include "net/RetryPolicy.h"
#include "render/PageRender.h"

#include <QString>
#include <QStringList>

// The ranges the options page and the command line accept.
constexpr int ThreadLimitMin = 1, ThreadLimitMax = 10;
constexpr int RequestDelayMin = 1500, RequestDelayMax = 10000, RequestDelayStep = 100;  // ms

struct TRunSettings {
    int MaxThreads = 5;        // thread limit, ThreadLimitMin to ThreadLimitMax
    int RequestDelay = 1500;   // milliseconds between requests, RequestDelayMin to RequestDelayMax
    QString UserAgent;         // the User-Agent text (empty: the worker's default)
    bool UseProxies = false;   // a random proxy of the list for every worker
    bool UniqueResults = true; // repeated values are dropped from a rule's list
    bool HideURLsWithoutResults = false;  // removed from the list at the end of the run
    int Retries = RetriesDefault;  // tries after a transient failure, RetriesMin to RetriesMax
    bool ObeyRobots = false;       // robots.txt is fetched and followed
    QStringList Headers;           // extra request headers, "Name: value"
    QString CookieFile;            // a cookies.txt file; empty: no cookies at the start
    bool KeepPages = false;        // every page that answered 200 is kept in the run file

    bool Render = false;           // pages are rendered in a headless browser (scripts run)
    int RenderWaitMs = kRenderQuietDefaultMs;  // network quiet after the load event
    QString RenderSelector;        // not empty: wait for this CSS selector instead
    bool RenderImages = false;     // the browser loads images, media and fonts
};
