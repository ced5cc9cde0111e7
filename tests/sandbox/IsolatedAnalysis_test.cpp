#include "sandbox/HelperPool.h"
#include "sandbox/IsolatedAnalysis.h"
#include "xmlquery/ProcessUsage.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

TScrapRule Rule(TScrapQueryType aType, const QString& aQuery, TScrapExtractType aExtract = etTextContent)
{
    TScrapRule rule;
    rule.QueryType = aType;
    rule.Query = aQuery;
    rule.ExtractType = aExtract;
    return rule;
}

TAnalysisRequest Page(const QByteArray& aBody, std::vector<TScrapRule> aRules)
{
    TAnalysisRequest request;
    request.Body = aBody;
    request.Rules = std::move(aRules);
    return request;
}

const QByteArray kPage = "<html><body><h1>One</h1><h1>Two</h1><p class=x>Three</p></body></html>";

}  // namespace

// Every rule gets its values; a failed rule ends the page and says why.
TEST(SandboxAnalysis, RulesOfAPageComeBackInOrderUpToTheFirstFailure)
{
    const TIsolatedAnalysis all = AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1")),
                                                               Rule(qtRegEx, QStringLiteral("nothing here")),
                                                               Rule(qtCssPath, QStringLiteral("p.x"))}));
    EXPECT_EQ(all.Failure, hfNone);
    ASSERT_EQ(all.Outcomes.size(), 3u);
    EXPECT_EQ(all.Outcomes[0].Values, QStringList({QStringLiteral("One"), QStringLiteral("Two")}));
    EXPECT_TRUE(all.Outcomes[1].Applied);
    EXPECT_FALSE(all.Outcomes[1].HasList);  // a regular expression that finds nothing
    EXPECT_EQ(all.Outcomes[2].Values, QStringList({QStringLiteral("Three")}));

    const TIsolatedAnalysis stopped = AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1")),
                                                                   Rule(qtRegEx, QStringLiteral("(")),
                                                                   Rule(qtCssPath, QStringLiteral("p.x"))}));
    EXPECT_EQ(stopped.Failure, hfNone);
    ASSERT_EQ(stopped.Outcomes.size(), 2u);
    EXPECT_FALSE(stopped.Outcomes[1].Applied);
    EXPECT_FALSE(stopped.Outcomes[1].Failure.isEmpty());
}

// The rule tester's text is decoded already; a page body goes by its charset.
TEST(SandboxAnalysis, TextAndBodyFormsDecodeAsTheirCallersExpect)
{
    TAnalysisRequest text;
    text.Form = pfText;
    text.Text = QStringLiteral("<p>Привет</p>");
    text.Rules = {Rule(qtXPath, QStringLiteral("//p"))};
    const TIsolatedAnalysis fromText = AnalyseInHelper(text);
    ASSERT_EQ(fromText.Outcomes.size(), 1u);
    EXPECT_EQ(fromText.Outcomes[0].Values, QStringList({QStringLiteral("Привет")}));

    text.Rules = {Rule(qtXPath, QStringLiteral("//p["))};
    const TIsolatedAnalysis refused = AnalyseInHelper(text);
    ASSERT_EQ(refused.Outcomes.size(), 1u);
    EXPECT_FALSE(refused.Outcomes[0].Applied);
    EXPECT_NE(refused.Outcomes[0].LibraryStatus, 0);

    // "Да" in Windows-1251, declared by the page
    const QByteArray cp1251 = "<meta charset=\"windows-1251\"><p>\xC4\xE0</p>";
    const TIsolatedAnalysis fromBody = AnalyseInHelper(Page(cp1251, {Rule(qtXPath, QStringLiteral("//p"))}));
    ASSERT_EQ(fromBody.Outcomes.size(), 1u);
    EXPECT_EQ(fromBody.Outcomes[0].Values, QStringList({QStringLiteral("Да")}));
}

// Bytes and values far beyond a socket's buffer cross in both directions.
TEST(SandboxAnalysis, LargePagesAndLongValueListsCross)
{
    QByteArray body = "<html><body>";
    const int count = 200000;
    for (int i = 0; i < count; ++i)
        body += "<i>v" + QByteArray::number(i) + "</i>";
    body += "</body></html>";
    const TIsolatedAnalysis analysis = AnalyseInHelper(Page(body, {Rule(qtRegEx, QStringLiteral("v\\d+"))}));
    EXPECT_EQ(analysis.Failure, hfNone) << analysis.FailureText.toStdString();
    ASSERT_EQ(analysis.Outcomes.size(), 1u);
    ASSERT_EQ(analysis.Outcomes[0].Values.size(), count);
    EXPECT_EQ(analysis.Outcomes[0].Values.last(), QStringLiteral("v%1").arg(count - 1));
}

TEST(SandboxAnalysis, PagesReuseAnIdleHelper)
{
    THelperPool& pool = THelperPool::Instance();
    AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))}));
    const int started = pool.StartedCount();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))})).Failure, hfNone);
    EXPECT_EQ(pool.StartedCount(), started);
    EXPECT_EQ(pool.IdleCount(), 1);

    pool.SetIdleLimit(0);
    EXPECT_EQ(pool.IdleCount(), 0);
    EXPECT_EQ(AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))})).Failure, hfNone);
    EXPECT_EQ(pool.IdleCount(), 0);
    EXPECT_EQ(pool.StartedCount(), started + 1);
    pool.SetIdleLimit(THelperPool::kDefaultIdleLimit);
}

// An idle helper that was killed meanwhile is replaced without failing the page.
TEST(SandboxAnalysis, AHelperThatDiedWhileIdleIsReplaced)
{
    THelperPool& pool = THelperPool::Instance();
    pool.Clear();
    AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))}));
    const std::vector<pid_t> idle = pool.IdlePids();
    ASSERT_EQ(idle.size(), 1u);
    ::kill(idle[0], SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const TIsolatedAnalysis analysis = AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))}));
    EXPECT_EQ(analysis.Failure, hfNone) << analysis.FailureText.toStdString();
    ASSERT_EQ(analysis.Outcomes.size(), 1u);
}

TEST(SandboxAnalysis, AMissingHelperProgramIsAClearFailure)
{
    THelperPool& pool = THelperPool::Instance();
    const QString program = pool.Program();
    pool.SetProgram(QStringLiteral("/nonexistent/tollmarsh-analyser"));
    const TIsolatedAnalysis analysis = AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))}));
    pool.SetProgram(program);
    EXPECT_EQ(analysis.Failure, hfUnavailable);
    EXPECT_TRUE(analysis.Outcomes.empty());
    EXPECT_TRUE(analysis.FailureText.startsWith(
        QStringLiteral("the analysis helper could not be started: /nonexistent/tollmarsh-analyser: ")))
        << analysis.FailureText.toStdString();
}

// A cancel kills a helper that is busy; the next page gets a fresh one.
TEST(SandboxAnalysis, CancelEndsABusyHelper)
{
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    const TIsolatedAnalysis analysis =
        AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1")), Rule(qtRegEx, QStringLiteral("#fault:stall"))}),
                        &cancel);
    canceller.join();
    EXPECT_EQ(analysis.Failure, hfCancelled);
    EXPECT_EQ(analysis.Outcomes.size(), 1u);
    EXPECT_EQ(AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))})).Failure, hfNone);
}


namespace {

// Sets the pool's limits for one test and puts them back.
class TLimitsScope {
public:
    explicit TLimitsScope(const THelperLimits& aLimits) : FSaved(THelperPool::Instance().Limits())
    {
        THelperPool::Instance().SetLimits(aLimits);
    }
    ~TLimitsScope() { THelperPool::Instance().SetLimits(FSaved); }

private:
    THelperLimits FSaved;
};

// The one idle helper, after a page that made it start its XQuery worker.
pid_t WarmXQueryHelper()
{
    THelperPool& pool = THelperPool::Instance();
    pool.Clear();
    // Not a plain path, which libxml2 would answer without the worker.
    const TIsolatedAnalysis warm = AnalyseInHelper(Page(kPage, {Rule(qtXQuery, QStringLiteral("count(//h1) + 1"))}));
    EXPECT_EQ(warm.Failure, hfNone) << warm.FailureText.toStdString();
    const std::vector<pid_t> idle = pool.IdlePids();
    return idle.size() == 1 ? idle[0] : 0;
}

// The processes whose parent is aParent.
std::vector<pid_t> ChildrenOf(pid_t aParent)
{
    std::vector<pid_t> children;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        if (number && xq::ParentOf(pid) == aParent)
            children.push_back(pid);
    }
    return children;
}

// Gone, or a zombie that nobody has reaped yet.
bool Ended(pid_t aPid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(aPid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
}

bool EndsSoon(pid_t aPid)
{
    for (int i = 0; i < 200 && !Ended(aPid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Ended(aPid);
}

}  // namespace

// A helper that waits for a core (stopped here, as a loaded machine would
// starve it) uses none of its budget of processor time; one that is stuck
// without using any is still ended by the clock, at eight times the budget.
TEST(SandboxAnalysis, TheBudgetCountsProcessorTimeAndTheClockEndsAStuckHelper)
{
    THelperLimits limits;
    limits.GraceMs = 200;
    const TLimitsScope scope(limits);
    THelperPool& pool = THelperPool::Instance();
    pool.Clear();
    ASSERT_EQ(AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))})).Failure, hfNone);
    const std::vector<pid_t> idle = pool.IdlePids();
    ASSERT_EQ(idle.size(), 1u);

    TAnalysisRequest starved = Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))});
    starved.RuleBudgetMs = 1000;  // processor time 1.2 s with the grace; the clock's ceiling 8.2 s
    ::kill(idle[0], SIGSTOP);
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        ::kill(idle[0], SIGCONT);
    });
    const TIsolatedAnalysis late = AnalyseInHelper(starved);
    resume.join();
    EXPECT_EQ(late.Failure, hfNone) << late.FailureText.toStdString();
    ASSERT_EQ(late.Outcomes.size(), 1u);
    EXPECT_EQ(late.Outcomes[0].Values, QStringList({QStringLiteral("One"), QStringLiteral("Two")}));

    TAnalysisRequest stuck = Page(kPage, {Rule(qtRegEx, QStringLiteral("#fault:stall"))});
    stuck.RuleBudgetMs = 200;
    const TIsolatedAnalysis ended = AnalyseInHelper(stuck);
    EXPECT_EQ(ended.Failure, hfOutOfTime);
    EXPECT_EQ(ended.FailureText, QStringLiteral("the analysis helper was stopped: it did not finish within 1.8 s"));
}

// The XQuery engine's worker process belongs to its helper: its memory counts
// against the helper's limit, and it ends with the helper on a cancel.
TEST(SandboxAnalysis, TheXQueryWorkerCountsAsItsHelperAndEndsWithIt)
{
    const pid_t helper = WarmXQueryHelper();
    ASSERT_NE(helper, 0);
    const std::vector<pid_t> workers = ChildrenOf(helper);
    ASSERT_EQ(workers.size(), 1u);

    // The helper alone stays far below the limit; its worker grows past it.
    THelperLimits limits;
    limits.MemoryBytes = qint64(xq::ResidentBytesOf(helper)) + (qint64(150) << 20);
    {
        const TLimitsScope scope(limits);
        TAnalysisRequest growing =
            Page(kPage, {Rule(qtXQuery, QStringLiteral("count(reverse((1 to 3000000) ! string(.)))"))});
        growing.RuleBudgetMs = 60 * 1000;
        const TIsolatedAnalysis analysis = AnalyseInHelper(growing);
        EXPECT_EQ(analysis.Failure, hfOutOfMemory) << analysis.FailureText.toStdString();
        EXPECT_TRUE(EndsSoon(workers[0]));
    }

    const pid_t next = WarmXQueryHelper();
    ASSERT_NE(next, 0);
    const std::vector<pid_t> nextWorkers = ChildrenOf(next);
    ASSERT_EQ(nextWorkers.size(), 1u);
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    const TIsolatedAnalysis cancelled = AnalyseInHelper(
        Page(kPage, {Rule(qtXQuery, QStringLiteral("count(for $i in 1 to 100000000 return string($i))"))}), &cancel);
    canceller.join();
    EXPECT_EQ(cancelled.Failure, hfCancelled);
    EXPECT_TRUE(EndsSoon(nextWorkers[0]));
}

// Without Node.js an XQuery rule fails with a message that says what is missing.
TEST(SandboxAnalysis, AMissingNodeJsIsAClearFailure)
{
    THelperPool& pool = THelperPool::Instance();
    pool.Clear();
    ::setenv("TOLLMARSH_NODE", "/nonexistent/node", 1);
    const TIsolatedAnalysis analysis = AnalyseInHelper(
        Page(kPage, {Rule(qtXPath, QStringLiteral("//h1")), Rule(qtXQuery, QStringLiteral("//h1/string()"))}));
    ::unsetenv("TOLLMARSH_NODE");
    pool.Clear();  // its helpers were started without Node.js
    EXPECT_EQ(analysis.Failure, hfNone);
    ASSERT_EQ(analysis.Outcomes.size(), 2u);
    EXPECT_TRUE(analysis.Outcomes[0].Applied);
    EXPECT_FALSE(analysis.Outcomes[1].Applied);
    EXPECT_EQ(analysis.Outcomes[1].Failure,
              QStringLiteral("XQuery and XPath 3.1 rules need Node.js: install the package nodejs (the program node "
                             "was not found on the PATH)"));
}
