/*
 * Tests the page renderer against the fixture's local server: the DOM a script builds, the status
 * after redirects, the user agent and proxy on sub-requests, image loading, the time limit, a
 * renderer crash, the memory limit, cancelling and a missing browser program. Each test builds one
 * TRenderBrowser from Options() and a cancel flag and sends it requests made by Request(). Several
 * tests render a second page with the same object to show that the browser recovers or is reused,
 * and Starts() counts how many browsers it launched. The fixture's TearDown then checks that no
 * browser process of this program is left.
 */
#include "RenderFixture.h"
#include "TestHttpProxy.h"
#include "render/RenderBrowser.h"

#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// The fixed user agent is what the proxy test later finds on every authorised request; the default
// limit of 10000 ms is well above what the ordinary pages need.
TRenderRequest Request(const std::string& aUrl, int aTimeLimitMs = 10000)
{
    TRenderRequest request;
    request.Url = QString::fromStdString(aUrl);
    request.UserAgent = QStringLiteral("TollmarshTest/1.0");
    request.Options.TimeLimitMs = aTimeLimitMs;
    return request;
}

TRenderBrowserOptions Options()
{
    TRenderBrowserOptions options;
    options.Program = FindBrowserProgram();
    // 3 << 30 bytes is 3 GiB, far above what these pages use; only the memory test lowers it.
    options.MemoryLimitBytes = qint64(3) << 30;
    return options;
}

// Follows parent links through /proc for at most 16 steps and stops at pid 1 or below. It is true
// only when some ancestor is this process, so the given pid itself never matches.
bool DescendsFromThisProcess(pid_t aPid)
{
    for (int depth = 0; aPid > 1 && depth < 16; ++depth) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(aPid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        // The command name in parentheses may hold spaces or ')', so the fields are cut after the
        // last ')'. For "123 (a b) S 45 ..." the +2 skips ") ", so fields[0] is "S" (the state)
        // and fields[1] is "45".
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // An unreadable or truncated stat file means the process is gone or unknown, and it is not
        // counted as ours.
        if (fields.size() < 2)
            return false;
        aPid = pid_t(fields[1].toLongLong());  // the parent
        if (aPid == ::getpid())
            return true;
    }
    return false;
}

}  // namespace

TEST_F(TRenderTest, ScriptBuiltListIsInTheRenderedDom)
{
    Server.Respond("/shop", 200, kScriptListPage);
    Server.Respond("/items.json", 200, kScriptListItems, "application/json");
    std::atomic<bool> cancel{false};
    TRenderBrowser browser(Options(), &cancel);
    // The list exists only after a 200 ms timer and a fetch, so the returned HTML shows that the
    // render waited for the script's network traffic.
    const TRenderedPage page = browser.Render(Request(Server.Url("/shop")));
    ASSERT_EQ(page.Failure, rfNone) << page.Error.toStdString();
    EXPECT_EQ(page.Status, 200);
    for (const char* item : {"<li class=\"item\">alpha</li>", "<li class=\"item\">beta</li>", "<li class=\"item\">gamma</li>"})
        EXPECT_TRUE(page.Html.contains(item)) << item << "\n" << page.Html.toStdString();
    // The serialised DOM keeps the doctype line.
    EXPECT_TRUE(page.Html.startsWith("<!DOCTYPE html>")) << page.Html.left(80).toStdString();

    // A selector to wait for instead of the quiet network: here with a quiet
    // time longer than the limit, so only the selector can end the wait.
    TRenderRequest bySelector = Request(Server.Url("/shop"), 5000);
    bySelector.Options.QuietMs = 60000;
    bySelector.Options.WaitSelector = QStringLiteral("li.item");
    const TRenderedPage selected = browser.Render(bySelector);
    ASSERT_EQ(selected.Failure, rfNone) << selected.Error.toStdString();
    EXPECT_TRUE(selected.Html.contains("<li class=\"item\">alpha</li>"));
    // Both renders, with different wait options, went through the same launched browser.
    EXPECT_EQ(browser.Starts(), 1);  // one browser for both pages
}

TEST_F(TRenderTest, StatusIsTheMainDocumentsAfterRedirects)
{
    Server.Respond("/missing", 404, "<html><body><p>not here</p></body></html>");
    Server.Respond("/empty-error", 503, "");
    Server.Redirect("/moved", "/target", 302);
    Server.Respond("/target", 200, "<html><body><p id=t>target</p></body></html>");
    std::atomic<bool> cancel{false};
    TRenderBrowser browser(Options(), &cancel);
    // Error statuses are no render failure: the 404 and the 503 with an empty body still give
    // rfNone, and the redirect reports the target's status and URL.
    const struct {
        const char* Path;
        long Status;
        const char* FinalPath;
    } cases[] = {{"/missing", 404, "/missing"}, {"/empty-error", 503, "/empty-error"}, {"/moved", 200, "/target"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        const TRenderedPage page = browser.Render(Request(Server.Url(c.Path)));
        ASSERT_EQ(page.Failure, rfNone) << page.Error.toStdString();
        EXPECT_EQ(page.Status, c.Status);
        EXPECT_EQ(page.FinalUrl.toStdString(), Server.Url(c.FinalPath));
    }
}

TEST_F(TRenderTest, UserAgentAndProxyApplyToTheSubRequests)
{
    Server.Respond("/shop", 200, kScriptListPage);
    Server.Respond("/items.json", 200, kScriptListItems, "application/json");
    TTestHttpProxy proxy;
    // The proxy first answers with a challenge and accepts only these credentials, so the page
    // renders only when the browser answers the challenge.
    proxy.RequireCredentials("user", "secret");
    ASSERT_TRUE(proxy.Start());
    std::atomic<bool> cancel{false};
    TRenderBrowser browser(Options(), &cancel);
    TRenderRequest request = Request(Server.Url("/shop"));
    request.Proxy = QString::fromStdString(proxy.HostAndPort());
    request.ProxyUser = QStringLiteral("user");
    request.ProxyPassword = QStringLiteral("secret");
    const TRenderedPage page = browser.Render(request);
    ASSERT_EQ(page.Failure, rfNone) << page.Error.toStdString();
    EXPECT_TRUE(page.Html.contains(">gamma</li>"));

    bool sawPage = false, sawJson = false;
    for (const TRecordedRequest& r : proxy.Requests()) {
        // Requests without the header are the unauthorised first tries, which the browser sends
        // before it knows the credentials.
        if (r.Header("Proxy-Authorization").empty())
            continue;  // the challenge before the credentials
        EXPECT_EQ(r.Header("User-Agent"), "TollmarshTest/1.0") << r.Target;
        // Through a proxy the target is the absolute URL, so it is compared with the server's full
        // URL.
        sawPage = sawPage || r.Target == Server.Url("/shop");
        sawJson = sawJson || r.Target == Server.Url("/items.json");
    }
    EXPECT_TRUE(sawPage);
    EXPECT_TRUE(sawJson);
    proxy.Stop();
}

TEST_F(TRenderTest, ImagesLoadOnlyWhenAsked)
{
    Server.Respond("/gallery", 200, "<html><body><img src=\"/picture.png\"><p>text</p></body></html>");
    Server.Respond("/picture.png", 200, "not really a picture", "image/png");
    std::atomic<bool> cancel{false};
    TRenderBrowser browser(Options(), &cancel);
    // The count covers all requests the server has seen so far, so it adds up across both renders.
    const auto pictureRequests = [&] {
        int n = 0;
        for (const TRecordedRequest& r : Server.Requests())
            n += r.Path == "/picture.png";
        return n;
    };
    TRenderRequest request = Request(Server.Url("/gallery"));
    ASSERT_EQ(browser.Render(request).Failure, rfNone);
    // By default no image is fetched; once LoadImages is set, the second render adds exactly one
    // request.
    EXPECT_EQ(pictureRequests(), 0);
    request.Options.LoadImages = true;
    ASSERT_EQ(browser.Render(request).Failure, rfNone);
    EXPECT_EQ(pictureRequests(), 1);
}

// Pages that never settle end at the time limit, and the next page renders in a fresh browser.
TEST_F(TRenderTest, EndlessPagesEndAtTheTimeLimit)
{
    // Three ways a page never settles: a busy loop during parsing, a busy loop that starts after
    // the load event, and a script whose response never comes.
    Server.Respond("/endless-script", 200, "<html><body><script>for (;;) {}</script></body></html>");
    Server.Respond("/late-script", 200,
                   "<html><body><p>x</p><script>addEventListener('load', () => setTimeout(() => { for (;;) {} }, 0));"
                   "</script></body></html>");
    Server.Respond("/never-loads", 200, "<html><body><img src=\"/stall\"><script src=\"/stall-script\"></script></body></html>");
    Server.Stall("/stall-script");
    Server.Respond("/plain", 200, "<html><body><p id=ok>fine</p></body></html>");
    std::atomic<bool> cancel{false};
    TRenderBrowser browser(Options(), &cancel);
    for (const char* path : {"/endless-script", "/late-script", "/never-loads"}) {
        SCOPED_TRACE(path);
        const TRenderedPage page = browser.Render(Request(Server.Url(path), 1500));
        EXPECT_EQ(page.Failure, rfTimeLimit) << page.Error.toStdString();
        // After each timeout, an ordinary page must render again, in a fresh browser.
        const TRenderedPage next = browser.Render(Request(Server.Url("/plain")));
        EXPECT_EQ(next.Failure, rfNone) << next.Error.toStdString();
        EXPECT_TRUE(next.Html.contains("fine"));
    }
}

TEST_F(TRenderTest, RendererCrashEndsOnePageAndTheNextRenders)
{
    Server.Respond("/never-loads", 200, "<html><body><p>x</p><script src=\"/stall-script\"></script></body></html>");
    Server.Stall("/stall-script");
    Server.Respond("/plain", 200, "<html><body><p>fine</p></body></html>");
    std::atomic<bool> cancel{false};
    TRenderBrowser browser(Options(), &cancel);
    TRenderedPage crashed;
    // Render blocks, so it runs on a worker while this thread kills the renderer. The 20000 ms
    // limit is long enough that the kill, not the timeout, ends the page.
    std::thread worker([&] { crashed = browser.Render(Request(Server.Url("/never-loads"), 20000)); });
    // Two requests (the page and the stalled script) show that the renderer is in the middle of
    // the load.
    ASSERT_TRUE(Server.WaitForRequests(2, 20000));
    // The page's renderer dies as in a crash. Only this process's browser is
    // hit: renderers of browsers that other tests or programs run at the same
    // time would fail their pages.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray args = cmdline.readAll();
        // A renderer is picked by its command-line marks and its ancestry together, because the
        // marks alone could match a browser another process started.
        if (args.contains("--type=renderer") && args.contains("tollmarsh-browser-")
            && DescendsFromThisProcess(pid_t(entry.toInt())))
            ::kill(pid_t(entry.toInt()), SIGKILL);
    }
    worker.join();
    EXPECT_EQ(crashed.Failure, rfCrash) << crashed.Error.toStdString();
    const TRenderedPage next = browser.Render(Request(Server.Url("/plain")));
    EXPECT_EQ(next.Failure, rfNone) << next.Error.toStdString();
    EXPECT_TRUE(next.Html.contains("fine"));
}

// A page that takes memory without end brings the browser's tree over its
// limit: that page fails, and the next page renders in a fresh browser.
TEST_F(TRenderTest, PageThatEatsMemoryEndsAtTheTreesLimit)
{
    // Each 20 ms tick keeps 4 arrays of 8e6 doubles, 4 × 64 MB = 256 MB, and fill makes the memory
    // really used. The 1 GiB limit is passed after about five ticks.
    Server.Respond("/hog", 200,
                   "<html><body><script>var kept = [];"
                   "setInterval(function () { for (var i = 0; i < 4; ++i) { var a = new Float64Array(8e6); a.fill(i + 1);"
                   " kept.push(a); } }, 20);</script></body></html>");
    Server.Respond("/plain", 200, "<html><body><p>fine</p></body></html>");
    std::atomic<bool> cancel{false};
    TRenderBrowserOptions options = Options();
    // 1 << 30 bytes is 1024 MiB, the figure the error text must name.
    options.MemoryLimitBytes = qint64(1) << 30;
    TRenderBrowser browser(options, &cancel);
    TRenderRequest hog = Request(Server.Url("/hog"), 20000);
    hog.Options.QuietMs = 60000;  // only the memory can end it before the time limit
    const TRenderedPage eaten = browser.Render(hog);
    // Either the tree limit ends the browser (rfBrowser) or the renderer dies first and the page
    // reports rfCrash; both are accepted.
    EXPECT_TRUE(eaten.Failure == rfBrowser || eaten.Failure == rfCrash) << int(eaten.Failure);
    if (eaten.Failure == rfBrowser) {
        EXPECT_TRUE(eaten.Error.contains(QStringLiteral("1024 MiB"))) << eaten.Error.toStdString();
    }
    const TRenderedPage next = browser.Render(Request(Server.Url("/plain")));
    EXPECT_EQ(next.Failure, rfNone) << next.Error.toStdString();
    // The second launch shows that the page over the limit cost the browser it ran in.
    EXPECT_EQ(browser.Starts(), 2);
}

TEST_F(TRenderTest, CancelEndsThePageAndEveryBrowserProcess)
{
    Server.Respond("/never-loads", 200, "<html><body><script src=\"/stall-script\"></script></body></html>");
    Server.Stall("/stall-script");
    std::atomic<bool> cancel{false};
    TRenderBrowser browser(Options(), &cancel);
    TRenderedPage page;
    // With a 60000 ms limit and a stalled script, only the cancel flag can end this render.
    std::thread worker([&] { page = browser.Render(Request(Server.Url("/never-loads"), 60000)); });
    ASSERT_TRUE(Server.WaitForRequests(2, 20000));
    // Processes must exist before cancelling, or the later count of zero would prove nothing.
    ASSERT_GT(BrowserProcessesLeft(), 0);
    cancel = true;
    worker.join();
    EXPECT_EQ(page.Failure, rfCancelled);
    // The cancel watcher ends the browser without waiting for the object to go.
    for (int i = 0; i < 300 && BrowserProcessesLeft() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(BrowserProcessesLeft(), 0);
    // The flag stays set, so a new render also ends as cancelled.
    EXPECT_EQ(browser.Render(Request(Server.Url("/never-loads"))).Failure, rfCancelled);
}

TEST_F(TRenderTest, MissingBrowserProgramIsReported)
{
    TRenderBrowserOptions options = Options();
    // A path that does not exist gives rfBrowser with a non-empty error, not a crash or a timeout.
    options.Program = QStringLiteral("/nonexistent/chromium");
    std::atomic<bool> cancel{false};
    TRenderBrowser browser(options, &cancel);
    const TRenderedPage page = browser.Render(Request(Server.Url("/plain")));
    EXPECT_EQ(page.Failure, rfBrowser);
    EXPECT_FALSE(page.Error.isEmpty());
}
