/*
 * Builds the result grid in two passes over the run's entries: the first finds, per rule, the most
 * values any successful page gave, the second fills each successful entry's cells to exactly that
 * width, padding with empty texts. Captions follow the same rule-then-value order, so cell i lines
 * up with caption i.
 */
#include "core/ResultColumns.h"

#include <algorithm>
#include <vector>

QStringList BuildResultCells(TURLTaskInfoList& aList, const TScrapRuleSet* aRuleSet)
{
    const int ruleCount = aRuleSet ? aRuleSet->Count() : 0;

    // Per rule, the most values any page gave.
    std::vector<int> maxima(size_t(ruleCount), 0);
    for (int i = 0; i < aList.Count(); ++i) {
        const TURLTaskResults* results = aList.At(i)->TaskResults.get();
        if (!results || results->TaskResult != trOk)
            continue;
        // Rules are numbered from 1 as in RulesResult; if two pages gave 2 and 3 values for rule
        // 1, it gets three columns.
        for (int n = 1; n <= ruleCount; ++n)
            maxima[size_t(n - 1)] = std::max(maxima[size_t(n - 1)], results->RulesResult.CountForRuleNum(n));
    }

    QStringList captions;
    for (int n = 1; n <= ruleCount; ++n) {
        const QString name = aRuleSet->Rule(n - 1)->Name;
        for (int j = 1; j <= maxima[size_t(n - 1)]; ++j)
            captions.append(name + QStringLiteral(" #") + QString::number(j));
    }

    for (int i = 0; i < aList.Count(); ++i) {
        TURLTaskResults* results = aList.At(i)->TaskResults.get();
        // Entries that did not end with trOk keep their CellTextList as it was.
        if (!results || results->TaskResult != trOk)
            continue;
        results->CellTextList.clear();
        for (int n = 1; n <= ruleCount; ++n) {
            const TSRStringList* values = results->RulesResult.GetByRuleNum(n);
            for (int j = 1; j <= maxima[size_t(n - 1)]; ++j)
                results->CellTextList.append(values && values->Count() >= j ? values->At(j - 1) : QString());
        }
    }
    return captions;
}
