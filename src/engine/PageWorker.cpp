/*
 * Runs one task of a run on its own thread: an optional robots.txt check, then a browser render or
 * a libcurl fetch with retries, then analysis of the page, and finally the task goes back. Start
 * counts the worker in ActiveThreadCount before launching Execute. Execute wraps Run so that any
 * exception becomes a send error, and End posts the task and asks for the next one before raising
 * FFinished. PostNextTask is also called as soon as the first request starts, so the next task can
 * begin while this one downloads. The pool's request turns pace every request start, and each curl
 * session watches the run's abort flag.
 */
#include "engine/PageWorker.h"

#include "analysis/PageAnalysis.h"
#include "core/Messages.h"
#include "core/Translate.h"
#include "core/UrlText.h"
#include "engine/AnalysisStep.h"
#include "engine/FailureReasons.h"
#include "engine/PageCodec.h"
#include "engine/RequestTurn.h"
#include "engine/RunFetch.h"
#include "net/CurlSession.h"
#include "net/RequestUrl.h"
#include "net/RetryPolicy.h"
#include "net/RobotsTxt.h"
#include "proxies/Proxies.h"

#include <QDateTime>
#include <algorithm>
#include <system_error>

namespace {

// Thrown out of a robots.txt fetch that cancelling ended.
struct TCancelledFetch {};

QString ExceptionText(const std::exception& e)
{
    // ECurl carries its own message; other exceptions fall back to what() read as UTF-8.
    if (const auto* curl = dynamic_cast<const ECurl*>(&e))
        return curl->Message();
    return QString::fromUtf8(e.what());
}

}  // namespace

TPageWorker::TPageWorker(std::unique_ptr<TURLTaskInfo> aURLTaskInfo, const QString& sUserAgent,
                         const TProxy* aProxy, bool aUniqueResults, TRunState& aRunState,
                         const TPageWorkerOptions& aOptions)
    : FURLTaskInfo(std::move(aURLTaskInfo))
    , FUserAgent(sUserAgent)
    , FProxy(aProxy)
    , FUniqueResults(aUniqueResults)
    , FRunState(aRunState)
    , FOptions(aOptions)
    , FNum(FURLTaskInfo ? FURLTaskInfo->Num : 0)
{
    // Execute dereferences the results record, so a worker without one is refused here.
    if (!FURLTaskInfo || !FURLTaskInfo->TaskResults)
        throw std::invalid_argument("TPageWorker: no task or no results record");
}

TPageWorker::~TPageWorker()
{
    // Joining here keeps the thread from outliving the members it uses.
    Join();
}

QString TPageWorker::DefaultUserAgent()
{
    return QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:53.0) Gecko/20100101 Firefox/53.0");
}

void TPageWorker::Start()
{
    // A second Start is ignored, so a task is never posted twice.
    if (FStarted)
        return;
    FStarted = true;
    // Counted before the thread exists, so its decrement can never come first.
    FRunState.ActiveThreadCount.fetch_add(1);
    try {
        FThread = std::thread([this] { Execute(); });
    } catch (const std::system_error& e) {
        // No thread: the task still has to come back, or the run never ends.
        try {
            // The log call is guarded so that End still runs and the task still goes back.
            Log("URL %d: ОШИБКА отправки запроса: %s", {FNum, QString::fromUtf8(e.what())});
        } catch (...) {
        }
        // End then posts the task the same way a finished thread would.
        FURLTaskInfo->TaskResults->TaskResult = trSendError;
        End();
    }
}

void TPageWorker::Join()
{
    if (FThread.joinable())
        FThread.join();
}

bool TPageWorker::Finished() const
{
    return FFinished.load();
}

void TPageWorker::Log(const char* aFormat, const QVariantList& aArgs)
{
    PostLogMessage(FormatText(Tr(aFormat), aArgs));
}

void TPageWorker::Execute()
{
    TURLTaskResults& results = *FURLTaskInfo->TaskResults;
    QString failure;
    bool failed = false;
    try {
        Run(results);
    } catch (const std::exception& e) {
        failed = true;
        failure = ExceptionText(e);
    } catch (...) {
        failed = true;
        failure = QStringLiteral("unknown error");
    }
    if (failed) {
        // A step outside the guarded transfer failed: report it like a failed request.
        results.TaskResult = trSendError;
        results.FailureKind = fkOther;
        results.FailureText = failure;
        try {
            Log("URL %d: ОШИБКА отправки запроса: %s", {FNum, failure});
        } catch (...) {
        }
    }
    // The reason once more, with the address, so that the log alone tells which page failed and why.
    if (results.FailureKind != fkNone) {
        // Every log call here is guarded so that a failing log cannot skip End.
        try {
            Log("URL %d (%s): причина ошибки: %s",
                {FNum, UrlWithoutPassword(FURLTaskInfo->URL), results.FailureReason()});
        } catch (...) {
        }
    }
    // Reached on every path: Run returned, threw or set a failure.
    End();
}

std::shared_ptr<ICurl> TPageWorker::NewRequest(const QString& aURL, const QString& aUserAgent) const
{
    // A fresh session for each request and each attempt; through a proxy the transfer limits are
    // the proxy variant of the run's.
    const ICurlPtr curl = NewCurlSession();
    const TTransferLimits limits = FProxy ? ProxyTransferLimits(FOptions.Transfer) : FOptions.Transfer;
    ConfigureGetRequest(*curl, aURL, aUserAgent, limits);
    if (FProxy)
        UseHttpProxy(*curl, FProxy->HostAndPort(), FProxy->UserAndPws);
    if (FOptions.Fetch)
        ApplyRequestExtras(*curl, FOptions.Fetch->Extras);
    // The flag lets a running Perform stop as soon as the run is cancelled.
    curl->SetAbortFlag(&FRunState.AbortRequested);
    return curl;
}

TRobotsRules TPageWorker::FetchRobots(const QString& aRobotsUrl, const QString& aUserAgent)
{
    // The robots.txt request is paced like a page request. A transfer error disallows the whole
    // site unless cancelling caused it; then TCancelledFetch leaves, and Run aborts the task.
    const ICurlPtr curl = NewRequest(aRobotsUrl, aUserAgent);
    // A reader may stop after the first 500 KiB and use the rules read so far.
    curl->SetMaxBodySize(-1).SetBodyCutOff(kMaxRobotsTxtBytes);
    TURLTaskInfoPool* pool = FRunState.TaskPool.load();
    if (!pool || !WaitForRequestTurn(*pool, [this] { return Cancelled(); }))
        throw TCancelledFetch();
    Log("URL %d: получение %s", {FNum, aRobotsUrl});
    try {
        curl->Perform();
    } catch (const std::exception& e) {
        if (Cancelled())
            throw TCancelledFetch();
        Log("URL %d: robots.txt недоступен (%s): все адреса сайта запрещены", {FNum, ExceptionText(e)});
        return TRobotsRules::DisallowAll();
    }
    const long status = curl->ResponseCode();
    if (status >= 500)
        Log("URL %d: robots.txt недоступен (HTTP %d): все адреса сайта запрещены", {FNum, int(status)});
    else if (curl->BodyCutOff())
        Log("URL %d: robots.txt больше %d КиБ: правила читаются из первых %d КиБ",
            {FNum, int(kMaxRobotsTxtBytes / 1024), int(kMaxRobotsTxtBytes / 1024)});
    QByteArray body = curl->ResponseBody();
    if (curl->BodyCutOff())
        body.truncate(body.lastIndexOf('\n') + 1);  // a line cut in two is not read
    return RobotsRulesFromResponse(true, status, body, aUserAgent);
}

void TPageWorker::NoteProxyFailure()
{
    // Logged only when ReportFailure returns true; without a proxy or fetch settings nothing
    // happens.
    if (FProxy && FOptions.Fetch && FOptions.Fetch->ProxyHealth.ReportFailure(FProxy))
        Log("Прокси %s отложен до конца проверки: %d ошибки подряд", {FProxy->HostAndPort(), kProxyFailuresToSetAside});
}

void TPageWorker::Aborted(TURLTaskResults& aResults)
{
    Log("URL %d: задача прервана", {FNum});
    // Only the result changes; FailureKind stays fkNone, so Execute writes no reason line for an
    // aborted task.
    aResults.TaskResult = trAborted;
}

void TPageWorker::SetFailure(TURLTaskResults& aResults, TURLTaskResult aResult, TFailureKind aKind,
                             const QString& aText)
{
    aResults.TaskResult = aResult;
    aResults.FailureKind = aKind;
    aResults.FailureText = aText;
}

void TPageWorker::End()
{
    // Each post is guarded on its own, so a failure in one still lets the other run and FFinished
    // is always set.
    try {
        PostTaskFinished(std::move(FURLTaskInfo));
    } catch (...) {
    }
    try {
        PostNextTask();
    } catch (...) {
    }
    FFinished.store(true);
}

void TPageWorker::Run(TURLTaskResults& aResults)
{
    const auto cancelled = [this] { return Cancelled(); };
    const auto abort = [&] { Aborted(aResults); };
    const auto fail = [&](TURLTaskResult aResult, TFailureKind aKind, const QString& aText) {
        SetFailure(aResults, aResult, aKind, aText);
    };

    Log("URL %d: задача начата", {FNum});
    if (cancelled())
        return abort();
    // Every proxy was set aside before this task began, so it fails as a proxy failure without a
    // request.
    if (FOptions.NoProxyLeft) {
        Log("URL %d: ОШИБКА отправки запроса: %s", {FNum, Tr("все прокси списка отложены после ошибок")});
        return fail(trSendError, fkProxy, Tr("все прокси списка отложены после ошибок"));
    }

    const QString& url = FURLTaskInfo->URL;
    // The default agent is used for robots.txt as well as for the page.
    const QString userAgent = FUserAgent.isEmpty() ? DefaultUserAgent() : FUserAgent;
    TRunFetch* const fetch = FOptions.Fetch;
    if (FProxy)
        Log("URL %d: используем прокси %s", {FNum, FProxy->HostAndPort()});

    TURLTaskInfoPool* pool = FRunState.TaskPool.load();
    if (!pool)
        throw std::runtime_error("no task pool for the run");

    int crawlDelayMs = 0;
    if (fetch && fetch->ObeyRobots) {
        std::optional<TRobotsRules> rules;
        try {
            rules = fetch->Robots.RulesFor(
                url, [&](const QString& aRobotsUrl) { return FetchRobots(aRobotsUrl, userAgent); }, cancelled);
        } catch (const TCancelledFetch&) {
        }
        // No rules, either from a cancelled robots.txt fetch or from an empty answer of RulesFor,
        // aborts the task.
        if (!rules)
            return abort();
        // Only the path and query of the address are matched against the rules.
        if (!rules->Allowed(RequestPathAndQuery(url))) {
            Log("URL %d: запрещено robots.txt", {FNum});
            return fail(trRobotsDenied, fkRobots, QString());
        }
        // A crawl delay switches the pacing below to per-host turns.
        crawlDelayMs = rules->CrawlDelayMs();
    }

    // The render path makes a single try with no retries.
    if (fetch && fetch->Browser)
        return RenderAndAnalyse(aResults, userAgent);

    const int retries = fetch ? fetch->Retries : 0;
    ICurlPtr curl;
    // attempt counts from 0: with Retries 2 there are up to three tries, logged as 2 of 3 and 3 of
    // 3.
    for (int attempt = 0;; ++attempt) {
        curl = NewRequest(url, userAgent);
        // fetch is not null when crawlDelayMs > 0, since only the robots branch sets it.
        const bool turn = crawlDelayMs > 0 ? WaitForHostTurn(*pool, fetch->Robots, url, crawlDelayMs, cancelled)
                                           : WaitForRequestTurn(*pool, cancelled);
        if (!turn)
            return abort();
        if (attempt == 0) {
            Log("URL %d: получение страницы", {FNum});
            // Only the first try releases the next task, so retries start no extra tasks.
            PostNextTask();
        } else {
            Log("URL %d: попытка %d из %d", {FNum, attempt + 1, retries + 1});
        }

        // Why this try failed when another may follow; empty when it did not fail that way.
        QString transient;
        // The default wait grows with the try number from the run's request delay; a Retry-After
        // can only lengthen it.
        qint64 waitMs = BackoffMs(pool->RequestDelay(), attempt + 1);
        try {
            curl->Perform();
        } catch (const std::exception& e) {
            const auto* curlError = dynamic_cast<const ECurlError*>(&e);
            // An aborted transfer counts as cancelled only when the run was cancelled; otherwise
            // it is sorted like any other error.
            if (curlError && curlError->Code == CURLE_ABORTED_BY_CALLBACK && cancelled())
                return abort();
            const TFailureKind kind =
                curlError ? TransferFailureKind(curlError->Code, curlError->Limit, FProxy != nullptr) : fkOther;
            // Through a proxy, connection failures, timeouts and stalls count against the proxy as
            // well as explicit proxy errors.
            if (kind == fkProxy || (FProxy && (kind == fkConnection || kind == fkTimeout || kind == fkStall)))
                NoteProxyFailure();
            // Only a transient libcurl failure with tries left is retried; a body over the size
            // limit is never retried.
            if (curlError && IsTransientCurlFailure(curlError->Code) && curlError->Limit != clBody
                && attempt < retries) {
                transient = ExceptionText(e);
            } else {
                Log("URL %d: ОШИБКА отправки запроса: %s", {FNum, ExceptionText(e)});
                return fail(trSendError, kind, ExceptionText(e));
            }
        }
        // Empty after a completed transfer, so this branch handles the response.
        if (transient.isEmpty()) {
            if (cancelled())
                return abort();  // a transfer that completed during cancellation is discarded
            const long status = curl->ResponseCode();
            if (FProxy && fetch) {
                // Status 407 means the proxy refused the request for lack of authentication and
                // counts against it; any other status counts as a proxy success.
                if (status == 407)
                    NoteProxyFailure();
                else
                    fetch->ProxyHealth.ReportSuccess(FProxy);
            }
            // A non-transient status, 200 or not, leaves the loop; the status check after it
            // handles the rest.
            if (!IsTransientStatus(status))
                break;
            const std::optional<qint64> retryAfter =
                ParseRetryAfter(curl->ResponseHeader("Retry-After"), QDateTime::currentDateTimeUtc());
            // A Retry-After above the cap fails the task at once instead of waiting that long.
            if (retryAfter && *retryAfter > kRetryAfterCapSeconds) {
                Log("URL %d: сервер просит повторить через %d с, больше предела %d с",
                    {FNum, *retryAfter, kRetryAfterCapSeconds});
                Log("URL %d: ОШИБКА получения страницы, код ошибки HTML: %d", {FNum, int(status)});
                aResults.ErrorCode = int(status);
                return fail(trHTTPError, fkHttpStatus,
                            QStringLiteral("%1, Retry-After %2 s > %3 s")
                                .arg(status).arg(*retryAfter).arg(kRetryAfterCapSeconds));
            }
            // Out of tries, a transient status falls through to the HTTP error below.
            if (attempt >= retries)
                break;
            transient = QStringLiteral("HTTP %1").arg(status);
            if (retryAfter)
                waitMs = std::max(waitMs, *retryAfter * 1000);
        }
        Log("URL %d: временная ошибка (%s), повтор через %d мс", {FNum, transient, waitMs});
        // The wait uses the pool's clock and ends early on cancel.
        if (!WaitUntil(pool->Clock(), pool->Clock().Now() + waitMs, cancelled))
            return abort();
    }

    const long status = curl->ResponseCode();
    // Only 200 counts as fetched; any other status, other 2xx codes included, is an HTTP error
    // with the code as ErrorCode.
    if (status != 200) {
        Log("URL %d: ОШИБКА получения страницы, код ошибки HTML: %d", {FNum, int(status)});
        aResults.ErrorCode = int(status);
        return fail(trHTTPError, fkHttpStatus, QString::number(status));
    }

    Log("URL %d: страница загружена, идет анализ", {FNum});
    Analyse(aResults, curl->ResponseBody(), curl->ContentType());
}

void TPageWorker::Analyse(TURLTaskResults& aResults, const QByteArray& aBody, const QString& aContentType)
{
    TPageToAnalyse page;
    page.Body = aBody;
    page.ContentType = aContentType;
    page.UniqueResults = FUniqueResults;
    page.RuleBudgetMs = FOptions.RuleBudgetMs;
    // The callback routes the analysis's lines through this worker's Log, so they are translated
    // and posted like its own.
    const bool analysed = AnalyseTaskPage(*FURLTaskInfo, page, FRunState.AbortRequested, aResults,
                                          [this](const char* aFormat, const QVariantList& aArgs) { Log(aFormat, aArgs); });
    // False means the run was cancelled during analysis; rule results added before then stay, but
    // the task becomes aborted.
    if (!analysed)
        return Aborted(aResults);
    // Kept as analysed: a body the transfer limit cut is never stored longer.
    if (FOptions.KeepPage) {
        aResults.KeptPage = std::make_unique<TKeptPage>();
        // PackPage returns an empty array on a compression error, so Packed can be empty while
        // Size holds the full body length.
        aResults.KeptPage->Packed = PackPage(page.Body);
        aResults.KeptPage->Size = page.Body.size();
        aResults.KeptPage->ContentType = page.ContentType;
    }
}
