/*
 * Tests of the page worker against a local test server: each test tells Server what to answer,
 * starts workers through the fixture, and checks the finished task's outcome, error code and rule
 * values, along with the log lines and message order that reached Sink. The fixture's Server,
 * Sink, State and pool are shared across a test. Tests that loop over cases clear Sink's logs and
 * finished list and call UsePool before each case, so one case's messages and request pacing do
 * not spill into the next. The helper tests change the limits of the shared THelperPool, and their
 * last step restores the saved limits.
 */
#include "WorkerFixture.h"
#include "sandbox/HelperPool.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Defined at namespace scope, so it exists for the whole test program, before and after every test
// that uses curl.
TCurlGlobalGuard CurlGlobal;

// Windows-1251 bytes of a text of ASCII and Russian letters.
std::string Cp1251(const QString& aText)
{
    std::string out;
    for (const QChar c : aText) {
        const ushort u = c.unicode();
        // ASCII passes through unchanged. U+0410..U+044F map in order onto 0xC0..0xFF, so U+0410
        // becomes 0xC0 and U+044F becomes 0xC0 + 0x3F = 0xFF. The two letters outside that range
        // map to 0xA8 and 0xB8, and every other character becomes '?'.
        if (u < 0x80)
            out += char(u);
        else if (u >= 0x0410 && u <= 0x044F)
            out += char(0xC0 + (u - 0x0410));
        else if (u == 0x0401)
            out += char(0xA8);
        else if (u == 0x0451)
            out += char(0xB8);
        else
            out += '?';
    }
    return out;
}

// Rules are added in the order given, and the tests read the first pattern's values as rule 1, the
// second as rule 2, and so on.
std::unique_ptr<TScrapRuleSet> Rules(std::initializer_list<QString> aPatterns)
{
    auto set = std::make_unique<TScrapRuleSet>();
    for (const QString& p : aPatterns)
        set->Add(RegExRule(p));
    return set;
}

// Three h1 elements, two of them differing only in case, so "<h1>[^<]*</h1>" yields 3 values (no
// duplicates are merged). The title gives exactly 1 value.
const char* const kPage = "<html><head><title>T</title></head><body>"
                          "<h1>One</h1><h1>Two</h1><h1>two</h1></body></html>";

}  // namespace

TEST_F(WorkerTest, StatusDecidesOutcomeAndLogLines)
{
    Server.Respond("/ok", 200, kPage);
    Server.Respond("/missing", 404, kPage);
    Server.Respond("/broken", 500, kPage);
    // The redirect is followed to /ok, so /moved expects the same outcome and log lines as /ok.
    Server.Redirect("/moved", "/ok", 301);

    const struct {
        const char* Path;
        TURLTaskResult Result;
        int ErrorCode;
        QStringList Logs;
    } cases[] = {
        {"/ok", trOk, 0,
         {"URL 1: задача начата", "URL 1: получение страницы", "URL 1: страница загружена, идет анализ",
          "URL 1: анализ завершен"}},
        {"/moved", trOk, 0,
         {"URL 1: задача начата", "URL 1: получение страницы", "URL 1: страница загружена, идет анализ",
          "URL 1: анализ завершен"}},
        {"/missing", trHTTPError, 404,
         {"URL 1: задача начата", "URL 1: получение страницы",
          "URL 1: ОШИБКА получения страницы, код ошибки HTML: 404",
          "URL 1 (%1): причина ошибки: код HTTP: 404"}},
        {"/broken", trHTTPError, 500,
         {"URL 1: задача начата", "URL 1: получение страницы",
          "URL 1: ОШИБКА получения страницы, код ошибки HTML: 500",
          "URL 1 (%1): причина ошибки: код HTTP: 500"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        Sink.Logs.clear();
        Sink.Order.clear();
        Sink.Finished.clear();
        UsePool(1500);  // a fresh pool: the first request starts at once
        TURLTaskInfo& task = RunOne(Server.Url(c.Path), Rules({QStringLiteral("<h1>[^<]*</h1>")}));
        ASSERT_TRUE(task.TaskResults);
        EXPECT_EQ(task.TaskResults->TaskResult, c.Result);
        EXPECT_EQ(task.TaskResults->ErrorCode, c.ErrorCode);
        // A failure's last line names the address and the reason.
        QStringList logs = c.Logs;
        // Failure cases carry %1 in their last line, and the served address is put in its place
        // before the comparison.
        logs.replaceInStrings(QStringLiteral("%1"), QString::fromStdString(Server.Url(c.Path)));
        EXPECT_EQ(Sink.Logs, logs);
        // Only a non-200 status is expected to set the HTTP-status failure kind. A 200 page,
        // including one reached by redirect, has no failure kind.
        EXPECT_EQ(task.TaskResults->FailureKind, c.Result == trOk ? fkNone : fkHttpStatus);
        // Only a page that answered 200 is analysed.
        EXPECT_EQ(task.TaskResults->RulesResult.CountForRuleNum(1), c.Result == trOk ? 3 : 0);
        // Request sent, then the finished task, then the last next-task.
        std::vector<int> tail(Sink.Order.end() - 2, Sink.Order.end());
        // The tail is the finished task followed by the worker's closing next-task message,
        // whatever the outcome.
        EXPECT_EQ(tail, (std::vector<int>{WM_TASK_FINISHED, WM_NEXT_TASK}));
        EXPECT_EQ(Sink.NextTasks % 2, 0);  // two per worker that sent its request
    }
}

TEST_F(WorkerTest, RulesAreAppliedInOrderAndAFailingRuleStopsTheAnalysis)
{
    Server.Respond("/ok", 200, kPage);
    // Rule 2 does not compile, so rule 3 is never applied.
    TURLTaskInfo& task = RunOne(Server.Url("/ok"),
                                Rules({QStringLiteral("<title>[^<]*</title>"), QStringLiteral("(unclosed"),
                                       QStringLiteral("<h1>[^<]*</h1>")}));
    // Rule 2 fails to compile, giving trSearchError with ErrorCode -1 and ErrorText "0".
    const TURLTaskResults& r = *task.TaskResults;
    EXPECT_EQ(r.TaskResult, trSearchError);
    EXPECT_EQ(r.ErrorCode, -1);
    EXPECT_EQ(r.ErrorText(), QStringLiteral("0"));
    // Values found before the failure are kept. Count() is 1 because rule 2 produced nothing and
    // rule 3 never ran.
    ASSERT_NE(r.RulesResult.GetByRuleNum(1), nullptr);
    EXPECT_EQ(r.RulesResult.GetByRuleNum(1)->Values(), QStringList{"<title>T</title>"});
    EXPECT_EQ(r.RulesResult.CountForRuleNum(3), 0);
    EXPECT_EQ(r.RulesResult.Count(), 1);
    EXPECT_EQ(r.FailureKind, fkRule);
    // The failure text opens with the failing rule's number.
    EXPECT_TRUE(r.FailureText.startsWith(QStringLiteral("#2: "))) << r.FailureText.toStdString();
    ASSERT_GE(Sink.Logs.size(), 3);
    // mid(size - 3, 2) takes the two lines just before the last: the rule error, then the end of
    // analysis. The reason line always comes last.
    EXPECT_EQ(Sink.Logs.mid(Sink.Logs.size() - 3, 2),
              (QStringList{"URL 1: ОШИБКА анализа страницы, правило #2", "URL 1: анализ завершен"}));
    EXPECT_EQ(Sink.Logs.last(), QStringLiteral("URL 1 (%1): причина ошибки: ").arg(QString::fromStdString(Server.Url("/ok")))
                                    + r.FailureReason());
}

TEST_F(WorkerTest, RuleWithoutMatchesLeavesNoEntryAndTotalsAddUp)
{
    Server.Respond("/ok", 200, kPage);
    TURLTaskInfo& task = RunOne(Server.Url("/ok"),
                                Rules({QStringLiteral("<h1>[^<]*</h1>"), QStringLiteral("nothing-like-this"),
                                       QStringLiteral("<title>[^<]*</title>")}));
    const TURLTaskResults& r = *task.TaskResults;
    EXPECT_EQ(r.TaskResult, trOk);
    EXPECT_EQ(r.RulesResult.CountForRuleNum(1), 3);
    // A rule with no match leaves no entry at all, not an empty one, and TotalCount sums the rest:
    // 3 + 0 + 1 = 4.
    EXPECT_EQ(r.RulesResult.GetByRuleNum(2), nullptr);
    EXPECT_EQ(r.RulesResult.CountForRuleNum(3), 1);
    EXPECT_EQ(r.RulesResult.TotalCount, 4);
}

TEST_F(WorkerTest, Windows1251PageIsDecodedByItsMetaCharset)
{
    const QString html = QStringLiteral(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
        "</head><body><h1>Привет, мир</h1><p>Ёлка</p></body></html>");
    // The header names no charset and the body is windows-1251 bytes, so only the meta tag can
    // select the right decoding.
    Server.Respond("/ru", 200, Cp1251(html), "text/html");
    // Both patterns use Cyrillic letters, so they match only if the bytes were decoded as
    // windows-1251.
    TURLTaskInfo& task = RunOne(Server.Url("/ru"), Rules({QStringLiteral("Привет, [а-я]+"), QStringLiteral("Ёлк[а-я]")}));
    const TURLTaskResults& r = *task.TaskResults;
    EXPECT_EQ(r.TaskResult, trOk);
    ASSERT_NE(r.RulesResult.GetByRuleNum(1), nullptr);
    EXPECT_EQ(r.RulesResult.GetByRuleNum(1)->Values(), QStringList{QStringLiteral("Привет, мир")});
    ASSERT_NE(r.RulesResult.GetByRuleNum(2), nullptr);
    EXPECT_EQ(r.RulesResult.GetByRuleNum(2)->Values(), QStringList{QStringLiteral("Ёлка")});
}

TEST_F(WorkerTest, UserAgentIsTheGivenTextOrTheDefault)
{
    Server.Respond("/ok", 200, kPage);
    // No user agent is given here, so the first request must carry the default agent.
    RunOne(Server.Url("/ok"));
    // A fresh pool lets the second request start without waiting on the first one's pacing.
    UsePool(1500);
    StartWorker(MakeTask(Server.Url("/ok"), 2), QStringLiteral("Мой агент"));
    ASSERT_TRUE(WaitFinished(2));
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("User-Agent"), TPageWorker::DefaultUserAgent().toStdString());
    EXPECT_EQ(requests[1].Header("User-Agent"), QStringLiteral("Мой агент").toStdString());
}

TEST_F(WorkerTest, TransferFailuresAreSendErrorsWithTheirReason)
{
    Server.Stall("/stall");
    TPageWorkerOptions quick;
    // A one-second stall limit keeps the stalled case short.
    quick.Transfer.StallSeconds = 1;

    const struct {
        const char* Name;
        std::string Url;
        QString Text;
    } cases[] = {
        {"unreachable port", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/",
         QString::fromUtf8(curl_easy_strerror(CURLE_COULDNT_CONNECT))},
        {"stalled response", Server.Url("/stall"), StallLimitMessage(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Sink.Logs.clear();
        Sink.Finished.clear();
        UsePool(1500);
        // Both cases must fail within 5 s, showing that neither waits for a longer timeout.
        const auto started = std::chrono::steady_clock::now();
        TURLTaskInfo& task = RunOne(c.Url, nullptr, nullptr, quick);
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(task.TaskResults->TaskResult, trSendError);
        // Every transfer failure reports ErrorText "SEND ERROR", whatever the underlying reason.
        EXPECT_EQ(task.TaskResults->ErrorText(), QStringLiteral("SEND ERROR"));
        EXPECT_TRUE(Sink.Logs.contains(QStringLiteral("URL 1: ОШИБКА отправки запроса: ") + c.Text))
            << Sink.Logs.join('\n').toStdString();
        EXPECT_LT(elapsed, std::chrono::seconds(5));
    }
}

TEST_F(WorkerTest, OversizedBodyIsASendError)
{
    TPageWorkerOptions small;
    small.Transfer.MaxBodyBytes = 512 * 1024;
    // The stream is 8 times the limit, 4 MB against 512 KB, so the transfer must be cut off.
    Server.Stream("/huge", 8 * small.Transfer.MaxBodyBytes, true);
    TURLTaskInfo& task = RunOne(Server.Url("/huge"), Rules({QStringLiteral("x+")}), nullptr, small);
    EXPECT_EQ(task.TaskResults->TaskResult, trSendError);
    // The body never reaches analysis, so no rule values exist.
    EXPECT_EQ(task.TaskResults->RulesResult.Count(), 0);
    EXPECT_TRUE(Sink.Logs.contains(QStringLiteral("URL 1: ОШИБКА отправки запроса: ")
                                   + BodyTooLargeMessage(small.Transfer.MaxBodyBytes)))
        << Sink.Logs.join('\n').toStdString();
}

TEST_F(WorkerTest, FailureOutsideTheTransferStillEndsTheTask)
{
    // No pool: the worker cannot pace its request.
    State.TaskPool = nullptr;
    // With no pool, the failure happens before any request is made.
    TURLTaskInfo& task = RunOne(Server.Url("/ok"));
    EXPECT_EQ(task.TaskResults->TaskResult, trSendError);
    EXPECT_EQ(Server.RequestCount(), 0u);
    ASSERT_EQ(Sink.Logs.size(), 3);
    EXPECT_TRUE(Sink.Logs[1].startsWith(QStringLiteral("URL 1: ОШИБКА отправки запроса: ")));
    EXPECT_TRUE(Sink.Logs[2].contains(QStringLiteral("причина ошибки")));
    // Only one next-task message is posted, at the end. A worker that did send its request posts
    // another when the request goes out.
    EXPECT_EQ(Sink.Order,
              (std::vector<int>{WM_LOG_LINE, WM_LOG_LINE, WM_LOG_LINE, WM_TASK_FINISHED, WM_NEXT_TASK}));
}

TEST_F(WorkerTest, CountIsLeftToTheReceiverOfTheFinishedTask)
{
    Server.Respond("/ok", 200, kPage);
    StartWorker(MakeTask(Server.Url("/ok"), 7));
    // The thread has ended, its finished task still waits in the queue.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Poll for up to 15 s until the worker thread reports it has ended.
    while (!Workers[0]->Finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(Workers[0]->Finished());
    // The thread has ended but the count still includes it, because the count is only decremented
    // where the finished task is received.
    EXPECT_EQ(State.ActiveThreadCount.load(), 1);
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_EQ(Sink.Finished[0]->Num, 7);
    // The count drops to 0 once WaitFinished has delivered the finished task.
    EXPECT_EQ(State.ActiveThreadCount.load(), 0);
}

TEST_F(WorkerTest, RedirectLoopIsASendErrorThatNamesTheLimit)
{
    Server.Redirect("/loop", "/loop", 302);
    TURLTaskInfo& task = RunOne(Server.Url("/loop"));
    EXPECT_EQ(task.TaskResults->TaskResult, trSendError);
    // The server sees the first request plus one per followed redirect. The redirect over the
    // limit is not followed.
    EXPECT_EQ(Server.RequestCount(), size_t(kMaxRedirects + 1));
    EXPECT_TRUE(Sink.Logs.contains(QStringLiteral("URL 1: ОШИБКА отправки запроса: ")
                                   + RedirectLimitMessage(kMaxRedirects)))
        << Sink.Logs.join('\n').toStdString();
}

// A rule that would run for minutes on a large page: the budget fails it with
// a reason, and cancelling the run ends it at once.
TEST_F(WorkerTest, LongRuleEndsAtItsBudgetOrOnCancel)
{
    Server.Respond("/big", 200, std::string(400 * 1024, 'a'));
    // On 400 KB of 'a' with no whitespace, each start position scans to the end before failing, so
    // the work grows with the square of the page size.
    const QString slow = QStringLiteral("(?=a)\\w*\\s");
    TPageWorkerOptions quick;
    quick.RuleBudgetMs = 300;
    TURLTaskInfo& failed = RunOne(Server.Url("/big"), Rules({slow}), nullptr, quick);
    EXPECT_EQ(failed.TaskResults->TaskResult, trSearchError);
    EXPECT_TRUE(Sink.Logs.contains(QStringLiteral("URL 1: правило #1: ") + RuleTimeBudgetMessage(300)))
        << Sink.Logs.join('\n').toStdString();

    Sink.Logs.clear();
    Sink.Finished.clear();
    UsePool(1500);
    StartWorker(MakeTask(Server.Url("/big"), 2, Rules({slow})));
    // Wait until the second page's analysis has started.
    ASSERT_TRUE(PumpUntil([&] { return Sink.Logs.contains(QStringLiteral("URL 2: страница загружена, идет анализ")); },
                          10000));
    // The wait puts cancellation in the middle of the rule's run rather than before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto cancelledAt = std::chrono::steady_clock::now();
    // The abort flag is shared through State, which the worker checks while the rule runs.
    State.AbortRequested = true;
    ASSERT_TRUE(WaitFinished(1, 5000));
    // About 10 ms on an idle machine.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, std::chrono::seconds(2));
    // A cancelled task ends as trAborted, and its abort line is the last thing logged.
    EXPECT_EQ(Sink.Finished[0]->TaskResults->TaskResult, trAborted);
    EXPECT_EQ(Sink.Logs.last(), QStringLiteral("URL 2: задача прервана"));
}

TEST_F(WorkerTest, PageIsDecodedByItsContentTypeHeaderWhenItDeclaresNothing)
{
    // The body declares no charset, so decoding must follow the header's windows-1251.
    Server.Respond("/cp1251", 200, "<h1>\xCF\xF0\xE8\xE2\xE5\xF2</h1>", "text/html; charset=windows-1251");
    TURLTaskInfo& task = RunOne(Server.Url("/cp1251"), Rules({QStringLiteral("<h1>[^<]*</h1>")}));
    ASSERT_EQ(task.TaskResults->TaskResult, trOk);
    ASSERT_NE(task.TaskResults->RulesResult.GetByRuleNum(1), nullptr);
    EXPECT_EQ(task.TaskResults->RulesResult.GetByRuleNum(1)->Values(), QStringList{QStringLiteral("<h1>Привет</h1>")});
}

// A helper that crashes, hangs or takes memory without end fails its page with
// the reason, and the next page is analysed by a fresh helper.
TEST_F(WorkerTest, FailingHelperFailsItsPageAndTheRunGoesOn)
{
    // A sanitizer's own handler turns a crash into an exit code.
    const QRegularExpression crashed(QStringLiteral("^the analysis helper (crashed with signal 11|ended with exit code 1)"));
    // Each fault is triggered by a special query text in rule 2. The reason is matched against
    // what follows the rule's log prefix.
    const struct {
        const char* Query;
        QRegularExpression Reason;  // of the failed rule's log line
    } faults[] = {
        {"#fault:crash", crashed},
        // A stalled helper uses no processor time: the clock's ceiling ends it (8 x 0.3 s + 1.5 s).
        {"#fault:stall", QRegularExpression(QStringLiteral(
                             "^the analysis helper was stopped: it did not finish within 3.9 s$"))},
        {"#fault:allocate", QRegularExpression(QStringLiteral(
                                "^the analysis helper was stopped for using more than 100 MB of memory$"))},
    };
    THelperPool& helpers = THelperPool::Instance();
    const THelperLimits saved = helpers.Limits();
    THelperLimits tight = saved;
    // 100 << 20 is 104,857,600 bytes, the 100 MB named in the expected reason.
    tight.MemoryBytes = qint64(100) << 20;
    tight.GraceMs = 1500;  // a sanitizer's allocator is slow to reach the limit
    helpers.SetLimits(tight);
    TPageWorkerOptions quick;
    quick.RuleBudgetMs = 300;
    Server.Respond("/page", 200, kPage);
    // A 50 ms pool keeps the six tasks of this test quick.
    UsePool(50);

    int num = 0;
    // Each fault takes two tasks: a failing page, then a plain page that must succeed on a fresh
    // helper. num runs 1 to 6.
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.Query);
        StartWorker(MakeTask(Server.Url("/page"), ++num,
                             Rules({QStringLiteral("<h1>"), QString::fromLatin1(fault.Query)})),
                    {}, nullptr, quick);
        ASSERT_TRUE(WaitFinished(size_t(num)));
        const TURLTaskResults& failed = *Sink.Finished.back()->TaskResults;
        EXPECT_EQ(failed.TaskResult, trSearchError);
        EXPECT_EQ(failed.RulesResult.Count(), 1);  // the first rule's values stay
        const QString prefix = QStringLiteral("URL %1: правило #2: ").arg(num);
        const auto line = std::find_if(Sink.Logs.begin(), Sink.Logs.end(),
                                       [&](const QString& l) { return l.startsWith(prefix); });
        ASSERT_NE(line, Sink.Logs.end()) << Sink.Logs.join('\n').toStdString();
        // Only the text after "URL n: rule #2: " is compared with the expected reason.
        EXPECT_TRUE(fault.Reason.match(line->mid(prefix.size())).hasMatch()) << line->toStdString();
        EXPECT_TRUE(Sink.Logs.contains(QStringLiteral("URL %1: ОШИБКА анализа страницы, правило #2").arg(num)));

        StartWorker(MakeTask(Server.Url("/page"), ++num, Rules({QStringLiteral("<h1>")})), {}, nullptr, quick);
        ASSERT_TRUE(WaitFinished(size_t(num)));
        EXPECT_EQ(Sink.Finished.back()->TaskResults->TaskResult, trOk);
    }
    // Put the pool's original limits back so later tests run with them.
    helpers.SetLimits(saved);
}

// Consecutive pages share one warm helper.
TEST_F(WorkerTest, PagesReuseTheirHelper)
{
    Server.Respond("/page", 200, kPage);
    UsePool(50);
    RunOne(Server.Url("/page"), Rules({QStringLiteral("<h1>")}));
    // The count is taken after the first page, so any helper start it caused is already included.
    const int started = THelperPool::Instance().StartedCount();
    for (int num = 2; num <= 4; ++num) {
        StartWorker(MakeTask(Server.Url("/page"), num, Rules({QStringLiteral("<h1>")})));
        ASSERT_TRUE(WaitFinished(size_t(num)));
        EXPECT_EQ(Sink.Finished.back()->TaskResults->TaskResult, trOk);
    }
    // Pages 2 to 4 started no new helper.
    EXPECT_EQ(THelperPool::Instance().StartedCount(), started);
}
