/*
 * Builds rule labels for messages and checks a list of rules, stopping at the first one with a
 * problem.
 */
#include "ruleedit/RuleListCheck.h"

#include "core/Translate.h"
#include "ruleedit/RuleValidity.h"

QString RuleIdentity(int aIndex, const QString& aName)
{
    // Index 1 with name Title gives #2 "Title"; with an empty name, just #2.
    const QString number = QStringLiteral("#%1").arg(aIndex + 1);
    return aName.isEmpty() ? number : number + QStringLiteral(" \"") + aName + u'"';
}

bool CheckRulesValid(const std::vector<const TScrapRule*>& aRules, IDialogs& aDialogs, bool bShowMsg,
                     const std::function<TRuleValidity(size_t aIndex)>& aValidity)
{
    if (aRules.empty()) {
        if (bShowMsg)
            aDialogs.ShowWarning(Tr("Набор правил пуст. Вы не сможете запустить проверку"));
        return true;  // the run and save buttons are disabled for an empty set anyway
    }
    for (size_t i = 0; i < aRules.size(); ++i) {
        // The caller's answer is preferred, and RuleProblemSource runs here only without
        // aValidity. The problem text goes through Tr before it is shown.
        const QString problem = aValidity ? aValidity(i).Problem : RuleProblemSource(*aRules[i]);
        if (problem.isEmpty())
            continue;
        if (bShowMsg)
            aDialogs.ShowWarning(FormatText(Tr("Ошибка в правиле %s"), {RuleIdentity(int(i), aRules[i]->Name)}) +
                                 u'\n' + Tr(problem));
        return false;
    }
    return true;
}

bool CheckRulesValid(const TScrapRuleSet& aSet, IDialogs& aDialogs, bool bShowMsg)
{
    // This overload passes no aValidity, so each rule is checked on the calling thread.
    std::vector<const TScrapRule*> rules;
    for (int i = 0; i < aSet.Count(); ++i)
        rules.push_back(aSet.Rule(i));
    return CheckRulesValid(rules, aDialogs, bShowMsg);
}
