/*
 * Builds the fetch used for sitemap web addresses. Each call waits on the shared pacer, records
 * its start, fetches with the body capped at MaxSitemapBytes, and reports Ok only for a completed
 * transfer with status 200.
 */
#include "urls/SitemapFetch.h"

#include "net/DocumentFetch.h"

#include <QThread>
#include <algorithm>

// With no start recorded yet, the timer is invalid, so the first request goes at once.
void TRequestPacer::WaitForNextStart(const std::atomic<bool>* aAbort)
{
    // In short sleeps, so that an abort is not held up by a long delay.
    while (FLastStart.isValid() && FLastStart.elapsed() < FDelayMs && !(aAbort && *aAbort))
        QThread::msleep(ulong(std::min<qint64>(50, FDelayMs - FLastStart.elapsed())));
}

TSitemapFetch PacedSitemapFetch(const QString& aUserAgent, TRequestPacer& aPacer, const std::atomic<bool>* aAbort)
{
    // aPacer is held by reference, so it must outlive the returned function.
    return [&aPacer, aUserAgent, aAbort](const QString& aURL) {
        aPacer.WaitForNextStart(aAbort);
        aPacer.Started();
        TFetchLimits limits;
        limits.MaxBodyBytes = MaxSitemapBytes;
        const TFetchedDocument fetched = FetchDocument(aURL, aUserAgent, limits, aAbort);
        TSitemapBytes bytes;
        if (!fetched.Transferred)
            bytes.Error = fetched.Error;
        else if (fetched.Status != 200)
            bytes.Error = QStringLiteral("HTTP status %1").arg(fetched.Status);
        else
            bytes = TSitemapBytes{true, fetched.Body, QString()};
        return bytes;
    };
}
