// Files that are not readable runs are refused with a reason naming the fault
// and left byte for byte as they were; a run file whose write-ahead log was cut
// off (a power cut) opens as its last complete commit.

#include "RunFileFixture.h"
#include "runs/RunFileCheck.h"
#include "runs/RunFileFormat.h"
#include "runs/SqliteDb.h"

#include <QDirIterator>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A run of 30 URLs with values: a file of several pages. Ended, it is folded
// into one file; otherwise the journal is left open with everything in its log.
std::unique_ptr<TJournalledRun> WriteRun(const TTestFolder& aFolder, const char* aSub, bool bEnd)
{
    auto run = std::make_unique<TJournalledRun>(aFolder.FilePath(QString::fromLatin1(aSub)));
    run->AddURLs(30);
    std::vector<int> nums;
    for (int num = 1; num <= 30; ++num)
        nums.push_back(num);
    run->Start(nums);
    for (int num = 1; num <= 30; ++num)
        run->Finish(num, 20);
    if (bEnd) {
        run->Journal.RunEnded(false, 1);
        run->Journal.Close();
    }
    return run;
}

QString WriteGoodRun(const TTestFolder& aFolder, const char* aSub)
{
    return WriteRun(aFolder, aSub, true)->Journal.FileName();
}

QStringList FolderEntries(const QString& aFolder)
{
    return QDir(aFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The file is refused with aFragment in its reason and nothing beside it changes.
void ExpectRefused(const QString& aFile, const QString& aFragment)
{
    const QByteArray before = TTestFolder::Read(aFile);
    const QStringList entries = FolderEntries(QFileInfo(aFile).path());
    TStoredRun run;
    QString error;
    EXPECT_FALSE(ReadRunFile(aFile, run, error));
    EXPECT_TRUE(error.contains(aFragment)) << error.toStdString() << " / expected " << aFragment.toStdString();
    EXPECT_TRUE(RunFileRefusal(aFile, error).contains(QDir::toNativeSeparators(aFile)));
    TRunJournal journal(QFileInfo(aFile).path(), {});
    QString continueError;
    EXPECT_FALSE(journal.Continue(aFile, continueError));
    EXPECT_EQ(TTestFolder::Read(aFile), before);
    EXPECT_EQ(FolderEntries(QFileInfo(aFile).path()), entries);
}

void PutBigEndian32(QByteArray& aBytes, int aOffset, quint32 aValue)
{
    qToBigEndian(aValue, aBytes.data() + aOffset);
}

}  // namespace

TEST(RunFileDamage, ForeignEmptyNewerAndUnfinishedFilesAreRefusedAndKept)
{
    TTestFolder folder;
    const QByteArray good = TTestFolder::Read(WriteGoodRun(folder, "good"));
    QByteArray newer = good;
    PutBigEndian32(newer, 60, runfile::kFormatVersion + 1);
    QByteArray unmarked = good;
    PutBigEndian32(unmarked, 60, 0);

    const QString foreign = folder.FilePath("foreign.sqlite");
    {
        TSqliteDb db;
        ASSERT_TRUE(db.Open(foreign, true, true));
        ASSERT_TRUE(db.Exec("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('mine');"));
    }
    const QString noTables = folder.FilePath("marked.sqlite");
    {
        TSqliteDb db;
        ASSERT_TRUE(db.Open(noTables, true, true));
        ASSERT_TRUE(db.Exec("PRAGMA application_id=1416450670; PRAGMA user_version=1; CREATE TABLE x(y);"));
    }

    const struct {
        const char* Name;
        QByteArray Bytes;  // none: the file made above
        QString Path;
        QString Fragment;
    } cases[] = {
        {"text", "No.;URL\r\n1;http://a.test/\r\n", {}, QStringLiteral("не база данных SQLite")},
        {"empty", "", {}, QStringLiteral("файл пуст")},
        {"short", QByteArray("SQLite format 3", 16), {}, QStringLiteral("не база данных SQLite")},
        {"newer", newer, {}, QStringLiteral("более новой версией программы (формат %1, эта версия читает формат %2)")
                                 .arg(runfile::kFormatVersion + 1).arg(runfile::kFormatVersion)},
        {"unmarked", unmarked, {}, QStringLiteral("не дописан")},
        {"foreign", {}, foreign, QStringLiteral("другой программы")},
        {"no tables", {}, noTables, QStringLiteral("повреждён или не дописан")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = c.Path.isEmpty() ? folder.Write(QStringLiteral("%1.sqlite").arg(c.Name), c.Bytes) : c.Path;
        ExpectRefused(path, c.Fragment);
    }
}

TEST(RunFileDamage, AFileCutAtEveryPageBoundaryIsRefusedAsTruncated)
{
    TTestFolder folder;
    const QByteArray good = TTestFolder::Read(WriteGoodRun(folder, "good"));
    const int pageSize = qFromBigEndian<quint16>(good.constData() + 16);
    ASSERT_GE(good.size() / pageSize, 4);
    for (int pages = 1; pages < good.size() / pageSize; ++pages) {
        SCOPED_TRACE(pages);
        const QString path = folder.Write(QStringLiteral("cut-%1.sqlite").arg(pages), good.left(pages * pageSize));
        ExpectRefused(path, QStringLiteral("файл обрезан"));
    }
}

// A power cut in the middle of a run: the log ends at any byte. The run opens
// with the tasks of its complete commits, more of them the longer the log.
TEST(RunFileDamage, ALogCutAtEveryFrameOpensAsItsLastCompleteCommit)
{
    TTestFolder folder;
    const auto live = WriteRun(folder, "live", false);  // journal still open, no end
    const QString file = live->Journal.FileName();
    const QByteArray main = TTestFolder::Read(file);
    const QByteArray wal = TTestFolder::Read(file + "-wal");
    const int pageSize = qFromBigEndian<quint16>(main.constData() + 16);
    const int frame = 24 + pageSize;
    ASSERT_GT(wal.size(), 32 + 10 * frame);
    ASSERT_EQ((wal.size() - 32) % frame, 0);

    int last = -1;
    bool opened = false;
    for (qsizetype cut = 32; cut <= wal.size(); cut += frame / 2) {
        SCOPED_TRACE(cut);
        TTestFolder copy;
        const QString path = copy.Write("run.sqlite", main);
        copy.Write("run.sqlite-wal", wal.left(cut));
        TStoredRun run;
        QString error;
        if (!ReadRunFile(path, run, error)) {
            // Only before the start of the run was committed.
            EXPECT_FALSE(opened) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("не дописан"))) << error.toStdString();
            continue;
        }
        opened = true;
        EXPECT_EQ(run.URLs.Count(), 30);
        EXPECT_GE(run.FinishedCount(), last);
        last = run.FinishedCount();
        for (int i = 0; i < run.URLs.Count(); ++i) {
            if (run.URLs.At(i)->TaskResults) {
                EXPECT_EQ(run.URLs.At(i)->TaskResults->RulesResult.TotalCount, 21);  // whole tasks only
            }
        }
    }
    EXPECT_TRUE(opened);
    EXPECT_EQ(last, 30);
}
