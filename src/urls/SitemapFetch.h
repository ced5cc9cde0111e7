#pragma once
// Sitemap requests over the network, shared by the window and the check
// command: paced by the request delay, bounded in time, size and redirects,
// and ended early by an abort flag.

#include "urls/SitemapImport.h"

#include <QElapsedTimer>
#include <atomic>

// Spaces request starts by the delay: the sitemap requests among themselves
// (and, in the check command, the run's first page request after them).
class TRequestPacer {
public:
    explicit TRequestPacer(int aDelayMs) : FDelayMs(aDelayMs) {}
    // Waits out the delay since the last start; a set abort flag ends the wait.
    void WaitForNextStart(const std::atomic<bool>* aAbort = nullptr);
    void Started() { FLastStart.start(); }

private:
    int FDelayMs;
    QElapsedTimer FLastStart;
};

// Sitemap requests with aUserAgent, paced by aPacer; needs a TCurlGlobalGuard.
// A set aAbort ends the wait and the transfer (the fetch then fails).
TSitemapFetch PacedSitemapFetch(const QString& aUserAgent, TRequestPacer& aPacer,
                                const std::atomic<bool>* aAbort = nullptr);
