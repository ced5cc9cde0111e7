/*
 * Runs the XQuery engine's requests for one thread. A per-thread ScriptHost owns a worker process,
 * started on first use and again after one was stopped, and sends it page builds ('P'),
 * evaluations ('E') and checks ('C') through Call. Call waits on the worker while a predicate
 * applies the evaluation's bounds, the per-call processor-time limit, a clock ceiling and the
 * memory limit, and turns each way of stopping into a ScriptCall with its message. Page sends a
 * document once per pointer and generation and keeps the element order, so Element can map result
 * indices back to nodes. Process-wide atomics hold the settable limits and the counters.
 */
#include "xmlquery/xquery/ScriptHost.h"

#include "xmlquery/Interruption.h"
#include "xmlquery/xquery/DomStream.h"
#include "xmlquery/xquery/EngineCounters.h"
#include "xmlquery/xquery/EvaluationLimits.h"
#include "xmlquery/xquery/ScriptWorker.h"

#include <atomic>

namespace xq::xquery {

namespace {

std::atomic<long long> gLimitMs{kDefaultEvaluationLimit.count()};
std::atomic<std::size_t> gMemoryLimit{kDefaultScriptMemoryLimit};
std::atomic<int> gDocumentBuilds{0};
std::atomic<int> gLiveEngines{0};
std::atomic<int> gWorkerStarts{0};
std::atomic<long long> gWorkerNanoseconds{0};

// This rounds down to whole mebibytes: 1 << 30 gives "1024 MB".
std::string MegabytesText(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// Whole seconds are shown only when exact: 3000 gives "3 s", and 2500 gives "2500 ms".
std::string LimitText(std::chrono::milliseconds limit)
{
    return limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                     : std::to_string(limit.count()) + " ms";
}

// The engine refuses a string or array beyond its own size limits with these
// messages rather than growing without end.
bool IsAllocationRefusal(const std::string& message)
{
    for (const char* text : {"Invalid string length", "Invalid array length", "Invalid typed array length",
                             "Array buffer allocation failed"})
        if (message.find(text) != std::string::npos) return true;
    return false;
}

bool EndedOutOfMemory(const std::string& reason)
{
    return reason.find("out of memory") != std::string::npos || reason.find("Allocation failed") != std::string::npos;
}

}  // namespace

void SetEvaluationTimeLimit(std::chrono::milliseconds limit) { gLimitMs.store(limit.count()); }
std::chrono::milliseconds EvaluationTimeLimit() { return std::chrono::milliseconds(gLimitMs.load()); }
void SetScriptMemoryLimit(std::size_t bytes) { gMemoryLimit.store(bytes); }
std::size_t ScriptMemoryLimit() { return gMemoryLimit.load(); }
int PageBuildCount() { return gDocumentBuilds.load(); }
int LiveEngineCount() { return gLiveEngines.load(); }
int WorkerStartCount() { return gWorkerStarts.load(); }
std::chrono::nanoseconds WorkerProcessorTime() { return std::chrono::nanoseconds(gWorkerNanoseconds.load()); }

// Each thread has its own host, so worker_ and the page state are only touched by that thread.
ScriptHost& ScriptHost::ForThisThread()
{
    // Destroyed by the thread that created it, when that thread ends.
    thread_local std::unique_ptr<ScriptHost> host(new ScriptHost());
    return *host;
}

ScriptHost::ScriptHost() { gLiveEngines.fetch_add(1); }

ScriptHost::~ScriptHost()
{
    worker_.reset();
    gLiveEngines.fetch_sub(1);
}

ScriptCall ScriptHost::Call(char kind, const std::string& payload, std::chrono::milliseconds limit)
{
    ScriptCall call;
    const std::size_t memoryLimit = ScriptMemoryLimit();
    if (!worker_) {
        // On failure, Start fills the error and engine-missing fields of the call returned, which
        // stays not ok.
        worker_ = ScriptWorker::Start(memoryLimit, &call.error, &call.engineMissing);
        if (!worker_) return call;
        gWorkerStarts.fetch_add(1);
        ReportWorkerStarted(worker_->Pid());
    }
    // The evaluation's budget counts all the worker does for it, its start
    // included; the engine's own limit counts the call alone. Both count
    // processor time, not the clock; the clock only bounds a worker that is
    // starved or stuck.
    const InterruptCheck& bounds = CurrentEvaluation();
    // startTime is taken before WaitReady, so the worker's startup counts toward the evaluation's
    // bounds. callStart is reset later, so the call's own limit excludes the startup.
    const std::chrono::nanoseconds startTime = worker_->ProcessorTime();
    std::chrono::nanoseconds callStart = startTime;
    // Until the worker is ready, only kWorkerStartLimit bounds the clock.
    auto wallCeiling = std::chrono::steady_clock::now() + kWorkerStartLimit;
    enum { kNone, kBounds, kLimit, kMemory, kStart } stop = kNone;
    // The checks run in order: caller's bounds, then the processor-time limit (only once ready),
    // the clock ceiling, and memory. The first that fires sets stop and ends the wait.
    const auto keepWaiting = [&] {
        const std::chrono::nanoseconds now = worker_->ProcessorTime();
        const bool started = worker_->Ready();
        if (bounds.Due(now - startTime)) stop = kBounds;
        else if (started && now - callStart >= limit) stop = kLimit;
        else if (std::chrono::steady_clock::now() >= wallCeiling) stop = started ? kLimit : kStart;
        else if (worker_->ResidentBytes() > memoryLimit) stop = kMemory;
        return stop == kNone;
    };
    ScriptAnswer answer;
    ScriptWorker::Result result = worker_->WaitReady(keepWaiting);
    if (result == ScriptWorker::Result::Answered) {
        callStart = worker_->ProcessorTime();
        // Once the worker is ready, the clock ceiling restarts from now at kWallCeilingFactor
        // times the call's limit.
        wallCeiling = std::chrono::steady_clock::now() + limit * kWallCeilingFactor;
        result = worker_->Call(kind, payload, answer, keepWaiting);
    }
    // Worker time is counted from startTime, startup included, both for this thread's evaluation
    // and in the process-wide total.
    const std::chrono::nanoseconds endTime = worker_->ProcessorTime();
    CountWorkerTime(endTime - startTime);
    gWorkerNanoseconds.fetch_add((endTime - startTime).count());

    if (result != ScriptWorker::Result::Answered) {
        // A worker that was stopped or ended holds no page any more.
        const std::string reason = result == ScriptWorker::Result::Ended ? worker_->EndReason() : std::string();
        // Dropping the worker forces a new start on the next call, and clearing pageBuilt_ makes
        // Page send the page again.
        worker_.reset();
        pageBuilt_ = false;
        if (result == ScriptWorker::Result::Ended) {
            // An ended worker is classified only by its end reason, and is never marked timed out.
            call.outOfMemory = EndedOutOfMemory(reason);
            call.error = call.outOfMemory ? "the query was stopped for using more than " + MegabytesText(memoryLimit) +
                                                " of memory"
                                          : "the XQuery engine ended unexpectedly (" + reason + ")";
            return call;
        }
        call.outOfMemory = stop == kMemory;
        // Every stop other than memory, the caller's bounds and kStart included, is marked timed
        // out.
        call.timedOut = !call.outOfMemory;
        switch (stop) {
        case kMemory:
            call.error = "the query was stopped for using more than " + MegabytesText(memoryLimit) + " of memory";
            break;
        case kLimit:
            call.error = "the query was stopped after using " + LimitText(limit) + " of processor time";
            break;
        case kStart:
            call.error = "the XQuery engine did not start within " + LimitText(kWorkerStartLimit);
            break;
        default: call.error = "the query was interrupted";
        }
        return call;
    }
    // A call that answered only after passing its limit gets the same result as one the predicate
    // stopped.
    if (endTime - callStart > limit) {  // finished, but past the limit: as if stopped at it
        call.timedOut = true;
        call.error = "the query was stopped after using " + LimitText(limit) + " of processor time";
        return call;
    }
    // 'K' marks success, and any other answer kind carries an error message as its payload.
    if (answer.kind != 'K') {
        call.error = std::move(answer.payload);
        // The engine's own size refusals are reported as memory stops, with its message kept
        // inside the new text.
        if (IsAllocationRefusal(call.error)) {
            call.outOfMemory = true;
            call.error = "the query was stopped: it built a value larger than the XQuery engine can hold (" +
                         call.error + "; the memory limit is " + MegabytesText(memoryLimit) + ")";
        }
        return call;
    }
    call.ok = true;
    call.value = std::move(answer.payload);
    return call;
}

ScriptCall ScriptHost::Page(xmlDoc* doc, std::uint64_t generation)
{
    // For the same document pointer and generation, a recorded failure is returned again, and a
    // built page is reused without any call.
    if (doc == pageDoc_ && generation == pageGeneration_) {
        if (pageFailed_) return pageFailure_;
        if (pageBuilt_) {
            ScriptCall reused;
            reused.ok = true;
            return reused;
        }
    }
    // Built before, in a worker that was stopped since: built again.
    const bool rebuild = doc == pageDoc_ && generation == pageGeneration_;
    // State is reset before the call, so a failed build leaves no elements and pageBuilt_ false.
    elements_.clear();
    pageDoc_ = doc;
    pageGeneration_ = generation;
    pageBuilt_ = false;

    DomStream stream = WriteDomStream(doc);
    ScriptCall built = Call('P', stream.text, EvaluationTimeLimit());
    // A page too large to build is not tried again; one that was built once
    // may have failed again only because of a tighter limit now.
    pageFailed_ = !built.ok && !rebuild;
    // Only a first-time failure is remembered; otherwise any stored failure is cleared.
    pageFailure_ = pageFailed_ ? built : ScriptCall();
    if (!built.ok) return built;
    gDocumentBuilds.fetch_add(1);
    pageBuilt_ = true;
    // The element list is kept only after a successful build, in the order the script side numbers
    // them.
    elements_ = std::move(stream.elements);
    return built;
}

xmlNode* ScriptHost::Element(std::uint32_t index) const
{
    // An out-of-range index gives null rather than failing.
    return index < elements_.size() ? elements_[index] : nullptr;
}

ScriptCall ScriptHost::Evaluate(const std::string& query, bool xquery)
{
    // The payload is a one-letter language prefix, 'q' for XQuery and 'p' otherwise, followed by
    // the query.
    return Call('E', (xquery ? "q" : "p") + query, EvaluationTimeLimit());
}

ScriptCall ScriptHost::Check(const std::string& query, bool xquery)
{
    // Checks get the smaller of the evaluation limit and kValidityCheckLimit: with the default 10
    // s limit, that is 3 s.
    return Call('C', (xquery ? "q" : "p") + query, std::min(EvaluationTimeLimit(), kValidityCheckLimit));
}

}  // namespace xq::xquery
