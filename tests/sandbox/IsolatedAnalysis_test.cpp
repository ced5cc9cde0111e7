#include "TestFolder.h"
#include "sandbox/HelperPool.h"
#include "sandbox/IsolatedAnalysis.h"
#include "xmlquery/ProcessUsage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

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

QByteArray ProcFile(pid_t aPid, const char* aName)
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(aPid).arg(QLatin1String(aName)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One number from a /proc table line such as "VmData:  1234 kB" or
// "Max core file size  0  0  bytes" (the soft limit, -1 for unlimited).
qint64 ProcValue(const QByteArray& aTable, const QString& aLabel)
{
    const QRegularExpression line(QStringLiteral("^%1:?\\s+(\\d+|unlimited)").arg(QRegularExpression::escape(aLabel)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(aTable));
    if (!match.hasMatch())
        return -2;
    return match.captured(1) == QLatin1String("unlimited") ? -1 : match.captured(1).toLongLong();
}

// Limits of the helpers this test starts; the idle ones go when they change.
class TScopedLimits {
public:
    explicit TScopedLimits(const THelperLimits& aLimits) : FSaved(THelperPool::Instance().Limits())
    {
        THelperPool::Instance().SetLimits(aLimits);
    }
    ~TScopedLimits() { THelperPool::Instance().SetLimits(FSaved); }

private:
    THelperLimits FSaved;
};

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


// A helper runs in a process group of its own (Ctrl+C in a terminal reaches the
// program, never it), dumps no core, cannot gain privileges, is the first the
// out-of-memory killer takes, and has a data limit of its own.
TEST(SandboxAnalysis, HelpersRunApartAndBounded)
{
    THelperPool& pool = THelperPool::Instance();
    pool.Clear();
    ASSERT_EQ(AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))})).Failure, hfNone);
    const std::vector<pid_t> idle = pool.IdlePids();
    ASSERT_EQ(idle.size(), 1u);
    const pid_t helper = idle[0];
    EXPECT_EQ(::getpgid(helper), helper);
    EXPECT_NE(::getpgid(helper), ::getpgid(0));
    EXPECT_EQ(ProcFile(helper, "oom_score_adj").trimmed(), QByteArray::number(kHelperOomScoreAdj));
    const QByteArray status = ProcFile(helper, "status");
    EXPECT_EQ(ProcValue(status, QStringLiteral("NoNewPrivs")), 1);
    const QByteArray limits = ProcFile(helper, "limits");
    EXPECT_EQ(ProcValue(limits, QStringLiteral("Max core file size")), 0);
    const qint64 dataLimit = ProcValue(limits, QStringLiteral("Max data size"));
    const qint64 dataNow = ProcValue(status, QStringLiteral("VmData")) * 1024;
    EXPECT_GT(dataLimit, dataNow);
    EXPECT_LE(dataLimit, dataNow + kHelperDataLimitBytes);
}

// With core dumps allowed to the program, a crashing helper still writes none
// into the folder it runs in (the user's working folder).
TEST(SandboxAnalysis, ACrashingHelperLeavesNoCoreFile)
{
    TTestFolder folder;
    const QString previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
    rlimit saved{};
    ::getrlimit(RLIMIT_CORE, &saved);
    rlimit raised = saved;
    raised.rlim_cur = raised.rlim_max;
    ::setrlimit(RLIMIT_CORE, &raised);
    // A sanitizer would turn core dumps off in the helper by itself.
    const QByteArray asan = qgetenv("ASAN_OPTIONS"), tsan = qgetenv("TSAN_OPTIONS");
    qputenv("ASAN_OPTIONS", asan + ":disable_coredump=0");
    qputenv("TSAN_OPTIONS", tsan + ":disable_coredump=0");
    THelperPool::Instance().Clear();

    const TIsolatedAnalysis crashed = AnalyseInHelper(Page(kPage, {Rule(qtRegEx, QStringLiteral("#fault:crash"))}));

    qputenv("ASAN_OPTIONS", asan);
    qputenv("TSAN_OPTIONS", tsan);
    ::setrlimit(RLIMIT_CORE, &saved);
    QDir::setCurrent(previousDir);
    EXPECT_EQ(crashed.Failure, hfCrashed);
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

// The data limit is the kernel's: a rule that takes memory without end fails
// at it, whatever the resident memory a poll would see (1 GiB here, which a
// sanitizer's shadow memory reaches well before the helper's own 1 GiB). The
// XQuery worker gets the same bound as a limit of its own: its rule fails with
// the reason and the helper goes on.
TEST(SandboxAnalysis, MemoryEndsAtTheDataLimitBetweenPolls)
{
    THelperLimits limits;
    limits.DataBytes = qint64(128) << 20;
    const TScopedLimits scoped(limits);
    TAnalysisRequest allocating =
        Page(kPage, {Rule(qtXPath, QStringLiteral("//h1")), Rule(qtRegEx, QStringLiteral("#fault:allocate"))});
    allocating.RuleBudgetMs = 60000;
    const TIsolatedAnalysis helper = AnalyseInHelper(allocating);
    EXPECT_EQ(helper.Failure, hfOutOfMemory);
    EXPECT_EQ(helper.FailureText, QStringLiteral("the analysis helper ran out of its 128 MB of memory"));
    EXPECT_EQ(helper.Outcomes.size(), 1u);

    TAnalysisRequest growing = Page(kPage, {Rule(qtXPath, QStringLiteral("//h1")),
                                            Rule(qtXQuery, QStringLiteral("count(reverse((1 to 30000000) ! string(.)))"))});
    growing.RuleBudgetMs = 60000;
    const TIsolatedAnalysis worker = AnalyseInHelper(growing);
    ASSERT_EQ(worker.Outcomes.size(), 2u) << worker.FailureText.toStdString();
    EXPECT_FALSE(worker.Outcomes[1].Applied);
    EXPECT_EQ(worker.Outcomes[1].Failure, QStringLiteral("the rule was stopped for using more than about 1 GB of memory"));
    EXPECT_EQ(AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))})).Failure, hfNone);
}

// A page's values are bounded in the helper: the rule that takes them past the
// bound fails with the reason, the helper lives on, the program holds no more.
TEST(SandboxAnalysis, ThePagesValuesAreBounded)
{
    const qint64 pageChars = 11 << 20;  // each rule's one value: 22 MB as it travels
    const QByteArray body = "<p>" + QByteArray(pageChars - 7, 'v') + "</p>";
    const TScrapRule whole = Rule(qtRegEx, QStringLiteral("(?s)^.+$"));
    TAnalysisRequest request = Page(body, {whole, whole, whole, whole});
    request.ChkUnique = false;
    request.RuleBudgetMs = 60000;  // what is measured here is bytes, not time
    const TIsolatedAnalysis analysis = AnalyseInHelper(request);
    EXPECT_EQ(analysis.Failure, hfNone) << analysis.FailureText.toStdString();
    ASSERT_EQ(analysis.Outcomes.size(), 3u);
    for (int i : {0, 1})
        EXPECT_EQ(analysis.Outcomes[i].Values.value(0).size(), pageChars) << i;
    EXPECT_FALSE(analysis.Outcomes[2].Applied);
    EXPECT_TRUE(analysis.Outcomes[2].Values.isEmpty());
    EXPECT_EQ(analysis.Outcomes[2].Failure, QStringLiteral("the values of the page take more than 64 MB"));
    EXPECT_EQ(AnalyseInHelper(Page(kPage, {Rule(qtXPath, QStringLiteral("//h1"))})).Failure, hfNone);
}

namespace {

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
    const TScopedLimits scope(limits);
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
        const TScopedLimits scope(limits);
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
