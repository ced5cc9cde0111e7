#pragma once
// What a run tells whoever keeps its record on disk (the run journal): its
// start with everything needed to run it again, every task whose results
// landed, its log lines and its end. Every call comes on the main thread, in
// the order of the run; a recorder never stops or changes the run.

#include "core/Clock.h"
#include "core/RunModel.h"
#include "core/ScrapRules.h"
#include "engine/RunSettings.h"

#include <QString>
#include <vector>

// Which URLs the run command checks; rmResume continues an interrupted run;
// rmReapply analyses the stored pages of an earlier run again.
enum class TRunMode { rmAllURLs, rmSelectedURLs, rmErrorURLs, rmResume, rmReapply };

struct TRunStartInfo {
    TRunMode Mode = TRunMode::rmAllURLs;
    const TURLTaskInfoList* URLs = nullptr;  // the whole list; entries outside Nums may keep results
    std::vector<int> Nums;                   // the numbers fetched by this run, in list order
    const TScrapRuleSet* Rules = nullptr;    // the set every task got a copy of
    TRunSettings Settings;
    TDateTime StartTime = 0;
    QString SourceRun;  // rmReapply: the run file whose pages are analysed again
};

class IRunRecorder {
public:
    virtual ~IRunRecorder() = default;
    virtual void RunStarted(const TRunStartInfo& aStart) = 0;
    // The results of aEntry (now installed in the list) are final for this run.
    virtual void TaskFinished(const TURLTaskInfo& aEntry, TDateTime aTime) = 0;
    virtual void LogLine(const QString& aText, TDateTime aTime) = 0;
    virtual void RunEnded(bool bCancelled, TDateTime aTime) = 0;
};
