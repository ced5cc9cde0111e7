/*
 * Keeps each thread's analysis budget in a thread-local value that scopes replace and restore, and
 * turns it into per-rule deadlines. A TRuleDeadline copies the current budget and cancel flag when
 * it is made. Expired then checks the cancel flag first, then the thread's processor time against
 * the budget, and the steady clock against a wall ceiling of kRuleWallCeilingFactor times the
 * budget.
 */
#include "analysis/AnalysisBudget.h"

#include "core/Translate.h"
#include "xmlquery/ProcessUsage.h"

namespace {

// Default-constructed on each thread, so a thread with no scope gets kRuleTimeBudgetMs and no
// cancel flag.
thread_local TAnalysisBudget ThreadBudget;

}  // namespace

TAnalysisBudgetScope::TAnalysisBudgetScope(const TAnalysisBudget& aBudget)
    : FPrevious(ThreadBudget)
{
    ThreadBudget = aBudget;
}

TAnalysisBudgetScope::~TAnalysisBudgetScope()
{
    ThreadBudget = FPrevious;
}

const TAnalysisBudget& CurrentAnalysisBudget()
{
    return ThreadBudget;
}

TRuleDeadline::TRuleDeadline()
    : FBudget(std::chrono::milliseconds(ThreadBudget.RuleBudgetMs))
    , FStart(xq::ProcessorTime(CLOCK_THREAD_CPUTIME_ID))
    , FWallCeiling(std::chrono::steady_clock::now() + std::chrono::milliseconds(ThreadBudget.RuleBudgetMs) * kRuleWallCeilingFactor)
    , FBudgetMs(ThreadBudget.RuleBudgetMs)
    , FCancel(ThreadBudget.Cancel)
{
}

bool TRuleDeadline::Cancelled() const
{
    return FCancel && FCancel->load(std::memory_order_relaxed);
}

bool TRuleDeadline::Expired(QString* aWhy) const
{
    if (Cancelled()) {
        if (aWhy)
            *aWhy = RuleCancelledMessage();
        return true;
    }
    if (xq::ProcessorTime(CLOCK_THREAD_CPUTIME_ID) - FStart < FBudget && std::chrono::steady_clock::now() < FWallCeiling)
        return false;
    if (aWhy)
        *aWhy = RuleTimeBudgetMessage(FBudgetMs);
    return true;
}

QString RuleTimeBudgetMessage(int aBudgetMs)
{
    return Tr("the rule ran out of its time budget of %1 s").arg(aBudgetMs / 1000.0);
}

QString RuleCancelledMessage()
{
    return Tr("the run was cancelled");
}
