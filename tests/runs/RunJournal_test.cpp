// The journal's file read back: what the run used, what it got, how it ended.

#include "RunFileFixture.h"
#include "runs/RunFolder.h"
#include "runs/RunRestore.h"

#include <gtest/gtest.h>

namespace {

// Looks up entry aNum's value list for rule aRuleNum and returns it, or an empty list if the
// entry, its results or that rule's list is absent, so a missing row fails the comparison instead
// of dereferencing null.
QStringList ValuesOf(const TStoredRun& aRun, int aNum, int aRuleNum)
{
    const TURLTaskInfo* entry = aRun.URLs.GetByNum(aNum);
    const TSRStringList* list = entry && entry->TaskResults ? entry->TaskResults->RulesResult.GetByRuleNum(aRuleNum)
                                                            : nullptr;
    return list ? list->Values() : QStringList();
}

}  // namespace

// Journals a complete run, closes it and reads the file back; the setting values expected below
// are those the fixture gives the run, while the rules and the user agent are compared with the
// run itself.
TEST(RunJournal, AFinishedRunReadsBackWithEverythingItUsedAndGot)
{
    TTestFolder folder;
    TJournalledRun run(folder.FilePath("runs"));
    run.AddURLs(3);
    run.Start({1, 2, 3});
    // Logged before any task ends, so it must come back as the first log entry.
    run.Journal.LogLine(QStringLiteral("URL 1: задача начата"), 5);
    run.Finish(1, 3);
    // Entry 2 is failed by hand with HTTP error 404 and journalled at time 7; its stored error
    // text must read "404".
    GiveValues(*run.URLs.GetByNum(2), trHTTPError, 404);
    run.Journal.TaskFinished(*run.URLs.GetByNum(2), 7);
    run.Finish(3, 0);
    // RunEnded with false is a normal end, read back as reFinished at time 9; the interrupted test
    // below passes true and gets reCancelled.
    run.Journal.RunEnded(false, 9);
    // The journal still takes lines between RunEnded and Close; this one must be stored second,
    // with time 10.
    run.Journal.LogLine(QStringLiteral("Проверка завершена за 1 сек."), 10);  // posted after the end
    // The name is taken before Close and used for every check after it.
    const QString file = run.Journal.FileName();
    run.Journal.Close();

    // Any write failure in the journal would show up here as a warning with its text.
    EXPECT_TRUE(run.Warnings.isEmpty()) << run.Warnings.join('\n').toStdString();
    EXPECT_EQ(QFileInfo(file).dir().dirName(), QStringLiteral("runs"));
    // The only file in the runs folder, so LatestRunFile must pick it.
    EXPECT_EQ(LatestRunFile(folder.FilePath("runs")), file);
    EXPECT_FALSE(QFileInfo::exists(file + "-wal"));  // folded into the file at the end

    TStoredRun stored;
    QString error;
    // Asserted so that no later check reads an empty TStoredRun.
    ASSERT_TRUE(ReadRunFile(file, stored, error)) << error.toStdString();
    EXPECT_EQ(stored.End, TRunEnd::reFinished);
    EXPECT_EQ(stored.EndedAt, 9);
    EXPECT_EQ(stored.Mode, QStringLiteral("all"));
    EXPECT_EQ(stored.Rules.GetJSONString(), run.Rules.GetJSONString());
    EXPECT_EQ(stored.Settings.MaxThreads, 3);
    EXPECT_EQ(stored.Settings.RequestDelay, 2500);
    EXPECT_EQ(stored.Settings.UserAgent, run.Settings.UserAgent);
    EXPECT_TRUE(stored.Settings.UseProxies);
    EXPECT_FALSE(stored.Settings.UniqueResults);
    EXPECT_TRUE(stored.Settings.HideURLsWithoutResults);
    EXPECT_TRUE(stored.Settings.Render);
    EXPECT_EQ(stored.Settings.RenderWaitMs, 1200);
    EXPECT_EQ(stored.Settings.RenderSelector, QStringLiteral("ul > li.item"));
    EXPECT_FALSE(stored.Settings.RenderImages);
    // Three entries were added; the third by position must keep its non-ASCII URL exactly.
    ASSERT_EQ(stored.URLs.Count(), 3);
    EXPECT_EQ(stored.URLs.At(2)->URL, QStringLiteral("http://site.test/страница/3"));
    EXPECT_EQ(ValuesOf(stored, 1, 1), (QStringList{"value 1.1", "value 1.2", "value 1.3"}));
    EXPECT_EQ(ValuesOf(stored, 1, 2), QStringList{"€ 1"});
    // TotalCount spans all rules of entry 1: three values under rule 1 plus one under rule 2 gives
    // 4.
    EXPECT_EQ(stored.URLs.GetByNum(1)->TaskResults->RulesResult.TotalCount, 4);
    EXPECT_EQ(stored.URLs.GetByNum(2)->TaskResults->ErrorText(), QStringLiteral("404"));
    EXPECT_EQ(stored.URLs.GetByNum(3)->TaskResults->TaskResult, trOk);
    // Every started number has a task row, so a resume would have nothing left to fetch.
    EXPECT_TRUE(stored.UnfinishedNums().empty());
    ASSERT_EQ(stored.Log.size(), 2u);
    EXPECT_EQ(stored.Log[0].Text, QStringLiteral("URL 1: задача начата"));
    EXPECT_EQ(stored.Log[1].Time, 10);

    // Restored, the cells are those the end of the run built.
    TURLTaskInfoList list;
    // RestoreStoredRun fills list from the stored rows and returns the captions: three columns for
    // the first rule, as many as entry 1's three values, and one for the second.
    const QStringList captions = RestoreStoredRun(stored, list);
    EXPECT_EQ(captions, (QStringList{"Title #1", "Title #2", "Title #3", "Price #1"}));
    // Entry 3 has no first-rule values, so its first three cells are empty and only the fourth
    // holds its second-rule value.
    EXPECT_EQ(list.GetByNum(3)->TaskResults->CellTextList, (QStringList{"", "", "", "€ 3"}));
}

// No end mark: the numbers without a row are what a resume fetches; a
// re-check of the errors carries the kept results into its own file.
TEST(RunJournal, AnInterruptedRunKnowsWhatIsLeftAndAnErrorRecheckHoldsTheWholeGrid)
{
    TTestFolder folder;
    TJournalledRun run(folder.FilePath("runs"));
    run.AddURLs(4);
    run.Start({1, 2, 3, 4});
    // Only entry 2 finishes normally and entry 4 with a send error; entries 1 and 3 get no task
    // row.
    run.Finish(2);
    GiveValues(*run.URLs.GetByNum(4), trSendError, 0);
    run.Journal.TaskFinished(*run.URLs.GetByNum(4), 3);
    const QString first = run.Journal.FileName();

    TStoredRun stored;
    QString error;
    // The journal is still open and unended here, so the reader must cope with a file being
    // written.
    ASSERT_TRUE(ReadRunFile(first, stored, error)) << error.toStdString();  // read while it is being written
    EXPECT_EQ(stored.End, TRunEnd::reInterrupted);
    // Entry 4 has a row despite its error, so only 1 and 3 count as unfinished.
    EXPECT_EQ(stored.UnfinishedNums(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(CanResume(stored));
    // Ended with true, which the first file must later read back as reCancelled.
    run.Journal.RunEnded(true, 4);

    // Entries 1 and 3 keep nothing, 2 keeps its values, 4 is fetched again.
    run.URLs.GetByNum(1)->FreeResults();
    run.URLs.GetByNum(3)->FreeResults();
    // A re-check of the errors fetches only entry 4 and must open a new file; the journal reports
    // in Lines where the earlier results were kept.
    run.Start({4}, TRunMode::rmErrorURLs);
    EXPECT_NE(run.Journal.FileName(), first);
    EXPECT_TRUE(run.Lines.join('\n').contains(QStringLiteral("Результаты прежней проверки сохранены в")));
    TStoredRun recheck;
    ASSERT_TRUE(ReadRunFile(run.Journal.FileName(), recheck, error)) << error.toStdString();
    EXPECT_EQ(recheck.Mode, QStringLiteral("errors"));
    // Entry 2's values from the first run are carried into the new file.
    EXPECT_EQ(ValuesOf(recheck, 2, 1), (QStringList{"value 2.1", "value 2.2"}));
    EXPECT_EQ(recheck.UnfinishedNums(), std::vector<int>{4});
    // The one finished row is entry 2's carried row; 1 and 3 were freed and 4 is not yet fetched.
    EXPECT_EQ(recheck.FinishedCount(), 1);

    // The first file is untouched by the second run.
    TStoredRun again;
    ASSERT_TRUE(ReadRunFile(first, again, error));
    // The first file keeps its cancelled end and its two rows, entries 2 and 4.
    EXPECT_EQ(again.End, TRunEnd::reCancelled);
    EXPECT_EQ(again.FinishedCount(), 2);
}

TEST(RunJournal, AContinuedRunAddsItsRowsToTheSameFile)
{
    TTestFolder folder;
    QString file;
    {
        // Destroyed at the end of the block without RunEnded, as a killed run would be; only entry
        // 1 has a row.
        TJournalledRun run(folder.FilePath("runs"));
        run.AddURLs(3);
        run.Start({1, 2, 3});
        run.Finish(1);
        file = run.Journal.FileName();
    }  // killed: no end mark
    TJournalledRun resumed(folder.FilePath("runs"));
    resumed.AddURLs(3);
    QString error;
    // Continue reopens the existing file before Start, so the resumed run writes its rows into it.
    ASSERT_TRUE(resumed.Journal.Continue(file, error)) << error.toStdString();
    resumed.Start({2, 3}, TRunMode::rmResume);
    resumed.Finish(2);
    resumed.Finish(3);
    resumed.Journal.RunEnded(false, 20);
    EXPECT_EQ(resumed.Journal.FileName(), file);
    // A single .sqlite file in the folder: the resume created no file of its own.
    EXPECT_EQ(QDir(folder.FilePath("runs")).entryList({"*.sqlite"}, QDir::Files).size(), 1);

    TStoredRun stored;
    ASSERT_TRUE(ReadRunFile(file, stored, error)) << error.toStdString();
    EXPECT_EQ(stored.End, TRunEnd::reFinished);
    // One continuation of the run, counted once.
    EXPECT_EQ(stored.Resumed, 1);
    // Entry 1 from the first run plus entries 2 and 3 from the resume.
    EXPECT_EQ(stored.FinishedCount(), 3);
    EXPECT_EQ(stored.Mode, QStringLiteral("all"));  // the run's own mode stays
}

// A folder that cannot be made: one warning, the run's later calls are silent.
TEST(RunJournal, AnUnwritableFolderGivesOneWarningAndTheRunGoesOn)
{
    TTestFolder folder;
    // A plain file stands where the parent of the runs folder should be, so that folder cannot be
    // created.
    const QString blocker = folder.Write("not-a-folder", "x");
    TJournalledRun run(blocker + "/runs");
    run.AddURLs(2);
    run.Start({1, 2});
    run.Finish(1);
    run.Journal.LogLine(QStringLiteral("line"), 1);
    run.Finish(2);
    run.Journal.RunEnded(false, 3);
    // Only the failed file creation warns; Finish, LogLine and RunEnded after it add nothing.
    ASSERT_EQ(run.Warnings.size(), 1);
    EXPECT_TRUE(run.Warnings[0].startsWith(QStringLiteral("Журнал проверки не записан в"))) << run.Warnings[0].toStdString();
    // The blocking file keeps its content.
    EXPECT_EQ(TTestFolder::Read(blocker), QByteArray("x"));

    // The next run tries again, and says so again.
    run.Start({1, 2});
    // Each Start tries to create the file again, so a second Start adds a second warning.
    EXPECT_EQ(run.Warnings.size(), 2);
}

TEST(RunJournal, AFileNamedForTheRunIsNeverWrittenOver)
{
    TTestFolder folder;
    // An existing file whose content is not a database.
    const QString taken = folder.Write("mine.sqlite", "precious");
    TJournalledRun run(folder.FilePath("runs"));
    run.AddURLs(1);
    // SetNextFile names the file the next Start is to use instead of a generated name.
    run.Journal.SetNextFile(taken);
    run.Start({1});
    run.Finish(1);
    // The taken name is refused with one warning and the file is left as it was.
    EXPECT_EQ(run.Warnings.size(), 1);
    EXPECT_EQ(TTestFolder::Read(taken), QByteArray("precious"));
}
