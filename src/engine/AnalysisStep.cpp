/*
 * Builds an analysis request from the page and a copy of each of the task's rules, runs it in a
 * helper process and turns the outcomes into the task's results. Each applied rule that yields a
 * list adds a result under its 1-based number. The first rule that did not apply ends the loop
 * with a search error naming it. Cancellation is checked before that error is written, so a
 * failure caused by cancelling returns false instead.
 */
#include "engine/AnalysisStep.h"

#include "sandbox/IsolatedAnalysis.h"

bool AnalyseTaskPage(const TURLTaskInfo& aTask, const TPageToAnalyse& aPage, const std::atomic<bool>& aCancel,
                     TURLTaskResults& aResults, const TStepLog& aLog)
{
    const int num = aTask.Num;
    TAnalysisRequest request;
    request.Body = aPage.Body;
    request.ContentType = aPage.ContentType;
    request.ChkUnique = aPage.UniqueResults;
    request.RuleBudgetMs = aPage.RuleBudgetMs;
    // A task without a rule set sends no rules; the loop below is then skipped and the page counts
    // as OK.
    if (const TScrapRuleSet* rules = aTask.Rules.get())
        for (int i = 0; i < rules->Count(); ++i)
            request.Rules.push_back(*rules->Rule(i));
    // In a helper process: a page or rule that crashes, hangs or floods ends
    // that helper, and the run goes on. Cancelling kills it at once.
    const TIsolatedAnalysis analysis = AnalyseInHelper(request, &aCancel);
    if (analysis.Failure == hfCancelled)
        return false;
    const int ruleCount = int(request.Rules.size());
    for (int i = 1; i <= ruleCount; ++i) {
        QString failure;
        // Rules past the outcomes the helper returned take the helper's overall failure text.
        if (i <= int(analysis.Outcomes.size())) {
            const TRuleOutcome& outcome = analysis.Outcomes[size_t(i - 1)];
            if (outcome.Applied) {
                if (outcome.HasList) {
                    auto ruleResult = std::make_unique<TScrapRuleResult>();
                    ruleResult->RuleNum = i;
                    ruleResult->RuleResult = std::make_unique<TSRStringList>();
                    for (const QString& value : outcome.Values)
                        ruleResult->RuleResult->Append(value);
                    aResults.RulesResult.Add(std::move(ruleResult));
                }
                // An applied rule without a list adds nothing but still counts as passed.
                continue;
            }
            failure = outcome.Failure;
        } else {
            failure = analysis.FailureText;
        }
        if (aCancel.load())
            return false;
        // Why first, so that the error line is still followed by the end line.
        if (!failure.isEmpty())
            aLog("URL %d: правило #%d: %s", {num, i, failure});
        aLog("URL %d: ОШИБКА анализа страницы, правило #%d", {num, i});
        aResults.ErrorCode = -1;
        aResults.TaskResult = trSearchError;
        aResults.FailureKind = fkRule;
        aResults.FailureText =
            failure.isEmpty() ? QStringLiteral("#%1").arg(i) : QStringLiteral("#%1: %2").arg(i).arg(failure);
        aLog("URL %d: анализ завершен", {num});
        return true;
    }
    aResults.ErrorCode = 0;
    aResults.TaskResult = trOk;
    aLog("URL %d: анализ завершен", {num});
    return true;
}
