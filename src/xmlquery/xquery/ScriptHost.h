#pragma once
// The query script's worker process of one thread (Node.js, started the first
// time that thread needs it), and the DOM of the last page that thread queried.
// Internal to the XQuery engine.

#include <libxml/tree.h>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xq::xquery {

class ScriptWorker;

struct ScriptCall {
    std::string value;         // the answer when ok
    bool ok = false;
    bool timedOut = false;     // stopped by the engine's limit or the evaluation's bounds
    bool outOfMemory = false;  // stopped for using too much memory
    bool engineMissing = false;  // no Node.js to run the script
    std::string error;         // why, when not ok
};

class ScriptHost {
public:
    // This thread's host, created on first use and destroyed (with its worker)
    // when the thread ends.
    static ScriptHost& ForThisThread();

    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // The page's DOM, built on the first call for (doc, generation) and reused
    // while they stay the same (the last of the per-thread last-page records
    // that analysis/PageAnalysis.h lists) and the worker that holds it lives.
    // A page whose first build failed (too large for the time limit, say) is
    // not tried again for the same (doc, generation).
    ScriptCall Page(xmlDoc* doc, std::uint64_t generation);
    // The document node of the element the DOM numbered so (null when unknown).
    xmlNode* Element(std::uint32_t index) const;

    // The items of the query over the last page (see js/entry.js for their form).
    ScriptCall Evaluate(const std::string& query, bool xquery);
    // Compiles the query only.
    ScriptCall Check(const std::string& query, bool xquery);

private:
    ScriptHost();
    ScriptCall Call(char kind, const std::string& payload, std::chrono::milliseconds limit);

    std::unique_ptr<ScriptWorker> worker_;

    xmlDoc* pageDoc_ = nullptr;
    std::uint64_t pageGeneration_ = 0;
    bool pageBuilt_ = false;   // in the current worker
    bool pageFailed_ = false;  // the build failed: later queries of the page fail at once
    ScriptCall pageFailure_;
    std::vector<xmlNode*> elements_;
};

}  // namespace xq::xquery
