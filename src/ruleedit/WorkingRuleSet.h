#pragma once
// The working copy of the current rule set: edits not saved with "Сохранить"
// are kept beside the settings at close and come back at the next start, so
// closing the window never drops them. The file has the rule-set file's format
// with the one set; it exists only while there is something unsaved.

#include "core/RuleSets.h"
#include "core/ScrapRules.h"

#include <QString>
#include <memory>

inline constexpr const char* WorkingRuleSetFileName = "Tollmarsh.working.json";

// Whether the current set holds edits its saved set (the one of its name) does
// not: other rules, or rules in a set that was never saved.
bool HasUnsavedChanges(const TScrapRuleSet& aCurrent, const TScrapRuleSets& aSaved);

// Writes the working copy when there are unsaved changes, removes it otherwise.
// False when the file could not be written or removed.
bool StoreWorkingRuleSet(const QString& aFileName, const TScrapRuleSet& aCurrent, const TScrapRuleSets& aSaved);

// The working copy, or none when there is no readable one.
std::unique_ptr<TScrapRuleSet> LoadWorkingRuleSet(const QString& aFileName);
