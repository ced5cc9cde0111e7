/*
 * Turns the caller's TFetchLimits into a session's TTransferLimits, sets up one GET with the
 * program's common options and the user's extras, runs it, and copies the status, body and content
 * type into a TFetchedDocument. Any exception becomes text in Error, so a caller only needs to
 * check Transferred.
 */
#include "net/DocumentFetch.h"

#include "net/CurlSession.h"
#include "net/RequestOptions.h"

TFetchLimits RunFetchLimits()
{
    const TTransferLimits run;
    TFetchLimits limits;
    // Integer division drops the remainder: the default 120000 ms gives 120 seconds, and 1500 ms
    // would give 1.
    limits.TimeoutSeconds = run.TimeLimitMs / 1000;
    limits.MaxRedirects = run.MaxRedirects;
    limits.MaxBodyBytes = run.MaxBodyBytes;
    limits.StallSeconds = run.StallSeconds;
    return limits;
}

TFetchedDocument FetchDocument(const QString& aURL, const QString& aUserAgent, const TFetchLimits& aLimits,
                               const std::atomic<bool>* aAbort, const TRequestExtras& aExtras)
{
    TFetchedDocument fetched;
    try {
        const ICurlPtr curl = NewCurlSession();
        TTransferLimits limits;
        limits.MaxBodyBytes = aLimits.MaxBodyBytes;
        limits.MaxRedirects = aLimits.MaxRedirects;
        // Seconds go back to milliseconds for the session, so 60 seconds becomes 60000 ms.
        limits.TimeLimitMs = int(aLimits.TimeoutSeconds * 1000);
        limits.StallSeconds = aLimits.StallSeconds;
        ConfigureGetRequest(*curl, aURL, aUserAgent, limits);
        ApplyRequestExtras(*curl, aExtras);
        curl->SetOpt(CURLOPT_PROXY, QString());  // no proxy, not even one from the environment
        if (aAbort)
            curl->SetAbortFlag(aAbort);
        curl->Perform();
        fetched.Status = curl->ResponseCode();
        fetched.Body = curl->ResponseBody();
        fetched.ContentType = curl->ContentType();
        fetched.Transferred = true;
    } catch (const ECurl& e) {
        fetched.Error = e.Message();
    } catch (const std::exception& e) {
        fetched.Error = QString::fromUtf8(e.what());
    }
    return fetched;
}
