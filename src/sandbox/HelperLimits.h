#pragma once
// The bounds of an analysis helper process, in one place.

#include <QtGlobal>

// Resident memory of one helper and the processes it started (its XQuery
// worker); above it the helper is killed and its page fails.
constexpr qint64 kHelperMemoryLimitBytes = qint64(1) << 30;
// Memory a helper may take beyond what it holds when it starts, as a kernel limit
// (RLIMIT_DATA, which does not count address space merely reserved): an allocation
// past it fails at once, between two polls too. Whatever the helper starts inherits it.
constexpr qint64 kHelperDataLimitBytes = qint64(1) << 30;
// The helpers' oom_score_adj: the kernel's out-of-memory killer takes them first.
constexpr int kHelperOomScoreAdj = 1000;
// A helper whose allocation failed at its data limit ends with this code.
constexpr int kHelperOutOfMemoryExitCode = 3;
// The values of one page's rules as they travel to the program (4 bytes a value
// and 2 a UTF-16 unit), counted in the helper: the rule that passes it fails.
constexpr qint64 kMaxPageValueBytes = qint64(64) << 20;
// The largest frame a program takes from a helper: one outcome, its values
// within that bound, with room for the failure text.
constexpr qint64 kMaxOutcomeFrameBytes = kMaxPageValueBytes + (qint64(1) << 20);
// Beyond a rule's own budget of processor time (the helper's and its
// worker's), before a helper that has not answered is killed; on the clock the
// helper gets kRuleWallCeilingFactor times the budget, and this grace.
constexpr int kHelperGraceMs = 2000;
// From starting a helper to its ready message.
constexpr int kHelperStartTimeoutMs = 10000;

// Resident memory of the rendering browser's whole process tree; above it the
// browser is killed, its pages fail, and the next page starts a fresh one.
constexpr qint64 kBrowserMemoryLimitBytes = qint64(3) << 30;

struct THelperLimits {
    qint64 MemoryBytes = kHelperMemoryLimitBytes;
    qint64 DataBytes = kHelperDataLimitBytes;
    int GraceMs = kHelperGraceMs;
    int StartTimeoutMs = kHelperStartTimeoutMs;
};
