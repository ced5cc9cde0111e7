#pragma once
// The command line's strict reading of a rule-set file. The window's loader
// keeps what it can read of a damaged file; a run from the command line refuses
// the file instead and says where it stopped and what is allowed there.

#include <QString>

// Empty when every set and rule of the file has its members with the right
// JSON types and codes in range; otherwise one message naming the place
// ("line 3, column 14: ...", "set 1 "Main", rule 2 "Price": ...").
// With bForRewrite a member the program does not know and a string holding
// half of a surrogate pair are faults too: writing the file back would lose them.
QString DiagnoseRuleSetFile(const QString& aFileName, bool bForRewrite = false);

class TFileGuard;
class TScrapRuleSets;

// Start-up's load of the rule-set file: what can be read is read, and the
// guard learns whether the file was read completely (absent counts as whole).
void LoadRuleSetsGuarded(TScrapRuleSets& aSets, const QString& aFileName, TFileGuard& aGuard);
