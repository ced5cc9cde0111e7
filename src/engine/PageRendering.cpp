// The page worker's other way to a page: rendered in the run's browser, with
// scripts run, instead of fetched. Its DOM then goes to analysis as a fetched
// body would.

#include "core/Messages.h"
#include "engine/FailureReasons.h"
#include "engine/PageWorker.h"
#include "engine/RequestTurn.h"
#include "engine/RunFetch.h"
#include "proxies/Proxies.h"

void TPageWorker::RenderAndAnalyse(TURLTaskResults& aResults, const QString& aUserAgent)
{
    TRunFetch& fetch = *FOptions.Fetch;
    TURLTaskInfoPool* pool = FRunState.TaskPool.load();
    if (!pool)
        throw std::runtime_error("no task pool for the run");
    // A rendered page is one request start under the run's pacing, whatever it loads beside.
    if (!WaitForRequestTurn(*pool, [this] { return Cancelled(); }))
        return Aborted(aResults);
    Log("URL %d: загрузка страницы в браузере", {FNum});
    PostNextTask();

    TRenderRequest request;
    request.Url = FURLTaskInfo->URL;
    request.UserAgent = aUserAgent;
    request.Headers = fetch.Extras.Headers;
    request.Options = fetch.Render;
    if (FProxy) {
        request.Proxy = FProxy->HostAndPort();
        const QString& credentials = FProxy->UserAndPws;
        const qsizetype colon = credentials.indexOf(QLatin1Char(':'));
        request.ProxyUser = colon < 0 ? credentials : credentials.left(colon);
        request.ProxyPassword = colon < 0 ? QString() : credentials.mid(colon + 1);
    }
    const TRenderedPage page = fetch.Browser->Render(request);
    if (page.Failure == rfCancelled || Cancelled())
        return Aborted(aResults);
    if (page.Failure != rfNone) {
        const TFailureKind kind = RenderFailureKind(page.Failure, page.Error, FProxy != nullptr);
        if (kind == fkProxy)
            NoteProxyFailure();
        Log("URL %d: ОШИБКА загрузки страницы в браузере: %s", {FNum, page.Error});
        return SetFailure(aResults, trSendError, kind, page.Error);
    }
    if (FProxy)
        fetch.ProxyHealth.ReportSuccess(FProxy);
    if (page.Status != 200) {
        Log("URL %d: ОШИБКА получения страницы, код ошибки HTML: %d", {FNum, int(page.Status)});
        aResults.ErrorCode = int(page.Status);
        return SetFailure(aResults, trHTTPError, fkHttpStatus, QString::number(page.Status));
    }
    Log("URL %d: страница загружена в браузере, идет анализ", {FNum});
    // The DOM as the browser serialized it is UTF-8, whatever the page was sent in.
    Analyse(aResults, page.Html, QStringLiteral("text/html; charset=utf-8"));
}
