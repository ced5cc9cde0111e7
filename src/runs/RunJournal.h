#pragma once
// The run journal: writes every run into its run file as it goes. The start
// writes the settings, the rule set and the URL list in one commit; every task
// whose results land is one commit of its own (with the log lines gathered
// since the previous one), so after a kill at most the tasks in flight have no
// row; the end marks the run finished or cancelled. Commits go to the
// write-ahead log without waiting for the disk (a power cut may lose the last
// commits, never the file), and the log is folded into the file at the end.
//
// While a file is being written, "<file>.lock" beside it says by whom (a lock
// left by a killed program counts as free).
//
// A failure (a full disk, an unwritable folder) is reported once per run and
// the journal stays silent until the next run: the run goes on in memory.

#include "engine/RunRecorder.h"
#include "runs/SqliteDb.h"

#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Whether another running program writes the run file now.
bool RunFileInUse(const QString& aFileName);

class TRunJournal : public IRunRecorder {
public:
    // aText is a warning (bWarning: a write failed) or a log line for the run.
    using TReport = std::function<void(const QString& aText, bool bWarning)>;

    // New runs get new files in aFolder (created when missing).
    TRunJournal(const QString& aFolder, TReport aReport);
    ~TRunJournal() override;

    // The next fresh run writes this file instead of a new name in the folder.
    void SetNextFile(const QString& aFileName) { FNextFile = aFileName; }
    // The next run continues this run file (a resumed run). False with the
    // reason when it cannot be written to; the file is then left as it is.
    bool Continue(const QString& aFileName, QString& aError);
    // The file of the current or the last run; empty before the first.
    QString FileName() const { return FFileName; }
    // The run restored at start-up counts as the last run (the next run's log
    // line says where its results stay).
    void RememberLastRun(const QString& aFileName, bool bHasResults);
    // Finishes the file of the last run (the window closes).
    void Close();

    void RunStarted(const TRunStartInfo& aStart) override;
    void TaskFinished(const TURLTaskInfo& aEntry, TDateTime aTime) override;
    void LogLine(const QString& aText, TDateTime aTime) override;
    void RunEnded(bool bCancelled, TDateTime aTime) override;

private:
    bool Create(const QString& aFileName, const TRunStartInfo& aStart);
    bool OpenForWriting(const QString& aFileName);
    bool PrepareStatements();
    bool TakeLock(const QString& aFileName);
    bool WriteStart(const TRunStartInfo& aStart);
    bool WriteTask(const TURLTaskInfo& aEntry, TDateTime aTime, bool bCarried);
    bool WritePage(int aNum, const TKeptPage& aPage);
    bool FlushLog();
    bool Commit();
    void Fail(const QString& aWhat);

    QString FFolder;
    TReport FReport;
    QString FNextFile;
    QString FContinueFile;
    QString FFileName;
    bool FRunning = false;
    bool FHadResults = false;  // the last run's file holds finished tasks
    std::unique_ptr<TSqliteDb> FDb;
    // Held while this journal writes the file, so that no other program
    // continues the same run at the same time.
    std::unique_ptr<QLockFile> FLock;
    TSqliteStatement FInsertTask, FInsertValue, FInsertLog, FInsertPage;
    bool FTaskReasons = false;  // the file's tasks table has the failure columns
    struct TPendingLine {
        QString Text;
        TDateTime Time;
    };
    std::vector<TPendingLine> FPendingLog;
};
