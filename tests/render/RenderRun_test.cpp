// Whole runs that render their pages, through the run controller and the real
// page workers.

#include "ControllerFixture.h"
#include "EventPump.h"
#include "RenderFixture.h"
#include "TestFolder.h"
#include "net/CurlSession.h"

#include <unistd.h>

namespace {

// A namespace-scope object, so it exists before any test runs and lasts until the program ends.
TCurlGlobalGuard CurlGlobal;

class TRenderRunTest : public TRenderTest {
protected:
    void SetUp() override
    {
        TRenderTest::SetUp();
        if (IsSkipped())
            return;
        Server.Respond("/shop", 200, kScriptListPage);
        Server.Respond("/items.json", 200, kScriptListItems, "application/json");
        // The 404 body holds a matching item, so a result here would mean error pages are
        // searched.
        Server.Respond("/missing", 404, "<html><body><li class=\"item\">not counted</li></body></html>");
        Rules = RulesNamed({"Item"});
        Rules->Rule(0)->QueryType = qtRegEx;
        // The whole match, tag included, is what ends up in the cells, as the expected join below
        // shows.
        Rules->Rule(0)->Query = QStringLiteral("<li class=\"item\">(\\w+)</li>");
        Rules->Rule(0)->ExtractType = etAnyPart;
        View.Current.RequestDelay = 20;
        View.Current.MaxThreads = 2;
        // The rules are handed over through a lambda that reads Rules each time; the controller
        // sees the View and Dialogs fakes that the tests inspect.
        Controller = std::make_unique<TRunController>(URLs, [this] { return Rules.get(); }, View, Dialogs);
    }
    void TearDown() override
    {
        // The controller goes first, so its run and browser end before the base TearDown counts
        // leftover browser processes.
        Controller.reset();
        TRenderTest::TearDown();
    }

    void AddUrl(const std::string& aPath)
    {
        // Numbers start at 1, matching GetByNum(1) and GetByNum(2) in the tests.
        const int num = URLs.Count() + 1;
        URLs.Add(std::make_unique<TURLTaskInfo>(QString::fromStdString(Server.Url(aPath)), num));
    }

    TURLTaskInfoList URLs;
    std::unique_ptr<TScrapRuleSet> Rules;
    TFakeRunView View;
    TRecordingDialogs Dialogs;
    std::unique_ptr<TRunController> Controller;
};

}  // namespace

TEST_F(TRenderRunTest, ScriptBuiltListIsFoundOnlyWhenRendered)
{
    AddUrl("/shop");
    AddUrl("/missing");
    // The same controller and URL list run twice, plain fetch first and then rendered, and each
    // run's results replace the last.
    for (const bool render : {false, true}) {
        SCOPED_TRACE(render ? "rendered" : "fetched");
        View.Current.Render = render;
        ASSERT_TRUE(Controller->Run(TRunMode::rmAllURLs));
        // Events are pumped for up to 30000 ms, because the run reports through the event loop.
        ASSERT_TRUE(PumpUntil([this] { return !Controller->IsRunning(); }, 30000));
        const TURLTaskResults* shop = URLs.GetByNum(1)->TaskResults.get();
        const TURLTaskResults* missing = URLs.GetByNum(2)->TaskResults.get();
        ASSERT_TRUE(shop && missing);
        EXPECT_EQ(shop->TaskResult, trOk);
        EXPECT_EQ(shop->CellTextList.join(u','),
                  render ? QStringLiteral("<li class=\"item\">alpha</li>,<li class=\"item\">beta</li>,"
                                          "<li class=\"item\">gamma</li>")
                         : QString());
        // The 404 page gives trHTTPError with the bare status as its text in both modes.
        EXPECT_EQ(missing->TaskResult, trHTTPError);
        EXPECT_EQ(missing->ErrorText(), QStringLiteral("404"));
        // The run's end closes its browser.
        EXPECT_EQ(BrowserProcessesLeft(), 0);
    }
    // The log line that marks a page loaded through the browser.
    EXPECT_TRUE(View.Logged(QStringLiteral("URL 1: загрузка страницы в браузере")));
    // As root the browser's own sandbox is off, and the log says so.
    EXPECT_EQ(View.Logged(QStringLiteral("Браузер запущен без своей песочницы (--no-sandbox): программа работает от имени root")),
              ::geteuid() == 0);
}

TEST_F(TRenderRunTest, CancelDuringRenderingLeavesNoBrowserProcess)
{
    Server.Respond("/never-loads", 200, "<html><body><script src=\"/stall-script\"></script></body></html>");
    Server.Stall("/stall-script");
    AddUrl("/never-loads");
    View.Current.Render = true;
    ASSERT_TRUE(Controller->Run(TRunMode::rmAllURLs));
    // Two requests (the page and the stalled script) mean the browser is mid-load when the cancel
    // comes.
    ASSERT_TRUE(PumpUntil([this] { return Server.RequestCount() >= 2; }, 20000));
    ASSERT_GT(BrowserProcessesLeft(), 0);
    Controller->Cancel();
    ASSERT_TRUE(PumpUntil([this] { return !Controller->IsRunning(); }, 10000));
    // A cancelled page keeps no results.
    EXPECT_EQ(URLs.GetByNum(1)->TaskResults, nullptr);
    // Browser processes may take a moment to go after the run stops, hence up to 3000 ms of
    // pumping.
    EXPECT_TRUE(PumpUntil([] { return BrowserProcessesLeft() == 0; }, 3000));
}

TEST_F(TRenderRunTest, MissingBrowserStopsTheRunBeforeAnyRequest)
{
    AddUrl("/shop");
    View.Current.Render = true;
    TTestFolder emptyPath;
    const QByteArray path = qgetenv("PATH");
    // An empty folder as PATH makes the browser lookup fail. PATH is restored right after Run,
    // before any assertion can return early and leave it broken for later tests.
    qputenv("PATH", emptyPath.Path().toLocal8Bit());
    const bool started = Controller->Run(TRunMode::rmAllURLs);
    qputenv("PATH", path);
    EXPECT_FALSE(started);
    const QStringList warnings = Dialogs.Texts(TRecordingDialogs::TKind::Warning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("apt-get install chromium"))) << warnings[0].toStdString();
    // The check for the browser happens before the first request, so the server sees none.
    EXPECT_EQ(Server.RequestCount(), 0u);
}
