// Pages kept in the run file: written with their task's row, read back byte
// for byte with the Content-Type that carries their charset, readable while
// the run goes on and after a kill; the failure reasons of the rows too; a
// run file of the first format still reads and continues.

#include "RunFileFixture.h"
#include "runs/RunFileFormat.h"
#include "runs/SqliteDb.h"
#include "runs/StoredPages.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One page case: Name labels the trace, Body must come back byte for byte and ContentType
// verbatim, the empty string standing for no header.
struct TPageCase {
    const char* Name;
    QByteArray Body;
    const char* ContentType;
};

// Bodies whose charset is named by the header, only by a meta element or nowhere, one with a NUL
// byte and an empty one; each case is journalled as the entry numbered by its position plus one.
const TPageCase kPages[] = {
    {"windows-1251 named by the header", QByteArray("<title>\xCF\xF0\xE8\xE2\xE5\xF2</title>"),
     "text/html; charset=windows-1251"},
    {"charset only in the header", QByteArray("<h1>\xD0\x9F\xD1\x80\xD0\xB8</h1>"), "text/html; charset=UTF-8"},
    {"charset only in a meta element",
     QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><p>\xF0\xD2\xC9</p>"),
     "text/html"},
    {"no Content-Type at all, with a NUL byte", QByteArray("<p>a\0b</p>", 10), ""},
    {"an empty page", QByteArray(), "text/html"},
};

// Writes a run of the cases (entries 1..n) plus a 404 as entry n+1; the
// journal stays open (no end) when bEnd is false.
std::unique_ptr<TJournalledRun> WritePages(const TTestFolder& aFolder, bool bEnd)
{
    auto run = std::make_unique<TJournalledRun>(aFolder.FilePath("runs"));
    // KeepPages makes the journal store each page, and it must read back as set.
    run->Settings.KeepPages = true;
    const int count = int(std::size(kPages));
    // One URL more than the cases, for the 404 entry.
    run->AddURLs(count + 1);
    std::vector<int> nums;
    for (int num = 1; num <= count + 1; ++num)
        nums.push_back(num);
    run->Start(nums);
    for (int i = 0; i < count; ++i)
        run->FinishWithPage(i + 1, kPages[i].Body, QString::fromLatin1(kPages[i].ContentType));
    GiveValues(*run->URLs.GetByNum(count + 1), trHTTPError, 404);
    // The failure reason is set by hand so it must read back as fkHttpStatus with text 404.
    run->URLs.GetByNum(count + 1)->TaskResults->FailureKind = fkHttpStatus;
    run->URLs.GetByNum(count + 1)->TaskResults->FailureText = QStringLiteral("404");
    run->Journal.TaskFinished(*run->URLs.GetByNum(count + 1), 2);
    // Without RunEnded the journal stays open, for the reads while running and after a kill.
    if (bEnd)
        run->Journal.RunEnded(false, 3);
    // Returned so that the caller keeps the run and its open journal alive.
    return run;
}

// Checks a file that WritePages wrote: current format, KeepPages on, a page for each case and none
// for the 404 entry, its failure reason, and each page read back through TStoredPages.
void ExpectPagesReadBack(const QString& aFile)
{
    TStoredRun stored;
    QString error;
    ASSERT_TRUE(ReadRunFile(aFile, stored, error)) << error.toStdString();
    const int count = int(std::size(kPages));
    EXPECT_EQ(stored.FormatVersion, runfile::kFormatVersion);
    EXPECT_TRUE(stored.Settings.KeepPages);
    // One kept page per case, none for the failed entry.
    EXPECT_EQ(stored.PageNums.size(), size_t(count));
    EXPECT_FALSE(stored.PageNums.contains(count + 1));
    const TURLTaskResults* failed = stored.URLs.GetByNum(count + 1)->TaskResults.get();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->FailureKind, fkHttpStatus);
    EXPECT_EQ(failed->FailureText, QStringLiteral("404"));

    TStoredPages pages;
    // The pages are read through their own reader, apart from ReadRunFile.
    ASSERT_TRUE(pages.Open(aFile, error)) << error.toStdString();
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(kPages[i].Name);
        TStoredPage page;
        ASSERT_TRUE(pages.Read(i + 1, page, error)) << error.toStdString();
        EXPECT_EQ(page.Body, kPages[i].Body);
        EXPECT_EQ(page.ContentType, QString::fromLatin1(kPages[i].ContentType));
    }
    TStoredPage none;
    // The 404 entry kept no page, so Read fails and names that reason.
    EXPECT_FALSE(pages.Read(count + 1, none, error));
    EXPECT_EQ(error, QStringLiteral("страница не сохранена"));
}

}  // namespace

TEST(StoredPages, PagesReadBackWithTheirContentTypeFinishedRunningOrKilled)
{
    TTestFolder folder;
    {
        SCOPED_TRACE("finished");
        auto run = WritePages(folder, true);
        // Closed first, so the file is read after a complete end.
        run->Journal.Close();
        ExpectPagesReadBack(run->Journal.FileName());
    }
    TTestFolder running;
    // Kept open with no end, for the two reads below.
    auto run = WritePages(running, false);
    {
        SCOPED_TRACE("while the run goes on");
        ExpectPagesReadBack(run->Journal.FileName());
    }
    {
        // The file and its log as a kill -9 leaves them: nothing folded, no end.
        SCOPED_TRACE("killed");
        const QString file = run->Journal.FileName();
        // The copies of the file and its -wal, made while the journal is open, are read in place
        // of the live file.
        ASSERT_TRUE(QFile::copy(file, folder.FilePath("killed.sqlite")));
        ASSERT_TRUE(QFile::copy(file + "-wal", folder.FilePath("killed.sqlite-wal")));
        ExpectPagesReadBack(folder.FilePath("killed.sqlite"));
    }
}

TEST(StoredPages, APageIsNeverReadBackDamagedOrLargerThanItsSize)
{
    TTestFolder folder;
    auto run = WritePages(folder, true);
    const QString file = run->Journal.FileName();
    run->Journal.Close();
    {
        TSqliteDb db;
        ASSERT_TRUE(db.Open(file, true, false));
        // Three damages: entry 1's recorded size no longer matches its body, entry 2's body is cut
        // to 8 bytes, entry 3 is given the codec name lz4.
        ASSERT_TRUE(db.Exec("UPDATE pages SET size = size + 1 WHERE num = 1;"
                            "UPDATE pages SET body = substr(body, 1, 8) WHERE num = 2;"
                            "UPDATE pages SET codec = 'lz4' WHERE num = 3;"));
    }
    TStoredPages pages;
    QString error;
    ASSERT_TRUE(pages.Open(file, error));
    // Each damaged page must be refused with the damaged-page message, never returned in part.
    for (int num : {1, 2, 3}) {
        TStoredPage page;
        EXPECT_FALSE(pages.Read(num, page, error)) << num;
        EXPECT_EQ(error, QStringLiteral("сохранённая страница повреждена"));
    }
    TStoredPage page;
    // Entry 4 was left untouched and still reads.
    EXPECT_TRUE(pages.Read(4, page, error)) << error.toStdString();
}

// A file as the first format wrote it: no pages table, no source, no reasons.
TEST(StoredPages, AFirstFormatFileStillReadsAndContinuesButKeepsNoPages)
{
    TTestFolder folder;
    const QString file = folder.FilePath("v1.sqlite");
    {
        TSqliteDb db;
        ASSERT_TRUE(db.Open(file, true, true));
        // Builds the tables of the first format by hand: no pages table and no failure columns in
        // tasks; entry 1 has a task row and entry 2 has none.
        ASSERT_TRUE(db.Exec("PRAGMA application_id=1416450670; PRAGMA user_version=1;"
                            "CREATE TABLE run(id INTEGER PRIMARY KEY CHECK (id = 1), program TEXT NOT NULL,"
                            " rule_set_name TEXT NOT NULL, mode TEXT NOT NULL, started_at INTEGER NOT NULL,"
                            " resumed INTEGER NOT NULL DEFAULT 0, ended_at INTEGER, end_state TEXT);"
                            "CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                            "CREATE TABLE rules(position INTEGER PRIMARY KEY, name TEXT NOT NULL, qtype INTEGER NOT NULL,"
                            " query TEXT NOT NULL, attr TEXT NOT NULL, etype INTEGER NOT NULL);"
                            "CREATE TABLE urls(num INTEGER PRIMARY KEY, url TEXT NOT NULL, checked INTEGER NOT NULL);"
                            "CREATE TABLE tasks(num INTEGER PRIMARY KEY, outcome INTEGER NOT NULL,"
                            " error_code INTEGER NOT NULL, error_text TEXT NOT NULL, value_count INTEGER NOT NULL,"
                            " finished_at INTEGER, carried INTEGER NOT NULL DEFAULT 0);"
                            "CREATE TABLE task_values(num INTEGER NOT NULL, rule_num INTEGER NOT NULL,"
                            " position INTEGER NOT NULL, value TEXT NOT NULL, PRIMARY KEY (num, rule_num, position))"
                            " WITHOUT ROWID;"
                            "CREATE TABLE log(id INTEGER PRIMARY KEY, at INTEGER NOT NULL, text TEXT NOT NULL);"
                            "INSERT INTO run VALUES (1, 'Tollmarsh 1.0', 'Shop', 'all', 5, 0, NULL, NULL);"
                            "INSERT INTO rules VALUES (1, 'Title', 2, 'title', '', 0);"
                            "INSERT INTO urls VALUES (1, 'http://site.test/1', 1), (2, 'http://site.test/2', 1);"
                            "INSERT INTO tasks VALUES (1, 1, 0, '200', 1, 6, 0);"
                            "INSERT INTO task_values VALUES (1, 1, 1, 'One');"));
    }
    TStoredRun stored;
    QString error;
    ASSERT_TRUE(ReadRunFile(file, stored, error)) << error.toStdString();
    // The file reads back as format 1, with no kept pages.
    EXPECT_EQ(stored.FormatVersion, 1);
    EXPECT_TRUE(stored.PageNums.empty());
    // Entry 2 has no task row, so it is what a resume would fetch.
    EXPECT_EQ(stored.UnfinishedNums(), std::vector<int>{2});

    TStoredPages pages;
    // The page reader refuses the whole first-format file, with a message naming the earlier
    // version.
    EXPECT_FALSE(pages.Open(file, error));
    EXPECT_EQ(error, QStringLiteral("файл записан прежней версией программы, которая не хранила загруженные страницы"));

    // Continued, it stays of its format: the row lands, a page is not kept.
    TJournalledRun resumed(folder.FilePath("runs"));
    resumed.AddURLs(2);
    // The resume writes into the format 1 file: entry 2's row is stored and its page is not kept.
    ASSERT_TRUE(resumed.Journal.Continue(file, error)) << error.toStdString();
    resumed.Start({2}, TRunMode::rmResume);
    resumed.FinishWithPage(2, "<title>Two</title>", "text/html");
    resumed.Journal.RunEnded(false, 9);
    resumed.Journal.Close();
    // Dropping the page is not a failure, so no warning is given.
    EXPECT_TRUE(resumed.Warnings.isEmpty()) << resumed.Warnings.join('\n').toStdString();
    TStoredRun again;
    ASSERT_TRUE(ReadRunFile(file, again, error)) << error.toStdString();
    EXPECT_EQ(again.FormatVersion, 1);
    // Entry 1 from the file as built plus entry 2 from the resume.
    EXPECT_EQ(again.FinishedCount(), 2);
    EXPECT_EQ(again.End, TRunEnd::reFinished);
}
