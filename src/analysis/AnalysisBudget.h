#pragma once
// The time every rule of every page gets, and the cancel flag that ends a
// rule early. A worker (or the command-line program) sets both for its
// thread with a TAnalysisBudgetScope; ApplyScrapRule starts each rule's clock.
//
// A budget counts processor time (the thread's, and that of any process the
// query library starts for it), so a page that succeeds on an idle machine
// succeeds on a loaded one; the clock may run kRuleWallCeilingFactor times the
// budget before a starved or stuck rule is stopped all the same.

#include "xmlquery/p1xmlquery.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <ctime>

// One rule on one page, whatever the pattern, query, selector or template.
constexpr int kRuleTimeBudgetMs = 5000;
constexpr int kRuleWallCeilingFactor = P1XQ_WALL_CEILING_FACTOR;

struct TAnalysisBudget {
    int RuleBudgetMs = kRuleTimeBudgetMs;
    const std::atomic<bool>* Cancel = nullptr;  // none: only the clock ends a rule
};

// Sets this thread's budget until the scope ends (scopes nest).
class TAnalysisBudgetScope {
public:
    explicit TAnalysisBudgetScope(const TAnalysisBudget& aBudget);
    ~TAnalysisBudgetScope();
    TAnalysisBudgetScope(const TAnalysisBudgetScope&) = delete;
    TAnalysisBudgetScope& operator=(const TAnalysisBudgetScope&) = delete;

private:
    TAnalysisBudget FPrevious;
};

const TAnalysisBudget& CurrentAnalysisBudget();

// The clocks of one rule on the thread that made it, started when it is made.
class TRuleDeadline {
public:
    TRuleDeadline();
    // True (with the reason) once the budget is spent or the run cancelled.
    bool Expired(QString* aWhy = nullptr) const;
    bool Cancelled() const;

private:
    std::chrono::nanoseconds FBudget;
    std::chrono::nanoseconds FStart;  // the thread's processor time
    std::chrono::steady_clock::time_point FWallCeiling;
    int FBudgetMs;
    const std::atomic<bool>* FCancel;
};

// The failure texts of a rule that was stopped.
QString RuleTimeBudgetMessage(int aBudgetMs);
QString RuleCancelledMessage();
