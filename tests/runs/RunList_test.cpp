// The list of a folder's run files: newest first, each with its summary, a
// file that is not a readable run listed with its reason and left untouched.

#include "runs/RunList.h"

#include "RunFileWriter.h"
#include "TestFolder.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Builds the plan of a four-page run for WriteRunFile: values A and D on pages 1 and 4, a 404 on
// page 2, none on page 3; the counts expected below give a finished plan three ok pages and the
// others two.
TRunPlan Plan(qint64 aStart, TPlanEnd aEnd, const QString& aSet)
{
    TRunPlan plan;
    plan.RuleSet = aSet;
    plan.Rules = {QStringLiteral("Title")};
    plan.StartTime = aStart;
    plan.End = aEnd;
    plan.Pages = {{"http://a.test/1", 0, {{"A"}}},
                  {"http://a.test/2", 404, {}},
                  {"http://a.test/3", 0, {}},
                  {"http://a.test/4", 0, {{"D"}}, aEnd == TPlanEnd::Finished}};
    return plan;
}

TEST(RunList, RunsAreListedNewestFirstWithTheirSummary)
{
    TTestFolder folder;
    // Names that sort against the start times: the order comes from the runs.
    WriteRunFile(folder.FilePath("run-c.sqlite"), Plan(1'797'000'000'000, TPlanEnd::Finished, "Old"));
    WriteRunFile(folder.FilePath("run-b.sqlite"), Plan(1'797'000'200'000, TPlanEnd::Cancelled, "Newest"));
    WriteRunFile(folder.FilePath("run-a.sqlite"), Plan(1'797'000'100'000, TPlanEnd::Interrupted, "Middle"));
    // A file without the .sqlite suffix is not listed, so three entries remain.
    folder.Write("notes.txt", "not a run file and not listed");

    // Newest first: b (start 200000 after the base), then a (100000), then c.
    const std::vector<TRunListEntry> runs = ListRunFiles(folder.Path());
    ASSERT_EQ(runs.size(), 3u);
    const struct {
        const char* File;
        const char* Set;
        TRunEnd End;
        int Ok, Failed;
        const char* EndText;
    } expected[] = {
        {"run-b.sqlite", "Newest", TRunEnd::reCancelled, 2, 1, "отменена"},
        {"run-a.sqlite", "Middle", TRunEnd::reInterrupted, 2, 1, "прервана"},
        {"run-c.sqlite", "Old", TRunEnd::reFinished, 3, 1, "завершена"},
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(expected[i].File);
        const TRunListEntry& run = runs[i];
        EXPECT_TRUE(run.Readable()) << run.Problem.toStdString();
        EXPECT_EQ(QFileInfo(run.FileName).fileName(), QString::fromLatin1(expected[i].File));
        EXPECT_EQ(run.RuleSetName, QString::fromLatin1(expected[i].Set));
        EXPECT_EQ(run.End, expected[i].End);
        // Every plan has four pages; ok and failed add up to four only for the finished run.
        EXPECT_EQ(run.URLCount, 4);
        EXPECT_EQ(run.OkCount, expected[i].Ok);
        EXPECT_EQ(run.FailedCount, expected[i].Failed);
        EXPECT_EQ(RunEndText(run), QString::fromUtf8(expected[i].EndText));
        EXPECT_FALSE(run.InUse);
        // Size may be larger than the main file alone but never smaller.
        EXPECT_GE(run.Size, QFileInfo(run.FileName).size());
        EXPECT_GT(run.Size, 0);
    }
    // The last entry is run-c, the oldest, with its start time read back unchanged.
    EXPECT_EQ(runs[2].StartedAt, 1'797'000'000'000);
}

TEST(RunList, FilesThatAreNotRunsAreListedWithTheirReasonAndLeftAsTheyAre)
{
    TTestFolder folder;
    WriteRunFile(folder.FilePath("good.sqlite"), Plan(1'797'000'000'000, TPlanEnd::Finished, "Shop"));
    const QString text = folder.Write("text.sqlite", "just some text, not a database");
    const QString empty = folder.Write("empty.sqlite", QByteArray());
    // Half of a valid run file makes a damaged database.
    QByteArray cut = TTestFolder::Read(folder.FilePath("good.sqlite"));
    cut.truncate(cut.size() / 2);
    const QString cutOff = folder.Write("cut.sqlite", cut);

    const std::vector<TRunListEntry> runs = ListRunFiles(folder.Path());
    // All four .sqlite files are listed, the unreadable ones too.
    ASSERT_EQ(runs.size(), 4u);
    int unreadable = 0;
    for (const TRunListEntry& run : runs) {
        if (run.FileName.endsWith(QStringLiteral("good.sqlite"))) {
            EXPECT_TRUE(run.Readable());
            continue;
        }
        ++unreadable;
        EXPECT_FALSE(run.Readable()) << run.FileName.toStdString();
        EXPECT_FALSE(run.Problem.isEmpty());
        // An unreadable entry has no end state to describe.
        EXPECT_TRUE(RunEndText(run).isEmpty());
    }
    EXPECT_EQ(unreadable, 3);
    // Listing must not change any bad file: text and empty files keep their bytes, and no -wal is
    // created beside the cut one.
    EXPECT_EQ(TTestFolder::Read(text), QByteArray("just some text, not a database"));
    EXPECT_EQ(QFileInfo(empty).size(), 0);
    EXPECT_EQ(TTestFolder::Read(cutOff), cut);
    EXPECT_FALSE(QFileInfo::exists(cutOff + QStringLiteral("-wal")));
}

TEST(RunList, ARunBeingWrittenIsInProgress)
{
    TTestFolder folder;
    // The journal's message callback does nothing here.
    TRunJournal journal(folder.Path(), [](const QString&, bool) {});
    journal.SetNextFile(folder.FilePath("live.sqlite"));
    TURLTaskInfoList urls;
    urls.Add(std::make_unique<TURLTaskInfo>(QStringLiteral("http://a.test/1"), 1));
    TScrapRuleSet rules;
    TRunStartInfo start;
    start.URLs = &urls;
    start.Nums = {1};
    start.Rules = &rules;
    start.StartTime = 1'797'000'000'000;
    // After RunStarted the file exists and holds one URL, while the journal still writes it.
    journal.RunStarted(start);

    const TRunListEntry live = ReadRunSummary(folder.FilePath("live.sqlite"));
    EXPECT_TRUE(live.Readable()) << live.Problem.toStdString();
    EXPECT_EQ(live.URLCount, 1);
    EXPECT_TRUE(live.InUse);
    // A started but not ended run gets the in-progress end text.
    EXPECT_EQ(RunEndText(live), QStringLiteral("идёт"));
    journal.RunEnded(false, 1'797'000'001'000);
    journal.Close();
    // After RunEnded and Close the file no longer reads as in use.
    EXPECT_FALSE(ReadRunSummary(folder.FilePath("live.sqlite")).InUse);
}

}  // namespace
