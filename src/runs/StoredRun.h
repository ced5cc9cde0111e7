#pragma once
// A run read back from its run file: what it ran (rule set, settings, URL
// list), what it got (the results of every finished task), its log lines and
// how it ended. A file that cannot be read as a run is refused with a reason
// and left as it is.

#include "core/Clock.h"
#include "core/RunModel.h"
#include "core/ScrapRules.h"
#include "engine/RunSettings.h"

#include <QString>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

class TSqliteDb;

enum class TRunEnd { reInterrupted, reFinished, reCancelled };

struct TStoredLogLine {
    TDateTime Time = 0;
    QString Text;
};

struct TStoredRun {
    QString FileName;
    QString Program;  // the program that started it, with its version
    QString Mode;     // all, selected, errors
    TDateTime StartedAt = 0;
    TDateTime EndedAt = 0;  // 0 while it has no end
    int Resumed = 0;        // how often it was continued
    TRunEnd End = TRunEnd::reInterrupted;
    TScrapRuleSet Rules;    // Name: the set's name
    TRunSettings Settings;
    TURLTaskInfoList URLs;  // numbered as at the start; finished ones carry their results
    std::unordered_set<int> Checked;  // the numbers the run fetches
    std::vector<TStoredLogLine> Log;
    int FormatVersion = 0;            // of the file (runfile::kFormatVersion and below)
    QString Source;                   // a re-application: the run file it analysed again
    std::unordered_set<int> PageNums; // the numbers whose page the file keeps

    int FinishedCount() const;
    // The numbers, in list order, that the run fetches and that have no results yet.
    std::vector<int> UnfinishedNums() const;
};

// Reads a run file. False with the reason (translated, without the file's
// name) when it is not a readable run file.
bool ReadRunFile(const QString& aFileName, TStoredRun& aRun, QString& aError);

// Empty when the file is a run file with its run in it; otherwise the reason
// (translated, without the file's name). Reads nothing but the run's row.
QString RunFileProblem(const QString& aFileName);

// Opens a run file for reading and calls aRead within one read transaction,
// so that it sees the file as of one commit even while a run writes it. False
// with the reason when the file cannot be opened or aRead fails (it sets aError).
bool ReadInOneCommit(const QString& aFileName, QString& aError,
                     const std::function<bool(TSqliteDb& aDb, QString& aError)>& aRead);

// The message of a refused run file, naming it.
QString RunFileRefusal(const QString& aFileName, const QString& aReason);

// Moves the stored URL list with its results into aList (emptied first); the
// run then holds no entries (ask UnfinishedNums and the like before).
void TakeStoredURLs(TStoredRun& aRun, TURLTaskInfoList& aList);
