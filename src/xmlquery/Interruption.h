#pragma once
// The bounds a caller sets for the evaluations of its thread (a budget of
// processor time and a callback that says "stop"), and the means the query
// languages use to honour them: a helper thread that stops an evaluation
// running inside a library (libxml2's XPath), and a cheap check for loops of
// our own. Internal to the query library; the C interface sets them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <sys/types.h>

#include "xmlquery/ProcessUsage.h"
#include "xmlquery/p1xmlquery.h"

namespace xq {

struct InterruptSource {
    int32_t budgetMs = 0;                      // processor time; 0: none
    int32_t (*interrupted)(void*) = nullptr;  // called from another thread too
    void* context = nullptr;
};

// A budget counts processor time, so a thread that waits for a core is not
// charged for the wait; the clock may run this many times the budget before
// the evaluation is stopped all the same (a thread that is starved or stuck).
inline constexpr int kWallCeilingFactor = P1XQ_WALL_CEILING_FACTOR;

void SetThreadInterrupt(const InterruptSource& source);

// Told, on the thread whose evaluation started it, of every worker process the
// query languages start (the script engine's), so that a caller that bounds
// this process can bound that one too.
struct WorkerObserver {
    void (*started)(int32_t pid, void* context) = nullptr;
    void* context = nullptr;
};
void SetThreadWorkerObserver(const WorkerObserver& observer);
void ReportWorkerStarted(pid_t pid);

// The bounds of one evaluation that starts when the check is made: the
// processor time of the thread that made it, plus that of any process working
// for it (the script engine), against the budget.
class InterruptCheck {
public:
    InterruptCheck();  // from the thread's bounds
    explicit InterruptCheck(const InterruptSource& source);
    bool Active() const { return source_.budgetMs > 0 || source_.interrupted; }
    // pending: processor time a process working for this evaluation has used
    // in a call still running (not yet counted with CountWorkerTime).
    bool Due(std::chrono::nanoseconds pending = std::chrono::nanoseconds(0)) const;
    std::chrono::steady_clock::time_point WallCeiling() const { return wallCeiling_; }
    // Processor time spent so far: the thread's and its workers'.
    std::chrono::nanoseconds Spent() const;
    void CountWorkerTime(std::chrono::nanoseconds time) { workerTime_ += time; }

private:
    InterruptSource source_;
    clockid_t threadClock_;
    std::chrono::nanoseconds threadStart_;
    std::chrono::nanoseconds workerTime_{0};
    std::chrono::steady_clock::time_point wallCeiling_;
};

// The check of the evaluation running on this thread, started by
// BeginEvaluation and made inactive again by EndEvaluation (the C interface
// does both around every call), so that no later call meets a spent budget.
void BeginEvaluation();
void EndEvaluation();
const InterruptCheck& CurrentEvaluation();
// Charges the evaluation running on this thread with a worker's processor time.
void CountWorkerTime(std::chrono::nanoseconds time);

// Thrown by loops of our own when their evaluation is due to stop.
struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("the evaluation was interrupted") {}
};

// Checks every so many calls, so that tight loops pay almost nothing.
class LoopGuard {
public:
    explicit LoopGuard(const InterruptCheck& check) : check_(check) {}
    void Tick()
    {
        if (check_.Active() && ++count_ % 1024 == 0 && check_.Due()) throw Interrupted();
    }

private:
    const InterruptCheck& check_;
    unsigned count_ = 0;
};

// While it lives, a helper thread of the calling thread runs stop once the
// check is due (at most 10 ms late). No thread is used for an inactive check.
class EvaluationWatch {
public:
    EvaluationWatch(const InterruptCheck& check, std::function<void()> stop);
    ~EvaluationWatch();  // waits for a stop that is running
    EvaluationWatch(const EvaluationWatch&) = delete;
    EvaluationWatch& operator=(const EvaluationWatch&) = delete;
    bool Fired() const;

private:
    bool armed_ = false;
};

}  // namespace xq
