// The check of one proxy: a request through it to the test page.

#include "ClosedPort.h"
#include "TestHttpProxy.h"
#include "TestHttpServer.h"
#include "TestProxies.h"
#include "net/CurlSession.h"
#include "proxies/ProxyCheckThread.h"
#include "proxies/Proxies.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Declared at namespace scope, the guard is built before any test runs and destroyed after all of
// them.
TCurlGlobalGuard CurlGlobal;

}  // namespace

// Test(url, user agent) passes only when the last answer is 200, so a redirect to the 200 page
// passes. A 404 page, a 407 from the guarded proxy when no credentials are given, a refusing
// proxy, a port where nothing listens and a URL that does not parse all fail.
TEST(ProxyCheckTest, PassesExactlyForAFinalStatus200)
{
    TTestHttpServer site;
    site.Respond("/ok", 200, "fine");
    site.Respond("/missing", 404, "no");
    site.Redirect("/moved", "/ok", 302);
    TTestHttpProxy open;
    TTestHttpProxy guarded;
    guarded.RequireCredentials("u", "p");
    TTestHttpProxy refusing(TTestHttpProxy::pmRefuse);
    ASSERT_TRUE(site.Start() && open.Start() && guarded.Start() && refusing.Start());
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());

    const struct {
        const char* Name;
        TProxy Proxy;
        const char* Path;
        bool Passes;
    } cases[] = {
        {"open proxy", ProxyAt(open.HostAndPort()), "/ok", true},
        {"redirect to a 200 page", ProxyAt(open.HostAndPort()), "/moved", true},
        {"test page answers 404", ProxyAt(open.HostAndPort()), "/missing", false},
        {"credentials", ProxyAt(guarded.HostAndPort(), "u:p"), "/ok", true},
        {"no credentials: 407", ProxyAt(guarded.HostAndPort()), "/ok", false},
        {"refusing proxy", ProxyAt(refusing.HostAndPort()), "/ok", false},
        {"nothing listens", ProxyAt(closed), "/ok", false},
        {"malformed test URL", ProxyAt(open.HostAndPort()), "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // An empty Path selects a malformed URL instead of a page on the test server.
        const QString url = *c.Path ? QString::fromStdString(site.Url(c.Path)) : QStringLiteral("ht tp://\x01");
        EXPECT_EQ(c.Proxy.Test(url, QStringLiteral("checker/1")), c.Passes);
    }
    // The open proxy's first recorded request comes from the first case. It carries the given user
    // agent and names the full page URL as its target, which is the form a request through an HTTP
    // proxy takes.
    const auto seen = open.Requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].Header("User-Agent"), "checker/1");
    EXPECT_EQ(seen[0].Target, site.Url("/ok"));
}

// The thread reports each proxy's index and result in list order, then calls the done callback
// with whether it was stopped. Both callbacks run off the test thread, so the reports sit behind a
// mutex and Done is atomic.
TEST(ProxyCheckTest, TheCheckThreadReportsInOrderAndAStopAbortsTheRequestInFlight)
{
    TTestHttpServer site;
    site.Respond("/ok", 200, "fine");
    site.Stall("/stall");
    TTestHttpProxy open;
    TTestHttpProxy refusing(TTestHttpProxy::pmRefuse);
    ASSERT_TRUE(site.Start() && open.Start() && refusing.Start());

    struct TRecord {
        std::mutex Lock;
        std::vector<std::pair<int, bool>> Reports;
        std::atomic<int> Done{-1};  // -1 not yet, else whether it was stopped
    };
    const auto check = [](TRecord& aRecord, std::vector<TProxy> aProxies, const std::string& aUrl) {
        return std::make_unique<TProxyCheckThread>(
            std::move(aProxies), TProxyCheckThread::RequestTester(QString::fromStdString(aUrl), "checker/1"),
            [&aRecord](int aIndex, bool bPassed, qint64) {
                std::lock_guard lock(aRecord.Lock);
                aRecord.Reports.emplace_back(aIndex, bPassed);
            },
            [&aRecord](bool bStopped) { aRecord.Done = bStopped ? 1 : 0; });
    };
    // Polls every millisecond, up to 30000 times (about 30 seconds), and returns -1 if the thread
    // never ended.
    const auto waitDone = [](TRecord& aRecord) {
        for (int i = 0; i < 30000 && aRecord.Done < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return aRecord.Done.load();
    };

    TRecord all;
    auto whole = check(all, {ProxyAt(refusing.HostAndPort()), ProxyAt(open.HostAndPort())}, site.Url("/ok"));
    EXPECT_EQ(waitDone(all), 0);
    EXPECT_EQ(all.Reports, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}));

    // The stalled request ends with the stop, unreported, and the next proxy is never reported.
    TRecord stopped;
    auto stalled = check(stopped, {ProxyAt(open.HostAndPort()), ProxyAt(refusing.HostAndPort())}, site.Url("/stall"));
    // The server counts every request it has seen. A count of 2 therefore means the stalled
    // request has arrived, and Stop hits it while it is in flight.
    for (int i = 0; i < 30000 && site.RequestCount() < 2; ++i)  // the /ok request and this one
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stalled->Stop();
    EXPECT_EQ(waitDone(stopped), 1);
    EXPECT_TRUE(stopped.Reports.empty());
}
