// The check of one proxy: a real request through it to the test page.

#include "net/CurlSession.h"
#include "proxies/Proxies.h"

#include <QElapsedTimer>
#include <QScopeGuard>

bool TProxy::Test(const QString& aTestURL, const QString& aUserAgent, qint64* aElapsedMs) const
{
    QElapsedTimer timer;
    timer.start();
    // The whole request, failed or not.
    const auto elapsed = qScopeGuard([&] {
        if (aElapsedMs)
            *aElapsedMs = timer.elapsed();
    });
    try {
        const ICurlPtr curl = NewCurlSession();
        // The body is not looked at, but an endless one must not fill the memory.
        ConfigureGetRequest(*curl, aTestURL, aUserAgent, ProxyTransferLimits());
        UseHttpProxy(*curl, HostAndPort(), UserAndPws);
        curl->Perform();
        // Redirects are followed: this is the status of the last response.
        return curl->ResponseCode() == 200;
    } catch (...) {
        return false;
    }
}
