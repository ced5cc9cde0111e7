/*
 * Tests a private copy of the proxies one by one on its own thread, reporting each outcome through
 * callbacks on that thread. FStop is the only state shared with other threads.
 */
#include "proxies/ProxyCheckThread.h"

#include <QElapsedTimer>

TProxyCheckThread::TProxyCheckThread(std::vector<TProxy> aProxies, TTester aTester, TReportFn aReport,
                                     TDoneFn aDone)
    : FProxies(std::move(aProxies)), FTester(std::move(aTester)), FReport(std::move(aReport)),
      FDone(std::move(aDone)), FThread([this] { Run(); })
{
}

TProxyCheckThread::~TProxyCheckThread()
{
    FStop = true;
    FThread.join();
}

void TProxyCheckThread::Run()
{
    // Stop is checked before each test and again after it, so an aborted test is neither reported
    // nor followed by another.
    for (size_t i = 0; i < FProxies.size() && !FStop; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool passed = FTester(FProxies[i], FStop);
        if (FStop)
            break;
        FReport(int(i), passed, timer.elapsed());
    }
    // Runs after the loop however it ended, with true when a stop was seen.
    FDone(FStop);
}

TProxyCheckThread::TTester TProxyCheckThread::RequestTester(const QString& aTestURL, const QString& aUserAgent)
{
    return [aTestURL, aUserAgent](const TProxy& aProxy, const std::atomic<bool>& aStop) {
        return aProxy.Test(aTestURL, aUserAgent, &aStop);
    };
}
