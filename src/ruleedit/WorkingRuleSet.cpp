/*
 * Compares the current rule set with the saved set of the same name and keeps a one-set file of it
 * only while the two differ. StoreWorkingRuleSet writes or deletes that file, and
 * LoadWorkingRuleSet reads it back.
 */
#include "ruleedit/WorkingRuleSet.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool SameRule(const TScrapRule& a, const TScrapRule& b)
{
    // Only these five fields count; rules that differ in anything else are treated as the same.
    return a.Name == b.Name && a.QueryType == b.QueryType && a.Query == b.Query && a.Attribute == b.Attribute
           && a.ExtractType == b.ExtractType;
}

}  // namespace

bool HasUnsavedChanges(const TScrapRuleSet& aCurrent, const TScrapRuleSets& aSaved)
{
    const TScrapRuleSet* saved = aSaved.GetByName(aCurrent.Name);
    if (!saved)
        return aCurrent.Count() > 0;
    if (saved->Count() != aCurrent.Count())
        return true;
    // Rules are compared by position, so reordering them counts as a change.
    for (int i = 0; i < saved->Count(); ++i)
        if (!SameRule(*saved->Rule(i), *aCurrent.Rule(i)))
            return true;
    return false;
}

bool StoreWorkingRuleSet(const QString& aFileName, const TScrapRuleSet& aCurrent, const TScrapRuleSets& aSaved)
{
    if (!HasUnsavedChanges(aCurrent, aSaved))
        return !QFileInfo::exists(aFileName) || QFile::remove(aFileName);
    TScrapRuleSets working;
    working.Add(aCurrent.Clone())->Name = aCurrent.Name;
    return working.SaveToFile(aFileName);
}

std::unique_ptr<TScrapRuleSet> LoadWorkingRuleSet(const QString& aFileName)
{
    if (!QFileInfo::exists(aFileName))
        return nullptr;
    TScrapRuleSets working;
    // A file that holds anything other than exactly one set is ignored.
    if (!working.LoadFromFile(aFileName) || working.Count() != 1)
        return nullptr;
    return working.Take(0);
}
