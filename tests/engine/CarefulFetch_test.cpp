// Retries that honour the server, robots.txt, reasons of failures and proxies
// set aside, with real workers against the loopback server.

#include "ClosedPort.h"
#include "TestProxies.h"
#include "WorkerFixture.h"
#include "engine/RunFetch.h"
#include "proxies/Proxies.h"

#include <QDateTime>
#include <QLocale>
#include <atomic>

namespace {

// Answers aFailures times with aStatus (and its headers), then 200.
void FailThenSucceed(TTestHttpServer& aServer, const std::string& aPath, int aFailures, int aStatus,
                     std::function<void(httplib::Response&)> aHeaders)
{
    // The counter is shared through a pointer, so every copy of the handler counts into one
    // atomic, including when the server handles requests on several threads. fetch_add returns the
    // count before the call: with aFailures 2, calls 0 and 1 fail and call 2 gets the page.
    auto count = std::make_shared<std::atomic<int>>(0);
    aServer.Route(aPath, [=](const httplib::Request&, httplib::Response& res) {
        if (count->fetch_add(1) < aFailures) {
            res.status = aStatus;
            aHeaders(res);
            return;
        }
        res.set_content("<h1>ok</h1>", "text/html");
    });
}

class CarefulFetch : public WorkerTest {
protected:
    // Builds a fresh TRunFetch from the retry count and the robots switch. It is kept in the
    // fixture so that options.Fetch points at a live object while workers use it, and each call
    // replaces the previous one.
    TPageWorkerOptions Options(int aRetries, bool bObeyRobots = false)
    {
        TRunSettings settings;
        settings.Retries = aRetries;
        settings.ObeyRobots = bObeyRobots;
        QString error;
        Fetch = MakeRunFetch(settings, error);
        TPageWorkerOptions options;
        options.Fetch = Fetch.get();
        return options;
    }
    std::unique_ptr<TRunFetch> Fetch;
};

}  // namespace

TEST_F(CarefulFetch, RetryAfterInSecondsIsWaitedAndPacingHolds)
{
    UsePool(100);
    FailThenSucceed(Server, "/busy", 2, 503, [](httplib::Response& res) { res.set_header("Retry-After", "1"); });
    // Two retries allow three attempts, enough to get past the two 503 answers; the third request
    // gets the page.
    TURLTaskInfo& task = RunOne(Server.Url("/busy"), nullptr, nullptr, Options(2));
    EXPECT_EQ(task.TaskResults->TaskResult, trOk);
    EXPECT_EQ(task.TaskResults->FailureKind, fkNone);
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Retry-After asks for a second, more than the doubled delay.
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i].TimeMs - requests[i - 1].TimeMs, 1000 - 20) << i;
    EXPECT_EQ(Sink.Logs.filter(QStringLiteral("повтор через")).size(), 2);
    // The last attempt is logged as 3 of 3, which counts the first request.
    EXPECT_TRUE(Sink.Logs.contains(QStringLiteral("URL 1: попытка 3 из 3")));
    EXPECT_EQ(Sink.NextTasks, 2);  // one when the first request went out, one at the end
}

TEST_F(CarefulFetch, RetryAfterAsAnHttpDateAndItsCap)
{
    UsePool(100);
    FailThenSucceed(Server, "/slow-down", 1, 429, [](httplib::Response& res) {
        // The date is taken when the 429 is sent, two seconds ahead. The header format holds only
        // whole seconds, so the wait can be up to a second shorter, hence 900 ms.
        const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(2);
        res.set_header("Retry-After",
                       QLocale::c().toString(soon, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toStdString());
    });
    TURLTaskInfo& ok = RunOne(Server.Url("/slow-down"), nullptr, nullptr, Options(2));
    EXPECT_EQ(ok.TaskResults->TaskResult, trOk);
    auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_GE(requests[1].TimeMs - requests[0].TimeMs, 900);  // the date's second granularity

    // Beyond 120 s the task ends at once, with the reason.
    Sink.Finished.clear();
    FailThenSucceed(Server, "/later", 1, 503, [](httplib::Response& res) { res.set_header("Retry-After", "600"); });
    TURLTaskInfo& later = RunOne(Server.Url("/later"), nullptr, nullptr, Options(2));
    // 600 s is above the 120 s cap, so the task ends on the first answer with its 503 and a reason
    // naming the requested wait.
    EXPECT_EQ(later.TaskResults->TaskResult, trHTTPError);
    EXPECT_EQ(later.TaskResults->ErrorCode, 503);
    EXPECT_EQ(later.TaskResults->FailureKind, fkHttpStatus);
    EXPECT_TRUE(later.TaskResults->FailureText.contains(QStringLiteral("Retry-After 600 s")));
}

TEST_F(CarefulFetch, AResetMidBodyIsRetriedAndTheLastOutcomeStays)
{
    UsePool(100);
    // A body that promises more than it sends: the connection ends mid-body.
    Server.Route("/reset", [](const httplib::Request&, httplib::Response& res) {
        // Declares 100000 bytes but sends only six; returning false on the next call drops the
        // connection, so the client sees a body cut short.
        res.set_content_provider(100000, "text/html", [](size_t aOffset, size_t, httplib::DataSink& aSink) {
            if (aOffset > 0)
                return false;  // closes the connection
            aSink.write("<html>", 6);
            return true;
        });
    });
    TURLTaskInfo& task = RunOne(Server.Url("/reset"), nullptr, nullptr, Options(1));
    // One retry allows two requests. Both end the same way, and the task keeps the connection
    // failure of the last.
    EXPECT_EQ(task.TaskResults->TaskResult, trSendError);
    EXPECT_EQ(task.TaskResults->FailureKind, fkConnection);
    EXPECT_EQ(Server.RequestCount(), 2u);
    // The final log line starts with the task number followed by its address.
    EXPECT_TRUE(Sink.Logs.last().startsWith(QStringLiteral("URL 1 (") + QString::fromStdString(Server.Url("/reset"))))
        << Sink.Logs.join('\n').toStdString();
}

TEST_F(CarefulFetch, NoRetriesByOptionAndNoneForPermanentFailures)
{
    UsePool(100);
    FailThenSucceed(Server, "/busy", 1, 503, [](httplib::Response&) {});
    Server.Respond("/gone", 404, "gone");
    // With 0 retries, the 503 is reported after a single request.
    EXPECT_EQ(RunOne(Server.Url("/busy"), nullptr, nullptr, Options(0)).TaskResults->ErrorCode, 503);
    Sink.Finished.clear();
    // A 404 is not retried even with 5 retries allowed, so the two tasks make two requests in all.
    EXPECT_EQ(RunOne(Server.Url("/gone"), nullptr, nullptr, Options(5)).TaskResults->ErrorCode, 404);
    EXPECT_EQ(Server.RequestCount(), 2u);
}

TEST_F(CarefulFetch, CancelEndsAWaitingBackoff)
{
    UsePool(100);
    // Five 503 answers, each asking for 100 s; waiting them out would take far longer than the
    // test allows.
    FailThenSucceed(Server, "/busy", 5, 503, [](httplib::Response& res) { res.set_header("Retry-After", "100"); });
    StartWorker(MakeTask(Server.Url("/busy"), 1), {}, nullptr, Options(2));
    // Waits until the first backoff has begun before asking to abort.
    ASSERT_TRUE(PumpUntil([&] { return Sink.Logs.filter(QStringLiteral("повтор через")).size() == 1; }, 5000));
    State.AbortRequested = true;
    // Finishing within 2 s shows that the abort cuts the wait short, and the task ends as aborted.
    ASSERT_TRUE(WaitFinished(1, 2000));  // not the 100 s the server asked for
    EXPECT_EQ(Sink.Finished[0]->TaskResults->TaskResult, trAborted);
}

TEST_F(CarefulFetch, RobotsTxtDecidesPerOriginAndIsFetchedOnce)
{
    UsePool(100);
    // Both pages are on one origin, so one robots.txt decides for both.
    Server.Respond("/robots.txt", 200, "User-agent: *\nDisallow: /private\n", "text/plain");
    Server.Respond("/open", 200, "<p>x</p>");
    Server.Respond("/private/page", 200, "<p>x</p>");
    const TPageWorkerOptions options = Options(0, true);
    StartWorker(MakeTask(Server.Url("/open"), 1), {}, nullptr, options);
    StartWorker(MakeTask(Server.Url("/private/page"), 2), {}, nullptr, options);
    ASSERT_TRUE(WaitFinished(2));
    std::map<int, const TURLTaskResults*> results;
    for (const auto& task : Sink.Finished)
        results[task->Num] = task->TaskResults.get();
    EXPECT_EQ(results[1]->TaskResult, trOk);
    EXPECT_EQ(results[2]->TaskResult, trRobotsDenied);
    EXPECT_EQ(results[2]->FailureKind, fkRobots);
    EXPECT_EQ(results[2]->ErrorText(), QStringLiteral("запрещено robots.txt"));
    std::vector<std::string> paths;
    for (const auto& request : Server.Requests())
        paths.push_back(request.Path);
    // Only robots.txt and the allowed page reach the server: robots.txt is read once for both
    // tasks, and the denied page is never requested.
    EXPECT_EQ(paths, (std::vector<std::string>{"/robots.txt", "/open"}));
}

TEST_F(CarefulFetch, RobotsTxtThatCannotBeReadAllowsOrDisallowsAll)
{
    const struct {
        int Status;  // 0: nothing listens
        TURLTaskResult Result;
    } cases[] = {{404, trOk}, {500, trRobotsDenied}, {0, trRobotsDenied}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        UsePool(100);
        Sink.Finished.clear();
        TTestHttpServer site;
        ASSERT_TRUE(site.Start());
        site.Respond("/robots.txt", c.Status == 0 ? 200 : c.Status, "User-agent: *\nDisallow: /\n");
        site.Respond("/page", 200, "<p>x</p>");
        // With nothing listening, robots.txt is unreachable (the page is never asked for).
        const std::string url = c.Status == 0 ? "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/page"
                                              : site.Url("/page");
        EXPECT_EQ(RunOne(url, nullptr, nullptr, Options(0, true)).TaskResults->TaskResult, c.Result);
    }
}

TEST_F(CarefulFetch, AProxyFailingThreeTimesIsSetAside)
{
    UsePool(100);
    const TProxy dead = ProxyAt("127.0.0.1:" + std::to_string(ClosedPort()));
    const TPageWorkerOptions options = Options(0);
    for (int i = 1; i <= 3; ++i) {
        Sink.Finished.clear();
        TURLTaskInfo& task = RunOne(Server.Url("/x"), nullptr, &dead, options);
        EXPECT_EQ(task.TaskResults->FailureKind, fkProxy);
        // With no retries, each task makes one try through the proxy. Only the third failure sets
        // it aside, and just one log line reports that.
        EXPECT_EQ(Fetch->ProxyHealth.SetAside(&dead), i == 3) << i;
    }
    EXPECT_EQ(Sink.Logs.filter(QStringLiteral("Прокси 127.0.0.1:")).size(), 1);
    TProxies list;
    list.Add(std::make_unique<TProxy>(dead));
    // The list holds a copy of the proxy at another address; the copy is not the entry set aside,
    // so it can still be drawn.
    EXPECT_NE(Fetch->ProxyHealth.Draw(list), nullptr);  // another entry, not the one set aside
    Fetch->ProxyHealth.ReportFailure(list.At(0));
    Fetch->ProxyHealth.ReportFailure(list.At(0));
    Fetch->ProxyHealth.ReportFailure(list.At(0));
    // Three failures set the copy aside too, leaving no proxy to draw.
    EXPECT_EQ(Fetch->ProxyHealth.Draw(list), nullptr);

    // With none left the task fails at once, with the reason.
    Sink.Finished.clear();
    TPageWorkerOptions none = options;
    // NoProxyLeft makes the worker fail at once with a proxy failure, before any request reaches
    // the server.
    none.NoProxyLeft = true;
    TURLTaskInfo& task = RunOne(Server.Url("/x"), nullptr, nullptr, none);
    EXPECT_EQ(task.TaskResults->TaskResult, trSendError);
    EXPECT_EQ(task.TaskResults->FailureKind, fkProxy);
    EXPECT_EQ(Server.RequestCount(), 0u);
}

TEST_F(CarefulFetch, ALongRobotsTxtIsReadUpToItsLimit)
{
    UsePool(100);
    // "Disallow: /late" straddles the limit: cut there, it would read "Disallow: /".
    std::string text = "User-agent: *\nDisallow: /early\n";
    const std::string late = "Disallow: /late\n";
    const size_t lateStart = size_t(kMaxRobotsTxtBytes) - 11;
    // The padding comment, counting its # and line break, is lateStart minus text.size() bytes
    // long, so the late line starts exactly at lateStart; 200 KiB more follows past the limit.
    text += "#" + std::string(lateStart - text.size() - 2, 'x') + "\n";
    text += late;
    text += "#" + std::string(200 * 1024, 'y') + "\n";
    ASSERT_EQ(text.find(late), lateStart);
    Server.Respond("/robots.txt", 200, text, "text/plain");
    for (const char* path : {"/early", "/late", "/other"})
        Server.Respond(path, 200, "<p>x</p>");
    const TPageWorkerOptions options = Options(0, true);
    StartWorker(MakeTask(Server.Url("/early"), 1), {}, nullptr, options);
    // The first task finishes before the other two start.
    ASSERT_TRUE(WaitFinished(1));
    StartWorker(MakeTask(Server.Url("/late"), 2), {}, nullptr, options);
    StartWorker(MakeTask(Server.Url("/other"), 3), {}, nullptr, options);
    ASSERT_TRUE(WaitFinished(3));
    std::map<int, TURLTaskResult> results;
    for (const auto& task : Sink.Finished)
        results[task->Num] = task->TaskResults->TaskResult;
    EXPECT_EQ(results[1], trRobotsDenied);
    // /late is allowed because the line cut by the limit is not read as "Disallow: /", which would
    // deny /other too.
    EXPECT_EQ(results[2], trOk);  // its rule lies beyond the limit
    EXPECT_EQ(results[3], trOk);
    // The oversized robots.txt is logged only once although three tasks used it.
    EXPECT_EQ(Sink.Logs.filter(QStringLiteral("robots.txt больше 500 КиБ")).size(), 1);
}

TEST_F(CarefulFetch, CrawlDelaySpacesItsHostOnly)
{
    UsePool(100);
    TTestHttpServer other;
    ASSERT_TRUE(other.Start());
    // Crawl-delay 1 applies to this host only; the second server answers robots.txt with 404.
    Server.Respond("/robots.txt", 200, "User-agent: *\nCrawl-delay: 1\n", "text/plain");
    for (const char* path : {"/a", "/b", "/c"}) {
        Server.Respond(path, 200, "<p>x</p>");
        other.Respond(path, 200, "<p>x</p>");
    }
    const TPageWorkerOptions options = Options(0, true);
    int num = 0;
    for (const char* path : {"/a", "/b", "/c"}) {
        StartWorker(MakeTask(Server.Url(path), ++num), {}, nullptr, options);
        // Tasks alternate between the two hosts, so work for both is under way at the same time.
        StartWorker(MakeTask(other.Url(path), ++num), {}, nullptr, options);
    }
    ASSERT_TRUE(WaitFinished(6, 20000));
    for (const auto& task : Sink.Finished)
        EXPECT_EQ(task->TaskResults->TaskResult, trOk) << task->Num;
    std::vector<qint64> slow;
    for (const auto& request : Server.Requests())
        if (request.Path != "/robots.txt")
            slow.push_back(request.TimeMs);
    ASSERT_EQ(slow.size(), 3u);
    for (size_t i = 1; i < slow.size(); ++i)
        EXPECT_GE(slow[i] - slow[i - 1], 1000 - 20) << i;
    // The other host has no robots.txt (404: all allowed) and no crawl delay:
    // its three pages need not wait for the first host's second.
    std::vector<qint64> fast;
    for (const auto& request : other.Requests())
        if (request.Path != "/robots.txt")
            fast.push_back(request.TimeMs);
    ASSERT_EQ(fast.size(), 3u);
    // The second host's three pages are spread over less time than the first host's, so they did
    // not wait on the other host's delay.
    EXPECT_LT(fast.back() - fast.front(), slow.back() - slow.front());
}
