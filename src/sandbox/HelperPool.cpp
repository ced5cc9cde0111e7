/*
 * Keeps one process-wide set of idle analysis helpers behind a mutex. Acquire hands out the most
 * recently released idle helper, or starts a new one with the current program and data limit;
 * Release keeps a helper only while fewer than the idle limit are idle. Changing the program or
 * the data limit, lowering the idle limit, Clear and the destructor all move helpers out under the
 * lock and end them in EndIdle only after it is released, so no wait for a process holds the
 * mutex.
 */
#include "sandbox/HelperPool.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/socket.h>

THelperPool& THelperPool::Instance()
{
    // Built on the first call; its destructor at exit runs Clear, so idle helpers are ended then
    // too.
    static THelperPool pool;
    return pool;
}

THelperPool::~THelperPool()
{
    Clear();
}

namespace {

QString DefaultProgram()
{
    // Beside the running executable, whoever started it from wherever.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self).absolutePath() + QStringLiteral("/tollmarsh-analyser");
}

}  // namespace

void THelperPool::SetProgram(const QString& aProgram)
{
    std::vector<std::unique_ptr<TAnalysisHelper>> previous;
    {
        std::lock_guard lock(FMutex);
        FProgram = aProgram;
        previous.swap(FIdle);  // helpers of another program
    }
    EndIdle(previous);
}

QString THelperPool::Program() const
{
    std::lock_guard lock(FMutex);
    return FProgram.isEmpty() ? DefaultProgram() : FProgram;
}

void THelperPool::SetLimits(const THelperLimits& aLimits)
{
    std::vector<std::unique_ptr<TAnalysisHelper>> previous;
    {
        std::lock_guard lock(FMutex);
        // Only the data limit is fixed into a running helper; memory, grace and start timeout are
        // read through Limits() for each page, so idle helpers keep serving.
        if (aLimits.DataBytes != FLimits.DataBytes)
            previous.swap(FIdle);  // a helper's data limit is set when it starts
        FLimits = aLimits;
    }
    EndIdle(previous);
}

THelperLimits THelperPool::Limits() const
{
    std::lock_guard lock(FMutex);
    return FLimits;
}

void THelperPool::SetIdleLimit(int aCount)
{
    std::vector<std::unique_ptr<TAnalysisHelper>> surplus;
    {
        std::lock_guard lock(FMutex);
        // A negative count becomes zero: SetIdleLimit(-1) ends every idle helper, and Release
        // keeps none afterwards.
        FIdleLimit = std::max(aCount, 0);
        while (int(FIdle.size()) > FIdleLimit) {
            surplus.push_back(std::move(FIdle.back()));
            FIdle.pop_back();
        }
    }
    EndIdle(surplus);  // outside the lock: each end waits for a process
}

std::unique_ptr<TAnalysisHelper> THelperPool::Acquire(QString& aError)
{
    QString program;
    qint64 dataBytes = 0;
    {
        std::lock_guard lock(FMutex);
        if (!FIdle.empty()) {
            auto helper = std::move(FIdle.back());
            FIdle.pop_back();
            return helper;
        }
        program = FProgram;
        dataBytes = FLimits.DataBytes;
        // Counts start attempts, including any where Start fails.
        ++FStarted;
    }
    // The default path is worked out here, after the lock is released.
    if (program.isEmpty())
        program = DefaultProgram();
    return TAnalysisHelper::Start(program, dataBytes, aError);
}

void THelperPool::Release(std::unique_ptr<TAnalysisHelper> aHelper)
{
    if (!aHelper)
        return;
    std::lock_guard lock(FMutex);
    // With the default limit of 11 and 11 helpers already idle, a twelfth is not kept and ends.
    if (int(FIdle.size()) < FIdleLimit)
        FIdle.push_back(std::move(aHelper));
    // else it ends when aHelper goes, after the lock
}

void THelperPool::Clear()
{
    std::vector<std::unique_ptr<TAnalysisHelper>> idle;
    {
        std::lock_guard lock(FMutex);
        idle.swap(FIdle);
    }
    EndIdle(idle);
}

void THelperPool::EndIdle(std::vector<std::unique_ptr<TAnalysisHelper>>& aHelpers)
{
    // An idle helper ends on its own at once (all are asked before any is
    // waited for); it is killed only if it does not.
    for (const auto& helper : aHelpers)
        ::shutdown(helper->Connection().Fd(), SHUT_WR);
    // After the shutdown, the helper's blocking read sees end of input, so ServePages returns 0
    // and the helper exits by itself; End gets kIdleEndWaitMs for each helper.
    for (const auto& helper : aHelpers)
        helper->End(kIdleEndWaitMs);
    aHelpers.clear();
}

int THelperPool::IdleCount() const
{
    std::lock_guard lock(FMutex);
    return int(FIdle.size());
}

int THelperPool::StartedCount() const
{
    std::lock_guard lock(FMutex);
    return FStarted;
}

std::vector<pid_t> THelperPool::IdlePids() const
{
    std::lock_guard lock(FMutex);
    std::vector<pid_t> pids;
    for (const auto& helper : FIdle)
        pids.push_back(helper->Pid());
    return pids;
}

std::chrono::nanoseconds THelperPool::IdleProcessorTime()
{
    std::lock_guard lock(FMutex);
    std::chrono::nanoseconds total{0};
    for (const auto& helper : FIdle)
        total += helper->ProcessorTime();
    return total;
}
