#pragma once
// The proxy check off the window's thread: every proxy of a copy of the list
// is tested in order on a thread of its own, and each outcome is handed to a
// callback on that thread (the window posts it to itself). A stop ends the
// request in flight at once; its outcome is not reported, since an aborted
// request says nothing about the proxy.

#include "proxies/Proxies.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

class TProxyCheckThread {
public:
    // One proxy's test; it should give up soon after aStop is set.
    using TTester = std::function<bool(const TProxy& aProxy, const std::atomic<bool>& aStop)>;
    // Called on the check's thread: entry aIndex passed or failed, its whole
    // test having taken aElapsedMs.
    using TReportFn = std::function<void(int aIndex, bool bPassed, qint64 aElapsedMs)>;
    // Called on the check's thread after the last report; bStopped when Stop ended it.
    using TDoneFn = std::function<void(bool bStopped)>;

    TProxyCheckThread(std::vector<TProxy> aProxies, TTester aTester, TReportFn aReport, TDoneFn aDone);
    // Stops the check and waits for its thread.
    ~TProxyCheckThread();
    TProxyCheckThread(const TProxyCheckThread&) = delete;
    TProxyCheckThread& operator=(const TProxyCheckThread&) = delete;

    void Stop() { FStop = true; }

    // The real test: a request through the proxy to aTestURL.
    static TTester RequestTester(const QString& aTestURL, const QString& aUserAgent);

private:
    void Run();

    const std::vector<TProxy> FProxies;
    const TTester FTester;
    const TReportFn FReport;
    const TDoneFn FDone;
    std::atomic<bool> FStop{false};
    std::thread FThread;  // last: starts when everything it reads is set
};
