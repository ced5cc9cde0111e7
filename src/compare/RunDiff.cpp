/*
 * Compares two runs read from their files. CompareRuns hands both runs to TDiffer, which first
 * matches rules by name and position, lists the rule changes and counts the new grid's columns,
 * and then pairs pages by UrlMatchKey. Each pair goes through ComparePage, CompareValues and
 * Compare, by position or as sets. Every URL change passes through Keep, which updates the counts
 * and appends the change to the result.
 */
#include "compare/RunDiff.h"

#include "runs/StoredRun.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <unordered_map>

namespace {

// Old rule position for every new rule (-1: none), by name and then by position.
struct TRuleMatch {
    // OldOfNew and NewOfOld are kept inverse to each other: a pair set in one is always set in the
    // other.
    std::vector<int> OldOfNew;
    std::vector<int> NewOfOld;
};

TRuleMatch MatchRules(const QStringList& aOld, const QStringList& aNew)
{
    TRuleMatch match;
    match.OldOfNew.assign(size_t(aNew.size()), -1);
    match.NewOfOld.assign(size_t(aOld.size()), -1);
    QHash<QString, std::vector<int>> oldByName;
    for (int i = aOld.size() - 1; i >= 0; --i)
        oldByName[aOld.at(i)].push_back(i);  // back() is the first occurrence
    // Each new name takes the earliest old occurrence still free: old {A, B, A} and new {A, A}
    // give new 0 ↔ old 0 and new 1 ↔ old 2.
    for (int n = 0; n < aNew.size(); ++n) {
        auto it = oldByName.find(aNew.at(n));
        if (it == oldByName.end() || it->empty())
            continue;
        const int o = it->back();
        it->pop_back();
        match.OldOfNew[size_t(n)] = o;
        match.NewOfOld[size_t(o)] = n;
    }
    // Positions that are free on both sides are paired: old {A, X} and new {A, Y} pair Y with X,
    // and ListRuleChanges reports that pair as renamed.
    for (int n = 0; n < aNew.size() && n < aOld.size(); ++n)
        if (match.OldOfNew[size_t(n)] < 0 && match.NewOfOld[size_t(n)] < 0) {
            match.OldOfNew[size_t(n)] = n;
            match.NewOfOld[size_t(n)] = n;
        }
    return match;
}

const QStringList& ValuesOf(const TRunPage& aPage, int aRule)
{
    // An empty list stands for rule -1, an index out of range, or a page that did not finish (its
    // Values is empty), so a missing rule compares as one that found nothing.
    static const QStringList kNone;
    return aRule >= 0 && size_t(aRule) < aPage.Values.size() ? aPage.Values[size_t(aRule)] : kNone;
}

void CompareByPosition(const QStringList& aOld, const QStringList& aNew, const TValueChange& aBase,
                       std::vector<TValueChange>& aOut)
{
    // Old {a, b} against new {a, c, d} gives index 1 changed b → c and index 2 added d.
    const int count = int(std::max(aOld.size(), aNew.size()));
    for (int i = 0; i < count; ++i) {
        const bool hasOld = i < aOld.size(), hasNew = i < aNew.size();
        if (hasOld && hasNew && aOld.at(i) == aNew.at(i))
            continue;
        TValueChange change = aBase;
        change.Kind = hasOld && hasNew ? TChangeKind::ckChanged : hasNew ? TChangeKind::ckAdded : TChangeKind::ckRemoved;
        change.Position = i;
        if (hasOld)
            change.Old = aOld.at(i);
        if (hasNew)
            change.New = aNew.at(i);
        aOut.push_back(std::move(change));
    }
}

// Each value of one list missing from the other, once, at its first place.
void OneSided(const QStringList& aFrom, const QStringList& aOther, TChangeKind aKind, const TValueChange& aBase,
              std::vector<TValueChange>& aOut)
{
    // A repeated value is reported once, at its first index: from {x, y, x} against {y}, only x at
    // index 0 is reported.
    QSet<QString> other(aOther.begin(), aOther.end());
    QSet<QString> seen;
    for (int i = 0; i < aFrom.size(); ++i) {
        const QString& value = aFrom.at(i);
        if (other.contains(value) || seen.contains(value))
            continue;
        seen.insert(value);
        TValueChange change = aBase;
        change.Kind = aKind;
        change.Position = i;
        (aKind == TChangeKind::ckAdded ? change.New : change.Old) = value;
        aOut.push_back(std::move(change));
    }
}

void CompareAsSets(const QStringList& aOld, const QStringList& aNew, const TValueChange& aBase,
                   std::vector<TValueChange>& aOut)
{
    // Equal lists give no change; lists with the same values in another order still go through
    // both passes and produce nothing.
    if (aOld == aNew)
        return;
    // Added values are listed before removed ones.
    OneSided(aNew, aOld, TChangeKind::ckAdded, aBase, aOut);
    OneSided(aOld, aNew, TChangeKind::ckRemoved, aBase, aOut);
}

bool HasValues(const TRunPage& aPage)
{
    return std::any_of(aPage.Values.begin(), aPage.Values.end(), [](const QStringList& v) { return !v.isEmpty(); });
}

class TDiffer {
public:
    TDiffer(const TRunValues& aOld, const TRunValues& aNew, bool bAsSets, TRunComparison& aOut)
        : FOld(aOld), FNew(aNew), FAsSets(bAsSets), FOut(aOut), FRules(MatchRules(aOld.RuleNames, aNew.RuleNames))
    {
    }

    void Run()
    {
        ListRuleChanges();
        CountColumns();
        // The old run's pages by address, each address's occurrences in list order.
        std::unordered_map<QString, std::vector<size_t>> oldByKey;
        oldByKey.reserve(FOld.Pages.size());
        // Filled backwards so that back() is each address's first occurrence, as in MatchRules.
        for (size_t i = FOld.Pages.size(); i-- > 0;)
            oldByKey[UrlMatchKey(FOld.Pages[i].URL)].push_back(i);
        std::vector<bool> oldMatched(FOld.Pages.size(), false);
        int hidden = 0;
        for (const TRunPage& page : FNew.Pages) {
            // When the run hides empty pages, only successful pages with no value are hidden, and
            // the pages after them move up. With pages 1, 2, 3 and page 2 hidden, page 3 has grid
            // number 2 and page 2 has 0.
            const bool shown = !FNew.HidesEmpty || !page.Ok() || HasValues(page);
            hidden += shown ? 0 : 1;
            // Set before Change runs, because Change reads it for the new page.
            FGridNum = shown ? page.Num - hidden : 0;
            auto it = oldByKey.find(UrlMatchKey(page.URL));
            // No occurrence of this address is left in the old run, so the page is counted as in
            // the new run only.
            if (it == oldByKey.end() || it->second.empty()) {
                TUrlChange change = Change(nullptr, &page);
                ++FOut.Counts.OnlyNew;
                Keep(std::move(change));
                continue;
            }
            // Takes the earliest old occurrence not yet paired.
            const size_t o = it->second.back();
            it->second.pop_back();
            oldMatched[o] = true;
            ComparePage(FOld.Pages[o], page);
        }
        // Old pages left unpaired are appended after the new run's order.
        for (size_t o = 0; o < FOld.Pages.size(); ++o)
            if (!oldMatched[o]) {
                ++FOut.Counts.OnlyOld;
                Keep(Change(&FOld.Pages[o], nullptr));
            }
    }

private:
    void ListRuleChanges()
    {
        for (int n = 0; n < FNew.RuleNames.size(); ++n) {
            // A pair made by name always has equal names, so only the pairs made by position can
            // be reported as renamed.
            const int o = FRules.OldOfNew[size_t(n)];
            if (o < 0)
                FOut.RulesOnlyNew << FNew.RuleNames.at(n);
            else if (FOld.RuleNames.at(o) != FNew.RuleNames.at(n))
                FOut.RulesRenamed.emplace_back(FOld.RuleNames.at(o), FNew.RuleNames.at(n));
        }
        for (int o = 0; o < FOld.RuleNames.size(); ++o)
            if (FRules.NewOfOld[size_t(o)] < 0)
                FOut.RulesOnlyOld << FOld.RuleNames.at(o);
    }

    void CountColumns()
    {
        // Only successful pages count; each rule's count is the largest number of values one page
        // gave.
        FOut.NewColumnCounts.assign(size_t(FNew.RuleNames.size()), 0);
        for (const TRunPage& page : FNew.Pages)
            if (page.Ok())
                for (size_t r = 0; r < page.Values.size(); ++r)
                    FOut.NewColumnCounts[r] = std::max(FOut.NewColumnCounts[r], int(page.Values[r].size()));
    }

    TUrlChange Change(const TRunPage* aOld, const TRunPage* aNew) const
    {
        TUrlChange change;
        // The URL is taken from the new page when there is one.
        change.URL = aNew ? aNew->URL : aOld->URL;
        if (aOld) {
            change.OldNum = aOld->Num;
            change.OldStatus = aOld->StatusText();
        }
        if (aNew) {
            change.NewNum = aNew->Num;
            change.GridNum = FGridNum;
            change.NewStatus = aNew->StatusText();
        }
        return change;
    }

    void ComparePage(const TRunPage& aOld, const TRunPage& aNew)
    {
        TUrlChange change = Change(&aOld, &aNew);
        // The status is compared through its parts, not through its text.
        change.StatusChanged = aOld.Finished != aNew.Finished || aOld.Outcome != aNew.Outcome
                               || aOld.ErrorCode != aNew.ErrorCode;
        // Values are compared only when both fetches succeeded; a failed side leaves Values empty.
        if (aOld.Ok() && aNew.Ok())
            CompareValues(aOld, aNew, change.Values);
        if (change.StatusChanged)
            ++FOut.Counts.StatusChanged;
        // A pair with neither a status change nor a value change is dropped.
        if (change.StatusChanged || !change.Values.empty())
            Keep(std::move(change));
    }

    void CompareValues(const TRunPage& aOld, const TRunPage& aNew, std::vector<TValueChange>& aOut)
    {
        for (int n = 0; n < FNew.RuleNames.size(); ++n) {
            TValueChange base;
            base.Rule = FNew.RuleNames.at(n);
            base.NewRule = n;
            // A rule of the new run only has OldOfNew -1, so it meets an empty list and all its
            // values count as added.
            const QStringList& olds = ValuesOf(aOld, FRules.OldOfNew[size_t(n)]);
            Compare(olds, ValuesOf(aNew, n), base, aOut);
        }
        // An old-only rule keeps NewRule -1 and meets an empty list, so all its values count as
        // removed.
        for (int o = 0; o < FOld.RuleNames.size(); ++o)
            if (FRules.NewOfOld[size_t(o)] < 0) {
                TValueChange base;
                base.Rule = FOld.RuleNames.at(o);
                Compare(ValuesOf(aOld, o), QStringList(), base, aOut);
            }
    }

    void Compare(const QStringList& aOld, const QStringList& aNew, const TValueChange& aBase,
                 std::vector<TValueChange>& aOut) const
    {
        if (FAsSets)
            CompareAsSets(aOld, aNew, aBase, aOut);
        else
            CompareByPosition(aOld, aNew, aBase, aOut);
    }

    void Keep(TUrlChange aChange)
    {
        // Counts the values of every kept change by kind; every kept URL, including those of one
        // run only, counts in ChangedURLs.
        for (const TValueChange& value : aChange.Values)
            switch (value.Kind) {
            case TChangeKind::ckAdded: ++FOut.Counts.Added; break;
            case TChangeKind::ckRemoved: ++FOut.Counts.Removed; break;
            case TChangeKind::ckChanged: ++FOut.Counts.Changed; break;
            }
        ++FOut.Counts.ChangedURLs;
        FOut.Urls.push_back(std::move(aChange));
    }

    const TRunValues& FOld;
    const TRunValues& FNew;
    const bool FAsSets;
    TRunComparison& FOut;
    const TRuleMatch FRules;
    int FGridNum = 0;  // of the new run's page being compared
};

}  // namespace

bool TRunComparison::AnyChange() const
{
    // Renamed or one-sided rules count as a change even when no URL changed.
    return !Urls.empty() || !RulesOnlyOld.isEmpty() || !RulesOnlyNew.isEmpty() || !RulesRenamed.empty();
}

QString UrlMatchKey(const QString& aURL)
{
    QString key = aURL.trimmed();
    const qsizetype hash = key.indexOf(u'#');
    if (hash >= 0)
        key.truncate(hash);
    const qsizetype scheme = key.indexOf(QStringLiteral("://"));
    if (scheme <= 0)
        return key;
    qsizetype end = scheme + 3;
    while (end < key.size() && key.at(end) != u'/' && key.at(end) != u'?')
        ++end;
    // user:password@ keeps its case; the host and the scheme do not matter.
    const qsizetype at = key.lastIndexOf(u'@', end - 1);
    // An '@' found before "://" is ignored, so the host then starts right after "://".
    const qsizetype hostStart = at > scheme ? at + 1 : scheme + 3;
    for (qsizetype i = 0; i < end; ++i)
        if ((i < scheme || i >= hostStart) && key.at(i) < u'\x80')
            key[i] = key.at(i).toLower();
    return key;
}

TRunComparison CompareRuns(const TRunValues& aOld, const TRunValues& aNew, bool bAsSets)
{
    TRunComparison result;
    result.OldFile = aOld.FileName;
    result.NewFile = aNew.FileName;
    result.AsSets = bAsSets;
    // TDiffer writes straight into result through its reference.
    TDiffer(aOld, aNew, bAsSets, result).Run();
    return result;
}

bool CompareRunFiles(const QString& aOldFile, const QString& aNewFile, bool bAsSets, TRunComparison& aResult,
                     QString& aError)
{
    TRunValues oldRun, newRun;
    // The old file is read first; when it fails, the new file is not read, and the reason goes
    // through RunFileRefusal with that file's name.
    if (!ReadRunValues(aOldFile, oldRun, aError)) {
        aError = RunFileRefusal(aOldFile, aError);
        return false;
    }
    if (!ReadRunValues(aNewFile, newRun, aError)) {
        aError = RunFileRefusal(aNewFile, aError);
        return false;
    }
    aResult = CompareRuns(oldRun, newRun, bAsSets);
    return true;
}
