#pragma once
// A sitemap read on a thread of its own, so that the window stays responsive
// while a large file is parsed or an index's children are downloaded: the
// sink's callbacks run on that thread (the window posts what they carry to
// itself), then aDone. A stop ends the transfer in flight and the reading.

#include "urls/SitemapImport.h"

#include <atomic>
#include <thread>

class TSitemapLoadThread {
public:
    // aDone(bOk, aError): bOk false when the source itself could not be read
    // (aError says why); bStopped when Stop ended the reading.
    using TDoneFn = std::function<void(bool bOk, const QString& aError, bool bStopped)>;

    // Addresses are fetched with aUserAgent, aDelayMs apart.
    TSitemapLoadThread(QString aSource, QString aUserAgent, int aDelayMs, TSitemapSink aSink, TDoneFn aDone);
    // Stops the reading and waits for the thread.
    ~TSitemapLoadThread();
    TSitemapLoadThread(const TSitemapLoadThread&) = delete;
    TSitemapLoadThread& operator=(const TSitemapLoadThread&) = delete;

    void Stop() { FStop = true; }

private:
    void Run();

    const QString FSource;
    const QString FUserAgent;
    const int FDelayMs;
    TSitemapSink FSink;
    const TDoneFn FDone;
    std::atomic<bool> FStop{false};
    std::thread FThread;  // last: starts when everything it reads is set
};
