// Rules applied again to a run file's kept pages through the run controller:
// what stays of the earlier run, what is analysed again, cancelling, and the
// files that cannot be used.

#include "EventPump.h"
#include "RecordingDialogs.h"
#include "RunFileFixture.h"
#include "reapply/Reapply.h"
#include "runs/RunJournal.h"
#include "runs/RunRestore.h"

#include <gtest/gtest.h>

namespace {

// A view that keeps only what the tests read. Ended counts each switch to not running, so a run
// has ended once it reaches 1. Columns holds the last result captions, and Log holds the log
// lines.
class TQuietView : public IRunView {
public:
    bool Running = false;
    int Ended = 0;
    QStringList Columns, Log;
    TRunSettings Settings() const override { return {}; }
    void RunStateChanged(bool bRunning) override
    {
        Running = bRunning;
        Ended += bRunning ? 0 : 1;
    }
    void SetCancelEnabled(bool) override {}
    void SetExportEnabled(bool) override {}
    void RemoveResultColumns() override {}
    void SetResultColumns(const QStringList& aCaptions) override { Columns = aCaptions; }
    void ResultsChanged(int) override {}
    void RemoveURLsWithoutResults() override {}
    void AddToLog(const QString& aText, TDateTime) override { Log << aText; }
};

// One rule set with one rule that takes the text of each h1 element. It is rule number 1, the
// number Values reads.
std::unique_ptr<TScrapRuleSet> HeadingRule()
{
    auto rules = std::make_unique<TScrapRuleSet>();
    rules->Name = QStringLiteral("Headings");
    auto rule = std::make_unique<TScrapRule>();
    rule->Name = QStringLiteral("H");
    rule->QueryType = qtCssPath;
    rule->Query = QStringLiteral("h1");
    rule->ExtractType = etTextContent;
    rules->Add(std::move(rule));
    return rules;
}

// 1 and 4 kept, 2 OK without its page, 3 a 404 with its reason.
QString WriteSource(const TTestFolder& aFolder, int aExtraKept = 0)
{
    // Extra URLs, numbered from 5, each keep a page with one heading; the cancellation test adds
    // 20 of them.
    TJournalledRun run(aFolder.FilePath("runs"));
    run.Settings.KeepPages = true;
    run.Settings.UseProxies = false;
    run.Settings.HideURLsWithoutResults = false;
    run.AddURLs(4 + aExtraKept);
    std::vector<int> nums;
    for (int num = 1; num <= 4 + aExtraKept; ++num)
        nums.push_back(num);
    run.Start(nums);
    // The content type names windows-1251, so the heading bytes must be decoded by that charset
    // for the first expected value to match.
    run.FinishWithPage(1, "<h1>\xCF\xE5\xF0\xE2\xFB\xE9</h1><h1>Two</h1>", "text/html; charset=windows-1251");
    run.Finish(2);
    GiveValues(*run.URLs.GetByNum(3), trHTTPError, 404);
    run.URLs.GetByNum(3)->TaskResults->FailureKind = fkHttpStatus;
    run.URLs.GetByNum(3)->TaskResults->FailureText = QStringLiteral("404");
    run.Journal.TaskFinished(*run.URLs.GetByNum(3), 3);
    run.FinishWithPage(4, "<p>no heading</p>", "text/html");
    for (int num = 5; num <= 4 + aExtraKept; ++num)
        run.FinishWithPage(num, "<h1>more</h1>", "text/html");
    run.Journal.RunEnded(false, 9);
    const QString file = run.Journal.FileName();
    run.Journal.Close();
    return file;
}

// Returns rule 1's values for URL aNum, or an empty list when the URL has no results or no entry
// for that rule.
QStringList Values(const TURLTaskInfoList& aList, int aNum)
{
    const TURLTaskResults* results = aList.GetByNum(aNum)->TaskResults.get();
    const TSRStringList* list = results ? results->RulesResult.GetByRuleNum(1) : nullptr;
    return list ? list->Values() : QStringList();
}

struct ReapplyTest : ::testing::Test {
    TTestFolder folder;
    TURLTaskInfoList urls;
    TQuietView view;
    TRecordingDialogs dialogs;
    std::unique_ptr<TScrapRuleSet> rules = HeadingRule();
    // The controller reads the rules through a callback, so it uses the fixture's current set. The
    // constructor hands the controller the journal, which records the reapply run into its own run
    // file.
    TRunController controller{urls, [this] { return rules.get(); }, view, dialogs};
    QStringList journalLines;
    TRunJournal journal{folder.FilePath("runs"), [this](const QString& aText, bool) { journalLines << aText; }};
    ReapplyTest() { controller.SetRecorder(&journal); }
};

}  // namespace

// PrepareReapply loads the source's URLs into urls and plans to analyse only the URLs with kept
// pages, 1 and 4, counting URL 2 as OK without a page. After the run, URL 1 has both headings and
// URL 4 is OK with no values. URL 2 has no results at all, and URL 3 keeps its 404. Two headings
// give the two columns.
TEST_F(ReapplyTest, KeptPagesAreAnalysedAgainFailuresStayAndUnkeptPagesLoseTheirValues)
{
    const QString source = WriteSource(folder);
    TReapplyPlan plan;
    QString error;
    ASSERT_TRUE(PrepareReapply(source, urls, plan, error)) << error.toStdString();
    EXPECT_EQ(plan.Nums, (std::vector<int>{1, 4}));
    EXPECT_EQ(plan.OkWithoutPage, 1);
    EXPECT_FALSE(ReapplyNotice(plan).isEmpty());
    EXPECT_TRUE(RunFileKeepsPages(source));

    ASSERT_TRUE(StartReapply(controller, plan, *rules));
    ASSERT_TRUE(PumpUntil([&] { return view.Ended == 1; }));
    EXPECT_EQ(Values(urls, 1), (QStringList{"Первый", "Two"}));
    EXPECT_EQ(urls.GetByNum(4)->TaskResults->TaskResult, trOk);
    EXPECT_TRUE(Values(urls, 4).isEmpty());
    EXPECT_EQ(urls.GetByNum(2)->TaskResults, nullptr);
    EXPECT_EQ(urls.GetByNum(3)->TaskResults->ErrorText(), QStringLiteral("404"));
    EXPECT_EQ(urls.GetByNum(3)->TaskResults->FailureKind, fkHttpStatus);
    EXPECT_EQ(view.Columns, (QStringList{"H #1", "H #2"}));

    // The new run file records the mode, the source path and the rules, and it ends finished. It
    // counts 3 finished URLs and does not keep pages.
    TStoredRun again;
    ASSERT_TRUE(ReadRunFile(journal.FileName(), again, error)) << error.toStdString();
    EXPECT_EQ(again.Mode, QStringLiteral("reapply"));
    EXPECT_EQ(again.Source, source);
    EXPECT_EQ(again.Rules.GetJSONString(), rules->GetJSONString());
    EXPECT_EQ(again.End, TRunEnd::reFinished);
    EXPECT_EQ(again.FinishedCount(), 3);  // 1 and 4 analysed, 3 carried
    EXPECT_FALSE(again.Settings.KeepPages);
    EXPECT_TRUE(again.PageNums.empty());
}

TEST_F(ReapplyTest, CancellingStopsTheAnalysesAndEndsTheRunCancelled)
{
    // There are 24 URLs, 22 of them with kept pages. With one thread and an immediate Cancel,
    // fewer than all planned URLs get results, and the run file ends cancelled.
    const QString source = WriteSource(folder, 20);
    TReapplyPlan plan;
    QString error;
    ASSERT_TRUE(PrepareReapply(source, urls, plan, error)) << error.toStdString();
    plan.Settings.MaxThreads = 1;
    ASSERT_TRUE(StartReapply(controller, plan, *rules));
    controller.Cancel();
    ASSERT_TRUE(PumpUntil([&] { return view.Ended == 1; }));
    int analysed = 0;
    for (int num : plan.Nums)
        analysed += urls.GetByNum(num)->TaskResults ? 1 : 0;
    EXPECT_LT(analysed, int(plan.Nums.size()));
    TStoredRun again;
    ASSERT_TRUE(ReadRunFile(journal.FileName(), again, error)) << error.toStdString();
    EXPECT_EQ(again.End, TRunEnd::reCancelled);
}

TEST_F(ReapplyTest, FilesWithoutKeptPagesAreRefusedAndTheListStays)
{
    TJournalledRun unkept(folder.FilePath("unkept"));
    unkept.AddURLs(1);
    unkept.Start({1});
    unkept.Finish(1);
    unkept.Journal.RunEnded(false, 2);
    unkept.Journal.Close();
    const QString firstFormat = folder.FilePath("v1.sqlite");
    // The copy has user_version set to 1, so it reads as a run file of the first format.
    ASSERT_TRUE(QFile::copy(unkept.Journal.FileName(), firstFormat));
    {
        // The database closes at the end of this block, before the cases read the file.
        TSqliteDb db;
        ASSERT_TRUE(db.Open(firstFormat, true, false));
        ASSERT_TRUE(db.Exec("PRAGMA user_version=1"));
    }
    const struct {
        const char* Name;
        QString File;
        QString Reason;
    } cases[] = {
        {"kept nothing", unkept.Journal.FileName(), QStringLiteral("в файле нет сохранённых страниц")},
        {"first format", firstFormat, QStringLiteral("прежней версией программы, которая не хранила загруженные страницы")},
        {"not a run file", folder.Write("notes.sqlite", "notes"), QStringLiteral("не база данных SQLite")},
    };
    // One URL is listed before the cases, and each refused file must leave it as the only entry.
    urls.Add(std::make_unique<TURLTaskInfo>(QStringLiteral("http://keep.test/"), 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TReapplyPlan plan;
        QString error;
        EXPECT_FALSE(PrepareReapply(c.File, urls, plan, error));
        EXPECT_TRUE(error.contains(c.Reason)) << error.toStdString();
        EXPECT_FALSE(RunFileKeepsPages(c.File));
        ASSERT_EQ(urls.Count(), 1);
        EXPECT_EQ(urls.At(0)->URL, QStringLiteral("http://keep.test/"));
    }
}

// A re-application stopped by a kill has URLs left, but fetching them would
// not be a re-application: it is not offered for continuing.
TEST(ReapplyResume, AnInterruptedReapplicationIsNotContinuedByFetching)
{
    // A reapply run finishes URL 1 of 2 and is read back without an end, as if the program had
    // been killed. URL 2 is unfinished and the run is a reapplication, so CanResume refuses it.
    TTestFolder folder;
    TJournalledRun run(folder.FilePath("runs"));
    run.AddURLs(2);
    run.Start({1, 2}, TRunMode::rmReapply);
    run.Finish(1);
    TStoredRun stored;
    QString error;
    ASSERT_TRUE(ReadRunFile(run.Journal.FileName(), stored, error)) << error.toStdString();
    EXPECT_EQ(stored.UnfinishedNums(), std::vector<int>{2});
    EXPECT_TRUE(IsReapplication(stored));
    EXPECT_FALSE(CanResume(stored));
}
