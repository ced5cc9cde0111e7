#pragma once
// Two runs compared per URL and per rule.
//
// URLs are matched by address, not by number: the text must be equal, except
// that the scheme and the host are compared without letter case and a
// "#fragment" is ignored (a request never sends it). An address listed more
// than once in a run is matched occurrence by occurrence, in list order.
//
// Rules are matched by name (a repeated name occurrence by occurrence); a rule
// left unmatched in both runs at the same position counts as renamed and is
// compared with its new name. A rule of one run only is compared as a rule
// that found nothing in the other.
//
// Values are compared only where both runs fetched the page successfully
// (otherwise the status differs and says it). By position, the n-th value of
// one run is compared with the n-th of the other: different texts are a
// change, a value without a partner is added or removed. As sets, order and
// repeats are ignored: a value of the new run missing from the old is added,
// one of the old missing from the new is removed.

#include "compare/RunValues.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

enum class TChangeKind { ckAdded, ckRemoved, ckChanged };

struct TValueChange {
    TChangeKind Kind = TChangeKind::ckChanged;
    QString Rule;      // the rule's name in the new run (in the old one when it has no new one)
    int NewRule = -1;  // the rule's position in the new run (0-based); -1: none
    int Position = 0;  // the value's index (0-based): in the new run, in the old for a removed value
    QString Old, New;
};

struct TUrlChange {
    QString URL;
    int OldNum = 0;  // 0: not in the old run
    int NewNum = 0;  // 0: not in the new run
    int GridNum = 0;  // its number in the new run's grid; 0: not shown there
    bool StatusChanged = false;  // both runs have it and its status differs
    QString OldStatus, NewStatus;  // the response-code texts; empty when not fetched
    std::vector<TValueChange> Values;
};

struct TDiffCounts {
    int Added = 0, Removed = 0, Changed = 0;  // values
    int StatusChanged = 0, OnlyOld = 0, OnlyNew = 0;  // URLs
    int ChangedURLs = 0;  // URLs with any change
};

struct TRunComparison {
    QString OldFile, NewFile;
    bool AsSets = false;
    std::vector<TUrlChange> Urls;  // changed URLs only: the new run's order, then those of the old run only
    QStringList RulesOnlyOld, RulesOnlyNew;
    std::vector<std::pair<QString, QString>> RulesRenamed;  // old name, new name
    TDiffCounts Counts;
    // The new run's grid: per rule, the most values a successful page gave
    // (the result columns a restore builds).
    std::vector<int> NewColumnCounts;

    bool AnyChange() const;
};

// The address as it is matched.
QString UrlMatchKey(const QString& aURL);

TRunComparison CompareRuns(const TRunValues& aOld, const TRunValues& aNew, bool bAsSets);

// Reads both files and compares them; false with the reason (naming the file).
bool CompareRunFiles(const QString& aOldFile, const QString& aNewFile, bool bAsSets, TRunComparison& aResult,
                     QString& aError);
