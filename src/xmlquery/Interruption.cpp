/*
 * Keeps each thread's bounds in thread-local state and turns them into checks. An InterruptCheck,
 * made when an evaluation begins, compares the thread's processor time plus counted worker time
 * with the budget, and the clock with a wall ceiling. SetThreadInterrupt has to come before
 * BeginEvaluation, since a check reads the bounds when it is made. For code running inside a
 * library, EvaluationWatch arms this thread's Watchdog, whose helper thread polls the check and
 * runs the stop callback once it is due.
 */
#include "xmlquery/Interruption.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace xq {
namespace {

thread_local InterruptSource gSource;
thread_local WorkerObserver gWorkerObserver;
// Starts inactive, so a thread that never began an evaluation sees no bounds.
thread_local InterruptCheck gCurrent{InterruptSource{}};

// One per thread that evaluates with bounds; sleeps while nothing is armed.
class Watchdog {
public:
    Watchdog() : thread_([this] { Run(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void Arm(const InterruptCheck& check, std::function<void()> stop)
    {
        {
            std::lock_guard lock(mutex_);
            check_ = check;
            stop_ = std::move(stop);
            armed_ = true;
            fired_ = false;
        }
        wake_.notify_one();
    }

    // Under the lock a stop cannot be running or start afterwards.
    bool Disarm()
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
        stop_ = nullptr;
        return fired_;
    }

    bool Fired()
    {
        std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    void Run()
    {
        constexpr auto kPoll = std::chrono::milliseconds(10);
        std::unique_lock lock(mutex_);
        while (!quit_) {
            if (!armed_) {
                wake_.wait(lock);
                continue;
            }
            if (check_.Due()) {
                fired_ = true;
                armed_ = false;
                // Runs with the lock held, which lets Disarm wait out a running stop; armed_ is
                // cleared first, so it runs once per arming.
                if (stop_) stop_();
                continue;
            }
            // A sleep outside the lock rather than a timed wait: the timed wait on
            // the steady clock is invisible to the thread checker, and a new
            // evaluation or the end is picked up within one poll anyway.
            const auto now = std::chrono::steady_clock::now();
            // Sleeps at most 10 ms, or less when the wall ceiling is nearer, and not at all once
            // it is past.
            const auto pause = std::min<std::chrono::steady_clock::duration>(
                kPoll, std::max(check_.WallCeiling() - now, std::chrono::steady_clock::duration::zero()));
            lock.unlock();
            std::this_thread::sleep_for(pause);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool armed_ = false;
    bool fired_ = false;
    InterruptCheck check_;
    std::function<void()> stop_;
    std::thread thread_;  // last: starts after the fields above exist
};

Watchdog& WatchdogForThread()
{
    // Created on a thread's first bounded evaluation and destroyed at the thread's exit, which
    // joins the helper thread.
    thread_local std::unique_ptr<Watchdog> watchdog = std::make_unique<Watchdog>();
    return *watchdog;
}

}  // namespace

void SetThreadInterrupt(const InterruptSource& source)
{
    gSource = source;
}

void SetThreadWorkerObserver(const WorkerObserver& observer)
{
    gWorkerObserver = observer;
}

void ReportWorkerStarted(pid_t pid)
{
    if (gWorkerObserver.started) gWorkerObserver.started(int32_t(pid), gWorkerObserver.context);
}

void BeginEvaluation()
{
    // The clocks of the budget start here, from the bounds set for the thread at this moment.
    gCurrent = InterruptCheck();
}

void EndEvaluation()
{
    gCurrent = InterruptCheck(InterruptSource{});
}

const InterruptCheck& CurrentEvaluation()
{
    return gCurrent;
}

void CountWorkerTime(std::chrono::nanoseconds time)
{
    gCurrent.CountWorkerTime(time);
}

InterruptCheck::InterruptCheck()
    : InterruptCheck(gSource)
{
}

// Thread time is sampled only with a budget; the wall ceiling is the budget times
// kWallCeilingFactor, so a 200 ms budget with factor k allows 200·k ms, and no budget never
// expires.
InterruptCheck::InterruptCheck(const InterruptSource& source)
    : source_(source)
    , threadClock_(ThisThreadProcessorClock())
    , threadStart_(source_.budgetMs > 0 ? ProcessorTime(threadClock_) : std::chrono::nanoseconds(0))
    , wallCeiling_(source_.budgetMs > 0 ? std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(source_.budgetMs) * kWallCeilingFactor
                                        : std::chrono::steady_clock::time_point::max())
{
}

std::chrono::nanoseconds InterruptCheck::Spent() const
{
    return ProcessorTime(threadClock_) - threadStart_ + workerTime_;
}

bool InterruptCheck::Due(std::chrono::nanoseconds pending) const
{
    // The callback is asked first and works without a budget; pending counts ahead, so 95 ms spent
    // plus 10 ms pending reach a 100 ms budget.
    if (source_.interrupted && source_.interrupted(source_.context)) return true;
    if (source_.budgetMs <= 0) return false;
    return Spent() + pending >= std::chrono::milliseconds(source_.budgetMs) ||
           std::chrono::steady_clock::now() >= wallCeiling_;
}

EvaluationWatch::EvaluationWatch(const InterruptCheck& check, std::function<void()> stop)
{
    // An inactive check never reaches WatchdogForThread, so no helper thread is created for it.
    if (!check.Active()) return;
    WatchdogForThread().Arm(check, std::move(stop));
    armed_ = true;
}

EvaluationWatch::~EvaluationWatch()
{
    if (armed_) WatchdogForThread().Disarm();
}

bool EvaluationWatch::Fired() const
{
    return armed_ && WatchdogForThread().Fired();
}

}  // namespace xq
