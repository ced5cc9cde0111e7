#pragma once
// One analysis helper process and the socket to it. The helper's standard
// output goes to the program's standard error, so it can never mix into a
// report the program writes; its other descriptors are closed. It runs in a
// process group of its own and sets its own limits (analyser/ProcessLimits.h).

#include "sandbox/FrameChannel.h"

#include <QString>
#include <chrono>
#include <ctime>
#include <memory>
#include <sys/types.h>
#include <vector>

class TAnalysisHelper {
public:
    // Null with aError set when the program cannot be started. aDataBytes: the
    // memory the helper may take beyond what it starts with (0: no limit).
    static std::unique_ptr<TAnalysisHelper> Start(const QString& aProgram, qint64 aDataBytes, QString& aError);
    ~TAnalysisHelper();  // kills the helper if it still runs, and reaps it
    TAnalysisHelper(const TAnalysisHelper&) = delete;
    TAnalysisHelper& operator=(const TAnalysisHelper&) = delete;

    TFrameConnection& Connection() { return FConnection; }
    pid_t Pid() const { return FPid; }
    bool Ready() const { return FReady; }
    void SetReady() { FReady = true; }

    // A process the helper started for its work (the XQuery engine's worker,
    // which it reports): its memory and processor time count as the helper's.
    void AddWorker(pid_t aPid);
    // Resident memory now, the helper's and its workers'; -1 when the system does not tell.
    qint64 ResidentBytes() const;
    // Processor time so far, the helper's and its workers' (a worker that ended
    // keeps the last time read).
    std::chrono::nanoseconds ProcessorTime();
    void Kill();  // the helper and its workers
    // Asks an idle helper to end (it reads the end of its input), waits up to
    // aWaitMs, then kills it.
    void End(int aWaitMs);
    // After its socket closed: waits briefly for the end and says how it ended
    // ("the analysis helper crashed with signal 11 (Segmentation fault)"), translated.
    QString EndDescription();
    // After EndDescription: the helper ended because an allocation failed at its data limit.
    bool EndedOutOfMemory() const;

private:
    TAnalysisHelper(pid_t aPid, int aFd);
    bool Reap(int aWaitMs);

    struct TWorker {
        pid_t Pid = 0;
        clockid_t Clock{};
        std::chrono::nanoseconds LastTime{0};
        bool Gone = false;
    };
    // A worker whose parent is no longer this helper has ended (its number may be reused).
    bool IsWorker(TWorker& aWorker) const;

    pid_t FPid;
    int FFd;
    TFrameConnection FConnection;
    clockid_t FClock{};
    bool FHasClock = false;
    std::chrono::nanoseconds FLastTime{0};
    std::vector<TWorker> FWorkers;
    std::chrono::nanoseconds FEndedWorkersTime{0};
    bool FReady = false;
    bool FReaped = false;
    int FStatus = 0;
};
