/*
 * Lists a folder's run files by checking each file's header and running one summary query, never
 * loading a run. ReadRunSummary stops at the first problem it meets and leaves the later fields at
 * their defaults. ListRunFiles reads every matching file that way and sorts the entries, and
 * RunEndText labels an entry from its end state and in-use flag.
 */
#include "runs/RunList.h"

#include "core/Translate.h"
#include "runs/RunFileCheck.h"
#include "runs/RunFileFormat.h"
#include "runs/RunJournal.h"
#include "runs/SqliteDb.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>

namespace {

// Commits may still sit in the write-ahead log, so its size is added; a missing log adds nothing.
qint64 SizeOnDisk(const QString& aFileName)
{
    const QFileInfo wal(aFileName + QStringLiteral("-wal"));
    return QFileInfo(aFileName).size() + (wal.exists() ? wal.size() : 0);
}

QString Damaged(const TSqliteDb& aDb)
{
    return FormatText(Tr("файл повреждён или не дописан (%s)"), {aDb.ErrorText()});
}

// The run's row and its counts in one read transaction.
QString ReadSummary(TSqliteDb& aDb, TRunListEntry& aEntry)
{
    // One statement gives all the counts, so no task row is read into memory: outcome 1 counts as
    // done, and any other non-null outcome counts as failed.
    TSqliteStatement run = aDb.Prepare(
        "SELECT rule_set_name, started_at, end_state,"
        " (SELECT count(*) FROM urls),"
        " (SELECT count(*) FROM tasks WHERE outcome = 1),"
        " (SELECT count(*) FROM tasks WHERE outcome <> 1)"
        " FROM run WHERE id = 1");
    if (!run.IsValid())
        return Damaged(aDb);
    const int rc = run.Step();
    // No row with id 1 means the tables exist but the run's start was never committed.
    if (rc == SQLITE_DONE)
        return Tr("в файле нет проверки: он оборван до первой записи");
    if (rc != SQLITE_ROW)
        return Damaged(aDb);
    aEntry.RuleSetName = run.Text(0);
    aEntry.StartedAt = run.Int(1);
    const QString end = run.Text(2);
    // Any other end state, an empty one included, reads as interrupted.
    aEntry.End = end == QLatin1String(runfile::kFinished)    ? TRunEnd::reFinished
                 : end == QLatin1String(runfile::kCancelled) ? TRunEnd::reCancelled
                                                             : TRunEnd::reInterrupted;
    aEntry.URLCount = int(run.Int(3));
    aEntry.OkCount = int(run.Int(4));
    aEntry.FailedCount = int(run.Int(5));
    return QString();
}

}  // namespace

TRunListEntry ReadRunSummary(const QString& aFileName)
{
    TRunListEntry entry;
    entry.FileName = aFileName;
    entry.Size = SizeOnDisk(aFileName);
    entry.Problem = RunFileHeaderProblem(aFileName);
    if (!entry.Readable())
        return entry;
    TSqliteDb db;
    if (!db.Open(aFileName, false, false)) {
        entry.Problem = FormatText(Tr("файл не открывается (%s)"), {db.ErrorText()});
        return entry;
    }
    // A read transaction keeps the row and its counts consistent while a journal may be
    // committing. COMMIT runs even after a failed read, only to end the transaction.
    if (!db.Exec("BEGIN")) {
        entry.Problem = Damaged(db);
        return entry;
    }
    entry.Problem = ReadSummary(db, entry);
    db.Exec("COMMIT");
    // Only interrupted runs are checked for a live lock.
    entry.InUse = entry.End == TRunEnd::reInterrupted && RunFileInUse(aFileName);
    return entry;
}

std::vector<TRunListEntry> ListRunFiles(const QString& aFolder)
{
    const QDir dir(aFolder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*") + QString::fromLatin1(runfile::kExtension)}, QDir::Files);
    struct TKeyed {
        TDateTime Key;
        TRunListEntry Entry;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(size_t(files.size()));
    for (const QFileInfo& file : files) {
        TRunListEntry entry = ReadRunSummary(file.filePath());
        // Unreadable files have no start time, so their modification time in milliseconds orders
        // them among the runs.
        const TDateTime key = entry.Readable() ? entry.StartedAt : file.lastModified().toMSecsSinceEpoch();
        keyed.push_back({key, std::move(entry)});
    }
    // Ties on the key fall back to the file name, descending, so the result has one order whatever
    // order the folder listing returned.
    std::stable_sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) {
        if (a.Key != b.Key)
            return a.Key > b.Key;
        return a.Entry.FileName > b.Entry.FileName;
    });
    std::vector<TRunListEntry> list;
    list.reserve(keyed.size());
    for (TKeyed& item : keyed)
        list.push_back(std::move(item.Entry));
    return list;
}

QString RunEndText(const TRunListEntry& aEntry)
{
    if (!aEntry.Readable())
        return QString();
    switch (aEntry.End) {
    case TRunEnd::reFinished: return Tr("завершена");
    case TRunEnd::reCancelled: return Tr("отменена");
    case TRunEnd::reInterrupted: break;
    }
    return aEntry.InUse ? Tr("идёт") : Tr("прервана");
}
