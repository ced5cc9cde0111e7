#pragma once
// Results made by hand: one rule's values added to a task's results, as a
// worker adds them.

#include "core/RunModel.h"

#include <QStringList>
#include <memory>

inline void AddRuleValues(TURLTaskResults& aResults, int aRuleNum, const QStringList& aValues)
{
    auto item = std::make_unique<TScrapRuleResult>();
    item->RuleNum = aRuleNum;
    item->RuleResult = std::make_unique<TSRStringList>();
    for (const QString& value : aValues)
        item->RuleResult->Append(value);
    aResults.RulesResult.Add(std::move(item));
}
