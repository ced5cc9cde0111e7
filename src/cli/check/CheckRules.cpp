/*
 * Builds the rule set a check run uses, either chosen from a rule-set file or assembled from
 * --rule texts, and can store such a set into a rule-set file. Each failure is thrown as TBadInput
 * with a message naming the file, set or rule. Both sources end in RequireRunnable, so a returned
 * set is never empty and has no rule FirstInvalidRule refuses. LoadRuleSetFile returns a reference
 * into the aSets it is given, so the caller must keep that collection alive while the set is used.
 */
#include "cli/check/CheckRules.h"
#include "core/Translate.h"

#include "cli/RuleText.h"
#include "cli/check/BadInput.h"
#include "cli/check/ConsoleOutput.h"
#include "core/RuleSetDiagnosis.h"
#include "ruleedit/RuleValidity.h"

#include <QFileInfo>

namespace {

// Rules are numbered from one in the message, and aWhere is put in front of it; e.g. aWhere
// "--rule: " and index 1 give "--rule: rule 2 ...".
void RequireRunnable(const TScrapRuleSet& aSet, const QString& aWhere)
{
    if (aSet.Count() == 0)
        throw TBadInput(Tr("the rule set \"%1\" has no rules").arg(aSet.Name));
    TRuleValidity validity;
    const int invalid = FirstInvalidRule(aSet, &validity);
    if (invalid >= 0) {
        const TScrapRule& rule = *aSet.Rule(invalid);
        throw TBadInput(Tr("%1rule %2 \"%3\" of the set \"%4\": %5")
                            .arg(aWhere)
                            .arg(invalid + 1)
                            .arg(rule.Name, aSet.Name, RuleRefusal(rule, validity)));
    }
}

const TScrapRuleSet& ChooseRuleSet(const TScrapRuleSets& aSets, const TCheckOptions& aOptions,
                                   const QString& aFileName)
{
    if (aSets.Count() == 0)
        throw TBadInput(Tr("the rule-set file holds no rule set: %1 (docs/rule-sets.md shows one)")
                            .arg(aFileName));
    // With no --set the first set is used; for an unknown name, every set's name is listed in
    // quotes so the user can retype it.
    const TScrapRuleSet* set = aOptions.SetName.isEmpty() ? aSets.At(0) : aSets.GetByName(aOptions.SetName);
    if (!set) {
        QStringList names;
        for (int i = 0; i < aSets.Count(); ++i)
            names << QStringLiteral("\"%1\"").arg(aSets.At(i)->Name);
        throw TBadInput(Tr("no rule set named \"%1\" in %2 (sets: %3)")
                            .arg(aOptions.SetName, aFileName, names.join(", ")));
    }
    RequireRunnable(*set, QString());
    return *set;
}

}  // namespace

const TScrapRuleSet& LoadRuleSetFile(TScrapRuleSets& aSets, const TCheckOptions& aOptions)
{
    const QString fileName =
        aOptions.RulesFile.isEmpty() ? BesideExecutable("Tollmarsh.json") : aOptions.RulesFile;
    // Only the implicit default file gets the hint about --rule when it is missing; a named file
    // that is missing is left to RequireReadableFile.
    if (aOptions.RulesFile.isEmpty() && !QFileInfo::exists(fileName))
        throw TBadInput(Tr("no rules: give a rule-set file with --rules FILE or rules with --rule RULE "
                                       "(there is no %1; docs/rule-sets.md describes both)")
                            .arg(fileName));
    RequireReadableFile(fileName, "rule-set file");
    // DiagnoseRuleSetFile runs before LoadFromFile so that the user sees a specific problem; a
    // later load failure has only the generic message.
    const QString problem = DiagnoseRuleSetFile(fileName);
    if (!problem.isEmpty())
        throw TBadInput(Tr("not a valid rule-set file: %1: %2\n(the format is described in "
                                       "docs/rule-sets.md)")
                            .arg(fileName, problem));
    if (!aSets.LoadFromFile(fileName))
        throw TBadInput(Tr("not a valid rule-set file: %1").arg(fileName));
    return ChooseRuleSet(aSets, aOptions, fileName);
}

std::unique_ptr<TScrapRuleSet> RuleSetFromSpecs(const TCheckOptions& aOptions)
{
    auto set = std::make_unique<TScrapRuleSet>();
    // The set is named Main unless --set names it; each --rule text becomes one rule in
    // command-line order, numbered from one for ParseRuleSpec's messages.
    set->Name = aOptions.SetName.isEmpty() ? QStringLiteral("Main") : aOptions.SetName;
    for (int i = 0; i < aOptions.RuleSpecs.size(); ++i) {
        auto rule = std::make_unique<TScrapRule>();
        QString error;
        if (!ParseRuleSpec(aOptions.RuleSpecs.at(i), i + 1, *rule, error))
            throw TBadInput(error);
        set->Add(std::move(rule));
    }
    RequireRunnable(*set, QStringLiteral("--rule: "));
    return set;
}

void SaveRuleSet(const TScrapRuleSet& aSet, const QString& aFileName, TConsoleOutput& aOut)
{
    TScrapRuleSets sets;
    // The other sets of an existing file are kept; a missing file starts from an empty collection.
    if (QFileInfo::exists(aFileName)) {
        // Unlike LoadRuleSetFile, this call passes true; an existing file that fails the diagnosis
        // is never overwritten.
        const QString problem = DiagnoseRuleSetFile(aFileName, true);
        if (!problem.isEmpty())
            throw TBadInput(Tr("--save-rules: %1 exists and is not a rule-set file that a set can be "
                                           "added to: %2")
                                .arg(aFileName, problem));
        sets.LoadFromFile(aFileName);
    }
    // A set of the same name is replaced in place; otherwise a clone is appended and given the
    // name.
    const int index = sets.GetNdxByName(aSet.Name);
    if (index >= 0)
        sets.At(index)->AssignFrom(aSet);
    else
        sets.Add(aSet.Clone())->Name = aSet.Name;
    if (!sets.SaveToFile(aFileName))
        throw TBadInput(Tr("--save-rules: cannot write %1").arg(aFileName), ecWriteFailed);
    aOut.Message(Tr("rule set \"%1\" with %2 rule(s) %3 %4")
                     .arg(aSet.Name)
                     .arg(aSet.Count())
                     .arg(index >= 0 ? Tr("replaced in") : Tr("written to"), aFileName));
}
