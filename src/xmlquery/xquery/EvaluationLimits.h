#pragma once
// How much processor time one call into the XQuery engine may use before it is
// stopped, so an endless query cannot hold a worker thread forever (the clock
// may run kWallCeilingFactor times as long, for a worker that is starved of a
// core). Internal to the query library.

#include <chrono>
#include <cstddef>

namespace xq::xquery {

inline constexpr std::chrono::milliseconds kDefaultEvaluationLimit{10'000};
// Validity checks run on the window's thread: they get less.
inline constexpr std::chrono::milliseconds kValidityCheckLimit{3'000};
// From starting the engine's worker process to its script loaded (on the
// clock: a worker that does not start uses no processor time).
inline constexpr std::chrono::milliseconds kWorkerStartLimit{10'000};

// The engine's worker process is stopped when its resident memory passes this,
// and its script heap is limited to it (its own allocation limits stop a string
// doubled thirty times long before).
inline constexpr std::size_t kDefaultScriptMemoryLimit = std::size_t(1) << 30;
void SetScriptMemoryLimit(std::size_t bytes);
std::size_t ScriptMemoryLimit();

// Applies to later calls on every thread (tests shorten it).
void SetEvaluationTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds EvaluationTimeLimit();

}  // namespace xq::xquery
