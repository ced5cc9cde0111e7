#pragma once
// The run files of a folder as a list, newest first: what each run was and how
// it ended, read from its summary alone (counts by SQL, not the run itself),
// so that a folder of many large runs lists at once. A file that is not a
// readable run is listed with the reason and never touched.

#include "core/Clock.h"
#include "runs/StoredRun.h"

#include <QString>
#include <vector>

struct TRunListEntry {
    QString FileName;   // the path
    qint64 Size = 0;    // bytes on the disk, its write-ahead log included
    QString Problem;    // empty for a readable run; otherwise why it is not one (translated)
    TDateTime StartedAt = 0;
    QString RuleSetName;
    int URLCount = 0;
    int OkCount = 0;
    int FailedCount = 0;
    TRunEnd End = TRunEnd::reInterrupted;
    bool InUse = false;  // a running program writes it now

    bool Readable() const { return Problem.isEmpty(); }
};

// One run file's entry.
TRunListEntry ReadRunSummary(const QString& aFileName);

// Every "*.sqlite" file of the folder: readable runs by their start, newest
// first; unreadable files by their modification time among them.
std::vector<TRunListEntry> ListRunFiles(const QString& aFolder);

// "finished", "cancelled", "interrupted", "in progress" (translated).
QString RunEndText(const TRunListEntry& aEntry);
