// The run controller with workers on real threads: whole runs, the thread
// limit, destruction during a run, and one run through the real page worker.

#include "ControllerFixture.h"

#include "net/CurlSession.h"
#include "proxies/ProxyHealth.h"
#include "EventPump.h"
#include "ClosedPort.h"
#include "TestHttpProxy.h"
#include "TestHttpServer.h"
#include "TestProxies.h"

#include <QDateTime>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

TCurlGlobalGuard CurlGlobal;

// Fake workers on their own threads that behave like the real one towards the
// controller: pace through the pool, post the request, end with the two messages.
class TThreadWorkers {
public:
    // Bumped by the launcher on the controller's thread, not by the worker thread, so a test can
    // pump events until it reaches a count before any body has run.
    std::atomic<int> Started{0};
    std::atomic<int> Ended{0};
    // Workers currently inside Body: raised on entry and lowered before the closing messages are
    // posted.
    std::atomic<int> Alive{0};
    // Peak of Alive over the whole test. The thread-limit test checks it against MaxThreads.
    std::atomic<int> MaxAlive{0};
    std::atomic<int> Faults{0};  // a worker found no pool while its run was on
    // A plain bool that the worker threads read. It is set before Run, so it is written before any
    // of those threads exists.
    bool HoldUntilCancelled = false;  // "transfers" last until the run is cancelled

    TWorkerLauncher Launcher()
    {
        // The launcher captures this, so the TThreadWorkers object must outlive the controller.
        // The fixture ensures that by declaring Controller after Workers.
        return [this](TWorkerStart aStart) -> std::unique_ptr<IRunWorker> {
            // The fake adds itself to the run state's active thread count at launch time.
            // WholeRunStaysWithinTheThreadLimit expects that count back at 0 once the run has
            // ended.
            aStart.State->ActiveThreadCount.fetch_add(1);
            Started.fetch_add(1);
            return std::make_unique<TWorker>(*this, std::move(aStart));
        };
    }

private:
    class TWorker : public IRunWorker {
    public:
        // FDone is declared before FThread, so it is already initialised when the thread starts
        // and writes it. The start data is moved into the thread's lambda.
        TWorker(TThreadWorkers& aOwner, TWorkerStart aStart)
            : FThread([this, &aOwner, start = std::move(aStart)]() mutable {
                  aOwner.Body(start);
                  // Set only after Body has posted both closing messages, so Finished() never
                  // reports true before the controller has been told.
                  FDone = true;
              })
        {
        }
        // Joining makes destroying a worker block until its Body returns. With HoldUntilCancelled
        // set, that happens only once AbortRequested is raised.
        ~TWorker() override { FThread.join(); }
        bool Finished() const override { return FDone.load(); }

    private:
        std::atomic<bool> FDone{false};
        std::thread FThread;
    };

    void Body(TWorkerStart& aStart)
    {
        const int alive = Alive.fetch_add(1) + 1;
        int seen = MaxAlive.load();
        // Raises MaxAlive to alive unless another thread already stored a larger value. On failure
        // compare_exchange_weak reloads seen. For example, with alive 3 and seen 2 it stores 3,
        // and with alive 2 and seen 3 the loop ends without writing.
        while (alive > seen && !MaxAlive.compare_exchange_weak(seen, alive)) {
        }
        TRunState& state = *aStart.State;
        TURLTaskInfo& task = *aStart.Task;
        PostLogMessage(QStringLiteral("URL %1: start").arg(task.Num));

        // The pool pointer is read atomically. A null pool during a live run counts as a fault,
        // and the tests expect zero faults, including when the controller is destroyed mid-run.
        TURLTaskInfoPool* pool = state.TaskPool.load();
        TDateTime at = 0;
        if (!pool)
            Faults.fetch_add(1);
        else if (pool->GetNextRequestTime(at))
            pool->RegisterLastRequest(0);
        // This first message is what lets the controller start one more worker while this one is
        // still busy.
        PostNextTask();  // the request goes out

        // Each thread has its own seeded generator. The sleep of up to 2 ms shuffles the order in
        // which workers finish.
        thread_local std::mt19937 random{std::random_device{}()};
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
        // Polls the abort flag every millisecond, which keeps each worker busy so that a test can
        // hold exactly MaxThreads workers alive.
        while (HoldUntilCancelled && !state.AbortRequested.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        if (state.AbortRequested.load()) {
            task.TaskResults->TaskResult = trAborted;
        } else {
            task.TaskResults->TaskResult = trOk;
            auto item = std::make_unique<TScrapRuleResult>();
            item->RuleNum = 1;
            item->RuleResult = std::make_unique<TSRStringList>();
            // Gives Num % 3 values per task. For example, URL 5 gets "v5.0" and "v5.1", while URL
            // 3 gets none. The largest count is therefore 2, which is where the two "Value"
            // columns come from.
            for (int i = 0; i < task.Num % 3; ++i)
                item->RuleResult->Append(QStringLiteral("v%1.%2").arg(task.Num).arg(i));
            task.TaskResults->RulesResult.Add(std::move(item));
        }
        // Lowered before the messages are posted, so a worker started in reply to them is not
        // counted alongside this one in MaxAlive.
        Alive.fetch_sub(1);
        // Ownership of the task moves into the message; the worker keeps nothing of it.
        PostTaskFinished(std::move(aStart.Task));
        PostNextTask();
        // Counted after both messages are posted, so Ended can lag behind the controller's view of
        // the run. The tests read it only after joins.
        Ended.fetch_add(1);
    }
};

class EngineRunControllerThreads : public ::testing::Test {
protected:
    EngineRunControllerThreads()
    {
        // Four is the ceiling that MaxAlive is checked against and the number of workers the hold
        // tests wait for.
        View.Current.MaxThreads = 4;
        View.Current.RequestDelay = 0;
        Rules = RulesNamed({"Value"});
    }

    TURLTaskInfoList URLs;
    std::unique_ptr<TScrapRuleSet> Rules;
    TFakeRunView View;
    TRecordingDialogs Dialogs;
    TThreadWorkers Workers;
    // Declared last, so it is destroyed first, while Workers (whose counters the threads write)
    // and the other members it refers to still exist.
    std::unique_ptr<TRunController> Controller;
};

}  // namespace

// A namespace-scope object, so it is constructed before any test in this file runs and destroyed
// after the last one, which covers the tests below that use the real page worker.
TEST_F(EngineRunControllerThreads, WholeRunStaysWithinTheThreadLimit)
{
    // Forty tasks against a limit of four forces many rounds of dispatch.
    FillURLs(URLs, 40);
    Controller = std::make_unique<TRunController>(URLs, [this] { return Rules.get(); }, View,
                                                  Dialogs, Workers.Launcher());
    ASSERT_TRUE(Controller->Run(TRunMode::rmAllURLs));
    // PumpUntil processes queued events until the predicate holds or it gives up, and the ASSERT
    // fails in that case.
    ASSERT_TRUE(PumpUntil([this] { return !Controller->IsRunning(); }));

    EXPECT_EQ(Workers.Started.load(), 40);
    EXPECT_LE(Workers.MaxAlive.load(), 4);
    EXPECT_GE(Workers.MaxAlive.load(), 1);
    EXPECT_EQ(Workers.Faults.load(), 0);
    EXPECT_EQ(Controller->State().ActiveThreadCount.load(), 0);
    EXPECT_EQ(View.LastProgress, (std::pair<int, int>{40, 40}));
    // The column count follows the largest value count across tasks, which is 2 here (see Body).
    EXPECT_EQ(View.LastColumns(), (QStringList{"Value #1", "Value #2"}));
    for (int num = 1; num <= 40; ++num) {
        const TURLTaskResults* results = URLs.GetByNum(num)->TaskResults.get();
        ASSERT_NE(results, nullptr) << num;
        EXPECT_EQ(results->TaskResult, trOk);
        // Entries with fewer values, including those with none, are padded to one text per column.
        EXPECT_EQ(results->CellTextList.size(), 2);
    }
}

// Closing the window mid-run: the controller cancels and waits for every
// worker thread before the pool and the run state go.
TEST_F(EngineRunControllerThreads, DestroyedDuringARunWaitsForEveryWorker)
{
    FillURLs(URLs, 20);
    // Workers keep running until cancelled, so exactly four stay alive at the limit.
    Workers.HoldUntilCancelled = true;
    Controller = std::make_unique<TRunController>(URLs, [this] { return Rules.get(); }, View,
                                                  Dialogs, Workers.Launcher());
    ASSERT_TRUE(Controller->Run(TRunMode::rmAllURLs));
    ASSERT_TRUE(PumpUntil([this] { return Workers.Started.load() == 4; }));

    // The destructor must cancel the run and join all four threads before the pool and run state
    // go. If it did not, Faults or Ended would show it.
    Controller.reset();
    EXPECT_EQ(Workers.Ended.load(), 4);
    EXPECT_EQ(Workers.Faults.load(), 0);
    // The destroyed controller no longer receives messages.
    EXPECT_EQ(MessageReceiver(), nullptr);
    QCoreApplication::sendPostedEvents();  // the queued finished tasks are gone already
    // No finished task was installed, whether it was posted before or after destruction.
    for (int num = 1; num <= 20; ++num)
        EXPECT_EQ(URLs.GetByNum(num)->TaskResults, nullptr);
}

TEST_F(EngineRunControllerThreads, CancelledRunEndsOnceEveryWorkerHasReported)
{
    FillURLs(URLs, 20);
    Workers.HoldUntilCancelled = true;
    Controller = std::make_unique<TRunController>(URLs, [this] { return Rules.get(); }, View,
                                                  Dialogs, Workers.Launcher());
    ASSERT_TRUE(Controller->Run(TRunMode::rmAllURLs));
    ASSERT_TRUE(PumpUntil([this] { return Workers.Started.load() == 4; }));
    // With workers held, the run can only end because Cancel raised the abort flag that Body
    // polls.
    Controller->Cancel();
    ASSERT_TRUE(PumpUntil([this] { return !Controller->IsRunning(); }));
    EXPECT_EQ(Workers.Started.load(), 4);
    // Four tasks reported (all aborted) out of twenty; the other sixteen never started.
    EXPECT_EQ(View.LastProgress, (std::pair<int, int>{4, 20}));
    // A cancelled run leaves the export setting untouched.
    EXPECT_FALSE(View.ExportEnabled.has_value());
    // Ended is checked only after joining, because it is incremented after the messages that
    // already let the run end.
    Controller->WaitForWorkers();
    EXPECT_EQ(Workers.Ended.load(), 4);
}

// The real page worker against a loopback server: the default launcher leaves
// the count to the controller, pages land in their entries, columns are built.
TEST_F(EngineRunControllerThreads, RealWorkersFetchAndAnalysePages)
{
    TTestHttpServer server;
    server.Respond("/1", 200, "<html><body><b>one</b> <b>two</b></body></html>");
    // The 404 page checks that an HTTP error is recorded with its code and adds no cells.
    server.Respond("/2", 404, "gone");
    server.Respond("/3", 200, "<html><body><b>three</b></body></html>");
    ASSERT_TRUE(server.Start());
    for (int num = 1; num <= 3; ++num)
        URLs.Add(std::make_unique<TURLTaskInfo>(
            QString::fromStdString(server.Url("/" + std::to_string(num))), num));
    Rules = RulesNamed({"Bold"});
    // A regex rule that matches each bold element. Page 1 yields two matches, which sets the
    // column count to 2.
    Rules->Rule(0)->QueryType = qtRegEx;
    Rules->Rule(0)->Query = QStringLiteral("<b>\\w+</b>");
    Rules->Rule(0)->ExtractType = etAnyPart;
    View.Current.RequestDelay = 20;
    View.Current.UserAgent = QStringLiteral("TestAgent/1.0");

    // No launcher is passed, so the real page worker is used.
    Controller = std::make_unique<TRunController>(URLs, [this] { return Rules.get(); }, View, Dialogs);
    ASSERT_TRUE(Controller->Run(TRunMode::rmAllURLs));
    ASSERT_TRUE(PumpUntil([this] { return !Controller->IsRunning(); }));

    EXPECT_EQ(Controller->State().ActiveThreadCount.load(), 0);
    EXPECT_EQ(View.LastColumns(), (QStringList{"Bold #1", "Bold #2"}));
    const TURLTaskResults* first = URLs.GetByNum(1)->TaskResults.get();
    const TURLTaskResults* second = URLs.GetByNum(2)->TaskResults.get();
    const TURLTaskResults* third = URLs.GetByNum(3)->TaskResults.get();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->TaskResult, trOk);
    EXPECT_EQ(first->CellTextList, (QStringList{"<b>one</b>", "<b>two</b>"}));
    EXPECT_EQ(second->TaskResult, trHTTPError);
    EXPECT_EQ(second->ErrorText(), QStringLiteral("404"));
    // Page 3 has one match and is padded with an empty text to fill the second column.
    EXPECT_EQ(third->CellTextList, (QStringList{"<b>three</b>", ""}));
    EXPECT_EQ(View.ExportEnabled, std::optional<bool>(true));

    const auto requests = server.Requests();
    // One request per URL.
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests)
        EXPECT_EQ(request.Header("User-Agent"), "TestAgent/1.0");
    EXPECT_TRUE(View.Logged(QStringLiteral("URL 2: получение страницы")));
}

// Proxies that keep failing are set aside for the rest of the run, the run
// goes on with the others, and with none left the tasks fail with the reason.
TEST_F(EngineRunControllerThreads, ProxiesThatKeepFailingAreSetAside)
{
    TTestHttpServer server;
    server.Respond("/p", 200, "<html><body><b>x</b></body></html>");
    ASSERT_TRUE(server.Start());
    TTestHttpProxy good;
    ASSERT_TRUE(good.Start());
    // A loopback address on a port with no listener, so every connection through it fails.
    const std::string dead = "127.0.0.1:" + std::to_string(ClosedPort());
    const int count = 12;
    for (int num = 1; num <= count; ++num)
        URLs.Add(std::make_unique<TURLTaskInfo>(QString::fromStdString(server.Url("/p")), num));
    // Retries 0 makes each proxy failure cost exactly one task.
    View.Current.MaxThreads = 1;  // each task's proxy is drawn after the previous ended
    View.Current.RequestDelay = 10;
    View.Current.Retries = 0;
    View.Current.UseProxies = true;

    // One dead proxy beside a good one: drawn at most three times in all.
    TProxies mixed;
    mixed.Add(std::make_unique<TProxy>(ProxyAt(dead)));
    mixed.Add(std::make_unique<TProxy>(ProxyAt("127.0.0.1:" + std::to_string(good.Port()))));
    // The run draws proxies from this list.
    View.List = &mixed;
    Controller = std::make_unique<TRunController>(URLs, [this] { return Rules.get(); }, View, Dialogs);
    ASSERT_TRUE(Controller->Run(TRunMode::rmAllURLs));
    ASSERT_TRUE(PumpUntil([this] { return !Controller->IsRunning(); }, 30000));
    int failed = 0;
    for (int num = 1; num <= count; ++num) {
        const TURLTaskResults* results = URLs.GetByNum(num)->TaskResults.get();
        ASSERT_NE(results, nullptr) << num;
        if (results->TaskResult != trOk) {
            ++failed;
            // Any failed task must be blamed on the proxy.
            EXPECT_EQ(results->FailureKind, fkProxy) << num;
        }
    }
    // The dead proxy can fail at most kProxyFailuresToSetAside times before it is set aside, and
    // every other task succeeds through the good one.
    EXPECT_LE(failed, kProxyFailuresToSetAside);
    EXPECT_EQ(int(good.RequestCount()), count - failed);
    // Proxies came from the list, never from the view's random pick.
    EXPECT_EQ(View.RandomProxyCalls, 0);

    // Two dead proxies: six failures set both aside, the rest fail at once.
    TProxies deadOnly;
    deadOnly.Add(std::make_unique<TProxy>(ProxyAt(dead)));
    deadOnly.Add(std::make_unique<TProxy>(ProxyAt("127.0.0.1:" + std::to_string(ClosedPort()))));
    // The same controller runs again with a list in which both proxies are dead.
    View.List = &deadOnly;
    // Cleared so that only this run's set-aside lines are counted.
    View.Log.clear();
    ASSERT_TRUE(Controller->Run(TRunMode::rmAllURLs));
    ASSERT_TRUE(PumpUntil([this] { return !Controller->IsRunning(); }, 30000));
    int noneLeft = 0;
    for (int num = 1; num <= count; ++num) {
        const TURLTaskResults* results = URLs.GetByNum(num)->TaskResults.get();
        ASSERT_NE(results, nullptr) << num;
        EXPECT_EQ(results->TaskResult, trSendError) << num;
        EXPECT_EQ(results->FailureKind, fkProxy) << num;
        if (results->FailureText == QStringLiteral("все прокси списка отложены после ошибок"))
            ++noneLeft;
    }
    // Each dead proxy takes kProxyFailuresToSetAside failures before it is set aside. The
    // remaining tasks fail at once with the none-left text: per the comment above, 12 − 6 = 6.
    EXPECT_EQ(noneLeft, count - 2 * kProxyFailuresToSetAside);
    int setAsideLines = 0;
    for (const auto& line : View.Log)
        if (line.Text.contains(QStringLiteral("отложен до конца проверки")))
            ++setAsideLines;
    // One log line per proxy that was set aside.
    EXPECT_EQ(setAsideLines, 2);
}
